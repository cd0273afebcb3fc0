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
    if (!painter || W <= 0 || H <= 0 || k <= 0 || direction < 0 || direction > 3)
        return 1;

    // Bands are rows for the horizontal directions and columns for the vertical ones. Narrow
    // blocks would cost the paint engine one span each on every row, so the frame is composed
    // row by row: on every row the blocks repeat every 16 pixels, one pattern of 16 pixels.
    const bool vertical = direction == 1 || direction == 3;
    auto inBlock = [k](int offset) { return ((offset % 16) + 16) % 16 < k; };
    // Row bands: the pattern of even and of odd bands. Blocks start at 0 (even) or -8 (odd)
    // and fill from their start, or end at W (even) or W + 7 (odd) and fill from their end.
    quint32 evenBand[16], oddBand[16];
    for (int i = 0; i < 16; ++i) {
        const bool even = direction == 0 ? inBlock(i) : inBlock(W - 1 - i);
        const bool odd = direction == 0 ? inBlock(i + 8) : inBlock(W + 6 - i);
        evenBand[i] = even ? 0xffffffffu : 0u;
        oddBand[i] = odd ? 0xffffffffu : 0u;
    }
    // Column bands: the even bands (columns x with x mod 16 below 8) or the odd ones.
    quint32 evenColumns[16], oddColumns[16];
    for (int i = 0; i < 16; ++i) {
        evenColumns[i] = i < 8 ? 0xffffffffu : 0u;
        oddColumns[i] = ~evenColumns[i];
    }
    const QImage page = effectPageImage(content, W, H);
    const uchar *pageBits = page.constBits();
    const qsizetype pageStride = page.bytesPerLine();
    // Every block whole: the frame is the page, opaque where the page is.
    const QImage::Format format = k >= 16 && page.format() == QImage::Format_RGB32
                                      ? QImage::Format_RGB32
                                      : QImage::Format_ARGB32_Premultiplied;
    drawComposedRows(painter, &m_canvas, W, H, format, [&](int y, QRgb *to) {
        const QRgb *from = reinterpret_cast<const QRgb *>(pageBits + pageStride * y);
        if (!vertical) {
            selectPeriodic(to, from, nullptr, (y / 8) % 2 ? oddBand : evenBand, W);
            return;
        }
        // Column bands: on row y a band shows the content when y lies in one of its blocks,
        // which start at 0 (even bands) or -8 (odd bands) every 16 rows and fill from the top,
        // or end at H (even) or H + 7 (odd) every 16 rows and fill from the bottom.
        const bool fromTop = direction == 1;
        const bool even = inBlock(fromTop ? y : H - 1 - y);
        const bool odd = inBlock(fromTop ? y + 8 : H + 6 - y);
        if (even && odd)
            std::memcpy(to, from, sizeof(QRgb) * size_t(W));
        else if (!even && !odd)
            std::memset(to, 0, sizeof(QRgb) * size_t(W));
        else
            selectPeriodic(to, from, nullptr, even ? evenColumns : oddColumns, W);
    });

    // A block at the right end of a row band may reach past the region; a content wider than
    // the region shows there too.
    if (!vertical && content && content->width() > W) {
        QVector<QRect> parts;
        bool odd = false;
        for (int at = 0; at <= H - 1; at += 8, odd = !odd) {
            const int thick = qMin(8, H - at);
            if (direction == 0)
                leadingBlocks(&parts, false, odd, W, at, thick, k);
            else
                trailingBlocks(&parts, false, odd, W, at, thick, k);
        }
        QVector<QRect> beyond;
        for (const QRect &part : parts) {
            const QRect cut = part.intersected(QRect(W, 0, content->width() - W, H));
            if (!cut.isEmpty())
                beyond.push_back(cut);
        }
        drawPixmapParts(painter, content, beyond);
    }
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
