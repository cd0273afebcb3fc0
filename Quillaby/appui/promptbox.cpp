#include "promptbox.h"

#include "settinginfo.h"

#include <QMessageBox>
#include <QPushButton>

void showInformationBox(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    box.addButton(gSetting.OK, QMessageBox::AcceptRole);
    box.exec();
}

int showQuestionBox(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton *> added;
    for (const QString &b : buttons)
        added << box.addButton(b, QMessageBox::ActionRole);
    if (!added.isEmpty())
        box.setDefaultButton(static_cast<QPushButton *>(added.first()));
    box.exec();
    return added.indexOf(box.clickedButton());
}

std::function<void(QWidget *, const QString &, const QString &)> gPromptInformation = showInformationBox;

std::function<int(QWidget *, const QString &, const QString &, const QStringList &)> gPromptQuestion = showQuestionBox;

void promptInformation(QWidget *parent, const QString &title, const QString &text)
{
    if (gPromptInformation)
        gPromptInformation(parent, title, text);
}

int promptQuestion(QWidget *parent, const QString &title, const QString &text)
{
    if (!gPromptQuestion)
        return -1;
    return gPromptQuestion(parent, title, text, QStringList{gSetting.OK, gSetting.Cancel});
}
