/*
 * Splits the height at s, with content below and beam above.
 */
#include "cledanimatelaserbottom.h"

int CLedAnimateLaserBottom::draw(QPainter *painter, int left, int top, int right, int bottom,
                                 const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int n = effectLimitedStepCount(progress, H);
    Q_UNUSED(second) // a beam never shows the old page
    const int m = isExit ? H - n : n;
    // With H = 32 and m = 8, s is 24: rows 24 to 31 appear in place and row 23 covers rows 0 to
    // 23.
    const int s = H - m;
    drawPixmapInPlace(painter, content, 0, s, W, m);
    drawPixmapPart(painter, content, 0, s - 1, W, 1, 0, 0, W, s);
    return 1;
}
