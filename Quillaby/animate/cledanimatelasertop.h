#ifndef CLEDANIMATELASERTOP_H
#define CLEDANIMATELASERTOP_H

#include "cledbaseanimate.h"

// Effect 27: the content is revealed from the top edge; the first row not yet revealed is
// stretched over the rest of the height like a beam. The out-effect runs backwards.
class CLedAnimateLaserTop : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATELASERTOP_H
