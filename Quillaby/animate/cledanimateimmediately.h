#ifndef CLEDANIMATEIMMEDIATELY_H
#define CLEDANIMATEIMMEDIATELY_H

#include "cledbaseanimate.h"

// Effect 1: the in-effect shows the whole content at once, the out-effect clears it at once.
// Not animated, so the owner ends the phase at the next tick. Also the factory's fallback for
// numbers outside the catalogue (then with isExit false, so it keeps showing the content).
class CLedAnimateImmediately : public CLedAnimate
{
public:
    bool isAnimated() override;
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEIMMEDIATELY_H
