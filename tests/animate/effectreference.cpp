// The drawings of the per-pixel, stripe, brick, stretch and laser effects as they stood before
// they were made faster, kept word for word as the reference that the faster forms must match
// pixel for pixel (tst_cledanimatesamepixels). Nothing here is meant to be fast; leave it as it
// is, or the comparison no longer says anything.
#include "effectreference.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <QVector>

#include <cmath>
#include <cstring>
#include <vector>

extern const double gSineTable[91];

namespace effectreference {

// ---- Drawing helpers shared by every effect -------------------------------------------------

// Progress limited to 0..100, so that no table lookup or step count leaves its range.
int clampEffectProgress(int progress);

// Step count for a step total: trunc(p * total / 100.0 + 0.5), with p first limited to 0..100.
int effectStepCount(int progress, int total);
// The same, and never above total.
int effectLimitedStepCount(int progress, int total);

// Paints the content's part (x, y, w, h) into the target (x2, y2, w2, h2), scaling when the sizes
// differ. A part or target with a width or height of 0 or less paints nothing (QPainter would read
// a 0-wide source as "to the pixmap's edge"); a source reaching beyond the pixmap is cut to it and
// its target shrinks in proportion. Returns true when something was painted.
bool drawPixmapPart(QPainter *painter, const QPixmap *pixmap, int x, int y, int w, int h,
                    int x2, int y2, int w2, int h2);
// The content's part (x, y, w, h) at the same place.
bool drawPixmapInPlace(QPainter *painter, const QPixmap *pixmap, int x, int y, int w, int h);
// Paints many unscaled parts of the pixmap at once, each moved by (dx, dy): for effects that
// show hundreds of small pieces per frame (blocks, stripes, lines), where one blit per piece
// would cost far more than its pixels. Each part is cut to the pixmap as drawPixmapPart does;
// empty parts are skipped. Returns true when something was painted.
bool drawPixmapParts(QPainter *painter, const QPixmap *pixmap, const QVector<QRect> &parts,
                     int dx = 0, int dy = 0);
// Fills (x, y, w, h) with copies of the tile side by side, the tile's pixel (phaseX, phaseY)
// (taken modulo the tile's size) at the top-left corner. Paints nothing for an empty target or
// tile. Returns true when something was painted.
bool drawTiledPart(QPainter *painter, const QPixmap &tile, int x, int y, int w, int h, int phaseX, int phaseY);
// Fills the path (odd-even rule) with the pixmap in place, as if the pixmap were drawn whole and
// seen only inside the path. Nothing is painted outside the pixmap (a page smaller than the
// region is not repeated). Returns true when something was painted.
bool fillPathWithPixmap(QPainter *painter, const QPixmap *pixmap, const QPainterPath &path);

// sin(k degrees) for k = 0..90. Index through effectSine, which keeps the index in range.
double effectSine(int degrees);


// Builders of the effects that compose a frame image of their own: from the content and the
// old page pixel by pixel (scan line by scan line), or from a stretched copy of the content.
// Every image made here is premultiplied 32-bit and starts fully transparent, so pixels an
// effect does not set leave the widget's background visible.



// The page as a W x H image whose pixels may be read as premultiplied ARGB. A page of another
// size (a region resized between two pages) is placed at the top-left corner and cut, and the
// rest stays transparent: nothing is ever read beyond the page.
QImage effectPageImage(const QPixmap *page, int W, int H);
// A fully transparent W x H image.
QImage effectBlankImage(int W, int H);

// The dotted spreads: column x0 + i of the target (i = 0 .. group - 1) receives the source column
// x0 / group's pixels at the rows i, i + group, ...; rows likewise. Other pixels are not touched.
void spreadColumns(QImage *target, const QImage *source, int x0, int group);
void spreadRows(QImage *target, const QImage *source, int y0, int group);
// Spreads every line of the source: direction 0 columns from the left, 1 rows from the top,
// 2 columns from the right edge down in steps of group, 3 rows from the bottom. The dots effect
// reads the same picture without making it; this whole picture is its reference.
void spreadImage(QImage *target, const QImage *source, int direction, int group);
// Merges the first lines of a stretched source back into the target, group into one: count is
// how many source lines are in play (the dots and zoom effects).
void drawGroup(QImage *target, QImage *source, int count, int direction, int group);

// Diagonal wipe from a corner (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left).
void drawDiagonalWipe(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                      int progress, bool exit, int corner);
// Blinds that roll in by lines in blocks of eight, from side 0 left, 1 top, 2 right, 3 bottom.
void drawRollBlinds(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                    int progress, bool exit, int side);
// A circle around the centre: `opening` shows the content inside a growing radius, otherwise
// outside a shrinking one.
void drawCircleReveal(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                      int progress, bool exit, bool opening);

// Dots (dotted) or zoom: the content spread or stretched into a picture X four times as long
// flies in from the far edge of direction 0 left, 1 top, 2 right, 3 bottom, then gathers, four
// lines into one, until it is whole.
void drawFlyAndGather(QPainter *painter, const QPixmap *content, int W, int H, int direction, int progress,
                      bool exit, bool dotted);
// Film or focus: a strip growing from the right edge (direction 0), the bottom (1), the left (2)
// or the top (3), filled with copies of the content squeezed to its width (keepProportions: in
// both axes) as they lie on a sheet tiled from its top-left corner.
void drawTileStrip(QPainter *painter, const QPixmap *content, int W, int H, int direction, int progress,
                   bool exit, bool keepProportions);

// Drawings shared by the horizontal and vertical variants of the line effects. `vertical`
// selects the variant that works by columns (or turns around the vertical centre line).


// Turn over: a band of the whole content whose height (width) follows |cos a| for a from 0 to
// 360 degrees, the back side flipped.
void drawTurnOver(QPainter *painter, const QPixmap *content, int W, int H, int progress, bool exit,
                  bool vertical);
// Venetian blinds of 8-pixel stripes, each uncovering the content from its top row (left
// column) over the old page.
void drawShutter(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                 int progress, bool exit, bool vertical);
// Interlace: even rows (columns) enter from the left (top), odd ones from the right (bottom);
// for the in-effect a given old page switches on the mirror pieces and is never painted.
void drawInterlace(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                   int progress, bool exit, bool vertical);

// ---- The shared drawing helpers ----

int clampEffectProgress(int progress)
{
    return qBound(0, progress, 100);
}

int effectStepCount(int progress, int total)
{
    const int p = clampEffectProgress(progress);
    return static_cast<int>(static_cast<double>(static_cast<qint64>(p) * total) / 100.0 + 0.5);
}

int effectLimitedStepCount(int progress, int total)
{
    return qMin(effectStepCount(progress, total), total);
}

bool drawPixmapPart(QPainter *painter, const QPixmap *pixmap, int x, int y, int w, int h,
                    int x2, int y2, int w2, int h2)
{
    if (!painter || !pixmap || pixmap->isNull())
        return false;
    if (w <= 0 || h <= 0 || w2 <= 0 || h2 <= 0)
        return false;

    // Cut the source to the pixmap; the target keeps its proportion to the source, so a cut
    // source part moves and shrinks the target by the same fraction.
    const QRect source(x, y, w, h);
    const QRect cut = source.intersected(QRect(0, 0, pixmap->width(), pixmap->height()));
    if (cut.width() <= 0 || cut.height() <= 0)
        return false;

    QRect target(x2, y2, w2, h2);
    if (cut != source) {
        const double sx = static_cast<double>(w2) / w;
        const double sy = static_cast<double>(h2) / h;
        const int tx1 = x2 + static_cast<int>(std::lround((cut.left() - x) * sx));
        const int ty1 = y2 + static_cast<int>(std::lround((cut.top() - y) * sy));
        const int tx2 = x2 + static_cast<int>(std::lround((cut.left() + cut.width() - x) * sx));
        const int ty2 = y2 + static_cast<int>(std::lround((cut.top() + cut.height() - y) * sy));
        target = QRect(tx1, ty1, tx2 - tx1, ty2 - ty1);
        if (target.width() <= 0 || target.height() <= 0)
            return false;
    }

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
        const QRect cut = part.intersected(bounds);
        if (cut.width() > 0 && cut.height() > 0)
            targets.push_back(cut.translated(dx, dy));
    }
    if (targets.isEmpty())
        return false;
    // The pixmap as a brush anchored at (dx, dy) fills every target with the moved pixels, the
    // same pixels one blit per part would paint, in a single pass of the paint engine.
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(*pixmap));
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
    painter->drawTiledPixmap(QRect(x, y, w, h), tile, QPoint((phaseX % tw + tw) % tw, (phaseY % th + th) % th));
    return true;
}

bool fillPathWithPixmap(QPainter *painter, const QPixmap *pixmap, const QPainterPath &path)
{
    if (!painter || !pixmap || pixmap->isNull() || path.isEmpty())
        return false;
    painter->save();
    painter->setClipRect(QRect(0, 0, pixmap->width(), pixmap->height()), Qt::IntersectClip);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(*pixmap));
    painter->setBrushOrigin(0, 0);
    painter->drawPath(path);
    painter->restore();
    return true;
}

double effectSine(int degrees)
{
    return ::gSineTable[qBound(0, degrees, 90)];
}

// ---- The per-pixel and tiled images ----
namespace {

const QRgb *line(const QImage &image, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y));
}

QRgb *line(QImage *image, int y)
{
    return reinterpret_cast<QRgb *>(image->scanLine(y));
}

bool is32Bit(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
}

// The in-effect's starting picture: the old page when given, else nothing. It keeps an alpha
// channel even over an opaque old page, since content pixels copied into it may be transparent.
QImage startImage(const QPixmap *second, int W, int H, bool exit)
{
    if (exit || !second)
        return effectBlankImage(W, H);
    const QImage old = effectPageImage(second, W, H);
    return old.format() == QImage::Format_ARGB32_Premultiplied
               ? old
               : old.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Copies the content's pixels [from, to) of row y into the result, after limiting to the row.
void copyRun(QImage *result, const QImage &content, int y, int from, int to)
{
    from = qMax(0, from);
    to = qMin(result->width(), to);
    if (to > from)
        std::memcpy(line(result, y) + from, line(content, y) + from, sizeof(QRgb) * size_t(to - from));
}

} // namespace

QImage effectBlankImage(int W, int H)
{
    if (W <= 0 || H <= 0)
        return QImage();
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    return image;
}

QImage effectPageImage(const QPixmap *page, int W, int H)
{
    if (W <= 0 || H <= 0)
        return QImage();
    if (page && !page->isNull() && page->width() == W && page->height() == H) {
        const QImage image = page->toImage();
        // Opaque 32-bit pixels read the same in both layouts: no conversion pass needed.
        return is32Bit(image) ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImage image = effectBlankImage(W, H);
    if (page && !page->isNull()) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(0, 0, *page);
    }
    return image;
}

void spreadColumns(QImage *target, const QImage *source, int x0, int group)
{
    if (!target || !source || group <= 0 || !is32Bit(*target) || !is32Bit(*source))
        return;
    const int c = x0 / group;
    if (c < 0 || c >= source->width())
        return;
    const int rows = qMin(target->height(), source->height());
    // Row by row: on row y only the column x0 + (y mod group) receives a pixel.
    for (int y = 0; y < rows; ++y) {
        const int x = x0 + y % group;
        if (x >= 0 && x < target->width())
            line(target, y)[x] = line(*source, y)[c];
    }
}

void spreadRows(QImage *target, const QImage *source, int y0, int group)
{
    if (!target || !source || group <= 0 || !is32Bit(*target) || !is32Bit(*source))
        return;
    const int c = y0 / group;
    if (c < 0 || c >= source->height())
        return;
    const int columns = qMin(target->width(), source->width());
    for (int i = 0; i < group; ++i) {
        const int y = y0 + i;
        if (y < 0 || y >= target->height())
            continue;
        QRgb *to = line(target, y);
        const QRgb *from = line(*source, c);
        for (int x = i; x < columns; x += group)
            to[x] = from[x];
    }
}

void spreadImage(QImage *target, const QImage *source, int direction, int group)
{
    if (!target || group <= 0)
        return;
    switch (direction) {
    case 0:
        for (int x0 = 0; x0 < target->width(); x0 += group)
            spreadColumns(target, source, x0, group);
        break;
    case 1:
        for (int y0 = 0; y0 < target->height(); y0 += group)
            spreadRows(target, source, y0, group);
        break;
    case 2:
        for (int x0 = target->width() - group; x0 >= 0; x0 -= group)
            spreadColumns(target, source, x0, group);
        break;
    case 3:
        for (int y0 = target->height() - group; y0 >= 0; y0 -= group)
            spreadRows(target, source, y0, group);
        break;
    default:
        break;
    }
}

namespace {

// drawGroup over any source of pixels: at(x, y) reads the source pixel, for x below sourceWidth
// and y below sourceHeight.
template <class Source>
void groupLines(QImage *target, const Source &at, int sourceWidth, int sourceHeight, int count, int direction,
                int group)
{
    if (!target || group <= 1 || !is32Bit(*target))
        return;
    const bool rows = direction == 1 || direction == 3;
    const int E = rows ? target->height() : target->width();
    const int sourceLength = rows ? sourceHeight : sourceWidth;
    count = qBound(0, count, sourceLength);
    const int over = count - E;
    if (over < 0)
        return;
    // The number of source lines merged, group into one.
    const int d = over % (group - 1) + group * (over / (group - 1));

    if (!rows) {
        if (direction != 0 && direction != 2)
            return;
        const int W = target->width();
        const int height = qMin(target->height(), sourceHeight);
        // Row by row, in the order the columns are written, so the later write still wins.
        for (int y = 0; y < height; ++y) {
            QRgb *to = line(target, y);
            if (direction == 0) {
                for (int i = y % group; i < qMin(d, count); i += group) {
                    if (i / group < W)
                        to[i / group] = at(i, y);
                }
                for (int i = d; i < count; ++i) {
                    const int t = i + d / group - d;
                    if (t >= 0 && t < W)
                        to[t] = at(i, y);
                }
            } else {
                const int width = sourceWidth;
                for (int i = width - 1; i >= width - count; --i) {
                    if (i >= width - d) {
                        if (i % group == y % group && i / group < W)
                            to[i / group] = at(i, y);
                        continue;
                    }
                    const int t = count + i - width;
                    if (t >= 0 && t < W)
                        to[t] = at(i, y);
                    else if (t > W && y == 0)
                        qDebug() << "out!" << i << count << width - d;
                }
            }
        }
        return;
    }

    const int H = target->height();
    const int width = qMin(target->width(), sourceWidth);
    const int height = sourceHeight;
    auto merge = [&](int j, int t) {
        if (t < 0 || t >= H)
            return;
        QRgb *to = line(target, t);
        for (int x = j % group; x < width; x += group)
            to[x] = at(x, j);
    };
    auto whole = [&](int j, int t) {
        if (t < 0 || t >= H)
            return;
        QRgb *to = line(target, t);
        for (int x = 0; x < width; ++x)
            to[x] = at(x, j);
    };
    if (direction == 1) {
        for (int j = 0; j < count; ++j) {
            if (j < d)
                merge(j, j / group);
            else
                whole(j, j + d / group - d);
        }
    } else {
        for (int j = height - 1; j >= height - count; --j) {
            if (j >= height - d)
                merge(j, j / group);
            else
                whole(j, count + j - height);
        }
    }
}

} // namespace

void drawGroup(QImage *target, QImage *source, int count, int direction, int group)
{
    if (!source || !is32Bit(*source))
        return;
    const QImage &image = *source;
    groupLines(target, [&image](int x, int y) { return line(image, y)[x]; }, image.width(), image.height(), count,
               direction, group);
}

void drawDiagonalWipe(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                      int progress, bool exit, int corner)
{
    if (!painter || W <= 0 || H <= 0)
        return;
    const int D = W + H;
    int n = effectLimitedStepCount(progress, D);
    if (exit)
        n = D - n;
    const QImage page = effectPageImage(content, W, H);
    QImage result = startImage(second, W, H, exit);
    // On row j the content's pixels form one run from the corner's side.
    for (int j = 0; j < H; ++j) {
        switch (corner) {
        case 0: // i + j <= n
            copyRun(&result, page, j, 0, n - j + 1);
            break;
        case 1: // (W - i) + j <= n
            copyRun(&result, page, j, W + j - n, W);
            break;
        case 2: // i + j >= D - n
            copyRun(&result, page, j, D - n - j, W);
            break;
        default: // (W - i) + j >= D - n
            copyRun(&result, page, j, 0, j + n - H + 1);
            break;
        }
    }
    painter->drawImage(0, 0, result);
}

void drawRollBlinds(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                    int progress, bool exit, int side)
{
    if (!painter || W <= 0 || H <= 0)
        return;
    const bool columns = side == 0 || side == 2;
    const int N = columns ? W : H;
    const int S = N <= 8 ? N : N / 8 + 7;
    int k = effectStepCount(progress, S);
    if (exit)
        k = S - k;
    // Line i (counted from the starting side) shows once its block has started and its place
    // in the block is reached: block i / 8 starts one step after the block before it.
    std::vector<char> shown(size_t(N), 0);
    for (int i = 0; i < N; ++i) {
        if (i / 8 + i % 8 < k)
            shown[size_t(side >= 2 ? N - 1 - i : i)] = 1;
    }
    const QImage page = effectPageImage(content, W, H);
    QImage result = startImage(second, W, H, exit);
    for (int y = 0; y < H; ++y) {
        if (!columns) {
            if (shown[size_t(y)])
                copyRun(&result, page, y, 0, W);
            continue;
        }
        for (int x = 0; x < W;) {
            if (!shown[size_t(x)]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < W && shown[size_t(end)])
                ++end;
            copyRun(&result, page, y, x, end);
            x = end;
        }
    }
    painter->drawImage(0, 0, result);
}

namespace {

// The offset from the centre that decides a line of the circle. The quarter from the centre
// outwards is mirrored onto the whole picture; on an even size the two middle lines are
// written twice, and the later write stands: the larger offset when the circle opens (its
// offsets rise from the centre), the smaller when it closes (they fall towards it).
std::vector<int> circleOffsets(int length, bool opening)
{
    const int half = length / 2;
    std::vector<int> offsets(size_t(length), 0);
    for (int p = 0; p < length; ++p) {
        const int direct = half - p;                // p = half - offset, in the first quarter
        const int mirrored = p - (length - 1 - half); // p = length - 1 - (half - offset)
        const bool directOk = direct >= 0 && direct <= half;
        const bool mirroredOk = mirrored >= 0 && mirrored <= half;
        int offset;
        if (directOk && mirroredOk)
            offset = opening ? qMax(direct, mirrored) : qMin(direct, mirrored);
        else
            offset = directOk ? direct : mirrored;
        offsets[size_t(p)] = offset;
    }
    return offsets;
}

} // namespace

void drawCircleReveal(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                      int progress, bool exit, bool opening)
{
    if (!painter || W <= 0 || H <= 0)
        return;
    const int a = W / 2;
    const int b = H / 2;
    const int R = static_cast<int>(std::sqrt(double(a) * a + double(b) * b) + 0.5);
    const int r = effectLimitedStepCount(progress, R);
    const int radius = opening == exit ? R - r : r;
    const qint64 r2 = qint64(radius) * radius;

    const std::vector<int> dx = circleOffsets(W, opening);
    const std::vector<int> dy = circleOffsets(H, opening);
    const QImage page = effectPageImage(content, W, H);
    QImage result = startImage(second, W, H, exit);
    for (int y = 0; y < H; ++y) {
        const qint64 dy2 = qint64(dy[size_t(y)]) * dy[size_t(y)];
        const QRgb *from = line(page, y);
        QRgb *to = line(&result, y);
        for (int x = 0; x < W; ++x) {
            const qint64 d2 = qint64(dx[size_t(x)]) * dx[size_t(x)] + dy2;
            if (opening ? d2 <= r2 : d2 >= r2)
                to[x] = from[x];
        }
    }
    painter->drawImage(0, 0, result);
}

// Flies the stretched image X in from the far edge while k <= L, then gathers it, four lines
// into one, until the content is whole at k = 4 L.
void drawFlyAndGather(QPainter *painter, const QPixmap *content, int W, int H, int direction, int progress,
                      bool exit, bool dotted)
{
    if (!painter || W <= 0 || H <= 0 || direction < 0 || direction > 3)
        return;
    const bool rows = direction == 1 || direction == 3;
    const int L = rows ? H : W;
    int k = effectStepCount(progress, 4 * L);
    if (exit)
        k = 4 * L - k;
    if (k <= 0)
        return;
    const QImage page = effectPageImage(content, W, H);
    // The stretched picture X, four regions long, is read where it is needed instead of being
    // made: X's pixel (x, y) is the content's pixel on the line x / 4 (y / 4 for rows), and for
    // the dots only on every fourth pixel of each line (what spreadImage makes); the zoom
    // stretches by whole pixels.
    const int XW = rows ? W : 4 * W;
    const int XH = rows ? 4 * H : H;
    auto X = [&page, rows, dotted](int x, int y) -> QRgb {
        if (dotted && x % 4 != y % 4)
            return 0;
        return rows ? line(page, y / 4)[x] : line(page, y)[x / 4];
    };
    QImage result = effectBlankImage(W, H);
    if (k <= L) {
        // X flies in from the far edge: its first (or last) k lines.
        for (int y = 0; y < H; ++y) {
            QRgb *to = line(&result, y);
            switch (direction) {
            case 0:
                for (int x = W - k; x < W; ++x)
                    to[x] = X(x - (W - k), y);
                break;
            case 1:
                if (y >= H - k)
                    for (int x = 0; x < W; ++x)
                        to[x] = X(x, y - (H - k));
                break;
            case 2:
                for (int x = 0; x < k; ++x)
                    to[x] = X(XW - k + x, y);
                break;
            default:
                if (y < k)
                    for (int x = 0; x < W; ++x)
                        to[x] = X(x, XH - k + y);
                break;
            }
        }
    } else {
        // Then it gathers, four lines into one, until the content is whole at k = 4 L.
        groupLines(&result, X, XW, XH, k, direction, 4);
    }
    painter->drawImage(0, 0, result);
}

void drawTileStrip(QPainter *painter, const QPixmap *content, int W, int H, int direction, int progress,
                   bool exit, bool keepProportions)
{
    if (!painter || !content || content->isNull() || W <= 0 || H <= 0)
        return;
    const bool rows = direction == 1 || direction == 3;
    const int L = rows ? H : W;
    int n = effectStepCount(progress, L);
    if (exit)
        n = L - n;
    if (n <= 0)
        return;
    // The tile: the content squeezed to the strip's width, in one axis only, or keeping its
    // proportions.
    QSize tile = rows ? QSize(W, n) : QSize(n, H);
    if (keepProportions)
        tile = rows ? QSize(static_cast<int>(qint64(n) * W / H), n) : QSize(n, static_cast<int>(qint64(n) * H / W));
    if (tile.width() <= 0 || tile.height() <= 0)
        return;
    // Scaled without smoothing: whole pixels of the content.
    const QPixmap copy = content->scaled(tile, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The tiles lie on a sheet tiled from its top-left corner: the region for directions 0 and
    // 1, and a whole number of tiles long, ending at the strip, for 2 and 3.
    const int sheetW = n * ((W + n - 1) / n);
    const int sheetH = n * ((H + n - 1) / n);
    switch (direction) {
    case 0:
        drawTiledPart(painter, copy, W - n, 0, n, H, W - n, 0);
        break;
    case 1:
        drawTiledPart(painter, copy, 0, H - n, W, n, 0, H - n);
        break;
    case 2:
        drawTiledPart(painter, copy, 0, 0, n, H, sheetW - W, 0);
        break;
    case 3:
        drawTiledPart(painter, copy, 0, 0, W, n, 0, sheetH - H);
        break;
    default:
        break;
    }
}

// ---- Turn over, blinds and interlace ----
namespace {

QRgb *row(QImage *image, int y)
{
    return reinterpret_cast<QRgb *>(image->scanLine(y));
}

const QRgb *row(const QImage &image, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y));
}

// A rectangle given along the lines (at, from, length across) in the variant's orientation:
// rows of a horizontal variant, columns of a vertical one.
QRect axisRect(bool vertical, int along, int across, int alongLength, int acrossLength)
{
    return vertical ? QRect(across, along, acrossLength, alongLength) : QRect(along, across, alongLength, acrossLength);
}

} // namespace

void drawTurnOver(QPainter *painter, const QPixmap *content, int W, int H, int progress, bool exit,
                  bool vertical)
{
    if (!painter)
        return;
    int a = effectStepCount(progress, 360);
    if (exit)
        a = 360 - a;
    // The page seen edge-on: its height (width) follows |cos a|, never less than one line.
    const int L = vertical ? W : H;
    const double s = effectSine(qAbs(a % 180 - 90));
    const int b = qMax(1, qMin(L, static_cast<int>(L * s + 0.5)));
    const int o = (L - b) / 2;
    const QRect band = vertical ? QRect(o, 0, b, H) : QRect(0, o, W, b);
    if (a < 90 || a > 269) {
        drawPixmapPart(painter, content, 0, 0, W, H, band.x(), band.y(), band.width(), band.height());
        return;
    }
    // The back side: the page flipped across the turning line.
    painter->save();
    if (vertical) {
        painter->translate(o + b, 0);
        painter->scale(-1, 1);
    } else {
        painter->translate(0, o + b);
        painter->scale(1, -1);
    }
    drawPixmapPart(painter, content, 0, 0, W, H, 0, 0, band.width(), band.height());
    painter->restore();
}

void drawShutter(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                 int progress, bool exit, bool vertical)
{
    int k = effectLimitedStepCount(progress, 8);
    if (exit)
        k = 8 - k;
    const bool oldPage = !exit && second;
    if (vertical && painter && W > 0 && H > 0) {
        // Hundreds of narrow stripes cost the paint engine one span each on every row: the frame
        // is composed row by row instead, every row alike (column x shows the content when
        // x mod 8 < k, else the rest of its stripe, the old page).
        const QImage page = effectPageImage(content, W, H);
        const QImage old = oldPage ? effectPageImage(second, W, H) : QImage();
        QImage result = effectBlankImage(W, H);
        for (int y = 0; y < H; ++y) {
            const QRgb *from = row(page, y);
            const QRgb *under = oldPage ? row(old, y) : nullptr;
            QRgb *to = row(&result, y);
            for (int x = 0; x < W; ++x)
                to[x] = x % 8 < k ? from[x] : under ? under[x] : 0;
        }
        painter->drawImage(0, 0, result);
        return;
    }
    const int L = vertical ? W : H;     // across the stripes
    const int thick = vertical ? H : W; // along each stripe
    QVector<QRect> shown, covered;
    for (int s0 = 0; s0 <= L - 1; s0 += 8) {
        const int e = qMin(L, s0 + k);
        if (e > s0)
            shown.push_back(axisRect(!vertical, s0, 0, e - s0, thick));
        // The rest of the stripe; the last one may reach past the edge and is cut there.
        if (oldPage && e <= s0 + 7)
            covered.push_back(axisRect(!vertical, e, 0, s0 + 8 - e, thick));
    }
    // Stripes never overlap, so the content and the old page may each be painted in one pass.
    drawPixmapParts(painter, content, shown);
    drawPixmapParts(painter, second, covered);
}

void drawInterlace(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                   int progress, bool exit, bool vertical)
{
    const int L = vertical ? H : W; // along each line
    const int count = vertical ? W : H;
    int n = effectLimitedStepCount(progress, L);
    if (exit)
        n = L - n;
    // Even lines show the content's last n pixels at the starting edge (moved back by L - n),
    // odd lines its first n pixels at the far edge (moved on by L - n).
    QVector<QRect> even, odd, evenMirror, oddMirror;
    for (int i = 0; i < count; ++i) {
        (i % 2 == 0 ? even : oddMirror).push_back(axisRect(vertical, L - n, i, n, 1));
        (i % 2 == 0 ? evenMirror : odd).push_back(axisRect(vertical, 0, i, n, 1));
    }
    const int shift = L - n;
    if (vertical && painter && W > 0 && H > 0) {
        // One-pixel columns cost the paint engine one span per pixel: the frame is composed row
        // by row instead. On row y an even column shows the content's row y + shift (while y < n),
        // an odd column its row y - shift (from y = shift on); a mirror piece, drawn after the
        // column's own, takes the other parity's rule.
        const bool mirror = !exit && second;
        const QImage page = effectPageImage(content, W, H);
        QImage result = effectBlankImage(W, H);
        for (int y = 0; y < H; ++y) {
            const QRgb *up = y < n ? row(page, y + shift) : nullptr;      // moved up by shift
            const QRgb *down = y >= shift ? row(page, y - shift) : nullptr; // moved down by shift
            const QRgb *even = mirror && down ? down : up;
            const QRgb *odd = mirror && up ? up : down;
            QRgb *to = row(&result, y);
            if (even)
                for (int x = 0; x < W; x += 2)
                    to[x] = even[x];
            if (odd)
                for (int x = 1; x < W; x += 2)
                    to[x] = odd[x];
        }
        painter->drawImage(0, 0, result);
        return;
    }
    const int dx = vertical ? 0 : shift;
    const int dy = vertical ? shift : 0;
    drawPixmapParts(painter, content, even, -dx, -dy);
    drawPixmapParts(painter, content, odd, dx, dy);
    // The old page is never painted; for the in-effect, giving one switches on the mirror
    // pieces: each line also gets the other parity's piece, after its own.
    if (!exit && second) {
        drawPixmapParts(painter, content, evenMirror, dx, dy);
        drawPixmapParts(painter, content, oddMirror, -dx, -dy);
    }
}

// ---- The brick pattern ----

namespace {

// The blocks of one band that fill from the band's start (left or top): block starts 0 (even
// bands) or -8 (odd bands), every 16 pixels, each k pixels long. `along` is the band's length,
// (at, thick) its place and thickness across it.
void leadingBlocks(QVector<QRect> *parts, bool vertical, bool odd, int along, int at, int thick, int k)
{
    for (int s = odd ? -8 : 0; s <= along - 1; s += 16) {
        if (s + k >= 0)
            parts->push_back(vertical ? QRect(at, s, thick, k) : QRect(s, at, k, thick));
    }
}

// The same for bands that fill from their end (right or bottom): block ends at the band's
// length (even bands) or 7 past it (odd bands), every 16 pixels back.
void trailingBlocks(QVector<QRect> *parts, bool vertical, bool odd, int along, int at, int thick, int k)
{
    for (int c = odd ? along + 7 : along; c >= 0; c -= 16) {
        if (c - k <= along - 1)
            parts->push_back(vertical ? QRect(at, c - k, thick, k) : QRect(c - k, at, k, thick));
    }
}

// The column bands (top and bottom variants) composed row by row: narrow blocks would cost
// the paint engine one span each on every row. On row y a band shows the content when y lies
// in one of its blocks: blocks start at 0 (even bands) or -8 (odd bands) every 16 rows and fill
// from the top, or end at H (even) or H + 7 (odd) every 16 rows and fill from the bottom.
void drawColumnBands(QPainter *painter, const QPixmap *content, int W, int H, bool fromTop, int k)
{
    const QImage page = effectPageImage(content, W, H);
    QImage result = effectBlankImage(W, H);
    auto inBlock = [&](int y, bool odd) {
        const int offset = fromTop ? y + (odd ? 8 : 0) : H + (odd ? 7 : 0) - 1 - y;
        return ((offset % 16) + 16) % 16 < k;
    };
    for (int y = 0; y < H; ++y) {
        const bool even = inBlock(y, false);
        const bool odd = inBlock(y, true);
        if (!even && !odd)
            continue;
        const QRgb *from = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        QRgb *to = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x0 = 0; x0 < W; x0 += 8) {
            if ((x0 / 8) % 2 == 0 ? even : odd)
                std::memcpy(to + x0, from + x0, sizeof(QRgb) * size_t(qMin(8, W - x0)));
        }
    }
    painter->drawImage(0, 0, result);
}

} // namespace

namespace {

void drawFrameBricks(QPainter *painter, const QPixmap *content, int W, int H, int direction, int progress,
                     bool isExit)
{
    int k = effectStepCount(progress, 16);
    if (isExit)
        k = 16 - k;

    // Bands are rows for the horizontal directions and columns for the vertical ones.
    const bool vertical = direction == 1 || direction == 3;
    if (vertical && painter && W > 0 && H > 0) {
        drawColumnBands(painter, content, W, H, direction == 1, k);
        return;
    }
    const int across = vertical ? W : H;
    const int along = vertical ? H : W;
    QVector<QRect> parts;
    bool odd = false;
    for (int at = 0; at <= across - 1; at += 8, odd = !odd) {
        const int thick = qMin(8, across - at);
        if (direction == 0 || direction == 1)
            leadingBlocks(&parts, vertical, odd, along, at, thick, k);
        else if (direction == 2 || direction == 3)
            trailingBlocks(&parts, vertical, odd, along, at, thick, k);
    }
    // Every block is drawn in place, so all of them go in one pass.
    drawPixmapParts(painter, content, parts);
}

// ---- Stretch from an edge ----

void drawExtrudeToLeft(QPainter *painter, int W, int H, const QPixmap *content, int progress,
                       const QPixmap *second, bool isExit)
{
    const int n = effectLimitedStepCount(progress, W);
    if (isExit) {
        drawPixmapPart(painter, content, 0, 0, W, H, n, 0, W - n, H);
        return;
    }
    drawPixmapPart(painter, second, n, 0, W - n, H, 0, 0, W - n, H);
    drawPixmapPart(painter, content, 0, 0, W, H, W - n, 0, n, H);
}

void drawExtrudeToTop(QPainter *painter, int W, int H, const QPixmap *content, int progress,
                      const QPixmap *second, bool isExit)
{
    const int n = effectLimitedStepCount(progress, H);
    if (isExit) {
        drawPixmapPart(painter, content, 0, 0, W, H, 0, n, W, H - n);
        return;
    }
    drawPixmapPart(painter, second, 0, n, W, H - n, 0, 0, W, H - n);
    drawPixmapPart(painter, content, 0, 0, W, H, 0, H - n, W, n);
}

void drawExtrudeToRight(QPainter *painter, int W, int H, const QPixmap *content, int progress,
                        const QPixmap *second, bool isExit)
{
    const int n = effectLimitedStepCount(progress, W);
    if (isExit) {
        drawPixmapPart(painter, content, 0, 0, W, H, 0, 0, W - n, H);
        return;
    }
    drawPixmapPart(painter, second, 0, 0, W - n, H, n, 0, W - n, H);
    drawPixmapPart(painter, content, 0, 0, W, H, 0, 0, n, H);
}

void drawExtrudeToBottom(QPainter *painter, int W, int H, const QPixmap *content, int progress,
                         const QPixmap *second, bool isExit)
{
    const int n = effectLimitedStepCount(progress, H);
    if (isExit) {
        drawPixmapPart(painter, content, 0, 0, W, H, 0, 0, W, H - n);
        return;
    }
    drawPixmapPart(painter, second, 0, 0, W, H - n, 0, n, W, H - n);
    drawPixmapPart(painter, content, 0, 0, W, H, 0, 0, W, n);
}

// ---- Laser ----

void drawLaserLeft(QPainter *painter, int W, int H, const QPixmap *content, int progress, bool isExit)
{
    const int n = effectLimitedStepCount(progress, W);
    const int m = isExit ? W - n : n;
    drawPixmapInPlace(painter, content, 0, 0, m, H);
    drawPixmapPart(painter, content, m, 0, 1, H, m, 0, W - m, H);
}

void drawLaserTop(QPainter *painter, int W, int H, const QPixmap *content, int progress, bool isExit)
{
    const int n = effectLimitedStepCount(progress, H);
    const int m = isExit ? H - n : n;
    drawPixmapInPlace(painter, content, 0, 0, W, m);
    drawPixmapPart(painter, content, 0, m, W, 1, 0, m, W, H - m);
}

void drawLaserRight(QPainter *painter, int W, int H, const QPixmap *content, int progress, bool isExit)
{
    const int n = effectLimitedStepCount(progress, W);
    const int m = isExit ? W - n : n;
    const int s = W - m;
    drawPixmapInPlace(painter, content, s, 0, m, H);
    drawPixmapPart(painter, content, s - 1, 0, 1, H, 0, 0, s, H);
}

void drawLaserBottom(QPainter *painter, int W, int H, const QPixmap *content, int progress, bool isExit)
{
    const int n = effectLimitedStepCount(progress, H);
    const int m = isExit ? H - n : n;
    const int s = H - m;
    drawPixmapInPlace(painter, content, 0, s, W, m);
    drawPixmapPart(painter, content, 0, s - 1, W, 1, 0, 0, W, s);
}

// ---- Page turn from an edge ----

void drawRangle(QPainter *painter, int W, int H, const QPixmap *content, int progress, int direction,
                bool isExit)
{
    int a = effectStepCount(progress, 90);
    if (isExit)
        a = 90 - a;
    const double s = effectSine(a);
    switch (direction) {
    case 0: {
        const int u = static_cast<int>(W * s);
        drawPixmapPart(painter, content, 0, 0, W, H, 0, 0, u, H);
        break;
    }
    case 1: {
        const int u = static_cast<int>(H * s);
        drawPixmapPart(painter, content, 0, 0, W, H, 0, 0, W, u);
        break;
    }
    case 2: {
        const int u = static_cast<int>(W * s);
        drawPixmapPart(painter, content, 0, 0, W, H, W - u, 0, u, H);
        break;
    }
    case 3: {
        const int u = static_cast<int>(H * s);
        drawPixmapPart(painter, content, 0, 0, W, H, 0, H - u, W, u);
        break;
    }
    default:
        break;
    }
}

} // namespace

bool hasReference(int number)
{
    return (number >= 14 && number <= 29) || (number >= 50 && number <= 53) || (number >= 56 && number <= 83);
}

bool drawEffect(int number, bool exit, QPainter *painter, int W, int H, const QPixmap *content, int progress,
                const QPixmap *second)
{
    switch (number) {
    case 14: case 15: case 16: case 17: {
        static const int corners[] = {0, 1, 2, 3}; // LT, RT, RB, LB
        drawDiagonalWipe(painter, content, second, W, H, progress, exit, corners[number - 14]);
        return true;
    }
    case 18:
        drawExtrudeToLeft(painter, W, H, content, progress, second, exit);
        return true;
    case 19:
        drawExtrudeToTop(painter, W, H, content, progress, second, exit);
        return true;
    case 20:
        drawExtrudeToRight(painter, W, H, content, progress, second, exit);
        return true;
    case 21:
        drawExtrudeToBottom(painter, W, H, content, progress, second, exit);
        return true;
    case 22: case 23: case 24: case 25:
        drawRollBlinds(painter, content, second, W, H, progress, exit, number - 22);
        return true;
    case 26:
        drawLaserLeft(painter, W, H, content, progress, exit);
        return true;
    case 27:
        drawLaserTop(painter, W, H, content, progress, exit);
        return true;
    case 28:
        drawLaserRight(painter, W, H, content, progress, exit);
        return true;
    case 29:
        drawLaserBottom(painter, W, H, content, progress, exit);
        return true;
    case 50: case 51:
        drawInterlace(painter, content, second, W, H, progress, exit, number == 51);
        return true;
    case 52: case 53:
        drawShutter(painter, content, second, W, H, progress, exit, number == 53);
        return true;
    case 56: case 57:
        drawCircleReveal(painter, content, second, W, H, progress, exit, number == 56);
        return true;
    case 58: case 59:
        drawTurnOver(painter, content, W, H, progress, exit, number == 59);
        return true;
    case 60: case 61: case 62: case 63:
        drawFlyAndGather(painter, content, W, H, number - 60, progress, exit, true);
        return true;
    case 64: case 65: case 66: case 67:
        drawFrameBricks(painter, content, W, H, number - 64, progress, exit);
        return true;
    case 68: case 69: case 70: case 71:
        drawFlyAndGather(painter, content, W, H, number - 68, progress, exit, false);
        return true;
    case 72: case 73: case 74: case 75:
        drawTileStrip(painter, content, W, H, number - 72, progress, exit, false);
        return true;
    case 76: case 77: case 78: case 79:
        drawTileStrip(painter, content, W, H, number - 76, progress, exit, true);
        return true;
    case 80: case 81: case 82: case 83:
        drawRangle(painter, W, H, content, progress, number - 80, exit);
        return true;
    default:
        return false;
    }
}

} // namespace effectreference
