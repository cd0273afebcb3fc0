// The operator's input while an operation of the main window waits for its signs: the window stays
// usable, and what the operator does meanwhile keeps its meaning. A fake controller on loopback is
// slow to answer, so the operation is still under way when the input comes; the input is clicks and
// keys on the real window.

#include "projectfixture.h"
#include "../support/turnprobe.h"

#include "busyguard.h"
#include "cledcanvasview.h"
#include "cdlgprogress.h"
#include "cfakecontroller.h"
#include "cfreenode.h"
#include "cledlinkdevice.h"
#include "devicetreehelpers.h"
#include "projecthistory.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScopeGuard>

#include <functional>

class tst_InputDuringWork : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void editHistoryDuringAWait_data();
    void editHistoryDuringAWait();
    void cutDuringAWait();
    void sendSavesWithoutWritingEveryProgram_data();
    void sendSavesWithoutWritingEveryProgram();
    void inputDuringTheSendsExport_data();
    void inputDuringTheSendsExport();
    void sendsTurnsLeaveTimersTheirTurn();

private:
    // Runs the named operation; input comes while it waits for the silent sign. Returns when the
    // operation is over.
    void runOperation(const QString &operation, const std::function<void()> &input);
    static QString programName() { return gScreenList->last()->programs->first()->Name; }

    CFakeController *m_ctl = nullptr;
    CLED_device *m_device = nullptr;
    MainWindow *m_w = nullptr;
    int m_progressBoxes = 0;
};

void tst_InputDuringWork::initTestCase()
{
    setUpSuite();
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->iDevListenPort = 0;
    gDMCenter->strCurIP = QStringLiteral("127.0.0.1");
    QCOMPARE(gDMCenter->startNetwork(), ushort(0));
    m_ctl = new CFakeController;
    m_ctl->baId = "A00001";
    m_ctl->baName = "Hall";
    QVERIFY(m_ctl->start(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    gDMCenter->iDevSendPort = m_ctl->port();
}

void tst_InputDuringWork::cleanupTestCase()
{
    tearDownSuite();
    delete m_ctl;
}

void tst_InputDuringWork::init()
{
    setUpCase();
    installHooks();
    m_progressBoxes = 0;
    // The send's progress box is closed at once: what matters here is what came before it.
    gPromptDialog = [this, previous = gPromptDialog](QDialog *dialog) {
        if (qobject_cast<CDlgProgress *>(dialog)) {
            ++m_progressBoxes;
            return int(QDialog::Rejected);
        }
        return previous(dialog);
    };
    m_ctl->received.clear();
    m_ctl->answers.clear();
    m_device = addListedDevice("A00001", "Hall", "127.0.0.1", true);
    // A sign of 128 x 32, linked to a project of 64 x 32: the send asks about the size first.
    m_device->param.x1 = 0;
    m_device->param.y1 = 0;
    m_device->param.x2 = 127;
    m_device->param.y2 = 31;
    m_w = makeWindow();
    m_w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(64, 32);
    m_w->addProgram();
    m_w->ui->actionClock->trigger();
    // Choosing the new project unticked the devices; the operator ticks the sign for it.
    m_device->bSelected = true;
    refreshLinkDevice(screen, m_device);
    CLedLinkDevice *entry = screen->findLinkDevice(QStringLiteral("A00001"));
    QVERIFY(entry && entry->linked && !entry->sizeMatches);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowActive(m_w));
}

void tst_InputDuringWork::cleanup()
{
    delete m_w;
    m_w = nullptr;
    runDeferredDeletes();
    resetPromptHooks();
    QVERIFY(m_ctl->waitForSentinel());
    gDMCenter->selectDefaultDevice();
    clearDeviceList();
}

void tst_InputDuringWork::runOperation(const QString &operation, const std::function<void()> &input)
{
    if (operation == QLatin1String("send")) {
        // The sign takes its new size only after a while; the send goes on from the event loop.
        m_ctl->answers["plinfo"].silent = true;
        answers << 0;
        m_w->ui->actionSend->trigger();
        QVERIFY(CBusyState::running(BusyWork::Send));
        input();
        QTRY_VERIFY_WITH_TIMEOUT(!CBusyState::busy(), 20000);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].text, InconsistencySizeForSend);
        QCOMPARE(m_progressBoxes, 1);
    } else {
        QFAIL("unknown operation");
    }
}

void tst_InputDuringWork::editHistoryDuringAWait_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("button"); // the edit tool bar's button clicked right after typing
    // Before the operation the program was renamed "Morning", and with "redo" also "Noon", which was
    // undone. While it waits, the operator types "Evening" over the name and clicks the button:
    // nothing of the history may move while the typing cannot be recorded. Afterwards the typing is
    // a step of its own, and Undo gives "Morning" back.
    QTest::newRow("send's size check, undo") << "send" << "undo";
    QTest::newRow("send's size check, redo") << "send" << "redo";
}

void tst_InputDuringWork::editHistoryDuringAWait()
{
    QFETCH(QString, operation);
    QFETCH(QString, button);
    CLedScreen *screen = gScreenList->last();
    CProjectHistory *history = m_w->history(screen);
    QVERIFY(history);
    QTreeWidgetItem *programItem = m_w->ui->twProgram->topLevelItem(0)->child(0);
    m_w->ui->twProgram->setCurrentItem(programItem);
    QLineEdit *field = m_w->ui->ledtProgram_name;
    const auto rename = [&](const QString &name) {
        field->setText(name);
        emit field->editingFinished();
        m_w->recordChange();
    };
    const int start = history->index();
    rename(QStringLiteral("Morning"));
    if (button == QLatin1String("redo")) {
        rename(QStringLiteral("Noon"));
        m_w->actionUndo->trigger();
        QVERIFY(m_w->actionRedo->isEnabled());
    }
    QCOMPARE(programName(), QStringLiteral("Morning"));
    QCOMPARE(history->index(), start + 1);
    QAction *action = button == QLatin1String("undo") ? m_w->actionUndo : m_w->actionRedo;
    QVERIFY(action->isEnabled());
    QWidget *toolButton = m_w->toolBarEdit->widgetForAction(action);
    QVERIFY(toolButton && toolButton->isVisible());

    bool during = false;
    bool enabledDuring = true;
    runOperation(operation, [&] {
        during = CBusyState::busy();
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("Evening"));
        QTest::keyClick(field, Qt::Key_Return);
        enabledDuring = toolButton->isEnabled();
        QTest::mouseClick(toolButton, Qt::LeftButton);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(during);
    // The typing stays, and is recorded once the operation is over: one step after "Morning".
    QCOMPARE(programName(), QStringLiteral("Evening"));
    QTRY_COMPARE(history->index(), start + 2);
    // The button could not be clicked meanwhile.
    QVERIFY(!enabledDuring);
    QVERIFY(!m_w->actionRedo->isEnabled());
    QWidget *undoButton = m_w->toolBarEdit->widgetForAction(m_w->actionUndo);
    QTRY_VERIFY(undoButton->isEnabled());
    QTest::mouseClick(undoButton, Qt::LeftButton);
    QCOMPARE(programName(), QStringLiteral("Morning"));
    QCOMPARE(m_w->ui->ledtProgram_name->text(), QStringLiteral("Morning"));
}

// Cut is a Delete after a Copy: while Delete is off during a wait, so is Cut, from the menu and
// from its key on the canvas; the region is still there when the wait ends.
void tst_InputDuringWork::cutDuringAWait()
{
    CLedProgram *program = gScreenList->last()->programs->first();
    const int regions = program->regions->size();
    QVERIFY(regions > 0);
    QTreeWidgetItem *regionItem = m_w->ui->twProgram->topLevelItem(0)->child(0)->child(0);
    QVERIFY(regionItem);
    m_w->ui->twProgram->setCurrentItem(regionItem);
    QVERIFY(m_w->actionCut->isEnabled());
    bool deleteDuring = true;
    bool cutDuring = true;
    runOperation(QStringLiteral("send"), [&] {
        deleteDuring = m_w->ui->actionDelete->isEnabled();
        cutDuring = m_w->actionCut->isEnabled();
        m_w->canvas->setFocus();
        QTest::keyClick(m_w->canvas, Qt::Key_X, Qt::ControlModifier);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!deleteDuring);
    QVERIFY(!cutDuring);
    QCOMPARE(program->regions->size(), regions);
    QTRY_VERIFY(m_w->actionCut->isEnabled());
}

// The Send saves the project before its export, recording what the operator changed first: a
// change in the program shown writes that program anew, not every program of the project (a
// project of a thousand programs held the window for half a second there). What the Send does
// after its save is recorded once it is over, a program a slice between the window's events;
// typing during those slices is a step of its own. The file the Send saved is the whole writer's,
// and undo takes back exactly the typing, then the change made before the Send.
void tst_InputDuringWork::sendSavesWithoutWritingEveryProgram_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("typing");
    QTest::addColumn<int>("programs");
    enum { ShownRenamed, HiddenByAction, HiddenRecordUnderWay };
    // A project of more programs than one slice exports is recorded in one turn of the event loop
    // and its file made in the next.
    const int many = 3 * DownExportRun::ChunkPrograms + 1;
    QTest::newRow("program shown renamed") << int(ShownRenamed) << false << 8;
    QTest::newRow("program shown renamed, typing in the record after the send") << int(ShownRenamed) << true << 8;
    // An action's change not recorded yet may be in any program: the Send's save writes them all.
    QTest::newRow("hidden program changed by an action just before") << int(HiddenByAction) << false << 8;
    QTest::newRow("hidden program changed, its record under way at the send") << int(HiddenRecordUnderWay) << true << 8;
    QTest::newRow("many programs, program shown renamed") << int(ShownRenamed) << false << many;
    QTest::newRow("many programs, typing in the record after the send") << int(ShownRenamed) << true << many;
    QTest::newRow("many programs, hidden program changed by an action") << int(HiddenByAction) << false << many;
}

void tst_InputDuringWork::sendSavesWithoutWritingEveryProgram()
{
    QFETCH(int, change);
    QFETCH(bool, typing);
    QFETCH(int, programs);
    enum { ShownRenamed, HiddenByAction, HiddenRecordUnderWay };
    CLedScreen *screen = gScreenList->last();
    for (int i = 1; i < programs; ++i) {
        m_w->addProgram();
        m_w->ui->actionClock->trigger();
        QCoreApplication::processEvents();
    }
    const int n = screen->programs->size();
    QCOMPARE(n, programs);
    QTRY_VERIFY(!m_w->recordUnderWay());
    // One program a slice: a record after an action takes several turns of the event loop.
    m_w->recordSliceMs = 0;
    CProjectHistory *history = m_w->history(screen);
    QTreeWidgetItem *shownItem = m_w->ui->twProgram->topLevelItem(0)->child(2);
    m_w->ui->twProgram->setCurrentItem(shownItem);
    m_w->recordChange();
    const QString before = history->settled;
    QCOMPARE(before, screen->historyXml(true));
    const int index = history->index();

    // The change, not recorded yet.
    switch (change) {
    case ShownRenamed:
        m_w->ui->ledtProgram_name->setText(QStringLiteral("Renamed before the send"));
        emit m_w->ui->ledtProgram_name->editingFinished();
        break;
    case HiddenByAction:
    case HiddenRecordUnderWay:
        screen->programs->at(6)->Name = QStringLiteral("Changed aside");
        m_w->ui->actionExpandAll->trigger();
        break;
    }
    if (change == HiddenRecordUnderWay) {
        QCoreApplication::processEvents();
        QVERIFY(m_w->recordUnderWay());
    }
    // What the project's text is now, without a word to the programs' kept parts: the copies
    // kept here hold their data, so that a part written anew is seen by its data's address.
    QStringList kept;
    for (CLedProgram *p : *screen->programs)
        kept << p->historyText;
    const QString after = screen->historyXml();
    for (int i = 0; i < n; ++i)
        screen->programs->at(i)->historyText = kept.at(i);
    QVERIFY(after != before);

    bool sendBegun = false;
    // Once the Send is over, its own record writes every program, a slice at a time: a timer of
    // no interval looks between the slices, and types there.
    const QString typed = QStringLiteral("Typed meanwhile");
    bool seen = false;
    bool finishedByKey = false;
    QTimer probe;
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (!sendBegun || CBusyState::busy() || !m_w->recordUnderWay())
            return;
        seen = true;
        probe.stop();
        if (!typing)
            return;
        QLineEdit *name = m_w->ui->ledtProgram_name;
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, typed);
        // The first key finished the Send's record before it was handled.
        finishedByKey = !m_w->recordUnderWay();
        m_w->ui->twProgram->setFocus();
    });
    probe.start();
    // The parts written anew when the Send's save records the change (it may first wait for
    // pictures made off the window's thread).
    int writtenInSend = -1;
    const QMetaObject::Connection recorded = connect(history, &QUndoStack::indexChanged, this, [&] {
        if (writtenInSend >= 0)
            return;
        writtenInSend = 0;
        for (int i = 0; i < n; ++i) {
            if (screen->programs->at(i)->historyText.constData() != kept.at(i).constData())
                ++writtenInSend;
        }
    });
    runOperation(QStringLiteral("send"), [&] { sendBegun = true; });
    disconnect(recorded);
    if (QTest::currentTestFailed())
        return;
    // The Send's save wrote anew only the program shown, unless an action's change was waiting.
    if (change == ShownRenamed)
        QCOMPARE(writtenInSend, 1);
    else if (change == HiddenByAction)
        QCOMPARE(writtenInSend, n);
    // Saved with the change: the file reads as the project's text then (the size check after
    // the save changed the linked sign's entry, which the history does not hold).
    // Written off the window's thread: read once it is on disk.
    waitForProjectWrites();
    CFreeNode doc(QStringLiteral("Node"));
    QVERIFY(doc.loadFile(QStringLiteral("work/") + screen->ID + QStringLiteral(".led")));
    CLedScreen reread(nullptr, 8, 8);
    QVERIFY(reread.loadFromXml(&doc));
    QCOMPARE(reread.historyXml(), after);

    QTRY_VERIFY_WITH_TIMEOUT(seen, 10000);
    if (typing) {
        QVERIFY(finishedByKey);
        QCOMPARE(screen->programs->at(2)->Name, typed);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->recordUnderWay(), 10000);
    QCoreApplication::processEvents();
    // The Send changed nothing the history holds: no step of its own.
    QCOMPARE(history->index(), index + 1 + (typing ? 1 : 0));
    QCOMPARE(history->settled, screen->historyXml());
    if (typing) {
        m_w->actionUndo->trigger();
        QCOMPARE(screen->historyXml(), after);
        QVERIFY(screen->programs->at(2)->Name != typed);
    }
    m_w->actionUndo->trigger();
    QCOMPARE(history->index(), index);
    QCOMPARE(screen->historyXml(), before);
    m_w->actionRedo->trigger();
    QCOMPARE(screen->historyXml(), after);
}

namespace {

// down/'s files by name, each with the MD5 of its bytes.
QMap<QString, QByteArray> downFiles()
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo &fi : QDir(QStringLiteral("down")).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadOnly))
            out.insert(fi.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    }
    return out;
}

} // namespace

void tst_InputDuringWork::inputDuringTheSendsExport_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("nothing") << "";
    QTest::newRow("a second Send") << "send";
    QTest::newRow("the program deleted") << "delete";
    QTest::newRow("the window closed") << "close";
    QTest::newRow("typing in the program's name") << "type";
    QTest::newRow("undo") << "undo";
}

// A Send of a project of many programs exports them a few at a time between the window's events:
// a timer fires while the export runs. What the operator does meanwhile cannot change the
// programs under it: a second Send is refused with a word, deleting and closing are refused, the
// programs' pages take no input. The export leaves the same files, by name and bytes, as the
// export in one call that the command line runs, and the send goes on to the sign.
void tst_InputDuringWork::inputDuringTheSendsExport()
{
    QFETCH(QString, input);
    CLedScreen *screen = gScreenList->last();
    // Regions whose export does not change with the time of day: a count's value moves with the
    // clock, and the export in one call below comes a while after the Send's.
    for (int i = 0; i < 3 * DownExportRun::ChunkPrograms; ++i) {
        m_w->addProgram();
        m_w->AddNewItem(i % 3 == 0 ? LED_Type_Text : i % 3 == 1 ? LED_Type_Temp : LED_Type_Clock);
        QCoreApplication::processEvents();
    }
    const int programs = screen->programs->size();
    QVERIFY(programs > 3 * DownExportRun::ChunkPrograms);
    QTreeWidgetItem *shown = m_w->ui->twProgram->topLevelItem(0)->child(1);
    m_w->ui->twProgram->setCurrentItem(shown);
    const QString name = screen->programs->at(1)->Name;
    // A few programs a turn of the event loop.
    const int sliceMs = gWaitTimes.exportSliceMs;
    gWaitTimes.exportSliceMs = 0;
    const auto restore = qScopeGuard([sliceMs] { gWaitTimes.exportSliceMs = sliceMs; });

    int turns = 0;
    bool pagesOff = false;
    bool closed = true;
    bool deleteOff = false;
    bool undoOff = false;
    int messagesBefore = -1;
    // What a plain save writes of the project at the first turn of the Send's save and export,
    // before the input: the project is recorded then, and nothing may change it until the export is
    // over, so the Send's file, made at its next turn, holds the same bytes.
    QString plainPath = QStringLiteral("plain.led");
    bool plainSaved = false;
    // The project's node with its programs' placeholders, built by the record, is not built again
    // for the file's bytes nor during the export.
    int skeletonsAtRecord = -1;
    int skeletonsAfter = -1;
    QTimer probe;
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (!m_w->sendExportUnderWay())
            return;
        skeletonsAfter = projectSkeletonCount();
        if (turns++ > 0)
            return;
        skeletonsAtRecord = skeletonsAfter;
        pagesOff = !m_w->ui->pageProgramEdit->isEnabled();
        undoOff = !m_w->actionUndo->isEnabled();
        plainSaved = screen->saveProject(plainPath);
        messagesBefore = messages.size();
        if (input == QLatin1String("send")) {
            m_w->ui->actionSend->trigger();
            QVERIFY(QMetaObject::invokeMethod(m_w, "on_actionSend_triggered"));
        } else if (input == QLatin1String("delete")) {
            // The action is off; called all the same, or by the Delete key on the tree, it is
            // refused with the busy word while the export runs.
            deleteOff = !m_w->ui->actionDelete->isEnabled();
            m_w->ui->actionDelete->trigger();
            m_w->ui->twProgram->setFocus();
            QTest::keyClick(m_w->ui->twProgram, Qt::Key_Delete);
            QTest::keyClick(m_w, Qt::Key_Delete);
        } else if (input == QLatin1String("close")) {
            closed = m_w->close();
        } else if (input == QLatin1String("type")) {
            QTest::keyClicks(m_w->ui->ledtProgram_name, QStringLiteral("Typed"));
            QTest::keyClick(m_w->ui->ledtProgram_name, Qt::Key_Return);
        } else if (input == QLatin1String("undo")) {
            m_w->actionUndo->trigger();
            QTest::keyClick(m_w, Qt::Key_Z, Qt::ControlModifier);
        }
    });
    probe.start();
    runOperation(QStringLiteral("send"), [] {});
    probe.stop();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(turns > 1, qPrintable(QString::number(turns)));
    QVERIFY(skeletonsAtRecord > 0);
    QCOMPARE(skeletonsAfter, skeletonsAtRecord);
    QVERIFY(pagesOff);
    QVERIFY(!m_w->sendExportUnderWay());
    QVERIFY(m_w->ui->pageProgramEdit->isEnabled());
    QCOMPARE(screen->programs->size(), programs);
    QCOMPARE(screen->programs->at(1)->Name, name);
    QCOMPARE(gScreenList->size(), 1);
    QVERIFY(undoOff);
    // The Send's file, written off the window's thread, is what the plain save wrote.
    QVERIFY(plainSaved);
    waitForProjectWrites();
    {
        QFile plain(plainPath), sentFile(QStringLiteral("work/") + screen->ID + QStringLiteral(".led"));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QVERIFY(sentFile.open(QIODevice::ReadOnly));
        QCOMPARE(sentFile.readAll(), plain.readAll());
    }
    // Nor did anything change the project after its file was made: it reads as that file.
    CFreeNode doc(QStringLiteral("Node"));
    QVERIFY(doc.loadFile(plainPath));
    CLedScreen reread(nullptr, 8, 8);
    QVERIFY(reread.loadFromXml(&doc));
    QCOMPARE(screen->historyXml(), reread.historyXml());
    if (input == QLatin1String("send") || input == QLatin1String("delete")) {
        // Refused with the busy word; the one Send went on to its end.
        QVERIFY(messages.size() > messagesBefore);
        QCOMPARE(messages.at(messagesBefore).text, QStringLiteral("BusyNow!"));
    }
    if (input == QLatin1String("delete")) {
        QVERIFY(deleteOff);
    } else if (input == QLatin1String("close")) {
        QVERIFY(!closed);
        QVERIFY(m_w->isVisible());
    }

    const QMap<QString, QByteArray> sent = downFiles();
    QDir down(QStringLiteral("down"));
    for (const QString &file : sent.keys())
        QVERIFY(down.remove(file));
    const QString list = screen->formatForDownLoad();
    QVERIFY(!list.isEmpty());
    QVERIFY(sent.contains(list));
    QCOMPARE(sent, downFiles());

}


void tst_InputDuringWork::sendsTurnsLeaveTimersTheirTurn()
{
    CLedScreen *screen = gScreenList->last();
    for (int i = 0; i < 6 * DownExportRun::ChunkPrograms; ++i) {
        m_w->addProgram();
        m_w->AddNewItem(LED_Type_Clock);
        QCoreApplication::processEvents();
    }
    const int programs = screen->programs->size();
    // Each turn of the export works for 1 ms at least, as long as the timer's interval below,
    // which is therefore due at the end of every turn.
    const int sliceMs = gWaitTimes.exportSliceMs;
    gWaitTimes.exportSliceMs = 1;
    const auto restore = qScopeGuard([sliceMs] { gWaitTimes.exportSliceMs = sliceMs; });

    // A timer of the window's (a clock's tick, the cursor's blink), due at the end of every turn
    // of the Send's export, has its tick before the next turn. The Send runs in an event loop of
    // its own as in the application (a test's waits give timers their turn after every pass,
    // which the application's loop does not).
    const int turnsBefore = m_w->sendExportTurns();
    m_ctl->answers["plinfo"].silent = true;
    answers << 0;
    m_w->ui->actionSend->trigger();
    QVERIFY(CBusyState::running(BusyWork::Send));
    const int mostBetweenTicks = turnsBetweenTicks([this] { return m_w->sendExportTurns(); },
                                                   [] { return !CBusyState::busy(); }).most;
    QVERIFY(!CBusyState::busy());
    const int turns = m_w->sendExportTurns() - turnsBefore;
    QVERIFY2(turns > 2, qPrintable(QString::number(turns)));
    QVERIFY(programs > DownExportRun::ChunkPrograms);
    QVERIFY2(mostBetweenTicks == 1, qPrintable(QStringLiteral("%1 turns between two ticks").arg(mostBetweenTicks)));
    QCOMPARE(m_progressBoxes, 1);
}

QTEST_MAIN(tst_InputDuringWork)
#include "tst_inputduringwork.moc"
