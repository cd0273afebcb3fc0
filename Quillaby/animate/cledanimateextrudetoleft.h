#ifndef CLEDANIMATEEXTRUDETOLEFT_H
#define CLEDANIMATEEXTRUDETOLEFT_H

#include "cledbaseanimate.h"

// Effect 18: the whole content, squeezed into a band growing from the right edge, pushes the
// old page out to the left; the out-effect shrinks it back towards the right edge.
class CLedAnimateExtrudeToLeft : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEEXTRUDETOLEFT_H
