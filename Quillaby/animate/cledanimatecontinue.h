#ifndef CLEDANIMATECONTINUE_H
#define CLEDANIMATECONTINUE_H

#include "cledbaseanimate.h"

// The continuous moves of a scrolling text: the content is the whole text laid out as one long
// picture, the progress is the scroll offset in pixels, and a non-null second picture only says
// that the previous pass's end is still in view (it is never painted).

// The text moves to the left; it enters from the right edge.
class CLedAnimateContinueToLeft : public CLedBaseAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

// The text moves up; it enters from the bottom edge.
class CLedAnimateContinueToTop : public CLedBaseAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

// The text moves to the right; its end enters first, from the left edge.
class CLedAnimateContinueToRight : public CLedBaseAnimate
{
public:
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
};

#endif // CLEDANIMATECONTINUE_H
