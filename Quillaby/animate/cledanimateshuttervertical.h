#ifndef CLEDANIMATESHUTTERVERTICAL_H
#define CLEDANIMATESHUTTERVERTICAL_H

#include "cledanimatepixels.h"
#include "cledbaseanimate.h"

// Effect 53: vertical blinds; every 8-pixel stripe uncovers the content from its left column
// over the old page; the out-effect closes them again.
class CLedAnimateShutterVertical : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;

private:
    EffectCanvas m_canvas; // the band the frame is composed in, kept from frame to frame
};

#endif // CLEDANIMATESHUTTERVERTICAL_H
