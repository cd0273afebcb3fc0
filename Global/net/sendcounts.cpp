/*
 * Words the difference between two snapshots of the send counts for an operator: a warning with up
 * to two lines, one for momentary refusals and one for final ones, or a single short status line.
 * Both come back empty when nothing was refused, dropped or failed.
 */
#include "sendcounts.h"

#include "language.h"

#include <QStringList>

QString sendRefusalWarning(const CSendCounts &during, int sendBufferBytes)
{
    QStringList said;
    // A datagram refused before the first snapshot may be dropped after it, so dropped can be
    // positive while refused is 0.
    if (during.refused > 0 || during.dropped > 0) {
        // Each arg fills the lowest marker left, so their order matters: with refusals 10 and
        // bufferFull 7, %3 becomes 7 and %4 becomes 3.
        said << langText(QStringLiteral("SendRefused"),
                         QStringLiteral("%1 datagrams were refused for the moment: this program's socket send buffer "
                                        "(%2 bytes) was full %3 times (datagrams waiting for signs that do not answer "
                                        "address resolution, as switched-off signs, fill it), the system was short of "
                                        "buffers %4 times; %5 were sent again, %6 could not be sent before their "
                                        "sign's deadline. An administrator lets the program have a larger buffer "
                                        "(net.core.wmem_max and the setting SendBuffer, see many-signs.md)"))
                    .arg(during.refused)
                    .arg(sendBufferBytes > 0 ? QString::number(sendBufferBytes) : QStringLiteral("?"))
                    .arg(during.bufferFull)
                    .arg(during.refusals - during.bufferFull)
                    .arg(during.resent)
                    .arg(during.dropped);
    }
    if (during.failed > 0) {
        said << langText(QStringLiteral("DatagramsFailed"),
                         QStringLiteral("%1 datagrams were refused by the system for good (no route, a firewall, "
                                        "or the neighbour table full) and not sent"))
                    .arg(during.failed);
    }
    return said.join(QLatin1Char('\n'));
}

QString sendRefusalLine(const CSendCounts &during)
{
    if (during.refused <= 0 && during.dropped <= 0 && during.failed <= 0)
        return QString();
    // Both kinds of loss are added: dropped 2 and failed 3 show as 5 not sent.
    return langText(QStringLiteral("SendRefusedLine"),
                    QStringLiteral("%1 datagrams refused, %2 resent, %3 not sent"))
        .arg(during.refused)
        .arg(during.resent)
        .arg(during.dropped + during.failed);
}
