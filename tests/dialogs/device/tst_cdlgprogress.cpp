#include <QtTest>
#include <QtWidgets>

#include "cdlgprogress.h"
#include "cdmcenter.h"
#include "cled_device.h"
#include "waittimes.h"

#include <QElapsedTimer>

// The progress box of a transfer: one name and bar per device, closing itself when every device
// is done or after ten silent seconds, with the status texts its caller reads afterwards.
class tst_CDlgProgress : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void layoutOfThreeDevices();
    void nullListHasOneEntry();
    void closesWhenEveryDeviceIsDone_data();
    void closesWhenEveryDeviceIsDone();
    void unknownIdOnlyKeepsItAlive();
    void silenceClosesAfterTenSeconds();

private:
    // Runs the box modally while the given progress values arrive, one every 50 ms; returns the
    // milliseconds from the last value to the box's closing.
    qint64 runWith(CDlgProgress *box, const QList<QPair<int, QString>> &values);

    CDMCenter *m_c = nullptr;
};

void tst_CDlgProgress::initTestCase()
{
    // The box's clock, shortened: a tick of 200 ms makes the silence 2 s, well apart from the
    // 300 ms pause before closing.
    gWaitTimes.tickMs = 200;
    gWaitTimes.progressCloseMs = 300;
    m_c = new CDMCenter;
    const QList<QPair<QByteArray, QByteArray>> devices = {{"A1", "Hall"}, {"B2", "Dock"}, {"C3", "Gate"}};
    for (const auto &d : devices) {
        auto *record = new CLED_device;
        record->baId = d.first;
        record->baName = d.second;
        gDeviceMap->insert(record->baId, record);
    }
}

void tst_CDlgProgress::cleanupTestCase()
{
    delete m_c;
}

qint64 tst_CDlgProgress::runWith(CDlgProgress *box, const QList<QPair<int, QString>> &values)
{
    QElapsedTimer sinceLast;
    for (int i = 0; i < values.size(); ++i) {
        const auto v = values.at(i);
        QTimer::singleShot(50 * (i + 1), box, [box, v, &sinceLast] {
            sinceLast.start();
            box->pbChange(v.first, v.second);
        });
    }
    box->exec();
    return sinceLast.isValid() ? sinceLast.elapsed() : -1;
}

void tst_CDlgProgress::layoutOfThreeDevices()
{
    QStringList ids = {"A1", "B2", "C3"};
    CDlgProgress box(nullptr, &ids, 400, 20);
    QCOMPARE(box.size(), QSize(400, 120));
    QVERIFY(box.isModal());
    QCOMPARE(box.lstStatus, QStringList({"A1:0", "B2:0", "C3:0"}));
    QCOMPARE(box.lstProgressBar.size(), 3);
    QStringList names;
    for (QLabel *label : box.findChildren<QLabel *>())
        names << label->text() + "@" + QString::number(label->y());
    names.sort();
    QCOMPARE(names, QStringList({"Dock@40", "Gate@80", "Hall@0"}));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(box.lstProgressBar[i]->toolTip(), ids[i]);
        QCOMPARE(box.lstProgressBar[i]->geometry(), QRect(0, 40 * i + 20, 400, 20));
        QCOMPARE(box.lstProgressBar[i]->value(), 0);
    }
    QCOMPARE(box.iTimeCount, 10);
    QVERIFY(box.p_timer->isActive());
}

void tst_CDlgProgress::nullListHasOneEntry()
{
    CDlgProgress box(nullptr, nullptr, 300, 10);
    QCOMPARE(box.lstStatus, QStringList{"send::0"});
    QCOMPARE(box.size(), QSize(300, 20));
    QCOMPARE(box.lstProgressBar.size(), 1);
    QCOMPARE(box.lstProgressBar[0]->toolTip(), QStringLiteral("send:"));
    const QList<QLabel *> labels = box.findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QVERIFY(labels[0]->text().isEmpty());
}

void tst_CDlgProgress::closesWhenEveryDeviceIsDone_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QStringList>("ids_of_values");
    QTest::addColumn<QStringList>("status");
    QTest::newRow("all reach 100") << QStringList{"A1", "B2", "C3"} << QList<int>{40, 100, 100, 70, 100}
                                   << QStringList{"A1", "B2", "C3", "A1", "A1"}
                                   << QStringList{"Hall:100", "Dock:100", "Gate:100"};
    QTest::newRow("a full disk ends its device") << QStringList{"A1", "B2", "C3"} << QList<int>{100, 100, -2}
                                                 << QStringList{"A1", "B2", "C3"}
                                                 << QStringList{"Hall:100", "Dock:100", "Gate:-2"};
    QTest::newRow("failure last") << QStringList{"A1", "B2"} << QList<int>{100, 30, -1}
                                  << QStringList{"A1", "B2", "B2"} << QStringList{"Hall:100", "Dock:-1"};
    QTest::newRow("beyond 100 counts as done") << QStringList{"A1"} << QList<int>{120} << QStringList{"A1"}
                                               << QStringList{"Hall:120"};
}

void tst_CDlgProgress::closesWhenEveryDeviceIsDone()
{
    QFETCH(QStringList, ids);
    QFETCH(QList<int>, values);
    QFETCH(QStringList, ids_of_values);
    QFETCH(QStringList, status);
    CDlgProgress box(nullptr, &ids, 400, 20);
    QList<QPair<int, QString>> feed;
    for (int i = 0; i < values.size(); ++i)
        feed << qMakePair(values[i], ids_of_values[i]);
    const qint64 after = runWith(&box, feed);
    QVERIFY(box.bDone);
    QCOMPARE(box.lstStatus, status);
    // Closed the closing pause after the last device was done, not by the silence.
    const int silenceMs = gWaitTimes.progressSilenceTicks * gWaitTimes.tickMs;
    QVERIFY2(after >= gWaitTimes.progressCloseMs - 50 && after < silenceMs, qPrintable(QString::number(after)));
    QVERIFY(box.iTimeCount > 0);
    QVERIFY(box.isHidden());
}

void tst_CDlgProgress::unknownIdOnlyKeepsItAlive()
{
    QStringList ids = {"A1"};
    CDlgProgress box(nullptr, &ids, 400, 20);
    box.iTimeCount = 3;
    box.pbChange(100, QStringLiteral("ZZ"));
    QCOMPARE(box.iTimeCount, 10);
    QCOMPARE(box.lstStatus, QStringList{"A1:0"});
    QCOMPARE(box.lstProgressBar[0]->value(), 0);
    QVERIFY(!box.bDone);
}

void tst_CDlgProgress::silenceClosesAfterTenSeconds()
{
    QStringList ids = {"A1", "B2"};
    CDlgProgress box(nullptr, &ids, 400, 20);
    QElapsedTimer clock;
    clock.start();
    // One device finishes at once; the other never reports.
    QTimer::singleShot(50, &box, [&box] { box.pbChange(100, QStringLiteral("A1")); });
    box.exec();
    const qint64 took = clock.elapsed();
    const int silenceMs = gWaitTimes.progressSilenceTicks * gWaitTimes.tickMs;
    QVERIFY2(took >= silenceMs - 100 && took < silenceMs + 2000, qPrintable(QString::number(took)));
    QVERIFY(box.bDone);
    QVERIFY(box.iTimeCount <= 0);
    QCOMPARE(box.lstStatus, QStringList({"Hall:100", "B2:0"}));
}

QTEST_MAIN(tst_CDlgProgress)
#include "tst_cdlgprogress.moc"
