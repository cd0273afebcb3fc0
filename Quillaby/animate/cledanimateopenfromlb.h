#ifndef CLEDANIMATEOPENFROMLB_H
#define CLEDANIMATEOPENFROMLB_H

#include "cledbaseanimate.h"

// Effect 17: the content is uncovered in place from the bottom-left corner by a diagonal line over the old
// page; the out-effect covers it again.
class CLedAnimateOpenFromLB : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEOPENFROMLB_H
