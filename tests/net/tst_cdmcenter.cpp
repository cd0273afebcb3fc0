#include <QtTest>

#include "waittimes.h"
#include "networkstart.h"
#include <QTcpServer>
#include <QUdpSocket>

#include "cdmcenter.h"
#include "busyguard.h"
#include "cfakecontroller.h"
#include "cfakedevserver.h"
#include "cfakesvrsession.h"
#include "cinisettings.h"
#include "cjsonbuilder.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "cleddatadeal.h"
#include "ctransdevice.h"
#include "ledframe.h"

#include <cjson/cJSON.h>

#include <memory>
#include <vector>

namespace {

// Debug output of the code under test, kept to check what it must never show.
QStringList gLog;
QtMessageHandler gPrevious = nullptr;
void keepLog(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    gLog.append(msg);
    if (gPrevious)
        gPrevious(type, ctx, msg);
}

// A settings file of its own for every case: QSettings keeps files it has read in a cache that
// trusts their size and modification time.
QString iniName()
{
    static int n = 0;
    return QStringLiteral("Karvello%1.ini").arg(++n);
}

QByteArray devinfoQuery(quint16 sno)
{
    return packFrame(gCmdBuilder->packGetDevinfo(0), sno, true);
}

} // namespace

class tst_CDMCenter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingsWithoutKeys();
    void settingsRoundTrip();
    void outOfRangePorts_data();
    void outOfRangePorts();

    void interfaceChoice_data();
    void interfaceChoice();
    void sameSubnet_data();
    void sameSubnet();
    void unknownLocalInterface();
    void directCableAddress();
    void ftpUrlHidesPassword();

    void lanStartFtpRetry();
    void lanStartRetryDiesWithTheCentre();
    void lanStartAtStartRetriesLater_data();
    void lanStartAtStartRetriesLater();
    void lanStartOnce();
    void lanStartPortTaken();
    void lanStartWithTheEmbeddedFtpServer();
    void lanDiscoveryAndReplies();
    void repliesArrivingTogether();
    void discoveryBurstAllListed();
    void deviceMessageAcknowledged();
    void silentController();

    void serverStartResults_data();
    void serverStartResults();
    void serverEndpointSetOnce();
    void serverLinkAndReplies();

    void selection();
    void findByAddress();
    void findByAddressAfterChanges();
    void findByAddressFollowsAnswers();
    void currentDeviceNeverDangles();
    void scanEntries();
    void secondCentreLeavesTheFirstOnesState();

private:
    CDMCenter *m_c = nullptr;
    QTemporaryDir m_dir;
    QByteArray m_oldCwd;
};

void tst_CDMCenter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    gPrevious = qInstallMessageHandler(keepLog);
}

void tst_CDMCenter::init()
{
    m_c = new CDMCenter;
    QCOMPARE(gDMCenter, m_c);
    gWaitTimes.ftpRetryMs = 50;
    gLog.clear();
}

void tst_CDMCenter::cleanup()
{
    delete m_c;
    m_c = nullptr;
    QVERIFY(!gDMCenter);
}

void tst_CDMCenter::settingsWithoutKeys()
{
    const QString ini = iniName();
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[setting]\nLanguage=en\n");
    f.close();
    CIniSettings s(ini);
    m_c->loadSetting(&s);
    QVERIFY(m_c->bLinkSvr);
    QVERIFY(gCmdBuilder->bServer);
    QVERIFY(m_c->p_dataDeal->bServer);
    QCOMPARE(m_c->iDevListenPort, quint16(55555));
    QCOMPARE(m_c->iDevSendPort, quint16(44444));
    QCOMPARE(DevSvrPort, quint16(8090));
    QCOMPARE(m_c->iWebPort, quint16(8080));
    QCOMPARE(m_c->iSvrPort, quint16(8099));
    QCOMPARE(m_c->strWebPost, QStringLiteral("/KV310WebService/IKv310"));
    QVERIFY(m_c->strWebPath.startsWith(QLatin1String("http://")));
    QVERIFY(m_c->strWebPath.endsWith(QLatin1String(":8080/KV310/")));
    QCOMPARE(m_c->strWebUser, QStringLiteral("xxoRw_Wsxlqc"));
    QCOMPARE(m_c->strFtpPwd, QStringLiteral("804731"));
    QCOMPARE(m_c->strAdvancedPwd, QStringLiteral("507392"));
    QCOMPARE(m_c->strAccessCode, QStringLiteral("90817263"));
    QVERIFY(!m_c->bCanSetID);
    QVERIFY(!m_c->bNetDirect);
    // A null settings object changes nothing.
    m_c->loadSetting(nullptr);
    m_c->saveSetting(nullptr);
    QVERIFY(m_c->bLinkSvr);
}

void tst_CDMCenter::settingsRoundTrip()
{
    const QString ini = iniName();
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[setting]\nWebUser=alice\nWebPwd=pw1\nCanSetID=1\nFtpPwd=112233\nDhcpAccessCode=4455\n"
                "AdvancedPwd=9988\nAccessCode=11223344\nDevSvrPort=9090\n");
    }
    {
        CIniSettings s(ini);
        m_c->loadSetting(&s);
        m_c->setLinkSvr(false);
        m_c->bNetDirect = true;
        m_c->strLocalIP = QStringLiteral("Ethernet 2");
        m_c->iDevListenPort = 50001;
        m_c->iDevSendPort = 50002;
        m_c->strWebIP = QStringLiteral("mgmt.example");
        m_c->iWebPort = 8181;
        m_c->strWebPost = QStringLiteral("/svc");
        m_c->strWebPath = QStringLiteral("http://mgmt.example:8181/KV310/");
        m_c->strSvrIP = QStringLiteral("10.2.3.4");
        m_c->iSvrPort = 9099;
        m_c->strWebUser = QStringLiteral("changed");
        m_c->saveSetting(&s);
    }
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The passwords and codes are read, never written back over the file's values.
    QVERIFY(!text.contains("changed"));
    QVERIFY(text.contains("WebPwd=pw1"));

    delete m_c;
    m_c = new CDMCenter;
    CIniSettings s(ini);
    m_c->loadSetting(&s);
    QVERIFY(!m_c->bLinkSvr);
    QVERIFY(m_c->bNetDirect);
    QCOMPARE(m_c->strLocalIP, QStringLiteral("Ethernet 2"));
    QCOMPARE(m_c->iDevListenPort, quint16(50001));
    QCOMPARE(m_c->iDevSendPort, quint16(50002));
    QCOMPARE(m_c->strWebIP, QStringLiteral("mgmt.example"));
    QCOMPARE(m_c->iWebPort, quint16(8181));
    QCOMPARE(m_c->strWebPost, QStringLiteral("/svc"));
    QCOMPARE(m_c->strWebPath, QStringLiteral("http://mgmt.example:8181/KV310/"));
    QCOMPARE(m_c->strSvrIP, QStringLiteral("10.2.3.4"));
    QCOMPARE(m_c->iSvrPort, quint16(9099));
    QCOMPARE(m_c->strWebUser, QStringLiteral("alice"));
    QCOMPARE(m_c->strWebPwd, QStringLiteral("pw1"));
    QVERIFY(m_c->bCanSetID);
    QCOMPARE(m_c->strFtpPwd, QStringLiteral("112233"));
    QCOMPARE(m_c->strDhcpCode, QStringLiteral("4455"));
    QCOMPARE(m_c->strAdvancedPwd, QStringLiteral("9988"));
    QCOMPARE(m_c->strAccessCode, QStringLiteral("11223344"));
    QCOMPARE(DevSvrPort, quint16(9090));
}

void tst_CDMCenter::outOfRangePorts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("above 65535") << "70000" << 55555;
    QTest::newRow("zero") << "0" << 55555;
    QTest::newRow("negative") << "-3" << 55555;
    QTest::newRow("not a number") << "port" << 55555;
    QTest::newRow("in range") << "4464" << 4464;
}

void tst_CDMCenter::outOfRangePorts()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    const QString ini = iniName();
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Setting]\nDevListenPort=" + value.toLatin1() + "\n");
    f.close();
    CIniSettings s(ini);
    m_c->loadSetting(&s);
    QCOMPARE(int(m_c->iDevListenPort), expected);
    QCOMPARE(gLog.filter(QStringLiteral("out of range")).size(), expected == 55555 ? 1 : 0);
}

void tst_CDMCenter::interfaceChoice_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("bridge");
    QTest::addColumn<bool>("usable");
    const int upRunning = int(QNetworkInterface::IsUp | QNetworkInterface::IsRunning);
    QTest::newRow("up and running") << upRunning << false << true;
    QTest::newRow("loopback") << (upRunning | int(QNetworkInterface::IsLoopBack)) << false << false;
    QTest::newRow("down") << 0 << false << false;
    QTest::newRow("up without carrier") << int(QNetworkInterface::IsUp) << false << false;
    QTest::newRow("virtual bridge") << upRunning << true << false;
}

void tst_CDMCenter::interfaceChoice()
{
    QFETCH(int, flags);
    QFETCH(bool, bridge);
    QFETCH(bool, usable);
    CLocalIfFacts facts;
    facts.strName = QStringLiteral("if0");
    facts.flags = QNetworkInterface::InterfaceFlags(flags);
    facts.type = QNetworkInterface::Ethernet;
    facts.bBridge = bridge;
    QCOMPARE(isUsableInterface(facts), usable);
}

void tst_CDMCenter::sameSubnet_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("prefix");     // of a local interface holding a; 0: none
    QTest::addColumn<bool>("same");
    QTest::newRow("same /24") << "192.168.1.5" << "192.168.1.200" << 0 << true;
    QTest::newRow("other /24") << "192.168.1.5" << "192.168.2.5" << 0 << false;
    QTest::newRow("null address") << "192.168.1.5" << "" << 0 << false;
    QTest::newRow("a /16 interface") << "10.1.2.3" << "10.1.200.4" << 16 << true;
    QTest::newRow("a /28 interface") << "10.1.2.3" << "10.1.2.30" << 28 << false;
}

void tst_CDMCenter::sameSubnet()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, prefix);
    QFETCH(bool, same);
    QMap<QString, CLocalIf> ifs;
    if (prefix) {
        CLocalIf one;
        one.strName = QStringLiteral("lan");
        one.ip = QHostAddress(a);
        one.iPrefix = prefix;
        ifs.insert(one.strName, one);
    }
    QCOMPARE(isSameSubnet(QHostAddress(a), QHostAddress(b), ifs), same);
    QCOMPARE(isSameSubnet(QHostAddress(b), QHostAddress(a), ifs), same);
    QCOMPARE(directedBroadcast(QHostAddress(QStringLiteral("10.1.2.3")), 16), QHostAddress(QStringLiteral("10.1.255.255")));
}

void tst_CDMCenter::unknownLocalInterface()
{
    m_c->strLocalIP = QStringLiteral("no-such-interface-here");
    m_c->strCurIP = QStringLiteral("192.0.2.77");
    m_c->initLocalIp();
    if (localInterfaces().isEmpty())
        QCOMPARE(m_c->strCurIP, QStringLiteral("192.0.2.77"));
    else
        QCOMPARE(m_c->strCurIP, QString());
    // With no address the transport listens on every local address.
    m_c->ftpStart = [] { return true; };
    m_c->iDevListenPort = 0;
    m_c->setLinkSvr(false);
    m_c->strCurIP.clear();
    QCOMPARE(m_c->startNetwork(), ushort(0));
    QVERIFY(m_c->p_transDevice->isOpen());
    QCOMPARE(m_c->broadcastAddr(), QHostAddress(QHostAddress::Broadcast));
}

void tst_CDMCenter::directCableAddress()
{
    m_c->bNetDirect = false;
    m_c->strCurIP = QStringLiteral("169.254.3.4");
    QVERIFY(m_c->checkNetDirectIp());
    m_c->bNetDirect = true;
    QVERIFY(!m_c->checkNetDirectIp());
    m_c->strCurIP.clear();
    QVERIFY(!m_c->checkNetDirectIp());
    m_c->strCurIP = QStringLiteral("192.168.0.10");
    QVERIFY(m_c->checkNetDirectIp());
}

void tst_CDMCenter::ftpUrlHidesPassword()
{
    m_c->strFtpPwd = QStringLiteral("s3cr3t");
    m_c->setFtpUrl(QStringLiteral("192.168.1.9"));
    QCOMPARE(m_c->baFtpUrl, QByteArray("ftp://test:s3cr3t@192.168.1.9:21/"));
    QVERIFY(gLog.filter(QStringLiteral("s3cr3t")).isEmpty());
    QVERIFY(!gLog.filter(QStringLiteral("192.168.1.9")).isEmpty());
}

void tst_CDMCenter::lanStartFtpRetry()
{
    int calls = 0;
    m_c->ftpStart = [&calls] { ++calls; return false; };
    m_c->setLinkSvr(false);
    QSignalSpy done(m_c, &CDMCenter::finishLogin);
    // The second try waits on the centre's timer, not inside the call.
    QCOMPARE(m_c->startNetwork(), CDMCenter::NetworkStartPending);
    QVERIFY(m_c->networkStartPending());
    QVERIFY(!CBusyState::busy());
    QCOMPARE(calls, 1);
    QCOMPARE(done.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    QVERIFY(!m_c->networkStartPending());
    QCOMPARE(calls, 2);
    QVERIFY(!m_c->bFtpStarted);
    QVERIFY(!m_c->p_transDevice);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done[0][0].value<ushort>(), ushort(2));
    QCOMPARE(gLog.filter(QStringLiteral("TALLOW failed!")).size(), 1);
    // Second attempt succeeds on its retry.
    m_c->ftpStart = [&calls] { return ++calls == 4; };
    m_c->iDevListenPort = 0;
    done.clear();
    QCOMPARE(m_c->startNetwork(), CDMCenter::NetworkStartPending);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    QCOMPARE(done[0][0].value<ushort>(), ushort(0));
    QVERIFY(m_c->bFtpStarted);
    QVERIFY(m_c->p_transDevice);
    // Without a pause between the tries the second follows at once, inside the call.
    delete m_c->p_transDevice;
    m_c->p_transDevice = nullptr;
    m_c->bFtpStarted = false;
    gWaitTimes.ftpRetryMs = 0;
    calls = 0;
    m_c->ftpStart = [&calls] { return ++calls == 2; };
    done.clear();
    QCOMPARE(m_c->startNetwork(), ushort(0));
    QCOMPARE(calls, 2);
    QCOMPARE(done.count(), 1);
}

// A centre deleted while its network start waits for the second FTP try: the try never runs.
void tst_CDMCenter::lanStartRetryDiesWithTheCentre()
{
    int calls = 0;
    m_c->setLinkSvr(false);
    m_c->ftpStart = [&calls] { ++calls; return false; };
    QCOMPARE(m_c->startNetwork(), CDMCenter::NetworkStartPending);
    // A timer set after the retry's, twice its length, comes after the retry would have.
    QObject context;
    bool sentinel = false;
    QTimer::singleShot(gWaitTimes.ftpRetryMs * 2, &context, [&sentinel] { sentinel = true; });
    delete m_c;
    m_c = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(sentinel, 10000);
    QCOMPARE(calls, 1);
}

// Start-up's network start never waits: when the FTP server cannot start at once, the call returns
// at once without holding the busy state (the window is usable), and the second try runs from a
// timer, with the outcome told by finishLogin as startNetwork tells it. A startNetwork made while
// that try is pending makes its own tries, and the pending one then does nothing.
void tst_CDMCenter::lanStartAtStartRetriesLater_data()
{
    QTest::addColumn<int>("succeedsAtCall"); // 0: never
    QTest::addColumn<bool>("foregroundStart");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("calls");
    QTest::newRow("starts at once") << 1 << false << 0 << 1;
    QTest::newRow("starts on the later try") << 2 << false << 0 << 2;
    QTest::newRow("fails on both tries") << 0 << false << 2 << 2;
    QTest::newRow("a network start meanwhile takes over") << 3 << true << 0 << 3;
}

void tst_CDMCenter::lanStartAtStartRetriesLater()
{
    QFETCH(int, succeedsAtCall);
    QFETCH(bool, foregroundStart);
    QFETCH(int, result);
    QFETCH(int, calls);
    gWaitTimes.ftpRetryMs = 200;
    int made = 0;
    m_c->ftpStart = [&made, succeedsAtCall] { return ++made == succeedsAtCall; };
    m_c->setLinkSvr(false);
    m_c->iDevListenPort = 0;
    QSignalSpy done(m_c, &CDMCenter::finishLogin);
    m_c->startNetworkAtStart();
    QCOMPARE(made, 1);
    QVERIFY(!CBusyState::busy());
    if (foregroundStart) {
        QCOMPARE(done.count(), 0);
        // Its own first try fails too: its second try replaces the pending one.
        QCOMPARE(m_c->startNetwork(), CDMCenter::NetworkStartPending);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
        // A timer set after the dropped try, with its length, comes after it: by then nothing more
        // was tried or told.
        bool sentinel = false;
        QTimer::singleShot(gWaitTimes.ftpRetryMs, m_c, [&sentinel] { sentinel = true; });
        QTRY_VERIFY_WITH_TIMEOUT(sentinel, 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    }
    QCOMPARE(done.count(), 1);
    QCOMPARE(int(done[0][0].value<ushort>()), result);
    QCOMPARE(made, calls);
    QCOMPARE(m_c->bFtpStarted, result == 0);
    QCOMPARE(m_c->p_transDevice != nullptr, result == 0);
    QCOMPARE(gLog.filter(QStringLiteral("TALLOW failed!")).size(), result == 2 ? 1 : 0);
}

void tst_CDMCenter::lanStartOnce()
{
    int starts = 0;
    int stops = 0;
    m_c->ftpStart = [&starts] { ++starts; return true; };
    m_c->ftpStop = [&stops] { ++stops; };
    m_c->setLinkSvr(false);
    m_c->iDevListenPort = 0;
    QCOMPARE(m_c->startNetwork(), ushort(0));
    QCOMPARE(gLog.filter(QStringLiteral("TALLOW start!")).size(), 1);
    gLog.clear();
    QCOMPARE(m_c->startNetwork(), ushort(0));
    QCOMPARE(starts, 1);
    QVERIFY(gLog.filter(QStringLiteral("TALLOW")).isEmpty());
    delete m_c;
    m_c = nullptr;
    QCOMPARE(stops, 1);
}

void tst_CDMCenter::lanStartPortTaken()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    m_c->ftpStart = [] { return true; };
    m_c->setLinkSvr(false);
    m_c->iDevListenPort = holder.localPort();
    QSignalSpy done(m_c, &CDMCenter::finishLogin);
    QCOMPARE(m_c->startNetwork(), ushort(1));
    QCOMPARE(done[0][0].value<ushort>(), ushort(1));
}

void tst_CDMCenter::lanStartWithTheEmbeddedFtpServer()
{
    // The shipped configuration, on a free port given by the setting instead of 21.
    QFile::remove(QStringLiteral("Tallowd.conf"));
    QVERIFY(QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/Tallowd.conf"), QStringLiteral("Tallowd.conf")));
    QDir().mkpath(QStringLiteral("down"));
    {
        QFile f(QStringLiteral("down/hello.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello, sign\n");
    }
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString ini = iniName();
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Setting]\nLinkSvr=0\nFtpPort=" + QByteArray::number(port) + "\n");
    }
    CIniSettings s(ini);
    m_c->loadSetting(&s);
    m_c->iDevListenPort = 0;
    QCOMPARE(m_c->startNetwork(), ushort(0));
    QVERIFY(m_c->bFtpStarted);
    m_c->setFtpUrl(QStringLiteral("127.0.0.1"));
    const QByteArray url = "ftp://test:804731@127.0.0.1:" + QByteArray::number(port) + "/";
    QCOMPARE(m_c->baFtpUrl, url);
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("20"),
                                       QString::fromLatin1(url) + QStringLiteral("hello.txt")});
    QVERIFY(curl.waitForFinished(30000));
    QCOMPARE(curl.readAllStandardOutput(), QByteArray("hello, sign\n"));
    // The centre stops the engine when it goes.
    delete m_c;
    m_c = nullptr;
    QTcpSocket after;
    after.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!after.waitForConnected(2000));
}

void tst_CDMCenter::lanDiscoveryAndReplies()
{
    CFakeController ctl;
    QVERIFY(ctl.start());
    ctl.answers["get:plinfo"].extra = R"("plinfo":[64,32,1,0])";
    m_c->ftpStart = [] { return true; };
    m_c->setLinkSvr(false);
    m_c->iDevListenPort = 0;
    QCOMPARE(m_c->startNetwork(), ushort(0));
    QSignalSpy upd(m_c, &CDMCenter::updateDevice);
    QByteArray q = devinfoQuery(31);
    m_c->sendData(&q, QHostAddress::LocalHost, ctl.port());
    QTRY_VERIFY_WITH_TIMEOUT(m_c->hasReply(31), 5000);
    CReplyInfo info;
    QVERIFY(m_c->takeReply(31, &info));
    QCOMPARE(int(info.iErrID), 0);
    QCOMPARE(info.strDevId, QStringLiteral("ABC123"));
    QVERIFY(!m_c->hasReply(31));
    QCOMPARE(upd.count(), 1);
    CLED_device *d = findDevice("ABC123");
    QVERIFY(d);
    QCOMPARE(d->baNetType, QByteArray("LOCAL,"));
    QCOMPARE(ctl.received.value(0).command, QByteArray("get:devinfo"));
    QVERIFY(ctl.received.value(0).encoded);

    // A query answered with the device's parameters updates its record.
    m_c->setCurDevice(d);
    QByteArray p = packFrame(gCmdBuilder->packGetPlinfo(), 32, true);
    m_c->sendData(&p, d->addr, ctl.port());
    QTRY_VERIFY_WITH_TIMEOUT(m_c->hasReply(32), 5000);
    QCOMPARE(int(d->param.x2), int(d->param.x1) + 63);
    // The last-reply fields follow too; "exec" reads as success on the local network.
    ctl.defaultAnswer.code = "exec";
    QByteArray e = devinfoQuery(33);
    m_c->sendData(&e, QHostAddress::LocalHost, ctl.port());
    QTRY_VERIFY_WITH_TIMEOUT(m_c->hasReply(33), 5000);
    QCOMPARE(m_c->iLastSno, quint16(33));
    QCOMPARE(m_c->iLastErrID, quint16(0));
    QVERIFY(m_c->takeReply(33, &info));
    QCOMPARE(int(info.iErrID), 0);
    // Nothing of a payload reached the debug output.
    QVERIFY(gLog.filter(QStringLiteral("devinfo")).isEmpty());
    QVERIFY(gLog.filter(QStringLiteral("plinfo")).isEmpty());
}

void tst_CDMCenter::repliesArrivingTogether()
{
    CFakeController a, b;
    // Two controllers on two loopback addresses: records are found by address.
    QVERIFY(a.start());
    QVERIFY(b.start(QHostAddress(QStringLiteral("127.0.0.2"))));
    b.baId = "DEF456";
    b.defaultAnswer.code = "error";
    m_c->ftpStart = [] { return true; };
    m_c->setLinkSvr(false);
    m_c->iDevListenPort = 0;
    QCOMPARE(m_c->startNetwork(), ushort(0));
    QByteArray qa = devinfoQuery(101);
    QByteArray qb = devinfoQuery(102);
    m_c->sendData(&qa, QHostAddress::LocalHost, a.port());
    m_c->sendData(&qb, QHostAddress(QStringLiteral("127.0.0.2")), b.port());
    // Both replies wait in the socket before either is read: neither may be lost.
    QTRY_COMPARE_WITH_TIMEOUT(a.received.size() + b.received.size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_c->hasReply(101) && m_c->hasReply(102), 5000);
    CReplyInfo ra, rb;
    QVERIFY(m_c->takeReply(101, &ra));
    QVERIFY(m_c->takeReply(102, &rb));
    QCOMPARE(int(ra.iErrID), 0);
    QCOMPARE(ra.strDevId, QStringLiteral("ABC123"));
    QCOMPARE(int(rb.iErrID), 1);
    QCOMPARE(rb.strDevId, QStringLiteral("DEF456"));
}

// Two hundred signs answer a search within a few milliseconds, each twice (from both of its
// ports), all before the centre reads a single answer: every one of them is listed.
void tst_CDMCenter::discoveryBurstAllListed()
{
    m_c->ftpStart = [] { return true; };
    m_c->setLinkSvr(false);
    m_c->iDevListenPort = 0;
    QCOMPARE(m_c->startNetwork(), ushort(0));
    const quint16 centrePort = m_c->p_transDevice->localPort();
    std::vector<std::unique_ptr<QUdpSocket>> signs;
    const quint32 first = QHostAddress(QStringLiteral("127.0.6.1")).toIPv4Address();
    for (int i = 0; i < 200; ++i) {
        signs.emplace_back(new QUdpSocket);
        QVERIFY(signs.back()->bind(QHostAddress(first + quint32(i)), 0));
    }
    // No event runs between the answers: they all wait in the centre's socket.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 200; ++i) {
            const QByteArray id = QByteArray("B") + QByteArray::number(1000 + i);
            const QByteArray json = R"({"ack":{"cmd":"ok","devinfo":"V2.0,Sign )" + QByteArray::number(i) + ","
                                    + id + R"("}})";
            QCOMPARE(signs[size_t(i)]->writeDatagram(packFrame(json, 77, true), QHostAddress::LocalHost, centrePort),
                     qint64(packFrame(json, 77, true).size()));
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(gDeviceMap->size()), 200, 10000);
    for (int i = 0; i < 200; ++i) {
        CLED_device *d = findDevice(QByteArray("B") + QByteArray::number(1000 + i));
        QVERIFY(d);
        QCOMPARE(d->addr, QHostAddress(first + quint32(i)));
    }
}

void tst_CDMCenter::deviceMessageAcknowledged()
{
    CFakeController ctl;
    QVERIFY(ctl.start());
    m_c->ftpStart = [] { return true; };
    m_c->setLinkSvr(false);
    m_c->iDevListenPort = 0;
    QCOMPARE(m_c->startNetwork(), ushort(0));
    QByteArray q = devinfoQuery(5);
    m_c->sendData(&q, QHostAddress::LocalHost, ctl.port());
    QTRY_VERIFY_WITH_TIMEOUT(findDevice("ABC123"), 5000);
    QSignalSpy progress(m_c, &CDMCenter::taskProgress);
    ctl.sendMessage(R"({"cmd":{"notify":40}})", 900, QHostAddress::LocalHost, m_c->p_transDevice->localPort(), true);
    QTRY_COMPARE_WITH_TIMEOUT(progress.count(), 1, 5000);
    QCOMPARE(progress[0][0].toInt(), 40);
    QCOMPARE(progress[0][1].toString(), QStringLiteral("ABC123"));
    QTRY_COMPARE_WITH_TIMEOUT(ctl.received.size(), 2, 5000);
    QCOMPARE(ctl.received[1].serial, quint16(900));
    QVERIFY(ctl.received[1].encoded);
    QCOMPARE(ctl.received[1].payload, QByteArray(R"({"ack":{"cmd":"ok"}})"));
    ctl.sendMessage(R"({"cmd":{"txOK":1}})", 901, QHostAddress::LocalHost, m_c->p_transDevice->localPort(), false);
    QTRY_COMPARE_WITH_TIMEOUT(ctl.received.size(), 3, 5000);
    QVERIFY(!ctl.received[2].encoded);
    QCOMPARE(progress.last()[0].toInt(), 100);
}

void tst_CDMCenter::silentController()
{
    CFakeController ctl;
    QVERIFY(ctl.start());
    ctl.defaultAnswer.silent = true;
    CFakeController late;
    QVERIFY(late.start());
    late.defaultAnswer.delayMs = 300;
    m_c->ftpStart = [] { return true; };
    m_c->setLinkSvr(false);
    m_c->iDevListenPort = 0;
    QCOMPARE(m_c->startNetwork(), ushort(0));
    QByteArray q = devinfoQuery(61);
    QByteArray l = devinfoQuery(62);
    m_c->sendData(&q, QHostAddress::LocalHost, ctl.port());
    m_c->sendData(&l, QHostAddress::LocalHost, late.port());
    QTRY_VERIFY_WITH_TIMEOUT(m_c->hasReply(62), 5000);
    // The late reply came long after the silent controller would have answered: both reach the
    // one socket of the centre in order, so an answer to 61 would be in already.
    QVERIFY(!m_c->hasReply(61));
    QCOMPARE(ctl.received.size(), 1);
}

void tst_CDMCenter::serverStartResults_data()
{
    QTest::addColumn<int>("login");
    QTest::addColumn<bool>("ftp");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<int>("result");
    QTest::newRow("all well") << 0 << true << true << 0;
    QTest::newRow("no such user") << 9004 << true << true << 9004;
    QTest::newRow("empty reply") << -1 << true << true << 65535;
    QTest::newRow("refused with a small code") << 17 << true << true << 2;
    QTest::newRow("device server down") << 0 << true << false << 3;
    QTest::newRow("no FTP server listed") << 0 << false << true << 4;
}

void tst_CDMCenter::serverStartResults()
{
    QFETCH(int, login);
    QFETCH(bool, ftp);
    QFETCH(bool, serverUp);
    QFETCH(int, result);
    CFakeDevServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    if (!serverUp)
        server.stop();
    CFakeSvrSession *session = CFakeSvrSession::install(m_c, port);
    session->loginResult = login;
    session->ftpResult = ftp;
    m_c->setLinkSvr(true);
    QSignalSpy done(m_c, &CDMCenter::finishLogin);
    bool busyWhenTold = true;
    connect(m_c, &CDMCenter::finishLogin, this, [&busyWhenTold] { busyWhenTold = CBusyState::busy(); });
    // The start goes on from the session's answers: nothing is told inside the call, and the
    // busy state is held until the outcome is told.
    QCOMPARE(m_c->startNetwork(), CDMCenter::NetworkStartPending);
    QVERIFY(m_c->networkStartPending());
    QVERIFY(CBusyState::busy());
    QCOMPARE(done.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 5000);
    QCOMPARE(int(done[0][0].value<ushort>()), result);
    QVERIFY(!m_c->networkStartPending());
    QVERIFY(!busyWhenTold);
    QTest::qWait(20);
    QCOMPARE(done.count(), 1);
    if (result == 0 || result == 3 || result == 4)
        QCOMPARE(m_c->strUnitTree, QStringLiteral(R"({"id":"12","unitName":"North"})"));
    else
        QVERIFY(m_c->strUnitTree.isEmpty());
}

void tst_CDMCenter::serverEndpointSetOnce()
{
    auto *session = new CFakeSvrSession;
    session->loginResult = 9005;
    session->center = m_c;
    int made = 0;
    m_c->svrSessionFactory = [session, &made](CDMCenter *) { ++made; return session; };
    m_c->setLinkSvr(true);
    m_c->strWebIP = QStringLiteral("first.example");
    QCOMPARE(startNetworkAndWait(m_c), 9005);
    m_c->strWebIP = QStringLiteral("second.example");
    QCOMPARE(startNetworkAndWait(m_c), 9005);
    QCOMPARE(made, 1);
    QCOMPARE(session->endpoints, 1);
    QCOMPARE(session->host, QStringLiteral("first.example"));
}

void tst_CDMCenter::serverLinkAndReplies()
{
    CFakeDevServer server;
    server.iChunk = 5;
    server.iDelayMs = 1;
    QVERIFY(server.start());
    CFakeSvrSession::install(m_c, server.port());
    m_c->setLinkSvr(true);
    QSignalSpy link(m_c, &CDMCenter::connectChange);
    QCOMPARE(startNetworkAndWait(m_c), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_c->bLinked, 5000);
    QCOMPARE(link.count(), 1);
    // A frame queued under serial 500 goes out when the reply to 500 comes in.
    auto *queued = new QList<QByteArray>{packFrame("{\"q\":1}", 600, true)};
    m_c->p_lstTaskSend->insert(500, queued);
    for (quint16 s : {500, 501}) {
        QByteArray f = packFrame(gCmdBuilder->packGetPlinfo(), s, true);
        m_c->sendData(&f, QHostAddress(QStringLiteral("127.0.0.3")), 44444);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_c->hasReply(500) && m_c->hasReply(501) && m_c->hasReply(600), 10000);
    QCOMPARE(server.receivedSerials, (QList<quint16>{500, 501, 600}));
    QVERIFY(m_c->p_lstTaskSend->isEmpty());
    // The payloads carried the server envelope.
    QVERIFY(server.receivedPayloads[0].contains("\"taskContent\""));
    server.dropClient();
    QTRY_VERIFY_WITH_TIMEOUT(!m_c->bLinked, 5000);
    QCOMPARE(link.count(), 2);
}

void tst_CDMCenter::selection()
{
    auto add = [](const char *id, bool sel, const char *net) {
        auto *d = new CLED_device;
        d->baId = id;
        d->bSelected = sel;
        d->baNetType = net;
        gDeviceMap->insert(d->baId, d);
        return d;
    };
    QCOMPARE(m_c->checkSelDevice(), 1);
    QCOMPARE(m_c->countSelDevices(), 0);
    QVERIFY(!m_c->hasSelDevice());
    m_c->setCurFirstSelDevice();
    QCOMPARE(m_c->p_curDevice, &gDefaultDevice);
    QVERIFY(gCmdBuilder->strDeviceIds.isEmpty());

    add("A1", true, "LOCAL,");
    CLED_device *b = add("B2", true, "SERVER,10.0.0.7");
    add("C3", false, "LOCAL,");
    QCOMPARE(m_c->countSelDevices(), 2);
    QVERIFY(m_c->hasSelSvrDevice());
    QCOMPARE(m_c->checkSelDevice(), 2);
    m_c->setLinkSvr(true);
    QCOMPARE(m_c->checkSelDevice(), 0);
    m_c->setCurFirstSelDevice();
    QCOMPARE(m_c->p_curDevice->baId, QByteArray("A1"));
    QCOMPARE(gCmdBuilder->strDeviceIds, QStringLiteral("A1"));
    QVERIFY(m_c->setCurDeviceById(QStringLiteral("B2")));
    QCOMPARE(m_c->p_curDevice, b);
    QCOMPARE(gCmdBuilder->strDeviceIds, QStringLiteral("A1"));
    QCOMPARE(m_c->getCurNetAddr(), QStringLiteral("10.0.0.7"));
    QVERIFY(!m_c->setCurDeviceById(QStringLiteral("ZZ")));
    QCOMPARE(m_c->p_curDevice, b);
    b->baNetType = "SERVER,";
    QCOMPARE(m_c->getCurNetAddr(), QString());
    b->baNetType = "SERVER";
    QCOMPARE(m_c->getCurNetAddr(), QString());
    b->bOnline = true;
    m_c->clearDevOnline();
    QVERIFY(!b->bOnline);
}

// A device listed under id at addr.
CLED_device *addListedDevice(const char *id, const char *addr)
{
    auto *d = new CLED_device;
    d->baId = id;
    d->addr = QHostAddress(QString::fromLatin1(addr));
    gDeviceMap->insert(d->baId, d);
    return d;
}

void tst_CDMCenter::findByAddress()
{
    const auto add = addListedDevice;
    add("Z9", "10.0.0.5");
    CLED_device *a = add("A1", "10.0.0.5");
    QCOMPARE(findDeviceByAddr(QHostAddress(QStringLiteral("10.0.0.5")), 44444), a);
    QCOMPARE(findDeviceByAddr(QHostAddress(QStringLiteral("10.0.0.5")), 0), &gDefaultDevice);
    QCOMPARE(findDeviceByAddr(QHostAddress(QHostAddress::AnyIPv4), 44444), &gDefaultDevice);
    QCOMPARE(findDeviceByAddr(QHostAddress(QStringLiteral("10.0.0.6")), 44444), nullptr);
    QCOMPARE(findDevice("A1"), a);
    QCOMPARE(findDevice("nope"), nullptr);
}

// Lookups by address are remembered; whatever happens to the list afterwards, a lookup answers
// as a walk over the list would.
void tst_CDMCenter::findByAddressAfterChanges()
{
    const auto add = addListedDevice;
    auto at = [](const char *addr) { return findDeviceByAddr(QHostAddress(QString::fromLatin1(addr)), 44444); };
    CLED_device *b = add("B2", "10.0.0.7");
    CLED_device *e = add("E5", "10.0.0.10");
    QCOMPARE(at("10.0.0.7"), b);
    QCOMPARE(at("10.0.0.10"), e);

    // Moved without the list changing size.
    b->addr = QHostAddress(QStringLiteral("10.0.0.8"));
    QCOMPARE(at("10.0.0.7"), nullptr);
    QCOMPARE(at("10.0.0.8"), b);

    // Gone, and a record of another id at its address, the list as long as before.
    delete gDeviceMap->take("B2");
    CLED_device *d = add("D4", "10.0.0.8");
    QCOMPARE(at("10.0.0.8"), d);

    // Renamed: the same record under another key.
    gDeviceMap->remove("D4");
    d->baId = "D6";
    gDeviceMap->insert(d->baId, d);
    QCOMPARE(at("10.0.0.8"), d);

    // A device that takes an address another still has: the first in the list answers for both.
    QCOMPARE(at("10.0.0.10"), e);
    d->addr = e->addr;
    forgetDeviceAddresses();
    QCOMPARE(at("10.0.0.10"), d);
    QCOMPARE(at("10.0.0.8"), nullptr);

    // Emptied and filled again to the same length.
    clearDeviceList();
    CLED_device *f = add("F1", "10.0.0.10");
    add("G1", "10.0.0.11");
    QCOMPARE(at("10.0.0.10"), f);

    // Two sharing an address when the index is made, and one of them moving away afterwards.
    CLED_device *h = add("H1", "10.0.0.11");
    QCOMPARE(at("10.0.0.11"), gDeviceMap->value("G1"));
    gDeviceMap->value("G1")->addr = QHostAddress(QStringLiteral("10.0.0.12"));
    QCOMPARE(at("10.0.0.11"), h);
    QCOMPARE(at("10.0.0.12"), gDeviceMap->value("G1"));
}

// Answers that list new devices and move listed ones, as a search brings them, with lookups in
// between or not: every lookup answers as a walk over the list would (the first listed device at
// the address), shared addresses included.
void tst_CDMCenter::findByAddressFollowsAnswers()
{
    CLedDataDeal deal;
    QRandomGenerator random(20261215);
    const auto address = [](int i) { return QHostAddress(QStringLiteral("10.0.1.%1").arg(i + 1)); };
    const auto walk = [](const QHostAddress &a) -> CLED_device * {
        for (CLED_device *d : qAsConst(*gDeviceMap)) {
            if (d->addr == a)
                return d;
        }
        return nullptr;
    };
    for (int step = 0; step < 600; ++step) {
        const int id = int(random.bounded(12));
        const int at = int(random.bounded(6));
        const QString info = QStringLiteral("V2.0,Sign %1,D%2").arg(id).arg(id, 2, 10, QLatin1Char('0'));
        QCOMPARE(deal.dealDevInfo(info, address(at), 1), 0);
        // Now and then several answers come before the next lookup.
        if (random.bounded(4) == 0)
            continue;
        for (int i = 0; i < 6; ++i)
            QVERIFY2(findDeviceByAddr(address(i), 44444) == walk(address(i)),
                     qPrintable(QStringLiteral("step %1, address %2").arg(step).arg(address(i).toString())));
    }
    QCOMPARE(int(gDeviceMap->size()), 12);
}

void tst_CDMCenter::currentDeviceNeverDangles()
{
    auto *d = new CLED_device;
    d->baId = "A1";
    gDeviceMap->insert(d->baId, d);
    // A record that carries a listed id but is not the listed one: the listed record is used.
    CLED_device stranger;
    stranger.baId = "A1";
    m_c->setCurDevice(&stranger);
    QCOMPARE(m_c->p_curDevice, d);
    m_c->setCurDevice(nullptr);
    QCOMPARE(m_c->p_curDevice, &gDefaultDevice);
    m_c->setCurDevice(d);
    QCOMPARE(gCmdBuilder->strDeviceIds, QStringLiteral("A1"));
    clearDeviceList();
    QVERIFY(gDeviceMap->isEmpty());
    QCOMPARE(m_c->p_curDevice, &gDefaultDevice);
    QVERIFY(gCmdBuilder->strDeviceIds.isEmpty());
    gUnitTree = cJSON_CreateObject();
    clearUnitTree();
    QVERIFY(!gUnitTree);
}

void tst_CDMCenter::scanEntries()
{
    m_c->clearScanTable();
    m_c->setScanEntry(511, 70000);
    QCOMPARE(gDefaultDevice.param.scanTable[511], quint16(70000 & 0xFFFF));
    m_c->setScanEntry(512, 9);
    m_c->setScanEntry(-1, 9);
    for (int i = 0; i < 511; ++i)
        QCOMPARE(gDefaultDevice.param.scanTable[i], quint16(0));
    m_c->clearScanTable();
    QCOMPARE(gDefaultDevice.param.scanTable[511], quint16(0));
}

void tst_CDMCenter::secondCentreLeavesTheFirstOnesState()
{
    auto *d = new CLED_device;
    d->baId = "A1";
    gDeviceMap->insert(d->baId, d);
    m_c->setCurDevice(d);
    DevSvrPort = 9090;
    QMap<QByteArray, CLED_device *> *map = gDeviceMap;
    CLedCmdBuilder *builder = gCmdBuilder;
    {
        CDMCenter second;
        QCOMPARE(gDMCenter, m_c);
        QCOMPARE(gDeviceMap, map);
        QCOMPARE(gCmdBuilder, builder);
        QCOMPARE(int(DevSvrPort), 9090);
    }
    // The second centre is gone; the first one's list, record, builder and settings are not.
    QCOMPARE(gDMCenter, m_c);
    QCOMPARE(gDeviceMap, map);
    QCOMPARE(gCmdBuilder, builder);
    QCOMPARE(findDevice("A1"), d);
    QCOMPARE(m_c->p_curDevice, d);
    QCOMPARE(gCmdBuilder->strDeviceIds, QStringLiteral("A1"));
    QCOMPARE(int(DevSvrPort), 9090);
    DevSvrPort = DMDefaults::DevSvrPort;
}

QTEST_GUILESS_MAIN(tst_CDMCenter)
#include "tst_cdmcenter.moc"
