#ifndef CLEDANIMATESHUTTERHORIZONTAL_H
#define CLEDANIMATESHUTTERHORIZONTAL_H

#include "cledbaseanimate.h"

// Effect 52: horizontal blinds; every 8-pixel stripe uncovers the content from its top row
// down over the old page; the out-effect closes them again.
class CLedAnimateShutterHorizontal : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATESHUTTERHORIZONTAL_H
