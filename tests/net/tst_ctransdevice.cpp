#include <QtTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "cfakedevserver.h"
#include "loopturn.h"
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
    void tcpSendingNeverHoldsTheLoop_data();
    void tcpSendingNeverHoldsTheLoop();
    void tcpFailedLinkTriesAgain_data();
    void tcpFailedLinkTriesAgain();
    void tcpWithoutSocket();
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

// A device server that is slow to take connections: its accept queue (of length zero) is held full
// by one connection nobody accepts, so the kernel drops every new connection's SYN and a connect
// hangs (the client repeats its SYN after a second) until the server starts accepting. From then
// on it reads what each connection sends.
class LateServer
{
public:
    ~LateServer()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_fd >= 0)
            ::close(m_fd);
        qDeleteAll(m_links);
    }
    bool open()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 0) != 0)
            return false;
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        for (int i = 0; i < 2; ++i) {
            const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(f, reinterpret_cast<sockaddr *>(&a), sizeof a);
            m_fillers << f;
        }
        return true;
    }
    void accept()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_links << s;
                m_bytes << QByteArray();
                const int i = m_links.size() - 1;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, i] { m_bytes[i] += s->readAll(); });
            }
        });
        m_server.setSocketDescriptor(m_fd);
        m_fd = -1;
    }
    // The serials of the frames each connection sent, for the connections that sent any.
    QList<QList<quint16>> serials() const
    {
        QList<QList<quint16>> all;
        for (const QByteArray &bytes : m_bytes) {
            QList<quint16> one;
            qsizetype pos = 0;
            LedFrame f;
            while (readFrame(bytes.constData(), bytes.size(), pos, f) == LedFrameStatus::Frame)
                one << f.serial;
            if (!one.isEmpty())
                all << one;
        }
        return all;
    }
    quint16 port = 0;

private:
    int m_fd = -1;
    QList<int> m_fillers;
    QTcpServer m_server;
    QList<QTcpSocket *> m_links;
    QList<QByteArray> m_bytes;
};

// How late a 10 ms timer ran at worst: how long the event loop was held.
struct LoopWatch
{
    QTimer tick;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    LoopWatch()
    {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = qMax(worst, now - last - 10);
            last = now;
        });
        clock.start();
        tick.start();
    }
};

quint16 closedPort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}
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
    // Closed from inside the 50th: no socket and nothing left waiting, so nothing more can be dealt
    // with; a turn of the loop runs a deal that was posted before the close.
    QVERIFY(!t.isOpen());
    QCOMPARE(t.queuedDatagrams(), 0);
    const LoopTurnWatch turn;
    QTRY_VERIFY(turn.turned());
    QCOMPARE(got.size(), 50);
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

// Frames sent while the device server is slow to answer, or is not there, never hold the event
// loop: the link opens in the background, the frames written meanwhile wait and leave in order
// once it is up, or are reported dropped when it cannot be opened. Every step runs from the event
// loop, as the window's would, with a 10 ms timer watching.
void tst_CTransDevice::tcpSendingNeverHoldsTheLoop_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("connectTimeoutMs");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("server accepts late") << "late" << 5000 << true;
    QTest::newRow("nobody listens") << "closed" << 1000 << false;
    QTest::newRow("server never accepts") << "silent" << 400 << false;
}

void tst_CTransDevice::tcpSendingNeverHoldsTheLoop()
{
    QFETCH(QString, server);
    QFETCH(int, connectTimeoutMs);
    QFETCH(bool, delivered);
    LateServer late;
    quint16 port = 0;
    if (server == QLatin1String("closed")) {
        port = closedPort();
    } else {
        QVERIFY(late.open());
        port = late.port;
    }
    QVERIFY(port != 0);
    CTransDevice t;
    t.bServer = true;
    t.iConnectTimeoutMs = connectTimeoutMs;
    QSignalSpy up(&t, &CTransDevice::connected);
    int failed = 0;
    QObject::connect(&t, &CTransDevice::linkFailed, [&](const QList<QByteArray> &dropped) { failed += dropped.size(); });
    const QList<quint16> serials{11, 12, 13, 14, 15};
    QList<qint64> results;
    int step = 0;
    LoopWatch watch;
    QTimer steps;
    steps.setInterval(30);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (step == 0) {
            t.initSocket(QStringLiteral("127.0.0.1"), port);
        } else if (step <= serials.size()) {
            QByteArray frame = packFrame(R"({"cmd":{"get":"Bright"}})", serials[step - 1], true);
            results << t.sendData(&frame, QHostAddress(), 0);
            t.reconnectSvr(false);
        } else {
            steps.stop();
        }
        ++step;
    });
    steps.start();
    if (server == QLatin1String("late"))
        QTimer::singleShot(300, [&] { late.accept(); });
    const auto settled = [&] {
        if (delivered)
            return late.serials() == QList<QList<quint16>>{serials};
        return int(results.count(qint64(-1))) + failed == serials.size();
    };
    QTest::qWaitFor(settled, 10000);
    QVERIFY2(watch.worst < 400, qPrintable(QStringLiteral("the event loop was held %1 ms").arg(watch.worst)));
    if (delivered) {
        // One connection carried them all, in the order they were written.
        QCOMPARE(late.serials(), (QList<QList<quint16>>{serials}));
        QCOMPARE(up.count(), 1);
        QCOMPARE(failed, 0);
        for (qint64 r : results)
            QVERIFY(r > 0);
    } else {
        // Every frame is reported: refused at once (-1) or dropped with the attempt it waited for.
        QCOMPARE(int(results.count(qint64(-1))) + failed, serials.size());
        QCOMPARE(up.count(), 0);
        QVERIFY(late.serials().isEmpty());
    }
    // Closing does not wait either, whatever state the link is in: no event loop runs inside it,
    // and it takes nothing like a link's time-out of seconds.
    QElapsedTimer closing;
    closing.start();
    const LoopTurnWatch turn;
    t.closeSocket();
    QVERIFY(!turn.turned());
    QVERIFY2(closing.elapsed() < 5000, qPrintable(QString::number(closing.elapsed())));
}

// A link that cannot be opened reports its frames as not sent. The next frame opens it anew but is
// itself refused at once (its sender says the device server cannot be reached, so it must not go
// later all the same); once the link is up frames go through, and nothing refused reaches the
// server.
void tst_CTransDevice::tcpFailedLinkTriesAgain_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("refused") << true;
    QTest::newRow("timed out") << false;
}

void tst_CTransDevice::tcpFailedLinkTriesAgain()
{
    QFETCH(bool, refused);
    LateServer late;
    CFakeDevServer devServer;
    quint16 port = 0;
    if (refused) {
        port = closedPort();
    } else {
        QVERIFY(late.open());
        port = late.port;
    }
    CTransDevice t;
    t.bServer = true;
    t.iConnectTimeoutMs = 300;
    int failures = 0;
    int dropped = 0;
    QObject::connect(&t, &CTransDevice::linkFailed, [&](const QList<QByteArray> &frames) {
        ++failures;
        dropped += frames.size();
    });
    QSignalSpy up(&t, &CTransDevice::connected);
    const bool opening = t.initSocket(QStringLiteral("127.0.0.1"), port);
    QByteArray first = packFrame("{}", 21, true);
    const qint64 firstResult = t.sendData(&first, QHostAddress(), 0);
    // Refused at once, or dropped when the attempt fails: never sent.
    QTRY_VERIFY_WITH_TIMEOUT(!t.isOpen() && !t.isConnecting() && (firstResult == -1 || dropped == 1), 5000);
    QVERIFY(!t.isOpen());
    QVERIFY(!opening || failures >= 1);
    QCOMPARE(t.pendingFrames(), 0);
    // The server is there now: the next frame opens the link again (given the time a connection
    // whose SYN the full queue dropped needs to be taken).
    if (refused) {
        QVERIFY(devServer.start(port));
    } else {
        late.accept();
        t.iConnectTimeoutMs = 5000;
    }
    QByteArray second = packFrame("{}", 22, true);
    QCOMPARE(t.sendData(&second, QHostAddress(), 0), qint64(-1));
    QVERIFY(t.isConnecting());
    QVERIFY(!t.takesFrames());
    QByteArray third = packFrame("{}", 23, true);
    QCOMPARE(t.sendData(&third, QHostAddress(), 0), qint64(-1));
    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, 5000);
    QVERIFY(t.takesFrames());
    QByteArray fourth = packFrame("{}", 24, true);
    QCOMPARE(t.sendData(&fourth, QHostAddress(), 0), qint64(fourth.size()));
    if (refused) {
        QTRY_COMPARE_WITH_TIMEOUT(devServer.receivedSerials, (QList<quint16>{24}), 5000);
        // One attempt for the two refused frames.
        QCOMPARE(devServer.connections, 1);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(late.serials(), (QList<QList<quint16>>{{24}}), 5000);
    }
    QCOMPARE(failures, 1);
}

void tst_CTransDevice::tcpWithoutSocket()
{
    QByteArray frame = packFrame("{}", 8, true);
    CTransDevice none;
    QCOMPARE(none.sendData(&frame, QHostAddress::LocalHost, 1), qint64(-1));
    none.bServer = true;
    QCOMPARE(none.sendData(&frame, QHostAddress::LocalHost, 1), qint64(-1));
    QVERIFY(!none.reconnectSvr(true));
}

QTEST_GUILESS_MAIN(tst_CTransDevice)
#include "tst_ctransdevice.moc"
