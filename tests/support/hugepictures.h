#ifndef HUGEPICTURES_H
#define HUGEPICTURES_H

// Pictures small on disk that declare huge sizes, made in the test, and the process's peak memory.
// A single-colour PNG compresses about a thousandfold: the rows are deflated in blocks ended by a
// full flush, so every block after the first gives the same bytes and is written again as it is,
// and the stream's Adler-32 is combined block by block. A 30000 x 30000 RGB picture takes 2.6 MB
// and a few milliseconds to write, and its pixels are never held.

#include <QByteArray>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <zlib.h>

namespace hugepictures {

inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), reinterpret_cast<uchar *>(out.data()));
    QByteArray body(type, 4);
    body += data;
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
                          reinterpret_cast<uchar *>(crc.data()));
    return out + crc;
}

// A w x h 8-bit RGB PNG of one colour, written to path; false when it cannot be written.
inline bool writeHugePng(const QString &path, quint32 w, quint32 h)
{
    const int rowBytes = int(1 + 3 * w);
    constexpr quint32 BlockRows = 16;
    QByteArray block;
    block.reserve(int(rowBytes * BlockRows));
    for (quint32 r = 0; r < BlockRows; ++r) {
        block += '\0'; // filter: none
        block += QByteArray(rowBytes - 1, char(0x40));
    }
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK)
        return false;
    const auto deflateAll = [&z](const QByteArray &in, int flush) {
        QByteArray out;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        char buffer[65536];
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, int(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
        return out;
    };
    // The first block carries the stream header; the second is the one repeated.
    QByteArray idat = deflateAll(block, Z_FULL_FLUSH);
    const QByteArray repeated = deflateAll(block, Z_FULL_FLUSH);
    const uLong blockAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(block.constData()),
                                     uInt(block.size()));
    uLong adler = adler32_combine(blockAdler, blockAdler, block.size());
    quint32 done = 2 * BlockRows;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        deflateEnd(&z);
        return false;
    }
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(w, reinterpret_cast<uchar *>(ihdr.data()));
    qToBigEndian<quint32>(h, reinterpret_cast<uchar *>(ihdr.data() + 4));
    ihdr[8] = 8; // bits per sample
    ihdr[9] = 2; // RGB
    idat += repeated;
    while (done + BlockRows <= h) {
        idat += repeated;
        adler = adler32_combine(adler, blockAdler, block.size());
        done += BlockRows;
    }
    // The last rows, then the end of the stream with the checksum of everything.
    const QByteArray rest = block.left(int((h - done) * quint32(rowBytes)));
    QByteArray tail = deflateAll(rest, Z_FINISH);
    deflateEnd(&z);
    adler = adler32(adler, reinterpret_cast<const Bytef *>(rest.constData()), uInt(rest.size()));
    // The stream's own trailer holds the Adler-32 of what this z_stream saw; it is put right.
    if (tail.size() >= 4)
        qToBigEndian<quint32>(quint32(adler), reinterpret_cast<uchar *>(tail.data() + tail.size() - 4));
    idat += tail;
    const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat)
                             + pngChunk("IEND", QByteArray());
    return file.write(bytes) == bytes.size();
}

// A real small JPEG whose frame header is changed to declare w x h.
inline bool writeHugeJpeg(const QString &path, quint16 w, quint16 h)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!small.save(&buffer, "JPEG"))
        return false;
    // Baseline frame marker FF C0: length (2), precision (1), height (2), width (2).
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return false;
    qToBigEndian<quint16>(h, reinterpret_cast<uchar *>(bytes.data() + sof + 5));
    qToBigEndian<quint16>(w, reinterpret_cast<uchar *>(bytes.data() + sof + 7));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A GIF of one 1 x 1 frame on a logical screen of w x h.
inline bool writeHugeGif(const QString &path, quint16 w, quint16 h)
{
    QByteArray b("GIF89a");
    b.append(char(w & 0xFF)).append(char(w >> 8)).append(char(h & 0xFF)).append(char(h >> 8));
    b.append("\x80\x00\x00", 3);
    b.append("\xff\x00\x00\x00\x00\xff", 6);
    b.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    b.append("\x02\x02\x44\x01\x00", 5);
    b.append(';');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(b) == b.size();
}

// The headers of a 24-bit BMP declaring w x h (negative h: rows top down) and a few bytes of its
// pixels, written to path.
inline bool writeHugeBmp(const QString &path, qint32 w, qint32 h)
{
    QByteArray b("BM");
    const auto le = [&b](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    le(54 + 64, 4); // the file's size, as far as it goes
    le(0, 4);
    le(54, 4); // where the pixels start
    le(40, 4); // the info header's length
    le(quint32(w), 4);
    le(quint32(h), 4);
    le(1, 2);  // planes
    le(24, 2); // bits per pixel
    le(0, 4);  // no compression
    le(0, 4);
    le(2835, 4);
    le(2835, 4);
    le(0, 4);
    le(0, 4);
    b.append(QByteArray(64, '\x40'));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(b) == b.size();
}

// The peak resident memory of this process in kB (VmHWM), -1 when it cannot be read.
inline qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts measuring the peak anew from what the process holds now; false where the kernel cannot.
inline bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace hugepictures

#endif // HUGEPICTURES_H
