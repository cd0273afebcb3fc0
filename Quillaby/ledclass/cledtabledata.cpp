/*
 * Builds a table of lines and cells from a workbook sheet, writes it as HTML, and turns the
 * laid-out result into page rectangles. An import runs readExcel, chooseExcelBlock,
 * buildExcelBlock and takeBlock in that order, and the table's own lines are replaced only in the
 * last step. For display, toHtml comes first, then measureRows takes line heights from the
 * document made from that HTML, and splitPages uses those heights. TableFormat is shared by these
 * display steps: where one of its checked flags is set, its value wins over the one stored in the
 * cell or table.
 */
#include "cledtabledata.h"
#include "language.h"

#include "cdlgtableinfo.h"
#include "cxlsxworkbook.h"
#include "promptbox.h"

#include <QDebug>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>

#include <memory>
#include <utility>

// The %1 marker stays open for the column count and the table attributes, and %2 marks where the
// rows go. Both are filled by replaceMarker and not by QString::arg, so text can be put in one
// marker at a time.
const QString gTableHeadTemplate =
    QStringLiteral("<html><body><table cellspacing=0 cellpadding=0 cols=%1>%2</table></body></html>");
const QString gTableBorderHtml = QStringLiteral(" border=%1 style='border-color:%2'");

namespace {

// The attribute marker %4 stands in front of the text marker %3. loadExcel fills spans and text
// once, while %4 stays open until toHtml.
const QString cellTemplate = QStringLiteral("<td colspan=%1 rowspan=%2%4>%3</td>");

// Replaces the first occurrence of marker only: the templates hold each marker once, in front of
// any text filled in later, so nothing that merely looks like a marker is touched.
QString replaceMarker(const QString &text, const QString &marker, const QString &value)
{
    QString out = text;
    const int at = out.indexOf(marker);
    if (at >= 0)
        out.replace(at, marker.size(), value);
    return out;
}

} // namespace

// Any value other than left or right, an unset alignment included, comes out as center.
QString alignHToHtml(int align)
{
    if (align == XlAlignLeft)
        return QStringLiteral("left");
    if (align == XlAlignRight)
        return QStringLiteral("right");
    return QStringLiteral("center");
}

QString alignVToHtml(int align)
{
    if (align == XlAlignTop)
        return QStringLiteral("top");
    if (align == XlAlignBottom)
        return QStringLiteral("bottom");
    return QStringLiteral("middle");
}

// Index 1 and everything above 2 mean center. A negative index converted to unsigned becomes a
// huge number and so lands on center too.
int alignHFromIndex(unsigned index)
{
    switch (index) {
    case 0: return XlAlignLeft;
    case 2: return XlAlignRight;
    default: return XlAlignCenter;
    }
}

int alignVFromIndex(unsigned index)
{
    switch (index) {
    case 0: return XlAlignTop;
    case 2: return XlAlignBottom;
    default: return XlAlignCenter;
    }
}

// One test serves both axes, since right and bottom each stand for the far end.
bool isAlignEnd(int align)
{
    return align == XlAlignRight || align == XlAlignBottom;
}

// Takes the bytes of value from the lowest up, two upper-case digits each. With append the lowest
// byte comes first, otherwise last: 255 with count 3 gives FF0000 when appending and 0000FF when
// prepending.
QString colorBytesToHex(int value, int count, bool append)
{
    QString text;
    for (int n = 0; n < count; ++n) {
        const QString byte = QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        if (append)
            text += byte;
        else
            text.prepend(byte);
        value >>= 8;
    }
    return text;
}

// Colours are held with red in the lowest byte, while HTML wants red first, hence the appending
// order: 255 becomes #FF0000.
QString colorToHtml(int color)
{
    return QLatin1Char('#') + colorBytesToHex(color, 3, true);
}

// The style is a set of bits, 1 for bold, 2 for italic and 4 for underline, so 5 gives bold and
// underlined. loadExcel builds the same bits.
QString fontStyleToCss(quint8 style)
{
    QString css;
    if (style & 1)
        css += QStringLiteral("font-weight:bold;");
    if (style & 2)
        css += QStringLiteral("font-style:italic;");
    if (style & 4)
        css += QStringLiteral("text-decoration:underline;");
    return css;
}

QString escapeCellText(const QString &text)
{
    // HTML escaping has to come first, or the ampersand of the percent entity would itself be
    // escaped and the entity would show as text. Turning percent signs into entities keeps a cell
    // text such as %4 from being taken for a marker.
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('%'), QLatin1String("&#37;"));
    return out;
}

// ---- cells and lines ---------------------------------------------------------------------------

CLedTableCell::CLedTableCell()
{
    reset();
}

CLedTableCell::~CLedTableCell() = default;

// Puts back the template with its four markers open. A cell must be in this state before
// loadExcel: with the markers already filled, a second load would change the fields but leave the
// old spans and text in Cell.
void CLedTableCell::reset()
{
    Font_family = QStringLiteral("Tahoma");
    Font_size = 16;
    Font_color = 0;
    Font_style = 0;
    Cell = cellTemplate;
    Width = 0;
    Height = 0;
    AlignH = XlAlignUnset;
    AlignV = XlAlignUnset;
    BgColor = 0xFFFFFF;
    Value.clear();
}

// Picks each property from the format when its flag is checked and from the cell otherwise. The
// format pointer is used without a test, so it must not be null.
QString CLedTableCell::toHtml(const CLedTableFormat *f) const
{
    QString attributes;
    attributes += QStringLiteral(" align=") + alignHToHtml(f->FCellAlignH_Checked ? f->FCellAlignH : AlignH);
    attributes += QStringLiteral(" valign=") + alignVToHtml(f->FCellAlignV_Checked ? f->FCellAlignV : AlignV);
    attributes += QStringLiteral(" width=") + QString::number(f->FCellWidth_Checked ? f->FCellWidth : Width);
    // A checked background is written once on the table tag by CLedTableData::toHtml, so the cell
    // adds its own colour only when that flag is off.
    if (!f->FBgColor_Checked)
        attributes += QStringLiteral(" bgColor=") + colorToHtml(BgColor);
    QString style;
    style += QStringLiteral("font-size:") + QString::number(f->FFontSize_Checked ? f->FFontSize : Font_size)
        + QStringLiteral("px;");
    style += QStringLiteral("font-family:") + (f->FFontFamily_Checked ? f->FFontFamily : Font_family)
        + QLatin1Char(';');
    style += QStringLiteral("color:") + colorToHtml(f->FFontColor_Checked ? f->FFontColor : Font_color)
        + QLatin1Char(';');
    style += fontStyleToCss(f->FFontStyle_Checked ? f->FFontStyle : Font_style);
    attributes += QStringLiteral(" style='") + style + QLatin1Char('\'');
    // The attributes go into a copy, and Cell keeps its open marker, so the same cell can be
    // written again after the format has changed.
    return replaceMarker(Cell, QStringLiteral("%4"), attributes);
}

// Copies the look and the text of one sheet cell and fills the span and text markers. The row and
// column are the sheet's own numbers, not positions within the imported block.
void CLedTableCell::loadExcel(const CXlsxSheet *sheet, int row, int column, int columnSpan, int rowSpan)
{
    const CXlsxCellInfo info = sheet->cell(row, column);
    Cell = replaceMarker(Cell, QStringLiteral("%1"), QString::number(columnSpan));
    Cell = replaceMarker(Cell, QStringLiteral("%2"), QString::number(rowSpan));
    AlignH = info.horizontalAlignment;
    AlignV = info.verticalAlignment;
    Width = info.width;
    Height = info.height;
    BgColor = info.interiorColor;
    Font_size = info.fontSize;
    Font_color = info.fontColor;
    Font_family = info.fontName;
    Font_style = 0;
    if (info.bold)
        Font_style += 1;
    if (info.italic)
        Font_style += 2;
    // Single, double and the accounting styles alike: the table knows one underline.
    if (info.underline != XlUnderlineNone && info.underline != 0)
        Font_style += 4;
    // Value keeps the text as read, while the markup in Cell gets the escaped form.
    Value = info.value;
    Cell = replaceMarker(Cell, QStringLiteral("%3"), escapeCellText(info.value));
}

CLedTableLine::CLedTableLine()
    : CellInfo(new QList<CLedTableCell *>)
{
}

// Frees the list but not the cells in it. Whoever drops a line calls clearCells first, as
// clearLines and the destructor of CLedTableBlock do.
CLedTableLine::~CLedTableLine()
{
    delete CellInfo;
}

void CLedTableLine::clearCells()
{
    while (!CellInfo->isEmpty())
        delete CellInfo->takeFirst();
}

// Takes a copy of the heights and cells that matches can compare with later. The cells of all
// lines lie in one flat list, and m_cellCounts tells where each line ends. Only lines are
// recorded, not the table's head, border or format.
CLedTableLinesStamp::CLedTableLinesStamp(const QList<CLedTableLine *> &lines)
{
    int cells = 0;
    for (const CLedTableLine *line : lines)
        cells += line->CellInfo->size();
    m_heights.reserve(lines.size());
    m_cellCounts.reserve(lines.size());
    m_cells.reserve(cells);
    for (const CLedTableLine *line : lines) {
        m_heights.append(line->LineHeight);
        m_cellCounts.append(line->CellInfo->size());
        for (const CLedTableCell *cell : *line->CellInfo) {
            // A null cell has nothing to copy, so the partial snapshot is thrown away and the
            // statement that marks it valid is not reached.
            if (!cell) {
                *this = CLedTableLinesStamp();
                return;
            }
            m_cells.append(*cell);
        }
    }
    m_valid = true;
}

namespace {

// Texts still sharing their characters are the same without reading them.
bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

// Compares line by line and stops at the first difference. The cell count of a line is checked
// before its cells are visited, which keeps the running index at inside the flat list. Numbers are
// compared before texts, as they cost less.
bool CLedTableLinesStamp::matches(const QList<CLedTableLine *> &lines) const
{
    if (!m_valid || lines.size() != m_heights.size())
        return false;
    int at = 0;
    for (int n = 0; n < lines.size(); ++n) {
        const CLedTableLine *line = lines.at(n);
        const QList<CLedTableCell *> &cells = *line->CellInfo;
        if (line->LineHeight != m_heights.at(n) || cells.size() != m_cellCounts.at(n))
            return false;
        for (const CLedTableCell *cell : cells) {
            const CLedTableCell &was = m_cells.at(at++);
            if (!cell || cell->AlignH != was.AlignH || cell->AlignV != was.AlignV || cell->BgColor != was.BgColor
                || cell->Font_color != was.Font_color || cell->Font_size != was.Font_size
                || cell->Font_style != was.Font_style || cell->Height != was.Height || cell->Width != was.Width
                || !sameText(cell->Value, was.Value) || !sameText(cell->Cell, was.Cell)
                || !sameText(cell->Font_family, was.Font_family))
                return false;
        }
    }
    return true;
}

// Replaces the recorded heights without copying the cells again, so a stamp can follow newly
// measured lines. A list of another length cannot belong to the same lines, and the stamp is then
// dropped.
void CLedTableLinesStamp::setHeights(const QVector<int> &heights)
{
    if (heights.size() != m_heights.size())
        *this = CLedTableLinesStamp();
    else
        m_heights = heights;
}

// ---- the table ---------------------------------------------------------------------------------

CLedTableData::CLedTableData()
    : LineList(new QList<CLedTableLine *>)
    , TableFormat(new CLedTableFormat)
{
    // reset writes through TableFormat and empties LineList, so both have to exist before this
    // call.
    reset();
}

CLedTableData::~CLedTableData()
{
    // The lines are freed while the list still holds them, since deleting the list alone would
    // leave lines and cells behind.
    clearLines();
    delete LineList;
    delete TableFormat;
}

// Sets the format defaults, restores the head template and frees all lines. With these values the
// table shows border colour 255 as #FF0000 and background 0 as #000000. m_LastError is left as it
// was.
void CLedTableData::reset()
{
    CLedTableFormat &f = *TableFormat;
    f.FBorderWeight_Checked = true;
    f.FBorderWeight = 1;
    f.FBorderColor_Checked = true;
    f.FBorderColor = 255;
    f.FCellWidth_Checked = true;
    f.FCellWidth = 100;
    f.FCellHeight_Checked = true;
    f.FCellHeight = 20;
    f.FCellAlignH_Checked = false;
    f.FCellAlignH = XlAlignUnset;
    f.FCellAlignV_Checked = false;
    f.FCellAlignV = XlAlignUnset;
    f.FBgColor_Checked = true;
    f.FBgColor = 0;
    f.FFontFamily_Checked = false;
    f.FFontFamily = QStringLiteral("Tahoma");
    f.FFontSize_Checked = true;
    f.FFontSize = 16;
    f.FFontColor_Checked = true;
    f.FFontColor = 255;
    f.FFontStyle_Checked = false;
    f.FFontStyle = 0;
    BorderWeight = 0;
    BorderColor = 0;
    TableHead = gTableHeadTemplate;
    clearLines();
}

void CLedTableData::clearLines()
{
    while (!LineList->isEmpty()) {
        CLedTableLine *line = LineList->takeFirst();
        // The cells go first because deleting a line does not free them.
        line->clearCells();
        delete line;
    }
}

// Makes a deep copy: the new table owns its own lines and cells, so either one can be changed or
// freed without touching the other.
std::unique_ptr<CLedTableData> CLedTableData::clone() const
{
    std::unique_ptr<CLedTableData> copy = cloneWithoutLines();
    copyLines(*copy, 0, LineList->size());
    return copy;
}

// Copies everything but the lines, and reserves room for them so that copyLines can add them in
// one or several ranges.
std::unique_ptr<CLedTableData> CLedTableData::cloneWithoutLines() const
{
    std::unique_ptr<CLedTableData> copy(new CLedTableData);
    copy->TableHead = TableHead;
    copy->BorderWeight = BorderWeight;
    copy->BorderColor = BorderColor;
    *copy->TableFormat = *TableFormat;
    copy->m_LastError = m_LastError;
    copy->LineList->reserve(LineList->size());
    return copy;
}

// Appends copies of the lines from first up to but not including last, with both ends cut to what
// exists. With 3 lines, the range 2 to 10 copies just the line at index 2. Since copies go to the
// end, several ranges must be given in ascending order to keep the line order.
void CLedTableData::copyLines(CLedTableData &copy, int first, int last) const
{
    last = qMin(last, LineList->size());
    for (int n = qMax(first, 0); n < last; ++n) {
        const CLedTableLine *line = LineList->at(n);
        auto *l = new CLedTableLine;
        l->LineHeight = line->LineHeight;
        l->CellInfo->reserve(line->CellInfo->size());
        for (const CLedTableCell *cell : *line->CellInfo)
            l->CellInfo->append(cell ? new CLedTableCell(*cell) : nullptr);
        copy.LineList->append(l);
    }
}

int CLedTableData::borderWeight() const
{
    return TableFormat->FBorderWeight_Checked ? TableFormat->FBorderWeight : BorderWeight;
}

// Writes the lines from first up to but not including last; a negative last means through the end.
// With 10 lines, 4 and -1 give the rows at index 4 to 9. Null cells are left out.
QString CLedTableData::toHtml(int first, int last) const
{
    const CLedTableFormat *f = TableFormat;
    QString attributes = gTableBorderHtml;
    attributes = replaceMarker(attributes, QStringLiteral("%1"), QString::number(borderWeight()));
    attributes = replaceMarker(attributes, QStringLiteral("%2"),
                               colorToHtml(f->FBorderColor_Checked ? f->FBorderColor : BorderColor));
    if (f->FBgColor_Checked)
        attributes.prepend(QStringLiteral(" bgColor=") + colorToHtml(f->FBgColor));
    // The border markers were filled above, before the attributes enter the head; a %2 left in
    // them would be found ahead of the rows marker. After an import of 5 columns the head holds
    // cols=5%1, which with the default format becomes cols=5 bgColor=#000000 border=1, followed by
    // the border style.
    const QString html = replaceMarker(TableHead, QStringLiteral("%1"), attributes);
    const int at = html.indexOf(QStringLiteral("%2"));
    if (at < 0)
        return html;

    first = qMax(first, 0);
    if (last < 0 || last > LineList->size())
        last = LineList->size();
    // The rows go straight into the text in place of the marker: a large table's HTML is made
    // once, not once as rows and again around them.
    QString out = html.left(at);
    for (int i = first; i < last; ++i) {
        out += QStringLiteral("<tr>");
        for (const CLedTableCell *cell : *LineList->at(i)->CellInfo) {
            if (cell)
                out += cell->toHtml(f);
        }
        out += QStringLiteral("</tr>");
    }
    // Skips the two characters of the marker itself and adds the closing tags.
    out += html.midRef(at + 2);
    return out;
}

// Finds each line's height from the laid-out text blocks of its cells. Blocks carry no row number
// here, so a new line is assumed when the summed cell widths no longer fit the document width. The
// document should therefore hold this table's HTML with all its lines.
void CLedTableData::measureRows(QTextDocument *document)
{
    if (LineList->isEmpty() || !document)
        return;
    // Heights are cleared first because below they only grow to the tallest cell, and a line that
    // is not reached keeps 0.
    for (CLedTableLine *line : *LineList)
        line->LineHeight = 0;
    const int b2 = 2 * borderWeight();
    const qreal W = document->size().width();

    // The document holds one block in front of the table, the cells' blocks line by line, and
    // one block behind the table, which is never measured.
    QTextBlock block = document->firstBlock();
    if (!block.isValid())
        return;
    block = block.next();
    if (!block.isValid())
        return;
    QTextBlock next = block.next();
    int i = 0;
    CLedTableLine *line = LineList->first();
    int s = 0;
    const int limit = int(W - 8 - b2);
    while (next != document->end()) {
        const QRectF r = block.layout() ? block.layout()->boundingRect() : QRectF();
        const int f = int(r.width() + b2);
        s += f;
        // With a document width of 310 and a border of 1, b2 is 2 and limit is 300. Blocks 98 wide
        // count as 100 each, so three reach exactly 300 and stay on the line, and the fourth
        // starts the next one with s back at 100.
        if (limit < s) {
            ++i;
            // More rows in the document than lines in the table end the measuring; the heights
            // found so far stay.
            if (i >= LineList->size())
                return;
            line = LineList->at(i);
            line->LineHeight = int(r.height());
            s = f;
        } else if (!(line->LineHeight > r.height())) {
            line->LineHeight = int(r.height());
        }
        block = next;
        if (!block.isValid())
            return;
        next = block.next();
    }
}

void CLedTableData::splitPages(QList<QRect> *pages, int width, int pageHeight) const
{
    if (!pages || LineList->isEmpty())
        return;
    const int b2 = 2 * borderWeight();
    int top = 0;
    int a = 0;
    for (const CLedTableLine *line : *LineList) {
        const int f = line->LineHeight + b2;
        if (a + f + b2 == pageHeight) {
            pages->append(QRect(0, top, width, pageHeight));
            top += a + f;
            a = 0;
        } else if (a + f + b2 > pageHeight) {
            // A line that does not fit moves to the next page. The new page starts at top plus a,
            // not past b2, so the closing border of one page is also the opening border of the
            // next.
            if (a != 0) {
                pages->append(QRect(0, top, width, a + b2));
                top += a;
                a = f;
            } else {
                // A line too tall for an empty page is never cut; it gets a page of its own that
                // is higher than pageHeight.
                pages->append(QRect(0, top, width, f + b2));
                top += f;
                a = 0;
            }
        } else {
            a += f;
        }
    }
    // The last page is still open here unless a line has just closed it, in which case a is 0 and
    // no empty page is added.
    if (a > 0)
        pages->append(QRect(0, top, width, a + b2));
}

// ---- import ------------------------------------------------------------------------------------

int borderWidthFromWeight(int weight)
{
    // Unknown weights give a thin border. Only XlBorderNone gives 0, which buildExcelBlock takes
    // as a sign to go on looking at further cells.
    switch (weight) {
    case XlBorderNone: return 0;
    case XlHairline: return 1;
    case XlThin: return 1;
    case XlMedium: return 2;
    case XlThick: return 3;
    default: return 1;
    }
}

// Chooses the most specific reason: the kind of file first, then a size refusal, then the reader's
// own words. A negative refusal size means no size was refused. An empty part stands for the
// workbook file, an asterisk for everything it unpacks to, and any other text for a single part.
QString workbookFailureText(const QString &readerWords, FileKind kind, const CSizeRefusal &refusal)
{
    if (kind != FileKind::Regular)
        return fileKindReason(kind);
    if (refusal.size < 0)
        return readerWords;
    if (refusal.part.isEmpty())
        return langText(QStringLiteral("WorkbookTooLarge"), QStringLiteral("the workbook is %1, more than the %2 a table is read from"))
            .arg(exactSizeText(refusal.size), exactSizeText(refusal.limit));
    if (refusal.part == QLatin1String("*"))
        return langText(QStringLiteral("WorkbookUnpacksTooLarge"),
                        QStringLiteral("the workbook unpacks to %1 and more, more than the %2 a table is read from"))
            .arg(exactSizeText(refusal.size), exactSizeText(refusal.limit));
    return langText(QStringLiteral("WorkbookPartTooLarge"),
                    QStringLiteral("the part %1 of the workbook unpacks to %2, more than the %3 a part may have"))
        .arg(printableName(refusal.part), exactSizeText(refusal.size), exactSizeText(refusal.limit));
}

CLedExcelRead::CLedExcelRead() = default;

CLedExcelRead::~CLedExcelRead()
{
    qDeleteAll(sheets);
}

// Opens the workbook and collects the sheet sizes into a result of its own, without touching the
// table's lines or format. The outcome is in result, and chooseExcelBlock turns the stored details
// into a message.
std::shared_ptr<CLedExcelRead> CLedTableData::readExcel(const QString &path, const std::atomic<bool> *abandoned)
{
    auto read = std::make_shared<CLedExcelRead>();
    read->workbook = std::make_unique<CXlsxWorkbook>();
    CXlsxWorkbook &workbook = *read->workbook;
    // A folder, a pipe, a device or a loop of links is said as what it is, not as a damaged workbook.
    read->kind = fileKindOf(path);
    // A missing file goes on to open and fails there; its message still comes from kind, which
    // workbookFailureText looks at first.
    if (read->kind != FileKind::Regular && read->kind != FileKind::Missing) {
        read->result = Unreadable;
        return read;
    }
    const CXlsxWorkbook::OpenResult opened = workbook.open(path, abandoned);
    if (opened == CXlsxWorkbook::NoReader) {
        read->error = workbook.errorString();
        read->result = NoReader;
        return read;
    }
    if (opened != CXlsxWorkbook::Opened) {
        read->error = workbook.errorString();
        read->refusal = workbook.sizeRefusal();
        read->result = Unreadable;
        qDebug() << "readExcel:" << path << read->error;
        return read;
    }

    int readable = 0;
    QString firstError;
    for (int i = 1; i <= workbook.sheetCount(); ++i) {
        const CXlsxSheet *sheet = workbook.sheet(i);
        // An unreadable sheet gets an entry too, so that a position in sheets is always the sheet
        // number minus one, as chooseExcelBlock relies on.
        auto *info = new CLedSheetInfo;
        info->name = workbook.sheetName(i);
        if (sheet) {
            info->sheetRows = sheet->usedRowCount();
            info->sheetColumns = sheet->usedColumnCount();
            // The full size is kept beside the capped one, so it stays known how much of a large
            // sheet an import leaves out.
            info->usedRows = qMin(info->sheetRows, int(maxImportRows));
            info->usedColumns = qMin(info->sheetColumns, int(maxImportColumns));
            ++readable;
        } else if (firstError.isEmpty()) {
            // Only the first failure is kept, together with its size refusal, so that words and
            // numbers describe the same sheet.
            firstError = workbook.errorString();
            read->refusal = workbook.sizeRefusal();
        }
        read->sheets.append(info);
    }
    // When no sheet can be read there is nothing to choose: say why at once.
    if (readable == 0 && !firstError.isEmpty()) {
        read->error = firstError;
        read->result = Unreadable;
        qDebug() << "readExcel:" << path << read->error;
    }
    return read;
}

// Lets the user pick a sheet and its extent, and fills choice only when the return is Imported.
// NoSheet means nothing was taken, and a failed read returns its own code without showing the
// dialog. The chosen sheet pointer comes from read.workbook, so read has to be kept while it is
// used.
quint8 CLedTableData::chooseExcelBlock(CLedExcelRead &read, CLedSheetChoice *choice, const std::function<bool()> &wanted)
{
    *choice = CLedSheetChoice();
    m_LastError = workbookFailureText(read.error, read.kind, read.refusal);
    if (read.result != Imported)
        return read.result;

    auto *dialog = new CDlgTableInfo(nullptr);
    dialog->loadLanguage();
    dialog->setSheets(read.sheets);
    const int result = promptDialog(dialog);
    // Asked before this table is touched again: it may be freed by now.
    if (wanted && !wanted()) {
        dialog->deleteLater();
        return NoSheet;
    }
    // This stays the answer when the dialog is left without OK, or when the sheet is absent and
    // the workbook gives no error.
    quint8 code = NoSheet;
    // Leaving the dialog any other way than by OK takes nothing.
    if (result == 1 && dialog->sheetIndex >= 0) {
        const CXlsxSheet *sheet = read.workbook->sheet(dialog->sheetIndex + 1);
        if (sheet) {
            choice->sheet = sheet;
            choice->rows = dialog->rowCount;
            choice->columns = dialog->colCount;
            // value gives null for a position outside the list, and the chosen extent then stands
            // in for the sheet size.
            const CLedSheetInfo *info = read.sheets.value(dialog->sheetIndex);
            choice->sheetRows = info ? qMax(info->sheetRows, info->usedRows) : choice->rows;
            choice->sheetColumns = info ? qMax(info->sheetColumns, info->usedColumns) : choice->columns;
            code = Imported;
        } else if (!read.workbook->errorString().isEmpty()) {
            m_LastError = workbookFailureText(read.workbook->errorString(), FileKind::Regular,
                                              read.workbook->sizeRefusal());
            code = Unreadable;
        }
    }
    dialog->deleteLater();
    return code;
}

// The block owns its lines until they are swapped out; after take or takeBlock the list is empty
// and nothing is freed twice.
CLedTableBlock::~CLedTableBlock()
{
    for (CLedTableLine *line : qAsConst(lines)) {
        line->clearCells();
        delete line;
    }
}

// Moves the contents into a new block and leaves this one empty but usable.
std::unique_ptr<CLedTableBlock> CLedTableBlock::take()
{
    auto out = std::make_unique<CLedTableBlock>();
    out->TableHead = std::exchange(TableHead, QString());
    out->BorderWeight = std::exchange(BorderWeight, quint8(0));
    out->BorderColor = std::exchange(BorderColor, 0);
    out->lines.swap(lines);
    return out;
}

// Builds a complete block from the top left of the used range without changing the table. If
// abandoned becomes true between rows, the result is null.
std::unique_ptr<CLedTableBlock> CLedTableData::buildExcelBlock(const CXlsxSheet *sheet, int rows, int columns,
                                                               const std::atomic<bool> *abandoned)
{
    auto block = std::make_unique<CLedTableBlock>();
    const int r0 = sheet->usedRow();
    const int c0 = sheet->usedColumn();
    // Never past the block an import builds, nor past the format's last row and column.
    rows = qBound(0, rows, qMin(int(maxImportRows), CXlsxLimits::maxRow - r0 + 1));
    columns = qBound(0, columns, qMin(int(maxImportColumns), CXlsxLimits::maxColumn - c0 + 1));
    // The count is followed by a fresh %1, because toHtml still needs a place for the table
    // attributes: 5 columns give cols=5%1.
    block->TableHead = replaceMarker(gTableHeadTemplate, QStringLiteral("%1"),
                                     QString::number(columns) + QStringLiteral("%1"));
    block->lines.reserve(rows);

    // Each merged area is spanned from its own first cell and its extent; the cells it covers
    // are left out of their lines.
    for (int r = r0; r < r0 + rows; ++r) {
        if (abandoned && abandoned->load())
            return nullptr;
        auto *line = new CLedTableLine;
        // Appended before it is filled, so the block's destructor frees the unfinished lines on an
        // early return.
        block->lines.append(line);
        line->CellInfo->reserve(columns);
        for (int c = c0; c < c0 + columns; ++c) {
            int columnSpan = 1;
            int rowSpan = 1;
            const QRect area = sheet->mergedArea(r, c);
            if (!area.isNull()) {
                // A merged area lies inside the used range, so its first cell is in the block.
                if (area.top() != r || area.left() != c)
                    continue;
                // QRect's right and bottom are inclusive, and the span is cut at the block's edge.
                // An area over columns 2 to 4 in a block ending at column 3 spans 3 - 2 + 1 = 2
                // columns.
                columnSpan = qMin(area.right(), c0 + columns - 1) - c + 1;
                rowSpan = qMin(area.bottom(), r0 + rows - 1) - r + 1;
            }
            // The table has one border for all cells, taken from the first cell that has one, row
            // by row. Cells covered by a merged area are skipped before they get here.
            if (block->BorderWeight == 0) {
                int weight = 0;
                int colour = 0;
                sheet->border(r, c, &weight, &colour);
                block->BorderWeight = quint8(borderWidthFromWeight(weight));
                if (block->BorderWeight != 0)
                    block->BorderColor = colour;
            }
            auto *cell = new CLedTableCell;
            cell->loadExcel(sheet, r, c, columnSpan, rowSpan);
            line->CellInfo->append(cell);
        }
    }
    return block;
}

// Swaps the block's contents with the table's, leaving block empty, and returns the old contents.
// The caller can hand those back through another takeBlock to restore them, or let them go.
// TableFormat is not part of the exchange.
std::unique_ptr<CLedTableBlock> CLedTableData::takeBlock(CLedTableBlock &block)
{
    auto replaced = std::make_unique<CLedTableBlock>();
    replaced->TableHead = std::exchange(TableHead, std::exchange(block.TableHead, QString()));
    replaced->BorderWeight = std::exchange(BorderWeight, std::exchange(block.BorderWeight, quint8(0)));
    replaced->BorderColor = std::exchange(BorderColor, std::exchange(block.BorderColor, 0));
    replaced->lines.swap(*LineList);
    LineList->swap(block.lines);
    return replaced;
}

void CLedTableData::loadExcelSheet(const CXlsxSheet *sheet, int rows, int columns)
{
    // The old contents returned by takeBlock are not kept, so the previous lines are freed at the
    // end of this statement.
    takeBlock(*buildExcelBlock(sheet, rows, columns));
}
