/*
 * Holds the base class defaults and the arithmetic and painting helpers for effects. Progress is
 * clamped and turned into a pixel count, which callers use to pick the parts they blit, tile, fill
 * or clip. The painting helpers check for a missing painter or empty input first and return false
 * without touching the painter. Those that change pen, brush or clip do so between save and
 * restore, so the caller's painter state survives. EffectRegionRows collects pixel runs row by row
 * and yields the QRegion that drawPixmapInRegion can clip to.
 */
#include "cledbaseanimate.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <QVector>

#include <cmath>

CLedBaseAnimate::~CLedBaseAnimate() = default;

void CLedBaseAnimate::reselect()
{
}

bool CLedBaseAnimate::isRandom() const
{
    return false;
}

bool CLedBaseAnimate::isAnimated()
{
    return true;
}

int clampEffectProgress(int progress)
{
    return qBound(0, progress, 100);
}

int effectStepCount(int progress, int total)
{
    const int p = clampEffectProgress(progress);
    // The product is taken in 64 bits so a large total cannot overflow int. Adding 0.5 before
    // truncation rounds halves up: progress 50 of 33 gives 16.5 + 0.5, so 17 steps.
    return static_cast<int>(static_cast<double>(static_cast<qint64>(p) * total) / 100.0 + 0.5);
}

int effectLimitedStepCount(int progress, int total)
{
    // For totals of zero or more the clamped progress already keeps the count within total. The
    // cap matters for a negative total: -10 at progress 100 truncates -9.5 to -9, and the minimum
    // brings back -10.
    return qMin(effectStepCount(progress, total), total);
}

bool drawPixmapPart(QPainter *painter, const QPixmap *pixmap, int x, int y, int w, int h,
                    int x2, int y2, int w2, int h2)
{
    if (!painter || !pixmap || pixmap->isNull())
        return false;
    // Rejecting zero sizes here also protects the divisions by w and h below.
    if (w <= 0 || h <= 0 || w2 <= 0 || h2 <= 0)
        return false;

    // Cut the source to the pixmap; the target keeps its proportion to the source, so a cut
    // source part moves and shrinks the target by the same fraction.
    const QRect source(x, y, w, h);
    const QRect cut = source.intersected(QRect(0, 0, pixmap->width(), pixmap->height()));
    // Parts wholly outside the pixmap intersect to an empty rectangle and end here.
    if (cut.width() <= 0 || cut.height() <= 0)
        return false;

    QRect target(x2, y2, w2, h2);
    if (cut != source) {
        const double sx = static_cast<double>(w2) / w;
        const double sy = static_cast<double>(h2) / h;
        // Both edges are rounded separately and the size is their difference. A source x of -10
        // and width 40, drawn 80 wide at x2 = 0, is cut to columns 0..29; at scale 2 the edges
        // become 20 and 80, so the target is 60 wide.
        const int tx1 = x2 + static_cast<int>(std::lround((cut.left() - x) * sx));
        const int ty1 = y2 + static_cast<int>(std::lround((cut.top() - y) * sy));
        const int tx2 = x2 + static_cast<int>(std::lround((cut.left() + cut.width() - x) * sx));
        const int ty2 = y2 + static_cast<int>(std::lround((cut.top() + cut.height() - y) * sy));
        target = QRect(tx1, ty1, tx2 - tx1, ty2 - ty1);
        // A thin remnant scaled down can round to no pixels at all.
        if (target.width() <= 0 || target.height() <= 0)
            return false;
    }

    // Equal sizes take the overload that positions by a point, so no scaling is involved; only
    // differing sizes go through the stretching one.
    if (target.size() == cut.size())
        painter->drawPixmap(target.topLeft(), *pixmap, cut);
    else
        painter->drawPixmap(target, *pixmap, cut);
    return true;
}

bool drawPixmapInPlace(QPainter *painter, const QPixmap *pixmap, int x, int y, int w, int h)
{
    return drawPixmapPart(painter, pixmap, x, y, w, h, x, y, w, h);
}

bool drawPixmapParts(QPainter *painter, const QPixmap *pixmap, const QVector<QRect> &parts,
                     int dx, int dy)
{
    if (!painter || !pixmap || pixmap->isNull())
        return false;
    const QRect bounds(0, 0, pixmap->width(), pixmap->height());
    QVector<QRect> targets;
    targets.reserve(parts.size());
    for (const QRect &part : parts) {
        if (part.width() <= 0 || part.height() <= 0)
            continue;
        // The cut must come before the move, because bounds are in pixmap coordinates. It also
        // matters for the brush below, which repeats its texture and would fill an uncut part with
        // wrapped pixels.
        const QRect cut = part.intersected(bounds);
        if (cut.width() > 0 && cut.height() > 0)
            targets.push_back(cut.translated(dx, dy));
    }
    if (targets.isEmpty())
        return false;
    // The pixmap as a brush anchored at (dx, dy) fills every target with the moved pixels, the
    // same pixels one blit per part would paint, in a single pass of the paint engine.
    painter->save();
    // Without this, the painter's current pen would outline every rectangle.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(*pixmap));
    // With the origin at (dx, dy), target pixel x shows pixmap column x - dx. For dx = 5, source
    // column 10 lands on 15 and still shows column 10.
    painter->setBrushOrigin(dx, dy);
    painter->drawRects(targets);
    painter->restore();
    return true;
}

bool drawTiledPart(QPainter *painter, const QPixmap &tile, int x, int y, int w, int h, int phaseX, int phaseY)
{
    if (!painter || tile.isNull() || w <= 0 || h <= 0)
        return false;
    const int tw = tile.width();
    const int th = tile.height();
    // C++ keeps the sign of the dividend in %, so the size is added and the remainder taken again:
    // phase -3 on a tile 8 wide gives 5.
    painter->drawTiledPixmap(QRect(x, y, w, h), tile, QPoint((phaseX % tw + tw) % tw, (phaseY % th + th) % th));
    return true;
}

bool fillPathWithPixmap(QPainter *painter, const QPixmap *pixmap, const QPainterPath &path)
{
    if (!painter || !pixmap || pixmap->isNull() || path.isEmpty())
        return false;
    painter->save();
    // A texture brush repeats beyond the pixmap, so this clip keeps copies out of a path that
    // reaches further. Intersecting leaves the caller's own clip in force.
    painter->setClipRect(QRect(0, 0, pixmap->width(), pixmap->height()), Qt::IntersectClip);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(*pixmap));
    painter->setBrushOrigin(0, 0);
    painter->drawPath(path);
    painter->restore();
    return true;
}

bool drawPixmapInRegion(QPainter *painter, const QPixmap *pixmap, const QRegion &region)
{
    if (!painter || !pixmap || pixmap->isNull() || region.isEmpty())
        return false;
    painter->save();
    painter->setClipRegion(region, Qt::IntersectClip);
    if (painter->opacity() < 1.0) {
        // Under an opacity an opaque pixmap is blended a shade differently from the same pixels
        // in a premultiplied image, and a frame composed beforehand was such an image.
        painter->drawImage(0, 0, pixmap->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    } else {
        painter->drawPixmap(0, 0, *pixmap);
    }
    painter->restore();
    return true;
}

void EffectRegionRows::beginRow(int y)
{
    // The previous row must be closed while m_y still holds its number, because closeRow compares
    // and stores it.
    closeRow();
    m_y = y;
}

void EffectRegionRows::addRun(int from, int to)
{
    // The end is exclusive: addRun(2, 5) covers columns 2, 3 and 4. The run takes its row from
    // m_y, so beginRow has to come first.
    if (to > from)
        m_row.push_back(QRect(from, m_y, to - from, 1));
}

void EffectRegionRows::closeRow()
{
    // A negative m_y means no row is open, so row numbers must be 0 or more. This makes a second
    // close harmless.
    if (m_y < 0)
        return;
    // The same runs as the band right above: the band grows by a row.
    const int bandSize = m_rects.size() - m_bandStart;
    // Rows merge only when directly adjacent and equal in run count and in both ends of each run.
    // Rows 3 and 4 holding columns 0..9 become one rectangle two rows high; row 5 holding 0..7
    // starts a new band. The initial bottom of -2 keeps row 0 from matching a band that does not
    // exist.
    bool same = m_bandBottom + 1 == m_y && bandSize == m_row.size();
    for (int i = 0; same && i < bandSize; ++i)
        same = m_rects[m_bandStart + i].left() == m_row[i].left() && m_rects[m_bandStart + i].right() == m_row[i].right();
    if (same) {
        for (int i = m_bandStart; i < m_rects.size(); ++i)
            m_rects[i].setBottom(m_y);
    } else {
        // The start index must be taken before appending, so that it points at this row's first
        // rectangle.
        m_bandStart = m_rects.size();
        m_rects += m_row;
    }
    m_bandBottom = m_y;
    m_row.clear();
    m_y = -1;
}

QRegion EffectRegionRows::region()
{
    // The last row has no following beginRow to close it, so it would be lost without this call.
    closeRow();
    QRegion region;
    if (!m_rects.isEmpty())
        region.setRects(m_rects.constData(), m_rects.size());
    return region;
}

const double gSineTable[91] = {
    0.0, 0.017452406437283512, 0.034899496702500969, 0.052335956242943835, 0.069756473744125302,
    0.087155742747658166, 0.10452846326765347, 0.12186934340514748, 0.13917310096006544, 0.15643446504023087,
    0.17364817766693033, 0.1908089953765448, 0.20791169081775934, 0.224951054343865, 0.24192189559966773,
    0.25881904510252074, 0.27563735581699916, 0.29237170472273677, 0.3090169943749474, 0.3255681544571567,
    0.34202014332566871, 0.35836794954530027, 0.37460659341591201, 0.39073112848927377, 0.40673664307580021,
    0.42261826174069944, 0.4383711467890774, 0.45399049973954675, 0.46947156278589081, 0.48480962024633706,
    0.49999999999999994, 0.51503807491005416, 0.5299192642332049, 0.54463903501502708, 0.5591929034707469,
    0.57357643635104605, 0.58778525229247314, 0.60181502315204827, 0.61566147532565829, 0.62932039104983739,
    0.64278760968653925, 0.65605902899050728, 0.66913060635885824, 0.68199836006249848, 0.69465837045899725,
    0.70710678118654746, 0.71933980033865108, 0.73135370161917046, 0.74314482547739424, 0.75470958022277201,
    0.76604444311897801, 0.7771459614569709, 0.78801075360672201, 0.79863551004729283, 0.80901699437494745,
    0.8191520442889918, 0.82903757255504174, 0.83867056794542405, 0.84804809615642596, 0.85716730070211233,
    0.8660254037844386, 0.87461970713939574, 0.88294759285892688, 0.89100652418836779, 0.89879404629916704,
    0.90630778703664994, 0.91354545764260087, 0.92050485345244037, 0.92718385456678742, 0.93358042649720174,
    0.93969262078590832, 0.94551857559931674, 0.95105651629515353, 0.95630475596303544, 0.96126169593831889,
    0.96592582628906831, 0.97029572627599647, 0.97437006478523525, 0.97814760073380558, 0.98162718344766398,
    0.98480775301220802, 0.98768834059513777, 0.99026806874157036, 0.99254615164132198, 0.99452189536827329,
    0.99619469809174555, 0.9975640502598242, 0.99862953475457383, 0.99939082701909576, 0.99984769515639127,
    1.0,
};

double effectSine(int degrees)
{
    // Angles outside the table are clamped, not folded: 120 gives 1.0, the sine of 90. Callers
    // reduce an angle to its quadrant first and get the cosine of k as effectSine(90 - k).
    return gSineTable[qBound(0, degrees, 90)];
}
