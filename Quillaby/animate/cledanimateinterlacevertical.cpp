/*
 * Turns the inclusive bounds into a size and lets drawInterlace compose the columns; left and top
 * do not move the drawing.
 */
#include "cledanimateinterlacevertical.h"

#include "cledanimatelines.h"

int CLedAnimateInterlaceVertical::draw(QPainter *painter, int left, int top, int right, int bottom,
                                       const QPixmap *content, int progress, const QPixmap *second)
{
    drawInterlace(painter, content, second, right - left + 1, bottom - top + 1, progress, isExit, true,
                  &m_canvas);
    return 1;
}
