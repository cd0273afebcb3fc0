/*
 * One shared draw serves four directions: each subclass only stores its number through
 * initDirection, and drawFlyAndGather does the painting.
 */
#include "cledanimatezoom.h"

#include "cledanimatepixels.h"

int CLedAnimateZoom::draw(QPainter *painter, int left, int top, int right, int bottom,
                          const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second) // the old page is not painted
    initDirection();
    // initDirection has to run before this call, since direction is passed by its current value.
    drawFlyAndGather(painter, content, right - left + 1, bottom - top + 1, direction, progress, isExit, false,
                     &m_canvas);
    return 1;
}

void CLedAnimateZoomLeft::initDirection()
{
    direction = 0;
}

void CLedAnimateZoomTop::initDirection()
{
    direction = 1;
}

void CLedAnimateZoomRight::initDirection()
{
    direction = 2;
}

void CLedAnimateZoomBottom::initDirection()
{
    direction = 3;
}
