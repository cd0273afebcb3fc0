#include "commandfixture.h"

#include "netnslab.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

// The search and the send to every sign found, run as the Karvello program in a network of its
// own: the test makes three namespaces (198.18.66.0/24). The program runs in the first; a bridge
// in the second joins it to the third; a fake controller runs in the second and one in the third,
// each on the controllers' port, each fetching what it is sent. No packet leaves them.
class tst_CommandsNetns : public QObject, public CommandFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init()
    {
        setUpCase();
        loadLanguage("english");
    }
    void cleanup() { runDeferredDeletes(); }

    void searchListsEverySign_data();
    void searchListsEverySign();
    void sendToAllFound();
    void outcomesInTheSettingsLanguage_data();
    void outcomesInTheSettingsLanguage();

private:
    NetnsLab m_lab;
    QString m_nsA, m_nsB, m_nsC;
    QString m_nsBare;  // no interface but its loopback
    QString m_nsQuiet; // an interface on 198.18.67.0/24, its other end answering nothing
    QString m_ifA;
    QString m_fetched;
};

void tst_CommandsNetns::initTestCase()
{
    setUpSuite();
    installHooks();
    const QString id = QString::number(QCoreApplication::applicationPid());
    const QString why = m_lab.beginThree(QStringLiteral("karvC"), QStringLiteral("198.18.66"), QStringLiteral("c") + id, &m_ifA);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_nsA = m_lab.three(0);
    m_nsB = m_lab.three(1);
    m_nsC = m_lab.three(2);
    // The fetched files go to a folder that outlives the cases.
    m_fetched = QDir::temp().absoluteFilePath(QStringLiteral("karv-commands-netns-") + id);
    QDir(m_fetched).removeRecursively();
    QVERIFY(QDir().mkpath(m_fetched + "/hall") && QDir().mkpath(m_fetched + "/dock"));
    QVERIFY2(m_lab.startPeer(m_nsB, {"controller", "--port", "44444", "--id", "NS6601", "--name", "Hall",
                                     "--version", "KV-310:1", "--plinfo", "128,64,1,0", "--download", m_fetched + "/hall"}),
             "the first fake controller did not start");
    QVERIFY2(m_lab.startPeer(m_nsC, {"controller", "--port", "44444", "--id", "NS6602", "--name", "Dock",
                                     "--version", "KV-200:7", "--plinfo", "64,32,0,1", "--download", m_fetched + "/dock"}),
             "the second fake controller did not start");
    // A network of no use and one where nothing answers.
    m_nsBare = QStringLiteral("karvCbare") + id;
    m_nsQuiet = QStringLiteral("karvCquiet") + id;
    const QString far = QStringLiteral("karvCfar") + id;
    QString error;
    QVERIFY2(m_lab.addNamespace(m_nsBare, &error) && m_lab.addNamespace(m_nsQuiet, &error)
                 && m_lab.addNamespace(far, &error),
             qPrintable(error));
    const QString near = QStringLiteral("kqA") + id, other = QStringLiteral("kqB") + id;
    QVERIFY2(NetnsLab::run({{"-n", m_nsBare, "link", "set", "lo", "up"},
                            {"link", "add", near, "netns", m_nsQuiet, "type", "veth", "peer", "name", other, "netns", far},
                            {"-n", m_nsQuiet, "addr", "add", "198.18.67.1/24", "dev", near},
                            {"-n", far, "addr", "add", "198.18.67.2/24", "dev", other},
                            {"-n", m_nsQuiet, "link", "set", "lo", "up"},
                            {"-n", far, "link", "set", other, "up"},
                            {"-n", m_nsQuiet, "link", "set", near, "up"}},
                           &error),
             qPrintable(error));
    QVERIFY2(NetnsLab::waitRunning(m_nsQuiet, near, &error), qPrintable(error));
}

void tst_CommandsNetns::cleanupTestCase()
{
    m_lab.tearDown();
    if (!m_fetched.isEmpty())
        QDir(m_fetched).removeRecursively();
    tearDownSuite();
}

void tst_CommandsNetns::searchListsEverySign_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("named");
    QTest::newRow("lines, the interface of the settings") << false << false;
    QTest::newRow("json, the interface named") << true << true;
}

void tst_CommandsNetns::searchListsEverySign()
{
    QFETCH(bool, json);
    QFETCH(bool, named);
    const QString folder = makeWorkFolder("cli", "english");
    QStringList args{"--search", "--wait", "700"};
    if (named)
        args << "--interface" << m_ifA;
    if (json)
        args << "--json";
    const Run run = runProgram(folder, args, {"ip", "netns", "exec", m_nsA});
    QVERIFY2(run.status == 0, run.err.constData());
    struct Sign
    {
        QString id, name, address, firmware;
        int width, height;
    };
    const QList<Sign> signs = {{"NS6601", "Hall", "198.18.66.2", "KV-310:1", 128, 64},
                               {"NS6602", "Dock", "198.18.66.3", "KV-200:7", 64, 32}};
    if (json) {
        QJsonParseError error{};
        const QJsonArray list = QJsonDocument::fromJson(run.out, &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(list.size(), signs.size());
        for (int i = 0; i < signs.size(); ++i) {
            const QJsonObject o = list[i].toObject();
            QCOMPARE(o.value("id").toString(), signs[i].id);
            QCOMPARE(o.value("name").toString(), signs[i].name);
            QCOMPARE(o.value("address").toString(), signs[i].address);
            QCOMPARE(o.value("firmware").toString(), signs[i].firmware);
            QCOMPARE(o.value("width").toInt(), signs[i].width);
            QCOMPARE(o.value("height").toInt(), signs[i].height);
        }
    } else {
        QStringList expected;
        for (const Sign &s : signs)
            expected << QStringList{s.id, s.name, s.address, QStringLiteral("%1x%2").arg(s.width).arg(s.height), s.firmware}
                            .join('\t');
        QCOMPARE(QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts), expected);
        loadLanguage("english");
        QVERIFY2(QString::fromUtf8(run.err).contains(langText("SumFound", "-").arg(2)), run.err.constData());
    }
}

void tst_CommandsNetns::sendToAllFound()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString project = QDir::current().absoluteFilePath("board.led");
    makeProject(w.get(), project);
    const QString folder = makeWorkFolder("cli", "english", {"FtpPort=2121"}, true);
    const Run run = runProgram(folder, {"--send", project, "--all", "--wait", "700", "--json", "--quiet"},
                               {"ip", "netns", "exec", m_nsA});
    QVERIFY2(run.status == 0, run.err.constData());
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(o.value("succeeded").toInt(), 2);
    QCOMPARE(o.value("failed").toInt(), 0);
    const QJsonArray signs = o.value("signs").toArray();
    QCOMPARE(signs.size(), 2);
    QCOMPARE(signs[0].toObject().value("id").toString(), QStringLiteral("NS6601"));
    QCOMPARE(signs[1].toObject().value("id").toString(), QStringLiteral("NS6602"));
    // Each sign holds the list and every file it names, as the program's down/ has them.
    const QString list = o.value("list").toString();
    QVERIFY(!list.isEmpty());
    for (const QString &sign : {QStringLiteral("hall"), QStringLiteral("dock")}) {
        for (const QString &name : QStringList{list} + listedFiles(folder + "/down", list))
            QVERIFY2(bytesOf(m_fetched + '/' + sign + '/' + name) == bytesOf(folder + "/down/" + name),
                     qPrintable(sign + '/' + name));
    }
}

// The outcomes a script meets besides the signs' own, in the settings' language (English here,
// the built-in texts being Chinese) on standard error and, with --json, as one JSON object on
// standard output: no usable network interface, a send to every sign that finds none, and a sign
// this computer has no route to, which never answered and is not called refused.
void tst_CommandsNetns::outcomesInTheSettingsLanguage_data()
{
    QTest::addColumn<QString>("where"); // bare or quiet
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("error"); // the JSON's error word; empty: a per-sign result
    QTest::addColumn<QString>("words"); // the text the outcome is said in

    const QStringList sendAll{"--send", "@project", "--all", "--wait", "300"};
    const QStringList noRoute{"--send", "@project", "--sign", "198.19.200.9"};
    QTest::newRow("no interface, search") << "bare" << QStringList{"--search", "--wait", "200"} << false
                                          << "no network interface" << "NoNICCheck";
    QTest::newRow("no interface, search, json") << "bare" << QStringList{"--search", "--wait", "200"} << true
                                                << "no network interface" << "NoNICCheck";
    QTest::newRow("no interface, send") << "bare" << sendAll << true << "no network interface" << "NoNICCheck";
    QTest::newRow("no sign found") << "quiet" << sendAll << false << "no sign found" << "FindNoDevice";
    QTest::newRow("no sign found, json") << "quiet" << sendAll << true << "no sign found" << "FindNoDevice";
    QTest::newRow("no route") << "quiet" << noRoute << false << QString() << "ResNoRoute";
    QTest::newRow("no route, json") << "quiet" << noRoute << true << QString() << "ResNoRoute";
}

void tst_CommandsNetns::outcomesInTheSettingsLanguage()
{
    QFETCH(QString, where);
    QFETCH(QStringList, args);
    QFETCH(bool, json);
    QFETCH(QString, error);
    QFETCH(QString, words);
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString project = QDir::current().absoluteFilePath("board.led");
    makeProject(w.get(), project);
    args.replaceInStrings(QRegularExpression("^@project$"), project);
    if (json)
        args << "--json";
    const QString folder = makeWorkFolder("cli", "english", {"FtpPort=2121"}, true);
    const Run run = runProgram(folder, args, {"ip", "netns", "exec", where == "bare" ? m_nsBare : m_nsQuiet});
    QCOMPARE(run.status, 1);
    loadLanguage("english");
    const QString said = words.startsWith("Res") ? langText(words, QString()) : promptText(qPrintable(words), QString());
    QVERIFY2(!said.isEmpty(), qPrintable(words));
    const QString err = QString::fromUtf8(run.err);
    // Nothing in the built-in Chinese.
    for (const QChar c : err)
        QVERIFY2(c.unicode() < 0x2e80, run.err.constData());
    if (!json) {
        if (error.isEmpty())
            QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("198.19.200.9: ") + said + '\n');
        else
            QVERIFY2(err.contains(said), run.err.constData());
        return;
    }
    QJsonParseError parsed{};
    const QJsonObject o = QJsonDocument::fromJson(run.out, &parsed).object();
    QCOMPARE(parsed.error, QJsonParseError::NoError);
    if (error.isEmpty()) {
        QCOMPARE(o.value("failed").toInt(), 1);
        const QJsonObject sign = o.value("signs").toArray().at(0).toObject();
        QCOMPARE(sign.value("address").toString(), QStringLiteral("198.19.200.9"));
        QCOMPARE(sign.value("result").toString(), QStringLiteral("no route"));
        QCOMPARE(sign.value("text").toString(), said);
        return;
    }
    QCOMPARE(o.value("error").toString(), error);
    QCOMPARE(o.value("message").toString(), said);
    QCOMPARE(o.value("status").toInt(), 1);
    QVERIFY2(err.contains(said), run.err.constData());
}

QTEST_MAIN(tst_CommandsNetns)
#include "tst_commands_netns.moc"
