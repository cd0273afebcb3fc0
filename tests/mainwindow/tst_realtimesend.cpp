// Sending real-time tasks from the page end to end: two fake controllers on loopback addresses
// receive the commands the send buttons make, answer or stay silent, and the window reports each
// device's reply in one box.

#include "projectfixture.h"
#include "loopturn.h"

#include "cfakecontroller.h"
#include "cledrealtime.h"
#include "promptbox.h"

class tst_RealTimeSend : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sendAll_data();
    void sendAll();
    void sendCurrent();
    void refusedBeforeSending_data();
    void refusedBeforeSending();

private:
    CLED_device *addDevice(const QByteArray &id, const QByteArray &name, const char *addr, bool selected);
    // Two programs, the real-time region in the second, with three rectangles, two resources and
    // three tasks: a full one, a clearing one and one keeping its rectangle's place.
    void buildRegion();
    CLedRealTimeFreshWidget *widget() const
    {
        CLedRegion *region = curRegion();
        return region ? qobject_cast<CLedRealTimeFreshWidget *>(region->itemWidget) : nullptr;
    }
    QStringList boxLines() const { return m_boxes.isEmpty() ? QStringList() : m_boxes.last().split('\n', Qt::SkipEmptyParts); }

    CFakeController *m_hall = nullptr;  // 127.0.0.1
    CFakeController *m_dock = nullptr;  // 127.0.0.2, same port
    MainWindow *m_w = nullptr;
    QStringList m_boxes;
};

void tst_RealTimeSend::initTestCase()
{
    setUpSuite();
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    m_hall = new CFakeController;
    m_dock = new CFakeController;
    QVERIFY(m_hall->start(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QVERIFY(m_dock->start(QHostAddress(QStringLiteral("127.0.0.2")), m_hall->port()));
    // Sending real-time tasks needs no file server.
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->strCurIP = QStringLiteral("127.0.0.1");
    gDMCenter->iDevListenPort = 0;
    gDMCenter->iDevSendPort = m_hall->port();
    QCOMPARE(gDMCenter->startNetwork(), ushort(0));
}

void tst_RealTimeSend::cleanupTestCase()
{
    tearDownSuite();
    delete m_hall;
    delete m_dock;
}

void tst_RealTimeSend::init()
{
    setUpCase();
    installHooks();
    m_boxes.clear();
    gPromptInformation = [this](QWidget *, const QString &, const QString &text) { m_boxes << text; };
    for (CFakeController *c : {m_hall, m_dock}) {
        c->received.clear();
        c->answers.clear();
    }
    m_w = makeWindow();
    buildRegion();
    addDevice("0A0B0C0D0E0F", "Hall", "127.0.0.1", true);
    addDevice("0A0B0C0D0E10", "Dock", "127.0.0.2", true);
    addDevice("0A0B0C0D0E11", "Idle", "127.0.0.2", false);
}

void tst_RealTimeSend::cleanup()
{
    delete m_w;
    m_w = nullptr;
    runDeferredDeletes();
    // Late replies of this case must not answer the next case's serials.
    QTest::qWait(20);
    clearDeviceList();
}

CLED_device *tst_RealTimeSend::addDevice(const QByteArray &id, const QByteArray &name, const char *addr, bool selected)
{
    return addListedDevice(id, name, addr, selected);
}

void tst_RealTimeSend::buildRegion()
{
    m_w->openProject(QString());
    gScreenList->last()->setScreenSize(256, 128);
    m_w->addProgram();
    m_w->addProgram();
    m_w->AddNewItem(LED_Type_RealTimeFresh);
    CLedRealTimeFreshWidget *rt = widget();
    QVERIFY(rt);
    QCOMPARE(curScreen()->programs->indexOf(curProgram()), 1);
    rt->addRect(new QRect(10, 20, 64, 32));
    rt->addRect(new QRect(0, 0, 8, 8));
    rt->addRect(new QRect(100, 50, 20, 10));
    rt->addResource(QFont(QStringLiteral("Tahoma"), 12), Qt::red, QStringLiteral("AB"));
    rt->addResource(QFont(QStringLiteral("Tahoma"), 12), Qt::green, QStringLiteral("CD"));
    auto *full = new CLedRealTimeTask;
    full->IsPart = true;
    full->PartText = QStringLiteral("BA");
    full->setAlign(false, 1, 1);
    full->PlayTime = 15;
    auto *clear = new CLedRealTimeTask;
    clear->RectId = 1;
    clear->ResId = 1;
    clear->IsClear = true;
    clear->PartText = QStringLiteral("ignored");
    clear->PlayTime = 9;
    auto *keep = new CLedRealTimeTask;
    keep->RectId = 2;
    keep->ResId = 1;
    keep->IsRectReset = false;
    keep->IsPart = true; // with an empty part text: no text member
    rt->RTTaskList << full << clear << keep;
    QTreeWidgetItem *program = m_w->ui->twProgram->topLevelItem(0)->child(1);
    m_w->ui->twProgram->setCurrentItem(program);
    m_w->ui->twProgram->setCurrentItem(program->child(0));
    QCOMPARE(m_w->ui->listWidgetRTTask->count(), 3);
}

void tst_RealTimeSend::sendAll_data()
{
    QTest::addColumn<bool>("dockSilent");
    QTest::newRow("both answer") << false;
    QTest::newRow("one device times out") << true;
}

void tst_RealTimeSend::sendAll()
{
    QFETCH(bool, dockSilent);
    m_dock->answers["rtfresh"].silent = dockSilent;
    // Both answering: a deadline of a minute, which tells their answers from a time-out on any
    // machine. One silent: a deadline the other's answer still beats by far.
    const int shortened = gWaitTimes.commandReplyWaitMs;
    gWaitTimes.commandReplyWaitMs = dockSilent ? 3000 : 60000;
    const auto restore = qScopeGuard([shortened] { gWaitTimes.commandReplyWaitMs = shortened; });
    const quint16 before = gDMCenter->iSno;
    QElapsedTimer clock;
    clock.start();
    const LoopTurnWatch turn;
    m_w->ui->btnSendAll_rt->click();
    // Nothing waits inside the click: the summary follows from the event loop.
    QVERIFY(!turn.turned());
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, gWaitTimes.commandReplyWaitMs + 30000);
    const qint64 waited = clock.elapsed();

    const QByteArray expected =
        R"({"cmd":{"rtfresh":{"pid":1,"freshItem":[)"
        R"({"text":"BA","time":15,"rid":0,"x":10,"y":20,"w":64,"h":32,"cid":0,"align":17},)"
        R"({"rid":1,"clear":1},)"
        R"({"time":0,"rid":2,"cid":1}]}}})";
    QTRY_COMPARE_WITH_TIMEOUT(m_hall->received.size(), 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dock->received.size(), 1, 3000);
    QCOMPARE(m_hall->received[0].payload, expected);
    QCOMPARE(m_dock->received[0].payload, expected);
    // One command per selected device, each with its own serial, in device-id order.
    QCOMPARE(int(m_hall->received[0].serial), int(quint16(before + 1)));
    QCOMPARE(int(m_dock->received[0].serial), int(quint16(before + 2)));
    QCOMPARE(m_hall->received[0].from, m_dock->received[0].from);

    QCOMPARE(m_boxes.size(), 1);
    const QString status = dockSilent ? QStringLiteral("TimeOut") : QStringLiteral("Succ");
    QCOMPARE(boxLines(), (QStringList{m_w->ui->actionRTFresh->text(), "Hall:Succ", "Dock:" + status}));
    if (dockSilent)
        QVERIFY2(waited >= gWaitTimes.commandReplyWaitMs, qPrintable(QString::number(waited)));
    else
        QVERIFY2(waited < gWaitTimes.commandReplyWaitMs / 2, qPrintable(QString::number(waited)));
    // Sending changes nothing of the region.
    QCOMPARE(widget()->RTTaskList.size(), 3);
    QCOMPARE(*widget()->rectAt(2), QRect(100, 50, 20, 10));
}

void tst_RealTimeSend::sendCurrent()
{
    // The current task alone: its rectangle's place always, no clear, part or alignment members.
    m_w->ui->listWidgetRTTask->setCurrentRow(2);
    widget()->taskAt(2)->PlayTime = 7;
    m_w->ui->btnSend_rt->click();
    const QByteArray expected = R"({"cmd":{"rtfresh":{"time":7,"pid":1,"rid":2,"x":100,"y":50,"w":20,"h":10,"cid":1}}})";
    QTRY_COMPARE_WITH_TIMEOUT(m_hall->received.size(), 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dock->received.size(), 1, 3000);
    QCOMPARE(m_hall->received[0].payload, expected);
    QCOMPARE(m_dock->received[0].payload, expected);
    QVERIFY(m_hall->received[0].serial != m_dock->received[0].serial);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 5000);
    QCOMPARE(boxLines(), (QStringList{m_w->ui->actionRTFresh->text(), "Hall:Succ", "Dock:Succ"}));

    // No current task: nothing is sent and nothing shown.
    m_w->ui->listWidgetRTTask->setCurrentRow(-1);
    m_w->ui->btnSend_rt->click();
    QVERIFY(m_hall->waitForSentinel());
    QCOMPARE(m_hall->received.size(), 1);
    QCOMPARE(m_boxes.size(), 1);
}

void tst_RealTimeSend::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("message");
    QTest::newRow("send all: rectangle gone") << "rect 9" << true << "RTTaskInvalid!";
    QTest::newRow("send: rectangle gone") << "rect 9" << false << "RTTaskInvalid!";
    QTest::newRow("send all: resource gone") << "res 5" << true << "RTTaskInvalid!";
    QTest::newRow("send all: id beyond a byte") << "rect 300" << true << "RTIdTooLarge!";
    QTest::newRow("send: id beyond a byte") << "res 256" << false << "RTIdTooLarge!";
    QTest::newRow("send all: negative id") << "res -1" << true << "RTIdTooLarge!";
    QTest::newRow("send: negative play time") << "time -5" << false << "RTTaskInvalid!";
    QTest::newRow("no device selected") << "no device" << true << "PleaseChooseDevice!";
}

void tst_RealTimeSend::refusedBeforeSending()
{
    QFETCH(QString, fault);
    QFETCH(bool, all);
    QFETCH(QString, message);
    // Tasks as a project file may hold them: the page never makes them.
    CLedRealTimeTask *task = widget()->taskAt(0);
    const QStringList parts = fault.split(' ');
    if (parts[0] == QLatin1String("rect"))
        task->RectId = parts[1].toInt();
    else if (parts[0] == QLatin1String("res"))
        task->ResId = parts[1].toInt();
    else if (parts[0] == QLatin1String("time"))
        task->PlayTime = parts[1].toInt();
    else
        for (CLED_device *d : qAsConst(*gDeviceMap))
            d->bSelected = false;
    m_w->ui->listWidgetRTTask->setCurrentRow(0);
    (all ? m_w->ui->btnSendAll_rt : m_w->ui->btnSend_rt)->click();
    const QStringList shown = m_boxes + [this] {
        QStringList out;
        for (const Shown &s : messages)
            out << s.text;
        return out;
    }();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(message), qPrintable(shown[0]));
    QVERIFY(m_hall->waitForSentinel());
    QVERIFY(m_dock->waitForSentinel());
    QVERIFY(m_hall->received.isEmpty());
    QVERIFY(m_dock->received.isEmpty());
}

QTEST_MAIN(tst_RealTimeSend)
#include "tst_realtimesend.moc"
