/*
 * Hands the rectangle's size, progress and isExit to drawTurnOver, along with m_canvas, which
 * lives as long as the effect object.
 */
#include "cledanimateturnhorizontal.h"

#include "cledanimatelines.h"

int CLedAnimateTurnHorizontal::draw(QPainter *painter, int left, int top, int right, int bottom,
                                    const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second)
    drawTurnOver(painter, content, right - left + 1, bottom - top + 1, progress, isExit, false, &m_canvas);
    return 1;
}
