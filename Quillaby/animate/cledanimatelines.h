#ifndef CLEDANIMATELINES_H
#define CLEDANIMATELINES_H

// Drawings shared by the horizontal and vertical variants of the line effects. `vertical`
// selects the variant that works by columns (or turns around the vertical centre line).

class EffectCanvas;
class QPainter;
class QPixmap;

// Turn over: a band of the whole content whose height (width) follows |cos a| for a from 0 to
// 360 degrees, the back side flipped. canvas: the effect's scratch picture (null: one for this frame).
void drawTurnOver(QPainter *painter, const QPixmap *content, int W, int H, int progress, bool exit,
                  bool vertical, EffectCanvas *canvas = nullptr);
// Venetian blinds of 8-pixel stripes, each uncovering the content from its top row (left
// column) over the old page. canvas: the effect's scratch picture (null: one for this frame).
void drawShutter(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                 int progress, bool exit, bool vertical, EffectCanvas *canvas = nullptr);
// Interlace: even rows (columns) enter from the left (top), odd ones from the right (bottom);
// for the in-effect a given old page switches on the mirror pieces and is never painted.
// canvas: the effect's scratch picture (null: one for this frame).
void drawInterlace(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                   int progress, bool exit, bool vertical, EffectCanvas *canvas = nullptr);

#endif // CLEDANIMATELINES_H
