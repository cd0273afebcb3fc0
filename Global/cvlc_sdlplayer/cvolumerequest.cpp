/*
 * Sets a volume through the callbacks its owner supplies; when the first try is refused, a
 * single-shot timer takes over, and each retry reads the latest wanted value and re-arms it until
 * m_left reaches zero.
 */
#include "cvolumerequest.h"

#include <QTimer>

CVolumeRequest::CVolumeRequest() = default;

CVolumeRequest::~CVolumeRequest() = default;

void CVolumeRequest::request(int volume)
{
    m_wanted = volume;
    if (pending())
        return; // the next retry takes the new value
    if (!current || !apply || current() == volume)
        return;
    if (apply(volume))
        return;
    if (attempts <= 1)
        return;
    // The try above counts as the first: with attempts at 10, nine retries may follow.
    m_left = attempts - 1;
    if (!m_timer) {
        m_timer.reset(new QTimer);
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { retry(); });
    }
    m_timer->start(retryMs);
}

void CVolumeRequest::retry()
{
    if (!current || !apply || m_left <= 0)
        return;
    --m_left;
    if (current() == m_wanted || apply(m_wanted))
        m_left = 0;
    if (m_left > 0)
        m_timer->start(retryMs);
}

void CVolumeRequest::cancel()
{
    m_left = 0;
    if (m_timer)
        m_timer->stop();
}

bool CVolumeRequest::pending() const
{
    return m_timer && m_timer->isActive();
}
