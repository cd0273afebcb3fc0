/*
 * Holds what regions of every kind share: a rectangle with inclusive corners and an optional
 * preview widget. setRect pushes coordinates to that widget, while rectFromWidget pulls them back,
 * so rect can lag behind a widget moved directly until it is called. The size and position getters
 * read the widget, not rect, and give zeros without one.
 */
#include "cledregion.h"

#include "cledanimateitem.h"
#include "cledbaseitem.h"
#include "cfreenode.h"

#include <QWidget>

bool CLedRegion::inHistory = false;

CLedRegion::CLedRegion(QWidget *parent, int x1, int y1, int x2, int y2)
    : parentWidget(parent)
{
    // A 200 x 100 parent gives the corners (0, 0) and (99, 49), so 100 x 50; without a parent the
    // second corner is (-1, -1) and the rectangle is empty.
    if (x2 < x1 || y2 < y1) {
        const int w = parent ? parent->width() : 0;
        const int h = parent ? parent->height() : 0;
        rect = QRect(QPoint(0, 0), QPoint(w / 2 - 1, h / 2 - 1));
    } else {
        rect = QRect(QPoint(x1, y1), QPoint(x2, y2));
    }
}

CLedRegion::~CLedRegion()
{
    delete keptNode;
    if (itemWidget && !widgetGoesWithProgram)
        itemWidget->deleteLater();
}

void CLedRegion::showItem()
{
    if (itemWidget)
        itemWidget->show();
}

bool CLedRegion::isEmpty()
{
    return false;
}

LeftOutWhy CLedRegion::leftOutWhy()
{
    // A clock without a line, a video or real-time region without an item: the operator emptied it.
    return LeftOutWhy::None;
}

QVector<LeftOutFile> CLedRegion::leftOutFiles()
{
    return {};
}

void CLedRegion::setRect(int x1, int y1, int x2, int y2)
{
    if (itemWidget)
        itemWidget->move(x1, y1);
    rect.setLeft(x1);
    rect.setTop(y1);
    if (!resizable)
        return;
    // Both corners belong to the rectangle, hence the + 1: x1 = 10 and x2 = 19 make the widget 10
    // wide.
    if (itemWidget)
        itemWidget->resize(x2 - x1 + 1, y2 - y1 + 1);
    rect.setRight(x2);
    rect.setBottom(y2);
}

QRect CLedRegion::rectFromWidget()
{
    if (itemWidget)
        rect = itemWidget->geometry();
    return rect;
}

int CLedRegion::width() const
{
    return itemWidget ? itemWidget->width() : 0;
}

int CLedRegion::height() const
{
    return itemWidget ? itemWidget->height() : 0;
}

QPoint CLedRegion::pos() const
{
    return itemWidget ? itemWidget->pos() : QPoint();
}

float CLedRegion::opacity() const
{
    if (type == LED_Type_Media)
        return 1.0f;
    // The cast gives null for a missing widget as well as for one of another class.
    auto *item = qobject_cast<CLedBaseItem *>(itemWidget);
    return item ? item->m_Opacity : 1.0f;
}

void CLedRegion::setOpacity(float value)
{
    if (type == LED_Type_Media)
        return;
    if (auto *item = qobject_cast<CLedBaseItem *>(itemWidget))
        item->m_Opacity = value;
    // Shown at the next tick, which a page at rest would not take until its stay ends.
    if (auto *page = qobject_cast<CLedAnimateItem *>(itemWidget))
        page->endRest();
}

void CLedRegion::updateWidget()
{
    if (itemWidget)
        itemWidget->update();
}
