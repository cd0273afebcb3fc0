#include "projectfixture.h"
#include "networkstart.h"

#include "waittimes.h"

#include "busyguard.h"
#include "cdlgupdatewait.h"
#include "cfakedevserver.h"
#include "cfakesoapservice.h"
#include "cfakesvrdirectory.h"
#include "csoapsession.h"
#include "ctransdevice.h"
#include "messagetexts.h"
#include "promptbox.h"

#include <cjson/cJSON.h>

#include <QScopeGuard>

// Server mode end to end: the network start logs in to the fake management service, loads the
// unit and the FTP servers and opens the link to the fake device server; the window's server list
// then loads the groups and devices from the service into the device tree.
class tst_ServerTree : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startFillsTheDeviceTree();
    void failedLevelIsTold();
    void loadRunsAfterTheCall();
    void failedAttemptNobodyWaitsForSaysNothing();
    void refreshWhileTheServerIsDownIsToldOnce();

private:
    // Stops the device server and has a frame nobody waits for (as a Send's, released by its
    // upload) open the link in vain: the link's last attempt has failed.
    void failTheLinkInTheBackground();
    // The device server back on its port and the link up again, for the cases after.
    void bringTheServerBack();

private:
    QList<Shown> m_prompts;
    CFakeSoapService *m_svc = nullptr;
    CFakeDevServer *m_devServer = nullptr;
    CFakeSvrDirectory m_dir;
    quint16 m_devPort = 0;
};

void tst_ServerTree::initTestCase()
{
    setUpSuite();
    installHooks();
    gPromptInformation = [this](QWidget *, const QString &title, const QString &text) { m_prompts << Shown{title, text}; };
    gWaitTimes.soapReplyMs = 3000;
    m_svc = new CFakeSoapService;
    QVERIFY(m_svc->start());
    m_devServer = new CFakeDevServer;
    m_devServer->bAnswer = false;
    QVERIFY(m_devServer->start());
    m_devPort = m_devServer->port();
    m_dir.setDeviceServer(QStringLiteral("127.0.0.1"), m_devPort);
    m_dir.addUnit(1, -1, QStringLiteral("North"));
    m_dir.addGroup(10, 1, -1, QStringLiteral("Hall"));
    m_dir.addDevice(QStringLiteral("A1"), 10, QStringLiteral("Gate"));
    m_dir.addDevice(QStringLiteral("B2"), 10, QStringLiteral("Door"), 192, 96);
    m_dir.add(6, QJsonObject{{"id", "1"}, {"ip", "127.0.0.1"}, {"userName", "u"}, {"password", "p"}, {"path", ""}});
    m_dir.install(m_svc);

    gDMCenter->strWebIP = QStringLiteral("127.0.0.1");
    gDMCenter->iWebPort = m_svc->port();
    gDMCenter->strWebPost = m_svc->expectedPath;
    gDMCenter->strWebPath = m_svc->expectedNameSpace;
    gDMCenter->strWebUser = m_svc->expectedUser;
    gDMCenter->strWebPwd = m_svc->expectedPwd;
    gDMCenter->strUser = m_dir.user;
    gDMCenter->strPwd = m_dir.password;
    CSoapSession::install(gDMCenter);
    gDMCenter->setLinkSvr(true);
    QCOMPARE(startNetworkAndWait(gDMCenter), 0);
    QTRY_VERIFY(gDMCenter->bLinked);
}

void tst_ServerTree::init()
{
    setUpCase();
    m_prompts.clear();
    MainWindow::updateDevTreeSvr = [](QObject *context, std::function<void(bool)> done) {
        gDMCenter->updateDevTree_svr(context, std::move(done));
    };
    m_dir.install(m_svc);
    m_svc->delayMs = 0;
    m_svc->clearRequests();
}

void tst_ServerTree::cleanup()
{
    if (gDlgUpdateWait)
        gDlgUpdateWait->finish();
    MainWindow::updateDevTreeSvr = nullptr;
    runDeferredDeletes();
}

void tst_ServerTree::cleanupTestCase()
{
    tearDownSuite();
    delete m_devServer;
    delete m_svc;
}

void tst_ServerTree::startFillsTheDeviceTree()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->refreshLinkMode();
    QTreeWidget *tree = w->ui->twDevices;
    QTRY_COMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *unit = tree->topLevelItem(0);
    QCOMPARE(unit->text(0), QStringLiteral("North"));
    QCOMPARE(unit->childCount(), 1);
    QTreeWidgetItem *hall = unit->child(0);
    QCOMPARE(hall->text(0), QStringLiteral("Hall"));
    QCOMPARE(hall->childCount(), 2);
    QCOMPARE(hall->child(0)->text(0), QStringLiteral("Gate"));
    QCOMPARE(hall->child(0)->text(1), QStringLiteral("A1"));
    QCOMPARE(hall->child(1)->text(1), QStringLiteral("B2"));
    QCOMPARE(w->p_mapDevItem->value("B2"), hall->child(1));
    QCOMPARE(gDeviceMap->size(), 2);
    QCOMPARE(int(findDevice("B2")->param.x2), 191);
    // The unit, its groups, and the group's sub-groups and devices; the devices are not asked about.
    QCOMPARE(m_svc->count(QStringLiteral("getRecordList")), 4);
    QVERIFY2(m_svc->problems().isEmpty(), qPrintable(m_svc->problems().join('\n')));
    // The online query went to the device server while the wait box counts down.
    QTRY_VERIFY(!m_devServer->receivedPayloads.isEmpty());
    for (const Shown &s : qAsConst(m_prompts))
        QVERIFY(s.text != CheckAsLinkDBFailed);
}

void tst_ServerTree::failedLevelIsTold()
{
    m_svc->handler = [this](const CSoapRequest &r, CSoapReply &reply) {
        if (r.arg(QStringLiteral("modelId")) == QLatin1String("5")) {
            reply = CSoapReply::http(500);
            return true;
        }
        return m_dir.answer(r, reply);
    };
    std::unique_ptr<MainWindow> w(makeWindow());
    w->refreshLinkMode();
    const auto told = [this] {
        for (const Shown &s : qAsConst(m_prompts)) {
            if (s.text == CheckAsLinkDBFailed)
                return true;
        }
        return false;
    };
    QTRY_VERIFY(told());
    // The tree then shows what came: the unit and its group, without the group's devices.
    QCOMPARE(w->ui->twDevices->topLevelItemCount(), 1);
    QCOMPARE(w->ui->twDevices->topLevelItem(0)->child(0)->childCount(), 0);
}

// The list's load from the service runs after the call returns: meanwhile the window is disabled
// and the busy state keeps search, send and the projects off; the tree comes with the answers.
void tst_ServerTree::loadRunsAfterTheCall()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    m_svc->delayMs = 150;
    bool insideCall = false;
    bool ranInside = false;
    QTimer::singleShot(0, w.get(), [&] { ranInside = insideCall; });
    insideCall = true;
    w->refreshLinkMode();
    insideCall = false;
    QVERIFY(!ranInside);
    QCOMPARE(w->ui->twDevices->topLevelItemCount(), 0);
    QVERIFY(!w->isEnabled());
    QVERIFY(CBusyState::busy());
    QVERIFY(!w->mayStartWork());
    QTRY_COMPARE_WITH_TIMEOUT(w->ui->twDevices->topLevelItemCount(), 1, 10000);
    QTRY_VERIFY(!CBusyState::busy());
    QCOMPARE(w->ui->twDevices->topLevelItem(0)->child(0)->childCount(), 2);
    // Still disabled while the wait box waits for the device server's online answer.
    QVERIFY(!w->isEnabled());
    QCOMPARE(gDlgUpdateWait->text(), UpdateOnline);
    QVERIFY(gDlgUpdateWait->isCounting());
    for (const Shown &s : qAsConst(m_prompts))
        QVERIFY(s.text != CheckAsLinkDBFailed);
}

void tst_ServerTree::failTheLinkInTheBackground()
{
    m_devServer->stop();
    QTRY_VERIFY(!gDMCenter->bLinked);
    QSignalSpy failed(gDMCenter, &CDMCenter::linkFailed);
    QVERIFY(gDMCenter->resendCmd(QByteArray(R"({"cmd":{"getonline":""}})")) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QVERIFY(!gDMCenter->linkReady());
}

void tst_ServerTree::bringTheServerBack()
{
    if (!m_devServer->port())
        QVERIFY(m_devServer->start(m_devPort));
    gDMCenter->p_transDevice->reconnectSvr(true);
    QTRY_VERIFY_WITH_TIMEOUT(gDMCenter->bLinked, 10000);
}

// The device server goes down; a frame nobody waits for opens the link in vain: no box then, nor
// later. Once the device server is back the operator's Refresh opens the link anew and waits for
// it: it says nothing, and its question reaches the device server.
void tst_ServerTree::failedAttemptNobodyWaitsForSaysNothing()
{
    const auto back = qScopeGuard([this] { bringTheServerBack(); });
    std::unique_ptr<MainWindow> w(makeWindow());
    failTheLinkInTheBackground();
    bool turned = false;
    QTimer::singleShot(0, this, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QVERIFY2(m_prompts.isEmpty(), qPrintable(m_prompts.value(0).text));

    QVERIFY(m_devServer->start(m_devPort));
    m_devServer->receivedPayloads.clear();
    w->ui->actionSearch->trigger();
    QVERIFY2(m_prompts.isEmpty(), qPrintable(m_prompts.value(0).text));
    QVERIFY(gDlgUpdateWait && gDlgUpdateWait->isCounting());
    QTRY_VERIFY_WITH_TIMEOUT(gDMCenter->bLinked, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_devServer->receivedPayloads.isEmpty(), 10000);
    QVERIFY(gDlgUpdateWait->isCounting());
    QVERIFY2(m_prompts.isEmpty(), qPrintable(m_prompts.value(0).text));
    gDlgUpdateWait->finish();
}

// A Refresh while the device server is still down waits for the link it opens anew, and is told
// that the device server cannot be reached once that attempt has failed: once, after the
// transport's failure has been handed out, never from inside it.
void tst_ServerTree::refreshWhileTheServerIsDownIsToldOnce()
{
    const auto back = qScopeGuard([this] { bringTheServerBack(); });
    std::unique_ptr<MainWindow> w(makeWindow());
    failTheLinkInTheBackground();
    int shownInsideTheFailure = -1;
    const QMetaObject::Connection watch = connect(gDMCenter, &CDMCenter::linkFailed, this, [&] {
        shownInsideTheFailure = m_prompts.size();
    });
    w->ui->actionSearch->trigger();
    QVERIFY2(m_prompts.isEmpty(), qPrintable(m_prompts.value(0).text));
    QVERIFY(gDlgUpdateWait && gDlgUpdateWait->isCounting());
    QTRY_COMPARE_WITH_TIMEOUT(m_prompts.size(), 1, 10000);
    disconnect(watch);
    QCOMPARE(shownInsideTheFailure, 0);
    QCOMPARE(m_prompts[0].text, DevSvrDisconnected);
    QVERIFY(!gDlgUpdateWait->isCounting());
    QVERIFY(gDlgUpdateWait->isHidden());
    QVERIFY(w->isEnabled());
    // Another failed attempt afterwards, nobody waiting: nothing more.
    QSignalSpy failed(gDMCenter, &CDMCenter::linkFailed);
    gDMCenter->p_transDevice->reconnectSvr(true);
    QVERIFY(gDMCenter->resendCmd(QByteArray(R"({"cmd":{"getonline":""}})")) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    bool turned = false;
    QTimer::singleShot(0, this, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QCOMPARE(m_prompts.size(), 1);
}

QTEST_MAIN(tst_ServerTree)
#include "tst_servertree.moc"
