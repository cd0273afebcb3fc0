#ifndef PROMPTBOX_H
#define PROMPTBOX_H

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QDialog;
class QFileDialog;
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
// Runs a context menu (parent: the widget it is for) of stand-ins for actions: their texts, icons,
// names and states. The chosen action is triggered only after the menu has gone and the call that
// asked for it has returned, from the event loop, and only while it exists and is enabled then: a
// menu run from inside a press or another widget's signal never runs an action that may delete
// what that signal's sender still holds (the pressed item, the tree). Null entries are left out.
void promptActionMenu(QWidget *parent, const QList<QAction *> &actions);
// Runs a dialog modally; its result (QDialog::Accepted or Rejected, or what done() was given).
int promptDialog(QDialog *dialog);

// A box's title as the title bar shows it: without the mnemonic of the menu entry it may come from
// ("&Recent" and "最近打开(&R)" give "Recent" and "最近打开", "&&" gives "&"). Every prompt call
// passes its title through it before any hook sees it.
QString plainTitle(const QString &title);
// The width a box needs for title to show whole in its title bar: the text in the title bar's
// (bold) font plus room for the window's icon and buttons. The real boxes are at least this wide.
int titleRoomNeeded(const QWidget *box, const QString &title);

// The file dialog the real open, save and folder choosers run: Qt's own dialog (so it speaks the
// language of the window), with dates in the default locale (the UI language's), not the
// system's. mode: 0 open a file, 1 save a file, 2 choose a folder.
QFileDialog *makeFileDialog(QWidget *parent, const QString &title, const QString &dir, const QString &filter, int mode);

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
