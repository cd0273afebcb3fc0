#ifndef NEIGHBOURTABLE_H
#define NEIGHBOURTABLE_H

#include <QString>
#include <QtGlobal>

// The host's own limit on the signs it can talk to on one network: Linux keeps the hardware
// address of every neighbour it sends to in one table of at most
// net.ipv4.neigh.default.gc_thresh3 entries (1024 by default). Past that, datagrams to further
// neighbours, broadcasts included, are dropped, and the sending socket is not told (the kernel
// counts them as the UDP SndbufErrors of /proc/net/snmp). What the program can see of it, read
// from the proc files under `proc` (/proc; another folder in tests).
struct NeighbourTable
{
    int limit = -1;          // gc_thresh3; -1 where it cannot be read (a user namespace hides it)
    int entries = -1;        // IPv4 neighbours of this network namespace now (/proc/net/arp)
    qint64 sendDrops = -1;   // UDP datagrams dropped for want of buffers since the start

    static NeighbourTable read(const QString &proc = QStringLiteral("/proc"));
    // The limit, or the kernel's default where it cannot be read.
    int limitOrDefault() const { return limit > 0 ? limit : 1024; }
};

// What an operator is told after a search or a send (empty: nothing to tell), given the table
// before it went out and after it ended, the number of signs that answered and the attempts the
// program's own socket had refused meanwhile (CSendCounts::refusals: each of those counts as a
// SndbufErrors too, and they are told by sendRefusalWarning, naming the send buffer): the table
// (or the signs answering) at nine tenths of its limit and more, or datagrams dropped meanwhile
// beyond the program's own refusals. The text names the limit and how it is raised.
QString neighbourTableWarning(const NeighbourTable &before, const NeighbourTable &after, int signsFound,
                              qint64 ownRefusals = 0);

#endif // NEIGHBOURTABLE_H
