// The workbook reader: colours from the workbook's theme and palette, cell values as the sheet
// shows them through their number formats, .xls files through libfreexl, and workbooks that
// would exhaust the editor refused or bounded. The workbooks are written in the test by Debian's
// python3-openpyxl and python3-xlwt, or part by part where a spreadsheet program would not write
// them.

#include <QtTest>

#include "cxlsxnumberformat.h"
#include "cxlsxworkbook.h"

#include <zlib.h>

#include "../support/stallwatch.h"
#include "../support/zonescope.h"

#include <sys/stat.h>

namespace {

// Arguments after the script reach Python as sys.argv[1] onwards. False covers a Python that does
// not start, runs past two minutes, crashes or exits with an error; its stderr then goes to the
// test log, and *output is left as it was.
bool runPython(const QString &script, const QStringList &arguments, QString *output = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    // The exit code means something only after a normal exit, so the exit status is asked before
    // it. waitForFinished() is also false when the process could not be started.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

// Packs the data in one deflate() call with Z_FINISH. The negative window bits leave out the zlib
// header and checksum: a zip member of method 8 is a bare deflate stream, and the archive keeps
// the CRC in its own headers.
QByteArray rawDeflate(const QByteArray &data)
{
    // Zeroed because deflateInit2() reads zalloc, zfree and opaque: null there selects zlib's own
    // allocators.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound() depends on the level, window and memory settings, so it is asked after
    // deflateInit2(). It is the largest size the stream can take in one call; the array is cut
    // down to total_out afterwards.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    // The cast is for zlib's interface, whose next_in is not const by default; deflate() reads the
    // input without changing it.
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// A zip archive of deflated members, for workbooks written part by part.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &members)
{
    // The archive is built in one pass: local headers and packed data go to out while the matching
    // central directory entries gather in directory, which follows the last member. Counts are 16
    // bits and sizes 32 bits, without the zip64 records, so an archive has to stay under 65536
    // members and 4 GiB.
    QByteArray out;
    QByteArray directory;
    // Zip fields are little-endian whatever the machine: 0x04034b50 is written as the bytes 50 4B
    // 03 04, low half first and low byte first within each half.
    auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto le32 = [&](QByteArray &b, quint32 v) {
        le16(b, quint16(v & 0xFFFF));
        le16(b, quint16(v >> 16));
    };
    for (const auto &m : members) {
        const QByteArray name = m.first.toUtf8();
        const QByteArray packed = rawDeflate(m.second);
        // The checksum is taken over the unpacked bytes, as the zip format defines it, not over
        // the deflated ones.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(m.second.constData()), uInt(m.second.size())));
        // Taken before the local header is appended, since the directory entry has to point at the
        // start of that header and not at the data.
        const quint32 offset = quint32(out.size());
        // Local header: signature, version 2.0 needed to extract, no flags, method 8 (deflate),
        // and one 32-bit zero for the time and date fields together. With no flags set the sizes
        // must stand in the header itself, which is why the member is packed before anything is
        // written.
        le32(out, 0x04034b50); le16(out, 20); le16(out, 0); le16(out, 8); le32(out, 0);
        le32(out, crc); le32(out, quint32(packed.size())); le32(out, quint32(m.second.size()));
        // Name length, then a zero length for the extra field; the name and the packed data follow
        // directly.
        le16(out, quint16(name.size())); le16(out, 0);
        out += name + packed;
        // Central directory entry: as the local header, with the version that made the archive in
        // front. CRC and sizes must repeat the local header's values, or a reader may take the
        // member as damaged.
        le32(directory, 0x02014b50); le16(directory, 20); le16(directory, 20); le16(directory, 0); le16(directory, 8);
        le32(directory, 0); le32(directory, crc); le32(directory, quint32(packed.size()));
        le32(directory, quint32(m.second.size())); le16(directory, quint16(name.size())); le16(directory, 0);
        // Zero for comment length, disk number, internal and external attributes, then the offset
        // of the local header. The fixed part is 46 bytes long, so dropping or adding one field
        // shifts the rest and makes the directory unreadable.
        le16(directory, 0); le16(directory, 0); le16(directory, 0); le32(directory, 0); le32(directory, offset);
        directory += name;
    }
    // Start of the central directory, read before the directory is appended; the end record names
    // it so that a reader can find the entries from the end of the file.
    const quint32 at = quint32(out.size());
    out += directory;
    // End record: two disk numbers of zero, the member count for this disk and for the whole
    // archive, the directory's size and start, and an empty archive comment.
    le32(out, 0x06054b50); le16(out, 0); le16(out, 0); le16(out, quint16(members.size()));
    le16(out, quint16(members.size())); le32(out, quint32(directory.size())); le32(out, at); le16(out, 0);
    return out;
}

// A workbook of one sheet "S" whose sheet part holds the given XML.
QByteArray oneSheetWorkbook(const QByteArray &sheetXml)
{
    // The least the reader opens: no content types, relationships, styles or theme. The sheet is
    // found as xl/worksheets/sheet1.xml although no relationship names it, and the tests that pass
    // their own sheet XML rely on that.
    return zipOf({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" sheetId=\"1\"/></sheets></workbook>"},
                  {"xl/worksheets/sheet1.xml", sheetXml}});
}

// The colour scheme of the office theme current spreadsheet programs write.
const char *const modernTheme =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\"><a:themeElements>"
    "<a:clrScheme name=\"Office\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
    "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"44546A\"/></a:dk2>"
    "<a:lt2><a:srgbClr val=\"E7E6E6\"/></a:lt2><a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"
    "<a:accent2><a:srgbClr val=\"ED7D31\"/></a:accent2><a:accent3><a:srgbClr val=\"A5A5A5\"/></a:accent3>"
    "<a:accent4><a:srgbClr val=\"FFC000\"/></a:accent4><a:accent5><a:srgbClr val=\"5B9BD5\"/></a:accent5>"
    "<a:accent6><a:srgbClr val=\"70AD47\"/></a:accent6><a:hlink><a:srgbClr val=\"0563C1\"/></a:hlink>"
    "<a:folHlink><a:srgbClr val=\"954F72\"/></a:folHlink></a:clrScheme>"
    "<a:fontScheme name=\"Office\"><a:majorFont><a:latin typeface=\"Calibri Light\"/><a:ea typeface=\"\"/>"
    "<a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/>"
    "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme><a:fmtScheme name=\"Office\"/></a:themeElements></a:theme>";

// Number formats with a value and the text a spreadsheet shows for it (English, United States).
struct FormatCase
{
    // Names the data row of numberFormats(), so it should differ from case to case to tell
    // failures apart.
    const char *name;
    // Pasted into the script unquoted and evaluated there: 1/3 becomes the fraction, True a
    // boolean cell, and a text has to bring its own quotes, as 'abc' does.
    const char *value; // a Python literal
    // Goes through pyLiteral(), so quotes and Chinese characters may stand here as they are, in
    // UTF-8.
    const char *format;
    const char *shown;
};
// A case's place is its row: the first is written to A1 of "Formats" and numberFormats_data()
// counts the same way, so cases can be added anywhere. The rounding cases work out as follows:
// 0.999999 of a day is 86399.91 seconds, which rounds to 86400, a full day, and shows as 0:00:00;
// 12345678 under "0.0,," is divided by 1000 for each comma, giving 12.345678 and so 12.3; 1250
// under "0.0," is 1.25 and rounds up to 1.3.
const FormatCase formatCases[] = {
    {"built-in date", "45321", "mm-dd-yy", "1/30/2024"},
    {"date and time", "45321.75", "yyyy-mm-dd hh:mm", "2024-01-30 18:00"},
    {"twelve-hour time", "0.5", "h:mm AM/PM", "12:00 PM"},
    {"time rounded to seconds", "0.999999", "h:mm:ss", "0:00:00"},
    {"elapsed hours", "1.25", "[h]:mm:ss", "30:00:00"},
    {"long date", "45321", "dddd, mmmm d, yyyy", "Tuesday, January 30, 2024"},
    {"Chinese date", "45321", "yyyy\"年\"m\"月\"d\"日\"", "2024年1月30日"},
    {"fifteen digits", "1e15", "General", "1000000000000000"},
    {"long integer", "123456789012345", "0", "123456789012345"},
    {"general fraction", "1/3", "General", "0.333333333333333"},
    {"percent", "0.256", "0%", "26%"},
    {"percent decimals", "0.25678", "0.00%", "25.68%"},
    {"thousands", "1234567.891", "#,##0.00", "1,234,567.89"},
    {"negative thousands", "-1234.5", "#,##0.00", "-1,234.50"},
    {"fixed decimals", "3.14159", "0.00", "3.14"},
    {"currency", "1234.5", "\"¥\"#,##0.00", "¥1,234.50"},
    {"negative section", "-42", "0;(0)", "(42)"},
    {"zero section", "0", "0.0;-0.0;\"none\"", "none"},
    {"exponent", "12345", "0.00E+00", "1.23E+04"},
    {"fraction", "1.5", "# ?/?", "1 1/2"},
    {"scaled thousands", "1234567", "#,##0,\"k\"", "1,235k"},
    // Commas at the end of the number part, after its decimals, scale as well.
    {"millions with a decimal", "12345678", "0.0,,", "12.3"},
    {"millions with a suffix", "12345678", "0.0,,\"M\"", "12.3M"},
    {"scaled thousands, positive section", "12345678", "#,##0.0,;(#,##0.0,)", "12,345.7"},
    {"scaled thousands, negative section", "-12345678", "#,##0.0,;(#,##0.0,)", "(12,345.7)"},
    {"scaled thousands with two decimals", "1234567", "#,##0.00,", "1,234.57"},
    {"millions without integer placeholder", "123456789", ".00,,", "123.46"},
    {"millions with a Chinese suffix", "98765432", "0.00,,\"百万\"", "98.77百万"},
    {"scaled half rounds up", "1250", "0.0,", "1.3"},
    {"text section", "'abc'", "0;-0;0;\"<\"@\">\"", "<abc>"},
    {"boolean keeps its text", "True", "0;-0;0;\"<\"@\">\"", "TRUE"},
};

// Colours of the "Colours" sheet: cell, what is coloured, the Python colour, the colour shown.
struct ColourCase
{
    const char *name;
    // Pasted between the parentheses of a Python dict(), so it must be keyword arguments: theme,
    // indexed or rgb, with an optional tint.
    const char *colour; // arguments of openpyxl's Color
    // True colours the cell's background, false its font; the test reads interiorColor or
    // fontColor accordingly.
    bool fill;
    quint32 shown; // 0xRRGGBB
};
// Theme numbers do not follow the order of the theme part in the first four places: 0 is lt1
// (white), 1 is dk1 (black), 3 is dk2, and the accents start at 4. A tint above zero moves the
// lightness towards white by that share: black with 0.49998 gives 127.5 less a trace, so 7F and
// not 80, and pure blue of lightness 0.5 with tint 0.5 gets lightness 0.75, which is 8080FF. A
// tint below zero scales the lightness down: white at 0.85 is 216.75, rounded to D9.
const ColourCase colourCases[] = {
    {"accent 4 font", "theme=7", false, 0xFFC000},
    {"accent 2 fill", "theme=5", true, 0xED7D31},
    {"accent 4 lighter 40%", "theme=7, tint=0.3999755851924192", true, 0xFFD966},
    {"accent 1 darker 25%", "theme=4, tint=-0.249977111117893", false, 0x2F5597},
    {"background darker 15%", "theme=0, tint=-0.1499984740745262", true, 0xD9D9D9},
    {"text lighter 50%", "theme=1, tint=0.499984740745262", false, 0x7F7F7F},
    {"dark 2 text", "theme=3", false, 0x44546A},
    {"grey from the palette", "indexed=22", false, 0xC0C0C0},
    {"palette entry 53", "indexed=53", true, 0xFF6600},
    {"system text colour", "indexed=64", false, 0x000000},
    {"rgb with tint", "rgb='FF0000FF', tint=0.5", false, 0x8080FF},
};

// A Python string literal of any text, in ASCII whatever the locale the test runs in.
QString pyLiteral(const QString &text)
{
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || c.unicode() < 32 || c.unicode() > 126)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('\'');
}

// Swaps the red and blue bytes, from the order the tables are written in to the one the reader
// returns: 0xED7D31 becomes 0x317DED.
int bgr(quint32 rgb)
{
    return int(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

} // namespace

// initTestCase() runs first and writes one workbook that the colour, palette and number format
// tests share; if it fails, Qt Test runs none of the others. Each of those tests opens the file
// anew in a CXlsxWorkbook of its own, so no reader state passes between data rows. The remaining
// tests build their input themselves, as a file in m_dir or as bytes for openData(). A slot ending
// in _data supplies the rows of the test it is named after.
class tst_CXlsxWorkbook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void themeColours_data();
    void themeColours();
    void wholePalette();
    void workbookPalette();
    void numberFormats_data();
    void numberFormats();
    void numberFormatEdges_data();
    void numberFormatEdges();
    void xlsThroughFreexl();
    void xlsTimesInEveryZone_data();
    void xlsTimesInEveryZone();
    void hostileSheets_data();
    void hostileSheets();
    void malformedSizesKeepDefaults();
    void refusedWorkbooks_data();
    void refusedWorkbooks();
    void workbookThatIsNoFile_data();
    void workbookThatIsNoFile();
    void mergedAreas_data();
    void mergedAreas();
    void manyMergedAreas();

private:
    // Holds the workbooks the tests write; the directory and its files are removed with the test
    // object.
    QTemporaryDir m_dir;
    // Path of the shared workbook with the sheets "Colours", "Palette" and "Formats", in that
    // order; the tests reach them as sheets 1, 2 and 3.
    QString m_book;
    // The 64 colours openpyxl knows for the indexed palette, as RRGGBB text, for wholePalette() to
    // compare with.
    QStringList m_palette;
};

void tst_CXlsxWorkbook::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_book = m_dir.filePath(QStringLiteral("shown.xlsx"));
    // Sheet "Colours": one cell per colour case; sheet "Palette": font colours indexed 0 to 63;
    // sheet "Formats": one value per format case in column A.
    QString colours;
    // Each case becomes a Python tuple such as (True, dict(theme=5)), and the comma after the last
    // one is allowed in a Python list.
    for (const ColourCase &c : colourCases)
        colours += QStringLiteral("(%1, dict(%2)),")
                       .arg(c.fill ? QStringLiteral("True") : QStringLiteral("False"), QString::fromLatin1(c.colour));
    QString formats;
    for (const FormatCase &f : formatCases)
        formats += QStringLiteral("(%1, %2),").arg(QString::fromUtf8(f.value), pyLiteral(QString::fromUtf8(f.format)));
    // Both lists are put in by one arg() call, which replaces %1 and %2 in a single pass; a format
    // holding a percent sign is therefore not searched for place markers again. The theme travels
    // as the second argument and not inside the script. The last line prints the palette, dropping
    // the two alpha digits in front of each colour.
    const QString script = QStringLiteral(
        "import sys\n"
        "from openpyxl import Workbook\n"
        "from openpyxl.styles import Font, PatternFill\n"
        "from openpyxl.styles.colors import Color, COLOR_INDEX\n"
        "wb = Workbook()\n"
        "wb.loaded_theme = sys.argv[2].encode('utf-8')\n"
        "ws = wb.active\n"
        "ws.title = 'Colours'\n"
        "for i, (fill, kw) in enumerate([%1]):\n"
        "    cell = ws.cell(row=i + 1, column=1, value='x')\n"
        "    colour = Color(**kw)\n"
        "    if fill: cell.fill = PatternFill('solid', fgColor=colour)\n"
        "    else: cell.font = Font(color=colour)\n"
        "ps = wb.create_sheet('Palette')\n"
        "for i in range(64):\n"
        "    ps.cell(row=i + 1, column=1, value=i).font = Font(color=Color(indexed=i))\n"
        "fs = wb.create_sheet('Formats')\n"
        "for i, (value, code) in enumerate([%2]):\n"
        "    cell = fs.cell(row=i + 1, column=1, value=value)\n"
        "    cell.number_format = code\n"
        "wb.save(sys.argv[1])\n"
        "print(' '.join(c[2:] for c in COLOR_INDEX[:64]))\n")
                               .arg(colours, formats);
    QString printed;
    QVERIFY2(runPython(script, {m_book, QString::fromLatin1(modernTheme)}, &printed),
             "writing the workbook needs /usr/bin/python3 with python3-openpyxl");
    // The script prints the colours on one line with single spaces between them; trimming takes
    // off the line end, which would otherwise stick to the last colour.
    m_palette = printed.trimmed().split(QLatin1Char(' '));
    // wholePalette() compares 64 cells with this list, so a wrong count is reported here, where it
    // arises.
    QCOMPARE(m_palette.size(), 64);
}

void tst_CXlsxWorkbook::themeColours_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("fill");
    QTest::addColumn<int>("shown");
    // Counts as the script does, which writes case i of its list to row i + 1.
    int row = 1;
    for (const ColourCase &c : colourCases)
        QTest::newRow(c.name) << row++ << c.fill << bgr(c.shown);
}

void tst_CXlsxWorkbook::themeColours()
{
    QFETCH(int, row);
    QFETCH(bool, fill);
    QFETCH(int, shown);
    CXlsxWorkbook book;
    // open() returns a result and not a bool; Opened means that the sheets can be asked for by
    // number, starting at 1.
    QCOMPARE(book.open(m_book), CXlsxWorkbook::Opened);
    const CXlsxSheet *sheet = book.sheet(1);
    QVERIFY(sheet);
    // Row and column count from 1 as well, and the colour cases all stand in column A.
    const CXlsxCellInfo cell = sheet->cell(row, 1);
    // Colours come as 0x00BBGGRR; compare as hex for a readable failure.
    QCOMPARE(QString::number(fill ? cell.interiorColor : cell.fontColor, 16), QString::number(shown, 16));
}

void tst_CXlsxWorkbook::wholePalette()
{
    CXlsxWorkbook book;
    QCOMPARE(book.open(m_book), CXlsxWorkbook::Opened);
    const CXlsxSheet *sheet = book.sheet(2);
    QVERIFY(sheet);
    QStringList got;
    for (int i = 0; i < 64; ++i) {
        // The cell in row i + 1 has its font coloured with palette index i.
        const int c = sheet->cell(i + 1, 1).fontColor;
        // Takes the colour apart from its low byte, which is red, and writes it as RRGGBB in
        // capitals, the form the script printed: 0x0066FF becomes FF6600.
        got << QStringLiteral("%1%2%3")
                   .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
                   .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                   .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                   .toUpper();
    }
    // Comparing the lists whole reports the first index that differs, which is the palette entry
    // at fault.
    QCOMPARE(got, m_palette);
}

void tst_CXlsxWorkbook::workbookPalette()
{
    // A workbook of its own palette (entries 8 and 22 changed) in the 1904 date system, without a
    // theme part: theme colours fall back to the older office theme.
    const QString path = m_dir.filePath(QStringLiteral("palette.xlsx"));
    // The replaced entries are written as AARRGGBB with alpha 00. The expected colours are plain
    // 123456 and ABCDEF, so the alpha must neither make them transparent nor turn up in the
    // result.
    const QString script = QStringLiteral(
        "import sys\n"
        "from openpyxl import Workbook\n"
        "from openpyxl.styles import Font, PatternFill\n"
        "from openpyxl.styles.colors import Color, COLOR_INDEX\n"
        "from openpyxl.utils.datetime import CALENDAR_MAC_1904\n"
        "wb = Workbook()\n"
        "wb.epoch = CALENDAR_MAC_1904\n"
        "colours = list(COLOR_INDEX)\n"
        "colours[8] = '00123456'\n"
        "colours[22] = '00ABCDEF'\n"
        "wb._colors = colours\n"
        "ws = wb.active\n"
        "ws['A1'] = 'grey'\n"
        "ws['A1'].font = Font(color=Color(indexed=22))\n"
        "ws['A2'] = 'first'\n"
        "ws['A2'].fill = PatternFill('solid', fgColor=Color(indexed=8))\n"
        "ws['A3'] = 'red'\n"
        "ws['A3'].font = Font(color=Color(indexed=2))\n"
        "ws['A4'] = 0\n"
        "ws['A4'].number_format = 'yyyy-mm-dd'\n"
        "wb.save(sys.argv[1])\n");
    QVERIFY(runPython(script, {path}));
    CXlsxWorkbook book;
    QCOMPARE(book.open(path), CXlsxWorkbook::Opened);
    const CXlsxSheet *sheet = book.sheet(1);
    QVERIFY(sheet);
    QCOMPARE(sheet->cell(1, 1).fontColor, bgr(0xABCDEF));
    QCOMPARE(sheet->cell(2, 1).interiorColor, bgr(0x123456));
    // Entry 2 was not changed and keeps its usual red, although the workbook brings a palette of
    // its own.
    QCOMPARE(sheet->cell(3, 1).fontColor, bgr(0xFF0000));
    // Day 0 of the 1904 system is 1 January 1904 itself. In the 1900 system day 1 is 1 January
    // 1900, so a reader that ignored the workbook's setting would miss this date by four years.
    QCOMPARE(sheet->cell(4, 1).value, QStringLiteral("1904-01-01"));
}

void tst_CXlsxWorkbook::numberFormats_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shown");
    // Row numbers again follow the table, as initTestCase() laid out the sheet.
    int row = 1;
    for (const FormatCase &f : formatCases)
        QTest::newRow(f.name) << row++ << QString::fromUtf8(f.shown);
}

void tst_CXlsxWorkbook::numberFormats()
{
    QFETCH(int, row);
    QFETCH(QString, shown);
    CXlsxWorkbook book;
    QCOMPARE(book.open(m_book), CXlsxWorkbook::Opened);
    // Guards the sheet number: were the script's sheets put in another order, this would fail
    // instead of each value.
    QCOMPARE(book.sheetName(3), QStringLiteral("Formats"));
    const CXlsxSheet *sheet = book.sheet(3);
    QVERIFY(sheet);
    QCOMPARE(sheet->cell(row, 1).value, shown);
}

void tst_CXlsxWorkbook::numberFormatEdges_data()
{
    // Formats spreadsheet programs accept but the writer above does not reach, and values at the
    // edges of what a format shows.
    QTest::addColumn<double>("value");
    // The format code goes straight to CXlsxNumberFormat::format(), so codes can be tried that
    // openpyxl would not have to write, and doubles given exactly.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    // The 1900 date system counts a 29 February 1900 that the calendar does not have. January
    // takes days 1 to 31 and February 32 to 59, so 60 is the extra day and 61 is 1 March.
    QTest::newRow("phantom leap day") << 60.0 << "m/d/yyyy" << "2/29/1900";
    QTest::newRow("day after it") << 61.0 << "m/d/yyyy" << "3/1/1900";
    // The last date a spreadsheet shows is 31 December 9999, day 2958465. A date format has no
    // text for 3000000 or for a negative number, and the cell is filled with # signs.
    QTest::newRow("date past the calendar") << 3e6 << "m/d/yyyy" << "########";
    QTest::newRow("negative date") << -1.0 << "m/d/yyyy" << "########";
    // The part past noon is 0.0000011574 days, or 0.09999936 seconds, which rounds to 100
    // milliseconds.
    QTest::newRow("milliseconds") << 0.5000011574 << "hh:mm:ss.000" << "12:00:00.100";
    QTest::newRow("Chinese weekday") << 45321.0 << "[$-804]aaaa" << "星期二";
    // 0.75 of a day is 18:00; the Chinese marker turns the hour to twelve-hour counting just as
    // AM/PM does, hence 6.
    QTest::newRow("Chinese afternoon") << 0.75 << "上午/下午h\"时\"mm\"分\"" << "下午6时00分";
    QTest::newRow("huge number") << 1e21 << "General" << "1E+21";
    QTest::newRow("tiny number") << 1e-10 << "General" << "1E-10";
    // General shows 15 significant digits and fills the rest with zeros: 123456789012345|6789
    // rounds up to ...346 followed by four zeros.
    QTest::newRow("many digits") << 1234567890123456789.0 << "General" << "1234567890123460000";
    // Digits fill the placeholders from the right across the literal: 5 in five places is 00005,
    // and the dash stays after the third.
    QTest::newRow("interleaved literal") << 5.0 << "000-00" << "000-05";
    QTest::newRow("no integer placeholder") << 0.5 << ".00" << ".50";
    // The double nearest to 2.675 lies slightly below it, so rounding its exact binary value would
    // give 2.67. The expected 2.68 needs the rounding to work on the decimal digits.
    QTest::newRow("half rounds up") << 2.675 << "0.00" << "2.68";
    // Three places before the point make the exponent a multiple of three: 12345 is 12.345E+3,
    // shown with one decimal.
    QTest::newRow("engineering") << 12345.0 << "##0.0E+0" << "12.3E+3";
    QTest::newRow("two-digit fraction") << 3.14159265 << "# ?\?/?\?" << "3 14/99";
    // The numerator 16 is padded to its three places, which makes the second space after the 3.
    QTest::newRow("three-digit fraction") << 3.14159265 << "# ?\?\?/?\?\?" << "3  16/113";
    // A fixed denominator is kept and not reduced: 0.3 of 8 is 2.4, rounded to 2, and the text
    // stays 2/8.
    QTest::newRow("eighths") << 1.3 << "# ?/8" << "1 2/8";
    // A double of this size has no fractional part, and the fraction's place is left out without
    // trailing spaces.
    QTest::newRow("fraction of a huge number") << 1e20 << "# ?/?" << "100000000000000000000";
    QTest::newRow("condition") << 150.0 << "[>100]\"big\";\"small\"" << "big";
    QTest::newRow("condition otherwise") << 50.0 << "[>100]\"big\";\"small\"" << "small";
    // The tag in brackets gives the currency sign, while the part after the dash is not shown and
    // leaves the separators as in English.
    QTest::newRow("currency tag") << 1234.5 << "[$€-407] #,##0.00" << "€ 1,234.50";
    // The third section, for zero, is there but empty, so the value shows nothing; without the
    // last semicolon zero would take the first section.
    QTest::newRow("hidden zero") << 0.0 << "0;-0;" << "";
    // Text after a quote that is not closed is shown to the end of the format, whereas the
    // unclosed bracket in the next case is dropped.
    QTest::newRow("unclosed quote") << 1.0 << "0\"abc" << "1abc";
    QTest::newRow("unclosed bracket") << 1.0 << "0[Red" << "1";
}

void tst_CXlsxWorkbook::numberFormatEdges()
{
    QFETCH(double, value);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    // format() is static and needs no open workbook, so these cases depend on neither openpyxl nor
    // a file.
    QCOMPARE(CXlsxNumberFormat::format(value, code), shown);
}

void tst_CXlsxWorkbook::xlsThroughFreexl()
{
    // The suffix is in capitals on purpose: such a file has to open as an .xls workbook too.
    const QString path = m_dir.filePath(QStringLiteral("old.XLS"));
    // xlwt counts rows and columns from 0, so write(1, 1) fills B2. The Chinese text is given as
    // escapes to keep the script in ASCII.
    const QString script = QStringLiteral(
        "import sys, datetime, xlwt\n"
        "wb = xlwt.Workbook(encoding='utf-8')\n"
        "ws = wb.add_sheet('Prices')\n"
        "ws.write(1, 1, 'Item')\n"
        "ws.write(1, 2, '\\u4ef7\\u683c')\n"
        "ws.write(2, 1, 42)\n"
        "ws.write(2, 2, 3.5)\n"
        "ws.write(3, 1, 1e15)\n"
        "ws.write(3, 2, datetime.date(2024, 1, 30), xlwt.easyxf(num_format_str='YYYY-MM-DD'))\n"
        "ws.write(4, 3, 'end')\n"
        "wb.add_sheet('Second').write(0, 0, 'only')\n"
        "wb.save(sys.argv[1])\n");
    QVERIFY2(runPython(script, {path}), "writing the .xls file needs /usr/bin/python3 with python3-xlwt");
    CXlsxWorkbook book;
    QCOMPARE(book.open(path), CXlsxWorkbook::Opened);
    QCOMPARE(book.sheetCount(), 2);
    QCOMPARE(QStringList({book.sheetName(1), book.sheetName(2)}), QStringList({"Prices", "Second"}));
    const CXlsxSheet *sheet = book.sheet(1);
    QVERIFY(sheet);
    // The used range begins at the first filled cell: rows 2 to 5 and columns 2 to 4, given as
    // start row, start column, row count and column count.
    QCOMPARE(QList<int>({sheet->usedRow(), sheet->usedColumn(), sheet->usedRowCount(), sheet->usedColumnCount()}),
             QList<int>({2, 2, 4, 3}));
    QStringList values;
    for (int r = 2; r <= 5; ++r) {
        for (int c = 2; c <= 4; ++c)
            values << sheet->cell(r, c).value;
    }
    // Row by row, three cells each, with empty text for cells the script did not write. The date
    // was written with the format YYYY-MM-DD but is expected as 1/30/2024.
    QCOMPARE(values, QStringList({"Item", "价格", "", "42", "3.5", "", "1000000000000000", "1/30/2024", "", "", "", "end"}));
    QCOMPARE(sheet->cell(2, 2).fontName, QStringLiteral("Arial"));
    QCOMPARE(book.sheet(2)->cell(1, 1).value, QStringLiteral("only"));
}

void tst_CXlsxWorkbook::xlsTimesInEveryZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    // The arguments of Python's datetime(): year, month, day, hour, minute.
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("shown");
    // In Berlin the clocks go from 2:00 to 3:00 on this day, so a local time of 2:30 does not
    // exist there. A conversion through local time would move it by an hour.
    QTest::newRow("Berlin, the hour skipped") << QByteArray("Europe/Berlin") << "2027, 3, 28, 2, 30" << "3/28/2027 2:30";
    QTest::newRow("New York, the hour skipped") << QByteArray("America/New_York") << "2027, 3, 14, 2, 30"
                                                << "3/14/2027 2:30";
    // Here the change is at midnight, so the day itself begins at 1:00 and 0:30 is missing.
    QTest::newRow("Santiago, midnight skipped") << QByteArray("America/Santiago") << "2026, 9, 6, 0, 30"
                                                << "9/6/2026 0:30";
    // Lord Howe Island moves its clocks by 30 minutes, from 2:00 to 2:30; a correction by a whole
    // hour would be wrong for it.
    QTest::newRow("Lord Howe, half an hour skipped") << QByteArray("Australia/Lord_Howe") << "2026, 10, 4, 2, 10"
                                                     << "10/4/2026 2:10";
    // 2:30 comes twice on this day, before and after the clocks go back; the sheet's time has to
    // survive whichever of the two is taken.
    QTest::newRow("Berlin, the hour twice") << QByteArray("Europe/Berlin") << "2026, 10, 25, 2, 30" << "10/25/2026 2:30";
    QTest::newRow("UTC") << QByteArray("UTC") << "2027, 3, 28, 2, 30" << "3/28/2027 2:30";
}

// A date and time in an old workbook is the sheet's own: it shows the same on a machine of any
// zone, also when that zone's clocks skip it.
void tst_CXlsxWorkbook::xlsTimesInEveryZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, at);
    QFETCH(QString, shown);
    // The same file name serves each data row; the script writes it anew before it is read.
    const QString path = m_dir.filePath(QStringLiteral("times.xls"));
    const QString script = QStringLiteral(
        "import sys, datetime, xlwt\n"
        "wb = xlwt.Workbook(encoding='utf-8')\n"
        "ws = wb.add_sheet('Times')\n"
        "ws.write(0, 0, datetime.datetime(%1), xlwt.easyxf(num_format_str='YYYY-MM-DD HH:MM'))\n"
        "wb.save(sys.argv[1])\n").arg(at);
    QVERIFY2(runPython(script, {path}), "writing the .xls file needs /usr/bin/python3 with python3-xlwt");
    // Entered after Python has written the file and before the workbook is opened, so that it
    // covers the reading alone.
    const ZoneScope scope(zone);
    CXlsxWorkbook book;
    QCOMPARE(book.open(path), CXlsxWorkbook::Opened);
    QVERIFY(book.sheet(1));
    QCOMPARE(book.sheet(1)->cell(1, 1).value, shown);
}

void tst_CXlsxWorkbook::hostileSheets_data()
{
    // Sheets a careless or crafted file holds, read within bounds: the used range they leave and
    // one cell's value.
    QTest::addColumn<QByteArray>("sheet");
    // First row, first column, number of rows, number of columns, counted from 1.
    QTest::addColumn<QList<int>>("usedRange");
    // The cells the sheet holds, which may be far fewer than its used range spans.
    QTest::addColumn<int>("cells");
    // Row and column of the cell whose value is checked.
    QTest::addColumn<QList<int>>("at");
    QTest::addColumn<QString>("value");
    // AF is column 26 + 6 = 32, so the used range spans over 33 million positions for two cells.
    // Storage has to follow the cells and not the range.
    QTest::newRow("two cells a million rows apart")
        << QByteArray("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                      "<row r=\"1048576\"><c r=\"AF1048576\"><v>2</v></c></row></sheetData></worksheet>")
        << QList<int>{1, 1, 1048576, 32} << 2 << QList<int>{1048576, 32} << "2";
    // Row 2147483647 is brought down to 1048576, the last row. The next row has no number and
    // would follow it, but stays in the last row as well: its 9 replaces the 7 in column 1, and
    // the 8 in column 2 remains, which makes two cells.
    QTest::newRow("row number past the format")
        << QByteArray("<worksheet><sheetData><row r=\"2147483647\"><c><v>7</v></c><c><v>8</v></c></row>"
                      "<row><c><v>9</v></c></row></sheetData></worksheet>")
        << QList<int>{1048576, 1, 1, 2} << 2 << QList<int>{1048576, 1} << "9";
    // This number does not fit an int, yet it must end in the last row like the one above and not
    // be taken as missing.
    QTest::newRow("row number beyond an int")
        << QByteArray("<worksheet><sheetData><row r=\"99999999999\"><c><v>5</v></c></row></sheetData></worksheet>")
        << QList<int>{1048576, 1, 1, 1} << 1 << QList<int>{1048576, 1} << "5";
    // XFD is column 16384, the last one. The cell after it has no reference and would be column
    // 16385; it stays in 16384 and its value replaces the first.
    QTest::newRow("columns past the last")
        << QByteArray("<worksheet><sheetData><row r=\"3\"><c r=\"XFD3\"><v>1</v></c><c><v>2</v></c></row></sheetData></worksheet>")
        << QList<int>{3, 16384, 1, 1} << 1 << QList<int>{3, 16384} << "2";
    // B2 and Z900 carry no value and do not widen the used range. C3 also stands inside row 1 of
    // the XML, so the cell's own reference decides over the row's number.
    QTest::newRow("empty cells are not there")
        << QByteArray("<worksheet><sheetData><row r=\"1\"><c r=\"B2\"/><c r=\"C3\"><v>1</v></c><c r=\"Z900\" s=\"0\"/></row>"
                      "</sheetData></worksheet>")
        << QList<int>{3, 3, 1, 1} << 1 << QList<int>{3, 3} << "1";
}

void tst_CXlsxWorkbook::hostileSheets()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QList<int>, usedRange);
    QFETCH(int, cells);
    QFETCH(QList<int>, at);
    QFETCH(QString, value);
    CXlsxWorkbook book;
    // openData() reads the archive from memory, so these sheets need no file.
    QCOMPARE(book.openData(oneSheetWorkbook(sheet)), CXlsxWorkbook::Opened);
    const CXlsxSheet *s = book.sheet(1);
    // sheet() is null when a sheet is refused, and errorString() then says why, hence its use as
    // the failure message.
    QVERIFY2(s, qPrintable(book.errorString()));
    QCOMPARE(QList<int>({s->usedRow(), s->usedColumn(), s->usedRowCount(), s->usedColumnCount()}), usedRange);
    QCOMPARE(s->cellCount(), cells);
    QCOMPARE(s->cell(at.at(0), at.at(1)).value, value);
}

// Sizes that are no numbers ("nan", "inf", words) leave the sheet's defaults, as a missing size does.
void tst_CXlsxWorkbook::malformedSizesKeepDefaults()
{
    // %1 is an ordinary piece of text here, filled by QByteArray::replace(), which changes the
    // array it is called on; each use therefore works on a copy.
    const QByteArray cells("<sheetData><row r=\"1\"%1><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>");
    CXlsxWorkbook plain;
    QCOMPARE(plain.openData(oneSheetWorkbook("<worksheet>" + QByteArray(cells).replace("%1", ""))),
             CXlsxWorkbook::Opened);
    // The sizes of a sheet that gives none are the yardstick, so the test need not know the
    // default values.
    const CXlsxCellInfo expected = plain.sheet(1)->cell(1, 1);
    for (const QByteArray junk : {QByteArray("nan"), QByteArray("inf"), QByteArray("-inf"), QByteArray("wide")}) {
        CXlsxWorkbook book;
        // The junk stands in all four places at once: default row height, base column width, the
        // column's width and the row's ht.
        const QByteArray sheet = "<worksheet><sheetFormatPr defaultRowHeight=\"" + junk + "\" baseColWidth=\"" + junk
            + "\"/><cols><col min=\"1\" max=\"1\" width=\"" + junk + "\"/></cols>"
            + QByteArray(cells).replace("%1", " ht=\"" + junk + "\"");
        QCOMPARE(book.openData(oneSheetWorkbook(sheet)), CXlsxWorkbook::Opened);
        const CXlsxCellInfo info = book.sheet(1)->cell(1, 1);
        QCOMPARE(info.width, expected.width);
        QCOMPARE(info.height, expected.height);
    }
}

void tst_CXlsxWorkbook::refusedWorkbooks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // What the refusal says; empty when the workbook opens and only its sheet is refused.
    QTest::addColumn<QString>("workbookError");
    // Used by the rows whose workbookError is empty: the workbook opens, and one of its sheets
    // fails with this text.
    QTest::addColumn<QString>("sheetError");
    // The exact size the refusal names (its part's unpacked size, the parts' total, the file's),
    // -1 when none is refused for a size, -2 for a total past the limit, whatever parts it holds.
    QTest::addColumn<qint64>("refusedSize");

    // A sheet part that unpacks to 40 MB from a file of a few tens of KB.
    QByteArray padded("<worksheet><sheetData><row r=\"1\"><c><v>1</v></c></row></sheetData>");
    padded += QByteArray(40 * 1024 * 1024, ' ');
    padded += "</worksheet>";
    const QByteArray bomb = oneSheetWorkbook(padded);
    // Makes sure the archive itself is small, so that the refusal can come only from the unpacked
    // size and not from the limit on the file.
    QVERIFY(bomb.size() < 200 * 1024);
    // Exact: a part of 40 MiB and a few bytes is no "40 MB", and the limit is 33554432 bytes.
    QTest::newRow("sheet unpacking to 40 MB") << bomb << QString()
                                              << QStringLiteral("unpacks to %1 bytes, more than the 33554432 bytes").arg(padded.size())
                                              << qint64(padded.size());

    // Five sheets of 30 MB padding each: every one within the part limit, together past the workbook's.
    QByteArray sheets("<workbook><sheets>");
    QList<QPair<QString, QByteArray>> parts;
    QByteArray thirty("<worksheet><sheetData><row r=\"1\"><c><v>1</v></c></row></sheetData>");
    thirty += QByteArray(30 * 1024 * 1024, ' ');
    thirty += "</worksheet>";
    // Each part is a little over 30 MiB, under the 32 MiB allowed for one part. Four come to about
    // 120 MiB and the fifth passes the 128 MiB (134217728 bytes) allowed for the workbook.
    for (int i = 1; i <= 5; ++i) {
        sheets += "<sheet name=\"S" + QByteArray::number(i) + "\"/>";
        parts << qMakePair(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i), thirty);
    }
    // Put in front after the loop, since the loop also collects the sheet list this part holds.
    parts.prepend(qMakePair(QStringLiteral("xl/workbook.xml"), sheets + "</sheets></workbook>"));
    QTest::newRow("sheets unpacking to 150 MB together") << zipOf(parts) << QString() << "unpacks to more than 134217728 bytes"
                                                         << qint64(-2);

    QByteArray many("<worksheet><sheetData>");
    // 2500 rows of 100 cells would be exactly 250000, the limit; row 2501 takes the sheet to
    // 250100. The cells have no references and are placed by their order.
    for (int r = 1; r <= 2501; ++r) {
        many += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < 100; ++c)
            many += "<c><v>1</v></c>";
        many += "</row>";
    }
    many += "</sheetData></worksheet>";
    QTest::newRow("more cells than a table takes") << oneSheetWorkbook(many) << QString()
                                                   << "the worksheet \"S\" holds more than 250000 cells" << qint64(-1);

    QByteArray strings("<sst>");
    // The <= writes one entry more than the limit. The entries are empty, so it is their number
    // and not their size that is refused.
    for (int i = 0; i <= CXlsxLimits::maxStrings; ++i)
        strings += "<si/>";
    strings += "</sst>";
    QTest::newRow("a million and one texts")
        << zipOf({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>"},
                  {"xl/sharedStrings.xml", strings}})
        << "more than 1000000 texts" << QString() << qint64(-1);
    // The bytes are no zip archive at all, yet the error expected is about the size: the size has
    // to be checked before the content is looked at.
    QTest::newRow("workbook file past 64 MB") << QByteArray(int(CXlsxLimits::maxFileSize) + 1, 'x')
                                              << "the workbook is 67108865 bytes, more than the 67108864 bytes" << QString()
                                              << CXlsxLimits::maxFileSize + 1;
}

void tst_CXlsxWorkbook::refusedWorkbooks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, workbookError);
    QFETCH(QString, sheetError);
    QFETCH(qint64, refusedSize);
    CXlsxWorkbook book;
    // A row with a workbookError has to fail in openData() already; the others open and fail at a
    // sheet further down.
    if (!workbookError.isEmpty()) {
        QCOMPARE(book.openData(bytes), CXlsxWorkbook::Unreadable);
        QVERIFY2(book.errorString().contains(workbookError), qPrintable(book.errorString()));
        // A refused workbook leaves no sheets behind that could still be asked for.
        QCOMPARE(book.sheetCount(), 0);
        // For the row refused for its number of texts this expects -1, the value that stands for
        // no size refusal.
        QCOMPARE(book.sizeRefusal().size, refusedSize);
        return;
    }
    QCOMPARE(book.openData(bytes), CXlsxWorkbook::Opened);
    // The import asks every sheet in turn; the refusal comes at the sheet that passes the bound.
    bool refused = false;
    // Stops at the first null sheet, so that errorString() and sizeRefusal() still speak of that
    // sheet.
    for (int i = 1; i <= book.sheetCount() && !refused; ++i)
        refused = !book.sheet(i);
    QVERIFY(refused);
    QVERIFY2(book.errorString().contains(sheetError), qPrintable(book.errorString()));
    // For the two-value code -1 nothing is compared here; a row with -2 checks that the total
    // passes a limit that is set, without fixing the exact sum, which depends on the order the
    // parts are unpacked in.
    if (refusedSize >= 0)
        QCOMPARE(book.sizeRefusal().size, refusedSize);
    else if (refusedSize == -2)
        QVERIFY(book.sizeRefusal().size > book.sizeRefusal().limit && book.sizeRefusal().limit > 0);
}

void tst_CXlsxWorkbook::workbookThatIsNoFile_data()
{
    // The file name to open inside the temporary directory; empty to open the target's own path.
    QTest::addColumn<QString>("name");
    // What the name stands for: a pipe nobody writes, an endless device, or the workbook itself.
    QTest::addColumn<QString>("target");
    QTest::newRow("pipe named as a workbook") << "stalled.xlsx" << "pipe";
    QTest::newRow("pipe named as an old workbook") << "stalled.xls" << "pipe";
    QTest::newRow("an endless device") << "" << "/dev/zero";
    QTest::newRow("link to an endless device") << "zeros.xlsx" << "/dev/zero";
    // Link and capital suffix together: what counts is the thing the link leads to, not how its
    // name looks.
    QTest::newRow("link to a pipe, as an old workbook") << "linked.XLS" << "pipe";
    // The counterpart to the refusals: a link as such is no reason to refuse a workbook.
    QTest::newRow("link to the workbook is read") << "linked.xlsx" << "workbook";
}

// A pipe would hold the open (and an office suite converting it) until a writer came, a device
// would be read without end: either is refused at once, named in the error, as no workbook.
void tst_CXlsxWorkbook::workbookThatIsNoFile()
{
    QFETCH(QString, name);
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    // Made for each data row in a directory of its own. No process opens it for writing, so a
    // plain blocking open for reading would wait.
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The word "pipe" or "workbook" is turned into a real path; anything else is taken as the path
    // itself.
    const QString to = target == QLatin1String("pipe") ? pipe : target == QLatin1String("workbook") ? m_book : target;
    QString path = to;
    if (!name.isEmpty()) {
        path = dir.filePath(name);
        // "stalled" names become pipes themselves, while "linked" names and the device become
        // symbolic links to the target.
        if (target == QLatin1String("pipe") && !name.startsWith(QLatin1String("linked")))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(to, path));
    }
    CXlsxWorkbook book;
    // Has to exist before open() is called: an open that blocks would not come back to be
    // measured.
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {pipe, path});
    const CXlsxWorkbook::OpenResult opened = book.open(path);
    QVERIFY2(watch.finished(), watch.verdict().constData());
    if (target == QLatin1String("workbook")) {
        QCOMPARE(opened, CXlsxWorkbook::Opened);
        QCOMPARE(book.sheetName(1), QStringLiteral("Colours"));
        return;
    }
    QCOMPARE(opened, CXlsxWorkbook::Unreadable);
    QVERIFY2(book.errorString().contains(QLatin1String("pipe or a device")), qPrintable(book.errorString()));
    // The error must give the path that was asked for, which for a link is the link's own and not
    // its target's.
    QVERIFY2(book.errorString().contains(QDir::toNativeSeparators(path)), qPrintable(book.errorString()));
    QCOMPARE(book.sheetCount(), 0);
}

void tst_CXlsxWorkbook::mergedAreas_data()
{
    // Merged areas as written, then cells asked in this order with the area that holds each
    // ("" for none), as "left,top,right,bottom" in columns and rows.
    QTest::addColumn<QStringList>("areas");
    // Single-letter cell names, which the test splits into a letter and a row number; the order
    // matters, since each lookup follows the one before on the same sheet.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("side by side") << QStringList{"A1:B2", "C1:D1"} << QStringList{"B2", "C1", "D1", "E1", "A3"}
                                  << QStringList{"1,1,2,2", "3,1,4,1", "3,1,4,1", "", ""};
    // B2 lies in both areas. The one kept is A1:B2, first by its place on the sheet though written
    // second, and the other is dropped whole: C3 is in no area afterwards.
    QTest::newRow("overlap keeps the first") << QStringList{"B2:C3", "A1:B2"} << QStringList{"A1", "B2", "C3"}
                                             << QStringList{"1,1,2,2", "1,1,2,2", ""};
    // The rows asked go down and up again, so a lookup that remembers its last place has to be
    // able to go back.
    QTest::newRow("asked upwards") << QStringList{"A5:A9", "B1:C2"} << QStringList{"A9", "C2", "A5", "B1", "A4"}
                                   << QStringList{"1,5,1,9", "2,1,3,2", "1,5,1,9", "2,1,3,2", ""};
    // Areas that touch must not run into each other: A2 and A3 are neighbours in different areas,
    // and A5 lies in the gap.
    QTest::newRow("one below another") << QStringList{"A1:A2", "A3:A4", "A6:B6"} << QStringList{"A2", "A3", "A5", "B6"}
                                       << QStringList{"1,1,1,2", "1,3,1,4", "", "1,6,2,6"};
    // C3:A1 is the same area as A1:C3; the corners are put in order before the lookup.
    QTest::newRow("reversed corners") << QStringList{"C3:A1"} << QStringList{"B2"} << QStringList{"1,1,3,3"};
}

void tst_CXlsxWorkbook::mergedAreas()
{
    QFETCH(QStringList, areas);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, found);
    // The sheet has no cells at all, so the areas must be kept and found without any cell data.
    QByteArray xml("<worksheet><sheetData/><mergeCells>");
    for (const QString &a : areas)
        xml += "<mergeCell ref=\"" + a.toLatin1() + "\"/>";
    xml += "</mergeCells></worksheet>";
    CXlsxWorkbook book;
    QCOMPARE(book.openData(oneSheetWorkbook(xml)), CXlsxWorkbook::Opened);
    const CXlsxSheet *sheet = book.sheet(1);
    QVERIFY(sheet);
    QStringList got;
    for (const QString &cell : asked) {
        // The letter gives the column ('E' - 'A' + 1 = 5) and the rest the row. The rectangle has
        // columns as x and rows as y, both counted from 1, and is null when no area holds the
        // cell.
        const QRect area = sheet->mergedArea(cell.mid(1).toInt(), cell.at(0).unicode() - 'A' + 1);
        got << (area.isNull() ? QString()
                              : QStringLiteral("%1,%2,%3,%4").arg(area.left()).arg(area.top()).arg(area.right()).arg(area.bottom()));
        // The cell's merged flag has to agree with the lookup, also for cells that are not in the
        // sheet data.
        QCOMPARE(sheet->cell(cell.mid(1).toInt(), cell.at(0).unicode() - 'A' + 1).merged, !area.isNull());
    }
    QCOMPARE(got, found);
}

void tst_CXlsxWorkbook::manyMergedAreas()
{
    // 60,000 merged areas of two cells each, every one found where it lies: looking them up must
    // not scan them all for every cell.
    QByteArray xml("<worksheet><sheetData/><mergeCells>");
    for (int r = 1; r <= 60000; ++r)
        xml += "<mergeCell ref=\"A" + QByteArray::number(r) + ":B" + QByteArray::number(r) + "\"/>";
    xml += "</mergeCells></worksheet>";
    CXlsxWorkbook book;
    QCOMPARE(book.openData(oneSheetWorkbook(xml)), CXlsxWorkbook::Opened);
    const CXlsxSheet *sheet = book.sheet(1);
    QVERIFY(sheet);
    // The merged areas alone set the used range here, as the sheet data is empty.
    QCOMPARE(sheet->usedRowCount(), 60000);
    // Mismatches are counted and compared once at the end, in place of 180,000 separate checks.
    int wrong = 0;
    for (int r = 1; r <= 60000; ++r) {
        // Column 3 lies just right of each area and must find none.
        for (int c = 1; c <= 3; ++c) {
            const QRect area = sheet->mergedArea(r, c);
            // QRect built from two points includes both corners: 1,r to 2,r is two columns wide
            // and one row high.
            const QRect expected = c <= 2 ? QRect(QPoint(1, r), QPoint(2, r)) : QRect();
            if (area != expected)
                ++wrong;
        }
    }
    QCOMPARE(wrong, 0);
}

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_CXlsxWorkbook)
#include "tst_cxlsxworkbook.moc"
