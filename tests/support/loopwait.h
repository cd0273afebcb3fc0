#ifndef LOOPWAIT_H
#define LOOPWAIT_H

// Waits in a test for something the event loop brings about (a continuation's end), running the
// loop without pauses: QTest::qWaitFor sleeps 10 ms between its turns, which makes a chain of
// loopback exchanges that each need a few turns look tens of times slower than it is.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

inline bool loopUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    // A short poll: what ends the wait may be set by any handler, not by a signal this sees.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    while (!done() && clock.elapsed() < timeoutMs) {
        poll.start();
        loop.exec();
    }
    return done();
}

#endif // LOOPWAIT_H
