#include "appthreads.h"

#include <QCoreApplication>
#include <QMutex>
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

    // Runs as the application object is destroyed, on its thread: each pool waits for its work
    // and goes. Work still under way may ask for a pool meanwhile and gets none.
    static void end()
    {
        std::vector<QThreadPool *> pools;
        {
            QMutexLocker locked(&lock);
            ending = true;
            for (CWorkerPool *p : made())
                pools.push_back(p->m_pool.exchange(nullptr));
            made().clear();
        }
        for (QThreadPool *pool : pools) {
            pool->waitForDone();
            delete pool;
        }
        QMutexLocker locked(&lock);
        owner = nullptr;
        ending = false;
    }
};

QBasicMutex WorkerPools::lock;
QCoreApplication *WorkerPools::owner = nullptr;
bool WorkerPools::ending = false;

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
    pool->setMaxThreadCount(m_maxThreads);
    pool->setExpiryTimeout(m_expiryMs);
    // Made on a worker, it still belongs with the application.
    if (pool->thread() != app->thread())
        pool->moveToThread(app->thread());
    WorkerPools::made().push_back(this);
    m_pool.store(pool, std::memory_order_release);
    return pool;
}

bool onWindowThread(const char *what)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return true;
    qWarning("%s asked off the window's thread", what);
    return false;
}
