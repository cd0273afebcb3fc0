#ifndef CLEDANIMATETORIGHT_H
#define CLEDANIMATETORIGHT_H

#include "cledbaseanimate.h"

// Effect 4: the content enters from the left edge and pushes the old page out to the right;
// the out-effect moves the content back out to the left.
class CLedAnimateToRight : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATETORIGHT_H
