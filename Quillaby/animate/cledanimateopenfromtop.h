#ifndef CLEDANIMATEOPENFROMTOP_H
#define CLEDANIMATEOPENFROMTOP_H

#include "cledbaseanimate.h"

// Effect 7: the content is uncovered in place from the top edge over the old page; the
// out-effect covers it again from the bottom.
class CLedAnimateOpenFromTop : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEOPENFROMTOP_H
