#ifndef CLEDANIMATELASERLEFT_H
#define CLEDANIMATELASERLEFT_H

#include "cledbaseanimate.h"

// Effect 26: the content is revealed from the left edge; the first column not yet revealed is
// stretched over the rest of the width like a beam. The out-effect runs backwards.
class CLedAnimateLaserLeft : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATELASERLEFT_H
