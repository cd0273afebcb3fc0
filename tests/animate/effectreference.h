// A frozen reference of how the per-pixel, stripe, brick, stretch, laser and page-turn effects
// drew their frames before they were made faster: the plain per-pixel forms, kept to prove that
// the faster drawings paint the very same pixels.
#ifndef EFFECTREFERENCE_H
#define EFFECTREFERENCE_H

class QPainter;
class QPixmap;

namespace effectreference {

// True for the effect numbers the reference draws: 14 to 29, 50 to 53 and 56 to 83.
bool hasReference(int number);
// Draws effect `number` (in- or out-effect) into (0, 0, W, H) the old way, as the effect's own
// draw(painter, 0, 0, W - 1, H - 1, content, progress, second) did. False for a number without
// a reference.
bool drawEffect(int number, bool exit, QPainter *painter, int W, int H, const QPixmap *content, int progress,
                const QPixmap *second);

} // namespace effectreference

#endif // EFFECTREFERENCE_H
