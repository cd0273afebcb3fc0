// The threads that run the server's sessions: a thread whose job ended takes the next one, a burst
// gets a thread per job, idle threads end after their limit, the stop refuses new jobs and does not
// wait for a job that overruns, and every thread runs below its creator with SIGPIPE blocked.

#include "ftpdworkers.h"

#include <QElapsedTimer>
#include <QtTest>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

// Jobs wait at the gate until it opens.
struct Gate
{
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int arrived = 0;

    void pass()
    {
        std::unique_lock<std::mutex> g(lock);
        ++arrived;
        changed.notify_all();
        changed.wait(g, [this] { return open; });
    }
    bool waitArrived(int n)
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(5), [&] { return arrived >= n; });
    }
    void openUp()
    {
        std::lock_guard<std::mutex> g(lock);
        open = true;
        changed.notify_all();
    }
};

} // namespace

class tst_ftpdworkers : public QObject
{
    Q_OBJECT

private slots:
    void oneAfterAnotherReuseOneThread()
    {
        FtpdWorkers workers(std::chrono::seconds(10), 0);
        std::mutex lock;
        std::set<pthread_t> seen;
        for (int i = 0; i < 20; ++i) {
            std::atomic<bool> ran{false};
            QVERIFY(workers.run([&] {
                std::lock_guard<std::mutex> g(lock);
                seen.insert(pthread_self());
                ran = true;
            }));
            QTRY_VERIFY(ran.load());
            QTRY_COMPARE(workers.waiting(), 1); // back to waiting before the next job comes
        }
        QCOMPARE(int(seen.size()), 1);
        QCOMPARE(workers.threads(), 1);
    }

    void aBurstGetsAThreadEachAndTheNextBurstReusesThem()
    {
        FtpdWorkers workers(std::chrono::seconds(10), 0);
        for (int round = 0; round < 3; ++round) {
            Gate gate;
            for (int i = 0; i < 8; ++i)
                QVERIFY(workers.run([&gate] { gate.pass(); }));
            // Every job runs at once: none waits in a queue behind a blocked one.
            QVERIFY(gate.waitArrived(8));
            QCOMPARE(workers.threads(), 8);
            gate.openUp();
            QTRY_COMPARE(workers.waiting(), 8);
        }
        QCOMPARE(workers.threads(), 8);
    }

    void idleThreadsEnd()
    {
        FtpdWorkers workers(std::chrono::milliseconds(50), 0);
        Gate gate;
        for (int i = 0; i < 4; ++i)
            QVERIFY(workers.run([&gate] { gate.pass(); }));
        QVERIFY(gate.waitArrived(4));
        gate.openUp();
        QTRY_COMPARE_WITH_TIMEOUT(workers.threads(), 0, 3000);
        // And the pool makes threads again afterwards.
        std::atomic<bool> ran{false};
        QVERIFY(workers.run([&ran] { ran = true; }));
        QTRY_VERIFY(ran.load());
    }

    void stopDoesNotWaitForAnOverrunningJob()
    {
        auto gate = std::make_shared<Gate>();
        std::atomic<bool> finished{false};
        std::atomic<bool> secondRan{false};
        auto workers = std::make_unique<FtpdWorkers>(std::chrono::seconds(10), 0);
        QVERIFY(workers->run([gate, &finished] {
            gate->pass();
            finished = true;
        }));
        QVERIFY(gate->waitArrived(1));
        // An idle thread too: the stop ends it.
        QVERIFY(workers->run([&secondRan] { secondRan = true; }));
        QTRY_VERIFY(secondRan.load());
        QElapsedTimer t;
        t.start();
        // Gives the job 300 ms: a stop that waited for it would never return (the gate stays shut).
        workers->stop(std::chrono::milliseconds(300));
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(workers->threads(), 1); // the overrunning one
        QVERIFY(!workers->run([] {}));
        // The pool object may go while its job still runs; the job ends normally afterwards.
        workers.reset();
        QVERIFY(!finished.load());
        gate->openUp();
        QTRY_VERIFY(finished.load());
    }

    void threadsRunLowerWithSigpipeBlocked()
    {
        FtpdWorkers workers(std::chrono::seconds(10), 5);
        errno = 0;
        const int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        QCOMPARE(errno, 0);
        std::atomic<int> nice{-100};
        std::atomic<int> blocked{-1};
        for (int i = 0; i < 3; ++i) { // the second and third job on the same thread: no further drop
            nice = -100;
            QVERIFY(workers.run([&] {
                sigset_t mask;
                pthread_sigmask(SIG_BLOCK, nullptr, &mask);
                blocked = sigismember(&mask, SIGPIPE);
                nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
            }));
            QTRY_VERIFY(nice.load() != -100);
            QCOMPARE(nice.load(), std::min(base + 5, 19));
            QCOMPARE(blocked.load(), 1);
            QTRY_COMPARE(workers.waiting(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(tst_ftpdworkers)
#include "tst_ftpdworkers.moc"
