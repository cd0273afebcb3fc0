#ifndef CLEDANIMATEOPENVERTICAL_H
#define CLEDANIMATEOPENVERTICAL_H

#include "cledbaseanimate.h"

// Effect 13: a centre band of the content opens towards the top and bottom edges over the old
// page; the out-effect closes it again.
class CLedAnimateOpenVertical : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEOPENVERTICAL_H
