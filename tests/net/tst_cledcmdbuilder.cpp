/*
 * Compares the JSON text that CLedCmdBuilder makes from its arguments and a CLED_device record
 * with literal expectations, so the order of members counts as well as their values. A table pairs
 * lambdas that call one pack method with the expected command; golden() runs each entry on a new
 * builder and record, once bare and once in server mode, where the same command becomes the
 * "taskContent" of an envelope. Other tests cover what does not fit the table: 512-entry tables,
 * replies, refused input, clearing a task and a file list with sizes from disk. A refusal shows as
 * an empty byte array.
 */
#include "cled_device.h"
#include "cledcmdbuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Pack = std::function<QByteArray(const CLedCmdBuilder &, CLED_device &)>;

// One command and its expected text. The lambda gets a builder and a record it may change first,
// so a row can set up its own input.
struct Row
{
    const char *name;
    Pack pack;
    const char *plain;  // the text outside server mode: {"cmd":{...}}
    // The number expected in the envelope, used only in the wrapped run: 1 for the rows that send
    // url and tx together, 0 for the others.
    int cmdGroup;
};

// The envelope of the builder that wrapped() sets up, up to its "taskContent".
QByteArray envelopeHead(int cmdGroup)
{
    // Ends right after the colon, so the caller appends the command and one closing brace. The
    // status is "0" because wrapped() leaves attr.iStatus alone.
    return QByteArray(R"({"deviceIds":"0A1B2C3D4E5F","status":"0","creator":"王工","source":"0",)"
                      R"("unitIds":"3,7","projectName":"大厅屏","files":"ab.xml,cd.png","cmdGroup":)")
           + QByteArray::number(cmdGroup) + R"(,"taskContent":)";
}

// Puts a builder into server mode with sample attributes. The values must stay equal to the
// literals in envelopeHead(), or each wrapped row fails.
void wrapped(CLedCmdBuilder &b)
{
    b.bServer = true;
    b.strDeviceIds = QStringLiteral("0A1B2C3D4E5F");
    b.attr.strCreator = QStringLiteral("王工");
    b.attr.strUnitIds = QStringLiteral("3,7");
    b.setProject(QStringLiteral("大厅屏"), QStringLiteral("ab.xml,cd.png"));
}

// The table is a function-local static, built at the first call and kept to the end, so
// golden_data() can pass an index and golden() can look the row up again.
const QList<Row> &rows()
{
    // QRect takes both corners as inside the rectangle: the width is 73 - 10 + 1 = 64 and the
    // height 51 - 20 + 1 = 32, the w and h of the refresh rows.
    static const QRect area(QPoint(10, 20), QPoint(73, 51));
    static const QList<Row> table = {
        {"get plinfo", [](auto &b, auto &) { return b.packGetPlinfo(); }, R"({"cmd":{"get":"plinfo"}})", 0},
        {"get devinfo", [](auto &b, auto &) { return b.packGetDevinfo(1); }, R"({"cmd":{"get":"devinfo","type":1}})", 0},
        {"get Bright", [](auto &b, auto &) { return b.packGetBright(); }, R"({"cmd":{"get":"Bright"}})", 0},
        {"get pltmr", [](auto &b, auto &) { return b.packGetPltmr(); }, R"({"cmd":{"get":"pltmr"}})", 0},
        {"get wifi", [](auto &b, auto &) { return b.packGetWifi(); }, R"({"cmd":{"get":"wifi"}})", 0},
        {"get apn", [](auto &b, auto &) { return b.packGetApn(); }, R"({"cmd":{"get":"apn"}})", 0},
        {"get heart", [](auto &b, auto &) { return b.packGetHeart(); }, R"({"cmd":{"get":"heart"}})", 0},
        {"get online devices", [](auto &b, auto &) { return b.packGetOnlineDevices(); },
         R"({"cmd":{"get":"onlinedevices"}})", 0},
        {"plinfo of the default record", [](auto &b, auto &d) { return b.packPlinfo(&d); },
         R"({"cmd":{"plinfo":[128,128]}})", 0},
        {"plinfo from the unsigned corners of a moved rectangle",
         [](auto &b, auto &d) {
             // Moving keeps the size, so only the width changes through x2: 65100 - 65000 + 1 =
             // 101, while the height stays 128. Both x values lie above 32767, the limit of a
             // signed 16-bit number.
             d.moveScreen(65000, 3);
             d.param.x2 = 65100;
             return b.packPlinfo(&d);
         },
         R"({"cmd":{"plinfo":[101,128]}})", 0},
        {"plinfo, all 18 values", [](auto &b, auto &d) { return b.packPlinfoAll(&d); },
         R"({"cmd":{"plinfo":[128,128,1,1,4,32,16,1,2,3,129,16,12,22,10,34,5,50]}})", 0},
        {"alias in UTF-8 up to its NUL",
         [](auto &b, auto &d) {
             // The two characters take six bytes in UTF-8; with the NUL and "junk" that makes 11.
             // The length is given because the literal would otherwise end at the NUL and the cut
             // would not be tested.
             d.baName = QByteArray("大厅\0junk", 11);
             return b.packSetAlias(&d);
         },
         R"({"cmd":{"setAlias":"大厅"}})", 0},
        {"set id from twelve hex digits",
         [](auto &b, auto &d) {
             // Fourteen digits in mixed case. The first twelve become six bytes, 0a = 10, 1B = 27
             // up to 5F = 95, and the last two are left out.
             d.baId = "0a1B2c3D4e5Fff";
             return b.packSetID(&d);
         },
         R"({"cmd":{"setID":[10,27,44,61,78,95]}})", 0},
        {"net type", [](auto &b, auto &d) { return b.packNetType(&d); }, R"({"cmd":{"netType":"LOCAL,"}})", 0},
        {"play model",
         [](auto &b, auto &d) {
             d.iPlayModel = 2;
             return b.packPlayModel(&d);
         },
         R"({"cmd":{"playModel":2}})", 0},
        {"wifi as Latin-1",
         [](auto &b, auto &d) {
             // The byte 0xE9 is é in Latin-1 and no valid UTF-8 here; the command carries it as
             // UTF-8. The quote inside the text must come out escaped.
             d.baWifi = "1,Caf\xe9,p\"w";
             return b.packWifi(&d);
         },
         R"({"cmd":{"wifi":"1,Café,p\"w"}})", 0},
        {"apn", [](auto &b, auto &d) { return b.packApn(&d); }, R"({"cmd":{"apn":"WCDMA:3GNET"}})", 0},
        {"heart", [](auto &b, auto &d) { return b.packHeart(&d); }, R"({"cmd":{"heart":30}})", 0},
        {"brightness of the default record", [](auto &b, auto &d) { return b.packBright(&d); },
         R"({"cmd":{"Bright":[0,7]}})", 0},
        {"brightness, two entries as signed bytes",
         [](auto &b, auto &d) {
             // A count of 2 and two entries of three bytes make 1 + 2 * 3 = 7. The explicit length
             // keeps the zero bytes, and the last byte, 0xC8 = 200, is written as 200 - 256 = -56.
             d.param.baBright = QByteArray("\x02\x08\x00\x05\x12\x00\xc8", 7);
             return b.packBright(&d);
         },
         R"({"cmd":{"Bright":[2,8,0,5,18,0,-56]}})", 0},
        {"power timetable", [](auto &b, auto &d) { return b.packPltmr(&d); }, R"({"cmd":{"pltmr":[0,1]}})", 0},
        {"power on now", [](auto &b, auto &) { return b.packPowerNow(true); }, R"({"cmd":{"pltmr":[0,3]}})", 0},
        {"power off now", [](auto &b, auto &) { return b.packPowerNow(false); }, R"({"cmd":{"pltmr":[0,2]}})", 0},
        {"time", [](auto &b, auto &) { return b.packTime(QDateTime(QDate(2026, 12, 14), QTime(17, 5, 9))); },
         R"({"cmd":{"time":[2026,12,14,17,5,9]}})", 0},
        {"del", [](auto &b, auto &) { return b.packDel(); }, R"({"cmd":{"del":[0]}})", 0},
        {"reboot", [](auto &b, auto &) { return b.packReboot(); }, R"({"cmd":{"reboot":0}})", 0},
        {"step", [](auto &b, auto &) { return b.packStep(2, -1); }, R"({"cmd":{"step":[2,-1]}})", 0},
        {"url up to its NUL", [](auto &b, auto &) { return b.packUrl(QByteArray("ftp://test:pw@198.18.0.1:21/\0x", 30)); },
         R"({"cmd":{"url":"ftp://test:pw@198.18.0.1:21/"}})", 0},
        {"tx start", [](auto &b, auto &) { return b.packTx(0, QStringLiteral("f.xml")); },
         R"({"cmd":{"txStart":"f.xml"}})", 0},
        {"tx upgrade", [](auto &b, auto &) { return b.packTx(1, QStringLiteral("u.dvt")); },
         R"({"cmd":{"txUpgrade":"u.dvt"}})", 0},
        {"tx insert", [](auto &b, auto &) { return b.packTx(2, QStringLiteral("i.xml")); },
         R"({"cmd":{"txInsert":"i.xml"}})", 0},
        {"url and tx: type 1 starts", [](auto &b, auto &) { return b.packUrlTx("ftp://h/", 1, QStringLiteral("f.xml")); },
         R"({"cmd":{"url":"ftp://h/","txStart":"f.xml"}})", 1},
        {"url and tx: type 2 inserts", [](auto &b, auto &) { return b.packUrlTx("ftp://h/", 2, QStringLiteral("f.xml")); },
         R"({"cmd":{"url":"ftp://h/","txInsert":"f.xml"}})", 1},
        {"real-time refresh of one area",
         [](auto &b, auto &) { return b.packRtFresh(3, 4, area, 9, 15); },
         R"({"cmd":{"rtfresh":{"time":15,"pid":3,"rid":4,"x":10,"y":20,"w":64,"h":32,"cid":9}}})", 0},
        {"real-time refresh items",
         [](auto &b, auto &) {
             // An item holds a pointer to its rectangle, so the rectangle must live at least until
             // the pack call has read it.
             static QRect r = area;
             CFreshItem clearing;
             clearing.iRid = 1;
             // With this flag the item is written as its rid and "clear":1 alone; the time is left
             // out too.
             clearing.bClear = true;
             clearing.iCid = 7;        // ignored for a clearing item
             clearing.pRect = &r;
             clearing.strText = QStringLiteral("ignored");
             CFreshItem full;
             full.iRid = 2;
             full.iCid = 5;
             full.pRect = &r;
             full.strText = QStringLiteral("温度 21°C");
             full.iAlign = 1;
             full.iTime = 30;
             CFreshItem least;         // defaults: no rectangle, no text, no alignment
             // The time is still written, as 0, while text, rectangle and alignment leave no
             // member at all.
             least.iRid = 3;
             least.iCid = 6;
             // The null entry is skipped: four pointers give three items, in the order of the
             // list.
             return b.packRtFreshItems(8, {&clearing, nullptr, &full, &least});
         },
         R"({"cmd":{"rtfresh":{"pid":8,"freshItem":[{"rid":1,"clear":1},)"
         R"({"text":"温度 21°C","time":30,"rid":2,"x":10,"y":20,"w":64,"h":32,"cid":5,"align":1},)"
         R"({"time":0,"rid":3,"cid":6}]}}})", 0},
        {"real-time refresh, no items", [](auto &b, auto &) { return b.packRtFreshItems(1, {}); },
         R"({"cmd":{"rtfresh":{"pid":1,"freshItem":[]}}})", 0},
    };
    return table;
}

} // namespace

// Qt Test calls golden_data() and refusals_data() first and then runs the slot without the suffix
// once for each row they add.
class tst_CLedCmdBuilder : public QObject
{
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void envelopeOfTheParameterQuery();
    void gammaAndScanTables();
    void ackIsNeverWrapped();
    void refusals_data();
    void refusals();
    void clearTask();
    void fileList();
};

void tst_CLedCmdBuilder::golden_data()
{
    // The column holds an index into rows(), since a Row with its std::function is no registered
    // meta type that a test column could carry.
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("server");
    for (int i = 0; i < rows().size(); ++i) {
        QTest::addRow("%s, plain", rows().at(i).name) << i << false;
        QTest::addRow("%s, wrapped", rows().at(i).name) << i << true;
    }
}

void tst_CLedCmdBuilder::golden()
{
    QFETCH(int, row);
    QFETCH(bool, server);
    const Row &r = rows().at(row);
    CLedCmdBuilder builder;
    // A plain run leaves the builder as constructed, which also checks that server mode is off by
    // default.
    if (server)
        wrapped(builder);
    // A new record for each run, because some lambdas write to it; a changed baId or baBright
    // would otherwise reach later rows.
    auto device = std::make_unique<CLED_device>();
    // The brace appended last closes the envelope that envelopeHead() left open after
    // "taskContent".
    const QByteArray expected = server ? envelopeHead(r.cmdGroup) + r.plain + "}" : QByteArray(r.plain);
    QCOMPARE(QString::fromUtf8(r.pack(builder, *device)), QString::fromUtf8(expected));
}

// With nothing but the mode set, the attributes appear as empty strings; no member is dropped for
// being empty.
void tst_CLedCmdBuilder::envelopeOfTheParameterQuery()
{
    CLedCmdBuilder b;
    b.bServer = true;
    QCOMPARE(b.packGetPlinfo(),
             QByteArray(R"({"deviceIds":"","status":"0","creator":"","source":"0","unitIds":"",)"
                        R"("projectName":"","files":"","cmdGroup":0,"taskContent":{"cmd":{"get":"plinfo"}}})"));
}

void tst_CLedCmdBuilder::gammaAndScanTables()
{
    CLedCmdBuilder b;
    auto d = std::make_unique<CLED_device>();
    d->buildGammaTable();
    // The largest 16-bit value in the last entry shows both that the table is written to its end
    // and that its numbers are unsigned.
    d->param.scanTable[511] = 65535;
    // The first number stands before the loop because it takes no comma; the other 511 bring
    // theirs along.
    QByteArray gamma = "[" + QByteArray::number(d->param.gammaTable[0]);
    for (int i = 1; i < 512; ++i)
        gamma += "," + QByteArray::number(d->param.gammaTable[i]);
    QCOMPARE(b.packGamma(d.get()), R"({"cmd":{"gamma":)" + gamma + "]}}");
    // The comparison above takes its numbers from the record itself, so it would pass with any
    // table. This one fixed number ties it to what buildGammaTable() is expected to produce.
    QVERIFY(b.packGamma(d.get()).contains(",891,"));
    QVERIFY(b.packPlscan(d.get()).endsWith(",0,65535]}}"));
    // 511 commas separate 512 numbers; the command text has no other comma.
    QCOMPARE(b.packPlscan(d.get()).count(','), 511);
}

void tst_CLedCmdBuilder::ackIsNeverWrapped()
{
    CLedCmdBuilder b;
    QCOMPARE(b.packAck(0), QByteArray(R"({"ack":{"cmd":"ok"}})"));
    wrapped(b);
    // The argument leaves no trace in the text: 0 and 5 both give "ok", and the envelope
    // attributes set just before are not used.
    QCOMPARE(b.packAck(5), QByteArray(R"({"ack":{"cmd":"ok"}})"));
}

void tst_CLedCmdBuilder::refusals_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("no device: every record command") << 0;
    QTest::newRow("id of eleven hex digits") << 1;
    QTest::newRow("id that is not hexadecimal") << 2;
    QTest::newRow("brightness table longer than 13") << 3;
    QTest::newRow("power table longer than 255") << 4;
}

// Where a limit is tested, the same record is then corrected by one character or byte and must be
// accepted, so the refusal can only come from that limit.
void tst_CLedCmdBuilder::refusals()
{
    QFETCH(int, which);
    CLedCmdBuilder b;
    auto d = std::make_unique<CLED_device>();
    switch (which) {
    case 0: {
        using Op = QByteArray (CLedCmdBuilder::*)(const CLED_device *) const;
        // These methods share one signature, so pointers to them fit in one array and a single
        // loop covers them.
        const Op ops[] = {&CLedCmdBuilder::packPlinfo, &CLedCmdBuilder::packPlinfoAll, &CLedCmdBuilder::packGamma,
                          &CLedCmdBuilder::packPlscan, &CLedCmdBuilder::packSetAlias, &CLedCmdBuilder::packSetID,
                          &CLedCmdBuilder::packNetType, &CLedCmdBuilder::packPlayModel, &CLedCmdBuilder::packWifi,
                          &CLedCmdBuilder::packApn, &CLedCmdBuilder::packHeart, &CLedCmdBuilder::packBright,
                          &CLedCmdBuilder::packPltmr};
        for (bool server : {false, true}) {
            // In server mode too the result must be empty, not an envelope around an empty task.
            b.bServer = server;
            for (Op op : ops)
                QVERIFY((b.*op)(nullptr).isEmpty());
        }
        return;
    }
    case 1:
        d->baId = "0A1B2C3D4E5";
        QVERIFY(b.packSetID(d.get()).isEmpty());
        d->baId += "F";
        QVERIFY(!b.packSetID(d.get()).isEmpty());
        return;
    case 2:
        // The length is right, twelve characters, but Z in the eleventh place is no hexadecimal
        // digit.
        d->baId = "0A1B2C3D4EZF";
        QVERIFY(b.packSetID(d.get()).isEmpty());
        return;
    case 3:
        // The limit of 13 bytes is a count and four entries of three bytes: 1 + 4 * 3. It goes by
        // the size of the array; the count byte is 1 in both cases.
        d->param.baBright = QByteArray(14, '\x01');
        QVERIFY(b.packBright(d.get()).isEmpty());
        d->param.baBright.chop(1);
        QVERIFY(!b.packBright(d.get()).isEmpty());
        return;
    case 4:
        // 256 bytes are one too many; after chop(1) the 255 left are accepted.
        d->param.baPower = QByteArray(256, '\x01');
        QVERIFY(b.packPltmr(d.get()).isEmpty());
        d->param.baPower.chop(1);
        QVERIFY(!b.packPltmr(d.get()).isEmpty());
        return;
    }
}

void tst_CLedCmdBuilder::clearTask()
{
    CLedCmdBuilder b;
    wrapped(b);
    // A status other than 0, so that the "0" expected below proves a reset.
    b.attr.iStatus = 3;
    b.clearTask();
    // Device ids, status, project name and files are cleared; creator, unit ids and server mode
    // stay.
    QCOMPARE(b.packDel(),
             QByteArray(R"({"deviceIds":"","status":"0","creator":"王工","source":"0","unitIds":"3,7",)"
                        R"("projectName":"","files":"","cmdGroup":0,"taskContent":{"cmd":{"del":[0]}}})"));
}

void tst_CLedCmdBuilder::fileList()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("down")));
    const QString saved = QDir::currentPath();
    // File sizes are looked up under "down/" relative to the working directory, so the test moves
    // into its own temporary one.
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto write = [](const QString &name, int size) {
        QFile f(QStringLiteral("down/") + name);
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(size, 'x')) == size;
    };
    QVERIFY(write(QStringLiteral("ab.cd.png"), 10));
    QVERIFY(write(QStringLiteral("0123.xml"), 2048));

    CLedCmdBuilder b;
    // A name becomes the part before its first dot, an underscore, the size in bytes, a dot and
    // the part after its last dot: "ab.cd.png" with 10 bytes gives "ab_10.png". A file not found
    // counts as size 0, a name without a dot keeps a bare final dot, and the empty name after the
    // last comma still gives an entry, "_0.".
    const QByteArray expected(R"({"files":"ab_10.png,0123_2048.xml,missing_0.mp4,noext_0.,_0."})");
    const QString names = QStringLiteral("ab.cd.png,0123.xml,missing.mp4,noext,");
    QCOMPARE(b.packFileList(names), expected);
    wrapped(b);  // never wrapped, whatever the mode
    QCOMPARE(b.packFileList(names), expected);
    // Leave the temporary directory before dir goes out of scope and removes it.
    QVERIFY(QDir::setCurrent(saved));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_CLedCmdBuilder)
#include "tst_cledcmdbuilder.moc"
