#ifndef CLEDANIMATEROLLFROMLEFT_H
#define CLEDANIMATEROLLFROMLEFT_H

#include "cledbaseanimate.h"

// Effect 22: blinds roll in by columns, from the left: in every block of eight lines one more line
// shows per step, each block one step after the one before; the out-effect rolls them back.
class CLedAnimateRollFromLeft : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEROLLFROMLEFT_H
