#include "appthreads.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtGlobal>

#include <vector>

// The pools made for the application, and whether it is being destroyed.
struct WorkerPools
{
    static QBasicMutex lock;
    static std::vector<CWorkerPool *> &made()
    {
        static std::vector<CWorkerPool *> pools;
        return pools;
    }
    static QCoreApplication *owner; // the application whose post routine ends the pools
    static bool ending;

    // Runs as the application object is destroyed, on its thread, before anything else of it goes:
    // each pool's owner stops its work, then the pools wait until none of them runs anything and
    // go. Work still under way may ask for a pool meanwhile and gets none.
    static void end()
    {
        std::vector<CWorkerPool *> owners;
        {
            QMutexLocker locked(&lock);
            ending = true;
            owners = made();
        }
        // The pools are still there: an ending may drop what is queued on its own and wait.
        for (CWorkerPool *p : owners) {
            if (p->m_ending)
                p->m_ending();
        }
        std::vector<QThreadPool *> pools;
        {
            QMutexLocker locked(&lock);
            for (CWorkerPool *p : made())
                pools.push_back(p->m_pool.exchange(nullptr));
            made().clear();
        }
        // A job may hand work to a pool that was waited for already (a pool it had taken before):
        // the rounds go on until one finds every pool idle, and only then does any pool go.
        for (bool busy = true; busy;) {
            for (QThreadPool *pool : pools)
                pool->waitForDone();
            busy = false;
            for (QThreadPool *pool : pools)
                busy = busy || pool->activeThreadCount() > 0;
        }
        for (QThreadPool *pool : pools)
            delete pool;
        QMutexLocker locked(&lock);
        owner = nullptr;
        ending = false;
    }
};

QBasicMutex WorkerPools::lock;
QCoreApplication *WorkerPools::owner = nullptr;
bool WorkerPools::ending = false;

CWorkerPool gSpreadPool(0);

QThreadPool *CWorkerPool::pool(bool create)
{
    if (QThreadPool *made = m_pool.load(std::memory_order_acquire))
        return made;
    if (!create)
        return nullptr;
    QMutexLocker locked(&WorkerPools::lock);
    if (QThreadPool *made = m_pool.load(std::memory_order_acquire))
        return made;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || WorkerPools::ending)
        return nullptr;
    if (WorkerPools::owner != app) {
        WorkerPools::owner = app;
        qAddPostRoutine(WorkerPools::end);
    }
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(m_maxThreads > 0 ? m_maxThreads : qMax(1, QThread::idealThreadCount()));
    pool->setExpiryTimeout(m_expiryMs);
    // Made on a worker, it still belongs with the application.
    if (pool->thread() != app->thread())
        pool->moveToThread(app->thread());
    WorkerPools::made().push_back(this);
    m_pool.store(pool, std::memory_order_release);
    return pool;
}

void CWorkerPool::map(int count, const std::function<void(int)> &fn)
{
    if (count <= 0)
        return;
    std::atomic<int> next{0};
    const auto work = [&next, count, &fn] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            fn(i);
    };
    QSemaphore ended;
    int helpers = 0;
    if (QThreadPool *threads = count > 1 ? pool() : nullptr) {
        // Only threads free now: one queued behind work that waits for this call would never come.
        const int wanted = qMin(count - 1, threads->maxThreadCount() - 1);
        while (helpers < wanted && threads->tryStart([&work, &ended] {
            work();
            ended.release();
        }))
            ++helpers;
    }
    work();
    // The helpers use this call's locals until they end.
    ended.acquire(helpers);
}

bool onWindowThread(const char *what)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return true;
    qWarning("%s asked off the window's thread", what);
    return false;
}
