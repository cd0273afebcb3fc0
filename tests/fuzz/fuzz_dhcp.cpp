// Fuzz target of the DHCP server's message reader: any datagram is judged without reading outside
// it, and a reply, when one is due, is well formed and answers the datagram it was made from.
#include "dhcpwire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void judge(const QByteArray &datagram, quint32 offered)
{
    const int action = dhcpAction(datagram, offered);
    check(action == DhcpWire::NoReply || action == DhcpWire::Offer || action == DhcpWire::Ack
          || action == DhcpWire::Nak);
    const QByteArray reply = dhcpBuildReply(datagram, action, offered, offered ^ 0xFFu);
    if (action == DhcpWire::NoReply) {
        check(reply.isEmpty());
        return;
    }
    check(reply.size() == DhcpWire::ReplySize);
    const auto *r = reinterpret_cast<const quint8 *>(reply.constData());
    const auto *d = reinterpret_cast<const quint8 *>(datagram.constData());
    check(r[0] == 2 && std::memcmp(r + 4, d + 4, 4) == 0 && std::memcmp(r + 28, d + 28, 16) == 0);
    check(r[240] == 53 && r[241] == 1 && r[242] == action);
    // The reply reads back as no request of its own.
    check(dhcpAction(reply, offered) == DhcpWire::NoReply);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray datagram = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    judge(datagram, DhcpWire::DefaultOffer);
    judge(datagram, 0x7F0000FEu);
    // The option walk alone over the whole input, as if it were an options area.
    const int action = dhcpParseOptions(data, int(size), DhcpWire::DefaultOffer);
    check(action >= 0 && action <= DhcpWire::Nak);
    return 0;
}
