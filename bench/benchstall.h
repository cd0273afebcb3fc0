#ifndef BENCHSTALL_H
#define BENCHSTALL_H

// How long the GUI thread's event loop could not run: a precise timer every few milliseconds notes
// how late each tick comes, and the longest delay beyond the interval is the longest stall. The
// time since the last tick counts as well, so a stall at the end (or one still going on) is a
// stall. BENCH_TRACE=1 prints where the stalls of 30 ms and more fell.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

class BenchStallWatch : public QObject
{
public:
    explicit BenchStallWatch(int intervalMs)
        : m_intervalNs(qint64(intervalMs) * 1000000)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 late = now - m_lastNs - m_intervalNs;
            m_longestNs = std::max(m_longestNs, late);
            if (late > 100000000)
                ++m_over100;
            if (m_trace && late >= 30000000)
                std::fprintf(stderr, "stall of %.1f ms ending %.3f s after the reset\n", double(late) / 1e6,
                             double(now - m_resetNs) / 1e9);
            m_lastNs = now;
            ++m_ticks;
            if (onTick)
                onTick();
        });
        m_clock.start();
    }

    // Starts noting afresh.
    void reset()
    {
        m_longestNs = 0;
        m_over100 = 0;
        m_ticks = 0;
        m_lastNs = m_resetNs = m_clock.nsecsElapsed();
        m_timer.start();
    }
    // Stops, the time since the last tick counted.
    void stop()
    {
        if (!m_timer.isActive())
            return;
        m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastNs - m_intervalNs);
        m_timer.stop();
    }

    // The longest stall since the reset, one still going on included.
    double longestMs() const
    {
        qint64 longest = m_longestNs;
        if (m_timer.isActive())
            longest = std::max(longest, m_clock.nsecsElapsed() - m_lastNs - m_intervalNs);
        return double(longest) / 1e6;
    }
    int over100() const { return m_over100; } // ticks more than 100 ms late
    int ticks() const { return m_ticks; }

    // Also done at each tick (one wake-up of the GUI thread for both).
    std::function<void()> onTick;

private:
    const qint64 m_intervalNs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_resetNs = 0;
    qint64 m_longestNs = 0;
    int m_over100 = 0;
    int m_ticks = 0;
    const bool m_trace = !qEnvironmentVariableIsEmpty("BENCH_TRACE");
};

// Starts work from the event loop and turns the loop until done() holds (polled every 5 ms, then
// 30 ms more for what it set off); the longest stall meanwhile, by watch.
inline double benchStallUntil(BenchStallWatch &watch, const std::function<void()> &work,
                              const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            poll.stop();
            QTimer::singleShot(30, &loop, &QEventLoop::quit);
        }
    });
    watch.reset();
    QTimer::singleShot(20, &loop, [&] {
        work();
        poll.start();
    });
    loop.exec();
    watch.stop();
    return watch.longestMs();
}

#endif
