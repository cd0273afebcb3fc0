/*
 * Drives the main window's task table through the global device centre and reads the result back
 * from the table's cells. Tasks are added to the centre, which in server mode makes a row appear
 * on top; replies and progress reports then go to the task object, and the cells have to follow.
 * The centre and a loopback device server live for the whole suite, while the window is made anew
 * for each test function and data row. Because the centre, device map and hooks are global, tests
 * put back the flags and callbacks they change. Commands that leave the centre are checked through
 * the payloads the server collected.
 */
#include <QtTest>
#include <QtWidgets>

#include "busyguard.h"
#include "cdmcenter.h"
#include "networkstart.h"
#include "cfakedevserver.h"
#include "cfakesvrsession.h"
#include "cled_device.h"
#include "ctableitemprogressbar.h"
#include "language.h"
#include "ctableitemstate.h"
#include "ctableitemtext.h"
#include "ctaskinfo.h"
#include "downloadlist.h"
#include "leddownload.h"
#include "projectfixture.h"
#include "waittimes.h"

#include "devicetreehelpers.h"
#include "svruploadroad.h"

// The task table of the main window: rows made from the device centre's tasks in server mode,
// cells that follow their task's signals, clearing and resending.
class tst_TaskTable : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void lanTasksMakeNoRow();
    void rowOfATransfer();
    void newestFirst();
    void cellsFollowTheTask_data();
    void cellsFollowTheTask();
    void taskArrivingFinished_data();
    void taskArrivingFinished();
    void watchdogShowsTimeOutOnly();
    void cellWithoutWatchdog();
    void resendStoredCommand();
    void resendTransferKeepsTheTask_data();
    void resendTransferKeepsTheTask();
    void resendTimingMakesANewTask();
    void rowDoesNotTakeAReusedSerial();
    void clearing();
    void sendingInServerMode_data();
    void sendingInServerMode();
    void lateTransferRowEnds_data();
    void lateTransferRowEnds();

private:
    // Adds a task for device ABC123 and returns the centre's own object. The centre keeps it in
    // lstTask, so a test must not delete it without removing it from there first.
    CTaskInfo *newTask(quint8 type, int state = TaskStates::WaitSend, const QByteArray &payload = QByteArray());
    // Column 2 holds a widget, not an item, so its text is not reachable through item(). The cast
    // gives null when the row has another widget or none.
    CTableItemState *stateCell(int row) const
    {
        return qobject_cast<CTableItemState *>(m_w->ui->twTask_run->cellWidget(row, 2));
    }
    // Null for a command row, whose column 3 has a plain item; tests use that to tell commands
    // from transfers.
    CTableItemProgressBar *progressCell(int row) const
    {
        return qobject_cast<CTableItemProgressBar *>(m_w->ui->twTask_run->cellWidget(row, 3));
    }
    // The end time in column 6; its text stays empty until the row shows an end.
    CTableItemText *timeCell(int row) const
    {
        return qobject_cast<CTableItemText *>(m_w->ui->twTask_run->cellWidget(row, 6));
    }

    // Owned by the test: made in init() and deleted in cleanup().
    MainWindow *m_w = nullptr;
    // Shared by the whole suite; init() empties its received payloads but does not restart it.
    CFakeDevServer *m_server = nullptr;
};

// The order matters: the server must be listening before its port is known, and the centre needs
// that port before its network is started. The one device, ABC123, is the target that newTask()
// and the sending tests name.
void tst_TaskTable::initTestCase()
{
    setUpSuite();
    installHooks();
    qRegisterMetaType<CTaskInfo *>();
    // Server mode with a device server on loopback: tasks exist, and resent commands reach it.
    m_server = new CFakeDevServer;
    m_server->bAnswer = false;
    QVERIFY(m_server->start());
    CFakeSvrSession::install(gDMCenter, m_server->port());
    gDMCenter->strUser = QStringLiteral("operator7");
    gDMCenter->setLinkSvr(true);
    QCOMPARE(startNetworkAndWait(gDMCenter), 0);
    auto *device = new CLED_device;
    device->baId = "ABC123";
    device->baName = "Hall";
    gDeviceMap->insert(device->baId, device);
}

// Qt Test runs this before each test function and again before each data row, so rows and payloads
// of an earlier case do not count in the next one.
void tst_TaskTable::init()
{
    setUpCase();
    m_w = makeWindow();
    // Some tests switch the link off, and a failed check returns before they switch it on again;
    // setting it here keeps that from spreading.
    gDMCenter->setLinkSvr(true);
    m_server->receivedPayloads.clear();
}

void tst_TaskTable::cleanup()
{
    delete m_w;
    m_w = nullptr;
    // Objects given to deleteLater() go now, not in the middle of the next case.
    runDeferredDeletes();
}

void tst_TaskTable::cleanupTestCase()
{
    // The server outlives the suite's teardown, because the centre was pointed at its port in
    // initTestCase().
    tearDownSuite();
    delete m_server;
}

// The centre files the task under its current serial, iSno. So the serial is drawn first, and the
// lookup afterwards uses the same iSno; nothing may draw another serial in between.
CTaskInfo *tst_TaskTable::newTask(quint8 type, int state, const QByteArray &payload)
{
    gDMCenter->buildNewSno();
    // addTask() takes a pointer to a changeable array, and the payload here is const, so a local
    // copy is handed over.
    QByteArray bytes = payload;
    gDMCenter->addTask(type, QStringLiteral("ABC123"), state, &bytes, QStringLiteral("front"), QString(),
                       QString(), QString());
    return gDMCenter->lstTask->value(gDMCenter->iSno);
}

void tst_TaskTable::lanTasksMakeNoRow()
{
    // On the local network only a send that outlived its progress box gets a row.
    gDMCenter->bLinkSvr = false;
    // The non-null result shows that the task exists even though the table stays empty.
    QVERIFY(newTask(TaskTypes::SetBright));
    QVERIFY(newTask(TaskTypes::Upgrade));
    QCOMPARE(m_w->ui->twTask_run->rowCount(), 0);
    QVERIFY(newTask(TaskTypes::Send, TaskStates::Sending));
    // Switched back before the compare, since a failing QCOMPARE returns from the function at
    // once.
    gDMCenter->bLinkSvr = true;
    QCOMPARE(m_w->ui->twTask_run->rowCount(), 1);
}

// Checks a fresh transfer row cell by cell, then a command row above it. New rows go on top, so
// row 0 means the command once that is added and the transfer has moved to row 1.
void tst_TaskTable::rowOfATransfer()
{
    CTaskInfo *task = newTask(TaskTypes::Send);
    QTableWidget *t = m_w->ui->twTask_run;
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(t->rowHeight(0), 20);
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("Send:front"));
    QCOMPARE(t->item(0, 1)->text(), task->getTarget());
    QCOMPARE(stateCell(0)->text(), QStringLiteral("WaitSend!"));
    QCOMPARE(t->item(0, 4)->text(), QStringLiteral("operator7"));
    QCOMPARE(t->item(0, 5)->text(), uiDateTimeText(task->dtCreate));
    QVERIFY(timeCell(0)->text().isEmpty());
    CTableItemProgressBar *cell = progressCell(0);
    QVERIFY(cell);
    QCOMPARE(cell->size(), QSize(200, 20));
    // A waiting transfer has neither bar nor text; the bar appears when sending starts.
    QVERIFY(cell->p_progressBar->isHidden());
    QVERIFY(cell->text().isEmpty());
    QVERIFY(cell->p_timer && !cell->p_timer->isActive());
    QCOMPARE(cell->task(), task);
    QCOMPARE(m_w->taskOfRow(0), task);

    // A command task: its text in column 3, no progress cell.
    newTask(TaskTypes::SetBright, TaskStates::Sending)->strText = QStringLiteral("later text");
    QCOMPARE(t->rowCount(), 2);
    QVERIFY(!progressCell(0));
    QVERIFY(t->item(0, 3));
    QCOMPARE(stateCell(0)->text(), QStringLiteral("sending.."));

    // A picture of the table with a transfer under way, one done and a command.
    task->dealReply(0x8000);
    // The reply 0x8000 has moved the task to sending, so the picture shows a bar at 45.
    task->dealProgress(45);
    CTaskInfo *done = newTask(TaskTypes::Upload, TaskStates::Sending);
    done->dealProgress(100);
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow"));
    t->resize(800, 120);
    QVERIFY(t->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow/task_table.png")));
}

// With two tasks the rows are b, a. Index 2 equals the row count and so is outside: a, b, a. Index
// -7 is outside too: b, a, b, a. Index 1 is inside and is honoured: b, a, a, b, a, which makes
// five rows. A task may thus have several rows.
void tst_TaskTable::newestFirst()
{
    CTaskInfo *a = newTask(TaskTypes::SetBright);
    CTaskInfo *b = newTask(TaskTypes::Reboot);
    QCOMPARE(m_w->taskOfRow(0), b);
    QCOMPARE(m_w->taskOfRow(1), a);
    // Any index outside the table puts the row on top, too.
    m_w->insertTaskRow(a, 2);
    QCOMPARE(m_w->taskOfRow(0), a);
    m_w->insertTaskRow(b, -7);
    QCOMPARE(m_w->taskOfRow(0), b);
    m_w->insertTaskRow(a, 1);
    QCOMPARE(m_w->taskOfRow(1), a);
    QCOMPARE(m_w->ui->twTask_run->rowCount(), 5);
}

// Events: "r<code>" a reply with that code, "p<value>" a progress report.
void tst_TaskTable::cellsFollowTheTask_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("result");     // the progress cell's text
    QTest::addColumn<int>("bar");            // the bar's value, -1 when hidden
    QTest::addColumn<bool>("watching");
    QTest::addColumn<bool>("ended");         // the end time is shown
    QTest::newRow("running") << QStringList{"r32768"} << "sending.." << "" << 0 << true << false;
    QTest::newRow("progress") << QStringList{"r32768", "p15", "p60"} << "sending.." << "" << 60 << true << false;
    // Reaching 100 by progress makes the transfer a success and stops the watchdog, but the end
    // time stays empty; in the rows of this table it is a reply code that fills it.
    QTest::newRow("progress to 100") << QStringList{"r32768", "p40", "p100"} << "SUCC!" << "SUCC!" << -1 << false
                                     << false;
    // From the waiting state a first 0 means accepted and moves the task to sending; the second 0
    // means done.
    QTest::newRow("accepted twice") << QStringList{"r0", "r0"} << "SUCC!" << "SUCC!" << -1 << false << true;
    QTest::newRow("accepted once: still sending") << QStringList{"r0"} << "sending.." << "" << 0 << true << false;
    // Code 5 ends the transfer as failed although progress had been reported, and the bar at 30
    // gives way to the text.
    QTest::newRow("refused") << QStringList{"r32768", "p30", "r5"} << "Fail!" << "Fail!" << -1 << false << true;
    // The time-out text is not an end: the report of 20 clears it, brings the bar back and starts
    // the count again.
    QTest::newRow("progress after time-out text") << QStringList{"r32768", "p10", "timeout", "p20"} << "sending.."
                                                  << "" << 20 << true << false;
}

// Replays the events on one transfer and compares the cells once at the end, so a data row gives
// the final look and not the steps between.
void tst_TaskTable::cellsFollowTheTask()
{
    QFETCH(QStringList, events);
    QFETCH(QString, state);
    QFETCH(QString, result);
    QFETCH(int, bar);
    QFETCH(bool, watching);
    QFETCH(bool, ended);
    CTaskInfo *task = newTask(TaskTypes::Send);
    CTableItemProgressBar *cell = progressCell(0);
    for (const QString &e : events) {
        if (e == QLatin1String("timeout")) {
            // With a count of 1 a single direct call of timeout() uses it up, so no real second
            // has to pass.
            cell->startWatch(1);
            cell->timeout();
            QCOMPARE(cell->text(), QStringLiteral("TimeOut!"));
        } else if (e.startsWith('r')) {
            // "r32768" gives 32768, which is 0x8000 and still fits the 16 bits of a ushort.
            task->dealReply(ushort(e.mid(1).toInt()));
        } else {
            task->dealProgress(e.mid(1).toInt());
        }
    }
    QCOMPARE(stateCell(0)->text(), state);
    QCOMPARE(cell->text(), result);
    // isVisibleTo() asks whether the bar would show if its cell did, so the answer does not depend
    // on the window being on screen.
    QCOMPARE(cell->p_progressBar->isVisibleTo(cell) ? cell->p_progressBar->value() : -1, bar);
    QCOMPARE(cell->p_timer->isActive(), watching);
    // Replies and reports set the count back to the full 30 ticks, also after the count of 1 used
    // for "timeout".
    if (watching)
        QCOMPARE(cell->iTimeCount, 30);
    QCOMPARE(!timeCell(0)->text().isEmpty(), ended);
}

void tst_TaskTable::taskArrivingFinished_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("stateText");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("barShown");
    QTest::newRow("succeeded") << int(TaskStates::Succ) << "SUCC!" << "SUCC!" << false;
    QTest::newRow("failed") << int(TaskStates::Fail) << "Fail!" << "Fail!" << false;
    // Among these states sending is the one that shows the bar; the finished ones show their
    // result, and the waiting ones show nothing in the progress cell.
    QTest::newRow("sending") << int(TaskStates::Sending) << "sending.." << "" << true;
    QTest::newRow("waiting to resend") << int(TaskStates::WaitReSend) << "WaitReSend!" << "" << false;
    QTest::newRow("under review") << int(TaskStates::WaitCensor) << "checking.." << "" << false;
}

// The state is given when the task is added and no reply or progress follows, so the cells must
// take their first look from the task itself and not from its signals.
void tst_TaskTable::taskArrivingFinished()
{
    QFETCH(int, state);
    QFETCH(QString, stateText);
    QFETCH(QString, result);
    QFETCH(bool, barShown);
    newTask(TaskTypes::Upload, state);
    QCOMPARE(stateCell(0)->text(), stateText);
    QCOMPARE(progressCell(0)->text(), result);
    QCOMPARE(!progressCell(0)->p_progressBar->isHidden(), barShown);
    // The first state text never starts the watchdog.
    QVERIFY(!progressCell(0)->p_timer->isActive());
}

// Lets the count run out by calling timeout() by hand, to show that silence changes the progress
// cell and nothing else, and that a late answer still counts.
void tst_TaskTable::watchdogShowsTimeOutOnly()
{
    CTaskInfo *task = newTask(TaskTypes::Send);
    task->dealReply(0x8000);
    CTableItemProgressBar *cell = progressCell(0);
    task->dealProgress(35);
    QCOMPARE(cell->iTimeCount, 30);
    // 29 ticks bring the count from 30 to 1, with the bar still showing; the next tick uses it up
    // and puts "TimeOut!" in its place.
    for (int i = 0; i < 29; ++i)
        cell->timeout();
    QVERIFY(cell->p_progressBar->isVisibleTo(cell));
    cell->timeout();
    QCOMPARE(cell->text(), QStringLiteral("TimeOut!"));
    QVERIFY(cell->p_progressBar->isHidden());
    // The timer runs on past the time-out; it is the success further down that stops it.
    QVERIFY(cell->p_timer->isActive());
    // The task itself keeps its state, and so does the state cell.
    QCOMPARE(task->iState, int(TaskStates::Sending));
    QCOMPARE(stateCell(0)->text(), QStringLiteral("sending.."));
    // The device server's success after the silence is a success.
    task->dealReply(0);
    // One 0 is enough here because the task was already sending; from the waiting state it would
    // take two.
    QCOMPARE(task->iState, int(TaskStates::Succ));
    QCOMPARE(stateCell(0)->text(), QStringLiteral("SUCC!"));
    QCOMPARE(cell->text(), QStringLiteral("SUCC!"));
    QVERIFY(!cell->p_timer->isActive());

    // The real timer: one tick a second.
    CTaskInfo *second = newTask(TaskTypes::Send);
    second->dealReply(0x8000);
    // The second task's row is on top now, so index 0 gives its cell, while the pointer to the
    // first cell stays valid.
    CTableItemProgressBar *other = progressCell(0);
    // Shortens the count from 30 to 2 ticks, about two seconds, which leaves room below the limit
    // of four.
    other->startWatch(2);
    QTRY_COMPARE_WITH_TIMEOUT(other->text(), QStringLiteral("TimeOut!"), 4000);
}

// Uses a cell outside the table, with no task, and calls its slots directly. The false argument
// means that no timer is made, so the methods that use it must cope with a null p_timer.
void tst_TaskTable::cellWithoutWatchdog()
{
    CTableItemProgressBar cell(120, 16, false);
    QVERIFY(!cell.p_timer);
    // The bar keeps a margin of 4 at the left and right and 2 above and below: 120 - 8 = 112 and
    // 16 - 4 = 12.
    QCOMPARE(cell.p_progressBar->geometry(), QRect(4, 2, 112, 12));
    cell.progressChange(50);
    cell.timeout();
    cell.timeout();
    QCOMPARE(cell.p_progressBar->value(), 50);
    // Without a timer startWatch() must leave the count alone, so the 5 survives a call with 30.
    cell.iTimeCount = 5;
    cell.startWatch(30);
    QCOMPARE(cell.iTimeCount, 5);
    cell.showResult(false);
    QCOMPARE(cell.text(), QStringLiteral("Fail!"));
    // Progress after a result takes the text away and shows the bar again.
    cell.progressChange(60);
    QVERIFY(cell.text().isEmpty());
    QVERIFY(!cell.p_progressBar->isHidden());
}

// Resending a plain command sends its stored payload unchanged, and the centre then gives up the
// task. The row outlives it, keeping its last texts but no longer leading to a task.
void tst_TaskTable::resendStoredCommand()
{
    const QByteArray payload = R"({"cmd":{"bright":7}})";
    CTaskInfo *task = newTask(TaskTypes::SetBright, TaskStates::Fail, payload);
    // Copied now, because the task is deleted during the test and must not be read afterwards.
    const int sno = task->iSno;
    QPointer<CTaskInfo> watch(task);
    // Resend works on the table's current row, so one has to be chosen first.
    m_w->ui->twTask_run->setCurrentCell(0, 0);
    m_w->ui->actionResend->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->receivedPayloads.size(), 1, 5000);
    QCOMPARE(m_server->receivedPayloads.first(), payload);
    QVERIFY(!gDMCenter->lstTask->contains(sno));
    // The task is deleted through the event loop, so the QPointer turns null after the pending
    // deletes have run.
    runDeferredDeletes();
    QVERIFY(watch.isNull());
    // The row stays with its last texts; a second resend finds no task and sends nothing.
    QCOMPARE(m_w->ui->twTask_run->rowCount(), 1);
    QCOMPARE(stateCell(0)->text(), QStringLiteral("Fail!"));
    m_w->ui->actionResend->trigger();
    // To show that nothing was sent the test needs something to wait for, as a payload could still
    // be on its way. The sentinel is not counted in receivedPayloads, so the size stays 1.
    QVERIFY(m_server->waitForSentinel(gDMCenter));
    QCOMPARE(m_server->receivedPayloads.size(), 1);
}

void tst_TaskTable::resendTransferKeepsTheTask_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("Send") << int(TaskTypes::Send);
    QTest::newRow("Upload") << int(TaskTypes::Upload);
}

// A transfer that is still sending is neither sent again nor dropped by Resend. Dropping it would
// cut the row off from the running transfer, which the last progress report checks.
void tst_TaskTable::resendTransferKeepsTheTask()
{
    QFETCH(int, type);
    CTaskInfo *task = newTask(quint8(type), TaskStates::Sending, R"({"cmd":{"txStart":"a.xml"}})");
    m_w->ui->twTask_run->setCurrentCell(0, 0);
    m_w->ui->actionResend->trigger();
    QVERIFY(m_server->waitForSentinel(gDMCenter));
    runDeferredDeletes();
    QVERIFY(m_server->receivedPayloads.isEmpty());
    // The same object must still be filed under its serial, not a copy or a successor.
    QCOMPARE(gDMCenter->lstTask->value(task->iSno), task);
    // The running transfer still reaches its row.
    task->dealProgress(100);
    QCOMPARE(progressCell(0)->text(), QStringLiteral("SUCC!"));
}

// A clock command is built anew on resending, as the time in the stored one is past. The old task
// leaves the centre, but its row stays below the new one.
void tst_TaskTable::resendTimingMakesANewTask()
{
    CTaskInfo *task = newTask(TaskTypes::Timing, TaskStates::Fail, R"({"cmd":{"old":1}})");
    const int sno = task->iSno;
    CLED_device *before = gDMCenter->p_curDevice;
    m_w->ui->twTask_run->setCurrentCell(0, 0);
    m_w->ui->actionResend->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->receivedPayloads.size(), 1, 5000);
    QVERIFY(m_server->receivedPayloads.first() != QByteArray(R"({"cmd":{"old":1}})"));
    QVERIFY(!gDMCenter->lstTask->contains(sno));
    // The new command is for the row's target, and the device chosen in the window must be the
    // same afterwards as before.
    QCOMPARE(gDMCenter->p_curDevice, before);
    // The new clock task has its own row on top.
    QCOMPARE(m_w->ui->twTask_run->rowCount(), 2);
    CTaskInfo *fresh = m_w->taskOfRow(0);
    QVERIFY(fresh);
    QCOMPARE(int(fresh->iType), int(TaskTypes::Timing));
    QCOMPARE(fresh->strTarget, QStringLiteral("ABC123"));
}

// A row must know its task by more than the serial. Here the task is gone and another one holds
// its number; were the row to match on the number alone, Resend would send a command that the
// operator never picked.
void tst_TaskTable::rowDoesNotTakeAReusedSerial()
{
    CTaskInfo *task = newTask(TaskTypes::SetBright, TaskStates::Fail, R"({"cmd":{"bright":1}})");
    const quint16 sno = task->iSno;
    // The task leaves the centre, and a later task gets the same serial.
    gDMCenter->lstTask->remove(sno);
    delete task;
    // Set by hand, without buildNewSno(), so that addTask() files the newcomer under the old
    // number.
    gDMCenter->iSno = sno;
    QByteArray payload = R"({"cmd":{"bright":2}})";
    gDMCenter->bLinkSvr = false; // no row for the newcomer
    // Runs the event loop for 5 ms, so the two tasks are not made at the same instant.
    QTest::qWait(5);
    gDMCenter->addTask(TaskTypes::SetPower, QStringLiteral("ABC123"), TaskStates::Fail, &payload, "x", "", "", "");
    gDMCenter->bLinkSvr = true;
    QVERIFY(gDMCenter->lstTask->contains(sno));
    QCOMPARE(m_w->taskOfRow(0), nullptr);
    m_w->ui->twTask_run->setCurrentCell(0, 0);
    m_w->ui->actionResend->trigger();
    QVERIFY(m_server->waitForSentinel(gDMCenter));
    QVERIFY(m_server->receivedPayloads.isEmpty());
    // The newcomer is still with the centre; a resend that had picked it would have removed it, as
    // in resendStoredCommand().
    QVERIFY(gDMCenter->lstTask->contains(sno));
}

void tst_TaskTable::clearing()
{
    QTableWidget *t = m_w->ui->twTask_run;
    // Both actions must do nothing on an empty table, where there is no current row either.
    m_w->ui->actionClear_task->trigger();
    m_w->ui->actionClearAll_task->trigger();
    QCOMPARE(t->rowCount(), 0);
    CTaskInfo *a = newTask(TaskTypes::SetBright);
    newTask(TaskTypes::Send);
    newTask(TaskTypes::Reboot);
    // With no current row, clearing one row removes none, and all three stay.
    t->setCurrentCell(-1, -1);
    m_w->ui->actionClear_task->trigger();
    QCOMPARE(t->rowCount(), 3);
    // The rows are Reboot, Send, SetBright from the top. Removing row 1 takes out Send and moves a
    // from row 2 to row 1.
    t->setCurrentCell(1, 0);
    m_w->ui->actionClear_task->trigger();
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(m_w->taskOfRow(1), a);
    // The tasks stay with the device centre, and they may still report.
    const int tasks = gDMCenter->lstTask->size();
    m_w->ui->actionClearAll_task->trigger();
    QCOMPARE(t->rowCount(), 0);
    QCOMPARE(gDMCenter->lstTask->size(), tasks);
    // The cells of this task are gone by now, so its signal must not reach a deleted widget.
    a->dealReply(3);
}

// The Send action in server mode: the export goes to the devices through the server's store, by
// one of three roads of the upload, and is followed in the task table only.
void tst_TaskTable::sendingInServerMode_data()
{
    // The roads are tried in order: the list's record on the server, then an upload begun earlier,
    // then a new upload. "none" leaves the callbacks unset, and "refused" fails at the last road.
    QTest::addColumn<QString>("road");
    QTest::newRow("recorded on the server") << "recorded";
    QTest::newRow("upload started earlier") << "started";
    QTest::newRow("upload still running") << "running";
    QTest::newRow("recorded with a malformed target") << "malformed";
    QTest::newRow("uploaded now") << "upload";
    QTest::newRow("no upload") << "none";
    QTest::newRow("the server refuses the file list") << "refused";
}

// Sends a small project with the upload service replaced by callbacks. They note what was asked
// and uploaded, so each road can be told by its traces: messages, rows, queued tasks and payloads.
void tst_TaskTable::sendingInServerMode()
{
    QFETCH(QString, road);
    CLED_device *device = gDeviceMap->value("ABC123");
    m_w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->Name = QStringLiteral("front");
    m_w->addProgram();
    m_w->ui->actionClock->trigger();
    // Ticked for this project (choosing a project selects the devices linked to it).
    device->bSelected = true;
    refreshLinkDevice(screen, device);

    QStringList uploaded;
    QStringList asked;
    // Starts with no callbacks set; for "none" it stays that way.
    gSvrUploadRoad = CSvrUploadRoad();
    if (road != QLatin1String("none")) {
        // The service's answers come from the event loop, as the device centre's do.
        gSvrUploadRoad.getFileListInfo_svr = [&](QString list, QObject *context, CSvrUploadRoad::ListInfoDone done) {
            asked << "info:" + list;
            QString target;
            if (road == QLatin1String("malformed"))
                target = QStringLiteral("ftp://store/prj/known.xml");
            else if (road == QLatin1String("recorded"))
                target = QStringLiteral("ftp://store/prj/,known.xml");
            // The answer comes after this callback has returned, so done and target are captured
            // by value. Passing the context drops the call if that object is destroyed first.
            QTimer::singleShot(0, context, [done, target] { done(!target.isEmpty(), target); });
        };
        gSvrUploadRoad.findUploadTask = [&](QString id, QString list, QString &target, quint16 *sno,
                                            bool *running) {
            asked << "find:" + id + "," + list;
            // False means that no earlier upload is known, which leads on to a new one.
            if (road != QLatin1String("started") && road != QLatin1String("running"))
                return false;
            target = QStringLiteral("ftp://store/prj/,earlier.xml");
            *sno = 4321;
            *running = road == QLatin1String("running");
            return true;
        };
        gSvrUploadRoad.uploadFileList = [&](QString names, QObject *context, CSvrUploadRoad::FileListDone done) {
            asked << "files:" + names;
            const bool refused = road == QLatin1String("refused");
            QStringList entries;
            for (const QString &n : names.split(','))
                entries << n + ",ftp://store/prj/" + n + ",0";
            QTimer::singleShot(0, context, [done, refused, entries] {
                done(!refused, refused ? QString() : QStringLiteral("ftp://store/prj/"), refused ? QStringList() : entries);
            });
        };
        gSvrUploadRoad.upload = [&](QString folder, QString serverList, QString list, QString id, QString name,
                                    qint64 size) {
            // Adds six strings per call, so a size of 6 further down means exactly one upload.
            uploaded << folder << serverList << list << id << name << QString::number(size);
            return quint16(777);
        };
    }

    m_w->ui->actionSend->trigger();
    // The send goes on from the answers, after the click: it ends when its busy state does.
    QTRY_VERIFY(!CBusyState::running(BusyWork::Send));
    // The callbacks hold references to locals of this function, so they are removed before the
    // checks below, which can return early.
    gSvrUploadRoad = CSvrUploadRoad();
    // The device stays in the global map for later tests and must not remain ticked.
    device->bSelected = false;

    QVERIFY(questions.isEmpty());
    QCOMPARE(m_w->ui->swShow->currentIndex(), 1);
    const QString list = savedListOf(QStringLiteral("down/"), screen->ID) + QStringLiteral(".xml");
    // Both cases fail before anything reaches a device: one message, no row and no payload.
    if (road == QLatin1String("none") || road == QLatin1String("refused")) {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, ProjectFailedSave);
        QCOMPARE(m_w->ui->twTask_run->rowCount(), 0);
        QVERIFY(m_server->waitForSentinel(gDMCenter));
        QVERIFY(m_server->receivedPayloads.isEmpty());
        return;
    }
    if (road == QLatin1String("malformed")) {
        // The device that did not take the send is named to the operator; no task follows it.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].text.contains(QString::fromUtf8(device->baName.constData())), qPrintable(messages[0].text));
        QVERIFY(messages[0].text.contains(QLatin1String("TimeOutOrOtherRev")));
        QCOMPARE(m_w->ui->twTask_run->rowCount(), 0);
        return;
    }
    // No progress box and no message: the task table follows the send.
    QVERIFY(messages.isEmpty());
    QCOMPARE(m_w->ui->twTask_run->rowCount(), 1);
    CTaskInfo *task = m_w->taskOfRow(0);
    QVERIFY(task);
    QCOMPARE(int(task->iType), int(TaskTypes::Send));
    QCOMPARE(task->strTarget, QStringLiteral("ABC123"));
    QCOMPARE(task->strContent, QStringLiteral("front"));
    // The record on the server is asked for first, whichever road is taken in the end.
    QCOMPARE(asked.first(), "info:" + list);
    if (road == QLatin1String("upload")) {
        // Queued behind the upload's serial; the device server hears nothing yet.
        QCOMPARE(uploaded.size(), 6);
        QCOMPARE(uploaded[0], QStringLiteral("ftp://store/prj/"));
        // Skips the folder and the server-side list, which are checked on their own; the rest is
        // the local list, the project's ID, its name and the size as text.
        QCOMPARE(uploaded.mid(2), QStringList({list, screen->ID, "front", "0"}));
        QVERIFY(QFile::exists("down/" + uploaded[1]));
        QCOMPARE(task->strPara2, uploaded[1]);
        QVERIFY(m_server->waitForSentinel(gDMCenter));
        QVERIFY(m_server->receivedPayloads.isEmpty());
        // The waiting command is filed under the serial that upload() returned, 777.
        QVERIFY(gDMCenter->p_lstTaskSend && gDMCenter->p_lstTaskSend->contains(777));
        // The server-side list names every file with its address in the store.
        const QString text = QString::fromUtf8(readAll("down/" + uploaded[1]));
        QString names;
        qint64 size = 0;
        // Reads the file names back from the local list, joined by commas, to look for each one in
        // the server-side list.
        loadDownLoadList("down/" + list, names, &size);
        for (const QString &n : names.split(','))
            QVERIFY2(text.contains("Url=\"ftp://store/prj/" + n + "\""), qPrintable(text));
        // The upload with this serial does not end in the test, so the waiting entry is taken out
        // and deleted here.
        delete gDMCenter->p_lstTaskSend->take(777);
        return;
    }
    QVERIFY(uploaded.isEmpty());
    // The task keeps the part of the target after the comma: known.xml from the record,
    // earlier.xml from an earlier upload.
    QCOMPARE(task->strPara2, road == QLatin1String("recorded") ? QStringLiteral("known.xml")
                                                               : QStringLiteral("earlier.xml"));
    if (road == QLatin1String("running")) {
        // Queued behind the running upload: nothing reaches the device server before its end.
        QVERIFY(m_server->waitForSentinel(gDMCenter));
        QVERIFY(m_server->receivedPayloads.isEmpty());
        QVERIFY(gDMCenter->p_lstTaskSend && gDMCenter->p_lstTaskSend->contains(4321));
        delete gDMCenter->p_lstTaskSend->take(4321);
        return;
    }
    // For a recorded list or a finished earlier upload there is nothing to wait for, so the
    // command goes out directly.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->receivedPayloads.size(), 1, 5000);
    QVERIFY(m_server->receivedPayloads[0].contains("ftp://store/prj/"));
}

// Events on a send left to the task table (local network): "p<value>" a report of the sign,
// "half" half the silence bound passing, "again" a new send to the sign.
void tst_TaskTable::lateTransferRowEnds_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("result");
    QTest::newRow("never reports") << QStringList{} << "Fail!" << "TimeOut!";
    // The 60 comes 200 ms after the 30 and starts the bound of 400 ms again, so the row ends 400
    // ms after that last report.
    QTest::newRow("goes silent while fetching") << QStringList{"p30", "half", "p60"} << "Fail!" << "TimeOut!";
    // 99 is not yet the end, so silence after it still fails the row.
    QTest::newRow("silent at 99") << QStringList{"half", "p99"} << "Fail!" << "TimeOut!";
    QTest::newRow("finishes late") << QStringList{"half", "p40", "p100"} << "SUCC!" << "SUCC!";
    // The text after the p is read as a number, so "p-3" reports -3, a failure; the result is then
    // "Fail!" and not "TimeOut!".
    QTest::newRow("fails late") << QStringList{"p20", "p-3"} << "Fail!" << "Fail!";
    // A new send gives up the watch on the old one, which ends its row without waiting for the
    // bound.
    QTest::newRow("sent again") << QStringList{"p20", "again"} << "Fail!" << "TimeOut!";
}

// On the local network the centre watches a transfer left to the table and fails it when the sign
// stays silent too long. The test plays the sign's reports and then compares the row's final look.
void tst_TaskTable::lateTransferRowEnds()
{
    QFETCH(QStringList, events);
    QFETCH(QString, state);
    QFETCH(QString, result);
    const CWaitTimes saved = gWaitTimes;
    // Restores the global bound and the link however the function is left, also by a failing
    // check, which returns early.
    const auto restore = qScopeGuard([saved] {
        gWaitTimes = saved;
        gDMCenter->bLinkSvr = true;
    });
    // Shortened before the watch begins, so that the whole wait takes part of a second.
    gWaitTimes.lateTransferSilenceMs = 400;
    gDMCenter->bLinkSvr = false;
    gDMCenter->watchLateTransfer(QStringLiteral("ABC123"), QStringLiteral("front"));
    CTaskInfo *task = m_w->taskOfRow(0);
    QVERIFY(task);
    QCOMPARE(task->iState, int(TaskStates::Sending));
    QElapsedTimer sinceReport;
    sinceReport.start();
    qint64 endedAfter = -1;     // ms from the last report to the task's failure
    // Notes the first failure alone; the stopwatch is started again at every report, so this is
    // the silence that came before the failure.
    connect(task, &CTaskInfo::stateChange, this, [&endedAfter, &sinceReport](int s) {
        if (s == TaskStates::Fail && endedAfter < 0)
            endedAfter = sinceReport.elapsed();
    });
    for (const QString &e : qAsConst(events)) {
        if (e == QLatin1String("half")) {
            // qWait() keeps the event loop running, so the centre's watch goes on while half the
            // bound passes.
            QTest::qWait(gWaitTimes.lateTransferSilenceMs / 2);
        } else if (e == QLatin1String("again")) {
            gDMCenter->forgetLateTransfer(QStringLiteral("ABC123"));
        } else {
            // Restarted first: the centre notes the report inside the call.
            sinceReport.restart();
            // Reports name the device, not a serial; the centre finds the watched transfer by
            // that.
            gDMCenter->taskPbChange(e.mid(1).toInt(), QStringLiteral("ABC123"));
        }
    }
    // A second watched send, made now: when its bound has run out, the first one's has too.
    gDMCenter->watchLateTransfer(QStringLiteral("SENT01"), QStringLiteral("back"));
    CTaskInfo *sentinel = m_w->taskOfRow(0);
    QVERIFY(sentinel && sentinel != task);
    // Nothing reports for SENT01, so this row fails by silence alone. The wait is generous because
    // it only has to end, not to be exact.
    QTRY_COMPARE_WITH_TIMEOUT(sentinel->iState, int(TaskStates::Fail), 10000);
    // The sentinel's row went on top, which moved the tested one to row 1.
    const int row = 1;
    QCOMPARE(m_w->taskOfRow(row), task);
    QCOMPARE(stateCell(row)->text(), state);
    QCOMPARE(progressCell(row)->text(), result);
    QVERIFY(progressCell(row)->p_progressBar->isHidden());
    // The end time is filled in whichever way the row ended, also for the late success at 100.
    QCOMPARE(timeCell(row)->text().isEmpty(), false);
    // A silence ends the row no sooner than the bound after the last report.
    if (result == QLatin1String("TimeOut!") && !events.contains(QLatin1String("again")))
        QVERIFY2(endedAfter >= gWaitTimes.lateTransferSilenceMs, qPrintable(QString::number(endedAfter)));
    // A report after the row ended changes nothing.
    gDMCenter->taskPbChange(100, QStringLiteral("ABC123"));
    // For a row that had failed, the 100 must not turn "Fail!" into a success.
    QCOMPARE(stateCell(row)->text(), state);
}

// Makes the application object that the widgets need and runs the private slots. The class is
// declared in this source file, so its moc output has to be included below.
QTEST_MAIN(tst_TaskTable)
#include "tst_tasktable.moc"
