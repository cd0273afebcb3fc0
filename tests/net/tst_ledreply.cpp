/*
 * Checks how readReply turns a JSON payload into sections of named, typed items, and how
 * ackCmdCode turns the text of an acknowledgement into a number. Each row gives a payload, the
 * mode, the expected status and the expected picture; read() parses the payload and lets summary()
 * write the LedReply as one line of text, so order, types, values and cuts are compared at once. A
 * change to summary() therefore changes what the rows must say.
 */
#include "ledreply.h"

#include <QtTest>

Q_DECLARE_METATYPE(LedReplyStatus)

namespace {

// A compact picture of what was read: per section "ack{" or "cmd{", then per item its name, a
// type letter and its value, e.g. ack{cmd:T=exec,plinfo:A4=64|32|1|0}.
QByteArray summary(const LedReply &r)
{
    QByteArray s;
    if (r.hasDeviceIds)
        s += "dev=" + r.deviceIds + " ";
    for (const LedReplySection &sec : r.sections) {
        s += sec.kind == LedReplySection::Ack ? "ack{" : "cmd{";
        QList<QByteArray> items;
        for (const LedReplyItem &i : sec.items) {
            QByteArray v = i.name + ":";
            switch (i.type) {
            case LedReplyItem::Text:
                v += "T=" + i.text;
                break;
            case LedReplyItem::Number:
                v += "N=" + QByteArray::number(i.intValue);
                break;
            case LedReplyItem::True:
                v += "B=" + QByteArray::number(i.intValue);
                break;
            case LedReplyItem::Array: {
                QList<QByteArray> vals;
                for (int x : i.values)
                    vals << QByteArray::number(x);
                // arraySize is the number of elements in the payload, values only those the limit
                // let through: five elements with room for three give A5=1|2|3.
                v += "A" + QByteArray::number(i.arraySize) + "=" + vals.join('|');
                break;
            }
            case LedReplyItem::Object:
                v += "O";
                break;
            default:
                v += "?";
                break;
            }
            items << v;
        }
        // Dots inside the braces mean that members of this section were left out; dots after the
        // braces mean that the reply itself was cut.
        s += items.join(',') + (sec.truncated ? ",..." : "") + "}";
    }
    if (r.truncated)
        s += "...";
    return s;
}

} // namespace

class tst_LedReply : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void limits();
    void ackCodes_data();
    void ackCodes();
};

void tst_LedReply::read_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("server");
    QTest::addColumn<LedReplyStatus>("status");
    QTest::addColumn<QByteArray>("read");

    QTest::newRow("ack with code and parameters")
        << QByteArray(R"({"ack":{"cmd":"error","plinfo":[64,32,1,0]}})") << false << LedReplyStatus::Ok
        << QByteArray("ack{cmd:T=error,plinfo:A4=64|32|1|0}");
    // Only ack and cmd become sections, so x is passed over, and they keep the payload's order.
    // The number 40.9 loses its fraction.
    QTest::newRow("device message and ack in one payload, in order")
        << QByteArray(R"({"cmd":{"notify":40.9,"txOK":true},"x":{"a":1},"ack":{}})") << false << LedReplyStatus::Ok
        << QByteArray("cmd{notify:N=40,txOK:B=1}ack{}");
    QTest::newRow("devinfo and online texts")
        << QByteArray(R"({"ack":{"devinfo":"V2.0,大厅,ABC123","online":""}})") << false << LedReplyStatus::Ok
        << QByteArray("ack{devinfo:T=V2.0,大厅,ABC123,online:T=}");
    // The inner [2] is one element, hence A6. 1e20 and -1e20 stop at the ends of a 32-bit int.
    QTest::newRow("array elements that are not numbers count 0; big numbers saturate")
        << QByteArray(R"({"ack":{"pltmr":[0,"1",null,1e20,-1e20,[2]]}})") << false << LedReplyStatus::Ok
        << QByteArray("ack{pltmr:A6=0|0|0|2147483647|-2147483648|0}");
    QTest::newRow("server envelope")
        << QByteArray(R"({"deviceIds":"ABC123","result":{"cmd":{"notify":50}}})") << true << LedReplyStatus::Ok
        << QByteArray("dev=ABC123 cmd{notify:N=50}");
    // In server mode an ack beside deviceIds is not read. The id is still reported, followed by
    // the blank that summary() adds.
    QTest::newRow("server envelope without result")
        << QByteArray(R"({"deviceIds":"ABC123","ack":{"cmd":"ok"}})") << true << LedReplyStatus::NoResult
        << QByteArray("dev=ABC123 ");
    // Ok with nothing read: the root holds neither ack nor cmd, and deviceIds is not reported
    // outside server mode.
    QTest::newRow("envelope outside server mode is read from the root")
        << QByteArray(R"({"deviceIds":"A","result":{"ack":{}}})") << false << LedReplyStatus::Ok << QByteArray();
    QTest::newRow("not JSON") << QByteArray("{\"ack\":{") << false << LedReplyStatus::NotJson << QByteArray();
    QTest::newRow("zeros of a cut frame") << QByteArray(5, '\0') << false << LedReplyStatus::NotJson << QByteArray();
    QTest::newRow("not an object") << QByteArray("[1,2]") << false << LedReplyStatus::NotObject << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << LedReplyStatus::Empty << QByteArray();
}

void tst_LedReply::read()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, server);
    QFETCH(LedReplyStatus, status);
    QFETCH(QByteArray, read);

    LedReply r;
    QCOMPARE(readReply(payload.constData(), payload.size(), server, r), status);
    // The rows with a failed read expect an empty picture, so r must not be left half filled.
    QCOMPARE(QString::fromUtf8(summary(r)), QString::fromUtf8(read));
}

void tst_LedReply::limits()
{
    LedReplyLimits limits;
    limits.maxArrayValues = 3;
    limits.maxMembers = 2;
    limits.maxSections = 1;
    const QByteArray p(R"({"ack":{"a":1,"b":[1,2,3,4,5],"c":3},"cmd":{}})");
    LedReply r;
    QCOMPARE(readReply(p.constData(), p.size(), false, r, limits), LedReplyStatus::Ok);
    // Passing these limits shortens the result and marks it, but the status stays Ok: b keeps 3 of
    // its 5 values, c is the third member and cmd the second section.
    QCOMPARE(summary(r), QByteArray("ack{a:N=1,b:A5=1|2|3,...}..."));

    // The reader stops at the size it is given: the rest of the buffer is never looked at.
    const QByteArray two(R"({"ack":{"cmd":"ok"}}garbage)");
    // 20 is the length of the object alone, up to its last closing brace.
    QCOMPARE(readReply(two.constData(), 20, false, r), LedReplyStatus::Ok);
    QCOMPARE(summary(r), QByteArray("ack{cmd:T=ok}"));
    limits.maxBytes = 10;
    // maxBytes works differently: 20 bytes against a limit of 10 are refused, not shortened.
    QCOMPARE(readReply(two.constData(), 20, false, r, limits), LedReplyStatus::TooLarge);
}

void tst_LedReply::ackCodes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("ok") << QByteArray("ok") << 0;
    QTest::newRow("exec: still running") << QByteArray("exec") << 0x8000;
    QTest::newRow("error") << QByteArray("error") << 1;
    QTest::newRow("a number") << QByteArray("7") << 7;
    // 65543 = 65536 + 7, so 7 is left; in the next row -1 in 16 bits is 0xffff.
    QTest::newRow("a number past 16 bits keeps its low bits") << QByteArray("65543") << 7;
    QTest::newRow("a negative number") << QByteArray("-1") << 0xffff;
    // 128 is the code for text that is neither a known word nor a number. The words must match in
    // case, as the next row shows.
    QTest::newRow("other letters") << QByteArray("fail") << 128;
    QTest::newRow("upper-case word") << QByteArray("OK") << 128;
    QTest::newRow("empty") << QByteArray() << 128;
    QTest::newRow("sign alone") << QByteArray("-") << 128;
}

void tst_LedReply::ackCodes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, code);
    QCOMPARE(int(ackCmdCode(text)), code);
}

QTEST_GUILESS_MAIN(tst_LedReply)
#include "tst_ledreply.moc"
