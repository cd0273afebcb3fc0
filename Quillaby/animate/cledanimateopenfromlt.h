#ifndef CLEDANIMATEOPENFROMLT_H
#define CLEDANIMATEOPENFROMLT_H

#include "cledbaseanimate.h"

// Effect 14: the content is uncovered in place from the top-left corner by a diagonal line over the old
// page; the out-effect covers it again.
class CLedAnimateOpenFromLT : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEOPENFROMLT_H
