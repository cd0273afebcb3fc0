/*
 * Splits the height by n, giving each row to one page so that the two entry draws cannot overlap.
 */
#include "cledanimateopenfrombottom.h"

int CLedAnimateOpenFromBottom::draw(QPainter *painter, int left, int top, int right, int bottom,
                                    const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    const int n = effectLimitedStepCount(progress, H);
    if (isExit) {
        // With H = 32 and n = 8, rows 8 to 31 remain and rows 0 to 7 stay unpainted.
        drawPixmapInPlace(painter, content, 0, n, W, H - n);
        return 1;
    }
    drawPixmapInPlace(painter, second, 0, 0, W, H - n);
    drawPixmapInPlace(painter, content, 0, H - n, W, n);
    return 1;
}
