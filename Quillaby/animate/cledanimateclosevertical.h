#ifndef CLEDANIMATECLOSEVERTICAL_H
#define CLEDANIMATECLOSEVERTICAL_H

#include "cledbaseanimate.h"

// Effect 11: two bands of the content close in from the top and bottom edges over the old page;
// the out-effect opens them again from the centre.
class CLedAnimateCloseVertical : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATECLOSEVERTICAL_H
