#include "workfolder.h"

#include "filehelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RunFolders
{
    QString work;
    QString shipped;
    QString caller;
};

RunFolders &runFolders()
{
    static RunFolders folders;
    return folders;
}

// Copies one shipped file to target unless something is there already (0: copied or there, else
// errno). The bytes reach the name only whole: a temporary file beside it takes the name at the
// end, and never over a file that came meanwhile (another start seeding the same folder).
int copyIfMissing(const QString &source, const QString &target, bool *copied)
{
    *copied = false;
    const QByteArray to = QFile::encodeName(target);
    struct stat there;
    if (::lstat(to.constData(), &there) == 0)
        return 0;
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat from;
    if (::fstat(in, &from) != 0 || !S_ISREG(from.st_mode)) {
        const int error = errno ? errno : EINVAL;
        ::close(in);
        return error;
    }
    QByteArray temporary = QFile::encodeName(QFileInfo(target).path()) + "/.seed-XXXXXX";
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        errno = 0;
        if (!writeAllTo(out, buffer, size_t(n))) {
            error = errno ? errno : EIO;
            break;
        }
    }
    ::close(in);
    // The operator owns the copy and may change it: the shipped mode, writable by its owner.
    if (!error && ::fchmod(out, (from.st_mode & 0777) | S_IWUSR) != 0)
        error = errno;
    if (::close(out) != 0 && !error)
        error = errno;
    if (!error) {
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            *copied = true;
            return 0;
        }
        // Another start put the file there first: it is there, which is all that was wanted.
        if (errno != EEXIST)
            error = errno;
    }
    ::unlink(temporary.constData());
    return error;
}

// Makes folder when it is missing (0), else the errno; a folder already there is fine.
int makeFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0755) == 0)
        return 0;
    const int error = errno;
    struct stat there;
    if (error == EEXIST && ::stat(path.constData(), &there) == 0 && S_ISDIR(there.st_mode))
        return 0;
    return error == EEXIST ? ENOTDIR : error;
}

} // namespace

QByteArray workFolderFromEnvironment()
{
    const QByteArray own = qgetenv("KARVELLO_HOME");
    if (!own.isEmpty())
        return own;
    QByteArray data = qgetenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is invalid and to be ignored.
    if (data.isEmpty() || !data.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (home.isEmpty())
            return QByteArray();
        data = home + "/.local/share";
    }
    return data + "/karvello";
}

QString shippedDataFolder(const QString &executablePath, const QString &dataFromBin)
{
    if (executablePath.isEmpty())
        return QString();
    const QDir bin = QFileInfo(executablePath).absoluteDir();
    const QString folder = QDir::cleanPath(bin.absoluteFilePath(dataFromBin));
    return QFileInfo(folder + QStringLiteral("/language")).isDir() ? folder : QString();
}

SeedResult seedWorkFolder(const QString &shipped, const QString &work)
{
    SeedResult result;
    auto failed = [&result](const QString &path, int error) {
        result.ok = false;
        result.failedPath = path;
        result.error = error;
        return result;
    };
    // The working folder itself, with its parents (~/.local/share may not be there yet).
    if (!QFileInfo(work).isDir() && !QDir().mkpath(work))
        return failed(work, errno ? errno : EACCES);
    if (shipped.isEmpty())
        return result;
    const QDir from(shipped);
    QDirIterator it(shipped, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // The iterator gives a folder before what it holds.
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = from.relativeFilePath(source);
        const QString target = QDir(work).filePath(relative);
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            if (const int error = makeFolder(target))
                return failed(target, error);
            continue;
        }
        if (!info.isFile())
            continue;
        bool copied = false;
        if (const int error = copyIfMissing(source, target, &copied))
            return failed(target, error);
        if (copied) {
            ++result.added;
            if (relative == QLatin1String("Karvello.ini"))
                result.settingsAdded = true;
        }
    }
    return result;
}

void setRunFolders(const QString &work, const QString &shipped, const QString &caller)
{
    runFolders() = RunFolders{work, shipped, caller};
}

QString runWorkFolder()
{
    return runFolders().work;
}

QString runShippedFolder()
{
    return runFolders().shipped;
}

QString runCallerFolder()
{
    return runFolders().caller;
}

QString shippedOrOwnFile(const QString &relativePath)
{
    const RunFolders &folders = runFolders();
    if (folders.work.isEmpty())
        return relativePath;
    const QString own = QDir(folders.work).filePath(relativePath);
    if (folders.shipped.isEmpty() || QFileInfo::exists(own))
        return own;
    const QString shipped = QDir(folders.shipped).filePath(relativePath);
    return QFileInfo::exists(shipped) ? shipped : own;
}
