#include "commandfixture.h"

#include "cdlgprogress.h"
#include "cdmcenter.h"
#include "clocalnet.h"
#include "ctransdevice.h"
#include "netnslab.h"
#include "sendcounts.h"
#include "tallowd.h"
#include "waittimes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>

// Signs that are switched off beside signs that answer, on a network of the test's own: three
// namespaces joined on 198.18.72.0/21 (the program in the first, at 198.18.72.1; a bridge in the
// second; the signs in the third). A sign that answers holds its address in the third namespace
// and a fake controller answers there. A switched-off sign holds no address anywhere: nothing
// answers the address resolution for it, so the kernel keeps what is sent to it for about three
// seconds, in the send buffer of the socket that sent it, as it does for a real sign that is off.
//
// 198.18.73.1-24: the 24 signs that answer (S0101-S0124), 198.18.74.1-100: signs that answer a
// search and are then switched off (S0001-S0100), from 198.18.75.1: addresses nobody holds.
class tst_AbsentSignsNetns : public QObject, public CommandFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { setUpCase(); }
    void cleanup() { runDeferredDeletes(); }

    void refusedDatagramsGoLater_data();
    void refusedDatagramsGoLater();
    void commandLineServesEveryAnsweringSign_data();
    void commandLineServesEveryAnsweringSign();
    void windowCommandServesEveryAnsweringSign_data();
    void windowCommandServesEveryAnsweringSign();
    // Last: it moves this thread into the program's namespace for good.
    void windowSendServesEveryAnsweringSign();

private:
    // Adds (or deletes) /32 addresses on the signs' link, in one run of the ip tool.
    bool signAddresses(const char *verb, quint32 first, int count, QString *why);
    static QString address(quint32 first, int i) { return QHostAddress(first + quint32(i)).toString(); }

    NetnsLab m_lab;
    QString m_nsA, m_nsB, m_nsC;
    QString m_ifA;
    QString m_signLink;
    QString m_fetched;
    quint32 m_answering = 0;
    quint32 m_switchedOff = 0;
    quint32 m_absent = 0;
};

void tst_AbsentSignsNetns::initTestCase()
{
    setUpSuite();
    installHooks();
    const QString id = QString::number(QCoreApplication::applicationPid());
    const QString tag = QStringLiteral("a") + id;
    const QString why = m_lab.beginThree(QStringLiteral("karvAb"), QStringLiteral("198.18.72"), tag, &m_ifA, 21);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_nsA = m_lab.three(0);
    m_nsB = m_lab.three(1);
    m_nsC = m_lab.three(2);
    m_signLink = QStringLiteral("kwC") + tag;
    m_answering = QHostAddress(QStringLiteral("198.18.73.1")).toIPv4Address();
    m_switchedOff = QHostAddress(QStringLiteral("198.18.74.1")).toIPv4Address();
    m_absent = QHostAddress(QStringLiteral("198.18.75.1")).toIPv4Address();
    QString error;
    QVERIFY2(signAddresses("add", m_answering, 24, &error), qPrintable(error));
    // The transport's own listener.
    QVERIFY2(NetnsLab::run({{"-n", m_nsC, "addr", "add", "198.18.73.200/32", "dev", m_signLink}}, &error),
             qPrintable(error));
    m_fetched = QDir::temp().absoluteFilePath(QStringLiteral("karv-absent-netns-") + id);
    QDir(m_fetched).removeRecursively();
    QVERIFY(QDir().mkpath(m_fetched));
    QVERIFY2(m_lab.startPeer(m_nsC, {"controllers", "--bind", address(m_answering, 0), "--count", "24", "--port", "44444",
                                     "--number-from", "101", "--answer-broadcast", "--in-process", "--download",
                                     m_fetched}),
             "the answering signs did not start");
}

void tst_AbsentSignsNetns::cleanupTestCase()
{
    m_lab.tearDown();
    if (!m_fetched.isEmpty())
        QDir(m_fetched).removeRecursively();
    tearDownSuite();
}

bool tst_AbsentSignsNetns::signAddresses(const char *verb, quint32 first, int count, QString *why)
{
    QTemporaryFile batch(QDir::temp().absoluteFilePath(QStringLiteral("karv-absent-addresses-XXXXXX.ip")));
    if (!batch.open())
        return false;
    for (int i = 0; i < count; ++i)
        batch.write(QStringLiteral("address %1 %2/32 dev %3\n").arg(QLatin1String(verb), address(first, i), m_signLink).toLatin1());
    batch.flush();
    return NetnsLab::ip({QStringLiteral("-n"), m_nsC, QStringLiteral("-batch"), batch.fileName()}, why);
}

// The transport alone: a burst to switched-off signs fills a small send buffer, and what the
// kernel refuses waits in order, datagrams to a sign that answers behind it. Each refused
// datagram goes once room comes back (the kernel gives up on an absent host after about three
// seconds), or is dropped once its deadline passed; either way it is counted, none is lost
// without a word, and the sign that answers gets every datagram, in order.
void tst_AbsentSignsNetns::refusedDatagramsGoLater_data()
{
    QTest::addColumn<int>("absentKeepMs");  // how long the datagrams to absent signs may wait
    QTest::addColumn<int>("firstAbsent");   // the first of the absent addresses, counted from 198.18.75.1
    QTest::addColumn<bool>("someDropped");
    QTest::newRow("kept until room comes back") << 20000 << 300 << false;
    QTest::newRow("deadline passes first") << 300 << 500 << true;
}

void tst_AbsentSignsNetns::refusedDatagramsGoLater()
{
    QFETCH(int, absentKeepMs);
    QFETCH(int, firstAbsent);
    QFETCH(bool, someDropped);
    // A listener where the answering signs live, then the transport where the program lives.
    QVERIFY(m_lab.enter(m_nsC));
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress(QStringLiteral("198.18.73.200")), 0));
    QList<QByteArray> heard;
    connect(&listener, &QUdpSocket::readyRead, &listener, [&] {
        while (listener.hasPendingDatagrams())
            heard << listener.receiveDatagram().data();
    });
    QVERIFY(m_lab.enter(m_nsA));
    CTransDevice transport;
    transport.iSendBufferAsk = 8192;
    transport.iKeepRefusedMs = 30000;
    QVERIFY(transport.initSocket(QStringLiteral("198.18.72.1"), 0));
    const int buffer = transport.sendBufferBytes();
    QVERIFY2(buffer > 0 && buffer <= 64 * 1024, qPrintable(QString::number(buffer)));

    const QByteArray filler(300, 'x');
    // Two or three times what the buffer holds: the kernel gives its room back in as many rounds
    // of three seconds.
    const int absent = 40;
    for (int i = 0; i < absent; ++i)
        QCOMPARE(transport.sendDataWithin(filler, QHostAddress(m_absent + quint32(firstAbsent + i)), 44444, absentKeepMs),
                 qint64(filler.size()));
    // Some of the burst waits in the program now, the kernel holding the rest.
    QVERIFY(transport.backlog() > 0);
    QVERIFY(!transport.roomForNewPeers());
    const int present = 20;
    for (int i = 0; i < present; ++i) {
        QByteArray numbered = QByteArray::number(i);
        QCOMPARE(transport.sendData(&numbered, QHostAddress(QStringLiteral("198.18.73.200")), listener.localPort()),
                 qint64(numbered.size()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(heard.size() == present && transport.backlog() == 0, 40000);
    for (int i = 0; i < present; ++i)
        QCOMPARE(heard.at(i), QByteArray::number(i));
    const CSendCounts counts = transport.sendCounts();
    QVERIFY2(counts.refused > 0, "a small buffer refuses some of the burst");
    QCOMPARE(counts.resent + counts.dropped, counts.refused);
    QCOMPARE(counts.dropped > 0, someDropped);
    QCOMPARE(counts.failed, qint64(0));
    // The kernel said why: the buffer was full.
    QVERIFY(counts.bufferFull > 0 && counts.refusals >= counts.bufferFull);
    // Said with the counts and the buffer, never blaming the neighbour table.
    loadLanguage("english");
    const QString said = sendRefusalWarning(counts, buffer);
    QVERIFY2(said.startsWith(QString::number(counts.refused) + QStringLiteral(" datagrams were refused")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("(%1 bytes)").arg(buffer)), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("%1 were sent again, %2 could not be sent").arg(counts.resent).arg(counts.dropped)),
             qPrintable(said));
    QVERIFY2(!said.contains(QLatin1String("gc_thresh")), qPrintable(said));
    // Once the kernel has given up on the absent hosts, there is room again.
    QTRY_VERIFY_WITH_TIMEOUT(transport.roomForNewPeers(), 20000);
}

// The command line's send to 300 addresses, 276 of them switched off: every sign that answers is
// served, every switched-off one ends "no answer", and nothing blames the neighbour table.
void tst_AbsentSignsNetns::commandLineServesEveryAnsweringSign_data()
{
    QTest::addColumn<QString>("order");      // "absent first" or "mixed"
    QTest::addColumn<QString>("sendBuffer"); // the setting; empty: the shipped default
    QTest::addColumn<bool>("json");
    QTest::newRow("absent first, a small buffer, json") << "absent first" << "65536" << true;
    QTest::newRow("mixed, the shipped buffer, lines") << "mixed" << QString() << false;
}

void tst_AbsentSignsNetns::commandLineServesEveryAnsweringSign()
{
    QFETCH(QString, order);
    QFETCH(QString, sendBuffer);
    QFETCH(bool, json);
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString project = QDir::current().absoluteFilePath("board.led");
    makeProject(w.get(), project);
    QStringList keys{"FtpPort=2121"};
    if (!sendBuffer.isEmpty())
        keys << "SendBuffer=" + sendBuffer;
    const QString folder = makeWorkFolder("cli", "english", keys, true);
    // The answering ones last: each waits for the room the absent ones before it hold. Mixed:
    // one answering sign after every eleven switched off.
    QStringList answering, absent, signs;
    for (int i = 0; i < 24; ++i)
        answering << address(m_answering, i);
    for (int i = 0; i < 276; ++i)
        absent << address(m_absent, i);
    if (order == "absent first") {
        signs = absent + answering;
    } else {
        for (int i = 0; i < 24; ++i)
            signs << absent.mid(i * 11, 11) << answering.at(i);
        signs << absent.mid(24 * 11);
    }
    QCOMPARE(signs.size(), 300);
    QStringList args{"--send", project, "--sign", signs.join(','), "--quiet"};
    if (json)
        args << "--json";
    const Run run = runProgram(folder, args, {"ip", "netns", "exec", m_nsA}, 120000);
    QCOMPARE(run.status, 1);
    loadLanguage("english");
    const QString err = QString::fromUtf8(run.err);
    // The table held a few hundred entries of its 1,024 and is not the cause.
    QVERIFY2(!err.contains(QLatin1String("neighbour table")), run.err.constData());
    const QString noAnswer = langText("ResNoAnswer", QString());
    const QString succeeded = langText("ResSucc", QString());
    if (json) {
        QJsonParseError parsed{};
        const QJsonObject o = QJsonDocument::fromJson(run.out, &parsed).object();
        QCOMPARE(parsed.error, QJsonParseError::NoError);
        QCOMPARE(o.value("succeeded").toInt(), 24);
        QCOMPARE(o.value("failed").toInt(), 276);
        const QJsonArray results = o.value("signs").toArray();
        QCOMPARE(results.size(), 300);
        for (int i = 0; i < results.size(); ++i) {
            const QJsonObject sign = results.at(i).toObject();
            QCOMPARE(sign.value("address").toString(), signs.at(i));
            QCOMPARE(sign.value("result").toString(),
                     answering.contains(signs.at(i)) ? QStringLiteral("succeeded") : QStringLiteral("no answer"));
        }
        // What the kernel refused is counted, each refused datagram either sent again or dropped,
        // and told when there was any.
        const QJsonObject datagrams = o.value("datagrams").toObject();
        const int refused = datagrams.value("refused").toInt(-1);
        QVERIFY2(refused >= 0, run.out.constData());
        QCOMPARE(datagrams.value("resent").toInt() + datagrams.value("dropped").toInt(), refused);
        QVERIFY(datagrams.value("sendBuffer").toInt() > 0);
        const QJsonArray warnings = o.value("warnings").toArray();
        QCOMPARE(warnings.isEmpty(), refused == 0 && datagrams.value("failed").toInt() == 0);
        for (const QJsonValue &warning : warnings)
            QVERIFY2(err.contains(warning.toString()), run.err.constData());
    } else {
        const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 300);
        for (int i = 0; i < lines.size(); ++i) {
            const QString result = answering.contains(signs.at(i)) ? succeeded : noAnswer;
            QVERIFY2(lines.at(i).startsWith(signs.at(i) + ' ') || lines.at(i).startsWith(signs.at(i) + ':'),
                     qPrintable(lines.at(i)));
            QVERIFY2(lines.at(i).endsWith(": " + result), qPrintable(lines.at(i)));
        }
    }
    if (!json)
        return;
    // Each answering sign holds the list and every file it names, as the program's down/ has them.
    const QString list = json ? QJsonDocument::fromJson(run.out).object().value("list").toString() : QString();
    const QStringList files = QStringList{list} + listedFiles(folder + "/down", list);
    for (const QString &sign : answering) {
        for (const QString &name : files)
            QVERIFY2(bytesOf(m_fetched + '/' + sign + '/' + name) == bytesOf(folder + "/down/" + name),
                     qPrintable(sign + '/' + name));
    }
}

// A command of the Operation menu to 300 ticked signs, 276 of them switched off and listed
// first: every one of the 24 that answer is served, every switched-off one ends "no answer" (the
// summary's time-out word) on its own, and the summary comes once, when all have settled. With a
// send buffer of what a program without privileges gets on Debian, the datagrams to the absent
// signs fill it; the commands to the answering ones must not be refused behind them.
void tst_AbsentSignsNetns::windowCommandServesEveryAnsweringSign_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("sendBuffer"); // asked; the kernel grants twice that
    QTest::newRow("clear screen, the default buffer") << "actionClearScreen" << 106496;
    QTest::newRow("screen off, a small buffer") << "actionCloseDevice" << 65536;
}

void tst_AbsentSignsNetns::windowCommandServesEveryAnsweringSign()
{
    QFETCH(QString, action);
    QFETCH(int, sendBuffer);
    QVERIFY(m_lab.enter(m_nsA));
    QTRY_COMPARE_WITH_TIMEOUT(localInterfaces().size(), 1, 10000);
    QString error;
    // Nothing left of an earlier case: every absent address is resolved anew, as the first time.
    QVERIFY2(NetnsLab::run({{"-n", m_nsA, "neigh", "flush", "to", "198.18.72.0/21"}}, &error), qPrintable(error));
    gDMCenter->setLinkSvr(false);
    gDMCenter->strLocalIP.clear();
    gDMCenter->iDevListenPort = 0;
    gDMCenter->iDevSendPort = 44444;
    gDMCenter->iSendBuffer = sendBuffer;
    const auto restoreBuffer = qScopeGuard([] { gDMCenter->iSendBuffer = DMDefaults::SendBuffer; });
    QVERIFY(gDMCenter->createTransport());
    const int buffer = gDMCenter->sendBufferBytes();
    QVERIFY2(buffer > 0 && buffer <= 2 * sendBuffer, qPrintable(QString::number(buffer)));

    std::unique_ptr<MainWindow> w(makeWindow());
    // The absent ones first in the list (it is ordered by id): their datagrams are in the kernel
    // before the answering ones' are written.
    const int absent = 276;
    for (int i = 0; i < absent; ++i)
        addListedDevice("A" + QByteArray::number(i + 1).rightJustified(4, '0'), "Off " + QByteArray::number(i + 1),
                        qPrintable(address(m_absent, i)), true);
    for (int i = 0; i < 24; ++i)
        addListedDevice("S" + QByteArray::number(101 + i).rightJustified(4, '0'), "Sign " + QByteArray::number(101 + i),
                        qPrintable(address(m_answering, i)), true);
    const auto forget = qScopeGuard([] {
        qDeleteAll(*gDeviceMap);
        gDeviceMap->clear();
    });
    w->refreshDeviceList(QString());
    QCOMPARE(gDMCenter->countSelDevices(), 300);
    loadLanguage("english");

    QAction *command = w->findChild<QAction *>(action);
    QVERIFY(command);
    const int replyWait = action == "actionCloseDevice" ? gWaitTimes.powerReplyWaitMs : gWaitTimes.commandReplyWaitMs;
    // The documented figures: a datagram to an absent sign holds at most about 1,300 bytes of the
    // buffer for about three seconds; half the buffer is given to signs not heard from yet, so the
    // last absent sign goes out after some rounds of three seconds and ends its reply wait later.
    const int perRound = qMax(1, buffer / 2 / 1300);
    const int rounds = (absent + perRound - 1) / perRound;
    const int limitMs = rounds * 3000 * 2 + replyWait + 30000;
    messages.clear();
    command->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), limitMs);
    QStringList lines = messages.first().text.split('\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    // The summary's words are those of a command to a few signs.
    const QString title = action == "actionCloseDevice" ? w->ui->btnSetPower->text() : plainTitle(command->text());
    QCOMPARE(lines.takeFirst(), title);
    QCOMPARE(lines.size(), 300);
    const QString succeeded = langText("Succ", QString());
    const QString noAnswer = langText("TimeOut", QString());
    int served = 0, silent = 0;
    for (const QString &line : qAsConst(lines)) {
        if (line.startsWith(QLatin1String("Sign "))) {
            QVERIFY2(line.endsWith(':' + succeeded), qPrintable(line));
            ++served;
        } else {
            QVERIFY2(line.startsWith(QLatin1String("Off ")) && line.endsWith(':' + noAnswer), qPrintable(line));
            ++silent;
        }
    }
    QCOMPARE(served, 24);
    QCOMPARE(silent, absent);
    // One summary, not one per round.
    QCOMPARE(messages.size(), 1);
    // What the kernel refused is accounted for: sent again, dropped, or still waiting.
    const CSendCounts counts = gDMCenter->sendCounts();
    QCOMPARE(counts.resent + counts.dropped + gDMCenter->p_transDevice->backlog(), counts.refused);
}

// The window's Send to 124 ticked signs found by a search, 100 of which have been switched off
// since (their entries in the host's neighbour table aged out, as minutes after the search): the
// 24 that answer are served, the 100 end "no answer" on their own, and the send says what the
// kernel refused, never blaming the neighbour table.
void tst_AbsentSignsNetns::windowSendServesEveryAnsweringSign()
{
    QString error;
    QVERIFY2(signAddresses("add", m_switchedOff, 100, &error), qPrintable(error));
    const QString offFetched = m_fetched + QStringLiteral("/off");
    QVERIFY(QDir().mkpath(offFetched));
    QProcess *off = m_lab.startPeer(m_nsC, {"controllers", "--bind", address(m_switchedOff, 0), "--count", "100", "--port",
                                            "44444", "--number-from", "1", "--answer-broadcast", "--in-process",
                                            "--download", offFetched});
    QVERIFY2(off, "the signs to be switched off did not start");

    QVERIFY(m_lab.enter(m_nsA));
    QTRY_COMPARE_WITH_TIMEOUT(localInterfaces().size(), 1, 10000);
    // The embedded server on the program's address, serving this case's down/.
    stopFtpServer();
    QFile conf("Tallowd.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("BindInterface All\nLookupHosts Off\n<User test>\n    Password \"pw-7207\"\n    Mount / "
               + QDir::current().absoluteFilePath("down").toUtf8() + "\n    Allow / Read List\n</User>\n");
    conf.close();
    const std::string confPath = QDir::current().absoluteFilePath("Tallowd.conf").toStdString();
    const std::string logPath = QDir::current().absoluteFilePath("Tallowd.log").toStdString();
    QVERIFY(startFtpServer(confPath, logPath, 0));
    const auto stopServer = qScopeGuard([] { stopFtpServer(); });
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->strFtpPwd = QStringLiteral("pw-7207");
    gDMCenter->iFtpPort = ftpServerPort();
    gDMCenter->setLinkSvr(false);
    gDMCenter->strLocalIP.clear();
    gDMCenter->iDevListenPort = 0;
    gDMCenter->iDevSendPort = 44444;
    // A buffer that holds a few dozen datagrams waiting for absent signs: the send is paced by it.
    gDMCenter->iSendBuffer = 32768;
    gWaitTimes.searchWaitMs = 1000;

    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = curScreen();
    screen->setScreenSize(64, 32);
    w->addProgram();
    w->ui->actionClock->trigger();

    w->ui->actionSearch->trigger();
    QVERIFY(QTest::qWaitFor([&w] { return !w->localSearchRunning() && !w->restartingNetwork(); }, 30000));
    QCOMPARE(gDeviceMap->size(), 124);
    QTreeWidgetItem *root = w->ui->twDevices->topLevelItem(0);
    QVERIFY(root);
    root->setCheckState(0, Qt::Checked);
    QCOMPARE(gDMCenter->countSelDevices(), 124);

    // Switched off: the signs end, their addresses go, and the host forgets their hardware addresses.
    off->terminate();
    QVERIFY(off->waitForFinished(10000));
    QVERIFY2(signAddresses("del", m_switchedOff, 100, &error), qPrintable(error));
    QVERIFY2(NetnsLab::run({{"-n", m_nsA, "neigh", "flush", "to", "198.18.74.0/24"}}, &error), qPrintable(error));

    QList<CDlgProgress::EntryState> states;
    QStringList ids;
    gPromptDialog = [&](QDialog *dialog) {
        auto *box = qobject_cast<CDlgProgress *>(dialog);
        const int result = dialog->exec();
        if (box) {
            for (int i = 0; i < box->entryCount(); ++i)
                states << box->entryState(i);
        }
        return result;
    };
    const auto restoreDialog = qScopeGuard([] { gPromptDialog = [](QDialog *d) { return d->exec(); }; });
    messages.clear();
    // More than one device: go on; a size that differs from the signs': send as it is.
    answers << 0 << 1;
    w->ui->actionSend->trigger();

    QCOMPARE(states.size(), 124);
    for (int i = 0; i < states.size(); ++i) {
        // In id order: S0001-S0100 switched off, S0101-S0124 answering.
        const CDlgProgress::EntryState expected = i < 100 ? CDlgProgress::NoAnswer : CDlgProgress::Done;
        QVERIFY2(states.at(i) == expected, qPrintable(QStringLiteral("entry %1: %2").arg(i).arg(int(states.at(i)))));
    }
    QVERIFY(!messages.isEmpty());
    const QString result = messages.last().text;
    QVERIFY2(result.startsWith(langText("SumSucc", "%1 succeeded").arg(24)), qPrintable(result));
    QVERIFY2(result.contains(langText("SumNoAnswer", "%1 no answer").arg(100)), qPrintable(result));
    // Said in the status line only when the kernel refused something, never naming the table.
    const QString status = w->lbStatusInfo->text() + w->lbStatusInfo->toolTip();
    QVERIFY2(!status.contains(QLatin1String("gc_thresh")), qPrintable(status));
    const CSendCounts counts = gDMCenter->sendCounts();
    QCOMPARE(counts.resent + counts.dropped + (gDMCenter->p_transDevice ? gDMCenter->p_transDevice->backlog() : 0),
             counts.refused);
    gDMCenter->iSendBuffer = DMDefaults::SendBuffer;

    // How the status line says it after a send that met refusals, in both languages, at the
    // window's size on a small screen and with the font a Debian desktop gives: its few words are
    // seen whole beside the others of the line, the whole text is its tip.
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow"));
    const QFont font = QApplication::font();
    const auto restoreFont = qScopeGuard([font] { QApplication::setFont(font); });
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    w->resize(1024, 768);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    CSendCounts refused;
    refused.refused = 44;
    refused.refusals = 130;
    refused.bufferFull = 130;
    refused.resent = 41;
    refused.dropped = 3;
    for (const QString &language : {QStringLiteral("english"), QStringLiteral("chinese")}) {
        loadLanguage(language);
        gSetting.Language = language;
        emit w->updateLanguage();
        w->showNetworkTrouble(QString(), refused, 425984);
        QCoreApplication::processEvents();
        const QString line = w->lbStatusInfo->text();
        QCOMPARE(line, sendRefusalLine(refused));
        w->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow/absent-signs-status-") + language + ".png");
        for (QLabel *label : {w->lbStatusInfo, w->lbStatusSize, w->lbStatusSelected, w->lbStatusLink})
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(label->text()));
        QCOMPARE(w->lbStatusInfo->toolTip(), sendRefusalWarning(refused, 425984));
    }
}

QTEST_MAIN(tst_AbsentSignsNetns)
#include "tst_absentsigns_netns.moc"
