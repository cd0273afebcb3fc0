#ifndef DHCPWIRE_H
#define DHCPWIRE_H

// The DHCP message (BOOTP with the DHCP options) as the one-address server reads and writes it.
// Pure functions on bytes: the server and the fuzz target share them.

#include <QByteArray>
#include <QtGlobal>

namespace DhcpWire {
// Every reply is this long (the fixed fields, the cookie and a 308-byte options area).
constexpr int ReplySize = 548;
// The fixed fields and the magic cookie; the options follow.
constexpr int OptionsAt = 240;
constexpr int CookieAt = 236;
// What to answer: nothing, an OFFER, an ACK or a NAK (the DHCP message types of the replies).
constexpr int NoReply = 0;
constexpr int Offer = 2;
constexpr int Ack = 5;
constexpr int Nak = 6;
// The address handed out by default (last octet) and the server's own before it knows its address.
constexpr quint32 DefaultOffer = 0xC0A801FE;   // 192.168.1.254
constexpr quint32 DefaultServer = 0xC0A80101;  // 192.168.1.1
}

// Option 53 with the given type at p; returns the position after it.
quint8 *dhcpPutMsgType(quint8 *p, quint8 type);
// Option 255 at p; returns the position after it.
quint8 *dhcpPutEnd(quint8 *p);
// The 32-bit value with its byte order reversed.
quint32 dhcpSwap32(quint32 value);
// Whether the first n bytes are equal; false for n above four.
bool dhcpBytesEqual(const quint8 *a, const quint8 *b, int n);

// Walks the options area (length bytes at start) and decides the answer for a server at `server`
// that offers `offered` (both host order). A pad option (0) is one byte, the end option (255) ends
// the walk; an option whose length or value would lie past the area makes the message malformed
// (NoReply). A REQUEST whose server identifier (option 54) names another server is the client
// taking that server's offer: it is not answered (a NAK would undo the other server's lease).
// A server of 0 takes every server identifier for its own.
int dhcpParseOptions(const quint8 *start, int length, quint32 offered, quint32 server = 0);

// The answer to one received datagram: NoReply unless it is a request (op 1) at least as long as
// the fixed fields and the cookie, with the magic cookie, and with options that parse.
int dhcpAction(const QByteArray &datagram, quint32 offered, quint32 server = 0);

// The options of an OFFER or ACK after option 53 (server identifier, mask, lease, broadcast, MTU,
// router discovery, vendor information) at p; returns the position after them.
quint8 *dhcpPutOptions(quint8 *p, quint32 server);

// The 548-byte reply of the given action (Offer, Ack or Nak) to request: the request's xid and
// chaddr, the offered address as yiaddr, every other field as a fresh reply has it. Empty for
// NoReply or a request too short to hold its fixed fields.
QByteArray dhcpBuildReply(const QByteArray &request, int action, quint32 offered, quint32 server);

#endif // DHCPWIRE_H
