#ifndef WORKFOLDER_H
#define WORKFOLDER_H

#include <QByteArray>
#include <QString>

// Where the program works, and where the files it ships lie.
//
// The working folder holds the operator's settings, projects and the files sent to the signs; the
// program works in it as its current folder, whoever started it (a terminal, a desktop menu, cron,
// a script): $KARVELLO_HOME, else $XDG_DATA_HOME/karvello, else $HOME/.local/share/karvello.
//
// The shipped files (the settings file, the language files, pictures, the FTP server's
// configuration) lie in share/karvello beside the executable's folder: <prefix>/share/karvello for
// <prefix>/bin/Karvello once installed, and the build lays them out the same way beside
// build/Quillaby/Karvello. The first use of a working folder copies them into it; a file already
// there is never replaced, since the operator or the program may have changed it.

// The working folder the environment names, as the system's bytes (empty: no home at all).
QByteArray workFolderFromEnvironment();

// The shipped files' folder for the executable at executablePath: the folder dataFromBin names,
// relative to the executable's folder, when it holds the language files; else empty.
QString shippedDataFolder(const QString &executablePath, const QString &dataFromBin);

// What the seeding of a working folder did.
struct SeedResult
{
    bool ok = true;
    int added = 0;          // files copied
    bool settingsAdded = false; // the settings file was among them
    QString failedPath;     // the file or folder that could not be made
    int error = 0;          // its errno
};

// Makes the working folder when it is missing and copies every shipped file it lacks, folders
// included; never replaces a file (nor anything else) that is there. Each file is copied under a
// temporary name and then takes its name, so a copy cut short never passes for a shipped file.
SeedResult seedWorkFolder(const QString &shipped, const QString &work);

// The folders of this run, as start-up found them: the working folder (empty: the current folder
// is the working folder, as in the tests), the shipped files (empty: none found) and the folder
// the program was started from, against which a command's relative names are taken.
void setRunFolders(const QString &work, const QString &shipped, const QString &caller);
QString runWorkFolder();
QString runShippedFolder();
QString runCallerFolder();

// The file of a language: language/<name>.xml of the working folder, else of the shipped files
// (a command that was refused reads the texts from there without making the working folder).
// Without a working folder of the run, the relative path.
QString shippedOrOwnFile(const QString &relativePath);

#endif // WORKFOLDER_H
