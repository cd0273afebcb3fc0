#include <QtTest>

#include <QProcess>

#include <unistd.h>

// The tests' datagram fence (tests/support/datagramfence.cpp) through the product's own send path:
// a test program whose transport would send a datagram beyond loopback and the test networks fails,
// and the datagram is not sent. The program runs in a network namespace made for it, whose one
// outside address (203.0.113.2 on one end of a veth pair whose other end has no address, the
// default route) leads nowhere: a datagram the fence let through would be lost there, not reach
// this machine's network.
class tst_DatagramFence : public QObject
{
    Q_OBJECT
private slots:
    void outsideDatagramsFailTheTest_data();
    void outsideDatagramsFailTheTest();
};

void tst_DatagramFence::outsideDatagramsFailTheTest_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("via");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("loopback") << "127.0.0.1" << QString() << true;
    QTest::newRow("loopback's last address") << "127.255.255.254" << QString() << true;
    QTest::newRow("test network") << "198.18.7.9" << QString() << true;
    QTest::newRow("test network's last address") << "198.19.255.254" << QString() << true;
    QTest::newRow("just past the test networks") << "198.20.0.1" << QString() << false;
    QTest::newRow("just before the test networks") << "198.17.255.254" << QString() << false;
    QTest::newRow("a private network") << "192.168.1.20" << QString() << false;
    QTest::newRow("the outside network") << "203.0.113.7" << QString() << false;
    QTest::newRow("the outside network's broadcast") << "203.0.113.255" << QString() << false;
    QTest::newRow("limited broadcast") << "255.255.255.255" << QString() << false;
    QTest::newRow("limited broadcast out of the outside interface") << "255.255.255.255" << "fence0" << false;
    QTest::newRow("limited broadcast out of a test network's interface") << "255.255.255.255" << "lab0" << true;
    QTest::newRow("limited broadcast out of loopback") << "255.255.255.255" << "lo" << true;
}

void tst_DatagramFence::outsideDatagramsFailTheTest()
{
    QFETCH(QString, to);
    QFETCH(QString, via);
    QFETCH(bool, allowed);
    const QString child = QStringLiteral(KARVELLO_BINARY_DIR "/tests/net/karv_fencechild");
    QVERIFY(QFileInfo(child).isExecutable());
    QStringList args;
    if (::geteuid() != 0)
        args << "--user" << "--map-root-user";
    args << "--net" << "--" << "sh" << "-c"
         << "ip link set lo up"
            " && ip link add fence0 type veth peer name fence1 && ip link set fence1 up"
            " && ip addr add 203.0.113.2/24 dev fence0 && ip link set fence0 up && ip route add default dev fence0"
            " && ip link add lab0 type veth peer name lab1 && ip link set lab1 up"
            " && ip addr add 198.18.7.1/24 dev lab0 && ip link set lab0 up"
            " && exec \"$@\""
         << "sh" << child;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FENCE_TO", to);
    env.insert("FENCE_PORT", "9");
    if (!via.isEmpty())
        env.insert("FENCE_IF", via);
    p.setProcessEnvironment(env);
    p.start("unshare", args);
    QVERIFY(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    const QByteArray both = out + err;
    QVERIFY2(out.contains("sendOne()"), both.constData()); // the namespace was made and the program ran
    if (allowed) {
        QVERIFY2(p.exitCode() == 0, both.constData());
        QVERIFY2(out.contains("sent 7\n"), both.constData());
        QVERIFY2(!both.contains("datagram fence"), both.constData());
    } else {
        QVERIFY2(p.exitCode() != 0, both.constData());
        QVERIFY2(out.contains("FAIL!  : FenceChild::sendOne()"), both.constData());
        QVERIFY2(out.contains(("a datagram to " + to).toUtf8()), both.constData());
        QVERIFY2(out.contains("sent -1\n"), both.constData());
    }
}

QTEST_GUILESS_MAIN(tst_DatagramFence)
#include "tst_datagramfence.moc"
