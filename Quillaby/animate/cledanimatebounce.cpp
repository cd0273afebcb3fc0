/*
 * Paints the bouncing slide effects. For each frame draw lets the subclass's initDirection choose
 * the side, turns the progress into a travel distance t along that axis, and paints a strip of the
 * content t pixels deep; the subclasses differ only in the direction they set.
 */
#include "cledanimatebounce.h"

int CLedAnimateBounce::draw(QPainter *painter, int left, int top, int right, int bottom,
                            const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second) // the old page is not painted
    initDirection();
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int p = clampEffectProgress(progress);
    // For the out-effect q falls from 100 to 0, so progress 30 paints the frame of q = 70.
    const qint64 q = isExit ? 100 - p : p;
    const qint64 L = bounceDirection % 2 == 1 ? H : W;
    // The travel: up to L at q = 40, back to L / 4 at 60, L at 80, 9/16 L at 90 and L at 100.
    qint64 m;
    if (q < 40)
        m = q * q * L / 1600;
    else if (q < 60)
        m = L * (80 - q) * (80 - q) / 1600;
    else if (q < 80)
        m = (q - 40) * (q - 40) * L / 1600;
    else if (q < 90)
        m = L * (120 - q) * (120 - q) / 1600;
    else
        m = (q - 60) * (q - 60) * L / 1600;
    // With L = 160, q = 20 gives 400 * 160 / 1600 = 40 pixels.
    const int t = static_cast<int>(m);
    switch (bounceDirection) {
    case 0:
        // With W = 100 and t = 30, columns 0 to 29 of the content appear at x 70 to 99.
        drawPixmapPart(painter, content, 0, 0, t, H, W - t, 0, t, H);
        break;
    case 1:
        drawPixmapPart(painter, content, 0, 0, W, t, 0, H - t, W, t);
        break;
    case 2:
        drawPixmapPart(painter, content, W - t, 0, t, H, 0, 0, t, H);
        break;
    case 3:
        drawPixmapPart(painter, content, 0, H - t, W, t, 0, 0, W, t);
        break;
    default:
        break;
    }
    return 1;
}

void CLedAnimateBounceLeft::initDirection()
{
    bounceDirection = 0;
}

void CLedAnimateBounceTop::initDirection()
{
    bounceDirection = 1;
}

void CLedAnimateBounceRight::initDirection()
{
    bounceDirection = 2;
}

void CLedAnimateBounceBottom::initDirection()
{
    bounceDirection = 3;
}
