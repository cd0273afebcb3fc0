#ifndef CLEDANIMATEFILM_H
#define CLEDANIMATEFILM_H

#include "cledanimatepixels.h"
#include "cledbaseanimate.h"

// Effects 72 to 75: a strip along the starting edge grows; it holds copies of the content squeezed
// to the strip's width, repeated along it, until at full length it is the content itself. The
// out-effect runs backwards. The old page is not painted.
class CLedAnimateFilm : public CLedAnimate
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

// Effect 72: the strip grows from the right edge.
class CLedAnimateFilmLeft : public CLedAnimateFilm
{
public:
    void initDirection() override;
};

// Effect 73: the strip grows from the bottom edge.
class CLedAnimateFilmTop : public CLedAnimateFilm
{
public:
    void initDirection() override;
};

// Effect 74: the strip grows from the left edge.
class CLedAnimateFilmRight : public CLedAnimateFilm
{
public:
    void initDirection() override;
};

// Effect 75: the strip grows from the top edge.
class CLedAnimateFilmBottom : public CLedAnimateFilm
{
public:
    void initDirection() override;
};

#endif // CLEDANIMATEFILM_H
