#include "cledanimatesweeppaths.h"

#include "cledbaseanimate.h"

#include <QPainterPath>
#include <QPoint>

namespace {

// x × tan f and x × cot f through the sine table, rounded; f is 1..89 here.
int tanLength(int x, int f)
{
    return static_cast<int>(x * effectSine(f) / effectSine(90 - f) + 0.5);
}

int cotLength(int x, int f)
{
    return static_cast<int>(x * effectSine(90 - f) / effectSine(f) + 0.5);
}

struct Corners
{
    QPoint TL, TR, BR, BL;
};

Corners cornersOf(int left, int top, int right, int bottom)
{
    return {QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)};
}

} // namespace

bool edgePoint(QPoint *point, int left, int top, int right, int bottom, int cx, int cy, int angle, int tag)
{
    const int R = right;
    const int B = bottom;
    // Every angle names a direction: a caller's sum of angles past a turn (or below zero) is
    // taken round the circle, so the point is never left unset.
    const int a = (angle % 360 + 360) % 360;
    const int q = a / 90;
    const int f = a - 90 * q;
    if (f == 0) {
        switch (q) {
        case 0:
            *point = QPoint(cx, top);
            return tag == 3;
        case 1:
            *point = QPoint(R, cy);
            return tag == 0;
        case 2:
            *point = QPoint(cx, B);
            return tag == 1;
        default:
            *point = QPoint(left, cy);
            return tag == 2;
        }
    }
    switch (q) {
    case 0: { // up to right: the top edge, then the right edge past TR
        const int t = tanLength(cy + 1, f);
        if (R - cx + 1 >= t) {
            *point = QPoint(cx + t - 1, top);
            return false;
        }
        *point = QPoint(R, cy - cotLength(R - cx + 1, f) + 1);
        return true;
    }
    case 1: { // right to down: the right edge, then the bottom edge past BR
        const int t = tanLength(R - cx + 1, f);
        if (B - cy + 1 >= t) {
            *point = QPoint(R, cy + t - 1);
            return false;
        }
        *point = QPoint(cx + cotLength(B - cy + 1, f) - 1, B);
        return true;
    }
    case 2: { // down to left: the bottom edge, then the left edge past BL
        const int t = tanLength(B - cy + 1, f);
        if (cx + 1 >= t) {
            *point = QPoint(cx - t + 1, B);
            return false;
        }
        *point = QPoint(left, cy + cotLength(cx + 1, f) - 1);
        return true;
    }
    default: { // left to up: the left edge, then the top edge past TL
        const int t = tanLength(cx + 1, f);
        if (cy + 1 >= t) {
            *point = QPoint(left, cy - t + 1);
            return false;
        }
        *point = QPoint(cx - cotLength(cy + 1, f) + 1, top);
        return true;
    }
    }
}

void addFanCorners(QPainterPath *path, int left, int top, int right, int bottom, bool open, bool passed,
                   int direction)
{
    const Corners c = cornersOf(left, top, right, bottom);
    // Per edge of the centre: the far corners the fan reaches once its rays pass them, and the
    // ring of corners of the rest of the rectangle.
    QVector<QPoint> corners;
    switch (direction) {
    case 0:
        corners = open ? (passed ? QVector<QPoint>{c.TR, c.BR} : QVector<QPoint>{})
                       : (passed ? QVector<QPoint>{c.TR, c.TL, c.BL, c.BR} : QVector<QPoint>{c.TL, c.BL});
        break;
    case 1:
        corners = open ? (passed ? QVector<QPoint>{c.BR, c.BL} : QVector<QPoint>{})
                       : (passed ? QVector<QPoint>{c.BR, c.TR, c.TL, c.BL} : QVector<QPoint>{c.TR, c.TL});
        break;
    case 2:
        corners = open ? (passed ? QVector<QPoint>{c.BL, c.TL} : QVector<QPoint>{})
                       : (passed ? QVector<QPoint>{c.BL, c.BR, c.TR, c.TL} : QVector<QPoint>{c.BR, c.TR});
        break;
    case 3:
        corners = open ? (passed ? QVector<QPoint>{c.TL, c.TR} : QVector<QPoint>{})
                       : (passed ? QVector<QPoint>{c.TL, c.BL, c.BR, c.TR} : QVector<QPoint>{c.BL, c.BR});
        break;
    default:
        break;
    }
    for (const QPoint &p : corners)
        path->lineTo(p);
}

void addSweepCorners(QPainterPath *path, int left, int top, int right, int bottom, bool inverse, bool passed,
                     int corner)
{
    const Corners c = cornersOf(left, top, right, bottom);
    QVector<QPoint> corners;
    switch (corner) {
    case 0:
        corners = inverse ? (passed ? QVector<QPoint>{c.TR, c.BR} : QVector<QPoint>{c.BR})
                          : (passed ? QVector<QPoint>{c.TR, c.TL} : QVector<QPoint>{c.TL});
        break;
    case 1:
        corners = inverse ? (passed ? QVector<QPoint>{c.BR, c.BL} : QVector<QPoint>{c.BL})
                          : (passed ? QVector<QPoint>{c.BR, c.TR} : QVector<QPoint>{c.TR});
        break;
    case 2:
        corners = inverse ? (passed ? QVector<QPoint>{c.BL, c.TL} : QVector<QPoint>{c.TL})
                          : (passed ? QVector<QPoint>{c.BL, c.BR} : QVector<QPoint>{c.BR});
        break;
    case 3:
        corners = inverse ? (passed ? QVector<QPoint>{c.TL, c.TR} : QVector<QPoint>{c.TR})
                          : (passed ? QVector<QPoint>{c.TL, c.BL} : QVector<QPoint>{c.BL});
        break;
    default:
        break;
    }
    for (const QPoint &p : corners)
        path->lineTo(p);
}

void buildClockPath(QPainterPath *path, int left, int top, int right, int bottom, bool swept, int count,
                    int px, int py, bool twice)
{
    const Corners c = cornersOf(left, top, right, bottom);
    const QPoint centre((left + right) / 2, (top + bottom) / 2);
    const QPoint twelve(centre.x(), top);
    const QPoint six(centre.x(), bottom);
    const QPoint P(px, py);
    // The ray's reflection through the centre, for the second hand of a double sweep.
    const QPoint reflected(right - px, bottom - py);
    const int k = qBound(0, count, 4);

    path->moveTo(centre);
    if (!twice) {
        path->lineTo(twelve);
        const QPoint clockwise[4] = {c.TR, c.BR, c.BL, c.TL};
        const QPoint counter[4] = {c.TL, c.BL, c.BR, c.TR};
        const int n = swept ? k : 4 - k;
        for (int i = 0; i < n; ++i)
            path->lineTo(swept ? clockwise[i] : counter[i]);
        path->lineTo(P);
    } else if (swept) {
        path->lineTo(twelve);
        const QPoint first[2] = {c.TR, c.BR};
        for (int i = 0; i < qMin(k, 2); ++i)
            path->lineTo(first[i]);
        path->lineTo(P);
        path->lineTo(reflected);
        if (k == 2)
            path->lineTo(c.TL);
        if (k >= 1)
            path->lineTo(c.BL);
        path->lineTo(six);
    } else {
        path->lineTo(six);
        if (k <= 1)
            path->lineTo(c.BR);
        if (k == 0)
            path->lineTo(c.TR);
        path->lineTo(P);
        path->lineTo(reflected);
        if (k == 0)
            path->lineTo(c.BL);
        if (k <= 1)
            path->lineTo(c.TL);
        path->lineTo(twelve);
    }
    path->closeSubpath();
}
