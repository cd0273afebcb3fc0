/*
 * Loads the program's options from an INI file into the global gSetting at start-up and stores the
 * language back. initSetting comes first: it records the file name that settingFile hands out from
 * then on, fills gSetting key by key with a default for what is absent, and settles the language
 * that storeFirstLanguage, updaterLanguageFlag and writeSetting use later. Each function that
 * touches the file opens its own settings object, and the network hooks borrow that object while
 * it is open.
 */
#include "settinginfo.h"

#include "cinisettings.h"
#include "lastfolder.h"
#include "messagetexts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

SettingInfo gSetting;

namespace {
// Empty until initSetting stores its file name; settingFile takes empty as "not set yet" and
// derives a name instead.
QString gSettingFile;
}

QString settingFileName(const QString &programPath)
{
    // Cut at the first dot, not the last: "/opt/sign.v2.bin" gives "sign.ini". A name without a
    // dot is kept whole.
    QString name = QFileInfo(programPath).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name + QStringLiteral(".ini");
}

QString settingFile()
{
    return gSettingFile.isEmpty() ? settingFileName(QCoreApplication::applicationFilePath()) : gSettingFile;
}

QString languageForLocale(const QString &localeName)
{
    return localeName.startsWith(QLatin1String("zh"), Qt::CaseInsensitive) ? QStringLiteral("chinese")
                                                                            : QStringLiteral("english");
}

QString systemLanguage()
{
    // The language of messages, chosen as POSIX orders the variables: LC_ALL over LC_MESSAGES over
    // LANG; with none of them set, what Qt takes for the system's locale.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // A variable set to an empty text counts as unset, so an empty LC_ALL lets LC_MESSAGES or
        // LANG decide.
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            return languageForLocale(QString::fromLatin1(value));
    }
    return languageForLocale(QLocale::system().name());
}

namespace {

// Trimmed, so a Language of nothing but blanks counts as none for both callers.
QString storedLanguage(const CIniSettings &set)
{
    return set.text(QStringLiteral("setting/Language")).trimmed();
}

} // namespace

bool storeFirstLanguage(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    CIniSettings set(fileName);
    // False here means nothing needed storing, while false at the end means the store failed; only
    // the debug output tells them apart.
    if (!storedLanguage(set).isEmpty())
        return false;
    set.beginGroup(QStringLiteral("Setting"));
    set.setValue(QStringLiteral("Language"), gSetting.Language);
    set.endGroup();
    set.sync();
    if (set.status() == QSettings::NoError)
        return true;
    qDebug() << "storeFirstLanguage: could not store" << fileName;
    return false;
}

int updaterLanguageFlag()
{
    return gSetting.Language == QLatin1String("chinese") ? 1 : 0;
}

namespace {
bool gSettingUnreadable = false;
} // namespace

bool settingFileUnreadable()
{
    return gSettingUnreadable;
}

void initSetting(const QString &fileName, const SettingHook &netReader)
{
    gSettingFile = fileName;
    CIniSettings set(fileName);
    // Only an access error counts; any other status leaves the flag false. Each call sets it
    // afresh.
    gSettingUnreadable = set.status() == QSettings::AccessError;
    if (gSettingUnreadable)
        qDebug() << "initSetting: cannot read" << fileName << "- the defaults are taken";
    // A file that names no language (the shipped one names none) gets the system's.
    gSetting.Language = storedLanguage(set);
    // Chosen in memory only; the file stays as it is until storeFirstLanguage or writeSetting
    // runs.
    if (gSetting.Language.isEmpty())
        gSetting.Language = systemLanguage();
    gSetting.Version = set.text(QStringLiteral("setting/Version"), QStringLiteral("2.8"));
    gSetting.Title = set.text(QStringLiteral("setting/Title"), QStringLiteral("Karvello"));
    gSetting.LoginIcon = set.text(QStringLiteral("setting/LoginIcon"),
                                  QStringLiteral(":/png/images/login_back.png"));
    gSetting.SuffixBgPic = set.text(QStringLiteral("setting/SuffixBgPic"),
                                    QStringLiteral("(*.jpg *.png *.bmp *.jpeg *.tiff)"));
    gSetting.SuffixPic = set.text(QStringLiteral("setting/SuffixPic"),
                                  QStringLiteral("(*.png *.jpg *.jpeg *.gif *.bmp *.tiff)"));
    gSetting.SuffixMusic = set.text(QStringLiteral("setting/SuffixMusic"),
                                    QStringLiteral("(*.wav *.wma *.mp3)"));
    gSetting.SuffixMedia = set.text(
        QStringLiteral("setting/SuffixMedia"),
        QStringLiteral("(*.mp4 *.flv *.avi *.f4v *.mov *.asf *.wmv *.navi *.3gp *.ra *.rm *.ram *.rmvb "
                       "*.mkv *.mpg)"));
    gSetting.Encoder = set.text(QStringLiteral("setting/Encoder"), QStringLiteral("mencoder"));
    gSetting.Updater = set.text(QStringLiteral("setting/Updater"), QString());
    // The one last folder of the file and folder choosers, kept from the previous run.
    gLastDir = set.text(QStringLiteral("setting/") + QLatin1String(LastDirSettingKey), QString());
    gSetting.ShowRT = CIniSettings::textToBool(set.text(QStringLiteral("setting/ShowRT"),
                                                        QStringLiteral("0")));
    const bool logRefresh = CIniSettings::textToBool(set.text(QStringLiteral("setting/LogRefresh"),
                                                              QStringLiteral("0")));
    // The name is relative, so the log is looked for in the working folder; without a LogRefresh
    // key it is kept.
    if (logRefresh && QFile::exists(QStringLiteral("errLog.txt")))
        QFile::remove(QStringLiteral("errLog.txt"));
    // The object is local: the hook must not keep the pointer after it returns.
    if (netReader)
        netReader(&set);
}

bool writeSetting(const QString &fileName, const SettingHook &netWriter)
{
    // With no file there is nothing to store, which counts as success; netWriter is then not
    // called.
    if (!QFileInfo(fileName).isFile())
        return true;
    CIniSettings set(fileName);
    set.beginGroup(QStringLiteral("Setting"));
    set.setValue(QStringLiteral("Language"), gSetting.Language);
    set.endGroup();
    // Called after the group is closed, so the hook starts outside "Setting", and before sync, so
    // that the status checked below covers its keys too.
    if (netWriter)
        netWriter(&set);
    set.sync();
    if (set.status() == QSettings::NoError)
        return true;
    qDebug() << "writeSetting: could not store" << fileName;
    return false;
}
