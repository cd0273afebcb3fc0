#include "cledbaseitem.h"

#include <QHideEvent>
#include <QShowEvent>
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

void CLedBaseItem::setTicking(bool on)
{
    m_Ticking = on;
    if (!on)
        p_timer->stop();
    else if (m_Shown && !p_timer->isActive())
        p_timer->start();
}

void CLedBaseItem::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    m_Shown = true;
    if (m_Ticking && !p_timer->isActive())
        p_timer->start();
    playShown();
}

void CLedBaseItem::hideEvent(QHideEvent *event)
{
    QLabel::hideEvent(event);
    m_Shown = false;
    p_timer->stop();
    playHidden();
}
