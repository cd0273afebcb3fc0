#ifndef CLEDANIMATEFLICKER_H
#define CLEDANIMATEFLICKER_H

#include "cledbaseanimate.h"

// Effect 54: the content blinks: hidden on the even of nine steps, shown on the odd ones, so the
// in-effect starts hidden and ends shown; the out-effect runs the other way.
class CLedAnimateFlicker : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEFLICKER_H
