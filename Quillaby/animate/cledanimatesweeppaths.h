#ifndef CLEDANIMATESWEEPPATHS_H
#define CLEDANIMATESWEEPPATHS_H

// Rays and polygons of the fan and sweep effects. Angles are whole degrees clockwise from
// straight up on the screen (0 up, 90 right, 180 down, 270 left). The rectangle's corners are
// TL = (left, top), TR = (right, top), BR = (right, bottom), BL = (left, bottom), with right and
// bottom one past the last pixel.

class QPainterPath;
class QPoint;

// The point where the ray from (cx, cy) at `angle` leaves the rectangle (lengths along the
// edges rounded through the sine table). Returns true when the point lies past the first corner
// of the angle's quadrant (TR for 0..89, BR for 90..179, BL for 180..269, TL for 270..359); for
// a ray straight along an axis, true exactly when `tag` names the quadrant before it (3 for up,
// 0 for right, 1 for down, 2 for left). Any angle is taken modulo 360, so the point is always set.
bool edgePoint(QPoint *point, int left, int top, int right, int bottom, int cx, int cy, int angle, int tag);

// Appends the corners an edge-centred fan's polygon needs after its first ray's point; `open`
// builds the fan itself, otherwise the rest of the rectangle. direction 0 left, 1 top, 2 right,
// 3 bottom: the edge the fan's centre lies on.
void addFanCorners(QPainterPath *path, int left, int top, int right, int bottom, bool open, bool passed,
                   int direction);

// The same for a sweep around a corner (0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right):
// `inverse` false builds the part swept clockwise from the start edge, true the part still ahead.
void addSweepCorners(QPainterPath *path, int left, int top, int right, int bottom, bool inverse, bool passed,
                     int corner);

// A clock sweep around (px, py)'s centre: the part of the rectangle passed by a ray turning
// clockwise from 12 o'clock (swept) or the rest, once or twice (the ray and its reflection
// through the centre). count is the number of corners passed, (px, py) the ray's edge point.
void buildClockPath(QPainterPath *path, int left, int top, int right, int bottom, bool swept, int count,
                    int px, int py, bool twice);

#endif // CLEDANIMATESWEEPPATHS_H
