#ifndef LASTFOLDER_H
#define LASTFOLDER_H

#include <QString>

// One last folder for every chooser of files the operator brings in (videos, pictures, music,
// workbooks, projects browsed for) and of the stick or upgrade folder: after a picture was taken
// from a folder, the workbook's and the video's choosers open there too. It is gLastDir, and it is
// kept in the settings file (group "setting", key "LastDir"), so the next start opens there as well.

// The folder a chooser opens at: the folder of current (the file a region or program already has)
// when that folder exists, else the last folder (or, when it is gone, the nearest folder above it
// that is left, short of the root), else fallback when given and existing, else the home folder.
// Always a folder, never a file name.
QString chooserFolder(const QString &current = QString(), const QString &fallback = QString());

// After the operator chose path (a file or a folder): gLastDir holds its absolute path and the
// settings file keeps it. A relative path is taken from the working folder.
void rememberChosenPath(const QString &path);

// The settings key that keeps the last folder in the group "setting"; initSetting reads it.
extern const char *const LastDirSettingKey;

#endif // LASTFOLDER_H
