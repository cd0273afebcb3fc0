#ifndef CLEDANIMATEFADE_H
#define CLEDANIMATEFADE_H

#include "cledbaseanimate.h"

// Effect 55: the whole content in place, its opacity rising with the progress (falling for
// the out-effect).
class CLedAnimateFade : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEFADE_H
