#include "cledanimatecontinue.h"

#include <QPixmap>

namespace {

// The scroll offset limited to 0..length.
int scrollOffset(int progress, int length)
{
    return qBound(0, progress, qMax(0, length));
}

} // namespace

int CLedAnimateContinueToLeft::draw(QPainter *painter, int left, int top, int right, int bottom,
                                    const QPixmap *content, int progress, const QPixmap *second)
{
    if (!content || content->isNull())
        return 1;
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int P = content->width();
    const int o = scrollOffset(progress, P);
    if (o > W) {
        drawPixmapPart(painter, content, o - W, 0, W, H, left, top, W, H);
    } else if (second) {
        drawPixmapPart(painter, content, P - (W - o), 0, W - o, H, left, top, W - o, H);
        drawPixmapPart(painter, content, 0, 0, o, H, left + W - o, top, o, H);
    } else {
        drawPixmapPart(painter, content, 0, 0, o, H, left + W - o, top, o, H);
    }
    return 1;
}

int CLedAnimateContinueToTop::draw(QPainter *painter, int left, int top, int right, int bottom,
                                   const QPixmap *content, int progress, const QPixmap *second)
{
    if (!content || content->isNull())
        return 1;
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int P = content->height();
    const int o = scrollOffset(progress, P);
    if (o > H) {
        drawPixmapPart(painter, content, 0, o - H, W, H, left, top, W, H);
    } else if (second) {
        drawPixmapPart(painter, content, 0, P - (H - o), W, H - o, left, top, W, H - o);
        drawPixmapPart(painter, content, 0, 0, W, o, left, top + H - o, W, o);
    } else {
        drawPixmapPart(painter, content, 0, 0, W, o, left, top + H - o, W, o);
    }
    return 1;
}

int CLedAnimateContinueToRight::draw(QPainter *painter, int left, int top, int right, int bottom,
                                     const QPixmap *content, int progress, const QPixmap *second)
{
    if (!content || content->isNull())
        return 1;
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int P = content->width();
    const int o = scrollOffset(progress, P);
    if (o > W) {
        drawPixmapPart(painter, content, P - o, 0, W, H, left, top, W, H);
    } else if (second) {
        drawPixmapPart(painter, content, 0, 0, W - o, H, left + o, top, W - o, H);
        drawPixmapPart(painter, content, P - o, 0, o, H, left, top, o, H);
    } else {
        drawPixmapPart(painter, content, P - o, 0, o, H, left, top, o, H);
    }
    return 1;
}
