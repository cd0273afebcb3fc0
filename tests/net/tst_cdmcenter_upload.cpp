/*
 * Drives the device centre through whole uploads and the sends that depend on them, and checks
 * task states, file contents in the store and the frames that reach the fake device server. The
 * store and the local files are made once and shared by the tests, while the centre, the server
 * and the current device are rebuilt before each test or data row. A test starts an upload or adds
 * an Upload task directly, then queues sends under its serial number, which ties the two together.
 * Results come from signal spies, the centre's task list and the server's list of received
 * serials.
 */
#include <QtTest>
#include <QCryptographicHash>

#include "cdmcenter.h"
#include "networkstart.h"
#include "cfakedevserver.h"
#include "cfakesvrsession.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "ctaskinfo.h"
#include "cvsftpdstore.h"
#include "ftpclient.h"
#include "cleddatadeal.h"
#include "ledframe.h"

#include <QTcpServer>

namespace {

const char kDeviceId[] = "0A0B0C0D0E0F";
const char kPassword[] = "st0re-pw";

// A short write counts as failure. The file is closed when f leaves scope, so its bytes are
// flushed before a caller reads it back.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray md5Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
}

} // namespace

// The device centre's upload of a screen's files to the server's FTP store (Debian's vsftpd on
// loopback) as an Upload task, and the Send tasks that wait for it at the fake device server.
class tst_CDMCenterUpload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sendWaitsForTheUpload();
    void failedUploadFailsItsSends();
    void uploadFoundAgain_data();
    void uploadFoundAgain();
    void sendQueuedBehindAnEndedUpload_data();
    void sendQueuedBehindAnEndedUpload();
    void uploadWithoutPreparedJob();
    void deviceNewsUnderAnUploadSerial_data();
    void deviceNewsUnderAnUploadSerial();

private:
    // Prepares a job with the given files of down/ and queues it with the server-side list.
    quint16 startUpload(const QString &folderUrl, const QStringList &files, const QString &serverList);
    bool waitTaskEnded(quint16 sno, int timeoutMs = 15000);

    // Becomes the working directory of the process, so the relative down/ paths used by the tests
    // and by the centre's jobs resolve inside it.
    QTemporaryDir m_dir;
    CVsftpdStore m_store;
    CFakeDevServer *m_server = nullptr;
    CDMCenter *m_c = nullptr;
    // Filled by the uploadFinished callback and cleared in init(). The pointers are borrowed;
    // nothing here deletes the tasks.
    QList<CTaskInfo *> m_succeeded;
};

void tst_CDMCenterUpload::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    QVERIFY(QDir().mkpath("down"));
    // The spies keep signal arguments as QVariant, and reading them back with value<CTaskInfo *>()
    // needs the pointer type known to the meta-type system.
    qRegisterMetaType<CTaskInfo *>();
    if (!m_store.start({QString::fromLatin1(kPassword)}))
        QFAIL(qPrintable(m_store.error()));
    QVERIFY(m_store.makeFolder("prj"));
    QVERIFY(writeFile("down/a1.png", QByteArray(150000, 'a')));
    QVERIFY(writeFile("down/b2.mp4", QByteArray(2 * 1024 * 1024, 'b')));
    QVERIFY(writeFile("down/list.xml", QByteArray("<Node/>")));
}

void tst_CDMCenterUpload::cleanupTestCase()
{
    m_store.stop();
}

// Order matters: the port handed to the session is read after the server has started, and the
// device is registered and made current before the wait for the link. A test body therefore begins
// with a linked centre and can send at once.
void tst_CDMCenterUpload::init()
{
    m_succeeded.clear();
    m_c = new CDMCenter;
    m_c->uploadFinished = [this](CTaskInfo *task) { m_succeeded << task; };
    m_server = new CFakeDevServer;
    m_server->bAnswer = false;
    QVERIFY(m_server->start());
    CFakeSvrSession::install(m_c, m_server->port());
    m_c->setLinkSvr(true);
    QCOMPARE(startNetworkAndWait(m_c), 0);
    auto *device = new CLED_device;
    device->baId = kDeviceId;
    gDeviceMap->insert(device->baId, device);
    m_c->setCurDevice(device);
    QTRY_VERIFY_WITH_TIMEOUT(m_c->bLinked, 5000);
}

void tst_CDMCenterUpload::cleanup()
{
    // The centre goes before the server, so the peer it is linked to still exists while it shuts
    // down.
    delete m_c;
    m_c = nullptr;
    delete m_server;
    m_server = nullptr;
}

// Fills the prepared job with one entry per file, then lets upload() take it and returns the
// upload's serial. The server-side list is passed separately and is not among the entries, yet it
// is transferred too: two files plus list.xml put three files in the store.
quint16 tst_CDMCenterUpload::startUpload(const QString &folderUrl, const QStringList &files,
                                          const QString &serverList)
{
    m_c->prepareUploadJob();
    for (const QString &f : files)
        m_c->p_ftpTask->lstInfo << new CLoadInfo(folderUrl, f, QString(), QStringLiteral("down/"));
    return m_c->upload(folderUrl, serverList, QStringLiteral("export.xml"), QStringLiteral("prj-1"),
                       QStringLiteral("front"), 0);
}

// Any state other than Sending counts as ended, so true covers success and failure alike and
// callers check which one it was. A serial not in the task list is polled until the timeout and
// gives false.
bool tst_CDMCenterUpload::waitTaskEnded(quint16 sno, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        CTaskInfo *task = m_c->lstTask ? m_c->lstTask->value(sno) : nullptr;
        if (task && task->iState != TaskStates::Sending)
            return true;
        // qWait() runs the event loop; a plain sleep would stall the network work this loop waits
        // for.
        QTest::qWait(10);
    }
    return false;
}

void tst_CDMCenterUpload::sendWaitsForTheUpload()
{
    const QString folder = m_store.url("prj", kPassword);
    // Attached before startUpload(), because the task is announced during that call and its count
    // is checked right after it.
    QSignalSpy added(m_c, QOverload<CTaskInfo *>::of(&CDMCenter::addTask));
    const quint16 uploadSno = startUpload(folder, {"a1.png", "b2.mp4"}, "list.xml");
    QCOMPARE(added.count(), 1);
    CTaskInfo *upload = added[0][0].value<CTaskInfo *>();
    QCOMPARE(int(upload->iType), int(TaskTypes::Upload));
    QCOMPARE(upload->iSno, uploadSno);
    QCOMPARE(upload->iState, int(TaskStates::Sending));
    QCOMPARE(upload->strTarget, folder);
    QCOMPARE(upload->strContent, QStringLiteral("front"));
    QCOMPARE(upload->strPara1, QStringLiteral("prj-1"));
    QCOMPARE(upload->strPara2, QStringLiteral("list.xml"));
    QCOMPARE(upload->strPara3, QStringLiteral("export.xml"));
    QVERIFY(!m_c->p_ftpTask);
    QSignalSpy progress(upload, &CTaskInfo::taskProcess);

    // The send is queued behind the upload and reaches the device server only after the last file.
    bool filesThere = false;
    // The store is inspected at the moment the frame arrives. Looking only after the test has
    // waited could not tell whether the list or the frame came first.
    connect(m_server, &CFakeDevServer::frameReceived, this, [&](quint16) {
        filesThere = QFile::exists(m_store.root() + "/prj/list.xml");
    });
    QVERIFY(m_c->sendCmdDownLoad(0, folder + ",list.xml", "front", "prj-1", "export.xml", true, uploadSno));
    // Read straight after the send, since iSno holds the latest serial and building another would
    // replace it.
    const quint16 sendSno = m_c->iSno;
    QVERIFY(m_server->receivedSerials.isEmpty());
    QVERIFY(waitTaskEnded(uploadSno));
    QCOMPARE(upload->iState, int(TaskStates::Succ));
    QCOMPARE(m_succeeded, QList<CTaskInfo *>{upload});
    QTRY_COMPARE_WITH_TIMEOUT(m_server->receivedSerials.size(), 1, 5000);
    QCOMPARE(m_server->receivedSerials[0], sendSno);
    QVERIFY(filesThere);
    for (const QString &f : {"a1.png", "b2.mp4", "list.xml"})
        QCOMPARE(md5Of(m_store.root() + "/prj/" + f), md5Of("down/" + QString(f)));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toInt(), 100);
}

void tst_CDMCenterUpload::failedUploadFailsItsSends()
{
    // The store was started with a different password, so the login is refused and the upload ends
    // in Fail. Two sends wait on it, to show that the failure reaches the whole queue and not just
    // its first entry.
    const QString folder = m_store.url("prj", "wrong");
    const quint16 uploadSno = startUpload(folder, {"a1.png"}, "list.xml");
    // Attached after the upload's own task was added, so the expected count of 2 covers the sends
    // alone.
    QSignalSpy added(m_c, QOverload<CTaskInfo *>::of(&CDMCenter::addTask));
    QVERIFY(m_c->sendCmdDownLoad(0, folder + ",list.xml", "front", "prj-1", "export.xml", true, uploadSno));
    QVERIFY(m_c->sendCmdDownLoad(0, folder + ",list.xml", "front", "prj-1", "export.xml", true, uploadSno));
    QCOMPARE(added.count(), 2);
    QVERIFY(waitTaskEnded(uploadSno));
    CTaskInfo *upload = m_c->lstTask->value(uploadSno);
    QCOMPARE(upload->iState, int(TaskStates::Fail));
    QVERIFY(m_succeeded.isEmpty());
    for (const QVariantList &args : added) {
        CTaskInfo *send = args[0].value<CTaskInfo *>();
        QCOMPARE(send->iState, int(TaskStates::Fail));
        QVERIFY(send->dtDeal.isValid());
    }
    // Gives a frame already on its way time to arrive, so that the empty list checked next means
    // nothing was sent. The sentinel itself does not appear in that list.
    QVERIFY(m_server->waitForSentinel(m_c));
    QVERIFY(m_server->receivedSerials.isEmpty());
    QVERIFY(!m_c->p_lstTaskSend || !m_c->p_lstTaskSend->contains(uploadSno));
}

// A later send of the same export takes the earlier upload while it runs or after it succeeded,
// and never a failed one.
void tst_CDMCenterUpload::uploadFoundAgain_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("found");
    // Compared only in rows where found is true; in the failed row the value has no bearing on the
    // result.
    QTest::addColumn<bool>("running");
    QTest::newRow("running") << int(TaskStates::Sending) << true << true;
    QTest::newRow("succeeded") << int(TaskStates::Succ) << true << false;
    QTest::newRow("failed") << int(TaskStates::Fail) << false << false;
}

void tst_CDMCenterUpload::uploadFoundAgain()
{
    QFETCH(int, state);
    QFETCH(bool, found);
    QFETCH(bool, running);
    // The serial is built before addTask(), which files the new task under the current iSno; no
    // FTP transfer takes place in this test.
    m_c->buildNewSno();
    m_c->addTask(TaskTypes::Upload, "ftp://u:p@h:21/prj/", TaskStates::Sending, nullptr, "front", "export.xml",
                 "prj-1", "srv.xml");
    const quint16 sno = m_c->iSno;
    m_c->lstTask->value(sno)->iState = state;
    // Another screen's upload of the same list, and a send task, are never taken.
    m_c->buildNewSno();
    // Shares export.xml with the first upload and stays in Sending, so a search by export name
    // alone would wrongly find it in the failed row.
    m_c->addTask(TaskTypes::Upload, "ftp://u:p@h:21/other/", TaskStates::Sending, nullptr, "back", "export.xml",
                 "prj-2", "o.xml");
    QString target;
    quint16 got = 0;
    // Starts as the opposite of the expected value, so a search that leaves it untouched fails the
    // comparison.
    bool isRunning = !running;
    QCOMPARE(m_c->findUploadTask("prj-1", "export.xml", target, &got, &isRunning), found);
    if (found) {
        QCOMPARE(got, sno);
        QCOMPARE(isRunning, running);
        // The target joins the upload's folder and its server-side list with a comma, the same
        // form that sendCmdDownLoad() is given elsewhere: prj/ and srv.xml become prj/,srv.xml.
        QCOMPARE(target, QStringLiteral("ftp://u:p@h:21/prj/,srv.xml"));
    }
    QVERIFY(!m_c->findUploadTask("prj-1", "other.xml", target, &got, &isRunning));
}

void tst_CDMCenterUpload::sendQueuedBehindAnEndedUpload_data()
{
    QTest::addColumn<int>("uploadCode");
    QTest::newRow("upload succeeded") << 0;
    QTest::newRow("upload failed") << 1;
}

void tst_CDMCenterUpload::sendQueuedBehindAnEndedUpload()
{
    QFETCH(int, uploadCode);
    m_c->buildNewSno();
    m_c->addTask(TaskTypes::Upload, "ftp://u:p@h:21/prj/", TaskStates::Sending, nullptr, "front", "export.xml",
                 "prj-1", "srv.xml");
    const quint16 uploadSno = m_c->iSno;
    // Ends the upload before the send exists, with 0 as success and 1 as failure. No later event
    // will release a waiting send, so the outcome must be decided when it is queued.
    m_c->updateRes_dealTask(ushort(uploadCode), uploadSno);
    QSignalSpy added(m_c, QOverload<CTaskInfo *>::of(&CDMCenter::addTask));
    QVERIFY(m_c->sendCmdDownLoad(0, "ftp://u:p@h:21/prj/,srv.xml", "front", "prj-1", "export.xml", true, uploadSno));
    QCOMPARE(added.count(), 1);
    CTaskInfo *send = added[0][0].value<CTaskInfo *>();
    if (uploadCode == 0) {
        // Nothing to wait for any more: it goes at once.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->receivedSerials.size(), 1, 5000);
        QCOMPARE(m_server->receivedSerials[0], send->iSno);
    } else {
        // Checked without running the event loop: the send has to be failed inside
        // sendCmdDownLoad() itself.
        QCOMPARE(send->iState, int(TaskStates::Fail));
        QVERIFY(m_server->waitForSentinel(m_c));
        QVERIFY(m_server->receivedSerials.isEmpty());
    }
    QVERIFY(!m_c->p_lstTaskSend || !m_c->p_lstTaskSend->contains(uploadSno));
}

void tst_CDMCenterUpload::uploadWithoutPreparedJob()
{
    const QString folder = m_store.url("prj", kPassword);
    // The name and content are used by no other test. As the store keeps its files between tests,
    // a leftover could not satisfy the digest check.
    QVERIFY(writeFile("down/alone.xml", QByteArray("<Node Level=\"1\"/>")));
    QVERIFY(!m_c->p_ftpTask);
    const quint16 sno = m_c->upload(folder, "alone.xml", "export.xml", "prj-1", "front", 0);
    QVERIFY(waitTaskEnded(sno));
    QCOMPARE(m_c->lstTask->value(sno)->iState, int(TaskStates::Succ));
    QCOMPARE(md5Of(m_store.root() + "/prj/alone.xml"), md5Of("down/alone.xml"));
}

// The device server sends a frame under the serial of an upload still running (a late answer to
// an earlier frame that had the serial, or a made-up one): only the FTP client ends an upload, so
// the send queued behind it stays queued and the upload keeps running, unrecorded.
void tst_CDMCenterUpload::deviceNewsUnderAnUploadSerial_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("ok") << QByteArray(R"({"ack":{"cmd":"ok"}})");
    QTest::newRow("exec") << QByteArray(R"({"ack":{"cmd":"exec"}})");
    QTest::newRow("error") << QByteArray(R"({"ack":{"cmd":"5"}})");
    // Kept as raw text because a JSON object built in code would hold the repeated key only once.
    QTest::newRow("twice ok") << QByteArray(R"({"ack":{"cmd":"ok"},"ack":{"cmd":"ok"}})");
    QTest::newRow("progress 100") << QByteArray(R"({"cmd":{"txOK":1}})");
    QTest::newRow("progress 40") << QByteArray(R"({"cmd":{"notify":40}})");
    QTest::newRow("failure") << QByteArray(R"({"cmd":{"txErr":2}})");
}

void tst_CDMCenterUpload::deviceNewsUnderAnUploadSerial()
{
    QFETCH(QByteArray, result);
    // A store that takes the connection and never greets: the upload runs until the test ends.
    QTcpServer silentStore;
    QVERIFY(silentStore.listen(QHostAddress::LocalHost, 0));
    const QString folder = QStringLiteral("ftp://u:p@127.0.0.1:%1/prj/").arg(silentStore.serverPort());
    const quint16 uploadSno = startUpload(folder, {"a1.png"}, "list.xml");
    CTaskInfo *upload = m_c->lstTask->value(uploadSno);
    QVERIFY(upload);
    QVERIFY(m_c->sendCmdDownLoad(0, folder + ",list.xml", "front", "prj-1", "export.xml", true, uploadSno));
    const quint16 sendSno = m_c->iSno;
    QTRY_VERIFY_WITH_TIMEOUT(silentStore.hasPendingConnections(), 5000);
    // These spies are attached once the client has connected, so they record only what happens
    // from the device frame onwards.
    QSignalSpy progress(upload, &CTaskInfo::taskProcess);
    QSignalSpy ended(upload, &CTaskInfo::taskResult);
    QSignalSpy states(upload, &CTaskInfo::stateChange);

    // The frame may surface through either signal, so the wait below adds both counts. Without
    // proof that it was read, the checks that nothing changed could pass too early.
    QSignalSpy read(m_c->p_dataDeal, &CLedDataDeal::ackBack);
    QSignalSpy replies(m_c->p_dataDeal, &CLedDataDeal::updateRes_dealRev);
    // The result is spliced in unquoted as a JSON value: the progress 40 row gives an object with
    // deviceIds set to the current device and result set to {"cmd":{"notify":40}}.
    const QByteArray payload = R"({"deviceIds":")" + QByteArray(kDeviceId) + R"(","result":)" + result + "}";
    m_server->sendBytes(packFrame(payload, uploadSno, true));
    QTRY_VERIFY_WITH_TIMEOUT(read.count() + replies.count() > 0, 5000);

    // (A device message is acknowledged under its own serial; the send is what must not go.)
    QVERIFY(m_server->waitForSentinel(m_c));
    QVERIFY(!m_server->receivedSerials.contains(sendSno));
    QVERIFY(m_c->p_lstTaskSend && m_c->p_lstTaskSend->contains(uploadSno));
    QCOMPARE(upload->iState, int(TaskStates::Sending));
    QVERIFY(progress.isEmpty());
    QVERIFY(ended.isEmpty());
    QVERIFY(states.isEmpty());
    QVERIFY(m_succeeded.isEmpty());
    QCOMPARE(m_c->lstTask->value(sendSno)->iState, int(TaskStates::WaitSend));
}

// The tests run in the order their slots are declared. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_CDMCenterUpload)
#include "tst_cdmcenter_upload.moc"
