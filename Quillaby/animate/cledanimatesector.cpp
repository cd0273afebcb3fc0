/*
 * Uncovers the content with a ray that turns a quarter circle around a corner. Each subclass
 * passes its corner and sense of turning to setSweep, which fills the members draw reads, so
 * initDirection has to run before the ray is computed. The ray splits the rectangle into two
 * outlines: one is filled with the content, the other with the old page.
 */
#include "cledanimatesector.h"

#include "cledanimatesweeppaths.h"

#include <QPainterPath>
#include <QPoint>

int CLedAnimateSector::draw(QPainter *painter, int left, int top, int right, int bottom,
                            const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    initDirection(left, top, right + 1, bottom + 1);

    // Progress 0 to 100 becomes 0 to 90 degrees, rounded to the nearest: 50 gives 45.
    int e = qMin(90, static_cast<int>(clampEffectProgress(progress) * 0.9 + 0.5));
    // Angles count clockwise, so the ray turns back from 90 to 0 for an inverse entry or a
    // clockwise exit; an inverse exit has both flags set and runs 0 to 90 again.
    if (isInverse != isExit)
        e = 90 - e;

    QPoint p;
    // The remainder is needed at the bottom-right corner, where 270 + 90 comes to 360 and must
    // wrap to 0.
    const bool r = edgePoint(&p, 0, 0, W, H, centerX, centerY, (e + startAngle) % 360, corner);
    const bool passed = isInverse != r;
    const QPoint centre(centerX, centerY);

    QPainterPath shown;
    shown.moveTo(centre);
    shown.lineTo(p);
    addSweepCorners(&shown, 0, 0, W, H, isInverse, passed, corner);
    shown.closeSubpath();
    fillPathWithPixmap(painter, content, shown);

    // The old page fills the other side of the same ray, so both flags are negated together. An
    // out-effect leaves that side unpainted.
    if (!isExit && second) {
        QPainterPath rest;
        rest.moveTo(centre);
        rest.lineTo(p);
        addSweepCorners(&rest, 0, 0, W, H, !isInverse, !passed, corner);
        rest.closeSubpath();
        fillPathWithPixmap(painter, second, rest);
    }
    return 1;
}

namespace {

void setSweep(CLedAnimateSector *sweep, int corner, bool inverse, int left, int top, int right, int bottom)
{
    // Each corner's ray starts along the edge that leaves it clockwise.
    static const int kStartAngle[4] = {0, 90, 180, 270};
    // The corner also indexes the angle table, so it must be 0 to 3. Corner 1, the top-left,
    // starts at 90, pointing right along the top edge, and ends at 180, pointing down the left
    // edge.
    sweep->corner = corner;
    sweep->centerX = corner >= 2 ? right : left;
    sweep->centerY = corner == 1 || corner == 2 ? top : bottom;
    sweep->startAngle = kStartAngle[corner];
    sweep->isInverse = inverse;
}

} // namespace

void CLedAnimateSectorAlong_LT::initDirection(int left, int top, int right, int bottom)
{
    setSweep(this, 1, false, left, top, right, bottom);
}

void CLedAnimateSectorAlong_RT::initDirection(int left, int top, int right, int bottom)
{
    setSweep(this, 2, false, left, top, right, bottom);
}

void CLedAnimateSectorAlong_RB::initDirection(int left, int top, int right, int bottom)
{
    setSweep(this, 3, false, left, top, right, bottom);
}

void CLedAnimateSectorAlong_LB::initDirection(int left, int top, int right, int bottom)
{
    setSweep(this, 0, false, left, top, right, bottom);
}

void CLedAnimateSectorInverse_LT::initDirection(int left, int top, int right, int bottom)
{
    setSweep(this, 1, true, left, top, right, bottom);
}

void CLedAnimateSectorInverse_RT::initDirection(int left, int top, int right, int bottom)
{
    setSweep(this, 2, true, left, top, right, bottom);
}

void CLedAnimateSectorInverse_RB::initDirection(int left, int top, int right, int bottom)
{
    setSweep(this, 3, true, left, top, right, bottom);
}

void CLedAnimateSectorInverse_LB::initDirection(int left, int top, int right, int bottom)
{
    setSweep(this, 0, true, left, top, right, bottom);
}
