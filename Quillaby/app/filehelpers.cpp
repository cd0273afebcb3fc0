#include "filehelpers.h"

#include <QSaveFile>

#include "cfreenode.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QScopeGuard>
#include <QThread>

#include <QHash>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

bool openRegularFile(QFile &file)
{
    if (!QFileInfo(file.fileName()).isFile())
        return false;
    return file.open(QIODevice::ReadOnly);
}

Md5Hasher::Md5Hasher() : m_ctx(EVP_MD_CTX_new())
{
    if (m_ctx)
        EVP_DigestInit_ex(static_cast<EVP_MD_CTX *>(m_ctx), EVP_md5(), nullptr);
}

Md5Hasher::~Md5Hasher()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_ctx));
}

void Md5Hasher::addData(const char *data, qint64 size)
{
    if (m_ctx && size > 0)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_ctx), data, size_t(size));
}

QByteArray Md5Hasher::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ctx || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_ctx), digest, &length) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

namespace {

bool writeAll(int fd, const char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return true;
}

// The kernel moves the bytes itself when nothing needs to see them. -1: it cannot do so between
// these two files (the caller reads and writes instead); 0: done; 1: failed (reading or writing,
// the call does not tell which).
bool stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

int sendWhole(int in, int out, const std::atomic<bool> *stop)
{
    const size_t step = 1 << 20;
    off_t at = 0;
    for (;;) {
        if (stopped(stop))
            return 1;
        const ssize_t n = ::sendfile(out, in, nullptr, step);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (at == 0 && (errno == EINVAL || errno == ENOSYS))
                return -1;
            return 1;
        }
        if (n == 0)
            return 0;
        ::sync_file_range(out, at, n, SYNC_FILE_RANGE_WRITE);
        at += n;
    }
}

struct StampedRecord
{
    FileStamp stamp;
    QString value;
};

// Every record, keyed by its kind's letter followed by the file's absolute path, and the file they
// are kept in across restarts. Guarded by recordLock(): hashing threads record what they wrote.
struct RecordStore
{
    QHash<QString, StampedRecord> records;
    QString path;     // the record file; empty: records live in memory only
    bool changed = false;
};

QMutex &recordLock()
{
    static QMutex lock;
    return lock;
}

RecordStore &recordStore()
{
    static RecordStore store;
    return store;
}

QString recordKey(FileRecord kind, const QString &path)
{
    return QChar(ushort(kind)) + QFileInfo(path).absoluteFilePath();
}

// The first line of the record file. A file of another format, or written by a build on another Qt
// (whose picture encoding a kept rendering may no longer match), is not read. Format 1 was written
// by builds whose picture reader could hand a rendering a larger earlier decoding scaled down; its
// renderings may not be what decoding the source gives, so they are made anew.
QByteArray recordFileHead()
{
    return QByteArrayLiteral("karvello-file-records 2 qt ") + QT_VERSION_STR;
}

bool isLowerHex(const QString &text, int length)
{
    if (text.size() != length)
        return false;
    for (const QChar c : text) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    }
    return true;
}

// Only values of the forms the program records are taken from the file: a digest, or the size and
// name of a rendered picture in the download folder.
bool isRecordValue(FileRecord kind, const QString &value)
{
    if (kind != FileRecord::Rendering)
        return isLowerHex(value, 32);
    const QStringList parts = value.split(QLatin1Char(' '));
    if (parts.size() != 2 || !parts.at(1).endsWith(QLatin1String(".png")) || !isLowerHex(parts.at(1).left(32), 32)
        || parts.at(1).size() != 36)
        return false;
    const QStringList size = parts.at(0).split(QLatin1Char('x'));
    bool w = false, h = false;
    return size.size() == 2 && size.at(0).toInt(&w) >= -1 && size.at(1).toInt(&h) >= -1 && w && h;
}

// How many records the file keeps at most: far more than the files of a working folder.
const int kMaxRecords = 100000;
// The longest line read: a record of the longest path the system allows with room to spare. A
// longer one is damage, and is not read into memory whole.
const qint64 kMaxRecordLine = 64 * 1024;

} // namespace

namespace {

// The stamp of what st describes; invalid unless a regular file.
FileStamp stampOfStat(const struct stat &st)
{
    FileStamp s;
    if (!S_ISREG(st.st_mode))
        return s;
    s.dev = quint64(st.st_dev);
    s.ino = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

FileStamp stampOf(const QString &path, bool throughLinks)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    const int got = throughLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st);
    return got == 0 ? stampOfStat(st) : FileStamp();
}

} // namespace

FileStamp fileStampOfOpen(int fd)
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 ? stampOfStat(st) : FileStamp();
}

FileStamp fileStampOf(const QString &path)
{
    return stampOf(path, false);
}

FileStamp fileStampThroughLinks(const QString &path)
{
    return stampOf(path, true);
}

QString keptFileRecord(FileRecord kind, const QString &path)
{
    return keptFileRecord(kind, path, fileStampOf(path));
}

QString keptFileRecord(FileRecord kind, const QString &path, const FileStamp &now)
{
    if (now.size < 0)
        return QString();
    const QString key = recordKey(kind, path);
    QMutexLocker locker(&recordLock());
    const auto it = recordStore().records.constFind(key);
    return it != recordStore().records.constEnd() && it->stamp == now ? it->value : QString();
}

void keepFileRecord(FileRecord kind, const QString &path, const FileStamp &stamp, const QString &value)
{
    const QString key = recordKey(kind, path);
    QMutexLocker locker(&recordLock());
    RecordStore &store = recordStore();
    if (stamp.size < 0 || value.isEmpty()) {
        store.changed = store.records.remove(key) > 0 || store.changed;
        return;
    }
    auto it = store.records.find(key);
    if (it != store.records.end() && it->stamp == stamp && it->value == value)
        return;
    store.records.insert(key, StampedRecord{stamp, value});
    store.changed = true;
}

void keepFileRecord(FileRecord kind, const QString &path, const QString &value)
{
    keepFileRecord(kind, path, fileStampOf(path), value);
}

void openFileRecords(const QString &recordFile)
{
    QHash<QString, StampedRecord> read;
    QFile file(recordFile);
    // A pipe or a device in the file's place would hold the start: it is no record file.
    if (openRegularFile(file)) {
        bool whole = file.readLine(kMaxRecordLine).trimmed() == recordFileHead();
        while (whole && !file.atEnd() && read.size() < kMaxRecords) {
            const QByteArray line = file.readLine(kMaxRecordLine);
            if (!line.endsWith('\n')) {
                whole = false; // cut short: what it holds is not trusted
                break;
            }
            // kind, device, inode, size, modification and change time in ns, value, path (the rest).
            const QList<QByteArray> f = line.left(line.size() - 1).split('\t');
            if (f.size() < 8 || f.at(0).size() != 1) {
                whole = false;
                break;
            }
            const char k = f.at(0).at(0);
            if (k != char(FileRecord::Digest) && k != char(FileRecord::SourceDigest) && k != char(FileRecord::Rendering)) {
                whole = false;
                break;
            }
            FileStamp stamp;
            bool ok[5] = {false, false, false, false, false};
            stamp.dev = f.at(1).toULongLong(&ok[0]);
            stamp.ino = f.at(2).toULongLong(&ok[1]);
            stamp.size = f.at(3).toLongLong(&ok[2]);
            stamp.mtimeNs = f.at(4).toLongLong(&ok[3]);
            stamp.ctimeNs = f.at(5).toLongLong(&ok[4]);
            const QString value = QString::fromUtf8(f.at(6));
            const QString path = QString::fromUtf8(f.mid(7).join('\t'));
            if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) || stamp.size < 0 || !isRecordValue(FileRecord(k), value)
                || !QFileInfo(path).isAbsolute()) {
                whole = false;
                break;
            }
            read.insert(QChar(ushort(k)) + path, StampedRecord{stamp, value});
        }
        if (!whole) {
            qDebug() << "openFileRecords: ignoring a damaged record file" << recordFile;
            read.clear();
        }
    }
    QMutexLocker locker(&recordLock());
    RecordStore &store = recordStore();
    // What this run recorded already stays; the file adds what it does not know.
    for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
        if (!store.records.contains(it.key()))
            store.records.insert(it.key(), it.value());
    }
    store.path = QFileInfo(recordFile).absoluteFilePath();
}

bool saveFileRecords()
{
    QHash<QString, StampedRecord> records;
    QString path;
    {
        QMutexLocker locker(&recordLock());
        RecordStore &store = recordStore();
        if (store.path.isEmpty() || !store.changed)
            return true;
        records = store.records;
        path = store.path;
        store.changed = false;
    }
    QByteArray text = recordFileHead() + '\n';
    int kept = 0;
    for (auto it = records.constBegin(); it != records.constEnd() && kept < kMaxRecords; ++it) {
        const QString file = it.key().mid(1);
        // A record of a file that changed or went is of no use any more; a name that would break
        // the line is not kept.
        if (!(fileStampOf(file) == it->stamp) || file.contains(QLatin1Char('\n')) || file.contains(QLatin1Char('\r')))
            continue;
        const FileStamp &s = it->stamp;
        text += it.key().at(0).toLatin1();
        text += '\t' + QByteArray::number(s.dev) + '\t' + QByteArray::number(s.ino) + '\t' + QByteArray::number(s.size)
            + '\t' + QByteArray::number(s.mtimeNs) + '\t' + QByteArray::number(s.ctimeNs) + '\t' + it->value.toUtf8()
            + '\t' + file.toUtf8() + '\n';
        ++kept;
    }
    // A pipe, a device or a folder in the file's place is left as it is (commitSaveFile).
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !commitSaveFile(out)) {
        qDebug() << "saveFileRecords: cannot write" << path;
        QMutexLocker locker(&recordLock());
        recordStore().changed = true;
        return false;
    }
    return true;
}

void closeFileRecords()
{
    QMutexLocker locker(&recordLock());
    RecordStore &store = recordStore();
    store.records.clear();
    store.path.clear();
    store.changed = false;
}

namespace {

// Writes piece i to every target still whole and starts its writeback.
void writePiece(StreamTarget *targets, int count, const char *data, ssize_t n, off_t at)
{
    for (int t = 0; t < count; ++t) {
        StreamTarget &target = targets[t];
        if (target.fd < 0 || !target.written)
            continue;
        target.written = writeAll(target.fd, data, size_t(n));
        if (target.written)
            ::sync_file_range(target.fd, at, n, SYNC_FILE_RANGE_WRITE);
    }
}

ssize_t readSome(int fd, char *data, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

constexpr int kPieces = 4;
constexpr size_t kChunk = 1 << 20;

// What an export keeps while it runs (see ExportScope): the blocks its copies read into and the
// verdicts it found about files. Guarded by its own lock: hashing threads give their blocks back.
struct ExportKeep
{
    std::mutex lock;
    int scopes = 0;
    // The number of exports begun; the current one's number while scopes > 0.
    quint64 exports = 0;
    std::vector<std::unique_ptr<char[]>> spare;
    QHash<QString, QPair<FileStamp, bool>> verdicts;
};

ExportKeep &exportKeep()
{
    static ExportKeep keep;
    return keep;
}

// The pieces a hashed copy reads into, one block of kPieces chunks. Fresh memory costs a page fault
// for every 4 KiB at its first use, a large share of the time of copying a file of a few megabytes;
// so while an export runs a block goes back to a pool after its copy and the next copy takes it,
// the pool keeping as many as copies ran at once, at most one per processor. The pool is emptied
// when the export ends: 4 MiB a processor is not held between exports.
class PieceBlocks
{
public:
    static std::unique_ptr<char[]> take()
    {
        ExportKeep &keep = exportKeep();
        {
            std::lock_guard<std::mutex> guard(keep.lock);
            if (!keep.spare.empty()) {
                std::unique_ptr<char[]> block = std::move(keep.spare.back());
                keep.spare.pop_back();
                return block;
            }
        }
        return std::unique_ptr<char[]>(new char[kPieces * kChunk]);
    }

    static void give(std::unique_ptr<char[]> block)
    {
        ExportKeep &keep = exportKeep();
        std::lock_guard<std::mutex> guard(keep.lock);
        if (keep.scopes > 0 && keep.spare.size() < size_t(qMax(1, QThread::idealThreadCount())))
            keep.spare.push_back(std::move(block));
    }
};

// A block taken from the pool for one copy and given back when the copy ends.
struct PieceLease
{
    std::unique_ptr<char[]> block = PieceBlocks::take();
    ~PieceLease() { PieceBlocks::give(std::move(block)); }
    char *piece(int i) const { return block.get() + size_t(i) * kChunk; }
};

// Hashing is the slower half of a copy that is hashed: a second thread writes each piece while
// this one reads and hashes the next, so the writing costs no time of its own.
bool hashWhileWriting(int in, StreamTarget *targets, int count, Md5Hasher &hash, const std::atomic<bool> *stop)
{
    const PieceLease pieces;
    ssize_t lengths[kPieces] = {};
    std::mutex lock;
    std::condition_variable changed;
    std::deque<int> full;
    std::deque<int> spare;
    for (int i = 0; i < kPieces; ++i)
        spare.push_back(i);
    bool finished = false;
    std::thread writer([&]() {
        off_t at = 0;
        for (;;) {
            int i;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&]() { return !full.empty() || finished; });
                if (full.empty())
                    return;
                i = full.front();
                full.pop_front();
            }
            writePiece(targets, count, pieces.piece(i), lengths[i], at);
            at += lengths[i];
            {
                std::lock_guard<std::mutex> guard(lock);
                spare.push_back(i);
            }
            changed.notify_all();
        }
    });
    // However this thread leaves (an exception from the hasher included), the writer is told to
    // end and joined: a thread still joinable when it goes would end the program.
    const auto endWriter = qScopeGuard([&]() {
        {
            std::lock_guard<std::mutex> guard(lock);
            finished = true;
        }
        changed.notify_all();
        writer.join();
    });
    bool ok = true;
    for (;;) {
        int i;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&]() { return !spare.empty(); });
            i = spare.front();
            spare.pop_front();
        }
        if (stopped(stop)) {
            ok = false;
            break;
        }
        const ssize_t n = readSome(in, pieces.piece(i), kChunk);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        hash.addData(pieces.piece(i), n);
        lengths[i] = n;
        {
            std::lock_guard<std::mutex> guard(lock);
            full.push_back(i);
        }
        changed.notify_all();
    }
    return ok;
}

} // namespace

bool streamFile(const QString &src, StreamTarget *targets, int count, Md5Hasher *hash, const std::atomic<bool> *stop)
{
    // Opened without waiting, so a pipe's open returns at once, and read only when it turns out to
    // be a regular file: a pipe could wait for ever for a writer and a device could never end.
    const int in = ::open(QFile::encodeName(src).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat st;
    const int flags = ::fcntl(in, F_GETFL);
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(in, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(in);
        return false;
    }
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    int writing = 0;
    for (int t = 0; t < count; ++t) {
        if (targets[t].fd >= 0 && targets[t].written)
            ++writing;
    }
    bool ok = true;
    if (!hash && writing == 1 && count == 1) {
        const int sent = sendWhole(in, targets[0].fd, stop);
        if (sent >= 0) {
            ::close(in);
            targets[0].written = sent == 0;
            return sent == 0;
        }
    }
    if (hash && writing > 0) {
        ok = hashWhileWriting(in, targets, count, *hash, stop);
    } else {
        const PieceLease pieces;
        char *buf = pieces.piece(0);
        off_t at = 0;
        for (;;) {
            if (stopped(stop)) {
                ok = false;
                break;
            }
            const ssize_t n = readSome(in, buf, kChunk);
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (hash)
                hash->addData(buf, n);
            writePiece(targets, count, buf, n, at);
            at += n;
        }
    }
    ::close(in);
    return ok;
}

bool streamFile(const QString &src, int outFd, Md5Hasher *hash, bool &written, const std::atomic<bool> *stop)
{
    StreamTarget target{outFd, written};
    const bool ok = streamFile(src, &target, 1, hash, stop);
    written = target.written;
    return ok;
}

bool copyVerified(const QString &src, const QString &target, const QString &md5Hex, const std::atomic<bool> *stop)
{
    QSaveFile out(target);
    // Never written in place: a failure half way would leave a cut file under the name.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The bytes go straight to the descriptor; nothing passes through the save file's own buffer.
    Md5Hasher hash;
    bool written = true;
    if (!streamFile(src, out.handle(), &hash, written, stop) || !written) {
        out.cancelWriting();
        return false;
    }
    const QString copied = QString::fromLatin1(hash.result().toHex());
    if (!md5Hex.isEmpty() && copied != md5Hex) {
        out.cancelWriting();
        return false;
    }
    if (!commitSaveFile(out))
        return false;
    rememberFileDigest(target, copied);
    return true;
}

ExportScope::ExportScope()
{
    ExportKeep &keep = exportKeep();
    std::lock_guard<std::mutex> guard(keep.lock);
    if (keep.scopes++ == 0)
        ++keep.exports;
}

ExportScope::~ExportScope()
{
    std::vector<std::unique_ptr<char[]>> blocks;
    ExportKeep &keep = exportKeep();
    {
        std::lock_guard<std::mutex> guard(keep.lock);
        if (--keep.scopes > 0)
            return;
        blocks.swap(keep.spare);
        keep.verdicts.clear();
    }
    // blocks are freed here, outside the lock.
}

bool ExportScope::running()
{
    ExportKeep &keep = exportKeep();
    std::lock_guard<std::mutex> guard(keep.lock);
    return keep.scopes > 0;
}

quint64 ExportScope::current()
{
    ExportKeep &keep = exportKeep();
    std::lock_guard<std::mutex> guard(keep.lock);
    return keep.scopes > 0 ? keep.exports : 0;
}

namespace {

QString verdictKey(const char *question, const QString &path)
{
    return QLatin1String(question) + QLatin1Char('\t') + QFileInfo(path).absoluteFilePath();
}

} // namespace

int exportVerdict(const char *question, const QString &path, const FileStamp &stamp)
{
    if (stamp.size < 0)
        return -1;
    const QString key = verdictKey(question, path);
    ExportKeep &keep = exportKeep();
    std::lock_guard<std::mutex> guard(keep.lock);
    const auto it = keep.verdicts.constFind(key);
    if (keep.scopes == 0 || it == keep.verdicts.constEnd() || !(it->first == stamp))
        return -1;
    return it->second ? 1 : 0;
}

void keepExportVerdict(const char *question, const QString &path, const FileStamp &stamp, bool yes)
{
    if (stamp.size < 0)
        return;
    const QString key = verdictKey(question, path);
    ExportKeep &keep = exportKeep();
    std::lock_guard<std::mutex> guard(keep.lock);
    if (keep.scopes > 0)
        keep.verdicts.insert(key, qMakePair(stamp, yes));
}

int keptCopyBuffers()
{
    ExportKeep &keep = exportKeep();
    std::lock_guard<std::mutex> guard(keep.lock);
    return int(keep.spare.size());
}

QString knownFileDigest(const QString &path)
{
    return keptFileRecord(FileRecord::Digest, path);
}

void rememberFileDigest(const QString &path, const QString &md5Hex)
{
    keepFileRecord(FileRecord::Digest, path, md5Hex);
}

QByteArray md5OfDevice(QIODevice *device, qint64 expectedSize)
{
    Md5Hasher hash;
    QByteArray buf(1 << 18, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = device->read(buf.data(), buf.size());
        if (n < 0)
            return QByteArray();
        if (n == 0)
            break;
        hash.addData(buf.constData(), n);
        total += n;
    }
    if (total < expectedSize)
        return QByteArray();
    return hash.result();
}

QByteArray getFileMd5(const QString &path)
{
    // A pipe or a device has no content to name: opening one could wait for ever for a writer.
    QFile file(path);
    if (!openRegularFile(file)) {
        qDebug() << "MD5 file open error." << path;
        return QByteArray();
    }
    const QByteArray digest = md5OfDevice(&file, file.size());
    if (digest.isEmpty())
        qDebug() << "getFileMd5 err!!!!!!!!!!!!!!" << path;
    return digest;
}

bool isMd5Hex(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

qint64 getFileSize(const QString &path)
{
    QFile file(path);
    if (!openRegularFile(file))
        return 0;
    return file.size();
}

QString imageFormatOf(const QByteArray &head)
{
    if (head.size() < 5)
        return QString();
    const auto b = [&head](int i) { return quint8(head.at(i)); };
    if (b(0) == 0x00 && b(4) == 0x00)
        return QStringLiteral("TGA");
    if (b(0) == 0x00 && b(2) == 0x01)
        return QStringLiteral("ICO");
    if (b(0) == 0x00 && b(2) == 0x02)
        return QStringLiteral("CUR");
    if (b(0) == 0x0A)
        return QStringLiteral("PCX");
    if (head.startsWith("BM"))
        return QStringLiteral("BMP");
    if (head.startsWith("FORM"))
        return QStringLiteral("IFF");
    if (head.startsWith("GIF"))
        return QStringLiteral("GIF");
    if (head.startsWith("II") || head.startsWith("MM"))
        return QStringLiteral("TIFF");
    if (head.startsWith("RIFF"))
        return QStringLiteral("ANI");
    if (b(0) == 0x89 && head.mid(1, 3) == "PNG")
        return QStringLiteral("PNG");
    if (b(0) == 0xFF && b(1) == 0xD8)
        return QStringLiteral("JPG");
    return QString();
}

QString getImageFormat(const QString &path)
{
    // Only a regular file holds a picture; a pipe could keep the open waiting for a writer.
    if (path.isEmpty())
        return QString();
    QFile file(path);
    if (!openRegularFile(file))
        return QString();
    return imageFormatOf(file.read(5));
}

void deleteDir(const QString &path, const QString &suffix)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // The link is an entry of the tree; its target is not.
        if (suffix.isEmpty() || (!info.isDir() && info.suffix() == suffix))
            QFile::remove(info.absoluteFilePath());
        return;
    }
    if (info.isDir()) {
        QDir dir(path);
        const QStringList entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::Drives
                                                  | QDir::NoDotAndDotDot);
        for (const QString &entry : entries)
            deleteDir(dir.filePath(entry), suffix);
        if (suffix.isEmpty() && !info.fileName().isEmpty())
            QDir(info.path()).rmdir(info.fileName());
        return;
    }
    if (info.isFile()) {
        if (!suffix.isEmpty() && info.suffix() != suffix)
            return;
        QFile::remove(path);
    }
}

QString mapSuffix(const QString &suffix)
{
    if (suffix == QLatin1String("mp4") || suffix == QLatin1String("xml"))
        return suffix;
    return QStringLiteral("png");
}

QMutex &formatRecordLock()
{
    static QMutex lock;
    return lock;
}

void setUploadSucc(bool succeeded, const QString &path, const QString &text)
{
    const QString name = QFileInfo(path).baseName();
    if (name.isEmpty())
        return;
    QMutexLocker locker(&formatRecordLock());
    const QString record = QStringLiteral("format.xml");
    CFreeNode doc(QStringLiteral("Format"));
    doc.loadFile(record);
    std::unique_ptr<CFreeNode> mark(doc.makePath(QStringLiteral("Upload/") + name));
    mark->setAttribute(QStringLiteral("UploadSucc"), succeeded ? QStringLiteral("1") : QStringLiteral("0"));
    if (!text.isEmpty())
        mark->setText(text);
    doc.saveFile(record);
}

bool isUploadSucc(const QString &path, QString &text)
{
    const QString record = QStringLiteral("format.xml");
    QMutexLocker locker(&formatRecordLock());
    if (!QFile::exists(record))
        return false;
    CFreeNode doc(QStringLiteral("Format"));
    doc.loadFile(record);
    const QString name = QFileInfo(path).baseName();
    if (name.isEmpty())
        return false;
    std::unique_ptr<CFreeNode> mark(doc.findPath(QStringLiteral("Upload/") + name));
    if (!mark || mark->attribute(QStringLiteral("UploadSucc")) != QLatin1String("1"))
        return false;
    text = mark->text();
    return true;
}

bool saveMayReplace(const QString &path)
{
    const QFileInfo there(path);
    return !there.exists() || there.isFile();
}

bool commitSaveFile(QSaveFile &file)
{
    if (!file.isOpen())
        return false;
    // The new file is renamed over what the name leads to, through links: a pipe, a device or a
    // folder standing there is not the file being saved, and is left as it is.
    if (!saveMayReplace(file.fileName())) {
        file.cancelWriting();
        return false;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // The save file's destructor removes the partial copy.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool writeAllTo(int fd, const char *data, size_t size)
{
    return writeAll(fd, data, size);
}
