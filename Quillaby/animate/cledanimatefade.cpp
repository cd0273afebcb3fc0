#include "cledanimatefade.h"

#include <QPainter>

int CLedAnimateFade::draw(QPainter *painter, int left, int top, int right, int bottom,
                          const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second)
    if (!painter)
        return 1;
    const int p = clampEffectProgress(progress);
    const double level = (isExit ? 100 - p : p) / 100.0;
    // The widget has already set its own opacity on the painter: the fade scales it and gives
    // it back afterwards, so a half-transparent region fades between 0 and its own opacity.
    const qreal regionOpacity = painter->opacity();
    painter->setOpacity(regionOpacity * level);
    drawPixmapPart(painter, content, 0, 0, right - left + 1, bottom - top + 1,
                   left, top, right - left + 1, bottom - top + 1);
    painter->setOpacity(regionOpacity);
    return 1;
}
