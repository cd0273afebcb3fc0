#include <QtTest>

#include "appglobals.h"
#include "cdmcenter.h"
#include "cled_device.h"
#include "ctaskinfo.h"
#include "language.h"

// Records the signals of one task in the order they come, as text.
class SignalLog : public QObject
{
public:
    explicit SignalLog(CTaskInfo *task)
    {
        connect(task, &CTaskInfo::taskProcess, this, [this](int v) { lines << QStringLiteral("process %1").arg(v); });
        connect(task, &CTaskInfo::taskResult, this,
                [this](bool ok) { lines << (ok ? QStringLiteral("result true") : QStringLiteral("result false")); });
        connect(task, &CTaskInfo::stateChange, this, [this](int s) { lines << QStringLiteral("state %1").arg(s); });
        connect(task, &CTaskInfo::dealTimeChange, this, [this](const QString &t) {
            lines << QStringLiteral("time");
            times << t;
        });
    }
    QStringList lines;
    QStringList times;
};

class tst_CTaskInfo : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void construction();
    void replies_data();
    void replies();
    void progressLeavesState();
    void typeText_data();
    void typeText();
    void statusText_data();
    void statusText();
    void names();
    void target_data();
    void target();
    void hiddenPassword_data();
    void hiddenPassword();
};

void tst_CTaskInfo::init()
{
    gTextMap = new QMap<QString, QString>;
}

void tst_CTaskInfo::cleanup()
{
    delete gTextMap;
    gTextMap = nullptr;
}

void tst_CTaskInfo::construction()
{
    CTaskInfo t;
    QCOMPARE(t.iState, -2);
    QCOMPARE(t.iType, quint8(0));
    QCOMPARE(t.iSno, quint16(0));
    QVERIFY(!t.dtCreate.isValid());
    QVERIFY(!t.dtDeal.isValid());
    QVERIFY(t.strText.isEmpty() && !t.strText.isNull());
    QVERIFY(t.strContent.isNull());
    QVERIFY(t.baFrame.isEmpty());
}

// Each row: the state the task is in, the replies it gets (codes), the state after them and the
// signals they emit, in order.
void tst_CTaskInfo::replies_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("end");
    QTest::addColumn<QStringList>("signalLines");

    QTest::newRow("send task: first ok is Sending, second Succ")
        << -2 << QList<int>{0, 0} << 0
        << QStringList{"state -1", "time", "result true", "state 0"};
    QTest::newRow("third ok to a finished send task counts on")
        << -2 << QList<int>{0, 0, 0} << 1
        << QStringList{"state -1", "time", "result true", "state 0", "state 1"};
    QTest::newRow("command task: exec stays Sending")
        << -1 << QList<int>{0x8000} << -1 << QStringList{"state -1"};
    QTest::newRow("command task: error 5 fails")
        << -1 << QList<int>{5} << -3 << QStringList{"time", "result false", "state -3"};
    QTest::newRow("failed task: later ok waits to send")
        << -1 << QList<int>{5, 0} << -2 << QStringList{"time", "result false", "state -3", "state -2"};
    QTest::newRow("wait-resend: ok goes back to WaitSend")
        << -4 << QList<int>{0} << -2 << QStringList{"state -2"};
    QTest::newRow("wait-censor: ok goes back to WaitSend")
        << -5 << QList<int>{0} << -2 << QStringList{"state -2"};
    QTest::newRow("exec after a failure is Sending again")
        << -3 << QList<int>{0x8000} << -1 << QStringList{"state -1"};
    QTest::newRow("exec with other bits is a failure")
        << -1 << QList<int>{0x8003} << -3 << QStringList{"time", "result false", "state -3"};
    QTest::newRow("command task: ok succeeds")
        << -1 << QList<int>{0} << 0 << QStringList{"time", "result true", "state 0"};
}

void tst_CTaskInfo::replies()
{
    QFETCH(int, start);
    QFETCH(QList<int>, codes);
    QFETCH(int, end);
    QFETCH(QStringList, signalLines);

    CTaskInfo t;
    t.iState = start;
    SignalLog log(&t);
    int successes = 0;
    for (int code : codes) {
        if (t.dealReply(ushort(code)))
            ++successes;
    }
    QCOMPARE(t.iState, end);
    QCOMPARE(log.lines, signalLines);
    QCOMPARE(successes, int(signalLines.count(QStringLiteral("result true"))));
    QCOMPARE(t.dtDeal.isValid(), signalLines.contains(QStringLiteral("time")));
    for (const QString &time : log.times)
        QCOMPARE(time, uiDateTimeText(t.dtDeal));
}

void tst_CTaskInfo::progressLeavesState()
{
    CTaskInfo t;
    t.iState = -1;
    SignalLog log(&t);
    t.dealProgress(40);
    t.dealProgress(-3);
    t.dealProgress(100);
    QCOMPARE(log.lines, (QStringList{"process 40", "process -3", "process 100", "result true", "state 0"}));
    QCOMPARE(t.iState, -1);
    QVERIFY(!t.dtDeal.isValid());
}

void tst_CTaskInfo::typeText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unnamed type shows its number") << 7 << QString() << "7:x";
    QTest::newRow("named type without translation") << 1 << QString() << "SetPower:x";
    QTest::newRow("named type translated") << 101 << QStringLiteral("发送") << QStringLiteral("发送:x");
}

void tst_CTaskInfo::typeText()
{
    QFETCH(int, type);
    QFETCH(QString, translation);
    QFETCH(QString, expected);
    if (!translation.isNull())
        gTextMap->insert(taskTypeName(type), translation);
    CTaskInfo t;
    t.iType = quint8(type);
    t.strContent = QStringLiteral("x");
    QCOMPARE(t.getTypeText(), expected);
}

void tst_CTaskInfo::statusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    QTest::newRow("status 3 without translation") << 3 << "CensorFailed!";
    QTest::newRow("status 0") << 0 << "WaitSend!";
    QTest::newRow("status 5") << 5 << "SendFailed!";
    QTest::newRow("status 6 has no text") << 6 << "";
    QTest::newRow("a run's state -1 has no status text") << -1 << "";
}

void tst_CTaskInfo::statusText()
{
    QFETCH(int, status);
    QFETCH(QString, expected);
    CTaskInfo t;
    t.iState = status;
    QCOMPARE(t.getStatusText(), expected);
    gTextMap->insert(QStringLiteral("SendSucc"), QStringLiteral("done"));
    t.iState = 4;
    QCOMPARE(t.getStatusText(), QStringLiteral("done"));
}

void tst_CTaskInfo::names()
{
    QCOMPARE(taskTypeName(TaskTypes::Send), QStringLiteral("Send"));
    QCOMPARE(taskTypeName(TaskTypes::GetHeart), QStringLiteral("GetHeart"));
    QCOMPARE(taskTypeName(CTaskType::Upload), QStringLiteral("Upload"));
    QCOMPARE(taskTypeName(12), QString());
    QCOMPARE(taskStateName(-4), QStringLiteral("WaitReSend"));
    QCOMPARE(taskStateName(1), QString());
    QCOMPARE(taskStatusName(TaskStatuses::SendSucc), QStringLiteral("SendSucc"));
}

void tst_CTaskInfo::target_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ftp address") << "ftp://test:804731@10.0.0.2:21/" << QString() << "Server";
    QTest::newRow("ftp address translated") << "ftp://x" << QStringLiteral("服务器") << QStringLiteral("服务器");
    QTest::newRow("listed device") << "0123456789AB" << QString() << QStringLiteral("Hall 北  0123456789AB");
    QTest::newRow("unknown id") << "FFFFFFFFFFFF" << QString() << "FFFFFFFFFFFF";
}

void tst_CTaskInfo::target()
{
    QFETCH(QString, target);
    QFETCH(QString, translation);
    QFETCH(QString, shown);
    if (!translation.isNull())
        gTextMap->insert(QStringLiteral("Server"), translation);
    QMap<QByteArray, CLED_device *> devices;
    CLED_device device;
    device.baId = "0123456789AB";
    device.baName = QStringLiteral("Hall 北").toUtf8();
    devices.insert(device.baId, &device);
    gDeviceMap = &devices;
    CTaskInfo t;
    t.strTarget = target;
    QCOMPARE(t.getTarget(), shown);
    gDeviceMap = nullptr;
}

void tst_CTaskInfo::hiddenPassword_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("account and password") << "ftp://test:804731@10.0.0.2:21/" << "ftp://test:***@10.0.0.2:21/";
    QTest::newRow("no password") << "ftp://10.0.0.2:21/a,b" << "ftp://10.0.0.2:21/a,b";
    QTest::newRow("user only") << "ftp://anon@10.0.0.2/" << "ftp://anon@10.0.0.2/";
    QTest::newRow("device id") << "0123456789AB" << "0123456789AB";
    QTest::newRow("password holding a colon") << "ftp://u:p:q@h/" << "ftp://u:***@h/";
    QTest::newRow("password holding @") << "ftp://test:p@ss@10.0.0.2:21/" << "ftp://test:***@10.0.0.2:21/";
    QTest::newRow("password holding /") << "ftp://test:a/b@10.0.0.2:21/" << "ftp://test:***@10.0.0.2:21/";
    QTest::newRow("@ in the path only") << "ftp://h/dir@x/" << "ftp://h/dir@x/";
}

void tst_CTaskInfo::hiddenPassword()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(urlWithoutPassword(url), shown);
}

QTEST_GUILESS_MAIN(tst_CTaskInfo)
#include "tst_ctaskinfo.moc"
