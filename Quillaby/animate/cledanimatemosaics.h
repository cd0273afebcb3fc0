#ifndef CLEDANIMATEMOSAICS_H
#define CLEDANIMATEMOSAICS_H

#include "cledbaseanimate.h"

// Effect 89: kept for the number it occupies in stored projects; it paints nothing and is
// offered in no combo box.
class CLedAnimateMosaics : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEMOSAICS_H
