#ifndef PROMPTBOX_H
#define PROMPTBOX_H

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QMenu;
class QWidget;

// Every modal box, file or colour dialog, context menu and dialog of the program is shown through
// one of the calls below, whatever library shows it. Each call runs its hook; the hooks start as
// the real Qt boxes and dialogs. Tests replace a hook to read what the operator would see and to
// answer for the operator (a dialog hook may fill the dialog's fields and return its result
// without running it), and put the real ones back with resetPromptHooks().

// Shows text in an information box titled title, with the one button gSetting.OK.
void promptInformation(QWidget *parent, const QString &title, const QString &text);
// Shows text in a critical box titled title, with the one button gSetting.OK.
void promptCritical(QWidget *parent, const QString &title, const QString &text);
// Asks text with the buttons OK and Cancel; the index of the pressed button (0 for OK, -1 when the
// box was closed otherwise).
int promptQuestion(QWidget *parent, const QString &title, const QString &text);
// Asks text with the given buttons, the first the default; the index of the pressed one (-1 when
// the box was closed otherwise).
int promptChoice(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons);
// The file dialogs (title, start folder, filter); an empty text means cancelled.
QString promptOpenFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter);
QString promptSaveFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter);
// The folder dialog; an empty text means cancelled.
QString promptFolder(QWidget *parent, const QString &title, const QString &dir);
// The colour dialog; an invalid colour means cancelled.
QColor promptColor(QWidget *parent, const QColor &initial);
// Runs a context menu at the cursor.
void promptMenu(QMenu *menu);
// Runs a dialog modally; its result (QDialog::Accepted or Rejected, or what done() was given).
int promptDialog(QDialog *dialog);

// The real boxes and dialogs behind the hooks.
void showInformationBox(QWidget *parent, const QString &title, const QString &text);
void showCriticalBox(QWidget *parent, const QString &title, const QString &text);
int showQuestionBox(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons);

// The hooks. A hook left empty shows nothing and answers "cancelled" (-1, an empty text, an
// invalid colour, QDialog::Rejected).
extern std::function<void(QWidget *, const QString &, const QString &)> gPromptInformation;
extern std::function<void(QWidget *, const QString &, const QString &)> gPromptCritical;
// Both promptQuestion (with the buttons OK and Cancel) and promptChoice go through it.
extern std::function<int(QWidget *, const QString &, const QString &, const QStringList &)> gPromptQuestion;
extern std::function<QString(QWidget *, const QString &, const QString &, const QString &)> gPromptOpenFile;
extern std::function<QString(QWidget *, const QString &, const QString &, const QString &)> gPromptSaveFile;
extern std::function<QString(QWidget *, const QString &, const QString &)> gPromptFolder;
extern std::function<QColor(QWidget *, const QColor &)> gPromptColor;
extern std::function<void(QMenu *)> gPromptMenu;
extern std::function<int(QDialog *)> gPromptDialog;

// Puts the real boxes and dialogs back into every hook.
void resetPromptHooks();

#endif // PROMPTBOX_H
