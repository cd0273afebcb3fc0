#ifndef CLEDANIMATEINTERLACEVERTICAL_H
#define CLEDANIMATEINTERLACEVERTICAL_H

#include "cledanimatepixels.h"
#include "cledbaseanimate.h"

// Effect 51: the content's columns slide in alternately, even columns from the top and odd
// columns from the bottom; the out-effect slides them back out.
class CLedAnimateInterlaceVertical : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;

private:
    EffectCanvas m_canvas; // the band the frame is composed in, kept from frame to frame
};

#endif // CLEDANIMATEINTERLACEVERTICAL_H
