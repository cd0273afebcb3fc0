/*
 * Packs JSON into frames, hands them to CLedDataDeal and checks the signals it emits and the
 * records it changes in gDeviceMap and gDefaultDevice. An "ack" section is a reply and ends in
 * updateRes_dealRev; a "cmd" section is a message from a sign and ends in ackBack, with progress
 * or heartbeat signals as needed. Outside server mode a record is found by the sender's address,
 * in server mode by the id in the envelope. Port 0 marks the replay of stored parameters, which is
 * not acknowledged. A closing test holds the datagram reader to the results of the stream reader.
 */
#include <QtTest>

#include <functional>

#include "cdmcenter.h"
#include "cled_device.h"
#include "cleddatadeal.h"
#include "ledframe.h"

// The receive side fed with frames directly: reply codes, device messages, hostile arrays, the
// server envelope and the replay of a stored parameter stream on port 0.
class tst_CLedDataDeal : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each data row, not just around each test function,
    // so no row sees the records of another.
    void init();
    void cleanup();
    void ackCodes_data();
    void ackCodes();
    void twoFramesInOneDatagram();
    void devinfoCreatesAndUpdates_data();
    void devinfoCreatesAndUpdates();
    void onlineList();
    void deviceMessages_data();
    void deviceMessages();
    void parameterReplies_data();
    void parameterReplies();
    void wifiApnAndHeartReplies();
    void serverEnvelope();
    void replayOnPortZero();
    void randomRepliesKeepRecordsSound();
    void datagramReadLikeStream_data();
    void datagramReadLikeStream();

private:
    // Wraps one payload in a frame and delivers it as a datagram. The defaults are an encoded
    // frame from the local host; the port matters, since 0 means replay.
    void feed(const QByteArray &payload, quint16 serial, quint16 port, bool encode = true,
              const QHostAddress &from = QHostAddress(QStringLiteral("127.0.0.1")));
    // Adds a record under its id and returns it, so that a test can watch it change. The address
    // is what links later frames to it.
    CLED_device *addDevice(const QByteArray &id, const QString &addr);
    CDMCenter *m_center = nullptr;
    // Belongs to m_center and is valid only between init() and cleanup(); it must not be deleted
    // here.
    CLedDataDeal *m_deal = nullptr;
};

// Signal spies keep arguments as QVariant, and reading one back with value<QHostAddress>() needs
// this declaration.
Q_DECLARE_METATYPE(QHostAddress)

void tst_CLedDataDeal::init()
{
    // Registered by name before a spy is made; a spy cannot record an argument whose type is
    // unknown to the meta-object system.
    qRegisterMetaType<QHostAddress>("QHostAddress");
    m_center = new CDMCenter;
    m_deal = m_center->p_dataDeal;
    // gDefaultDevice is global and outlives the center, and replayed frames write to it. It is set
    // back to a new record's values; the two timetables are byte arrays and are assigned on their
    // own.
    CLED_device fresh;
    gDefaultDevice.param.copyPlainData(fresh.param);
    gDefaultDevice.param.baBright = fresh.param.baBright;
    gDefaultDevice.param.baPower = fresh.param.baPower;
}

void tst_CLedDataDeal::cleanup()
{
    // The next init() builds a new center. ackCodes() relies on gDeviceMap being empty at that
    // point.
    delete m_center;
    m_center = nullptr;
}

void tst_CLedDataDeal::feed(const QByteArray &payload, quint16 serial, quint16 port, bool encode,
                            const QHostAddress &from)
{
    // A local copy that can be modified, because the slot takes a pointer to the byte array.
    QByteArray bytes = packFrame(payload, serial, encode);
    m_deal->dealData(&bytes, from, port);
}

CLED_device *tst_CLedDataDeal::addDevice(const QByteArray &id, const QString &addr)
{
    // The map stores this very pointer, so the tests see updates through it without looking the
    // record up again.
    auto *d = new CLED_device;
    d->baId = id;
    d->addr = QHostAddress(addr);
    gDeviceMap->insert(id, d);
    return d;
}

void tst_CLedDataDeal::ackCodes_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("code");
    QTest::newRow("ok") << QByteArray(R"({"ack":{"cmd":"ok"}})") << 0;
    // The top bit of the 16-bit code stands apart from the error numbers, so it can be combined
    // with them.
    QTest::newRow("exec is still running") << QByteArray(R"({"ack":{"cmd":"exec"}})") << 0x8000;
    QTest::newRow("error") << QByteArray(R"({"ack":{"cmd":"error"}})") << 1;
    QTest::newRow("a number") << QByteArray(R"({"ack":{"cmd":"7"}})") << 7;
    // The code is 16 bits wide and the number wraps: 70000 - 65536 = 4464.
    QTest::newRow("a number past 16 bits") << QByteArray(R"({"ack":{"cmd":"70000"}})") << 4464;
    // Text that is neither a known word nor a number gives 128; "ok" is matched as a whole, not as
    // a beginning.
    QTest::newRow("other letters") << QByteArray(R"({"ack":{"cmd":"okay"}})") << 128;
    QTest::newRow("empty ack") << QByteArray(R"({"ack":{}})") << 0;
    // A plinfo that is read without trouble adds nothing to the code and does not clear the error
    // either.
    QTest::newRow("error with a four-value plinfo")
        << QByteArray(R"({"ack":{"cmd":"error","plinfo":[64,32,1,0]}})") << 1;
    // A devinfo needs version, name and id; with two fields the reply counts as an error although
    // its cmd says "ok".
    QTest::newRow("devinfo of two fields") << QByteArray(R"({"ack":{"cmd":"ok","devinfo":"V1,Hall"}})") << 1;
    // 0x8000 from "exec" and 1 from the one-field devinfo give 0x8001, so neither hides the other.
    QTest::newRow("codes are ORed") << QByteArray(R"({"ack":{"cmd":"exec","devinfo":"x"}})") << 0x8001;
    QTest::newRow("unknown member") << QByteArray(R"({"ack":{"foo":[1,2]}})") << 0;
}

void tst_CLedDataDeal::ackCodes()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, code);
    QSignalSpy res(m_deal, &CLedDataDeal::updateRes_dealRev);
    QSignalSpy acks(m_deal, &CLedDataDeal::ackBack);
    feed(payload, 321, 44444);
    // One result for one reply, even where several members contribute to the code.
    QCOMPARE(res.count(), 1);
    QCOMPARE(res[0][0].value<ushort>(), ushort(code));
    QCOMPARE(res[0][1].value<ushort>(), ushort(321));
    // A reply is not acknowledged in turn; only messages of a sign are.
    QCOMPARE(acks.count(), 0);
    // The devinfo rows among these are too short to create a record.
    QCOMPARE(gDeviceMap->size(), 0);
}

void tst_CLedDataDeal::twoFramesInOneDatagram()
{
    QSignalSpy res(m_deal, &CLedDataDeal::updateRes_dealRev);
    // An encoded frame, loose bytes, a well-formed frame whose payload is no JSON, and a frame
    // sent unencoded. Encoding is recognised frame by frame, not once for the datagram.
    QByteArray bytes = packFrame(R"({"ack":{"cmd":"error"}})", 1, true) + QByteArray("noise")
                       + packFrame("not json", 2, true) + packFrame(R"({"ack":{"cmd":"ok"}})", 3, false);
    m_deal->dealData(&bytes, QHostAddress::LocalHost, 44444);
    // Serial 2 gives no result, but the reader goes on behind it and still finds serial 3.
    QCOMPARE(res.count(), 2);
    QCOMPARE(res[0][1].value<ushort>(), ushort(1));
    QCOMPARE(res[0][0].value<ushort>(), ushort(1));
    QCOMPARE(res[1][1].value<ushort>(), ushort(3));
}

void tst_CLedDataDeal::devinfoCreatesAndUpdates_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("netType");
    // The port alone decides the net type of the record; the payload is the same in both rows.
    QTest::newRow("from the second port: a server device") << 8090 << QByteArray("SERVER,");
    QTest::newRow("from the command port: a LAN device") << 44444 << QByteArray("LOCAL,");
}

void tst_CLedDataDeal::devinfoCreatesAndUpdates()
{
    QFETCH(int, port);
    QFETCH(QByteArray, netType);
    QSignalSpy upd(m_deal, &CLedDataDeal::updateDevice);
    // The fields are version, name and id, in this order, and the record is filed under the third.
    feed(R"({"ack":{"devinfo":"V2.0,Hall,ABC123"}})", 5, quint16(port), true, QHostAddress(QStringLiteral("127.0.0.9")));
    CLED_device *d = findDevice("ABC123");
    QVERIFY(d);
    QCOMPARE(d->baName, QByteArray("Hall"));
    QCOMPARE(d->baVersion, QByteArray("V2.0"));
    QCOMPARE(d->baNetType, netType);
    // The address comes from the sender of the datagram, as the payload holds none.
    QCOMPARE(d->addr, QHostAddress(QStringLiteral("127.0.0.9")));
    QCOMPARE(upd.count(), 1);
    QCOMPARE(upd[0][0].toString(), QStringLiteral("ABC123"));
    // A second answer updates the same record.
    feed(R"({"ack":{"devinfo":"V2.1,Hall East,ABC123"}})", 6, quint16(port), true, QHostAddress(QStringLiteral("127.0.0.8")));
    // The id is already known, so no second record appears, and the checks through the old pointer
    // show that the first was updated in place.
    QCOMPARE(gDeviceMap->size(), 1);
    QCOMPARE(d->baName, QByteArray("Hall East"));
    QCOMPARE(d->addr, QHostAddress(QStringLiteral("127.0.0.8")));
    // Two fields, or an empty id, change nothing.
    feed(R"({"ack":{"devinfo":"V3,Other"}})", 7, quint16(port));
    // Three fields are not enough when the id is empty; there would be no key to file the record
    // under.
    feed(R"({"ack":{"devinfo":"V3,Other,"}})", 8, quint16(port));
    QCOMPARE(gDeviceMap->size(), 1);
    QCOMPARE(d->baVersion, QByteArray("V2.1"));
}

void tst_CLedDataDeal::onlineList()
{
    CLED_device *a = addDevice("A", QStringLiteral("127.0.0.2"));
    CLED_device *b = addDevice("B", QStringLiteral("127.0.0.3"));
    CLED_device *c = addDevice("C", QStringLiteral("127.0.0.4"));
    QSignalSpy upd(m_deal, &CLedDataDeal::updateDevice);
    // Z has no record. It does not keep A and B from being marked, and C stays offline because it
    // is not listed.
    feed(R"({"ack":{"online":"A,B,Z"}})", 1, 44444);
    QVERIFY(a->bOnline);
    QVERIFY(b->bOnline);
    QVERIFY(!c->bOnline);
    // A list with names changes the flags without announcing it.
    QCOMPARE(upd.count(), 0);
    // An empty list is announced once, with an empty id instead of the id of one record.
    feed(R"({"ack":{"online":""}})", 2, 44444);
    QCOMPARE(upd.count(), 1);
    QCOMPARE(upd[0][0].toString(), QString());
}

void tst_CLedDataDeal::deviceMessages_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("encode");
    QTest::addColumn<int>("progress");   // -1000: no progress signal
    QTest::addColumn<bool>("heart");
    QTest::newRow("notify from a known controller") << QByteArray(R"({"cmd":{"notify":40}})") << "127.0.0.5" << true << 40 << false;
    // Without a record there is nobody to report progress for, yet the message is acknowledged.
    QTest::newRow("notify from an unknown address") << QByteArray(R"({"cmd":{"notify":40}})") << "127.0.0.6" << true << -1000 << false;
    QTest::newRow("txErr is a negative progress") << QByteArray(R"({"cmd":{"txErr":3}})") << "127.0.0.5" << true << -3 << false;
    // A failure stays a failure, whatever the number it carries.
    QTest::newRow("txErr with a negative code") << QByteArray(R"({"cmd":{"txErr":-2}})") << "127.0.0.5" << true << -2 << false;
    // Turning the sign around would give 100, the value that txOK reports for a finished transfer.
    QTest::newRow("txErr of -100 is no finished transfer") << QByteArray(R"({"cmd":{"txErr":-100}})") << "127.0.0.5" << true << -100 << false;
    // The positive counterpart of -2147483648 does not fit into 32 bits, so the size of the code
    // is limited to 2147483647 before it is made negative.
    QTest::newRow("txErr with the most negative integer") << QByteArray(R"({"cmd":{"txErr":-2147483648}})") << "127.0.0.5" << true << -2147483647 << false;
    // The number arrives as a double; it must be limited before it becomes an integer, and ends at
    // the same bound.
    QTest::newRow("txErr far below any integer") << QByteArray(R"({"cmd":{"txErr":-1e300}})") << "127.0.0.5" << true << -2147483647 << false;
    // A plain 0 would read as a transfer just begun, so a code of 0 is reported as -1. Values that
    // are no number end the same way.
    QTest::newRow("txErr with code 0") << QByteArray(R"({"cmd":{"txErr":0}})") << "127.0.0.5" << true << -1 << false;
    QTest::newRow("txErr with a text") << QByteArray(R"({"cmd":{"txErr":"disk"}})") << "127.0.0.5" << true << -1 << false;
    QTest::newRow("txErr without a value") << QByteArray(R"({"cmd":{"txErr":null}})") << "127.0.0.5" << true << -1 << false;
    // Sent unencoded, so this row also checks that the acknowledgement carries false as its
    // encoding flag.
    QTest::newRow("txOK is 100 whatever its value") << QByteArray(R"({"cmd":{"txOK":0}})") << "127.0.0.5" << false << 100 << false;
    QTest::newRow("heartbeat needs no record") << QByteArray(R"({"cmd":{"heart":"XYZ"}})") << "127.0.0.6" << true << -1000 << true;
    QTest::newRow("unknown message is still acknowledged") << QByteArray(R"({"cmd":{"reboot":1}})") << "127.0.0.5" << true << -1000 << false;
}

void tst_CLedDataDeal::deviceMessages()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, from);
    QFETCH(bool, encode);
    QFETCH(int, progress);
    QFETCH(bool, heart);
    addDevice("DEV1", QStringLiteral("127.0.0.5"));
    QSignalSpy prog(m_deal, &CLedDataDeal::updateProgress_dealCmd);
    QSignalSpy acks(m_deal, &CLedDataDeal::ackBack);
    QSignalSpy hearts(m_deal, &CLedDataDeal::revHeart);
    QSignalSpy res(m_deal, &CLedDataDeal::updateRes_dealRev);
    feed(payload, 4321, 44444, encode, QHostAddress(from));
    // -1000 stands apart from the progress values used here, which are 40, 100 or negative error
    // codes.
    if (progress == -1000) {
        QCOMPARE(prog.count(), 0);
    } else {
        QCOMPARE(prog.count(), 1);
        QCOMPARE(prog[0][0].toInt(), progress);
        // The id comes from the record found by the sender's address; the message itself names no
        // device.
        QCOMPARE(prog[0][1].toString(), QStringLiteral("DEV1"));
    }
    QCOMPARE(hearts.count(), heart ? 1 : 0);
    // The acknowledgement repeats serial, address, port and encoding of the message, which is what
    // is needed to answer the sender in its own form. The code is 0 even for a message that is not
    // understood.
    QCOMPARE(acks.count(), 1);
    QCOMPARE(acks[0][0].value<ushort>(), ushort(0));
    QCOMPARE(acks[0][1].value<ushort>(), ushort(4321));
    QCOMPARE(acks[0][2].value<QHostAddress>(), QHostAddress(from));
    QCOMPARE(acks[0][3].value<ushort>(), ushort(44444));
    QCOMPARE(acks[0][4].toBool(), encode);
    // Messages do not go through the result signal, which is kept for replies.
    QCOMPARE(res.count(), 0);
}

void tst_CLedDataDeal::parameterReplies_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("bright");   // expected tables; empty: unchanged
    QTest::addColumn<QByteArray>("power");
    QTest::addColumn<QList<int>>("rect");     // expected x2, y2, polarity data, OE; empty: unchanged
    QTest::addColumn<int>("duty");            // expected iDuty; -1: unchanged

    const QByteArray none;
    // The device sends width and height, the record keeps corners. From the origin (10, 20) that
    // gives x2 = 10 + 64 - 1 = 73 and y2 = 20 + 32 - 1 = 51. The four-value form leaves the duty
    // alone.
    QTest::newRow("plinfo of four values") << QByteArray(R"({"ack":{"plinfo":[64,32,1,0]}})") << none << none
                                           << QList<int>{73, 51, 1, 0} << -1;
    // The eighteenth value is the duty, here 77; the first four mean the same as in the short
    // form.
    QTest::newRow("plinfo of eighteen values")
        << QByteArray(R"({"ack":{"plinfo":[64,32,0,1,4,32,16,1,2,3,129,16,12,22,10,34,5,77]}})") << none << none
        << QList<int>{73, 51, 0, 1} << 77;
    QTest::newRow("plinfo of twenty values ignores the last two")
        << QByteArray(R"({"ack":{"plinfo":[64,32,0,1,4,32,16,1,2,3,129,16,12,22,10,34,5,60,99,99]}})") << none
        << none << QList<int>{73, 51, 0, 1} << 60;
    // Five values are neither the short form nor enough for the long one, and then even the usable
    // first four are not taken.
    QTest::newRow("plinfo of five values is refused") << QByteArray(R"({"ack":{"plinfo":[64,32,1,0,9]}})") << none
                                                      << none << QList<int>{} << -1;
    QTest::newRow("plinfo of three values is refused") << QByteArray(R"({"ack":{"plinfo":[64,32,1]}})") << none
                                                       << none << QList<int>{} << -1;
    // A width of 0 would put x2 at 10 + 0 - 1 = 9, left of x1.
    QTest::newRow("plinfo of width 0 is refused") << QByteArray(R"({"ack":{"plinfo":[0,32,1,0]}})") << none << none
                                                  << QList<int>{} << -1;
    QTest::newRow("plinfo that is not an array") << QByteArray(R"({"ack":{"plinfo":"64,32,1,0"}})") << none
                                                 << none << QList<int>{} << -1;
    // A count of 0 is followed by one fixed state, so two bytes are a complete table.
    QTest::newRow("pltmr fixed state") << QByteArray(R"({"ack":{"pltmr":[0,1]}})") << none
                                       << QByteArray::fromHex("0001") << QList<int>{} << -1;
    // Two points of three values after the count make 1 + 2 * 3 = 7 bytes; 18 is stored as 0x12
    // and 30 as 0x1e.
    QTest::newRow("pltmr two points") << QByteArray(R"({"ack":{"pltmr":[2,8,0,1,18,30,0]}})") << none
                                      << QByteArray::fromHex("02080001121e00") << QList<int>{} << -1;
    // Three points need 1 + 3 * 3 = 10 values and only 7 are there. The table is refused as a
    // whole, not shortened to two points.
    QTest::newRow("pltmr announcing more points than it holds")
        << QByteArray(R"({"ack":{"pltmr":[3,8,0,1,18,30,0]}})") << none << none << QList<int>{} << -1;
    QTest::newRow("pltmr with a negative count") << QByteArray(R"({"ack":{"pltmr":[-1,8,0,1]}})") << none << none
                                                 << QList<int>{} << -1;
    // The state that has to follow a count of 0 is absent.
    QTest::newRow("pltmr with a lone zero") << QByteArray(R"({"ack":{"pltmr":[0]}})") << none << none
                                            << QList<int>{} << -1;
    QTest::newRow("Bright of two entries") << QByteArray(R"({"ack":{"Bright":[2,8,0,5,18,0,2]}})")
                                           << QByteArray::fromHex("02080005120002") << none << QList<int>{} << -1;
    // Unlike pltmr, a negative count is taken here as the fixed form: it is stored as 0 and the
    // next value, 9, follows.
    QTest::newRow("Bright fixed by a negative count") << QByteArray(R"({"ack":{"Bright":[-2,9]}})")
                                                      << QByteArray::fromHex("0009") << none << QList<int>{} << -1;
    // The count matches the values, but 1 + 5 * 3 = 16 bytes exceed the 13 that a brightness
    // command can carry.
    QTest::newRow("Bright of five entries is too long")
        << QByteArray(R"({"ack":{"Bright":[5,1,0,1,2,0,2,3,0,3,4,0,4,5,0,5]}})") << none << none << QList<int>{}
        << -1;
    QTest::newRow("Bright empty") << QByteArray(R"({"ack":{"Bright":[]}})") << none << none << QList<int>{} << -1;
}

void tst_CLedDataDeal::parameterReplies()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, bright);
    QFETCH(QByteArray, power);
    QFETCH(QList<int>, rect);
    QFETCH(int, duty);
    CLED_device *d = addDevice("DEV1", QStringLiteral("127.0.0.5"));
    // A rectangle of 128 by 128 away from the origin: 137 - 10 + 1 and 147 - 20 + 1. With corners
    // at 0 a mix-up of size and position would be harder to see.
    d->param.x1 = 10;
    d->param.y1 = 20;
    d->param.x2 = 137;
    d->param.y2 = 147;
    // Snapshots taken before the reply, so that a refused one can be shown to have changed
    // nothing.
    const QByteArray beforeParams = d->paramsData();
    const QByteArray beforeBright = d->param.baBright;
    const QByteArray beforePower = d->param.baPower;
    const quint8 beforePolarity = d->param.iPolarityData;
    const quint8 beforeDuty = d->param.iDuty;
    QSignalSpy upd(m_deal, &CLedDataDeal::updateDevice);
    feed(payload, 11, 44444, true, QHostAddress(QStringLiteral("127.0.0.5")));
    // A new screen size is announced, so what shows it (the link table) follows.
    QCOMPARE(upd.count(), rect.isEmpty() ? 0 : 1);
    if (!rect.isEmpty())
        QCOMPARE(upd[0][0].toString(), QStringLiteral("DEV1"));
    // An empty column means the table must equal its snapshot, so a plinfo row also checks that
    // the timetables are untouched, and the other way round.
    QCOMPARE(d->param.baBright, bright.isEmpty() ? beforeBright : bright);
    QCOMPARE(d->param.baPower, power.isEmpty() ? beforePower : power);
    if (rect.isEmpty()) {
        QCOMPARE(d->paramsData(), beforeParams);
        QCOMPARE(d->param.iPolarityData, beforePolarity);
    } else {
        // The reply carries no position, so the upper left corner must stay where it was.
        QCOMPARE(int(d->param.x1), 10);
        QCOMPARE(int(d->param.y1), 20);
        QCOMPARE(int(d->param.x2), rect[0]);
        QCOMPARE(int(d->param.y2), rect[1]);
        QCOMPARE(int(d->param.iPolarityData), rect[2]);
        QCOMPARE(int(d->param.iPolarityOE), rect[3]);
    }
    // Checked in all rows: only the long plinfo form may change the duty.
    QCOMPARE(int(d->param.iDuty), duty < 0 ? int(beforeDuty) : duty);
}

void tst_CLedDataDeal::wifiApnAndHeartReplies()
{
    CLED_device *d = addDevice("DEV1", QStringLiteral("127.0.0.5"));
    // One reply with several members; each is stored, whichever comes first.
    feed(R"({"ack":{"cmd":"ok","apn":"WCDMA:CMNET,u,p","wifi":"1,Shop,secret","heart":90}})", 12, 44444, true,
         QHostAddress(QStringLiteral("127.0.0.5")));
    QCOMPARE(d->strApn, QStringLiteral("WCDMA:CMNET,u,p"));
    // The name is the second of the comma-separated fields.
    QCOMPARE(d->wifiName(), QStringLiteral("Shop"));
    QCOMPARE(int(d->iHeart), 90);
    // A negative interval is ignored and the 90 from before stays.
    feed(R"({"ack":{"heart":-5}})", 13, 44444, true, QHostAddress(QStringLiteral("127.0.0.5")));
    QCOMPARE(int(d->iHeart), 90);
}

void tst_CLedDataDeal::serverEnvelope()
{
    // Must precede the frames: in this mode the receiver expects the envelope and reads the reply
    // or message from its "result".
    m_center->setLinkSvr(true);
    // The record's address differs from the server's, so a match can come only from the id.
    CLED_device *d = addDevice("ABC123", QStringLiteral("10.1.1.1"));
    QSignalSpy prog(m_deal, &CLedDataDeal::updateProgress_dealCmd);
    QSignalSpy acks(m_deal, &CLedDataDeal::ackBack);
    QSignalSpy res(m_deal, &CLedDataDeal::updateRes_dealRev);
    QSignalSpy replies(m_deal, &CLedDataDeal::revReply);
    const QHostAddress server(QStringLiteral("127.0.0.1"));
    feed(R"({"deviceIds":"ABC123","result":{"cmd":{"notify":50}}})", 77, 8099, true, server);
    QCOMPARE(prog.count(), 1);
    QCOMPARE(prog[0][0].toInt(), 50);
    // In server mode progress is reported under the serial number of the frame as text, not under
    // the device id.
    QCOMPARE(prog[0][1].toString(), QStringLiteral("77"));
    QCOMPARE(acks.count(), 1);
    // The acknowledgement goes to the server that sent the frame, not to the device's own address.
    QCOMPARE(acks[0][2].value<QHostAddress>(), server);
    // The named device's record takes the reply, whatever address the server has.
    feed(R"({"deviceIds":"ABC123","result":{"ack":{"cmd":"ok","plinfo":[64,32,1,0]}}})", 78, 8099, true, server);
    // x1 of a new record is 0, so a width of 64 gives x2 = 0 + 64 - 1 = 63.
    QCOMPARE(int(d->param.x2), 63);
    QCOMPARE(res.count(), 1);
    QCOMPARE(replies[0][2].toString(), QStringLiteral("ABC123"));
    // Without "result" the payload is ignored; a bare reply too.
    feed(R"({"deviceIds":"ABC123","ack":{"cmd":"ok"}})", 79, 8099, true, server);
    feed(R"({"ack":{"cmd":"ok"}})", 80, 8099, true, server);
    // Both counts are still what they were before the last two frames: neither gave a result or an
    // acknowledgement.
    QCOMPARE(res.count(), 1);
    QCOMPARE(acks.count(), 1);
}

void tst_CLedDataDeal::replayOnPortZero()
{
    CLED_device *sel = addDevice("S1", QStringLiteral("127.0.0.5"));
    CLED_device *other = addDevice("S2", QStringLiteral("127.0.0.6"));
    // The selected record and the current one differ on purpose; replay must go by the selection.
    sel->bSelected = true;
    sel->param.x1 = 5;
    sel->param.x2 = 68;
    sel->param.baBright = QByteArray::fromHex("000c");
    const QByteArray otherBefore = other->paramsData();
    m_center->setCurDevice(other);

    // Three numbers and 509 zeros make the full 512 entries; a shorter table is refused, as the
    // first attempt below shows.
    QByteArray scan = "1,2,3";
    for (int i = 3; i < 512; ++i)
        scan += ",0";
    // Stored parameters stand under "cmd", although the same members arrive under "ack" when a
    // sign reports them.
    const QByteArray params = packFrame(R"({"cmd":{"plinfo":[64,32,0,1,4,32,16,1,2,3,129,16,12,22,10,34,5,60]}})", 1, true);
    const QByteArray notify = packFrame(R"({"cmd":{"notify":40}})", 2, true);
    QSignalSpy acks(m_deal, &CLedDataDeal::ackBack);
    QSignalSpy prog(m_deal, &CLedDataDeal::updateProgress_dealCmd);
    QSignalSpy upd(m_deal, &CLedDataDeal::updateDevice);
    // Taken before the refused attempt, which must leave both records exactly like this.
    const QByteArray defaultBefore = gDefaultDevice.paramsData();
    const QByteArray selBefore = sel->paramsData();
    // A short scan table and a frame more than a parameter file holds: refused, nothing taken.
    {
        // The frame in the middle is valid by itself, but the stream is taken as a whole or not at
        // all, so its values must not reach a record.
        const QByteArray file = packFrame(R"({"cmd":{"plscan":[1,2,3]}})", 0, true) + params + notify;
        QDataStream stream(file);
        m_center->p_outStream = &stream;
        QVERIFY(!m_center->loadParamStream());
        // The center only borrows the stream; the pointer is reset before the local object
        // disappears.
        m_center->p_outStream = nullptr;
        QCOMPARE(gDefaultDevice.paramsData(), defaultBefore);
        QCOMPARE(sel->paramsData(), selBefore);
    }
    // Replayed frames are no commands of a sign: a notification among them reports no progress.
    {
        QDataStream stream(notify);
        // Read directly with port 0 and without loadParamStream(), whose check of the stream would
        // turn this frame away before it was read.
        m_deal->dealData(&stream, QHostAddress(QHostAddress::Broadcast), 0, true);
    }
    // Exactly two frames, the scan table first and the panel values after it.
    const QByteArray file = packFrame(R"({"cmd":{"plscan":[)" + scan + "]}}", 0, true) + params;
    QDataStream stream(file);
    m_center->p_outStream = &stream;
    QVERIFY(m_center->loadParamStream());
    m_center->p_outStream = nullptr;

    // The spies have been listening since before the first attempt, so these zeros cover the
    // refused stream, the lone notification and the accepted stream.
    QCOMPARE(acks.count(), 0);
    QCOMPARE(prog.count(), 0);
    QCOMPARE(upd.count(), 0);
    QCOMPARE(gDefaultDevice.param.scanTable[0], quint16(1));
    QCOMPARE(gDefaultDevice.param.scanTable[2], quint16(3));
    QCOMPARE(gDefaultDevice.param.scanTable[3], quint16(0));
    QCOMPARE(gDefaultDevice.param.scanTable[511], quint16(0));
    // The duty from the second frame shows that both were applied, not just the scan table.
    QCOMPARE(int(gDefaultDevice.param.iDuty), 60);
    // The selected record takes the block but keeps its rectangle and its timetables.
    QCOMPARE(sel->param.scanTable[1], quint16(2));
    QCOMPARE(int(sel->param.iDuty), 60);
    QCOMPARE(int(sel->param.x1), 5);
    QCOMPARE(int(sel->param.x2), 68);
    QCOMPARE(sel->param.baBright, QByteArray::fromHex("000c"));
    // The whole gamma table is compared, because the selected record takes the block from
    // gDefaultDevice.
    QCOMPARE(memcmp(sel->param.gammaTable, gDefaultDevice.param.gammaTable, sizeof(sel->param.gammaTable)), 0);
    QCOMPARE(other->paramsData(), otherBefore);
    // Loading a stream must not change which device is current.
    QCOMPARE(m_center->p_curDevice, other);
}

// The generator has a fixed seed, so a failing round comes back in the next run, and the payload
// is printed with the failure.
void tst_CLedDataDeal::randomRepliesKeepRecordsSound()
{
    // Replies and messages with arrays of any length and any values, from known and unknown
    // senders, in both modes and in replay: the records stay within what commands can carry.
    QRandomGenerator rng(20261214);
    // The only record; half of the frames come from its address and half from one that nobody has.
    CLED_device *d = addDevice("DEV1", QStringLiteral("127.0.0.5"));
    const char *arrays[] = {"plinfo", "pltmr", "Bright", "plscan", "notify", "txErr", "heart", "apn", "wifi"};
    int brightChanged = 0, powerChanged = 0, rectChanged = 0;
    for (int round = 0; round < 1500; ++round) {
        // Values from before the round, needed only to count changes at its end.
        const QByteArray bright = d->param.baBright, power = d->param.baPower;
        const quint16 x2 = d->param.x2;
        QByteArray members;
        // One to three members. A name may be drawn twice, so duplicate keys occur as well.
        const int count = 1 + rng.bounded(3);
        for (int m = 0; m < count; ++m) {
            const char *name = arrays[rng.bounded(int(sizeof arrays / sizeof *arrays))];
            QByteArray value;
            switch (rng.bounded(4)) {
            // A bare number in a quarter of the cases, a text in another, and an array in the
            // remaining half.
            case 0:
                value = QByteArray::number(rng.bounded(-300, 300));
                break;
            case 1:
                value = "\"" + QByteArray::number(rng.bounded(100000)) + ",x\"";
                break;
            default: {
                // A quarter of the arrays may have up to 599 values, longer than any of the
                // tables; the others stay below 20, where the valid lengths of plinfo, pltmr and
                // Bright lie or begin.
                const int n = rng.bounded(4) == 0 ? rng.bounded(600) : rng.bounded(20);
                QByteArrayList values;
                for (int i = 0; i < n; ++i)
                    values << QByteArray::number(rng.bounded(-70000, 70000));
                // Every other array starts with a value from -3 to 89, a believable count or
                // width. With first values spread over the full range nearly all arrays would be
                // refused and little would be tested.
                if (n > 0 && rng.bounded(2))
                    values[0] = QByteArray::number(rng.bounded(-3, 90));
                value = '[' + values.join(',') + ']';
            }
            }
            if (!members.isEmpty())
                members += ',';
            members += '"' + QByteArray(name) + "\":" + value;
        }
        const QByteArray section = rng.bounded(2) ? "ack" : "cmd";
        QByteArray payload = "{\"" + section + "\":{" + members + "}}";
        const bool server = rng.bounded(4) == 0;
        if (server)
            payload = "{\"deviceIds\":\"DEV1\",\"result\":" + payload + '}';
        // The mode follows the envelope in each round; otherwise most frames would be dropped
        // before their arrays were looked at.
        m_center->setLinkSvr(server);
        // One frame in five goes the replay way and may write to gDefaultDevice, which is why the
        // loop below checks that record too.
        const quint16 port = rng.bounded(5) == 0 ? 0 : 44444;
        const QString from = rng.bounded(2) ? QStringLiteral("127.0.0.5") : QStringLiteral("127.0.0.7");
        feed(payload, quint16(round), port, rng.bounded(2), QHostAddress(from));
        for (CLED_device *r : {d, &gDefaultDevice}) {
            // These are the limits at which packBright() and packPltmr() still produce a command,
            // so a record within them can be sent.
            QVERIFY2(r->param.baBright.size() <= CLED_device::MaxBrightBytes, payload.constData());
            QVERIFY2(r->param.baPower.size() <= CLED_device::MaxPowerBytes, payload.constData());
            // An inverted rectangle would give a width or height of 0 or less.
            QVERIFY2(r->param.x2 >= r->param.x1 && r->param.y2 >= r->param.y1, payload.constData());
        }
        // Each comparison adds 0 or 1, so the sums count the rounds that changed something.
        brightChanged += d->param.baBright != bright;
        powerChanged += d->param.baPower != power;
        rectChanged += d->param.x2 != x2;
    }
    // No payload here contains a devinfo, so frames from the unknown address must not have created
    // a record.
    QCOMPARE(gDeviceMap->size(), 1);
    // The sound replies among them did reach the record.
    QVERIFY(brightChanged > 0);
    QVERIFY(powerChanged > 0);
    QVERIFY(rectChanged > 0);
}

namespace {

// What the receive side said about some bytes, in the order it said it.
QStringList heard(CLedDataDeal *deal, const std::function<int()> &read, int *frames)
{
    // The signals are connected directly within one thread, so each line is added while read() is
    // still running and the list keeps their order, which separate spies could not show.
    // Heartbeats and record updates are not listed.
    QStringList said;
    // The connections are kept because the lambdas refer to the local list; they have to be cut
    // before it goes out of scope.
    QList<QMetaObject::Connection> links;
    links << QObject::connect(deal, &CLedDataDeal::revReply, [&](ushort code, ushort sno, const QString &id) {
        said << QStringLiteral("reply %1 %2 %3").arg(code).arg(sno).arg(id);
    });
    links << QObject::connect(deal, &CLedDataDeal::updateRes_dealRev, [&](ushort code, ushort sno) {
        said << QStringLiteral("result %1 %2").arg(code).arg(sno);
    });
    links << QObject::connect(deal, &CLedDataDeal::ackBack,
                              [&](ushort code, ushort sno, const QHostAddress &addr, ushort port, bool encoded) {
                                  // All five arguments go into the line, so a difference in
                                  // address, port or encoding shows up as a different text.
                                  said << QStringLiteral("ack %1 %2 %3 %4 %5")
                                              .arg(code)
                                              .arg(sno)
                                              .arg(addr.toString())
                                              .arg(port)
                                              .arg(encoded);
                              });
    links << QObject::connect(deal, &CLedDataDeal::updateProgress_dealCmd, [&](int value, const QString &id) {
        said << QStringLiteral("progress %1 %2").arg(value).arg(id);
    });
    *frames = read();
    // qAsConst keeps the loop from detaching the list.
    for (const auto &link : qAsConst(links))
        QObject::disconnect(link);
    return said;
}

} // namespace

void tst_CLedDataDeal::datagramReadLikeStream_data()
{
    // Four frames with different serials, alternately encoded and plain, so a line in the result
    // can be traced to its frame.
    const QByteArray ok = packFrame(R"({"ack":{"cmd":"ok"}})", 7, true);
    const QByteArray error = packFrame(R"({"ack":{"cmd":"error"}})", 8, false);
    const QByteArray notify = packFrame(R"({"cmd":{"notify":40}})", 9, true);
    const QByteArray done = packFrame(R"({"cmd":{"txOK":1}})", 10, false);
    QByteArray altHead = ok;
    // The head differs in its fourth byte only; what follows it is the same as in ok.
    altHead[3] = char(0xDF);
    QByteArray noPayload = ok.left(LedFrame::HeaderSize);
    // Bytes 4 and 5 hold the length, high byte first: 0 * 256 + 2 = 2.
    noPayload[4] = 0;
    noPayload[5] = 2;   // a length below 3: no payload, the frame ends after its flag
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one reply") << ok;
    QTest::newRow("a reply and reports") << ok + notify + done;
    // The noise ends with the first bytes of a head, and later with two of its first byte in a
    // row, so the search must start again at the right place instead of skipping the real head.
    QTest::newRow("noise before and between") << QByteArray("xx\xA0\xB0") + error + QByteArray("\xA0\xA0") + notify;
    QTest::newRow("the other head") << altHead + done;
    // The length in the shortened frame promises two bytes more than it has, and a whole frame
    // follows; both readers must draw the line at the same point.
    QTest::newRow("a frame cut short ends the datagram") << notify + done.left(done.size() - 2) + ok;
    // QByteArray takes the literal up to its NUL, so the four head bytes follow and the rest of
    // the header is absent.
    QTest::newRow("a head cut short") << done + QByteArray("\xA0\xB0\xC0\xDE\x00");
    QTest::newRow("a length below 3") << noPayload + error;
    QTest::newRow("no frame at all") << QByteArray("plain words");
    QTest::newRow("empty") << QByteArray();
    // Frames, pieces of frames and noise strung together.
    QRandomGenerator rng(20261215);
    // Whole frames and variants of them, and also a lone first byte of a head and plain noise.
    const QByteArrayList parts{ok, error, notify, done, altHead, noPayload, QByteArray("\xA0"), QByteArray("zz")};
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes;
        // One to five pieces. A piece may be shortened by anything from nothing to its full size,
        // about one in five of them.
        const int n = 1 + rng.bounded(5);
        for (int k = 0; k < n; ++k) {
            QByteArray part = parts.at(rng.bounded(parts.size()));
            if (rng.bounded(5) == 0)
                part.chop(rng.bounded(part.size() + 1));
            bytes += part;
        }
        QTest::newRow(qPrintable(QStringLiteral("strung %1").arg(i))) << bytes;
    }
}

void tst_CLedDataDeal::datagramReadLikeStream()
{
    QFETCH(QByteArray, bytes);
    // Needed for the notify and txOK frames to report progress; without a record at this address
    // both lists would lack those lines.
    addDevice("DEV1", QStringLiteral("127.0.0.5"));
    const QHostAddress from(QStringLiteral("127.0.0.5"));
    int streamFrames = -1, datagramFrames = -1;
    // The stream reader sets the standard. Called with a nonzero port and false as its last
    // argument, it reads ordinary traffic and no replay.
    const QStringList byStream = heard(m_deal, [&] {
        QDataStream stream(bytes);
        return m_deal->dealData(&stream, from, 44444, false);
    }, &streamFrames);
    const QStringList byDatagram = heard(m_deal, [&] { return m_deal->dealDatagram(bytes, from, 44444); }, &datagramFrames);
    // Equal signals alone would not reveal a frame that one reader counts and the other skips in
    // silence.
    QCOMPARE(datagramFrames, streamFrames);
    QCOMPARE(byDatagram, byStream);
    // The slot the socket feeds takes the datagram road.
    int slotFrames = 0;
    // The slot takes a pointer to a byte array that is not const, so it gets its own copy.
    QByteArray copy = bytes;
    const QStringList bySlot = heard(m_deal, [&] {
        m_deal->dealData(&copy, from, 44444);
        // This path is compared by its signals only; the 0 merely satisfies the signature that
        // heard() expects.
        return 0;
    }, &slotFrames);
    QCOMPARE(bySlot, byStream);
}

// Frames are handed over by direct calls, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(tst_CLedDataDeal)
#include "tst_cleddatadeal.moc"
