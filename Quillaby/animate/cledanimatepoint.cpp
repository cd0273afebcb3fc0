/*
 * Draws one frame of the dotted fly-in by passing the region's size, the direction and the kept
 * canvas to drawFlyAndGather; the subclasses differ only in the direction they set before each
 * frame.
 */
#include "cledanimatepoint.h"

#include "cledanimatepixels.h"

int CLedAnimatePoint::draw(QPainter *painter, int left, int top, int right, int bottom,
                           const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second) // the old page is not painted
    initDirection();
    // The bounds are inclusive, hence the + 1: 0 to 63 is 64 pixels.
    drawFlyAndGather(painter, content, right - left + 1, bottom - top + 1, direction, progress, isExit, true,
                     &m_canvas);
    return 1;
}

void CLedAnimatePointLeft::initDirection()
{
    direction = 0;
}

void CLedAnimatePointTop::initDirection()
{
    direction = 1;
}

void CLedAnimatePointRight::initDirection()
{
    direction = 2;
}

void CLedAnimatePointBottom::initDirection()
{
    direction = 3;
}
