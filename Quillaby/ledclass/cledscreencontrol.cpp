/*
 * Turns mouse events on the canvas into selecting, moving and resizing a program's current region,
 * and paints that region's frame and handles. A move with no drag under way records which handle
 * lies under the pointer, a left press starts the drag, and further moves apply it until the left
 * button is released. This state is kept in the region itself, so a press relies on the handle
 * that an earlier move stored there. The geometry is read from and written to the region's item
 * widget, in LED pixels.
 */
#include "cledscreencontrol.h"

#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QtMath>

namespace {

// Kept in the region's dragHandle between events: the values 1 to 8 resize, HandleBody moves the
// whole region.
enum Handle : quint8 {
    HandleLeft = 1,
    HandleRight = 2,
    HandleTop = 3,
    HandleTopLeft = 4,
    HandleTopRight = 5,
    HandleBottom = 6,
    HandleBottomLeft = 7,
    HandleBottomRight = 8,
    HandleBody = 18
};

// Inclusive rectangle test.
bool inside(const QPoint &p, int x1, int y1, int x2, int y2)
{
    return p.x() >= x1 && p.x() <= x2 && p.y() >= y1 && p.y() <= y2;
}

// A corner satisfies two of these four tests, so one move with HandleTopLeft changes both the left
// and the top edge.
bool movesLeft(quint8 h) { return h == HandleLeft || h == HandleTopLeft || h == HandleBottomLeft; }
bool movesTop(quint8 h) { return h == HandleTop || h == HandleTopLeft || h == HandleTopRight; }
bool movesRight(quint8 h) { return h == HandleRight || h == HandleTopRight || h == HandleBottomRight; }
bool movesBottom(quint8 h) { return h == HandleBottom || h == HandleBottomLeft || h == HandleBottomRight; }

// The offset keeps the grabbed point under the pointer: a region at (10, 4) pressed at (13, 9)
// stores (3, 5), and a pointer at (20, 9) then puts it at (17, 4).
void startDrag(CLedRegion *r, const QPoint &at)
{
    r->dragging = 1;
    r->dragOffset = at - r->pos();
}

// The LED pixel under the pointer. The canvas may be zoomed, so a position falls inside a pixel:
// the pixel is the one it falls in, and moves and resizes go by whole LED pixels.
QPoint ledPixel(const QMouseEvent *event)
{
    // Rounding would pick the neighbour: 7.8 lies in pixel 7, not 8. Flooring also keeps -0.4
    // outside the canvas, as -1.
    const QPointF p = event->localPos();
    return QPoint(qFloor(p.x()), qFloor(p.y()));
}

} // namespace

CLedScreenControl::CLedScreenControl(CLedScreen *s)
    : QWidget(s), screen(s)
{
    // Without tracking, Qt sends moves only while a button is down, and hovering could not choose
    // a handle or cursor.
    setMouseTracking(true);
    setGeometry(5, 5, s ? s->Width : 0, s ? s->Height : 0);
}

CLedScreenControl::~CLedScreenControl()
{
    screen = nullptr;
}

void CLedScreenControl::mousePressEvent(QMouseEvent *event)
{
    if (!screen)
        return;
    CLedProgram *program = screen->curProgram();
    if (!program || program->regions->isEmpty())
        return;
    const QPoint p = ledPixel(event);
    const bool left = event->button() == Qt::LeftButton;

    // The current region keeps the press even where a later region covers the point.
    if (CLedRegion *cur = program->curRegion()) {
        if (cur->rectFromWidget().contains(p)) {
            if (left)
                startDrag(cur, p);
            return;
        }
    }
    // Searched from the end, so where regions overlap the later one in the list is selected.
    for (int i = program->regions->size() - 1; i >= 0; --i) {
        if (program->regions->at(i)->rectFromWidget().contains(p)) {
            program->setCurRegion(i);
            emit ControlChanged();
            break;
        }
    }
    // A left press on empty canvas drags the region that is selected.
    if (left) {
        // Asked for again because the loop may have changed it: one press both selects a region
        // and starts dragging it.
        if (CLedRegion *cur = program->curRegion())
            startDrag(cur, p);
    }
    update();
}

void CLedScreenControl::mouseMoveEvent(QMouseEvent *event)
{
    if (!screen)
        return;
    CLedProgram *program = screen->curProgram();
    CLedRegion *cur = program ? program->curRegion() : nullptr;
    if (!cur || !cur->itemWidget)
        return;
    QWidget *item = cur->itemWidget;
    const QPoint p = ledPixel(event);
    const int x = item->x(), y = item->y(), w = item->width(), h = item->height();
    // Inclusive edges: x 10 and width 20 give x2 29.
    const int x2 = x + w - 1, y2 = y + h - 1;
    const int W = program->width(), H = program->height();

    // The handle is chosen only between drags, so a pointer that outruns an edge keeps resizing
    // that same edge.
    if (!cur->dragging) {
        // Also the value when the pointer is outside the region, which is why a press on empty
        // canvas moves it.
        cur->dragHandle = HandleBody;
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (cur->resizable) {
            const int cx = x + w / 2 - 1, cy = y + h / 2 - 1;
            struct Area { quint8 handle; int x1, y1, x2, y2; Qt::CursorShape shape; };
            // Squares of six pixels a side, tried in order. They overlap in a small region, where
            // the first match wins: in an 8 by 8 region at the origin, (3, 3) is taken as the top
            // left.
            const Area areas[] = {
                {HandleTopLeft, x, y, x + 5, y + 5, Qt::SizeFDiagCursor},
                {HandleBottomRight, x2 - 6, y2 - 6, x2 - 1, y2 - 1, Qt::SizeFDiagCursor},
                {HandleTopRight, x2 - 6, y, x2 - 1, y + 5, Qt::SizeBDiagCursor},
                {HandleBottomLeft, x, y2 - 6, x + 5, y2 - 1, Qt::SizeBDiagCursor},
                {HandleTop, cx, y, cx + 5, y + 5, Qt::SizeVerCursor},
                {HandleBottom, cx, y2 - 6, cx + 5, y2 - 1, Qt::SizeVerCursor},
                {HandleRight, x2 - 6, cy, x2 - 1, cy + 5, Qt::SizeHorCursor},
                {HandleLeft, x, cy, x + 5, cy + 5, Qt::SizeHorCursor},
            };
            for (const Area &a : areas) {
                if (inside(p, a.x1, a.y1, a.x2, a.y2)) {
                    cur->dragHandle = a.handle;
                    shape = a.shape;
                    break;
                }
            }
        }
        setCursor(shape);
    } else if (cur->dragHandle == HandleBody) {
        // A region larger than the program in either direction stays where it is.
        if (W - w >= 0 && H - h >= 0) {
            // The check above keeps the upper bounds from being negative. With W 64 and w 20, x
            // stays within 0 to 44.
            const int nx = qBound(0, p.x() - cur->dragOffset.x(), W - w);
            const int ny = qBound(0, p.y() - cur->dragOffset.y(), H - h);
            item->move(nx, ny);
            event->accept();
        }
    } else if (cur->resizable) {
        const quint8 hd = cur->dragHandle;
        int left = x, top = y, width = w, height = h;
        // A moved left or top edge leaves at least 3 pixels; a region already narrower (on a
        // screen of 1 or 2 pixels, or pasted into one) keeps that edge from moving inwards, and
        // no edge goes past the screen's.
        if (movesLeft(hd)) {
            // The right edge stays fixed: with x 10 and x2 29, a pointer at 15 gives width 15, and
            // one at 40 stops at left 27, width 3.
            left = qBound(0, p.x(), qMax(x2 - 2, x));
            width = x2 - left + 1;
        }
        if (movesTop(hd)) {
            top = qBound(0, p.y(), qMax(y2 - 2, y));
            height = y2 - top + 1;
        }
        // The screen's limit is applied after the minimum of 3 and wins: at x 62 with W 64 the
        // width is at most 2.
        if (movesRight(hd))
            width = qMin(qMax(p.x() - x + 1, 3), W - x);
        if (movesBottom(hd))
            height = qMin(qMax(p.y() - y + 1, 3), H - y);
        // Resizing keeps the top-left corner, so a changed left or top edge also needs the move,
        // which brings the opposite edge back to its place.
        item->resize(width, height);
        if (movesLeft(hd) || movesTop(hd))
            item->move(left, top);
    }
    // Sent for each move during a drag, even when the limits left the geometry unchanged.
    if (cur->dragging)
        emit rectChanged();
}

void CLedScreenControl::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button does not end a drag.
    if (!screen || event->button() != Qt::LeftButton)
        return;
    CLedProgram *program = screen->curProgram();
    if (CLedRegion *cur = program ? program->curRegion() : nullptr)
        cur->dragging = 0;
}

void CLedScreenControl::paintEvent(QPaintEvent *)
{
    if (!screen)
        return;
    CLedProgram *program = screen->curProgram();
    CLedRegion *cur = program ? program->curRegion() : nullptr;
    if (!cur)
        return;
    const QRect r = cur->rectFromWidget();
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    // Cosmetic pens: one screen pixel wide whatever the canvas zoom.
    QPen dashed(QColor(255, 255, 255), 1, Qt::DashLine);
    dashed.setCosmetic(true);
    painter.setPen(dashed);
    // An outline drawn with a one-pixel pen reaches one pixel past the QRect, hence the -1: at
    // zoom 1 a region from 10 to 29 is framed exactly on 10 and 29.
    painter.drawRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
    QPen solid(QColor(255, 255, 255), 1, Qt::SolidLine);
    solid.setCosmetic(true);
    painter.setPen(solid);
    const int mx = x1 + (x2 - x1 + 1) / 2, my = y1 + (y2 - y1 + 1) / 2;
    // Four corners, then the middles of the sides. Each outline covers three pixels a side at zoom
    // 1, less than the area that reacts to the pointer.
    const QRect handles[] = {
        QRect(QPoint(x1, y1), QPoint(x1 + 1, y1 + 1)),
        QRect(QPoint(x2 - 2, y1), QPoint(x2 - 1, y1 + 1)),
        QRect(QPoint(x2 - 2, y2 - 2), QPoint(x2 - 1, y2 - 1)),
        QRect(QPoint(x1, y2 - 2), QPoint(x1 + 1, y2 - 1)),
        QRect(QPoint(mx - 1, y1), QPoint(mx, y1 + 1)),
        QRect(QPoint(x2 - 2, my - 1), QPoint(x2 - 1, my)),
        QRect(QPoint(mx - 1, y2 - 2), QPoint(mx, y2 - 1)),
        QRect(QPoint(x1, my - 1), QPoint(x1 + 1, my)),
    };
    for (const QRect &h : handles)
        painter.drawRect(h);
}

void CLedScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor grey(127, 127, 127);
    painter.setPen(grey);
    painter.setBrush(grey);
    painter.drawRoundedRect(QRect(0, 0, width(), height()), 5, 5, Qt::AbsoluteSize);
    painter.setBrush(QColor(32, 32, 32));
    // Starts at (5, 5) like the overlay. Width 64 at zoom 2 fills columns 5 to 132, and the pen is
    // still grey, so the dark area gets a grey outline.
    painter.drawRect(QRect(QPoint(5, 5), QPoint(5 + Width * zoom - 1, 5 + Height * zoom - 1)));
}
