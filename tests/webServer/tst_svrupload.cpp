// The server upload of a screen against the fake management service, Debian's vsftpd as the FTP
// store and the fake device server: whether the service records an export, which files it lacks,
// the upload with the server-side list, the sends that wait for it and the program record.
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "busyguard.h"
#include "cdmcenter.h"
#include "networkstart.h"
#include "cfakedevserver.h"
#include "cfakesoapservice.h"
#include "cfakesvrdirectory.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "csoapsession.h"
#include "csoaptrans.h"
#include "csvrrecords.h"
#include "ctaskinfo.h"
#include "cvsftpdstore.h"
#include "downloadlist.h"
#include "ftpclient.h"
#include "waittimes.h"

namespace {

const char kDeviceId[] = "0A0B0C0D0E0F";
const char kStorePassword[] = "st0re:pw";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString md5Name(const QByteArray &bytes, const QString &suffix)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) + suffix;
}

QByteArray md5Of(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex()
                                       : QByteArray();
}

QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QStringList keysInOrder(const QString &text)
{
    // QJsonObject sorts its keys: read the order from the text itself.
    QStringList keys;
    int pos = 0;
    static const QRegularExpression key(QStringLiteral("\"([A-Za-z0-9]+)\":"));
    QRegularExpressionMatchIterator it = key.globalMatch(text);
    while (it.hasNext())
        keys << it.next().captured(1);
    Q_UNUSED(pos);
    return keys;
}

} // namespace

class tst_SvrUpload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void recordedExport_data();
    void recordedExport();
    void lackingFilesOnly();
    void wholeRoad();
    void secondSendWaitsForTheRunningUpload();
    void programRecordUpdated_data();
    void programRecordUpdated();
    void programRecordOfAnUploadEndingDuringARequest_data();
    void programRecordOfAnUploadEndingDuringARequest();
    void askerGoneBeforeTheAnswer_data();
    void askerGoneBeforeTheAnswer();

private:
    // The service's lookup of an export, waited for here; its done must come from the event loop,
    // after the call has returned.
    bool lookUp(const QString &list, QString *target);
    // The service's list of what the store lacks (uploadFileList), waited for the same way.
    bool fileList(const QString &joined, QString *url, QStringList *entries);
    // Writes the export's files into down/ and its download list; the list's name.
    QString exportFiles(const QList<QByteArray> &contents, QStringList *names);
    // What the service answers to getFTPUrl: the store folder for the list, each file lacking but
    // those named in `present`.
    void answerFileList(const QString &folderUrl, const QStringList &present, const QStringList &extra = {});
    bool waitState(quint16 sno, int state, int timeoutMs = 15000);
    // The upload road of a send: the service's file list, the server-side list, the queued job.
    // The Upload task's serial (0 when the road broke off; the test has failed then).
    quint16 uploadExport(const QString &list, const QString &screenId, const QString &name, QString *joined,
                         QString *url, QString *serverList);

    QTemporaryDir m_tmp;
    CVsftpdStore m_store;
    CDMCenter *m_c = nullptr;
    CFakeSoapService *m_svc = nullptr;
    CFakeSvrDirectory m_dir;
    CFakeDevServer *m_devServer = nullptr;
    QList<QJsonObject> m_added;
    QList<QJsonObject> m_updated;
    QList<QString> m_writeTexts;
    CWaitTimes m_saved;
};

void tst_SvrUpload::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QDir::setCurrent(m_tmp.path());
    qRegisterMetaType<CTaskInfo *>();
    if (!m_store.start({QString::fromLatin1(kStorePassword)}))
        QFAIL(qPrintable(m_store.error()));
}

void tst_SvrUpload::cleanupTestCase()
{
    m_store.stop();
}

void tst_SvrUpload::init()
{
    m_saved = gWaitTimes;
    gWaitTimes.soapReplyMs = 3000;
    QDir("down").removeRecursively();
    QVERIFY(QDir().mkpath("down"));
    m_added.clear();
    m_updated.clear();
    m_writeTexts.clear();

    m_devServer = new CFakeDevServer;
    m_devServer->bAnswer = false;
    QVERIFY(m_devServer->start());
    m_svc = new CFakeSoapService;
    QVERIFY(m_svc->start());
    m_dir = CFakeSvrDirectory();
    m_dir.setDeviceServer(QStringLiteral("127.0.0.1"), m_devServer->port());
    m_dir.loginRecord.insert(QStringLiteral("uuid"), QStringLiteral("S-1"));
    m_dir.loginRecord.insert(QStringLiteral("userId"), QStringLiteral("77"));
    m_dir.loginRecord.insert(QStringLiteral("unit"), QJsonObject{{"id", 12}});
    m_dir.loginRecord.insert(QStringLiteral("jurisdiction"), QJsonObject{{"groupType", 0}});
    m_dir.addUnit(12, -1, QStringLiteral("North"));
    m_dir.add(SvrModels::FtpSvr, QJsonObject{{"id", "3"}, {"ip", "127.0.0.1"}, {"userName", "anonymous"},
                                             {"password", kStorePassword}, {"path", "prj/"}, {"port", m_store.port()}});
    m_dir.install(m_svc);
    // The program records the service keeps: written by add and update, read back by getRecordList.
    m_svc->handler = [this](const CSoapRequest &request, CSoapReply &reply) {
        if ((request.method == QLatin1String("add") || request.method == QLatin1String("update"))
            && request.arg(QStringLiteral("modelId")) == QLatin1String("10")) {
            const QString text = request.arg(QStringLiteral("jsonInfo"));
            m_writeTexts << text;
            const QJsonObject record = jsonOf(text);
            if (request.method == QLatin1String("add")) {
                m_added << record;
                m_dir.add(SvrModels::Program, record);
            } else {
                m_updated << record;
            }
            reply = CSoapReply::ret(QStringLiteral("1"));
            return true;
        }
        return m_dir.answer(request, reply);
    };

    m_c = new CDMCenter;
    m_c->strUser = m_dir.user;
    m_c->strPwd = m_dir.password;
    m_c->strWebIP = QStringLiteral("127.0.0.1");
    m_c->iWebPort = m_svc->port();
    m_c->strWebPost = m_svc->expectedPath;
    m_c->strWebPath = m_svc->expectedNameSpace;
    m_c->strWebUser = m_svc->expectedUser;
    m_c->strWebPwd = m_svc->expectedPwd;
    m_c->uploadFinished = [this](CTaskInfo *task) { m_c->afterUpload(task); };
    CSoapSession::install(m_c);
    m_c->setLinkSvr(true);
    QCOMPARE(startNetworkAndWait(m_c), 0);
    auto *device = new CLED_device;
    device->baId = kDeviceId;
    gDeviceMap->insert(device->baId, device);
    m_c->setCurDevice(device);
}

void tst_SvrUpload::cleanup()
{
    QVERIFY2(m_svc->problems().isEmpty(), qPrintable(m_svc->problems().join('\n')));
    delete m_c;
    m_c = nullptr;
    delete m_svc;
    m_svc = nullptr;
    delete m_devServer;
    m_devServer = nullptr;
    gWaitTimes = m_saved;
}

QString tst_SvrUpload::exportFiles(const QList<QByteArray> &contents, QStringList *names)
{
    QStringList entries;
    for (int i = 0; i < contents.size(); ++i) {
        const QString name = md5Name(contents[i], i == 0 ? QStringLiteral(".xml") : QStringLiteral(".bin"));
        writeFile("down/" + name, contents[i]);
        entries << name;
        if (names)
            *names << name;
    }
    return saveForDownLoad(&entries, QStringLiteral("down/"));
}

void tst_SvrUpload::answerFileList(const QString &folderUrl, const QStringList &present, const QStringList &extra)
{
    m_svc->handler = [this, folderUrl, present, extra, previous = m_svc->handler](const CSoapRequest &request,
                                                                                  CSoapReply &reply) {
        if (request.method != QLatin1String("getFTPUrl"))
            return previous(request, reply);
        const QJsonObject asked = jsonOf(request.arg(QStringLiteral("uploadFileJson")));
        QJsonArray files{QJsonObject{{"fileName", "xml"}, {"filePath", folderUrl}}};
        // The service names the files by the names it was given, up to the size it was told.
        for (const QString &entry : asked.value(QStringLiteral("files")).toString().split(',')) {
            const int sep = entry.lastIndexOf('_');
            const int dot = entry.lastIndexOf('.');
            const QString name = entry.left(sep) + entry.mid(dot);
            files.append(QJsonObject{{"fileName", name}, {"filePath", folderUrl + name},
                                     {"fileExist", present.contains(name) ? "true" : "false"}});
        }
        for (const QString &name : extra)
            files.append(QJsonObject{{"fileName", name}, {"filePath", folderUrl}, {"fileExist", "false"}});
        reply = CSoapReply::ret(QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact)));
        return true;
    };
}

bool tst_SvrUpload::lookUp(const QString &list, QString *target)
{
    // A late answer after a failed wait reaches nobody: the context goes with this call.
    QObject asker;
    bool called = false;
    bool recorded = false;
    m_c->getFileListInfo_svr(list, &asker, [&](bool found, const QString &got) {
        called = true;
        recorded = found;
        *target = got;
    });
    if (called) {
        qWarning("getFileListInfo_svr answered inside the call");
        return false;
    }
    if (!QTest::qWaitFor([&] { return called; }, 10000)) {
        qWarning("getFileListInfo_svr never answered");
        return false;
    }
    return recorded;
}

bool tst_SvrUpload::fileList(const QString &joined, QString *url, QStringList *entries)
{
    QObject asker;
    bool called = false;
    bool ok = false;
    m_c->uploadFileList(joined, &asker, [&](bool listed, const QString &folder, const QStringList &files) {
        called = true;
        ok = listed;
        *url = folder;
        *entries = files;
    });
    if (called) {
        qWarning("uploadFileList answered inside the call");
        return false;
    }
    if (!QTest::qWaitFor([&] { return called; }, 10000)) {
        qWarning("uploadFileList never answered");
        return false;
    }
    return ok;
}

quint16 tst_SvrUpload::uploadExport(const QString &list, const QString &screenId, const QString &name,
                                    QString *joined, QString *url, QString *serverList)
{
    qint64 size = 0;
    QStringList entries;
    if (!loadDownLoadList("down/" + list, *joined, &size) || !fileList(*joined, url, &entries))
        return 0;
    *serverList = saveForDownLoad(&entries, QStringLiteral("down/"));
    return serverList->isEmpty() ? 0 : m_c->upload(*url, *serverList, list, screenId, name, 0);
}

bool tst_SvrUpload::waitState(quint16 sno, int state, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        CTaskInfo *task = m_c->lstTask ? m_c->lstTask->value(sno) : nullptr;
        if (task && task->iState == state)
            return true;
        QTest::qWait(10);
    }
    return false;
}

// An export the service records: the fetch target from its folder, or from the store of its list
// file's resource record; anything missing on the way says the export is not recorded.
void tst_SvrUpload::recordedExport_data()
{
    QTest::addColumn<QJsonObject>("program");
    QTest::addColumn<QJsonObject>("resource");
    QTest::addColumn<QString>("target");
    const QString folder = QStringLiteral("ftp://u:p@10.0.0.1:21/p/");
    QTest::newRow("with its folder") << QJsonObject{{"id", "s1"}, {"p1", "e.xml"}, {"md5", "srv.xml"}, {"pXMLPath", folder}}
                                     << QJsonObject() << folder + ",srv.xml";
    QTest::newRow("folder from the resource's store")
        << QJsonObject{{"id", "s1"}, {"p1", "e.xml"}, {"md5", "srv.xml"}}
        << QJsonObject{{"id", "srv.xml"}, {"ftpServerId", "3"}}
        << QStringLiteral("ftp://anonymous:%1@127.0.0.1:%2/prj/,srv.xml")
               .arg(QString::fromLatin1(QUrl::toPercentEncoding(kStorePassword)))
               .arg(m_store.port());
    QTest::newRow("store not known") << QJsonObject{{"id", "s1"}, {"p1", "e.xml"}, {"md5", "srv.xml"}}
                                     << QJsonObject{{"id", "srv.xml"}, {"ftpServerId", "9"}} << QString();
    QTest::newRow("no resource record") << QJsonObject{{"id", "s1"}, {"p1", "e.xml"}, {"md5", "srv.xml"}}
                                        << QJsonObject() << QString();
    QTest::newRow("no list file") << QJsonObject{{"id", "s1"}, {"p1", "e.xml"}, {"pXMLPath", folder}}
                                  << QJsonObject() << QString();
    QTest::newRow("another export") << QJsonObject{{"id", "s1"}, {"p1", "other.xml"}, {"md5", "srv.xml"}, {"pXMLPath", folder}}
                                    << QJsonObject() << QString();
}

void tst_SvrUpload::recordedExport()
{
    QFETCH(QJsonObject, program);
    QFETCH(QJsonObject, resource);
    QFETCH(QString, target);
    m_dir.add(SvrModels::Program, program);
    if (!resource.isEmpty())
        m_dir.add(SvrModels::Resource, resource);
    QString got;
    QCOMPARE(lookUp(QStringLiteral("e.xml"), &got), !target.isEmpty());
    if (!target.isEmpty())
        QCOMPARE(got, target);
    // The export is asked for by its list file, one record of the Program kind.
    const CSoapRequest asked = m_svc->requestsOf("getRecordList").last().arg("modelId") == "12"
                                   ? m_svc->requestsOf("getRecordList").value(m_svc->count("getRecordList") - 2)
                                   : m_svc->requestsOf("getRecordList").last();
    QCOMPARE(asked.arg("modelId"), QStringLiteral("10"));
    QCOMPARE(asked.arg("pageSize"), QStringLiteral("1"));
    QCOMPARE(jsonOf(asked.arg("condition")), (QJsonObject{{"p1", QJsonObject{{"value", "e.xml"}}}}));
}

// Only what the store lacks goes into the job, and only names of the export: a name such as
// "../x" or another file of down/ is never put.
void tst_SvrUpload::lackingFilesOnly()
{
    QStringList names;
    const QString list = exportFiles({"<Node/>", QByteArray(5000, 'a'), QByteArray(7000, 'b')}, &names);
    QVERIFY(!list.isEmpty());
    QVERIFY(writeFile("secret.txt", "not for the store"));
    const QString folder = m_store.url("prj", kStorePassword);
    answerFileList(folder, {names[1]}, {"../secret.txt", "/etc/hostname", names[2] + "/../../secret.txt"});
    QString joined;
    qint64 size = 0;
    QVERIFY(loadDownLoadList("down/" + list, joined, &size));
    QString url;
    QStringList entries;
    QVERIFY(fileList(joined, &url, &entries));
    QCOMPARE(url, folder);
    QCOMPARE(entries.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(entries[i].startsWith(names[i] + ","), qPrintable(entries[i]));
    QVERIFY(m_c->p_ftpTask);
    QStringList items;
    for (const CLoadInfo *item : qAsConst(m_c->p_ftpTask->lstInfo)) {
        items << item->strFile;
        // The file's own address is cut back to its folder.
        QCOMPARE(item->strUrl, folder);
        QCOMPARE(item->strLocalDir, QStringLiteral("down/"));
    }
    QCOMPARE(items, (QStringList{names[0], names[2]}));
    // What the service was asked: every file of down/ with its size.
    const QJsonObject asked = jsonOf(m_svc->requestsOf("getFTPUrl").last().arg("uploadFileJson"));
    QVERIFY(asked.value("files").toString().contains(names[1].section('.', 0, 0) + "_5000.bin"));

    // An answer that is no list prepares nothing.
    m_svc->handler = nullptr;
    m_svc->setReply("getFTPUrl", CSoapReply::ret("-1"));
    QStringList none;
    QVERIFY(!fileList(joined, &url, &none));
}

// Export, upload of what the store lacks and of the server-side list, a send queued behind it,
// and the program record added once the upload succeeded.
void tst_SvrUpload::wholeRoad()
{
    QStringList names;
    const QString list = exportFiles({"<Node Level=\"1\"/>", QByteArray(300000, 'p'), QByteArray(0, 'e')}, &names);
    QVERIFY(m_store.makeFolder("prj"));
    const QString folder = m_store.url("prj", kStorePassword);
    answerFileList(folder, {});
    QString joined, url, serverList;
    QVERIFY(!lookUp(list, &url));
    const quint16 sno = uploadExport(list, QStringLiteral("scr-1"), QStringLiteral("front \"A\""), &joined, &url,
                                     &serverList);
    QVERIFY(sno != 0);
    bool filesThere = false;
    connect(m_devServer, &CFakeDevServer::frameReceived, this,
            [&](quint16) { filesThere = QFile::exists(m_store.root() + "/prj/" + serverList); });
    QVERIFY(m_c->sendCmdDownLoad(0, url + "," + serverList, "front", "scr-1", list, true, sno));
    QVERIFY(waitState(sno, TaskStates::Succ));
    QTRY_COMPARE_WITH_TIMEOUT(m_devServer->receivedSerials.size(), 1, 5000);
    QVERIFY(filesThere);
    for (const QString &n : names + QStringList{serverList})
        QCOMPARE(md5Of(m_store.root() + "/prj/" + n), md5Of("down/" + n));

    // The record: its members in order, the name kept whole, every file of the export and the
    // server-side list.
    QTRY_COMPARE_WITH_TIMEOUT(m_added.size(), 1, 5000);
    QCOMPARE(keysInOrder(m_writeTexts[0]),
             (QStringList{"id", "groupName", "remark", "pXMLPath", "md5", "p1", "creator", "files"}));
    const QJsonObject record = m_added[0];
    QCOMPARE(record.value("id").toString(), QStringLiteral("scr-1"));
    QCOMPARE(record.value("groupName").toString(), QStringLiteral("front \"A\""));
    QCOMPARE(record.value("remark").toString(), QString());
    QCOMPARE(record.value("pXMLPath").toString(), folder);
    QCOMPARE(record.value("md5").toString(), serverList);
    QCOMPARE(record.value("p1").toString(), list);
    QCOMPARE(record.value("creator").toString(), QStringLiteral("77"));
    QCOMPARE(record.value("files").toString(), joined + "," + serverList);
    // A later send of the same export finds it recorded and uploads nothing.
    m_dir.records[SvrModels::Program] = QJsonArray{record};
    QString target;
    QVERIFY(lookUp(list, &target));
    QCOMPARE(target, folder + "," + serverList);
}

void tst_SvrUpload::secondSendWaitsForTheRunningUpload()
{
    QStringList names;
    const QString list = exportFiles({"<Node Level=\"2\"/>", QByteArray(64 * 1024 * 1024, 'q')}, &names);
    QVERIFY(m_store.makeFolder("prj"));
    const QString folder = m_store.url("prj", kStorePassword);
    answerFileList(folder, {});
    QString joined, url, serverList;
    const quint16 sno = uploadExport(list, QStringLiteral("scr-2"), QStringLiteral("back"), &joined, &url, &serverList);
    QVERIFY(sno != 0);
    QVERIFY(m_c->sendCmdDownLoad(0, url + "," + serverList, "back", "scr-2", list, true, sno));
    // The second send of the same screen takes the running upload and waits for it too.
    QString target;
    quint16 found = 0;
    bool running = false;
    QVERIFY(m_c->findUploadTask(QStringLiteral("scr-2"), list, target, &found, &running));
    QCOMPARE(found, sno);
    QVERIFY(running);
    QCOMPARE(target, url + "," + serverList);
    QVERIFY(m_c->sendCmdDownLoad(0, target, "back", "scr-2", list, running, found));
    QList<bool> complete;
    connect(m_devServer, &CFakeDevServer::frameReceived, this,
            [&](quint16) { complete << QFile::exists(m_store.root() + "/prj/" + serverList); });
    QVERIFY(waitState(sno, TaskStates::Succ));
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 2, 5000);
    QCOMPARE(complete, (QList<bool>{true, true}));
    QCOMPARE(m_store.logins() > 0, true);
}

// A second upload of a screen the service records updates its record with the files added and
// the files gone. Nobody waits for the record: none of its requests, nor the log-in it needs
// when the session has closed, makes the program busy.
void tst_SvrUpload::programRecordUpdated_data()
{
    QTest::addColumn<bool>("sessionOpen");
    QTest::newRow("session open") << true;
    QTest::newRow("session closed: logs in first") << false;
}

void tst_SvrUpload::programRecordUpdated()
{
    QFETCH(bool, sessionOpen);
    m_c->p_soapTrans->bLogin = sessionOpen;
    m_dir.add(SvrModels::Program, QJsonObject{{"id", "scr-3"}, {"files", "old1.bin,keep.bin,old.xml"}});
    QVERIFY(writeFile("down/keep.bin", "k"));
    QVERIFY(writeFile("down/new1.bin", "n"));
    QStringList entries{"keep.bin", "new1.bin"};
    const QString list = saveForDownLoad(&entries, QStringLiteral("down/"));
    m_c->buildNewSno();
    m_c->addTask(TaskTypes::Upload, "ftp://u:p@h:21/prj/", TaskStates::Sending, nullptr, "side", list, "scr-3",
                 "new.xml");
    const int asked = m_svc->requests.size();
    const int logins = m_svc->count(QStringLiteral("login"));
    QList<bool> busyChanges;
    const QMetaObject::Connection watch = connect(CBusyState::instance(), &CBusyState::busyChanged, this,
                                                  [&](bool on) { busyChanges << on; });
    m_c->updateRes_dealTask(0, m_c->iSno);
    // The record's requests are queued: nothing is asked inside the upload's end.
    QCOMPARE(m_svc->requests.size(), asked);
    QTRY_COMPARE_WITH_TIMEOUT(m_updated.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_c->p_soapTrans->pendingRequests(), 0, 5000);
    disconnect(watch);
    QCOMPARE(busyChanges, QList<bool>());
    QCOMPARE(m_svc->count(QStringLiteral("login")), logins + (sessionOpen ? 0 : 1));
    QCOMPARE(keysInOrder(m_writeTexts[0]), (QStringList{"id", "groupName", "remark", "pXMLPath", "md5", "p1",
                                                         "creator", "addFiles", "deleteFiles"}));
    QCOMPARE(m_updated[0].value("addFiles").toString(), QStringLiteral("new1.bin,new.xml"));
    QCOMPARE(m_updated[0].value("deleteFiles").toString(), QStringLiteral("old1.bin,old.xml"));
    QVERIFY(m_added.isEmpty());
}

// An upload may end while another request to the service is on its way (the lookup of the next
// send, the record of an upload that ended just before): its record is still written, once, and
// the records are written in the order the uploads ended, each read after the one before is
// written (a second upload of the same screen updates the record the first one added).
void tst_SvrUpload::programRecordOfAnUploadEndingDuringARequest_data()
{
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QStringList>("added");   // screen ID ":" server-side list, in order
    QTest::addColumn<QStringList>("updated");
    QTest::newRow("during the lookup of another export") << "lookup" << QStringList{"scr-in:in.xml"} << QStringList();
    QTest::newRow("during the record of another upload")
        << "other" << QStringList{"scr-out:out.xml", "scr-in:in.xml"} << QStringList();
    QTest::newRow("during the record of an upload of the same screen")
        << "same" << QStringList{"scr-in:out.xml"} << QStringList{"scr-in:in.xml"};
}

void tst_SvrUpload::programRecordOfAnUploadEndingDuringARequest()
{
    QFETCH(QString, outer);
    QFETCH(QStringList, added);
    QFETCH(QStringList, updated);
    QStringList entries{"a.bin"};
    QVERIFY(writeFile("down/a.bin", "a"));
    const QString list = saveForDownLoad(&entries, QStringLiteral("down/"));
    const auto addUpload = [&](const QString &screenId, const QString &serverList) {
        m_c->buildNewSno();
        m_c->addTask(TaskTypes::Upload, "ftp://u:p@h:21/prj/", TaskStates::Sending, nullptr, screenId, list, screenId,
                     serverList);
        return m_c->iSno;
    };
    const quint16 outerSno = outer == QLatin1String("other") ? addUpload(QStringLiteral("scr-out"), QStringLiteral("out.xml"))
        : outer == QLatin1String("same")                     ? addUpload(QStringLiteral("scr-in"), QStringLiteral("out.xml"))
                                                             : 0;
    const quint16 inner = addUpload(QStringLiteral("scr-in"), QStringLiteral("in.xml"));
    // The inner upload ends while the first request of the outer work is on its way to the service.
    bool ended = false;
    connect(m_svc, &CFakeSoapService::requestReceived, this, [&](const QString &) {
        if (ended)
            return;
        ended = true;
        m_c->updateRes_dealTask(0, inner);
    });
    QString target;
    if (outerSno)
        m_c->updateRes_dealTask(0, outerSno);
    else
        QVERIFY(!lookUp(QStringLiteral("other.xml"), &target));
    QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
    QCOMPARE(m_c->lstTask->value(inner)->iState, int(TaskStates::Succ));

    const auto written = [&list](const QList<QJsonObject> &records) {
        QStringList out;
        for (const QJsonObject &record : records) {
            out << record.value("id").toString() + ":" + record.value("md5").toString();
            if (record.value("p1").toString() != list)
                out << "wrong list file " + record.value("p1").toString();
        }
        return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(written(m_added), added, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(written(m_updated), updated, 5000);
    // Each record was asked for once and written once.
    QTRY_COMPARE_WITH_TIMEOUT(m_c->p_soapTrans->pendingRequests(), 0, 5000);
    QTest::qWait(100);
    QCOMPARE(written(m_added), added);
    QCOMPARE(m_svc->count("add"), added.size());
    QCOMPARE(m_svc->count("update"), updated.size());
}

// The asker goes (its window, its dialog) while the service still answers: it hears nothing and
// nothing is prepared for it; the next request of the client goes as usual.
void tst_SvrUpload::askerGoneBeforeTheAnswer_data()
{
    QTest::addColumn<QString>("ask");
    QTest::newRow("lookup") << "lookup";
    QTest::newRow("file list") << "files";
}

void tst_SvrUpload::askerGoneBeforeTheAnswer()
{
    QFETCH(QString, ask);
    QStringList names;
    const QString list = exportFiles({"<Node/>", QByteArray(100, 'g')}, &names);
    answerFileList(m_store.url("prj", kStorePassword), {});
    QString joined;
    qint64 size = 0;
    QVERIFY(loadDownLoadList("down/" + list, joined, &size));
    const QString method = ask == QLatin1String("lookup") ? QStringLiteral("getRecordList") : QStringLiteral("getFTPUrl");
    const int before = m_svc->count(method);
    m_svc->delayMs = 300;
    auto *asker = new QObject;
    bool heard = false;
    if (ask == QLatin1String("lookup")) {
        m_c->getFileListInfo_svr(list, asker, [&heard](bool, const QString &) { heard = true; });
    } else {
        m_c->prepareUploadJob();
        m_c->uploadFileList(joined, asker, [&heard](bool, const QString &, const QStringList &) { heard = true; });
    }
    // The request is on its way and its answer held back; the asker goes meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(m_svc->count(method), before + 1, 5000);
    delete asker;
    QTRY_COMPARE_WITH_TIMEOUT(m_c->p_soapTrans->pendingRequests(), 0, 5000);
    QVERIFY(!heard);
    // Nothing of the answer went into the upload job.
    QVERIFY(m_c->p_ftpTask == nullptr || m_c->p_ftpTask->lstInfo.isEmpty());
    m_svc->delayMs = 0;
    QString target;
    QVERIFY(!lookUp(list, &target));
}

QTEST_MAIN(tst_SvrUpload)
#include "tst_svrupload.moc"
