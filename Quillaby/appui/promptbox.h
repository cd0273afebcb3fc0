#ifndef PROMPTBOX_H
#define PROMPTBOX_H

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The message boxes of the device side and of the global services: an information box with the one
// button gSetting.OK, and a question with the buttons gSetting.OK and gSetting.Cancel. Both are
// modal. The hooks below show them; tests replace the hooks to read what the operator would see
// and to answer for the operator.

// Shows text in an information box titled title.
void promptInformation(QWidget *parent, const QString &title, const QString &text);
// Asks text with the buttons OK and Cancel; the index of the pressed button (0 for OK, -1 when the
// box was closed otherwise).
int promptQuestion(QWidget *parent, const QString &title, const QString &text);

// The real modal boxes behind the hooks, for other hooks of the same kind: an information box with
// the one button gSetting.OK; a question with the given buttons, the first the default, answering
// the index of the pressed one (-1 when the box was closed otherwise).
void showInformationBox(QWidget *parent, const QString &title, const QString &text);
int showQuestionBox(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons);

extern std::function<void(QWidget *, const QString &, const QString &)> gPromptInformation;
extern std::function<int(QWidget *, const QString &, const QString &, const QStringList &)> gPromptQuestion;

#endif // PROMPTBOX_H
