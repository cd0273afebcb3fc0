#ifndef CLEDANIMATETOLEFT_H
#define CLEDANIMATETOLEFT_H

#include "cledbaseanimate.h"

// Effect 2: the content enters from the right edge and pushes the old page out to the left;
// the out-effect moves the content back out to the right.
class CLedAnimateToLeft : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATETOLEFT_H
