#ifndef CLEDANIMATETOTOP_H
#define CLEDANIMATETOTOP_H

#include "cledbaseanimate.h"

// Effect 3: the content enters from the bottom edge and pushes the old page out at the top;
// the out-effect moves the content back down.
class CLedAnimateToTop : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATETOTOP_H
