#include <QtTest>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "cfakedevserver.h"
#include "ctransdevice.h"
#include "ledframe.h"

// The transport on loopback: UDP datagrams with their senders, the TCP link to a device server
// that splits and coalesces frames, its reconnection and its failures.
class tst_CTransDevice : public QObject
{
    Q_OBJECT
private slots:
    void udpBindsEveryAddress();
    void udpDatagramsKeepTheirSenders();
    void udpReopenLeavesOneSocket();
    void udpBurstDealtInSlices();
    void udpFloodKeepsItsQueueBounded();
    void tcpSendsEverythingToTheServer();
    void tcpFramesSplitAndCoalesced_data();
    void tcpFramesSplitAndCoalesced();
    void tcpReconnectsBeforeWriting();
    void tcpUnreachableServer();
};

namespace {
struct Delivery
{
    QByteArray bytes;
    QHostAddress from;
    quint16 port;
};

// Records every dealData emission (the bytes are only valid during the emission).
struct Recorder
{
    QList<Delivery> got;
    void attach(CTransDevice &t)
    {
        QObject::connect(&t, &CTransDevice::dealData, [this](QByteArray *b, QHostAddress a, ushort p) {
            got.append({*b, a, p});
        });
    }
};
}

void tst_CTransDevice::udpBindsEveryAddress()
{
    CTransDevice t;
    QVERIFY(t.initSocket(QString(), 0));
    QVERIFY(t.localPort() != 0);
    QVERIFY(t.isOpen());
    Recorder r;
    r.attach(t);
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QByteArray frame = packFrame("{}", 9, true);
    peer.writeDatagram(frame, QHostAddress::LocalHost, t.localPort());
    QTRY_COMPARE_WITH_TIMEOUT(r.got.size(), 1, 5000);
    QCOMPARE(r.got[0].bytes, frame);
    QCOMPARE(r.got[0].from, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(r.got[0].port, peer.localPort());
}

void tst_CTransDevice::udpDatagramsKeepTheirSenders()
{
    CTransDevice t;
    QVERIFY(t.initSocket(QStringLiteral("127.0.0.1"), 0));
    Recorder r;
    r.attach(t);
    QUdpSocket a, b;
    QVERIFY(a.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(b.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QByteArray two = packFrame("{\"a\":1}", 1, true) + packFrame("{\"b\":2}", 2, true);
    a.writeDatagram(two, QHostAddress::LocalHost, t.localPort());
    b.writeDatagram(packFrame("{}", 3, false), QHostAddress::LocalHost, t.localPort());
    QTRY_COMPARE_WITH_TIMEOUT(r.got.size(), 2, 5000);
    // Two frames of one datagram travel together; each datagram keeps its own sender.
    QCOMPARE(r.got[0].bytes, two);
    QCOMPARE(r.got[0].port, a.localPort());
    QCOMPARE(r.got[1].port, b.localPort());
}

void tst_CTransDevice::udpReopenLeavesOneSocket()
{
    CTransDevice t;
    QVERIFY(t.initSocket(QString(), 0));
    const quint16 first = t.localPort();
    QVERIFY(t.initSocket(QString(), 0));
    const quint16 second = t.localPort();
    QVERIFY(second != first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The first port is free again: nothing holds it any more.
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::AnyIPv4, first, QAbstractSocket::DontShareAddress));
}

// A burst of datagrams that takes long to deal with (a thousand signs answering at once) is dealt
// with in order, with the event loop running between slices; a socket closed in the middle takes
// the rest of its burst with it.
void tst_CTransDevice::udpBurstDealtInSlices()
{
    CTransDevice t;
    QVERIFY(t.initSocket(QString(), 0));
    QList<QByteArray> got;
    QList<int> ticksAt;
    int ticks = 0;
    int closeAfter = -1;
    QObject::connect(&t, &CTransDevice::dealData, [&](QByteArray *b, QHostAddress, ushort) {
        got.append(*b);
        ticksAt.append(ticks);
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 1000000) {
        }
        if (got.size() == closeAfter)
            t.closeSocket();
    });
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QList<QByteArray> sent;
    // All of them wait in the socket before the event loop runs again.
    for (int i = 0; i < 200; ++i) {
        sent << packFrame("{\"n\":" + QByteArray::number(i) + "}", quint16(i), true);
        QCOMPARE(peer.writeDatagram(sent.last(), QHostAddress::LocalHost, t.localPort()), qint64(sent.last().size()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 200, 10000);
    QCOMPARE(got, sent);
    QVERIFY2(ticksAt.last() - ticksAt.first() >= 10,
             qPrintable(QStringLiteral("the timer ran %1 times during the burst").arg(ticksAt.last() - ticksAt.first())));

    got.clear();
    closeAfter = 50;
    QVERIFY(t.initSocket(QString(), 0));
    for (int i = 0; i < 200; ++i)
        peer.writeDatagram(sent.at(i), QHostAddress::LocalHost, t.localPort());
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 50, 10000);
    QTest::qWait(100);
    QCOMPARE(got.size(), 50);
    QVERIFY(!t.isOpen());
}

// A peer that sends faster than its datagrams are dealt with: what waits to be dealt with stays
// within its bound (it grew by every datagram the kernel held at each turn of the event loop, to
// hundreds of megabytes), and the datagrams taken are still dealt with, in order.
void tst_CTransDevice::udpFloodKeepsItsQueueBounded()
{
    CTransDevice t;
    QVERIFY(t.initSocket(QString(), 0));
    const quint16 port = t.localPort();
    int dealt = 0;
    int lastNumber = -1;
    bool inOrder = true;
    QObject::connect(&t, &CTransDevice::dealData, [&](QByteArray *b, QHostAddress, ushort) {
        const int number = int(qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(b->constData())));
        inOrder = inOrder && number > lastNumber;
        lastNumber = number;
        ++dealt;
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 1000000) {
        }
    });
    // 60,000-byte datagrams, 200 MB in all, as fast as the sender can.
    std::atomic<bool> done{false};
    std::thread sender([port, &done] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray datagram(60000, 'x');
        for (quint32 i = 0; i < 3500; ++i) {
            qToBigEndian(i, reinterpret_cast<uchar *>(datagram.data()));
            ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        }
        ::close(fd);
        done = true;
    });
    qint64 mostBytes = 0;
    int mostDatagrams = 0;
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        mostBytes = qMax(mostBytes, t.queuedBytes());
        mostDatagrams = qMax(mostDatagrams, t.queuedDatagrams());
    }
    sender.join();
    QVERIFY2(mostBytes <= CTransDevice::kMaxQueuedBytes,
             qPrintable(QStringLiteral("%1 bytes waited at once").arg(mostBytes)));
    QVERIFY(mostDatagrams <= CTransDevice::kMaxQueuedDatagrams);
    QTRY_COMPARE_WITH_TIMEOUT(t.queuedDatagrams(), 0, 30000);
    QCOMPARE(t.queuedBytes(), qint64(0));
    QVERIFY(dealt > 0);
    QVERIFY(inOrder);
}

void tst_CTransDevice::tcpSendsEverythingToTheServer()
{
    CFakeDevServer server;
    QVERIFY(server.start());
    CTransDevice t;
    t.bServer = true;
    QSignalSpy up(&t, &CTransDevice::connected);
    QVERIFY(t.initSocket(QStringLiteral("127.0.0.1"), server.port()));
    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, 5000);
    QByteArray frame = packFrame(R"({"cmd":{"get":"plinfo"}})", 42, true);
    // The destination is ignored on the link: the frame goes to the device server.
    QCOMPARE(t.sendData(&frame, QHostAddress(QStringLiteral("127.0.0.2")), 44444), qint64(frame.size()));
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedSerials, (QList<quint16>{42}), 5000);
    QCOMPARE(server.receivedPayloads.value(0), QByteArray(R"({"cmd":{"get":"plinfo"}})"));
}

void tst_CTransDevice::tcpFramesSplitAndCoalesced_data()
{
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("coalesce");
    QTest::newRow("whole frames, one per write") << 0 << 1;
    QTest::newRow("split into 3-byte writes") << 3 << 1;
    QTest::newRow("three replies in one write") << 0 << 3;
    QTest::newRow("coalesced and split at 7 bytes") << 7 << 2;
}

void tst_CTransDevice::tcpFramesSplitAndCoalesced()
{
    QFETCH(int, chunk);
    QFETCH(int, coalesce);
    CFakeDevServer server;
    server.iChunk = chunk;
    server.iDelayMs = 2;
    server.iCoalesce = coalesce;
    QVERIFY(server.start());
    CTransDevice t;
    t.bServer = true;
    Recorder r;
    r.attach(t);
    QVERIFY(t.initSocket(QStringLiteral("127.0.0.1"), server.port()));
    const QList<quint16> serials{101, 102, 103, 104, 105, 106};
    for (quint16 s : serials) {
        QByteArray frame = packFrame(R"({"cmd":{"get":"Bright"}})", s, true);
        QVERIFY(t.sendData(&frame, QHostAddress(), 0) > 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(r.got.size(), serials.size(), 10000);
    for (int i = 0; i < serials.size(); ++i) {
        // Every emission is exactly one whole frame, in order.
        const QByteArray &bytes = r.got[i].bytes;
        qsizetype pos = 0;
        LedFrame f;
        QCOMPARE(readFrame(bytes.constData(), bytes.size(), pos, f), LedFrameStatus::Frame);
        QCOMPARE(pos, qsizetype(bytes.size()));
        QCOMPARE(f.serial, serials[i]);
        QCOMPARE(f.payload, QByteArray(R"({"deviceIds":"ABC123","result":{"ack":{"cmd":"ok"}}})"));
    }
}

void tst_CTransDevice::tcpReconnectsBeforeWriting()
{
    CFakeDevServer server;
    QVERIFY(server.start());
    CTransDevice t;
    t.bServer = true;
    QSignalSpy down(&t, &CTransDevice::disconnected);
    QVERIFY(t.initSocket(QStringLiteral("127.0.0.1"), server.port()));
    QTRY_COMPARE_WITH_TIMEOUT(server.connections, 1, 5000);
    server.dropClient();
    QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, 5000);
    QByteArray frame = packFrame("{}", 7, true);
    QCOMPARE(t.sendData(&frame, QHostAddress(), 0), qint64(frame.size()));
    QTRY_COMPARE_WITH_TIMEOUT(server.connections, 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedSerials, (QList<quint16>{7}), 5000);
}

void tst_CTransDevice::tcpUnreachableServer()
{
    quint16 closedPort = 0;
    {
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    CTransDevice t;
    t.bServer = true;
    QVERIFY(!t.initSocket(QStringLiteral("127.0.0.1"), closedPort));
    QByteArray frame = packFrame("{}", 8, true);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^-----tcp link:")));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(t.sendData(&frame, QHostAddress(), 0), qint64(-1));
    QVERIFY(timer.elapsed() < 3000);
    // Without any socket nothing can be sent.
    CTransDevice none;
    QCOMPARE(none.sendData(&frame, QHostAddress::LocalHost, 1), qint64(-1));
}

QTEST_GUILESS_MAIN(tst_CTransDevice)
#include "tst_ctransdevice.moc"
