/*
 * Draws one frame of a strip of thumbnails: each subclass only sets direction, and the shared draw
 * passes it on to drawTileStrip.
 */
#include "cledanimatefocus.h"

#include "cledanimatepixels.h"


int CLedAnimateFocus::draw(QPainter *painter, int left, int top, int right, int bottom,
                           const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second) // the old page is not painted
    initDirection();
    // The true before the canvas is what separates this call from the film strips, which pass
    // false there.
    drawTileStrip(painter, content, right - left + 1, bottom - top + 1, direction, progress, isExit, true,
                  &m_canvas);
    return 1;
}

void CLedAnimateFocusLeft::initDirection()
{
    direction = 0;
}

void CLedAnimateFocusTop::initDirection()
{
    direction = 1;
}

void CLedAnimateFocusRight::initDirection()
{
    direction = 2;
}

void CLedAnimateFocusBottom::initDirection()
{
    direction = 3;
}
