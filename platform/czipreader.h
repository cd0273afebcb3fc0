#ifndef CZIPREADER_H
#define CZIPREADER_H

#include <QByteArray>
#include <QHash>
#include <QString>

// A read refused for a size over a limit: the part (empty: the whole file, "*": all parts read
// together), its size in bytes (or the total that passed the limit) and the limit. size < 0: the
// read was not refused for a size.
struct CSizeRefusal
{
    QString part;
    qint64 size = -1;
    qint64 limit = -1;
};

// Reads the members of a zip archive held in memory: stored or deflated, no encryption, no
// multi-part archives. A member is inflated only when asked for, and never beyond a size limit,
// so a crafted archive cannot exhaust the memory.
class CZipReader
{
public:
    // false with errorString() set when data is no zip archive the reader understands.
    bool open(const QByteArray &data);
    bool contains(const QString &name) const;
    // The member's bytes; false with errorString() set when it is missing, damaged or too large.
    bool read(const QString &name, QByteArray *out);
    QString errorString() const { return m_Error; }
    // Set when the last failure was a part too large.
    CSizeRefusal sizeRefusal() const { return m_SizeRefusal; }

    // Far above any part a table is read from, far below what exhausts the editor.
    static constexpr qint64 maxMemberSize = 32LL * 1024 * 1024;

private:
    struct Entry
    {
        quint16 method = 0;
        quint16 flags = 0;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 localOffset = 0;
    };
    QByteArray m_Data;
    QHash<QString, Entry> m_Entries;
    QString m_Error;
    CSizeRefusal m_SizeRefusal;
};

#endif // CZIPREADER_H
