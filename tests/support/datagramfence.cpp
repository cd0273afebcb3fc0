// Linked into every test program (and the benchmarks that start the network): a datagram the
// program under test would send to the machine's own network fails the test instead of going out.
// The suites' traffic stays on loopback (127.0.0.0/8) and on the networks they make in namespaces
// of their own (198.18.0.0/15); the editor's device search broadcasts, and a search made from a
// real interface would reach every device of the network the test machine stands in.
//
// The program's datagrams all ask datagramMayGo (Global/net/datagramfence.h), which calls this
// function when a program defines it. Allowed besides the two networks:
// - a datagram from a socket that lives in another network namespace than the one the program
//   started in (one the test made: nothing of it reaches the machine's network);
// - any datagram when the program started in a namespace that reaches no other network (a suite
//   run under tests/support/userns-run.sh, whose namespace holds loopback and what the test adds);
// - a datagram sent out of an interface whose addresses all lie in the two networks (a veth end
//   the test made, or loopback).
// A refused datagram is not sent, and the running test fails with its address; outside a test
// function (a benchmark) the program ends with that message.

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTest>

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool inTestNetworks(const QHostAddress &a)
{
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    if (v4)
        return (ip >> 24) == 127 || (ip >> 17) == (0xC6120000u >> 17); // 127.0.0.0/8, 198.18.0.0/15
    return a.isLoopback();
}

struct StartNamespace
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;
    bool reachesOut = true;

    StartNamespace()
    {
        struct stat st{};
        if (::stat("/proc/self/ns/net", &st) == 0) {
            dev = st.st_dev;
            ino = st.st_ino;
            known = true;
        }
        // Read before main, so before any test moved a thread into a namespace of its own.
        ifaddrs *all = nullptr;
        if (::getifaddrs(&all) != 0)
            return;
        reachesOut = false;
        for (ifaddrs *i = all; i; i = i->ifa_next) {
            if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6))
                continue;
            QHostAddress a(i->ifa_addr);
            if (a.protocol() == QAbstractSocket::IPv6Protocol && a.isLinkLocal())
                a = QHostAddress(); // fe80::/10 is on every interface, loopback's peers too
            if (!a.isNull() && !inTestNetworks(a))
                reachesOut = true;
        }
        ::freeifaddrs(all);
    }
};

const StartNamespace gStart;

bool socketInAnotherNamespace(qintptr socket)
{
    if (socket < 0 || !gStart.known)
        return false;
    const int ns = ::ioctl(int(socket), SIOCGSKNS);
    if (ns < 0)
        return false;
    struct stat st{};
    const bool other = ::fstat(ns, &st) == 0 && (st.st_dev != gStart.dev || st.st_ino != gStart.ino);
    ::close(ns);
    return other;
}

bool interfaceOfTheTests(int ifIndex)
{
    if (ifIndex <= 0)
        return false;
    const QNetworkInterface nif = QNetworkInterface::interfaceFromIndex(ifIndex);
    const QList<QNetworkAddressEntry> entries = nif.addressEntries();
    bool any = false;
    for (const QNetworkAddressEntry &e : entries) {
        if (e.ip().protocol() == QAbstractSocket::IPv6Protocol && e.ip().isLinkLocal())
            continue;
        if (!inTestNetworks(e.ip()))
            return false;
        any = true;
    }
    return any;
}

} // namespace

bool karvelloDatagramFence(const QHostAddress &to, quint16 port, int ifIndex, qintptr socket)
{
    if (to.isNull())
        return true; // no address: the send fails by itself
    if (inTestNetworks(to) || !gStart.reachesOut || socketInAnotherNamespace(socket) || interfaceOfTheTests(ifIndex))
        return true;
    const QByteArray what = "a datagram to " + to.toString().toUtf8() + " port " + QByteArray::number(port)
        + (ifIndex > 0 ? " out of interface " + QNetworkInterface::interfaceNameFromIndex(ifIndex).toUtf8() : QByteArray())
        + " would reach the machine's own network (tests send only to 127.0.0.0/8, 198.18.0.0/15 or in"
          " namespaces they make); it was not sent";
    std::fprintf(stderr, "datagram fence: %s\n", what.constData());
    if (QTest::currentTestFunction())
        QTest::qFail(what.constData(), __FILE__, __LINE__);
    else
        qFatal("datagram fence: %s", what.constData());
    return false;
}
