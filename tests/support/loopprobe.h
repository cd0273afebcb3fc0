#ifndef LOOPPROBE_H
#define LOOPPROBE_H

// How long the window's event loop was held: a precise timer ticking every 10 ms on the thread that
// makes the probe notes how late each tick comes, and the worst delay beyond the interval is the
// longest the loop could not run. The time since the last tick counts too when asked, so a hold
// still going on is one.
//
// On a loaded machine a tick also comes late while the whole process waits for a processor, so a
// bound on the wall-clock hold is only as good as the machine is idle. The probe also notes the
// processor time the thread itself spent between two ticks: work done in one turn shows there
// whatever the load, and waiting for the processor does not.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <time.h>

class LoopProbe : public QObject
{
public:
    LoopProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_lastCpuUs = threadCpuUs();
        m_timer.start(kIntervalMs);
    }
    // The longest hold so far, in milliseconds.
    qint64 worstMs()
    {
        tick();
        return m_worst;
    }
    // The most processor time the thread spent between two ticks, in milliseconds.
    qint64 worstCpuMs()
    {
        tick();
        return m_worstCpuUs / 1000;
    }

private:
    static constexpr int kIntervalMs = 10;
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_worst = qMax(m_worst, now - m_last - kIntervalMs);
        m_last = now;
        const qint64 cpu = threadCpuUs();
        m_worstCpuUs = qMax(m_worstCpuUs, cpu - m_lastCpuUs);
        m_lastCpuUs = cpu;
    }
    static qint64 threadCpuUs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    qint64 m_lastCpuUs = 0;
    qint64 m_worstCpuUs = 0;
};

#endif // LOOPPROBE_H
