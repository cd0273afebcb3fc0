#include "ctransdevice.h"

#include "cdhcpsvr.h"
#include "datagramfence.h"
#include "nethelpers.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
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

// A refused datagram is tried again soon, then less and less often while the kernel keeps
// refusing: the room a datagram waiting for address resolution holds comes back only when the
// kernel gives up on that host, seconds later.
constexpr int RetryFirstMs = 2;
constexpr int RetryMostMs = 50;

// The kernel refuses for the moment: the send buffer is full, or the system short of buffers.
bool refusedForTheMoment(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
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
        connect(m_tcp, &QTcpSocket::connected, this, &CTransDevice::tcpConnected);
        connect(m_tcp, &QTcpSocket::disconnected, this, &CTransDevice::disconnected);
        connect(m_tcp, &QTcpSocket::stateChanged, this, &CTransDevice::tcpStateChanged);
        connect(m_tcp, &QTcpSocket::errorOccurred, this, &CTransDevice::tcpError);
        if (!m_connectTimer) {
            m_connectTimer = new QTimer(this);
            m_connectTimer->setSingleShot(true);
            connect(m_connectTimer, &QTimer::timeout, this, &CTransDevice::connectTimedOut);
        }
        m_strSvrIp = address;
        m_iSvrPort = port;
        m_lastFailed = false;
        connectToServer();
        // The outcome comes later (connected or linkFailed); only an attempt that failed at once,
        // an address that is no address say, is known now.
        return m_tcp && m_tcp->state() != QAbstractSocket::UnconnectedState;
    }
    m_udp = new QUdpSocket;
    m_strLocalIp = address;
    const bool ok = m_udp->bind(QHostAddress(QHostAddress::AnyIPv4), port,
                                QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    if (!ok) {
        qDebug() << Q_FUNC_INFO << "bind failed on port" << port << m_udp->errorString();
    } else {
        enlargeReceiveBuffer(m_udp);
        applySendBuffer();
    }
    connect(m_udp, &QUdpSocket::readyRead, this, &CTransDevice::revData);
    return ok;
}

void CTransDevice::closeSocket()
{
    releaseSockets(false);
}

void CTransDevice::applySendBuffer()
{
    m_sendBuffer = 0;
    const int fd = m_udp ? int(m_udp->socketDescriptor()) : -1;
    if (fd < 0)
        return;
    if (iSendBufferAsk > 0) {
        // Past net.core.wmem_max only a privileged process gets what it asks for.
        int size = iSendBufferAsk;
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0)
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    int got = 0;
    socklen_t len = sizeof got;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &got, &len) == 0)
        m_sendBuffer = got;
    qDebug() << "UDP send buffer" << m_sendBuffer << "bytes";
}

int CTransDevice::sendBufferBytes() const
{
    return m_udp ? m_sendBuffer : 0;
}

int CTransDevice::sendQueuedBytes() const
{
    const int fd = m_udp ? int(m_udp->socketDescriptor()) : -1;
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

bool CTransDevice::roomForNewPeers() const
{
    if (bServer || !m_udp || !m_backlog.empty())
        return false;
    const int queued = sendQueuedBytes();
    return m_sendBuffer <= 0 || queued < 0 || qint64(queued) * 2 < m_sendBuffer;
}

void CTransDevice::releaseSockets(bool now)
{
    // What the closed socket brought and was not dealt with goes with it; what it was to send again
    // never goes, and is counted so.
    m_udpQueue.clear();
    m_udpQueuedBytes = 0;
    dropBacklog("the socket closed");
    if (m_udp) {
        disconnect(m_udp, nullptr, this, nullptr);
        m_udp->close();
        if (now)
            delete m_udp;
        else
            m_udp->deleteLater();
        m_udp = nullptr;
    }
    if (m_connectTimer)
        m_connectTimer->stop();
    m_connecting = false;
    m_tcpPending.clear();
    m_tcpPendingBytes = 0;
    if (m_tcp) {
        QTcpSocket *old = m_tcp;
        m_tcp = nullptr;
        disconnect(old, nullptr, this, nullptr);
        if (now) {
            delete old;
        } else if (old->state() == QAbstractSocket::ConnectedState) {
            // Closed gracefully in the background: what was written still leaves, then the socket
            // goes. A peer that takes nothing more cannot keep it: it is cut off after a while.
            connect(old, &QTcpSocket::disconnected, old, &QObject::deleteLater);
            QTimer::singleShot(2000, old, [old] {
                old->abort();
                old->deleteLater();
            });
            old->disconnectFromHost();
            if (old->state() == QAbstractSocket::UnconnectedState)
                old->deleteLater();
        } else {
            old->abort();
            old->deleteLater();
        }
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

bool CTransDevice::isConnecting() const
{
    return m_tcp && m_connecting;
}

bool CTransDevice::takesFrames() const
{
    return isOpen() || (isConnecting() && !m_lastFailed);
}

void CTransDevice::connectToServer()
{
    // One attempt at a time: a frame written while one is under way waits for it.
    if (!m_tcp || m_connecting || m_tcp->state() == QAbstractSocket::ConnectedState)
        return;
    // A link still closing (the server hung up) is not waited for.
    if (m_tcp->state() != QAbstractSocket::UnconnectedState)
        m_tcp->abort();
    if (!m_tcp)
        return;
    m_tcpBuffer.clear();
    m_connecting = true;
    m_connectTimer->start(iConnectTimeoutMs);
    QPointer<QTcpSocket> tcp(m_tcp);
    m_tcp->connectToHost(m_strSvrIp, m_iSvrPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // An attempt that failed inside connectToHost has told its failure already.
    if (tcp && m_tcp == tcp && m_connecting && m_tcp->state() == QAbstractSocket::UnconnectedState)
        failAttempt("not started");
}

void CTransDevice::tcpConnected()
{
    m_connectTimer->stop();
    m_connecting = false;
    m_lastFailed = false;
    // What waited goes first, in the order it was written; frames sent by those told of the link
    // below follow it.
    QPointer<QTcpSocket> tcp(m_tcp);
    while (!m_tcpPending.empty() && tcp && m_tcp == tcp) {
        const QByteArray frame = std::move(m_tcpPending.front());
        m_tcpPending.pop_front();
        m_tcpPendingBytes -= frame.size();
        if (m_tcp->write(frame) == -1) {
            qDebug() << "-----tcp link err!" << stateName(m_tcp->state());
            QList<QByteArray> dropped{frame};
            for (const QByteArray &f : m_tcpPending)
                dropped << f;
            dropPending();
            m_lastFailed = true;
            m_tcp->abort();
            emit linkFailed(dropped);
            return;
        }
    }
    emit connected();
}

void CTransDevice::tcpError(QAbstractSocket::SocketError error)
{
    if (!m_connecting)
        return;
    qDebug() << "-----tcp connect failed:" << error << (m_tcp ? m_tcp->errorString() : QString());
    failAttempt("refused");
}

void CTransDevice::connectTimedOut()
{
    if (!m_connecting || !m_tcp)
        return;
    qDebug() << "-----tcp connect timed out after" << iConnectTimeoutMs << "ms";
    failAttempt("timed out");
}

void CTransDevice::failAttempt(const char *why)
{
    m_connectTimer->stop();
    m_connecting = false;
    m_lastFailed = true;
    QList<QByteArray> dropped(m_tcpPending.begin(), m_tcpPending.end());
    dropPending();
    if (m_tcp) {
        qDebug() << "-----tcp link:" << stateName(m_tcp->state()) << why << dropped.size() << "frames dropped";
        // A timed-out attempt is given up now; the next frame starts a new one.
        if (m_tcp->state() != QAbstractSocket::UnconnectedState)
            m_tcp->abort();
    }
    emit linkFailed(dropped);
}

void CTransDevice::dropPending()
{
    m_tcpPending.clear();
    m_tcpPendingBytes = 0;
}

int CTransDevice::sendOne(const Outgoing &datagram) const
{
    const int fd = m_udp ? int(m_udp->socketDescriptor()) : -1;
    if (fd < 0)
        return EBADF;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(datagram.port);
    to.sin_addr.s_addr = htonl(datagram.to);
    iovec part{const_cast<char *>(datagram.data.constData()), size_t(datagram.data.size())};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    if (datagram.ifIndex > 0) {
        // Out of that interface, from that address, whatever the routes say.
        std::memset(control, 0, sizeof control);
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *head = CMSG_FIRSTHDR(&message);
        head->cmsg_level = IPPROTO_IP;
        head->cmsg_type = IP_PKTINFO;
        head->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = datagram.ifIndex;
        info.ipi_spec_dst.s_addr = htonl(datagram.from);
        std::memcpy(CMSG_DATA(head), &info, sizeof info);
    }
    for (;;) {
        if (::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

qint64 CTransDevice::sendUdp(Outgoing datagram, int keepMs)
{
    const qint64 size = datagram.data.size();
    if (!m_sendClock.isValid())
        m_sendClock.start();
    datagram.dueMs = m_sendClock.elapsed() + qMax(0, keepMs);
    if (!m_backlog.empty()) {
        // Behind the datagrams that wait: a host's datagrams keep their order.
        if (int(m_backlog.size()) >= kMaxBacklog || m_backlogBytes + size > kMaxBacklogBytes) {
            ++m_counts.refused;
            ++m_counts.dropped;
            qDebug() << "send backlog full:" << m_backlog.size() << "datagrams wait; one to"
                     << QHostAddress(datagram.to).toString() << "dropped";
            return -1;
        }
        m_backlogBytes += size;
        m_backlog.push_back(std::move(datagram));
        flushBacklog();
        return size;
    }
    const int error = sendOne(datagram);
    if (error == 0)
        return size;
    if (!refusedForTheMoment(error)) {
        ++m_counts.failed;
        qDebug() << "send to" << QHostAddress(datagram.to).toString() << datagram.port << "failed:"
                 << std::strerror(error);
        return -1;
    }
    ++m_counts.refusals;
    if (error != ENOBUFS)
        ++m_counts.bufferFull;
    ++m_counts.refused;
    m_backlogSinceMs = m_sendClock.elapsed();
    qDebug().noquote() << QStringLiteral("send refused for the moment (%1): the kernel holds %2 of %3 bytes; "
                                         "datagrams wait to be sent again")
                              .arg(QString::fromLocal8Bit(std::strerror(error)))
                              .arg(sendQueuedBytes())
                              .arg(m_sendBuffer);
    m_backlogBytes += size;
    datagram.refused = true;
    m_backlog.push_back(std::move(datagram));
    m_retryMs = 0;
    flushBacklog();
    return size;
}

void CTransDevice::flushBacklog()
{
    if (m_backlog.empty())
        return;
    if (bServer || !m_udp) {
        dropBacklog("no socket");
        return;
    }
    const qint64 now = m_sendClock.elapsed();
    // What is past its deadline never goes: its sign has been given up on already.
    int late = 0;
    for (auto it = m_backlog.begin(); it != m_backlog.end();) {
        if (it->dueMs >= now) {
            ++it;
            continue;
        }
        if (!it->refused)
            ++m_counts.refused;
        ++m_counts.dropped;
        ++late;
        m_backlogBytes -= it->data.size();
        it = m_backlog.erase(it);
    }
    if (late > 0)
        qDebug() << late << "datagrams refused for the moment were dropped: their deadline passed";
    bool went = false;
    while (!m_backlog.empty()) {
        Outgoing &head = m_backlog.front();
        // Where the kernel holds the whole buffer, an attempt would only be refused.
        const int queued = sendQueuedBytes();
        if (m_sendBuffer > 0 && queued >= m_sendBuffer)
            break;
        const int error = sendOne(head);
        if (error != 0 && refusedForTheMoment(error)) {
            ++m_counts.refusals;
            if (error != ENOBUFS)
                ++m_counts.bufferFull;
            if (!head.refused) {
                head.refused = true;
                ++m_counts.refused;
            }
            break;
        }
        if (error == 0) {
            went = true;
            if (head.refused)
                ++m_counts.resent;
        } else {
            // Refused for good now (the route went, say): never sent.
            ++(head.refused ? m_counts.dropped : m_counts.failed);
            qDebug() << "send to" << QHostAddress(head.to).toString() << head.port << "failed:" << std::strerror(error);
        }
        m_backlogBytes -= head.data.size();
        m_backlog.pop_front();
    }
    if (m_backlog.empty()) {
        if (m_retryTimer)
            m_retryTimer->stop();
        m_retryMs = 0;
        qDebug() << "every datagram refused for the moment has been dealt with after"
                 << (m_sendClock.elapsed() - m_backlogSinceMs) << "ms";
        return;
    }
    if (!m_retryTimer) {
        m_retryTimer = new QTimer(this);
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer, &QTimer::timeout, this, &CTransDevice::flushBacklog);
    }
    // Soon again while datagrams go, less often while the kernel keeps refusing.
    m_retryMs = went ? RetryFirstMs : qBound(RetryFirstMs, m_retryMs * 2, RetryMostMs);
    m_retryTimer->start(m_retryMs);
}

void CTransDevice::dropBacklog(const char *why)
{
    if (m_retryTimer)
        m_retryTimer->stop();
    if (m_backlog.empty())
        return;
    for (const Outgoing &d : m_backlog) {
        if (!d.refused)
            ++m_counts.refused;
        ++m_counts.dropped;
    }
    qDebug() << m_backlog.size() << "datagrams refused for the moment were dropped:" << why;
    m_backlog.clear();
    m_backlogBytes = 0;
}

qint64 CTransDevice::sendDataWithin(const QByteArray &data, const QHostAddress &addr, ushort port, int keepMs)
{
    if (bServer) {
        QByteArray copy = data;
        return sendData(&copy, addr, port);
    }
    bool v4 = false;
    const quint32 to = addr.toIPv4Address(&v4);
    if (!m_udp || !v4 || !datagramMayGo(addr, port, 0, m_udp->socketDescriptor()))
        return -1;
    Outgoing datagram;
    datagram.data = data;
    datagram.to = to;
    datagram.port = port;
    return sendUdp(std::move(datagram), keepMs);
}

qint64 CTransDevice::sendData(QByteArray *revData, QHostAddress addr, ushort port)
{
    if (!revData)
        return -1;
    if (!bServer)
        return sendDataWithin(*revData, addr, port, iKeepRefusedMs);
    if (!m_tcp)
        return -1;
    if (m_tcp->state() == QAbstractSocket::ConnectedState && m_tcpPending.empty()) {
        const qint64 written = m_tcp->write(*revData);
        if (written != -1)
            return written;
        // The link broke under the write: the frame waits for a new one.
        qDebug() << "-----tcp link err!" << stateName(m_tcp->state());
        m_tcp->abort();
    }
    if (!m_tcp)
        return -1;
    if (m_lastFailed) {
        // The device server could not be reached: this frame is not sent, but it opens the link
        // anew for the frames after it.
        qDebug() << "-----tcp link:" << stateName(m_tcp->state());
        connectToServer();
        return -1;
    }
    if (int(m_tcpPending.size()) >= kMaxPendingFrames || m_tcpPendingBytes + revData->size() > kMaxPendingBytes) {
        qDebug() << "-----tcp link:" << stateName(m_tcp->state()) << "frame refused," << m_tcpPending.size()
                 << "frames wait for the link";
        return -1;
    }
    m_tcpPending.push_back(*revData);
    m_tcpPendingBytes += revData->size();
    const qint64 taken = revData->size();
    connectToServer();
    // The attempt may have failed at once and dropped the frame with it.
    if (m_tcpPending.empty() && !m_connecting && !isOpen())
        return -1;
    return taken;
}

qint64 CTransDevice::sendDataVia(const QByteArray &data, const QHostAddress &addr, ushort port, int ifIndex,
                                 const QHostAddress &from)
{
    bool v4 = false;
    const quint32 to = addr.toIPv4Address(&v4);
    if (bServer || !m_udp || !v4 || !datagramMayGo(addr, port, ifIndex, m_udp->socketDescriptor()))
        return -1;
    Outgoing datagram;
    datagram.data = data;
    datagram.to = to;
    datagram.port = port;
    datagram.ifIndex = qMax(0, ifIndex);
    datagram.from = from.isNull() ? 0 : from.toIPv4Address();
    return sendUdp(std::move(datagram), iKeepRefusedMs);
}

bool CTransDevice::reconnectSvr(bool force)
{
    if (!m_tcp)
        return false;
    if (force && m_tcp->state() != QAbstractSocket::UnconnectedState) {
        // Dropped at once, not waited for: a link that died without notice would hold the wait.
        m_connectTimer->stop();
        m_connecting = false;
        m_tcp->abort();
        qDebug() << "----reconnectSvr disconnect 1" << stateName(m_tcp ? m_tcp->state() : QAbstractSocket::UnconnectedState);
        if (!m_tcp)
            return false;
    }
    if (force)
        m_lastFailed = false;
    if (m_tcp->state() == QAbstractSocket::ConnectedState)
        return true;
    qDebug() << "----reconnectSvr 2" << "false" << (force ? "true" : "false");
    connectToServer();
    return isOpen();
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
