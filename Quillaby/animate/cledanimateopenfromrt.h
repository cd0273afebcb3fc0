#ifndef CLEDANIMATEOPENFROMRT_H
#define CLEDANIMATEOPENFROMRT_H

#include "cledbaseanimate.h"

// Effect 15: the content is uncovered in place from the top-right corner by a diagonal line over the old
// page; the out-effect covers it again.
class CLedAnimateOpenFromRT : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEOPENFROMRT_H
