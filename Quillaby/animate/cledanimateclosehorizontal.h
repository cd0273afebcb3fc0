#ifndef CLEDANIMATECLOSEHORIZONTAL_H
#define CLEDANIMATECLOSEHORIZONTAL_H

#include "cledbaseanimate.h"

// Effect 10: two bands of the content close in from the left and right edges over the old page;
// the out-effect opens them again from the centre.
class CLedAnimateCloseHorizontal : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATECLOSEHORIZONTAL_H
