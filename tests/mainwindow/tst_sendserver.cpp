#include "projectfixture.h"
#include "networkstart.h"
#include "loopturn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "busyguard.h"
#include "cdmcenter.h"
#include "cfakedevserver.h"
#include "cfakesoapservice.h"
#include "cfakesvrdirectory.h"
#include "cled_device.h"
#include "cledscreen.h"
#include "csoapsession.h"
#include "csoaptrans.h"
#include "csvrrecords.h"
#include "ctaskinfo.h"
#include "cvsftpdstore.h"
#include "devicetreehelpers.h"
#include "svruploadroad.h"
#include "waittimes.h"

namespace {
const char kStorePassword[] = "st0re";
}

// The Send action in server mode end to end: the window's server road wired to the device centre
// as the program wires it, the fake management service, Debian's vsftpd as the store and the fake
// device server. Two sends of one screen while its upload is held up: both wait for it, and the
// device server hears them only once the store has every file.
class tst_SendServer : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void secondSendWaitsForTheRunningUpload();
    void sendWhileTheRecordIsWritten();
    void failedUploadFailsTheSend();
    void failedExportAsksTheServerNothing();
    void leftWhileTheServiceAnswers_data();
    void leftWhileTheServiceAnswers();

private:
    // Triggers Send: it returns before the service has answered, and the send then goes on from
    // the answers; waits for its end (its busy state released). False when the send had ended
    // inside the click or never ended.
    bool send(MainWindow *w);
    QList<CTaskInfo *> sendTasks() const;
    // A window with a new screen of that name holding a clock, linked to the ticked device.
    MainWindow *windowWithScreen(const QString &name);

    CVsftpdStore m_store;
    CFakeSoapService *m_svc = nullptr;
    CFakeDevServer *m_devServer = nullptr;
    CFakeSvrDirectory m_dir;
    QList<CTaskInfo *> m_tasks;
    QString m_folder;
};

void tst_SendServer::initTestCase()
{
    setUpSuite();
    installHooks();
    qRegisterMetaType<CTaskInfo *>();
    gWaitTimes.soapReplyMs = 3000;
    if (!m_store.start({QString::fromLatin1(kStorePassword)}))
        QFAIL(qPrintable(m_store.error()));
    QVERIFY(m_store.makeFolder("prj"));
    m_folder = m_store.url("prj", kStorePassword);
    m_svc = new CFakeSoapService;
    QVERIFY(m_svc->start());
    m_devServer = new CFakeDevServer;
    m_devServer->bAnswer = false;
    QVERIFY(m_devServer->start());
    m_dir.setDeviceServer(QStringLiteral("127.0.0.1"), m_devServer->port());
    m_dir.addUnit(1, -1, QStringLiteral("North"));
    m_dir.add(SvrModels::FtpSvr, QJsonObject{{"id", "1"}, {"ip", "127.0.0.1"}, {"userName", "anonymous"},
                                             {"password", kStorePassword}, {"path", "prj/"}, {"port", m_store.port()}});
    m_dir.install(m_svc);
    // The store lacks every file; its folder for the list is prj/.
    m_svc->handler = [this](const CSoapRequest &request, CSoapReply &reply) {
        if (request.method != QLatin1String("getFTPUrl"))
            return m_dir.answer(request, reply);
        QJsonArray files{QJsonObject{{"fileName", "xml"}, {"filePath", m_folder}}};
        const QJsonObject asked = QJsonDocument::fromJson(request.arg("uploadFileJson").toUtf8()).object();
        for (const QString &entry : asked.value("files").toString().split(',')) {
            const QString name = entry.left(entry.lastIndexOf('_')) + entry.mid(entry.lastIndexOf('.'));
            files.append(QJsonObject{{"fileName", name}, {"filePath", m_folder}, {"fileExist", "false"}});
        }
        reply = CSoapReply::ret(QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact)));
        return true;
    };

    gDMCenter->strWebIP = QStringLiteral("127.0.0.1");
    gDMCenter->iWebPort = m_svc->port();
    gDMCenter->strWebPost = m_svc->expectedPath;
    gDMCenter->strWebPath = m_svc->expectedNameSpace;
    gDMCenter->strWebUser = m_svc->expectedUser;
    gDMCenter->strWebPwd = m_svc->expectedPwd;
    gDMCenter->strUser = m_dir.user;
    gDMCenter->strPwd = m_dir.password;
    CSoapSession::install(gDMCenter);
    // As the program wires it.
    gSvrUploadRoad.getFileListInfo_svr = [](QString list, QObject *context, CSvrUploadRoad::ListInfoDone done) {
        gDMCenter->getFileListInfo_svr(list, context, std::move(done));
    };
    gSvrUploadRoad.uploadFileList = [](QString files, QObject *context, CSvrUploadRoad::FileListDone done) {
        gDMCenter->uploadFileList(files, context, std::move(done));
    };
    gSvrUploadRoad.findUploadTask = [](QString id, QString list, QString &target, quint16 *sno, bool *running) {
        return gDMCenter->findUploadTask(id, list, target, sno, running);
    };
    gSvrUploadRoad.upload = [](QString url, QString file, QString list, QString id, QString name, qint64 size) {
        return gDMCenter->upload(url, file, list, id, name, size);
    };
    gDMCenter->uploadFinished = [](CTaskInfo *task) { gDMCenter->afterUpload(task); };
    connect(gDMCenter, QOverload<CTaskInfo *>::of(&CDMCenter::addTask), this,
            [this](CTaskInfo *task) { m_tasks << task; });
    gDMCenter->setLinkSvr(true);
    QCOMPARE(startNetworkAndWait(gDMCenter), 0);
    QTRY_VERIFY(gDMCenter->bLinked);
}

void tst_SendServer::cleanupTestCase()
{
    gSvrUploadRoad = CSvrUploadRoad();
    gDMCenter->uploadFinished = nullptr;
    m_store.thawSessions();
    tearDownSuite();
    delete m_devServer;
    delete m_svc;
    m_store.stop();
}

void tst_SendServer::init()
{
    setUpCase();
    m_tasks.clear();
    m_devServer->receivedSerials.clear();
    auto *device = new CLED_device;
    device->baId = "ABC123";
    device->baName = "Hall";
    device->bSelected = true;
    gDeviceMap->insert(device->baId, device);
}

void tst_SendServer::cleanup()
{
    // A case that failed with an answer still held lets it go, so that the next case starts free.
    if (m_svc->releaseHeld() > 0)
        QTRY_COMPARE_WITH_TIMEOUT(gDMCenter->p_soapTrans->pendingRequests(), 0, 5000);
    gWaitTimes.soapReplyMs = 3000;
    m_store.thawSessions();
    runDeferredDeletes();
    // The case's device goes with it: the next case's init lists a new one under the same id.
    clearDeviceList();
}

MainWindow *tst_SendServer::windowWithScreen(const QString &name)
{
    MainWindow *w = makeWindow();
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->Name = name;
    w->addProgram();
    w->ui->actionClock->trigger();
    refreshLinkDevice(screen, findDevice("ABC123"));
    findDevice("ABC123")->bSelected = true;
    return w;
}

bool tst_SendServer::send(MainWindow *w)
{
    w->ui->actionSend->trigger();
    if (!CBusyState::running(BusyWork::Send))
        return false;
    return QTest::qWaitFor([] { return !CBusyState::running(BusyWork::Send); }, 10000);
}

QList<CTaskInfo *> tst_SendServer::sendTasks() const
{
    QList<CTaskInfo *> sends;
    for (CTaskInfo *t : m_tasks) {
        if (t->iType == TaskTypes::Send)
            sends << t;
    }
    return sends;
}

void tst_SendServer::secondSendWaitsForTheRunningUpload()
{
    std::unique_ptr<MainWindow> w(windowWithScreen(QStringLiteral("front")));

    // The store holds still: the upload connects but is never greeted until the store thaws.
    QVERIFY(m_store.freezeSessions(true) > 0);
    QVERIFY(send(w.get()));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).text));
    QCOMPARE(m_tasks.size(), 2);
    CTaskInfo *upload = m_tasks[0];
    QCOMPARE(int(upload->iType), int(TaskTypes::Upload));
    QTRY_COMPARE_WITH_TIMEOUT(upload->iState, int(TaskStates::Sending), 30000);

    // The second Send finds the running upload and waits for it as well.
    const int uploadsAsked = m_svc->count("getFTPUrl");
    QVERIFY(send(w.get()));
    QCOMPARE(m_svc->count("getFTPUrl"), uploadsAsked);
    QCOMPARE(sendTasks().size(), 2);
    QCOMPARE(sendTasks()[1]->strPara2, upload->strPara2);
    QVERIFY(m_devServer->waitForSentinel(gDMCenter));
    QVERIFY(m_devServer->receivedSerials.isEmpty());

    QList<bool> complete;
    // The device server outlives the case: the watch must not outlive what it writes to.
    const QMetaObject::Connection watch = connect(m_devServer, &CFakeDevServer::frameReceived, this,
            [&](quint16) { complete << QFile::exists(m_store.root() + "/prj/" + upload->strPara2); });
    m_store.thawSessions();
    QTRY_COMPARE_WITH_TIMEOUT(upload->iState, int(TaskStates::Succ), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 2, 5000);
    disconnect(watch);
    QCOMPARE(complete, (QList<bool>{true, true}));
    // The program record was written once the upload succeeded. The centre writes it in the
    // background, without the busy state; the case ends once the answer is in all the same, so
    // that the next case's requests do not queue behind it.
    QTRY_COMPARE_WITH_TIMEOUT(m_svc->count("add"), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(gDMCenter->p_soapTrans->pendingRequests(), 0, 5000);
    QVERIFY(!CBusyState::busy());
}

// The program record of an upload is written in the background: while the service holds its
// answer the program is not busy, and the operator's next Send is not refused. The send's own
// questions to the service wait behind the record, and the send ends once the service answers.
void tst_SendServer::sendWhileTheRecordIsWritten()
{
    // The held answer must not run out while the case looks at the queue.
    gWaitTimes.soapReplyMs = 60000;
    std::unique_ptr<MainWindow> w(windowWithScreen(QStringLiteral("lobby")));
    m_svc->enqueue(QStringLiteral("add"), CSoapReply::held(QStringLiteral("1")));
    QVERIFY(send(w.get()));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).text));
    QCOMPARE(m_tasks.size(), 2);
    CTaskInfo *upload = m_tasks[0];
    QTRY_COMPARE_WITH_TIMEOUT(upload->iState, int(TaskStates::Succ), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_svc->heldCount(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_devServer->receivedSerials.size(), 1, 5000);
    QCOMPARE(gDMCenter->p_soapTrans->pendingRequests(), 1);
    QVERIFY(w->ui->actionSend->isEnabled());
    QVERIFY(!CBusyState::busy());

    const int lookups = m_svc->count(QStringLiteral("getRecordList"));
    w->ui->actionSend->trigger();
    QVERIFY2(CBusyState::running(BusyWork::Send), qPrintable(messages.value(0).text));
    // The send's lookup is queued behind the record, not sent beside it.
    QTRY_COMPARE_WITH_TIMEOUT(gDMCenter->p_soapTrans->pendingRequests(), 2, 5000);
    QCOMPARE(m_svc->count(QStringLiteral("getRecordList")), lookups);
    QVERIFY(CBusyState::running(BusyWork::Send));

    QCOMPARE(m_svc->releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!CBusyState::running(BusyWork::Send), 10000);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).text));
    QCOMPARE(m_svc->count(QStringLiteral("getRecordList")), lookups + 1);
    // The upload that ended is taken again: nothing more is put on the store, and the devices
    // are told to fetch once more.
    QCOMPARE(sendTasks().size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_devServer->receivedSerials.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(gDMCenter->p_soapTrans->pendingRequests(), 0, 5000);
    QVERIFY(!CBusyState::busy());
}

void tst_SendServer::failedUploadFailsTheSend()
{
    gWaitTimes.ftpStallWatchMs = 300;
    gWaitTimes.ftpLoginWatchMs = 300;
    std::unique_ptr<MainWindow> w(windowWithScreen(QStringLiteral("side")));
    // The store never answers: the upload's watchdog ends it.
    QVERIFY(m_store.freezeSessions(true) > 0);
    QVERIFY(send(w.get()));
    QCOMPARE(m_tasks.size(), 2);
    CTaskInfo *upload = m_tasks[0];
    CTaskInfo *sendTask = m_tasks[1];
    QTRY_COMPARE_WITH_TIMEOUT(upload->iState, int(TaskStates::Fail), 10000);
    QCOMPARE(sendTask->iState, int(TaskStates::Fail));
    QVERIFY(m_devServer->waitForSentinel(gDMCenter));
    QVERIFY(m_devServer->receivedSerials.isEmpty());
    m_store.thawSessions();
    gWaitTimes.ftpStallWatchMs = CWaitTimes().ftpStallWatchMs;
    gWaitTimes.ftpLoginWatchMs = CWaitTimes().ftpLoginWatchMs;
}

void tst_SendServer::failedExportAsksTheServerNothing()
{
    std::unique_ptr<MainWindow> w(windowWithScreen(QStringLiteral("rear")));
    // A download folder that cannot hold files: the export writes nothing.
    QVERIFY(QDir("down").removeRecursively());
    QFile file("down");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const int listsAsked = m_svc->count("getFTPUrl");
    // Stopped before anything is asked: the send ends once the pictures made ahead for its
    // clocks are in and its export fails.
    w->ui->actionSend->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!CBusyState::running(BusyWork::Send), 20000);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QStringLiteral("ExportFailed!"));
    // Neither the store nor the device server heard of it, and no task stands in the table.
    QCOMPARE(m_svc->count("getFTPUrl"), listsAsked);
    QVERIFY(m_tasks.isEmpty());
    QVERIFY(m_devServer->waitForSentinel(gDMCenter));
    QVERIFY(m_devServer->receivedSerials.isEmpty());
}

// The Send click returns while the service still answers; meanwhile the operator deletes the
// project (the Delete key reaches it while the trees are off) or the window goes. The send goes
// no further: nothing is uploaded or sent for it, no message comes, and the busy state ends.
void tst_SendServer::leftWhileTheServiceAnswers_data()
{
    QTest::addColumn<QString>("held");    // the request whose answer is held back
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("project deleted during the lookup") << "getRecordList" << "delete";
    QTest::newRow("project deleted during the file list") << "getFTPUrl" << "delete";
    QTest::newRow("window closed during the lookup") << "getRecordList" << "window";
    QTest::newRow("window closed during the file list") << "getFTPUrl" << "window";
}

void tst_SendServer::leftWhileTheServiceAnswers()
{
    QFETCH(QString, held);
    QFETCH(QString, meanwhile);
    std::unique_ptr<MainWindow> w(windowWithScreen(QStringLiteral("gone")));
    // The project itself is current: Delete takes it, not one of its programs.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(w->ui->twProgram->topLevelItemCount() - 1));
    // Choosing the project chose its devices anew: the device is ticked again.
    findDevice("ABC123")->bSelected = true;
    const int screens = gScreenList->size();
    const int framesBefore = m_devServer->receivedSerials.size();
    const int listsAsked = m_svc->count("getFTPUrl");
    const int heldBefore = m_svc->count(held);
    bool acted = false;
    bool sendEndedWithTheWindow = false;
    // Every answer takes its time; the operator acts once the held request has reached the service.
    m_svc->delayMs = 300;
    QMetaObject::Connection connection =
        connect(m_svc, &CFakeSoapService::requestReceived, this, [&](const QString &method) {
            if (acted || method != held || m_svc->count(held) != heldBefore + 1)
                return;
            acted = true;
            if (meanwhile == QLatin1String("delete"))
                QVERIFY(QMetaObject::invokeMethod(w.get(), "on_actionDelete_triggered"));
            else {
                w.reset();
                // The Send's busy state, held by the continuation of the request still out, goes
                // with the window, not with the answer.
                sendEndedWithTheWindow = !CBusyState::running(BusyWork::Send);
            }
        });
    w->ui->actionSend->trigger();
    // The click has returned; the service has not answered yet.
    QVERIFY2(CBusyState::running(BusyWork::Send), qPrintable(messages.value(0).text));
    QVERIFY(m_tasks.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(acted, 5000);
    disconnect(connection);
    if (meanwhile == QLatin1String("delete"))
        QCOMPARE(gScreenList->size(), screens - 1);
    else
        QVERIFY(sendEndedWithTheWindow);
    QTRY_COMPARE_WITH_TIMEOUT(gDMCenter->p_soapTrans->pendingRequests(), 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!CBusyState::running(BusyWork::Send), 5000);
    m_svc->delayMs = 0;
    // The held answer has come back; what it set off comes by the loop's next turn.
    const LoopTurnWatch turn;
    QTRY_VERIFY(turn.turned());
    QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).text));
    // No Upload task and no Send task: nothing was put on the store or sent for it.
    QVERIFY(m_tasks.isEmpty());
    // Asked for no file list after the lookup, and never told a device to fetch.
    if (held == QLatin1String("getRecordList"))
        QCOMPARE(m_svc->count("getFTPUrl"), listsAsked);
    QVERIFY(m_devServer->waitForSentinel(gDMCenter));
    QCOMPARE(m_devServer->receivedSerials.size(), framesBefore);
}

QTEST_MAIN(tst_SendServer)
#include "tst_sendserver.moc"
