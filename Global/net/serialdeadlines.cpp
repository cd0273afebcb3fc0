/*
 * Queues serials with their deadlines behind a head index that only moves forward. The timer fires
 * once, so arm must be called again after takeDue.
 */
#include "serialdeadlines.h"

CSerialDeadlines::CSerialDeadlines(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CSerialDeadlines::due);
}

void CSerialDeadlines::add(quint16 sno, int waitMs)
{
    m_order.append(qMakePair(elapsed() + waitMs, sno));
}

QList<quint16> CSerialDeadlines::takeDue(bool all)
{
    const qint64 now = elapsed();
    QList<quint16> due;
    // Stops at the first deadline still ahead, even if a later entry is due.
    while (m_head < m_order.size() && (all || m_order.at(m_head).first <= now))
        due << m_order.at(m_head++).second;
    return due;
}

void CSerialDeadlines::arm(const std::function<bool(quint16)> &awaited)
{
    // Answered ones at the head are passed over: the next deadline is the earliest one awaited.
    while (m_head < m_order.size() && !awaited(m_order.at(m_head).second))
        ++m_head;
    if (m_head >= m_order.size()) {
        m_timer.stop();
        return;
    }
    const qint64 left = m_order.at(m_head).first - elapsed();
    // An overdue deadline fires at once; the one-day cap keeps the value within int.
    m_timer.start(int(qBound<qint64>(0, left, 24LL * 3600 * 1000)));
}
