#ifndef CLEDTABLEDATA_H
#define CLEDTABLEDATA_H

#include "czipreader.h"
#include "filekind.h"

#include <QList>
#include <QVector>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QTextDocument;
class CXlsxSheet;
class CXlsxWorkbook;
struct CLedSheetInfo;

// A workbook read for an import (CLedTableData::readExcel): every sheet read, each one's record for
// the sheet chooser, or the result and the reason when there is nothing to choose from. Made on a
// worker, then used on the window's thread alone.
// What the operator is told of a workbook that could not be read, in the language loaded: what
// stands under its name when that is no file, a size over a limit with the exact sizes, else the
// reader's own words.
QString workbookFailureText(const QString &readerWords, FileKind kind, const CSizeRefusal &refusal);

struct CLedExcelRead
{
    CLedExcelRead();
    ~CLedExcelRead();
    CLedExcelRead(const CLedExcelRead &) = delete;
    CLedExcelRead &operator=(const CLedExcelRead &) = delete;

    // Imported when there are sheets to choose from, else NoReader or Unreadable.
    quint8 result = 0;
    // Why it could not be read, in the reader's words; for a name that is no file and for a size
    // over a limit, what the operator is told is made from kind and refusal instead (errorText).
    QString error;
    FileKind kind = FileKind::Regular;
    CSizeRefusal refusal;
    std::unique_ptr<CXlsxWorkbook> workbook;
    QList<CLedSheetInfo *> sheets;
};

// Colours here are workbook colour numbers (0x00BBGGRR: low byte red) and alignments the
// workbook's constants: horizontal -4131 left, -4108 centre, -4152 right; vertical -4160 top,
// -4108 centre, -4107 bottom; -4018 means never set and renders centred.
enum : int {
    XlAlignLeft = -4131,
    XlAlignCenter = -4108,
    XlAlignRight = -4152,
    XlAlignTop = -4160,
    XlAlignBottom = -4107,
    XlAlignUnset = -4018
};

QString alignHToHtml(int align);
QString alignVToHtml(int align);
int alignHFromIndex(unsigned index);
int alignVFromIndex(unsigned index);
bool isAlignEnd(int align);
// count bytes of value from its low byte up as two upper-case hex digits each, appended in that
// order (or each put in front when append is false).
QString colorBytesToHex(int value, int count, bool append);
// "#RRGGBB" of a workbook colour.
QString colorToHtml(int color);
// Style bits 1 bold, 2 italic, 4 underline as CSS declarations, in that order.
QString fontStyleToCss(quint8 style);
// Text made safe for the table's HTML: markup characters as entities, and "%" too, so that a cell
// text can never be taken for one of the templates' markers.
QString escapeCellText(const QString &text);

// Pixel width of the table's border for a workbook border weight (none, hairline, thin, medium,
// thick); any other number draws the thinnest border.
int borderWidthFromWeight(int weight);

// The template of a table after a reset; %1 takes the table's attributes, %2 the rows.
extern const QString gTableHeadTemplate;
// Attributes of the table element: %1 border weight, %2 border colour.
extern const QString gTableBorderHtml;

// The table-wide overrides: each value replaces the table's or every cell's own one while its flag
// is set.
struct CLedTableFormat
{
    bool FBorderWeight_Checked = false;
    int FBorderWeight = 0;
    bool FBorderColor_Checked = false;
    int FBorderColor = 0;
    bool FCellWidth_Checked = false;
    int FCellWidth = 0;
    // Kept and saved; a cell's height follows its text.
    bool FCellHeight_Checked = false;
    int FCellHeight = 0;
    bool FCellAlignH_Checked = false;
    int FCellAlignH = 0;
    bool FCellAlignV_Checked = false;
    int FCellAlignV = 0;
    bool FBgColor_Checked = false;
    int FBgColor = 0;
    bool FFontFamily_Checked = false;
    QString FFontFamily;
    bool FFontSize_Checked = false;
    int FFontSize = 0;
    bool FFontColor_Checked = false;
    int FFontColor = 0;
    bool FFontStyle_Checked = false;
    quint8 FFontStyle = 0;
};

// One cell of a line. Cell is its HTML template: an imported cell keeps only the marker %4, which
// receives the attributes at every rendering.
class CLedTableCell
{
public:
    CLedTableCell();
    ~CLedTableCell();
    void reset();
    QString toHtml(const CLedTableFormat *format) const;
    // Fills the cell from the workbook's cell (row, column), spanning columnSpan x rowSpan cells.
    void loadExcel(const CXlsxSheet *sheet, int row, int column, int columnSpan, int rowSpan);

    QString Font_family;
    int Font_size = 0;
    int Font_color = 0;
    quint8 Font_style = 0;
    QString Cell;
    int Width = 0;
    int Height = 0;
    int AlignH = 0;
    int AlignV = 0;
    int BgColor = 0;
    QString Value;
};

// One row of the table; a cell covered by a merged cell has no entry.
class CLedTableLine
{
public:
    CLedTableLine();
    // Frees the list only: the owner empties it first (clearCells).
    ~CLedTableLine();
    void clearCells();

    QList<CLedTableCell *> *CellInfo;
    int LineHeight = 0;
};

// The lines as they were when a key was counted from them (CLedTableWidget::linesKey): every
// line's height and cell count and every cell's fields, copied. A copy of a text shares its
// characters with the cell's own until either is changed, so making a stamp costs a pass over the
// fields, and telling whether the lines are still the same compares the texts' characters only
// where a text was changed since: whatever changed a value, a cell's markup, a font size, a
// height or the number of lines, the lines no longer match. Made on any thread from lines nobody
// changes meanwhile; matched on the thread of the lines it is matched against.
class CLedTableLinesStamp
{
public:
    CLedTableLinesStamp() = default;
    explicit CLedTableLinesStamp(const QList<CLedTableLine *> &lines);
    // Whether the lines are, field for field, the lines the stamp was made from. A stamp made from
    // nothing (or from lines with a missing cell) matches nothing.
    bool matches(const QList<CLedTableLine *> &lines) const;
    // The heights the lines are given after the stamp was made (a render's measured heights, over
    // the copy the stamp was made from); of another count, the stamp matches nothing.
    void setHeights(const QVector<int> &heights);
    bool isValid() const { return m_valid; }
    int cellCount() const { return m_cells.size(); }

private:
    bool m_valid = false;
    QVector<int> m_heights;
    QVector<int> m_cellCounts;
    QVector<CLedTableCell> m_cells;
};

// A block of a worksheet made into lines apart from any table (CLedTableData::buildExcelBlock), on
// whatever thread, and then taken into a table at once (CLedTableData::takeBlock): the column
// count in the table's head, the border read from the sheet and the lines, which it owns.
struct CLedTableBlock
{
    CLedTableBlock() = default;
    ~CLedTableBlock();
    CLedTableBlock(const CLedTableBlock &) = delete;
    CLedTableBlock &operator=(const CLedTableBlock &) = delete;
    // Everything this block holds, in a new block; this one is left empty.
    std::unique_ptr<CLedTableBlock> take();

    QString TableHead;
    quint8 BorderWeight = 0;
    int BorderColor = 0;
    QList<CLedTableLine *> lines;
};

// What the operator chose in the sheet chooser: the sheet and how many of its rows and columns,
// and how many its used range has (more than an import takes, when it is that large).
struct CLedSheetChoice
{
    const CXlsxSheet *sheet = nullptr;
    int rows = 0;
    int columns = 0;
    int sheetRows = 0;
    int sheetColumns = 0;
};

// The whole table: lines, the border read from the workbook, and the overrides.
class CLedTableData
{
public:
    // Results of an import (readExcel, chooseExcelBlock).
    enum : quint8 {
        Imported = 0,
        NoReader = 2,
        NoSheet = 3,
        Unreadable = 4
    };

    CLedTableData();
    ~CLedTableData();
    CLedTableData(const CLedTableData &) = delete;
    CLedTableData &operator=(const CLedTableData &) = delete;

    void reset();
    void clearLines();
    // A deep copy, lines and cells included, that another thread may use while this one changes.
    std::unique_ptr<CLedTableData> clone() const;
    // The same made in parts: everything but the lines, then lines first to last - 1 appended.
    std::unique_ptr<CLedTableData> cloneWithoutLines() const;
    void copyLines(CLedTableData &copy, int first, int last) const;
    // HTML of lines first to last - 1; negative first means 0, negative last every line.
    QString toHtml(int first, int last) const;
    // Sets every line's height from a document laid out from toHtml(-1, -1).
    void measureRows(QTextDocument *document);
    // Appends bands of whole lines of the rendered table, width wide and at most pageHeight high
    // unless a single line is taller.
    void splitPages(QList<QRect> *pages, int width, int pageHeight) const;

    // The largest block an import offers and builds: a sign scrolls a table of a few hundred lines
    // at most, and a sheet claiming a million rows must not make a million lines.
    static constexpr int maxImportRows = 1000;
    static constexpr int maxImportColumns = 100;

    // Reads the workbook at path with all its sheets, from any thread: the slow half of an import
    // (an office suite's conversion of a .xls may take up to two minutes), which the table region
    // runs on a worker. A set abandoned stops a conversion under way.
    static std::shared_ptr<CLedExcelRead> readExcel(const QString &path, const std::atomic<bool> *abandoned = nullptr);
    // The other half, on the window's thread: asks the operator for a worksheet of the workbook
    // read and the block to take. Imported means a block was chosen, in choice; it is not taken
    // yet (buildExcelBlock, then takeBlock). On any other result choice is left empty; lastError()
    // tells why an Unreadable workbook failed. The event loop runs under the chooser: wanted, when
    // given, is asked once it closes, and false (the import given up, or the table's owner gone)
    // gives NoSheet without touching the table.
    quint8 chooseExcelBlock(CLedExcelRead &read, CLedSheetChoice *choice, const std::function<bool()> &wanted = nullptr);
    // The lines of rows x columns cells from the top-left of the sheet's used range, at most
    // maxImportRows x maxImportColumns, with the table's head and the border they go with. Runs on
    // any thread, touching no table: the sheet must be used by no other thread meanwhile (its merged
    // areas are swept row by row). A set abandoned stops the build, which then gives nothing.
    static std::unique_ptr<CLedTableBlock> buildExcelBlock(const CXlsxSheet *sheet, int rows, int columns,
                                                           const std::atomic<bool> *abandoned = nullptr);
    // Puts the block's lines, head and border in place of this table's at once; the lines replaced
    // come back in a block of their own, to be freed wherever it suits (a large table's take tens
    // of milliseconds). The block given is left empty.
    std::unique_ptr<CLedTableBlock> takeBlock(CLedTableBlock &block);
    // Both at once, on the calling thread.
    void loadExcelSheet(const CXlsxSheet *sheet, int rows, int columns);
    QString lastError() const { return m_LastError; }

    int borderWeight() const;

    QString TableHead;
    QList<CLedTableLine *> *LineList;
    quint8 BorderWeight = 0;
    int BorderColor = 0;
    CLedTableFormat *TableFormat;

private:
    QString m_LastError;
};

#endif // CLEDTABLEDATA_H
