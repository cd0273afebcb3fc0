#ifndef CLEDANIMATEPOINT_H
#define CLEDANIMATEPOINT_H

#include "cledanimatepixels.h"
#include "cledbaseanimate.h"

// Effects 60 to 63: the content, spread into a dotted picture four times as long, flies in from
// the far edge and then gathers, four dotted lines into one, until it is whole; the out-effect
// runs backwards. The old page is not painted.
class CLedAnimatePoint : public CLedAnimate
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

// Effect 60: the dots fly in towards the left.
class CLedAnimatePointLeft : public CLedAnimatePoint
{
public:
    void initDirection() override;
};

// Effect 61: the dots rise from the bottom.
class CLedAnimatePointTop : public CLedAnimatePoint
{
public:
    void initDirection() override;
};

// Effect 62: the dots fly in towards the right.
class CLedAnimatePointRight : public CLedAnimatePoint
{
public:
    void initDirection() override;
};

// Effect 63: the dots fall from the top.
class CLedAnimatePointBottom : public CLedAnimatePoint
{
public:
    void initDirection() override;
};

#endif // CLEDANIMATEPOINT_H
