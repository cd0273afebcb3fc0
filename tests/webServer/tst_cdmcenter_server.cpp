// The device centre's operations on the management service, against the fake service with a
// directory of units, groups and devices: log-in results, the unit tree and its levels, the
// FTP servers, the server-mode start with a fake device server, and the record operations.
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QtTest>

#include <cjson/cJSON.h>

#include "cdmcenter.h"
#include "cfakedevserver.h"
#include "cfakesoapservice.h"
#include "cfakesvrdirectory.h"
#include "loopwait.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "csoapsession.h"
#include "csoaptrans.h"
#include "csvrrecords.h"
#include "ctaskinfo.h"
#include "busyguard.h"
#include "ledframe.h"
#include "svrreplies.h"
#include "waittimes.h"

// The login and name-check tables carry whole replies in a column, and QTest::addColumn and QFETCH
// accept a type only once it is declared to Qt's meta-type system.
Q_DECLARE_METATYPE(CSoapReply)

namespace {
// Lower-case hex MD5 of the Latin-1 bytes, the form in which the log-in's password argument is
// compared. A character outside Latin-1 would be lost in toLatin1(), so test passwords have to
// stay inside it.
QString md5(const QString &s)
{
    return QString::fromLatin1(QCryptographicHash::hash(s.toLatin1(), QCryptographicHash::Md5).toHex());
}

// Parses the condition argument back into an object, so that tests compare values and not escaped
// text. An absent or malformed condition also gives an empty object, so an empty result alone does
// not prove that "{}" was sent.
QJsonObject conditionOf(const CSoapRequest &r)
{
    return QJsonDocument::fromJson(r.arg(QStringLiteral("condition")).toUtf8()).object();
}

// Keeps two cases apart: -1 when the node has no child array at all, 0 when it has one with
// nothing in it.
int childCount(const cJSON *node)
{
    const cJSON *c = cJSON_GetObjectItem(node, "child");
    return c ? cJSON_GetArraySize(c) : -1;
}

// Gives null when the node, its child array or the index is missing, since cJSON's getters pass a
// null on. Calls can therefore be nested, and a missing level shows up as an empty name in
// nameOf().
const cJSON *childAt(const cJSON *node, int i)
{
    return cJSON_GetArrayItem(cJSON_GetObjectItem(node, "child"), i);
}

QString nameOf(const cJSON *node)
{
    const cJSON *n = cJSON_GetObjectItem(node, "name");
    return n && n->valuestring ? QString::fromUtf8(n->valuestring) : QString();
}
} // namespace

// Each test function and each data row gets a fresh centre, fake service and directory from
// init(), while the tree, device map, command builder and wait times are globals that outlive
// them. The operations answer through continuations, and the helpers check two things about these:
// that the outcome did not come inside the call, and that it came from the event loop within a
// bound. Tests fill m_dir first, start the operation, then compare the outcome with the requests
// the service recorded.
class TestCDMCenterServer : public QObject
{
    Q_OBJECT
private:
    // Made in init() and deleted in cleanup(). The server-start tests delete it and put another in
    // its place, so cleanup() frees whichever centre is current.
    CDMCenter *m_c = nullptr;
    CFakeSoapService *m_svc = nullptr;
    CFakeSvrDirectory m_dir;
    // Copy of the global wait times taken before init() shortens them; cleanup() writes it back so
    // that other tests see the old values.
    CWaitTimes m_saved;

    // The centre's session as its first server-mode start would make it.
    void openSession()
    {
        // Operations called directly, without startNetwork(), find their session here. The tests
        // of a full start replace the centre and leave this step to the start itself.
        m_c->p_svrSession = new CSoapSession(m_c);
        m_c->p_svrSession->setWebServer(QStringLiteral("127.0.0.1"), m_svc->port(), m_svc->expectedPath,
                                        m_svc->expectedNameSpace, m_svc->expectedUser, m_svc->expectedPwd);
    }
    // The log-in's result, or -101 when it came inside the call or not at all.
    int loginResult()
    {
        // The -100 is never returned: when loginNow() gives true the continuation has written the
        // result, and otherwise the helper returns -101.
        int result = -100;
        return loginNow(&result) ? result : -101;
    }
    // The unit the log-in named, as the network start keeps it for the tree loads.
    void keepUnit(int id)
    {
        // The centre keeps the unit as JSON text, so the node can be freed as soon as it has been
        // written out.
        cJSON *unit = unitNode(id);
        m_c->strUnitTree = jsonToString(unit);
        cJSON_Delete(unit);
    }
    // Starts the device tree's load and waits for its end; 0 failed, 1 loaded, -1 no end, -2 an
    // end inside the call.
    int loadDeviceTree()
    {
        // Doubles as state and result: -1 means not told yet. Reading it once before the loop runs
        // separates an end inside the call (-2) from a proper one, and a load that does not end
        // within 10 s leaves it at -1.
        int outcome = -1;
        m_c->updateDevTree_svr(this, [&](bool ok) { outcome = ok ? 1 : 0; });
        if (outcome != -1)
            return -2;
        loopUntil([&] { return outcome != -1; }, 10000);
        return outcome;
    }
    // The same for one level's records.
    int loadLevel(cJSON *node, int kind, const QString &field)
    {
        int outcome = -1;
        // The records are added under node, which stays the caller's to delete. With kind 3 and
        // field "unitId", for example, the groups of that unit become its children.
        m_c->getChildRecords(node, kind, field, this, [&](bool ok) { outcome = ok ? 1 : 0; });
        if (outcome != -1)
            return -2;
        loopUntil([&] { return outcome != -1; }, 10000);
        return outcome;
    }
    // The caller owns the node: it deletes it, or hands it on as userTree() does with
    // loadUserTree(). Only the id matters to the questions asked; the name is a filler.
    static cJSON *unitNode(int id)
    {
        cJSON *node = cJSON_CreateObject();
        cJSON_AddNumberToObject(node, "id", id);
        cJSON_AddStringToObject(node, "name", "u");
        cJSON_AddNumberToObject(node, "type", 1);
        return node;
    }

    // Starts a continuation and waits in the test for its outcome; false when it came inside the
    // call or not at all. start is given what its done must call once it has noted the outcome.
    template <typename Start>
    bool toldNow(Start start)
    {
        // The flag is read right after start() returns, before any event loop runs, so an outcome
        // told synchronously is caught there and reported as false. Otherwise loopUntil() turns
        // the loop until the flag is set or its own bound is reached.
        bool told = false;
        start(std::function<void()>([&told] { told = true; }));
        if (told)
            return false;
        return loopUntil([&told] { return told; });
    }
    bool loginNow(int *result)
    {
        // The outer lambda has returned by the time the service answers, so the inner one takes
        // tell and the result pointer by value. What the pointer refers to must still exist when
        // the answer comes.
        return toldNow([&](std::function<void()> tell) {
            m_c->login(this, [result, tell](int r) {
                *result = r;
                // Called last, so that a true return of toldNow() means the result has been
                // stored.
                tell();
            });
        });
    }
    // The tree passes to the test, which deletes it even when ok is false: a refused request still
    // brings a node, holding the code the service answered.
    bool getUnitNow(bool *ok, cJSON **tree)
    {
        return toldNow([&](std::function<void()> tell) {
            m_c->getUnit(this, [ok, tree, tell](bool o, cJSON *t) {
                *ok = o;
                *tree = t;
                tell();
            });
        });
    }
    bool updateFtpSvrNow(bool *ok)
    {
        return toldNow([&](std::function<void()> tell) {
            m_c->updateFtpSvr(this, [ok, tell](bool o) {
                *ok = o;
                tell();
            });
        });
    }

private slots:
    void init()
    {
        // Saved before the next line changes it, or cleanup() would restore the shortened value.
        m_saved = gWaitTimes;
        // Kept well under the 10 s the load helpers wait, so an unanswered request has time to
        // come back as a failed load before the helper itself gives up.
        gWaitTimes.soapReplyMs = 2000;
        m_c = new CDMCenter;
        m_c->strUser = QStringLiteral("ann");
        m_c->strPwd = QStringLiteral("secret");
        m_svc = new CFakeSoapService;
        QVERIFY(m_svc->start());
        // Assigning a new directory drops the records, password and device server address set by
        // the previous test; without this, rows of one table would add to each other's units and
        // groups.
        m_dir = CFakeSvrDirectory();
        m_dir.install(m_svc);
        // Comes after the service's start because the session is given the port it listens on.
        openSession();
    }
    void cleanup()
    {
        // What the fake service noted about the requests fails the test here, even when the
        // outcome the test looked at was right.
        QVERIFY2(m_svc->problems().isEmpty(), qPrintable(m_svc->problems().join('\n')));
        // The centre goes before the service, so its session and open requests end while the
        // service they talk to still exists.
        delete m_c;
        m_c = nullptr;
        delete m_svc;
        gWaitTimes = m_saved;
    }

    // Each row is a log-in that must not open a session; the successful one is checked in
    // loginSendsDigest(). An answer that cannot be parsed gives -1, a fault 1, and an error code
    // such as 9005 comes through unchanged.
    void loginResults_data()
    {
        QTest::addColumn<CSoapReply>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("session");
        QTest::newRow("empty answer") << CSoapReply::ret(QString()) << -1 << false;
        QTest::newRow("time-out code") << CSoapReply::ret("-2") << 2 << false;
        QTest::newRow("fault") << CSoapReply::fault("down") << 1 << false;
        QTest::newRow("wrong password") << CSoapReply::ret("9005") << 9005 << false;
        // A session id and a unit id are not enough: a record that lacks the rest is refused and
        // leaves no session open.
        QTest::newRow("incomplete record")
            << CSoapReply::ret(R"({"uuid":"S","userId":"7","unit":{"id":3}})") << 2 << false;
        // Valid JSON but no record. It must not be mistaken for the result 0, which means a log-in
        // that succeeded.
        QTest::newRow("bare 0") << CSoapReply::ret("0") << 2 << false;
        QTest::newRow("not JSON") << CSoapReply::ret("welcome") << -1 << false;
    }
    void loginResults()
    {
        QFETCH(CSoapReply, reply);
        QFETCH(int, result);
        QFETCH(bool, session);
        // A queued reply is used once and goes before the directory's own answer, so the log-in
        // gets this row's text although the directory could answer it.
        m_svc->enqueue(QStringLiteral("login"), reply);
        int told = 12345;
        QVERIFY(loginNow(&told));
        QCOMPARE(told, result);
        QCOMPARE(m_c->p_soapTrans->bLogin, session);
    }

    void loginSendsDigest_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("typed") << "secret";
        QTest::newRow("empty") << "";
        // Characters that separate the parts of a URL have to reach the digest as typed, neither
        // cut off nor percent-encoded.
        QTest::newRow("URL characters") << "a@b:c/d";
    }
    void loginSendsDigest()
    {
        QFETCH(QString, password);
        m_c->strPwd = password;
        // The directory checks the digest against its own password, so both sides have to change
        // together for the log-in to succeed.
        m_dir.password = password;
        int result = -5;
        QVERIFY(loginNow(&result));
        QCOMPARE(result, 0);
        // value(0) gives a default request when none was recorded, so a missing log-in fails the
        // comparisons below and does not index past the end.
        const CSoapRequest r = m_svc->requestsOf("login").value(0);
        QCOMPARE(r.arg("password"), md5(password));
        // The plain password must not appear anywhere in the request. An empty one is contained in
        // every body, hence the exception.
        QVERIFY(!r.body.contains(password.toUtf8()) || password.isEmpty());
        QCOMPARE(r.arg("userName"), QStringLiteral("ann"));
        QVERIFY(m_c->p_soapTrans->bLogin);
        // The address, port and unit come out of the log-in record and are kept in the centre,
        // while the user id and rights go to the global command builder.
        QCOMPARE(m_c->strSvrIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(m_c->iSvrPort, quint16(8099));
        QCOMPARE(m_c->strUnitID, QStringLiteral("1"));
        QCOMPARE(gCmdBuilder->attr.strCreator, QStringLiteral("7"));
        QCOMPARE(int(gCmdBuilder->attr.bFullRight), 1);
    }

    // Without a session an operation logs in first; an expired session is opened again.
    void logsInFirst()
    {
        m_dir.addUnit(1, -1, QStringLiteral("North"));
        cJSON *tree = nullptr;
        bool ok = false;
        QVERIFY(getUnitNow(&ok, &tree));
        QVERIFY(ok);
        // The test never logs in itself, so this one log-in was made by getUnit(). The unit
        // request is therefore the second recorded, index 1, and carries the session id that the
        // log-in brought.
        QCOMPARE(m_svc->count("login"), 1);
        QCOMPARE(m_svc->requests.value(1).arg("condition"), QStringLiteral(R"({"id":{"value":"1"}})"));
        QCOMPARE(m_svc->requests.value(1).arg("uuid"), QStringLiteral("S-1"));
        QCOMPARE(nameOf(tree), QStringLiteral("North"));
        cJSON_Delete(tree);
        // Cleared so that the pointer just freed cannot be freed again if the next call leaves it
        // unwritten.
        tree = nullptr;
        m_svc->enqueue(QStringLiteral("getRecordList"), CSoapReply::ret("9012"));
        QVERIFY(getUnitNow(&ok, &tree));
        // The code ends the session and fails this request, which is not repeated by itself. Only
        // the next operation logs in again, which makes the second log-in counted below.
        QVERIFY(!ok);
        QVERIFY(!m_c->p_soapTrans->bLogin);
        QVERIFY(cJSON_IsNumber(tree));
        cJSON_Delete(tree);
        tree = nullptr;
        QVERIFY(getUnitNow(&ok, &tree));
        QVERIFY(ok);
        QCOMPARE(m_svc->count("login"), 2);
        cJSON_Delete(tree);
    }

    void unitIdsDepthFirst()
    {
        // Walked parent first: 12, then 15, then 16 and its child 20. Node 30 is of type 3, so it
        // is skipped together with everything under it, and unit 31 does not appear although its
        // own type is 1.
        cJSON *tree = cJSON_Parse(R"({"id":12,"type":1,"child":[
            {"id":15,"type":1},
            {"id":16,"type":1,"child":[{"id":20,"type":1,"child":[]}]},
            {"id":30,"type":3,"child":[{"id":31,"type":1}]},
            {"id":"D1","type":5}]})");
        QString ids;
        collectUnitIds(tree, ids);
        QCOMPARE(ids, QStringLiteral("12,15,16,20"));
        // Whatever tree an earlier test left is released before the global is overwritten. From
        // the assignment on the global owns the parsed tree, so clearUnitTree() disposes of it and
        // the test does not delete it.
        clearUnitTree();
        gUnitTree = tree;
        m_c->updateUnitIDs();
        QCOMPARE(gCmdBuilder->attr.strUnitIds, QStringLiteral("12,15,16,20"));
        clearUnitTree();
        // With no tree the list has to become empty and not keep the ids of the tree before.
        m_c->updateUnitIDs();
        QCOMPARE(gCmdBuilder->attr.strUnitIds, QString());
    }

    // Pages of 500 are asked for while a page brings 100 records or more.
    void levels_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("requests");
        QTest::newRow("99 records: one page") << 99 << 1;
        QTest::newRow("100 records: a second page") << 100 << 2;
        // Page 1 brings 500 records and page 2 the remaining 100, which still reaches the limit,
        // so an empty page 3 is asked for. With exactly 100 groups it is page 2 that comes back
        // empty.
        QTest::newRow("600 records: three pages") << 600 << 3;
    }
    void levels()
    {
        QFETCH(int, groups);
        QFETCH(int, requests);
        for (int i = 0; i < groups; ++i)
            m_dir.addGroup(100 + i, 1, -1, QStringLiteral("g%1").arg(i));
        // Its parent is group 100 and not -1, so the level's condition must leave it out; counted
        // in, it would make the child count one too high.
        m_dir.addGroup(9999, 1, 100, QStringLiteral("nested group is no top group"));
        QCOMPARE(loginResult(), 0);
        // Drops the log-in from the record, so that the first request seen below is the level's
        // page 1.
        m_svc->clearRequests();
        cJSON *node = unitNode(1);
        QCOMPARE(loadLevel(node, 3, QStringLiteral("unitId")), 1);
        QCOMPARE(m_svc->count("getRecordList"), requests);
        QCOMPARE(childCount(node), groups);
        const CSoapRequest first = m_svc->requests.value(0);
        // Ids travel as strings inside a "value" object, and pId -1 selects the groups at the top
        // of the unit.
        QCOMPARE(first.arg("condition"), QStringLiteral(R"({"unitId":{"value":"1"},"pId":{"value":"-1"}})"));
        QCOMPARE(first.arg("pageIndex"), QStringLiteral("1"));
        QCOMPARE(first.arg("pageSize"), QStringLiteral("500"));
        QCOMPARE(m_svc->requests.last().arg("pageIndex"), QString::number(requests));
        cJSON_Delete(node);
    }

    // A service that never runs out of records stops the paging instead of holding it forever.
    void pagingIsBounded()
    {
        // A page of exactly 100 records, the smallest that makes the centre ask for another. Since
        // every request gets the same page, only the centre's own limit can end the paging.
        QString page = "[";
        for (int i = 0; i < 100; ++i)
            page += QStringLiteral("%1{\"id\":%2,\"groupName\":\"g\"}").arg(i ? "," : "").arg(i);
        page += "]";
        // The log-in has to come first, while the directory is still there to answer it; its
        // handler is removed two steps further on so that the fixed page is used.
        QCOMPARE(loginResult(), 0);
        m_svc->clearRequests();
        m_svc->setReply("getRecordList", CSoapReply::ret(page));
        m_svc->handler = nullptr;
        cJSON *node = unitNode(1);
        // Reaching the limit counts as a failure, even though each single page was answered well.
        QCOMPARE(loadLevel(node, 3, QStringLiteral("pId")), 0);
        QCOMPARE(m_svc->count("getRecordList"), CDMCenter::MaxRecordPages);
        cJSON_Delete(node);
    }

    void deviceTree()
    {
        m_dir.addUnit(1, -1, QStringLiteral("North"));
        m_dir.addUnit(2, 1, QStringLiteral("North-East"));
        m_dir.addGroup(10, 1, -1, QStringLiteral("Hall"));
        m_dir.addGroup(11, 1, 10, QStringLiteral("Hall upstairs"));
        m_dir.addGroup(12, 2, -1, QStringLiteral("Yard"));
        // The width of 192 comes back further down as x2 = 191: the right edge is the last column,
        // counted from 0.
        m_dir.addDevice(QStringLiteral("C00E0C0C"), 10, QStringLiteral("Gate"), 192, 96);
        m_dir.addDevice(QStringLiteral("C00E0C0D"), 11, QStringLiteral("Stairs"));
        m_dir.addDevice(QStringLiteral("C00E0C0E"), 12, QStringLiteral("Yard sign"));
        QCOMPARE(loginResult(), 0);
        keepUnit(1);
        m_svc->clearRequests();

        QCOMPARE(loadDeviceTree(), 1);
        // Unit 1, unit 2, group 10, 11 and 12: two questions each; devices none.
        QCOMPARE(m_svc->count("getRecordList"), 10);
        for (const CSoapRequest &r : m_svc->requests)
            QVERIFY(!conditionOf(r).contains(QStringLiteral("deviceId")));
        QVERIFY(gUnitTree);
        // Units come before groups among a unit's children, and sub-groups before devices among a
        // group's, whatever order the questions were answered in. The indexes below depend on
        // that.
        QCOMPARE(childCount(gUnitTree), 2);
        const cJSON *sub = childAt(gUnitTree, 0);
        const cJSON *hall = childAt(gUnitTree, 1);
        QCOMPARE(nameOf(sub), QStringLiteral("North-East"));
        QCOMPARE(nameOf(hall), QStringLiteral("Hall"));
        QCOMPARE(nameOf(childAt(hall, 0)), QStringLiteral("Hall upstairs"));
        QCOMPARE(nameOf(childAt(hall, 1)), QStringLiteral("Gate"));
        QCOMPARE(nameOf(childAt(childAt(hall, 0), 0)), QStringLiteral("Stairs"));
        QCOMPARE(nameOf(childAt(childAt(sub, 0), 0)), QStringLiteral("Yard sign"));
        QCOMPARE(gDeviceMap->size(), 3);
        QCOMPARE(int(findDevice("C00E0C0C")->param.x2), 191);
        // The load itself refreshes the unit id list; the test makes no call to updateUnitIDs().
        QCOMPARE(gCmdBuilder->attr.strUnitIds, QStringLiteral("1,2"));

        // A level that fails ends the load with a failure.
        m_svc->clearRequests();
        // Only the question for the devices of group 11 fails; the directory answers all others,
        // so the load gets some way before it ends.
        m_svc->handler = [this](const CSoapRequest &r, CSoapReply &reply) {
            if (conditionOf(r).contains(QStringLiteral("groupId")) && conditionOf(r).value("groupId").toObject().value("value") == "11") {
                reply = CSoapReply::fault(QStringLiteral("store down"));
                return true;
            }
            return m_dir.answer(r, reply);
        };
        QCOMPARE(loadDeviceTree(), 0);
        // The tree holds what came before the failed level.
        QVERIFY(gUnitTree);
        QCOMPARE(nameOf(childAt(gUnitTree, 0)), QStringLiteral("North-East"));
    }

    // The load owns its tree: nothing the window shows changes under it until it ends, a caller
    // that goes meanwhile hears nothing (and the tree it was loading goes with it), and of two
    // loads the later one's tree is taken.
    void treeLoadMeetsTheWindowsEvents_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("the caller goes") << "caller goes";
        QTest::newRow("a second load starts") << "second load";
    }
    void treeLoadMeetsTheWindowsEvents()
    {
        QFETCH(QString, meanwhile);
        m_dir.addUnit(1, -1, QStringLiteral("North"));
        m_dir.addGroup(10, 1, -1, QStringLiteral("Hall"));
        m_dir.addDevice(QStringLiteral("C00E0C0C"), 10, QStringLiteral("Gate"));
        QCOMPARE(loginResult(), 0);
        keepUnit(1);
        // Each answer comes late, so that the load is still under way when the test steps in.
        m_svc->delayMs = 60;
        // On the heap, so that the test can delete the load's context object while the load is
        // still running.
        auto *caller = new QObject;
        int firstEnds = 0;
        bool firstOk = true;
        // A marker for the continuation's lifetime. The lambda takes a copy, the test gives up its
        // own after the call, and from then on the weak pointer expires exactly when the load lets
        // go of the continuation.
        auto held = std::make_shared<int>(0);
        const std::weak_ptr<int> heldByTheLoad = held;
        m_c->updateDevTree_svr(caller, [&, held](bool ok) {
            ++firstEnds;
            firstOk = ok;
        });
        held.reset();
        // With two questions sent the load is past its first answer, so the interruption falls in
        // the middle and not before the work began.
        QTRY_VERIFY(m_svc->count("getRecordList") >= 2);
        if (meanwhile == QLatin1String("caller goes")) {
            QVERIFY(!heldByTheLoad.expired());
            delete caller;
            // The load, and what its caller's continuation holds, goes with the caller, while the
            // level's request is still out.
            QVERIFY(m_c->p_soapTrans->pendingRequests() > 0);
            // Checked with no event loop turn since the delete: the continuation must go at once,
            // not when the outstanding answer arrives.
            QVERIFY(heldByTheLoad.expired());
            QTRY_COMPARE_WITH_TIMEOUT(m_c->p_soapTrans->pendingRequests(), 0, 5000);
            // Longer than the 60 ms each answer is delayed, so a load that had gone on would have
            // shown itself by now.
            QTest::qWait(100);
            QCOMPARE(firstEnds, 0);
            QVERIFY(!gUnitTree);
            return;
        }
        QCOMPARE(loadDeviceTree(), 1);
        // The load that was replaced still tells its caller, once and with a failure, so no caller
        // is left waiting.
        QTRY_COMPARE(firstEnds, 1);
        QVERIFY(!firstOk);
        delete caller;
        QVERIFY(gUnitTree);
        QCOMPARE(nameOf(childAt(gUnitTree, 0)), QStringLiteral("Hall"));
        QCOMPARE(nameOf(childAt(childAt(gUnitTree, 0), 0)), QStringLiteral("Gate"));
        // A second child here would mean that the records of both loads had ended up in one tree.
        QCOMPARE(childCount(gUnitTree), 1);
        QCOMPARE(gDeviceMap->size(), 1);
    }

    // A service whose records do not make a tree (a unit listed under itself or under its own
    // descendant, a group listed twice at every level): each unit and group is asked about once
    // and shown once, and the load ends. (Asked again, the twice-listed groups would take 2^60
    // questions: the service gives up after a thousand, which fails the load.)
    void treeLoadAsksEachRecordOnce_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("topChildren");
        QTest::addColumn<int>("depth");
        QTest::newRow("the unit under itself") << "self" << 2 << 0 << 0;
        // Three units with two questions each make 6. Unit 2 met again below unit 3 is neither
        // asked about nor shown, so the first-child path is A, then B: depth 2.
        QTest::newRow("two units under each other") << "cycle" << 6 << 1 << 2;
        // Two questions for the unit and two for each of the 60 groups: 2 + 120 = 122. Each group
        // is shown once, so the unit has one child and the chain is 60 deep.
        QTest::newRow("a group twice at every level") << "twice" << 122 << 1 << 60;
    }
    void treeLoadAsksEachRecordOnce()
    {
        QFETCH(QString, shape);
        QFETCH(int, requests);
        m_dir.addUnit(1, -1, QStringLiteral("North"));
        if (shape == QLatin1String("self")) {
            m_dir.addUnit(1, 1, QStringLiteral("North again"));
        } else if (shape == QLatin1String("cycle")) {
            m_dir.addUnit(2, 1, QStringLiteral("A"));
            m_dir.addUnit(3, 2, QStringLiteral("B"));
            m_dir.addUnit(2, 3, QStringLiteral("A again"));
        } else {
            // Builds a chain in which group 101 is at the top and each later one lies under the
            // one before, 102 under 101 for example. Both copies share the same id, which is how
            // the load can tell that they are one group.
            for (int g = 1; g <= 60; ++g) {
                for (int copy = 0; copy < 2; ++copy)
                    m_dir.addGroup(100 + g, 1, g == 1 ? -1 : 100 + g - 1, QStringLiteral("g%1").arg(g));
            }
        }
        QCOMPARE(loginResult(), 0);
        keepUnit(1);
        m_svc->clearRequests();
        int asked = 0;
        m_svc->handler = [this, &asked](const CSoapRequest &r, CSoapReply &reply) {
            // Turns endless or exploding questioning into a failed load, so the test ends with a
            // clear result and not by running out of time.
            if (++asked > 1000) {
                reply = CSoapReply::fault(QStringLiteral("enough"));
                return true;
            }
            return m_dir.answer(r, reply);
        };

        QCOMPARE(loadDeviceTree(), 1);
        QCOMPARE(m_svc->count("getRecordList"), requests);
        QVERIFY(gUnitTree);
        QTEST(childCount(gUnitTree), "topChildren");
        int depth = 0;
        // Follows only the first child down. That is enough here, as the expected trees have no
        // more than one child at each level.
        for (const cJSON *n = childAt(gUnitTree, 0); n; n = childAt(n, 0))
            ++depth;
        QTEST(depth, "depth");
    }

    void userTree()
    {
        m_dir.addUnit(2, 1, QStringLiteral("Sub"));
        m_dir.add(2, QJsonObject{{"id", 7}, {"unitId", 1}, {"userName", "ann"}});
        m_dir.add(2, QJsonObject{{"id", 8}, {"unitId", 2}, {"userName", "bo"}});
        int loaded = -1;
        cJSON *node = nullptr;
        // The unit node is handed over for good: the test keeps no pointer to it and later deletes
        // the tree that the continuation receives.
        m_c->loadUserTree(unitNode(1), this, [&](bool ok, cJSON *tree) {
            loaded = ok ? 1 : 0;
            node = tree;
        });
        QCOMPARE(loaded, -1);
        QTRY_VERIFY(loaded != -1);
        QCOMPARE(loaded, 1);
        QCOMPARE(childCount(node), 2);
        // nameOf() reads "name" while the user records have "userName", so the load must also have
        // put the name under the common key. Sub-units come before the unit's own users, which
        // places Sub at 0 and ann at 1.
        QCOMPARE(nameOf(childAt(childAt(node, 0), 0)), QStringLiteral("bo"));
        QCOMPARE(nameOf(childAt(node, 1)), QStringLiteral("ann"));
        cJSON_Delete(node);
    }

    void ftpServers()
    {
        m_dir.add(6, QJsonObject{{"id", "1"}, {"ip", "10.0.0.5"}, {"port", 21}, {"userName", "u"}, {"password", "p"}, {"path", "a"}});
        // Same address, user and path as the first with another id. Both are kept, since the map
        // goes by id, and the lookup by URL returns the first.
        m_dir.add(6, QJsonObject{{"id", "2"}, {"ip", "10.0.0.5"}, {"port", 21}, {"userName", "u"}, {"password", "p"}, {"path", "a"}});
        bool ok = false;
        QVERIFY(updateFtpSvrNow(&ok));
        QVERIFY(ok);
        QCOMPARE(m_c->p_mapFtpSvr->size(), 2);
        QCOMPARE(m_c->getFtpSvrId(QStringLiteral("ftp://u:p@10.0.0.5:21/a")), QStringLiteral("1"));
        // The path takes part in the match: the same host and user with another path finds
        // nothing.
        QCOMPARE(m_c->getFtpSvrId(QStringLiteral("ftp://u:p@10.0.0.5:21/b")), QString());
        const QJsonObject cond = conditionOf(m_svc->requestsOf("getRecordList").value(0));
        QVERIFY(cond.isEmpty());
        QCOMPARE(m_svc->requestsOf("getRecordList").value(0).arg("modelId"), QStringLiteral("6"));
        // Numeric ids: none stored.
        m_dir.records[6] = QJsonArray{QJsonObject{{"id", 1}, {"ip", "h"}}};
        // A reload replaces the map and does not add to it: when no record can be used the two
        // servers from before are gone as well, and the result is false.
        QVERIFY(updateFtpSvrNow(&ok));
        QVERIFY(!ok);
        QVERIFY(m_c->p_mapFtpSvr->isEmpty());
    }

    // The server-mode start: log-in, the unit, the link to the device server and the FTP servers.
    void serverStart_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ftp");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("emptyLogin");
        QTest::addColumn<bool>("devServerUp");
        QTest::newRow("complete") << "secret" << true << 0 << false << true;
        QTest::newRow("wrong password") << "nope" << true << 9005 << false << true;
        QTest::newRow("no FTP server") << "secret" << false << 4 << false << true;
        // The log-in result for an empty answer is -1, and the signal carries an unsigned 16-bit
        // number, in which -1 is 65535.
        QTest::newRow("empty login answer") << "secret" << true << 65535 << true << true;
        // The link opens in the background; a device server that refuses it is known before the
        // start ends.
        QTest::newRow("device server refuses") << "secret" << true << 3 << false << false;
    }
    void serverStart()
    {
        QFETCH(QString, password);
        QFETCH(bool, ftp);
        QFETCH(int, result);
        QFETCH(bool, emptyLogin);
        QFETCH(bool, devServerUp);
        if (emptyLogin)
            m_svc->enqueue(QStringLiteral("login"), CSoapReply::ret(QString()));
        CFakeDevServer devServer;
        QVERIFY(devServer.start());
        // The port is read while the device server is up. Stopping it afterwards leaves the
        // directory naming an address where nothing listens, which gives a refusal.
        m_dir.setDeviceServer(QStringLiteral("127.0.0.1"), devServer.port());
        if (!devServerUp)
            devServer.stop();
        m_dir.addUnit(1, -1, QStringLiteral("North"));
        if (ftp)
            m_dir.add(6, QJsonObject{{"id", "1"}, {"ip", "127.0.0.1"}, {"userName", "u"}, {"password", "p"}, {"path", ""}});
        // The centre from init() already has a session. This one gets only the service's settings,
        // so the start has to make the session itself.
        delete m_c;
        m_c = new CDMCenter;
        m_c->strUser = QStringLiteral("ann");
        m_c->strPwd = password;
        m_c->strWebIP = QStringLiteral("127.0.0.1");
        m_c->iWebPort = m_svc->port();
        m_c->strWebPost = m_svc->expectedPath;
        m_c->strWebPath = m_svc->expectedNameSpace;
        m_c->strWebUser = m_svc->expectedUser;
        m_c->strWebPwd = m_svc->expectedPwd;
        CSoapSession::install(m_c);
        m_c->setLinkSvr(true);
        // Connected before the start, so that a signal sent inside the call would be seen as well.
        QSignalSpy finished(m_c, &CDMCenter::finishLogin);
        // The start goes on from the service's answers: it tells nothing inside the call.
        QCOMPARE(m_c->startNetwork(), CDMCenter::NetworkStartPending);
        QCOMPARE(finished.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QCOMPARE(finished.value(0).value(0).value<ushort>(), ushort(result));
        QVERIFY(!m_c->networkStartPending());
        if (result == 0) {
            QCOMPARE(m_c->strUnitTree, QStringLiteral(R"({"id":1,"pId":-1,"name":"North","type":1})"));
            // Waited for because the start may report success while the link is still opening in
            // the background.
            QTRY_VERIFY(m_c->bLinked);
        }
        if (!devServerUp)
            QVERIFY(!m_c->bLinked);
    }

    // While the service holds its answer to the log-in or to the unit record, the start has
    // returned already: nothing runs inside the call (a timer due at once fires only after it),
    // the busy state is held until the outcome is told, and the outcome comes once.
    void serverStartWaitsOutsideTheCall_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("result");
        QTest::newRow("the log-in answer held") << "login" << 0;
        QTest::newRow("the unit record held") << "getRecordList" << 0;
        QTest::newRow("a refused log-in held") << "refused login" << 9005;
    }
    void serverStartWaitsOutsideTheCall()
    {
        QFETCH(QString, held);
        QFETCH(int, result);
        CFakeDevServer devServer;
        QVERIFY(devServer.start());
        m_dir.setDeviceServer(QStringLiteral("127.0.0.1"), devServer.port());
        m_dir.addUnit(1, -1, QStringLiteral("North"));
        m_dir.add(6, QJsonObject{{"id", "1"}, {"ip", "127.0.0.1"}, {"userName", "u"}, {"password", "p"}, {"path", ""}});
        if (held == QLatin1String("refused login")) {
            m_svc->enqueue(QStringLiteral("login"), CSoapReply::ret(QStringLiteral("9005"), 300));
        } else {
            const QString method = held;
            // The directory writes the true answer first and the handler only delays it. The count
            // already includes the current request, so 1 means the first of its method; the later
            // request for the FTP servers uses the same method and is not held up.
            m_svc->handler = [this, method](const CSoapRequest &r, CSoapReply &reply) {
                if (!m_dir.answer(r, reply))
                    return false;
                // Only the first of its kind (the unit's record is the first list asked for).
                if (r.method == method && m_svc->count(method) == 1)
                    reply.delayMs = 300;
                return true;
            };
        }
        delete m_c;
        m_c = new CDMCenter;
        m_c->strUser = QStringLiteral("ann");
        m_c->strPwd = QStringLiteral("secret");
        m_c->strWebIP = QStringLiteral("127.0.0.1");
        m_c->iWebPort = m_svc->port();
        m_c->strWebPost = m_svc->expectedPath;
        m_c->strWebPath = m_svc->expectedNameSpace;
        m_c->strWebUser = m_svc->expectedUser;
        m_c->strWebPwd = m_svc->expectedPwd;
        CSoapSession::install(m_c);
        m_c->setLinkSvr(true);

        bool insideCall = false;
        bool ranInside = false;
        bool ran = false;
        // Queued before the call. If startNetwork() ran an event loop of its own to wait for the
        // service, this timer would fire while insideCall is still true.
        QTimer::singleShot(0, this, [&] {
            ran = true;
            ranInside = insideCall;
        });
        // Starts as true, so that the check below passes only if the slot ran and found the busy
        // state already released.
        bool busyWhenTold = true;
        QList<int> told;
        connect(m_c, &CDMCenter::finishLogin, this, [&](ushort r) {
            told << int(r);
            busyWhenTold = CBusyState::busy();
        });
        insideCall = true;
        const ushort returned = m_c->startNetwork();
        insideCall = false;
        QCOMPARE(returned, CDMCenter::NetworkStartPending);
        QVERIFY(!ranInside);
        QVERIFY(!ran);
        QVERIFY(told.isEmpty());
        QVERIFY(CBusyState::busy());
        // The first event loop turn after the call. The timer runs here while the service holds
        // its answer for 300 ms, which leaves time to look at the state in between.
        QTRY_VERIFY(ran);
        // The held answer is still out: no outcome yet, the busy state still held.
        QTRY_COMPARE(m_svc->count(held == QLatin1String("refused login") ? QStringLiteral("login") : held), 1);
        QVERIFY(told.isEmpty());
        QVERIFY(m_c->networkStartPending());
        QVERIFY(CBusyState::busy());
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 5000);
        QCOMPARE(told[0], result);
        QVERIFY(!busyWhenTold);
        QVERIFY(!CBusyState::busy());
        // Gives a second telling the chance to arrive before the count is compared again.
        QTest::qWait(50);
        QCOMPARE(told.size(), 1);
        if (result == 0)
            QCOMPARE(m_c->strUnitTree, QStringLiteral(R"({"id":1,"pId":-1,"name":"North","type":1})"));
    }

    // A start made while another still waits for the service drops the earlier one: only the
    // later start's outcome is told, once.
    void laterStartDropsEarlier()
    {
        CFakeDevServer devServer;
        QVERIFY(devServer.start());
        m_dir.setDeviceServer(QStringLiteral("127.0.0.1"), devServer.port());
        m_dir.addUnit(1, -1, QStringLiteral("North"));
        m_dir.add(6, QJsonObject{{"id", "1"}, {"ip", "127.0.0.1"}, {"userName", "u"}, {"password", "p"}, {"path", ""}});
        // The queue holds a single reply, so the first start's log-in takes the late refusal and
        // the second start's log-in is answered by the directory.
        m_svc->enqueue(QStringLiteral("login"), CSoapReply::ret(QStringLiteral("9005"), 200));
        m_c->setLinkSvr(true);
        QSignalSpy finished(m_c, &CDMCenter::finishLogin);
        QCOMPARE(m_c->startNetwork(), CDMCenter::NetworkStartPending);
        QCOMPARE(m_c->startNetwork(), CDMCenter::NetworkStartPending);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        // The first log-in's refusal belonged to the dropped start; the second went through.
        QCOMPARE(finished[0][0].value<ushort>(), ushort(0));
        // Longer than the 200 ms the refusal was held back, so if the dropped start still
        // reported, its 9005 would be counted here.
        QTest::qWait(300);
        QCOMPARE(finished.count(), 1);
        // The dropped start must give back its hold on the busy state too, or the window would
        // stay busy for good.
        QVERIFY(!CBusyState::busy());
    }

    void nameCheck_data()
    {
        QTest::addColumn<CSoapReply>("reply");
        QTest::addColumn<int>("result");
        // Three outcomes: 0 when the name is free, 1 when it is taken, -1 when the service gave no
        // usable answer. The last must stay distinct, or a failed query would look like a free
        // name.
        QTest::newRow("none") << CSoapReply::ret("[]") << 0;
        QTest::newRow("one") << CSoapReply::ret(R"([{"id":1,"unitName":"N"}])") << 1;
        // A single object outside a list counts as a match too.
        QTest::newRow("a record") << CSoapReply::ret(R"({"id":1})") << 1;
        QTest::newRow("error code is not a name") << CSoapReply::ret("-1") << -1;
        QTest::newRow("session code") << CSoapReply::ret("9004") << -1;
        QTest::newRow("no answer") << CSoapReply::ret("") << -1;
        QTest::newRow("not JSON") << CSoapReply::ret("x") << -1;
    }
    void nameCheck()
    {
        QFETCH(CSoapReply, reply);
        QFETCH(int, result);
        m_svc->enqueue("getRecordList", reply);
        // A value that no outcome uses, so it marks "not told yet"; -1 could not serve, being one
        // of the results.
        int found = -2;
        // The quote and the backslash would break a condition pasted together as plain text.
        // Parsed back below, the name has to be exactly the same.
        m_c->listHasItemName(QStringLiteral("N\"orth\\"), 1, this, [&found](int r) { found = r; });
        QCOMPARE(found, -2);
        QTRY_VERIFY(found != -2);
        QCOMPARE(found, result);
        const CSoapRequest r = m_svc->requestsOf("getRecordList").value(0);
        QCOMPARE(conditionOf(r).value("unitName").toObject().value("value").toString(), QStringLiteral("N\"orth\\"));
        QCOMPARE(r.arg("modelId"), QStringLiteral("1"));
    }

    void deleteData_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ok");
        // Only the answer 1 means done. Another number, the empty answer and a session code all
        // count as failures.
        QTest::newRow("1") << "1" << true;
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("9016") << "9016" << false;
    }
    void deleteData()
    {
        QFETCH(QString, answer);
        m_svc->enqueue("deleteBatch", CSoapReply::ret(answer));
        int ok = -1;
        m_c->deleteData(QStringLiteral("3,4"), 2, QStringLiteral("x"), this, [&ok](bool done) { ok = done ? 1 : 0; });
        QCOMPARE(ok, -1);
        QTRY_VERIFY(ok != -1);
        QTEST(ok == 1, "ok");
        const CSoapRequest r = m_svc->requestsOf("deleteBatch").value(0);
        QCOMPARE(r.arg("ids"), QStringLiteral("3,4"));
        QCOMPARE(r.arg("modelId"), QStringLiteral("2"));
        QCOMPARE(r.arg("p1"), QStringLiteral("x"));
    }

    void updateData_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("method");
        QTest::newRow("new") << 2 << true << "add";
        // Kind 6 has a method of its own only for changes; a new record of that kind goes through
        // "add" like the others.
        QTest::newRow("new of kind 6") << 6 << true << "add";
        QTest::newRow("device move") << 6 << false << "batchDevicesMove";
        QTest::newRow("change") << 3 << false << "update";
    }
    void updateData()
    {
        QFETCH(int, kind);
        QFETCH(bool, isNew);
        QFETCH(QString, method);
        m_svc->setReply(method, CSoapReply::ret("1"));
        cJSON *record = cJSON_CreateObject();
        cJSON_AddNumberToObject(record, "id", 5);
        cJSON_AddStringToObject(record, "groupName", "a \"quoted\" \\ name");
        QString answer;
        m_c->updateData(record, kind, isNew, this, [&answer](const QString &text) { answer = text; });
        // The record goes out as it stood at the call: the caller frees it at once.
        cJSON_Delete(record);
        // A null string stands for "not told yet", so a continuation run inside the call would be
        // noticed here.
        QVERIFY(answer.isNull());
        QTRY_VERIFY(!answer.isNull());
        QCOMPARE(answer, QStringLiteral("1"));
        const CSoapRequest r = m_svc->requestsOf(method).value(0);
        // The move takes its record in the argument "json", the other two methods in "jsonInfo"
        // together with a model id, which is why the model id is checked only for those.
        const QString text = r.arg(method == "batchDevicesMove" ? "json" : "jsonInfo");
        QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object().value("groupName").toString(),
                 QStringLiteral("a \"quoted\" \\ name"));
        if (method != "batchDevicesMove")
            QCOMPARE(r.arg("modelId"), QString::number(kind));
    }

    void deviceIdRange()
    {
        m_svc->setReply("checkDeviceIds", CSoapReply::ret("ok"));
        QStringList answers;
        auto check = [&](const QString &minId, const QString &maxId) {
            m_c->checkDeviceIds(minId, maxId, this, [&answers](const QString &text) { answers << text; });
        };
        // The letter case is passed on as typed: the service must see "00A0" and "00ff", not one
        // common form.
        check(QStringLiteral("00A0"), QStringLiteral("00ff"));
        // Ids that are not hexadecimal never reach the service.
        check(QStringLiteral("00\",\"x"), QStringLiteral("00FF"));
        // An empty bound is refused in the same way as one that is not hexadecimal.
        check(QString(), QStringLiteral("00FF"));
        // Refused ranges are told from the event loop as well, so callers see the same order of
        // events whatever the ids are.
        QVERIFY(answers.isEmpty());
        QTRY_COMPARE(answers.size(), 3);
        // Counted and not compared in order, since a refusal needs no reply from the service and
        // may be told before the valid range's answer.
        QCOMPARE(answers.count(QStringLiteral("ok")), 1);
        QCOMPARE(answers.count(QStringLiteral("-1")), 2);
        QCOMPARE(m_svc->requestsOf("checkDeviceIds").value(0).arg("idJson"),
                 QStringLiteral(R"({"minDeviceId":"00A0","maxDeviceId":"00ff"})"));
        QCOMPARE(m_svc->count("checkDeviceIds"), 1);
    }

    void taskHistory()
    {
        gCmdBuilder->attr.strUnitIds = QStringLiteral("1,2");
        m_dir.add(2, QJsonObject{{"id", 8}, {"unitId", 2}, {"userName", "bo"}});
        m_dir.add(2, QJsonObject{{"id", 7}, {"unitId", 1}, {"userName", "ann"}});
        m_dir.add(2, QJsonObject{{"id", 9}, {"unitId", 3}, {"userName", "other unit"}});
        m_dir.add(16, QJsonObject{{"id", 1}, {"creator", "7"}, {"taskType", 101}, {"status", 4}});
        m_dir.add(16, QJsonObject{{"id", 2}, {"creator", "8"}, {"taskType", 3}, {"status", 4}});
        // The %1 is where the centre puts the creator's id, one query for each user.
        const QString condition = QStringLiteral(R"({"creator":{"value":"%1"}})");
        // The query's outcome, waited for here: the records by id with their creators' names. done
        // runs from the event loop, never inside the call.
        struct Outcome
        {
            bool called = false;
            bool ok = false;
            QMap<int, QString> creators;
        };
        // The asker is the context object and ends with the query, so an answer that comes after
        // the wait has been given up does not write to an outcome that is gone. Names are copied
        // inside the continuation, so no task pointer is kept beyond it.
        const auto query = [&](const QString &creatorId, const QString &creatorName) {
            Outcome outcome;
            QObject asker;
            m_c->getTaskHistory_svr(0, condition, creatorId, creatorName, &asker,
                                    [&outcome](bool ok, const QMap<int, CTaskInfo *> &tasks) {
                outcome.called = true;
                outcome.ok = ok;
                for (auto it = tasks.constBegin(); it != tasks.constEnd(); ++it)
                    outcome.creators.insert(it.key(), it.value()->strCreator);
            });
            // Noted before the loop turns; an outcome told inside the call makes the whole query
            // count as failed.
            const bool inside = outcome.called;
            if (!QTest::qWaitFor([&outcome] { return outcome.called; }, 10000) || inside)
                outcome.ok = false;
            return outcome;
        };
        Outcome all = query(QString(), QString());
        QVERIFY(all.ok);
        // The tasks hold the creators 7 and 8 as ids; the history shows the names found in the
        // user records.
        QCOMPARE(all.creators, (QMap<int, QString>{{1, "ann"}, {2, "bo"}}));
        const QList<CSoapRequest> asked = m_svc->requestsOf("getRecordList");
        QCOMPARE(conditionOf(asked.value(0)).value("unitId").toObject().value("in").toString(), QStringLiteral("1,2"));
        // One request for the users of units 1 and 2, then one for the tasks of each of the two
        // users found. The user of unit 3 is not asked about.
        QCOMPARE(asked.size(), 3);
        // A creator id is put into the condition as JSON text.
        QVERIFY(query(QStringLiteral("7\"}}"), QStringLiteral("x")).ok);
        QCOMPARE(conditionOf(m_svc->requests.last()).value("creator").toObject().value("value").toString(),
                 QStringLiteral("7\"}}"));
        // No users in the units: nothing to read, and that is no failure.
        gCmdBuilder->attr.strUnitIds = QStringLiteral("5");
        all = query(QString(), QString());
        QVERIFY(all.ok);
        QVERIFY(all.creators.isEmpty());
        // A user's query that fails fails the whole history.
        gCmdBuilder->attr.strUnitIds = QStringLiteral("1,2");
        int tasksAsked = 0;
        // The counter stands last in the condition, so it rises only for task queries. The first
        // user's tasks arrive normally and the second query gets -1, which shows that a partial
        // history is not passed off as complete.
        m_svc->handler = [this, &tasksAsked](const CSoapRequest &r, CSoapReply &reply) {
            if (r.method == QLatin1String("getRecordList") && r.arg(QStringLiteral("modelId")) == QLatin1String("16")
                && ++tasksAsked == 2) {
                reply = CSoapReply::ret(QStringLiteral("-1"));
                return true;
            }
            return m_dir.answer(r, reply);
        };
        QVERIFY(!query(QString(), QString()).ok);
        // The handler above refers to the local counter, which ends with this function, so it is
        // replaced before that.
        m_dir.install(m_svc);
    }
};

// Supplies main() for the suite. The moc file is included after it because the Q_OBJECT class is
// defined in this source and not in a header.
QTEST_MAIN(TestCDMCenterServer)
#include "tst_cdmcenter_server.moc"
