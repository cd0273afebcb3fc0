#include "mediacontent.h"

#include "filehelpers.h"
#include "picturereader.h"

#include <QFile>
#include <QImage>

namespace {

// The length in bytes of the MPEG audio frame whose header starts at p, or 0 when the four bytes
// there are no valid header.
int mpegFrameLength(const uchar *p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;   // 1: III, 2: II, 3: I, 0: reserved
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static const int bitratesV1[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // layer III
    };
    static const int bitratesV2[3][15] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    };
    static const int ratesV1[3] = {44100, 48000, 32000};
    const int row = 3 - layer; // 0: I, 1: II, 2: III
    const int kbps = version == 3 ? bitratesV1[row][bitrateIndex] : bitratesV2[row][bitrateIndex];
    int rate = ratesV1[rateIndex];
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;
    if (row == 0)
        return (12 * kbps * 1000 / rate + padding) * 4;
    const int factor = (row == 2 && version != 3) ? 72 : 144;
    return factor * kbps * 1000 / rate + padding;
}

bool isMpegAudio(const QByteArray &head)
{
    const auto *data = reinterpret_cast<const uchar *>(head.constData());
    const int size = head.size();
    int pos = 0;
    if (size >= 10 && head.startsWith("ID3")) {
        // The tag's size is four 7-bit bytes; a footer adds ten more.
        if ((data[6] | data[7] | data[8] | data[9]) & 0x80)
            return false;
        const int tag = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9];
        pos = 10 + tag + ((data[5] & 0x10) ? 10 : 0);
        // Some writers pad after the tag with zeros.
        while (pos < size && data[pos] == 0)
            ++pos;
    }
    if (pos + 4 > size)
        return false;
    const int first = mpegFrameLength(data + pos);
    if (first <= 4)
        return false;
    const int next = pos + first;
    // The frame after it must start where the first one ends; a file of one frame is a frame.
    if (next + 4 > size)
        return next <= size && size < 64 * 1024;
    const int second = mpegFrameLength(data + next);
    return second > 4 && (data[next + 1] & 0xFE) == (data[pos + 1] & 0xFE)
        && ((data[next + 2] >> 2) & 3) == ((data[pos + 2] >> 2) & 3);
}

bool isWave(const QByteArray &head)
{
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;
    // The chunks after the header: a format chunk must come before the data.
    int pos = 12;
    while (pos + 8 <= head.size()) {
        const QByteArray id = head.mid(pos, 4);
        const auto *p = reinterpret_cast<const uchar *>(head.constData() + pos + 4);
        const quint32 length = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
        if (id == "fmt ") {
            if (length < 16 || pos + 8 + 4 > head.size())
                return false;
            const auto *f = p + 4;
            const int channels = f[2] | (f[3] << 8);
            return channels > 0 && (f[0] | f[1]) != 0;
        }
        if (id == "data" || length > quint32(head.size()))
            return false;
        pos += 8 + int(length) + int(length & 1);
    }
    return false;
}

bool isAsf(const QByteArray &head)
{
    static const char asfHeader[16] = {'\x30', '\x26', '\xB2', '\x75', '\x8E', '\x66', '\xCF', '\x11',
                                       '\xA6', '\xD9', '\x00', '\xAA', '\x00', '\x62', '\xCE', '\x6C'};
    return head.size() >= 16 && head.startsWith(QByteArray::fromRawData(asfHeader, 16));
}

} // namespace

bool isPlayableAudioData(const QByteArray &head)
{
    return isWave(head) || isAsf(head) || isMpegAudio(head);
}

namespace {

bool readPlayableAudio(const QString &path)
{
    QFile file(path);
    if (!openRegularFile(file))
        return false;
    // Enough for a large ID3 tag (cover pictures included) and two frames after it.
    QByteArray head = file.read(10);
    if (head.startsWith("ID3") && head.size() == 10) {
        const auto *d = reinterpret_cast<const uchar *>(head.constData());
        const qint64 tag = (qint64(d[6] & 0x7F) << 21) | ((d[7] & 0x7F) << 14) | ((d[8] & 0x7F) << 7) | (d[9] & 0x7F);
        head += file.read(qMin<qint64>(tag + 20 + 8192, 16 * 1024 * 1024));
    } else {
        head += file.read(64 * 1024);
    }
    return isPlayableAudioData(head);
}

} // namespace

bool isPlayableAudio(const QString &path)
{
    // An export asks this of every music file several times on its way (which files to copy ahead,
    // the copy itself, whether everything is ready, what to tell the operator): the file is read
    // once per export while it stays as it was.
    const FileStamp stamp = ExportScope::running() ? fileStampOf(path) : FileStamp();
    const int known = exportVerdict("audio", path, stamp);
    if (known >= 0)
        return known == 1;
    const bool playable = readPlayableAudio(path);
    // Kept only when the file did not change while it was read.
    if (stamp.size >= 0 && fileStampOf(path) == stamp)
        keepExportVerdict("audio", path, stamp, playable);
    return playable;
}

bool isDecodableGif(const QString &path)
{
    // Sized from its header before its first frame decodes (a small one: only whether it does).
    PictureInfo info;
    const QImage first = readPicture(path, QSize(16, 16), &info);
    return info.format == "gif" && !first.isNull();
}
