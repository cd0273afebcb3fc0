// What threads share and what only the window's thread may do: the worker pools the application
// owns and ends, the values kept for every thread from a first call that must be on the window's
// thread, the pictures a log notes (its own thread's only), and the test hooks workers call while
// a test replaces them.
//
// The suite makes its application objects itself: the last test ends one while its pool works.

#include <QtTest>

#include <QApplication>
#include <QImage>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include "appthreads.h"
#include "picturereader.h"
#include "signresolution.h"
#include "testhook.h"
#include "textprep.h"

#include <atomic>
#include <thread>

namespace {

CWorkerPool gTestPool(1);

// A pool whose owner is told first when the application ends, and one its work hands work to.
std::atomic<bool> gEnding{false};
void endHandingPool()
{
    gEnding = true;
}
CWorkerPool gTakingPool(1);
CWorkerPool gPairPool(2);
CWorkerPool gHandingPool(1, 30000, &endHandingPool);

int gArgc = 1;
char gArg0[] = "tst_appthreads";
char *gArgv[] = {gArg0, nullptr};

QStringList namesOf(const QVector<QPair<QString, FileStamp>> &files)
{
    QStringList names;
    for (const auto &f : files)
        names << QFileInfo(f.first).fileName();
    return names;
}

} // namespace

class tst_AppThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // First: nothing may have asked for the desktop's scaling before.
    void desktopFirstAskedOffTheWindowThread();
    void documentStyleOffTheWindowThread();
    void pictureLogsKeepToTheirThread();
    void hookReplacedWhileAWorkerRunsIt();
    void mapCallsEachOnceWithoutWaitingForItself();
    // These end the application.
    void poolsEndBeforeTheApplicationsChildren();
    void poolsEndWithTheApplication();

private:
    QCoreApplication *m_app = nullptr;
};

void tst_AppThreads::initTestCase()
{
    m_app = new QApplication(gArgc, gArgv);
}

void tst_AppThreads::cleanupTestCase()
{
    delete m_app;
    m_app = nullptr;
}

// The desktop's scaling is read once from Qt's screens, which only the window's thread may ask; a
// worker that asks first is named.
void tst_AppThreads::desktopFirstAskedOffTheWindowThread()
{
    QTest::ignoreMessage(QtWarningMsg, "desktopScaled() asked off the window's thread");
    std::thread worker([] { signFont(signDefaultFont()); });
    worker.join();
}

// The document style is read from a scratch editor, a widget: a worker that asks for it is named
// and gets the plain document's style, with the sign's font, and no widget is made off the
// window's thread.
void tst_AppThreads::documentStyleOffTheWindowThread()
{
    const TextDocumentStyle here = textDocumentStyle();
    TextDocumentStyle there;
    QTest::ignoreMessage(QtWarningMsg, "textDocumentStyle() asked off the window's thread");
    std::thread worker([&there] { there = textDocumentStyle(); });
    worker.join();
    QCOMPARE(there.font, here.font);
    QCOMPARE(there.font, signDefaultFont());
}

// A log notes the pictures its own thread reads: a worker reading another picture meanwhile is no
// part of what the log's rendering read, and the worker's own log has its picture alone.
void tst_AppThreads::pictureLogsKeepToTheirThread()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mine = dir.filePath("mine.png");
    const QString theirs = dir.filePath("theirs.png");
    for (const QString &path : {mine, theirs}) {
        QImage picture(8, 4, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(path, "PNG"));
    }
    QVector<QPair<QString, FileStamp>> workerRead;
    bool workerReadIt = false;
    {
        const PictureReadLog log;
        QVERIFY(!readPicture(mine, QSize()).isNull());
        std::thread worker([&] {
            const PictureReadLog own;
            workerReadIt = !readPicture(theirs, QSize()).isNull();
            workerRead = own.files();
        });
        worker.join();
        QVERIFY(workerReadIt);
        QCOMPARE(namesOf(log.files()), QStringList{"mine.png"});
        QCOMPARE(log.files().first().second, fileStampOf(mine));
    }
    QCOMPARE(namesOf(workerRead), QStringList{"theirs.png"});
}

// A hook a worker runs while the test replaces it: neither waits for the other, the hook running
// lives until its call returns, and once cleared it is called no more.
void tst_AppThreads::hookReplacedWhileAWorkerRunsIt()
{
    CTestHook<int> hook;
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    QSemaphore go;
    QString seen;
    hook = [&, word = QStringLiteral("kept")](int n) {
        entered = true;
        go.acquire();
        seen = word + QString::number(n);
        left = true;
    };
    QVERIFY(bool(hook));
    std::thread worker([&hook] { hook(7); });
    QVERIFY(QTest::qWaitFor([&] { return entered.load(); }, 20000));
    hook = nullptr;
    QVERIFY(!left);
    go.release();
    worker.join();
    QCOMPARE(seen, QStringLiteral("kept7"));
    QVERIFY(!hook);
    hook(8);
    QCOMPARE(seen, QStringLiteral("kept7"));
}

// Work spread over a pool's threads calls each index once and returns once every call returned.
// Called from a worker of a pool of two whose other thread is busy until the call returns, it
// makes every call itself instead of waiting for a thread that cannot come; a pool of one leaves
// every call to the calling thread.
void tst_AppThreads::mapCallsEachOnceWithoutWaitingForItself()
{
    constexpr int count = 2000;
    std::vector<std::atomic<int>> calls(count);
    gSpreadPool.map(count, [&calls](int i) { ++calls[size_t(i)]; });
    for (int i = 0; i < count; ++i)
        QCOMPARE(calls[size_t(i)].load(), 1);
    gSpreadPool.map(0, [](int) { QFAIL("called for no index"); });

    const Qt::HANDLE here = QThread::currentThreadId();
    std::atomic<bool> allHere{true};
    gTestPool.map(20, [&](int) { allHere = allHere && QThread::currentThreadId() == here; });
    QVERIFY(allHere);

    QThreadPool *pair = gPairPool.pool();
    QVERIFY(pair);
    QSemaphore otherBusy, otherGo, done;
    pair->start([&] {
        otherBusy.release();
        otherGo.acquire();
    });
    QVERIFY(otherBusy.tryAcquire(1, 60000));
    std::atomic<int> inner{0};
    std::atomic<bool> onTheWorker{true};
    pair->start([&] {
        const Qt::HANDLE worker = QThread::currentThreadId();
        gPairPool.map(50, [&](int) {
            ++inner;
            onTheWorker = onTheWorker && QThread::currentThreadId() == worker;
        });
        done.release();
    });
    const bool returned = done.tryAcquire(1, 60000);
    otherGo.release();
    QVERIFY(returned);
    QCOMPARE(inner.load(), 50);
    QVERIFY(onTheWorker);
    pair->waitForDone();
}

// As the application ends, each pool's owner is told first (its work waits for that here), the
// pools end before any child of the application goes, and work that a worker hands to another pool
// meanwhile, which may have been waited for already, still runs to its end before the pools go.
void tst_AppThreads::poolsEndBeforeTheApplicationsChildren()
{
    auto *child = new QObject(m_app);
    std::atomic<bool> childGone{false};
    QObject::connect(child, &QObject::destroyed, [&childGone] { childGone = true; });
    QThreadPool *taking = gTakingPool.pool();
    QThreadPool *handing = gHandingPool.pool();
    QVERIFY(taking && handing);
    std::atomic<bool> started{false};
    std::atomic<bool> handedRan{false};
    std::atomic<bool> childGoneBeforeHanded{false};
    handing->start([&] {
        started = true;
        // Until the application begins to end: only the owner's ending says so.
        while (!gEnding.load())
            QThread::yieldCurrentThread();
        taking->start([&] {
            childGoneBeforeHanded = childGone.load();
            handedRan = true;
        });
    });
    QVERIFY(QTest::qWaitFor([&] { return started.load(); }, 20000));
    delete m_app;
    m_app = nullptr;
    QVERIFY(gEnding);
    QVERIFY(handedRan);
    QVERIFY(!childGoneBeforeHanded);
    QVERIFY(childGone);
    QVERIFY(!gTakingPool.pool(false));
    QVERIFY(!gHandingPool.pool(false));
    m_app = new QCoreApplication(gArgc, gArgv);
}

// A pool asked for first on a worker still belongs with the application: it lives on its thread,
// and ending the application waits for the pool's work and ends the pool; a later application
// gets a pool of its own.
void tst_AppThreads::poolsEndWithTheApplication()
{
    QThreadPool *made = nullptr;
    std::thread asker([&made] { made = gTestPool.pool(); });
    asker.join();
    QVERIFY(made);
    QCOMPARE(made->thread(), m_app->thread());
    QCOMPARE(gTestPool.pool(false), made);
    QCOMPARE(made->maxThreadCount(), 1);

    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    made->start([&] {
        started = true;
        // Long enough that an application which did not wait would be gone before it ends.
        QThread::msleep(200);
        ended = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return started.load(); }, 20000));
    delete m_app;
    m_app = nullptr;
    QVERIFY(ended);
    QVERIFY(!gTestPool.pool(false));
    QVERIFY(!gTestPool.pool());

    m_app = new QCoreApplication(gArgc, gArgv);
    QThreadPool *again = gTestPool.pool();
    QVERIFY(again);
    std::atomic<bool> ran{false};
    again->start([&ran] { ran = true; });
    delete m_app;
    m_app = nullptr;
    QVERIFY(ran);
    QVERIFY(!gTestPool.pool(false));
}

QTEST_APPLESS_MAIN(tst_AppThreads)
#include "tst_appthreads.moc"
