/*
 * Scales progress to n rows of the height and blits from origin 0, so top and bottom matter only
 * through their difference.
 */
#include "cledanimatetotop.h"

int CLedAnimateToTop::draw(QPainter *painter, int left, int top, int right, int bottom,
                           const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int n = effectLimitedStepCount(progress, H);
    if (isExit) {
        drawPixmapPart(painter, content, 0, 0, W, H - n, 0, n, W, H - n);
        return 1;
    }
    // With H 50 and n 20, old rows 20..49 land at 0..29 and content rows 0..19 at 30..49.
    drawPixmapPart(painter, second, 0, n, W, H - n, 0, 0, W, H - n);
    drawPixmapPart(painter, content, 0, 0, W, n, 0, H - n, W, n);
    return 1;
}
