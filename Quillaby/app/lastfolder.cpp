#include "lastfolder.h"

#include "cinisettings.h"
#include "messagetexts.h"
#include "settinginfo.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

const char *const LastDirSettingKey = "LastDir";

namespace {

// The folder a remembered path stands for: the path itself when it is a folder, else the folder
// that holds it; when that is gone (a stick pulled out, a folder removed) the nearest folder above
// it that is still there, but never the root of the file system. Empty when none is left.
QString existingFolderOf(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    if (info.isDir())
        return info.absoluteFilePath();
    QDir folder = info.absoluteDir();
    while (!folder.exists()) {
        if (!folder.cdUp())
            return QString();
    }
    return folder.isRoot() ? QString() : folder.absolutePath();
}

} // namespace

QString chooserFolder(const QString &current, const QString &fallback)
{
    if (!current.isEmpty()) {
        const QFileInfo info(current);
        if (info.absoluteDir().exists())
            return info.absolutePath();
    }
    const QString last = existingFolderOf(gLastDir);
    if (!last.isEmpty())
        return last;
    if (!fallback.isEmpty() && QFileInfo(fallback).isDir())
        return QFileInfo(fallback).absoluteFilePath();
    return QDir::homePath();
}

void rememberChosenPath(const QString &path)
{
    if (path.isEmpty())
        return;
    gLastDir = QFileInfo(path).absoluteFilePath();
    CIniSettings ini(settingFile());
    ini.beginGroup(QStringLiteral("setting"));
    ini.setValue(QLatin1String(LastDirSettingKey), gLastDir);
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError)
        qDebug() << Q_FUNC_INFO << "last folder not kept in" << ini.fileName();
}
