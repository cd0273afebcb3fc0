#include <QtTest>

#include "cdmcenter.h"
#include "cfakecontroller.h"
#include "cled_device.h"
#include "cpacedcommand.h"

// A command to several signs, paced: fake signs on loopback addresses, some silent, some slow to
// answer, some whose command cannot go out. What the namespace suite cannot show with a bound of
// hundreds: that the bound holds at every moment, that a silent sign's place goes to the next one
// at its own deadline, and that each sign is awaited from its own send.
class tst_CPacedCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boundAndOwnDeadlines_data();
    void boundAndOwnDeadlines();
    void withoutReplyWaitOnlyRoomPaces();

private:
    // count fake signs on consecutive loopback addresses from first, sharing one port, listed
    // under prefix and a number, and the centre's network to them; their ids (none on failure).
    QList<QByteArray> startSigns(const QByteArray &prefix, const char *first, int count);

    CDMCenter *m_c = nullptr;
    QList<CFakeController *> m_signs;
    QTemporaryDir m_dir;
};

void tst_CPacedCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
}

void tst_CPacedCommand::init()
{
    m_c = new CDMCenter;
    m_c->ftpStart = [] { return true; };
}

void tst_CPacedCommand::cleanup()
{
    qDeleteAll(m_signs);
    m_signs.clear();
    // The centre takes the device list, and the records in it, with it.
    delete m_c;
    m_c = nullptr;
}

QList<QByteArray> tst_CPacedCommand::startSigns(const QByteArray &prefix, const char *first, int count)
{
    QList<QByteArray> ids;
    for (int i = 0; i < count; ++i) {
        const QByteArray id = prefix + QByteArray::number(100 + i);
        const QHostAddress addr(QHostAddress(QLatin1String(first)).toIPv4Address() + quint32(i));
        auto *sign = new CFakeController;
        sign->baId = id;
        m_signs << sign;
        if (!sign->start(addr, m_signs.first()->port()))
            return {};
        auto *device = new CLED_device;
        device->baId = id;
        device->addr = addr;
        gDeviceMap->insert(id, device);
        ids << id;
    }
    m_c->setLinkSvr(false);
    m_c->strCurIP = QStringLiteral("127.0.0.1");
    m_c->iDevListenPort = 0;
    m_c->iDevSendPort = m_signs.first()->port();
    if (m_c->startNetwork() != 0)
        return {};
    return ids;
}

// One letter a sign, in list order: a answers at once, s is silent, d answers late (within its
// own wait, but after a wait counted from the start would have ended), n is no longer listed when
// its turn comes (nothing goes out), l tells its serial only later (a command that awaits
// something before its last frame).
void tst_CPacedCommand::boundAndOwnDeadlines_data()
{
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("signs");
    QTest::newRow("two at once, the silent first") << 2 << "ssssaa";
    QTest::newRow("one at a time, a late answer after a silent one") << 1 << "sd";
    QTest::newRow("three at once, mixed, gone and late serials") << 3 << "sanlsdal";
}

void tst_CPacedCommand::boundAndOwnDeadlines()
{
    QFETCH(int, most);
    QFETCH(QString, signs);
    // Long enough that a late answer (half of it) comes well inside its own wait on a loaded
    // machine, yet after the wait of the sign before it would have ended.
    const int waitMs = 1500;
    const QList<QByteArray> ids = startSigns("P", "127.0.0.60", signs.size());
    QVERIFY(!ids.isEmpty());
    for (int i = 0; i < signs.size(); ++i) {
        m_signs.at(i)->defaultAnswer.silent = signs.at(i) == 's';
        if (signs.at(i) == 'd')
            m_signs.at(i)->defaultAnswer.delayMs = waitMs / 2;
    }

    // What happened, in order: "+i" a sign's command went out, "-i" a sign was settled.
    QStringList events;
    // The order the run asked for each sign's command.
    QStringList asked;
    const CPacedCommand::Send send = [&](const QByteArray &id, const CPacedCommand::Sent &sent) {
        const int i = ids.indexOf(id);
        asked << QStringLiteral("+%1").arg(i);
        if (signs.at(i) == 'n') {
            delete gDeviceMap->take(id);
        }
        const auto go = [this, id, sent, &events, i] {
            const int sno = m_c->sendToRecord(id, false, [this] { return m_c->sendCmdClearScreen(); });
            if (sno >= 0)
                events << QStringLiteral("+%1").arg(i);
            sent(sno);
        };
        if (signs.at(i) == 'l')
            QTimer::singleShot(100, this, go);
        else
            go();
    };
    CPacedCommand run(m_c, ids, send, waitMs);
    run.pacer().setMaxUnanswered(most);
    connect(&run, &CPacedCommand::signSettled, this, [&events, &ids](const QByteArray &id, int) {
        events << QStringLiteral("-%1").arg(ids.indexOf(id));
    });
    QSignalSpy ended(&run, &CPacedCommand::ended);
    run.start();
    QVERIFY(ended.wait(signs.count('s') * waitMs + 30000));
    QVERIFY(run.finished());

    // Never more signs out and unanswered than the bound; each asked for once, in list order.
    int open = 0;
    int peak = 0;
    for (const QString &event : qAsConst(events)) {
        open += event.startsWith('+') ? 1 : -1;
        peak = qMax(peak, open);
    }
    QVERIFY2(peak <= most, qPrintable(events.join(' ')));
    QCOMPARE(run.pacer().peakUnanswered(), qMin(most, int(signs.size())));
    QStringList expected;
    for (int i = 0; i < signs.size(); ++i)
        expected << QStringLiteral("+%1").arg(i);
    QCOMPARE(asked, expected);
    for (int i = 0; i < signs.size(); ++i) {
        const int result = run.result(ids.at(i));
        switch (signs.at(i).toLatin1()) {
        case 's':
            QCOMPARE(result, -1);
            break;
        case 'n':
            QCOMPARE(result, int(CPacedCommand::NotSent));
            break;
        default:
            // A late answer and a late serial are awaited from their own send.
            QVERIFY2(result == 0, qPrintable(QStringLiteral("sign %1: %2 (%3)").arg(i).arg(result).arg(events.join(' '))));
        }
    }
    // ended came once, and nothing more after it.
    for (CFakeController *sign : qAsConst(m_signs))
        QVERIFY(sign->waitForSentinel());
    QCOMPARE(ended.count(), 1);
}

// A command that awaits no reply (a reboot) frees its place as soon as it went: every sign gets
// it at once, whatever the bound, and the run ends without a wait.
void tst_CPacedCommand::withoutReplyWaitOnlyRoomPaces()
{
    const QList<QByteArray> ids = startSigns("R", "127.0.0.80", 5);
    QVERIFY(!ids.isEmpty());
    for (CFakeController *sign : qAsConst(m_signs))
        sign->defaultAnswer.silent = true;
    int sent = 0;
    CPacedCommand run(
        m_c, ids,
        [this, &sent](const QByteArray &id, const CPacedCommand::Sent &done) {
            ++sent;
            done(m_c->sendToRecord(id, false, [this] { return m_c->sendCmdReboot(); }));
        },
        0);
    run.pacer().setMaxUnanswered(1);
    QSignalSpy ended(&run, &CPacedCommand::ended);
    run.start();
    // Every command went within start() itself.
    QCOMPARE(sent, ids.size());
    QVERIFY(ended.wait(10000));
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(run.result(ids.at(i)), 0);
        QVERIFY(m_signs.at(i)->waitForSentinel());
        QVERIFY(!m_signs.at(i)->received.isEmpty());
    }
}

QTEST_MAIN(tst_CPacedCommand)
#include "tst_cpacedcommand.moc"
