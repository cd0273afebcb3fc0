/*
 * Draws a fan bounded by two rays that spread equally to both sides of a middle direction, from
 * the midpoint of an edge. The subclasses choose the edge and whether the fan opens or closes, and
 * setFan stores that for draw, which therefore calls initDirection first. The content fills the
 * inside of an opening fan or the outside of a closing one; on entry the old page, if there is
 * one, fills the remainder.
 */
#include "cledanimatesectoropen.h"

#include "cledanimatesweeppaths.h"

#include <QPainterPath>
#include <QPoint>

int CLedAnimateSectorOpen::draw(QPainter *painter, int left, int top, int right, int bottom,
                                const QPixmap *content, int progress, const QPixmap *second)
{
    const int W = right - left + 1;
    const int H = bottom - top + 1;
    initDirection(left, top, right + 1, bottom + 1);

    // The fan's half angle.
    int e = qMin(90, static_cast<int>(clampEffectProgress(progress) * 0.9 + 0.5));
    // An opening entry and a closing exit widen from 0 to 90 degrees; the other two pairings
    // narrow from 90 to 0. At 90 the rays lie along the edge itself, so the fan covers the whole
    // rectangle.
    if (isOpen == isExit)
        e = 90 - e;

    QPoint p1, p2;
    // p1 is the counter-clockwise ray and p2 the clockwise one. From the bottom edge with e at 30,
    // they point to 330 and 30 degrees.
    const bool r1 = edgePoint(&p1, 0, 0, W, H, centerX, centerY, (startAngle - e) % 360, direction);
    edgePoint(&p2, 0, 0, W, H, centerX, centerY, (startAngle + e) % 360, direction);
    const bool passed = isOpen != r1;
    const QPoint centre(centerX, centerY);

    QPainterPath shown;
    shown.moveTo(centre);
    shown.lineTo(p1);
    // The corners go in between the two ray ends, so the outline runs from the centre to p1,
    // around the border to p2 and back.
    addFanCorners(&shown, 0, 0, W, H, isOpen, passed, direction);
    shown.lineTo(p2);
    shown.closeSubpath();
    fillPathWithPixmap(painter, content, shown);

    if (!isExit && second) {
        QPainterPath rest;
        rest.moveTo(centre);
        rest.lineTo(p1);
        // Same rays, but with both flags negated the outline goes around the border the other way
        // and takes in what the first one left out.
        addFanCorners(&rest, 0, 0, W, H, !isOpen, !passed, direction);
        rest.lineTo(p2);
        rest.closeSubpath();
        fillPathWithPixmap(painter, second, rest);
    }
    return 1;
}

namespace {

void setFan(CLedAnimateSectorOpen *fan, int edge, bool open, int left, int top, int right, int bottom)
{
    const int W = right - left;
    const int H = bottom - top;
    // The bottom edge uses 360 rather than 0 so that subtracting a half angle of up to 90 never
    // goes negative, which % would keep negative.
    static const int kStartAngle[4] = {90, 180, 270, 360};
    switch (edge) {
    case 0:
        fan->centerX = 0;
        // An odd size rounds the midpoint up: a height of 5 puts the centre at 3.
        fan->centerY = (H + 1) / 2;
        break;
    case 1:
        fan->centerX = (W + 1) / 2;
        fan->centerY = 0;
        break;
    case 2:
        fan->centerX = W;
        fan->centerY = (H + 1) / 2;
        break;
    default:
        fan->centerX = (W + 1) / 2;
        fan->centerY = H;
        break;
    }
    fan->startAngle = kStartAngle[edge];
    fan->direction = edge;
    fan->isOpen = open;
}

} // namespace

void CLedAnimateSectorOpen_left::initDirection(int left, int top, int right, int bottom)
{
    setFan(this, 0, true, left, top, right, bottom);
}

void CLedAnimateSectorOpen_top::initDirection(int left, int top, int right, int bottom)
{
    setFan(this, 1, true, left, top, right, bottom);
}

void CLedAnimateSectorOpen_right::initDirection(int left, int top, int right, int bottom)
{
    setFan(this, 2, true, left, top, right, bottom);
}

void CLedAnimateSectorOpen_bottom::initDirection(int left, int top, int right, int bottom)
{
    setFan(this, 3, true, left, top, right, bottom);
}

void CLedAnimateSectorClose_left::initDirection(int left, int top, int right, int bottom)
{
    setFan(this, 0, false, left, top, right, bottom);
}

void CLedAnimateSectorClose_top::initDirection(int left, int top, int right, int bottom)
{
    setFan(this, 1, false, left, top, right, bottom);
}

void CLedAnimateSectorClose_right::initDirection(int left, int top, int right, int bottom)
{
    setFan(this, 2, false, left, top, right, bottom);
}

void CLedAnimateSectorClose_bottom::initDirection(int left, int top, int right, int bottom)
{
    setFan(this, 3, false, left, top, right, bottom);
}
