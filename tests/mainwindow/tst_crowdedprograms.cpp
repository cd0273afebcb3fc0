// The most regions a program holds in the editor (CLedProgram::MaxRegions): a project file with a
// program of more is refused on opening with a message that names the program, its count and the
// limit; one at the limit opens; the window adds no region past it.

#include "projectfixture.h"

#include "cinisettings.h"
#include "cledprogram.h"

namespace {

const QString CrowdedId = QStringLiteral("{7c0e1a2b-0000-4000-8000-00000000000c}");

// A project of two programs, the second with `regions` clock regions, written to path; tail is
// written after it.
bool writeProject(const QString &path, int regions, const QByteArray &tail = QByteArray())
{
    QByteArray text = "<Node Level=\"0\" Type=\"0\" ID=\"{7c0e1a2b-0000-4000-8000-00000000000c}\">\n"
                      "    <Attribute Name=\"Width\">128</Attribute>\n"
                      "    <Attribute Name=\"Height\">64</Attribute>\n"
                      "    <Node Level=\"1\" Type=\"0\"><Attribute Name=\"No\">1</Attribute></Node>\n"
                      "    <Node Level=\"1\" Type=\"0\">\n"
                      "        <Attribute Name=\"No\">2</Attribute>\n";
    for (int i = 0; i < regions; ++i)
        text += "        <Node Level=\"2\" Type=\"2\"><Attribute Name=\"Width\">8</Attribute>"
                "<Attribute Name=\"Height\">8</Attribute></Node>\n";
    text += "    </Node>\n</Node>\n" + tail;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class tst_CrowdedPrograms : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpSuite(); }
    void init()
    {
        setUpCase();
        installHooks();
    }
    void cleanup()
    {
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
    }
    void cleanupTestCase() { tearDownSuite(); }

    void openingRefusesPastTheLimit_data();
    void openingRefusesPastTheLimit();
    void refusedBeforeTheFileIsRead();
    void startNamesACrowdedProjectOnce_data();
    void startNamesACrowdedProjectOnce();
    void addingStopsAtTheLimit();
};

void tst_CrowdedPrograms::openingRefusesPastTheLimit_data()
{
    QTest::addColumn<int>("regions");
    QTest::addColumn<bool>("opens");
    QTest::newRow("a few") << 3 << true;
    QTest::newRow("at the limit") << CLedProgram::MaxRegions << true;
    QTest::newRow("one past the limit") << CLedProgram::MaxRegions + 1 << false;
    QTest::newRow("ten thousand") << 10000 << false;
}

void tst_CrowdedPrograms::openingRefusesPastTheLimit()
{
    QFETCH(int, regions);
    QFETCH(bool, opens);
    QVERIFY(writeProject(QStringLiteral("crowded.led"), regions));
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QStringLiteral("crowded.led"));
    QCOMPARE(gScreenList->size(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(gScreenList->first()->programs->at(1)->regions->size(), regions);
        QVERIFY(messages.isEmpty());
    } else {
        QCOMPARE(messages.size(), 1);
        const QString text = messages.first().text;
        for (const QString &n : {QStringLiteral("2"), QString::number(regions), QString::number(CLedProgram::MaxRegions)})
            QVERIFY2(text.contains(n), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("crowded.led")), qPrintable(text));
    }
    w.reset();
}

// A program over the limit is found as the file streams by, before a document of the whole
// file is built (which for a project of many thousand regions held hundreds of megabytes): what
// follows that program is never read, so bytes there that are no XML change nothing.
void tst_CrowdedPrograms::refusedBeforeTheFileIsRead()
{
    QVERIFY(writeProject(QStringLiteral("crowded.led"), CLedProgram::MaxRegions + 20, QByteArray("<Node>&nope;<<<")));
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QStringLiteral("crowded.led"));
    QCOMPARE(gScreenList->size(), 0);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.contains(QString::number(CLedProgram::MaxRegions + 20)), qPrintable(messages.first().text));
    w.reset();
}

void tst_CrowdedPrograms::startNamesACrowdedProjectOnce_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("withOrdinary");
    QTest::newRow("alone in the reopen list") << true << false;
    QTest::newRow("in the reopen list beside an ordinary project") << true << true;
    QTest::newRow("alone in work, no reopen list") << false << false;
}

// At start a project over the limit is named in one box, even when the scan of work/ that follows
// an empty reopen list meets its file again; no empty project is made in its stead (it would be
// written into work/ beside it), and the reopen list keeps it for the next start.
void tst_CrowdedPrograms::startNamesACrowdedProjectOnce()
{
    QFETCH(bool, listed);
    QFETCH(bool, withOrdinary);
    QString ordinaryId;
    if (withOrdinary) {
        std::unique_ptr<MainWindow> w(makeWindow());
        w->openProject(QString());
        gScreenList->last()->Name = QStringLiteral("Ordinary");
        ordinaryId = gScreenList->last()->ID;
        w->ui->actionSave->trigger();
        w.reset();
        runDeferredDeletes();
    }
    const QString crowdedName = CrowdedId + QStringLiteral(".led");
    QVERIFY(writeProject(QStringLiteral("work/") + crowdedName, CLedProgram::MaxRegions + 1));
    QFile::remove(iniPath());
    if (listed) {
        CIniSettings s(iniPath());
        s.beginGroup(QStringLiteral("UnCloseProject"));
        s.setValue(crowdedName, QStringLiteral("Crowded"));
        if (withOrdinary)
            s.setValue(ordinaryId + QStringLiteral(".led"), QStringLiteral("Ordinary"));
        s.setValue(QStringLiteral("size"), 0);
        s.endGroup();
        s.sync();
    }
    const QStringList filesBefore = QDir(QStringLiteral("work")).entryList({QStringLiteral("*.led")}, QDir::Files, QDir::Name);
    messages.clear();

    std::unique_ptr<MainWindow> w(makeWindow());
    w->begin();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.contains(crowdedName), qPrintable(messages.first().text));
    QCOMPARE(gScreenList->size(), withOrdinary ? 1 : 0);
    if (withOrdinary)
        QCOMPARE(gScreenList->first()->ID, ordinaryId);

    // Saved as closing saves, with no project open in the first rows.
    QVERIFY(w->saveAllProjects());
    QCOMPARE(QDir(QStringLiteral("work")).entryList({QStringLiteral("*.led")}, QDir::Files, QDir::Name), filesBefore);
    const QStringList reopen = readIniWithPython(iniPath()).filter(QRegularExpression(QStringLiteral("^UnCloseProject\\|")));
    QCOMPARE(reopen.contains(QStringLiteral("UnCloseProject|") + crowdedName + QStringLiteral("=Crowded")), listed);
    if (withOrdinary)
        QVERIFY(reopen.contains(QStringLiteral("UnCloseProject|") + ordinaryId + QStringLiteral(".led=Ordinary")));
    w.reset();

    // The next start finds it as this one did, once.
    if (listed) {
        messages.clear();
        w.reset(makeWindow());
        w->begin();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(gScreenList->size(), withOrdinary ? 1 : 0);
        w.reset();
    }
}

// The window adds regions up to the limit and then says so, adding nothing more.
void tst_CrowdedPrograms::addingStopsAtTheLimit()
{
    QVERIFY(writeProject(QStringLiteral("full.led"), CLedProgram::MaxRegions - 1));
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QStringLiteral("full.led"));
    QCOMPARE(gScreenList->size(), 1);
    CLedProgram *program = gScreenList->first()->programs->at(1);
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(1));
    w->AddNewItem(LED_Type_Clock);
    QCOMPARE(program->regions->size(), CLedProgram::MaxRegions);
    QVERIFY(messages.isEmpty());
    w->AddNewItem(LED_Type_Text);
    QCOMPARE(program->regions->size(), CLedProgram::MaxRegions);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.contains(QString::number(CLedProgram::MaxRegions)), qPrintable(messages.first().text));
    w.reset();
}

QTEST_MAIN(tst_CrowdedPrograms)
#include "tst_crowdedprograms.moc"
