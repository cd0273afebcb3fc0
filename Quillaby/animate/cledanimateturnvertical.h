#ifndef CLEDANIMATETURNVERTICAL_H
#define CLEDANIMATETURNVERTICAL_H

#include "cledbaseanimate.h"

// Effect 59: the page turns over once around its vertical centre line, showing its back
// (mirrored) half way; the out-effect turns the other way.
class CLedAnimateTurnVertical : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATETURNVERTICAL_H
