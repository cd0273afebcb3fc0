#ifndef CLEDANIMATESCALE_H
#define CLEDANIMATESCALE_H

#include "cledbaseanimate.h"

// Effect 88: the content grows from the centre of the region, quadratically in the progress (at
// half way it is a quarter of the width); the out-effect shrinks it back.
class CLedAnimateScale : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATESCALE_H
