#ifndef CLEDANIMATEOPENHORIZONTAL_H
#define CLEDANIMATEOPENHORIZONTAL_H

#include "cledbaseanimate.h"

// Effect 12: a centre band of the content opens towards the left and right edges over the old
// page; the out-effect closes it again.
class CLedAnimateOpenHorizontal : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEOPENHORIZONTAL_H
