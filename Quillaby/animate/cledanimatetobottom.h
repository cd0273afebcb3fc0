#ifndef CLEDANIMATETOBOTTOM_H
#define CLEDANIMATETOBOTTOM_H

#include "cledbaseanimate.h"

// Effect 5: the content enters from the top edge and pushes the old page out at the bottom;
// the out-effect moves the content back up.
class CLedAnimateToBottom : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATETOBOTTOM_H
