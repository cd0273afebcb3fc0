/*
 * Paints the whole content or nothing, depending on whether the step is odd.
 */
#include "cledanimateflicker.h"

int CLedAnimateFlicker::draw(QPainter *painter, int left, int top, int right, int bottom,
                             const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second)
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    int k = effectLimitedStepCount(progress, 9);
    // Step 0 becomes 9, odd and shown; step 9 becomes 0, hidden.
    if (isExit)
        k = 9 - k;
    if (k % 2 == 1)
        drawPixmapInPlace(painter, content, 0, 0, W, H);
    return 1;
}
