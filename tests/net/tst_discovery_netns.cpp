#include <QtTest>

#include "cdmcenter.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "ctransdevice.h"
#include "ledframe.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

// Discovery by broadcast on a machine with several interfaces. The test builds its own network:
// two namespaces joined by a veth pair (198.18.0.0/23), plus a virtual bridge with an address of
// its own, and runs in the first namespace while a fake controller runs in the second. No packet
// leaves these namespaces.
class tst_DiscoveryNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void interfaceChoiceSkipsTheBridge();
    void discoveryByDirectedBroadcast();
    void addressFollowsTheDevice();

private:
    bool ip(const QStringList &args, QString *error = nullptr);
    QString m_nsA, m_nsB;
    QString m_second;
    int m_homeNs = -1;
    bool m_entered = false;
    QProcess m_controller;
    quint16 m_ctlPort = 44444;
};

bool tst_DiscoveryNetns::ip(const QStringList &args, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed() + p.errorString();
        return false;
    }
    return true;
}

void tst_DiscoveryNetns::initTestCase()
{
    const QString id = QString::number(QCoreApplication::applicationPid());
    m_nsA = QStringLiteral("karvA") + id;
    m_nsB = QStringLiteral("karvB") + id;
    QString error;
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        QSKIP("the ip tool (iproute2) is not installed: network namespaces cannot be created");
    // Namespaces left by an earlier run that crashed (its process is gone) are removed first.
    {
        QProcess list;
        list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
        list.waitForFinished(15000);
        const QRegularExpression stale(QStringLiteral("^karv[AB](\\d+)\\b"));
        const QStringList lines = QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = stale.match(line);
            if (m.hasMatch() && !QFileInfo::exists(QStringLiteral("/proc/") + m.captured(1)))
                ip({QStringLiteral("netns"), QStringLiteral("del"), line.section(QLatin1Char(' '), 0, 0)});
        }
    }
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), m_nsA}, &error))
        QSKIP(qPrintable(QStringLiteral("network namespaces cannot be created here (needs root or "
                                        "CAP_SYS_ADMIN): ") + error));
    QVERIFY2(ip({QStringLiteral("netns"), QStringLiteral("add"), m_nsB}, &error), qPrintable(error));
    const QString vA = QStringLiteral("kvA") + id, vB = QStringLiteral("kvB") + id;
    const QString pA = QStringLiteral("kpA") + id, pB = QStringLiteral("kpB") + id;
    const QString br = QStringLiteral("kbr") + id;
    const QString zA = QStringLiteral("kzA") + id, zB = QStringLiteral("kzB") + id;
    const QList<QStringList> steps{
        {"link", "add", vA, "netns", m_nsA, "type", "veth", "peer", "name", vB, "netns", m_nsB},
        {"-n", m_nsA, "addr", "add", "198.18.0.1/23", "dev", vA},
        {"-n", m_nsB, "addr", "add", "198.18.0.2/23", "dev", vB},
        {"-n", m_nsA, "link", "set", vA, "up"},
        {"-n", m_nsB, "link", "set", vB, "up"},
        {"-n", m_nsA, "link", "set", "lo", "up"},
        {"-n", m_nsB, "link", "set", "lo", "up"},
        // A virtual bridge with a carrier and an address; its name sorts before the veth's.
        {"-n", m_nsA, "link", "add", br, "type", "bridge"},
        {"link", "add", pA, "netns", m_nsA, "type", "veth", "peer", "name", pB, "netns", m_nsB},
        {"-n", m_nsA, "link", "set", pA, "master", br},
        {"-n", m_nsA, "link", "set", pA, "up"},
        {"-n", m_nsB, "link", "set", pB, "up"},
        {"-n", m_nsA, "link", "set", br, "up"},
        {"-n", m_nsA, "addr", "add", "198.18.4.1/24", "dev", br},
        // A second usable interface whose name sorts after the first.
        {"link", "add", zA, "netns", m_nsA, "type", "veth", "peer", "name", zB, "netns", m_nsB},
        {"-n", m_nsA, "addr", "add", "198.18.6.1/24", "dev", zA},
        {"-n", m_nsB, "addr", "add", "198.18.6.2/24", "dev", zB},
        {"-n", m_nsA, "link", "set", zA, "up"},
        {"-n", m_nsB, "link", "set", zB, "up"},
    };
    m_second = zA;
    for (const QStringList &s : steps)
        QVERIFY2(ip(s, &error), qPrintable(s.join(' ') + ": " + error));

    const QString peer = QStringLiteral(KARVELLO_BINARY_DIR "/tests/support/karv_fakepeer");
    QVERIFY2(QFileInfo::exists(peer), qPrintable(peer));
    m_controller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_controller.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), m_nsB, peer,
                                              QStringLiteral("controller"), QStringLiteral("--port"),
                                              QString::number(m_ctlPort), QStringLiteral("--id"),
                                              QStringLiteral("NS0001"), QStringLiteral("--name"),
                                              QStringLiteral("Gate")});
    QVERIFY(m_controller.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_controller.canReadLine() || m_controller.state() != QProcess::Running, 20000);
    QVERIFY2(m_controller.readLine().startsWith("READY"), "the fake controller did not start");

    // From here on this thread's sockets live in the first namespace.
    m_homeNs = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = ::open(qPrintable(QStringLiteral("/var/run/netns/") + m_nsA), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::setns(fd, CLONE_NEWNET), 0);
    ::close(fd);
    m_entered = true;
    // Wait for the links to have a carrier.
    QTRY_COMPARE_WITH_TIMEOUT(localInterfaces().size(), 2, 10000);
}

void tst_DiscoveryNetns::cleanupTestCase()
{
    if (m_entered && m_homeNs >= 0)
        ::setns(m_homeNs, CLONE_NEWNET);
    if (m_homeNs >= 0)
        ::close(m_homeNs);
    if (m_controller.state() != QProcess::NotRunning) {
        m_controller.terminate();
        if (!m_controller.waitForFinished(5000)) {
            m_controller.kill();
            m_controller.waitForFinished(5000);
        }
    }
    if (!m_nsA.isEmpty()) {
        ip({QStringLiteral("netns"), QStringLiteral("del"), m_nsA});
        ip({QStringLiteral("netns"), QStringLiteral("del"), m_nsB});
    }
}

void tst_DiscoveryNetns::interfaceChoiceSkipsTheBridge()
{
    const QMap<QString, CLocalIf> ifs = localInterfaces();
    // The bridge's name sorts first, yet only the two veth interfaces are offered.
    QCOMPARE(ifs.size(), 2);
    const CLocalIf one = ifs.first();
    QCOMPARE(one.ip, QHostAddress(QStringLiteral("198.18.0.1")));
    QCOMPARE(one.iPrefix, 23);
    QCOMPARE(one.broadcast, QHostAddress(QStringLiteral("198.18.1.255")));
    // The interface's own prefix decides, not a fixed 24 bits.
    QVERIFY(isSameSubnet(QHostAddress(QStringLiteral("198.18.0.1")), QHostAddress(QStringLiteral("198.18.1.7"))));
    QVERIFY(!isSameSubnet(QHostAddress(QStringLiteral("198.18.0.1")), QHostAddress(QStringLiteral("198.18.2.7"))));
}

void tst_DiscoveryNetns::discoveryByDirectedBroadcast()
{
    CDMCenter center;
    center.ftpStart = [] { return true; };
    center.setLinkSvr(false);
    center.initLocalIp();
    QCOMPARE(center.strCurIP, QStringLiteral("198.18.0.1"));
    QCOMPARE(center.startNetwork(), ushort(0));
    QCOMPARE(center.broadcastAddr(), QHostAddress(QStringLiteral("198.18.1.255")));
    QSignalSpy upd(&center, &CDMCenter::updateDevice);
    QByteArray query = packFrame(gCmdBuilder->packGetDevinfo(0), 7, true);
    center.sendData(&query, center.broadcastAddr(), m_ctlPort);
    QTRY_VERIFY_WITH_TIMEOUT(center.hasReply(7), 10000);
    CLED_device *d = findDevice("NS0001");
    QVERIFY(d);
    QCOMPARE(d->addr, QHostAddress(QStringLiteral("198.18.0.2")));
    QCOMPARE(d->baName, QByteArray("Gate"));
    QCOMPARE(upd.count(), 1);
    // The device's address is in the subnet of the address in use: nothing to change.
    center.setCurDevice(d);
    QVERIFY(center.updateLocalIp());
    QCOMPARE(center.strCurIP, QStringLiteral("198.18.0.1"));
}

void tst_DiscoveryNetns::addressFollowsTheDevice()
{
    CDMCenter center;
    center.initLocalIp();
    QVERIFY(center.strLocalIP.startsWith(QLatin1String("kvA")));
    // A named interface gives its own address.
    center.strLocalIP = m_second;
    center.initLocalIp();
    QCOMPARE(center.strCurIP, QStringLiteral("198.18.6.1"));
    // A device on the other subnet moves the address in use to the interface that reaches it.
    center.strLocalIP.clear();
    center.initLocalIp();
    QCOMPARE(center.strCurIP, QStringLiteral("198.18.0.1"));
    auto *d = new CLED_device;
    d->baId = "Z1";
    d->addr = QHostAddress(QStringLiteral("198.18.6.2"));
    gDeviceMap->insert(d->baId, d);
    center.setCurDevice(d);
    QVERIFY(center.updateLocalIp());
    QCOMPARE(center.strCurIP, QStringLiteral("198.18.6.1"));
    QCOMPARE(center.strLocalIP, m_second);
    QCOMPARE(center.broadcastAddr(), QHostAddress(QStringLiteral("198.18.6.255")));
    // No interface reaches this one: nothing changes.
    d->addr = QHostAddress(QStringLiteral("198.18.9.9"));
    QVERIFY(!center.updateLocalIp());
    QCOMPARE(center.strCurIP, QStringLiteral("198.18.6.1"));
}

QTEST_GUILESS_MAIN(tst_DiscoveryNetns)
#include "tst_discovery_netns.moc"
