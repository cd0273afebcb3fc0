#include "ctransdevice.h"

#include "cdhcpsvr.h"
#include "nethelpers.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QMetaEnum>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include <sys/socket.h>

namespace {

QString stateName(QAbstractSocket::SocketState state)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAbstractSocket::SocketState>().valueToKey(state));
}

// Every sign on the network answers a search within a few milliseconds of the others, each
// twice (to both of its ports), before the GUI thread gets to read: the kernel's default buffer
// holds about 250 small datagrams and drops the rest without a word. Room for a few thousand
// answers; above the system's own ceiling only a privileged process gets it.
constexpr int SearchReceiveBuffer = 4 * 1024 * 1024;

void enlargeReceiveBuffer(QUdpSocket *udp)
{
    const int fd = int(udp->socketDescriptor());
    if (fd < 0)
        return;
    int size = SearchReceiveBuffer;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    int got = 0;
    socklen_t len = sizeof got;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len);
    qDebug() << "UDP receive buffer" << got << "bytes";
}

} // namespace

CTransDevice::CTransDevice(QObject *parent)
    : QObject(parent)
{
}

CTransDevice::~CTransDevice()
{
    // Released at once: after the event loop has ended a deferred deletion would never run.
    releaseSockets(true);
    if (p_dhcpSvr && p_dhcpSvr->parent() == this) {
        p_dhcpSvr->stopWork();
        delete p_dhcpSvr;
        p_dhcpSvr = nullptr;
    }
}

bool CTransDevice::startDHCP()
{
    if (bServer || !m_udp)
        return false;
    const QString address = m_strLocalIp;
    if (isInvalidIp(address))
        return false;
    if (!p_dhcpSvr)
        p_dhcpSvr = new CDhcpSvr(this);
    p_dhcpSvr->iServerPort = iDhcpServerPort;
    p_dhcpSvr->iClientPort = iDhcpClientPort;
    p_dhcpSvr->replyAddr = dhcpReplyAddr;
    if (!p_dhcpSvr->startWork(address)) {
        qDebug() << Q_FUNC_INFO << "the DHCP port" << iDhcpServerPort << "cannot be bound:"
                 << p_dhcpSvr->p_udp->errorString();
        return false;
    }
    qDebug() << "p_dhcpSvr->startWork" << address;
    // The pause before the start is reported is the caller's to make, as a timer: nothing waits here.
    return true;
}

bool CTransDevice::initSocket(const QString &address, quint16 port)
{
    closeSocket();
    if (bServer) {
        m_tcp = new QTcpSocket;
        connect(m_tcp, &QTcpSocket::readyRead, this, &CTransDevice::revData);
        connect(m_tcp, &QTcpSocket::connected, this, &CTransDevice::connected);
        connect(m_tcp, &QTcpSocket::disconnected, this, &CTransDevice::disconnected);
        connect(m_tcp, &QTcpSocket::stateChanged, this, &CTransDevice::tcpStateChanged);
        m_strSvrIp = address;
        m_iSvrPort = port;
        connectToServer();
        return m_tcp->waitForConnected(iConnectTimeoutMs);
    }
    m_udp = new QUdpSocket;
    m_strLocalIp = address;
    const bool ok = m_udp->bind(QHostAddress(QHostAddress::AnyIPv4), port,
                                QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    if (!ok)
        qDebug() << Q_FUNC_INFO << "bind failed on port" << port << m_udp->errorString();
    else
        enlargeReceiveBuffer(m_udp);
    connect(m_udp, &QUdpSocket::readyRead, this, &CTransDevice::revData);
    return ok;
}

void CTransDevice::closeSocket()
{
    releaseSockets(false);
}

void CTransDevice::releaseSockets(bool now)
{
    // What the closed socket brought and was not dealt with goes with it.
    m_udpQueue.clear();
    m_udpQueuedBytes = 0;
    if (m_udp) {
        disconnect(m_udp, nullptr, this, nullptr);
        m_udp->close();
        if (now)
            delete m_udp;
        else
            m_udp->deleteLater();
        m_udp = nullptr;
    }
    if (m_tcp) {
        disconnect(m_tcp, nullptr, this, nullptr);
        // Close gracefully, bounded; an unconnected socket has nothing to wait for.
        if (m_tcp->state() != QAbstractSocket::UnconnectedState) {
            m_tcp->disconnectFromHost();
            if (m_tcp->state() != QAbstractSocket::UnconnectedState)
                m_tcp->waitForDisconnected(2000);
        }
        if (now)
            delete m_tcp;
        else
            m_tcp->deleteLater();
        m_tcp = nullptr;
    }
    m_tcpBuffer.clear();
}

quint16 CTransDevice::localPort() const
{
    if (m_udp)
        return m_udp->localPort();
    if (m_tcp)
        return m_tcp->localPort();
    return 0;
}

bool CTransDevice::isOpen() const
{
    if (m_udp)
        return m_udp->state() == QAbstractSocket::BoundState;
    if (m_tcp)
        return m_tcp->state() == QAbstractSocket::ConnectedState;
    return false;
}

void CTransDevice::connectToServer()
{
    m_tcpBuffer.clear();
    m_tcp->connectToHost(m_strSvrIp, m_iSvrPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

qint64 CTransDevice::sendData(QByteArray *revData, QHostAddress addr, ushort port)
{
    if (!revData)
        return -1;
    if (!bServer) {
        if (!m_udp)
            return -1;
        return m_udp->writeDatagram(*revData, addr, port);
    }
    if (!m_tcp)
        return -1;
    if (!reconnectSvr(false)) {
        qDebug() << "-----tcp link:" << stateName(m_tcp->state());
        return -1;
    }
    qint64 written = m_tcp->write(*revData);
    if (written != -1)
        return written;
    qDebug() << "-----tcp link err!" << stateName(m_tcp->state());
    m_tcp->disconnectFromHost();
    connectToServer();
    if (m_tcp->waitForConnected(iConnectTimeoutMs))
        return m_tcp->write(*revData);
    return -1;
}

qint64 CTransDevice::sendDataVia(const QByteArray &data, const QHostAddress &addr, ushort port, int ifIndex,
                                 const QHostAddress &from)
{
    if (bServer || !m_udp)
        return -1;
    QNetworkDatagram datagram(data, addr, port);
    datagram.setInterfaceIndex(uint(ifIndex));
    if (!from.isNull())
        datagram.setSender(from);
    return m_udp->writeDatagram(datagram);
}

bool CTransDevice::reconnectSvr(bool force)
{
    if (!m_tcp)
        return false;
    if (force) {
        m_tcp->disconnectFromHost();
        if (m_tcp->state() != QAbstractSocket::UnconnectedState)
            m_tcp->waitForDisconnected(3000);
        qDebug() << "----reconnectSvr disconnect 1" << stateName(m_tcp->state());
    }
    if (m_tcp->state() == QAbstractSocket::ConnectedState)
        return true;
    qDebug() << "----reconnectSvr 2" << "false" << (force ? "true" : "false");
    if (m_tcp->state() != QAbstractSocket::UnconnectedState)
        m_tcp->abort();
    connectToServer();
    return m_tcp->waitForConnected(iConnectTimeoutMs);
}

void CTransDevice::revData()
{
    if (!bServer && m_udp) {
        // Every datagram waiting is read in this one call (the socket tells of new ones only), each
        // with one read into a buffer big enough for any datagram: asking its size first would cost
        // a system call more for each.
        if (m_udpBuffer.size() < kMaxDatagram)
            m_udpBuffer.resize(kMaxDatagram);
        int dropped = 0;
        while (m_udp->hasPendingDatagrams()) {
            Received r;
            const qint64 got = m_udp->readDatagram(m_udpBuffer.data(), m_udpBuffer.size(), &r.from, &r.port);
            if (got < 0)
                break;
            if (int(m_udpQueue.size()) >= kMaxQueuedDatagrams || m_udpQueuedBytes + got > kMaxQueuedBytes) {
                ++dropped;
                continue;
            }
            r.data = QByteArray(m_udpBuffer.constData(), int(got));
            m_udpQueuedBytes += got;
            m_udpQueue.push_back(std::move(r));
        }
        if (dropped > 0)
            qDebug() << "receive queue full:" << dropped << "datagrams dropped," << m_udpQueue.size() << "waiting";
        dealQueued();
        return;
    }
    if (!m_tcp)
        return;
    m_tcpBuffer.append(m_tcp->readAll());
    // Take every whole frame first: a receiver may pump events and close or reopen the link.
    QList<QByteArray> frames;
    QByteArray frame;
    while (m_tcpBuffer.takeFrame(frame))
        frames.append(frame);
    const QHostAddress peer = m_tcp->peerAddress();
    const ushort peerPort = m_tcp->peerPort();
    for (QByteArray &f : frames)
        emit dealData(&f, peer, peerPort);
}

void CTransDevice::dealQueued()
{
    QElapsedTimer slice;
    slice.start();
    QPointer<CTransDevice> self(this);
    while (!m_udpQueue.empty()) {
        // The rest of a burst waits for the event loop's next turn: timers, repaints and clicks go
        // first.
        if (slice.nsecsElapsed() >= kSliceNs) {
            if (!m_dealPosted) {
                m_dealPosted = true;
                QTimer::singleShot(0, this, [this] {
                    m_dealPosted = false;
                    dealQueued();
                });
            }
            return;
        }
        Received r = std::move(m_udpQueue.front());
        m_udpQueue.pop_front();
        m_udpQueuedBytes -= r.data.size();
        emit dealData(&r.data, r.from, ushort(r.port));
        if (!self)
            return;
    }
}

void CTransDevice::tcpStateChanged(QAbstractSocket::SocketState state)
{
    qDebug() << "------------tcpStateChanged" << stateName(state);
    if (state == QAbstractSocket::UnconnectedState)
        m_tcpBuffer.clear();
}
