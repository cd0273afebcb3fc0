/*
 * Checks the figures read from the proc files and the texts built from them. NeighbourTable::read
 * takes the proc folder as an argument and gives limit, entries and send drops, with -1 for what
 * it cannot learn. neighbourTableWarning compares a reading from before with one from after;
 * sendRefusalWarning and sendRefusalLine put CSendCounts into a long and a short text. An empty
 * text means there is nothing to tell. The two causes stay apart: the socket's own refusals are
 * taken off the drops in the first warning and told by the second.
 */
#include <QtTest>

#include "neighbourtable.h"
#include "sendcounts.h"

// What the program reads of the host's neighbour table (the limit on the signs it can talk to on
// one network) from proc files, here written into a folder of the test's own, and when it tells
// the operator.
class tst_NeighbourTable : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void warning_data();
    void warning();
    void refusalWarning_data();
    void refusalWarning();
};

Q_DECLARE_METATYPE(CSendCounts)

namespace {

// Makes missing folders first. A failing QVERIFY leaves only this helper, so the calling test runs
// on, already marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray arpTable(int entries)
{
    QByteArray t = "IP address       HW type     Flags       HW address            Mask     Device\n";
    for (int i = 0; i < entries; ++i)
        t += QStringLiteral("198.18.%1.%2      0x1         0x2         02:00:00:00:%3:%4     *        veth0\n")
                 .arg(i / 250)
                 .arg(i % 250 + 1)
                 .arg(i / 256, 2, 16, QLatin1Char('0'))
                 .arg(i % 256, 2, 16, QLatin1Char('0'))
                 .toLatin1();
    return t;
}

// Names and values stand in two lines with the same prefix and belong together by position:
// SndbufErrors is the sixth name, the argument the sixth value. The UdpLite lines begin with the
// same letters, so Udp has to be matched with its colon.
QByteArray snmp(qint64 sndbufErrors)
{
    return "Ip: Forwarding DefaultTTL\nIp: 1 64\n"
           "Udp: InDatagrams NoPorts InErrors OutDatagrams RcvbufErrors SndbufErrors InCsumErrors IgnoredMulti MemErrors\n"
           "Udp: 3162 60 0 4045 0 "
        + QByteArray::number(sndbufErrors) + " 0 0 0\nUdpLite: InDatagrams NoPorts\nUdpLite: 0 0\n";
}

NeighbourTable table(int limit, int entries, qint64 drops)
{
    NeighbourTable t;
    t.limit = limit;
    t.entries = entries;
    t.sendDrops = drops;
    return t;
}

} // namespace

void tst_NeighbourTable::read_data()
{
    QTest::addColumn<QByteArray>("limit"); // empty: no such file (a user namespace hides it)
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("snmp");
    QTest::addColumn<int>("expectedLimit");
    QTest::newRow("the kernel's default, a few neighbours") << QByteArray("1024\n") << 3 << true << 1024;
    QTest::newRow("raised, many") << QByteArray("8192\n") << 1500 << true << 8192;
    // A missing file and, in the next row, text that is no number both read as -1, which
    // limitOrDefault turns into 1024.
    QTest::newRow("hidden limit, empty table") << QByteArray() << 0 << true << -1;
    QTest::newRow("nonsense limit, no counters") << QByteArray("many\n") << 7 << false << -1;
}

void tst_NeighbourTable::read()
{
    QFETCH(QByteArray, limit);
    QFETCH(int, entries);
    QFETCH(bool, snmp);
    QFETCH(int, expectedLimit);
    QTemporaryDir proc;
    QVERIFY(proc.isValid());
    if (!limit.isEmpty())
        writeFile(proc.filePath("sys/net/ipv4/neigh/default/gc_thresh3"), limit);
    writeFile(proc.filePath("net/arp"), arpTable(entries));
    // The fetched flag hides the helper of the same name, hence the :: in the call.
    if (snmp)
        writeFile(proc.filePath("net/snmp"), ::snmp(42));
    const NeighbourTable t = NeighbourTable::read(proc.path());
    QCOMPARE(t.limit, expectedLimit);
    QCOMPARE(t.limitOrDefault(), expectedLimit > 0 ? expectedLimit : 1024);
    QCOMPARE(t.entries, entries);
    // Without the file the count is -1, not 0, which keeps unknown apart from no drops.
    QCOMPARE(t.sendDrops, snmp ? qint64(42) : qint64(-1));
}

void tst_NeighbourTable::warning_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("found");
    QTest::addColumn<qint64>("dropsBefore");
    QTest::addColumn<qint64>("dropsAfter");
    QTest::addColumn<qint64>("ownRefusals"); // attempts the program's own socket had refused meanwhile
    QTest::addColumn<bool>("told");
    QTest::newRow("a few signs") << 1024 << 40 << 30 << qint64(5) << qint64(5) << qint64(0) << false;
    QTest::newRow("two thousand signs answering") << 1024 << 1024 << 2000 << qint64(0) << qint64(0) << qint64(0) << true;
    // Nine tenths of 1024 is 921.6, so 1020 entries bring the warning without a single drop. With
    // a limit of 8192 the mark is 7372.8, and 1500 entries stay below it.
    QTest::newRow("none found, the table full") << 1024 << 1020 << 0 << qint64(0) << qint64(0) << qint64(0) << true;
    // Two new drops (9 - 7) are told although the table holds only 12 entries.
    QTest::newRow("none found, datagrams dropped") << 1024 << 12 << 0 << qint64(7) << qint64(9) << qint64(0) << true;
    QTest::newRow("raised limit, below nine tenths") << 8192 << 1500 << 2000 << qint64(0) << qint64(0) << qint64(0) << false;
    QTest::newRow("hidden limit counts the default") << -1 << 950 << 0 << qint64(-1) << qint64(-1) << qint64(0) << true;
    // With -1 before, there is nothing to compare with, so the 30 are not taken for new drops.
    QTest::newRow("no counters before") << 1024 << 5 << 3 << qint64(-1) << qint64(30) << qint64(0) << false;
    // The program's own socket refused them for want of room: the send buffer is told instead.
    QTest::newRow("drops all the socket's own, 256 of 1024 entries") << 1024 << 256 << 300 << qint64(0) << qint64(44)
                                                                     << qint64(44) << false;
    // 60 - 10 = 50 drops, 44 of them the socket's own: the 6 left over bring the warning.
    QTest::newRow("more drops than the socket's own") << 1024 << 256 << 3 << qint64(10) << qint64(60) << qint64(44)
                                                      << true;
    QTest::newRow("the socket's own, the table full all the same") << 1024 << 1000 << 300 << qint64(0) << qint64(44)
                                                                   << qint64(44) << true;
}

void tst_NeighbourTable::warning()
{
    QFETCH(int, limit);
    QFETCH(int, entries);
    QFETCH(int, found);
    QFETCH(qint64, dropsBefore);
    QFETCH(qint64, dropsAfter);
    QFETCH(qint64, ownRefusals);
    QFETCH(bool, told);
    const QString text =
        neighbourTableWarning(table(limit, 10, dropsBefore), table(limit, entries, dropsAfter), found, ownRefusals);
    QCOMPARE(!text.isEmpty(), told);
    if (!told)
        return;
    // It names the limit, the setting and how many were dropped beyond the socket's own refusals.
    QVERIFY2(text.contains(QString::number(limit > 0 ? limit : 1024)), qPrintable(text));
    QVERIFY2(text.contains("net.ipv4.neigh.default.gc_thresh3"), qPrintable(text));
    // Drops count only if the earlier count is known and has risen; the own refusals are then
    // taken off, with 0 as the least. A warning due to the full table alone still has to say 0
    // datagrams dropped.
    const qint64 dropped = dropsAfter > dropsBefore && dropsBefore >= 0 ? qMax<qint64>(0, dropsAfter - dropsBefore - ownRefusals) : 0;
    QVERIFY2(text.contains(QStringLiteral("%1 datagrams dropped").arg(dropped)), qPrintable(text));
}

// What the operator is told of the datagrams the program's own socket had refused: the counts,
// the buffer and what an administrator raises; nothing when nothing was refused.
void tst_NeighbourTable::refusalWarning_data()
{
    QTest::addColumn<CSendCounts>("counts");
    QTest::addColumn<int>("buffer");
    QTest::addColumn<QStringList>("said"); // parts of the text; empty: nothing said
    CSendCounts none;
    QTest::newRow("nothing refused") << none << 212992 << QStringList();
    // refused counts datagrams, refusals counts attempts: 44 datagrams were turned away 130 times
    // in all.
    CSendCounts resent;
    resent.refused = 44;
    resent.refusals = 130;
    resent.bufferFull = 130;
    resent.resent = 44;
    QTest::newRow("every one sent again") << resent << 212992
                                          << QStringList{"44 datagrams were refused for the moment", "(212992 bytes)",
                                                         "was full 130 times", "short of buffers 0 times",
                                                         "44 were sent again, 0 could not be sent",
                                                         "net.core.wmem_max", "SendBuffer"};
    // The text's "short of buffers" is what bufferFull leaves of refusals: 12 - 9 = 3. The 10
    // refused split into 4 resent and 6 dropped, while the 2 failed are counted apart. A buffer
    // size of 0 is shown as a question mark.
    CSendCounts lost;
    lost.refused = 10;
    lost.refusals = 12;
    lost.bufferFull = 9;
    lost.resent = 4;
    lost.dropped = 6;
    lost.failed = 2;
    QTest::newRow("some dropped, some failed for good, buffer unknown")
        << lost << 0
        << QStringList{"10 datagrams were refused", "(? bytes)", "was full 9 times", "short of buffers 3 times",
                       "4 were sent again, 6 could not be sent", "2 datagrams were refused by the system for good"};
    // refused stays 0 here, yet both texts must still say something.
    CSendCounts failedOnly;
    failedOnly.failed = 3;
    QTest::newRow("only failed for good") << failedOnly << 4096 << QStringList{"3 datagrams were refused by the system for good"};
}

void tst_NeighbourTable::refusalWarning()
{
    QFETCH(CSendCounts, counts);
    QFETCH(int, buffer);
    QFETCH(QStringList, said);
    const QString text = sendRefusalWarning(counts, buffer);
    QCOMPARE(text.isEmpty(), said.isEmpty());
    for (const QString &part : said)
        QVERIFY2(text.contains(part), qPrintable(text));
    // The table is not what this is about.
    QVERIFY2(!text.contains(QLatin1String("gc_thresh")), qPrintable(text));
    // The status line's few words carry the same counts.
    const QString line = sendRefusalLine(counts);
    QCOMPARE(line.isEmpty(), said.isEmpty());
    // The line adds up dropped and failed, which the long text keeps apart: 6 + 2 gives 8 not
    // sent.
    if (!line.isEmpty())
        QVERIFY2(line.contains(QStringLiteral("%1 datagrams refused, %2 resent, %3 not sent")
                                   .arg(counts.refused)
                                   .arg(counts.resent)
                                   .arg(counts.dropped + counts.failed)),
                 qPrintable(line));
}

QTEST_GUILESS_MAIN(tst_NeighbourTable)
#include "tst_neighbourtable.moc"
