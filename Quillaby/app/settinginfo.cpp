#include "settinginfo.h"

#include "cinisettings.h"
#include "lastfolder.h"
#include "messagetexts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

SettingInfo gSetting;

namespace {
QString gSettingFile;
}

QString settingFileName(const QString &programPath)
{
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

int updaterLanguageFlag()
{
    return gSetting.Language == QLatin1String("chinese") ? 1 : 0;
}

void initSetting(const QString &fileName, const SettingHook &netReader)
{
    gSettingFile = fileName;
    CIniSettings set(fileName);
    gSetting.Language = set.text(QStringLiteral("setting/Language"), QStringLiteral("chinese"));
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
    if (logRefresh && QFile::exists(QStringLiteral("errLog.txt")))
        QFile::remove(QStringLiteral("errLog.txt"));
    if (netReader)
        netReader(&set);
}

bool writeSetting(const QString &fileName, const SettingHook &netWriter)
{
    if (!QFileInfo(fileName).isFile())
        return true;
    CIniSettings set(fileName);
    set.beginGroup(QStringLiteral("Setting"));
    set.setValue(QStringLiteral("Language"), gSetting.Language);
    set.endGroup();
    if (netWriter)
        netWriter(&set);
    set.sync();
    if (set.status() == QSettings::NoError)
        return true;
    qDebug() << "writeSetting: could not store" << fileName;
    return false;
}
