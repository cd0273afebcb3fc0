// The operator's input while an operation of the main window waits for its signs: the window stays
// usable, and what the operator does meanwhile keeps its meaning. A fake controller on loopback is
// slow to answer, so the operation is still under way when the input comes; the input is clicks and
// keys on the real window.

#include "projectfixture.h"

#include "busyguard.h"
#include "cledcanvasview.h"
#include "cdlgprogress.h"
#include "cfakecontroller.h"
#include "cledlinkdevice.h"
#include "devicetreehelpers.h"
#include "projecthistory.h"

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

QTEST_MAIN(tst_InputDuringWork)
#include "tst_inputduringwork.moc"
