/*
 * Reads spreadsheet workbooks, zipped XML or the older binary kind, into cells that can be asked
 * for their shown text and look. Opening reads the parts shared by the sheets: relations, sheet
 * list, theme, texts and styles. An XML sheet is parsed only when it is first asked for and is
 * then kept, while the sheets of a binary file read through libfreexl are filled during opening.
 * Sheets point into the workbook's style tables, so they belong to the workbook state that each
 * new opening replaces. Running totals of unpacked bytes and cells limit the work across sheets.
 */
#include "cxlsxworkbook.h"

#include "cxlsxnumberformat.h"
#include "czipreader.h"

#include <freexl.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace {

// The theme's twelve colours by the index the style sheet uses (light 1, dark 1, light 2, dark 2,
// six accents, the two link colours), as 0xRRGGBB. A workbook without a theme part of its own
// gets those of the office theme older spreadsheet programs wrote.
const quint32 fallbackTheme[12] = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
                                   0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};
// The legacy indexed palette, 0xRRGGBB: 0-7 the eight basic colours, 8-63 the palette proper,
// 64 the system's text colour and 65 its window colour. A workbook may replace 0-63.
const quint32 defaultIndexed[66] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
    0x000000, 0xFFFFFF};

// Swaps the outer two bytes, since the file writes red first while callers get red in the lowest
// byte: 0x1F497D becomes 0x7D491F.
int toBgr(quint32 rgb)
{
    return int(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// A missing attribute arrives as an empty reference and counts as false here, the opposite of
// readFlag(), where the presence of the element alone means true.
bool readFlagValue(const QStringRef &v)
{
    return v == QLatin1String("1") || v == QLatin1String("true");
}

// One channel of the conversion from hue, saturation and luminance back to RGB. p is the lowest
// and q the highest value a channel takes, and t is the hue as a fraction of the full circle,
// shifted by a third for red and blue.
double hueToChannel(double p, double q, double t)
{
    // The shift by a third can leave the circle on either side. One step brings it back, because
    // the hue itself lies between 0 and 1.
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    // Around the circle the channel rises from p to q in the first sixth, stays at q up to one
    // half, falls back to p until two thirds, and stays there for the rest.
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// A tint moves the colour's luminance in hue, saturation and luminance space: towards black by
// the fraction -tint, or towards white by the fraction tint; hue and saturation stay.
quint32 applyTint(quint32 rgb, double tint)
{
    const double r = ((rgb >> 16) & 0xFF) / 255.0;
    const double g = ((rgb >> 8) & 0xFF) / 255.0;
    const double b = (rgb & 0xFF) / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    double l = (high + low) / 2;
    double h = 0;
    double s = 0;
    // A grey has no hue, and dividing by d would be a division by zero. It keeps h and s at 0,
    // which the second half of the function tests for.
    if (high != low) {
        const double d = high - low;
        // The divisor is the widest spread possible at this luminance, so s stays within 0 to 1.
        // Neither divisor can be zero here, because high and low differ.
        s = l > 0.5 ? d / (2 - high - low) : d / (high + low);
        // The strongest channel picks the third of the circle, counted in sixths. When red leads
        // and blue exceeds green the difference is negative, and adding 6 keeps the hue from
        // falling below 0.
        if (high == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (high == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    // With l = 0.4, a tint of -0.25 gives 0.4 * 0.75 = 0.3, and a tint of 0.5 gives 0.4 * 0.5 +
    // 0.5 = 0.7. For tints from -1 to 1 the result stays within 0 to 1.
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    double r2 = l;
    double g2 = l;
    double b2 = l;
    // Greys skip the hue step and use the new luminance for all three channels: black with a tint
    // of 0.5 has l = 0.5, and 127.5 rounds to 128, giving 0x808080.
    if (s != 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r2 = hueToChannel(p, q, h + 1.0 / 3);
        g2 = hueToChannel(p, q, h);
        b2 = hueToChannel(p, q, h - 1.0 / 3);
    }
    // The bounds catch floating point results slightly outside 0 to 1, which would otherwise spill
    // into the neighbouring channel when shifted.
    auto channel = [](double v) { return quint32(qBound(0L, std::lround(v * 255), 255L)); };
    return (channel(r2) << 16) | (channel(g2) << 8) | channel(b2);
}

} // namespace

// A <color> element as written: resolved once the theme and the palette of the workbook are known.
struct CXlsxColour
{
    // Tells how value is to be read. None stands both for a missing colour and for one that could
    // not be parsed, so that resolve() answers with the caller's fallback.
    enum Kind { None, Rgb, Theme, Indexed, Auto } kind = None;
    // For Rgb the colour as 0xRRGGBB, for Theme and Indexed a position in the palette's tables. It
    // is not checked against their sizes until resolve().
    quint32 value = 0;
    // From -1 to 1, as readColour() bounds it; 0 leaves the colour exactly as it is, without a
    // round trip through applyTint().
    double tint = 0;
};

// Starts out with the default tables, which readTheme() and readStyles() then overwrite entry by
// entry. A workbook that gives only some colours therefore keeps the defaults for the others. Both
// must have run before resolve() gives the workbook's own colours.
struct CXlsxPalette
{
    quint32 theme[12];
    quint32 indexed[66];
    CXlsxPalette()
    {
        std::copy(std::begin(fallbackTheme), std::end(fallbackTheme), theme);
        std::copy(std::begin(defaultIndexed), std::end(defaultIndexed), indexed);
    }
    // 0x00BBGGRR; fallback when the colour names nothing usable.
    int resolve(const CXlsxColour &c, int fallback) const
    {
        quint32 rgb = 0;
        switch (c.kind) {
        case CXlsxColour::Rgb: rgb = c.value; break;
        case CXlsxColour::Theme:
            // The index comes straight from the file, so it is checked here before it is used; the
            // same holds for the indexed palette below.
            if (c.value >= 12)
                return fallback;
            rgb = theme[c.value];
            break;
        case CXlsxColour::Indexed:
            if (c.value >= 66)
                return fallback;
            rgb = indexed[c.value];
            break;
        // Automatic means the system's text colour. Entry 64 lies beyond the 64 entries a workbook
        // can replace, so it is the same for each workbook.
        case CXlsxColour::Auto: rgb = indexed[64]; break;
        default: return fallback;
        }
        // Applied after the lookup, so that a tint works alike on direct, theme and palette
        // colours.
        if (c.tint != 0)
            rgb = applyTint(rgb, c.tint);
        return toBgr(rgb);
    }
};

namespace {

// Takes the first form present, in the order rgb, theme, indexed, auto. If that one does not
// parse, the result is None even when a later form is there too. "FF1F497D" loses its alpha byte
// to the mask and becomes 0x1F497D.
CXlsxColour readColour(const QXmlStreamAttributes &a)
{
    CXlsxColour c;
    bool ok = false;
    if (a.hasAttribute(QLatin1String("rgb"))) {
        // ARGB; some writers leave out the alpha.
        c.value = a.value(QLatin1String("rgb")).toUInt(&ok, 16) & 0xFFFFFF;
        c.kind = CXlsxColour::Rgb;
    } else if (a.hasAttribute(QLatin1String("theme"))) {
        c.value = a.value(QLatin1String("theme")).toUInt(&ok);
        c.kind = CXlsxColour::Theme;
    } else if (a.hasAttribute(QLatin1String("indexed"))) {
        c.value = a.value(QLatin1String("indexed")).toUInt(&ok);
        c.kind = CXlsxColour::Indexed;
    } else if (readFlagValue(a.value(QLatin1String("auto")))) {
        c.kind = CXlsxColour::Auto;
        ok = true;
    }
    // One flag covers all the branches above: it stays false when no form is present or when the
    // number is malformed.
    if (!ok)
        return CXlsxColour();
    if (a.hasAttribute(QLatin1String("tint"))) {
        // A tint that cannot be read costs only the tint; the colour itself stays usable. The
        // finite test comes first because a value that is not a number cannot be ordered by
        // qBound().
        const double tint = a.value(QLatin1String("tint")).toDouble(&ok);
        c.tint = ok && std::isfinite(tint) ? qBound(-1.0, tint, 1.0) : 0;
    }
    return c;
}

// A size the file gives (points, characters): a value that is no finite number keeps fallback,
// one out of range is brought within it.
double readBounded(const QStringRef &v, double lo, double hi, double fallback)
{
    // A missing attribute gives an empty reference, which does not parse, so callers need not test
    // for presence. The text forms of infinity and of no number do parse as doubles, hence the
    // extra test for a finite value.
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? qBound(lo, d, hi) : fallback;
}

// For switch elements such as <b>: <b/> without a value means on, and only "0" or "false" turn it
// off, as in <b val="0"/>.
bool readFlag(const QXmlStreamAttributes &a)
{
    const QStringRef v = a.value(QLatin1String("val"));
    return v.isEmpty() || (v != QLatin1String("0") && v != QLatin1String("false"));
}

// A <u> element without a value means a single underline. An unknown value, like "none", gives no
// underline.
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

// Reduces line styles to the four weights; dash patterns are lost. A style not listed here, such
// as "dashed" or "dotted", counts as thin, so an edge that names a style is never dropped.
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

// Orders the weights from light to heavy for readStyles(), which keeps a border's heaviest edge.
// The rank is used so that nothing depends on how the constants themselves are numbered. No border
// ranks 0, below each drawn line.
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

// A missing or unknown value falls to general alignment, which is also the default in CXlsxFormat.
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

// A missing or unknown value means bottom, matching the default in CXlsxFormat.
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
    // Only ASCII letters pass, since the arithmetic below counts from 'A'.
    while (i < ref.size() && ref.at(i).unicode() < 128 && ref.at(i).isLetter()) {
        // Base 26 with digits from 1 to 26 and no zero. For "AB", A gives 1, then 1 * 26 + 2 = 28.
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        // Tested within the loop, so that a long run of letters stops before c can overflow.
        if (c > CXlsxLimits::maxColumn)
            return false;
        ++i;
    }
    bool ok = false;
    // Everything after the letters must be the row number, so "A1B" fails here, and so does a bare
    // column such as "A".
    const int r = ref.mid(i).toInt(&ok);
    // i == 0 catches a reference without letters, such as "12". The outputs are written only after
    // all tests pass, so a failed call leaves the caller's values alone.
    if (i == 0 || !ok || r < 1 || r > CXlsxLimits::maxRow)
        return false;
    *row = r;
    *column = c;
    return true;
}

// Turns a relation's target into the name of the part inside the zip, which has no leading slash.
// With base "xl", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/a.xml" becomes
// "xl/a.xml", and "../b.xml" becomes "b.xml".
QString resolveTarget(const QString &base, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    return QDir::cleanPath(base + QLatin1Char('/') + target);
}

} // namespace


// The initial values serve twice: for what a <font> element leaves out, and in CXlsxSheet::cell()
// for a format whose font index points nowhere.
struct CXlsxFont
{
    QString name = QStringLiteral("Calibri");
    double size = 11;
    // As written in the file. readStyles() turns it into colour once the whole part is read; until
    // then colour holds only its default.
    CXlsxColour colourRef;
    int colour = 0;
    bool bold = false;
    bool italic = false;
    int underline = XlUnderlineNone;
};

// A fill that is not solid keeps an empty reference and so resolves to white, whatever pattern
// colours it names.
struct CXlsxFill
{
    CXlsxColour colourRef;
    int colour = 0xFFFFFF;
};

// One line for the whole cell: the heaviest of its edges, with that edge's colour.
struct CXlsxBorder
{
    int weight = XlBorderNone;
    CXlsxColour colourRef;
    int colour = 0;
};

// One <xf> entry. The first three numbers are positions in the lists of CXlsxStyles, stored as the
// file gives them, so each use must check them against the list's size. numberFormat is an id and
// not a position.
struct CXlsxFormat
{
    int font = 0;
    int fill = 0;
    int border = 0;
    int numberFormat = 0;
    int horizontal = XlGeneral;
    int vertical = XlVAlignBottom;
};

// A cell's style number is a position in formats, whose entries point on into the other lists. The
// order in which entries are appended is therefore part of the data: leaving one out would shift
// the meaning of those after it.
struct CXlsxStyles
{
    QVector<CXlsxFont> fonts;
    QVector<CXlsxFill> fills;
    QVector<CXlsxBorder> borders;
    QVector<CXlsxFormat> formats;
    // The workbook's own number formats by id; they take precedence over the built-in ones.
    QHash<int, QString> numberFormats;

    // An unknown style number gives an empty code, which the formatter treats as General. So does
    // a number format id that neither the workbook nor the built-in table knows.
    QString formatCode(int style) const
    {
        if (style < 0 || style >= formats.size())
            return QString();
        const int id = formats.at(style).numberFormat;
        const auto it = numberFormats.constFind(id);
        return it != numberFormats.constEnd() ? *it : CXlsxNumberFormat::builtInCode(id);
    }
};

// All that one opened workbook holds. Each opening replaces the whole object, so no count, string
// or style survives from the file before, and pointers handed out by sheet() end with it.
struct CXlsxWorkbook::Private
{
    CZipReader zip;
    CXlsxStyles styles;
    CXlsxPalette palette;
    bool date1904 = false;
    QStringList sharedStrings;
    // Runs parallel to the list of sheet names: the sheet with number n has its part at n - 1. It
    // stays empty for binary files, whose sheets are read while the file is open.
    QStringList sheetParts;
    // By sheet number from 1, and only sheets that were read to the end.
    QHash<int, std::shared_ptr<CXlsxSheet>> sheets;
    // Sheets of an .xls file are read at once; why one of them could not be.
    bool readAtOpen = false;
    // By sheet number from 1. sheet() hands the text out as the error when the sheet is asked for,
    // so one bad sheet does not keep the others from opening.
    QHash<int, QString> sheetErrors;
    // A total over all sheets. Cells taken for a sheet that is then refused stay counted.
    qint64 cellsTaken = 0;
    qint64 bytesUnpacked = 0;
};

namespace {

// The colour scheme of a theme part into the style sheet's theme indexes.
void readTheme(const QByteArray &bytes, quint32 *theme)
{
    static const char *const names[12] = {"lt1", "dk1", "lt2", "dk2", "accent1", "accent2",
                                          "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"};
    QXmlStreamReader xml(bytes);
    // The theme index being filled, or -1 between entries. Each colour is an element inside its
    // slot element, as srgbClr within accent1, so the slot has to be remembered from one start
    // element to the next.
    int slot = -1;
    bool inScheme = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("clrScheme")) {
                inScheme = true;
            } else if (inScheme && slot < 0) {
                for (int i = 0; i < 12; ++i) {
                    if (name == QLatin1String(names[i]))
                        slot = i;
                }
            } else if (inScheme && slot >= 0) {
                // A system colour carries its last known value in lastClr, which is used because
                // val holds a name there. Other ways to write a colour match neither test, leave
                // ok false, and the slot keeps its default.
                const QXmlStreamAttributes a = xml.attributes();
                bool ok = false;
                quint32 rgb = 0;
                if (name == QLatin1String("srgbClr"))
                    rgb = a.value(QLatin1String("val")).toUInt(&ok, 16);
                else if (name == QLatin1String("sysClr"))
                    rgb = a.value(QLatin1String("lastClr")).toUInt(&ok, 16);
                if (ok)
                    theme[slot] = rgb & 0xFFFFFF;
            }
        } else if (xml.isEndElement()) {
            // Nothing is reported for a damaged theme: the loop ends at the error, and the colours
            // read so far stand beside the defaults.
            if (xml.name() == QLatin1String("clrScheme"))
                return; // the first scheme is the theme's own
            if (slot >= 0 && xml.name() == QLatin1String(names[slot]))
                slot = -1;
        }
    }
}

// Walks the part once and keeps the current section, because element names such as font, fill and
// border also occur in sections whose entries must not reach the lists. Entries are built in font,
// fill and border and appended at their end tags. Colours stay references until the walk is over,
// since both the palette and the theme are needed to resolve them.
bool readStyles(const QByteArray &bytes, CXlsxStyles *styles, CXlsxPalette *palette, QString *error)
{
    QXmlStreamReader xml(bytes);
    CXlsxStyles &s = *styles;
    // Ignored covers cellStyleXfs and dxfs: their entries look like those of the real lists, and
    // taking them in would shift the positions that cells refer to.
    enum Section { None, Fonts, Fills, Borders, Formats, Palette, Ignored } section = None;
    CXlsxFont font;
    CXlsxFill fill;
    // Whether the current pattern is solid. It must be known before the colour arrives, and it
    // does, because patternFill encloses fgColor.
    bool solid = false;
    CXlsxBorder border;
    bool inEdge = false;
    int edgeWeight = XlBorderNone;
    // Goes on counting past 64 entries, while only the first 64 are stored. Entries 64 and 65 of
    // the table are the system colours and stay as they are.
    int paletteEntry = 0;
    // Every element counts, so that a style sheet of millions of entries is refused early.
    int entries = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringRef name = xml.name();
        if (xml.isStartElement()) {
            if (++entries > CXlsxLimits::maxWorkbookCells) {
                *error = QStringLiteral("the style sheet holds too many entries");
                return false;
            }
            const QXmlStreamAttributes a = xml.attributes();
            if (name == QLatin1String("fonts"))
                section = Fonts;
            else if (name == QLatin1String("fills"))
                section = Fills;
            else if (name == QLatin1String("borders"))
                section = Borders;
            else if (name == QLatin1String("cellXfs"))
                section = Formats;
            else if (name == QLatin1String("indexedColors"))
                section = Palette;
            else if (name == QLatin1String("cellStyleXfs") || name == QLatin1String("dxfs"))
                section = Ignored;
            else if (name == QLatin1String("numFmt") && section == None) {
                // Taken only outside the other sections, because a dxf may hold a numFmt of its
                // own that must not replace the workbook's format with the same id.
                bool ok = false;
                const int id = a.value(QLatin1String("numFmtId")).toInt(&ok);
                if (ok)
                    s.numberFormats.insert(id, a.value(QLatin1String("formatCode")).toString());
            } else if (section == Palette && name == QLatin1String("rgbColor")) {
                // An entry that does not parse still advances the position, so the entries after
                // it keep their places.
                bool ok = false;
                const quint32 rgb = a.value(QLatin1String("rgb")).toUInt(&ok, 16);
                if (ok && paletteEntry < 64)
                    palette->indexed[paletteEntry] = rgb & 0xFFFFFF;
                ++paletteEntry;
            } else if (section == Fonts) {
                // Starts again from the defaults, so that nothing carries over from the font
                // before.
                if (name == QLatin1String("font"))
                    font = CXlsxFont();
                else if (name == QLatin1String("name"))
                    font.name = a.value(QLatin1String("val")).toString();
                else if (name == QLatin1String("sz"))
                    font.size = readBounded(a.value(QLatin1String("val")), 1.0, 409.0, font.size);
                else if (name == QLatin1String("b"))
                    font.bold = readFlag(a);
                else if (name == QLatin1String("i"))
                    font.italic = readFlag(a);
                else if (name == QLatin1String("u"))
                    font.underline = underlineConstant(a);
                else if (name == QLatin1String("color"))
                    font.colourRef = readColour(a);
            } else if (section == Fills) {
                if (name == QLatin1String("fill")) {
                    fill = CXlsxFill();
                    solid = false;
                } else if (name == QLatin1String("patternFill")) {
                    // In a solid fill the foreground colour is what covers the cell, which is why
                    // fgColor is the one read. The colours of other patterns are left out.
                    solid = a.value(QLatin1String("patternType")) == QLatin1String("solid");
                } else if (name == QLatin1String("fgColor") && solid) {
                    fill.colourRef = readColour(a);
                }
            } else if (section == Borders) {
                // Edges are weighed as they come. With left thin and red, then right medium and
                // blue, the right edge outranks the left, clears its red, and the border ends up
                // medium and blue.
                if (name == QLatin1String("border")) {
                    border = CXlsxBorder();
                } else if (name == QLatin1String("left") || name == QLatin1String("right")
                           || name == QLatin1String("top") || name == QLatin1String("bottom")
                           || name == QLatin1String("start") || name == QLatin1String("end")) {
                    inEdge = true;
                    edgeWeight = borderWeightOf(a.value(QLatin1String("style")));
                    // Only a heavier edge takes over. The old colour is cleared at once, so that a
                    // heavy edge without a colour of its own does not inherit that of a lighter
                    // one.
                    if (weightRank(edgeWeight) > weightRank(border.weight)) {
                        border.weight = edgeWeight;
                        border.colourRef = CXlsxColour();
                    }
                } else if (name == QLatin1String("color") && inEdge && edgeWeight == border.weight
                           && edgeWeight != XlBorderNone) {
                    // Reached for an edge as heavy as the heaviest so far, so among equal edges
                    // the last one with a colour decides.
                    border.colourRef = readColour(a);
                }
            } else if (section == Formats && name == QLatin1String("xf")) {
                // A missing or unreadable number becomes 0, the first entry of its list, which is
                // also the default.
                CXlsxFormat format;
                format.font = a.value(QLatin1String("fontId")).toInt();
                format.fill = a.value(QLatin1String("fillId")).toInt();
                format.border = a.value(QLatin1String("borderId")).toInt();
                format.numberFormat = a.value(QLatin1String("numFmtId")).toInt();
                s.formats << format;
            } else if (section == Formats && name == QLatin1String("alignment") && !s.formats.isEmpty()) {
                // The alignment is a child of its <xf>, so the entry it belongs to is the one
                // appended last. That works only because <xf> is appended at its start tag, unlike
                // fonts, fills and borders.
                s.formats.last().horizontal = horizontalConstant(a.value(QLatin1String("horizontal")));
                s.formats.last().vertical = verticalConstant(a.value(QLatin1String("vertical")));
            }
        } else if (xml.isEndElement()) {
            // inEdge ends with the closing tag of the edge, while the closing tag of a colour
            // inside leaves it set. The colour of an element that is no edge, such as a diagonal,
            // is therefore not taken for the border.
            if (section == Fonts && name == QLatin1String("font"))
                s.fonts << font;
            else if (section == Fills && name == QLatin1String("fill"))
                s.fills << fill;
            else if (section == Borders && name == QLatin1String("border"))
                s.borders << border;
            else if (section == Borders && name != QLatin1String("color"))
                inEdge = false;
            if (name == QLatin1String("fonts") || name == QLatin1String("fills") || name == QLatin1String("borders")
                || name == QLatin1String("cellXfs") || name == QLatin1String("indexedColors")
                || name == QLatin1String("cellStyleXfs") || name == QLatin1String("dxfs"))
                section = None;
        }
    }
    // Checked before resolving: the loop also ends at an error, and lists cut short there would
    // send cells to the wrong entries.
    if (xml.hasError()) {
        *error = QStringLiteral("damaged styles part: %1").arg(xml.errorString());
        return false;
    }
    // The palette and the theme are known only now: the palette comes last in the part.
    for (CXlsxFont &f : s.fonts)
        f.colour = palette->resolve(f.colourRef, 0);
    // White where no solid colour was given, while text and borders fall back to black.
    for (CXlsxFill &f : s.fills)
        f.colour = palette->resolve(f.colourRef, 0xFFFFFF);
    for (CXlsxBorder &b : s.borders)
        b.colour = palette->resolve(b.colourRef, 0);
    return true;
}

} // namespace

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

// Brings the sweep to a row: m_Active then holds the merged areas crossing it, each under its left
// column, and m_Expiry tells when each one ends. It needs m_Merges sorted by top row. Although
// const, it moves state shared by all lookups on the sheet, so two threads must not query one
// sheet at the same time.
void CXlsxSheet::sweepTo(int row) const
{
    // The sweep runs downwards only, so a row further up starts it again from the first area.
    // Reading a sheet from top to bottom passes each area once; jumping back and forth repeats the
    // work.
    if (row < m_SweepRow) {
        m_SweepRow = 0;
        m_SweepNext = 0;
        m_Active.clear();
        m_Expiry = {};
    }
    // Drops the areas that end above the given row. The queue has to give the smallest bottom row
    // first, as the loop stops at the first area that still reaches the row.
    auto expireBefore = [this](int first) {
        while (!m_Expiry.empty() && m_Expiry.top().first < first) {
            m_Active.erase(m_Expiry.top().second);
            m_Expiry.pop();
        }
    };
    while (m_SweepNext < m_Merges.size() && m_Merges[m_SweepNext].top() <= row) {
        const QRect &area = m_Merges[m_SweepNext];
        // Areas that ended above this one's top must go first, or they would count as overlapping.
        // After a jump from row 1 to row 9, an area on rows 1 to 2 would otherwise shut out one on
        // rows 5 to 9 in the same columns.
        expireBefore(area.top());
        // Active areas never share a column, so two neighbours are enough to test: the first one
        // starting at or after this left edge, and the one before it. With columns 1 to 3 active,
        // a new area on 2 to 4 has no neighbour after it, but the one before reaches column 3 and
        // so overlaps.
        const auto next = m_Active.lower_bound(area.left());
        bool overlaps = next != m_Active.end() && next->first <= area.right();
        if (!overlaps && next != m_Active.begin())
            overlaps = m_Merges[std::prev(next)->second].right() >= area.left();
        // An area overlapping one that is still active is passed over, so the earlier one in sort
        // order wins. This keeps each left column unique in m_Active, which the erasing by left
        // column relies on.
        if (!overlaps) {
            m_Active.emplace(area.left(), int(m_SweepNext));
            m_Expiry.emplace(area.bottom(), area.left());
        }
        ++m_SweepNext;
    }
    // The loop above expires areas only as far as the top of the last one added, which may lie
    // well above the row asked for.
    expireBefore(row);
    m_SweepRow = row;
}

// Gives the whole area around the cell, with columns as x and rows as y, or a null rectangle when
// the cell is not merged.
QRect CXlsxSheet::mergedArea(int row, int column) const
{
    if (m_Merges.empty())
        return QRect();
    sweepTo(row);
    // Finds the first area starting to the right of the column; the one before it is the last that
    // starts at or left of it. As active areas do not overlap, no other can hold the column, and
    // its right edge settles the matter.
    auto it = m_Active.upper_bound(column);
    if (it == m_Active.begin())
        return QRect();
    --it;
    const QRect &area = m_Merges[it->second];
    return area.right() >= column ? area : QRect();
}

// The border alone, without building the text and font that cell() prepares. Both outputs are set
// first, so the caller gets no border and black when an index leads nowhere.
void CXlsxSheet::border(int row, int column, int *weight, int *colour) const
{
    *weight = XlBorderNone;
    *colour = 0;
    // As cell(): a style the sheet lacks reads as the default format.
    const int style = styleOf(row, column);
    const int b = style >= 0 && style < m_Styles->formats.size() ? m_Styles->formats.at(style).border : 0;
    if (b >= 0 && b < m_Styles->borders.size()) {
        *weight = m_Styles->borders.at(b).weight;
        *colour = m_Styles->borders.at(b).colour;
    }
}

// Also answers for cells that are not stored: these get the row's, column's or default look and no
// value. Every index on the way from style to format to font, border and fill is checked, because
// the numbers come from the file as they are.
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
        info.interiorColor = m_Styles->fills.at(format.fill).colour;
    info.horizontalAlignment = format.horizontal;
    info.verticalAlignment = format.vertical;
    // -1 marks a column without a width of its own, as a stored width of 0 is a real value.
    const double widthChars = m_ColumnWidths.value(column, -1);
    // Seven pixels to a character. The default width counts characters alone and needs 5 pixels of
    // padding, while a column's own width is used as it is: 8.43 * 7 + 5 gives 64 pixels, and so
    // does a column of 9.14.
    const int widthPixels = widthChars >= 0 ? int(std::lround(widthChars * 7)) : int(m_DefaultColumnWidth * 7 + 5);
    // From pixels to points at 96 pixels to the inch: 64 pixels are 48 points. Row heights are in
    // points already and need only rounding.
    info.width = int(std::lround(widthPixels * 0.75));
    info.height = int(std::lround(m_RowHeights.value(row, m_DefaultRowHeight)));
    info.fontSize = int(std::lround(font.size));
    info.fontColor = font.colour;
    info.fontName = font.name;
    info.bold = font.bold;
    info.italic = font.italic;
    info.underline = font.underline;
    const auto it = m_Cells.constFind(key(row, column));
    if (it != m_Cells.constEnd()) {
        // Verbatim values, such as TRUE, error texts and the cells of binary files, are already
        // what is shown, so no format code is looked up for them.
        const QString code = it->verbatim ? QString() : m_Styles->formatCode(it->style);
        info.value = it->number     ? CXlsxNumberFormat::format(it->numeric, code, m_Date1904)
            : it->verbatim          ? it->value
                                    : CXlsxNumberFormat::formatText(it->value, code);
    }
    return info;
}

// ---- the workbook ------------------------------------------------------------------------------

CXlsxWorkbook::CXlsxWorkbook()
    : d(new Private)
{
}

// Defined here and not in the class, because Private is a complete type only in this place.
CXlsxWorkbook::~CXlsxWorkbook() = default;

// Numbers start at 1; one outside the list gives an empty name.
QString CXlsxWorkbook::sheetName(int number) const
{
    return m_SheetNames.value(number - 1);
}

// The one way to unpack a part, so that the total in bytesUnpacked covers them all. On failure
// m_Error and m_SizeRefusal are set, and callers only need to return.
bool CXlsxWorkbook::readPart(const QString &name, QByteArray *out)
{
    if (!d->zip.read(name, out)) {
        m_Error = d->zip.errorString();
        m_SizeRefusal = d->zip.sizeRefusal();
        return false;
    }
    // Adds up the unpacked size and not the packed one, since a small file can hold parts that
    // grow a great deal. The sum catches many middling parts that would each pass alone.
    d->bytesUnpacked += out->size();
    if (d->bytesUnpacked > CXlsxLimits::maxUnpackedSize) {
        out->clear();
        m_Error = QStringLiteral("the workbook unpacks to more than %1 bytes, more than a table is read from")
                      .arg(CXlsxLimits::maxUnpackedSize);
        m_SizeRefusal = CSizeRefusal{QStringLiteral("*"), d->bytesUnpacked, CXlsxLimits::maxUnpackedSize};
        return false;
    }
    return true;
}

// Counts against the limit of the whole workbook, in addition to each sheet's own limit. The count
// is added even when the answer is false, so every later call is refused as well.
bool CXlsxWorkbook::takeCells(int count)
{
    d->cellsTaken += count;
    return d->cellsTaken <= CXlsxLimits::maxWorkbookCells;
}

// Checks the file, turns a binary one into the XML format if it can, and passes the bytes to
// openData(). The flag in abandoned may be null, and it is looked at only while the conversion
// runs.
CXlsxWorkbook::OpenResult CXlsxWorkbook::open(const QString &path, const std::atomic<bool> *abandoned)
{
    // Cleared first, so that after an early return nothing of the previous workbook is left to be
    // read.
    m_Error.clear();
    m_SizeRefusal = CSizeRefusal();
    m_SheetNames.clear();
    d.reset(new Private);
    const QFileInfo info(path);
    // Only a regular file is read: a pipe would hold the open (and the converter) until a writer
    // came, and a device such as /dev/zero would be read without end.
    if (info.exists() && !info.isFile()) {
        m_Error = QStringLiteral("%1 is no file but a pipe or a device").arg(QDir::toNativeSeparators(path));
        return Unreadable;
    }
    // Tested before the conversion, so that an oversized file is never handed to the office suite.
    // A file that does not exist gets past both tests; the error then comes from the attempt to
    // open it.
    if (info.exists() && info.size() > CXlsxLimits::maxFileSize) {
        m_Error = QStringLiteral("the workbook is %1 bytes, more than the %2 bytes a table is read from")
                      .arg(info.size())
                      .arg(CXlsxLimits::maxFileSize);
        m_SizeRefusal = CSizeRefusal{QString(), info.size(), CXlsxLimits::maxFileSize};
        return Unreadable;
    }
    QString source = path;
    // Lives until the function returns and then removes its directory, by which time openData()
    // has finished with the bytes read from it.
    std::unique_ptr<QTemporaryDir> converted;
    if (info.suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) {
        // An office suite converts the binary format with its formats; without one, libfreexl
        // reads its values. The suite gets the absolute name, so a relative one that begins with
        // a dash is never read as one of its options.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty())
            return openXls(path);
        converted.reset(new QTemporaryDir);
        QProcess convert;
        convert.start(office, {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                               QStringLiteral("--outdir"), converted->path(), info.absoluteFilePath()});
        // At most two minutes; a read given up meanwhile stops the suite within a tenth of a second.
        QElapsedTimer waited;
        waited.start();
        // Waits in slices of 100 milliseconds, so that abandoned and the time limit are looked at
        // between them.
        while (convert.state() != QProcess::NotRunning && !convert.waitForFinished(100)) {
            const bool givenUp = abandoned && abandoned->load();
            // Both cases stop the process, but only a read given up ends here. After the time
            // limit the loop is left, and the test for the converted file decides how to go on.
            if (givenUp || waited.elapsed() >= 120000) {
                convert.kill();
                convert.waitForFinished(5000);
                if (givenUp) {
                    m_Error = QStringLiteral("the read was given up");
                    return Unreadable;
                }
                break;
            }
        }
        // The suite names its result after the input, with only the last suffix replaced:
        // "a.b.xls" becomes "a.b.xlsx", hence the complete base name.
        source = converted->path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".xlsx");
        // The presence of the file is the test for success, and the exit code is not consulted.
        // Without a result the values are still read through libfreexl.
        if (!QFileInfo::exists(source))
            return openXls(path);
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        m_Error = file.errorString();
        return Unreadable;
    }
    // Looks at the file really read: after a conversion that is a different one, and it may be
    // larger than the original.
    if (file.size() > CXlsxLimits::maxFileSize) {
        m_Error = QStringLiteral("the workbook is %1 bytes, more than the %2 bytes a table is read from")
                      .arg(file.size())
                      .arg(CXlsxLimits::maxFileSize);
        m_SizeRefusal = CSizeRefusal{QString(), file.size(), CXlsxLimits::maxFileSize};
        return Unreadable;
    }
    return openData(file.readAll());
}

// Opens a workbook held in memory; it must be in the XML format, since binary files are handled in
// open() alone. It starts from a clean state itself and so can be called without open().
CXlsxWorkbook::OpenResult CXlsxWorkbook::openData(const QByteArray &data)
{
    m_Error.clear();
    m_SizeRefusal = CSizeRefusal();
    m_SheetNames.clear();
    d.reset(new Private);
    if (data.size() > CXlsxLimits::maxFileSize) {
        m_Error = QStringLiteral("the workbook is %1 bytes, more than the %2 bytes a table is read from")
                      .arg(data.size())
                      .arg(CXlsxLimits::maxFileSize);
        m_SizeRefusal = CSizeRefusal{QString(), data.size(), CXlsxLimits::maxFileSize};
        return Unreadable;
    }
    // A failure may come after the names were read. Clearing them makes sheet() return null for
    // every number, so a half-opened workbook offers no sheets.
    if (!openXlsx(data)) {
        m_SheetNames.clear();
        d->sheetParts.clear();
        return Unreadable;
    }
    return Opened;
}

// The order of the parts matters. The relations come before the workbook part, whose sheets name
// them by id, and the theme comes before the styles, because readStyles() resolves its colours
// before it returns.
bool CXlsxWorkbook::openXlsx(const QByteArray &data)
{
    if (!d->zip.open(data)) {
        m_Error = d->zip.errorString();
        return false;
    }
    QByteArray bytes;
    // Relations of the workbook: sheet ids to parts, and where its theme lies.
    QHash<QString, QString> targets;
    // Used when no relation names a theme. The relations part is optional here, and without it the
    // sheets go by their usual names too.
    QString themePart = QStringLiteral("xl/theme/theme1.xml");
    if (d->zip.contains(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        if (!readPart(QStringLiteral("xl/_rels/workbook.xml.rels"), &bytes))
            return false;
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
                const QXmlStreamAttributes a = xml.attributes();
                const QString target = resolveTarget(QStringLiteral("xl"), a.value(QLatin1String("Target")).toString());
                targets.insert(a.value(QLatin1String("Id")).toString(), target);
                // Only the end of the type is compared, so the namespace written before it does
                // not matter.
                if (a.value(QLatin1String("Type")).endsWith(QLatin1String("/theme")))
                    themePart = target;
            }
        }
    }
    if (!readPart(QStringLiteral("xl/workbook.xml"), &bytes))
        return false;
    {
        QXmlStreamReader xml(bytes);
        // Counts the sheets in the order listed, which is also the number that sheet() takes.
        int number = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("workbookPr")) {
                d->date1904 = readFlagValue(xml.attributes().value(QLatin1String("date1904")));
            } else if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
                ++number;
                if (number > CXlsxLimits::maxSheets) {
                    m_Error = QStringLiteral("the workbook lists too many worksheets");
                    return false;
                }
                const QXmlStreamAttributes a = xml.attributes();
                QString id;
                // The relation id is written with a namespace prefix, usually r:id. Comparing the
                // local name finds it whatever the prefix, and the separate sheetId attribute does
                // not match.
                for (const QXmlStreamAttribute &attribute : a) {
                    if (attribute.name() == QLatin1String("id"))
                        id = attribute.value().toString();
                }
                m_SheetNames << a.value(QLatin1String("name")).toString();
                // Without a matching relation the name follows from the position: the third sheet
                // is looked for in xl/worksheets/sheet3.xml. Appending name and part together
                // keeps the two lists in step.
                d->sheetParts << targets.value(id, QStringLiteral("xl/worksheets/sheet%1.xml").arg(number));
            }
        }
        if (xml.hasError()) {
            m_Error = QStringLiteral("damaged workbook part: %1").arg(xml.errorString());
            return false;
        }
    }
    if (d->zip.contains(themePart)) {
        if (!readPart(themePart, &bytes))
            return false;
        readTheme(bytes, d->palette.theme);
    }
    if (d->zip.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        if (!readPart(QStringLiteral("xl/sharedStrings.xml"), &bytes))
            return false;
        QXmlStreamReader xml(bytes);
        QString current;
        // Above 0 inside <rPh>, which holds a reading aid for the text and not the text itself;
        // its <t> elements are skipped.
        int depthInPhonetic = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                // A text may be split into runs with formats of their own, so the <t> pieces are
                // joined until </si>: the runs "Ab" and "c" give "Abc". The formats of the runs
                // are dropped.
                if (xml.name() == QLatin1String("si"))
                    current.clear();
                else if (xml.name() == QLatin1String("rPh"))
                    ++depthInPhonetic;
                else if (xml.name() == QLatin1String("t") && depthInPhonetic == 0)
                    current += xml.readElementText();
            } else if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("si")) {
                    if (d->sharedStrings.size() >= CXlsxLimits::maxStrings) {
                        m_Error = QStringLiteral("the workbook holds more than %1 texts").arg(CXlsxLimits::maxStrings);
                        return false;
                    }
                    // Appended even when empty, since cells refer to texts by position.
                    d->sharedStrings << current;
                } else if (xml.name() == QLatin1String("rPh")) {
                    --depthInPhonetic;
                }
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
        if (!readStyles(bytes, &d->styles, &d->palette, &m_Error))
            return false;
    }
    return true;
}

// Returns null for a number out of range or a sheet that cannot be read; in the second case
// m_Error says why. The sheet stays owned by the workbook, and the pointer is valid until the next
// opening.
const CXlsxSheet *CXlsxWorkbook::sheet(int number)
{
    if (number < 1 || number > m_SheetNames.size())
        return nullptr;
    if (d->sheets.contains(number))
        return d->sheets.value(number).get();
    // The binary file was closed after opening, so a sheet missing from the table can no longer be
    // read; only the reason noted then is left.
    if (d->readAtOpen) {
        m_Error = d->sheetErrors.value(number);
        return nullptr;
    }
    QByteArray bytes;
    if (!readPart(d->sheetParts.at(number - 1), &bytes))
        return nullptr;
    const QString sheetName = m_SheetNames.at(number - 1);
    const QString tooMany = QStringLiteral("the worksheet \"%1\" holds more than %2 cells, more than a table takes")
                                .arg(sheetName)
                                .arg(CXlsxLimits::maxSheetCells);
    const QString bookTooMany = QStringLiteral("the workbook holds more than %1 cells, more than a table is read from")
                                    .arg(CXlsxLimits::maxWorkbookCells);
    auto sheet = std::make_shared<CXlsxSheet>();
    // A pointer and not a copy: the styles are shared by all sheets and live in the same Private
    // object as the sheets do.
    sheet->m_Styles = &d->styles;
    sheet->m_Date1904 = d->date1904;
    QXmlStreamReader xml(bytes);
    int row = 0;
    int column = 0;
    int entries = 0;
    // The bounds start inverted, so the first call of cover() sets all four. maxRow still being 0
    // at the end means that nothing was held.
    int minRow = INT_MAX, minColumn = INT_MAX, maxRow = 0, maxColumn = 0;
    auto cover = [&](int r, int c) {
        minRow = qMin(minRow, r);
        maxRow = qMax(maxRow, r);
        minColumn = qMin(minColumn, c);
        maxColumn = qMax(maxColumn, c);
    };
    // Every cell, merged area, row and column record held counts against the sheet's share.
    auto take = [&]() { return ++entries <= CXlsxLimits::maxSheetCells; };
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == QLatin1String("sheetFormatPr")) {
            if (a.hasAttribute(QLatin1String("defaultRowHeight")))
                sheet->m_DefaultRowHeight = readBounded(a.value(QLatin1String("defaultRowHeight")), 0.0, 409.0,
                                                         sheet->m_DefaultRowHeight);
            // The file gives whole characters, to which 0.43 is added: 8 becomes 8.43. Taking 0.43
            // off the fallback first leaves the present default unchanged when the value cannot be
            // read.
            if (a.hasAttribute(QLatin1String("baseColWidth")))
                sheet->m_DefaultColumnWidth = readBounded(a.value(QLatin1String("baseColWidth")), 0.0, 255.0,
                                                           sheet->m_DefaultColumnWidth - 0.43) + 0.43;
        } else if (name == QLatin1String("col")) {
            // A missing or unreadable bound reads as 0 and is raised, so a <col> without max
            // covers its first column only.
            const int first = qBound(1, a.value(QLatin1String("min")).toInt(), CXlsxLimits::maxColumn);
            const int last = qBound(first, a.value(QLatin1String("max")).toInt(), CXlsxLimits::maxColumn);
            // A range that covers every remaining column names their default; keep it cheap.
            for (int c = first; c <= qMin(last, first + 1024); ++c) {
                if (!take()) {
                    m_Error = tooMany;
                    return nullptr;
                }
                // A width that is no number leaves the column at the sheet's default.
                const double width = readBounded(a.value(QLatin1String("width")), 0.0, 255.0, -1);
                if (width >= 0)
                    sheet->m_ColumnWidths.insert(c, width);
                // Independent of the width: a column can have a style without a usable width.
                if (a.hasAttribute(QLatin1String("style")))
                    sheet->m_ColumnStyles.insert(c, a.value(QLatin1String("style")).toInt());
            }
        } else if (name == QLatin1String("row")) {
            // Row numbers stay within the format's rows whatever the file claims.
            if (a.hasAttribute(QLatin1String("r"))) {
                // Read as a 64-bit number, so that a value too large for int is still brought to
                // the last row. One that is no number at all continues after the previous row.
                bool ok = false;
                const qlonglong r = a.value(QLatin1String("r")).toLongLong(&ok);
                row = ok ? int(qBound(1LL, r, qlonglong(CXlsxLimits::maxRow))) : qMin(row + 1, CXlsxLimits::maxRow);
            } else {
                row = qMin(row + 1, CXlsxLimits::maxRow);
            }
            // Cells without a reference are counted from the start of their row.
            column = 0;
            // Only rows that may leave a record count against the limit; plain rows store nothing.
            if (a.hasAttribute(QLatin1String("ht")) || a.value(QLatin1String("customFormat")) == QLatin1String("1")) {
                if (!take()) {
                    m_Error = tooMany;
                    return nullptr;
                }
            }
            const double height = readBounded(a.value(QLatin1String("ht")), 0.0, 409.0, -1);
            if (height >= 0)
                sheet->m_RowHeights.insert(row, height);
            // The row's style applies only when the row says so; otherwise the attribute s is
            // passed over.
            if (a.value(QLatin1String("customFormat")) == QLatin1String("1"))
                sheet->m_RowStyles.insert(row, a.value(QLatin1String("s")).toInt());
        } else if (name == QLatin1String("c")) {
            // Where the cell stands if it gives no reference: in the current row, one column after
            // the previous cell. qMax covers a cell that comes before any numbered row.
            int r = qMax(row, 1);
            int c = qMin(column + 1, CXlsxLimits::maxColumn);
            if (a.hasAttribute(QLatin1String("r")) && !parseReference(a.value(QLatin1String("r")), &r, &c)) {
                m_Error = QStringLiteral("bad cell reference in sheet %1").arg(number);
                return nullptr;
            }
            // Remembered, so that a following cell without a reference continues from here: after
            // C5 comes D5.
            row = r;
            column = c;
            CXlsxSheet::RawCell cell;
            cell.style = a.value(QLatin1String("s")).toInt();
            const QString type = a.value(QLatin1String("t")).toString();
            QString raw;
            bool haveValue = false;
            // Visits the children of the cell and stops at its end tag, so the outer loop goes on
            // with the next cell. Each child must be consumed entirely, or the loop would end
            // inside it.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    raw = xml.readElementText();
                    haveValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    // A text written in the cell itself, either plain or in runs. The pieces are
                    // joined as for the shared texts.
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
                    // Passes over what is not needed, such as the formula: the value stored beside
                    // it is what is shown.
                    xml.skipCurrentElement();
                }
            }
            // A cell without a value or a format of its own is not there at all.
            if (!haveValue && cell.style == 0)
                continue;
            if (haveValue) {
                if (type == QLatin1String("s")) {
                    // The value is a position in the shared texts; one past the end gives an empty
                    // text.
                    cell.value = d->sharedStrings.value(raw.toInt());
                } else if (type == QLatin1String("b")) {
                    // The words are final and must not pass through the text section of the cell's
                    // format.
                    cell.value = raw.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                    cell.verbatim = true;
                } else if (type == QLatin1String("e")) {
                    cell.value = raw;
                    cell.verbatim = true;
                } else if (type.isEmpty() || type == QLatin1String("n")) {
                    bool ok = false;
                    const double v = raw.toDouble(&ok);
                    // What does not parse as a finite number is kept as the text it was, so the
                    // reader still sees what the file says.
                    if (ok && std::isfinite(v)) {
                        cell.number = true;
                        cell.numeric = v;
                    } else {
                        cell.value = raw;
                    }
                } else {
                    // The remaining types, such as texts written inline or produced by a formula,
                    // still go through the text section of the format.
                    cell.value = raw;
                }
            }
            // The sheet's own share is taken first. If that is what ran out, the workbook's total
            // is not touched, and entries tells below which message applies.
            if (!take() || !takeCells(1)) {
                m_Error = entries > CXlsxLimits::maxSheetCells ? tooMany : bookTooMany;
                return nullptr;
            }
            // A second cell with the same reference replaces the first, though both were counted.
            sheet->m_Cells.insert(CXlsxSheet::key(r, c), cell);
            // A cell holding only a style counts as used as well, so the used range can reach
            // beyond the last value.
            cover(r, c);
        } else if (name == QLatin1String("mergeCell")) {
            const QString ref = a.value(QLatin1String("ref")).toString();
            const int colon = ref.indexOf(QLatin1Char(':'));
            int r1, c1, r2, c2;
            // Without a colon, or with a corner that is no cell reference, the area is ignored and
            // the sheet is still read.
            if (colon > 0 && parseReference(QStringRef(&ref, 0, colon), &r1, &c1)
                && parseReference(QStringRef(&ref, colon + 1, ref.size() - colon - 1), &r2, &c2)) {
                if (!take() || !takeCells(1)) {
                    m_Error = entries > CXlsxLimits::maxSheetCells ? tooMany : bookTooMany;
                    return nullptr;
                }
                // The corners may come in any order, so "C3:A1" equals "A1:C3". A QRect made from
                // two points includes both, which makes right() and bottom() the last column and
                // row of the area, as sweepTo() expects.
                const QRect area = QRect(QPoint(qMin(c1, c2), qMin(r1, r2)), QPoint(qMax(c1, c2), qMax(r1, r2)));
                sheet->m_Merges.push_back(area);
                // Merged areas widen the used range even where no cell is stored.
                cover(area.top(), area.left());
                cover(area.bottom(), area.right());
            }
        }
    }
    // The loop ends at damage as it does at the end, so the sheet is refused here instead of being
    // kept with rows missing.
    if (xml.hasError()) {
        m_Error = QStringLiteral("damaged sheet %1: %2").arg(number).arg(xml.errorString());
        return nullptr;
    }
    // sweepTo() takes areas in this order and depends on the top rows ascending. The left column
    // makes the order definite for areas that start in the same row, where the leftmost then wins
    // an overlap.
    std::sort(sheet->m_Merges.begin(), sheet->m_Merges.end(), [](const QRect &x, const QRect &y) {
        return x.top() != y.top() ? x.top() < y.top() : x.left() < y.left();
    });
    if (maxRow > 0) {
        sheet->m_UsedRow = minRow;
        sheet->m_UsedColumn = minColumn;
        sheet->m_UsedRows = maxRow - minRow + 1;
        sheet->m_UsedColumns = maxColumn - minColumn + 1;
    }
    // Stored only now, when everything has succeeded, so later calls never find a partly filled
    // sheet.
    d->sheets.insert(number, sheet);
    return sheet.get();
}

// ---- the binary format -------------------------------------------------------------------------

namespace {

// Days since the 1900 date system's day 0 (valid from 1900-03-01, as the day count there counts
// a 29 February 1900 the calendar never had).
double serialOf(const QDate &date)
{
    // Counting from 30 December 1899 makes up for the extra day: 1900-03-01 is 61 days later,
    // which is its serial number.
    return double(QDate(1899, 12, 30).daysTo(date));
}

// Renders one value as the final text. Dates and times come from libfreexl as text, are turned
// back into serial numbers and then shown by a built-in format; text that does not parse is
// returned unchanged.
QString xlsCellText(const FreeXL_CellValue &v)
{
    // The value is a union. Only the types from FREEXL_CELL_TEXT on hold a text pointer, so it
    // must not be touched for the numeric types that come before.
    const QString text = v.type >= FREEXL_CELL_TEXT && v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return CXlsxNumberFormat::general(v.value.double_value);
    case FREEXL_CELL_DATE: {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // The calendar date is already settled, and serialOf() counts in the 1900 system, so
        // date1904 stays at its default even for a workbook that uses the other system.
        return date.isValid() ? CXlsxNumberFormat::format(serialOf(date), CXlsxNumberFormat::builtInCode(14)) : text;
    }
    case FREEXL_CELL_DATETIME: {
        // The sheet's own date and time, read as they are written: taken as a local time of this
        // machine, the hour its zone skips when summer time begins would not be a date-time at all.
        const bool shaped = text.size() == 19 && text.at(10) == QLatin1Char(' ');
        // The length and the space at position 10 are tested first, so that both halves are cut
        // from a text of the expected form, such as "2020-01-31 12:00:00".
        const QDate day = shaped ? QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")) : QDate();
        const QTime time = shaped ? QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")) : QTime();
        // The time is added as a fraction of a day of 86400000 milliseconds: 12:00:00 is 43200000
        // of them, or 0.5.
        return day.isValid() && time.isValid()
                   ? CXlsxNumberFormat::format(serialOf(day) + time.msecsSinceStartOfDay() / 86400000.0,
                                               CXlsxNumberFormat::builtInCode(22))
                   : text;
    }
    case FREEXL_CELL_TIME: {
        const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        return time.isValid() ? CXlsxNumberFormat::format(time.msecsSinceStartOfDay() / 86400000.0,
                                                          CXlsxNumberFormat::builtInCode(21))
                              : text;
    }
    default:
        return text;
    }
}

// Rows x columns the binary workbook's sheets may declare together before libfreexl is asked to
// read them: it sets aside room for every declared cell.
constexpr qint64 maxXlsDeclaredCells = 16LL * 1024 * 1024;

} // namespace

// Reads values without formats, for when no office suite is found or it leaves no result. It opens
// the file twice, first for the sizes and then for the cells. Everything is copied before the
// handle is closed, and every way out after an opening attempt closes the handle.
CXlsxWorkbook::OpenResult CXlsxWorkbook::openXls(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    const void *handle = nullptr;
    // First the sheets' sizes alone, so that a file declaring millions of cells is refused before
    // room is made for them.
    if (freexl_open_info(local.constData(), &handle) != FREEXL_OK) {
        // A failed opening can still leave a handle behind, which has to be released.
        if (handle)
            freexl_close(handle);
        m_Error = QStringLiteral("the .xls workbook cannot be read");
        return Unreadable;
    }
    unsigned int count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    qint64 declared = 0;
    // The sheet number goes to the library as an unsigned short, so the loop ends before the
    // conversion could wrap around. The same bound is used when the cells are read.
    for (unsigned int i = 0; i < count && i < 65535; ++i) {
        unsigned int rows = 0;
        unsigned short columns = 0;
        // A sheet whose size cannot be had adds nothing here; the reading loop below notes it as
        // an error.
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(i)) == FREEXL_OK
            && freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK)
            declared += qint64(rows) * columns;
    }
    freexl_close(handle);
    handle = nullptr;
    if (declared > maxXlsDeclaredCells) {
        m_Error = QStringLiteral("the .xls workbook declares %1 cells, more than a table is read from").arg(declared);
        return Unreadable;
    }
    if (freexl_open(local.constData(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        m_Error = QStringLiteral("the .xls workbook cannot be read");
        return Unreadable;
    }
    // Tested before any name or cell is taken, so a protected workbook is refused with no sheet
    // listed.
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(handle);
        m_Error = QStringLiteral("the .xls workbook is protected by a password");
        return Unreadable;
    }
    unsigned int dateMode = 0;
    freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &dateMode);
    d->date1904 = dateMode == FREEXL_BIFF_DATEMODE_1904;
    // Tells sheet() not to look for a zip part, as there is none.
    d->readAtOpen = true;
    // Values only: every cell in the default format of the binary format's workbooks.
    CXlsxFont font;
    font.name = QStringLiteral("Arial");
    font.size = 10;
    // One font and one format, so style 0 of each cell leads to both. The lists of fills and
    // borders stay empty, and cell() passes over them.
    d->styles.fonts << font;
    d->styles.formats << CXlsxFormat();
    count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned int i = 0; i < count && i < 65535; ++i) {
        const int number = int(i) + 1;
        const char *name = nullptr;
        freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name);
        // Appended before anything can fail for this sheet, so that names and numbers agree even
        // when a sheet is left out.
        m_SheetNames << (name ? QString::fromUtf8(name) : QString());
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(i)) != FREEXL_OK
            || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
            // The sheet keeps its name and number; asking for it yields this message, while the
            // others are read as usual.
            d->sheetErrors.insert(number, QStringLiteral("the worksheet \"%1\" cannot be read").arg(m_SheetNames.last()));
            continue;
        }
        auto sheet = std::make_shared<CXlsxSheet>();
        sheet->m_Styles = &d->styles;
        sheet->m_Date1904 = d->date1904;
        // The defaults that go with the 10 point font above, in characters and in points; no
        // widths or heights are read from the file.
        sheet->m_DefaultColumnWidth = 8.43;
        sheet->m_DefaultRowHeight = 12.75;
        int minRow = INT_MAX, minColumn = INT_MAX, maxRow = 0, maxColumn = 0;
        bool tooMany = false;
        // The declared size is cut to the rows and columns a sheet may have, which also keeps the
        // positions within int.
        const unsigned int lastRow = qMin(rows, unsigned(CXlsxLimits::maxRow));
        const unsigned int lastColumn = qMin(unsigned(columns), unsigned(CXlsxLimits::maxColumn));
        for (unsigned int r = 0; r < lastRow && !tooMany; ++r) {
            for (unsigned int c = 0; c < lastColumn; ++c) {
                FreeXL_CellValue value;
                // A cell that cannot be read is treated like an empty one and does not spoil its
                // sheet.
                if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &value) != FREEXL_OK
                    || value.type == FREEXL_CELL_NULL)
                    continue;
                // The sheet's limit is tested first, so a sheet that is full takes nothing more
                // from the workbook's total. The break leaves the columns, and tooMany then ends
                // the rows.
                if (sheet->m_Cells.size() >= CXlsxLimits::maxSheetCells || !takeCells(1)) {
                    tooMany = true;
                    break;
                }
                CXlsxSheet::RawCell cell;
                cell.value = xlsCellText(value);
                // The text is final, so cell() returns it without asking for a format code.
                cell.verbatim = true;
                // The library counts rows and columns from 0, the sheet from 1.
                sheet->m_Cells.insert(CXlsxSheet::key(int(r) + 1, int(c) + 1), cell);
                minRow = qMin(minRow, int(r) + 1);
                maxRow = qMax(maxRow, int(r) + 1);
                minColumn = qMin(minColumn, int(c) + 1);
                maxColumn = qMax(maxColumn, int(c) + 1);
            }
        }
        // The partly filled sheet is dropped and only the reason is kept; reading goes on with the
        // next sheet.
        if (tooMany) {
            d->sheetErrors.insert(number, QStringLiteral("the worksheet \"%1\" holds more than %2 cells, more than a table takes")
                                              .arg(m_SheetNames.last())
                                              .arg(CXlsxLimits::maxSheetCells));
            continue;
        }
        if (maxRow > 0) {
            sheet->m_UsedRow = minRow;
            sheet->m_UsedColumn = minColumn;
            sheet->m_UsedRows = maxRow - minRow + 1;
            sheet->m_UsedColumns = maxColumn - minColumn + 1;
        }
        d->sheets.insert(number, sheet);
    }
    freexl_close(handle);
    // Also reached when some sheets failed. Their reasons are in sheetErrors and surface when
    // those sheets are asked for.
    return Opened;
}
