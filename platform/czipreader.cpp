/*
 * Indexes a zip archive held in memory and unpacks single members from it on request. Opening
 * finds the end record, walks the central directory it points to and keeps one entry per name; no
 * member data is touched yet. Reading looks up that entry, checks its limits and local header,
 * then copies or inflates the bytes and compares their CRC. Both work on the same stored copy of
 * the archive, so a successful open has to come before any read.
 */
#include "czipreader.h"

#include <zlib.h>

namespace {

// Assembles the value byte by byte, so neither host byte order nor alignment matters: 0x34 0x12
// gives 0x1234. There is no range check here; the caller must know that both bytes lie inside the
// array.
quint16 le16(const QByteArray &d, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(d.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const QByteArray &d, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(d.constData() + at);
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

constexpr quint32 endSignature = 0x06054b50;
constexpr quint32 centralSignature = 0x02014b50;
constexpr quint32 localSignature = 0x04034b50;

} // namespace

bool CZipReader::open(const QByteArray &data)
{
    m_Data = data;
    m_Entries.clear();
    m_Error.clear();
    const qint64 n = data.size();
    // The end record sits in the last 22 bytes plus a comment of at most 64 KiB.
    qint64 end = -1;
    // Searches backwards, so the match nearest the end of the data wins. With fewer than 22 bytes
    // the start is negative and the loop never runs.
    for (qint64 at = n - 22; at >= 0 && at >= n - 22 - 65535; --at) {
        if (le32(data, at) == endSignature) {
            end = at;
            break;
        }
    }
    if (end < 0) {
        m_Error = QStringLiteral("not a zip archive");
        return false;
    }
    const quint16 count = le16(data, end + 10);
    const quint32 dirSize = le32(data, end + 12);
    const quint32 dirOffset = le32(data, end + 16);
    // Summed in 64 bits: two large 32-bit fields would otherwise wrap around and pass the test.
    if (qint64(dirOffset) + dirSize > end) {
        m_Error = QStringLiteral("damaged zip directory");
        return false;
    }
    qint64 at = dirOffset;
    for (int i = 0; i < count; ++i) {
        if (at + 46 > end || le32(data, at) != centralSignature) {
            m_Error = QStringLiteral("damaged zip directory");
            return false;
        }
        Entry e;
        e.flags = le16(data, at + 8);
        e.method = le16(data, at + 10);
        e.crc = le32(data, at + 16);
        e.compressedSize = le32(data, at + 20);
        e.size = le32(data, at + 24);
        const quint16 nameLength = le16(data, at + 28);
        const quint16 extraLength = le16(data, at + 30);
        const quint16 commentLength = le16(data, at + 32);
        e.localOffset = le32(data, at + 42);
        if (at + 46 + nameLength > end) {
            m_Error = QStringLiteral("damaged zip directory");
            return false;
        }
        const QString name = QString::fromUtf8(data.constData() + at + 46, nameLength);
        // A repeated name replaces the earlier entry, so the last one in the directory is the one
        // read.
        m_Entries.insert(name, e);
        // Records vary in length: an 8-byte name without extra field or comment advances by 54. A
        // step past the end is caught by the next round's check.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return true;
}

bool CZipReader::contains(const QString &name) const
{
    return m_Entries.contains(name);
}

bool CZipReader::read(const QString &name, QByteArray *out)
{
    out->clear();
    const auto it = m_Entries.constFind(name);
    if (it == m_Entries.constEnd()) {
        m_Error = QStringLiteral("missing part %1").arg(name);
        return false;
    }
    const Entry &e = *it;
    const qint64 n = m_Data.size();
    if (e.flags & 1) {
        m_Error = QStringLiteral("encrypted part %1").arg(name);
        return false;
    }
    // A stored member is copied by its compressed size, so that field must respect the limit too;
    // for a deflated one it only measures input.
    if (e.size > maxMemberSize || (e.method == 0 && e.compressedSize > maxMemberSize)) {
        const qint64 size = qMax<qint64>(e.size, e.method == 0 ? e.compressedSize : 0);
        m_Error = QStringLiteral("part %1 unpacks to %2 bytes, more than the %3 bytes a part may have")
                      .arg(name)
                      .arg(size)
                      .arg(maxMemberSize);
        m_SizeRefusal = CSizeRefusal{name, size, maxMemberSize};
        return false;
    }
    const qint64 local = e.localOffset;
    if (local + 30 > n || le32(m_Data, local) != localSignature) {
        m_Error = QStringLiteral("damaged part %1").arg(name);
        return false;
    }
    // The lengths come from the local header, since its extra field may differ from the
    // directory's.
    const qint64 start = local + 30 + le16(m_Data, local + 26) + le16(m_Data, local + 28);
    if (start + qint64(e.compressedSize) > n) {
        m_Error = QStringLiteral("truncated part %1").arg(name);
        return false;
    }
    const auto *source = reinterpret_cast<const Bytef *>(m_Data.constData() + start);
    if (e.method == 0) {
        *out = QByteArray(reinterpret_cast<const char *>(source), int(e.compressedSize));
    } else if (e.method == 8) {
        out->resize(int(e.size));
        z_stream z{};
        // Negative window bits select raw deflate, as zip members carry no zlib header or trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            m_Error = QStringLiteral("cannot inflate %1").arg(name);
            return false;
        }
        z.next_in = const_cast<Bytef *>(source);
        z.avail_in = e.compressedSize;
        z.next_out = reinterpret_cast<Bytef *>(out->data());
        z.avail_out = e.size;
        // One call must finish the stream: the buffer holds exactly the declared size, so longer
        // data cannot reach Z_STREAM_END, and shorter data fails the count.
        const int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        inflateEnd(&z);
        if (rc != Z_STREAM_END || produced != e.size) {
            out->clear();
            m_Error = QStringLiteral("damaged part %1").arg(name);
            return false;
        }
    } else {
        m_Error = QStringLiteral("part %1 uses an unknown compression").arg(name);
        return false;
    }
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(out->constData()),
                            uInt(out->size()));
    if (crc != e.crc) {
        out->clear();
        m_Error = QStringLiteral("damaged part %1").arg(name);
        return false;
    }
    return true;
}
