#include "nethelpers.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

void getLocalIps(QMap<QString, QString> &ips)
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const QString text = ip.toString();
            if (text == QLatin1String("127.0.0.1"))
                continue;
            ips.insert(iface.humanReadableName(), text);
        }
    }
}

bool isInvalidIp(const QString &ip)
{
    return ip.isEmpty() || ip == QLatin1String("0.0.0.0") || ip.startsWith(QLatin1String("169.254"));
}
