/*
 * Scales progress to n columns of the width and blits from origin 0, so left and right matter only
 * through their difference.
 */
#include "cledanimatetoleft.h"

int CLedAnimateToLeft::draw(QPainter *painter, int left, int top, int right, int bottom,
                            const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int n = effectLimitedStepCount(progress, W);
    if (isExit) {
        drawPixmapPart(painter, content, 0, 0, W - n, H, n, 0, W - n, H);
        return 1;
    }
    // With W 100 and n 30, old columns 30..99 land at 0..69 and content columns 0..29 at 70..99.
    drawPixmapPart(painter, second, n, 0, W - n, H, 0, 0, W - n, H);
    drawPixmapPart(painter, content, 0, 0, n, H, W - n, 0, n, H);
    return 1;
}
