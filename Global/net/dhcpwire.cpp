#include "dhcpwire.h"

#include <cstring>

namespace {

const quint8 Cookie[4] = {99, 130, 83, 99};

// Option codes the server reads or writes.
enum : quint8 {
    OptPad = 0,
    OptMask = 1,
    OptMtu = 26,
    OptBroadcast = 28,
    OptRouterDiscovery = 31,
    OptVendor = 43,
    OptRequestedIp = 50,
    OptLease = 51,
    OptMsgType = 53,
    OptServerId = 54,
    OptEnd = 255,
};

// DHCP message types a client sends.
enum : quint8 { Discover = 1, Request = 3, Decline = 4, Release = 7 };

quint8 *put32(quint8 *p, quint32 hostOrder)
{
    p[0] = quint8(hostOrder >> 24);
    p[1] = quint8(hostOrder >> 16);
    p[2] = quint8(hostOrder >> 8);
    p[3] = quint8(hostOrder);
    return p + 4;
}

quint8 *putOption32(quint8 *p, quint8 code, quint32 hostOrder)
{
    *p++ = code;
    *p++ = 4;
    return put32(p, hostOrder);
}

} // namespace

quint8 *dhcpPutMsgType(quint8 *p, quint8 type)
{
    *p++ = OptMsgType;
    *p++ = 1;
    *p++ = type;
    return p;
}

quint8 *dhcpPutEnd(quint8 *p)
{
    *p++ = OptEnd;
    return p;
}

quint32 dhcpSwap32(quint32 value)
{
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8)
           | ((value & 0xFF000000u) >> 24);
}

bool dhcpBytesEqual(const quint8 *a, const quint8 *b, int n)
{
    if (n > 4 || n < 0)
        return false;
    return std::memcmp(a, b, size_t(n)) == 0;
}

int dhcpParseOptions(const quint8 *start, int length, quint32 offered, quint32 server)
{
    quint8 wanted[4];
    put32(wanted, offered);
    quint8 self[4];
    put32(self, server);
    int match = DhcpWire::NoReply;
    int type = 0;
    bool otherServer = false;
    int pos = 0;
    while (pos < length) {
        const quint8 code = start[pos];
        if (code == OptPad) {
            ++pos;
            continue;
        }
        if (code == OptEnd)
            break;
        // A length byte or a value beyond the area: the message is cut or forged.
        if (pos + 1 >= length)
            return DhcpWire::NoReply;
        const int len = start[pos + 1];
        if (pos + 2 + len > length)
            return DhcpWire::NoReply;
        const quint8 *value = start + pos + 2;
        if (code == OptRequestedIp) {
            // A requested address of any other length is no address of ours.
            match = (len == 4 && dhcpBytesEqual(value, wanted, 4)) ? DhcpWire::Ack : DhcpWire::Nak;
        } else if (code == OptMsgType && len >= 1) {
            type = value[0];
        } else if (code == OptServerId && server != 0) {
            // The last one counts, as for the other options.
            otherServer = !(len == 4 && dhcpBytesEqual(value, self, 4));
        }
        pos += 2 + len;
    }
    switch (type) {
    case Discover:
        return DhcpWire::Offer;
    case Request:
        if (otherServer)
            return DhcpWire::NoReply;
        return match == DhcpWire::Ack ? DhcpWire::Ack : DhcpWire::Nak;
    case Decline:
    case Release:
        return DhcpWire::NoReply;
    default:
        return match;
    }
}

int dhcpAction(const QByteArray &datagram, quint32 offered, quint32 server)
{
    if (datagram.size() < DhcpWire::OptionsAt)
        return DhcpWire::NoReply;
    const auto *p = reinterpret_cast<const quint8 *>(datagram.constData());
    // Replies (op 2) of other servers on the segment are not requests.
    if (p[0] != 1)
        return DhcpWire::NoReply;
    if (!dhcpBytesEqual(p + DhcpWire::CookieAt, Cookie, 4))
        return DhcpWire::NoReply;
    return dhcpParseOptions(p + DhcpWire::OptionsAt, datagram.size() - DhcpWire::OptionsAt, offered, server);
}

quint8 *dhcpPutOptions(quint8 *p, quint32 server)
{
    p = putOption32(p, OptServerId, server);
    p = putOption32(p, OptMask, 0xFFFFFF00u);
    p = putOption32(p, OptLease, 86400);
    p = putOption32(p, OptBroadcast, 0xFFFFFFFFu);
    *p++ = OptMtu;
    *p++ = 2;
    *p++ = 0x02;
    *p++ = 0x40; // 576
    *p++ = OptRouterDiscovery;
    *p++ = 1;
    *p++ = 0;
    const quint8 vendor[] = {OptVendor, 6, 0x01, 0x04, 0x00, 0x00, 0x00, 0x02};
    std::memcpy(p, vendor, sizeof vendor);
    return p + sizeof vendor;
}

QByteArray dhcpBuildReply(const QByteArray &request, int action, quint32 offered, quint32 server)
{
    if (request.size() < DhcpWire::OptionsAt)
        return QByteArray();
    if (action != DhcpWire::Offer && action != DhcpWire::Ack && action != DhcpWire::Nak)
        return QByteArray();
    QByteArray reply(DhcpWire::ReplySize, '\0');
    auto *out = reinterpret_cast<quint8 *>(reply.data());
    const auto *in = reinterpret_cast<const quint8 *>(request.constData());
    out[0] = 2; // BOOTREPLY
    out[1] = 1; // Ethernet
    out[2] = 6;
    std::memcpy(out + 4, in + 4, 4);   // xid as it came
    put32(out + 16, offered);          // yiaddr
    std::memcpy(out + 28, in + 28, 16); // chaddr as it came
    std::memcpy(out + DhcpWire::CookieAt, Cookie, 4);
    quint8 *p = dhcpPutMsgType(out + DhcpWire::OptionsAt, quint8(action));
    if (action != DhcpWire::Nak)
        p = dhcpPutOptions(p, server);
    dhcpPutEnd(p);
    return reply;
}
