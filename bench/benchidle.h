// The window thread's processor time, and its share while the event loop is left alone.
#ifndef BENCHIDLE_H
#define BENCHIDLE_H

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <vector>

// Milliseconds of processor time the calling thread has used (user and system); -1 when unknown.
inline double benchThreadCpuMs()
{
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return -1;
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Three turns of ms each with nothing done: the thread's processor milliseconds per elapsed
// millisecond of each turn. The loop sleeps while nothing is due (processEvents with a time polls
// instead), so what is counted is what the window does on its own.
inline std::vector<double> benchIdleCpuPerMs(int ms)
{
    std::vector<double> turns;
    for (int i = 0; i < 3; ++i) {
        const double cpu = benchThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        turns.push_back((benchThreadCpuMs() - cpu) / double(clock.elapsed()));
    }
    return turns;
}

#endif
