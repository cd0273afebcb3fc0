#ifndef CLEDANIMATESECTOR_H
#define CLEDANIMATESECTOR_H

#include "cledbaseanimate.h"

// Effects 42 to 49: a ray turning around a corner of the region uncovers the content, clockwise
// (along) or counter-clockwise (inverse); the out-effects run backwards.
class CLedAnimateSector : public CLedAnimate
{
public:
    // 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right.
    int corner = 0;
    int centerX = 0;
    int centerY = 0;
    // The ray's first direction, in degrees clockwise from up.
    int startAngle = 0;
    bool isInverse = false;

    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
    // Sets the members above for the rectangle (left, top) to (right, bottom), corners exclusive.
    virtual void initDirection(int left, int top, int right, int bottom) = 0;
};

// Effect 42: the content is uncovered clockwise around the top-left corner.
class CLedAnimateSectorAlong_LT : public CLedAnimateSector
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 43: the content is uncovered clockwise around the top-right corner.
class CLedAnimateSectorAlong_RT : public CLedAnimateSector
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 44: the content is uncovered clockwise around the bottom-right corner.
class CLedAnimateSectorAlong_RB : public CLedAnimateSector
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 45: the content is uncovered clockwise around the bottom-left corner.
class CLedAnimateSectorAlong_LB : public CLedAnimateSector
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 46: the content is uncovered counter-clockwise around the top-left corner.
class CLedAnimateSectorInverse_LT : public CLedAnimateSector
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 47: the content is uncovered counter-clockwise around the top-right corner.
class CLedAnimateSectorInverse_RT : public CLedAnimateSector
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 48: the content is uncovered counter-clockwise around the bottom-right corner.
class CLedAnimateSectorInverse_RB : public CLedAnimateSector
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

// Effect 49: the content is uncovered counter-clockwise around the bottom-left corner.
class CLedAnimateSectorInverse_LB : public CLedAnimateSector
{
public:
    void initDirection(int left, int top, int right, int bottom) override;
};

#endif // CLEDANIMATESECTOR_H
