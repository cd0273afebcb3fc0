#ifndef CLEDANIMATETURNHORIZONTAL_H
#define CLEDANIMATETURNHORIZONTAL_H

#include "cledbaseanimate.h"

// Effect 58: the page turns over once around its horizontal centre line, showing its back
// (upside down) half way; the out-effect turns the other way.
class CLedAnimateTurnHorizontal : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATETURNHORIZONTAL_H
