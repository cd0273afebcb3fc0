#ifndef SETTINGINFO_H
#define SETTINGINFO_H

#include <QString>
#include <functional>

class CIniSettings;

// The program's option texts, read once at start-up from the settings file, plus the title and
// button texts of message boxes, which come from the language file's "Global" element.
struct SettingInfo
{
    QString Title;
    QString Version;
    QString LoginIcon;
    QString Language;
    QString SuffixBgPic;
    QString SuffixPic;
    QString SuffixMusic;
    QString SuffixMedia;
    // The video encoder program, found on PATH unless it names a folder.
    QString Encoder;
    // The external updater program (a name without a folder lies in the working folder); empty:
    // none, the update action and the start-up run nothing.
    QString Updater;
    QString Prompt;
    QString OK;
    QString Cancel;
    bool ShowRT = false;
};

extern SettingInfo gSetting;

// The device centre keeps its network keys in the same file and group; it reads and writes them
// through the settings object that initSetting and writeSetting hold open.
using SettingHook = std::function<void(CIniSettings *)>;

// "<program base name>.ini": the program file's name up to its first dot; a relative path, so the
// file lies in the working folder.
QString settingFileName(const QString &programPath);

// The settings file of this run: the name start-up read with initSetting, which every later
// reader and writer (the reopen list included) uses, so that a program started through a link of
// another name keeps all its settings in one file. Before initSetting, the name made from the
// program file's own path.
QString settingFile();

// "chinese" for a locale name of the Chinese language ("zh", "zh_CN.UTF-8", "zh_TW"), else
// "english".
QString languageForLocale(const QString &localeName);

// The language file that suits the operator's locale: by LC_ALL, else LC_MESSAGES, else LANG (the
// first one set), else by QLocale::system().
QString systemLanguage();

// At the first start in a working folder, whose settings file names no language yet, stores the
// language initSetting chose (the system's) into it, so the next start keeps it whatever the
// locale then and the operator's choice from the Language menu, written at exit, replaces it.
// Touches nothing when the file names a language or does not exist; true when it stored one.
bool storeFirstLanguage(const QString &fileName);

// The updater's third argument, its language: 1 when the Language setting is "chinese", else 0.
int updaterLanguageFlag();

// Fills gSetting from the file (defaults for missing keys; a missing or empty Language is the
// system's, systemLanguage()), deletes "errLog.txt" when LogRefresh is
// set, then lets netReader read the device centre's keys from the same open settings object.
void initSetting(const QString &fileName, const SettingHook &netReader = SettingHook());
// Whether the last initSetting found its file there but could not read it (no permission, a
// folder under its name): the defaults were taken, and the operator is to be told.
bool settingFileUnreadable();

// Stores the language and, through netWriter, the device centre's keys; only into an existing file.
// False only when the file on disk does not hold what was meant to be written.
bool writeSetting(const QString &fileName, const SettingHook &netWriter = SettingHook());

#endif // SETTINGINFO_H
