#include <QtTest>

#include "cframeassembler.h"
#include "ledframe.h"

#include <cjson/cJSON.h>

// The TCP receive buffer: frames cut anywhere across reads, several in one read, noise between.
class tst_CFrameAssembler : public QObject
{
    Q_OBJECT
private slots:
    void cutsFrames_data();
    void cutsFrames();
    void everySplitPoint();
    void boundedOnNoise();
    void falseHeadGivesWay_data();
    void falseHeadGivesWay();
    void unusualTextsPass_data();
    void unusualTextsPass();
};

namespace {
QByteArray f1() { return packFrame(R"({"ack":{"cmd":"ok"}})", 1, true); }
QByteArray f2() { return packFrame(R"({"cmd":{"notify":40}})", 2, false); }
QByteArray f3() { return packFrame("{\"text\":\"" + QByteArray(3000, 'x') + "\"}", 3, true); }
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

// Noise that holds the four head bytes: what follows them is no frame of JSON text, so the real
// frames behind come out at once, not after the length the false head claims.
void tst_CFrameAssembler::falseHeadGivesWay_data()
{
    QTest::addColumn<QByteArray>("noise");
    const QByteArray head = QByteArray::fromHex("a0b0c0de");
    // Claims 64 KiB, plain, and its first payload byte opens no JSON text.
    QTest::newRow("large claim, plain") << head + QByteArray::fromHex("ffff0001" "10") + "Z";
    // Scrambled: the same byte, as the key turns it.
    QTest::newRow("large claim, scrambled") << head + QByteArray::fromHex("ffff0001" "00") + "\x07";
    // Opens like JSON, a control byte in the key and one between tokens (blanks to the parser),
    // then a letter where the colon must stand.
    QTest::newRow("large claim, a key without its colon")
        << head + QByteArray::fromHex("f0000002" "10") + "{\"a\x1b\"\x01x";
    // A byte-order mark cut short: the parser skips the mark only whole.
    QTest::newRow("large claim, half a byte-order mark") << head + QByteArray::fromHex("f0000002" "10" "efbb7b");
    // A word that is none of true, false and null.
    QTest::newRow("large claim, a bare word") << head + QByteArray::fromHex("f0000002" "10") + " [nul1";
    // A comma that leaves the object without its next key.
    QTest::newRow("large claim, no key after a comma") << head + QByteArray::fromHex("f0000002" "10") + "{\"a\":1,}";
    // Short enough to be complete, but it closes nothing.
    QTest::newRow("complete, not closed") << head + QByteArray::fromHex("00080003" "10") + "{abcd";
    // Right in front of a real head, whose bytes then stand for length, serial and flag.
    QTest::newRow("head before a head") << head;
    // Cut short: the length is there, the flag not yet.
    QTest::newRow("header cut short") << head + QByteArray::fromHex("ff");
}

void tst_CFrameAssembler::falseHeadGivesWay()
{
    QFETCH(QByteArray, noise);
    const QList<QByteArray> frames{f1(), f2(), f3()};
    const QByteArray stream = noise + f1() + f2() + f3();
    // In one read and byte by byte: each frame comes out as soon as it is whole.
    for (const int step : {int(stream.size()), 1}) {
        CFrameAssembler a;
        QList<QByteArray> got;
        QList<int> at;
        QByteArray f;
        for (int i = 0; i < stream.size(); i += step) {
            a.append(stream.mid(i, step));
            while (a.takeFrame(f)) {
                got.append(f);
                at.append(qMin(i + step, int(stream.size())));
            }
        }
        QCOMPARE(got, frames);
        QCOMPARE(a.dropped(), qint64(noise.size()));
        QCOMPARE(a.buffered(), 0);
        if (step == 1) {
            const int end1 = noise.size() + f1().size();
            QCOMPARE(at, (QList<int>{end1, end1 + int(f2().size()), int(stream.size())}));
        }
    }
}

// Payloads the receive side's parser reads although they are unusual: each comes out as the
// frame it is, plain and scrambled, in one read and byte by byte, and also right behind each kind
// of false head above; nothing of it is dropped.
void tst_CFrameAssembler::unusualTextsPass_data()
{
    QTest::addColumn<QByteArray>("payload");
    const QByteArray ack = R"({"ack":{"cmd":"ok"}})";
    QTest::newRow("leading blanks") << " \t\r\n " + ack;
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + ack;
    QTest::newRow("byte-order mark, then a newline") << "\xEF\xBB\xBF\r\n" + ack;
    QTest::newRow("raw escape in a string") << QByteArray("{\"text\":\"\x1b[1mbold\x1b[0m\"}");
    QTest::newRow("raw tab and bell in a key") << QByteArray("{\"a\tb\x07\":1}");
    QTest::newRow("control bytes between tokens") << QByteArray("{\x01\"a\"\x02:\x1f[1,\x0b 2]}");
    QTest::newRow("a NUL between tokens") << QByteArray("{\"a\":\0 1}", 9);
    QTest::newRow("trailing NULs") << ack + QByteArray(4, '\0');
    QTest::newRow("bytes after the text") << ack + "\r\n--";
    QTest::newRow("top-level array") << QByteArray(R"([1,-2.5e+3,true,false,null,"x",{},[]])");
    QTest::newRow("escaped quote and backslash") << QByteArray(R"({"p":"C:\\dir\"x\"","u":"\u6e29"})");
    QTest::newRow("UTF-8 text") << QByteArray("{\"name\":\"\xE6\xB8\xA9\xE5\xBA\xA6 \xE2\x84\x83\"}");
    QTest::newRow("empty object with blanks") << QByteArray("{ \n }");
    QTest::newRow("a bare number") << QByteArray("42");
    QTest::newRow("deeply nested") << QByteArray(900, '[') + QByteArray(900, ']');
}

void tst_CFrameAssembler::unusualTextsPass()
{
    QFETCH(QByteArray, payload);
    cJSON *parsed = cJSON_ParseWithLength(payload.constData(), size_t(payload.size()));
    QVERIFY2(parsed, "not a text the parser reads");
    cJSON_Delete(parsed);
    const QByteArray head = QByteArray::fromHex("a0b0c0de");
    const QList<QByteArray> noises{QByteArray(), head + QByteArray::fromHex("ffff0001" "10") + "Z",
                                   head + QByteArray::fromHex("00080003" "10") + "{abcd", head,
                                   head + QByteArray::fromHex("f0000002" "10" "efbb7b")};
    for (const bool scrambled : {false, true}) {
        const QByteArray frame = packFrame(payload, 7, scrambled);
        QVERIFY(!frame.isEmpty());
        for (const QByteArray &noise : noises) {
            const QByteArray stream = noise + frame + f2();
            for (const int step : {int(stream.size()), 1}) {
                CFrameAssembler a;
                QList<QByteArray> got;
                QByteArray f;
                for (int i = 0; i < stream.size(); i += step) {
                    a.append(stream.mid(i, step));
                    while (a.takeFrame(f))
                        got.append(f);
                }
                const QString where = QStringLiteral("%1, behind %2 bytes of noise, %3")
                                          .arg(scrambled ? "scrambled" : "plain")
                                          .arg(noise.size())
                                          .arg(step == 1 ? "byte by byte" : "in one read");
                QVERIFY2(got == (QList<QByteArray>{frame, f2()}), qPrintable(where));
                QVERIFY2(a.dropped() == noise.size(), qPrintable(where));
                QCOMPARE(a.buffered(), 0);
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_CFrameAssembler)
#include "tst_cframeassembler.moc"
