#include <QtTest>
#include <QUdpSocket>

#include "cdhcpsvr.h"
#include "netnslab.h"

// The DHCP server against a real client: busybox udhcpc asks for an address on one end of a veth
// pair, the server answers on the other end. Both ends live in network namespaces the test makes
// (198.18.3.0/24), so no packet reaches a real network. udhcpc's script only writes down what it
// was given; the client's interface is never configured.
class tst_DhcpUdhcpcNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void leaseFromUdhcpc_data();
    void leaseFromUdhcpc();
    void requestsFromAnotherInterfaceAreIgnored();

private:
    // Runs udhcpc on the interface of the client namespace; the variables its script saw on
    // "bound", empty when it got no lease.
    QMap<QString, QString> runUdhcpc(const QString &clientNs, const QString &ifName, int discovers);

    NetnsLab m_lab;
    QTemporaryDir m_dir;
    QString m_nsS, m_nsC, m_nsO;
    QString m_ifS, m_ifC, m_ifO, m_ifOS;
};

void tst_DhcpUdhcpcNetns::initTestCase()
{
    const QString id = QString::number(QCoreApplication::applicationPid());
    m_nsS = QStringLiteral("karvDS") + id;
    m_nsC = QStringLiteral("karvDC") + id;
    m_nsO = QStringLiteral("karvDO") + id;
    NetnsLab::removeStale(QRegularExpression(QStringLiteral("^karvD[SCO](\\d+)\\b")));
    const QString why = m_lab.begin(m_nsS);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // udhcpc is busybox's: the set-up installs it.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("busybox")).isEmpty(),
             "busybox is missing: run the set-up as root (it installs busybox)");
    QString error;
    QVERIFY2(m_lab.addNamespace(m_nsC, &error), qPrintable(error));
    QVERIFY2(m_lab.addNamespace(m_nsO, &error), qPrintable(error));
    m_ifS = QStringLiteral("kdS") + id;
    m_ifC = QStringLiteral("kdC") + id;
    // A second network of the server's PC, with a client of its own.
    m_ifOS = QStringLiteral("kdT") + id;
    m_ifO = QStringLiteral("kdO") + id;
    QVERIFY2(NetnsLab::run({
                 {"link", "add", m_ifS, "netns", m_nsS, "type", "veth", "peer", "name", m_ifC, "netns", m_nsC},
                 {"-n", m_nsS, "addr", "add", "198.18.3.1/24", "dev", m_ifS},
                 {"-n", m_nsS, "link", "set", m_ifS, "up"},
                 {"-n", m_nsC, "link", "set", m_ifC, "up"},
                 {"link", "add", m_ifOS, "netns", m_nsS, "type", "veth", "peer", "name", m_ifO, "netns", m_nsO},
                 {"-n", m_nsS, "addr", "add", "198.18.5.1/24", "dev", m_ifOS},
                 {"-n", m_nsS, "link", "set", m_ifOS, "up"},
                 {"-n", m_nsO, "link", "set", m_ifO, "up"},
                 {"-n", m_nsS, "link", "set", "lo", "up"},
             }, &error),
             qPrintable(error));
    qRegisterMetaType<QProcess::ExitStatus>();
    QVERIFY(m_dir.isValid());
    QFile script(m_dir.filePath(QStringLiteral("record.sh")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "[ \"$1\" = bound ] || exit 0\n"
                 "for v in ip subnet lease serverid broadcast mtu router dns; do\n"
                 "  eval \"echo $v=\\${$v}\"\n"
                 "done > \"$(dirname \"$0\")/lease.txt\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The server runs in this thread, inside the server's namespace.
    QVERIFY(m_lab.enter(m_nsS));
}

void tst_DhcpUdhcpcNetns::cleanupTestCase()
{
    m_lab.tearDown();
}

QMap<QString, QString> tst_DhcpUdhcpcNetns::runUdhcpc(const QString &clientNs, const QString &ifName, int discovers)
{
    QFile::remove(m_dir.filePath(QStringLiteral("lease.txt")));
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    QSignalSpy finished(&client, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    client.start(QStringLiteral("ip"), {"netns", "exec", clientNs, "busybox", "udhcpc", "-f", "-q", "-n", "-i", ifName,
                                        "-t", QString::number(discovers), "-T", "1", "-s",
                                        m_dir.filePath(QStringLiteral("record.sh"))});
    // The server answers from this thread's event loop while the client runs.
    if (!finished.wait(30000)) {
        client.kill();
        client.waitForFinished(5000);
    }
    qDebug().noquote() << client.readAll().trimmed();
    QMap<QString, QString> vars;
    QFile lease(m_dir.filePath(QStringLiteral("lease.txt")));
    if (lease.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(lease.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            vars.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return vars;
}

void tst_DhcpUdhcpcNetns::leaseFromUdhcpc_data()
{
    QTest::addColumn<QString>("pc");
    QTest::addColumn<QString>("offered");
    QTest::newRow("PC at .1") << "198.18.3.1" << "198.18.3.254";
    QTest::newRow("PC at .254") << "198.18.3.254" << "198.18.3.253";
}

void tst_DhcpUdhcpcNetns::leaseFromUdhcpc()
{
    QFETCH(QString, pc);
    QFETCH(QString, offered);
    QString error;
    QVERIFY2(NetnsLab::run({{"-n", m_nsS, "addr", "flush", "dev", m_ifS},
                            {"-n", m_nsS, "addr", "add", pc + "/24", "dev", m_ifS}},
                           &error),
             qPrintable(error));
    CDhcpSvr svr;
    QVERIFY2(svr.startWork(pc), qPrintable(svr.p_udp->errorString()));

    const QMap<QString, QString> lease = runUdhcpc(m_nsC, m_ifC, 5);
    QCOMPARE(lease.value("ip"), offered);
    QCOMPARE(lease.value("serverid"), pc);
    QCOMPARE(lease.value("subnet"), QStringLiteral("255.255.255.0"));
    QCOMPARE(lease.value("lease"), QStringLiteral("86400"));
    QCOMPARE(lease.value("broadcast"), QStringLiteral("255.255.255.255"));
    QCOMPARE(lease.value("mtu"), QStringLiteral("576"));
    // No router and no name server is handed out.
    QCOMPARE(lease.value("router"), QString());
    QCOMPARE(lease.value("dns"), QString());
}

void tst_DhcpUdhcpcNetns::requestsFromAnotherInterfaceAreIgnored()
{
    QString error;
    QVERIFY2(NetnsLab::run({{"-n", m_nsS, "addr", "flush", "dev", m_ifS},
                            {"-n", m_nsS, "addr", "add", "198.18.3.1/24", "dev", m_ifS}},
                           &error),
             qPrintable(error));
    CDhcpSvr svr;
    QVERIFY(svr.startWork(QStringLiteral("198.18.3.1")));
    // The client on the PC's other network is not the cabled sign: it gets nothing.
    QVERIFY(runUdhcpc(m_nsO, m_ifO, 2).isEmpty());
    // The cabled one still does.
    QCOMPARE(runUdhcpc(m_nsC, m_ifC, 3).value("ip"), QStringLiteral("198.18.3.254"));
}

QTEST_MAIN(tst_DhcpUdhcpcNetns)
#include "tst_dhcp_udhcpc_netns.moc"
