#include "cledanimateclosevertical.h"

int CLedAnimateCloseVertical::draw(QPainter *painter, int left, int top, int right, int bottom,
                                   const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int n = effectLimitedStepCount(progress, H);
    if (isExit) {
        // What is left shown is H - n rows: half at each edge, the odd one at the bottom.
        const int m = (H - n) / 2;
        drawPixmapInPlace(painter, content, 0, 0, W, m);
        drawPixmapInPlace(painter, content, 0, m + n, W, H - n - m);
        return 1;
    }
    // The old page keeps the middle H - n rows; the bottom band takes the odd row of an odd n,
    // so no row is ever left unpainted between the bands and the old page.
    const int h = n / 2;
    drawPixmapInPlace(painter, second, 0, h, W, H - n);
    drawPixmapInPlace(painter, content, 0, 0, W, h);
    drawPixmapInPlace(painter, content, 0, H - (n - h), W, n - h);
    return 1;
}
