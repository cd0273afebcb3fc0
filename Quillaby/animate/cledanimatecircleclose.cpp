/*
 * Paints through a single drawCircleReveal call; the edges are inclusive, so left 0 and right 63
 * give width 64.
 */
#include "cledanimatecircleclose.h"

#include "cledanimatepixels.h"

int CLedAnimateCircleClose::draw(QPainter *painter, int left, int top, int right, int bottom,
                                 const QPixmap *content, int progress, const QPixmap *second)
{
    drawCircleReveal(painter, content, second, right - left + 1, bottom - top + 1, progress, isExit, false);
    return 1;
}
