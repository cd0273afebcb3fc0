/*
 * Leaves the painter untouched, so the region keeps what it held, and returns 1 as the painting
 * effects here do.
 */
#include "cledanimatemosaics.h"

int CLedAnimateMosaics::draw(QPainter *painter, int left, int top, int right, int bottom,
                             const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(painter)
    Q_UNUSED(left)
    Q_UNUSED(top)
    Q_UNUSED(right)
    Q_UNUSED(bottom)
    Q_UNUSED(content)
    Q_UNUSED(progress)
    Q_UNUSED(second)
    return 1;
}
