/*
 * Copies the full region unscaled whatever the progress, so repeated calls paint the same frame;
 * with isExit set it paints nothing and leaves the region as it was.
 */
#include "cledanimateimmediately.h"

bool CLedAnimateImmediately::isAnimated()
{
    return false;
}

int CLedAnimateImmediately::draw(QPainter *painter, int left, int top, int right, int bottom,
                                 const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(progress)
    Q_UNUSED(second)
    if (!isExit)
        drawPixmapPart(painter, content, 0, 0, right - left + 1, bottom - top + 1,
                       left, top, right - left + 1, bottom - top + 1);
    return 1;
}
