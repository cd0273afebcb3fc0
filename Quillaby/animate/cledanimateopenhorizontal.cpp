#include "cledanimateopenhorizontal.h"

int CLedAnimateOpenHorizontal::draw(QPainter *painter, int left, int top, int right, int bottom,
                                    const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int n = effectLimitedStepCount(progress, W);
    if (isExit) {
        drawPixmapInPlace(painter, content, n / 2, 0, W - n, H);
        return 1;
    }
    // The old page keeps the W - n columns outside the band: half at each edge, the odd one at
    // the right, so the old page always meets the band.
    const int h = (W - n) / 2;
    drawPixmapInPlace(painter, second, 0, 0, h, H);
    drawPixmapInPlace(painter, second, h + n, 0, W - n - h, H);
    drawPixmapInPlace(painter, content, h, 0, n, H);
    return 1;
}
