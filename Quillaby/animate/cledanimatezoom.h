#ifndef CLEDANIMATEZOOM_H
#define CLEDANIMATEZOOM_H

#include "cledanimatepixels.h"
#include "cledbaseanimate.h"

// Effects 68 to 71: the content, stretched to four times its length, flies in from the far edge
// and then shrinks back, four lines into one, until it is whole; the out-effect runs backwards.
// The old page is not painted.
class CLedAnimateZoom : public CLedAnimate
{
public:
    // 0 left, 1 top, 2 right, 3 bottom: set by initDirection on every frame.
    int direction = 0;

    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
    virtual void initDirection() = 0;

private:
    EffectCanvas m_canvas; // the window of the stretched picture, kept from frame to frame
};

// Effect 68: the stretched content flies in towards the left.
class CLedAnimateZoomLeft : public CLedAnimateZoom
{
public:
    void initDirection() override;
};

// Effect 69: the stretched content flies in upwards.
class CLedAnimateZoomTop : public CLedAnimateZoom
{
public:
    void initDirection() override;
};

// Effect 70: the stretched content flies in towards the right.
class CLedAnimateZoomRight : public CLedAnimateZoom
{
public:
    void initDirection() override;
};

// Effect 71: the stretched content flies in downwards.
class CLedAnimateZoomBottom : public CLedAnimateZoom
{
public:
    void initDirection() override;
};

#endif // CLEDANIMATEZOOM_H
