#ifndef CLEDANIMATEOPENFROMRB_H
#define CLEDANIMATEOPENFROMRB_H

#include "cledbaseanimate.h"

// Effect 16: the content is uncovered in place from the bottom-right corner by a diagonal line over the old
// page; the out-effect covers it again.
class CLedAnimateOpenFromRB : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEOPENFROMRB_H
