// What a clock region sends to the controller: pictures of every character its lines can show,
// glyph strips with the position of each character, the dial plate, and the nodes that name them.
#include "cledclock.h"
#include "cledclockwidget.h"

#include "cfreenode.h"
#include "leddownfolder.h"
#include "leddownload.h"
#include "ledxmlnodes.h"
#include "pngbands.h"
#include "workwatch.h"

#include <QDir>
#include <QPixmap>

#include <memory>

namespace {

// The order of the characters is the order of the cells in the stored strip.
const QString Digits = QStringLiteral("0123456789");
// Fixed, unlike the week line's Format: the seven day characters with Monday first, then the two
// of the word 星期. A user's own day names change numMaterialPath, not this picture.
const QString WeekGlyphs = QStringLiteral("一二三四五六日星期");

// The picture stored in down/; an empty name for none. ok turns false when a picture was drawn
// but could not be stored.
QString storePicture(QPixmap *drawn, bool &ok)
{
    // Takes ownership of the drawn pixmap, so it is freed on each return.
    std::unique_ptr<QPixmap> picture(drawn);
    if (!picture)
        return QString();
    const QString name = savePixmapToDown(picture.get(), gDownDir);
    // The flag is only ever lowered here, so one flag can be passed through several calls and
    // still tell at the end whether any of them failed.
    if (name.isEmpty())
        ok = false;
    return name;
}

// A text shown whole (a week-day name).
QString storeText(const QString &text, const QFont &font, const QColor &color, bool &ok)
{
    return storePicture(textToPixmap(text, font, color), ok);
}

// Characters the controller cuts out one cell each (digits, symbols, the lunar and week glyphs).
QString storeCells(const QString &text, const QFont &font, const QColor &color, bool &ok)
{
    return storePicture(textToCellStrip(text, font, color), ok);
}

// Keeps the first occurrence of each character, in order: "2024-04" gives "204-".
QString withoutRepeats(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (!out.contains(c))
            out.append(c);
    }
    return out;
}

// At most six significant digits and no trailing zeros: 26.0 gives "26", 26.5 gives "26.5".
QString shortNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// The key names one line uses in the text node. A null name means the line has no such key, and
// the export leaves it out.
struct SlotKeys
{
    const char *exist;
    const char *numbers; // null for the lunar line
    const char *material;
    const char *position;
    const char *format; // null for the lunar line
};

// Indexed by slot, which is also the line's Type: lunar, date, week, time. The rows must keep that
// order, or a line's pictures are written under another line's keys.
const SlotKeys Keys[CLedClockWidget::ItemCount] = {
    {"lunarExist", nullptr, "lunarMaterialPath", "lunarposIndex", nullptr},
    {"dateExist", "datenumMaterialPath", "datesymbolMaterialPath", "dateposIndex", "dateFormat"},
    {"weekExist", "weeknumMaterialPath", "weekMaterialPath", "weekposIndex", "weekFormat"},
    {"timeExist", "timenumMaterialPath", "timesymbolMaterialPath", "timeposIndex", "timeFormat"},
};

} // namespace

// The file names of the seven day pictures, joined by commas in the order of the format; empty
// when the format does not hold exactly seven names. The flag stays inside: a day that could not
// be stored leaves an empty place in the list, which renderMaterials looks for.
QString weekdayPictures(const QString &format, const QFont &font, const QColor &color)
{
    // Empty parts are kept so that a blank name still holds its place and the days after it do not
    // move up.
    const QStringList names = format.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (names.size() != 7)
        return QString();
    QStringList files;
    bool ok = true;
    for (const QString &name : names)
        files << storeText(name, font, color, ok);
    return files.join(QLatin1Char(','));
}

// The caller owns the returned strip. The positions are emptied first, then filled with the
// strip's edges as decimal text, ready to be joined for PosInfo.
QPixmap *glyphStrip(QStringList *positions, const QString &text, const QFont &font, const QColor &color)
{
    positions->clear();
    QList<int> edges;
    QPixmap *strip = textToPositionedStrip(text, font, color, &edges);
    for (const int edge : qAsConst(edges))
        positions->append(QString::number(edge));
    return strip;
}

// ---- a line ------------------------------------------------------------------------------------

QString CLedClockTextItem::formatSymbols() const
{
    // What remains of the format without its pattern letters, each character once: "yyyy-MM-dd"
    // gives "-", "hh:mm:ss" gives ":".
    QString symbols;
    for (const QChar c : Format) {
        // The category is tested as well because isLetter() is also true for Chinese characters.
        // They have no case and must stay: "yyyy年MM月dd日" gives "年月日".
        if (c.isLetter() && (c.category() == QChar::Letter_Lowercase || c.category() == QChar::Letter_Uppercase))
            continue;
        if (!symbols.contains(c))
            symbols.append(c);
    }
    return symbols;
}

// The characters of the positioned strip, in strip order; the node's Text and PosInfo both follow
// from it. "yyyy-MM-dd" gives "0123456789-". A week format is taken whole, its commas included, so
// "星期日,星期一" gives "星期日,一".
QString CLedClockTextItem::glyphSet() const
{
    switch (Type) {
    case 0:
        return withoutRepeats(gLunarGlyphs);
    case 1:
    case 3:
        return withoutRepeats(Digits + formatSymbols());
    case 2:
        return withoutRepeats(Format);
    default:
        return QString();
    }
}

// Draws and stores the line's pictures on the window's side. makeClockPictures repeats these cases
// from a job, so a change to what a kind stores has to be made in both. False means that at least
// one picture could not be stored.
bool CLedClockTextItem::renderMaterials()
{
    bool ok = true;
    switch (Type) {
    case 0:
        materialPath = storeCells(gLunarGlyphs, font, Color, ok);
        // A name left from before would still be listed by appendDownFiles and counted by
        // downFilesSize.
        numMaterialPath.clear();
        break;
    case 1:
    case 3:
        materialPath = storeCells(formatSymbols(), font, Color, ok);
        numMaterialPath = storeCells(Digits, font, Color, ok);
        break;
    case 2: {
        materialPath = storeCells(WeekGlyphs, font, Color, ok);
        numMaterialPath = weekdayPictures(Format, font, Color);
        const QStringList days = numMaterialPath.split(QLatin1Char(','));
        // An empty place among the days marks a picture that was not stored. The whole string is
        // tested first because an empty one, from a format without seven names, also splits into
        // one empty part and is no failure.
        if (!numMaterialPath.isEmpty() && days.contains(QString()))
            ok = false;
        break;
    }
    default:
        materialPath.clear();
        break;
    }
    return ok;
}

// Writes the node of the line's positioned strip. With pictures made ahead it takes over their
// name and positions; with null it draws and stores the strip itself. The node is written even
// when storing fails, and only the result tells.
bool CLedClockTextItem::exportGlyphNode(CFreeNode *clockNode, const ClockLinePictures *made)
{
    const QString glyphs = glyphSet();
    QStringList positions;
    bool ok = true;
    if (made) {
        glyphPath = made->glyph;
        positions = made->positions;
    } else {
        std::unique_ptr<QPixmap> strip(glyphStrip(&positions, glyphs, font, Color));
        glyphPath = savePixmapToDown(strip.get(), gDownDir);
        // No strip at all is not a failure; a strip without a stored file is.
        ok = !strip || !glyphPath.isEmpty();
    }

    std::unique_ptr<CFreeNode> node(addStructureNode(clockNode, 4, 0));
    addKey(node.get(), QStringLiteral("Id"), qint64(Type));
    addKey(node.get(), QStringLiteral("Path"), glyphPath);
    addKey(node.get(), QStringLiteral("Text"), glyphs);
    addKey(node.get(), QStringLiteral("PosInfo"), positions.join(QLatin1Char(',')));
    return ok;
}

// ---- the widget --------------------------------------------------------------------------------

namespace {
// Raised once for each renderDownFiles call that draws, not once a picture; a call served by
// pictures made ahead leaves it alone.
int gClockDrawings = 0;
} // namespace

int clockExportDrawCount()
{
    return gClockDrawings;
}

bool CLedClockWidget::renderDownFiles()
{
    // Must come before madeAhead: the plate's key is among the inputs compared, and a plate of an
    // earlier size would match no job.
    settlePlate();
    // Made ahead off the window's thread for this plate and these lines: named, not drawn.
    if (const ClockPictureResult *made = madeAhead()) {
        for (int slot : qAsConst(itemOrder)) {
            if (validItem(slot) && textItems[slot]->Show) {
                textItems[slot]->materialPath = made->lines[slot].material;
                textItems[slot]->numMaterialPath = made->lines[slot].numMaterial;
            }
        }
        dialPlatePath = made->plate;
        // Sets basePos and textAscent, from which the export works out each line's position, so
        // both ways out of this method need it.
        updateTextLayout();
        return true;
    }
    ++gClockDrawings;
    bool ok = true;
    for (int slot : qAsConst(itemOrder)) {
        if (validItem(slot) && textItems[slot]->Show && !textItems[slot]->renderMaterials())
            ok = false;
    }
    dialPlatePath = savePixmapToDown(dialPlate, gDownDir);
    // A missing plate, as when the dial's picture file is not there, is no failure; only a plate
    // that was drawn and not stored is.
    if (dialPlate && !dialPlate->isNull() && dialPlatePath.isEmpty())
        ok = false;
    updateTextLayout();
    return ok;
}

// ---- made ahead ----------------------------------------------------------------------------------

namespace {

// A picture stored as the export stores the pixmap made of it.
QString storeAhead(const QImage &image, const ClockPictureJob &job, bool &ok)
{
    // Nothing drawn gives an empty name and leaves ok as it was, as storePicture does.
    if (image.isNull())
        return QString();
    const QString name = storePngInDown(pngBytesForDown(asPixmapImage(image, job.formats), job.bandedPixels, WorkWatch{downWriteStop(), {}}), job.dir);
    if (name.isEmpty())
        ok = false;
    return name;
}

} // namespace

// Works from the job alone and on QImage instead of QPixmap, so it needs neither the widget nor
// the window's thread. The cases must stay in step with renderMaterials, weekdayPictures and
// exportGlyphNode, since the export uses these names in place of its own drawing.
ClockPictureResult makeClockPictures(const ClockPictureJob &job)
{
    ClockPictureResult result;
    bool ok = true;
    for (int slot = 0; slot < CLedClockWidget::ItemCount; ++slot) {
        const ClockLineJob &line = job.lines[slot];
        if (!line.show)
            continue;
        ClockLinePictures &out = result.lines[slot];
        // What renderMaterials stores for the line's kind.
        switch (line.type) {
        case 0:
            out.material = storeAhead(textToCellStripImage(gLunarGlyphs, line.font, line.color), job, ok);
            break;
        case 1:
        case 3:
            out.material = storeAhead(textToCellStripImage(line.symbols, line.font, line.color), job, ok);
            out.numMaterial = storeAhead(textToCellStripImage(Digits, line.font, line.color), job, ok);
            break;
        case 2: {
            out.material = storeAhead(textToCellStripImage(WeekGlyphs, line.font, line.color), job, ok);
            const QStringList names = line.format.split(QLatin1Char(','), Qt::KeepEmptyParts);
            if (names.size() == 7) {
                QStringList files;
                for (const QString &name : names) {
                    // The flag of a single day is dropped; the empty place a failed day leaves in
                    // the list is what counts, as in renderMaterials.
                    bool dayOk = true;
                    files << storeAhead(textToImage(name, line.font, line.color), job, dayOk);
                }
                out.numMaterial = files.join(QLatin1Char(','));
                if (files.contains(QString()))
                    ok = false;
            }
            break;
        }
        default:
            break;
        }
        // What exportGlyphNode stores.
        QList<int> edges;
        const QImage strip = textToPositionedStripImage(line.glyphs, line.font, line.color, &edges);
        for (const int edge : qAsConst(edges))
            out.positions.append(QString::number(edge));
        out.glyph = storeAhead(strip, job, ok);
    }
    if (!job.plate.isNull()) {
        // The plate is stored as the pixmap holds it.
        result.plate = storePngInDown(pngBytesForDown(job.plate, job.bandedPixels, WorkWatch{downWriteStop(), {}}), job.dir);
        ok = ok && !result.plate.isEmpty();
    }
    // One failed picture spoils the whole result: madeAhead then refuses it and the export draws
    // everything itself.
    result.failed = !ok;
    result.made = true;
    return result;
}

// Everything the pictures depend on, gathered once when a job is made and again whenever its
// result is to be used. Anything new that changes a picture has to be added here and in
// sameInputs, or an outdated picture would be exported. The plate's key is -1 for a plate of an
// earlier size and 0 for none.
CLedClockWidget::Ahead CLedClockWidget::aheadInputs() const
{
    Ahead now;
    now.generation = CPicturePrep::instance()->generation();
    // A plate of an earlier size is no plate any job was made from.
    if (plateOfEarlierSize())
        now.plateKey = -1;
    else
        now.plateKey = dialPlate && !dialPlate->isNull() ? dialPlate->cacheKey() : 0;
    for (int slot = 0; slot < ItemCount; ++slot) {
        const CLedClockTextItem *item = textItems[slot];
        ClockLineJob &line = now.lines[slot];
        line.show = item->Show;
        // A hidden line records nothing more, so changing its font or colour does not discard
        // pictures already made.
        if (!line.show)
            continue;
        line.type = item->Type;
        line.font = item->font;
        line.color = item->Color;
        line.format = item->Format;
        line.symbols = item->formatSymbols();
        line.glyphs = item->glyphSet();
    }
    now.formats = pixmapFormats();
    now.dir = QDir(gDownDir).absolutePath() + QLatin1Char('/');
    now.bands = bandedPngPixels();
    return now;
}

// Compares only the inputs, not the job's number or its result. Fields of a line count only when
// it is shown in both.
bool CLedClockWidget::sameInputs(const Ahead &a, const Ahead &b)
{
    if (a.generation != b.generation || a.plateKey != b.plateKey || !(a.formats == b.formats) || a.dir != b.dir
        || a.bands != b.bands)
        return false;
    for (int slot = 0; slot < ItemCount; ++slot) {
        const ClockLineJob &x = a.lines[slot];
        const ClockLineJob &y = b.lines[slot];
        if (x.show != y.show)
            return false;
        if (x.show
            && (x.type != y.type || x.font != y.font || x.color != y.color || x.format != y.format
                || x.symbols != y.symbols || x.glyphs != y.glyphs))
            return false;
    }
    return true;
}

// The result made ahead, or null when the export must draw: no result yet, a failed one, changed
// inputs, or a file no longer whole in the folder. The pointer leads into m_Ahead, so it must not
// be kept past the next aheadJob or takeAhead.
const ClockPictureResult *CLedClockWidget::madeAhead() const
{
    const ClockPictureResult &made = m_Ahead.result;
    if (!m_Ahead.made || !made.made || made.failed || !sameInputs(aheadInputs(), m_Ahead))
        return nullptr;
    // An empty name stands for a picture there was no need to store; failed ones were already
    // ruled out above.
    const auto whole = [this](const QString &name) { return name.isEmpty() || isWholeDownFile(m_Ahead.dir, name); };
    if (!whole(made.plate))
        return nullptr;
    for (const ClockLinePictures &line : made.lines) {
        // The week line holds seven names in one string; a single name comes through the split
        // unchanged.
        for (const QString &name : line.numMaterial.split(QLatin1Char(',')) + QStringList{line.material, line.glyph}) {
            if (!whole(name))
                return nullptr;
        }
    }
    return &made;
}

// Fills the job and returns true only when there is something to make. The inputs are remembered
// in m_Ahead, to be compared when the result is used.
bool CLedClockWidget::aheadJob(ClockPictureJob *job, quint64 seq)
{
    if (!job)
        return false;
    settlePlate();
    const Ahead now = aheadInputs();
    // Same inputs without a result mean their job is still under way; with a usable result nothing
    // is left to do. A result that failed, or whose files have gone, leads to a new job.
    if (sameInputs(now, m_Ahead) && (!m_Ahead.made || madeAhead()))
        return false;
    // Replaces the earlier inputs and result together, so an old result cannot be paired with new
    // inputs.
    m_Ahead = now;
    m_Ahead.seq = seq;
    *job = ClockPictureJob();
    // The plate's own pixels, shared: a plate is drawn once and replaced, never painted again.
    if (dialPlate && !dialPlate->isNull())
        job->plate = dialPlate->toImage();
    for (int slot = 0; slot < ItemCount; ++slot)
        job->lines[slot] = now.lines[slot];
    job->formats = now.formats;
    job->dir = now.dir;
    job->bandedPixels = now.bands;
    return true;
}

// seq is the number that was given to aheadJob; m_Ahead holds that of the latest job only.
void CLedClockWidget::takeAhead(quint64 seq, const ClockPictureResult &result)
{
    takeAheadResult(m_Ahead, seq, result);
}

// ---- the region --------------------------------------------------------------------------------

bool CLedClock::exportForDownLoad(CFreeNode *programNode)
{
    CLedClockWidget *widget = clockWidget();
    if (!widget)
        return false;
    // Comes first because the nodes below read the paths and the layout it sets. A failure does
    // not stop the export: the nodes are still written and false is returned at the end.
    bool ok = widget->renderDownFiles();
    const QString opacity = percentText(double(widget->m_Opacity));

    bool anyShown = false;
    for (const CLedClockTextItem *item : widget->textItems)
        anyShown = anyShown || item->Show;

    // Does not depend on IsAnalog: an analog clock that also shows its date gets this node and the
    // dial node.
    if (anyShown) {
        std::unique_ptr<CFreeNode> region(saveBaseNode(programNode));
        std::unique_ptr<CFreeNode> node(addStructureNode(region.get(), 3, deviceTypeCode(LED_Type_Clock, false)));
        addKey(node.get(), QStringLiteral("IsLine"), flagText(widget->IsLine));
        addKey(node.get(), QStringLiteral("transparentPer"), opacity);
        addKey(node.get(), QStringLiteral("space"), qint64(widget->space));
        for (int slot = 0; slot < CLedClockWidget::ItemCount; ++slot) {
            CLedClockTextItem *item = widget->textItems[slot];
            const SlotKeys &keys = Keys[slot];
            addKey(node.get(), QLatin1String(keys.exist), flagText(item->Show));
            if (!item->Show)
                continue;
            if (keys.numbers)
                addKey(node.get(), QLatin1String(keys.numbers), item->numMaterialPath);
            addKey(node.get(), QLatin1String(keys.material), item->materialPath);
            // basePos is on the baseline, so taking off the ascent gives the line's top: baseline
            // 40 with ascent 15 gives 25, written as 26.
            addKey(node.get(), QLatin1String(keys.position), shortNumber(item->basePos.y() - item->textAscent + 1));
            if (keys.format)
                addKey(node.get(), QLatin1String(keys.format), item->Format);
            // Asked for again at each line, since the stored files are checked too; on null the
            // line draws its own strip.
            const ClockPictureResult *made = widget->madeAhead();
            if (!item->exportGlyphNode(node.get(), made ? &made->lines[slot] : nullptr))
                ok = false;
        }
        addKey(node.get(), QStringLiteral("remainSec"), QStringLiteral("5"));
    }

    if (widget->IsAnalog) {
        std::unique_ptr<CFreeNode> region(saveBaseNode(programNode));
        std::unique_ptr<CFreeNode> node(addStructureNode(region.get(), 3, deviceTypeCode(LED_Type_Clock, true)));
        const struct
        {
            const char *prefix;
            QColor colour;
        } hands[] = {{"sec", widget->ColorSecond}, {"min", widget->ColorMinute}, {"hour", widget->ColorHour}};
        for (const auto &hand : hands) {
            const QString prefix = QLatin1String(hand.prefix);
            addKey(node.get(), prefix + QStringLiteral("ColorR"), qint64(hand.colour.red()));
            addKey(node.get(), prefix + QStringLiteral("ColorG"), qint64(hand.colour.green()));
            addKey(node.get(), prefix + QStringLiteral("ColorB"), qint64(hand.colour.blue()));
            addKey(node.get(), prefix + QStringLiteral("ColorA"), qint64(hand.colour.alpha()));
        }
        addKey(node.get(), QStringLiteral("transparentPer"), opacity);
        // Without a stored plate the key is left out and the dial node carries the hands alone.
        if (!widget->dialPlatePath.isEmpty())
            addKey(node.get(), QStringLiteral("dialPlatePath"), widget->dialPlatePath);
        addKey(node.get(), QStringLiteral("remainSec"), QStringLiteral("5"));
    }
    return ok;
}

// Only lists names and draws nothing, so the export has to run first: renderDownFiles sets the
// plate and material names, exportGlyphNode the glyph names.
void CLedClock::appendDownFiles(QStringList &files)
{
    CLedClockWidget *widget = clockWidget();
    if (!widget)
        return;
    // renderDownFiles stores a plate for a clock without a dial too, a transparent one, but no
    // node names it then.
    if (widget->IsAnalog && !widget->dialPlatePath.isEmpty())
        files << widget->dialPlatePath;
    for (const CLedClockTextItem *item : widget->textItems) {
        if (!item->Show)
            continue;
        if (!item->glyphPath.isEmpty())
            files << item->glyphPath;
        if (!item->materialPath.isEmpty())
            files << item->materialPath;
        if (!item->numMaterialPath.isEmpty()) {
            // The day names are listed one by one, and the empty places of days that were not
            // stored are skipped.
            if (item->Type == CLedClockWidget::ItemWeek)
                files << item->numMaterialPath.split(QLatin1Char(','), Qt::SkipEmptyParts);
            else
                files << item->numMaterialPath;
        }
    }
}

// With ready set, it counts the files named by an earlier rendering; otherwise it renders first,
// which stores pictures and lays out the lines again.
qint64 CLedClock::downFilesSize(bool ready)
{
    CLedClockWidget *widget = clockWidget();
    if (!widget)
        return 0;
    if (!ready)
        widget->renderDownFiles();
    qint64 total = 0;
    for (const CLedClockTextItem *item : widget->textItems) {
        if (!item->Show)
            continue;
        addDownFileSize(item->materialPath, total);
        if (item->Type == CLedClockWidget::ItemWeek) {
            // An empty string splits into one part, so a week line without day pictures adds
            // nothing here.
            const QStringList days = item->numMaterialPath.split(QLatin1Char(','));
            if (days.size() == 7) {
                for (const QString &day : days)
                    addDownFileSize(day, total);
            }
        } else {
            addDownFileSize(item->numMaterialPath, total);
        }
    }
    return total;
}
