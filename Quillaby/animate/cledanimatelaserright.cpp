/*
 * Paints the columns from s rightwards in place and smears column s - 1 over those left of it.
 */
#include "cledanimatelaserright.h"

#include "cledanimatepixels.h"

int CLedAnimateLaserRight::draw(QPainter *painter, int left, int top, int right, int bottom,
                                const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int n = effectLimitedStepCount(progress, W);
    Q_UNUSED(second) // a beam never shows the old page
    const int m = isExit ? W - n : n;
    const int s = W - m;
    drawPixmapInPlace(painter, content, s, 0, m, H);
    // At m = W, s is 0 and the source column is -1, but drawColumnSmear returns first because the
    // width is 0.
    drawColumnSmear(painter, content, s - 1, 0, s, H, &m_canvas);
    return 1;
}
