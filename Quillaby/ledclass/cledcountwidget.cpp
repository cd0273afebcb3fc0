/*
 * Shows a count, temperature or humidity as up to three pieces (front text, value, behind text) in
 * a row or a column, and turns them into text pictures and glyph strips for the sign. Loaded keys
 * set the fonts, colours and texts; the update methods then drop outdated file names and make the
 * text pixmaps anew. An export names pictures made on another thread if their inputs still match,
 * and otherwise draws them here. The file name fields it sets then feed the device node, the file
 * list and the size. Subclasses supply the unit texts, the extra number characters and, for the
 * timing count, the drawing and measuring of the value.
 */
#include "cledcountwidget.h"

#include "cfreenode.h"
#include "cledclockwidget.h"
#include "colorhelpers.h"
#include "language.h"
#include "leddownfolder.h"
#include "ledxmlnodes.h"
#include "pngbands.h"
#include "signresolution.h"
#include "workwatch.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <memory>

namespace {

const QString Digits = QStringLiteral("0123456789");
// Nineteen characters, the date in the first ten and the time from the twelfth on; readTarget cuts
// the text at these places, so a change here must be made there too.
const QString TargetFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QFont defaultFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    return font;
}

// A strip is drawn again only when it has no name yet or its file has gone from down/.
bool stripPresent(const QString &name)
{
    return !name.isEmpty() && QFile::exists(gDownDir + name);
}

// The strip of the characters, one per cell as the controller cuts it, stored in down/; empty for
// an empty text. ok turns false when a picture was drawn but could not be stored.
QString storeStrip(const QString &text, const QFont &font, const QColor &colour, bool &ok)
{
    std::unique_ptr<QPixmap> picture(textToCellStrip(text, font, colour));
    if (!picture)
        return QString();
    const QString name = savePixmapToDown(picture.get(), gDownDir);
    if (name.isEmpty())
        ok = false;
    return name;
}

QString storePicture(const QPixmap *picture, bool &ok)
{
    const QString name = savePixmapToDown(picture, gDownDir);
    // A missing or null picture is no failure; a real picture that comes back without a name is.
    // ok is left alone otherwise, so one flag can gather the outcome of several calls.
    if (picture && !picture->isNull() && name.isEmpty())
        ok = false;
    return name;
}

// A target is the operator's wall-clock time, written and read as such. A time that this machine's
// zone skips (the hour the clocks jump when summer time begins) has no local date-time: it is held
// at the offset the zone had a day before, so that it is written back as it was read and still
// counts towards the moment the jump leads to, instead of turning invalid.
QDateTime wallClock(const QDate &date, const QTime &time)
{
    const QDateTime local(date, time);
    if (local.isValid() || !date.isValid() || !time.isValid())
        return local;
    // For example, where clocks jump from 02:00 at UTC+1 to 03:00 at UTC+2, a target of 02:30 is
    // held as 02:30 at UTC+1. That is 01:30 UTC, the same moment as 03:30 summer time.
    return QDateTime(date, time, Qt::OffsetFromUTC, QDateTime(date.addDays(-1), time).offsetFromUtc());
}

QDateTime readTarget(const QString &text)
{
    const QDateTime local = QDateTime::fromString(text, TargetFormat);
    // Text of the right length with a blank between date and time may be a skipped hour and gets a
    // second try; other text stays invalid. The length is tested first, which keeps at(10) within
    // the text.
    if (local.isValid() || text.size() != TargetFormat.size() || text.at(10) != QLatin1Char(' '))
        return local;
    return wallClock(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss")));
}

// The value the preview shows for a temperature or humidity.
QString sampleNumber(const QString &format)
{
    return format == QStringLiteral("℃")   ? QStringLiteral("25.0")
           : format == QStringLiteral("℉") ? QStringLiteral("77.0")
                                            : QStringLiteral("25");
}

quint32 epochSeconds(qint64 s)
{
    // Out-of-range seconds become the largest value instead of wrapping in the cast: 4294967296
    // would turn into 0, the start of 1970, and here gives 4294967295.
    return s < 0 || s > qint64(0xFFFFFFFFu) ? 0xFFFFFFFFu : quint32(s);
}

quint32 epochSeconds(const QDateTime &t)
{
    // An invalid time counts as the latest moment there is. As a target it leaves a count-down
    // with a huge rest and a count-up at 0.
    if (!t.isValid())
        return 0xFFFFFFFFu;
    return epochSeconds(t.toSecsSinceEpoch());
}

} // namespace

// ---- the common widget ---------------------------------------------------------------------------

class CLedCountWidget::SignMetrics
{
public:
    // Members are set up in the order they are declared, and height reads fn and fu, so it has to
    // stay declared after both. It is the greater of the two font heights, which gives numbers and
    // units a box of the same height.
    SignMetrics(const QFont &numbers, const QFont &units)
        : numbers(numbers), units(units), fn(numbers), fu(units), height(qMax(fn.height(), fu.height()))
    {
    }
    bool holds(const QFont &n, const QFont &u) const { return n == numbers && u == units; }
    int numberWidth(const QString &text) { return width(fn, m_numberWidths, text); }
    int unitWidth(const QString &text) { return width(fu, m_unitWidths, text); }

    const QFont numbers;
    const QFont units;
    const QFontMetrics fn;
    const QFontMetrics fu;
    const int height;

private:
    // A count-down's counts take a few hundred values at most; past that the widths start anew.
    static constexpr int MaxWidths = 512;
    // Returns the remembered width of a text, or measures and remembers it. Numbers and units pass
    // separate tables because the same text is of different width in the two fonts.
    static int width(const QFontMetrics &metrics, QHash<QString, int> &widths, const QString &text)
    {
        const auto it = widths.constFind(text);
        if (it != widths.cend())
            return it.value();
        if (widths.size() >= MaxWidths)
            widths.clear();
        const int w = metrics.horizontalAdvance(text);
        widths.insert(text, w);
        return w;
    }
    QHash<QString, int> m_numberWidths;
    QHash<QString, int> m_unitWidths;
};

CLedCountWidget::SignMetrics &CLedCountWidget::signMetrics()
{
    // Drawn as the sign's pictures are: point sizes as a 96-dpi desktop takes them.
    const QFont numbers = signFont(numberFont);
    const QFont units = signFont(unitFont);
    // Callers need not report a font change, as the fonts are compared at each call. A call that
    // finds other fonts replaces the object, so a returned reference is good for one drawing or
    // measuring and must not be stored.
    if (!m_SignMetrics || !m_SignMetrics->holds(numbers, units))
        m_SignMetrics = std::make_unique<SignMetrics>(numbers, units);
    return *m_SignMetrics;
}

CLedCountWidget::CLedCountWidget(QWidget *parent, const QRect &rect)
    : CLedBaseItem(parent, rect),
      frontFont(defaultFont()),
      behindFont(defaultFont()),
      numberFont(defaultFont()),
      unitFont(defaultFont())
{
    // The value follows the wall clock: drawn again at each of its seconds.
    connect(p_timer, &QTimer::timeout, this, &CLedBaseItem::repaintEverySecond);
    p_timer->setInterval(1000);
}

CLedCountWidget::~CLedCountWidget()
{
    delete frontPixmap;
    delete valuePixmap;
    delete behindPixmap;
}

void CLedCountWidget::updateFormat()
{
    // The unit strip is a picture of the format's characters, so its name is dropped here and the
    // next export draws it again.
    unitFile.clear();
    update();
}

QString CLedCountWidget::usedChars()
{
    return Format;
}

// An empty text means that the digits are enough: renderDownFiles then stores no second number
// strip and clears its name.
QString CLedCountWidget::numberChars()
{
    return QString();
}

// The text stands on the bottom edge of its box. Numbers and units get boxes of equal height, so
// the smaller font lines up with the larger one at the bottom, not at the top.
void CLedCountWidget::drawPiece(QPainter *painter, const QRect &box, const QString &text, const QFont &font,
                                const QColor &colour)
{
    painter->setFont(font);
    painter->setPen(QPen(QBrush(colour), 1));
    painter->drawText(box, Qt::AlignBottom, text);
}

void CLedCountWidget::previewText()
{
    delete valuePixmap;
    valuePixmap = nullptr;
    const QSize size = previewSize();
    if (!size.isValid())
        return;
    QPixmap picture(size);
    // A new QPixmap holds undefined pixels, so it has to be cleared before text is drawn on it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintValue(&painter);
    painter.end();
    valuePixmap = new QPixmap(picture);
}

// Draws from the origin, the number first and the unit directly behind it. previewSize has to add
// up the same two widths, since paintEvent clips the drawing to that size.
void CLedCountWidget::paintValue(QPainter *painter)
{
    const QString number = sampleNumber(Format);
    const QString unit = usedChars();
    SignMetrics &m = signMetrics();
    const int wN = m.numberWidth(number);
    const int wU = m.unitWidth(unit);
    drawPiece(painter, QRect(0, 0, wN, m.height), number, m.numbers, numberColor);
    drawPiece(painter, QRect(wN, 0, wU, m.height), unit, m.units, unitColor);
}

QSize CLedCountWidget::previewSize()
{
    SignMetrics &m = signMetrics();
    const int H = m.height;
    const int W = m.numberWidth(sampleNumber(Format)) + m.unitWidth(usedChars());
    // An invalid size stands for a value that cannot be shown: updateLayout gives it no place, and
    // both paintEvent and previewText skip the drawing.
    return H <= 0 || W <= 0 ? QSize() : QSize(W, H);
}

// The size the value claims in the layout, which may differ from the size it is drawn in. The
// timing widget replaces this so that its place does not depend on the current digits.
QSize CLedCountWidget::placeSize(const QSize &drawn)
{
    return drawn;
}

// Subclasses with keys of their own replace this and loadAttributes; humidity has none and keeps
// both empty.
void CLedCountWidget::saveAttributes(CFreeNode *)
{
}

void CLedCountWidget::loadAttributes(QList<CFreeNode *> *)
{
}

void CLedCountWidget::updateAppendFront()
{
    // The old name belongs to a picture of the former text, font or colour. The pixmap is
    // replaced, not painted over, so its cache key changes too, and that is how aheadInputs
    // notices that pictures made earlier no longer fit. An empty text leaves a null pixmap, which
    // the layout leaves out.
    frontFile.clear();
    delete frontPixmap;
    frontPixmap = AppendFront.isEmpty() ? nullptr : textToPixmap(AppendFront, frontFont, frontColor);
    update();
}

void CLedCountWidget::updateAppendBehind()
{
    behindFile.clear();
    delete behindPixmap;
    behindPixmap = AppendBehind.isEmpty() ? nullptr : textToPixmap(AppendBehind, behindFont, behindColor);
    update();
}

void CLedCountWidget::updateLayout()
{
    updateLayout(placeSize(valuePixmap ? valuePixmap->size() : QSize()));
}

// Centres the present pieces as one block along the line or column, and each piece across it. In a
// column 100 high with heights 20, 30 and 20 and an Insert of 5, the block starts at (100 - 70 -
// 10) / 2 = 10 and the pieces stand at 10, 35 and 70. Pieces that need more than the widget has
// start at a negative place and stick out on both sides.
void CLedCountWidget::updateLayout(const QSize &value)
{
    const int W = width();
    const int H = height();
    struct Piece
    {
        QSize size;
        QPoint *pos;
    };
    QList<Piece> pieces;
    for (const Piece &p : {Piece{frontPixmap ? frontPixmap->size() : QSize(), &frontPos}, Piece{value, &valuePos},
                           Piece{behindPixmap ? behindPixmap->size() : QSize(), &behindPos}}) {
        // A missing piece takes up neither room nor a gap, and its position field keeps its former
        // value.
        if (p.size.isValid())
            pieces.append(p);
    }
    const int n = pieces.size();
    if (n == 0)
        return;
    int sum = 0;
    for (const Piece &p : qAsConst(pieces))
        sum += IsLine ? p.size.width() : p.size.height();
    int at = ((IsLine ? W : H) - sum - (n - 1) * Insert) / 2;
    for (const Piece &p : qAsConst(pieces)) {
        if (IsLine) {
            *p.pos = QPoint(at, (H - p.size.height()) / 2);
            at += p.size.width() + Insert;
        } else {
            *p.pos = QPoint((W - p.size.width()) / 2, at);
            at += p.size.height() + Insert;
        }
    }
}

void CLedCountWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_Opacity);
    // The value is drawn straight onto the preview, within the place its picture would take: a
    // picture of it in the sign's font, made anew at every tick of a count-down (some 12,000 x
    // 1,600 pixels for a count as large as the largest screen), held the window for a third of
    // a second every second. Only what the canvas shows of it is drawn now, at the canvas' zoom.
    const QSize value = previewSize();
    updateLayout(placeSize(value));
    if (frontPixmap)
        painter.drawPixmap(frontPos, *frontPixmap);
    if (value.isValid()) {
        // paintValue draws from the origin, so the painter is moved to the value's place. The clip
        // is as large as the drawn value, not as its place in the layout, which can be narrower.
        // The restore takes back both, or the behind text would be shifted and cut.
        painter.save();
        painter.translate(valuePos);
        painter.setClipRect(QRect(QPoint(0, 0), value), Qt::IntersectClip);
        paintValue(&painter);
        painter.restore();
    }
    if (behindPixmap)
        painter.drawPixmap(behindPos, *behindPixmap);
}

// The key names are those loadFromXml looks for, so both must change together. Sizes are written
// in points; Qt reports -1 for a font sized in pixels, so these four fonts have to stay sized in
// points.
void CLedCountWidget::saveToXml(CFreeNode *regionNode)
{
    addKey(regionNode, QStringLiteral("Format"), Format);
    addKey(regionNode, QStringLiteral("IsLine"), flagText(IsLine));
    addKey(regionNode, QStringLiteral("Insert"), qint64(Insert));
    addKey(regionNode, QStringLiteral("AppendFront"), AppendFront);
    addKey(regionNode, QStringLiteral("FontAppendFront"), frontFont.family());
    addKey(regionNode, QStringLiteral("SizeAppendFront"), qint64(frontFont.pointSize()));
    addKey(regionNode, QStringLiteral("ColorAppendFront"), colorToString(frontColor));
    addKey(regionNode, QStringLiteral("AppendBehind"), AppendBehind);
    addKey(regionNode, QStringLiteral("FontAppendBehind"), behindFont.family());
    addKey(regionNode, QStringLiteral("SizeAppendBehind"), qint64(behindFont.pointSize()));
    addKey(regionNode, QStringLiteral("ColorAppendBehind"), colorToString(behindColor));
    addKey(regionNode, QStringLiteral("FontNumber"), numberFont.family());
    addKey(regionNode, QStringLiteral("SizeNumber"), qint64(numberFont.pointSize()));
    addKey(regionNode, QStringLiteral("ColorNumber"), colorToString(numberColor));
    addKey(regionNode, QStringLiteral("FontUnit"), unitFont.family());
    addKey(regionNode, QStringLiteral("SizeUnit"), qint64(unitFont.pointSize()));
    addKey(regionNode, QStringLiteral("ColorUnit"), colorToString(unitColor));
    saveAttributes(regionNode);
}

QString CLedCountWidget::boundedAppendText(const QString &text)
{
    if (text.size() <= MaxAppendChars)
        return text;
    // The limit counts UTF-16 units. If the last unit kept were the first half of a surrogate
    // pair, the cut goes one lower, so that no half character remains.
    const int cut = text.at(MaxAppendChars - 1).isHighSurrogate() ? MaxAppendChars - 1 : MaxAppendChars;
    return text.left(cut);
}

void CLedCountWidget::loadFromXml(CFreeNode *regionNode)
{
    std::unique_ptr<QList<CFreeNode *>> keys(regionNode->children(QStringLiteral("Attribute")));
    // The subclass reads its keys first, as updateFormat further down depends on them: a
    // temperature takes its Format from IsCelsius, whatever the Format key says.
    loadAttributes(keys.get());
    // A text that readFontSize turns into 0 leaves the font at the size it had.
    auto setSize = [](QFont &font, const QString &text) {
        if (const int size = readFontSize(text))
            font.setPointSize(size);
    };
    for (CFreeNode *key : *keys) {
        const QString name = key->attribute(QStringLiteral("Name"));
        const QString value = key->text();
        if (name == QLatin1String("Format")) {
            // A format that is too long is ignored as a whole and the former one stays, whereas
            // the front and behind texts are cut to their limit.
            if (value.size() <= MaxFormatChars)
                Format = value;
        }
        else if (name == QLatin1String("IsLine"))
            IsLine = readFlag(value);
        else if (name == QLatin1String("Insert"))
            Insert = qBound(0, readInt(value), MaxInsert);
        else if (name == QLatin1String("AppendFront"))
            AppendFront = boundedAppendText(value);
        else if (name == QLatin1String("FontAppendFront"))
            frontFont.setFamily(value);
        else if (name == QLatin1String("SizeAppendFront"))
            setSize(frontFont, value);
        else if (name == QLatin1String("ColorAppendFront"))
            frontColor = stringToColor(value);
        else if (name == QLatin1String("AppendBehind"))
            AppendBehind = boundedAppendText(value);
        else if (name == QLatin1String("FontAppendBehind"))
            behindFont.setFamily(value);
        else if (name == QLatin1String("SizeAppendBehind"))
            setSize(behindFont, value);
        else if (name == QLatin1String("ColorAppendBehind"))
            behindColor = stringToColor(value);
        else if (name == QLatin1String("FontNumber"))
            numberFont.setFamily(value);
        else if (name == QLatin1String("SizeNumber"))
            setSize(numberFont, value);
        else if (name == QLatin1String("ColorNumber"))
            numberColor = stringToColor(value);
        else if (name == QLatin1String("FontUnit"))
            unitFont.setFamily(value);
        else if (name == QLatin1String("SizeUnit"))
            setSize(unitFont, value);
        else if (name == QLatin1String("ColorUnit"))
            unitColor = stringToColor(value);
    }
    // The list owns no nodes, so they are deleted here; the list itself goes with its unique_ptr.
    qDeleteAll(*keys);
    // The order matters: updateFormat settles the units that previewText measures and draws, and
    // updateLayout needs the sizes of all three pictures made before it.
    updateFormat();
    updateAppendFront();
    updateAppendBehind();
    previewText();
    updateLayout();
}

// ---- export --------------------------------------------------------------------------------------

namespace {
// Goes up by one for each renderDownFiles that draws for itself, not for each picture; an export
// served by madeAhead leaves it as it is.
int gCountDrawings = 0;

// A picture stored as the export stores the pixmap made of it.
QString storeAhead(const QImage &image, const CountPictureJob &job, bool &ok, bool asPixmap)
{
    // No picture means no file, and that is not a failure.
    if (image.isNull())
        return QString();
    // Strips are drawn as plain images and have to take on a pixmap's pixel format first, or their
    // files would differ from those of the export. The text images were taken from pixmaps and
    // skip this step.
    const QImage stored = asPixmap ? asPixmapImage(image, job.formats) : image;
    const QString name = storePngInDown(pngBytesForDown(stored, job.bandedPixels, WorkWatch{downWriteStop(), {}}), job.dir);
    if (name.isEmpty())
        ok = false;
    return name;
}
} // namespace

int countExportDrawCount()
{
    return gCountDrawings;
}

// Works from the job alone and does not touch the widget, so it can run on another thread. A strip
// that was not asked for keeps an empty name in the result; readers must check the job's flag
// before they use such a name.
CountPictureResult makeCountPictures(const CountPictureJob &job)
{
    CountPictureResult result;
    bool ok = true;
    // The texts' pictures as the widget's pixmaps hold them; the strips as storeStrip draws them.
    result.front = storeAhead(job.front, job, ok, false);
    result.behind = storeAhead(job.behind, job, ok, false);
    if (job.number)
        result.number = storeAhead(textToCellStripImage(Digits, job.numberFont, job.numberColor), job, ok, true);
    if (job.numberAppend)
        result.numberAppend = storeAhead(textToCellStripImage(job.numberChars, job.numberFont, job.numberColor), job, ok, true);
    if (job.unit)
        result.unit = storeAhead(textToCellStripImage(job.unitChars, job.unitFont, job.unitColor), job, ok, true);
    // One picture that fails does not stop the others. The result then counts as made and failed
    // at once, and madeAhead turns it down.
    result.failed = !ok;
    result.made = true;
    return result;
}

// Collects what decides the export's files as they stand now. The text pictures are represented by
// their cache keys, with 0 for none, so that a comparison does not have to convert or compare
// pixels.
CLedCountWidget::Ahead CLedCountWidget::aheadInputs()
{
    Ahead now;
    now.generation = CPicturePrep::instance()->generation();
    now.frontKey = frontPixmap && !frontPixmap->isNull() ? frontPixmap->cacheKey() : 0;
    now.behindKey = behindPixmap && !behindPixmap->isNull() ? behindPixmap->cacheKey() : 0;
    CountPictureJob &s = now.strips;
    // The strips the export would draw now, from what it would draw them.
    s.number = !stripPresent(numberFile);
    s.numberChars = numberChars();
    s.numberAppend = !s.numberChars.isEmpty() && !stripPresent(numberAppendFile);
    s.unit = !stripPresent(unitFile);
    s.numberFont = numberFont;
    s.numberColor = numberColor;
    s.unitFont = unitFont;
    s.unitColor = unitColor;
    s.unitChars = usedChars();
    s.formats = pixmapFormats();
    s.dir = QDir(gDownDir).absolutePath() + QLatin1Char('/');
    s.bandedPixels = bandedPngPixels();
    return now;
}

// Compares what can change a stored file. A new setting that affects the pictures must be added
// here and in aheadInputs, or an export could name pictures drawn with the former setting.
bool CLedCountWidget::sameInputs(const Ahead &a, const Ahead &b)
{
    const CountPictureJob &x = a.strips;
    const CountPictureJob &y = b.strips;
    return a.generation == b.generation && a.frontKey == b.frontKey && a.behindKey == b.behindKey
        && x.number == y.number && x.numberAppend == y.numberAppend && x.unit == y.unit && x.numberFont == y.numberFont
        && x.numberColor == y.numberColor && x.numberChars == y.numberChars && x.unitFont == y.unitFont
        && x.unitColor == y.unitColor && x.unitChars == y.unitChars && x.formats == y.formats && x.dir == y.dir
        && x.bandedPixels == y.bandedPixels;
}

bool CLedCountWidget::sameAsAhead(Ahead now) const
{
    // Which strips the export draws is read from down/, and the job's own files change it: a
    // strip gone from down/ (a folder cleaned by hand) while the count still holds its name is
    // drawn again by the job under that very name, and is then present. Taken for a change, the
    // count would draw everything again on the window's thread at the Send. While the job runs
    // its names are not known yet; once it has made them, only its own name counts.
    const CountPictureJob &drawn = m_Ahead.strips;
    const CountPictureResult &made = m_Ahead.result;
    // Tells whether a strip counts as the job's own. Say the job drew the digits because their
    // file was gone: the file is there again, so now.number is false while the job's flag is true.
    // With the job's name in numberFile the flag is raised and the inputs match; with another name
    // it stays false and they differ.
    const auto jobs = [&](bool drew, const QString &held, const QString &madeName) {
        return drew && (!m_Ahead.made || held == madeName);
    };
    CountPictureJob &s = now.strips;
    s.number = s.number || jobs(drawn.number, numberFile, made.number);
    s.numberAppend = s.numberAppend || jobs(drawn.numberAppend, numberAppendFile, made.numberAppend);
    s.unit = s.unit || jobs(drawn.unit, unitFile, made.unit);
    return sameInputs(now, m_Ahead);
}

const CountPictureResult *CLedCountWidget::madeAhead()
{
    const CountPictureResult &made = m_Ahead.result;
    // The plain flags are tested first, because aheadInputs looks for files on disk.
    if (!m_Ahead.made || !made.made || made.failed || !sameAsAhead(aheadInputs()))
        return nullptr;
    // The files may have been removed or damaged since the job ran, so each one named must still
    // be whole. The pointer returned leads into m_Ahead and must not be kept beyond the next
    // aheadJob or takeAhead.
    for (const QString *name : {&made.front, &made.behind, &made.number, &made.numberAppend, &made.unit}) {
        if (!name->isEmpty() && !isWholeDownFile(m_Ahead.strips.dir, *name))
            return nullptr;
    }
    return &made;
}

bool CLedCountWidget::aheadJob(CountPictureJob *job, quint64 seq)
{
    if (!job)
        return false;
    const Ahead now = aheadInputs();
    // With equal inputs there is nothing to do while the job is still running or its pictures are
    // usable. If it ended in a failure or a file has gone since, a new job is made.
    if (sameAsAhead(now) && (!m_Ahead.made || madeAhead()))
        return false;
    // This also discards the former result. The images are added to the caller's job afterwards
    // and not to m_Ahead, so the widget remembers their keys without holding on to the pixels.
    m_Ahead = now;
    m_Ahead.seq = seq;
    *job = now.strips;
    // The pictures' own pixels, shared: a text's picture is drawn once and replaced, never painted again.
    if (frontPixmap && !frontPixmap->isNull())
        job->front = frontPixmap->toImage();
    if (behindPixmap && !behindPixmap->isNull())
        job->behind = behindPixmap->toImage();
    return true;
}

void CLedCountWidget::takeAhead(quint64 seq, const CountPictureResult &result)
{
    takeAheadResult(m_Ahead, seq, result);
}

bool CLedCountWidget::renderDownFiles()
{
    // Made ahead off the window's thread for these texts and strips: named, not drawn.
    if (const CountPictureResult *made = madeAhead()) {
        const CountPictureJob &drawn = m_Ahead.strips;
        frontFile = made->front;
        behindFile = made->behind;
        // A strip the job did not draw has an empty name in the result. Taking that over would
        // lose the valid name the widget holds, so the job's flags are asked first.
        if (drawn.number)
            numberFile = made->number;
        if (drawn.numberChars.isEmpty())
            numberAppendFile.clear();
        else if (drawn.numberAppend)
            numberAppendFile = made->numberAppend;
        if (drawn.unit)
            unitFile = made->unit;
        return true;
    }
    ++gCountDrawings;
    bool ok = true;
    // The text pictures are stored at every export that gets here, the strips just when their file
    // is missing. ok runs through all the calls, so a failure is reported at the end and does not
    // keep the other pictures from being stored.
    frontFile = storePicture(frontPixmap, ok);
    behindFile = storePicture(behindPixmap, ok);
    if (!stripPresent(numberFile))
        numberFile = storeStrip(Digits, numberFont, numberColor, ok);
    const QString extra = numberChars();
    if (extra.isEmpty())
        numberAppendFile.clear();
    else if (!stripPresent(numberAppendFile))
        numberAppendFile = storeStrip(extra, numberFont, numberColor, ok);
    // A format without unit characters gives an empty name here, which leaves the key out of the
    // device node and is no failure.
    if (!stripPresent(unitFile))
        unitFile = storeStrip(usedChars(), unitFont, unitColor, ok);
    return ok;
}

void CLedCountWidget::saveDownAttributes(CFreeNode *node)
{
    // The places of the pieces for the region's size and texts now: a region resized while it was
    // not shown (its program hidden, the screen made smaller) has not been painted since. The
    // value's picture is only measured: drawn in a font as large as the sign it holds the window.
    updateLayout(placeSize(previewSize()));
    addKey(node, QStringLiteral("IsLine"), flagText(IsLine));
    addKey(node, QStringLiteral("Insert"), qint64(Insert));
    // A piece without a stored picture gets neither a name nor a place in the node. The names come
    // from renderDownFiles, which therefore has to run first.
    if (!frontFile.isEmpty()) {
        addKey(node, QStringLiteral("AppendFormatFront"), frontFile);
        addKey(node, QStringLiteral("InsertFrontX"), qint64(frontPos.x()));
        addKey(node, QStringLiteral("InsertFrontY"), qint64(frontPos.y()));
    }
    if (!behindFile.isEmpty()) {
        addKey(node, QStringLiteral("AppendFormatBehind"), behindFile);
        addKey(node, QStringLiteral("InsertBehindX"), qint64(behindPos.x()));
        addKey(node, QStringLiteral("InsertBehindY"), qint64(behindPos.y()));
    }
    if (!numberFile.isEmpty())
        addKey(node, QStringLiteral("NumberFormat"), numberFile);
    if (!numberAppendFile.isEmpty())
        addKey(node, QStringLiteral("NumberAppendFormat"), numberAppendFile);
    if (!unitFile.isEmpty())
        addKey(node, QStringLiteral("UnitFormat"), unitFile);
    addKey(node, QStringLiteral("ValueX"), qint64(valuePos.x()));
    addKey(node, QStringLiteral("ValueY"), qint64(valuePos.y()));
    addKey(node, QStringLiteral("remainSec"), QStringLiteral("5"));
    // The subclass writes the same keys here as into the project file, so a key added there
    // reaches the sign as well.
    saveAttributes(node);
}

void CLedCountWidget::appendDownFiles(QStringList &files) const
{
    // downFilesSize goes through the same names. A further picture has to be added to both, or the
    // file list and the size no longer agree.
    for (const QString *name : {&frontFile, &behindFile, &numberFile, &numberAppendFile, &unitFile}) {
        if (!name->isEmpty())
            files << *name;
    }
}

qint64 CLedCountWidget::downFilesSize() const
{
    qint64 total = 0;
    for (const QString *name : {&frontFile, &behindFile, &numberFile, &numberAppendFile, &unitFile})
        addDownFileSize(*name, total);
    return total;
}

// ---- temperature and humidity -------------------------------------------------------------------

CLedTempWidget::CLedTempWidget(QWidget *parent, const QRect &rect)
    : CLedCountWidget(parent, rect)
{
    // The flag and the format are set as a pair here; later updateFormat derives the format from
    // the flag.
    IsCelsius = true;
    Format = QStringLiteral("℃");
    AppendFront = langText(QStringLiteral("AppendFrontTemperature"), QStringLiteral("当前温度"));
    updateAppendFront();
    updateAppendBehind();
}

void CLedTempWidget::updateFormat()
{
    Format = IsCelsius ? QStringLiteral("℃") : QStringLiteral("℉");
    CLedCountWidget::updateFormat();
}

QString CLedTempWidget::numberChars()
{
    // A reading may be negative or have a decimal point, and the strip of digits holds neither
    // character.
    return QStringLiteral("-.");
}

void CLedTempWidget::saveAttributes(CFreeNode *node)
{
    addKey(node, QStringLiteral("IsCelsius"), flagText(IsCelsius));
}

void CLedTempWidget::loadAttributes(QList<CFreeNode *> *keys)
{
    for (CFreeNode *key : *keys) {
        if (key->attribute(QStringLiteral("Name")) == QLatin1String("IsCelsius")) {
            // The first such key decides and ends the search; without one the flag keeps its
            // value.
            IsCelsius = readFlag(key->text());
            return;
        }
    }
}

CLedHumidWidget::CLedHumidWidget(QWidget *parent, const QRect &rect)
    : CLedCountWidget(parent, rect)
{
    Format = QStringLiteral("%");
    AppendFront = langText(QStringLiteral("AppendFrontHumid"), QStringLiteral("当前湿度"));
    updateAppendFront();
    updateAppendBehind();
}

// ---- timing --------------------------------------------------------------------------------------

namespace {

// t is the target and n the current time. Reverse counts down: a target of 100 leaves 60 at 40 and
// 0 at 130. Otherwise it counts up: 0 at 40 and 30 at 130. The comparison comes before the
// subtraction because unsigned values would wrap to a huge count.
quint32 remainingSeconds(quint32 t, quint32 n, bool reverse)
{
    if (reverse)
        return t > n ? t - n : 0;
    return t > n ? 0 : n - t;
}

} // namespace

quint32 remainingSeconds(const QDateTime &target, const QDateTime &now, bool reverse)
{
    return remainingSeconds(epochSeconds(target), epochSeconds(now), reverse);
}

quint32 CLedTimingWidget::remainingNow() const
{
    // A local time's seconds ask the time zone's file, the target's at every paint of every count
    // of a frame: they are kept while the target stays the same local time.
    const qint64 day = Target.date().toJulianDay();
    const int ms = Target.time().msecsSinceStartOfDay();
    const int spec = int(Target.timeSpec());
    // The remembered key holds day, time of day and kind of time, but no zone or offset. Two
    // targets could differ in just that, so targets of these kinds are worked out at each call, as
    // are invalid ones.
    if (!Target.isValid() || Target.timeSpec() == Qt::TimeZone || Target.timeSpec() == Qt::OffsetFromUTC
        || day != m_TargetDay || ms != m_TargetMs || spec != m_TargetSpec) {
        m_TargetSeconds = epochSeconds(Target);
        m_TargetDay = day;
        m_TargetMs = ms;
        m_TargetSpec = spec;
    }
    return remainingSeconds(m_TargetSeconds, epochSeconds(clockNowMSecs() / 1000), IsReverse);
}

// Splits the seconds over the shown units from the largest down; what a hidden unit would have
// taken passes to the next one shown. 90061 seconds are 1 day, 1 hour, 1 minute and 1 second: all
// four shown give 01, 1, 1, 1, and hours alone give 26. The list has one entry for each shown
// unit, so it is empty when none is.
QStringList timingCounts(quint32 remaining, const bool shown[4])
{
    static const quint32 divisors[4] = {86400, 3600, 60, 1};
    int smallest = -1;
    for (int i = 0; i < 4; ++i) {
        if (shown[i])
            smallest = i;
    }
    QStringList counts;
    quint32 rest = remaining;
    for (int i = 0; i < 4; ++i) {
        if (!shown[i])
            continue;
        quint64 count = rest / divisors[i];
        rest %= divisors[i];
        // A rest too small for the smallest shown unit rounds it up, so that a count-down does not
        // read 0 before its end. With days and hours shown, 90061 seconds leave 61 over and give
        // 01 and 2. Seconds leave no rest.
        if (i == smallest && i < 3 && rest != 0)
            ++count;
        counts << (i == 0 ? QStringLiteral("%1").arg(count, 2, 10, QLatin1Char('0')) : QString::number(count));
    }
    return counts;
}

CLedTimingWidget::CLedTimingWidget(QWidget *parent, const QRect &rect)
    : CLedCountWidget(parent, rect)
{
    // Taken from clockNow, so that a clock set by a test also governs the default target.
    Target = clockNow().addYears(1);
    // The layout of a new count in the operator's language; the controller takes any of them.
    Format = langText(QStringLiteral("TimingFormat"), QStringLiteral("0天00时00分00秒"));
    ShowDay = ShowHour = ShowMinute = ShowSecond = true;
    AppendFront = langText(QStringLiteral("AppendFrontClock"), QStringLiteral("距离**还有"));
    IsReverse = true;
    updateFormat();
    updateAppendFront();
    updateAppendBehind();
}

void CLedTimingWidget::updateFormat()
{
    unitFile.clear();
    // The zeros stand for the counts and the text between them makes the units: 0天00时00分00秒 gives
    // 天, 时, 分 and 秒. Units are found by position, so a format needs a text for hidden units too,
    // or the later ones move up.
    units = Format.split(QLatin1Char('0'), Qt::SkipEmptyParts);
}

QString CLedTimingWidget::usedChars()
{
    QString chars;
    for (const QString &unit : qAsConst(units)) {
        // Whole units are compared, not single characters: two units of ":" give one, while " h"
        // and " m" give " h m" with the blank twice.
        if (!chars.contains(unit))
            chars += unit;
    }
    return chars;
}

QString CLedTimingWidget::valueText() const
{
    const bool shown[4] = {ShowDay, ShowHour, ShowMinute, ShowSecond};
    const QStringList counts = timingCounts(remainingNow(), shown);
    QString text;
    int c = 0;
    for (int i = 0; i < 4; ++i) {
        // counts has entries for the shown units alone and needs its own index, while units is
        // indexed by the fixed order of day, hour, minute and second. value(i) gives an empty text
        // when the format has too few units.
        if (shown[i])
            text += counts.at(c++) + units.value(i);
    }
    return text;
}

void CLedTimingWidget::paintValue(QPainter *painter)
{
    const bool shown[4] = {ShowDay, ShowHour, ShowMinute, ShowSecond};
    const QStringList counts = timingCounts(remainingNow(), shown);
    SignMetrics &m = signMetrics();
    const int H = m.height;
    int x = 0;
    int c = 0;
    for (int i = 0; i < 4; ++i) {
        if (!shown[i])
            continue;
        const QString count = counts.at(c++);
        const int wc = m.numberWidth(count);
        drawPiece(painter, QRect(x, 0, wc, H), count, m.numbers, numberColor);
        // x moves on by the same widths previewSize adds up. If the two drifted apart, the clip in
        // paintEvent would cut off the end of the value or leave a gap.
        x += wc;
        const QString unit = units.value(i);
        if (!unit.isEmpty()) {
            const int wu = m.unitWidth(unit);
            drawPiece(painter, QRect(x, 0, wu, H), unit, m.units, unitColor);
            x += wu;
        }
    }
}

QSize CLedTimingWidget::previewSize()
{
    const bool shown[4] = {ShowDay, ShowHour, ShowMinute, ShowSecond};
    const QStringList counts = timingCounts(remainingNow(), shown);
    SignMetrics &m = signMetrics();
    // An estimate for a count with no unit shown: ten digits, as many as 4294967295, the largest
    // count of seconds, has.
    const int W = m.numberWidth(QStringLiteral("0000000000")) + m.unitWidth(usedChars());
    const int H = m.height;
    if (H <= 0 || W <= 0)
        return QSize();
    // As wide as the counts and units paintValue draws, or the estimate when that is nothing.
    int x = 0;
    int c = 0;
    for (int i = 0; i < 4; ++i) {
        if (!shown[i])
            continue;
        x += m.numberWidth(counts.at(c++)) + m.unitWidth(units.value(i));
    }
    return QSize(x > 0 ? x : W, H);
}

// Measures each shown count as two digits, whatever it is now, so the pieces do not shift when a
// count goes from 10 to 9. A count of three digits is drawn past the end of this place, as the
// clip follows the drawn size.
QSize CLedTimingWidget::placeSize(const QSize &drawn)
{
    if (!drawn.isValid())
        return drawn;
    const bool shown[4] = {ShowDay, ShowHour, ShowMinute, ShowSecond};
    SignMetrics &m = signMetrics();
    int x = 0;
    for (int i = 0; i < 4; ++i) {
        if (shown[i])
            x += m.numberWidth(QStringLiteral("00")) + m.unitWidth(units.value(i));
    }
    // With no unit shown the place is as wide as the estimate in previewSize.
    if (x <= 0)
        x = m.numberWidth(QStringLiteral("0000000000")) + m.unitWidth(usedChars());
    return QSize(x, drawn.height());
}

void CLedTimingWidget::saveAttributes(CFreeNode *node)
{
    addKey(node, QStringLiteral("IsReverse"), flagText(IsReverse));
    // Written as wall-clock time without a zone. An invalid target becomes an empty text, which
    // readTarget turns back into an invalid one.
    addKey(node, QStringLiteral("Target"), Target.toString(TargetFormat));
    addKey(node, QStringLiteral("ShowDay"), flagText(ShowDay));
    addKey(node, QStringLiteral("ShowHour"), flagText(ShowHour));
    addKey(node, QStringLiteral("ShowMinute"), flagText(ShowMinute));
    addKey(node, QStringLiteral("ShowSecond"), flagText(ShowSecond));
}

// A missing key leaves its field as it was. Nothing is recalculated here, since loadFromXml
// rebuilds the preview after all keys are read.
void CLedTimingWidget::loadAttributes(QList<CFreeNode *> *keys)
{
    for (CFreeNode *key : *keys) {
        const QString name = key->attribute(QStringLiteral("Name"));
        const QString value = key->text();
        if (name == QLatin1String("IsReverse"))
            IsReverse = readFlag(value);
        else if (name == QLatin1String("Target"))
            Target = readTarget(value);
        else if (name == QLatin1String("ShowDay"))
            ShowDay = readFlag(value);
        else if (name == QLatin1String("ShowHour"))
            ShowHour = readFlag(value);
        else if (name == QLatin1String("ShowMinute"))
            ShowMinute = readFlag(value);
        else if (name == QLatin1String("ShowSecond"))
            ShowSecond = readFlag(value);
    }
}
