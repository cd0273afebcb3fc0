#include "projectfixture.h"

#include "waittimes.h"

#include "busyguard.h"
#include "cdlgupdatewait.h"
#include "cdmcenter.h"
#include "cledlinkdevice.h"
#include "clocalnet.h"
#include "ctransdevice.h"
#include "devicetreehelpers.h"
#include "ledframe.h"
#include "netnslab.h"

#include <QPointer>
#include <QUdpSocket>

namespace {

// Presses Find screens and lets the search run to its end: it runs from the window's timers.
bool searchToTheEnd(MainWindow *w)
{
    w->ui->actionSearch->trigger();
    return QTest::qWaitFor([w] { return !w->localSearchRunning() && !w->restartingNetwork(); }, 20000);
}

} // namespace

// The search action of the main window on a network of its own: the test makes three namespaces
// (198.18.2.0/24). The window runs in the first; a bridge in the second joins it to the third;
// one fake controller runs in the second and one in the third, each on the controllers' port. No
// packet leaves these namespaces.
class tst_DeviceSearchNetns : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { setUpCase(); }

    void searchFindsBothAndLosesTheSilentOne();
    void findReturnsAtOnce();
    void goneDuringTheSearchWait_data();
    void goneDuringTheSearchWait();
    void directCableWaitsForAnAddress();
    void sendDuringSearchIsRefused();
    void eventsDuringTheSearchWait_data();
    void eventsDuringTheSearchWait();
    void lateAnswerJoinsTheTree();
    void onlineListFromAPeerChangesNothing();
    void lostInterfaceGivesWayToAUsableOne();

private:
    NetnsLab m_lab;
    QString m_nsA, m_nsB, m_nsC;
    QString m_ifA;
    QProcess *m_door = nullptr;
};

void tst_DeviceSearchNetns::initTestCase()
{
    setUpSuite();
    // The controllers answer from processes of their own: the search gives them half a second.
    gWaitTimes.searchWaitMs = 500;
    installHooks();
    const QString id = QString::number(QCoreApplication::applicationPid());
    const QString why = m_lab.beginThree(QStringLiteral("karvS"), QStringLiteral("198.18.2"), QStringLiteral("s") + id, &m_ifA);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_nsA = m_lab.three(0);
    m_nsB = m_lab.three(1);
    m_nsC = m_lab.three(2);

    QVERIFY2(m_lab.startPeer(m_nsB, {"controller", "--port", "44444", "--id", "NS0001", "--name", "Gate",
                                     "--version", "KV-310:1", "--plinfo", "128,64,1,0"}),
             "the first fake controller did not start");
    m_door = m_lab.startPeer(m_nsC, {"controller", "--port", "44444", "--id", "NS0002", "--name", "Door",
                                     "--plinfo", "64,32,0,1"});
    QVERIFY2(m_door, "the second fake controller did not start");

    // From here on this thread's sockets live in the first namespace.
    QVERIFY(m_lab.enter(m_nsA));
    QTRY_COMPARE_WITH_TIMEOUT(localInterfaces().size(), 1, 10000);
}

void tst_DeviceSearchNetns::cleanupTestCase()
{
    m_lab.tearDown();
    tearDownSuite();
}

void tst_DeviceSearchNetns::searchFindsBothAndLosesTheSilentOne()
{
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->strLocalIP.clear();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = curScreen();
    screen->setScreenSize(128, 64);

    QVERIFY(searchToTheEnd(w.get()));
    // The network came up on the namespace's one interface.
    QCOMPARE(gDMCenter->strCurIP, QStringLiteral("198.18.2.1"));
    QVERIFY(w->lbStatusLink->text().endsWith(gDMCenter->strLocalIP));
    // The result box lists both controllers in id order.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, w->ui->actionSearch->text());
    QCOMPARE(messages[0].text, QStringLiteral("Screens found: 2\nGate:198.18.2.2\nDoor:198.18.2.3\n"));
    QVERIFY(w->isEnabled());
    QTreeWidgetItem *root = w->ui->twDevices->topLevelItem(0);
    QVERIFY(root);
    QCOMPARE(root->childCount(), 2);
    const QImage reachable = QIcon(QLatin1String(IconScreenOnline)).pixmap(16).toImage();
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(root->child(i)->text(1), i == 0 ? QStringLiteral("NS0001") : QStringLiteral("NS0002"));
        QCOMPARE(root->child(i)->icon(0).pixmap(16).toImage(), reachable);
    }
    // Each controller was asked for its screen parameters; the answers fill the records.
    CLED_device *gate = findDevice("NS0001");
    CLED_device *door = findDevice("NS0002");
    QVERIFY(gate && door);
    // (A new record is 128 by 128.)
    QTRY_COMPARE_WITH_TIMEOUT(int(gate->param.y2 - gate->param.y1) + 1, 64, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(int(door->param.y2 - door->param.y1) + 1, 32, 5000);
    QCOMPARE(int(gate->param.x2 - gate->param.x1) + 1, 128);
    QCOMPARE(int(door->param.x2 - door->param.x1) + 1, 64);
    QCOMPARE(int(door->param.iPolarityOE), 1);

    // Ticking both links them to the project; the count follows.
    root->setCheckState(0, Qt::Checked);
    QCOMPARE(w->lbStatusSelected->text(), CountOfSelectedDev + QStringLiteral("2"));
    QCOMPARE(curScreen(), screen);
    CLedLinkDevice *gateLink = screen->linkDevices->value("NS0001");
    QVERIFY(gateLink);
    QVERIFY2(gateLink->sizeMatches, qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(gateLink->Width).arg(gateLink->Height)
                                                   .arg(screen->Width).arg(screen->Height)));
    QVERIFY(!screen->linkDevices->value("NS0002")->sizeMatches);
    w->ui->twDevices->setCurrentItem(root->child(0));
    QCOMPARE(w->ui->lbShowDevice_width->text(), QStringLiteral("128"));
    QCOMPARE(w->ui->lbShowDevice_Type->text(), QStringLiteral("KV-310"));

    // The second controller stops answering: the next search finds only the first.
    m_door->terminate();
    QVERIFY(m_door->waitForFinished(5000));
    messages.clear();
    QVERIFY(searchToTheEnd(w.get()));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QStringLiteral("Screens found: 1\nGate:198.18.2.2\n"));
    root = w->ui->twDevices->topLevelItem(0);
    QCOMPARE(root->childCount(), 1);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("Gate"));
    QVERIFY(!findDevice("NS0002"));
    // The project still links the first device, which is selected again; the lost one is no
    // longer linked.
    QVERIFY(findDevice("NS0001")->bSelected);
    QCOMPARE(root->child(0)->checkState(0), Qt::Checked);
    QVERIFY(screen->linkDevices->value("NS0001")->linked);
    QVERIFY(!screen->linkDevices->value("NS0002")->linked);
    QCOMPARE(w->lbStatusSelected->text(), CountOfSelectedDev + QStringLiteral("1"));
    // The search made a new record, whose size comes with the parameter answer after the search
    // has ended: the link table follows it without the project being chosen again.
    const auto linkRowSize = [&w](const QString &id) {
        QTableWidget *t = w->ui->tableLinkDevice;
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, 4) && t->item(r, 4)->text() == id)
                return t->item(r, 2)->text() + QLatin1Char('x') + t->item(r, 3)->text() + QLatin1Char(' ')
                       + t->item(r, 1)->text();
        }
        return QStringLiteral("no row");
    };
    QTRY_COMPARE_WITH_TIMEOUT(linkRowSize(QStringLiteral("NS0001")),
                              QStringLiteral("128x64 ") + MainWindow::sizeMatchText(true), 5000);
}

// Find screens only starts the search: the press returns before any event is handled (not even a
// timer due at once), and the tree and the result box come from the search's own timer.
void tst_DeviceSearchNetns::findReturnsAtOnce()
{
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->strLocalIP.clear();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->ui->twDevices->clear();
    bool turned = false;
    QTimer::singleShot(0, this, [&turned] { turned = true; });
    w->ui->actionSearch->trigger();
    // The search's wait runs from the event loop: no loop turned inside the action.
    QVERIFY(!turned);
    QVERIFY(w->localSearchRunning());
    QVERIFY(CBusyState::running(BusyWork::Search));
    QVERIFY(!w->ui->actionSearch->isEnabled());
    QVERIFY(messages.isEmpty());
    QCOMPARE(w->ui->twDevices->topLevelItemCount(), 0);
    int boxes = 0;
    for (CDlgUpdateWait *box : w->findChildren<CDlgUpdateWait *>())
        boxes += box->isHidden() ? 0 : 1;
    QCOMPARE(boxes, 1);

    QTRY_VERIFY_WITH_TIMEOUT(!w->localSearchRunning(), 10000);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, w->ui->actionSearch->text());
    QVERIFY2(messages[0].text.startsWith(QStringLiteral("Screens found: ")), qPrintable(messages[0].text));
    QVERIFY(messages[0].text.contains(QStringLiteral("Gate:198.18.2.2\n")));
    QTreeWidgetItem *root = w->ui->twDevices->topLevelItem(0);
    QVERIFY(root);
    QCOMPARE(root->childCount(), int(gDeviceMap->size()));
    QVERIFY(!CBusyState::busy());
    QVERIFY(w->ui->actionSearch->isEnabled());
}

void tst_DeviceSearchNetns::goneDuringTheSearchWait_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("the window is closed") << "close";
    QTest::newRow("the window is deleted") << "window";
    QTest::newRow("the device centre is deleted") << "centre";
}

// In the middle of the search's wait the operator closes the window, or the window or the device
// centre goes: nothing crashes, a window that goes takes the search with it (no result, no busy
// state left), and a close is refused while the search runs.
void tst_DeviceSearchNetns::goneDuringTheSearchWait()
{
    QFETCH(QString, what);
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->strLocalIP.clear();
    std::unique_ptr<MainWindow> w(makeWindow());
    const QPointer<MainWindow> window(w.get());
    bool closed = true;
    bool acted = false;
    QTimer::singleShot(gWaitTimes.searchWaitMs / 2, this, [&] {
        acted = true;
        if (what == QLatin1String("close"))
            closed = w->close();
        else if (what == QLatin1String("window"))
            w.reset();
        else
            delete gDMCenter;
    });
    w->ui->actionSearch->trigger();
    // Past the search's wait and its parameter queries: the busy state goes with the search, however
    // slow the machine.
    QTRY_VERIFY_WITH_TIMEOUT(acted && !CBusyState::busy() && (what != QLatin1String("close") || !messages.isEmpty()),
                             30000);
    if (what == QLatin1String("close")) {
        QVERIFY(!closed);
        QVERIFY(window);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].text.startsWith(QStringLiteral("Screens found: ")));
        QVERIFY(!w->localSearchRunning());
        return;
    }
    QVERIFY(messages.isEmpty());
    if (what == QLatin1String("window")) {
        QVERIFY(!window);
        return;
    }
    QVERIFY(!gDMCenter);
    new CDMCenter;
    QVERIFY(gDMCenter);
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    QVERIFY(window);
    QVERIFY(!w->localSearchRunning());
    QVERIFY(!w->restartingNetwork());
    QVERIFY(w->ui->actionSearch->isEnabled());
    for (CDlgUpdateWait *box : w->findChildren<CDlgUpdateWait *>())
        QVERIFY(box->isHidden());
    // The window searches again with the new centre.
    QVERIFY(searchToTheEnd(w.get()));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].text.contains(QStringLiteral("Gate:198.18.2.2\n")));
}

void tst_DeviceSearchNetns::directCableWaitsForAnAddress()
{
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    std::unique_ptr<MainWindow> w(makeWindow());
    // The PC's end of the cable has no address yet; it gets one a little later, as from the sign's
    // DHCP or a link coming up.
    QString error;
    QVERIFY2(NetnsLab::ip({"-n", m_nsA, "addr", "flush", "dev", m_ifA}, &error), qPrintable(error));
    gDMCenter->bNetDirect = true;
    gDMCenter->strLocalIP = m_ifA;
    w->checkLocalNet(false);
    QVERIFY(!w->p_mapLocalIp->contains(m_ifA));
    // The address comes after the discovery that starts the wait has ended.
    const int savedSearch = gWaitTimes.searchWaitMs;
    gWaitTimes.searchWaitMs = 100;
    const int late = 300;
    bool added = false;
    QTimer::singleShot(late, this, [&] {
        added = NetnsLab::ip({"-n", m_nsA, "addr", "add", "198.18.2.1/24", "dev", m_ifA});
    });
    w->setWindowTitle(QString());
    QElapsedTimer t;
    t.start();
    bool ready = false;
    QVERIFY(w->restartNetwork([&ready] { ready = true; }));
    // The waits run on the window's timers: the call returned at once, holding the busy state.
    QVERIFY(!ready);
    QVERIFY(!added);
    QVERIFY(w->restartingNetwork());
    QVERIFY(CBusyState::busy());
    QTRY_VERIFY_WITH_TIMEOUT(ready, 10000);
    QVERIFY(!CBusyState::busy());
    QVERIFY(added);
    // It waited for the address (not the whole 30 s), took it and restarted the network on it.
    QVERIFY(t.elapsed() >= late);
    QVERIFY(t.elapsed() < 10000);
    QCOMPARE(gDMCenter->strCurIP, QStringLiteral("198.18.2.1"));
    QVERIFY(gDMCenter->checkNetDirectIp());
    QCOMPARE(gDMCenter->p_transDevice->localAddress(), QStringLiteral("198.18.2.1"));
    QVERIFY(w->windowTitle().endsWith(QStringLiteral("Direct")));
    QCOMPARE(w->lbStatusLink->text(), QStringLiteral("Direct:") + m_ifA);

    // An address that never comes: the wait ends after its time and the title is refreshed.
    QVERIFY2(NetnsLab::ip({"-n", m_nsA, "addr", "flush", "dev", m_ifA}, &error), qPrintable(error));
    const int saved = gWaitTimes.directCableWaitMs;
    gWaitTimes.directCableWaitMs = 400;
    w->checkLocalNet(false);
    w->setWindowTitle(QString());
    t.restart();
    ready = false;
    QVERIFY(w->restartNetwork([&ready] { ready = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(ready, 10000);
    QVERIFY(t.elapsed() >= 400);
    QVERIFY(!gDMCenter->checkNetDirectIp());
    QVERIFY(w->windowTitle().endsWith(QStringLiteral("Direct")));

    // The window goes while the address is awaited: the wait goes with it.
    ready = false;
    QVERIFY(w->restartNetwork([&ready] { ready = true; }));
    QVERIFY(CBusyState::busy());
    QTest::qWait(gWaitTimes.searchWaitMs + 50);
    w.reset();
    QVERIFY(!CBusyState::busy());
    QTest::qWait(gWaitTimes.directCableWaitMs);
    QVERIFY(!ready);
    gWaitTimes.directCableWaitMs = saved;
    gWaitTimes.searchWaitMs = savedSearch;
    QVERIFY2(NetnsLab::ip({"-n", m_nsA, "addr", "add", "198.18.2.1/24", "dev", m_ifA}, &error), qPrintable(error));
    gDMCenter->bNetDirect = false;
}

void tst_DeviceSearchNetns::sendDuringSearchIsRefused()
{
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->strLocalIP.clear();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    bool progressShown = false;
    const auto savedDialog = gPromptDialog;
    gPromptDialog = [&](QDialog *) {
        progressShown = true;
        return 0;
    };
    // A first search ticks the controller that is left, so that a send would have somewhere to go.
    QVERIFY(searchToTheEnd(w.get()));
    QVERIFY(findDevice("NS0001"));
    w->ui->twDevices->topLevelItem(0)->setCheckState(0, Qt::Checked);
    messages.clear();

    // The operator acts while the search waits for answers: the busy state's change is delivered
    // there, at the wait's first turn of the event loop.
    bool fired = false, sendEnabled = true, searching = false, windowEnabled = false, editable = false;
    QWidget *modal = nullptr;
    QMetaObject::Connection meanwhile;
    meanwhile = connect(CBusyState::instance(), &CBusyState::busyChanged, w.get(), [&](bool busy) {
        if (!busy)
            return;
        QObject::disconnect(meanwhile);
        fired = true;
        sendEnabled = w->ui->actionSend->isEnabled();
        searching = CBusyState::running(BusyWork::Search);
        // The search greys nothing but what would collide with it: the window, its canvas and
        // pages take input, and its box holds no input of the window.
        windowEnabled = w->isEnabled();
        editable = w->ui->scrollShow->isEnabled() && w->ui->swShow->isEnabled();
        modal = QApplication::activeModalWidget();
        // The operator's press does nothing; a call that gets through anyway is refused.
        QWidget *button = w->ui->toolBar_2->widgetForAction(w->ui->actionSend);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(QMetaObject::invokeMethod(w.get(), "on_actionSend_triggered"));
    }, Qt::QueuedConnection);
    QVERIFY(searchToTheEnd(w.get()));
    gPromptDialog = savedDialog;

    QVERIFY(fired);
    QVERIFY(searching);
    QVERIFY(!sendEnabled);
    QVERIFY(windowEnabled);
    QVERIFY(editable);
    QVERIFY(!modal);
    QVERIFY(!progressShown);
    QVERIFY(questions.isEmpty());
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].text, QStringLiteral("BusyNow!"));
    QCOMPARE(messages[1].text, QStringLiteral("Screens found: 1\nGate:198.18.2.2\n"));
    QVERIFY(!CBusyState::busy());
    QVERIFY(w->ui->actionSend->isEnabled());
}

void tst_DeviceSearchNetns::eventsDuringTheSearchWait_data()
{
    QTest::addColumn<QString>("click");
    QTest::newRow("search pressed again") << "search";
    QTest::newRow("logging in again") << "relogin";
    QTest::newRow("a device of the old list ticked") << "tick";
}

// During the search's wait a controller's answer, a timer and a click come: a click that would
// free the device list again or start another search is refused, one on what the search holds
// (the old tree) changes nothing of the list it builds. The search ends as one without
// the click did.
void tst_DeviceSearchNetns::eventsDuringTheSearchWait()
{
    QFETCH(QString, click);
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->strLocalIP.clear();
    std::unique_ptr<MainWindow> w(makeWindow());
    QVERIFY(searchToTheEnd(w.get()));
    QCOMPARE(messages.size(), 1);
    const QString found = messages[0].text;
    QTreeWidgetItem *root = w->ui->twDevices->topLevelItem(0);
    QVERIFY(root && root->childCount() > 0);
    const int count = root->childCount();
    const auto selectedIds = [] {
        QStringList ids;
        for (CLED_device *d : gDeviceMap->values()) {
            if (d->bSelected)
                ids << QString::fromLatin1(d->baId);
        }
        ids.sort();
        return ids;
    };
    const QStringList selectedBefore = selectedIds();
    const QByteArray currentBefore = gDMCenter->p_curDevice->baId;
    messages.clear();

    QStringList happened;
    bool answerWhileWaiting = false;
    QMetaObject::Connection answers = connect(gDMCenter, &CDMCenter::updateDevice, this, [&](const QString &id) {
        if (!id.isEmpty() && CBusyState::running(BusyWork::Search))
            answerWhileWaiting = true;
    });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [&] { happened << QStringLiteral("timer"); });
    QMetaObject::Connection meanwhile;
    meanwhile = connect(CBusyState::instance(), &CBusyState::busyChanged, w.get(), [&](bool busy) {
        if (!busy)
            return;
        QObject::disconnect(meanwhile);
        timer.start(0);
        if (click == QLatin1String("search")) {
            // The action is greyed; a press that gets through anyway is refused, and a search
            // asked for by any other road while one runs starts nothing.
            QVERIFY(!w->ui->actionSearch->isEnabled());
            QVERIFY(QMetaObject::invokeMethod(w.get(), "on_actionSearch_triggered"));
            w->refreshDevList_local(true);
            int boxes = 0;
            for (CDlgUpdateWait *box : w->findChildren<CDlgUpdateWait *>())
                boxes += box->isHidden() ? 0 : 1;
            QCOMPARE(boxes, 1);
        } else if (click == QLatin1String("relogin")) {
            QVERIFY(!w->ui->actionRelogin->isEnabled());
            QVERIFY(QMetaObject::invokeMethod(w.get(), "on_actionRelogin_triggered"));
        } else {
            // The tree still shows the records the search has just freed.
            QTreeWidgetItem *old = w->ui->twDevices->topLevelItem(0);
            QVERIFY(old && old->childCount() > 0);
            old->child(0)->setCheckState(0, Qt::Checked);
        }
        happened << QStringLiteral("click");
    }, Qt::QueuedConnection);
    w->ui->actionSearch->trigger();
    happened << QStringLiteral("returned");
    QVERIFY(QTest::qWaitFor([&w] { return !w->localSearchRunning(); }, 20000));
    happened << QStringLiteral("ended");
    QObject::disconnect(answers);
    QObject::disconnect(meanwhile);

    // The press returned before anything of the wait happened; all of it came before the end.
    QCOMPARE(happened, (QStringList{"returned", "click", "timer", "ended"}));
    QVERIFY(answerWhileWaiting);
    QVERIFY(!CBusyState::busy());
    QVERIFY(w->isEnabled());
    const bool refused = click == QLatin1String("search") || click == QLatin1String("relogin");
    QCOMPARE(messages.size(), refused ? 2 : 1);
    if (refused)
        QCOMPARE(messages[0].text, QStringLiteral("BusyNow!"));
    QCOMPARE(messages.last().text, found);
    // The tree is the new list, every item's record is there, and nothing was ticked by the
    // click on the old tree.
    root = w->ui->twDevices->topLevelItem(0);
    QVERIFY(root);
    QCOMPARE(root->childCount(), count);
    QCOMPARE(int(gDeviceMap->size()), count);
    for (int i = 0; i < count; ++i)
        QVERIFY(findDevice(root->child(i)->text(1).toLatin1()));
    QCOMPARE(selectedIds(), selectedBefore);
    QCOMPARE(gDMCenter->p_curDevice->baId, currentBefore);
    QVERIFY(findDevice(currentBefore));
}

// A sign that answers after the search's window, while the result box shows: the box lists what
// had answered, and the late sign still joins the tree.
void tst_DeviceSearchNetns::lateAnswerJoinsTheTree()
{
    // A fourth namespace on the bridge, with a controller that answers late.
    const QString id = QString::number(QCoreApplication::applicationPid());
    const QString nsD = QStringLiteral("karvSD") + id;
    const QString dB = QStringLiteral("kdB") + id, dD = QStringLiteral("kdD") + id;
    QString error;
    QVERIFY2(m_lab.addNamespace(nsD, &error), qPrintable(error));
    QVERIFY2(NetnsLab::run({
                 {"link", "add", dB, "netns", m_nsB, "type", "veth", "peer", "name", dD, "netns", nsD},
                 {"-n", m_nsB, "link", "set", dB, "master", QStringLiteral("kbrs") + id},
                 {"-n", nsD, "addr", "add", "198.18.2.4/24", "dev", dD},
                 {"-n", nsD, "link", "set", "lo", "up"},
                 {"-n", m_nsB, "link", "set", dB, "up"},
                 {"-n", nsD, "link", "set", dD, "up"},
             }, &error),
             qPrintable(error));
    QVERIFY2(m_lab.startPeer(nsD, {"controller", "--port", "44444", "--id", "NS0004", "--name", "Late",
                                   "--delay", QString::number(gWaitTimes.searchWaitMs + 700)}),
             "the late controller did not start");

    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->strLocalIP.clear();
    std::unique_ptr<MainWindow> w(makeWindow());
    QString shown;
    bool lateWhileShown = false;
    gPromptInformation = [&](QWidget *, const QString &, const QString &text) {
        shown = text;
        // The operator reads the box; meanwhile the late sign answers.
        QTest::qWaitFor([] { return findDevice("NS0004") != nullptr; }, 10000);
        lateWhileShown = findDevice("NS0004") != nullptr;
    };
    QVERIFY(searchToTheEnd(w.get()));
    resetPromptHooks();
    installHooks();
    QCOMPARE(shown, QStringLiteral("Screens found: 1\nGate:198.18.2.2\n"));
    QVERIFY(lateWhileShown);
    QTreeWidgetItem *root = w->ui->twDevices->topLevelItem(0);
    QVERIFY(root);
    QStringList listed;
    for (int i = 0; i < root->childCount(); ++i)
        listed << root->child(i)->text(1);
    QCOMPARE(listed, QStringList({"NS0001", "NS0004"}));
}

// The device server's answer to the online query, an empty "online" list, sent by a peer on the
// local network after a search: the tree stays as it is and the sign the operator works on stays
// the current one (a rebuild made the first record current).
void tst_DeviceSearchNetns::onlineListFromAPeerChangesNothing()
{
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->strLocalIP.clear();
    std::unique_ptr<MainWindow> w(makeWindow());
    QVERIFY(searchToTheEnd(w.get()));
    CLED_device *gate = findDevice("NS0001");
    QVERIFY(gate);
    QTreeWidgetItem *root = w->ui->twDevices->topLevelItem(0);
    QVERIFY(root);
    const int items = root->childCount();
    QTreeWidgetItem *first = root->child(0);
    // A record the tree does not show yet, first in the list's order.
    auto *other = new CLED_device;
    other->baId = "AA0001";
    other->addr = QHostAddress(QStringLiteral("198.18.2.9"));
    gDeviceMap->insert(other->baId, other);
    gDMCenter->setCurDevice(gate);

    QSignalSpy updates(gDMCenter, &CDMCenter::updateDevice);
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QStringLiteral("198.18.2.1")), 0));
    const QByteArray frame = packFrame(R"({"ack":{"online":""}})", 4242, true);
    peer.writeDatagram(frame, QHostAddress(gDMCenter->strCurIP), gDMCenter->p_transDevice->localPort());
    // (The parameter answers of the search may still name their signs first.)
    const auto onlineListRead = [&updates] {
        for (const QVariantList &args : qAsConst(updates)) {
            if (args.first().toString().isEmpty())
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(onlineListRead(), 5000);

    QCOMPARE(gDMCenter->p_curDevice, gate);
    QCOMPARE(w->ui->twDevices->topLevelItem(0), root);
    QCOMPARE(root->childCount(), items);
    QCOMPARE(root->child(0), first);
}

void tst_DeviceSearchNetns::lostInterfaceGivesWayToAUsableOne()
{
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->bNetDirect = false;
    std::unique_ptr<MainWindow> w(makeWindow());
    // A bridge that is down but holds an address, named to come first, as docker0 does on many
    // PCs; and an interface name saved on another PC.
    const QString bridge = QStringLiteral("kbr") + QString::number(QCoreApplication::applicationPid());
    QString error;
    QVERIFY2(NetnsLab::ip({"-n", m_nsA, "link", "add", bridge, "type", "bridge"}, &error), qPrintable(error));
    QVERIFY2(NetnsLab::ip({"-n", m_nsA, "addr", "add", "198.18.6.1/24", "dev", bridge}, &error), qPrintable(error));
    const auto removeBridge = qScopeGuard([&] { NetnsLab::ip({"-n", m_nsA, "link", "del", bridge}); });
    gDMCenter->strLocalIP = QStringLiteral("gone0");
    QVERIFY(w->checkLocalNet(false));
    QCOMPARE(w->p_mapLocalIp->firstKey(), bridge);

    QVERIFY(w->restartNetwork());
    QCOMPARE(gDMCenter->strLocalIP, m_ifA);
    QCOMPARE(gDMCenter->strCurIP, QStringLiteral("198.18.2.1"));
    QVERIFY(messages.isEmpty());

    // With the cable's interface down as well, nothing is left to search through: the operator
    // is told, and the search leaves the tree as it was.
    QVERIFY2(NetnsLab::ip({"-n", m_nsA, "link", "set", m_ifA, "down"}, &error), qPrintable(error));
    const auto cableUp = qScopeGuard([&] {
        NetnsLab::ip({"-n", m_nsA, "link", "set", m_ifA, "up"});
        QTRY_COMPARE_WITH_TIMEOUT(localInterfaces().size(), 1, 10000);
    });
    QTRY_COMPARE_WITH_TIMEOUT(localInterfaces().size(), 0, 10000);
    gDMCenter->strLocalIP = QStringLiteral("gone0");
    w->ui->actionSearch->trigger();
    QVERIFY(!w->localSearchRunning());
    QStringList texts;
    for (const Shown &m : messages)
        texts << m.text;
    QCOMPARE(texts, QStringList{NoNICCheck});
    QCOMPARE(gDMCenter->strLocalIP, QStringLiteral("gone0"));
    QVERIFY(w->isEnabled());
    QVERIFY(!CBusyState::busy());
}

QTEST_MAIN(tst_DeviceSearchNetns)
#include "tst_devicesearch_netns.moc"
