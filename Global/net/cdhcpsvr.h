#ifndef CDHCPSVR_H
#define CDHCPSVR_H

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

// A DHCP server that hands one address to a sign cabled straight to the PC (or alone on its
// segment): the address with the last octet 254 in the PC's /24 network, or 253 when the PC itself
// is .254. No lease table, no clients, no time: every client that asks is offered that address.
// Replies are broadcast to the client port, out of the interface that holds the served address.
class CDhcpSvr : public QObject
{
    Q_OBJECT
public:
    explicit CDhcpSvr(QObject *parent = nullptr);
    ~CDhcpSvr() override;

    // (Re)binds the server port on every IPv4 address (a socket bound to one unicast address
    // never sees a client's broadcast) and serves `address`: it becomes the server identifier,
    // the offer follows it, and only requests that arrive on its interface are answered. An empty
    // address serves on every interface with the addresses kept as they are. The bind result.
    bool startWork(const QString &address);
    void stopWork();

    // Handles one received datagram; the action taken (DhcpWire::NoReply, Offer, Ack or Nak).
    int dealPacket(const QByteArray &datagram);
    int parseOptions(const quint8 *start, int length) const;
    bool sendOffer(const QByteArray &request);
    bool sendAck(const QByteArray &request);
    bool sendNak(const QByteArray &request);
    quint8 *putOptions(quint8 *p) const;

    quint16 localPort() const;
    bool isBound() const;

    QUdpSocket *p_udp = nullptr;
    // The xid of the request being answered, as it arrived.
    QByteArray baXid;
    // Host byte order; the offer moves with the served address.
    quint32 iOfferIp;
    quint32 iSvrIp;
    // Where requests come in and replies go; tests move them onto free loopback ports.
    quint16 iServerPort = 67;
    quint16 iClientPort = 68;
    QHostAddress replyAddr = QHostAddress(QHostAddress::Broadcast);

public slots:
    void revData_udp();

private:
    bool sendReply(const QByteArray &request, int action);
    // The interface that holds the served address (0: every interface).
    int m_ifIndex = 0;
};

// The one DHCP server, made by the transport on the first start.
extern CDhcpSvr *p_dhcpSvr;

#endif // CDHCPSVR_H
