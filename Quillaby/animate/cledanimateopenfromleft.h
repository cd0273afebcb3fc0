#ifndef CLEDANIMATEOPENFROMLEFT_H
#define CLEDANIMATEOPENFROMLEFT_H

#include "cledbaseanimate.h"

// Effect 6: the content is uncovered in place from the left edge over the old page; the
// out-effect covers it again from the right.
class CLedAnimateOpenFromLeft : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEOPENFROMLEFT_H
