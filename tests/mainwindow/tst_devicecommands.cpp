// The device commands of the main window end to end: two fake controllers on loopback addresses
// receive what the actions send, answer, refuse or stay silent, and the window reports each
// device's reply in one box; the DHCP action behind its access code; the actions not offered.

#include "projectfixture.h"

#include "loopturn.h"

#include "cdhcpsvr.h"
#include "cdlgcheck.h"
#include "cfakecontroller.h"
#include "dsetting.h"
#include "dsettingform.h"
#include "ctransdevice.h"
#include "promptbox.h"

#include <QUdpSocket>

class tst_DeviceCommands : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void commandsToTwoDevices_data();
    void commandsToTwoDevices();
    void timeSyncTakesTheTimeForEachDevice();
    void rebootWaitsForNothing();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void dhcpBehindItsAccessCode();
    void notOffered_data();
    void notOffered();
    void settingsDialogEntries_data();
    void settingsDialogEntries();
    void screenshots();

private:
    CLED_device *addDevice(const QByteArray &id, const QByteArray &name, const char *addr, bool selected);
    QAction *action(const QString &name) const { return m_w->findChild<QAction *>(name); }
    QStringList boxLines() const
    {
        return m_boxes.isEmpty() ? QStringList() : m_boxes.last().text.split('\n', Qt::SkipEmptyParts);
    }
    // Every frame sent before this call has reached both controllers.
    void settle()
    {
        QVERIFY(m_hall->waitForSentinel());
        QVERIFY(m_dock->waitForSentinel());
    }

    CFakeController *m_hall = nullptr;  // 127.0.0.1
    CFakeController *m_dock = nullptr;  // 127.0.0.2, same port
    CFakeController *m_svrPort = nullptr; // the controllers' second port, on 127.0.0.1
    MainWindow *m_w = nullptr;
    QList<Shown> m_boxes;
    quint16 m_savedSvrPort = 0;
};

void tst_DeviceCommands::initTestCase()
{
    setUpSuite();
    gWaitTimes.dhcpStartSettleMs = 0;
    m_hall = new CFakeController;
    m_dock = new CFakeController;
    m_svrPort = new CFakeController;
    QVERIFY(m_hall->start(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QVERIFY(m_dock->start(QHostAddress(QStringLiteral("127.0.0.2")), m_hall->port()));
    QVERIFY(m_svrPort->start(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    m_savedSvrPort = DevSvrPort;
    DevSvrPort = m_svrPort->port();
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->strCurIP = QStringLiteral("127.0.0.1");
    gDMCenter->iDevListenPort = 0;
    gDMCenter->iDevSendPort = m_hall->port();
    QCOMPARE(gDMCenter->startNetwork(), ushort(0));
}

void tst_DeviceCommands::cleanupTestCase()
{
    DevSvrPort = m_savedSvrPort;
    tearDownSuite();
    delete m_hall;
    delete m_dock;
    delete m_svrPort;
}

void tst_DeviceCommands::init()
{
    setUpCase();
    installHooks();
    m_boxes.clear();
    gPromptInformation = [this](QWidget *, const QString &title, const QString &text) { m_boxes << Shown{title, text}; };
    for (CFakeController *c : {m_hall, m_dock, m_svrPort}) {
        c->received.clear();
        c->answers.clear();
    }
    m_w = makeWindow();
    addDevice("0A0B0C0D0E0F", "Hall", "127.0.0.1", true);
    addDevice("0A0B0C0D0E10", "Dock", "127.0.0.2", true);
    // Current before every command: a device that is not selected.
    gDMCenter->setCurDevice(addDevice("0A0B0C0D0E11", "Idle", "127.0.0.2", false));
}

void tst_DeviceCommands::cleanup()
{
    delete m_w;
    m_w = nullptr;
    runDeferredDeletes();
    resetPromptHooks();
    MainWindow::currentTime = [] { return QDateTime::currentDateTime(); };
    // Late replies of this case must not answer the next case's serials.
    settle();
    gDMCenter->selectDefaultDevice();
    clearDeviceList();
}

CLED_device *tst_DeviceCommands::addDevice(const QByteArray &id, const QByteArray &name, const char *addr, bool selected)
{
    CLED_device *d = addListedDevice(id, name, addr, selected);
    // A stored schedule: off at 22:00, on at 06:30.
    d->param.baPower = QByteArray("\x02\x16\x00\x00\x06\x1e\x01", 7);
    return d;
}

void tst_DeviceCommands::commandsToTwoDevices_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("dockAnswer"); // "silent", or the reply's code text
    QTest::addColumn<QString>("dockStatus");
    QTest::addColumn<bool>("power");        // waits as the screen switch does
    const QByteArray del = R"({"cmd":{"del":[0]}})";
    const QByteArray off = R"({"cmd":{"pltmr":[0,0]}})";
    const QByteArray on = R"({"cmd":{"pltmr":[0,1]}})";
    QTest::newRow("clear screen") << "actionClearScreen" << QByteArray("del") << del << QByteArray("ok") << "Succ" << false;
    QTest::newRow("clear screen, one silent") << "actionClearScreen" << QByteArray("del") << del << QByteArray("silent")
                                              << "TimeOut" << false;
    QTest::newRow("screen off") << "actionCloseDevice" << QByteArray("pltmr") << off << QByteArray("ok") << "Succ" << true;
    QTest::newRow("screen off, one refuses") << "actionCloseDevice" << QByteArray("pltmr") << off << QByteArray("error")
                                             << "Fail" << true;
    QTest::newRow("screen on, one silent") << "actionOpenDevice" << QByteArray("pltmr") << on << QByteArray("silent")
                                           << "TimeOut" << true;
}

void tst_DeviceCommands::commandsToTwoDevices()
{
    QFETCH(QString, actionName);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, dockAnswer);
    QFETCH(QString, dockStatus);
    QFETCH(bool, power);
    // The answers come within a few turns. A row where both answer waits a minute at most, which
    // tells their answers from a time-out on any machine; a row with a silent device waits out a
    // deadline the other device's answer still beats by far.
    const bool silent = dockAnswer == "silent";
    int &deadline = power ? gWaitTimes.powerReplyWaitMs : gWaitTimes.commandReplyWaitMs;
    const int shortened = deadline;
    deadline = silent ? 3000 : 60000;
    const auto restore = qScopeGuard([&deadline, shortened] { deadline = shortened; });
    const int waitMs = deadline;
    if (silent)
        m_dock->answers[command].silent = true;
    else
        m_dock->answers[command].code = dockAnswer;
    const quint16 before = gDMCenter->iSno;
    QElapsedTimer clock;
    clock.start();
    const LoopTurnWatch turn;
    action(actionName)->trigger();
    // Nothing waits inside the action: the summary follows from the event loop.
    QVERIFY(!turn.turned());
    QVERIFY(m_boxes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, waitMs + 30000);
    const qint64 waited = clock.elapsed();
    settle();

    QCOMPARE(m_hall->received.size(), 1);
    QCOMPARE(m_dock->received.size(), 1);
    QCOMPARE(m_hall->received[0].payload, payload);
    QCOMPARE(m_dock->received[0].payload, payload);
    // One frame per selected device, each with its own serial, in device-id order; the idle one
    // gets nothing.
    QCOMPARE(int(m_hall->received[0].serial), int(quint16(before + 1)));
    QCOMPARE(int(m_dock->received[0].serial), int(quint16(before + 2)));

    const QString title = command == "del" ? m_w->ui->actionClearScreen->text() : m_w->ui->btnSetPower->text();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].title, gSetting.Prompt);
    QCOMPARE(boxLines(), (QStringList{title, "Hall:Succ", "Dock:" + dockStatus}));
    if (dockStatus == QLatin1String("TimeOut"))
        QVERIFY2(waited >= waitMs, qPrintable(QString::number(waited)));
    else
        QVERIFY2(waited < waitMs / 2, qPrintable(QString::number(waited)));

    // The device the operator had current is current again.
    QCOMPARE(gDMCenter->p_curDevice->baName, QByteArray("Idle"));
    if (command == "pltmr") {
        // The switch replaced the stored schedule of the selected devices only.
        QCOMPARE(findDevice("0A0B0C0D0E0F")->param.baPower, payload.contains("[0,0]") ? QByteArray(2, '\0')
                                                                                       : QByteArray("\x00\x01", 2));
        QCOMPARE(findDevice("0A0B0C0D0E11")->param.baPower.size(), 7);
    }
}

void tst_DeviceCommands::timeSyncTakesTheTimeForEachDevice()
{
    QDateTime next(QDate(2026, 1, 2), QTime(3, 4, 5));
    MainWindow::currentTime = [&next] {
        const QDateTime now = next;
        next = next.addSecs(7);
        return now;
    };
    m_w->ui->actionTiming->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 5000);
    settle();
    QCOMPARE(m_hall->received.size(), 1);
    QCOMPARE(m_dock->received.size(), 1);
    QCOMPARE(m_hall->received[0].payload, QByteArray(R"({"cmd":{"time":[2026,1,2,3,4,5]}})"));
    QCOMPARE(m_dock->received[0].payload, QByteArray(R"({"cmd":{"time":[2026,1,2,3,4,12]}})"));
    QCOMPARE(boxLines(), (QStringList{m_w->ui->actionTiming->text(), "Hall:Succ", "Dock:Succ"}));
    QCOMPARE(gDMCenter->p_curDevice->baName, QByteArray("Idle"));
}

void tst_DeviceCommands::rebootWaitsForNothing()
{
    // A server device among the selected ones is rebooted all the same.
    findDevice("0A0B0C0D0E10")->baNetType = "SERVER,";
    m_hall->answers["reboot"].silent = true;
    m_dock->answers["reboot"].silent = true;
    const LoopTurnWatch turn;
    m_w->ui->actionReboot->trigger();
    // Nothing is awaited: the action returns without running the event loop.
    QVERIFY(!turn.turned());
    settle();
    QVERIFY(m_svrPort->waitForSentinel());
    const QByteArray reboot = R"({"cmd":{"reboot":0}})";
    QCOMPARE(m_hall->received.size(), 1);
    QCOMPARE(m_dock->received.size(), 1);
    QCOMPARE(m_hall->received[0].payload, reboot);
    QCOMPARE(m_dock->received[0].payload, reboot);
    // Also to the second port (here only the one on 127.0.0.1 listens there).
    QCOMPARE(m_svrPort->received.size(), 1);
    QCOMPARE(m_svrPort->received[0].serial, m_hall->received[0].serial);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(gDMCenter->p_curDevice->baName, QByteArray("Idle"));
}

void tst_DeviceCommands::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // empty: the command goes out
    for (const char *name : {"actionClearScreen", "actionTiming", "actionCloseDevice", "actionOpenDevice", "actionReboot"}) {
        QTest::newRow(qPrintable(QString::fromLatin1(name) + " without a selection"))
            << name << "none" << "PleaseChooseDevice!";
        QTest::newRow(qPrintable(QString::fromLatin1(name) + " with a server device"))
            << name << "server" << (QByteArray(name) == "actionReboot" ? "" : "HasSelectedSvrDev!");
    }
}

void tst_DeviceCommands::refusedBeforeSending()
{
    QFETCH(QString, actionName);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    for (CLED_device *d : qAsConst(*gDeviceMap)) {
        if (fault == QLatin1String("none"))
            d->bSelected = false;
        else
            d->baNetType = "SERVER,";
    }
    action(actionName)->trigger();
    settle();
    if (message.isEmpty()) {
        QCOMPARE(m_hall->received.size(), 1);
        return;
    }
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, message);
    QVERIFY(m_hall->received.isEmpty());
    QVERIFY(m_dock->received.isEmpty());
    QCOMPARE(findDevice("0A0B0C0D0E0F")->param.baPower.size(), 7);
}

void tst_DeviceCommands::dhcpBehindItsAccessCode()
{
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress(QHostAddress::LocalHost), 0));
    CTransDevice *transport = gDMCenter->p_transDevice;
    QVERIFY(transport);
    transport->iDhcpClientPort = client.localPort();
    transport->dhcpReplyAddr = QHostAddress(QHostAddress::LocalHost);
    gDMCenter->strDhcpCode = QStringLiteral("4455");
    // The operator types these codes one after the other into the prompt, pressing OK after
    // each, and gives up (Cancel) when none is left.
    QStringList typing;
    int prompts = 0;
    gPromptDialog = [&](QDialog *dialog) -> int {
        auto *check = qobject_cast<CDlgCheck *>(dialog);
        if (!check)
            return QDialog::Rejected;
        ++prompts;
        while (!typing.isEmpty() && !check->bAccepted) {
            check->ledtPassword->setText(typing.takeFirst());
            check->btnOK->click();
        }
        return QDialog::Rejected;
    };

    // A wrong code, then Cancel: nothing starts, nothing is said.
    typing = QStringList{"wrong"};
    m_w->ui->actionDhcp->trigger();
    QCOMPARE(prompts, 1);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!m_w->bDhcpStarted);

    // The code compares exactly: with a space or in another case it is refused. Right, but the
    // port is taken: the failure is reported and may be tried again.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));
    transport->iDhcpServerPort = holder.localPort();
    typing = QStringList{" 4455", "4455 ", "4455"};
    m_w->ui->actionDhcp->trigger();
    QCOMPARE(prompts, 2);
    QVERIFY(typing.isEmpty());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QStringLiteral("DHCPFailed!"));
    QVERIFY(!m_w->bDhcpStarted);

    transport->iDhcpServerPort = 0;
    typing = QStringList{"4455"};
    m_w->ui->actionDhcp->trigger();
    QVERIFY(typing.isEmpty());
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes[1].text, QStringLiteral("DHCPStarted!"));
    QVERIFY(m_w->bDhcpStarted);

    // The server answers on the address in use.
    QVERIFY(p_dhcpSvr);
    QByteArray discover(300, '\0');
    discover[0] = 1;
    discover[236] = char(99);
    discover[237] = char(130);
    discover[238] = char(83);
    discover[239] = char(99);
    discover.replace(240, 4, QByteArray("\x35\x01\x01\xff", 4));
    client.writeDatagram(discover, QHostAddress::LocalHost, p_dhcpSvr->localPort());
    QVERIFY(QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }, 5000));
    QByteArray offer(int(client.pendingDatagramSize()), '\0');
    client.readDatagram(offer.data(), offer.size());
    QCOMPARE(offer.mid(16, 4), QByteArray("\x7f\x00\x00\xfe", 4));
    QCOMPARE(offer.mid(243, 6), QByteArray("\x36\x04\x7f\x00\x00\x01", 6));

    // Once started, the action only says so, without asking.
    m_w->ui->actionDhcp->trigger();
    QCOMPARE(prompts, 3);
    QCOMPARE(m_boxes.size(), 3);
    QCOMPARE(m_boxes[2].text, QStringLiteral("DHCPStarted!"));
    p_dhcpSvr->stopWork();
}

void tst_DeviceCommands::notOffered_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("message");
    QTest::newRow("send one") << "actionSendOne" << "NoOpenFeature!";
    QTest::newRow("send all") << "actionSendAll" << "NoOpenFeature!";
    QTest::newRow("commands to all") << "actionComandAll" << "NoOpenFeature!";
    QTest::newRow("device network settings") << "actionSetNet_device" << "";
}

void tst_DeviceCommands::notOffered()
{
    QFETCH(QString, actionName);
    QFETCH(QString, message);
    action(actionName)->trigger();
    settle();
    QVERIFY(m_hall->received.isEmpty());
    QVERIFY(messages.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(m_boxes.isEmpty());
        return;
    }
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].title, gSetting.Prompt);
    QCOMPARE(m_boxes[0].text, message);
}

void tst_DeviceCommands::settingsDialogEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("selection");
    QTest::newRow("device page from the menu") << "actionDeviceSet" << 0 << true;
    QTest::newRow("device page from its button") << "btnSetDeviceParam" << 0 << true;
    QTest::newRow("device page without a selection") << "actionDeviceSet" << 0 << false;
    QTest::newRow("power page from the menu") << "actionSetPower" << 1 << true;
    QTest::newRow("power page from its button") << "btnSetPower" << 1 << true;
    QTest::newRow("brightness page from the menu") << "actionSetLight" << 2 << true;
    QTest::newRow("brightness page from its button") << "btnSetLight" << 2 << true;
}

void tst_DeviceCommands::settingsDialogEntries()
{
    QFETCH(QString, entry);
    QFETCH(int, page);
    QFETCH(bool, selection);
    if (!selection) {
        for (CLED_device *d : qAsConst(*gDeviceMap))
            d->bSelected = false;
    }
    // What the dialog sees while it is open.
    int shownPage = -1;
    bool modal = false;
    QByteArray current;
    auto look = [&] {
        shownPage = gDlgSetting->ui->swSet->currentIndex();
        modal = QApplication::activeModalWidget() == gDlgSetting;
        current = gDMCenter->p_curDevice == &gDefaultDevice ? QByteArray("default") : gDMCenter->p_curDevice->baName;
    };
    if (page == 0) {
        gPromptDialog = [&](QDialog *d) {
            if (d != gDlgSetting)
                return int(QDialog::Rejected);
            look();
            // Handed to the modal run: the operator works in it before the call returns. Shown, it
            // says at once when no sign is chosen (what it says comes before the loop's next turn).
            modal = true;
            d->show();
            LoopTurnWatch turn;
            if (!QTest::qWaitFor([&] { return turn.turned(); }))
                return int(QDialog::Rejected);
            // What the device page may change: the tree shows it once the page is closed.
            findDevice("0A0B0C0D0E10")->baName = "Renamed";
            d->reject();
            return d->result();
        };
    }
    if (QAction *a = action(entry))
        a->trigger();
    else
        m_w->findChild<QAbstractButton *>(entry)->click();
    QVERIFY(gDlgSetting);
    if (page != 0) {
        look();
        QVERIFY(gDlgSetting->isVisible());
        gDlgSetting->hide();
    }
    QCOMPARE(shownPage, page);
    // The device page ran inside the call; the power and brightness pages stay open after it.
    if (page == 0) {
        QVERIFY(modal);
        const QList<QTreeWidgetItem *> renamed =
            m_w->ui->twDevices->findItems(QStringLiteral("Renamed"), Qt::MatchContains | Qt::MatchRecursive, 0);
        QCOMPARE(renamed.size(), 1);
        // The status bar names a sign of the list, never the default record's empty id and
        // address ("LED: :").
        const QString status = m_w->lbStatusInfo->text();
        QVERIFY2(!status.contains(QStringLiteral(": :")) && !status.trimmed().endsWith(QLatin1Char(':')), qPrintable(status));
        if (selection)
            QVERIFY2(status.startsWith(gDMCenter->p_curDevice->nameText() + QStringLiteral(": ")), qPrintable(status));
    }
    QCOMPARE(current, selection ? QByteArray("Hall") : QByteArray("default"));
    if (page == 0 && !selection) {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, QStringLiteral("PleaseChooseDevice!"));
        m_boxes.clear();
    }
    QVERIFY(m_boxes.isEmpty() && messages.isEmpty());
    // The dialog is one for the whole window and follows its language.
    QDialog *first = gDlgSetting;
    m_w->ui->actionSetLight->trigger();
    QCOMPARE(static_cast<QDialog *>(gDlgSetting), first);
    gDlgSetting->hide();
}

void tst_DeviceCommands::screenshots()
{
    const QString artifacts = QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow");
    QDir().mkpath(artifacts);
    const QFont saved = QApplication::font();
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    m_dock->answers["del"].silent = true;
    for (const QString &language : {QStringLiteral("english"), QStringLiteral("chinese")}) {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language
                                       + QStringLiteral(".xml")));
        loadGlobalText();
        gSetting.Prompt = langText(QStringLiteral("Prompt"), QStringLiteral("Prompt"));
        gSetting.OK = langText(QStringLiteral("OK"), QStringLiteral("OK"));
        m_w->loadLanguage();
        // The boxes as the operator sees them: the program's own information box, shown, drawn
        // and closed.
        QStringList shots;
        gPromptInformation = [&](QWidget *parent, const QString &title, const QString &text) {
            m_boxes << Shown{title, text};
            QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
            box.addButton(gSetting.OK, QMessageBox::AcceptRole);
            box.show();
            QTest::qWait(20);
            const QString file = artifacts + QStringLiteral("/devicecommand_") + QString::number(shots.size()) + '_'
                                 + language + QStringLiteral(".png");
            QVERIFY(box.grab().save(file));
            shots << file;
        };
        m_w->ui->actionClearScreen->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(shots.size(), 1, gWaitTimes.commandReplyWaitMs + 3000);
        m_w->ui->actionSendAll->trigger();
        // A DHCP start that fails: its port is taken.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));
        gDMCenter->p_transDevice->iDhcpServerPort = holder.localPort();
        gPromptDialog = [](QDialog *dialog) -> int {
            if (auto *check = qobject_cast<CDlgCheck *>(dialog)) {
                check->ledtPassword->setText(gDMCenter->strDhcpCode);
                check->btnOK->click();
            }
            return QDialog::Rejected;
        };
        m_w->ui->actionDhcp->trigger();
        QCOMPARE(shots.size(), 3);
        for (const QString &file : qAsConst(shots))
            QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
        const QStringList lines = m_boxes[m_boxes.size() - 3].text.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, (QStringList{m_w->ui->actionClearScreen->text(),
                                     "Hall:" + langText(QStringLiteral("Succ"), QString()),
                                     "Dock:" + langText(QStringLiteral("TimeOut"), QString())}));
        // Every text comes from the language file: no key shows through.
        QCOMPARE(m_boxes[m_boxes.size() - 2].text, langText(QStringLiteral("NoOpenFeature"), QString()));
        QCOMPARE(m_boxes.last().text, langText(QStringLiteral("DHCPFailed"), QString()));
        QVERIFY(!m_boxes.last().text.isEmpty());
    }
    gDMCenter->p_transDevice->iDhcpServerPort = 0;
    QApplication::setFont(saved);
}

QTEST_MAIN(tst_DeviceCommands)
#include "tst_devicecommands.moc"
