#ifndef STALLWATCH_H
#define STALLWATCH_H

// A watch over one step of a test that could wait on a pipe or read a device without end, so that
// such a step fails its test instead of holding the whole suite. Made just before the step, with
// the longest time the step may take and the pipes it might open; finished() just after it tells
// whether the step returned in time.
//
// At the limit every pipe named is opened for writing and closed again, over and over: a reader
// waiting in its open then reads an empty file and returns, late, and the test fails on the time.
// A step still running at twice the limit (one reading a device without end, say) cannot be
// brought back at all: the watch names it on standard error and ends the test program.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

class StallWatch
{
public:
    // The limit the suites give a step that should return at once: a waiting reader waits for ever,
    // so any limit catches it, and this one leaves room for a loaded two-core machine.
    static constexpr int kLimitMs = 10000;

    StallWatch(const QString &step, int limitMs, const QStringList &pipes = QStringList())
        : m_step(step.toLocal8Bit()), m_limitMs(limitMs)
    {
        for (const QString &pipe : pipes)
            m_pipes << QFile::encodeName(pipe);
        m_clock.start();
        m_thread = std::thread([this] { watch(); });
    }
    ~StallWatch() { stop(); }
    StallWatch(const StallWatch &) = delete;
    StallWatch &operator=(const StallWatch &) = delete;

    // Ends the watch: true when the step returned within its limit.
    bool finished()
    {
        stop();
        return !m_late && m_tookMs <= m_limitMs;
    }
    // What a failed check says.
    QByteArray verdict() const
    {
        return m_step + " took " + QByteArray::number(m_tookMs) + " ms, more than " + QByteArray::number(m_limitMs);
    }

private:
    void stop()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_tookMs = m_clock.elapsed();
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto done = [this] { return m_done; };
        if (m_changed.wait_for(lock, std::chrono::milliseconds(m_limitMs), done))
            return;
        m_late = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_limitMs);
        while (std::chrono::steady_clock::now() < end) {
            for (const QByteArray &pipe : qAsConst(m_pipes)) {
                const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            if (m_changed.wait_for(lock, std::chrono::milliseconds(20), done))
                return;
        }
        std::fprintf(stderr, "FAIL! %s has not returned after %d ms; the test program ends here\n",
                     m_step.constData(), 2 * m_limitMs);
        std::fflush(stderr);
        std::_Exit(3);
    }

    const QByteArray m_step;
    const int m_limitMs;
    QList<QByteArray> m_pipes;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_late = false;
    qint64 m_tookMs = 0;
    std::thread m_thread;
};

#endif // STALLWATCH_H
