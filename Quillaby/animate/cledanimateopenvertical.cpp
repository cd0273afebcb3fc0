#include "cledanimateopenvertical.h"

int CLedAnimateOpenVertical::draw(QPainter *painter, int left, int top, int right, int bottom,
                                  const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int n = effectLimitedStepCount(progress, H);
    if (isExit) {
        drawPixmapInPlace(painter, content, 0, n / 2, W, H - n);
        return 1;
    }
    // The old page keeps the H - n rows outside the band: half at each edge, the odd one at the
    // bottom, so the old page always meets the band.
    const int h = (H - n) / 2;
    drawPixmapInPlace(painter, second, 0, 0, W, h);
    drawPixmapInPlace(painter, second, 0, h + n, W, H - n - h);
    drawPixmapInPlace(painter, content, 0, h, W, n);
    return 1;
}
