#ifndef RECENTPROJECTS_H
#define RECENTPROJECTS_H

#include <QList>
#include <QString>

class CIniSettings;

// The projects opened or saved last, newest first, kept in the settings file so that a project
// dropped from the reopen list can be found again by its name. Project files are named by their
// ID, so each entry keeps the project's name beside the file's absolute path.
//
// The settings file holds them in the group "RecentProjects" as "File1", "Name1", "File2", ...;
// at most MaxRecentProjects entries, one per file (paths compared as the file system resolves
// them, so "work/a.led" and its absolute path are one entry).
struct RecentProject
{
    QString path;
    QString name;
};

constexpr int MaxRecentProjects = 10;

// The entries of the settings file, newest first: at most MaxRecentProjects, none with an empty
// path, no file twice. A file that is gone is still listed (the menu shows it disabled).
QList<RecentProject> readRecentProjects(CIniSettings &ini);
QList<RecentProject> readRecentProjects(const QString &settingFileName);

// Puts the projects at the top of the list, the first newest, and writes the list back: a file
// already listed moves up and takes the new name; the oldest fall off past MaxRecentProjects.
void addRecentProjects(const QString &settingFileName, const QList<RecentProject> &projects);

#endif // RECENTPROJECTS_H
