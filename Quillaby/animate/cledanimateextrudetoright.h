#ifndef CLEDANIMATEEXTRUDETORIGHT_H
#define CLEDANIMATEEXTRUDETORIGHT_H

#include "cledbaseanimate.h"

// Effect 20: the whole content, squeezed into a band growing from the left edge, pushes the
// old page out to the right; the out-effect shrinks it back towards the left edge.
class CLedAnimateExtrudeToRight : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEEXTRUDETORIGHT_H
