#include <QtTest>

#include "busyguard.h"
#include "cvolumerequest.h"

// The music volume takes the last value asked for. The output here is a stand-in whose first
// attempts fail (as libvlc's before its audio output exists); later requests arrive while the
// retries are still to come, as a slider's do while it is dragged. A request never waits: it
// returns at once, runs no event loop of its own and never takes the busy state that greys the
// window.
class tst_CVolumeRequest : public QObject
{
    Q_OBJECT
private slots:
    void lastValueWins_data();
    void lastValueWins();
    void requestReturnsAtOnce();
};

void tst_CVolumeRequest::lastValueWins_data()
{
    QTest::addColumn<int>("volumeBefore");   // the output's volume (-1: no output yet)
    QTest::addColumn<int>("failures");       // attempts that fail before the output takes one
    QTest::addColumn<QList<int>>("requests"); // the first, then one more after each attempt
    QTest::addColumn<QList<int>>("applied");  // what the output was given, in order
    QTest::addColumn<int>("volumeAfter");

    QTest::newRow("one request, output ready") << 50 << 0 << QList<int>{70} << QList<int>{70} << 70;
    QTest::newRow("same volume: nothing to do") << 70 << 0 << QList<int>{70} << QList<int>{} << 70;
    QTest::newRow("slider dragged while the output comes up")
        << -1 << 3 << QList<int>{70, 71, 72, 73} << QList<int>{70, 71, 72, 73} << 73;
    QTest::newRow("dragged back to where it started") << -1 << 2 << QList<int>{70, 40, 70}
                                                         << QList<int>{70, 40, 70} << 70;
    QTest::newRow("no output at all: given up") << -1 << 100 << QList<int>{70, 71}
                                                << QList<int>{70, 71, 71, 71} << -1;
}

void tst_CVolumeRequest::lastValueWins()
{
    QFETCH(int, volumeBefore);
    QFETCH(int, failures);
    QFETCH(QList<int>, requests);
    QFETCH(QList<int>, applied);
    QFETCH(int, volumeAfter);

    CVolumeRequest r;
    int volume = volumeBefore;
    int failuresLeft = failures;
    QList<int> given;
    QList<int> later = requests.mid(1);
    r.attempts = 4;
    r.retryMs = 5;
    r.current = [&] { return volume; };
    r.apply = [&](int v) {
        given << v;
        if (failuresLeft > 0) {
            --failuresLeft;
            // The operator moves the slider again before the next retry.
            if (!later.isEmpty())
                QTimer::singleShot(0, [&] { r.request(later.takeFirst()); });
            return false;
        }
        volume = v;
        return true;
    };
    r.request(requests.first());
    QTRY_VERIFY(!r.pending() && later.isEmpty());
    QCOMPARE(given, applied);
    QCOMPARE(volume, volumeAfter);
}

// Without an output the request gives up after its attempts; while they run the program goes on:
// the caller returns before the first retry, no busy state is taken, and the attempts come from the
// caller's own event loop, spaced by the retry time.
void tst_CVolumeRequest::requestReturnsAtOnce()
{
    CVolumeRequest r;
    r.attempts = 5;
    r.retryMs = 20;
    QList<qint64> times;
    QElapsedTimer clock;
    clock.start();
    r.current = [] { return -1; };
    r.apply = [&](int) {
        times << clock.elapsed();
        return false;
    };
    QSignalSpy busy(CBusyState::instance(), &CBusyState::busyChanged);
    r.request(60);
    QCOMPARE(times.size(), 1); // the first attempt is made at once, only the retries wait
    QVERIFY(r.pending());
    QVERIFY(!CBusyState::busy());
    QTRY_COMPARE(times.size(), 5);
    QVERIFY(!r.pending());
    for (int i = 1; i < times.size(); ++i)
        QVERIFY2(times[i] - times[i - 1] >= 15, qPrintable(QString::number(times[i] - times[i - 1])));
    QCOMPARE(busy.size(), 0);
    // A later request starts a new round; cancel drops what is still to come.
    r.request(61);
    QCOMPARE(times.size(), 6);
    r.cancel();
    QVERIFY(!r.pending());
    QTest::qWait(60);
    QCOMPARE(times.size(), 6);
}

QTEST_GUILESS_MAIN(tst_CVolumeRequest)
#include "tst_cvolumerequest.moc"
