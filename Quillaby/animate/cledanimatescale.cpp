/*
 * Draws the content centred and scaled by the square of the progress, keeping the region's
 * proportions.
 */
#include "cledanimatescale.h"

#include <QPainter>
#include <QPixmap>

int CLedAnimateScale::draw(QPainter *painter, int left, int top, int right, int bottom,
                           const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second)
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    // An empty region must leave here, because the height below is divided by W.
    if (!painter || !content || W <= 0 || H <= 0)
        return 1;
    const int p = clampEffectProgress(progress);
    const qint64 q = isExit ? 100 - p : p;
    // The 64-bit q keeps the product from overflowing. At progress 50 in a 200 x 100 region, w is
    // 50, h is 25 and the corner is (75, 37).
    const int w = static_cast<int>(q * q * W / 10000);
    const int h = static_cast<int>(static_cast<qint64>(w) * H / W);
    // Scaled without smoothing, as the sign does: whole pixels of the content, never a blur.
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    drawPixmapPart(painter, content, 0, 0, content->width(), content->height(),
                   (W - w) / 2, (H - h) / 2, w, h);
    // The painter belongs to the caller, so its own smoothing setting is put back.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return 1;
}
