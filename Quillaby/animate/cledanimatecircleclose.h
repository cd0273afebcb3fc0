#ifndef CLEDANIMATECIRCLECLOSE_H
#define CLEDANIMATECIRCLECLOSE_H

#include "cledbaseanimate.h"

// Effect 57: the content closes in from the edges on the centre, outside a shrinking circle of
// the old page; the out-effect opens the circle again.
class CLedAnimateCircleClose : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATECIRCLECLOSE_H
