#ifndef SENDCOUNTS_H
#define SENDCOUNTS_H

#include <QString>
#include <QtGlobal>

// What became of the datagrams the program's UDP socket sent, counted from the transport's
// creation: a caller takes the counts before and after what it wants to tell about (a search, a
// send) and reports the difference.
//
// The kernel refuses a datagram for the moment when the socket's send buffer is full (EAGAIN) or
// it is short of buffers itself (ENOBUFS). The send buffer fills with datagrams that wait for the
// address resolution of hosts that do not answer it (a switched-off sign holds its datagram for
// about three seconds before the kernel gives up), so a few hundred absent signs can hold all of
// it. A refused datagram is not lost: the transport sends it again, paced, until its deadline.
struct CSendCounts
{
    qint64 refused = 0;     // datagrams refused at least once for the moment
    qint64 refusals = 0;    // attempts refused (each counts as one SndbufErrors in /proc/net/snmp)
    qint64 bufferFull = 0;  // of those attempts: the socket's send buffer was full (EAGAIN)
    qint64 resent = 0;      // refused datagrams that went later
    qint64 dropped = 0;     // refused datagrams that never went (their deadline passed, or the socket closed)
    qint64 failed = 0;      // datagrams the kernel refused for good (any other error), never sent again

    CSendCounts operator-(const CSendCounts &before) const
    {
        CSendCounts d;
        d.refused = refused - before.refused;
        d.refusals = refusals - before.refusals;
        d.bufferFull = bufferFull - before.bufferFull;
        d.resent = resent - before.resent;
        d.dropped = dropped - before.dropped;
        d.failed = failed - before.failed;
        return d;
    }
    bool operator==(const CSendCounts &o) const
    {
        return refused == o.refused && refusals == o.refusals && bufferFull == o.bufferFull && resent == o.resent
               && dropped == o.dropped && failed == o.failed;
    }
};

// What an operator is told at the end of a search or a send (empty: nothing to tell), given what
// happened meanwhile and the socket's send buffer in bytes (0 when not known): how many datagrams
// the socket's send buffer (or the system, short of buffers) refused for the moment, how many of
// them went later and how many never did, and the setting an administrator raises. Datagrams the
// kernel refused for good are named too.
QString sendRefusalWarning(const CSendCounts &during, int sendBufferBytes);
// The same in a few words, for a status line (empty: nothing to tell).
QString sendRefusalLine(const CSendCounts &during);

#endif // SENDCOUNTS_H
