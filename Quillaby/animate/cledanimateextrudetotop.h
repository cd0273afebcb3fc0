#ifndef CLEDANIMATEEXTRUDETOTOP_H
#define CLEDANIMATEEXTRUDETOTOP_H

#include "cledbaseanimate.h"

// Effect 19: the whole content, squeezed into a band growing from the bottom edge, pushes the
// old page out at the top; the out-effect shrinks it back towards the bottom edge.
class CLedAnimateExtrudeToTop : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEEXTRUDETOTOP_H
