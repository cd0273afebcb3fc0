// The copy of an export into the operator's folder: temporary names of its own, rename(2), the
// list last, what it put there taken back when a file cannot be written.
#include "exportfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr qint64 Piece = 1 << 20;

// Whether the file at `to` is a plain file holding the bytes of `from`.
bool sameBytes(const QString &from, const QString &to)
{
    const QFileInfo there(to);
    if (!there.isFile() || there.isSymLink() || there.size() != QFileInfo(from).size())
        return false;
    QFile a(from);
    QFile b(to);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    while (!a.atEnd()) {
        const QByteArray x = a.read(Piece);
        if (x.isEmpty() || b.read(x.size()) != x)
            return false;
    }
    return b.atEnd();
}

bool writeAll(int fd, const char *data, qint64 size, int *error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies `from` into a new temporary file beside `to`, its bytes on disk, then gives it the name
// `to`. 0, or the errno of the step that failed.
int copyOne(const QString &from, const QString &to, const QString &toDir, const QString &name)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return EIO;
    QTemporaryFile part(toDir + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
    if (!part.open())
        return errno ? errno : EIO;
    const int fd = part.handle();
    int error = 0;
    while (!source.atEnd()) {
        const QByteArray bytes = source.read(Piece);
        if (bytes.isEmpty())
            return EIO;
        if (!writeAll(fd, bytes.constData(), bytes.size(), &error))
            return error;
    }
    // A file system that allocates late says it has no room only here.
    if (::fdatasync(fd) != 0 && errno != EINVAL)
        return errno;
    // A temporary file is its owner's alone; the copy is as readable as its source.
    if (!QFile::setPermissions(part.fileName(), source.permissions()))
        return EIO;
    if (::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
        return errno;
    part.setAutoRemove(false);
    return 0;
}

} // namespace

FolderCopy copyIntoFolder(const QString &fromDir, const QStringList &names, const QString &toDir)
{
    FolderCopy result;
    QStringList made; // files that were not there before this copy
    for (const QString &name : names) {
        const QString from = fromDir + name;
        const QString to = toDir + QLatin1Char('/') + name;
        if (sameBytes(from, to))
            continue;
        const bool existed = QFileInfo::exists(to) || QFileInfo(to).isSymLink();
        const int error = copyOne(from, to, toDir, name);
        if (error) {
            for (const QString &path : qAsConst(made))
                QFile::remove(path);
            result.failedPath = to;
            result.error = error;
            return result;
        }
        if (!existed)
            made << to;
    }
    result.ok = true;
    return result;
}

FolderLock::~FolderLock()
{
    unlock();
}

bool FolderLock::tryLock(const QString &dir, bool *busy, int *error)
{
    *busy = false;
    *error = 0;
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            *error = errno;
            return false;
        }
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK || errno == EINTR) {
        *busy = true;
        return false;
    }
    *error = errno;
    unlock();
    return false;
}

void FolderLock::unlock()
{
    if (m_fd >= 0) {
        ::close(m_fd); // the lock goes with the descriptor
        m_fd = -1;
    }
}

bool roundTripsAsFileName(const QByteArray &bytes)
{
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

QString shownFileName(const QByteArray &bytes)
{
    QString shown;
    int at = 0;
    while (at < bytes.size()) {
        // The longest piece of at most four bytes that is one character of the encoding.
        int taken = 0;
        for (int n = qMin(4, int(bytes.size()) - at); n >= 1; --n) {
            const QByteArray piece = bytes.mid(at, n);
            const QString text = QFile::decodeName(piece);
            const int characters = text.size() == 2 && text.at(0).isHighSurrogate() ? 1 : int(text.size());
            if (characters == 1 && QFile::encodeName(text) == piece) {
                shown += text;
                taken = n;
                break;
            }
        }
        if (!taken) {
            shown += QString::asprintf("\\x%02X", unsigned(uchar(bytes.at(at))));
            taken = 1;
        }
        at += taken;
    }
    return shown;
}
