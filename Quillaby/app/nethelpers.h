#ifndef NETHELPERS_H
#define NETHELPERS_H

#include <QMap>
#include <QString>

// Adds every IPv4 address of the PC's interfaces (whatever their state) except 127.0.0.1, under the
// interface's human-readable name; a later address of one interface replaces an earlier one and
// entries already in the map stay unless replaced.
void getLocalIps(QMap<QString, QString> &ips);

// An address that cannot be used: empty, "0.0.0.0" or link-local ("169.254...").
bool isInvalidIp(const QString &ip);

#endif // NETHELPERS_H
