#include "clocalnet.h"

#include <QFileInfo>

namespace {

bool isBridgeDevice(const QString &name)
{
    // Linux lists a bridge's ports under its sysfs folder "bridge".
    return !name.isEmpty() && QFileInfo::exists(QStringLiteral("/sys/class/net/%1/bridge").arg(name));
}

quint32 maskOf(int prefix)
{
    if (prefix <= 0)
        return 0;
    if (prefix >= 32)
        return 0xFFFFFFFFu;
    return 0xFFFFFFFFu << (32 - prefix);
}

} // namespace

bool isUsableInterface(const CLocalIfFacts &facts)
{
    if (facts.flags.testFlag(QNetworkInterface::IsLoopBack) || facts.type == QNetworkInterface::Loopback)
        return false;
    if (!facts.flags.testFlag(QNetworkInterface::IsUp) || !facts.flags.testFlag(QNetworkInterface::IsRunning))
        return false;
    if (facts.bBridge)
        return false;
    return true;
}

QHostAddress directedBroadcast(const QHostAddress &ip, int prefix)
{
    bool ok = false;
    const quint32 v = ip.toIPv4Address(&ok);
    if (!ok || ip.isNull())
        return QHostAddress(QHostAddress::Broadcast);
    return QHostAddress((v & maskOf(prefix)) | ~maskOf(prefix));
}

QMap<QString, CLocalIf> localInterfaces()
{
    QMap<QString, CLocalIf> result;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nif : all) {
        CLocalIfFacts facts;
        facts.strName = nif.humanReadableName();
        facts.flags = nif.flags();
        facts.type = nif.type();
        facts.bBridge = isBridgeDevice(nif.name());
        if (!isUsableInterface(facts))
            continue;
        for (const QNetworkAddressEntry &entry : nif.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip == QHostAddress(QHostAddress::LocalHost))
                continue;
            CLocalIf one;
            one.strName = facts.strName;
            one.ip = ip;
            one.iPrefix = entry.prefixLength() >= 0 ? entry.prefixLength() : 24;
            one.broadcast = directedBroadcast(ip, one.iPrefix);
            // A later address of the same interface replaces an earlier one.
            result.insert(one.strName, one);
        }
    }
    return result;
}

bool isSameSubnet(const QHostAddress &a, const QHostAddress &b, const QMap<QString, CLocalIf> &ifs)
{
    if (a.isNull() || b.isNull())
        return false;
    bool okA = false;
    bool okB = false;
    const quint32 va = a.toIPv4Address(&okA);
    const quint32 vb = b.toIPv4Address(&okB);
    if (!okA || !okB)
        return false;
    int prefix = 24;
    for (const CLocalIf &one : ifs) {
        if (one.ip == a || one.ip == b) {
            prefix = one.iPrefix;
            break;
        }
    }
    const quint32 mask = maskOf(prefix);
    return (va & mask) == (vb & mask);
}

bool isSameSubnet(const QHostAddress &a, const QHostAddress &b)
{
    if (a.isNull() || b.isNull())
        return false;
    return isSameSubnet(a, b, localInterfaces());
}
