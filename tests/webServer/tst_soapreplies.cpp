// Readers of the management service's answers: result texts, the login answer, conditions, tree
// nodes (and the device records they make), child lists, and the record maps.
#include <QUrl>
#include <QtTest>

#include <cjson/cJSON.h>

#include "cdmcenter.h"
#include "cled_device.h"
#include "csoaptrans.h"
#include "ctaskinfo.h"

namespace {
// Walks the sibling chain from the first child, so the names come back in stored order and a name
// held twice is listed twice; nodes() relies on both. A null object gives an empty list.
QStringList memberNames(const cJSON *o)
{
    QStringList out;
    for (const cJSON *c = o ? o->child : nullptr; c; c = c->next)
        out << QString::fromUtf8(c->string);
    return out;
}

// Builds a JSON list of n records with ids 0 to n-1, the first bad of them without a groupName.
// For example, records(2, 1) gives [{"id":0},{"id":1,"groupName":"g1"}], and records(0, 0) gives
// [].
QByteArray records(int n, int bad)
{
    QByteArray out = "[";
    for (int i = 0; i < n; ++i) {
        // The comma goes before every record but the first, since JSON allows none after the last.
        if (i)
            out += ',';
        if (i < bad)
            out += "{\"id\":" + QByteArray::number(i) + "}";
        else
            out += "{\"id\":" + QByteArray::number(i) + ",\"groupName\":\"g" + QByteArray::number(i) + "\"}";
    }
    return out + "]";
}
} // namespace

// Feeds literal service answers to the static readers of CSoapTrans and to parseData_login, which
// needs an object because it also sets the session. Most tests pair a _data() table with a
// function that Qt Test runs once per row, and the rows pin refused input as closely as accepted
// input. Reading a node of kind 5 also writes a device record into the global gDeviceMap, so those
// tests depend on the setup and cleanup here. JSON trees and the records put into maps are freed
// by the test that asked for them.
class TestSoapReplies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once before the first test. The device map is a global pointer, so it is created
        // only when nothing has set it yet.
        if (!gDeviceMap)
            gDeviceMap = new QMap<QByteArray, CLED_device *>;
    }
    // Runs after every test function and after every data row. The rows of deviceSizes() all use
    // the id D1: without this, "zero" would find the 65535 edges left by "the largest" instead of
    // the 127 of a new record.
    void cleanup() { clearDeviceList(); }

    void resultText_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("soap error") << "soap:Server fault" << "errLink!";
        QTest::newRow("success") << "1" << "succ!";
        QTest::newRow("failure") << "-1" << "fail!";
        // -2 keeps its number, although its neighbour -1 is turned into a text.
        QTest::newRow("time-out stays") << "-2" << "-2";
        QTest::newRow("9005") << "9005" << "文件没有找到!";
        // Two codes share one text, so the code can't be told from the text afterwards.
        QTest::newRow("9008 same text") << "9008" << "文件没有找到!";
        QTest::newRow("9012") << "9012" << "session 过期!";
        QTest::newRow("other number") << "42" << "42";
        QTest::newRow("data") << "[{\"id\":1}]" << "[{\"id\":1}]";
    }
    // resultText() rewrites its argument in place, so the fetched input is itself compared with
    // the expected text.
    void resultText()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        CSoapTrans::resultText(in);
        QCOMPARE(in, out);
    }

    // The result and the session are separate columns because 0 alone doesn't prove a login: the
    // bare "0" row returns 0 and opens no session. The columns after them hold what the out
    // parameters must contain, also when the answer is refused.
    void login_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("session");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("full");
        // Two servers are listed to show that the first one is used. The unit id is a number here
        // and comes out as the text "12"; groupType 0 gives the full right, while the 2 in the
        // next row does not.
        const QByteArray full = R"({"uuid":"S1","userId":"7","unit":{"id":12},"servers":[{"ip":"10.0.0.9","pPort":8099},{"ip":"x","pPort":1}],"jurisdiction":{"groupType":0}})";
        QTest::newRow("complete") << full << 0 << true << "S1" << "10.0.0.9" << 8099 << "12" << true;
        QTest::newRow("names in any case")
            << QByteArray(R"({"UUID":"S1","USERID":"7","Unit":{"ID":12},"Servers":{"IP":"10.0.0.9","PPORT":8099},"Jurisdiction":{"GroupType":2}})")
            << 0 << true << "S1" << "10.0.0.9" << 8099 << "12" << false;
        QTest::newRow("servers as an object")
            << QByteArray(R"({"uuid":"S1","userId":"7","unit":{"id":12},"servers":{"ip":"10.0.0.9","pPort":8099},"jurisdiction":{"groupType":0}})")
            << 0 << true << "S1" << "10.0.0.9" << 8099 << "12" << true;
        // Values are stored as they are read, so a refused answer can leave the uuid, address and
        // unit filled in. A caller must go by the result and bLogin, not by whether these are
        // empty.
        QTest::newRow("no jurisdiction: 2, values kept, no session")
            << QByteArray(R"({"uuid":"S1","userId":"7","unit":{"id":12},"servers":[{"ip":"10.0.0.9","pPort":8099}]})")
            << 2 << false << "S1" << "10.0.0.9" << 8099 << "12" << false;
        QTest::newRow("empty servers") << QByteArray(R"({"uuid":"S1","userId":"7","unit":{"id":12},"servers":[]})")
                                       << 2 << false << "S1" << "" << 0 << "12" << false;
        // The device server's port as the service may hold it: only 1 to 65535 names one.
        const auto withPort = [](const char *port) {
            // The port is pasted in as raw JSON, so a row can also pass a quoted text or a
            // fraction.
            return QByteArray(R"({"uuid":"S1","userId":"7","unit":{"id":12},"servers":[{"ip":"10.0.0.9","pPort":)") + port
                + R"(}],"jurisdiction":{"groupType":0}})";
        };
        QTest::newRow("port 65535") << withPort("65535") << 0 << true << "S1" << "10.0.0.9" << 65535 << "12" << true;
        // 73635 is 65536 + 8099, so cutting it to 16 bits would give the believable port 8099. The
        // row expects 0 and no session instead.
        QTest::newRow("port past 16 bits") << withPort("73635") << 2 << false << "S1" << "10.0.0.9" << 0 << "12" << false;
        QTest::newRow("port 0") << withPort("0") << 2 << false << "S1" << "10.0.0.9" << 0 << "12" << false;
        // -57437 + 65536 is 8099 too, so this catches a negative number wrapping into a valid
        // port.
        QTest::newRow("negative port") << withPort("-57437") << 2 << false << "S1" << "10.0.0.9" << 0 << "12" << false;
        QTest::newRow("port as a text") << withPort(R"("8099")") << 2 << false << "S1" << "10.0.0.9" << 0 << "12" << false;
        QTest::newRow("port with a fraction") << withPort("0.5") << 2 << false << "S1" << "10.0.0.9" << 0 << "12" << false;
        // A positive code is returned as it stands, while the two rows after it turn -2 into 2 and
        // -1 into 1. Text that can't be parsed gives -1, which therefore differs from the
        // service's own "-1".
        QTest::newRow("9005") << QByteArray("9005") << 9005 << false << "" << "" << 0 << "" << false;
        QTest::newRow("time-out") << QByteArray("-2") << 2 << false << "" << "" << 0 << "" << false;
        QTest::newRow("fault") << QByteArray("-1") << 1 << false << "" << "" << 0 << "" << false;
        QTest::newRow("bare 0 opens nothing") << QByteArray("0") << 0 << false << "" << "" << 0 << "" << false;
        QTest::newRow("not JSON") << QByteArray("oops") << -1 << false << "" << "" << 0 << "" << false;
    }
    void login()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, result);
        QFETCH(bool, session);
        // A new client for each row, so that no session or uuid from an earlier row can satisfy
        // the checks.
        CSoapTrans soap;
        QString ip, userId, unitId;
        // Preset to the values that the rows expect when an answer carries none.
        quint16 port = 0;
        bool fullRight = false;
        QCOMPARE(soap.parseData_login(answer.constData(), ip, port, userId, unitId, fullRight), result);
        QCOMPARE(soap.bLogin, session);
        QTEST(soap.strUuid, "uuid");
        QTEST(ip, "ip");
        // QTEST reads the column as the type of its first argument, so the quint16 must be cast to
        // the int the column was declared with.
        QTEST(int(port), "port");
        QTEST(unitId, "unit");
        QTEST(fullRight, "full");
    }

    // Kind 0 reads a text and kind 1 a number written out as text. The ok column says whether the
    // key was found, not whether a value was stored: with kind 2 the call returns true and leaves
    // the output alone.
    void item_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("out");
        const QByteArray rec = R"({"id":"P1","size":42,"name":"中"})";
        QTest::newRow("text") << rec << "id" << 0 << true << "P1";
        QTest::newRow("any case, UTF-8") << rec << "NAME" << 0 << true << "中";
        QTest::newRow("number") << rec << "size" << 1 << true << "42";
        // Differs from the next row: asking for the text of a number does overwrite the output,
        // with an empty string.
        QTest::newRow("text of a number is empty") << rec << "size" << 0 << true << "";
        QTest::newRow("other kind stores nothing") << rec << "id" << 2 << true << "unchanged";
        QTest::newRow("missing") << rec << "nope" << 0 << false << "unchanged";
        QTest::newRow("not JSON") << QByteArray("-") << "id" << 0 << false << "unchanged";
    }
    void item()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(int, kind);
        // A preset that no row's record contains tells "nothing stored" from "an empty text
        // stored".
        QString out = QStringLiteral("unchanged");
        QTEST(CSoapTrans::parseData_item(text.constData(), key, out, kind), "ok");
        QTEST(out, "out");
    }

    void conditions()
    {
        QCOMPARE(CSoapTrans::makeCondition("id", "value", "12"), QStringLiteral(R"({"id":{"value":"12"}})"));
        // The first argument is the inner key shared by both conditions; the two name and value
        // pairs follow it.
        QCOMPARE(CSoapTrans::makeCondition2("value", "unitId", "12", "pId", "-1"),
                 QStringLiteral(R"({"unitId":{"value":"12"},"pId":{"value":"-1"}})"));
        // A quote or backslash in a name stays inside its string.
        const QString name = QStringLiteral("a\"},\"x\":{\"in\":\"\\");
        // Unescaped, the quotes in the name would end the value early and begin a second member
        // "x", and its last backslash would swallow the closing quote. Parsing the text again,
        // counting one member and comparing the name covers both.
        const QByteArray text = CSoapTrans::makeCondition("unitName", "value", name).toUtf8();
        cJSON *root = cJSON_Parse(text.constData());
        QVERIFY(root);
        QCOMPARE(cJSON_GetArraySize(root), 1);
        QCOMPARE(QString::fromUtf8(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "unitName"), "value")->valuestring), name);
        cJSON_Delete(root);
    }

    // One call has two results: a tree node with deviceId and deviceName renamed to id and name
    // and the type added last, and a device record that findDevice() can look up.
    void deviceNode()
    {
        cJSON *rec = cJSON_Parse(R"({"deviceId":"C00E0C0C","deviceName":"LED","width":192,"height":96,"color":2,"cardType":"K3","version":"1.2"})");
        cJSON *node = nullptr;
        QVERIFY(CSoapTrans::parseData_node(rec, &node, 5));
        QCOMPARE(memberNames(node), (QStringList{"id", "name", "width", "height", "color", "cardType", "version", "type"}));
        QCOMPARE(QString::fromUtf8(cJSON_GetObjectItem(node, "id")->valuestring), QStringLiteral("C00E0C0C"));
        QCOMPARE(cJSON_GetObjectItem(node, "type")->valueint, 5);
        CLED_device *d = findDevice("C00E0C0C");
        QVERIFY(d);
        QCOMPARE(d->baName, QByteArray("LED"));
        // The edges are inclusive and start at 0, so a width of 192 ends at 191 and a height of 96
        // at 95.
        QCOMPARE(int(d->param.x2), 191);
        QCOMPARE(int(d->param.y2), 95);
        QCOMPARE(int(d->param.iColor), 2);
        // The card type and the version are joined without a separator: "K3" and "1.2".
        QCOMPARE(d->baVersion, QByteArray("K31.2"));
        // Loaded again: the same record, updated where it stands.
        d->bSelected = true;
        // The tree takes over the new string item, so it is freed along with rec.
        cJSON_ReplaceItemInObject(rec, "deviceName", cJSON_CreateString("LED 2"));
        QVERIFY(CSoapTrans::parseData_node(rec, &node, 5));
        // The address must stay the same, because other code may hold a pointer to the record. The
        // selection isn't part of the answer and has to survive the reload.
        QCOMPARE(findDevice("C00E0C0C"), d);
        QCOMPARE(d->baName, QByteArray("LED 2"));
        QVERIFY(d->bSelected);
        cJSON_Delete(node);
        cJSON_Delete(rec);
    }

    // Sizes the service may hold for a device: only a screen of at least one pixel whose edges fit
    // in 16 bits is taken; anything else leaves the record's edge as it was (a new record is 128
    // by 128).
    void deviceSizes_data()
    {
        QTest::addColumn<QByteArray>("size");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("bottom");
        QTest::newRow("192 by 96") << QByteArray(R"("width":192,"height":96)") << 191 << 95;
        QTest::newRow("one pixel") << QByteArray(R"("width":1,"height":1)") << 0 << 0;
        // 65536 is the largest size taken, since its last edge, 65535, is the largest 16-bit
        // value.
        QTest::newRow("the largest") << QByteArray(R"("width":65536,"height":65536)") << 65535 << 65535;
        QTest::newRow("zero") << QByteArray(R"("width":0,"height":0)") << 127 << 127;
        // The height is the smallest 32-bit integer; taking 1 from it to get the edge would
        // overflow, so the range has to be checked first.
        QTest::newRow("negative") << QByteArray(R"("width":-5,"height":-2147483648)") << 127 << 127;
        QTest::newRow("past 16 bits") << QByteArray(R"("width":65537,"height":70000)") << 127 << 127;
        QTest::newRow("far past any integer") << QByteArray(R"("width":1e300,"height":-1e300)") << 127 << 127;
        QTest::newRow("texts") << QByteArray(R"("width":"192","height":"abc")") << 127 << 127;
        // Each side is judged by itself: the width of 64 gives 63 while the missing height keeps
        // the default 127.
        QTest::newRow("only a width") << QByteArray(R"("width":64)") << 63 << 127;
    }
    void deviceSizes()
    {
        QFETCH(QByteArray, size);
        // The row's members are pasted in as raw JSON, which lets it pass texts, huge numbers or
        // only one side.
        const QByteArray text = R"({"deviceId":"D1","deviceName":"d",)" + size + "}";
        cJSON *rec = cJSON_Parse(text.constData());
        QVERIFY(rec);
        cJSON *node = nullptr;
        QVERIFY(CSoapTrans::parseData_node(rec, &node, 5));
        const CLED_device *d = findDevice("D1");
        QVERIFY(d);
        QCOMPARE(int(d->param.x1), 0);
        QCOMPARE(int(d->param.y1), 0);
        QTEST(int(d->param.x2), "right");
        QTEST(int(d->param.y2), "bottom");
        cJSON_Delete(node);
        cJSON_Delete(rec);
    }

    // The kind decides which member becomes "name": unitName for 1, userName for 2, groupName for
    // 3 and deviceName for 5. Members keep the order of the record, and the added type comes last.
    void nodes_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("unit") << QByteArray(R"({"id":12,"unitName":"North","pId":-1})") << 1 << true
                              << QStringList{"id", "name", "pId", "type"};
        QTest::newRow("user") << QByteArray(R"({"userName":"ann","id":3})") << 2 << true << QStringList{"name", "id", "type"};
        QTest::newRow("group, names in any case") << QByteArray(R"({"ID":4,"GROUPNAME":"g"})") << 3 << true
                                                  << QStringList{"id", "name", "type"};
        // The record's own type is copied and the kind is still appended, giving two members of
        // that name. A lookup by name finds the first, so nodes() expects 9 and not 1.
        QTest::newRow("own type member comes first") << QByteArray(R"({"id":1,"unitName":"u","type":9})") << 1 << true
                                                     << QStringList{"id", "name", "type", "type"};
        // A refused record still leaves a node behind: its members are copied, but nothing is
        // renamed and no type is added.
        QTest::newRow("unknown kind") << QByteArray(R"({"id":1,"unitName":"u"})") << 4 << false
                                      << QStringList{"id", "unitName"};
        QTest::newRow("no name") << QByteArray(R"({"id":1})") << 1 << false << QStringList{"id"};
        // The node is accepted, but a number yields no text for the id, so nodes() expects the
        // device record under the empty key.
        QTest::newRow("numeric device id") << QByteArray(R"({"deviceId":5,"deviceName":"d"})") << 5 << true
                                           << QStringList{"id", "name", "type"};
    }
    void nodes()
    {
        QFETCH(QByteArray, record);
        QFETCH(int, kind);
        cJSON *rec = cJSON_Parse(record.constData());
        cJSON *node = nullptr;
        QTEST(CSoapTrans::parseData_node(rec, &node, kind), "ok");
        QTEST(memberNames(node), "members");
        if (kind == 1 && memberNames(node).count("type") == 2)
            QCOMPARE(cJSON_GetObjectItem(node, "type")->valueint, 9);
        if (kind == 5)
            QVERIFY(gDeviceMap->contains(QByteArray()));
        // Freed in failing rows as well, because a false result can come with a partly filled
        // node.
        cJSON_Delete(node);
        cJSON_Delete(rec);
    }

    // In the nodes column, -1 means that the parent got no "child" member at all, and 0 that it
    // got an empty list.
    void children_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("nodes");
        QTest::addColumn<int>("count");
        // The count covers every record in the answer, while records without a name make no node:
        // 500 - 3 = 497.
        QTest::newRow("500 records, 3 without a name") << records(500, 3) << true << 497 << 500;
        QTest::newRow("one object") << QByteArray(R"({"id":1,"groupName":"g"})") << true << 1 << 1;
        QTest::newRow("empty list") << QByteArray("[]") << true << 0 << 0;
        // A bare number is valid JSON, so the call returns true with an empty child list. True
        // therefore doesn't mean that the service succeeded.
        QTest::newRow("result code") << QByteArray("9012") << true << 0 << 0;
        QTest::newRow("not JSON") << QByteArray("-") << false << -1 << 0;
    }
    void children()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, nodes);
        cJSON *parent = cJSON_Parse(R"({"id":12,"name":"u","type":1})");
        // Starts at a value no row expects, which shows that the count is set even when the answer
        // can't be parsed.
        int count = -1;
        QTEST(CSoapTrans::parseData_child(answer.constData(), parent, 3, count), "ok");
        QTEST(count, "count");
        const cJSON *child = cJSON_GetObjectItem(parent, "child");
        QCOMPARE(child ? cJSON_GetArraySize(child) : -1, nodes);
        // The child list hangs in the parent, so this frees the new nodes too.
        cJSON_Delete(parent);
    }

    void ftpServers()
    {
        QMap<QString, CFtpSvrInfo *> map;
        // An empty list counts as a failure here, unlike in parseData_resList().
        QVERIFY(!CSoapTrans::parseData_ftpSvr("[]", &map));
        QVERIFY(!CSoapTrans::parseData_ftpSvr(R"([{"id":1,"ip":"a"}])", &map));
        QVERIFY(!CSoapTrans::parseData_ftpSvr("-", &map));
        QVERIFY(map.isEmpty());

        QVERIFY(CSoapTrans::parseData_ftpSvr(
            R"([{"id":"1","ip":"10.0.0.5","port":2121,"userName":"up","password":"p@ss:w/rd","path":"store","maxSize":6000000000,"resSize":5,"resCount":3},
                {"id":"2","path":"other"}])", &map));
        QCOMPARE(map.size(), 2);
        const CFtpSvrInfo *one = map.value("1");
        // The size is past 32 bits, so it must be read as a 64-bit value.
        QCOMPARE(one->maxSize, Q_INT64_C(6000000000));
        QCOMPARE(one->resCount, 3);
        // The password holds '@', ':' and '/', which would break up the address if written as they
        // are. Parsing the url and getting host, port and password back whole shows that they were
        // encoded.
        const QUrl url(one->url);
        QVERIFY(url.isValid());
        QCOMPARE(url.host(), QStringLiteral("10.0.0.5"));
        QCOMPARE(url.port(), 2121);
        QCOMPARE(url.userName(), QStringLiteral("up"));
        QCOMPARE(url.password(), QStringLiteral("p@ss:w/rd"));
        // The second record has its own (empty) account, only the address is completed.
        QCOMPARE(map.value("2")->url, QStringLiteral("ftp://:@10.0.0.5:2121/other"));
        // Reloaded: the records are updated where they stand.
        QVERIFY(CSoapTrans::parseData_ftpSvr(R"({"id":"1","ip":"h","userName":"u","password":"p","path":""})", &map));
        // The entry is updated and not replaced, so the pointer taken before the reload is still
        // good and shows the new url.
        QCOMPARE(map.value("1"), one);
        // With no port in the answer, 21 is used: the 2121 of the earlier call is not carried
        // over. An empty path leaves just the slash.
        QCOMPARE(one->url, QStringLiteral("ftp://u:p@h:21/"));
        // The map holds plain pointers and doesn't free them itself.
        qDeleteAll(map);
    }

    // The store's port as the service may hold it: a number from 1 to 65535, or the port the
    // record before gave (21 for the first).
    void ftpServerPorts_data()
    {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<int>("used");
        QTest::newRow("2121") << QByteArray("2121") << 2121;
        QTest::newRow("65535") << QByteArray("65535") << 65535;
        // 67657 is 65536 + 2121, and the -63415 below wraps to 2121 as well, so a cut to 16 bits
        // would show up as 2121 instead of 21.
        QTest::newRow("past 16 bits") << QByteArray("67657") << 21;
        QTest::newRow("0") << QByteArray("0") << 21;
        QTest::newRow("negative") << QByteArray("-63415") << 21;
        QTest::newRow("a text") << QByteArray(R"("2121")") << 21;
        QTest::newRow("null") << QByteArray("null") << 21;
    }
    void ftpServerPorts()
    {
        QFETCH(QByteArray, port);
        QFETCH(int, used);
        QMap<QString, CFtpSvrInfo *> map;
        // Only the first record has a port; the second leaves it out and so has to inherit what
        // the first one ended up with.
        const QByteArray text = R"([{"id":"1","ip":"10.0.0.5","port":)" + port
            + R"(,"userName":"u","password":"p","path":"s"},{"id":"2","ip":"10.0.0.6","userName":"v","password":"q","path":"t"}])";
        QVERIFY(CSoapTrans::parseData_ftpSvr(text.constData(), &map));
        QCOMPARE(map.size(), 2);
        // QUrl::port() gives -1 when a url names no port, so this also checks that the default 21
        // is written out.
        QCOMPARE(QUrl(map.value("1")->url).port(), used);
        // The record after it takes the same.
        QCOMPARE(QUrl(map.value("2")->url).port(), used);
        qDeleteAll(map);
    }

    void resources()
    {
        QMap<QString, CResInfo *> map;
        // No resources is a valid answer, so an empty list succeeds.
        QVERIFY(CSoapTrans::parseData_resList("[]", &map));
        QVERIFY(!CSoapTrans::parseData_resList("x", &map));
        QVERIFY(CSoapTrans::parseData_resList(
            R"([{"id":"r1","ftpSvrId":"1","filePath":"/a.png","size":7000000000,"programCount":2},{"filePath":"/b"}])", &map));
        // A record without an id is kept under the empty key, which QMap sorts first.
        QCOMPARE(map.keys(), (QStringList{"", "r1"}));
        QCOMPARE(map.value("r1")->size, Q_INT64_C(7000000000));
        QCOMPARE(map.value("r1")->programCount, 2);
        qDeleteAll(map);
    }

    void users()
    {
        QMap<int, QString> map;
        QVERIFY(!CSoapTrans::parseData_user("[]", nullptr));
        QVERIFY(!CSoapTrans::parseData_user("x", &map));
        // Records lacking an id or a name are skipped without failing the call, so only ids 3 and
        // 5 remain.
        QVERIFY(CSoapTrans::parseData_user(R"([{"id":3,"userName":"安"},{"id":4},{"userName":"x"},{"id":5,"userName":"b"}])", &map));
        QCOMPARE(map, (QMap<int, QString>{{3, QStringLiteral("安")}, {5, QStringLiteral("b")}}));
    }

    // Each row lists the ids kept from the one answer in tasks(), in ascending order as QMap
    // returns its keys.
    void tasks_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("all but type 7") << 0 << QList<int>{1, 2, 3, 70000};
        // Task 3 also has status 4 but is of type 1, so this filter must test the type as well as
        // the status.
        QTest::newRow("programs sent") << 1 << QList<int>{2};
        QTest::newRow("programs being sent") << 2 << QList<int>{1};
        QTest::newRow("other filter: every program") << 9 << QList<int>{1, 2};
    }
    void tasks()
    {
        QFETCH(int, filter);
        QFETCH(QList<int>, kept);
        // Ids 1 and 2 are programs (type 101) in different states, and id 4 has the type 7 that is
        // dropped. Id 70000 doesn't fit in 16 bits, where it would become 4464.
        const char *answer = R"([
            {"id":1,"taskType":101,"status":1,"deviceId":"D1","createTime":"2026-01-02 03:04:05","remark":"show A"},
            {"id":2,"taskType":101,"status":4,"deviceId":"D2","completeTime":"2026-01-02 03:05:00"},
            {"id":3,"taskType":1,"status":4},
            {"id":4,"taskType":7,"status":4},
            {"id":70000,"taskType":2,"status":0}])";
        QMap<int, CTaskInfo *> map;
        // The creator's name comes from the caller; the answer doesn't carry it.
        QVERIFY(CSoapTrans::parseData_task(answer, QStringLiteral("ann"), &map, quint8(filter)));
        QCOMPARE(map.keys(), kept);
        // Some filters drop task 1; value() then gives a null pointer and the details are skipped.
        if (CTaskInfo *t = map.value(1)) {
            QCOMPARE(t->strContent, QStringLiteral("show A"));
            QCOMPARE(t->strCreator, QStringLiteral("ann"));
            QCOMPARE(t->strTarget, QStringLiteral("D1"));
            QCOMPARE(t->dtCreate, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
            QCOMPARE(t->iState, 1);
        }
        if (CTaskInfo *t = map.value(70000))
            QCOMPARE(t->iRecordId, 70000);
        qDeleteAll(map);
        QVERIFY(!CSoapTrans::parseData_task("x", QString(), &map, 0));
        QVERIFY(!CSoapTrans::parseData_task("[]", QString(), nullptr, 0));
    }

    // The record named "xml" hands its path to the xml argument and stays out of the list. The
    // others become "name,path,exists" with missing parts left empty, as in "b.mp4,,", and a
    // record without a file name is dropped.
    void uploadList()
    {
        QString xml = QStringLiteral("before");
        QStringList files{"old"};
        QVERIFY(CSoapTrans::parseData_ftpUrl(
            R"([{"fileName":"xml","filePath":"/p/1.xml"},{"fileName":"a.png","filePath":"/r/a.png","fileExist":"true"},{"filePath":"/x"},{"fileName":"b.mp4"}])",
            xml, &files));
        QCOMPARE(xml, QStringLiteral("/p/1.xml"));
        QCOMPARE(files, (QStringList{"a.png,/r/a.png,true", "b.mp4,,"}));
        // Filled again to show that the list is emptied even when the answer can't be parsed.
        files = QStringList{"old"};
        QVERIFY(!CSoapTrans::parseData_ftpUrl("nope", xml, &files));
        QVERIFY(files.isEmpty());
    }
};

// Supplies main() and runs the private slots as tests. The moc file has to be included after it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSoapReplies)
#include "tst_soapreplies.moc"
