/*
 * Lists the local IPv4 interfaces that are up, running and neither loopback nor bridge, and
 * decides whether two addresses share a subnet. localInterfaces collects the facts of each
 * interface, lets isUsableInterface judge them and files address, prefix and broadcast by name;
 * isSameSubnet takes its prefix from such a map. Nothing is cached, so a map shows only the moment
 * it was made.
 */
#include "clocalnet.h"

#ifdef Q_OS_LINUX
#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// Any failure, from an overlong name to a refused ioctl, counts as no bridge, so the interface
// stays in the list.
bool isBridgeDevice(const QString &name)
{
#ifdef Q_OS_LINUX
    // Asks the interface's driver through a socket of the caller's own network namespace (sysfs
    // shows the namespace it was mounted in, which need not be ours).
    const QByteArray n = name.toLocal8Bit();
    // ifr_name must keep room for a terminating zero, which the memset below supplies.
    if (n.isEmpty() || n.size() >= IFNAMSIZ)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::memcpy(ifr.ifr_name, n.constData(), size_t(n.size()));
    struct ethtool_drvinfo info;
    std::memset(&info, 0, sizeof info);
    info.cmd = ETHTOOL_GDRVINFO;
    ifr.ifr_data = reinterpret_cast<char *>(&info);
    const bool bridge = ::ioctl(fd, SIOCETHTOOL, &ifr) == 0
                        && std::strncmp(info.driver, "bridge", sizeof info.driver) == 0;
    ::close(fd);
    return bridge;
#else
    Q_UNUSED(name);
    return false;
#endif
}

quint32 maskOf(int prefix)
{
    // Both ends are handled apart because shifting a 32-bit value by 32 is undefined. Prefix 24
    // shifts by 8 and gives 0xFFFFFF00.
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
    // Sets all host bits: with prefix 24 a last byte of 20 becomes 255, and with prefix 32 the
    // address comes back unchanged.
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
            // A negative length means the prefix is unknown; 24 is then assumed, the same fallback
            // as in isSameSubnet.
            one.iPrefix = entry.prefixLength() >= 0 ? entry.prefixLength() : 24;
            one.broadcast = directedBroadcast(ip, one.iPrefix);
            one.iIndex = nif.index();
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
    // The first interface that owns either address sets the prefix for both. Addresses that differ
    // in the third byte alone match under prefix 16 but not under the fallback of 24.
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
    // Each call queries the system's interfaces again, so a loop over many addresses does better
    // with one map and the other overload.
    return isSameSubnet(a, b, localInterfaces());
}
