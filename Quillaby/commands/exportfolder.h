#ifndef EXPORTFOLDER_H
#define EXPORTFOLDER_H

#include <QString>
#include <QStringList>

// The copy of an export's files into the operator's folder, safe while other exports write into
// the same folder: each file is written under a temporary name of its own in that folder and then
// takes its name with rename(2), which replaces a file of that name at once; a file that already
// holds the same bytes is kept as it is. The last name (the download list) is written last, so a
// list is never there without every file it names. When a file cannot be written the files this
// copy put there are taken back, and no list is left behind.
struct FolderCopy
{
    bool ok = false;
    QString failedPath; // the file that could not be written
    int error = 0;      // its errno (ENOSPC: no room)
};

FolderCopy copyIntoFolder(const QString &fromDir, const QStringList &names, const QString &toDir);

// An exclusive lock on a folder (flock on the folder itself: no file is added to it), held while
// one export copies into it, so that another export's taking back never removes a file that this
// one kept. Taken without waiting: tryLock is false while another process holds it.
class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // True when the lock is now held; false while another holds it (*busy) or when the folder
    // cannot be opened (not *busy: errno in *error).
    bool tryLock(const QString &dir, bool *busy, int *error);
    void unlock();

private:
    int m_fd = -1;
};

// Whether bytes from the command line or the file system come back the same from the name the
// program holds for them (QFile::decodeName, then encodeName): one that does not (a byte that is
// not UTF-8 under a UTF-8 locale) would be written to another path.
bool roundTripsAsFileName(const QByteArray &bytes);
// The bytes as text to show: bytes that are not text in the locale's encoding as \xNN.
QString shownFileName(const QByteArray &bytes);

#endif // EXPORTFOLDER_H
