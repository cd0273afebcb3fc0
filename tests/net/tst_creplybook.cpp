#include <QtTest>

#include "creplybook.h"

#include <QList>
#include <QMap>
#include <QRandomGenerator>

// The replies kept by serial, held against the plain form it replaces (a map and a list of the
// serials in the order they were recorded, walked on every take): after every step both must keep
// the same serials with the same replies.
class tst_CReplyBook : public QObject
{
    Q_OBJECT
private slots:
    void keepsWhatTheListKept_data();
    void keepsWhatTheListKept();
    void steps_data();
    void steps();
};

namespace {

struct ListBook
{
    int capacity;
    QMap<quint16, CReplyInfo> replies;
    QList<quint16> order;

    void record(quint16 sno, const CReplyInfo &info)
    {
        if (replies.contains(sno))
            order.removeOne(sno);
        replies.insert(sno, info);
        order.append(sno);
        while (order.size() > capacity)
            replies.remove(order.takeFirst());
    }
    bool take(quint16 sno, CReplyInfo *info)
    {
        auto it = replies.find(sno);
        if (it == replies.end())
            return false;
        if (info)
            *info = it.value();
        replies.erase(it);
        order.removeOne(sno);
        return true;
    }
};

CReplyInfo reply(int step)
{
    CReplyInfo info;
    info.iErrID = quint16(step % 7);
    info.strDevId = QStringLiteral("D%1").arg(step);
    return info;
}

} // namespace

void tst_CReplyBook::keepsWhatTheListKept_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("serials");   // serials drawn from 0 .. serials - 1
    QTest::addColumn<int>("takePercent");
    QTest::newRow("one kept") << 1 << 4 << 30;
    QTest::newRow("few serials, many repeats") << 8 << 12 << 30;
    QTest::newRow("records only") << 16 << 64 << 0;
    QTest::newRow("mostly taken") << 16 << 40 << 70;
    QTest::newRow("the centre's size") << 1024 << 4000 << 45;
}

void tst_CReplyBook::keepsWhatTheListKept()
{
    QFETCH(int, capacity);
    QFETCH(int, serials);
    QFETCH(int, takePercent);
    QRandomGenerator random(quint32(capacity * 7919 + serials));
    CReplyBook book(capacity);
    ListBook plain{capacity, {}, {}};
    for (int step = 0; step < 20000; ++step) {
        const quint16 sno = quint16(random.bounded(serials));
        if (int(random.bounded(100)) < takePercent) {
            CReplyInfo got, want;
            const bool had = plain.take(sno, &want);
            QCOMPARE(book.take(sno, &got), had);
            if (had) {
                QCOMPARE(got.iErrID, want.iErrID);
                QCOMPARE(got.strDevId, want.strDevId);
            }
        } else {
            book.record(sno, reply(step));
            plain.record(sno, reply(step));
        }
        QCOMPARE(book.size(), int(plain.replies.size()));
        // A serial near the one touched: kept by both or by neither, with the same reply.
        const quint16 probe = quint16(random.bounded(serials));
        CReplyInfo got;
        QCOMPARE(book.peek(probe, &got), plain.replies.contains(probe));
        if (plain.replies.contains(probe))
            QCOMPARE(got.strDevId, plain.replies.value(probe).strDevId);
    }
    for (quint16 sno : qAsConst(plain.order))
        QVERIFY(book.contains(sno));
}

void tst_CReplyBook::steps_data()
{
    QTest::addColumn<QStringList>("steps");   // "r5": record serial 5, "t5": take it
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("the oldest goes first") << QStringList{"r1", "r2", "r3", "r4"} << QList<int>{2, 3, 4};
    QTest::newRow("recorded again, it is the newest") << QStringList{"r1", "r2", "r3", "r1", "r4"} << QList<int>{3, 1, 4};
    QTest::newRow("a taken one leaves room") << QStringList{"r1", "r2", "r3", "t2", "r4"} << QList<int>{1, 3, 4};
    QTest::newRow("taken twice: once") << QStringList{"r1", "t1", "t1", "r2"} << QList<int>{2};
    QTest::newRow("serial 0 and 65535") << QStringList{"r0", "r65535", "t0"} << QList<int>{65535};
}

void tst_CReplyBook::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, kept);
    CReplyBook book(3);
    for (const QString &step : qAsConst(steps)) {
        const quint16 sno = quint16(step.mid(1).toUInt());
        if (step.startsWith(QLatin1Char('r')))
            book.record(sno, reply(sno));
        else
            book.take(sno, nullptr);
    }
    QCOMPARE(book.size(), kept.size());
    // Which goes next tells the order: once the book is full (fillers recorded after everything),
    // each new serial pushes out the oldest still kept.
    for (int f = 0; book.size() < 3; ++f)
        book.record(quint16(50000 + f), CReplyInfo());
    for (int i = 0; i < kept.size(); ++i) {
        QVERIFY2(book.contains(quint16(kept.at(i))), qPrintable(QString::number(kept.at(i))));
        book.record(quint16(60000 + i), CReplyInfo());
        QVERIFY(!book.contains(quint16(kept.at(i))));
    }
}

QTEST_APPLESS_MAIN(tst_CReplyBook)
#include "tst_creplybook.moc"
