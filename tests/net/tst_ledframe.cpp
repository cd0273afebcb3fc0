/*
 * Checks that packFrame lays out a payload as the expected bytes and that readFrame and its stream
 * form, unpackFrame, get it back, also from among noise, damaged heads and cut-short frames.
 * Whole-payload scrambling is compared with encodeByte, the one-byte definition. The encoding key
 * and its fallback are settings that outlast a test: packFrame and readFrame are given no key and
 * use the one in force. So init sets the default encoding key before each row, and a test that
 * changes the fallback must restore it itself.
 */
#include "ledframe.h"

#include <QBuffer>
#include <QDataStream>
#include <QtTest>

namespace {

// What one frame must read as, filled by position: {9, true, "[1]"} is serial 9, scrambled on the
// wire, with the unscrambled payload [1].
struct Expected
{
    quint16 serial;
    bool encoded;
    QByteArray payload;
};

// Turns spaced hex digits into bytes. The spaces set off the fields: head (4 bytes), length (2),
// serial (2), flag (1), then the payload, so an empty frame takes 9 bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

Q_DECLARE_METATYPE(QList<Expected>)
Q_DECLARE_METATYPE(LedFrameStatus)
Q_DECLARE_METATYPE(LedKeyLoop)

class tst_LedFrame : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each row. A failing check leaves its test at once, so a test cannot
    // be relied on to put the key back itself.
    void init() { setEncodeKey(kLedDefaultEncodeKey); }
    void cleanupTestCase()
    {
        setFallbackKey(kLedDefaultFallbackKey);
        setEncodeKey(kLedDefaultEncodeKey);
    }

    void pack_data();
    void pack();
    void read_data();
    void read();
    void scrambleRoundTrip();
    void bulkScrambleMatchesBytewise_data();
    void bulkScrambleMatchesBytewise();
    void payloadLimits();
    void partialHeadKeptForMore();
    void bufferedStreamAcrossChunks();
    void keys_data();
    void keys();
    void storedFrameFollowsKeyInForce();
};

void tst_LedFrame::pack_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("serial");
    QTest::addColumn<bool>("encode");
    QTest::addColumn<QByteArray>("frame");

    // The length field counts the serial, the flag and the payload, but not the head or itself:
    // 0003 for an empty payload, 0005 for the two bytes of {}. Flag 10 marks a plain payload, 00 a
    // scrambled one.
    QTest::newRow("empty plain") << QByteArray() << 5 << false << hex("a0b0c0de 0003 0005 10");
    QTest::newRow("empty scrambled") << QByteArray() << 5 << true << hex("a0b0c0de 0003 0005 00");
    QTest::newRow("plain") << QByteArray("{}") << 0x1234 << false << hex("a0b0c0de 0005 1234 10 7b7d");
    // Each byte has a key digit added, and the eight digits repeat: A (0x41) at position 0 becomes
    // 0x48 and I (0x49) at position 8 becomes 0x50, both 7 more.
    QTest::newRow("scrambled, key digit 0 again at position 8")
        << QByteArray("ABCDEFGHIJ") << 0xfffe << true << hex("a0b0c0de 000d fffe 00 48454844464e4d4a504d");
    // The sum keeps its low eight bits: 0xff + 7 = 0x106 is sent as 06, and 0xfe + 3 = 0x101 as
    // 01.
    QTest::newRow("scrambled bytes wrap past 255")
        << hex("fffefdfcfbfaf9f8ff") << 1 << true << hex("a0b0c0de 000c 0001 00 060102fcfc02fffa06");
}

void tst_LedFrame::pack()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, serial);
    QFETCH(bool, encode);
    QFETCH(QByteArray, frame);

    QCOMPARE(packFrame(payload, quint16(serial), encode).toHex(), frame.toHex());

    // Both forms read it back, and a plain and a scrambled frame differ only in flag and payload.
    qsizetype pos = 0;
    LedFrame f;
    QCOMPARE(readFrame(frame.constData(), frame.size(), pos, f), LedFrameStatus::Frame);
    QCOMPARE(pos, qsizetype(frame.size()));
    QCOMPARE(f.payload, payload);
    QCOMPARE(f.serial, quint16(serial));
    QCOMPARE(f.encoded, encode);
    QCOMPARE(int(f.length), payload.size() + 3);
    const QByteArray other = packFrame(payload, quint16(serial), !encode);
    QCOMPARE(other.size(), frame.size());
    // The first 8 bytes are head, length and serial; the flag is the ninth. Scrambling keeps the
    // payload's size, so the length field agrees.
    QCOMPARE(other.left(8), frame.left(8));
}

void tst_LedFrame::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<Expected>>("frames");
    QTest::addColumn<LedFrameStatus>("last");
    QTest::addColumn<int>("lastPos");

    const QByteArray one = hex("a0b0c0de 0005 0001 10 7b7d");
    // The stray a0 looks like the start of a head. The search must begin again at the a0 right
    // after it, or the real head is missed.
    QTest::newRow("resync on noise before the head")
        << hex("11 a0") + one << QList<Expected>{{1, false, "{}"}} << LedFrameStatus::NoHead << one.size() + 2;
    QTest::newRow("accepted alternative head")
        << hex("a0b0c0df 0005 0002 10 7b7d") << QList<Expected>{{2, false, "{}"}} << LedFrameStatus::NoHead << 11;
    QTest::newRow("two frames back to back")
        << one + packFrame("[1]", 9, true)
        << QList<Expected>{{1, false, "{}"}, {9, true, "[1]"}} << LedFrameStatus::NoHead << 11 + 12;
    // Length 8 announces 5 payload bytes and only 2 are there. Incomplete leaves pos on the head,
    // so the frame can be read again once the rest has come.
    QTest::newRow("truncated payload")
        << hex("a0b0c0de 0008 0003 10 7b7d") << QList<Expected>{} << LedFrameStatus::Incomplete << 0;
    QTest::newRow("truncated fields")
        << hex("33 a0b0c0de 00") << QList<Expected>{} << LedFrameStatus::Incomplete << 1;
    QTest::newRow("frame, then a truncated one")
        << one + hex("a0b0c0de 0009 0003 00 01")
        << QList<Expected>{{1, false, "{}"}} << LedFrameStatus::Incomplete << 11;
    // Length 1 is less than serial and flag need, so the payload counts as empty. That frame ends
    // after 9 bytes, 7b7d is skipped as noise and the next frame takes 11: 9 + 2 + 11 = 22.
    QTest::newRow("length below 3 ends after the flag")
        << hex("a0b0c0de 0001 0004 10 7b7d") + hex("a0b0c0de 0005 0005 10 7b7d")
        << QList<Expected>{{4, false, ""}, {5, false, "{}"}} << LedFrameStatus::NoHead << 22;
    QTest::newRow("flag 0x30 counts as plain")
        << hex("a0b0c0de 0005 0006 30 7b7d") << QList<Expected>{{6, false, "{}"}} << LedFrameStatus::NoHead << 11;
    // Unscrambled, 0x82 - 7 = 0x7b and 0x80 - 3 = 0x7d, the text {}.
    QTest::newRow("flag 0x01 counts as scrambled")
        << hex("a0b0c0de 0005 0007 01 8280") << QList<Expected>{{7, true, "{}"}} << LedFrameStatus::NoHead << 11;
    QTest::newRow("damaged head is skipped")
        << hex("a0b0c0 00 0005 0001 10 7b7d") + one << QList<Expected>{{1, false, "{}"}} << LedFrameStatus::NoHead << 22;
    QTest::newRow("noise only") << hex("00 11 22 de") << QList<Expected>{} << LedFrameStatus::NoHead << 4;
    QTest::newRow("nothing") << QByteArray() << QList<Expected>{} << LedFrameStatus::NoHead << 0;
}

void tst_LedFrame::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<Expected>, frames);
    QFETCH(LedFrameStatus, last);
    QFETCH(int, lastPos);

    // The pure reader.
    qsizetype pos = 0;
    for (const Expected &e : frames) {
        LedFrame f;
        QCOMPARE(readFrame(bytes.constData(), bytes.size(), pos, f), LedFrameStatus::Frame);
        QCOMPARE(f.serial, e.serial);
        QCOMPARE(f.encoded, e.encoded);
        QCOMPARE(f.payload, e.payload);
    }
    LedFrame f;
    QCOMPARE(readFrame(bytes.constData(), bytes.size(), pos, f), last);
    QCOMPARE(pos, qsizetype(lastPos));

    // The stream form gives the same frames, then false; a cut-short frame is not returned.
    QDataStream in(bytes);
    for (const Expected &e : frames) {
        // The outputs start with wrong values, so one that unpackFrame does not set is noticed.
        QByteArray payload("stale");
        qint16 serial = -1;
        bool encoded = !e.encoded;
        QVERIFY(unpackFrame(payload, in, serial, encoded));
        QCOMPARE(quint16(serial), e.serial);
        QCOMPARE(encoded, e.encoded);
        QCOMPARE(payload, e.payload);
    }
    QByteArray payload;
    quint16 serial = 0;
    bool encoded = false;
    QVERIFY(!unpackFrame(payload, in, serial, encoded));
    // Where readFrame leaves pos on a cut-short frame, the stream has been read to its end, so the
    // rest cannot simply be awaited there.
    QVERIFY(in.atEnd());
}

void tst_LedFrame::scrambleRoundTrip()
{
    // Sixteen positions run through the eight key digits twice, so the step from the last digit
    // back to the first is covered too.
    for (int pos = 0; pos < 16; ++pos) {
        for (int b = 0; b < 256; ++b)
            QCOMPARE(int(decodeByte(encodeByte(quint8(b), pos), pos)), b);
    }
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QByteArray frame = packFrame(all, 3, true);
    qsizetype pos = 0;
    LedFrame f;
    QCOMPARE(readFrame(frame.constData(), frame.size(), pos, f), LedFrameStatus::Frame);
    QCOMPARE(f.payload, all);
}

// The whole-payload scrambling gives the bytes of the one-byte definition at every length and
// position (vector body, leftover bytes), both ways, with a key other than the default too, in each
// of the loops the processor may be given, from an aligned and an unaligned place of the bytes.
void tst_LedFrame::bulkScrambleMatchesBytewise_data()
{
    QTest::addColumn<LedKeyLoop>("loop");
    QTest::newRow("chosen for this processor") << LedKeyLoop::Auto;
    QTest::newRow("16-byte vectors") << LedKeyLoop::Portable;
    QTest::newRow("32-byte vectors (AVX2)") << LedKeyLoop::Avx2;
}

void tst_LedFrame::bulkScrambleMatchesBytewise()
{
    QFETCH(LedKeyLoop, loop);
    // A loop this processor cannot run is replaced by the one it can: the bytes stay the same.
    if (!ledKeyLoopAvailable(loop))
        qInfo("this processor cannot run the loop: its stand-in is checked");
    for (const char *key : {kLedDefaultEncodeKey, "90817263"}) {
        QVERIFY(setEncodeKey(key));
        QList<int> lengths;
        // Up to 150 bytes give both vector widths several full blocks (four of 32 bytes make 128)
        // and each possible number of leftover bytes.
        for (int n = 0; n <= 150; ++n)
            lengths << n;
        lengths << 4095 << 4096 << LedFrame::MaxPayload;
        for (int n : lengths) {
            QByteArray plain(n, Qt::Uninitialized);
            // 131 is odd, so 256 neighbouring bytes hold 256 different values, and n shifts the
            // pattern from one length to the next.
            for (int i = 0; i < n; ++i)
                plain[i] = char((i * 131 + n) & 0xff);
            QByteArray expected = plain;
            for (int i = 0; i < n; ++i)
                expected[i] = char(encodeByte(quint8(plain[i]), i));
            const QByteArray frame = packFrame(plain, 9, true, loop);
            QCOMPARE(frame.mid(LedFrame::HeaderSize), expected);
            // A frame scrambled byte by byte reads back as the plain payload.
            QByteArray wire = frame.left(LedFrame::HeaderSize) + expected;
            qsizetype pos = 0;
            LedFrame f;
            QCOMPARE(readFrame(wire.constData(), wire.size(), pos, f, loop), LedFrameStatus::Frame);
            QCOMPARE(f.payload, plain);
            // The frame three bytes into a buffer: nothing depends on where the bytes lie.
            const QByteArray shifted = QByteArray(3, char(0x11)) + wire;
            // pos starts on the head, past the 3 added bytes, which move the payload from offset 9
            // to offset 12 of its buffer.
            pos = 3;
            QCOMPARE(readFrame(shifted.constData(), shifted.size(), pos, f, loop), LedFrameStatus::Frame);
            QCOMPARE(f.payload, plain);
        }
    }
}

void tst_LedFrame::payloadLimits()
{
    const QByteArray largest(LedFrame::MaxPayload, 'x');
    const QByteArray frame = packFrame(largest, 1, true);
    QCOMPARE(frame.size(), LedFrame::HeaderSize + LedFrame::MaxPayload);
    // The largest value of the two-byte field: 65532 payload bytes + 3 = 65535. One byte more
    // would make 65536, which wraps to 0.
    QCOMPARE(frame.mid(4, 2).toHex(), QByteArray("ffff"));
    qsizetype pos = 0;
    LedFrame f;
    QCOMPARE(readFrame(frame.constData(), frame.size(), pos, f), LedFrameStatus::Frame);
    QCOMPARE(f.payload, largest);

    // One byte more cannot be framed: the length field would wrap and describe another frame.
    QVERIFY(packFrame(QByteArray(LedFrame::MaxPayload + 1, 'x'), 1, true).isEmpty());
}

void tst_LedFrame::partialHeadKeptForMore()
{
    // A reader that collects a stream keeps the bytes from pos on and appends what comes next.
    const QByteArray frame = packFrame("{\"ack\":{}}", 42, true);
    for (int cut = 1; cut < frame.size(); ++cut) {
        QByteArray buffer = QByteArray("\x01\x02", 2) + frame.left(cut);
        qsizetype pos = 0;
        LedFrame f;
        const LedFrameStatus s = readFrame(buffer.constData(), buffer.size(), pos, f);
        QVERIFY2(s != LedFrameStatus::Frame, qPrintable(QString::number(cut)));
        // Only the bytes before pos may go. Were pos put past a partial head, such as the single
        // a0 of cut 1, the joined buffer would hold no whole head and the frame would be lost.
        buffer.remove(0, int(pos));
        buffer += frame.mid(cut);
        pos = 0;
        QCOMPARE(readFrame(buffer.constData(), buffer.size(), pos, f), LedFrameStatus::Frame);
        QCOMPARE(f.serial, quint16(42));
        QCOMPARE(f.payload, QByteArray("{\"ack\":{}}"));
    }
}

void tst_LedFrame::bufferedStreamAcrossChunks()
{
    // The stream form searches the head in chunks; a head straddling two of them is still found.
    QByteArray bytes(4094, '\x11');
    bytes += packFrame("{}", 7, false);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    QByteArray payload;
    quint16 serial = 0;
    bool encoded = true;
    QVERIFY(unpackFrame(payload, in, serial, encoded));
    QCOMPARE(serial, quint16(7));
    QCOMPARE(payload, QByteArray("{}"));
    QVERIFY(!encoded);
}

void tst_LedFrame::keys_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("inForce");

    QTest::newRow("eight digits") << QByteArray("12345678") << true << QByteArray("12345678");
    QTest::newRow("longer text, first eight") << QByteArray("876543210") << true << QByteArray("87654321");
    QTest::newRow("letter at the fifth place") << QByteArray("1234a678") << false << QByteArray(kLedDefaultFallbackKey);
    QTest::newRow("too short") << QByteArray("1234") << false << QByteArray(kLedDefaultFallbackKey);
    QTest::newRow("null") << QByteArray() << false << QByteArray(kLedDefaultFallbackKey);
}

void tst_LedFrame::keys()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, inForce);

    // No row uses this key, so a refused key that left the old one in force, instead of the
    // fallback, would be noticed.
    setEncodeKey("99999999");
    // constData() of a null QByteArray points to an empty string, so the null row has to pass
    // nullptr explicitly.
    QCOMPARE(setEncodeKey(key.isNull() ? nullptr : key.constData()), accepted);
    QCOMPARE(encodeKey(), inForce);

    // The fallback is itself a setting: only eight digits replace it.
    QVERIFY(!setFallbackKey("12ab5678"));
    QCOMPARE(fallbackKey(), QByteArray(kLedDefaultFallbackKey));
    QVERIFY(setFallbackKey("11111111"));
    setEncodeKey("x");
    QCOMPARE(encodeKey(), QByteArray("11111111"));
    // init does not restore the fallback, and the next row compares with the default one.
    setFallbackKey(kLedDefaultFallbackKey);
}

void tst_LedFrame::storedFrameFollowsKeyInForce()
{
    // Stored frames (command files, remembered users) are read with the key in force.
    const QByteArray stored = packFrame("{\"index\":0}", 0, true);
    // A frame does not tell which key it was made with: under another key readFrame still returns
    // Frame, only with a different payload, so the status cannot reveal a wrong key.
    QVERIFY(setEncodeKey("00000000"));
    qsizetype pos = 0;
    LedFrame f;
    QCOMPARE(readFrame(stored.constData(), stored.size(), pos, f), LedFrameStatus::Frame);
    QVERIFY(f.payload != QByteArray("{\"index\":0}"));
    QVERIFY(setEncodeKey(kLedDefaultEncodeKey));
    pos = 0;
    QCOMPARE(readFrame(stored.constData(), stored.size(), pos, f), LedFrameStatus::Frame);
    QCOMPARE(f.payload, QByteArray("{\"index\":0}"));
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_LedFrame)
#include "tst_ledframe.moc"
