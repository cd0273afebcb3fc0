#include "cledbaseitem.h"

#include <QTimer>

CLedBaseItem::CLedBaseItem(QWidget *parent, const QRect &rect)
    : QLabel(parent)
{
    setEnabled(false);
    resize(rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1);
    move(rect.left(), rect.top());
    p_timer = new QTimer(this);
}

CLedBaseItem::~CLedBaseItem()
{
    if (p_timer) {
        p_timer->stop();
        p_timer->deleteLater();
        p_timer = nullptr;
    }
}
