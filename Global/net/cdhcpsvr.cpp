/*
 * Answers DHCP requests on one UDP socket with a single address to offer. startWork settles the
 * server address, the offered address and the served interface before it binds; each datagram that
 * arrives then goes to dealPacket, where dhcpAction chooses between an offer, an ack, a nak and
 * silence. The three send methods differ only in the action they hand to sendReply, which builds
 * and sends the answer.
 */
#include "cdhcpsvr.h"

#include "datagramfence.h"
#include "dhcpwire.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

CDhcpSvr *p_dhcpSvr = nullptr;

namespace {

// The index of the interface that carries this IPv4 address, 0 when none does.
int interfaceOf(const QHostAddress &address)
{
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nif : all)
        for (const QNetworkAddressEntry &entry : nif.addressEntries())
            if (entry.ip() == address)
                return nif.index();
    return 0;
}

} // namespace

CDhcpSvr::CDhcpSvr(QObject *parent)
    : QObject(parent)
    , iOfferIp(DhcpWire::DefaultOffer)
    , iSvrIp(DhcpWire::DefaultServer)
{
    p_udp = new QUdpSocket(this);
}

CDhcpSvr::~CDhcpSvr()
{
    stopWork();
}

bool CDhcpSvr::startWork(const QString &address)
{
    // A restart first closes the socket and drops the signal connection; otherwise the connect
    // below would add a second one and the slot would run twice per signal.
    stopWork();
    // Zero turns the interface filter off. It stays zero for an empty or non-IPv4 address, and the
    // server and offered addresses then keep the values they had.
    m_ifIndex = 0;
    const QHostAddress served(address);
    if (!address.isEmpty() && served.protocol() == QAbstractSocket::IPv4Protocol) {
        iSvrIp = served.toIPv4Address();
        // The offer takes the server's first three bytes and this last one. If both last bytes are
        // 254 the offer moves to 253; on any other clash it moves to 254.
        quint32 last = DhcpWire::DefaultOffer & 0xFFu;
        // The sign must never be handed the PC's own address.
        if ((iSvrIp & 0xFFu) == last)
            last = last == 254 ? 253 : 254;
        iOfferIp = (iSvrIp & 0xFFFFFF00u) | last;
        m_ifIndex = interfaceOf(served);
    }
    // A client without an address broadcasts its request, which on Linux a socket bound to one
    // unicast address would not receive.
    const bool ok = p_udp->bind(QHostAddress(QHostAddress::AnyIPv4), iServerPort,
                                QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    connect(p_udp, &QUdpSocket::readyRead, this, &CDhcpSvr::revData_udp);
    return ok;
}

void CDhcpSvr::stopWork()
{
    if (!p_udp)
        return;
    disconnect(p_udp, &QUdpSocket::readyRead, this, &CDhcpSvr::revData_udp);
    if (p_udp->state() != QAbstractSocket::UnconnectedState)
        p_udp->close();
}

quint16 CDhcpSvr::localPort() const
{
    return p_udp ? p_udp->localPort() : 0;
}

bool CDhcpSvr::isBound() const
{
    return p_udp && p_udp->state() == QAbstractSocket::BoundState;
}

void CDhcpSvr::revData_udp()
{
    // The queue is emptied in one go, as readyRead is not repeated for datagrams left unread.
    while (p_udp && p_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = p_udp->receiveDatagram();
        if (!datagram.isValid())
            break;
        // Requests from another network the PC is on belong to that network's own server.
        if (m_ifIndex > 0 && datagram.interfaceIndex() != 0 && int(datagram.interfaceIndex()) != m_ifIndex)
            continue;
        dealPacket(datagram.data());
    }
}

int CDhcpSvr::dealPacket(const QByteArray &datagram)
{
    const int action = dhcpAction(datagram, iOfferIp, iSvrIp);
    if (action == DhcpWire::NoReply)
        return action;
    // The transaction id follows four one-byte header fields, so it fills bytes 4 to 7.
    baXid = datagram.mid(4, 4);
    switch (action) {
    case DhcpWire::Offer:
        sendOffer(datagram);
        break;
    case DhcpWire::Ack:
        sendAck(datagram);
        break;
    case DhcpWire::Nak:
        sendNak(datagram);
        break;
    default:
        break;
    }
    return action;
}

int CDhcpSvr::parseOptions(const quint8 *start, int length) const
{
    return dhcpParseOptions(start, length, iOfferIp, iSvrIp);
}

quint8 *CDhcpSvr::putOptions(quint8 *p) const
{
    return dhcpPutOptions(p, iSvrIp);
}

bool CDhcpSvr::sendOffer(const QByteArray &request)
{
    return sendReply(request, DhcpWire::Offer);
}

bool CDhcpSvr::sendAck(const QByteArray &request)
{
    return sendReply(request, DhcpWire::Ack);
}

bool CDhcpSvr::sendNak(const QByteArray &request)
{
    return sendReply(request, DhcpWire::Nak);
}

bool CDhcpSvr::sendReply(const QByteArray &request, int action)
{
    const QByteArray reply = dhcpBuildReply(request, action, iOfferIp, iSvrIp);
    if (reply.isEmpty() || !isBound() || !datagramMayGo(replyAddr, iClientPort, qMax(m_ifIndex, 0), p_udp->socketDescriptor()))
        return false;
    QNetworkDatagram datagram(reply, replyAddr, iClientPort);
    // The limited broadcast has no route of its own: it leaves through the served interface, from
    // the served address, whatever the PC's routes say.
    if (m_ifIndex > 0) {
        datagram.setInterfaceIndex(uint(m_ifIndex));
        datagram.setSender(QHostAddress(iSvrIp));
    }
    // True means the socket took the whole datagram; UDP does not tell whether it arrived.
    return p_udp->writeDatagram(datagram) == reply.size();
}
