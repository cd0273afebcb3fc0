/*
 * Squeezes the whole content into a band that lies against one edge and widens with the sine of an
 * angle. The subclass sets the edge first, then draw turns the progress into an angle and the
 * angle into the band's width or height.
 */
#include "cledanimaterangle.h"

int CLedAnimateRangle::draw(QPainter *painter, int left, int top, int right, int bottom,
                            const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second)
    initDirection();
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    int a = effectStepCount(progress, 90);
    if (isExit)
        a = 90 - a;
    // The sine makes the band widen quickly at first and slow down as it nears full size.
    const double s = effectSine(a);
    switch (direction) {
    case 0: {
        const int u = static_cast<int>(W * s);
        drawPixmapPart(painter, content, 0, 0, W, H, 0, 0, u, H);
        break;
    }
    case 1: {
        const int u = static_cast<int>(H * s);
        drawPixmapPart(painter, content, 0, 0, W, H, 0, 0, W, u);
        break;
    }
    case 2: {
        const int u = static_cast<int>(W * s);
        // Starting at W - u pins the right edge: with W 200 and s 0.5, the band covers columns 100
        // to 199.
        drawPixmapPart(painter, content, 0, 0, W, H, W - u, 0, u, H);
        break;
    }
    case 3: {
        const int u = static_cast<int>(H * s);
        drawPixmapPart(painter, content, 0, 0, W, H, 0, H - u, W, u);
        break;
    }
    default:
        break;
    }
    return 1;
}

void CLedAnimateRangleLeft::initDirection()
{
    direction = 0;
}

void CLedAnimateRangleTop::initDirection()
{
    direction = 1;
}

void CLedAnimateRangleRight::initDirection()
{
    direction = 2;
}

void CLedAnimateRangleBottom::initDirection()
{
    direction = 3;
}
