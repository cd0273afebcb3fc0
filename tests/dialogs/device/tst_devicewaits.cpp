#include <QtTest>

#include "cdmcenter.h"
#include "ledframe.h"
#include "cled_device.h"
#include "cleddatadeal.h"
#include "ctaskinfo.h"
#include "ctransdevice.h"
#include "devicewaits.h"
#include "loopturn.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QTimer>
#include <QPushButton>
#include <QTcpServer>


// The reply waits against the device centre's real receive side: replies are fed in as frames,
// as the transport would hand them over, from timers that fire while the waits pump events.
class tst_DeviceWaits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void waitForOneSerial();
    void waitInServerModeWaitsLonger();
    void replyList_data();
    void replyList();
    void singleReply_data();
    void singleReply();
    void serverModeWithoutWaiting_data();
    void serverModeWithoutWaiting();
    void serverModeListDoesNotWait();
    void serverModeLinkBeingOpened_data();
    void serverModeLinkBeingOpened();
    void deviceSelection_data();
    void deviceSelection();
    void loginResults_data();
    void loginResults();
    void lateReplyFromTheEventLoop_data();
    void lateReplyFromTheEventLoop();
    void contextGoneFirst_data();
    void contextGoneFirst();

private:
    struct Box
    {
        QString title;
        QString text;
    };
    CLED_device *addDevice(const QByteArray &id, const QByteArray &name, const char *addr, bool selected = true);
    // Feeds the receive side one reply frame ({"ack":{"cmd":code}}) from addr.
    void deliver(quint16 sno, const QByteArray &code, const char *addr);
    // Delivers the replies together in one event, after delayMs.
    void deliverLater(int delayMs, const QList<QPair<quint16, QByteArray>> &replies, const QList<const char *> &addrs);

    // waitRevInfo's code for sno, awaited here in the test (the call itself returns at once).
    int codeOf(quint16 sno, int timeoutMs);

    CDMCenter *m_c = nullptr;
    QObject *m_context = nullptr;   // what the waits belong to, as a dialog would be
    int m_delivered = 0;            // replies deliverLater has handed to the centre
    QList<Box> m_boxes;
    QList<QString> m_questions;
    int m_answer = 0;
};

CLED_device *tst_DeviceWaits::addDevice(const QByteArray &id, const QByteArray &name, const char *addr, bool selected)
{
    auto *d = new CLED_device;
    d->baId = id;
    d->baName = name;
    d->addr = QHostAddress(QLatin1String(addr));
    d->bSelected = selected;
    gDeviceMap->insert(id, d);
    return d;
}

void tst_DeviceWaits::deliver(quint16 sno, const QByteArray &code, const char *addr)
{
    QByteArray frame = packFrame(QByteArray(R"({"ack":{"cmd":")") + code + "\"}}", sno, true);
    m_c->p_dataDeal->dealData(&frame, QHostAddress(QLatin1String(addr)), 44444);
}

void tst_DeviceWaits::deliverLater(int delayMs, const QList<QPair<quint16, QByteArray>> &replies,
                                   const QList<const char *> &addrs)
{
    QTimer::singleShot(delayMs, this, [this, replies, addrs] {
        for (int i = 0; i < replies.size(); ++i) {
            deliver(replies[i].first, replies[i].second, addrs[i]);
            ++m_delivered;
        }
    });
}

int tst_DeviceWaits::codeOf(quint16 sno, int timeoutMs)
{
    int told = -2;
    QObject turn;
    bool turned = false;
    QTimer::singleShot(0, &turn, [&turned] { turned = true; });
    waitRevInfo(m_context, sno, timeoutMs, [&told](int code) { told = code; });
    // Told from the event loop, never from inside the call, and the call ran no event loop.
    if (told != -2)
        return -3;
    if (turned)
        return -4;
    QTest::qWaitFor([&told] { return told != -2; }, timeoutMs + 20000);
    return told;
}

void tst_DeviceWaits::initTestCase()
{
    gSetting.Prompt = QStringLiteral("Prompt");
    gSetting.OK = QStringLiteral("OK");
    gSetting.Cancel = QStringLiteral("Cancel");
    gPromptInformation = [this](QWidget *, const QString &title, const QString &text) {
        m_boxes.append({title, text});
    };
    gPromptQuestion = [this](QWidget *, const QString &, const QString &text, const QStringList &buttons) {
        m_questions.append(text);
        if (buttons != QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")})
            return -1;
        return m_answer;
    };
}

void tst_DeviceWaits::init()
{
    m_c = new CDMCenter;
    m_c->setLinkSvr(false);
    m_context = new QObject;
    m_boxes.clear();
    m_questions.clear();
    m_answer = 0;
}

void tst_DeviceWaits::cleanup()
{
    delete m_context;
    m_context = nullptr;
    delete m_c;
    m_c = nullptr;
}

void tst_DeviceWaits::waitForOneSerial()
{
    addDevice("A1", "North", "198.18.0.11");
    // Another device's reply first, then the awaited one: only the awaited serial ends the wait.
    deliverLater(50, {{7, "ok"}}, {"198.18.0.12"});
    deliverLater(120, {{8, "5"}}, {"198.18.0.11"});
    // A deadline the answer cannot be mistaken for, on any machine: the answer comes at once,
    // the deadline a minute later.
    QElapsedTimer t;
    t.start();
    QCOMPARE(codeOf(8, 60000), 5);
    QVERIFY(t.elapsed() < 30000);
    QVERIFY(m_boxes.isEmpty());
    // A reply already kept when the wait begins counts at once (from the event loop).
    deliver(9, "ok", "198.18.0.11");
    t.restart();
    QCOMPARE(codeOf(9, 60000), 0);
    QVERIFY(t.elapsed() < 30000);
    // Taken by its wait: asking again times out.
    QCOMPARE(codeOf(9, 100), -1);
    // "exec" reads as success on the local network.
    deliver(10, "exec", "198.18.0.11");
    QCOMPARE(codeOf(10, 100), 0);
}

void tst_DeviceWaits::waitInServerModeWaitsLonger()
{
    m_c->setLinkSvr(true);
    // The reply comes after the time-out but within the server's extra time.
    QTimer::singleShot(400, this, [this] { m_c->recordReply(0, 21, QStringLiteral("A1")); });
    QElapsedTimer t;
    t.start();
    QCOMPARE(codeOf(21, 100), 0);
    QVERIFY(t.elapsed() >= 350);
}

void tst_DeviceWaits::replyList_data()
{
    QTest::addColumn<QList<QByteArray>>("codes");   // "" = silent, "-" = never sent (failed at once)
    QTest::addColumn<bool>("sameTick");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one device") << QList<QByteArray>{"ok"} << false << QStringLiteral("Send\nNorth:Succ\n");
    QTest::newRow("three answering in the same tick")
        << QList<QByteArray>{"ok", "ok", "ok"} << true << QStringLiteral("Send\nNorth:Succ\nSouth:Succ\nEast:Succ\n");
    QTest::newRow("a rejection followed in the same tick by a success")
        << QList<QByteArray>{"error", "ok"} << true << QStringLiteral("Send\nNorth:Fail\nSouth:Succ\n");
    QTest::newRow("one failing") << QList<QByteArray>{"ok", "7", "ok"} << false
                                 << QStringLiteral("Send\nNorth:Succ\nSouth:Fail\nEast:Succ\n");
    QTest::newRow("one silent") << QList<QByteArray>{"ok", "", "ok"} << true
                                << QStringLiteral("Send\nNorth:Succ\nSouth:TimeOut\nEast:Succ\n");
    QTest::newRow("success, failure and silence in list order")
        << QList<QByteArray>{"ok", "5", ""} << false << QStringLiteral("Send\nNorth:Succ\nSouth:Fail\nEast:TimeOut\n");
    QTest::newRow("one never sent: failed without a wait")
        << QList<QByteArray>{"ok", "-"} << false << QStringLiteral("Send\nNorth:Succ\nSouth:Fail\n");
}

void tst_DeviceWaits::replyList()
{
    QFETCH(QList<QByteArray>, codes);
    QFETCH(bool, sameTick);
    QFETCH(QString, expected);
    // Answers come within a tick. A row where every device answers (or none is asked) gets a
    // deadline of a minute, which tells its answers from a time-out on any machine; a row with a
    // silent device waits out a deadline the answers beside it still beat by far.
    const bool silentOne = codes.contains(QByteArray());
    const int deadlineMs = silentOne ? 3000 : 60000;
    const QList<QByteArray> ids{"A1", "B2", "C3"};
    const QList<QByteArray> names{"North", "South", "East"};
    const QList<const char *> addrs{"198.18.0.11", "198.18.0.12", "198.18.0.13"};
    QList<RevInfo> list;
    QList<QPair<quint16, QByteArray>> replies;
    QList<const char *> from;
    for (int i = 0; i < codes.size(); ++i) {
        addDevice(ids[i], names[i], addrs[i]);
        RevInfo e;
        e.iSno = quint16(300 + i);
        e.strDevId = QString::fromLatin1(ids[i]);
        if (codes[i] == "-")
            e.iRes = 0xFFFF;
        list << e;
        if (codes[i].isEmpty() || codes[i] == "-")
            continue;
        if (sameTick) {
            replies << qMakePair(e.iSno, codes[i]);
            from << addrs[i];
        } else {
            deliverLater(40 * (i + 1), {{e.iSno, codes[i]}}, {addrs[i]});
        }
    }
    if (sameTick)
        deliverLater(60, replies, from);
    QElapsedTimer t;
    t.start();
    bool dueAtOnce = false;
    QTimer::singleShot(0, this, [&dueAtOnce] { dueAtOnce = true; });
    QList<RevInfo> results;
    bool told = false;
    dealRevInfoList(m_context, nullptr, list, QStringLiteral("Send"), deadlineMs, [&](const QList<RevInfo> &r) {
        results = r;
        told = true;
    });
    QVERIFY2(!dueAtOnce, "the event loop ran inside the call");
    QVERIFY(m_boxes.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(told, 90000);
    if (silentOne)
        QVERIFY(t.elapsed() >= deadlineMs);
    else
        QVERIFY(t.elapsed() < 30000);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].title, gSetting.Prompt);
    QCOMPARE(m_boxes[0].text, expected);
    // Each entry holds its own device's code; a silent one stays at -1.
    QCOMPARE(results.size(), codes.size());
    for (int i = 0; i < codes.size(); ++i) {
        const int want = codes[i] == "-" ? 0xFFFF
            : codes[i].isEmpty() ? -1 : (codes[i] == "ok" ? 0 : codes[i] == "error" ? 1 : codes[i].toInt());
        QCOMPARE(results[i].iRes, want);
    }
    // Nothing to wait for: no box, and done still runs.
    told = false;
    dealRevInfoList(m_context, nullptr, {}, QStringLiteral("Send"), 1000, [&](const QList<RevInfo> &) { told = true; });
    QTRY_VERIFY(told);
    QCOMPARE(m_boxes.size(), 1);
}

void tst_DeviceWaits::singleReply_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("otherInSameTick");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("success") << QByteArray("ok") << false << true << QStringLiteral("Succ:Set");
    QTest::newRow("success, another device answering in the same tick") << QByteArray("ok") << true << true << QStringLiteral("Succ:Set");
    QTest::newRow("rejected") << QByteArray("error") << false << false << QStringLiteral("Fail:Set");
    QTest::newRow("rejected, another device's success right after")
        << QByteArray("3") << true << false << QStringLiteral("Fail:Set");
    QTest::newRow("silent") << QByteArray() << true << false << QStringLiteral("TimeOut:Set");
}

void tst_DeviceWaits::singleReply()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, otherInSameTick);
    QFETCH(bool, result);
    QFETCH(QString, text);
    addDevice("A1", "North", "198.18.0.11");
    addDevice("B2", "South", "198.18.0.12");
    QList<QPair<quint16, QByteArray>> replies;
    QList<const char *> from;
    if (!code.isEmpty()) {
        replies << qMakePair(quint16(40), code);
        from << "198.18.0.11";
    }
    if (otherInSameTick) {
        replies << qMakePair(quint16(41), QByteArray("ok"));
        from << "198.18.0.12";
    }
    deliverLater(50, replies, from);
    int ok = -1;
    // The reply after 50 ms beats the deadline however loaded the machine.
    dealRevInfo(m_context, nullptr, 40, QStringLiteral("Set"), code.isEmpty() ? 600 : 60000, false,
                [&ok](bool done) { ok = done; });
    QVERIFY(m_boxes.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(ok != -1, 90000);
    QCOMPARE(bool(ok), result);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].title, gSetting.Prompt);
    QCOMPARE(m_boxes[0].text, text);
}

void tst_DeviceWaits::serverModeWithoutWaiting_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("link up: sent") << true << true << QStringLiteral("Sended");
    // Nothing reached the device server: reported as a failure, not as sent.
    QTest::newRow("link down: not sent") << false << false << DevSvrDisconnected;
}

void tst_DeviceWaits::serverModeWithoutWaiting()
{
    QFETCH(bool, linked);
    QFETCH(bool, result);
    QFETCH(QString, text);
    m_c->setLinkSvr(true);
    m_c->bLinked = linked;
    QElapsedTimer t;
    t.start();
    int ok = -1;
    // Told at once: far within a deadline of a minute.
    dealRevInfo(m_context, nullptr, 5, QStringLiteral("Reboot"), 60000, false, [&ok](bool done) { ok = done; });
    QTRY_VERIFY_WITH_TIMEOUT(ok != -1, 30000);
    QVERIFY(t.elapsed() < 30000);
    QCOMPARE(bool(ok), result);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].title, QStringLiteral("Reboot"));
    QCOMPARE(m_boxes[0].text, text);
}

void tst_DeviceWaits::serverModeListDoesNotWait()
{
    m_c->setLinkSvr(true);
    addDevice("A1", "North", "198.18.0.11");
    RevInfo e;
    e.iSno = 3;
    e.strDevId = QStringLiteral("A1");
    for (bool linked : {true, false}) {
        m_boxes.clear();
        m_c->bLinked = linked;
        QElapsedTimer t;
        t.start();
        QList<RevInfo> results;
        dealRevInfoList(m_context, nullptr, {e}, QStringLiteral("Clear"), 60000,
                        [&results](const QList<RevInfo> &r) { results = r; });
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 30000);
        QVERIFY(t.elapsed() < 30000);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].title, QStringLiteral("Clear"));
        QCOMPARE(m_boxes[0].text, linked ? QStringLiteral("Sended") : DevSvrDisconnected);
        QCOMPARE(results[0].iRes, -1);
    }
}

void tst_DeviceWaits::serverModeLinkBeingOpened_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("text");
    QTest::newRow("the device server takes the link: sent") << true << QStringLiteral("Sended");
    QTest::newRow("the attempt is refused: not sent") << false << DevSvrDisconnected;
}

// A command written while the link to the device server is being opened waits for it with the
// link: its box tells the attempt's outcome, as the command's task row does, and not before.
void tst_DeviceWaits::serverModeLinkBeingOpened()
{
    QFETCH(bool, listening);
    QFETCH(QString, text);
    QTcpServer server;
    quint16 port = 0;
    if (listening) {
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        port = server.serverPort();
    } else {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    m_c->setLinkSvr(true);
    m_c->strSvrIP = QStringLiteral("127.0.0.1");
    m_c->iSvrPort = port;
    QVERIFY(m_c->createTransport());
    QVERIFY(!m_c->bLinked);
    QVERIFY(m_c->linkReady());
    m_c->setCurDevice(addDevice("A1", "North", "198.18.0.11"));
    const int sno = m_c->sendCmd(QByteArray(R"({"cmd":{"reboot":""}})"), true, TaskTypes::SetPower);
    QVERIFY(sno >= 0);
    CTaskInfo *task = m_c->lstTask->value(sno, nullptr);
    QVERIFY(task);
    int ok = -1;
    dealRevInfo(m_context, nullptr, quint16(sno), QStringLiteral("Reboot"), 3000, false,
                [&ok](bool done) { ok = done; });
    QVERIFY(m_boxes.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(ok != -1, 10000);
    QCOMPARE(bool(ok), listening);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, text);
    QCOMPARE(m_c->bLinked, listening);
    // The row says the same: still sent (awaiting the device's reply), or failed with the link.
    QCOMPARE(task->iState, int(listening ? TaskStates::Sending : TaskStates::Fail));
    m_c->p_transDevice->closeSocket();
}

void tst_DeviceWaits::deviceSelection_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("selectLocal");
    QTest::addColumn<bool>("selectServerDevice");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing selected") << false << false << false << false << QStringLiteral("PleaseChooseDevice!");
    QTest::newRow("a local device") << false << true << false << true << QString();
    QTest::newRow("a server device in LAN mode") << false << true << true << false << QStringLiteral("HasSelectedSvrDev!");
    QTest::newRow("a server device in server mode") << true << false << true << true << QString();
    QTest::newRow("nothing selected in server mode") << true << false << false << false
                                                     << QStringLiteral("PleaseChooseDevice!");
}

void tst_DeviceWaits::deviceSelection()
{
    QFETCH(bool, server);
    QFETCH(bool, selectLocal);
    QFETCH(bool, selectServerDevice);
    QFETCH(bool, result);
    QFETCH(QString, text);
    m_c->setLinkSvr(server);
    addDevice("A1", "North", "198.18.0.11", selectLocal)->baNetType = "LOCAL,";
    addDevice("B2", "South", "198.18.0.12", selectServerDevice)->baNetType = "SERVER,";
    QCOMPARE(checkDeviceSelected(nullptr), result);
    QCOMPARE(m_boxes.size(), text.isEmpty() ? 0 : 1);
    if (!text.isEmpty())
        QCOMPARE(m_boxes[0].text, text);
}

void tst_DeviceWaits::loginResults_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("question");
    QTest::newRow("0") << false << 0 << 0 << true << QString() << QString();
    QTest::newRow("1 agreed") << false << 1 << 0 << true << QString() << IsContinueAsLocalNetErr;
    QTest::newRow("1 second button") << false << 1 << 1 << false << QString() << IsContinueAsLocalNetErr;
    QTest::newRow("2 in LAN mode") << false << 2 << 0 << false << FtpSvrFailed << QString();
    QTest::newRow("-2 in server mode") << true << -2 << 0 << false << CheckAsLinkDBFailed << QString();
    QTest::newRow("3 agreed") << true << 3 << 0 << true << QString() << IsContinueAsLinkFailedToDevicesSvr;
    QTest::newRow("4 refused") << true << 4 << 1 << false << QString() << IsContinueAsGetNoResSvr;
    QTest::newRow("9004") << true << 9004 << 0 << false << UserUnexist << QString();
    QTest::newRow("9005") << true << 9005 << 0 << false << PasswordError << QString();
    QTest::newRow("7") << true << 7 << 0 << false << QString() << QString();
    QTest::newRow("65535") << true << 65535 << 0 << false << QString() << QString();
}

void tst_DeviceWaits::loginResults()
{
    QFETCH(bool, server);
    QFETCH(int, code);
    QFETCH(int, answer);
    QFETCH(bool, result);
    QFETCH(QString, info);
    QFETCH(QString, question);
    m_c->setLinkSvr(server);
    m_answer = answer;
    QCOMPARE(dealLoginResult(code, nullptr), result);
    QCOMPARE(m_boxes.size(), info.isEmpty() ? 0 : 1);
    if (!info.isEmpty())
        QCOMPARE(m_boxes[0].text, info);
    QCOMPARE(m_questions, question.isEmpty() ? QList<QString>() : QList<QString>{question});
}

void tst_DeviceWaits::lateReplyFromTheEventLoop_data()
{
    QTest::addColumn<QString>("wait");
    QTest::newRow("reply code") << "waitRevInfo";
    QTest::newRow("reply box") << "dealRevInfo";
    QTest::newRow("reply list") << "dealRevInfoList";
    QTest::newRow("parameters before the gamma table") << "sendCmdSetDevParamEx";
}

// A reply that comes 300 ms late, while an operator's click frees the device list (as a search
// does): every call returns at once, without running the event loop inside it (a timer due at
// once has not run when it returns, and a 20 ms timer keeps its pace throughout); the outcome
// comes later from the event loop, with the right word.
void tst_DeviceWaits::lateReplyFromTheEventLoop()
{
    QFETCH(QString, wait);
    addDevice("A1", "North", "198.18.0.11");
    addDevice("B2", "South", "198.18.0.12");
    m_c->setCurDevice(findDevice("A1"));
    m_c->iSno = 0x2344;
    const quint16 awaited = 0x2345;

    QStringList happened;
    QPushButton button;
    button.show();
    connect(&button, &QPushButton::clicked, this, [this, &happened] {
        happened << QStringLiteral("click");
        clearDeviceList();
        m_c->selectDefaultDevice();
    });
    QTimer::singleShot(100, this, [&] { QTest::mouseClick(&button, Qt::LeftButton); });
    QTimer::singleShot(300, this, [&] {
        happened << QStringLiteral("reply");
        deliver(awaited, "ok", "198.18.0.11");
    });
    // The window's own timers keep their turns while the reply is awaited: the click's timer fires
    // during the wait (the outcome comes after it), and nothing runs inside the call.
    bool dueAtOnce = false;
    QTimer::singleShot(0, this, [&dueAtOnce] { dueAtOnce = true; });

    QString outcome;
    if (wait == QLatin1String("waitRevInfo")) {
        waitRevInfo(m_context, awaited, 3000, [&](int code) { outcome = QString::number(code); });
    } else if (wait == QLatin1String("dealRevInfo")) {
        dealRevInfo(m_context, nullptr, awaited, QStringLiteral("Title"), 3000, true,
                    [&](bool ok) { outcome = ok ? QStringLiteral("true") : QStringLiteral("false"); });
    } else if (wait == QLatin1String("dealRevInfoList")) {
        QList<RevInfo> list;
        for (const char *id : {"A1", "B2"}) {
            RevInfo rev;
            rev.strDevId = QString::fromLatin1(id);
            rev.iSno = id[0] == 'A' ? awaited : quint16(awaited + 1);
            list << rev;
        }
        // B2 stays silent: its deadline comes long after A1's reply, even on a loaded machine.
        dealRevInfoList(m_context, nullptr, list, QStringLiteral("Title"), 3000, [&](const QList<RevInfo> &r) {
            outcome = QString::number(r[0].iRes) + QLatin1Char(',') + QString::number(r[1].iRes);
        });
    } else {
        const int params = m_c->sendCmdSetDevParamEx(true, m_context, [&](int sno) { outcome = QString::number(sno); });
        QCOMPARE(params, int(awaited));
    }
    QVERIFY2(!dueAtOnce, "the event loop ran inside the call");
    QVERIFY(happened.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!outcome.isEmpty(), 30000);
    QCOMPARE(happened, (QStringList{"click", "reply"}));
    QVERIFY(!findDevice("A1"));
    QCOMPARE(m_c->p_curDevice, &gDefaultDevice);
    if (wait == QLatin1String("waitRevInfo")) {
        QCOMPARE(outcome, QStringLiteral("0"));
    } else if (wait == QLatin1String("dealRevInfo")) {
        QCOMPARE(outcome, QStringLiteral("true"));
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("Succ:Title"));
    } else if (wait == QLatin1String("dealRevInfoList")) {
        QCOMPARE(outcome, QStringLiteral("0,-1"));
        QCOMPARE(m_boxes.size(), 1);
        // The devices left the list (no names any more): each line still tells its own answer.
        QCOMPARE(m_boxes[0].text, QStringLiteral("Title\n:Succ\n:TimeOut\n"));
    } else {
        // The device went while its parameters were awaited: no gamma table for whatever is
        // current now, and the follow-up says so.
        QCOMPARE(outcome, QStringLiteral("-1"));
        QCOMPARE(int(m_c->iSno), int(awaited));
    }
}

void tst_DeviceWaits::contextGoneFirst_data()
{
    QTest::addColumn<QString>("wait");
    QTest::newRow("reply code") << "waitRevInfo";
    QTest::newRow("reply box") << "dealRevInfo";
    QTest::newRow("reply box, server mode without wait") << "dealRevInfo sended";
    QTest::newRow("reply list") << "dealRevInfoList";
    QTest::newRow("parameters before the gamma table") << "sendCmdSetDevParamEx";
}

// The context (a dialog) is deleted while its wait is on, and the reply comes afterwards: no box,
// no continuation, no frame.
void tst_DeviceWaits::contextGoneFirst()
{
    QFETCH(QString, wait);
    addDevice("A1", "North", "198.18.0.11");
    m_c->setCurDevice(findDevice("A1"));
    m_c->iSno = 0x3000;
    const quint16 awaited = 0x3001;
    bool ran = false;
    if (wait == QLatin1String("waitRevInfo")) {
        waitRevInfo(m_context, awaited, 3000, [&ran](int) { ran = true; });
    } else if (wait == QLatin1String("dealRevInfo")) {
        dealRevInfo(m_context, nullptr, awaited, QStringLiteral("Title"), 3000, true, [&ran](bool) { ran = true; });
    } else if (wait == QLatin1String("dealRevInfo sended")) {
        m_c->setLinkSvr(true);
        m_c->bLinked = true;
        dealRevInfo(m_context, nullptr, awaited, QStringLiteral("Title"), 3000, false, [&ran](bool) { ran = true; });
    } else if (wait == QLatin1String("dealRevInfoList")) {
        RevInfo rev;
        rev.strDevId = QStringLiteral("A1");
        rev.iSno = awaited;
        dealRevInfoList(m_context, nullptr, {rev}, QStringLiteral("Title"), 3000,
                        [&ran](const QList<RevInfo> &) { ran = true; });
    } else {
        QCOMPARE(m_c->sendCmdSetDevParamEx(true, m_context, [&ran](int) { ran = true; }), int(awaited));
    }
    const quint16 sentSno = m_c->iSno;
    delete m_context;
    m_context = nullptr;
    const int delivered = m_delivered;
    deliverLater(50, {{awaited, "ok"}}, {"198.18.0.11"});
    // The reply has come once the centre has taken it; what it would set off comes from the event
    // loop by the next turn after it.
    QTRY_COMPARE(m_delivered, delivered + 1);
    const LoopTurnWatch afterReply;
    QTRY_VERIFY(afterReply.turned());
    QVERIFY(!ran);
    QVERIFY(m_boxes.isEmpty());
    // No gamma table went out after the parameters.
    QCOMPARE(m_c->iSno, sentSno);
}

QTEST_MAIN(tst_DeviceWaits)
#include "tst_devicewaits.moc"
