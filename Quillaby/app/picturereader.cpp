#include "picturereader.h"

#include "appthreads.h"
#include "filehelpers.h"
#include "workwatch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <climits>
#include <cstring>

namespace {

QMutex gMutex; // guards gKept and gRefused
QStringList gRefused;
// Guards the listener and is held while it is called, from whichever thread noted a refusal: a
// drop that returns has waited for a call under way, so the owner may go at once. Recursive, so a
// listener may set or drop itself.
QRecursiveMutex gListenerLock;
std::function<void()> gRefusedListener;
const void *gRefusedListenerOwner = nullptr;
std::atomic<int> gDecodes{0};
std::atomic<int> gWorkerDecodes{0};
std::atomic<qint64> gWatchedBytes{0};

// A few recent results, so the export and the page showing one picture at the same size decode
// it once between them. Only pictures up to KeepPixels each and KeptBytes together are kept.
constexpr qint64 KeepPixels = 16 * 1000 * 1000;
constexpr qint64 KeptBytes = 96 * 1024 * 1024;

// A result is the file's only while the file is the one it was read from: the same file (device
// and inode), size, modification and change times, to the nanosecond. A picture rewritten under
// the same name with the same length, copied over with its time kept, or replaced by another
// file renamed over it changes at least the change time or the inode; a modification time in
// whole milliseconds and the length alone would let such a picture show and export as the old one.
struct Kept
{
    QString path;
    FileStamp stamp;
    QSize target;
    QImage image;
};

QVector<Kept> gKept; // most recent last
// The logs open on this thread: a log notes what its own thread reads, never what other threads
// read meanwhile (a worker's result notes its pictures again where it is taken).
thread_local QVector<PictureReadLog *> tLogs;

// Files judged no picture this program shows (no picture, refused for its size, damaged), each
// with the stamp it had then: asked for again unchanged, the same answer comes without the file
// being opened, so a preview or a size that goes back to such a file costs a stat, not a read.
// Under gMutex; a few of the latest only.
struct Judged
{
    QString path;
    FileStamp stamp;
    PictureInfo info;
};
QVector<Judged> gJudged; // most recent last
constexpr int JudgedKept = 64;

bool judgedBefore(const QString &path, const FileStamp &stamp, PictureInfo &info)
{
    if (stamp.size < 0)
        return false;
    QMutexLocker lock(&gMutex);
    for (int i = gJudged.size() - 1; i >= 0; --i) {
        const Judged &j = gJudged.at(i);
        if (j.path == path && j.stamp == stamp) {
            info = j.info;
            return true;
        }
    }
    return false;
}

void keepJudged(const QString &path, const FileStamp &stamp, const PictureInfo &info)
{
    if (stamp.size < 0)
        return;
    QMutexLocker lock(&gMutex);
    for (int i = 0; i < gJudged.size(); ++i) {
        if (gJudged.at(i).path == path) {
            gJudged.remove(i);
            break;
        }
    }
    gJudged.append(Judged{path, stamp, info});
    if (gJudged.size() > JudgedKept)
        gJudged.remove(0, gJudged.size() - JudgedKept);
}

QByteArray readerFormat(const QString &byContent)
{
    if (byContent == QLatin1String("JPG"))
        return QByteArrayLiteral("jpeg");
    return byContent.toLower().toLatin1();
}

quint32 bigEndian(const QByteArray &bytes, int at, int length)
{
    quint32 v = 0;
    for (int i = 0; i < length; ++i)
        v = (v << 8) | uchar(bytes.at(at + i));
    return v;
}

// The size a PNG, JPEG or BMP header declares, read from its bytes: for a picture larger than the
// decoder itself takes (JPEG past 65500 pixels a side, PNG past a million, BMP past 16384 x 16384
// pixels), which the reader cannot size at all. Invalid when the header does not tell.
QSize declaredSize(const QByteArray &format, const QByteArray &head)
{
    if (format == "bmp") {
        // File header (14), the info header's length (4), then its width and height: 16 bits each
        // in the oldest header, 32 (the height negative for rows top down) in every later one.
        if (head.size() < 26)
            return QSize();
        const auto little = [&head](int at, int length) {
            quint32 v = 0;
            for (int i = length - 1; i >= 0; --i)
                v = (v << 8) | uchar(head.at(at + i));
            return v;
        };
        if (little(14, 4) == 12)
            return QSize(int(little(18, 2)), int(little(20, 2)));
        const qint64 w = qint32(little(18, 4)), h = qint32(little(22, 4));
        return QSize(int(qMin<qint64>(qAbs(w), INT_MAX)), int(qMin<qint64>(qAbs(h), INT_MAX)));
    }
    if (format == "png") {
        // Signature (8), IHDR's length and type (8), width and height (4 each).
        if (head.size() < 24 || head.mid(12, 4) != "IHDR")
            return QSize();
        const quint32 w = bigEndian(head, 16, 4), h = bigEndian(head, 20, 4);
        return QSize(int(qMin<quint32>(w, INT_MAX)), int(qMin<quint32>(h, INT_MAX)));
    }
    if (format != "jpeg")
        return QSize();
    // The markers after the start of image, each FF, its code and (for all but the few without)
    // a length that covers itself and the rest, up to the frame header (a SOF marker).
    int at = 2;
    while (at + 4 <= head.size()) {
        if (uchar(head.at(at)) != 0xFF)
            return QSize();
        const uchar code = uchar(head.at(at + 1));
        if (code == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            at += 2;
            continue;
        }
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            if (at + 9 > head.size())
                return QSize();
            return QSize(int(bigEndian(head, at + 7, 2)), int(bigEndian(head, at + 5, 2)));
        }
        if (code == 0xD9 || code == 0xDA)
            return QSize();
        at += 2 + int(bigEndian(head, at + 2, 2));
    }
    return QSize();
}

// Sizes the picture on the device from its header; the reader is left ready to read it.
PictureInfo probeWith(QImageReader &reader, QIODevice *device)
{
    PictureInfo info;
    const QString byContent = imageFormatOf(device->peek(5));
    if (byContent.isEmpty()) {
        info.status = PictureStatus::NotAPicture;
        return info;
    }
    info.format = readerFormat(byContent);
    // Taken before the reader reads: a reader that fails leaves the device anywhere.
    const QByteArray head = info.format == "png" || info.format == "jpeg" ? device->peek(256 * 1024)
        : info.format == "bmp"                                            ? device->peek(64)
                                                                          : QByteArray();
    reader.setDevice(device);
    reader.setFormat(info.format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
        // A reader may refuse a header only for the size it declares: that is named as too large,
        // as for every format.
        const QSize declared = declaredSize(info.format, head);
        if (declared.isValid() && !declared.isEmpty() && qint64(declared.width()) * declared.height() > kMaxPicturePixels) {
            info.size = declared;
            info.status = PictureStatus::TooLarge;
            return info;
        }
        info.status = PictureStatus::NotAPicture;
        return info;
    }
    info.size = reader.size();
    if (info.format == "gif") {
        // The reader tells the first frame's size, but every frame is drawn on the logical
        // screen the header declares, and that is what decoding allocates.
        const QByteArray head = device->peek(10);
        if (head.size() == 10) {
            const auto *b = reinterpret_cast<const uchar *>(head.constData());
            info.size = info.size.expandedTo(QSize(b[6] | (b[7] << 8), b[8] | (b[9] << 8)));
        }
    }
    if (!info.size.isValid() || info.size.isEmpty()) {
        // One larger than the decoder takes is refused for its size, and named as such.
        const QSize declared = declaredSize(info.format, head);
        if (declared.isValid() && !declared.isEmpty()
            && (qint64(declared.width()) * declared.height() > kMaxPicturePixels || declared.width() > 65500
                || declared.height() > 65500)) {
            info.size = declared;
            info.status = PictureStatus::TooLarge;
            return info;
        }
        info.status = PictureStatus::Unsized;
        return info;
    }
    if (qint64(info.size.width()) * info.size.height() > kMaxPicturePixels) {
        info.status = PictureStatus::TooLarge;
        return info;
    }
    info.status = PictureStatus::Ok;
    return info;
}

QImage decodeWith(QImageReader &reader, PictureInfo &info, const QSize &fit, const WorkWatch *watch = nullptr)
{
    const QSize target = pictureTarget(info.size, fit);
    if (target != info.size)
        reader.setScaledSize(target);
    QImage image = reader.read();
    ++gDecodes;
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        ++gWorkerDecodes;
    // Rows a decoder finished without their data are no picture of the file.
    if (watch && watch->stopped())
        return QImage();
    if (image.isNull()) {
        info.status = PictureStatus::DecodeFailed;
        return QImage();
    }
    // A reader that cannot scale while it reads leaves it to the caller's size here.
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Bytes in memory read as a file would be, for work that may be given up (see WorkWatch): every
// read fails once the work is stopped. Not a QBuffer: a decoder that finds one takes its bytes
// straight from memory, and would never be told.
class WatchedBytes : public QIODevice
{
public:
    WatchedBytes(const QByteArray &data, const WorkWatch &watch) : m_data(data), m_watch(watch) {}
    qint64 size() const override { return m_data.size(); }
    // From here on a read is the decoder taking the picture's data.
    void arm() { m_armed = true; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        if (m_armed && !m_told) {
            m_told = true;
            if (m_watch.underWay)
                m_watch.underWay();
        }
        if (m_watch.stopped())
            return -1;
        const qint64 at = pos();
        const qint64 n = qMin(max, qint64(m_data.size()) - at);
        if (n <= 0)
            return 0;
        std::memcpy(out, m_data.constData() + at, size_t(n));
        gWatchedBytes += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_data;
    const WorkWatch &m_watch;
    bool m_armed = false;
    bool m_told = false;
};

QString refusalText(const QString &path, const QSize &size)
{
    return QStringLiteral("%1 (%2 x %3)").arg(path).arg(size.width()).arg(size.height());
}

// The window's slow pictures are read here, as many at once as there are processors.
CWorkerPool gSlowReads(0);

} // namespace

void notePictureRead(const QString &path)
{
    if (tLogs.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const FileStamp stamp = fileStampOf(absolute);
    for (PictureReadLog *log : qAsConst(tLogs)) {
        bool seen = false;
        for (const auto &f : qAsConst(log->m_files))
            seen = seen || f.first == absolute;
        if (!seen)
            log->m_files.append(qMakePair(absolute, stamp));
    }
}

PictureReadLog::PictureReadLog()
{
    tLogs.append(this);
}

PictureReadLog::~PictureReadLog()
{
    tLogs.removeOne(this);
}

QVector<QPair<QString, FileStamp>> PictureReadLog::files() const
{
    return m_files;
}

QSize pictureTarget(const QSize &size, const QSize &fit)
{
    if (!fit.isValid() || fit.isEmpty())
        return size;
    if (size.width() > fit.width() || size.height() > fit.height())
        return fit;
    return size;
}

PictureInfo probePicture(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !openRegularFile(file))
        return PictureInfo();
    QImageReader reader;
    return probeWith(reader, &file);
}

PictureInfo probePictureData(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader;
    return probeWith(reader, &buffer);
}

bool isSlowPicture(const PictureInfo &info)
{
    return info.status == PictureStatus::Ok && qint64(info.size.width()) * info.size.height() > kQuickPicturePixels;
}

QImage readPicture(const QString &path, const QSize &fit, PictureInfo *infoOut)
{
    PictureInfo scratch;
    PictureInfo &info = infoOut ? *infoOut : scratch;
    info = PictureInfo();
    if (!path.isEmpty())
        notePictureRead(path);
    // Judged before and unchanged since: the same answer, the refusal named again for whoever
    // takes the names (an export names what it leaves out), the file not opened.
    if (!path.isEmpty() && judgedBefore(path, fileStampThroughLinks(path), info)) {
        if (info.status == PictureStatus::TooLarge)
            noteRefusedPicture(path, info.size);
        return QImage();
    }
    QFile file(path);
    if (path.isEmpty() || !openRegularFile(file))
        return QImage();
    // The file as it is open, not whatever its name leads to by then; an invalid stamp (size -1)
    // is never matched.
    const FileStamp stamp = fileStampOfOpen(file.handle());
    QImageReader reader;
    info = probeWith(reader, &file);
    if (info.status == PictureStatus::TooLarge) {
        qDebug() << "readPicture: refused, the header declares" << info.size << path;
        noteRefusedPicture(path, info.size);
    }
    if (info.status != PictureStatus::Ok) {
        keepJudged(path, stamp, info);
        return QImage();
    }
    const QSize target = pictureTarget(info.size, fit);
    {
        QMutexLocker lock(&gMutex);
        for (int i = gKept.size() - 1; i >= 0; --i) {
            const Kept &k = gKept.at(i);
            if (stamp.size < 0 || k.path != path || !(k.stamp == stamp))
                continue;
            // Only a decoding at this very size is taken. Scaling a larger one down would give
            // other pixels than decoding at the size does (a JPEG is scaled while it is read, and
            // two smooth scalings are not one), and sometimes another format, so what is
            // exported would depend on what was shown or previewed before.
            if (k.target == target)
                return k.image;
        }
    }
    QImage image = decodeWith(reader, info, fit);
    if (image.isNull()) {
        qDebug() << "readPicture: does not decode" << path;
        keepJudged(path, stamp, info);
        return QImage();
    }
    if (stamp.size >= 0 && qint64(target.width()) * target.height() <= KeepPixels) {
        QMutexLocker lock(&gMutex);
        gKept.append(Kept{path, stamp, target, image});
        qint64 total = 0;
        for (int i = gKept.size() - 1; i >= 0; --i) {
            total += gKept.at(i).image.sizeInBytes();
            if (total > KeptBytes && i < gKept.size() - 1) {
                gKept.remove(0, i + 1);
                break;
            }
        }
    }
    return image;
}

QImage readPictureData(const QByteArray &data, const QSize &fit, PictureInfo *infoOut)
{
    PictureInfo scratch;
    PictureInfo &info = infoOut ? *infoOut : scratch;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader;
    info = probeWith(reader, &buffer);
    if (info.status != PictureStatus::Ok)
        return QImage();
    return decodeWith(reader, info, fit);
}

QImage readPictureData(const QByteArray &data, const QSize &fit, PictureInfo *infoOut, const WorkWatch &watch)
{
    PictureInfo scratch;
    PictureInfo &info = infoOut ? *infoOut : scratch;
    if (watch.stopped())
        return QImage();
    WatchedBytes device(data, watch);
    // Unbuffered as a QBuffer is: each read the decoder makes is one read here.
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader;
    info = probeWith(reader, &device);
    if (info.status != PictureStatus::Ok)
        return QImage();
    device.arm();
    return decodeWith(reader, info, fit, &watch);
}

bool readPictureFor(QObject *receiver, const QString &path, const QSize &fit, const PictureDone &done)
{
    const PictureInfo probe = probePicture(path);
    if (!isSlowPicture(probe)) {
        PictureInfo info;
        const QImage image = readPicture(path, fit, &info);
        if (done)
            done(image, info);
        return true;
    }
    // Without a worker (the application is ending) it is read here, as a quick one is.
    QThreadPool *pool = gSlowReads.pool();
    if (!pool) {
        PictureInfo info;
        const QImage image = readPicture(path, fit, &info);
        if (done)
            done(image, info);
        return true;
    }
    QPointer<QObject> guard(receiver);
    pool->start([guard, path, fit, done]() {
        PictureInfo info;
        const QImage image = readPicture(path, fit, &info);
        // Handed to the application's thread; the guard is only looked at there, so a receiver
        // deleted while the picture was read is never called.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, image, info, done]() {
                if (guard && done)
                    done(image, info);
            },
            Qt::QueuedConnection);
    });
    return false;
}

void waitForPictureReads()
{
    if (QThreadPool *pool = gSlowReads.pool(false))
        pool->waitForDone();
}

void setRefusedPictureListener(const void *owner, const std::function<void()> &listener)
{
    QMutexLocker lock(&gListenerLock);
    gRefusedListener = listener;
    gRefusedListenerOwner = owner;
}

void dropRefusedPictureListener(const void *owner)
{
    QMutexLocker lock(&gListenerLock);
    if (gRefusedListenerOwner != owner)
        return;
    gRefusedListener = nullptr;
    gRefusedListenerOwner = nullptr;
}

void noteRefusedPicture(const QString &path, const QSize &size)
{
    const QString text = refusalText(path, size);
    {
        QMutexLocker lock(&gMutex);
        if (gRefused.contains(text))
            return;
        gRefused << text;
    }
    QMutexLocker call(&gListenerLock);
    if (gRefusedListener)
        gRefusedListener();
}

QStringList takeRefusedPictures()
{
    QMutexLocker lock(&gMutex);
    QStringList out;
    out.swap(gRefused);
    return out;
}

void clearPictureCache()
{
    QMutexLocker lock(&gMutex);
    gKept.clear();
    gJudged.clear();
}

int pictureDecodeCount()
{
    return gDecodes.load();
}

int pictureWorkerDecodeCount()
{
    return gWorkerDecodes.load();
}

qint64 pictureWatchedBytesRead()
{
    return gWatchedBytes.load();
}
