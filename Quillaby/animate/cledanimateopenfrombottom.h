#ifndef CLEDANIMATEOPENFROMBOTTOM_H
#define CLEDANIMATEOPENFROMBOTTOM_H

#include "cledbaseanimate.h"

// Effect 9: the content is uncovered in place from the bottom edge over the old page; the
// out-effect covers it again from the top.
class CLedAnimateOpenFromBottom : public CLedAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATEOPENFROMBOTTOM_H
