#ifndef CLEDANIMATESECTOROPEN_H
#define CLEDANIMATESECTOROPEN_H

#include "cledbaseanimate.h"

// Effects 30 to 37: fans from the middle of an edge. An opening fan (30 to 33) grows from
// nothing to the whole rectangle; a closing fan (34 to 37) shrinks from the whole rectangle and
// the content shows outside it. The out-effects run backwards.
class CLedAnimateSectorOpen : public CLedAnimate
{
public:
    int centerX = 0;
    int centerY = 0;
    // The direction the fan opens towards, in degrees clockwise from up.
    int startAngle = 0;
    // The edge the centre lies on: 0 left, 1 top, 2 right, 3 bottom.
    int direction = 0;
    bool isOpen = true;

    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
    // Sets the members above for the rectangle (left, top) to (right, bottom), corners exclusive.
    virtual void initDirection(int left, int top, int right, int bottom) = 0;
};

// Effect 30: the fan opens from the middle of the left edge.
class CLedAnimateSectorOpen_left : public CLedAnimateSectorOpen
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 31: the fan opens from the middle of the top edge.
class CLedAnimateSectorOpen_top : public CLedAnimateSectorOpen
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 32: the fan opens from the middle of the right edge.
class CLedAnimateSectorOpen_right : public CLedAnimateSectorOpen
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 33: the fan opens from the middle of the bottom edge.
class CLedAnimateSectorOpen_bottom : public CLedAnimateSectorOpen
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 34: the fan closes on the middle of the left edge.
class CLedAnimateSectorClose_left : public CLedAnimateSectorOpen
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 35: the fan closes on the middle of the top edge.
class CLedAnimateSectorClose_top : public CLedAnimateSectorOpen
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 36: the fan closes on the middle of the right edge.
class CLedAnimateSectorClose_right : public CLedAnimateSectorOpen
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 37: the fan closes on the middle of the bottom edge.
class CLedAnimateSectorClose_bottom : public CLedAnimateSectorOpen
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

#endif // CLEDANIMATESECTOROPEN_H
