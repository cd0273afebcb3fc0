#ifndef PNGBANDS_H
#define PNGBANDS_H

#include <QByteArray>
#include <QImage>

struct WorkWatch;

// A PNG writer for very large pictures, fast enough for the window's thread: the rows are cut into
// bands of a few megabytes, and the bands are compressed at once on the threads of spread work
// (gSpreadPool, this thread taking part), each as a run of the one zlib stream that ends on a byte boundary (the
// way parallel gzip tools split a stream), their checksums combined. Every row is filtered the one
// cheap way (Sub) and compressed at zlib's fastest level, where Qt's writer tries five filters on
// each row at the default level: a text picture of the largest screen (8096 x 8096, mostly
// transparent) comes out at about a megabyte instead of Qt's quarter, in a fraction of the time.
//
// The bytes depend only on the picture (the bands are cut by its size, never by the number of
// processors), so the same picture always gives the same file and the same MD5 name. Any PNG
// decoder reads the file; it decodes to the pixels Qt's own PNG writer stores: a picture with an
// alpha channel as 8-bit RGBA (premultiplied colours undone as Qt undoes them), one without as
// 8-bit RGB.
//
// Takes pictures of 8 bits per channel (the 32-bit formats and RGB888); returns an empty array for
// other formats and for a null picture, which are left to Qt's writer. Safe from any thread.
QByteArray encodePngInBands(const QImage &image);
// The same for work that may be given up while it encodes: every band checks watch between its
// runs of rows and the whole gives an empty array once it stops; watch's underWay is called as the
// first rows are compressed, on the thread that compressed them, the other bands waiting for it.
QByteArray encodePngInBands(const QImage &image, const WorkWatch &watch);

// The pixel count from which the download folder stores a picture with encodePngInBands instead of
// Qt's PNG writer (see pngBytesForDown). Below it, pictures keep the bytes and names earlier
// exports gave them, so signs are not sent them again; Qt's writer takes 65-80 ms for a text
// picture of 1920 x 1080 and 0.45-0.65 s for a photograph of that size on a loaded machine.
constexpr qint64 kBandedPngPixels = 2048 * 2048;

// The PNG bytes under which the download folder stores a picture: encodePngInBands for a picture
// of at least bandedPngPixels() pixels that it takes, Qt's PNG writer otherwise. Empty when the
// picture is null or cannot be encoded. Safe from any thread.
QByteArray pngBytesForDown(const QImage &image);
// The same with the threshold given: work that began under one threshold keeps it to the end.
QByteArray pngBytesForDown(const QImage &image, qint64 bandedPixels);
// The same for work that may be given up while it encodes (see encodePngInBands; Qt's writer
// writes through a device that drops its bytes once watch stops, as a failed write would leak,
// and underWay is called with its first bytes): empty once it stops.
QByteArray pngBytesForDown(const QImage &image, qint64 bandedPixels, const WorkWatch &watch);

// How much the PNG writers have done since start, over every thread: rows the banded writer
// compressed, bytes Qt's writer gave out through pngBytesForDown (tests and the benchmark tell
// with them how far an encoding went after it was given up).
struct PngWorkDone
{
    qint64 bandRows = 0;
    qint64 writerBytes = 0;
};
PngWorkDone pngWorkDone();

// The threshold pngBytesForDown uses, kBandedPngPixels unless set; tests and benchmarks set it to
// reach either writer with pictures of any size.
qint64 bandedPngPixels();
void setBandedPngPixels(qint64 pixels);

#endif // PNGBANDS_H
