#include "pngbands.h"
#include "signresolution.h"
#include "workwatch.h"

#include <QVector>
#include "appthreads.h"

#include <zlib.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::atomic<qint64> gBandedPngPixels{kBandedPngPixels};
std::atomic<qint64> gBandRows{0};
std::atomic<qint64> gWriterBytes{0};

// Raw rows handed to one compressor; the cut falls on whole rows.
constexpr qint64 kBandBytes = 4 << 20;
// Rows converted to the file's pixel layout at a time, so they are still in the cache when read.
constexpr int kConvertRows = 16;
// The most one QByteArray holds, with room to spare.
constexpr int kMaxBytes = INT_MAX - (16 << 20);

struct Band
{
    int firstRow = 0;
    int rows = 0;
    QByteArray deflated; // complete deflate blocks ending on a byte boundary (the last one final)
    uLong adler = 0;     // of the band's filtered rows
    bool ok = false;
};

// Compresses the band's rows, each filtered by Sub (filter type 1: every byte less the same byte of
// the pixel before), into band.deflated. Sub needs nothing of the row above, so a band stands
// alone; and a photograph's rows compress about twice as fast and a third smaller than unfiltered.
// Between runs of rows it tells watch the work is under way (once for the whole picture, see
// first) and gives the band up once watch stops.
void compressBand(const QImage &image, QImage::Format layout, Band &band, bool last, const WorkWatch &watch,
                  std::once_flag &first)
{
    const int pixelBytes = layout == QImage::Format_RGBA8888 ? 4 : 3;
    const int rowBytes = image.width() * pixelBytes;
    const qint64 raw = qint64(band.rows) * (rowBytes + 1);
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    // Room for the worst case and the closing empty block; grown should zlib still want more. A
    // band beyond what one array holds is left to Qt's writer.
    const uLong bound = deflateBound(&zs, uLong(raw)) + 64;
    if (bound > uLong(kMaxBytes)) {
        deflateEnd(&zs);
        return;
    }
    band.deflated.resize(int(bound));
    zs.next_out = reinterpret_cast<Bytef *>(band.deflated.data());
    zs.avail_out = uInt(band.deflated.size());
    uLong adler = adler32(0, nullptr, 0);
    std::vector<Bytef> filtered(size_t(rowBytes) + 1);
    filtered[0] = 1;
    bool ok = true;
    const auto feed = [&](int flush) {
        zs.next_in = filtered.data();
        zs.avail_in = uInt(filtered.size());
        do {
            if (zs.avail_out == 0) {
                const int used = band.deflated.size();
                if (used > kMaxBytes - (1 << 20)) {
                    ok = false;
                    return;
                }
                band.deflated.resize(used + (1 << 20));
                zs.next_out = reinterpret_cast<Bytef *>(band.deflated.data()) + used;
                zs.avail_out = uInt(band.deflated.size() - used);
            }
            const int rc = deflate(&zs, flush);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                ok = false;
                return;
            }
        } while (zs.avail_in > 0 || zs.avail_out == 0);
    };
    for (int y = band.firstRow; ok && y < band.firstRow + band.rows; y += kConvertRows) {
        if (y != band.firstRow && watch.underWay)
            std::call_once(first, watch.underWay);
        if (watch.stopped()) {
            ok = false;
            break;
        }
        const int n = qMin(kConvertRows, band.firstRow + band.rows - y);
        // A view of the source rows (no copy), converted only where the layouts differ.
        const QImage rows(image.constScanLine(y), image.width(), n, image.bytesPerLine(), image.format());
        const QImage converted = rows.convertToFormat(layout);
        for (int r = 0; ok && r < n; ++r) {
            const Bytef *line = converted.constScanLine(r);
            Bytef *out = filtered.data() + 1;
            std::memcpy(out, line, size_t(pixelBytes));
            for (int i = pixelBytes; i < rowBytes; ++i)
                out[i] = Bytef(line[i] - line[i - pixelBytes]);
            adler = adler32(adler, filtered.data(), uInt(filtered.size()));
            const bool end = y + r + 1 == band.firstRow + band.rows;
            feed(end ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
        }
        gBandRows += n;
    }
    band.deflated.resize(int(zs.total_out));
    deflateEnd(&zs);
    band.adler = adler;
    band.ok = ok;
}

void appendBigEndian(QByteArray &out, quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// A chunk of the given type whose data is the pieces one after another.
void appendChunk(QByteArray &out, const char *type, std::initializer_list<QByteArray> pieces)
{
    quint32 length = 0;
    for (const QByteArray &p : pieces)
        length += quint32(p.size());
    appendBigEndian(out, length);
    out.append(type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    for (const QByteArray &p : pieces) {
        out.append(p);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(p.constData()), uInt(p.size()));
    }
    appendBigEndian(out, quint32(crc));
}

bool takesBands(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray encodePngInBands(const QImage &image)
{
    return encodePngInBands(image, WorkWatch());
}

QByteArray encodePngInBands(const QImage &image, const WorkWatch &watch)
{
    if (image.isNull() || !takesBands(image.format()))
        return QByteArray();
    const QImage::Format layout = image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const qint64 rowBytes = qint64(image.width()) * (layout == QImage::Format_RGBA8888 ? 4 : 3) + 1;
    const int bandRows = int(qBound<qint64>(1, kBandBytes / rowBytes, image.height()));
    QVector<Band> bands;
    for (int y = 0; y < image.height(); y += bandRows) {
        Band band;
        band.firstRow = y;
        band.rows = qMin(bandRows, image.height() - y);
        bands << band;
    }
    Band *first = bands.data();
    const int count = bands.size();
    std::once_flag underWay;
    gSpreadPool.map(count, [&image, layout, first, count, &watch, &underWay](int i) {
        compressBand(image, layout, first[i], i + 1 == count, watch, underWay);
    });
    if (watch.stopped())
        return QByteArray();

    uLong adler = adler32(0, nullptr, 0);
    qint64 total = 8 + 25 + 12 + 2 + 4;
    for (const Band &band : qAsConst(bands)) {
        if (!band.ok)
            return QByteArray();
        adler = adler32_combine(adler, band.adler, z_off_t(band.rows * rowBytes));
        total += 12 + band.deflated.size();
    }
    if (total > kMaxBytes)
        return QByteArray();
    QByteArray png;
    png.reserve(int(total));
    png.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(image.width()));
    appendBigEndian(header, quint32(image.height()));
    // 8 bits per channel, RGBA (6) or RGB (2), deflate, per-row filters, not interlaced.
    header.append(char(8));
    header.append(char(layout == QImage::Format_RGBA8888 ? 6 : 2));
    header.append(3, '\0');
    appendChunk(png, "IHDR", {header});
    // The zlib stream: its header (fastest level), the bands one IDAT chunk each, its checksum.
    QByteArray trailer;
    appendBigEndian(trailer, quint32(adler));
    // Each band goes once it is in the file, so the file and its bands are not all held at once.
    for (int i = 0; i < count; ++i) {
        const QByteArray deflated = std::exchange(bands[i].deflated, QByteArray());
        if (i == 0 && count == 1)
            appendChunk(png, "IDAT", {QByteArray("\x78\x01", 2), deflated, trailer});
        else if (i == 0)
            appendChunk(png, "IDAT", {QByteArray("\x78\x01", 2), deflated});
        else if (i + 1 == count)
            appendChunk(png, "IDAT", {deflated, trailer});
        else
            appendChunk(png, "IDAT", {deflated});
    }
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray pngBytesForDown(const QImage &image)
{
    return pngBytesForDown(image, bandedPngPixels());
}

QByteArray pngBytesForDown(const QImage &image, qint64 bandedPixels)
{
    return pngBytesForDown(image, bandedPixels, WorkWatch());
}

namespace {

// The PNG bytes Qt's writer gives, gathered as a QBuffer gathers them until watch stops, then
// dropped. Not refused: a write that fails makes libpng jump out of Qt's writer past its
// clean-up, which leaks a copy of a row and the rows' table each time. Qt's writer only takes
// pictures under kBandedPngPixels, a fraction of a second of work.
class WatchedSink : public QIODevice
{
public:
    WatchedSink(QByteArray &out, const WorkWatch &watch) : m_out(out), m_watch(watch) {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (!m_told) {
            m_told = true;
            if (m_watch.underWay)
                m_watch.underWay();
        }
        if (m_watch.stopped()) {
            m_out.clear();
            return len;
        }
        if (qint64(m_out.size()) + len > kMaxBytes)
            return -1;
        m_out.append(data, int(len));
        gWriterBytes += len;
        return len;
    }

private:
    QByteArray &m_out;
    const WorkWatch &m_watch;
    bool m_told = false;
};

} // namespace

QByteArray pngBytesForDown(const QImage &image, qint64 bandedPixels, const WorkWatch &watch)
{
    if (image.isNull() || watch.stopped())
        return QByteArray();
    if (qint64(image.width()) * image.height() >= bandedPixels) {
        const QByteArray banded = encodePngInBands(image, watch);
        if (!banded.isEmpty() || watch.stopped())
            return banded;
    }
    // Qt's writer records the picture's resolution. A picture that got the desktop's when it was made
    // (every picture a pixmap held, a file read that named none) says the signs' instead: the same
    // content gives the same bytes, and name, from every desktop.
    QImage stored = image;
    setSignResolution(stored);
    QByteArray png;
    WatchedSink sink(png, watch);
    sink.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!stored.save(&sink, "PNG") || watch.stopped())
        return QByteArray();
    return png;
}

PngWorkDone pngWorkDone()
{
    PngWorkDone done;
    done.bandRows = gBandRows.load();
    done.writerBytes = gWriterBytes.load();
    return done;
}

qint64 bandedPngPixels()
{
    return gBandedPngPixels.load();
}

void setBandedPngPixels(qint64 pixels)
{
    gBandedPngPixels.store(pixels);
}
