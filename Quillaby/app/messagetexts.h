#ifndef MESSAGETEXTS_H
#define MESSAGETEXTS_H

#include <QList>
#include <QString>

// Program-wide message texts, one per language key and named after it. Each starts as its built-in
// text and is replaced from the language file's "Prompt" element when a language is loaded
// (loadMessageTexts).

// Start-up and connection texts (replaced by loadGlobalText).
extern QString IsContinueAsLocalNetErr;
extern QString CheckAsLinkDBFailed;
extern QString DevSvrDisconnected;
extern QString UserUnexist;
extern QString PasswordError;
extern QString FtpSvrFailed;
extern QString IsContinueAsLinkFailedToDevicesSvr;
extern QString IsContinueAsGetNoResSvr;

// The main window's texts (replaced by the main window's language loading).
extern QString PleaseCreateProject;
extern QString PleaseChooseProgram;
extern QString WarningExitWhenLoadingMedia;
extern QString InconsistencySizeForSend;
extern QString NoNICCheck;
extern QString GetList;
extern QString UpdateList;
extern QString UpdateOnline;
extern QString FindNoDevice;
extern QString ProjectFailedSave;
extern QString InconsistencySizeForCopy;
extern QString ChooseBGPic;
extern QString ChooseBGMusic;
extern QString WarningHasMediaOrMusic;
extern QString CountOfSelectedDev;

// The folder of the last file chosen in any of the main window's file dialogs (empty at start).
extern QString gLastDir;

struct MessageText
{
    const char *key;
    QString *text;
    const char *builtIn; // UTF-8
};

// The eight start-up texts and the fifteen main-window texts, each group in its fixed order.
const QList<MessageText> &startupMessageTexts();
const QList<MessageText> &mainWindowMessageTexts();

// Puts every text of the list back to its built-in value.
void resetMessageTexts(const QList<MessageText> &texts);

#endif // MESSAGETEXTS_H
