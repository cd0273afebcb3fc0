#include <QtTest>
#include <QtWidgets>

#include "cdlgprogress.h"
#include "cdmcenter.h"
#include "cdownloadrun.h"
#include "cled_device.h"
#include "waittimes.h"

#include <QElapsedTimer>

// The progress box of a transfer: a count line and a scrolling row per device (name, state, bar),
// each device timed out on its own after ten silent seconds, closing itself when every device has
// come to an end, with the states and status texts its caller reads afterwards.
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
    void unknownIdChangesNothing();
    void silenceClosesAfterTenSeconds();
    void eachDeviceTimedOutOnItsOwn();
    void contactAndServerStates_data();
    void contactAndServerStates();
    void manyDevicesScroll();
    void closingPauseRunsNoEvents();
    void countLineWords_data();
    void countLineWords();
    void viewToldInBatches();
    void refusalAfterTimeOut();
    void silenceAndEndFollowEveryEntry();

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
    QVERIFY(box.width() >= 400);
    QVERIFY(box.isModal());
    QCOMPARE(box.lstStatus, QStringList({"A1:0", "B2:0", "C3:0"}));
    QCOMPARE(box.entryCount(), 3);
    auto *table = box.findChild<QTableView *>(QStringLiteral("twProgress"));
    QVERIFY(table);
    QAbstractItemModel *model = table->model();
    QCOMPARE(model->rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(model->index(i, 0).data().toString(), QStringList({"Hall", "Dock", "Gate"})[i]);
        QCOMPARE(model->index(i, 1).data().toString(), QStringLiteral("fetching 0%"));
        QCOMPARE(model->index(i, 2).data(Qt::ToolTipRole).toString(), ids[i]);
        QCOMPARE(model->index(i, 2).data(Qt::UserRole), QVariant(0));
        QCOMPARE(box.percent(i), 0);
        QCOMPARE(box.entryState(i), CDlgProgress::Fetching);
    }
    QCOMPARE(box.findChild<QLabel *>(QStringLiteral("lbCount"))->text(),
             QStringLiteral("Signs: 3; done: 0, no answer: 0, refused: 0, failed: 0, under way: 3"));
    QCOMPARE(box.iTimeCount, 10);
    QVERIFY(box.p_timer->isActive());
}

void tst_CDlgProgress::nullListHasOneEntry()
{
    CDlgProgress box(nullptr, nullptr, 300, 10);
    QCOMPARE(box.lstStatus, QStringList{"send::0"});
    QCOMPARE(box.entryCount(), 1);
    auto *table = box.findChild<QTableView *>(QStringLiteral("twProgress"));
    QCOMPARE(table->model()->rowCount(), 1);
    QCOMPARE(table->model()->index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("send:"));
    QVERIFY(table->model()->index(0, 0).data().toString().isEmpty());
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
    // Closed the closing pause after the last device was done, not by the silence: no silence ran
    // out (the count of ticks left stayed above zero, and no device timed out).
    QVERIFY2(after >= gWaitTimes.progressCloseMs - 50, qPrintable(QString::number(after)));
    QVERIFY(box.iTimeCount > 0);
    for (int i = 0; i < box.entryCount(); ++i)
        QVERIFY(box.entryState(i) != CDlgProgress::TimedOut);
    QVERIFY(box.isHidden());
}

void tst_CDlgProgress::unknownIdChangesNothing()
{
    QStringList ids = {"A1"};
    CDlgProgress box(nullptr, &ids, 400, 20);
    box.pbChange(100, QStringLiteral("ZZ"));
    box.contactChange(QStringLiteral("ZZ"), CDownLoadRun::NoAnswer);
    box.ftpRefused(QStringLiteral("ZZ"));
    QCOMPARE(box.lstStatus, QStringList{"A1:0"});
    QCOMPARE(box.percent(0), 0);
    QCOMPARE(box.entryState(0), CDlgProgress::Fetching);
    QVERIFY(!box.bDone);
}

void tst_CDlgProgress::silenceClosesAfterTenSeconds()
{
    QStringList ids = {"A1", "B2"};
    CDlgProgress box(nullptr, &ids, 400, 20);
    // The box's own clock is counted: it closes on the tick its silence runs out, whatever the
    // load makes of the ticks' spacing (a later close would come after more ticks).
    int ticks = 0;
    connect(box.p_timer, &QTimer::timeout, &box, [&ticks] { ++ticks; });
    QElapsedTimer clock;
    clock.start();
    // One device finishes at once; the other never reports.
    QTimer::singleShot(50, &box, [&box] { box.pbChange(100, QStringLiteral("A1")); });
    box.exec();
    const qint64 took = clock.elapsed();
    const int silenceMs = gWaitTimes.progressSilenceTicks * gWaitTimes.tickMs;
    QCOMPARE(ticks, gWaitTimes.progressSilenceTicks);
    // Not before the silence's time: ticks do not come early.
    QVERIFY2(took >= silenceMs - 100, qPrintable(QString::number(took)));
    QVERIFY(box.bDone);
    QVERIFY(box.iTimeCount <= 0);
    QCOMPARE(box.lstStatus, QStringList({"Hall:100", "B2:0"}));
    QCOMPARE(box.entryState(0), CDlgProgress::Done);
    QCOMPARE(box.entryState(1), CDlgProgress::TimedOut);
}

void tst_CDlgProgress::eachDeviceTimedOutOnItsOwn()
{
    // One device reports every half silence and finishes after three silences; the other never
    // reports. The first one's reports do not keep the second alive, and the second's silence
    // does not end the first.
    QStringList ids = {"A1", "B2"};
    CDlgProgress box(nullptr, &ids, 400, 20);
    const int silenceMs = gWaitTimes.progressSilenceTicks * gWaitTimes.tickMs;
    QElapsedTimer clock;
    clock.start();
    qint64 timedOutAt = -1;
    QTimer reports;
    int value = 0;
    connect(&reports, &QTimer::timeout, &box, [&] {
        if (timedOutAt < 0 && box.entryState(1) == CDlgProgress::TimedOut)
            timedOutAt = clock.elapsed();
        value = clock.elapsed() >= 3 * silenceMs ? 100 : qMin(99, value + 5);
        box.pbChange(value, QStringLiteral("A1"));
    });
    reports.start(silenceMs / 2);
    box.exec();
    QVERIFY(box.bDone);
    QCOMPARE(box.entryState(0), CDlgProgress::Done);
    QCOMPARE(box.entryState(1), CDlgProgress::TimedOut);
    // Seen timed out while the first one still reported, and not before its own silence.
    QVERIFY2(timedOutAt >= silenceMs - 100, qPrintable(QString::number(timedOutAt)));
    QVERIFY(clock.elapsed() >= 3 * silenceMs);
    QVERIFY(box.iTimeCount <= 0);
    QTRY_COMPARE(box.findChild<QLabel *>(QStringLiteral("lbCount"))->text(),
                 QStringLiteral("Signs: 2; done: 1, no answer: 0, refused: 0, failed: 1, under way: 0"));
}

void tst_CDlgProgress::contactAndServerStates_data()
{
    QTest::addColumn<QList<int>>("contact");     // CDownLoadRun state per device, -1 none
    QTest::addColumn<QList<int>>("progress");    // a value per device, or none (INT_MIN)
    QTest::addColumn<QList<bool>>("ftpRefused"); // turned away by the FTP server before the value
    QTest::addColumn<QList<bool>>("lateRefusal"); // the server's notice came after the value
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("states");
    const int none = INT_MIN;
    QTest::newRow("contacting, silent, refusing")
        << QList<int>{-1, CDownLoadRun::NoAnswer, CDownLoadRun::Refused} << QList<int>{none, none, none}
        << QList<bool>{false, false, false} << QList<bool>{false, false, false} << QStringList{"contacting", "no answer", "refused"}
        << QList<int>{CDlgProgress::Contacting, CDlgProgress::NoAnswer, CDlgProgress::Refused};
    QTest::newRow("taken, fetching, done")
        << QList<int>{CDownLoadRun::Accepted, CDownLoadRun::Accepted, CDownLoadRun::Accepted}
        << QList<int>{none, 40, 100} << QList<bool>{false, false, false} << QList<bool>{false, false, false}
        << QStringList{"fetching 0%", "fetching 40%", "done"}
        << QList<int>{CDlgProgress::Fetching, CDlgProgress::Fetching, CDlgProgress::Done};
    QTest::newRow("turned away by the FTP server")
        << QList<int>{CDownLoadRun::Accepted, CDownLoadRun::Accepted, CDownLoadRun::Accepted}
        << QList<int>{none, -1, -2} << QList<bool>{true, true, false} << QList<bool>{false, false, false}
        << QStringList{"refused by the FTP server", "refused by the FTP server", "the disk is full"}
        << QList<int>{CDlgProgress::Fetching, CDlgProgress::FtpRefused, CDlgProgress::FullDisk};
    QTest::newRow("a report clears the refusal")
        << QList<int>{CDownLoadRun::Accepted, -1, CDownLoadRun::NoRoute} << QList<int>{30, -3, none}
        << QList<bool>{true, false, false} << QList<bool>{false, false, false} << QStringList{"fetching 30%", "failed", "refused"}
        << QList<int>{CDlgProgress::Fetching, CDlgProgress::Failed, CDlgProgress::Refused};
    QTest::newRow("the server's notice after the failure")
        << QList<int>{CDownLoadRun::Accepted, CDownLoadRun::Accepted, CDownLoadRun::Accepted}
        << QList<int>{-1, 100, -2} << QList<bool>{false, false, false} << QList<bool>{true, true, true}
        << QStringList{"refused by the FTP server", "done", "the disk is full"}
        << QList<int>{CDlgProgress::FtpRefused, CDlgProgress::Done, CDlgProgress::FullDisk};
    QTest::newRow("waiting for a free login")
        << QList<int>{CDownLoadRun::Queued, CDownLoadRun::Queued, CDownLoadRun::Accepted}
        << QList<int>{none, none, 10} << QList<bool>{false, true, false} << QList<bool>{false, false, false}
        << QStringList{"waiting its turn", "waiting its turn", "fetching 10%"}
        << QList<int>{CDlgProgress::Waiting, CDlgProgress::Waiting, CDlgProgress::Fetching};
}

void tst_CDlgProgress::contactAndServerStates()
{
    QFETCH(QList<int>, contact);
    QFETCH(QList<int>, progress);
    QFETCH(QList<bool>, ftpRefused);
    QFETCH(QList<bool>, lateRefusal);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, states);
    QStringList ids = {"A1", "B2", "C3"};
    CDlgProgress box(nullptr, &ids, 400, 20);
    box.startContacting();
    for (int i = 0; i < ids.size(); ++i) {
        if (contact[i] >= 0)
            box.contactChange(ids[i], contact[i]);
        if (ftpRefused[i])
            box.ftpRefused(ids[i]);
        if (progress[i] != INT_MIN)
            box.pbChange(progress[i], ids[i]);
    }
    for (int i = 0; i < ids.size(); ++i) {
        if (lateRefusal[i])
            box.ftpRefused(ids[i]);
    }
    auto *table = box.findChild<QTableView *>(QStringLiteral("twProgress"));
    QStringList shown;
    QList<int> got;
    for (int i = 0; i < ids.size(); ++i) {
        shown << table->model()->index(i, 1).data().toString();
        QCOMPARE(box.entryText(i), shown.last());
        got << int(box.entryState(i));
        // A device that never fetched shows no bar.
        const bool fetched = got[i] == CDlgProgress::Fetching || got[i] == CDlgProgress::Done
                             || (progress[i] > 0 && progress[i] != INT_MIN);
        QCOMPARE(box.barShown(i), fetched);
        QCOMPARE(table->model()->index(i, 2).data(Qt::UserRole).isValid(), fetched);
    }
    QCOMPARE(shown, texts);
    QCOMPARE(got, states);
}

void tst_CDlgProgress::manyDevicesScroll()
{
    // Two hundred devices: the box stays a dozen rows tall and scrolls; each row still has its
    // own name and state.
    QStringList ids;
    for (int i = 0; i < 200; ++i)
        ids << QStringLiteral("X%1").arg(i, 3, 10, QLatin1Char('0'));
    CDlgProgress box(nullptr, &ids, 400, 20);
    box.startContacting();
    for (int i = 0; i < 40; ++i)
        box.contactChange(ids[i], CDownLoadRun::NoAnswer);
    box.contactChange(ids[41], CDownLoadRun::Accepted);
    box.pbChange(30, ids[41]);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY2(box.height() < 600, qPrintable(QString::number(box.height())));
    auto *table = box.findChild<QTableView *>(QStringLiteral("twProgress"));
    QCOMPARE(table->model()->rowCount(), 200);
    QVERIFY(table->verticalScrollBar()->isVisible());
    QVERIFY(table->verticalScrollBar()->maximum() > 0);
    // Ids that name no listed device are shown as they are.
    QCOMPARE(table->model()->index(199, 0).data().toString(), QStringLiteral("X199"));
    QTRY_COMPARE(box.findChild<QLabel *>(QStringLiteral("lbCount"))->text(),
                 QStringLiteral("Signs: 200; done: 0, no answer: 40, refused: 0, failed: 0, under way: 160"));
    // The rows that never fetched show no bar.
    QVERIFY(!box.barShown(0));
    QVERIFY(!box.barShown(40));
    QVERIFY(box.barShown(41));
    box.done(QDialog::Rejected);
}

// The last device's end starts the closing pause and returns at once: no event runs inside the
// call that told the box (a late answer delivered there once changed what its caller walked).
void tst_CDlgProgress::closingPauseRunsNoEvents()
{
    QStringList ids = {"A1", "B2"};
    CDlgProgress box(nullptr, &ids, 400, 20);
    box.startContacting();
    box.contactChange(QStringLiteral("A1"), CDownLoadRun::NoAnswer);
    bool ranInside = false;
    QTimer::singleShot(0, &box, [&ranInside] { ranInside = true; });
    box.contactChange(QStringLiteral("B2"), CDownLoadRun::Refused);
    QVERIFY(!ranInside);
    QVERIFY(box.closing());
    QVERIFY(!box.bDone);
    // The pause ends by itself, from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(box.bDone, 5000);
    QVERIFY(ranInside);
    QVERIFY(!box.closing());
    QCOMPARE(box.entryState(0), CDlgProgress::NoAnswer);
    QCOMPARE(box.entryState(1), CDlgProgress::Refused);
}

void tst_CDlgProgress::countLineWords_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("line");
    using B = CDlgProgress;
    QTest::newRow("silent signs are no answer, not failed")
        << QList<int>{B::Done, B::NoAnswer, B::NoAnswer, B::Fetching}
        << "Signs: 4; done: 1, no answer: 2, refused: 0, failed: 0, under way: 1";
    QTest::newRow("refused by the sign or by the FTP server")
        << QList<int>{B::Refused, B::FtpRefused, B::Done}
        << "Signs: 3; done: 1, no answer: 0, refused: 2, failed: 0, under way: 0";
    QTest::newRow("failed, full disk and timed out are failures")
        << QList<int>{B::Failed, B::FullDisk, B::TimedOut, B::Done}
        << "Signs: 4; done: 1, no answer: 0, refused: 0, failed: 3, under way: 0";
    QTest::newRow("contacting, waiting and fetching are under way")
        << QList<int>{B::Contacting, B::Waiting, B::Fetching}
        << "Signs: 3; done: 0, no answer: 0, refused: 0, failed: 0, under way: 3";
}

void tst_CDlgProgress::countLineWords()
{
    QFETCH(QList<int>, states);
    QFETCH(QString, line);
    QList<CDlgProgress::EntryState> list;
    for (int s : states)
        list << CDlgProgress::EntryState(s);
    QCOMPARE(CDlgProgress::countText(list), line);
    // The words are those of the rows: each word of the line is a row's own text.
    for (CDlgProgress::EntryState s : {CDlgProgress::NoAnswer, CDlgProgress::Refused, CDlgProgress::Failed,
                                       CDlgProgress::Done}) {
        QVERIFY2(line.contains(CDlgProgress::stateText(s, 0) + QLatin1Char(':')),
                 qPrintable(CDlgProgress::stateText(s, 0)));
    }
}

void tst_CDlgProgress::viewToldInBatches()
{
    // A thousand devices reporting at once: the view hears of it a few times, not per report,
    // and then shows what the last reports said.
    QStringList ids;
    for (int i = 0; i < 1000; ++i)
        ids << QStringLiteral("Y%1").arg(i, 4, 10, QLatin1Char('0'));
    CDlgProgress box(nullptr, &ids, 400, 20);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *table = box.findChild<QTableView *>(QStringLiteral("twProgress"));
    auto *count = box.findChild<QLabel *>(QStringLiteral("lbCount"));
    QSignalSpy changed(table->model(), &QAbstractItemModel::dataChanged);
    QElapsedTimer clock;
    clock.start();
    for (int round = 1; round <= 5; ++round) {
        for (int i = 0; i < ids.size(); ++i)
            box.pbChange(round * 20 - (i % 2), ids[i]);
    }
    const qint64 feedMs = clock.elapsed();
    // Five thousand reports, answered at once in the box's state...
    QCOMPARE(box.entryState(0), CDlgProgress::Done);
    QCOMPARE(box.entryState(1), CDlgProgress::Fetching);
    QCOMPARE(box.percent(1), 99);
    // ... and told to the view once per batch period that passed while they came, at most.
    const qint64 periods = feedMs / CDlgProgress::ViewUpdateMs + 1;
    QVERIFY2(changed.count() <= periods, qPrintable(QStringLiteral("%1 notices in %2 ms").arg(changed.count()).arg(feedMs)));
    QTRY_VERIFY(changed.count() >= 1);
    QTRY_COMPARE(count->text(), QStringLiteral("Signs: 1000; done: 500, no answer: 0, refused: 0, failed: 0, under way: 500"));
    QCOMPARE(table->model()->index(1, 1).data().toString(), QStringLiteral("fetching 99%"));
    QCOMPARE(table->model()->index(998, 1).data().toString(), QStringLiteral("done"));
    box.done(QDialog::Rejected);
}

void tst_CDlgProgress::refusalAfterTimeOut()
{
    // A device that went silent while it fetched, whose refusal by the FTP server reached the box
    // only afterwards: the refusal is named, in its row and in the count line.
    QStringList ids = {"A1", "B2"};
    CDlgProgress box(nullptr, &ids, 400, 20);
    QTimer::singleShot(50, &box, [&box] {
        box.pbChange(100, QStringLiteral("A1"));
        box.pbChange(10, QStringLiteral("B2"));
    });
    box.exec();
    QCOMPARE(box.entryState(1), CDlgProgress::TimedOut);
    box.ftpRefused(QStringLiteral("B2"));
    QCOMPARE(box.entryState(1), CDlgProgress::FtpRefused);
    QCOMPARE(box.entryText(1), QStringLiteral("refused by the FTP server"));
    QTRY_COMPARE(box.findChild<QLabel *>(QStringLiteral("lbCount"))->text(),
                 QStringLiteral("Signs: 2; done: 1, no answer: 0, refused: 1, failed: 0, under way: 0"));
    // A notice for a device that is done changes nothing.
    box.ftpRefused(QStringLiteral("A1"));
    QCOMPARE(box.entryState(0), CDlgProgress::Done);
}

void tst_CDlgProgress::silenceAndEndFollowEveryEntry()
{
    // Reports, contact news, refusals and ticks in any order, the box's own timer never running:
    // after each step the silence it reports (iTimeCount) is the least left to any entry fetching,
    // found here by a walk over every entry, each entry times out on the tick its own silence
    // runs out, and the box ends exactly when every entry has come to an end.
    const int savedTicks = gWaitTimes.progressSilenceTicks;
    const int silenceTicks = 3;
    gWaitTimes.progressSilenceTicks = silenceTicks;
    QRandomGenerator rng(20261215);
    const QList<int> values{0, 10, 55, 99, 100, 120, -1, -2};
    const QList<int> runStates{CDownLoadRun::Accepted, CDownLoadRun::Queued, CDownLoadRun::NoAnswer,
                               CDownLoadRun::Refused};
    int closedBySilence = 0;
    int closedByEnd = 0;
    for (int round = 0; round < 40; ++round) {
        const int count = 1 + rng.bounded(12);
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids << QStringLiteral("R%1").arg(i);
        CDlgProgress box(nullptr, &ids, 400, 20);
        if (rng.bounded(2))
            box.startContacting();
        QVector<int> silence(count, silenceTicks);
        bool anyTimedOut = false;
        const auto allEnded = [&] {
            for (int i = 0; i < count; ++i) {
                if (!CDlgProgress::isFinal(box.entryState(i)))
                    return false;
            }
            return true;
        };
        for (int step = 0; step < 300 && !box.closing() && !box.bDone; ++step) {
            const int i = rng.bounded(count);
            const int op = rng.bounded(10);
            bool askedToFinish = false;
            if (op < 4) {
                const int value = values.at(rng.bounded(values.size()));
                box.pbChange(value, ids.at(i));
                if (value >= 0 && value < 100)
                    silence[i] = silenceTicks;
                askedToFinish = value < 0 || value >= 100;
            } else if (op < 6) {
                const int state = runStates.at(rng.bounded(runStates.size()));
                const CDlgProgress::EntryState was = box.entryState(i);
                box.contactChange(ids.at(i), state);
                if (state == CDownLoadRun::Accepted
                    && (was == CDlgProgress::Contacting || was == CDlgProgress::Waiting))
                    silence[i] = silenceTicks;
                askedToFinish = true;
            } else if (op < 7) {
                box.ftpRefused(ids.at(i));
            } else {
                QVector<bool> runsOut(count, false);
                QVector<bool> wasFetching(count, false);
                bool anyRunsOut = false;
                for (int j = 0; j < count; ++j) {
                    wasFetching[j] = box.entryState(j) == CDlgProgress::Fetching;
                    if (wasFetching[j])
                        runsOut[j] = --silence[j] <= 0;
                    anyRunsOut = anyRunsOut || runsOut[j];
                }
                box.timeOut();
                for (int j = 0; j < count; ++j) {
                    const CDlgProgress::EntryState now = box.entryState(j);
                    if (runsOut[j])
                        QVERIFY(now == CDlgProgress::TimedOut || now == CDlgProgress::FtpRefused);
                    else if (wasFetching[j])
                        QCOMPARE(now, CDlgProgress::Fetching);
                }
                anyTimedOut = anyTimedOut || anyRunsOut;
                QCOMPARE(box.bDone, anyRunsOut && allEnded());
                closedBySilence += box.bDone;
            }
            int least = silenceTicks;
            for (int j = 0; j < count; ++j) {
                if (box.entryState(j) == CDlgProgress::Fetching)
                    least = qMin(least, silence.at(j));
            }
            QCOMPARE(box.iTimeCount, anyTimedOut ? 0 : least);
            if (!box.bDone) {
                QCOMPARE(box.closing(), askedToFinish && allEnded());
                closedByEnd += box.closing();
            }
        }
    }
    gWaitTimes.progressSilenceTicks = savedTicks;
    // Both ends were reached along the way.
    QVERIFY(closedBySilence > 0);
    QVERIFY(closedByEnd > 0);
}

QTEST_MAIN(tst_CDlgProgress)
#include "tst_cdlgprogress.moc"
