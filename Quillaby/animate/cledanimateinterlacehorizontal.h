#ifndef CLEDANIMATEINTERLACEHORIZONTAL_H
#define CLEDANIMATEINTERLACEHORIZONTAL_H

#include "cledbaseanimate.h"

// Effect 50: the content's rows slide in alternately, even rows from the left and odd rows from
// the right; the out-effect slides them back out.
class CLedAnimateInterlaceHorizontal : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEINTERLACEHORIZONTAL_H
