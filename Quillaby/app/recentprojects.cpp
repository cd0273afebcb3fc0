#include "recentprojects.h"

#include "cinisettings.h"

#include <QDebug>
#include <QFileInfo>

namespace {

const QString RecentGroup = QStringLiteral("RecentProjects");

// One spelling per file: the resolved path while the file is there, else the absolute path.
QString fileKey(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

QList<RecentProject> readRecentProjects(CIniSettings &ini)
{
    QList<RecentProject> list;
    QStringList seen;
    ini.beginGroup(RecentGroup);
    for (int i = 1; i <= MaxRecentProjects; ++i) {
        const QString path = ini.text(QStringLiteral("File%1").arg(i));
        if (path.isEmpty())
            continue;
        const QString key = fileKey(path);
        if (seen.contains(key))
            continue;
        seen << key;
        QString name = ini.text(QStringLiteral("Name%1").arg(i));
        if (name.isEmpty())
            name = QFileInfo(path).completeBaseName();
        list << RecentProject{path, name};
    }
    ini.endGroup();
    return list;
}

QList<RecentProject> readRecentProjects(const QString &settingFileName)
{
    CIniSettings ini(settingFileName);
    return readRecentProjects(ini);
}

void addRecentProjects(const QString &settingFileName, const QList<RecentProject> &projects)
{
    CIniSettings ini(settingFileName);
    QList<RecentProject> list;
    QStringList keys;
    const auto take = [&](const RecentProject &p) {
        if (p.path.isEmpty() || list.size() >= MaxRecentProjects)
            return;
        const QString key = fileKey(p.path);
        if (keys.contains(key))
            return;
        keys << key;
        // The file itself, not the link or the spelling it was reached by: one file is listed
        // once, and its entry outlives a link that goes away while the file stays.
        list << RecentProject{key, p.name};
    };
    for (const RecentProject &p : projects)
        take(p);
    for (const RecentProject &p : readRecentProjects(ini))
        take(p);

    ini.remove(RecentGroup);
    ini.beginGroup(RecentGroup);
    for (int i = 0; i < list.size(); ++i) {
        ini.setValue(QStringLiteral("File%1").arg(i + 1), list[i].path);
        ini.setValue(QStringLiteral("Name%1").arg(i + 1), list[i].name);
    }
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError)
        qDebug() << Q_FUNC_INFO << "recent projects not kept in" << ini.fileName();
}
