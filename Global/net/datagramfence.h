#ifndef DATAGRAMFENCE_H
#define DATAGRAMFENCE_H

#include <QHostAddress>

// Every datagram the program sends (the device search, commands to signs, the DHCP server's
// replies) asks here first whether it may go. The program itself lets every datagram through; a
// program built on the same libraries may define karvelloDatagramFence to keep its datagrams in
// networks of its choosing (the test programs keep them on loopback and on the networks they
// make). A datagram the fence refuses is not sent; its send fails as one the system refused would.
//
// to/port: where it goes; ifIndex: the interface it is sent out of, 0 when the routes choose;
// socket: the descriptor of the socket that would send it.
bool datagramMayGo(const QHostAddress &to, quint16 port, int ifIndex, qintptr socket);

// Defined by such a program, once for the whole process; true lets the datagram go.
bool karvelloDatagramFence(const QHostAddress &to, quint16 port, int ifIndex, qintptr socket) __attribute__((weak));

#endif // DATAGRAMFENCE_H
