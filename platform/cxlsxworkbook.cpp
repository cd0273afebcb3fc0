#include "cxlsxworkbook.h"

#include "czipreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>

namespace {

// The office theme's colours by the index the style sheet uses (light 1, dark 1, light 2, dark 2,
// six accents, the two link colours), as 0xRRGGBB.
const quint32 themeColours[] = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
                                0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};
// The first colours of the legacy indexed palette, 0xRRGGBB.
const quint32 indexedColours[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                  0xFF00FF, 0x00FFFF};

int toBgr(quint32 rgb)
{
    return int(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

int channelTint(int c, double tint)
{
    return tint < 0 ? int(c * (1.0 + tint) + 0.5) : int(c + (255 - c) * tint + 0.5);
}

// A <color> element as 0x00BBGGRR; fallback when it names nothing usable.
int readColour(const QXmlStreamAttributes &a, int fallback)
{
    quint32 rgb = 0;
    if (a.hasAttribute(QLatin1String("rgb"))) {
        bool ok = false;
        rgb = a.value(QLatin1String("rgb")).toUInt(&ok, 16) & 0xFFFFFF;
        if (!ok)
            return fallback;
    } else if (a.hasAttribute(QLatin1String("theme"))) {
        const int t = a.value(QLatin1String("theme")).toInt();
        if (t < 0 || t >= int(sizeof themeColours / sizeof *themeColours))
            return fallback;
        rgb = themeColours[t];
    } else if (a.hasAttribute(QLatin1String("indexed"))) {
        const int i = a.value(QLatin1String("indexed")).toInt();
        if (i >= 0 && i < 16)
            rgb = indexedColours[i % 8];
        else if (i == 65)
            rgb = 0xFFFFFF;
        else
            return fallback;
    } else {
        return fallback;
    }
    if (a.hasAttribute(QLatin1String("tint"))) {
        const double tint = qBound(-1.0, a.value(QLatin1String("tint")).toDouble(), 1.0);
        const int r = channelTint((rgb >> 16) & 0xFF, tint);
        const int g = channelTint((rgb >> 8) & 0xFF, tint);
        const int b = channelTint(rgb & 0xFF, tint);
        rgb = quint32((r << 16) | (g << 8) | b);
    }
    return toBgr(rgb);
}

bool readFlag(const QXmlStreamAttributes &a)
{
    const QStringRef v = a.value(QLatin1String("val"));
    return v.isEmpty() || (v != QLatin1String("0") && v != QLatin1String("false"));
}

int underlineConstant(const QXmlStreamAttributes &a)
{
    const QStringRef v = a.value(QLatin1String("val"));
    if (v.isEmpty() || v == QLatin1String("single"))
        return XlUnderlineSingle;
    if (v == QLatin1String("double"))
        return XlUnderlineDouble;
    if (v == QLatin1String("singleAccounting"))
        return XlUnderlineSingleAccounting;
    if (v == QLatin1String("doubleAccounting"))
        return XlUnderlineDoubleAccounting;
    return XlUnderlineNone;
}

int borderWeightOf(const QStringRef &style)
{
    if (style.isEmpty() || style == QLatin1String("none"))
        return XlBorderNone;
    if (style == QLatin1String("hair"))
        return XlHairline;
    if (style == QLatin1String("medium") || style == QLatin1String("mediumDashed")
        || style == QLatin1String("mediumDashDot") || style == QLatin1String("mediumDashDotDot")
        || style == QLatin1String("slantDashDot"))
        return XlMedium;
    if (style == QLatin1String("thick") || style == QLatin1String("double"))
        return XlThick;
    return XlThin;
}

int weightRank(int weight)
{
    switch (weight) {
    case XlHairline: return 1;
    case XlThin: return 2;
    case XlMedium: return 3;
    case XlThick: return 4;
    default: return 0;
    }
}

int horizontalConstant(const QStringRef &v)
{
    if (v == QLatin1String("left"))
        return XlHAlignLeft;
    if (v == QLatin1String("center"))
        return XlHAlignCenter;
    if (v == QLatin1String("right"))
        return XlHAlignRight;
    if (v == QLatin1String("justify"))
        return XlHAlignJustify;
    if (v == QLatin1String("distributed"))
        return XlHAlignDistributed;
    if (v == QLatin1String("fill"))
        return XlHAlignFill;
    if (v == QLatin1String("centerContinuous"))
        return XlHAlignCenterAcrossSelection;
    return XlGeneral;
}

int verticalConstant(const QStringRef &v)
{
    if (v == QLatin1String("top"))
        return XlVAlignTop;
    if (v == QLatin1String("center"))
        return XlVAlignCenter;
    if (v == QLatin1String("justify"))
        return XlVAlignJustify;
    if (v == QLatin1String("distributed"))
        return XlVAlignDistributed;
    return XlVAlignBottom;
}

// "AB12" into row 12, column 28; false when it is no cell reference.
bool parseReference(const QStringRef &ref, int *row, int *column)
{
    int i = 0;
    int c = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (i == 0 || !ok || r < 1 || r > 1048576)
        return false;
    *row = r;
    *column = c;
    return true;
}

QString resolveTarget(const QString &base, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    return QDir::cleanPath(base + QLatin1Char('/') + target);
}

} // namespace

struct CXlsxFont
{
    QString name = QStringLiteral("Calibri");
    double size = 11;
    int colour = 0;
    bool bold = false;
    bool italic = false;
    int underline = XlUnderlineNone;
};

struct CXlsxBorder
{
    int weight = XlBorderNone;
    int colour = 0;
};

struct CXlsxFormat
{
    int font = 0;
    int fill = 0;
    int border = 0;
    int horizontal = XlGeneral;
    int vertical = XlVAlignBottom;
};

struct CXlsxStyles
{
    QVector<CXlsxFont> fonts;
    QVector<int> fills;
    QVector<CXlsxBorder> borders;
    QVector<CXlsxFormat> formats;
};

struct CXlsxWorkbook::Private
{
    CZipReader zip;
    CXlsxStyles styles;
    QStringList sharedStrings;
    QStringList sheetParts;
    QHash<int, std::shared_ptr<CXlsxSheet>> sheets;
    QString convertedPath;
};

// ---- the sheet ---------------------------------------------------------------------------------

int CXlsxSheet::styleOf(int row, int column) const
{
    const auto it = m_Cells.constFind(key(row, column));
    if (it != m_Cells.constEnd())
        return it->style;
    if (m_RowStyles.contains(row))
        return m_RowStyles.value(row);
    return m_ColumnStyles.value(column, 0);
}

QRect CXlsxSheet::mergedArea(int row, int column) const
{
    for (const QRect &area : m_Merges) {
        if (area.contains(column, row))
            return area;
    }
    return QRect();
}

CXlsxCellInfo CXlsxSheet::cell(int row, int column) const
{
    CXlsxCellInfo info;
    info.merged = !mergedArea(row, column).isNull();
    const int style = styleOf(row, column);
    const CXlsxFormat format = style >= 0 && style < m_Styles->formats.size() ? m_Styles->formats.at(style)
                                                                              : CXlsxFormat();
    const CXlsxFont font = format.font >= 0 && format.font < m_Styles->fonts.size()
        ? m_Styles->fonts.at(format.font)
        : CXlsxFont();
    if (format.border >= 0 && format.border < m_Styles->borders.size()) {
        info.borderWeight = m_Styles->borders.at(format.border).weight;
        info.borderColor = m_Styles->borders.at(format.border).colour;
    }
    if (format.fill >= 0 && format.fill < m_Styles->fills.size())
        info.interiorColor = m_Styles->fills.at(format.fill);
    info.horizontalAlignment = format.horizontal;
    info.verticalAlignment = format.vertical;
    const double widthChars = m_ColumnWidths.value(column, -1);
    const int widthPixels = widthChars >= 0 ? int(std::lround(widthChars * 7)) : int(m_DefaultColumnWidth * 7 + 5);
    info.width = int(std::lround(widthPixels * 0.75));
    info.height = int(std::lround(m_RowHeights.value(row, m_DefaultRowHeight)));
    info.fontSize = int(std::lround(font.size));
    info.fontColor = font.colour;
    info.fontName = font.name;
    info.bold = font.bold;
    info.italic = font.italic;
    info.underline = font.underline;
    info.value = m_Cells.value(key(row, column)).value;
    return info;
}

// ---- the workbook ------------------------------------------------------------------------------

CXlsxWorkbook::CXlsxWorkbook()
    : d(new Private)
{
}

CXlsxWorkbook::~CXlsxWorkbook() = default;

QString CXlsxWorkbook::sheetName(int number) const
{
    return m_SheetNames.value(number - 1);
}

bool CXlsxWorkbook::readPart(const QString &name, QByteArray *out)
{
    if (d->zip.read(name, out))
        return true;
    m_Error = d->zip.errorString();
    return false;
}

CXlsxWorkbook::OpenResult CXlsxWorkbook::open(const QString &path)
{
    m_Error.clear();
    m_SheetNames.clear();
    d.reset(new Private);
    QString source = path;
    std::unique_ptr<QTemporaryDir> converted;
    if (QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) {
        // The binary format is read only through an office suite that converts it.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty()) {
            m_Error = QStringLiteral("no reader for .xls workbooks is installed");
            return NoReader;
        }
        converted.reset(new QTemporaryDir);
        QProcess convert;
        convert.start(office, {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                               QStringLiteral("--outdir"), converted->path(), path});
        convert.waitForFinished(120000);
        source = converted->path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".xlsx");
        if (!QFileInfo::exists(source)) {
            m_Error = QStringLiteral("the workbook could not be converted");
            return Unreadable;
        }
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        m_Error = file.errorString();
        return Unreadable;
    }
    if (file.size() > CZipReader::maxMemberSize) {
        m_Error = QStringLiteral("the workbook is too large");
        return Unreadable;
    }
    if (!openXlsx(file.readAll())) {
        m_SheetNames.clear();
        return Unreadable;
    }
    return Opened;
}

bool CXlsxWorkbook::openXlsx(const QByteArray &data)
{
    if (!d->zip.open(data)) {
        m_Error = d->zip.errorString();
        return false;
    }
    QByteArray bytes;
    // Relations of the workbook: sheet ids to parts.
    QHash<QString, QString> targets;
    if (d->zip.contains(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        if (!readPart(QStringLiteral("xl/_rels/workbook.xml.rels"), &bytes))
            return false;
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship"))
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                               resolveTarget(QStringLiteral("xl"),
                                             xml.attributes().value(QLatin1String("Target")).toString()));
        }
    }
    if (!readPart(QStringLiteral("xl/workbook.xml"), &bytes))
        return false;
    {
        QXmlStreamReader xml(bytes);
        int number = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
                ++number;
                const QXmlStreamAttributes a = xml.attributes();
                QString id;
                for (const QXmlStreamAttribute &attribute : a) {
                    if (attribute.name() == QLatin1String("id"))
                        id = attribute.value().toString();
                }
                m_SheetNames << a.value(QLatin1String("name")).toString();
                d->sheetParts << targets.value(id, QStringLiteral("xl/worksheets/sheet%1.xml").arg(number));
            }
        }
        if (xml.hasError()) {
            m_Error = QStringLiteral("damaged workbook part: %1").arg(xml.errorString());
            return false;
        }
    }
    if (d->zip.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        if (!readPart(QStringLiteral("xl/sharedStrings.xml"), &bytes))
            return false;
        QXmlStreamReader xml(bytes);
        QString current;
        int depthInPhonetic = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("si"))
                    current.clear();
                else if (xml.name() == QLatin1String("rPh"))
                    ++depthInPhonetic;
                else if (xml.name() == QLatin1String("t") && depthInPhonetic == 0)
                    current += xml.readElementText();
            } else if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("si"))
                    d->sharedStrings << current;
                else if (xml.name() == QLatin1String("rPh"))
                    --depthInPhonetic;
            }
        }
        if (xml.hasError()) {
            m_Error = QStringLiteral("damaged strings part: %1").arg(xml.errorString());
            return false;
        }
    }
    if (d->zip.contains(QStringLiteral("xl/styles.xml"))) {
        if (!readPart(QStringLiteral("xl/styles.xml"), &bytes))
            return false;
        QXmlStreamReader xml(bytes);
        CXlsxStyles &s = d->styles;
        enum Section { None, Fonts, Fills, Borders, Formats } section = None;
        CXlsxFont font;
        int fill = 0xFFFFFF;
        bool solid = false;
        CXlsxBorder border;
        bool inEdge = false;
        int edgeWeight = XlBorderNone;
        while (!xml.atEnd()) {
            xml.readNext();
            const QStringRef name = xml.name();
            if (xml.isStartElement()) {
                const QXmlStreamAttributes a = xml.attributes();
                if (name == QLatin1String("fonts"))
                    section = Fonts;
                else if (name == QLatin1String("fills"))
                    section = Fills;
                else if (name == QLatin1String("borders"))
                    section = Borders;
                else if (name == QLatin1String("cellXfs"))
                    section = Formats;
                else if (name == QLatin1String("cellStyleXfs") || name == QLatin1String("dxfs"))
                    section = None;
                else if (section == Fonts) {
                    if (name == QLatin1String("font"))
                        font = CXlsxFont();
                    else if (name == QLatin1String("name"))
                        font.name = a.value(QLatin1String("val")).toString();
                    else if (name == QLatin1String("sz"))
                        font.size = a.value(QLatin1String("val")).toDouble();
                    else if (name == QLatin1String("b"))
                        font.bold = readFlag(a);
                    else if (name == QLatin1String("i"))
                        font.italic = readFlag(a);
                    else if (name == QLatin1String("u"))
                        font.underline = underlineConstant(a);
                    else if (name == QLatin1String("color"))
                        font.colour = readColour(a, 0);
                } else if (section == Fills) {
                    if (name == QLatin1String("fill")) {
                        fill = 0xFFFFFF;
                        solid = false;
                    } else if (name == QLatin1String("patternFill")) {
                        solid = a.value(QLatin1String("patternType")) == QLatin1String("solid");
                    } else if (name == QLatin1String("fgColor") && solid) {
                        fill = readColour(a, 0xFFFFFF);
                    }
                } else if (section == Borders) {
                    if (name == QLatin1String("border")) {
                        border = CXlsxBorder();
                    } else if (name == QLatin1String("left") || name == QLatin1String("right")
                               || name == QLatin1String("top") || name == QLatin1String("bottom")
                               || name == QLatin1String("start") || name == QLatin1String("end")) {
                        inEdge = true;
                        edgeWeight = borderWeightOf(a.value(QLatin1String("style")));
                        if (weightRank(edgeWeight) > weightRank(border.weight)) {
                            border.weight = edgeWeight;
                            border.colour = 0;
                        }
                    } else if (name == QLatin1String("color") && inEdge && edgeWeight == border.weight
                               && edgeWeight != XlBorderNone) {
                        border.colour = readColour(a, 0);
                    }
                } else if (section == Formats && name == QLatin1String("xf")) {
                    CXlsxFormat format;
                    format.font = a.value(QLatin1String("fontId")).toInt();
                    format.fill = a.value(QLatin1String("fillId")).toInt();
                    format.border = a.value(QLatin1String("borderId")).toInt();
                    s.formats << format;
                } else if (section == Formats && name == QLatin1String("alignment") && !s.formats.isEmpty()) {
                    s.formats.last().horizontal = horizontalConstant(a.value(QLatin1String("horizontal")));
                    s.formats.last().vertical = verticalConstant(a.value(QLatin1String("vertical")));
                }
            } else if (xml.isEndElement()) {
                if (section == Fonts && name == QLatin1String("font"))
                    s.fonts << font;
                else if (section == Fills && name == QLatin1String("fill"))
                    s.fills << fill;
                else if (section == Borders && name == QLatin1String("border"))
                    s.borders << border;
                else if (section == Borders && name != QLatin1String("color"))
                    inEdge = false;
                if (name == QLatin1String("fonts") || name == QLatin1String("fills") || name == QLatin1String("borders")
                    || name == QLatin1String("cellXfs"))
                    section = None;
            }
        }
        if (xml.hasError()) {
            m_Error = QStringLiteral("damaged styles part: %1").arg(xml.errorString());
            return false;
        }
    }
    return true;
}

const CXlsxSheet *CXlsxWorkbook::sheet(int number)
{
    if (number < 1 || number > d->sheetParts.size())
        return nullptr;
    if (d->sheets.contains(number))
        return d->sheets.value(number).get();
    QByteArray bytes;
    if (!readPart(d->sheetParts.at(number - 1), &bytes))
        return nullptr;
    auto sheet = std::make_shared<CXlsxSheet>();
    sheet->m_Styles = &d->styles;
    QXmlStreamReader xml(bytes);
    int row = 0;
    int column = 0;
    int minRow = INT_MAX, minColumn = INT_MAX, maxRow = 0, maxColumn = 0;
    auto cover = [&](int r, int c) {
        minRow = qMin(minRow, r);
        maxRow = qMax(maxRow, r);
        minColumn = qMin(minColumn, c);
        maxColumn = qMax(maxColumn, c);
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == QLatin1String("sheetFormatPr")) {
            if (a.hasAttribute(QLatin1String("defaultRowHeight")))
                sheet->m_DefaultRowHeight = a.value(QLatin1String("defaultRowHeight")).toDouble();
            if (a.hasAttribute(QLatin1String("baseColWidth")))
                sheet->m_DefaultColumnWidth = a.value(QLatin1String("baseColWidth")).toDouble() + 0.43;
        } else if (name == QLatin1String("col")) {
            const int first = qBound(1, a.value(QLatin1String("min")).toInt(), 16384);
            const int last = qBound(first, a.value(QLatin1String("max")).toInt(), 16384);
            // A range that covers every remaining column names their default; keep it cheap.
            for (int c = first; c <= qMin(last, first + 1024); ++c) {
                if (a.hasAttribute(QLatin1String("width")))
                    sheet->m_ColumnWidths.insert(c, a.value(QLatin1String("width")).toDouble());
                if (a.hasAttribute(QLatin1String("style")))
                    sheet->m_ColumnStyles.insert(c, a.value(QLatin1String("style")).toInt());
            }
        } else if (name == QLatin1String("row")) {
            row = a.hasAttribute(QLatin1String("r")) ? a.value(QLatin1String("r")).toInt() : row + 1;
            column = 0;
            if (a.hasAttribute(QLatin1String("ht")))
                sheet->m_RowHeights.insert(row, a.value(QLatin1String("ht")).toDouble());
            if (a.value(QLatin1String("customFormat")) == QLatin1String("1"))
                sheet->m_RowStyles.insert(row, a.value(QLatin1String("s")).toInt());
        } else if (name == QLatin1String("c")) {
            int r = row;
            int c = column + 1;
            if (a.hasAttribute(QLatin1String("r")) && !parseReference(a.value(QLatin1String("r")), &r, &c)) {
                m_Error = QStringLiteral("bad cell reference in sheet %1").arg(number);
                return nullptr;
            }
            if (r < 1)
                r = 1;
            row = r;
            column = c;
            CXlsxSheet::RawCell cell;
            cell.style = a.value(QLatin1String("s")).toInt();
            const QString type = a.value(QLatin1String("t")).toString();
            QString raw;
            bool haveValue = false;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    raw = xml.readElementText();
                    haveValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    while (xml.readNextStartElement()) {
                        if (xml.name() == QLatin1String("t"))
                            raw += xml.readElementText();
                        else if (xml.name() == QLatin1String("r")) {
                            while (xml.readNextStartElement()) {
                                if (xml.name() == QLatin1String("t"))
                                    raw += xml.readElementText();
                                else
                                    xml.skipCurrentElement();
                            }
                        } else {
                            xml.skipCurrentElement();
                        }
                    }
                    haveValue = true;
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (haveValue) {
                if (type == QLatin1String("s")) {
                    cell.value = d->sharedStrings.value(raw.toInt());
                } else if (type == QLatin1String("b")) {
                    cell.value = raw.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (type.isEmpty() || type == QLatin1String("n")) {
                    bool ok = false;
                    const double v = raw.toDouble(&ok);
                    cell.value = ok ? QString::number(v, 'g', 15) : raw;
                } else {
                    cell.value = raw;
                }
            }
            sheet->m_Cells.insert(CXlsxSheet::key(r, c), cell);
            cover(r, c);
        } else if (name == QLatin1String("mergeCell")) {
            const QString ref = a.value(QLatin1String("ref")).toString();
            const int colon = ref.indexOf(QLatin1Char(':'));
            int r1, c1, r2, c2;
            if (colon > 0 && parseReference(QStringRef(&ref, 0, colon), &r1, &c1)
                && parseReference(QStringRef(&ref, colon + 1, ref.size() - colon - 1), &r2, &c2)) {
                const QRect area = QRect(QPoint(qMin(c1, c2), qMin(r1, r2)), QPoint(qMax(c1, c2), qMax(r1, r2)));
                sheet->m_Merges << area;
                cover(area.top(), area.left());
                cover(area.bottom(), area.right());
            }
        }
    }
    if (xml.hasError()) {
        m_Error = QStringLiteral("damaged sheet %1: %2").arg(number).arg(xml.errorString());
        return nullptr;
    }
    if (maxRow > 0) {
        sheet->m_UsedRow = minRow;
        sheet->m_UsedColumn = minColumn;
        sheet->m_UsedRows = maxRow - minRow + 1;
        sheet->m_UsedColumns = maxColumn - minColumn + 1;
    }
    d->sheets.insert(number, sheet);
    return sheet.get();
}
