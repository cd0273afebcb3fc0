#ifndef CLEDANIMATEROLLFROMBOTTOM_H
#define CLEDANIMATEROLLFROMBOTTOM_H

#include "cledbaseanimate.h"

// Effect 25: blinds roll in by rows, from the bottom: in every block of eight lines one more line
// shows per step, each block one step after the one before; the out-effect rolls them back.
class CLedAnimateRollFromBottom : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEROLLFROMBOTTOM_H
