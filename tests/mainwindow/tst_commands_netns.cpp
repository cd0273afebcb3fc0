#include "commandfixture.h"

#include "netnslab.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

private:
    NetnsLab m_lab;
    QString m_nsA, m_nsB, m_nsC;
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

QTEST_MAIN(tst_CommandsNetns)
#include "tst_commands_netns.moc"
