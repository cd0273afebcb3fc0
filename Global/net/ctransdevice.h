#ifndef CTRANSDEVICE_H
#define CTRANSDEVICE_H

#include <QObject>
#include <QHostAddress>
#include <QAbstractSocket>
#include "cframeassembler.h"
#include "sendcounts.h"

#include <QElapsedTimer>

#include <deque>

class QUdpSocket;
class QTcpSocket;
class QTimer;

// The one socket through which the program talks to its signs: UDP from the local port to the
// controllers in LAN mode, a TCP link to the device server in server mode. It moves bytes only.
// Every datagram, and every whole frame of the TCP stream, leaves through dealData with its sender.
//
// Nothing here waits for the network: the TCP link is opened in the background and its outcome
// arrives as a signal, connected() when it is up, linkFailed() when the attempt was refused or
// ran out of time. Frames written meanwhile wait in order, within bounds, and leave once the link
// is up; a failed attempt drops them. A broken link is opened again by the next frame, one attempt
// at a time. After a failed attempt frames are refused (-1) until the link is up again: the next
// frame starts a new attempt but does not wait for it, since its sender is told at once that the
// device server cannot be reached and must not see it sent later all the same.
class CTransDevice : public QObject
{
    Q_OBJECT
public:
    explicit CTransDevice(QObject *parent = nullptr);
    ~CTransDevice() override;

    bool bServer = false;

    // Opens the socket of the current mode. LAN mode binds the port on every local IPv4 address
    // (replies to a broadcast do not reach a socket bound to one unicast address); the address is
    // remembered as the address in use. Server mode starts connecting to address:port and returns
    // at once: true while the link is up or being opened, false when the attempt failed at once.
    bool initSocket(const QString &address, quint16 port);
    // Closes without waiting: a connected link is shut down gracefully in the background.
    void closeSocket();
    // True when the link is up. Otherwise opens it in the background (unless an attempt is under
    // way) and returns false. With force an open or opening link is dropped first, so that one that
    // died without notice is opened anew; the frames waiting for it stay and go with the new one.
    bool reconnectSvr(bool force);
    // A connection attempt is under way.
    bool isConnecting() const;
    // A frame written now is taken: the link is up, or being opened and no attempt has failed
    // since it was last up (or since initSocket or a forced reconnection).
    bool takesFrames() const;
    // Frames waiting for the link, and their bytes.
    int pendingFrames() const { return int(m_tcpPending.size()); }
    // At most this many frames, and bytes, wait for the link; a frame past either bound is refused
    // (-1). A send to every sign of a large unit is a few thousand small frames.
    static constexpr int kMaxPendingFrames = 8192;
    static constexpr qint64 kMaxPendingBytes = 8 * 1024 * 1024;

    QString localAddress() const { return m_strLocalIp; }
    quint16 localPort() const;
    bool isOpen() const;
    // Datagrams read and not yet dealt with, and their bytes.
    int queuedDatagrams() const { return int(m_udpQueue.size()); }
    qint64 queuedBytes() const { return m_udpQueuedBytes; }
    // At most this many datagrams, and bytes, wait to be dealt with: a peer that sends faster than
    // its datagrams are dealt with would otherwise grow the queue without end. Past either bound
    // a datagram is read and dropped, as the kernel drops one that finds its buffer full. Far
    // above what a thousand signs answering one command bring.
    static constexpr int kMaxQueuedDatagrams = 65536;
    static constexpr qint64 kMaxQueuedBytes = 16 * 1024 * 1024;

    // LAN mode, sending. A datagram the kernel refuses for the moment (EAGAIN: the socket's send
    // buffer is full; ENOBUFS: the system is short of buffers) is not lost: it waits here, in
    // order with every datagram written after it, and is sent again from a timer (soon, then less
    // often while the kernel keeps refusing) until it goes or its deadline passes; one whose
    // deadline passed is dropped and counted. Any other refusal fails the send (-1) and is counted
    // too. The send buffer fills with datagrams that wait for the address resolution of hosts that
    // do not answer it: a switched-off sign holds its datagram for about three seconds.
    //
    // Bytes asked for the UDP socket's send buffer when it opens (setting SendBuffer); the kernel
    // doubles what it grants for its own bookkeeping, and grants an unprivileged program at most
    // net.core.wmem_max. 0 leaves the system's default (net.core.wmem_default).
    int iSendBufferAsk = 0;
    // How long a refused datagram is tried again when its sender gives no deadline of its own.
    int iKeepRefusedMs = 2000;
    // The socket's send buffer as the kernel gave it, in bytes (0 without a socket).
    int sendBufferBytes() const;
    // Bytes the kernel holds for this socket now: datagrams sent and not yet gone out of the
    // machine (those waiting for address resolution among them). -1 without a socket.
    int sendQueuedBytes() const;
    // Datagrams refused for the moment and waiting to be sent again.
    int backlog() const { return int(m_backlog.size()); }
    // Whether a datagram to a host not heard from yet may go now without taking room the hosts
    // that answer need: nothing waits to be sent again and the kernel holds less than half the
    // send buffer (the half at which it tells a socket it can write again). A sender to many hosts
    // contacts the next only then, so that absent hosts never fill the buffer for those that answer.
    bool roomForNewPeers() const;
    CSendCounts sendCounts() const { return m_counts; }
    // sendData for a datagram that may be tried again for keepMs at most if the kernel refuses it
    // for the moment (its sign's deadline); the same result.
    qint64 sendDataWithin(const QByteArray &data, const QHostAddress &addr, ushort port, int keepMs);
    // At most this many datagrams, and bytes, wait to be sent again; a datagram past either bound
    // is refused (-1) and counted as dropped.
    static constexpr int kMaxBacklog = 65536;
    static constexpr qint64 kMaxBacklogBytes = 16 * 1024 * 1024;

    // Time allowed for a TCP connection to come up (one second by default); a timer, not a wait.
    int iConnectTimeoutMs = 1000;

    // Starts the DHCP server (p_dhcpSvr, made on the first call) on the address in use; false
    // without a UDP socket, without a usable address (empty, 0.0.0.0, link-local) or when the
    // server port cannot be bound. A later call moves the running server to the current address.
    bool startDHCP();
    // The DHCP ports and where replies go (the server's defaults: 67, 68, the limited broadcast);
    // tests move them onto free loopback ports.
    quint16 iDhcpServerPort = 67;
    quint16 iDhcpClientPort = 68;
    QHostAddress dhcpReplyAddr = QHostAddress(QHostAddress::Broadcast);

signals:
    void dealData(QByteArray *revData, QHostAddress addr, ushort port);
    void connected();
    void disconnected();
    // A connection attempt to the device server was refused or ran out of time; the frames that
    // waited for it (dropped, in the order they were written) were not sent.
    void linkFailed(QList<QByteArray> dropped);

public slots:
    // LAN mode: the bytes of the datagram, written or waiting to be sent again (see above), or -1
    // when the kernel refused it for good, it is not IPv4, or there is no socket. Server mode: the frame's size when it was
    // written to the link or waits for the link being opened (the number of bytes taken); -1
    // without a link, after a failed attempt (a new one is started), or when the waiting frames
    // are at their bound. A frame taken while the link opens is sent for now only: linkFailed()
    // tells when it was dropped after all.
    qint64 sendData(QByteArray *revData, QHostAddress addr, ushort port);
    // A datagram that leaves through the interface with this index, from its address, whatever
    // the routes say (the limited broadcast 255.255.255.255 has no route of its own). UDP only.
    qint64 sendDataVia(const QByteArray &data, const QHostAddress &addr, ushort port, int ifIndex,
                       const QHostAddress &from);
    void revData();
    void tcpStateChanged(QAbstractSocket::SocketState state);

private:
    void connectToServer();
    void tcpConnected();
    void tcpError(QAbstractSocket::SocketError error);
    void connectTimedOut();
    void failAttempt(const char *why);
    void dropPending();
    void releaseSockets(bool now);
    void dealQueued();
    // UDP sending: one datagram to to:port (out of ifIndex from `from` when ifIndex > 0); 0 when
    // it went, else the errno the kernel answered.
    struct Outgoing
    {
        QByteArray data;
        quint32 to = 0;
        quint16 port = 0;
        int ifIndex = 0;
        quint32 from = 0;
        qint64 dueMs = 0;   // on m_sendClock
        bool refused = false;   // refused at least once (counted in m_counts.refused)
    };
    int sendOne(const Outgoing &datagram) const;
    qint64 sendUdp(Outgoing datagram, int keepMs);
    // Sends what waits, from the oldest, until the kernel refuses again; drops what is past its
    // deadline. Arms the retry timer while anything is left.
    void flushBacklog();
    void dropBacklog(const char *why);
    void applySendBuffer();

    QString m_strSvrIp;
    quint16 m_iSvrPort = 0;
    QString m_strLocalIp;
    QUdpSocket *m_udp = nullptr;
    QTcpSocket *m_tcp = nullptr;
    CFrameAssembler m_tcpBuffer;
    // Frames written while the link was being opened, in order.
    std::deque<QByteArray> m_tcpPending;
    qint64 m_tcpPendingBytes = 0;
    // Ends an attempt that has not connected in time.
    QTimer *m_connectTimer = nullptr;
    bool m_connecting = false;
    // The last attempt failed; cleared when the link comes up, by initSocket and by a forced
    // reconnection.
    bool m_lastFailed = false;
    // Where each datagram is read into; the largest a UDP datagram can be.
    static constexpr int kMaxDatagram = 65536;
    QByteArray m_udpBuffer;
    // Datagrams read and not yet dealt with, in the order they came. A burst (a thousand signs
    // answering one command) is dealt with a slice at a time, the event loop running between.
    struct Received
    {
        QByteArray data;
        QHostAddress from;
        quint16 port = 0;
    };
    std::deque<Received> m_udpQueue;
    qint64 m_udpQueuedBytes = 0;
    bool m_dealPosted = false;
    // Datagrams refused for the moment, oldest first, and their bytes.
    std::deque<Outgoing> m_backlog;
    qint64 m_backlogBytes = 0;
    QTimer *m_retryTimer = nullptr;
    int m_retryMs = 0;
    QElapsedTimer m_sendClock;
    qint64 m_backlogSinceMs = 0;
    CSendCounts m_counts;
    int m_sendBuffer = 0;
    // How long one slice of a burst may take before the event loop runs again.
    static constexpr qint64 kSliceNs = 4000000;
};

#endif
