#include <QtTest>

#include "cvolumerequest.h"

// The music volume takes the last value asked for. The output here is a stand-in whose first
// attempts fail (as libvlc's before its audio output exists); the pauses between attempts are
// where later requests arrive, as a slider's do while it is dragged.
class tst_CVolumeRequest : public QObject
{
    Q_OBJECT
private slots:
    void lastValueWins_data();
    void lastValueWins();
};

void tst_CVolumeRequest::lastValueWins_data()
{
    QTest::addColumn<int>("volumeBefore");   // the output's volume (-1: no output yet)
    QTest::addColumn<int>("failures");       // attempts that fail before the output takes one
    QTest::addColumn<QList<int>>("requests"); // the first, then one more in each pause
    QTest::addColumn<QList<int>>("applied");  // what the output was given, in order
    QTest::addColumn<int>("volumeAfter");

    QTest::newRow("one request, output ready") << 50 << 0 << QList<int>{70} << QList<int>{70} << 70;
    QTest::newRow("same volume: nothing to do") << 70 << 0 << QList<int>{70} << QList<int>{} << 70;
    QTest::newRow("slider dragged while the output comes up")
        << -1 << 3 << QList<int>{70, 71, 72, 73} << QList<int>{71, 72, 73, 73} << 73;
    QTest::newRow("dragged back to where it started") << -1 << 2 << QList<int>{70, 40, 70}
                                                         << QList<int>{40, 70, 70} << 70;
    QTest::newRow("no output at all: given up") << -1 << 100 << QList<int>{70, 71}
                                                << QList<int>{71, 71, 71, 71} << -1;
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
    r.current = [&] { return volume; };
    r.apply = [&](int v) {
        given << v;
        if (failuresLeft > 0) {
            --failuresLeft;
            return false;
        }
        volume = v;
        return true;
    };
    r.pause = [&] {
        // A request made from inside the pause returns at once: the running retry takes it.
        if (!later.isEmpty()) {
            r.request(later.takeFirst());
            QVERIFY(r.busy());
        }
    };
    r.request(requests.first());
    QVERIFY(!r.busy());
    QCOMPARE(given, applied);
    QCOMPARE(volume, volumeAfter);
}

QTEST_GUILESS_MAIN(tst_CVolumeRequest)
#include "tst_cvolumerequest.moc"
