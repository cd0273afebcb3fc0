#include <QtTest>
#include <QCryptographicHash>
#include <QImage>
#include <QTcpSocket>

#include "../ledclass/baseregion.h"
#include "networkstart.h"
#include "cdmcenter.h"
#include "cdownloadrun.h"
#include "cfakecontroller.h"
#include "cfakedevserver.h"
#include "cfakesvrsession.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "ctransdevice.h"
#include "ctaskinfo.h"
#include "downloadlist.h"
#include "ledframe.h"
#include "tallowd.h"
#include "waittimes.h"

#include <cjson/cJSON.h>
#include "../support/testaudio.h"

#include <algorithm>

namespace {

const char kDeviceId[] = "0A0B0C0D0E0F";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString md5Name(const QByteArray &bytes, const QString &suffix)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) + suffix;
}

// A fake sign on addr (and port) with its device record listed; null when it cannot bind.
CFakeController *listedSign(QObject *parent, const QByteArray &id, const QHostAddress &addr, quint16 port)
{
    auto *sign = new CFakeController(parent);
    sign->baId = id;
    if (!sign->start(addr, port)) {
        delete sign;
        return nullptr;
    }
    auto *device = new CLED_device;
    device->baId = id;
    device->addr = addr;
    gDeviceMap->insert(device->baId, device);
    return sign;
}

} // namespace

// The download roads end to end. On the local network: a screen exported into down/, the download
// run telling fake controllers where to fetch it, and the controllers fetching every file from the
// embedded FTP server with curl. In server mode: the send the centre hands to the server.
class tst_CDMCenterDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void runFetchesTheFiles_data();
    void runFetchesTheFiles();
    void runWaitsForItsOwnSerial();
    void noAddressNextToTheController();
    void localNetworkSendGoesThroughTheRun();
    void manySignsOneDeadline();
    void unansweredSignsBoundTheContact_data();
    void unansweredSignsBoundTheContact();
    void pacedToTheLoginLimit_data();
    void pacedToTheLoginLimit();
    void runLeavesTheCurrentDevice();
    void serverSendLeavesTheCurrentDevice();

    void serverRoadTargets_data();
    void serverRoadTargets();
    void serverRoadQueuedBehindUpload();

private:
    bool startLan();
    bool startServer(CFakeDevServer *server);
    QStringList exportScreen(QString *list);

    QTemporaryDir m_dir;
    QWidget *m_window = nullptr;
    CDMCenter *m_c = nullptr;
    CFakeController *m_ctl = nullptr;
    CLED_device *m_dev = nullptr;
    CLedScreen *m_screen = nullptr;
};

void tst_CDMCenterDownload::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    QVERIFY(QDir().mkpath("down") && QDir().mkpath("media") && QDir().mkpath("fetched"));
    installBaseRegionKinds();
    qRegisterMetaType<CTaskInfo *>();
    // The embedded server as the program ships it, on a free loopback port and another password.
    QVERIFY(writeFile("Tallowd.conf", "BindInterface Local\nLookupHosts Off\n"
                                      "<User test>\n    Password \"pw-9731\"\n    Mount / down\n"
                                      "    Allow / Read List\n</User>\n"));
    m_window = new QWidget;
}

void tst_CDMCenterDownload::cleanupTestCase()
{
    delete m_window;
    stopFtpServer();
}

void tst_CDMCenterDownload::init()
{
    m_c = new CDMCenter;
    m_c->ftpStart = [this] {
        return ftpServerRunning()
               || startFtpServer(m_dir.filePath("Tallowd.conf").toStdString(),
                                 m_dir.filePath("Tallowd.log").toStdString(), 0);
    };
    m_c->strFtpPwd = QStringLiteral("pw-9731");
    m_ctl = new CFakeController;
    m_ctl->baId = kDeviceId;
    m_ctl->bDownload = true;
    m_ctl->strFetchDir = m_dir.filePath("fetched");
    m_dev = new CLED_device;
    m_dev->baId = kDeviceId;
    m_dev->baName = "Hall";
    m_dev->addr = QHostAddress(QHostAddress::LocalHost);
    gDeviceMap->insert(m_dev->baId, m_dev);
    m_c->setCurDevice(m_dev);
}

void tst_CDMCenterDownload::cleanup()
{
    gWaitTimes = CWaitTimes();
    delete m_screen;
    m_screen = nullptr;
    delete m_c;
    m_c = nullptr;
    delete m_ctl;
    m_ctl = nullptr;
    QDir("fetched").removeRecursively();
    QDir().mkpath("fetched");
}

bool tst_CDMCenterDownload::startLan()
{
    if (!m_ctl->start())
        return false;
    m_c->setLinkSvr(false);
    m_c->strCurIP = QStringLiteral("127.0.0.1");
    m_c->iDevListenPort = 0;
    m_c->iDevSendPort = m_ctl->port();
    if (m_c->startNetwork() != 0)
        return false;
    m_c->iFtpPort = ftpServerPort();
    return m_c->iFtpPort != 0;
}

bool tst_CDMCenterDownload::startServer(CFakeDevServer *server)
{
    server->bAnswer = false;
    if (!server->start())
        return false;
    CFakeSvrSession::install(m_c, server->port());
    m_c->setLinkSvr(true);
    if (startNetworkAndWait(m_c) != 0)
        return false;
    // The server-mode start empties the device list: list the device again.
    m_dev = new CLED_device;
    m_dev->baId = kDeviceId;
    gDeviceMap->insert(m_dev->baId, m_dev);
    m_c->setCurDevice(m_dev);
    return true;
}

// Exports a screen with a background picture, music and a region file; returns the names the
// download list holds and the list's own name.
QStringList tst_CDMCenterDownload::exportScreen(QString *list)
{
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save("media/bg.png");
    writeFile("media/tune.mp3", testMp3(3000));
    const QByteArray regionBytes(900, 'r');
    const QString regionFile = md5Name(regionBytes, ".bin");
    writeFile("down/" + regionFile, regionBytes);

    m_screen = new CLedScreen(m_window, 64, 32);
    m_screen->Name = QStringLiteral("front");
    auto *program = new CLedProgram(m_screen);
    program->No = 1;
    program->checked = true;
    program->bgModel = 1;
    program->bg_graphicName = "media/bg.png";
    program->bg_musicPlay = true;
    program->bg_musicName = "media/tune.mp3";
    auto *region = new BaseRegion(program, 0, 0, 63, 31);
    region->files << regionFile;
    program->regions->append(region);
    m_screen->programs->append(program);
    *list = m_screen->formatForDownLoad();
    QString names;
    qint64 size = 0;
    loadDownLoadList("down/" + *list, names, &size);
    return names.split(',', Qt::SkipEmptyParts);
}

void tst_CDMCenterDownload::runFetchesTheFiles_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("damaged");     // the second listed file no longer matches its name
    QTest::newRow("a screen") << 0 << QByteArray("txStart") << false;
    QTest::newRow("a damaged file") << 2 << QByteArray("txInsert") << true;
}

// A run to one controller end to end: the address frame, the transfer frame naming the list, and
// the controller fetching every file from the embedded FTP server, its progress reaching the
// centre under its id.
void tst_CDMCenterDownload::runFetchesTheFiles()
{
    QFETCH(int, type);
    QFETCH(QByteArray, command);
    QFETCH(bool, damaged);
    QVERIFY(startLan());
    QString list;
    const QStringList files = exportScreen(&list);
    QVERIFY(!list.isEmpty());
    QVERIFY(files.size() >= 4);
    // The spoilt file is mended afterwards: a later export names the same file and may keep it.
    const QString spoilt = "down/" + files.at(1);
    QFile original(spoilt);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();
    original.close();
    const auto mend = qScopeGuard([&] { writeFile(spoilt, originalBytes); });
    if (damaged)
        QVERIFY(writeFile(spoilt, "damaged"));
    QSignalSpy progress(m_c, &CDMCenter::taskProgress);
    QSignalSpy finished(m_ctl, &CFakeController::transferFinished);

    CDownLoadRun run(m_c, {QByteArray(kDeviceId)}, type, list, m_screen->Name, list);
    QSignalSpy ended(&run, &CDownLoadRun::contactEnded);
    run.start();
    QVERIFY(ended.count() == 1 || ended.wait(5000));
    QCOMPARE(run.state(kDeviceId), CDownLoadRun::Accepted);
    // The address frame, then the transfer frame naming the list.
    QTRY_VERIFY_WITH_TIMEOUT(m_ctl->received.size() >= 2, 5000);
    QCOMPARE(m_ctl->received[0].command, QByteArray("url"));
    QCOMPARE(CFakeController::cmdText(m_ctl->received[0].payload, "url"),
             QStringLiteral("ftp://test:pw-9731@127.0.0.1:%1/").arg(m_c->iFtpPort));
    QCOMPARE(m_ctl->received[1].command, command);
    QCOMPARE(CFakeController::cmdText(m_ctl->received[1].payload, command.constData()), list);
    QCOMPARE(int(m_ctl->received[1].serial), int(m_ctl->received[0].serial) + 1);
    QVERIFY(gCmdBuilder->attr.strProjectName.isEmpty());
    QVERIFY(gCmdBuilder->attr.strFiles.isEmpty());

    QVERIFY(finished.count() == 1 || finished.wait(20000));
    QCOMPARE(finished[0][0].toBool(), !damaged);
    // Progress rises under the device id and ends at 100, or at the number of the file that failed.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty()
                                 && (progress.last().at(0).toInt() == 100 || progress.last().at(0).toInt() < 0),
                             5000);
    int previous = 0;
    for (const QList<QVariant> &p : progress) {
        QCOMPARE(p.at(1).toString(), QString::fromLatin1(kDeviceId));
        if (p.at(0).toInt() < 0)
            continue;
        QVERIFY(p.at(0).toInt() > previous);
        previous = p.at(0).toInt();
    }
    if (damaged) {
        QCOMPARE(progress.last().at(0).toInt(), -3);   // the list is file 1, the damaged file 3
        QVERIFY(m_ctl->strError.contains(files.at(1)));
        return;
    }
    QVERIFY2(m_ctl->strError.isEmpty(), qPrintable(m_ctl->strError));
    QCOMPARE(m_ctl->fetched, QStringList{list} + files);
    QCOMPARE(progress.size(), files.size() + 1);
    // Every file arrived unchanged.
    for (const QString &name : files) {
        QFile a("down/" + name), b("fetched/" + name);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
    }
}

// The run waits for each controller's answer to its own address: a reply to another serial that
// comes meanwhile (here a refusal) settles nothing, and "exec" counts as taken.
void tst_CDMCenterDownload::runWaitsForItsOwnSerial()
{
    QVERIFY(startLan());
    m_ctl->bDownload = false;
    m_ctl->answers["url"].code = "exec";
    m_ctl->answers["url"].delayMs = 400;
    CFakeController other;
    QVERIFY(other.start());
    quint16 stray = 0;
    connect(m_ctl, &CFakeController::frameReceived, &other, [&other, &stray, this](quint16 serial,
                                                                                    const QByteArray &command) {
        if (command != "url")
            return;
        stray = quint16(serial + 7);
        other.sendMessage(R"({"ack":{"cmd":"error"}})", stray, QHostAddress::LocalHost,
                          m_c->p_transDevice->localPort(), true);
    });
    CDownLoadRun run(m_c, {QByteArray(kDeviceId)}, 0, QStringLiteral("none.xml"), QStringLiteral("front"),
                     QString());
    // Whether the stray reply had been kept when the run settled the controller.
    bool strayBefore = false;
    connect(&run, &CDownLoadRun::signChanged, this,
            [&stray, &strayBefore, this](const QString &, int) { strayBefore = stray != 0 && m_c->hasReply(stray); });
    QSignalSpy changed(&run, &CDownLoadRun::signChanged);
    QSignalSpy ended(&run, &CDownLoadRun::contactEnded);
    run.start();
    QVERIFY(ended.count() == 1 || ended.wait(5000));
    QVERIFY(strayBefore);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(run.state(kDeviceId), CDownLoadRun::Accepted);
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), 2, 5000);
    QCOMPARE(m_ctl->received[1].command, QByteArray("txStart"));
    QCOMPARE(CFakeController::cmdText(m_ctl->received[1].payload, "txStart"), QStringLiteral("none.xml"));
}

// A controller with no local address on its network gets nothing and is told so at once; the
// others in the run are addressed all the same.
void tst_CDMCenterDownload::noAddressNextToTheController()
{
    QVERIFY(startLan());
    const QHostAddress unreachable(QStringLiteral("198.19.255.1"));
    const bool localHasIt = [&unreachable] {
        for (const CLocalIf &one : localInterfaces()) {
            if (isSameSubnet(one.ip, unreachable))
                return true;
        }
        return false;
    }();
    if (localHasIt)
        QSKIP("this machine has an address in 198.19.255.0/24, the range the test needs unused");
    m_dev->addr = unreachable;
    CFakeController *reachable = listedSign(this, "N200", QHostAddress(QStringLiteral("127.0.0.2")), m_ctl->port());
    QVERIFY(reachable);
    CDownLoadRun run(m_c, {QByteArray(kDeviceId), QByteArray("N200")}, 0, QStringLiteral("list.xml"),
                     QStringLiteral("front"), QString());
    QSignalSpy changed(&run, &CDownLoadRun::signChanged);
    QSignalSpy ended(&run, &CDownLoadRun::contactEnded);
    run.start();
    // Told before any answer can have come.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toString(), QString::fromLatin1(kDeviceId));
    QCOMPARE(changed[0][1].toInt(), int(CDownLoadRun::NoRoute));
    QVERIFY(ended.count() == 1 || ended.wait(5000));
    QCOMPARE(run.state(kDeviceId), CDownLoadRun::NoRoute);
    QCOMPARE(run.state("N200"), CDownLoadRun::Accepted);
    QVERIFY(reachable->waitForSentinel());
    QCOMPARE(reachable->received.size(), 2);
    QCOMPARE(reachable->received[1].command, QByteArray("txStart"));
    QVERIFY(m_ctl->waitForSentinel());
    QVERIFY(m_ctl->received.isEmpty());
    delete reachable;
}

// On the local network the centre's own download sends nothing: the controllers are told through
// the download run, whose waits overlap, and no caller waits inside the centre.
void tst_CDMCenterDownload::localNetworkSendGoesThroughTheRun()
{
    QVERIFY(startLan());
    QString list;
    exportScreen(&list);
    QVERIFY(!m_c->sendCmdDownLoad(0, list, m_screen->Name, m_screen->ID, list, false, 0));
    QVERIFY(!m_c->lstTask || m_c->lstTask->isEmpty());
    QVERIFY(gCmdBuilder->attr.strFiles.isEmpty());
    QVERIFY(m_ctl->waitForSentinel());
    QVERIFY(m_ctl->received.isEmpty());
}

// Fifty signs, ten of them silent and one slow: every address goes out at once (nothing holds
// them back here), each sign has the acknowledgement wait from its own contact, so the silent ten
// cost it once, and each sign's transfer command follows its own answer.
void tst_CDMCenterDownload::manySignsOneDeadline()
{
    QVERIFY(startLan());
    // A deadline the answering signs beat by far on any machine (the slow one answers after
    // 250 ms): only the silent ten wait it out.
    const int deadline = 5000;
    gWaitTimes.urlAckWaitMs = deadline;
    QList<CFakeController *> signs;
    QList<QByteArray> ids;
    const quint16 port = m_ctl->port();
    for (int i = 0; i < 50; ++i) {
        const QHostAddress addr(QHostAddress(QStringLiteral("127.0.0.10")).toIPv4Address() + quint32(i));
        CFakeController *sign = listedSign(this, QByteArray("M") + QByteArray::number(100 + i), addr, port);
        QVERIFY2(sign, qPrintable(addr.toString()));
        sign->defaultAnswer.silent = i >= 40;
        if (i == 7)
            sign->answers["url"].delayMs = 250;
        signs << sign;
        ids << sign->baId;
    }
    // These signs take the transfer command without fetching: no login limit holds them back.
    m_c->ftpLoginRoom = [] { return -1; };
    CDownLoadRun run(m_c, ids, 0, QStringLiteral("list.xml"), QStringLiteral("front"), QString());
    QSignalSpy ended(&run, &CDownLoadRun::contactEnded);
    run.start();
    QVERIFY(ended.count() == 1 || ended.wait(20 * deadline));
    // One deadline for all: the silent ten cost it once, not ten times (a coarse timer may fire up
    // to 5 % early).
    QVERIFY2(run.contactMs() >= deadline * 95 / 100 && run.contactMs() < 5 * deadline,
             qPrintable(QString::number(run.contactMs())));
    for (int i = 0; i < signs.size(); ++i) {
        CFakeController *sign = signs[i];
        QVERIFY(sign->waitForSentinel());
        QStringList commands;
        for (const CFakeController::Received &r : qAsConst(sign->received))
            commands << QString::fromLatin1(r.command);
        if (i < 40) {
            QCOMPARE(run.state(ids[i]), CDownLoadRun::Accepted);
            QCOMPARE(commands, QStringList({"url", "txStart"}));
            QCOMPARE(CFakeController::cmdText(sign->received[1].payload, "txStart"), QStringLiteral("list.xml"));
            QVERIFY(sign->received[0].serial != sign->received[1].serial);
        } else {
            QCOMPARE(run.state(ids[i]), CDownLoadRun::NoAnswer);
            QCOMPARE(commands, QStringList({"url"}));
        }
    }
    qDeleteAll(signs);
}

// At most so many signs contacted and not answering at once: the next is contacted when one
// answers or passes its own deadline, so silent signs before the answering ones in the list
// delay them but never starve them, and each silent sign ends at its own deadline.
void tst_CDMCenterDownload::unansweredSignsBoundTheContact_data()
{
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("silent"); // one letter a sign: s silent, a answering
    QTest::newRow("two at once, the silent first") << 2 << "ssssssaaaa";
    QTest::newRow("three at once, mixed") << 3 << "sasassaass";
    QTest::newRow("one at a time") << 1 << "sassa";
}

void tst_CDMCenterDownload::unansweredSignsBoundTheContact()
{
    QFETCH(int, most);
    QFETCH(QString, silent);
    QVERIFY(startLan());
    gWaitTimes.urlAckWaitMs = 300;
    m_c->ftpLoginRoom = [] { return -1; };
    QList<CFakeController *> signs;
    QList<QByteArray> ids;
    // What happened, in order: a sign took its address ("+" and its index), a sign was settled
    // ("-" and its index).
    QStringList events;
    for (int i = 0; i < silent.size(); ++i) {
        const QHostAddress addr(QHostAddress(QStringLiteral("127.0.0.60")).toIPv4Address() + quint32(i));
        CFakeController *sign = listedSign(this, QByteArray("P") + QByteArray::number(300 + i), addr, m_ctl->port());
        QVERIFY(sign);
        sign->defaultAnswer.silent = silent.at(i) == QLatin1Char('s');
        connect(sign, &CFakeController::frameReceived, this, [&events, i](quint16, const QByteArray &command) {
            if (command == "url")
                events << QStringLiteral("+%1").arg(i);
        });
        signs << sign;
        ids << sign->baId;
    }
    CDownLoadRun run(m_c, ids, 0, QStringLiteral("list.xml"), QStringLiteral("front"), QString());
    run.setMaxUnanswered(most);
    QCOMPARE(run.maxUnanswered(), most);
    connect(&run, &CDownLoadRun::signChanged, this, [&events, &ids](const QString &id, int) {
        events << QStringLiteral("-%1").arg(ids.indexOf(id.toLatin1()));
    });
    QSignalSpy ended(&run, &CDownLoadRun::contactEnded);
    run.start();
    QVERIFY(ended.count() == 1 || ended.wait(30000));
    for (CFakeController *sign : qAsConst(signs))
        QVERIFY(sign->waitForSentinel());
    // Never more signs holding an address unanswered than the bound (a sign's address is taken
    // after it went out, so the count seen here is never above the run's own).
    int open = 0;
    int peak = 0;
    for (const QString &event : qAsConst(events)) {
        open += event.startsWith('+') ? 1 : -1;
        peak = qMax(peak, open);
    }
    QVERIFY2(peak <= most, qPrintable(events.join(' ')));
    QCOMPARE(run.peakUnanswered(), qMin(most, int(silent.size())));
    // Contacted in the order of the list, each once.
    QStringList contacted = events.filter(QRegularExpression("^\\+"));
    QCOMPARE(contacted.size(), silent.size());
    for (int i = 0; i < contacted.size(); ++i)
        QCOMPARE(contacted.at(i), QStringLiteral("+%1").arg(i));
    for (int i = 0; i < silent.size(); ++i) {
        const bool quiet = silent.at(i) == QLatin1Char('s');
        QCOMPARE(run.state(ids[i]), quiet ? CDownLoadRun::NoAnswer : CDownLoadRun::Accepted);
        QStringList commands;
        for (const CFakeController::Received &r : qAsConst(signs[i]->received))
            commands << QString::fromLatin1(r.command);
        QCOMPARE(commands, quiet ? QStringList({"url"}) : QStringList({"url", "txStart"}));
    }
    qDeleteAll(signs);
}

// A send to several signs builds each frame for its own sign: the device the operator has current
// and the command builder's envelope are the same afterwards, also when a sign's record leaves the
// list while its acknowledgement is awaited.
void tst_CDMCenterDownload::runLeavesTheCurrentDevice()
{
    QVERIFY(startLan());
    gWaitTimes.urlAckWaitMs = 3000;
    QList<CFakeController *> signs;
    QList<QByteArray> ids;
    for (int i = 0; i < 3; ++i) {
        const QHostAddress addr(QHostAddress(QStringLiteral("127.0.0.30")).toIPv4Address() + quint32(i));
        CFakeController *sign = listedSign(this, QByteArray("K") + QByteArray::number(200 + i), addr, m_ctl->port());
        QVERIFY(sign);
        sign->answers["url"].delayMs = 150;
        signs << sign;
        ids << sign->baId;
    }
    // The second sign's record goes while its answer is on its way (a search would do that).
    connect(signs[1], &CFakeController::frameReceived, this, [](quint16, const QByteArray &command) {
        if (command == "url")
            delete gDeviceMap->take("K201");
    });
    m_c->setCurDevice(m_dev);
    const QString builderIds = gCmdBuilder->strDeviceIds;
    QCOMPARE(builderIds, QString::fromLatin1(kDeviceId));
    CDownLoadRun run(m_c, ids, 2, QStringLiteral("list.xml"), QStringLiteral("front"), QString());
    QSignalSpy ended(&run, &CDownLoadRun::contactEnded);
    QSignalSpy changed(&run, &CDownLoadRun::signChanged);
    run.start();
    QVERIFY(ended.count() == 1 || ended.wait(10000));
    QCOMPARE(m_c->p_curDevice, m_dev);
    QCOMPARE(gCmdBuilder->strDeviceIds, builderIds);
    QVERIFY(gCmdBuilder->attr.strProjectName.isEmpty());
    QVERIFY(gCmdBuilder->attr.strFiles.isEmpty());
    QCOMPARE(run.state("K200"), CDownLoadRun::Accepted);
    QCOMPARE(run.state("K201"), CDownLoadRun::NoRoute);
    QCOMPARE(run.state("K202"), CDownLoadRun::Accepted);
    // Each sign is told once how it ended.
    QCOMPARE(changed.size(), 3);
    for (int i = 0; i < signs.size(); ++i) {
        QVERIFY(signs[i]->waitForSentinel());
        QStringList commands;
        for (const CFakeController::Received &r : qAsConst(signs[i]->received))
            commands << QString::fromLatin1(r.command);
        QCOMPARE(commands, i == 1 ? QStringList{"url"} : QStringList({"url", "txInsert"}));
    }
    qDeleteAll(signs);
}

// The server road of a send to several devices hands each device to the command builder with
// its task; the current device and the builder's envelope stay as they were.
void tst_CDMCenterDownload::serverSendLeavesTheCurrentDevice()
{
    CFakeDevServer server;
    QVERIFY(startServer(&server));
    QVERIFY(writeFile("down/srv-list2.xml", "<Node Level=\"9\" Type=\"0\"><Attribute Name=\"Path\">x.xml</Attribute>"
                                            "<Attribute Name=\"AllFileSize\">10</Attribute></Node>"));
    auto *other = new CLED_device;
    other->baId = "0F0E0D0C0B0A";
    gDeviceMap->insert(other->baId, other);
    m_c->setCurDevice(m_dev);
    QVERIFY(m_c->sendCmdDownLoadSvr(other->baId, 0, "ftp://h/,a.xml", "front", "prj", "srv-list2.xml", false, 0));
    QCOMPARE(m_c->p_curDevice, m_dev);
    QCOMPARE(gCmdBuilder->strDeviceIds, QString::fromLatin1(kDeviceId));
    QVERIFY(gCmdBuilder->attr.strFiles.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedPayloads.size(), 1, 5000);
    cJSON *doc = cJSON_Parse(server.receivedPayloads[0].constData());
    QVERIFY(doc);
    QCOMPARE(QString(cJSON_GetObjectItem(doc, "deviceIds")->valuestring), QStringLiteral("0F0E0D0C0B0A"));
    QCOMPARE(QString(cJSON_GetObjectItem(doc, "files")->valuestring), QStringLiteral("x.xml"));
    QCOMPARE(QString(cJSON_GetObjectItem(doc, "projectName")->valuestring), QStringLiteral("front"));
    cJSON_Delete(doc);
    CTaskInfo *task = m_c->lstTask->value(m_c->iSno);
    QVERIFY(task);
    QCOMPARE(task->strTarget, QStringLiteral("0F0E0D0C0B0A"));
    // A device no longer listed gets nothing, and no task.
    const int tasks = m_c->lstTask->size();
    QVERIFY(!m_c->sendCmdDownLoadSvr("FFFFFFFFFFFF", 0, "ftp://h/,a.xml", "front", "prj", "srv-list2.xml", false, 0));
    QCOMPARE(m_c->lstTask->size(), tasks);
}

void tst_CDMCenterDownload::pacedToTheLoginLimit_data()
{
    QTest::addColumn<int>("limit");     // MaxConnections of the server
    QTest::addColumn<int>("signs");
    QTest::addColumn<int>("silent");    // the last ones never answer
    QTest::addColumn<int>("idle");      // the first ones take the transfer but never fetch nor report
    // The first sign, idle, stays logged in at the server (as a slow sign still fetching would)
    // for three times the silence the run allows before it gives a turn back.
    QTest::addColumn<bool>("held");
    // The signs fetch the list and its files in one session of their own (libcurl), logging in once.
    QTest::addColumn<bool>("oneLogin");
    QTest::newRow("eight signs, three logins") << 3 << 8 << 0 << 0 << false << false;
    QTest::newRow("one login, one silent sign") << 1 << 5 << 1 << 0 << false << false;
    QTest::newRow("a sign that never reports gives its turn back") << 2 << 5 << 0 << 1 << false << false;
    QTest::newRow("a silent sign still logged in keeps its turn") << 1 << 3 << 0 << 1 << true << false;
    QTest::newRow("room for every sign") << 10 << 4 << 1 << 0 << false << false;
    QTest::newRow("signs logging in once, two logins") << 2 << 6 << 1 << 0 << false << true;
}

void tst_CDMCenterDownload::pacedToTheLoginLimit()
{
    QFETCH(int, limit);
    QFETCH(int, signs);
    QFETCH(int, silent);
    QFETCH(int, idle);
    QFETCH(bool, held);
    QFETCH(bool, oneLogin);
    // The server with a login limit of its own; the next case starts it anew as usual.
    stopFtpServer();
    QVERIFY(writeFile("Tallowd-limit.conf", "BindInterface Local\nLookupHosts Off\nMaxConnections "
                                                + QByteArray::number(limit)
                                                + "\n<User test>\n    Password \"pw-9731\"\n    Mount / down\n"
                                                  "    Allow / Read List\n</User>\n"));
    m_c->ftpStart = [this] {
        return ftpServerRunning()
               || startFtpServer(m_dir.filePath("Tallowd-limit.conf").toStdString(),
                                 m_dir.filePath("Tallowd.log").toStdString(), 0);
    };
    QVERIFY(startLan());
    QCOMPARE(m_c->ftpLoginRoom(), limit);
    // A silent fetcher is let go after a short silence.
    gWaitTimes.tickMs = 100;
    gWaitTimes.urlAckWaitMs = 1500;
    // A fresh export: an earlier case damages a file of the same name on purpose.
    QVERIFY(QDir("down").removeRecursively() && QDir().mkpath("down"));
    QString list;
    const QStringList files = exportScreen(&list);
    QVERIFY(!list.isEmpty());

    QList<CFakeController *> ctls;
    QList<QByteArray> ids;
    for (int i = 0; i < signs; ++i) {
        auto *sign = new CFakeController(this);
        sign->baId = QByteArray("P") + QByteArray::number(100 + i);
        sign->defaultAnswer.silent = i >= signs - silent;
        sign->bDownload = i >= idle;
        sign->bInProcess = oneLogin;
        sign->strFetchDir = m_dir.filePath(QStringLiteral("fetched/%1").arg(i));
        QVERIFY(QDir().mkpath(sign->strFetchDir));
        const QHostAddress addr(QHostAddress(QStringLiteral("127.0.0.40")).toIPv4Address() + quint32(i));
        QVERIFY2(sign->start(addr, m_ctl->port()), qPrintable(addr.toString()));
        auto *device = new CLED_device;
        device->baId = sign->baId;
        device->addr = addr;
        gDeviceMap->insert(device->baId, device);
        ctls << sign;
        ids << sign->baId;
    }
    QSignalSpy refused(m_c, &CDMCenter::ftpRefused);
    const qint64 logFrom = QFileInfo(m_dir.filePath("Tallowd.log")).size();
    CDownLoadRun run(m_c, ids, 0, list, m_screen->Name, list);
    QHash<QString, int> queuedAt; // order in which signs were queued
    QList<QString> order;         // order of the transfer commands
    // The held login: from the first sign's address, logged in as soon as that sign is told to
    // fetch, and given up after three silences; what the run had told by then.
    QTcpSocket holder;
    int toldWhileHeld = -1;
    int fetchingWhileHeld = -1;
    connect(&holder, &QTcpSocket::readyRead, this, [&]() {
        while (holder.canReadLine()) {
            const QByteArray line = holder.readLine();
            if (line.startsWith("220 "))
                holder.write("USER test\r\n");
            else if (line.startsWith("331 "))
                holder.write("PASS pw-9731\r\n");
            else if (line.startsWith("230 "))
                QTimer::singleShot(3 * gWaitTimes.progressSilenceTicks * gWaitTimes.tickMs, &holder, [&]() {
                    toldWhileHeld = int(order.size());
                    fetchingWhileHeld = run.fetching();
                    holder.write("QUIT\r\n");
                });
        }
    });
    connect(&run, &CDownLoadRun::signChanged, this, [&](const QString &id, int state) {
        if (state == CDownLoadRun::Queued)
            queuedAt.insert(id, queuedAt.size());
        if (state == CDownLoadRun::Accepted)
            order << id;
        if (held && state == CDownLoadRun::Accepted && id == QString::fromLatin1(ids.first())) {
            QVERIFY(holder.bind(QHostAddress(QStringLiteral("127.0.0.40"))));
            holder.connectToHost(QHostAddress(QHostAddress::LocalHost), m_c->iFtpPort);
        }
        // Never more told to fetch than the server logs in.
        QVERIFY(run.fetching() <= limit);
    });
    run.start();
    const int answering = signs - silent;
    const int fetchers = answering - idle;
    auto served = [&ctls]() {
        return int(std::count_if(ctls.begin(), ctls.end(), [](CFakeController *c) { return c->bTransferDone; }));
    };
    QTRY_VERIFY_WITH_TIMEOUT(served() == fetchers && run.queued() == 0 && !run.contacting(), 60000);
    for (int i = 0; i < signs; ++i) {
        CFakeController *sign = ctls[i];
        if (i >= signs - silent) {
            QCOMPARE(run.state(ids[i]), CDownLoadRun::NoAnswer);
            continue;
        }
        QCOMPARE(run.state(ids[i]), CDownLoadRun::Accepted);
        if (i < idle)
            continue;
        QVERIFY2(sign->strError.isEmpty(), qPrintable(sign->baId + ": " + sign->strError));
        QCOMPARE(sign->fetched, QStringList{list} + files);
    }
    // Every answering sign was served, none turned away, and the room was used.
    QCOMPARE(refused.count(), 0);
    if (oneLogin) {
        // One login for each sign's list and files.
        auto logins = [&]() {
            QFile log(m_dir.filePath("Tallowd.log"));
            if (!log.open(QIODevice::ReadOnly) || !log.seek(logFrom))
                return -1;
            return int(log.readAll().count("User \"test\" logged in."));
        };
        QTRY_COMPARE(logins(), fetchers);
    }
    if (held) {
        // Silent, but logged in: its turn stayed its own until its login ended.
        QCOMPARE(toldWhileHeld, 1);
        QCOMPARE(fetchingWhileHeld, 1);
    }
    QCOMPARE(run.fetchLimit(), limit);
    QCOMPARE(run.peakFetching(), qMin(limit, answering));
    QCOMPARE(order.size(), answering);
    // The ones that waited were told in the order they answered.
    QStringList waited;
    for (const QString &id : qAsConst(order)) {
        if (queuedAt.contains(id))
            waited << id;
    }
    QCOMPARE(waited.size(), qMax(0, answering - limit));
    for (int i = 1; i < waited.size(); ++i)
        QVERIFY(queuedAt.value(waited[i - 1]) < queuedAt.value(waited[i]));
    qDeleteAll(ctls);
    stopFtpServer();
}

void tst_CDMCenterDownload::serverRoadTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("file");
    QTest::newRow("folder and file") << "ftp://up:secret@198.18.0.9:21/store/,a.xml" << true
                                     << "ftp://up:secret@198.18.0.9:21/store/" << "a.xml";
    QTest::newRow("leading comma: empty address") << ",a.xml" << true << "" << "a.xml";
    QTest::newRow("no comma") << "a.xml" << false << "" << "";
    QTest::newRow("two commas") << "ftp://h/,a.xml,b.xml" << false << "" << "";
}

void tst_CDMCenterDownload::serverRoadTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, ok);
    QFETCH(QString, url);
    QFETCH(QString, file);
    CFakeDevServer server;
    QVERIFY(startServer(&server));
    QVERIFY(writeFile("down/srv-list.xml", "<Node Level=\"9\" Type=\"0\"><Attribute Name=\"Path\">x.xml</Attribute>"
                                           "<Attribute Name=\"Path\">y.png</Attribute>"
                                           "<Attribute Name=\"AllFileSize\">10</Attribute></Node>"));
    m_c->strUser = QStringLiteral("alice");
    QSignalSpy added(m_c, QOverload<CTaskInfo *>::of(&CDMCenter::addTask));
    // Type 1 is an upgrade; the combined command knows only start and insert.
    QCOMPARE(m_c->sendCmdDownLoad(1, target, "front", "prj-7", "srv-list.xml", false, 33), ok);
    if (!ok) {
        QCOMPARE(added.count(), 0);
        QVERIFY(server.waitForSentinel(m_c));
        QVERIFY(server.receivedPayloads.isEmpty());
        return;
    }
    QCOMPARE(added.count(), 1);
    CTaskInfo *task = added[0][0].value<CTaskInfo *>();
    QCOMPARE(int(task->iType), 101);
    QCOMPARE(task->iState, -2);
    QCOMPARE(task->iSno, m_c->iSno);
    QCOMPARE(task->strTarget, QString::fromLatin1(kDeviceId));
    QCOMPARE(task->strContent, QStringLiteral("front"));
    QCOMPARE(task->strPara1, QStringLiteral("prj-7"));
    QCOMPARE(task->strPara2, file);
    QCOMPARE(task->strPara3, QStringLiteral("srv-list.xml"));
    QCOMPARE(m_c->baFtpUrl, url.toUtf8());
    // Not queued: it goes at once although a wait serial was given.
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedPayloads.size(), 1, 5000);
    QCOMPARE(int(server.receivedSerials[0]), int(task->iSno));
    const QByteArray sent = server.receivedPayloads[0];
    QCOMPARE(sent, task->baFrame);
    cJSON *doc = cJSON_Parse(sent.constData());
    QVERIFY(doc);
    QCOMPARE(QString(cJSON_GetObjectItem(doc, "files")->valuestring), QStringLiteral("x.xml,y.png"));
    QCOMPARE(QString(cJSON_GetObjectItem(doc, "projectName")->valuestring), QStringLiteral("front"));
    QCOMPARE(QString(cJSON_GetObjectItem(doc, "deviceIds")->valuestring), QString::fromLatin1(kDeviceId));
    QCOMPARE(cJSON_GetObjectItem(doc, "cmdGroup")->valueint, 1);
    cJSON *cmd = cJSON_GetObjectItem(cJSON_GetObjectItem(doc, "taskContent"), "cmd");
    QCOMPARE(QString(cJSON_GetObjectItem(cmd, "url")->valuestring), url);
    QCOMPARE(QString(cJSON_GetObjectItem(cmd, "txStart")->valuestring), file);
    cJSON_Delete(doc);
    QVERIFY(gCmdBuilder->attr.strFiles.isEmpty());
}

void tst_CDMCenterDownload::serverRoadQueuedBehindUpload()
{
    CFakeDevServer server;
    QVERIFY(startServer(&server));
    QVERIFY(m_c->sendCmdDownLoad(2, "ftp://h/,a.xml", "front", "prj", "missing.xml", true, 12));
    const quint16 sendSno = m_c->iSno;
    QVERIFY(server.waitForSentinel(m_c));
    QVERIFY(server.receivedPayloads.isEmpty());
    // The upload's reply releases it.
    m_c->updateRes_dealTask(0, 12);
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedSerials.size(), 1, 5000);
    QCOMPARE(server.receivedSerials[0], sendSno);
    QVERIFY(server.receivedPayloads[0].contains("\"txInsert\":\"a.xml\""));
    QVERIFY(server.receivedPayloads[0].contains("\"files\":\"\""));
}

QTEST_MAIN(tst_CDMCenterDownload)
#include "tst_cdmcenter_download.moc"
