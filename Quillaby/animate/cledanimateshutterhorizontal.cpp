/*
 * Passes only the rectangle's size, counting both end pixels, with progress and isExit to
 * drawShutter, which gets both pages.
 */
#include "cledanimateshutterhorizontal.h"

#include "cledanimatelines.h"

int CLedAnimateShutterHorizontal::draw(QPainter *painter, int left, int top, int right, int bottom,
                                       const QPixmap *content, int progress, const QPixmap *second)
{
    drawShutter(painter, content, second, right - left + 1, bottom - top + 1, progress, isExit, false);
    return 1;
}
