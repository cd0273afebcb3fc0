#ifndef CLEDANIMATETURNHORIZONTAL_H
#define CLEDANIMATETURNHORIZONTAL_H

#include "cledanimatepixels.h"
#include "cledbaseanimate.h"

// Effect 58: the page turns over once around its horizontal centre line, showing its back
// (upside down) half way; the out-effect turns the other way.
class CLedAnimateTurnHorizontal : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;

private:
    EffectCanvas m_canvas; // the band the frame is composed in, kept from frame to frame
};

#endif // CLEDANIMATETURNHORIZONTAL_H
