#include "cledanimatepixels.h"

#include "cledbaseanimate.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstring>
#include <vector>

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

void setMirroredPixels(QImage *target, const QImage *source, int x, int y)
{
    if (!target || !source || !is32Bit(*target) || !is32Bit(*source))
        return;
    const int W = target->width();
    const int H = target->height();
    const QPoint points[4] = {{x, y}, {W - 1 - x, y}, {W - 1 - x, H - 1 - y}, {x, H - 1 - y}};
    for (const QPoint &p : points) {
        // A position outside either picture is left alone: nothing is read or written beyond them.
        if (p.x() < 0 || p.y() < 0 || p.x() >= W || p.y() >= H || p.x() >= source->width() || p.y() >= source->height())
            continue;
        line(target, p.y())[p.x()] = line(*source, p.y())[p.x()];
    }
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
