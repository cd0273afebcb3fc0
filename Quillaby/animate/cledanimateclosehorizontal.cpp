#include "cledanimateclosehorizontal.h"

int CLedAnimateCloseHorizontal::draw(QPainter *painter, int left, int top, int right, int bottom,
                                     const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int n = effectLimitedStepCount(progress, W);
    if (isExit) {
        // What is left shown is W - n columns: half at each edge, the odd one at the right.
        const int m = (W - n) / 2;
        drawPixmapInPlace(painter, content, 0, 0, m, H);
        drawPixmapInPlace(painter, content, m + n, 0, W - n - m, H);
        return 1;
    }
    // The old page keeps the middle W - n columns; the right band takes the odd column of an
    // odd n, so no column is ever left unpainted between the bands and the old page.
    const int h = n / 2;
    drawPixmapInPlace(painter, second, h, 0, W - n, H);
    drawPixmapInPlace(painter, content, 0, 0, h, H);
    drawPixmapInPlace(painter, content, W - (n - h), 0, n - h, H);
    return 1;
}
