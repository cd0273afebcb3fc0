#ifndef CLEDANIMATECIRCLEOPEN_H
#define CLEDANIMATECIRCLEOPEN_H

#include "cledbaseanimate.h"

// Effect 56: a circle of the content opens from the centre over the old page until it reaches
// the corners; the out-effect shrinks it back.
class CLedAnimateCircleOpen : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATECIRCLEOPEN_H
