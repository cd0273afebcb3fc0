#ifndef CLEDANIMATELASERLEFT_H
#define CLEDANIMATELASERLEFT_H

#include "cledanimatepixels.h"
#include "cledbaseanimate.h"

// Effect 26: the content is revealed from the left edge; the first column not yet revealed is
// stretched over the rest of the width like a beam. The out-effect runs backwards.
class CLedAnimateLaserLeft : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;

private:
    EffectCanvas m_canvas; // the band the beam is filled in, kept from frame to frame
};

#endif // CLEDANIMATELASERLEFT_H
