#ifndef APPTHREADS_H
#define APPTHREADS_H

#include <QFuture>
#include <QFutureInterface>

#include <atomic>
#include <functional>

class QThreadPool;

// A pool of worker threads that the application owns: made on first use, from any thread, and
// ended while the application object is destroyed, so that no worker outlives the application nor
// runs while the program's statics are destroyed. Every worker of the program runs on one of these
// (none on Qt's global pool nor on a pool a window or another object owns): a pool is a static of
// the file whose work it runs; constructing one only keeps its settings (it is constant-initialized,
// so any thread may ask for it at any time).
//
// The order at the program's end, each step before the next:
// 1. the program stops what it can (its window and dialogs go, table renders, workbook reads and
//    pictures made ahead are told to stop);
// 2. the application object is destroyed: its first step, before any of its children, its windows
//    or Qt's fonts and screens go, calls every pool's ending (given to the constructor; it drops
//    the work queued and tells the work under way to stop), then waits until no pool runs anything,
//    also work that a worker handed to another pool meanwhile, then deletes the pools. Work that
//    asks for a pool from then on gets none;
// 3. the application's children (objects whose jobs may still post results to them) go, and the
//    results posted to them with them.
class CWorkerPool
{
public:
    // maxThreads 0: one thread per processor.
    explicit constexpr CWorkerPool(int maxThreads, int expiryMs = 30000, void (*ending)() = nullptr)
        : m_maxThreads(maxThreads), m_expiryMs(expiryMs), m_ending(ending)
    {
    }
    CWorkerPool(const CWorkerPool &) = delete;
    CWorkerPool &operator=(const CWorkerPool &) = delete;

    // The pool, made now when it is not yet and create holds. Null without an application object,
    // while it is being destroyed, or when create is false and the pool was not made yet: callers
    // then do the work on their own thread, or none.
    QThreadPool *pool(bool create = true);

    // Calls fn(0) ... fn(count - 1), each once, on the calling thread and on as many of the pool's
    // threads as are free at the call, so that the calling thread and the pool's together are at
    // most as many as the pool's size (a pool of one: the calling thread alone). It never waits
    // for a thread, so a call from a worker of the same pool cannot wait for itself; it returns
    // once every call returned. Without a pool the calling thread makes every call.
    void map(int count, const std::function<void(int)> &fn);

private:
    friend struct WorkerPools;
    const int m_maxThreads;
    const int m_expiryMs;
    void (*const m_ending)();
    std::atomic<QThreadPool *> m_pool{nullptr};
};

// The threads that work spread over every processor runs on (CWorkerPool::map: a picture's bands
// encoded, the files an export makes ahead), one per processor: shared, so that a spread within a
// spread takes no more threads than there are processors.
extern CWorkerPool gSpreadPool;

// A future that already holds value: what a call hands back for work that had no pool to go to.
template <typename T>
QFuture<T> finishedFuture(const T &value)
{
    QFutureInterface<T> done;
    done.reportStarted();
    done.reportResult(value);
    done.reportFinished();
    return done.future();
}

// Whether the caller runs on the window's thread (the application object's; true without one).
// When it does not, a warning names what was asked there although only that thread may ask it (a
// widget made, Qt's screens read, a value kept for every thread decided): tests make sure of it
// with QTest::ignoreMessage.
bool onWindowThread(const char *what);

#endif // APPTHREADS_H
