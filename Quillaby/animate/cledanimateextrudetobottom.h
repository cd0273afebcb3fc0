#ifndef CLEDANIMATEEXTRUDETOBOTTOM_H
#define CLEDANIMATEEXTRUDETOBOTTOM_H

#include "cledbaseanimate.h"

// Effect 21: the whole content, squeezed into a band growing from the top edge, pushes the
// old page out at the bottom; the out-effect shrinks it back towards the top edge.
class CLedAnimateExtrudeToBottom : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEEXTRUDETOBOTTOM_H
