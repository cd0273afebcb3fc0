#include "cledanimatecircle.h"

#include "cledanimatesweeppaths.h"

#include <QPainterPath>
#include <QPoint>

int CLedAnimateCircle::draw(QPainter *painter, int left, int top, int right, int bottom,
                            const QPixmap *content, int progress, const QPixmap *second)
{
    initDirection();
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int L = isDouble ? 180 : 360;
    int e = effectLimitedStepCount(progress, L);
    if (isInverse != isExit)
        e = L - e;
    const QPixmap *old = isExit ? nullptr : second;
    // The content fills the swept part in the along variants and the rest in the inverse ones.
    const QPixmap *sweptPicture = isInverse ? old : content;
    const QPixmap *restPicture = isInverse ? content : old;

    if (e <= 0 || e >= L) {
        // Nothing swept yet, or everything: one picture fills the whole region.
        drawPixmapInPlace(painter, e <= 0 ? restPicture : sweptPicture, 0, 0, W, H);
        return 1;
    }

    const int v = e <= 89 ? 0 : e <= 179 ? 1 : e >= 270 ? 3 : 2;
    QPoint p;
    const bool r = edgePoint(&p, 0, 0, W, H, W / 2, H / 2, e, v);
    const int k = v + (r ? 1 : 0);
    QPainterPath swept, rest;
    buildClockPath(&swept, 0, 0, W, H, true, k, p.x(), p.y(), isDouble);
    buildClockPath(&rest, 0, 0, W, H, false, k, p.x(), p.y(), isDouble);
    // The content first, then the old page in the other part.
    if (isInverse) {
        fillPathWithPixmap(painter, restPicture, rest);
        fillPathWithPixmap(painter, sweptPicture, swept);
    } else {
        fillPathWithPixmap(painter, sweptPicture, swept);
        fillPathWithPixmap(painter, restPicture, rest);
    }
    return 1;
}

void CLedAnimateCircleAlong::initDirection()
{
    isInverse = false;
    isDouble = false;
}

void CLedAnimateCircleInverse::initDirection()
{
    isInverse = true;
    isDouble = false;
}

void CLedAnimateCircleAlong_double::initDirection()
{
    isInverse = false;
    isDouble = true;
}

void CLedAnimateCircleInverse_double::initDirection()
{
    isInverse = true;
    isDouble = true;
}
