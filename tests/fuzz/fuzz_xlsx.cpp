// Fuzz target of the workbook reader. The first byte chooses what the rest is: a whole workbook
// file, the sheet part, the style sheet or the shared strings of an otherwise fixed workbook, or a
// number format code. Whatever it is, the reader stays within the format's rows and columns and
// its own limits, finds merged areas that hold the cell asked for, and formats to bounded texts.
#include "cxlsxnumberformat.h"
#include "cxlsxworkbook.h"

#include <cstdint>
#include <cstdlib>

#include "../support/storedzip.h"

namespace {
// Calls abort rather than assert, so a broken rule still stops the run in builds that define
// NDEBUG.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

const QByteArray workbookPart = "<workbook><workbookPr date1904=\"0\"/><sheets><sheet name=\"S\" sheetId=\"1\"/>"
                                "<sheet name=\"T\" sheetId=\"2\"/></sheets></workbook>";
// The parts depend on each other by position: s picks an xf of stylesPart counting from 0, and a
// t="s" value picks an si of stringsPart. A1 has s=1, hence numFmtId 164, and 45321.5 falls at
// noon because the fraction is the time of day. Inserting an xf or si in the middle shifts what
// the cells refer to.
const QByteArray sheetPart = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>45321.5</v></c>"
                             "<c r=\"B1\" s=\"2\" t=\"s\"><v>0</v></c><c r=\"C1\" s=\"3\"><v>-1234.5</v></c>"
                             "<c r=\"D1\" s=\"4\" t=\"s\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" s=\"5\"><v>0.25</v></c>"
                             "</row></sheetData><mergeCells><mergeCell ref=\"A2:B3\"/></mergeCells></worksheet>";
const QByteArray stylesPart = "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd h:mm\"/></numFmts>"
                              "<fonts><font><sz val=\"11\"/><color theme=\"1\" tint=\"0.5\"/></font></fonts>"
                              "<fills><fill/></fills><borders><border/></borders><cellXfs><xf/><xf numFmtId=\"164\"/>"
                              "<xf numFmtId=\"49\"/><xf numFmtId=\"8\"/><xf numFmtId=\"0\"/><xf numFmtId=\"10\"/></cellXfs>"
                              "</styleSheet>";
// The second string is split into two runs, so cell D1, which holds index 1, makes the reader join
// "ri" and "ch".
const QByteArray stringsPart = "<sst><si><t>plain</t></si><si><r><t>ri</t></r><r><t>ch</t></r></si></sst>";

void judge(const QByteArray &bytes)
{
    CXlsxWorkbook book;
    if (book.openData(bytes) != CXlsxWorkbook::Opened) {
        check(!book.errorString().isEmpty());
        check(book.sheetCount() == 0);
        return;
    }
    check(book.sheetCount() <= CXlsxLimits::maxSheets);
    // Sheets are numbered from 1. At most three are walked, which bounds the time one input can
    // take.
    for (int i = 1; i <= qMin(book.sheetCount(), 3); ++i) {
        const CXlsxSheet *sheet = book.sheet(i);
        // A workbook may open and still have a sheet that cannot be read; that must leave an error
        // text, and the next sheets are tried all the same.
        if (!sheet) {
            check(!book.errorString().isEmpty());
            continue;
        }
        check(sheet->usedRow() >= 1 && sheet->usedColumn() >= 1);
        check(sheet->usedRowCount() >= 1 && sheet->usedColumnCount() >= 1);
        // The last row is first + count - 1: a used area from row 5 with 3 rows ends at row 7.
        check(sheet->usedRow() + sheet->usedRowCount() - 1 <= CXlsxLimits::maxRow);
        check(sheet->usedColumn() + sheet->usedColumnCount() - 1 <= CXlsxLimits::maxColumn);
        check(sheet->cellCount() <= CXlsxLimits::maxSheetCells);
        // The top-left block, row by row as the import reads it, then one cell above it again.
        const int rows = qMin(sheet->usedRowCount(), 24);
        const int columns = qMin(sheet->usedColumnCount(), 12);
        for (int r = sheet->usedRow(); r < sheet->usedRow() + rows; ++r) {
            for (int c = sheet->usedColumn(); c < sheet->usedColumn() + columns; ++c) {
                const QRect area = sheet->mergedArea(r, c);
                // QRect takes x before y, so the column goes first: the merge A2:B3 contains (1,
                // 2), which is A2. A null area means the cell is not merged.
                check(area.isNull() || area.contains(c, r));
                const CXlsxCellInfo cell = sheet->cell(r, c);
                check(cell.merged == !area.isNull());
                int weight = 0;
                int colour = 0;
                sheet->border(r, c, &weight, &colour);
                // border() and cell() must give the same border for a cell.
                check(weight == cell.borderWeight && colour == cell.borderColor);
            }
        }
        const QRect again = sheet->mergedArea(sheet->usedRow(), sheet->usedColumn());
        check(again.isNull() || again.contains(sheet->usedColumn(), sheet->usedRow()));
    }
}

void judgeFormat(const QByteArray &bytes)
{
    // The first newline parts the format code from a number: "0.00\n12.5" formats 12.5 with 0.00.
    // Without a newline everything is the code.
    const int cut = bytes.indexOf('\n');
    const QString code = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    bool ok = false;
    const double given = cut < 0 ? 0 : bytes.mid(cut + 1).toDouble(&ok);
    const double values[] = {0, 1, -1, 0.5, 45321.75, 1e15, -1e-10, 1e300, -2958466, ok ? given : 2.675};
    for (const double v : values) {
        for (const bool date1904 : {false, true})
            check(CXlsxNumberFormat::format(v, code, date1904).size() <= CXlsxNumberFormat::maxLength);
    }
    const QString text = QStringLiteral("text");
    check(CXlsxNumberFormat::formatText(text, code).size() <= qMax(CXlsxNumberFormat::maxLength, text.size()));
    check(!CXlsxNumberFormat::general(ok ? given : 0.1).isEmpty());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The lower bound protects the read of data[0].
    if (size < 1 || size > 262144)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    // The remainder fixes what a saved input means: a file starting with the character '1' (49)
    // gives 4, a format code. Changing the divisor or the case order would turn existing inputs
    // into other kinds.
    switch (data[0] % 5) {
    case 0:
        judge(rest);
        break;
    case 1:
        judge(storedZip({{"xl/workbook.xml", workbookPart}, {"xl/styles.xml", stylesPart},
                         {"xl/sharedStrings.xml", stringsPart}, {"xl/worksheets/sheet1.xml", rest},
                         {"xl/worksheets/sheet2.xml", sheetPart}}));
        break;
    case 2:
        // Here and in case 3 sheet2.xml is left out while the workbook part still lists sheet T,
        // so the reader also meets a listed sheet that has no part.
        judge(storedZip({{"xl/workbook.xml", workbookPart}, {"xl/styles.xml", rest},
                         {"xl/sharedStrings.xml", stringsPart}, {"xl/worksheets/sheet1.xml", sheetPart}}));
        break;
    case 3:
        judge(storedZip({{"xl/workbook.xml", workbookPart}, {"xl/styles.xml", stylesPart},
                         {"xl/sharedStrings.xml", rest}, {"xl/worksheets/sheet1.xml", sheetPart}}));
        break;
    default:
        judgeFormat(rest);
        break;
    }
    return 0;
}
