#ifndef CLOCALNET_H
#define CLOCALNET_H

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QNetworkInterface>
#include <QString>

// One IPv4 address of a local network interface, as the device centre chooses among them.
struct CLocalIf
{
    QString strName;        // the interface's human-readable name
    QHostAddress ip;
    int iPrefix = 24;       // prefix length of the address's subnet
    QHostAddress broadcast; // directed broadcast address of that subnet
    int iIndex = 0;         // the system's index of the interface (0: unknown)
};

// What the interface choice needs to know of one interface (a pure description, for the filter).
struct CLocalIfFacts
{
    QString strName;
    QNetworkInterface::InterfaceFlags flags;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    bool bBridge = false;   // a virtual bridge (the system lists it as a bridge device)
};

// True for interfaces the program may talk to signs through: up and running, not loopback and
// not a virtual bridge.
bool isUsableInterface(const CLocalIfFacts &facts);

// Usable interfaces with their last IPv4 address other than 127.0.0.1, by name (stable order).
QMap<QString, CLocalIf> localInterfaces();

// The directed broadcast of an address within its prefix (255.255.255.255 for a null address).
QHostAddress directedBroadcast(const QHostAddress &ip, int prefix);

// Both addresses non-null and in one subnet: the prefix of the local interface that holds either
// address, else 24 bits.
bool isSameSubnet(const QHostAddress &a, const QHostAddress &b);
// The same with the interfaces given (a test or a caller that has already listed them).
bool isSameSubnet(const QHostAddress &a, const QHostAddress &b, const QMap<QString, CLocalIf> &ifs);

#endif
