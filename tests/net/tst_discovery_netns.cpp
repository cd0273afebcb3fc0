#include <QtTest>

#include "cdmcenter.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "ctransdevice.h"
#include "ledframe.h"
#include "netnslab.h"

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
    void searchReachesASignOutsideTheSubnet();

private:
    NetnsLab m_lab;
    QString m_nsA, m_nsB;
    QString m_second;
    quint16 m_ctlPort = 44444;
};

void tst_DiscoveryNetns::initTestCase()
{
    const QString id = QString::number(QCoreApplication::applicationPid());
    m_nsA = QStringLiteral("karvA") + id;
    m_nsB = QStringLiteral("karvB") + id;
    // Namespaces left by an earlier run that crashed (its process is gone) are removed first.
    NetnsLab::removeStale(QRegularExpression(QStringLiteral("^karv[ABC](\\d+)\\b")));
    const QString why = m_lab.begin(m_nsA);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QString error;
    QVERIFY2(m_lab.addNamespace(m_nsB, &error), qPrintable(error));
    const QString vA = QStringLiteral("kvA") + id, vB = QStringLiteral("kvB") + id;
    const QString pA = QStringLiteral("kpA") + id, pB = QStringLiteral("kpB") + id;
    const QString br = QStringLiteral("kbr") + id;
    const QString zA = QStringLiteral("kzA") + id, zB = QStringLiteral("kzB") + id;
    m_second = zA;
    QVERIFY2(NetnsLab::run({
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
             }, &error),
             qPrintable(error));

    QVERIFY2(QFileInfo::exists(NetnsLab::peerProgram()), qPrintable(NetnsLab::peerProgram()));
    QVERIFY2(m_lab.startPeer(m_nsB, {"controller", "--port", QString::number(m_ctlPort), "--id", "NS0001",
                                     "--name", "Gate"}),
             "the fake controller did not start");

    // From here on this thread's sockets live in the first namespace.
    QVERIFY(m_lab.enter(m_nsA));
    // Wait for the links to have a carrier.
    QTRY_COMPARE_WITH_TIMEOUT(localInterfaces().size(), 2, 10000);
}

void tst_DiscoveryNetns::cleanupTestCase()
{
    m_lab.tearDown();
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

// A sign still on an address outside the PC's subnet, on the same link as one of the PC's
// interfaces (a third namespace on its own veth pair): the search reaches it by the limited
// broadcast, which leaves through the chosen interface only, so the controller behind the other
// interfaces is not asked.
void tst_DiscoveryNetns::searchReachesASignOutsideTheSubnet()
{
    const QString id = QString::number(QCoreApplication::applicationPid());
    const QString nsC = QStringLiteral("karvC") + id;
    const QString xA = QStringLiteral("kxA") + id, xC = QStringLiteral("kxC") + id;
    QString error;
    QVERIFY2(m_lab.addNamespace(nsC, &error), qPrintable(error));
    QVERIFY2(NetnsLab::run({
                 {"link", "add", xA, "netns", m_nsA, "type", "veth", "peer", "name", xC, "netns", nsC},
                 {"-n", m_nsA, "addr", "add", "198.18.8.1/24", "dev", xA},
                 {"-n", nsC, "addr", "add", "198.19.9.2/24", "dev", xC},
                 {"-n", m_nsA, "link", "set", xA, "up"},
                 {"-n", nsC, "link", "set", xC, "up"},
                 {"-n", nsC, "link", "set", "lo", "up"},
                 // The sign answers the PC on the same link.
                 {"-n", nsC, "route", "add", "198.18.8.0/24", "dev", xC},
             }, &error),
             qPrintable(error));
    QVERIFY2(m_lab.startPeer(nsC, {"controller", "--port", QString::number(m_ctlPort), "--id", "NS0009",
                                   "--name", "Factory"}),
             "the fake controller did not start");
    QTRY_COMPARE_WITH_TIMEOUT(localInterfaces().size(), 3, 10000);

    CDMCenter center;
    center.ftpStart = [] { return true; };
    center.setLinkSvr(false);
    center.strLocalIP = xA;
    center.initLocalIp();
    QCOMPARE(center.strCurIP, QStringLiteral("198.18.8.1"));
    QCOMPARE(center.startNetwork(), ushort(0));
    QCOMPARE(center.broadcastAddr(), QHostAddress(QStringLiteral("198.18.8.255")));
    QVERIFY(center.interfaceIndex() > 0);

    const int sno = center.searchDevice();
    QVERIFY(sno >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(findDevice("NS0009"), 10000);
    CLED_device *d = findDevice("NS0009");
    QCOMPARE(d->addr, QHostAddress(QStringLiteral("198.19.9.2")));
    QCOMPARE(d->baName, QByteArray("Factory"));
    QVERIFY(center.hasReply(quint16(sno)));
    // Nothing left through the other interfaces, behind which the first controller listens.
    QTest::qWait(300);
    QVERIFY(!findDevice("NS0001"));
    QCOMPARE(gDeviceMap->size(), 1);
}

QTEST_GUILESS_MAIN(tst_DiscoveryNetns)
#include "tst_discovery_netns.moc"
