/*
 * Builds a whole zip archive in memory. textWorkbook assembles the sheet's XML and passes it with
 * a small workbook part to storedZip, which appends each member's header, name and data while
 * collecting the matching directory entries in a second buffer, added at the end.
 */
#ifndef STOREDZIP_H
#define STOREDZIP_H

// Workbooks written part by part: a zip archive of stored (uncompressed) members, and a workbook of
// one sheet of text cells "R1C1" to the last.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <zlib.h>

inline QByteArray storedZip(const QList<QPair<QString, QByteArray>> &members)
{
    QByteArray out;
    QByteArray directory;
    // Zip numbers go low byte first whatever the machine: 0x04034b50 comes out as 50 4B 03 04.
    auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto le32 = [&](QByteArray &b, quint32 v) {
        le16(b, quint16(v & 0xFFFF));
        le16(b, quint16(v >> 16));
    };
    for (const auto &m : members) {
        const QByteArray name = m.first.toUtf8();
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(m.second.constData()), uInt(m.second.size())));
        // Taken before the header is appended, as the directory entry must point at the header's
        // first byte. In textWorkbook the sheet's header starts at 112: 30 fixed bytes, a 15-byte
        // name and 67 of data.
        const quint32 offset = quint32(out.size());
        le32(out, 0x04034b50); le16(out, 20); le16(out, 0); le16(out, 0); le32(out, 0);
        // Stored data is as long packed as unpacked, so the size goes in twice.
        le32(out, crc); le32(out, quint32(m.second.size())); le32(out, quint32(m.second.size()));
        le16(out, quint16(name.size())); le16(out, 0);
        out += name + m.second;
        le32(directory, 0x02014b50); le16(directory, 20); le16(directory, 20); le16(directory, 0); le16(directory, 0);
        le32(directory, 0); le32(directory, crc); le32(directory, quint32(m.second.size()));
        le32(directory, quint32(m.second.size())); le16(directory, quint16(name.size())); le16(directory, 0);
        le16(directory, 0); le16(directory, 0); le16(directory, 0); le32(directory, 0); le32(directory, offset);
        directory += name;
    }
    // Must be read before the directory is appended: the end record gives where the directory
    // starts.
    const quint32 at = quint32(out.size());
    out += directory;
    le32(out, 0x06054b50); le16(out, 0); le16(out, 0); le16(out, quint16(members.size()));
    le16(out, quint16(members.size())); le32(out, quint32(directory.size())); le32(out, at); le16(out, 0);
    return out;
}

// A workbook of one sheet "S" of rows x columns cells of inline text, "R1C1" to the last.
inline QByteArray textWorkbook(int rows, int columns)
{
    QByteArray sheet = "<worksheet><sheetData>";
    // Numbers start at 1; with no rows the sheetData element stays empty.
    for (int r = 1; r <= rows; ++r) {
        sheet += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 1; c <= columns; ++c)
            sheet += "<c t=\"inlineStr\"><is><t>R" + QByteArray::number(r) + 'C' + QByteArray::number(c) + "</t></is></c>";
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    return storedZip({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" sheetId=\"1\"/></sheets></workbook>"},
                      {"xl/worksheets/sheet1.xml", sheet}});
}

#endif // STOREDZIP_H
