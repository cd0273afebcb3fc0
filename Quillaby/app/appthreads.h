#ifndef APPTHREADS_H
#define APPTHREADS_H

#include <atomic>

class QThreadPool;

// A pool of worker threads that the application owns: made on first use, from any thread, and
// waited for and deleted while the application object is destroyed (a post routine of it), so
// that no worker outlives the application nor runs while the program's statics are destroyed. A
// pool is a static of the file whose work it runs; constructing one only keeps its settings (it is
// constant-initialized, so any thread may ask for it at any time).
class CWorkerPool
{
public:
    explicit constexpr CWorkerPool(int maxThreads, int expiryMs = 30000)
        : m_maxThreads(maxThreads), m_expiryMs(expiryMs)
    {
    }
    CWorkerPool(const CWorkerPool &) = delete;
    CWorkerPool &operator=(const CWorkerPool &) = delete;

    // The pool, made now when it is not yet and create holds. Null without an application object,
    // while it is being destroyed, or when create is false and the pool was not made yet: callers
    // then do the work on their own thread, or none.
    QThreadPool *pool(bool create = true);

private:
    friend struct WorkerPools;
    const int m_maxThreads;
    const int m_expiryMs;
    std::atomic<QThreadPool *> m_pool{nullptr};
};

// Whether the caller runs on the window's thread (the application object's; true without one).
// When it does not, a warning names what was asked there although only that thread may ask it (a
// widget made, Qt's screens read, a value kept for every thread decided): tests make sure of it
// with QTest::ignoreMessage.
bool onWindowThread(const char *what);

#endif // APPTHREADS_H
