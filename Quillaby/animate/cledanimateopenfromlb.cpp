/*
 * Leaves the wipe to drawDiagonalWipe, whose corner 3 gives runs that start at column 0 and
 * lengthen on lower rows.
 */
#include "cledanimateopenfromlb.h"

#include "cledanimatepixels.h"

int CLedAnimateOpenFromLB::draw(QPainter *painter, int left, int top, int right, int bottom,
                                const QPixmap *content, int progress, const QPixmap *second)
{
    drawDiagonalWipe(painter, content, second, right - left + 1, bottom - top + 1, progress, isExit, 3);
    return 1;
}
