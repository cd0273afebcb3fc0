#ifndef CLEDANIMATELASERBOTTOM_H
#define CLEDANIMATELASERBOTTOM_H

#include "cledbaseanimate.h"

// Effect 29: the content is revealed from the bottom edge; the last row not yet revealed is
// stretched over the rest of the height like a beam. The out-effect runs backwards.
class CLedAnimateLaserBottom : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATELASERBOTTOM_H
