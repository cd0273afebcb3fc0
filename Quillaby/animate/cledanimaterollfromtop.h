#ifndef CLEDANIMATEROLLFROMTOP_H
#define CLEDANIMATEROLLFROMTOP_H

#include "cledbaseanimate.h"

// Effect 23: blinds roll in by rows, from the top: in every block of eight lines one more line
// shows per step, each block one step after the one before; the out-effect rolls them back.
class CLedAnimateRollFromTop : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEROLLFROMTOP_H
