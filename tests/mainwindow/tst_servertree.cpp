#include "projectfixture.h"

#include "waittimes.h"

#include "cdlgupdatewait.h"
#include "cfakedevserver.h"
#include "cfakesoapservice.h"
#include "cfakesvrdirectory.h"
#include "csoapsession.h"
#include "messagetexts.h"
#include "promptbox.h"

#include <cjson/cJSON.h>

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

private:
    QList<Shown> m_prompts;
    CFakeSoapService *m_svc = nullptr;
    CFakeDevServer *m_devServer = nullptr;
    CFakeSvrDirectory m_dir;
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
    m_dir.setDeviceServer(QStringLiteral("127.0.0.1"), m_devServer->port());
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
    QCOMPARE(gDMCenter->startNetwork(), ushort(0));
    QTRY_VERIFY(gDMCenter->bLinked);
}

void tst_ServerTree::init()
{
    setUpCase();
    m_prompts.clear();
    MainWindow::updateDevTreeSvr = []() { return gDMCenter->updateDevTree_svr(); };
    m_dir.install(m_svc);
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
    QCOMPARE(tree->topLevelItemCount(), 1);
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
    bool told = false;
    for (const Shown &s : qAsConst(m_prompts))
        told = told || s.text == CheckAsLinkDBFailed;
    QVERIFY(told);
}

QTEST_MAIN(tst_ServerTree)
#include "tst_servertree.moc"
