#include <QtTest>

#include "waittimes.h"
#include "networkstart.h"
#include <QBuffer>
#include <QDataStream>

#include "cdmcenter.h"
#include "cfakecontroller.h"
#include "cfakedevserver.h"
#include "cfakesvrsession.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "ctaskinfo.h"
#include "ctransdevice.h"
#include "ledframe.h"
#include "loopturn.h"

#include <cjson/cJSON.h>

#include <functional>

namespace {

using Sender = std::function<int(CDMCenter *)>;
using Expected = std::function<QList<QByteArray>(CLED_device *)>;

struct SenderRow
{
    Sender send;
    Expected payloads;     // what the controller must receive, frame by frame
    int taskType;          // the task it records in server mode, 0 for none
};

QMap<QString, SenderRow> senderTable()
{
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    QMap<QString, SenderRow> m;
    auto b = [] { return gCmdBuilder; };
    m["sendCmdSetDevParam"] = {[](CDMCenter *c) { return c->sendCmdSetDevParam(); },
                               [b](CLED_device *d) { return QList<QByteArray>{b()->packPlinfo(d)}; }, 11};
    m["sendCmdPowerSwitch on"] = {[](CDMCenter *c) { return c->sendCmdPowerSwitch(true); },
                                  [b](CLED_device *) { return QList<QByteArray>{b()->packPowerNow(true)}; }, 0};
    m["sendCmdPowerSwitch off"] = {[](CDMCenter *c) { return c->sendCmdPowerSwitch(false); },
                                   [b](CLED_device *) { return QList<QByteArray>{b()->packPowerNow(false)}; }, 0};
    m["sendCmdClearScreen"] = {[](CDMCenter *c) { return c->sendCmdClearScreen(); },
                               [b](CLED_device *) { return QList<QByteArray>{b()->packDel()}; }, 2};
    m["sendCmdTiming"] = {[t](CDMCenter *c) { return c->sendCmdTiming(t); },
                          [b, t](CLED_device *) { return QList<QByteArray>{b()->packTime(t)}; }, 3};
    m["sendCmdSetDevParamEx without gamma"] = {[](CDMCenter *c) { return c->sendCmdSetDevParamEx(false); },
                                               [b](CLED_device *d) { return QList<QByteArray>{b()->packPlinfoAll(d)}; }, 11};
    // The serial told once the gamma table has followed the parameters' answer.
    m["sendCmdSetDevParamEx with gamma"] = {[](CDMCenter *c) {
                                                int told = -2;
                                                c->sendCmdSetDevParamEx(true, nullptr, [&told](int sno) { told = sno; });
                                                QTest::qWaitFor([&told] { return told != -2; }, 5000);
                                                return told;
                                            },
                                            [b](CLED_device *d) {
                                                return QList<QByteArray>{b()->packPlinfoAll(d), b()->packGamma(d)};
                                            },
                                            13};
    m["sendCmdSetScan"] = {[](CDMCenter *c) { return c->sendCmdSetScan(); },
                           [b](CLED_device *d) { return QList<QByteArray>{b()->packPlscan(d)}; }, 0};
    m["sendCmdStep"] = {[](CDMCenter *c) { return c->sendCmdStep(3, 9); },
                        [b](CLED_device *) { return QList<QByteArray>{b()->packStep(3, 9)}; }, 0};
    m["sendCmdSetAlias"] = {[](CDMCenter *c) { return c->sendCmdSetAlias(); },
                            [b](CLED_device *d) { return QList<QByteArray>{b()->packSetAlias(d)}; }, 9};
    m["sendCmdSetID"] = {[](CDMCenter *c) { return c->sendCmdSetID(); },
                         [b](CLED_device *d) { return QList<QByteArray>{b()->packSetID(d)}; }, 34};
    m["sendCmdSetHeart"] = {[](CDMCenter *c) { return c->sendCmdSetHeart(); },
                            [b](CLED_device *d) { return QList<QByteArray>{b()->packHeart(d)}; }, 35};
    m["sendCmdGetHeart"] = {[](CDMCenter *c) { return c->sendCmdGetHeart(); },
                            [b](CLED_device *) { return QList<QByteArray>{b()->packGetHeart()}; }, 51};
    m["sendCmdGetPower"] = {[](CDMCenter *c) { return c->sendCmdGetPower(); },
                            [b](CLED_device *) { return QList<QByteArray>{b()->packGetPltmr()}; }, 18};
    m["sendCmdSetPower"] = {[](CDMCenter *c) { return c->sendCmdSetPower(); },
                            [b](CLED_device *d) { return QList<QByteArray>{b()->packPltmr(d)}; }, 1};
    m["sendCmdGetBright"] = {[](CDMCenter *c) { return c->sendCmdGetBright(); },
                             [b](CLED_device *) { return QList<QByteArray>{b()->packGetBright()}; }, 14};
    m["sendCmdSetBright"] = {[](CDMCenter *c) { return c->sendCmdSetBright(); },
                             [b](CLED_device *d) { return QList<QByteArray>{b()->packBright(d)}; }, 4};
    m["sendCmdSetWifi"] = {[](CDMCenter *c) { return c->sendCmdSetWifi(); },
                           [b](CLED_device *d) { return QList<QByteArray>{b()->packWifi(d)}; }, 19};
    m["sendCmdGetWifi"] = {[](CDMCenter *c) { return c->sendCmdGetWifi(); },
                           [b](CLED_device *) { return QList<QByteArray>{b()->packGetWifi()}; }, 0};
    m["sendCmdRtFresh"] = {[](CDMCenter *c) { return c->sendCmdRtFresh(2, 5, QRect(1, 2, 30, 40), 7, 9); },
                           [b](CLED_device *) {
                               return QList<QByteArray>{b()->packRtFresh(2, 5, QRect(1, 2, 30, 40), 7, 9)};
                           },
                           0};
    m["sendCmdRtFreshItems"] = {[](CDMCenter *c) {
                                    static QRect r(0, 0, 8, 8);
                                    static CFreshItem item;
                                    item.iRid = 3;
                                    item.pRect = &r;
                                    item.strText = QStringLiteral("hi");
                                    return c->sendCmdRtFreshItems(4, {&item});
                                },
                                [b](CLED_device *) {
                                    static QRect r(0, 0, 8, 8);
                                    CFreshItem item;
                                    item.iRid = 3;
                                    item.pRect = &r;
                                    item.strText = QStringLiteral("hi");
                                    return QList<QByteArray>{b()->packRtFreshItems(4, {&item})};
                                },
                                0};
    m["sendCmdGetAPN"] = {[](CDMCenter *c) { return c->sendCmdGetAPN(); },
                          [b](CLED_device *) { return QList<QByteArray>{b()->packGetApn()}; }, 48};
    m["sendCmdSetAPN"] = {[](CDMCenter *c) { return c->sendCmdSetAPN(); },
                          [b](CLED_device *d) { return QList<QByteArray>{b()->packApn(d)}; }, 32};
    m["sendCmdGetDevParam of one record"] = {[](CDMCenter *c) { return c->sendCmdGetDevParam(findDevice("0A0B0C0D0E0F")); },
                                             [b](CLED_device *) { return QList<QByteArray>{b()->packGetPlinfo()}; }, 15};
    m["sendCmdGetDevInfo"] = {[](CDMCenter *c) { return c->sendCmdGetDevInfo("0A0B0C0D0E0F"); },
                              [b](CLED_device *) { return QList<QByteArray>{b()->packGetDevinfo(0)}; }, 0};
    return m;
}

} // namespace

class tst_CDMCenterSenders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void senders_data();
    void senders();
    void refusalIsNoSerial();
    void dualOnBothPorts();
    void discoveryOnBothPorts();
    void getDevParamOfEveryRecord();
    void paramsRefusedKeepGamma();
    void silentDeviceStillGetsGamma();
    void gammaFollowUp_data();
    void gammaFollowUp();
    void commandFileFrameByFrame();
    void failedCommandFileWriteIsNoSerial_data();
    void failedCommandFileWriteIsNoSerial();
    void resendGoesToTheLink();
    void serverTasks();
    void serverCommandsWhileLinkOpens();
    void serverParamsStillRunning_data();
    void serverParamsStillRunning();
    void serverQueueFlushedReversed();
    void serverProgressByTaskSerial();

private:
    bool startLan();
    bool startServer(CFakeDevServer *server);
    CLED_device *addDevice(const QByteArray &id, const QByteArray &name);
    QList<QByteArray> payloads(const CFakeController &c) const;

    CDMCenter *m_c = nullptr;
    CFakeController *m_ctl = nullptr;    // the controllers' command port
    CFakeController *m_ctl2 = nullptr;   // their second port
    QTemporaryDir m_dir;
};

void tst_CDMCenterSenders::initTestCase()
{
    qRegisterMetaType<CTaskInfo *>();
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
}

void tst_CDMCenterSenders::init()
{
    m_c = new CDMCenter;
    m_c->ftpStart = [] { return true; };
    m_ctl = new CFakeController;
    m_ctl2 = new CFakeController;
    m_ctl2->baId = "0A0B0C0D0E10";
}

void tst_CDMCenterSenders::cleanup()
{
    delete m_c;
    m_c = nullptr;
    delete m_ctl;
    delete m_ctl2;
}

bool tst_CDMCenterSenders::startLan()
{
    if (!m_ctl->start() || !m_ctl2->start())
        return false;
    m_c->setLinkSvr(false);
    m_c->strCurIP = QStringLiteral("127.0.0.1");
    m_c->iDevListenPort = 0;
    m_c->iDevSendPort = m_ctl->port();
    DevSvrPort = m_ctl2->port();
    return m_c->startNetwork() == 0;
}

bool tst_CDMCenterSenders::startServer(CFakeDevServer *server)
{
    if (!server->start())
        return false;
    CFakeSvrSession::install(m_c, server->port());
    m_c->setLinkSvr(true);
    if (startNetworkAndWait(m_c) != 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!m_c->bLinked && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return m_c->bLinked;
}

CLED_device *tst_CDMCenterSenders::addDevice(const QByteArray &id, const QByteArray &name)
{
    auto *d = new CLED_device;
    d->baId = id;
    d->baName = name;
    d->addr = QHostAddress(QHostAddress::LocalHost);
    d->iHeart = 60;
    d->strApn = QStringLiteral("cmnet,user,pw");
    d->baWifi = "net,secret";
    d->param.baBright = QByteArray::fromHex("02080005120002");
    d->param.baPower = QByteArray::fromHex("0001");
    d->param.x2 = 63;
    d->param.y2 = 31;
    gDeviceMap->insert(id, d);
    return d;
}

QList<QByteArray> tst_CDMCenterSenders::payloads(const CFakeController &c) const
{
    QList<QByteArray> out;
    for (const CFakeController::Received &r : c.received)
        out << r.payload;
    return out;
}

void tst_CDMCenterSenders::senders_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : senderTable().keys())
        QTest::newRow(qPrintable(name)) << name;
}

// Each sender: the frames the controller receives, all scrambled, with the returned serial on the
// last; no task outside server mode.
void tst_CDMCenterSenders::senders()
{
    QFETCH(QString, name);
    const SenderRow row = senderTable().value(name);
    QVERIFY(startLan());
    CLED_device *d = addDevice("0A0B0C0D0E0F", "Hall");
    m_c->setCurDevice(d);
    QSignalSpy tasks(m_c, QOverload<CTaskInfo *>::of(&CDMCenter::addTask));
    const QList<QByteArray> expected = row.payloads(d);
    const quint16 before = m_c->iSno;
    const int sno = row.send(m_c);
    QCOMPARE(sno, int(quint16(before + expected.size())));
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), expected.size(), 5000);
    QCOMPARE(payloads(*m_ctl), expected);
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY(m_ctl->received[i].encoded);
        QCOMPARE(int(m_ctl->received[i].serial), int(quint16(before + 1 + i)));
    }
    QVERIFY(m_ctl2->waitForSentinel());
    QCOMPARE(m_ctl2->received.size(), 0);
    QCOMPARE(tasks.count(), 0);
    QVERIFY(m_c->lstTask->isEmpty());
    QCOMPARE(m_c->p_curDevice, d);
}

void tst_CDMCenterSenders::refusalIsNoSerial()
{
    QVERIFY(startLan());
    // An id of six characters cannot be sent as a new id; an unknown id has nothing to ask.
    CLED_device *d = addDevice("ABC123", "Hall");
    m_c->setCurDevice(d);
    m_c->iSno = 41;
    QCOMPARE(m_c->sendCmdSetID(), -1);
    QCOMPARE(m_c->sendCmdGetDevInfo("NOSUCH"), -1);
    QCOMPARE(m_c->writeCmdScanGroup(), 45);   // not refused: written nowhere, serials still taken
    m_c->iSno = 41;
    // With nothing to ask, no serial: a caller must not wait for the reply to an older frame.
    clearDeviceList();
    QCOMPARE(m_c->sendCmdGetDevParam(nullptr), -1);
    QCOMPARE(m_c->iSno, quint16(41));
    QVERIFY(m_ctl->waitForSentinel());
    QVERIFY(m_ctl->received.isEmpty());
}

void tst_CDMCenterSenders::dualOnBothPorts()
{
    QVERIFY(startLan());
    CLED_device *d = addDevice("0A0B0C0D0E0F", "Hall");
    m_c->setCurDevice(d);
    const int net = m_c->sendCmdSetNet();
    const int reboot = m_c->sendCmdReboot();
    QCOMPARE(reboot, net + 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl2->received.size(), 2, 5000);
    for (CFakeController *c : {m_ctl, m_ctl2}) {
        QCOMPARE(int(c->received[0].serial), net);
        QCOMPARE(int(c->received[1].serial), reboot);
        QCOMPARE(c->received[0].payload, gCmdBuilder->packNetType(d));
        QCOMPARE(c->received[1].payload, gCmdBuilder->packReboot());
    }
}

void tst_CDMCenterSenders::discoveryOnBothPorts()
{
    QVERIFY(startLan());
    m_c->addrSearch = QHostAddress(QHostAddress::LocalHost);
    CLED_device *old = addDevice("FFFFFFFFFFFF", "Gone");
    m_c->setCurDevice(old);
    // The query goes out and the call returns: the answers come while the caller listens.
    const int sno = m_c->searchDevice();
    QVERIFY(sno > 0);
    QCOMPARE(m_c->p_curDevice, &gDefaultDevice);
    QVERIFY(!findDevice("FFFFFFFFFFFF"));
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl2->received.size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(findDevice("ABC123") && findDevice("0A0B0C0D0E10"), 5000);
    QCOMPARE(int(m_ctl->received[0].serial), sno);
    QCOMPARE(int(m_ctl2->received[0].serial), sno);
    QCOMPARE(m_ctl->received[0].payload, gCmdBuilder->packGetDevinfo(0));
    QCOMPARE(m_ctl->received[0].command, QByteArray("get:devinfo"));
    // The old list is gone; both answers are in; the default record is current.
    QVERIFY(!findDevice("FFFFFFFFFFFF"));
    QVERIFY(findDevice("ABC123"));
    QCOMPARE(findDevice("ABC123")->baNetType, QByteArray("LOCAL,"));
    QCOMPARE(findDevice("0A0B0C0D0E10")->baNetType, QByteArray("SERVER,"));
    QCOMPARE(m_c->p_curDevice, &gDefaultDevice);
    QVERIFY(gCmdBuilder->strDeviceIds.isEmpty());

    // In direct-cable mode the query says so.
    m_c->bNetDirect = true;
    m_c->searchDevice();
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), 2, 5000);
    QCOMPARE(m_ctl->received[1].payload, gCmdBuilder->packGetDevinfo(1));
}

void tst_CDMCenterSenders::getDevParamOfEveryRecord()
{
    QVERIFY(startLan());
    CLED_device *a = addDevice("0A0B0C0D0E01", "A");
    addDevice("0A0B0C0D0E02", "B");
    addDevice("0A0B0C0D0E03", "C");
    m_c->setCurDevice(a);
    const quint16 before = m_c->iSno;
    QCOMPARE(m_c->sendCmdGetDevParam(nullptr), int(before + 3));
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), 3, 5000);
    QCOMPARE(m_c->p_curDevice, a);
    // A record that is not in the list gets nothing.
    CLED_device stranger;
    stranger.baId = "0A0B0C0D0E09";
    QCOMPARE(m_c->sendCmdGetDevParam(&stranger), -1);
    QCOMPARE(m_c->p_curDevice, a);
}

void tst_CDMCenterSenders::paramsRefusedKeepGamma()
{
    QVERIFY(startLan());
    CLED_device *d = addDevice("0A0B0C0D0E0F", "Hall");
    m_c->setCurDevice(d);
    m_ctl->answers[CFakeController::commandOf(gCmdBuilder->packPlinfoAll(d))].code = "1";
    const quint16 before = m_c->iSno;
    int told = -2;
    const int sno = m_c->sendCmdSetDevParamEx(true, nullptr, [&told](int s) { told = s; });
    QCOMPARE(sno, int(before + 1));
    // The serial told is that of the refused parameters, never the code itself; the code is in
    // that serial's reply, left for the caller.
    QTRY_VERIFY_WITH_TIMEOUT(told != -2, 5000);
    QCOMPARE(told, sno);
    CReplyInfo reply;
    QVERIFY(m_c->peekReply(quint16(sno), &reply));
    QCOMPARE(int(reply.iErrID), 1);
    QVERIFY(m_ctl->waitForSentinel());
    QCOMPARE(m_ctl->received.size(), 1);
}

// The parameters go out and the call returns: nothing waits inside it (a timer due at once has
// not run when it returns), and the gamma table follows from the event loop, after the answer or
// after the deadline of a silent device.
void tst_CDMCenterSenders::silentDeviceStillGetsGamma()
{
    QVERIFY(startLan());
    CLED_device *d = addDevice("0A0B0C0D0E0F", "Hall");
    m_c->setCurDevice(d);
    m_ctl->defaultAnswer.silent = true;
    gWaitTimes.paramWaitMs = 300;
    QElapsedTimer clock;
    clock.start();
    bool timerRan = false;
    QTimer::singleShot(0, this, [&timerRan] { timerRan = true; });
    int told = -2;
    qint64 toldAt = -1;
    const int sno = m_c->sendCmdSetDevParamEx(true, nullptr, [&](int s) {
        told = s;
        toldAt = clock.elapsed();
    });
    QVERIFY(!timerRan);
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(told != -2, 5000);
    QVERIFY(toldAt >= 300);
    QCOMPARE(int(m_ctl->received[0].serial), sno);
    QCOMPARE(int(m_ctl->received[1].serial), told);
    QCOMPARE(m_ctl->received[1].payload, gCmdBuilder->packGamma(d));
    // A reply ends the wait at once.
    m_ctl->received.clear();
    m_ctl->defaultAnswer.silent = false;
    m_ctl->defaultAnswer.delayMs = 100;
    gWaitTimes.paramWaitMs = 3000;
    clock.restart();
    told = -2;
    m_c->sendCmdSetDevParamEx(true, nullptr, [&](int s) {
        told = s;
        toldAt = clock.elapsed();
    });
    // The reply, 100 ms away, is not waited for inside the call.
    QCOMPARE(told, -2);
    QTRY_VERIFY_WITH_TIMEOUT(told != -2, 5000);
    QVERIFY(toldAt >= 100);
    QVERIFY(toldAt < 2000);
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), 2, 5000);
}

void tst_CDMCenterSenders::gammaFollowUp_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("gamma");      // whether the gamma table goes out
    QTest::addColumn<bool>("told");       // whether done runs
    QTest::newRow("another device made current") << "other current" << true << true;
    QTest::newRow("the device list searched anew") << "list cleared" << false << true;
    QTest::newRow("the context deleted") << "context gone" << false << false;
}

// While the parameters' answer is awaited, what the caller held changes: the gamma table still
// reaches the device the parameters went to, or nothing goes when that device or the context
// that owns the follow-up is gone.
void tst_CDMCenterSenders::gammaFollowUp()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, gamma);
    QFETCH(bool, told);
    QVERIFY(startLan());
    // The answers the centre has dealt with.
    int dealt = 0;
    connect(m_c->p_transDevice, &CTransDevice::dealData, this, [&dealt] { ++dealt; });
    CLED_device *d = addDevice("0A0B0C0D0E0F", "Hall");
    CLED_device *other = addDevice("0A0B0C0D0E11", "Gate");
    other->addr = QHostAddress(QStringLiteral("127.0.0.2"));
    m_c->setCurDevice(d);
    m_ctl->defaultAnswer.delayMs = 300;
    auto *context = new QObject;
    int result = -2;
    const int sno = m_c->sendCmdSetDevParamEx(true, context, [&result](int s) { result = s; });
    QVERIFY(sno >= 0);
    if (meanwhile == QLatin1String("other current"))
        m_c->setCurDevice(other);
    else if (meanwhile == QLatin1String("list cleared"))
        clearDeviceList();
    else
        delete context;
    QVERIFY(m_ctl->waitForSentinel());
    // The answer comes after 300 ms: wait for what follows it, however late. Where nothing may
    // follow, wait until the answer has gone out and the centre has dealt with it, and then for the
    // loop's next turn: what it set off has come by then.
    if (gamma) {
        QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), 2, 30000);
    } else if (told) {
        QTRY_VERIFY_WITH_TIMEOUT(result != -2, 30000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(m_ctl->answersDue > 0 && m_ctl->answersSent == m_ctl->answersDue, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(dealt, m_ctl->answersSent, 30000);
        const LoopTurnWatch turn;
        QTRY_VERIFY(turn.turned());
    }
    QVERIFY(m_ctl->waitForSentinel());
    QCOMPARE(m_ctl->received.size(), gamma ? 2 : 1);
    if (gamma) {
        QCOMPARE(m_ctl->received[1].payload, gCmdBuilder->packGamma(d));
        QCOMPARE(int(m_ctl->received[1].serial), result);
        // What the operator made current stays current.
        QCOMPARE(m_c->p_curDevice, other);
    } else {
        QCOMPARE(result, told ? -1 : -2);
    }
    if (meanwhile != QLatin1String("context gone"))
        delete context;
}

void tst_CDMCenterSenders::commandFileFrameByFrame()
{
    CLED_device *d = addDevice("0A0B0C0D0E0F", "Hall");
    m_c->setCurDevice(d);
    // A serial held by a task is skipped.
    CTaskInfo held;
    m_c->lstTask->insert(3, &held);
    QBuffer file;
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    m_c->p_outStream = &out;
    QCOMPARE(m_c->writeCmdScanGroup(), 5);
    QCOMPARE(m_c->writeCmdTiming(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), 6);
    QCOMPARE(m_c->writeCmdDevParamEx(true), 8);
    m_c->p_outStream = nullptr;
    QCOMPARE(m_c->writeCmdClearScreen(), 9);   // no stream: nothing written
    m_c->lstTask->remove(3);
    file.close();

    const QList<QByteArray> expected{gCmdBuilder->packPowerNow(false), gCmdBuilder->packPlscan(d),
                                     gCmdBuilder->packPlinfoAll(d),   gCmdBuilder->packPowerNow(true),
                                     gCmdBuilder->packTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
                                     gCmdBuilder->packPlinfoAll(d),   gCmdBuilder->packGamma(d)};
    const QList<int> serials{1, 2, 4, 5, 6, 7, 8};
    QByteArray bytes = file.data();
    // Nothing but frames, back to back.
    int total = 0;
    for (const QByteArray &p : expected)
        total += LedFrame::HeaderSize + p.size();
    QCOMPARE(bytes.size(), total);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDataStream in(&file);
    for (int i = 0; i < expected.size(); ++i) {
        QByteArray payload;
        quint16 serial = 0;
        bool encoded = false;
        QVERIFY2(unpackFrame(payload, in, serial, encoded), qPrintable(QString::number(i)));
        QCOMPARE(payload, expected[i]);
        QCOMPARE(int(serial), serials[i]);
        QVERIFY(encoded);
    }
    QByteArray payload;
    quint16 serial = 0;
    bool encoded = false;
    QVERIFY(!unpackFrame(payload, in, serial, encoded));
}

void tst_CDMCenterSenders::resendGoesToTheLink()
{
    CFakeDevServer server;
    QVERIFY(startServer(&server));
    const QByteArray payload = R"({"cmd":{"del":1}})";
    const int sno = m_c->resendCmd(payload);
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedSerials.size(), 1, 5000);
    QCOMPARE(int(server.receivedSerials[0]), sno);
    QCOMPARE(server.receivedPayloads[0], payload);
    QCOMPARE(m_c->resendCmd(QByteArray()), -1);
}

void tst_CDMCenterSenders::serverTasks()
{
    CFakeDevServer server;
    QVERIFY(startServer(&server));
    CLED_device *d = addDevice("0A0B0C0D0E0F", "Hall");
    m_c->setCurDevice(d);
    m_c->strUser = QStringLiteral("alice");
    QSignalSpy added(m_c, QOverload<CTaskInfo *>::of(&CDMCenter::addTask));
    const int clear = m_c->sendCmdClearScreen();
    QCOMPARE(added.count(), 1);
    CTaskInfo *task = added[0][0].value<CTaskInfo *>();
    QCOMPARE(m_c->lstTask->value(clear), task);
    QCOMPARE(int(task->iType), 2);
    QCOMPARE(task->iSno, quint16(clear));
    QCOMPARE(task->iState, -1);
    QCOMPARE(task->strTarget, QStringLiteral("0A0B0C0D0E0F"));
    QCOMPARE(task->strCreator, QStringLiteral("alice"));
    QVERIFY(task->dtCreate.isValid());
    QVERIFY(task->baFrame.contains("\"taskContent\""));
    QSignalSpy result(task, &CTaskInfo::taskResult);
    // The device server answers ok: the command task is done.
    QTRY_COMPARE_WITH_TIMEOUT(task->iState, 0, 5000);
    QCOMPARE(result.count(), 1);
    QCOMPARE(result[0][0].toBool(), true);

    // The dual sender sends one frame on the link and records its task too.
    const int reboot = m_c->sendCmdReboot();
    QCOMPARE(added.count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedSerials.size(), 2, 5000);
    QCOMPARE(int(server.receivedSerials[1]), reboot);
    QCOMPARE(int(added[1][0].value<CTaskInfo *>()->iType), 33);

    // A sender without a task type records none; nor does any sender while the link is down.
    m_c->sendCmdPowerSwitch(true);
    QCOMPARE(added.count(), 2);
    m_c->bLinked = false;
    m_c->sendCmdClearScreen();
    QCOMPARE(added.count(), 2);

    // The next serial skips those the tasks hold.
    QCOMPARE(reboot, clear + 1);
    m_c->iSno = quint16(clear - 1);
    m_c->buildNewSno();
    QCOMPARE(int(m_c->iSno), reboot + 1);
}

// A command sent while the link to the device server is being opened again (the server dropped it)
// waits for the link, becomes a task and reaches the server once the link is up. With the server
// gone its frame is dropped when the link cannot be opened: its task fails and the centre says the
// link is down; the next command is refused at once (no task), as with the link down, and opens
// the link again for the ones after it.
void tst_CDMCenterSenders::serverCommandsWhileLinkOpens()
{
    CFakeDevServer server;
    QVERIFY(startServer(&server));
    const quint16 port = server.port();
    CLED_device *d = addDevice("0A0B0C0D0E0F", "Hall");
    m_c->setCurDevice(d);
    QSignalSpy added(m_c, QOverload<CTaskInfo *>::of(&CDMCenter::addTask));
    QSignalSpy failed(m_c, &CDMCenter::linkFailed);
    server.dropClient();
    QTRY_VERIFY_WITH_TIMEOUT(!m_c->bLinked, 5000);
    const int first = m_c->sendCmdClearScreen();
    QCOMPARE(added.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedSerials, (QList<quint16>{quint16(first)}), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(added[0][0].value<CTaskInfo *>()->iState, int(TaskStates::Succ), 5000);
    QVERIFY(m_c->bLinked);

    server.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_c->bLinked, 5000);
    m_c->sendCmdClearScreen();
    QCOMPARE(added.count(), 2);
    CTaskInfo *lost = added[1][0].value<CTaskInfo *>();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
    QCOMPARE(lost->iState, int(TaskStates::Fail));
    QVERIFY(!m_c->bLinked);
    QVERIFY(!m_c->linkReady());
    m_c->sendCmdClearScreen();
    QCOMPARE(added.count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 5000);

    QVERIFY(server.start(port));
    m_c->sendCmdClearScreen();
    QCOMPARE(added.count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_c->bLinked, 5000);
    const int last = m_c->sendCmdClearScreen();
    QCOMPARE(added.count(), 3);
    // Nothing refused or dropped went later: the server has the first command and the last.
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedSerials, (QList<quint16>{quint16(first), quint16(last)}), 5000);
}

void tst_CDMCenterSenders::serverParamsStillRunning_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("frames");
    QTest::newRow("exec is no refusal: gamma follows") << QByteArray("exec") << 2;
    QTest::newRow("ok: gamma follows") << QByteArray("ok") << 2;
    QTest::newRow("refused: no gamma") << QByteArray("error") << 1;
}

// Over the server link "exec" keeps its bit: it must not read as the device refusing.
void tst_CDMCenterSenders::serverParamsStillRunning()
{
    QFETCH(QByteArray, code);
    QFETCH(int, frames);
    CFakeDevServer server;
    server.baAckCode = code;
    QVERIFY(startServer(&server));
    CLED_device *d = addDevice("0A0B0C0D0E0F", "Hall");
    m_c->setCurDevice(d);
    gWaitTimes.paramWaitMs = 400;
    int told = -2;
    m_c->sendCmdSetDevParamEx(true, nullptr, [&told](int s) { told = s; });
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedSerials.size(), frames, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(told != -2, 5000);
    QVERIFY(server.waitForSentinel(m_c));
    QCOMPARE(server.receivedSerials.size(), frames);
    QCOMPARE(int(server.receivedSerials.last()), told);
}

void tst_CDMCenterSenders::serverQueueFlushedReversed()
{
    CFakeDevServer server;
    server.bAnswer = false;
    QVERIFY(startServer(&server));
    m_c->addTaskSend(70, packFrame("{\"n\":\"A\"}", 71, true));
    m_c->addTaskSend(70, packFrame("{\"n\":\"B\"}", 72, true));
    m_c->addTaskSend(70, packFrame("{\"n\":\"C\"}", 73, true));
    m_c->updateRes_dealTask(0, 70);
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedSerials.size(), 3, 5000);
    QCOMPARE(server.receivedSerials, (QList<quint16>{73, 72, 71}));
    m_c->updateRes_dealTask(0, 70);
    QVERIFY(server.waitForSentinel(m_c));
    QCOMPARE(server.receivedSerials.size(), 3);
    QCOMPARE(m_c->iLastSno, quint16(70));
}

void tst_CDMCenterSenders::serverProgressByTaskSerial()
{
    m_c->setLinkSvr(true);
    m_c->iSno = 76;
    m_c->buildNewSno();
    QByteArray payload("{}");
    m_c->addTask(TaskTypes::Send, QStringLiteral("0A0B0C0D0E0F"), TaskStates::WaitSend, &payload, QStringLiteral("P"),
                 QStringLiteral("list.xml"), QStringLiteral("id-1"), QStringLiteral("file"));
    CTaskInfo *task = m_c->findTask(QStringLiteral("77"));
    QVERIFY(task);
    QCOMPARE(task->strPara3, QStringLiteral("list.xml"));
    QCOMPARE(task->strPara1, QStringLiteral("id-1"));
    QCOMPARE(task->strPara2, QStringLiteral("file"));
    QSignalSpy process(task, &CTaskInfo::taskProcess);
    QSignalSpy lanProgress(m_c, &CDMCenter::taskProgress);
    m_c->taskPbChange(50, QStringLiteral("77"));
    m_c->taskPbChange(60, QStringLiteral("0A0B0C0D0E0F"));   // no serial: no task
    m_c->taskPbChange(100, QStringLiteral("77"));
    QCOMPARE(process.count(), 2);
    QCOMPARE(task->iState, -2);
    QCOMPARE(lanProgress.count(), 0);
    // The Send task needs two ok replies; an Upload's success runs the upload's completion.
    m_c->updateRes_dealTask(0, 77);
    m_c->updateRes_dealTask(0, 77);
    QCOMPARE(task->iState, 0);
    CTaskInfo *done = nullptr;
    m_c->uploadFinished = [&done](CTaskInfo *t) { done = t; };
    m_c->buildNewSno();
    m_c->addTask(TaskTypes::Upload, QStringLiteral("ftp://u:p@h/x"), TaskStates::Sending, nullptr, QString(),
                 QString(), QString(), QString());
    m_c->updateRes_dealTask(0, m_c->iSno);
    QCOMPARE(done, m_c->lstTask->value(m_c->iSno));
    // In LAN mode the progress goes to the centre's signal with the device id.
    m_c->setLinkSvr(false);
    m_c->taskPbChange(40, QStringLiteral("0A0B0C0D0E0F"));
    QCOMPARE(lanProgress.count(), 1);
    QCOMPARE(lanProgress[0][1].toString(), QStringLiteral("0A0B0C0D0E0F"));
    m_c->updateRes_dealTask(0x8003, 5);
    QCOMPARE(m_c->iLastErrID, quint16(3));
    QCOMPARE(m_c->iLastSno, quint16(5));
}

void tst_CDMCenterSenders::failedCommandFileWriteIsNoSerial_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("device open for reading only") << "read-only";
    QTest::newRow("full disk") << "/dev/full";
}

void tst_CDMCenterSenders::failedCommandFileWriteIsNoSerial()
{
    QFETCH(QString, target);
    CLED_device *d = addDevice("0A0B0C0D0E0F", "Hall");
    m_c->setCurDevice(d);
    QBuffer readOnly;
    QFile full(target);
    QIODevice *device = &readOnly;
    if (target == QLatin1String("read-only")) {
        QVERIFY(readOnly.open(QIODevice::ReadOnly));
    } else {
        if (!QFile::exists(target))
            QSKIP("no /dev/full here");
        QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        device = &full;
    }
    QDataStream out(device);
    m_c->p_outStream = &out;
    m_c->iSno = 20;
    // Single frames and a writer of several frames: none gives a serial for a frame not written.
    QCOMPARE(m_c->writeCmdClearScreen(), -1);
    QCOMPARE(m_c->writeCmdDevParamEx(true), -1);
    QCOMPARE(m_c->writeCmdScanGroup(), -1);
    m_c->p_outStream = nullptr;
}

QTEST_MAIN(tst_CDMCenterSenders)
#include "tst_cdmcenter_senders.moc"
