#include "cledanimateframe.h"

#include "cledanimatepixels.h"

#include <QPainter>

#include <cstring>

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

int CLedAnimateFrame::draw(QPainter *painter, int left, int top, int right, int bottom,
                           const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second) // the blocks fill over whatever is there; the old page is not painted
    initDirection();
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    int k = effectStepCount(progress, 16);
    if (isExit)
        k = 16 - k;

    // Bands are rows for the horizontal directions and columns for the vertical ones.
    const bool vertical = direction == 1 || direction == 3;
    if (vertical && painter && W > 0 && H > 0) {
        drawColumnBands(painter, content, W, H, direction == 1, k);
        return 1;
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
    return 1;
}

void CLedAnimateFrameLeft::initDirection()
{
    direction = 0;
}

void CLedAnimateFrameTop::initDirection()
{
    direction = 1;
}

void CLedAnimateFrameRight::initDirection()
{
    direction = 2;
}

void CLedAnimateFrameBottom::initDirection()
{
    direction = 3;
}
