#ifndef CLEDANIMATEBOUNCE_H
#define CLEDANIMATEBOUNCE_H

#include "cledanimaterangle.h"

// Effects 84 to 87: the content slides in from the far edge, overshoots and bounces twice before
// it settles; the out-effect runs backwards. The inherited direction stays 0.
class CLedAnimateBounce : public CLedAnimateRangle
{
public:
    // 0 left, 1 top, 2 right, 3 bottom: set by initDirection on every frame.
    int bounceDirection = 0;

    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

// The content bounces in towards the left edge.
class CLedAnimateBounceLeft : public CLedAnimateBounce
{
public:
    void initDirection() override;
};

// The content bounces in towards the top edge.
class CLedAnimateBounceTop : public CLedAnimateBounce
{
public:
    void initDirection() override;
};

// The content bounces in towards the right edge.
class CLedAnimateBounceRight : public CLedAnimateBounce
{
public:
    void initDirection() override;
};

// The content bounces in towards the bottom edge.
class CLedAnimateBounceBottom : public CLedAnimateBounce
{
public:
    void initDirection() override;
};

#endif // CLEDANIMATEBOUNCE_H
