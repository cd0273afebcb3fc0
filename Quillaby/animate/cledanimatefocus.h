#ifndef CLEDANIMATEFOCUS_H
#define CLEDANIMATEFOCUS_H

#include "cledanimatepixels.h"
#include "cledbaseanimate.h"

// Effects 76 to 79: as the film strips, but each copy of the content keeps its proportions: a
// growing strip of ever larger thumbnails that ends as the content itself. The out-effect runs
// backwards. The old page is not painted.
class CLedAnimateFocus : public CLedAnimate
{
public:
    // 0 left, 1 top, 2 right, 3 bottom: set by initDirection on every frame.
    int direction = 0;

    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;
    virtual void initDirection() = 0;

private:
    EffectCanvas m_canvas; // where the tile is scaled, kept from frame to frame
};

// Effect 76: the strip grows from the right edge.
class CLedAnimateFocusLeft : public CLedAnimateFocus
{
public:
    void initDirection() override;
};

// Effect 77: the strip grows from the bottom edge.
class CLedAnimateFocusTop : public CLedAnimateFocus
{
public:
    void initDirection() override;
};

// Effect 78: the strip grows from the left edge.
class CLedAnimateFocusRight : public CLedAnimateFocus
{
public:
    void initDirection() override;
};

// Effect 79: the strip grows from the top edge.
class CLedAnimateFocusBottom : public CLedAnimateFocus
{
public:
    void initDirection() override;
};

#endif // CLEDANIMATEFOCUS_H
