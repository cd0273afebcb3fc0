#include "neighbourtable.h"

#include "language.h"

#include <QFile>
#include <QList>
#include <QStringList>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    // Proc files tell no size: read to the end.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value of `field` in the "Udp:" rows of /proc/net/snmp (a row of names, then one of values).
qint64 udpCounter(const QByteArray &snmp, const QByteArray &field)
{
    QList<QByteArray> names;
    for (const QByteArray &line : snmp.split('\n')) {
        if (!line.startsWith("Udp:"))
            continue;
        const QList<QByteArray> words = line.simplified().split(' ');
        if (names.isEmpty()) {
            names = words;
            continue;
        }
        const int at = int(names.indexOf(field));
        bool ok = false;
        const qint64 value = at > 0 && at < words.size() ? words.at(at).toLongLong(&ok) : -1;
        return ok ? value : -1;
    }
    return -1;
}

} // namespace

NeighbourTable NeighbourTable::read(const QString &proc)
{
    NeighbourTable t;
    bool ok = false;
    const int limit = contentOf(proc + QStringLiteral("/sys/net/ipv4/neigh/default/gc_thresh3")).trimmed().toInt(&ok);
    if (ok && limit > 0)
        t.limit = limit;
    QFile arp(proc + QStringLiteral("/net/arp"));
    if (arp.open(QIODevice::ReadOnly)) {
        // A line of headings, then one line per neighbour.
        int lines = 0;
        for (const QByteArray &line : arp.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                ++lines;
        }
        t.entries = qMax(0, lines - 1);
    }
    t.sendDrops = udpCounter(contentOf(proc + QStringLiteral("/net/snmp")), "SndbufErrors");
    return t;
}

QString neighbourTableWarning(const NeighbourTable &before, const NeighbourTable &after, int signsFound,
                              qint64 ownRefusals)
{
    const int limit = after.limitOrDefault();
    // The program's own socket refusing for want of room is no sign of the table: those are told
    // apart, naming the send buffer.
    const qint64 dropped = before.sendDrops >= 0 && after.sendDrops > before.sendDrops
                               ? qMax<qint64>(0, after.sendDrops - before.sendDrops - qMax<qint64>(0, ownRefusals))
                               : 0;
    const int held = qMax(after.entries, signsFound);
    // The table is shared with every other network namespace of the machine, which this one
    // cannot see: nine tenths is already near.
    const bool near = qint64(held) * 10 >= qint64(limit) * 9;
    if (!dropped && !near)
        return QString();
    return langText(QStringLiteral("NeighbourTableFull"),
                    QStringLiteral("this computer's neighbour table is at its limit: %1 entries, %2 signs answered, "
                                   "at most %3 (net.ipv4.neigh.default.gc_thresh3); %4 datagrams dropped. Signs past "
                                   "the limit are not reached and a search may find none: an administrator raises "
                                   "the limit (net.ipv4.neigh.default.gc_thresh1, 2 and 3, see many-signs.md)"))
        .arg(qMax(0, after.entries))
        .arg(signsFound)
        .arg(limit)
        .arg(dropped);
}
