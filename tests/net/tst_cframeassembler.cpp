#include <QtTest>

#include "cframeassembler.h"
#include "ledframe.h"

// The TCP receive buffer: frames cut anywhere across reads, several in one read, noise between.
class tst_CFrameAssembler : public QObject
{
    Q_OBJECT
private slots:
    void cutsFrames_data();
    void cutsFrames();
    void everySplitPoint();
    void boundedOnNoise();
};

namespace {
QByteArray f1() { return packFrame(R"({"ack":{"cmd":"ok"}})", 1, true); }
QByteArray f2() { return packFrame(R"({"cmd":{"notify":40}})", 2, false); }
QByteArray f3() { return packFrame(QByteArray(3000, 'x'), 3, true); }
// A frame whose length field is below 3: serial and flag are still there, the payload is empty.
QByteArray shortFrame() { return QByteArray::fromHex("a0b0c0de00010009" "10"); }
}

void tst_CFrameAssembler::cutsFrames_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<int>("dropped");

    QTest::newRow("one frame, one read") << QList<QByteArray>{f1()} << QList<QByteArray>{f1()} << 0;
    QTest::newRow("three frames coalesced") << QList<QByteArray>{f1() + f2() + f3()}
                                           << QList<QByteArray>{f1(), f2(), f3()} << 0;
    QTest::newRow("head split across reads") << QList<QByteArray>{f1().left(2), f1().mid(2)}
                                            << QList<QByteArray>{f1()} << 0;
    QTest::newRow("length field split") << QList<QByteArray>{f1().left(5), f1().mid(5)} << QList<QByteArray>{f1()}
                                       << 0;
    QTest::newRow("frame and a half, then the rest")
        << QList<QByteArray>{f1() + f3().left(100), f3().mid(100, 2000), f3().mid(2100) + f2()}
        << QList<QByteArray>{f1(), f3(), f2()} << 0;
    QTest::newRow("noise before the head resynchronises")
        << QList<QByteArray>{QByteArray::fromHex("11a0a0b0") + f2()} << QList<QByteArray>{f2()} << 4;
    QTest::newRow("alternative head accepted")
        << QList<QByteArray>{QByteArray(f2()).replace(3, 1, "\xdf")} << QList<QByteArray>{QByteArray(f2()).replace(3, 1, "\xdf")} << 0;
    QTest::newRow("length below 3 ends after the flag")
        << QList<QByteArray>{shortFrame() + f1()} << QList<QByteArray>{shortFrame(), f1()} << 0;
    QTest::newRow("incomplete frame is kept back") << QList<QByteArray>{f1() + f2().left(10)}
                                                  << QList<QByteArray>{f1()} << 0;
}

void tst_CFrameAssembler::cutsFrames()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(int, dropped);
    CFrameAssembler a;
    QList<QByteArray> got;
    for (const QByteArray &c : chunks) {
        a.append(c);
        QByteArray f;
        while (a.takeFrame(f))
            got.append(f);
    }
    QCOMPARE(got, frames);
    QCOMPARE(a.dropped(), qint64(dropped));
}

void tst_CFrameAssembler::everySplitPoint()
{
    const QByteArray stream = f1() + f2();
    for (int cut = 1; cut < stream.size(); ++cut) {
        CFrameAssembler a;
        QList<QByteArray> got;
        QByteArray f;
        a.append(stream.left(cut));
        while (a.takeFrame(f))
            got.append(f);
        a.append(stream.mid(cut));
        while (a.takeFrame(f))
            got.append(f);
        QCOMPARE(got, (QList<QByteArray>{f1(), f2()}));
        QCOMPARE(a.buffered(), 0);
    }
}

void tst_CFrameAssembler::boundedOnNoise()
{
    CFrameAssembler a;
    QByteArray f;
    for (int i = 0; i < 100; ++i) {
        a.append(QByteArray(4096, char(0x55)));
        QVERIFY(!a.takeFrame(f));
    }
    QVERIFY(a.buffered() < 4);
    a.append(f1());
    QVERIFY(a.takeFrame(f));
    QCOMPARE(f, f1());
}

QTEST_GUILESS_MAIN(tst_CFrameAssembler)
#include "tst_cframeassembler.moc"
