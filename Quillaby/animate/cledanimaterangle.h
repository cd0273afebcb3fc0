#ifndef CLEDANIMATERANGLE_H
#define CLEDANIMATERANGLE_H

#include "cledbaseanimate.h"

// Effects 80 to 83: the page is turned open from an edge, the whole content squeezed into a band
// whose width follows the sine of an angle rising from 0 to 90 degrees; the out-effect closes it.
class CLedAnimateRangle : public CLedAnimate
{
public:
    // 0 left, 1 top, 2 right, 3 bottom: set by initDirection on every frame.
    int direction = 0;

    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
    virtual void initDirection() = 0;
};

// The page opens from the left edge.
class CLedAnimateRangleLeft : public CLedAnimateRangle
{
public:
    void initDirection() override;
};

// The page opens from the top edge.
class CLedAnimateRangleTop : public CLedAnimateRangle
{
public:
    void initDirection() override;
};

// The page opens from the right edge.
class CLedAnimateRangleRight : public CLedAnimateRangle
{
public:
    void initDirection() override;
};

// The page opens from the bottom edge.
class CLedAnimateRangleBottom : public CLedAnimateRangle
{
public:
    void initDirection() override;
};

#endif // CLEDANIMATERANGLE_H
