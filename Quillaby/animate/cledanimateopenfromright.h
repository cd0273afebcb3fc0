#ifndef CLEDANIMATEOPENFROMRIGHT_H
#define CLEDANIMATEOPENFROMRIGHT_H

#include "cledbaseanimate.h"

// Effect 8: the content is uncovered in place from the right edge over the old page; the
// out-effect covers it again from the left.
class CLedAnimateOpenFromRight : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEOPENFROMRIGHT_H
