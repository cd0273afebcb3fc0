#ifndef LOOPPROBE_H
#define LOOPPROBE_H

// How long the window's event loop was held: a precise timer ticking every 10 ms on the thread that
// makes the probe notes how late each tick comes, and the worst delay beyond the interval is the
// longest the loop could not run. The time since the last tick counts too when asked, so a hold
// still going on is one.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class LoopProbe : public QObject
{
public:
    LoopProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_timer.start(kIntervalMs);
    }
    // The longest hold so far, in milliseconds.
    qint64 worstMs()
    {
        tick();
        return m_worst;
    }

private:
    static constexpr int kIntervalMs = 10;
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_worst = qMax(m_worst, now - m_last - kIntervalMs);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

#endif // LOOPPROBE_H
