#ifndef CXLSXWORKBOOK_H
#define CXLSXWORKBOOK_H

#include "czipreader.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <map>
#include <memory>
#include <queue>
#include <vector>

// Workbook constants the table import works with, in the spreadsheet program's own numbering.
enum : int {
    XlGeneral = 1,
    XlHAlignLeft = -4131,
    XlHAlignCenter = -4108,
    XlHAlignRight = -4152,
    XlHAlignJustify = -4130,
    XlHAlignDistributed = -4117,
    XlHAlignFill = 5,
    XlHAlignCenterAcrossSelection = 7,
    XlVAlignTop = -4160,
    XlVAlignCenter = -4108,
    XlVAlignBottom = -4107,
    XlVAlignJustify = -4130,
    XlVAlignDistributed = -4117,
    XlBorderNone = 0,
    XlHairline = 1,
    XlThin = 2,
    XlMedium = -4138,
    XlThick = 4,
    XlUnderlineNone = -4142,
    XlUnderlineSingle = 2,
    XlUnderlineDouble = -4119,
    XlUnderlineSingleAccounting = 4,
    XlUnderlineDoubleAccounting = 5
};

// Bounds on what one workbook may make the reader hold, so that a careless or crafted file is
// refused with a reason instead of exhausting the editor. A table region on a sign shows a few
// hundred lines at most; these leave room far above that.
namespace CXlsxLimits {
// The file format's own last row and column.
constexpr int maxRow = 1048576;
constexpr int maxColumn = 16384;
// The workbook file, and any one part of it once unpacked.
constexpr qint64 maxFileSize = 64LL * 1024 * 1024;
constexpr qint64 maxPartSize = 32LL * 1024 * 1024;
// All parts read from one workbook together, so that many sheets of padding cannot take minutes.
constexpr qint64 maxUnpackedSize = 128LL * 1024 * 1024;
// Cells and merged areas one worksheet may hold, and all worksheets of a workbook together.
constexpr int maxSheetCells = 250000;
constexpr int maxWorkbookCells = 1000000;
// Worksheets of one workbook.
constexpr int maxSheets = 256;
// Entries of the shared strings table.
constexpr int maxStrings = 1000000;
} // namespace CXlsxLimits

// What the import reads of one cell. Colours are 0x00BBGGRR; sizes are in points, rounded.
struct CXlsxCellInfo
{
    bool merged = false;
    // The heaviest of the cell's four edges; XlBorderNone without any edge.
    int borderWeight = XlBorderNone;
    int borderColor = 0;
    int horizontalAlignment = XlGeneral;
    int verticalAlignment = XlVAlignBottom;
    int width = 0;
    int height = 0;
    // White when the cell has no fill.
    int interiorColor = 0xFFFFFF;
    int fontSize = 11;
    int fontColor = 0;
    QString fontName;
    bool bold = false;
    bool italic = false;
    int underline = XlUnderlineNone;
    // The cell's text as the sheet shows it: numbers, dates and times through the cell's number
    // format, shared or inline strings, booleans as "TRUE"/"FALSE", formulas by their last
    // computed value.
    QString value;
};

struct CXlsxStyles;

// One worksheet, read whole when the workbook first hands it out. Rows and columns count from 1.
// Not for use from several threads: looking up merged areas moves an index kept inside.
class CXlsxSheet
{
public:
    // First row and column of the used range (every cell that holds a value or a format of its
    // own, and merged areas); 1 and 1 with a count of 1 x 1 on an empty sheet.
    int usedRow() const { return m_UsedRow; }
    int usedColumn() const { return m_UsedColumn; }
    int usedRowCount() const { return m_UsedRows; }
    int usedColumnCount() const { return m_UsedColumns; }
    CXlsxCellInfo cell(int row, int column) const;
    // Only the cell's border: weight and colour as cell() gives them, without building the rest.
    void border(int row, int column, int *weight, int *colour) const;
    // The merged area holding the cell, a null rectangle (columns as x, rows as y) when none.
    // Areas that overlap one read before them are left out, as spreadsheet programs refuse them.
    // Cheapest when asked row by row from the top, as the import does.
    QRect mergedArea(int row, int column) const;
    // Number of cells the sheet stores.
    int cellCount() const { return m_Cells.size(); }

private:
    friend class CXlsxWorkbook;
    struct RawCell
    {
        int style = 0;
        bool number = false;
        // Booleans and errors show as they are whatever the format.
        bool verbatim = false;
        double numeric = 0;
        QString value;
    };
    static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
    int styleOf(int row, int column) const;

    const CXlsxStyles *m_Styles = nullptr;
    QHash<quint64, RawCell> m_Cells;
    QHash<int, double> m_ColumnWidths;
    QHash<int, double> m_RowHeights;
    QHash<int, int> m_RowStyles;
    QHash<int, int> m_ColumnStyles;
    double m_DefaultColumnWidth = 8.43;
    double m_DefaultRowHeight = 15.0;
    // Merged areas ordered by top row, then left column.
    std::vector<QRect> m_Merges;
    // The sweep over the merged areas: those that cover row m_SweepRow, by left column.
    mutable int m_SweepRow = 0;
    mutable size_t m_SweepNext = 0;
    mutable std::map<int, int> m_Active;
    mutable std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>, std::greater<>> m_Expiry;
    void sweepTo(int row) const;
    bool m_Date1904 = false;
    int m_UsedRow = 1;
    int m_UsedColumn = 1;
    int m_UsedRows = 1;
    int m_UsedColumns = 1;
};

// A workbook file read from disk: .xlsx directly; .xls after a conversion by a headless office
// suite when one is installed (keeping the formats), otherwise through libfreexl (values only,
// in default formats). Everything is read on the calling thread, which may be any thread: the
// table import reads on a worker and hands the workbook to the window's thread when it is done
// (one thread at a time, never two together).
class CXlsxWorkbook
{
public:
    enum OpenResult {
        Opened,
        // An .xls file and nothing installed that can convert it.
        NoReader,
        Unreadable
    };
    CXlsxWorkbook();
    ~CXlsxWorkbook();

    // abandoned, when given, is watched while an office suite converts: set, the conversion is
    // stopped and the open gives Unreadable.
    OpenResult open(const QString &path, const std::atomic<bool> *abandoned = nullptr);
    // The bytes of an .xlsx file.
    OpenResult openData(const QByteArray &data);
    QString errorString() const { return m_Error; }
    // Set when the last failure was a size over a limit (the file, a part, all parts together),
    // so the reader's caller can say it in the operator's language.
    CSizeRefusal sizeRefusal() const { return m_SizeRefusal; }
    int sheetCount() const { return m_SheetNames.size(); }
    // number from 1; empty or null out of range. A sheet that cannot be read is null and sets
    // errorString().
    QString sheetName(int number) const;
    const CXlsxSheet *sheet(int number);

private:
    bool openXlsx(const QByteArray &data);
    OpenResult openXls(const QString &path);
    bool readPart(const QString &name, QByteArray *out);
    bool takeCells(int count);

    struct Private;
    std::unique_ptr<Private> d;
    QStringList m_SheetNames;
    QString m_Error;
    CSizeRefusal m_SizeRefusal;
};

#endif // CXLSXWORKBOOK_H
