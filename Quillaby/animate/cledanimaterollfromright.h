#ifndef CLEDANIMATEROLLFROMRIGHT_H
#define CLEDANIMATEROLLFROMRIGHT_H

#include "cledbaseanimate.h"

// Effect 24: blinds roll in by columns, from the right: in every block of eight lines one more line
// shows per step, each block one step after the one before; the out-effect rolls them back.
class CLedAnimateRollFromRight : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEROLLFROMRIGHT_H
