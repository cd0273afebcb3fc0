#ifndef CLEDANIMATEFRAME_H
#define CLEDANIMATEFRAME_H

#include "cledanimatepixels.h"
#include "cledbaseanimate.h"

// Effects 64 to 67, a brick pattern: the region is cut into bands 8 pixels thick across the
// direction of motion, each band a row of 16-pixel blocks, every second band shifted by half a
// block; every block fills from its leading edge in 16 steps. The out-effect empties them.
class CLedAnimateFrame : public CLedAnimate
{
public:
    // 0 left, 1 top, 2 right, 3 bottom: set by initDirection on every frame.
    int direction = 0;

    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
    virtual void initDirection() = 0;

private:
    EffectCanvas m_canvas; // the band the frame is composed in, kept from frame to frame
};

// Blocks fill from their left edge.
class CLedAnimateFrameLeft : public CLedAnimateFrame
{
public:
    void initDirection() override;
};

// Blocks fill from their top edge.
class CLedAnimateFrameTop : public CLedAnimateFrame
{
public:
    void initDirection() override;
};

// Blocks fill from their right edge.
class CLedAnimateFrameRight : public CLedAnimateFrame
{
public:
    void initDirection() override;
};

// Blocks fill from their bottom edge.
class CLedAnimateFrameBottom : public CLedAnimateFrame
{
public:
    void initDirection() override;
};

#endif // CLEDANIMATEFRAME_H
