#include "cledanimatelines.h"

#include "cledbaseanimate.h"
#include "cledanimatepixels.h"

#include <QPainter>
#include <QVector>

#include <cmath>
#include <cstring>
#include <vector>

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

// The content rows that the turn's drawing of a content `from` rows high into the band of rows
// [o, o + b) takes for each band row, the back side flipped: read off that drawing itself, made of
// a one-pixel column whose rows hold their own numbers. Empty when it gives anything else.
std::vector<int> turnRows(int from, int o, int b, bool back)
{
    QImage numbers(1, from, QImage::Format_RGB32);
    for (int i = 0; i < from; ++i)
        row(&numbers, i)[0] = 0xff000000u | uint(i);
    const QPixmap probe = QPixmap::fromImage(numbers);
    QImage drawn(1, o + b, QImage::Format_RGB32);
    drawn.fill(0xffffffffu);
    {
        QPainter painter(&drawn);
        if (back) {
            painter.translate(0, o + b);
            painter.scale(1, -1);
        }
        drawPixmapPart(&painter, &probe, 0, 0, 1, from, 0, back ? 0 : o, 1, b);
    }
    std::vector<int> rows(static_cast<size_t>(b));
    for (int j = 0; j < b; ++j) {
        const QRgb v = row(drawn, o + j)[0];
        const int r = int(v & 0xffffffu);
        if (v == 0xffffffffu || r >= from)
            return std::vector<int>();
        rows[size_t(j)] = r;
    }
    return rows;
}

// Whether the turn may copy whole rows of the content itself instead of having the painter scale
// it: a full-opacity plain drawing at whole pixels of a 32-bit page of the region's size. Anything
// else (smoothing, turning, blending modes, an opacity, another page size) keeps the painter's way.
bool rowsCopyable(QPainter *painter, const QImage &page, int W, int H)
{
    const QTransform t = painter->deviceTransform();
    return painter->opacity() >= 1.0 && !painter->testRenderHint(QPainter::SmoothPixmapTransform)
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver && t.type() <= QTransform::TxTranslate
        && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy()) && page.width() == W && page.height() == H
        && (page.format() == QImage::Format_RGB32 || page.format() == QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void drawTurnOver(QPainter *painter, const QPixmap *content, int W, int H, int progress, bool exit,
                  bool vertical, EffectCanvas *canvas)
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
    const bool back = a >= 90 && a <= 269;
    if (!vertical && content && !content->isNull() && (b != H || back)) {
        // Around the horizontal line every band row is one whole row of the content: copied row by
        // row into a band of the canvas and drawn as a plain copy, where the painter's scaling would
        // work out every pixel's place.
        const QImage page = content->toImage();
        if (rowsCopyable(painter, page, W, H)) {
            const std::vector<int> rows = turnRows(H, o, b, back);
            if (!rows.empty()) {
                const size_t bytes = sizeof(QRgb) * size_t(W);
                painter->save();
                painter->translate(0, o);
                drawComposedRows(painter, canvas, W, b, page.format(), [&](int y, QRgb *to) {
                    std::memcpy(to, row(page, rows[size_t(y)]), bytes);
                });
                painter->restore();
                return;
            }
        }
    }
    if (!back) {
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
                 int progress, bool exit, bool vertical, EffectCanvas *canvas)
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
        quint32 pattern[16];
        for (int x = 0; x < 16; ++x)
            pattern[x] = x % 8 < k ? 0xffffffffu : 0u;
        // Both pages opaque and whole: so is every pixel of the frame.
        const bool opaque = oldPage && page.format() == QImage::Format_RGB32 && old.format() == QImage::Format_RGB32;
        drawComposedRows(painter, canvas, W, H, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied,
                         [&](int y, QRgb *to) {
                             selectPeriodic(to, row(page, y), oldPage ? row(old, y) : nullptr, pattern, W);
                         });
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
                   int progress, bool exit, bool vertical, EffectCanvas *canvas)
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
        quint32 evenColumns[16], oddColumns[16];
        for (int x = 0; x < 16; ++x) {
            evenColumns[x] = x % 2 == 0 ? 0xffffffffu : 0u;
            oddColumns[x] = ~evenColumns[x];
        }
        // Rows where both parities are written from an opaque page are opaque; the others are
        // not, and one band holds rows of both kinds.
        const bool opaque = page.format() == QImage::Format_RGB32 && n == H;
        drawComposedRows(painter, canvas, W, H, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied,
                         [&](int y, QRgb *to) {
                             const QRgb *up = y < n ? row(page, y + shift) : nullptr;        // moved up by shift
                             const QRgb *down = y >= shift ? row(page, y - shift) : nullptr; // moved down by shift
                             const QRgb *even = mirror && down ? down : up;
                             const QRgb *odd = mirror && up ? up : down;
                             if (even)
                                 selectPeriodic(to, even, odd, evenColumns, W);
                             else if (odd)
                                 selectPeriodic(to, odd, nullptr, oddColumns, W);
                             else
                                 std::memset(to, 0, sizeof(QRgb) * size_t(W));
                         });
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
