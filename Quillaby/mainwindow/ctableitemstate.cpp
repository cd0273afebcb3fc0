/*
 * Turns a task's state number into the translated word its cell shows. stateChange() takes each
 * new state, emits sendProgress(0) for a state outside the named ends and waits, then sets the
 * text from stateText().
 */
#include "ctableitemstate.h"

#include "ctaskinfo.h"
#include "language.h"

CTableItemState::CTableItemState(QWidget *parent)
    : QLabel(parent)
{
}

QString CTableItemState::stateText(int AiState)
{
    switch (AiState) {
    case TaskStates::Succ:
        return langText(QStringLiteral("Succ"), QStringLiteral("SUCC!"));
    case TaskStates::WaitSend:
        return langText(QStringLiteral("WaitSend"), QStringLiteral("WaitSend!"));
    case TaskStates::Fail:
        return langText(QStringLiteral("Fail"), QStringLiteral("Fail!"));
    case TaskStates::WaitReSend:
        return langText(QStringLiteral("WaitReSend"), QStringLiteral("WaitReSend!"));
    case TaskStates::WaitCensor:
        return langText(QStringLiteral("WaitCensor"), QStringLiteral("checking.."));
    // Unknown numbers read as sending too, so the cell is not left without a word.
    default:
        return langText(QStringLiteral("Sending"), QStringLiteral("sending.."));
    }
}

void CTableItemState::stateChange(int AiState)
{
    // Keep these cases in step with stateText(): a state named only there would also set the
    // progress back to 0.
    switch (AiState) {
    case TaskStates::Succ:
    case TaskStates::WaitSend:
    case TaskStates::Fail:
    case TaskStates::WaitReSend:
    case TaskStates::WaitCensor:
        break;
    default:
        // The task is on its way: its progress starts again from nothing.
        emit sendProgress(0);
        break;
    }
    setText(stateText(AiState));
}
