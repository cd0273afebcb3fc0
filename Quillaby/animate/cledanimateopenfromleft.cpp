/*
 * Divides the width at one column, with content to its left and, on entry, the old page to its
 * right.
 */
#include "cledanimateopenfromleft.h"

int CLedAnimateOpenFromLeft::draw(QPainter *painter, int left, int top, int right, int bottom,
                                  const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int n = effectLimitedStepCount(progress, W);
    if (isExit) {
        // With W = 64 and n = 16, columns 0 to 47 remain and the last 16 stay unpainted.
        drawPixmapInPlace(painter, content, 0, 0, W - n, H);
        return 1;
    }
    drawPixmapInPlace(painter, second, n, 0, W - n, H);
    drawPixmapInPlace(painter, content, 0, 0, n, H);
    return 1;
}
