#ifndef PICTUREREADER_H
#define PICTUREREADER_H

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QPair>
#include <QVector>

#include "filehelpers.h"

#include <functional>

class QObject;
struct WorkWatch;

// Pictures read from files that an operator or a project names (backgrounds, picture regions and
// their GIFs, clock dials, real-time pictures, pictures inside rich text). A file small on disk
// can declare a huge picture, so every reader here sizes the picture from its header first,
// refuses one that declares more than kMaxPicturePixels, and decodes the rest once, scaled while
// it is read to what the caller shows or stores.

// The bound: the largest screen the editor allows, 8096 x 8096 pixels (about 65.5 million, some
// 262 MB once decoded). A screen can never show more, and decoding more would cost gigabytes.
constexpr qint64 kMaxPictureSide = 8096;
constexpr qint64 kMaxPicturePixels = kMaxPictureSide * kMaxPictureSide;
// Pictures that declare more pixels than this take long enough to decode (tenths of a second and
// up) that the window decodes them on a worker thread instead of its own.
constexpr qint64 kQuickPicturePixels = 4 * 1000 * 1000;

enum class PictureStatus {
    Ok,
    Missing,      // no file, or it cannot be opened, or it is no regular file (a pipe, a device)
    NotAPicture,  // its first bytes are no picture format this program reads
    Unsized,      // its header declares no usable size
    TooLarge,     // its header declares more than kMaxPicturePixels
    DecodeFailed  // it is cut short or damaged
};

struct PictureInfo
{
    PictureStatus status = PictureStatus::Missing;
    QByteArray format; // the reader's format name ("png", "jpeg", "gif", ...)
    QSize size;        // as the header declares it
};

// What the header declares, without decoding anything. status is Ok, Missing, NotAPicture,
// Unsized or TooLarge.
PictureInfo probePicture(const QString &path);
PictureInfo probePictureData(const QByteArray &data);

// The size a picture of this size is decoded at for fit: itself when it fits (or fit is not
// valid), else fit exactly (a larger picture is squeezed to the size, its aspect not kept).
QSize pictureTarget(const QSize &size, const QSize &fit);

// The picture decoded once, at pictureTarget(its size, fit). A null image when it is refused or
// does not decode; *info (when given) tells why. A picture refused for its size is also noted
// (noteRefusedPicture). Safe from any thread; the last few results are kept, so asking again for
// the same unchanged file at the same size does not decode it again. Another size is always
// decoded afresh: the result is always what a first decoding at that size gives, whatever was
// read before.
QImage readPicture(const QString &path, const QSize &fit, PictureInfo *info = nullptr);
// The same for bytes already in memory (a picture inside a document); nothing is kept.
QImage readPictureData(const QByteArray &data, const QSize &fit, PictureInfo *info = nullptr);
// The same for work that may be given up while it decodes: the decoder takes the bytes through a
// device that fails its reads once watch stops (a PNG decoder gives up there, a JPEG decoder
// finishes its rows without data), and a decoding stopped meanwhile gives a null image, not
// scaled; watch's underWay is called, on this thread, as the decoder takes its first bytes past
// the header.
QImage readPictureData(const QByteArray &data, const QSize &fit, PictureInfo *info, const WorkWatch &watch);

// Whether reading the file would take long enough to do it off the window's thread.
bool isSlowPicture(const PictureInfo &info);

// readPicture for the window: a quick picture is read at once and done is called before this
// returns (true); a slow one is read on a worker thread and done is called later in the
// receiver's thread (false), unless the receiver is gone by then. A refused picture is noted at
// once either way.
using PictureDone = std::function<void(const QImage &image, const PictureInfo &info)>;
bool readPictureFor(QObject *receiver, const QString &path, const QSize &fit, const PictureDone &done);
// Waits until the slow pictures being read for the window have been read (their answers still come
// from the event loop): tests start from nothing.
void waitForPictureReads();

// Pictures refused for their declared size since the last take, each named once with its size
// ("path (30000 x 30000)"). Safe from any thread; the window shows them in one message.
void noteRefusedPicture(const QString &path, const QSize &size);
QStringList takeRefusedPictures();
// listener is called (from the thread that noted it) whenever a refusal was added to the list.
// One listener at a time; dropping it takes effect only for the owner that set it. Once the drop
// has returned the listener is neither running on any thread nor called again.
void setRefusedPictureListener(const void *owner, const std::function<void()> &listener);
void dropRefusedPictureListener(const void *owner);

// Notes every file that readPicture is asked for on its own thread while it lives, with the file's
// stamp (see FileStamp) taken before it is read: what a rendering read besides the files its
// object names (the pictures inside a text), so a result kept for it can tell when one changed.
// Reads of other threads meanwhile are not its rendering's. Made, read and ended on one thread.
class PictureReadLog;
// Notes path as read for every log open on the calling thread: readPicture does, and so does a
// result that is taken again instead of reading its pictures anew (a result made on a worker is
// taken on the window's thread).
void notePictureRead(const QString &path);

class PictureReadLog
{
public:
    PictureReadLog();
    ~PictureReadLog();
    PictureReadLog(const PictureReadLog &) = delete;
    PictureReadLog &operator=(const PictureReadLog &) = delete;
    // Each path once, with the stamp it had when it was first read here.
    QVector<QPair<QString, FileStamp>> files() const;

private:
    friend void notePictureRead(const QString &path);
    QVector<QPair<QString, FileStamp>> m_files;
};

// Forgets the kept results (tests measure memory and decodes from a clean start).
void clearPictureCache();
// How many times a picture was decoded from a file or bytes since start, and how many of those
// off the application's thread (tests count decodes and where they ran).
int pictureDecodeCount();
int pictureWorkerDecodeCount();
// Bytes decoders have taken through readPictureData's watched reads since start (tests and the
// benchmark tell with it how far a decoding went after it was given up).
qint64 pictureWatchedBytesRead();

#endif // PICTUREREADER_H
