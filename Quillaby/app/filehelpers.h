#ifndef FILEHELPERS_H
#define FILEHELPERS_H

#include <QByteArray>
#include <QString>

#include <atomic>

class QFile;
class QIODevice;
class QMutex;
class QSaveFile;

// Opens file (its name already set) for reading when that name is a regular file or a link to one,
// and never anything else: a project or a dialog may name a pipe, whose opening waits for a writer
// that may never come, or a device such as /dev/zero, which never ends. Such a name reads as a
// missing file: false, and the file stays closed.
bool openRegularFile(QFile &file);

// The 16 raw bytes of the MD5 digest of a file's content (its lower-case hex names every file in
// "down"). Empty when the file cannot be opened or cannot be read to its end: a partial read never
// yields the digest of part of the file.
QByteArray getFileMd5(const QString &path);
// Whether text is an MD5 digest as this program writes one: 32 lower-case hex digits.
bool isMd5Hex(const QString &text);

// The digest of everything an open device delivers; empty on a read error or when fewer than
// expectedSize bytes arrive.
QByteArray md5OfDevice(QIODevice *device, qint64 expectedSize);

// Puts what was written to an open save file in place of the old file, or keeps the old file:
// false (and the new content dropped) when any of it could not be written. The last buffered bytes
// reach the disk only here, so their failure (a full disk) must be seen before the file replaces
// the old one. Nothing replaces a pipe, a device or a folder that stands at the name (or at the
// end of its links).
bool commitSaveFile(QSaveFile &file);
// Whether a save may put a new file at path: nothing is there, or a regular file (through links).
bool saveMayReplace(const QString &path);

// MD5 over bytes given piece by piece, on the system's optimised implementation: every download file
// is named by the MD5 of its bytes, so the export hashes everything it stores, and hashing sets the
// pace of a first export.
class Md5Hasher
{
public:
    Md5Hasher();
    ~Md5Hasher();
    Md5Hasher(const Md5Hasher &) = delete;
    Md5Hasher &operator=(const Md5Hasher &) = delete;
    void addData(const char *data, qint64 size);
    // The 16 raw bytes; the hasher is spent afterwards.
    QByteArray result();

private:
    void *m_ctx;
};

// Reads the file at src to its end and writes its bytes to outFd (unless it is -1), adding every
// byte to hash when one is given. Each written megabyte is handed to the disk at once, so a data
// sync that follows waits for the last piece only. False when src cannot be read to its end or is
// no regular file (a pipe or a device is never read);
// written turns false at the first failed write, while reading and hashing go on, so the digest is
// whole either way. Without a hash the kernel copies the bytes, and a failure turns both false.
// stop, when given, is looked at before every megabyte: once it is true the copy ends there, false,
// so a copy that another thread gives up on ends within a megabyte, not at the end of a large file.
bool streamFile(const QString &src, int outFd, Md5Hasher *hash, bool &written,
                const std::atomic<bool> *stop = nullptr);

// The same into several files at once (each target's written as above; fd -1 is skipped): one
// read of the source feeds every copy.
struct StreamTarget
{
    int fd = -1;
    bool written = true;
};
bool streamFile(const QString &src, StreamTarget *targets, int count, Md5Hasher *hash,
                const std::atomic<bool> *stop = nullptr);

// Copies src to target so that target holds either its old content or all of src, never a part:
// the bytes go into a save file that takes target's name only once every one of them arrived, so
// a drive that fills up or goes away, or a copy that stop ends (as for streamFile), leaves no cut
// file behind. The bytes are hashed on their way; with md5Hex given they must have that digest,
// or nothing replaces target: the source may have changed since it was hashed, or a download
// copy may not hold what its name says, and a file under a content name must hold that content.
// What target holds afterwards is remembered with its digest (knownFileDigest). False when the
// copy could not be made, was stopped or brought other bytes.
bool copyVerified(const QString &src, const QString &target, const QString &md5Hex = QString(),
                  const std::atomic<bool> *stop = nullptr);

// What tells a file's content without reading it: the same device and inode, size, modification
// and change time (the change time moves with every write and cannot be set back by hand). size -1
// for anything but a regular file; symbolic links are not followed.
struct FileStamp
{
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    bool operator==(const FileStamp &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
    }
};
FileStamp fileStampOf(const QString &path);
// The stamp of the file open as fd (not of whatever its name leads to by then).
FileStamp fileStampOfOpen(int fd);
// The stamp of the file a name leads to through links (a link to a picture stands for that
// picture); size -1 for a name that leads to no regular file.
FileStamp fileStampThroughLinks(const QString &path);

// Records kept for a file while it stays the one recorded (its FileStamp unchanged): the digest of a
// file this program wrote or hashed, the digest of an operator's source file, the picture rendered
// from a source (its size and name in the download folder, "WxH name"). Kept in memory, and across
// restarts in the record file once one is opened. Safe from any thread.
enum class FileRecord : char { Digest = 'd', SourceDigest = 's', Rendering = 'r' };
// The value recorded for the file, empty when none is or the file changed since.
QString keptFileRecord(FileRecord kind, const QString &path);
// The same for a file whose stamp the caller has just taken (fileStampOf), so it is not looked at twice.
QString keptFileRecord(FileRecord kind, const QString &path, const FileStamp &now);
// Records value for the file as it is now, or as stamp found it (taken before the file was read, so
// a change while it was read is seen); an empty value or an invalid stamp removes the record.
void keepFileRecord(FileRecord kind, const QString &path, const QString &value);
void keepFileRecord(FileRecord kind, const QString &path, const FileStamp &stamp, const QString &value);

// The record file of the working folder: opening it adds its records to those of this run (a file
// that cannot be read, is cut short, or holds anything but well-formed records is ignored whole);
// saving writes every record whose file is unchanged, whole, through a temporary file, and only
// when something changed since. closeFileRecords forgets every record and the file.
void openFileRecords(const QString &recordFile);
bool saveFileRecords();
void closeFileRecords();
// The record file's name in the working folder.
const char *const kFileRecordsFile = "filerecords.txt";

// The lower-case hex MD5 recorded for a file this program wrote or hashed, as long as the file is
// still the one recorded (keptFileRecord of FileRecord::Digest). Empty when unknown or changed. A
// change within the same tick of the file system's clock as the recording, keeping the size, would
// go unseen.
QString knownFileDigest(const QString &path);
void rememberFileDigest(const QString &path, const QString &md5Hex);

// An export under way (a send or a USB export): while one lives, and scopes may nest, the export
// keeps what it would otherwise make or read again: the buffers its copies read into, and what it
// found out about a file that stays as it was. When the last scope ends all of it is let go, so
// nothing of an export holds memory between exports. Made and ended on one thread; the export's
// helper threads may use what it keeps.
class ExportScope
{
public:
    ExportScope();
    ~ExportScope();
    ExportScope(const ExportScope &) = delete;
    ExportScope &operator=(const ExportScope &) = delete;
    static bool running();
    // Which export runs: a number that differs for every export (the outermost scope), 0 while none
    // runs. What an export found out may be reused while this number stays the same.
    static quint64 current();
};
// The answer to a yes-or-no question about a file (question names it, as "audio") that this export
// has found already, while the file's stamp is still the one it had then: 1 yes, 0 no, -1 not
// known (always so outside an export).
int exportVerdict(const char *question, const QString &path, const FileStamp &stamp);
void keepExportVerdict(const char *question, const QString &path, const FileStamp &stamp, bool yes);
// How many copy buffers (4 MiB each) are kept for the next copy right now: none while no export runs.
int keptCopyBuffers();

// Writes all size bytes to fd, again after an interrupted or short write; false (errno set by the
// write that failed) when it could not.
bool writeAllTo(int fd, const char *data, size_t size);

// The file's size in bytes (64-bit); 0 when the file cannot be opened or is no regular file.
qint64 getFileSize(const QString &path);

// The picture format told by a file's first five bytes: "BMP", "PNG", "GIF", "JPG", "TIFF", "ICO",
// "CUR", "TGA", "PCX", "IFF", "ANI", or an empty text (also for a missing or short file).
QString getImageFormat(const QString &path);
QString imageFormatOf(const QByteArray &head);

// Deletes recursively. With a suffix only files whose suffix equals it exactly are deleted and every
// folder stays; without one the whole tree goes. A path ending in "/" keeps the folder itself.
// Hidden entries stay, and so do the folders holding them. A symbolic link is removed as a link:
// nothing outside the tree is ever followed into or deleted.
void deleteDir(const QString &path, const QString &suffix);

// "mp4" and "xml" map to themselves (exact case), anything else to "png".
QString mapSuffix(const QString &suffix);

// "format.xml" is rewritten whole by the GUI thread (upload marks) and by the video conversion
// worker (conversion records): every read, and every load-change-save, of it holds this lock.
QMutex &formatRecordLock();

// An upload mark in "format.xml" of the working folder: under the root "Format", the element
// Upload/<file's base name> with the attribute UploadSucc "1" or "0" and the text (written only when
// not empty).
void setUploadSucc(bool succeeded, const QString &path, const QString &text);
// True only when the mark exists and says "1"; then text receives the mark's text.
bool isUploadSucc(const QString &path, QString &text);

// Whether no process of this id runs on this machine: a file another process names as its own
// while it writes may be removed once that process is gone. A process of another user counts as
// running.
bool processGone(qint64 pid);

#endif // FILEHELPERS_H
