#include "cledanimatecontinue.h"

#include <QPixmap>

namespace {

// The scroll offset limited to 0..length.
int scrollOffset(int progress, int length)
{
    return qBound(0, progress, qMax(0, length));
}

// The region and the content seen along the scroll axis: a run of the content is drawn across the
// whole region in the other direction.
struct ScrollAxis
{
    QPainter *painter;
    const QPixmap *content;
    int left, top, width, height;
    bool vertical;

    int regionLength() const { return vertical ? height : width; }
    int contentLength() const { return vertical ? content->height() : content->width(); }
    // Draws the content's run [from, from + length) at offset at of the region.
    void run(int from, int at, int length) const
    {
        if (vertical)
            drawPixmapPart(painter, content, 0, from, width, length, left, top + at, width, length);
        else
            drawPixmapPart(painter, content, from, 0, length, height, left + at, top, length, height);
    }
};

ScrollAxis scrollAxis(QPainter *painter, const QPixmap *content, int left, int top, int right, int bottom,
                      bool vertical)
{
    return {painter, content, left, top, right - left + 1, bottom - top + 1, vertical};
}

// To the left or up: the text's start enters at the far edge and moves toward the near one.
void scrollToNear(const ScrollAxis &a, int progress, bool second)
{
    const int L = a.regionLength();
    const int P = a.contentLength();
    const int o = scrollOffset(progress, P);
    if (o > L) {
        a.run(o - L, 0, L);
        return;
    }
    if (second)
        a.run(P - (L - o), 0, L - o);
    a.run(0, L - o, o);
}

} // namespace

int CLedAnimateContinueToLeft::draw(QPainter *painter, int left, int top, int right, int bottom,
                                    const QPixmap *content, int progress, const QPixmap *second)
{
    if (!content || content->isNull())
        return 1;
    scrollToNear(scrollAxis(painter, content, left, top, right, bottom, false), progress, second != nullptr);
    return 1;
}

int CLedAnimateContinueToTop::draw(QPainter *painter, int left, int top, int right, int bottom,
                                   const QPixmap *content, int progress, const QPixmap *second)
{
    if (!content || content->isNull())
        return 1;
    scrollToNear(scrollAxis(painter, content, left, top, right, bottom, true), progress, second != nullptr);
    return 1;
}

int CLedAnimateContinueToRight::draw(QPainter *painter, int left, int top, int right, int bottom,
                                     const QPixmap *content, int progress, const QPixmap *second)
{
    if (!content || content->isNull())
        return 1;
    // The text's end enters at the left edge and moves right.
    const ScrollAxis a = scrollAxis(painter, content, left, top, right, bottom, false);
    const int L = a.regionLength();
    const int P = a.contentLength();
    const int o = scrollOffset(progress, P);
    if (o > L) {
        a.run(P - o, 0, L);
        return 1;
    }
    if (second)
        a.run(0, o, L - o);
    a.run(P - o, 0, o);
    return 1;
}
