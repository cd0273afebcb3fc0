#ifndef TURNPROBE_H
#define TURNPROBE_H

// Whether work done a turn at a time leaves the window's timers their turn: a precise probe timer,
// due at the end of every turn of the work (each turn made to last its interval), must tick
// between any two turns. Work that posts its next turn as an event of no delay runs two or more
// back to back before the timers get theirs.

#include <QEventLoop>
#include <QTimer>

#include <functional>

struct TurnsBetweenTicks
{
    int most = 0;      // the most turns of the work counted between two ticks
    bool over = false; // the work ended before the 60-s bound
};

// Runs an event loop of its own, as the application does (a test's waits give timers their turn
// after every pass, which the application's loop does not), with the probe ticking every
// intervalMs, until over() is true at a tick or 60 s have gone. turns() is the work's running count
// of turns, counted from where it stands at the call.
inline TurnsBetweenTicks turnsBetweenTicks(const std::function<int()> &turns, const std::function<bool()> &over,
                                           int intervalMs = 1)
{
    TurnsBetweenTicks result;
    QEventLoop loop;
    int last = turns();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(intervalMs);
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        const int now = turns();
        result.most = qMax(result.most, now - last);
        last = now;
        if (over()) {
            result.over = true;
            loop.quit();
        }
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    probe.start();
    loop.exec();
    return result;
}

#endif // TURNPROBE_H
