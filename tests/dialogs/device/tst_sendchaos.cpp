#include <QtTest>
#include <QtWidgets>

#include "cdlgprogress.h"
#include "cdmcenter.h"
#include "cdownloadrun.h"
#include "cfakecontroller.h"
#include "cled_device.h"
#include "ctransdevice.h"
#include "waittimes.h"

#include <QRandomGenerator>

// A send to many signs on the local network that behave badly at random: late, duplicated,
// refused or missing acknowledgements of the FTP address, progress out of order, failures,
// silence at 99 %, and answers to serials that were never sent. The progress box follows the
// run as the main window wires it. Whatever the signs do, each ends as what it did, and no sign
// is sent anything after it was settled.
class tst_SendChaos : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void randomSigns_data();
    void randomSigns();

private:
    CDMCenter *m_c = nullptr;
};

namespace {

// The deadline of the acknowledgements in this test, and the margin kept around it: a sign
// answers well before it or well after it, never on its edge, so its outcome is known.
constexpr int kDeadlineMs = 800;
constexpr int kMarginMs = 450;

enum class AckKind { Silent, Late, Refused, OnTime };
enum class AfterTx { TxOK, TxErr, FullDisk, SilentAt99, Silent };

struct SignPlan
{
    AckKind ack = AckKind::OnTime;
    int ackDelayMs = 0;
    int copies = 1;             // duplicates of the acknowledgement
    AfterTx after = AfterTx::TxOK;
    QList<int> progress;        // reports after the transfer command, in the order sent
    int strayAcks = 0;          // answers to serials never sent
};

// quick: every sign that takes the transfer ends it at once, so that the box makes its closing
// pause right at the deadline, while late answers keep coming in.
SignPlan drawPlan(QRandomGenerator &rng, bool quick)
{
    SignPlan p;
    const int roll = rng.bounded(100);
    p.ack = roll < 10 ? AckKind::Silent : roll < 30 ? AckKind::Late : roll < 40 ? AckKind::Refused : AckKind::OnTime;
    // The deadline of a real send is 2 s, and signs answer up to 5 s late: the same proportions.
    if (p.ack == AckKind::Late)
        p.ackDelayMs = kDeadlineMs + kMarginMs + rng.bounded(kDeadlineMs * 3 / 2);
    else
        p.ackDelayMs = rng.bounded(kDeadlineMs - kMarginMs);
    p.copies = rng.bounded(4) == 0 ? 1 + rng.bounded(1, 3) : 1;
    p.after = AfterTx(rng.bounded(quick ? 3 : 5));
    const int reports = quick ? rng.bounded(3) : rng.bounded(5);
    for (int i = 0; i < reports; ++i)
        p.progress << rng.bounded(1, 99);    // any order, rising or not
    if (p.after == AfterTx::SilentAt99)
        p.progress << 99;
    p.strayAcks = rng.bounded(3) == 0 ? rng.bounded(1, 3) : 0;
    return p;
}

CDlgProgress::EntryState expectedState(const SignPlan &p)
{
    switch (p.ack) {
    case AckKind::Silent:
    case AckKind::Late:
        return CDlgProgress::NoAnswer;
    case AckKind::Refused:
        return CDlgProgress::Refused;
    case AckKind::OnTime:
        break;
    }
    switch (p.after) {
    case AfterTx::TxOK:
        return CDlgProgress::Done;
    case AfterTx::TxErr:
        return CDlgProgress::Failed;
    case AfterTx::FullDisk:
        return CDlgProgress::FullDisk;
    case AfterTx::SilentAt99:
    case AfterTx::Silent:
        break;
    }
    return CDlgProgress::TimedOut;
}

} // namespace

void tst_SendChaos::initTestCase()
{
    // The box's silence watch shortened: 10 ticks of 150 ms.
    gWaitTimes.tickMs = 150;
    // A closing pause longer than the margin after the deadline: late answers come during it.
    gWaitTimes.progressCloseMs = 1200;
    gWaitTimes.urlAckWaitMs = kDeadlineMs;
    m_c = new CDMCenter;
    m_c->ftpStart = [] { return true; };
    m_c->setLinkSvr(false);
    m_c->iDevListenPort = 0;
    m_c->strCurIP = QStringLiteral("127.0.0.1");
    QCOMPARE(m_c->startNetwork(), ushort(0));
}

void tst_SendChaos::cleanupTestCase()
{
    delete m_c;
}

void tst_SendChaos::cleanup()
{
    clearDeviceList();
}

void tst_SendChaos::randomSigns_data()
{
    QTest::addColumn<quint32>("seed");
    // KARVELLO_CHAOS_SEEDS=n runs n seeds from the first; the suite's own run takes eight.
    const int count = qEnvironmentVariableIsSet("KARVELLO_CHAOS_SEEDS")
                          ? qMax(1, qEnvironmentVariableIntValue("KARVELLO_CHAOS_SEEDS"))
                          : 8;
    const quint32 first = qEnvironmentVariableIsSet("KARVELLO_CHAOS_FIRST")
                              ? quint32(qEnvironmentVariableIntValue("KARVELLO_CHAOS_FIRST"))
                              : 5901;
    for (int i = 0; i < count; ++i)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(first + quint32(i)))) << first + quint32(i);
}

void tst_SendChaos::randomSigns()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    const int count = rng.bounded(20, 51);
    const bool quick = seed % 2 == 0;
    const quint16 centrePort = m_c->p_transDevice->localPort();

    QList<CFakeController *> signs;
    QList<SignPlan> plans;
    QList<QByteArray> ids;
    QStringList idTexts;
    quint16 port = 0;
    int expectedAcks = 0;
    int expectedReports = 0;
    QList<quint16> strays;
    for (int i = 0; i < count; ++i) {
        auto *sign = new CFakeController(this);
        sign->baId = QByteArray("Q") + QByteArray::number(seed) + '-' + QByteArray::number(i);
        const SignPlan plan = drawPlan(rng, quick);
        CFakeController::Answer &url = sign->answers["url"];
        url.silent = plan.ack == AckKind::Silent;
        url.delayMs = plan.ackDelayMs;
        url.repeat = plan.copies;
        url.code = plan.ack == AckKind::Refused ? "error" : "ok";
        const QHostAddress addr(QHostAddress(QStringLiteral("127.0.0.60")).toIPv4Address() + quint32(i));
        QVERIFY2(sign->start(addr, port), qPrintable(addr.toString()));
        port = sign->port();
        m_c->iDevSendPort = port;
        auto *device = new CLED_device;
        device->baId = sign->baId;
        device->addr = addr;
        gDeviceMap->insert(device->baId, device);
        if (!url.silent)
            expectedAcks += plan.copies;

        // What the sign does once it has the transfer command, all within the box's silence.
        QList<QPair<int, QByteArray>> script;
        int at = 20;
        for (int value : plan.progress) {
            script << qMakePair(at, "{\"cmd\":{\"notify\":" + QByteArray::number(value) + "}}");
            at += 10 + int(rng.bounded(60));
        }
        if (plan.after == AfterTx::TxOK)
            script << qMakePair(at, QByteArray("{\"cmd\":{\"txOK\":1}}"));
        else if (plan.after == AfterTx::TxErr)
            script << qMakePair(at, "{\"cmd\":{\"txErr\":" + QByteArray::number(rng.bounded(3, 9)) + "}}");
        else if (plan.after == AfterTx::FullDisk)
            script << qMakePair(at, QByteArray("{\"cmd\":{\"txErr\":2}}"));
        if (plan.ack == AckKind::OnTime)
            expectedReports += script.size();
        connect(sign, &CFakeController::frameReceived, sign, [sign, script, centrePort](quint16, QByteArray command) {
            if (!command.startsWith("tx"))
                return;
            quint16 serial = 3000;
            for (const auto &step : script) {
                const QByteArray json = step.second;
                const quint16 s = serial++;
                QTimer::singleShot(step.first, sign, [sign, json, s, centrePort]() {
                    sign->sendMessage(json, s, QHostAddress::LocalHost, centrePort);
                });
            }
        });
        // Answers to serials that nothing sent, at any time.
        for (int k = 0; k < plan.strayAcks; ++k) {
            const quint16 stray = quint16(0xE000 + rng.bounded(0x1000));
            strays << stray;
            QTimer::singleShot(int(rng.bounded(kDeadlineMs * 2)), sign, [sign, stray, centrePort]() {
                sign->sendMessage(R"({"ack":{"cmd":"ok"}})", stray, QHostAddress::LocalHost, centrePort);
            });
        }
        signs << sign;
        plans << plan;
        ids << sign->baId;
        idTexts << QString::fromLatin1(sign->baId);
    }

    QSignalSpy kept(m_c, &CDMCenter::replyKept);
    QSignalSpy reports(m_c, &CDMCenter::taskProgress);
    // The send as the main window makes it: the box follows the run, runs modally, and is cut
    // off from it before the run is cancelled and its entries are read.
    auto *run = new CDownLoadRun(m_c, ids, 0, QStringLiteral("list.xml"), QStringLiteral("front"), QString());
    auto *box = new CDlgProgress(nullptr, &idTexts, 400, 20);
    box->follow(run, m_c);
    QTimer::singleShot(0, run, &CDownLoadRun::start);
    box->exec();
    box->unfollow(run, m_c);
    run->cancel();
    QList<CDownLoadRun::SignState> runStates;
    for (const QByteArray &id : qAsConst(ids))
        runStates << run->state(id);
    delete run;
    QList<CDlgProgress::EntryState> shown;
    for (int i = 0; i < count; ++i)
        shown << box->entryState(i);
    delete box;

    // Everything the signs were to send has come in, late answers and duplicates included, with
    // no run left to hear them; then nothing more went out to any sign.
    QSet<quint16> urlSerials;
    for (CFakeController *sign : qAsConst(signs)) {
        QVERIFY(!sign->received.isEmpty());
        QCOMPARE(sign->received[0].command, QByteArray("url"));
        urlSerials.insert(sign->received[0].serial);
    }
    const auto acksIn = [&]() {
        int n = 0;
        for (const QList<QVariant> &one : qAsConst(kept))
            n += urlSerials.contains(quint16(one.at(0).toUInt())) ? 1 : 0;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(acksIn(), expectedAcks, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(reports.size() >= expectedReports, 20000);
    const auto straysIn = [&]() {
        int n = 0;
        for (const QList<QVariant> &one : qAsConst(kept))
            n += strays.contains(quint16(one.at(0).toUInt())) ? 1 : 0;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(straysIn() >= strays.size(), 20000);

    for (int i = 0; i < count; ++i) {
        CFakeController *sign = signs[i];
        QVERIFY(sign->waitForSentinel());
        QList<QByteArray> commands;
        for (const CFakeController::Received &r : qAsConst(sign->received)) {
            if (!r.command.isEmpty())
                commands << r.command;
        }
        const SignPlan &plan = plans[i];
        const QString what = QStringLiteral("sign %1: ack %2 after %3 ms x%4, then %5; box %6, run %7")
                                 .arg(i)
                                 .arg(int(plan.ack))
                                 .arg(plan.ackDelayMs)
                                 .arg(plan.copies)
                                 .arg(int(plan.after))
                                 .arg(int(shown[i]))
                                 .arg(int(runStates[i]));
        if (plan.ack == AckKind::OnTime) {
            // One transfer command, whatever number of acknowledgements came.
            QVERIFY2(commands == (QList<QByteArray>{"url", "txStart"}), qPrintable(what));
            QCOMPARE(runStates[i], CDownLoadRun::Accepted);
        } else {
            QVERIFY2(commands == QList<QByteArray>{"url"}, qPrintable(what));
            QCOMPARE(runStates[i], plan.ack == AckKind::Refused ? CDownLoadRun::Refused : CDownLoadRun::NoAnswer);
        }
        QVERIFY2(shown[i] == expectedState(plan), qPrintable(what));
    }
    qDeleteAll(signs);
}

QTEST_MAIN(tst_SendChaos)
#include "tst_sendchaos.moc"
