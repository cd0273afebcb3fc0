/*
 * Pins the exact text that CJsonBuilder produces, since the order of keys is part of what is
 * compared. A static table pairs a function that builds a text with the text expected; the data
 * slot registers one row index for each entry and the golden slot runs it. The remaining slots
 * cover what a single text cannot show: ownership of arrays, copies, emptiness, the locale
 * encoding and the printing of a parsed cJSON tree.
 */
#include "cjsonbuilder.h"
#include "ledframe.h"

#include <QTextCodec>
#include <QtTest>

#include <cjson/cJSON.h>

#include <functional>

namespace {

// The text is a function, not a finished value, so a builder runs only when its own row is tested.
struct Row
{
    const char *name;
    std::function<QByteArray()> text;
    const char *expected;
};

CJsonBuilder devinfoQuery()
{
    CJsonBuilder b;
    b.setInt("type", 0);
    b.setString("get", QStringLiteral("devinfo"));
    return b;
}

// Built once, on the first call, and shared by golden_data and golden, so an index means the same
// entry in both and references into the list stay valid.
const QList<Row> &rows()
{
    static const QList<Row> table = {
        {"empty builder", [] { return toJsonText(CJsonBuilder()); }, "{}"},
        {"texts before integers, whatever the call order", [] { return toJsonText(devinfoQuery()); },
         R"({"get":"devinfo","type":0})"},
        {"every kind in kind order",
         [] {
             // The calls run against the order of the output: texts come first, then integer
             // arrays, integers, objects and object lists.
             CJsonBuilder inner;
             inner.setInt("x", 1);
             CJsonBuilder b;
             b.setObjectList("freshItem", {inner});
             b.setObject("rtfresh", inner);
             b.setInt("pid", 2);
             b.setIntArray("plinfo", QVector<int>{3, 4});
             b.setString("text", QStringLiteral("t"));
             return toJsonText(b);
         },
         R"({"text":"t","plinfo":[3,4],"pid":2,"rtfresh":{"x":1},"freshItem":[{"x":1}]})"},
        {"key order within a kind",
         [] {
             // The output follows a fixed order of known keys, neither the call order nor the
             // alphabet: cid is set first and written last.
             CJsonBuilder b;
             b.setInt("cid", 1);
             b.setInt("h", 2);
             b.setInt("time", 3);
             b.setInt("pid", 4);
             b.setInt("x", 5);
             return toJsonText(b);
         },
         R"({"time":3,"pid":4,"x":5,"h":2,"cid":1})"},
        {"names outside the key order follow it, by their bytes",
         [] {
             // "get" has a place in the key order and leads, though it is set last; the two
             // unknown names follow, sorted.
             CJsonBuilder b;
             b.setString("zeta", QStringLiteral("z"));
             b.setString("alpha", QStringLiteral("a"));
             b.setString("get", QStringLiteral("g"));
             return toJsonText(b);
         },
         R"({"get":"g","alpha":"a","zeta":"z"})"},
        {"setting a key again keeps the second value in its place",
         [] {
             CJsonBuilder b;
             b.setInt("type", 1);
             b.setString("get", QStringLiteral("a"));
             b.setInt("type", 2);
             b.setString("get", QStringLiteral("b"));
             return toJsonText(b);
         },
         R"({"get":"b","type":2})"},
        {"one name in two kinds is written in each",
         [] {
             // Each kind keeps its own keys, so an integer does not replace a text of the same
             // name and the object ends up with a duplicate key.
             CJsonBuilder b;
             b.setInt("time", 1);
             b.setString("time", QStringLiteral("t"));
             return toJsonText(b);
         },
         R"({"time":"t","time":1})"},
        {"empty array, text and list",
         [] {
             // Empty values are written, not left out; a null QString becomes "".
             CJsonBuilder b;
             b.setIntArray("del", QVector<int>());
             b.setString("text", QString());
             b.setObjectList("freshItem", {});
             return toJsonText(b);
         },
         R"({"text":"","del":[],"freshItem":[]})"},
        {"nested UTF-8 objects and escapes",
         [] {
             // In the middle object creator precedes cmd although it is set later, because the
             // kind order holds at every depth shown here.
             CJsonBuilder leaf;
             leaf.setString("text", QStringLiteral("大厅 \"A\"\n"));
             CJsonBuilder mid;
             mid.setObject("cmd", leaf);
             mid.setString("creator", QStringLiteral("张三"));
             CJsonBuilder b;
             b.setObject("taskContent", mid);
             return toJsonText(b);
         },
         "{\"taskContent\":{\"creator\":\"张三\",\"cmd\":{\"text\":\"大厅 \\\"A\\\"\\n\"}}}"},
        {"a text ends at its first NUL",
         [] {
             // The explicit length 5 carries the NUL into the QString; without it fromLatin1 would
             // stop at "ab" and the builder's own cut would go untested.
             CJsonBuilder b;
             b.setString("text", QString::fromLatin1("ab\0cd", 5));
             return toJsonText(b);
         },
         R"({"text":"ab"})"},
        {"wrapped under a name",
         [] {
             CJsonBuilder b;
             b.setString("cmd", QStringLiteral("ok"));
             return wrapJsonText("ack", b);
         },
         R"({"ack":{"cmd":"ok"}})"},
        {"wrapped empty builder", [] { return wrapJsonText("cmd", CJsonBuilder()); }, R"({"cmd":{}})"},
        {"negative and extreme integers",
         [] {
             CJsonBuilder b;
             b.setIntArray("Bright", QVector<int>{-128, 2147483647, -2147483647 - 1});
             return toJsonText(b);
         },
         R"({"Bright":[-128,2147483647,-2147483648]})"},
    };
    return table;
}

} // namespace

class tst_CJsonBuilder : public QObject
{
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void ownsIntArrays();
    void copiesAreIndependent();
    void isEmptyIgnoresObjectLists();
    void nestedObjectsAreUtf8EvenInLocal8Bit();
    void jsonToStringLeavesItem();
};

void tst_CJsonBuilder::golden_data()
{
    // Only the index goes into the test data, so Row and its std::function need no registration as
    // Qt meta types.
    QTest::addColumn<int>("row");
    for (int i = 0; i < rows().size(); ++i)
        QTest::newRow(rows().at(i).name) << i;
}

void tst_CJsonBuilder::golden()
{
    QFETCH(int, row);
    const Row &r = rows().at(row);
    QCOMPARE(QString::fromUtf8(r.text()), QString::fromUtf8(r.expected));
}

void tst_CJsonBuilder::ownsIntArrays()
{
    CJsonBuilder b;
    {
        // The pointer overload reads the count from the first element: 3 announces the values 10,
        // 20 and 30, and is not written itself.
        int counted[] = {3, 10, 20, 30};
        b.setIntArray("step", counted);
        counted[1] = 99;  // the caller's array may change or go away afterwards
    }
    QCOMPARE(toJsonText(b), QByteArray(R"({"step":[10,20,30]})"));
    // A null pointer replaces the earlier array with an empty one; the key stays. The cast selects
    // the pointer overload.
    b.setIntArray("step", static_cast<const int *>(nullptr));
    QCOMPARE(toJsonText(b), QByteArray(R"({"step":[]})"));
}

void tst_CJsonBuilder::copiesAreIndependent()
{
    CJsonBuilder a;
    a.setInt("x", 1);
    // Changes to b must not reach a: the parent, filled from a afterwards, still prints x as 1,
    // not 2.
    CJsonBuilder b = a;
    b.setInt("x", 2);
    b.setString("text", QStringLiteral("b"));
    CJsonBuilder parent;
    parent.setObject("rtfresh", a);
    a.setInt("x", 3);  // the parent holds its own copy
    QCOMPARE(toJsonText(b), QByteArray(R"({"text":"b","x":2})"));
    QCOMPARE(toJsonText(parent), QByteArray(R"({"rtfresh":{"x":1}})"));
}

void tst_CJsonBuilder::isEmptyIgnoresObjectLists()
{
    CJsonBuilder b;
    QVERIFY(b.isEmpty());
    // A list of objects alone does not count for isEmpty, although it would be written; an integer
    // array counts even with no elements.
    b.setObjectList("freshItem", {CJsonBuilder()});
    QVERIFY(b.isEmpty());
    b.setIntArray("del", QVector<int>());
    QVERIFY(!b.isEmpty());
    b.clear();
    QVERIFY(b.isEmpty());
    // isEmpty cannot tell whether clear dropped the object list, so the text is checked too.
    QCOMPARE(toJsonText(b), QByteArray("{}"));
}

void tst_CJsonBuilder::nestedObjectsAreUtf8EvenInLocal8Bit()
{
    QTextCodec *const saved = QTextCodec::codecForLocale();
    // The locale codec is global to the process. It is put back before the comparison, because a
    // failing QCOMPARE returns at once and would leave Latin-1 set for later tests.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    CJsonBuilder inner;
    inner.setString("text", QStringLiteral("é"));
    CJsonBuilder b;
    b.setString("text", QStringLiteral("é"));
    b.setObject("cmd", inner);
    cJSON *root = cJSON_CreateObject();
    // With false, the top-level text uses the locale codec, so é is the single byte E9, while the
    // nested object keeps UTF-8, C3 A9. The result mixes two encodings and is therefore compared
    // as hex.
    b.toJson(root, false);
    char *printed = cJSON_PrintUnformatted(root);
    const QByteArray text(printed);
    cJSON_free(printed);
    cJSON_Delete(root);
    QTextCodec::setCodecForLocale(saved);
    QCOMPARE(text.toHex(' '), QByteArray("{\"text\":\"\xe9\",\"cmd\":{\"text\":\"\xc3\xa9\"}}").toHex(' '));
}

void tst_CJsonBuilder::jsonToStringLeavesItem()
{
    cJSON *root = cJSON_Parse("{ \"a\" : [1, 2], \"b\" : \"屏\" }");
    QVERIFY(root);
    QCOMPARE(jsonToString(root), QStringLiteral("{\"a\":[1,2],\"b\":\"屏\"}"));
    // The item belongs to root, and printing it frees nothing, so the one cJSON_Delete below
    // releases the whole tree.
    QCOMPARE(jsonToString(cJSON_GetObjectItem(root, "a")), QStringLiteral("[1,2]"));
    cJSON_Delete(root);
    QCOMPARE(jsonToString(nullptr), QString());
}

QTEST_GUILESS_MAIN(tst_CJsonBuilder)
#include "tst_cjsonbuilder.moc"
