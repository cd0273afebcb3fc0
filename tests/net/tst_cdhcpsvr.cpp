#include <QtTest>
#include <QTcpServer>
#include <QUdpSocket>

#include "cdhcpsvr.h"
#include "ctransdevice.h"
#include "dhcpwire.h"
#include "waittimes.h"

// The one-address DHCP server on loopback: the server port is a free one and replies go to the
// test's client socket instead of the limited broadcast. The option walk and the answers are also
// checked on bytes alone.
class tst_CDhcpSvr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addresses_data();
    void addresses();
    void offerBytes();
    void answers_data();
    void answers();
    void malformedGetNoReply_data();
    void malformedGetNoReply();
    void walkStaysInsideTheArea();
    void transportStart_data();
    void transportStart();
    void transportStartPortTaken();

private:
    // A request: op, xid 0x11223344, chaddr 02:00:00:00:00:01, the cookie and the options given
    // (without the end option, which is appended), padded with zeros to `size` when larger.
    static QByteArray request(const QByteArray &options, quint8 op = 1, int size = 300, quint32 xid = 0x11223344);
    static QByteArray msgType(quint8 type) { return QByteArray("\x35\x01", 2) + char(type); }
    static QByteArray requested(quint32 ip)
    {
        QByteArray o("\x32\x04", 2);
        for (int s = 24; s >= 0; s -= 8)
            o += char(ip >> s);
        return o;
    }
    static QByteArray serverId(quint32 ip)
    {
        QByteArray o("\x36\x04", 2);
        for (int s = 24; s >= 0; s -= 8)
            o += char(ip >> s);
        return o;
    }
    // The next reply the client receives, empty when none comes within timeoutMs.
    QByteArray nextReply(int timeoutMs = 3000);

    CDhcpSvr *m_svr = nullptr;
    QUdpSocket *m_client = nullptr;
};

namespace {
const quint32 Lo = 0x7F000001;        // 127.0.0.1
const quint32 LoOffer = 0x7F0000FE;   // 127.0.0.254
}

QByteArray tst_CDhcpSvr::request(const QByteArray &options, quint8 op, int size, quint32 xid)
{
    QByteArray r(DhcpWire::OptionsAt, '\0');
    r[0] = char(op);
    r[1] = 1;
    r[2] = 6;
    for (int i = 0; i < 4; ++i)
        r[4 + i] = char(xid >> (24 - 8 * i));
    r[28] = 2;
    r[33] = 1;
    r[236] = char(99);
    r[237] = char(130);
    r[238] = char(83);
    r[239] = char(99);
    r += options;
    r += char(255);
    if (r.size() < size)
        r += QByteArray(size - r.size(), '\0');
    return r;
}

QByteArray tst_CDhcpSvr::nextReply(int timeoutMs)
{
    // The server answers from this thread's event loop.
    if (!QTest::qWaitFor([this] { return m_client->hasPendingDatagrams(); }, timeoutMs))
        return QByteArray();
    QByteArray d(int(m_client->pendingDatagramSize()), '\0');
    m_client->readDatagram(d.data(), d.size());
    return d;
}

void tst_CDhcpSvr::initTestCase()
{
    gWaitTimes.dhcpStartSettleMs = 0;
}

void tst_CDhcpSvr::init()
{
    m_client = new QUdpSocket;
    QVERIFY(m_client->bind(QHostAddress(QHostAddress::LocalHost), 0));
    m_svr = new CDhcpSvr;
    m_svr->iServerPort = 0;
    m_svr->iClientPort = m_client->localPort();
    m_svr->replyAddr = QHostAddress(QHostAddress::LocalHost);
    QVERIFY(m_svr->startWork(QStringLiteral("127.0.0.1")));
    QVERIFY(m_svr->localPort() != 0);
}

void tst_CDhcpSvr::cleanup()
{
    delete m_svr;
    m_svr = nullptr;
    delete m_client;
    m_client = nullptr;
}

void tst_CDhcpSvr::addresses_data()
{
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("offer");
    QTest::newRow("PC at .7") << QStringList{"10.0.0.7"} << "10.0.0.7" << "10.0.0.254";
    QTest::newRow("PC at .254 is not offered its own address") << QStringList{"10.0.0.254"} << "10.0.0.254"
                                                               << "10.0.0.253";
    QTest::newRow("PC at .253") << QStringList{"192.168.5.253"} << "192.168.5.253" << "192.168.5.254";
    QTest::newRow("empty address keeps the defaults") << QStringList{""} << "192.168.1.1" << "192.168.1.254";
    QTest::newRow("moved from .254 to .7") << QStringList{"10.0.0.254", "10.0.0.7"} << "10.0.0.7" << "10.0.0.254";
}

void tst_CDhcpSvr::addresses()
{
    QFETCH(QStringList, starts);
    QFETCH(QString, server);
    QFETCH(QString, offer);
    CDhcpSvr svr;
    svr.iServerPort = 0;
    for (const QString &a : starts)
        QVERIFY(svr.startWork(a));
    QCOMPARE(QHostAddress(svr.iSvrIp).toString(), server);
    QCOMPARE(QHostAddress(svr.iOfferIp).toString(), offer);
    // Bound on every address: a client's broadcast reaches it.
    QCOMPARE(svr.p_udp->localAddress(), QHostAddress(QHostAddress::AnyIPv4));
}

void tst_CDhcpSvr::offerBytes()
{
    const QByteArray discover = request(msgType(1), 1, 300, 0xCAFEBABE);
    m_client->writeDatagram(discover, QHostAddress::LocalHost, m_svr->localPort());
    const QByteArray r = nextReply();
    QCOMPARE(r.size(), 548);
    QCOMPARE(r.left(4), QByteArray("\x02\x01\x06\x00", 4));
    QCOMPARE(r.mid(4, 4), QByteArray("\xCA\xFE\xBA\xBE"));
    QCOMPARE(r.mid(8, 8), QByteArray(8, '\0'));            // secs, flags, ciaddr
    QCOMPARE(r.mid(16, 4), QByteArray("\x7F\x00\x00\xFE", 4)); // yiaddr 127.0.0.254
    QCOMPARE(r.mid(20, 8), QByteArray(8, '\0'));           // siaddr, giaddr
    QCOMPARE(r.mid(28, 16), discover.mid(28, 16));         // chaddr
    QCOMPARE(r.mid(44, 192), QByteArray(192, '\0'));       // sname, file
    QCOMPARE(r.mid(236, 4), QByteArray("\x63\x82\x53\x63"));
    const QByteArray options = QByteArray::fromHex("350102"
                                                   "36047f000001"
                                                   "0104ffffff00"
                                                   "330400015180"
                                                   "1c04ffffffff"
                                                   "1a020240"
                                                   "1f0100"
                                                   "2b06010400000002"
                                                   "ff");
    QCOMPARE(options.size(), 43);
    QCOMPARE(r.mid(240, options.size()).toHex(), options.toHex());
    QCOMPARE(r.mid(240 + options.size()), QByteArray(548 - 240 - options.size(), '\0'));
    QCOMPARE(m_svr->baXid, QByteArray("\xCA\xFE\xBA\xBE"));
}

void tst_CDhcpSvr::answers_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("answer");
    const QByteArray pad(3, '\0');
    QTest::newRow("discover") << request(msgType(1)) << 2;
    QTest::newRow("discover after pad options") << request(pad + msgType(1)) << 2;
    QTest::newRow("request for the offered address") << request(msgType(3) + requested(LoOffer)) << 5;
    QTest::newRow("request for another address") << request(msgType(3) + requested(LoOffer - 1)) << 6;
    QTest::newRow("request without an address") << request(msgType(3)) << 6;
    QTest::newRow("later requested address wins")
        << request(requested(LoOffer - 1) + msgType(3) + requested(LoOffer)) << 5;
    QTest::newRow("requested address of three bytes")
        << request(msgType(3) + QByteArray::fromHex("32037f0000")) << 6;
    QTest::newRow("no type, the offered address") << request(requested(LoOffer)) << 5;
    QTest::newRow("no type, no address") << request(QByteArray("\x0c\x02hi", 4)) << 0;
    QTest::newRow("decline") << request(msgType(4) + requested(LoOffer)) << 0;
    QTest::newRow("release") << request(msgType(7)) << 0;
    QTest::newRow("inform") << request(msgType(8)) << 0;
    QTest::newRow("exactly the fixed fields, the cookie and the end") << request(msgType(1), 1, 0) << 2;
    // A second server on the segment: the client that took its offer says so in a broadcast REQUEST.
    QTest::newRow("request naming another server") << request(msgType(3) + serverId(Lo + 1) + requested(LoOffer - 1)) << 0;
    QTest::newRow("request naming another server, our address")
        << request(msgType(3) + serverId(Lo + 1) + requested(LoOffer)) << 0;
    QTest::newRow("request naming this server") << request(msgType(3) + serverId(Lo) + requested(LoOffer)) << 5;
    QTest::newRow("request naming this server, another address")
        << request(msgType(3) + serverId(Lo) + requested(LoOffer - 1)) << 6;
    QTest::newRow("request with a server identifier of two bytes")
        << request(msgType(3) + QByteArray::fromHex("36027f00") + requested(LoOffer)) << 0;
    QTest::newRow("discover naming another server") << request(msgType(1) + serverId(Lo + 1)) << 2;
}

void tst_CDhcpSvr::answers()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, answer);
    QCOMPARE(dhcpAction(datagram, LoOffer, Lo), answer);
    // The same through the socket: a NAK carries only its type; silence is proven by the answer
    // to a discover sent right after it.
    m_client->writeDatagram(datagram, QHostAddress::LocalHost, m_svr->localPort());
    m_client->writeDatagram(request(msgType(1), 1, 300, 0x99), QHostAddress::LocalHost, m_svr->localPort());
    QByteArray r = nextReply();
    if (answer != 0) {
        QCOMPARE(r.size(), 548);
        QCOMPARE(r.mid(4, 4), datagram.mid(4, 4));
        QCOMPARE(int(quint8(r[242])), answer);
        QCOMPARE(r.mid(240, 2), QByteArray("\x35\x01"));
        if (answer == 6)
            QCOMPARE(int(quint8(r[243])), 255);
        else
            QCOMPARE(r.mid(243, 6), QByteArray("\x36\x04\x7f\x00\x00\x01", 6));
        r = nextReply();
    }
    QCOMPARE(r.mid(4, 4), QByteArray("\x00\x00\x00\x99", 4));
    QCOMPARE(int(quint8(r[242])), 2);
}

void tst_CDhcpSvr::malformedGetNoReply_data()
{
    QTest::addColumn<QByteArray>("datagram");
    const QByteArray discover = request(msgType(1));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray(1, '\x01');
    QTest::newRow("short: 239 bytes") << discover.left(239);
    QTest::newRow("short: fixed fields without the cookie") << discover.left(236);
    QByteArray badMagic = discover;
    badMagic[239] = 0x62;
    QTest::newRow("bad magic") << badMagic;
    QTest::newRow("a reply (op 2)") << request(msgType(1), 2);
    QTest::newRow("unknown op 7") << request(msgType(1), 7);
    QTest::newRow("option running past the end") << discover.left(240) + msgType(1) + QByteArray::fromHex("0c106162");
    QTest::newRow("length byte missing at the end") << discover.left(240) + msgType(1) + QByteArray("\x0c", 1);
    QTest::newRow("type option cut short") << discover.left(240) + QByteArray("\x35\x01", 2);
    QTest::newRow("requested address running past the end")
        << discover.left(240) + msgType(3) + QByteArray("\x32\x04\x7f\x00", 4);
}

void tst_CDhcpSvr::malformedGetNoReply()
{
    QFETCH(QByteArray, datagram);
    QCOMPARE(dhcpAction(datagram, LoOffer), 0);
    m_client->writeDatagram(datagram, QHostAddress::LocalHost, m_svr->localPort());
    m_client->writeDatagram(request(msgType(1), 1, 300, 0x77), QHostAddress::LocalHost, m_svr->localPort());
    const QByteArray r = nextReply();
    // The first reply is the one to the good discover: the bad datagram was dropped, and the
    // server went on to the next one.
    QCOMPARE(r.mid(4, 4), QByteArray("\x00\x00\x00\x77", 4));
    QVERIFY(!m_client->hasPendingDatagrams());
}

void tst_CDhcpSvr::walkStaysInsideTheArea()
{
    // Each option area lies at the very end of a buffer of its own size, so a read past it would
    // leave the allocation (AddressSanitizer builds catch it; the result must not depend on it).
    const QList<QByteArray> areas = {
        QByteArray("\x35", 1),
        QByteArray("\x35\x01", 2),
        QByteArray("\x32\x04\x7f\x00\x00", 5),
        QByteArray("\x00\x00\x35", 3),
        QByteArray("\x35\x00", 2),
    };
    for (const QByteArray &area : areas) {
        QScopedArrayPointer<quint8> copy(new quint8[size_t(area.size())]);
        memcpy(copy.data(), area.constData(), size_t(area.size()));
        QCOMPARE(dhcpParseOptions(copy.data(), area.size(), LoOffer), 0);
    }
    // A type option of length 0 has no type: no answer, and nothing read beyond it.
    QCOMPARE(dhcpParseOptions(reinterpret_cast<const quint8 *>("\x35\x00\xff"), 3, LoOffer), 0);
    QVERIFY(dhcpBuildReply(QByteArray(100, '\x01'), 2, LoOffer, Lo).isEmpty());
    QVERIFY(dhcpBuildReply(request(msgType(1)), 0, LoOffer, Lo).isEmpty());
}

void tst_CDhcpSvr::transportStart_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("started");
    QTest::newRow("loopback address") << false << "127.0.0.1" << true;
    QTest::newRow("no address") << false << "" << false;
    QTest::newRow("any address") << false << "0.0.0.0" << false;
    QTest::newRow("link-local address") << false << "169.254.3.4" << false;
    QTest::newRow("server mode") << true << "127.0.0.1" << false;
}

void tst_CDhcpSvr::transportStart()
{
    QFETCH(bool, server);
    QFETCH(QString, address);
    QFETCH(bool, started);
    {
        CTransDevice transport;
        QTcpServer devServer;
        if (server) {
            QVERIFY(devServer.listen(QHostAddress::LocalHost));
            transport.bServer = true;
            QVERIFY(transport.initSocket(address, devServer.serverPort()));
        } else {
            QVERIFY(transport.initSocket(address, 0));
        }
        transport.iDhcpServerPort = 0;
        transport.iDhcpClientPort = m_client->localPort();
        transport.dhcpReplyAddr = QHostAddress(QHostAddress::LocalHost);
        QCOMPARE(transport.startDHCP(), started);
        QCOMPARE(p_dhcpSvr != nullptr, started);
        if (started) {
            QCOMPARE(p_dhcpSvr->parent(), &transport);
            m_client->writeDatagram(request(msgType(1)), QHostAddress::LocalHost, p_dhcpSvr->localPort());
            const QByteArray r = nextReply();
            QCOMPARE(r.mid(16, 4), QByteArray("\x7F\x00\x00\xFE", 4));
            // A second start rebinds the same server.
            CDhcpSvr *first = p_dhcpSvr;
            QVERIFY(transport.startDHCP());
            QCOMPARE(p_dhcpSvr, first);
        }
    }
    // The transport takes its server with it.
    QVERIFY(!p_dhcpSvr);
}

void tst_CDhcpSvr::transportStartPortTaken()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));
    CTransDevice transport;
    QVERIFY(transport.initSocket(QStringLiteral("127.0.0.1"), 0));
    transport.iDhcpServerPort = holder.localPort();
    QVERIFY(!transport.startDHCP());
}

QTEST_MAIN(tst_CDhcpSvr)
#include "tst_cdhcpsvr.moc"
