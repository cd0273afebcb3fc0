#ifndef CLEDANIMATECIRCLE_H
#define CLEDANIMATECIRCLE_H

#include "cledbaseanimate.h"

// Effects 38 to 41: clock sweeps around the centre of the region. A ray turning clockwise from
// 12 o'clock (two opposite rays for the double variants) sweeps the region; the content fills
// the swept part (along) or the part not yet swept (inverse). The out-effects run backwards.
class CLedAnimateCircle : public CLedAnimate
{
public:
    bool isInverse = false;
    bool isDouble = false;

    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
    virtual void initDirection() = 0;
};

// Effect 38: the swept part shows the content.
class CLedAnimateCircleAlong : public CLedAnimateCircle
{
public:
    void initDirection() override;
};

// Effect 39: the part not yet swept shows the content.
class CLedAnimateCircleInverse : public CLedAnimateCircle
{
public:
    void initDirection() override;
};

// Effect 40: two opposite rays; the swept parts show the content.
class CLedAnimateCircleAlong_double : public CLedAnimateCircle
{
public:
    void initDirection() override;
};

// Effect 41: two opposite rays; the parts not yet swept show the content.
class CLedAnimateCircleInverse_double : public CLedAnimateCircle
{
public:
    void initDirection() override;
};

#endif // CLEDANIMATECIRCLE_H
