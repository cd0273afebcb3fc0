// Projects in the main window: the first start, reopening from the settings file or the folder
// work/, New, Open, Save and Save As, and the refusals (an ID already open, an unreadable file, a
// foreign file of the same ID in work/, an ID that is no braced UUID).
#include "projectfixture.h"
#include "pictureprep.h"

#include "../support/hugepictures.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "picturereader.h"
#include "recentprojects.h"

#include "../support/stallwatch.h"

#include <sys/stat.h>

class tst_Projects : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpSuite();
        installHooks();
    }
    void init() { setUpCase(); }
    void cleanup()
    {
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
    }
    void cleanupTestCase()
    {
        tearDownSuite();
    }

    void firstStartMakesProject1();
    void startReopensTheSavedProjects();
    void startScansWorkWhenTheGroupListsNoProject_data();
    void startScansWorkWhenTheGroupListsNoProject();
    void startRefusesASecondFileOfOneId();
    void openTwiceIsRefused();
    void openRemembersTheChosenFile();
    void newTakesTheSmallestFreeNumber_data();
    void newTakesTheSmallestFreeNumber();
    void newProjectHasTheDevicesSize();
    void saveAsSuffix_data();
    void saveAsSuffix();
    void saveReportsAFailedWrite();
    void saveAsReportsAFailedWrite();
    void savingAForeignCopyAsksBeforeReplacing_data();
    void savingAForeignCopyAsksBeforeReplacing();
    void idThatIsNoBracedUuidGetsAFreshOne_data();
    void idThatIsNoBracedUuidGetsAFreshOne();
    void unreadableFileIsRefused();
    void hostileFileIsSkippedAtStartAndKeptOnSave_data();
    void hostileFileIsSkippedAtStartAndKeptOnSave();
    void recentListsProjectsAcrossARestart();
    void recentKeepsTheNewestTen();
    void recentKeepsAwkwardPaths_data();
    void recentKeepsAwkwardPaths();
    void recentEntryGoneBad_data();
    void recentEntryGoneBad();
    void openListsTheProjectsOfWorkByName();
    void openListNamesFilesThatAreNoProject_data();
    void openListNamesFilesThatAreNoProject();
    void projectFileThatIsNoFile_data();
    void projectFileThatIsNoFile();
    void hugePicturesAtStart_data();
    void hugePicturesAtStart();
};

void tst_Projects::firstStartMakesProject1()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->begin();
    QCOMPARE(gScreenList->size(), 1);
    QCOMPARE(gScreenList->at(0)->Name, QStringLiteral("Project1"));
    QCOMPARE(topTexts(w.get()), QStringList{QStringLiteral("Project1")});
    QCOMPARE(w->ui->twProgram->currentItem(), w->ui->twProgram->topLevelItem(0));
    QCOMPARE(curScreen(), gScreenList->at(0));
    QCOMPARE(gCurScreenIndex, 0);
    QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pageScreenParam);
    // The start's device search runs on from the window's timers; the trees take input once it
    // has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!w->localSearchRunning() && !w->restartingNetwork(), 10000);
    QVERIFY(w->ui->twProgram->isEnabled());
    QVERIFY(messages.isEmpty());
}

void tst_Projects::startReopensTheSavedProjects()
{
    QString idShop, idHall;
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        w->openProject(QString());
        w->addProgram();
        w->AddNewItem(LED_Type_Text);
        gScreenList->last()->Name = QString::fromUtf8("商店");
        idShop = gScreenList->last()->ID;
        w->openProject(QString());
        gScreenList->last()->Name = QStringLiteral("Hall");
        idHall = gScreenList->last()->ID;
        w->ui->actionSave->trigger();
        QVERIFY(messages.isEmpty());
    }
    runDeferredDeletes();

    // The reopen list, read by an INI reader of its own: one entry per project, then "size". (The
    // recent list has a group of its own.)
    QStringList lines = readIniWithPython(iniPath()).filter(QRegularExpression(QStringLiteral("^UnCloseProject\\|")));
    lines.sort();
    QStringList expected({QStringLiteral("UnCloseProject|") + idShop + QString::fromUtf8(".led=商店"),
                                 QStringLiteral("UnCloseProject|") + idHall + QStringLiteral(".led=Hall"),
                                 QStringLiteral("UnCloseProject|size=0")});
    expected.sort();
    QCOMPARE(lines, expected);
    // The suite started with a settings file not named after the program, as a start through a
    // link of another name does: the list is in the file start-up read, and no other was made.
    QCOMPARE(iniPath(), QStringLiteral("absent.ini"));
    QVERIFY(!QFile::exists(settingFileName(QCoreApplication::applicationFilePath())));
    for (const QString &id : {idShop, idHall}) {
        const QString file = QStringLiteral("work/") + id + QStringLiteral(".led");
        QVERIFY2(wellFormed(file), qPrintable(file));
        QCOMPARE(xpath(file, QStringLiteral("string(/Node/@ID)")), id);
    }
    QCOMPARE(xpath(QStringLiteral("work/") + idShop + QStringLiteral(".led"),
                   QStringLiteral("count(/Node/Node/Node)")),
             QStringLiteral("1"));

    std::unique_ptr<MainWindow> w(makeWindow());
    w->begin();
    QStringList names = topTexts(w.get());
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("Hall"), QString::fromUtf8("商店")}));
    QVERIFY(messages.isEmpty());
    // The current item is the first leaf under the first project.
    QTreeWidgetItem *leaf = w->ui->twProgram->topLevelItem(0);
    while (leaf->childCount())
        leaf = leaf->child(0);
    QCOMPARE(w->ui->twProgram->currentItem(), leaf);
    for (int i = 0; i < gScreenList->size(); ++i)
        QCOMPARE(w->ui->twProgram->topLevelItem(i)->text(0), gScreenList->at(i)->Name);
}

void tst_Projects::startScansWorkWhenTheGroupListsNoProject_data()
{
    QTest::addColumn<QStringList>("group");
    QTest::newRow("only size") << QStringList{QStringLiteral("size=0")};
    QTest::newRow("keys without .led") << QStringList{QStringLiteral("size=0"), QStringLiteral("a.txt=x"),
                                                      QStringLiteral("b.LED=y")};
    QTest::newRow("a key reaching outside work") << QStringList{QStringLiteral("..%2Fset%2Fx.led=x")};
    QTest::newRow("no group at all") << QStringList();
}

void tst_Projects::startScansWorkWhenTheGroupListsNoProject()
{
    QFETCH(QStringList, group);
    QStringList ids;
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        for (const QString &name : {QStringLiteral("beta"), QStringLiteral("Alpha")}) {
            w->openProject(QString());
            gScreenList->last()->Name = name;
        }
        w->ui->actionSave->trigger();
        for (CLedScreen *s : *gScreenList)
            ids << s->ID;
    }
    runDeferredDeletes();
    // A project file in set/ named in the group must not be followed there.
    QFile::copy(QStringLiteral("work/") + ids[0] + QStringLiteral(".led"), QStringLiteral("set/x.led"));
    QFile ini(iniPath());
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (!group.isEmpty())
        ini.write("[UnCloseProject]\n" + group.join(QLatin1Char('\n')).toLatin1() + "\n");
    ini.close();

    std::unique_ptr<MainWindow> w(makeWindow());
    w->begin();
    QCOMPARE(gScreenList->size(), 2);
    // Opened in file-name order without regard to case.
    QStringList files = {ids[0] + QStringLiteral(".led"), ids[1] + QStringLiteral(".led")};
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QCOMPARE(gScreenList->at(0)->ID + QStringLiteral(".led"), files[0]);
    QCOMPARE(gScreenList->at(1)->ID + QStringLiteral(".led"), files[1]);
    QVERIFY(messages.isEmpty());
}

void tst_Projects::startRefusesASecondFileOfOneId()
{
    QString id;
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        w->openProject(QString());
        id = gScreenList->last()->ID;
        w->ui->actionSave->trigger();
        saveChoices << QStringLiteral("work/copy");
        w->ui->actionSaveAs->trigger();
        QVERIFY(QFile::exists(QStringLiteral("work/copy.led")));
        QCOMPARE(xpath(QStringLiteral("work/copy.led"), QStringLiteral("string(/Node/@ID)")), id);
    }
    runDeferredDeletes();
    QVERIFY(QFile::remove(iniPath())); // no reopen list: every file of work/ is opened
    std::unique_ptr<MainWindow> w(makeWindow());
    w->begin();
    QCOMPARE(gScreenList->size(), 1);
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), 1);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, QStringLiteral("Prompt"));
    QCOMPARE(messages[0].text, QStringLiteral("ProjectExist"));
}

void tst_Projects::openTwiceIsRefused()
{
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
    loadGlobalText();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    QCOMPARE(gScreenList->last()->Name, QStringLiteral("Project1"));
    w->ui->actionSave->trigger();
    const QString file = QDir::current().absoluteFilePath(ledPath(gScreenList->last()));
    openChoices << file;
    w->ui->actionOpen->trigger();
    QCOMPARE(gScreenList->size(), 1);
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), 1);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QStringLiteral("Project is already open!"));
    gTextMap->clear();
}

void tst_Projects::openRemembersTheChosenFile()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    gScreenList->last()->Name = QStringLiteral("Shop");
    saveChoices << QStringLiteral("set/shop.led");
    w->ui->actionSaveAs->trigger();
    w->ui->actionDelete->trigger(); // the project item is current: the project goes
    runDeferredDeletes();
    QCOMPARE(gScreenList->size(), 0);

    openChoices << QStringLiteral("set/shop.led") << QString();
    w->ui->actionOpen->trigger();
    QCOMPARE(dialogCalls.last(), QStringList({QStringLiteral("ChooseFile!"), QStringLiteral("work"),
                                              QStringLiteral("LED File(*.led)")}));
    QCOMPARE(gLastDir, QFileInfo(QStringLiteral("set/shop.led")).absoluteFilePath());
    QCOMPARE(topTexts(w.get()), QStringList{QStringLiteral("Shop")});
    // Read from a file, the project stays hidden until it is selected.
    QVERIFY(!gScreenList->last()->isVisibleTo(w->ui->scrollShow));
    w->ui->actionOpen->trigger(); // cancelled
    QCOMPARE(dialogCalls.last().at(1), gLastDir);
    QCOMPARE(gScreenList->size(), 1);
}

void tst_Projects::newTakesTheSmallestFreeNumber_data()
{
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QString>("next");
    QTest::newRow("Project2 open") << QStringList{QStringLiteral("Project2")} << QStringLiteral("Project1");
    QTest::newRow("Project1 and Project3 open") << QStringList{QStringLiteral("Project1"), QStringLiteral("Project3")}
                                                << QStringLiteral("Project2");
    QTest::newRow("all taken") << QStringList{QStringLiteral("Project1"), QStringLiteral("Project2")}
                               << QStringLiteral("Project3");
    QTest::newRow("case counts") << QStringList{QStringLiteral("project1")} << QStringLiteral("Project1");
}

void tst_Projects::newTakesTheSmallestFreeNumber()
{
    QFETCH(QStringList, open);
    QFETCH(QString, next);
    std::unique_ptr<MainWindow> w(makeWindow());
    for (const QString &name : open) {
        w->openProject(QString());
        gScreenList->last()->Name = name;
    }
    w->ui->actionNew->trigger();
    QCOMPARE(gScreenList->last()->Name, next);
    QCOMPARE(w->ui->twProgram->currentItem()->text(0), next);
    QCOMPARE(curScreen(), gScreenList->last());
}

void tst_Projects::newProjectHasTheDevicesSize()
{
    CLED_device device;
    device.param.x1 = 10;
    device.param.x2 = 73;
    device.param.y1 = 0;
    device.param.y2 = 31;
    gDMCenter->p_curDevice = &device;
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    gDMCenter->p_curDevice = nullptr;
    QCOMPARE(int(gScreenList->last()->Width), 64);
    QCOMPARE(int(gScreenList->last()->Height), 32);
    w->openProject(QString());
    QCOMPARE(int(gScreenList->last()->Width), 128);
    QCOMPARE(int(gScreenList->last()->Height), 128);
}

void tst_Projects::saveAsSuffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << QStringLiteral("set/a") << QStringLiteral("set/a.led");
    QTest::newRow(".txt") << QStringLiteral("set/a.txt") << QStringLiteral("set/a.txt.led");
    QTest::newRow(".led") << QStringLiteral("set/a.led") << QStringLiteral("set/a.led");
    QTest::newRow(".LED") << QStringLiteral("set/a.LED") << QStringLiteral("set/a.LED.led");
}

void tst_Projects::saveAsSuffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    w->ui->actionSave->trigger();
    const QRegularExpression reopenGroup(QStringLiteral("^UnCloseProject\\|"));
    const QStringList reopen = readIniWithPython(iniPath()).filter(reopenGroup);
    QVERIFY(!reopen.isEmpty());
    const QString id = screen->ID;

    saveChoices << chosen;
    w->ui->actionSaveAs->trigger();
    QCOMPARE(dialogCalls.last(), QStringList({QStringLiteral("SaveFile"), QStringLiteral("set/"),
                                              QStringLiteral("(*.led)")}));
    QCOMPARE(QDir(QStringLiteral("set")).entryList(QDir::Files), QStringList{QFileInfo(written).fileName()});
    QVERIFY(wellFormed(written));
    QCOMPARE(xpath(written, QStringLiteral("string(/Node/@ID)")), id);
    // The project is unchanged and the reopen list untouched (the copy goes into Recent only).
    QCOMPARE(screen->ID, id);
    QCOMPARE(readIniWithPython(iniPath()).filter(reopenGroup), reopen);
    QVERIFY(readIniWithPython(iniPath()).contains(QStringLiteral("RecentProjects|File1=") + QFileInfo(written).absoluteFilePath()));
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), 1);
    QVERIFY(messages.isEmpty());

    // Save still writes the standard file; the copy cannot be opened beside the project.
    QFile::remove(ledPath(screen));
    w->ui->actionSave->trigger();
    QVERIFY(QFile::exists(ledPath(screen)));
    QVERIFY(questions.isEmpty());
    w->openProject(written);
    QCOMPARE(gScreenList->size(), 1);
    QCOMPARE(messages.size(), 1);

    // Cancelled: nothing is written.
    w->ui->actionSaveAs->trigger();
    QCOMPARE(QDir(QStringLiteral("set")).entryList(QDir::Files).size(), 1);
}

void tst_Projects::saveReportsAFailedWrite()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->Name = QStringLiteral("Shop");
    // A folder stands where the project file would go: it cannot be replaced.
    QVERIFY(QDir().mkpath(ledPath(screen) + QStringLiteral("/inside")));
    w->ui->actionSave->trigger();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].text.startsWith(ProjectFailedSave));
    QVERIFY(messages[0].text.contains(QStringLiteral("Shop")));
    QVERIFY(QFileInfo(ledPath(screen)).isDir());
    QCOMPARE(QDir(QStringLiteral("work")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_Projects::saveAsReportsAFailedWrite()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    saveChoices << QStringLiteral("no/such/folder/a.led");
    w->ui->actionSaveAs->trigger();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].text.startsWith(ProjectFailedSave));
    QVERIFY(!QFile::exists(QStringLiteral("no/such/folder/a.led")));
}

void tst_Projects::savingAForeignCopyAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    for (const char *place : {"Save", "closing the window", "deleting the project item"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, replace").arg(QLatin1String(place)))) << QString::fromLatin1(place) << 0 << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, keep the file in work").arg(QLatin1String(place))))
            << QString::fromLatin1(place) << 1 << false;
    }
}

void tst_Projects::savingAForeignCopyAsksBeforeReplacing()
{
    QFETCH(QString, place);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->Name = QStringLiteral("Copy");
    saveChoices << QStringLiteral("set/copy.led");
    w->ui->actionSaveAs->trigger();
    screen->Name = QStringLiteral("Original");
    w->ui->actionSave->trigger();
    QVERIFY(questions.isEmpty());
    const QString standard = ledPath(screen);
    const QByteArray original = readAll(standard);
    QVERIFY(original.contains("Original"));
    w->ui->actionDelete->trigger();
    runDeferredDeletes();

    // The copy, opened from set/, would be saved over the original's file.
    w->openProject(QStringLiteral("set/copy.led"));
    QCOMPARE(gScreenList->size(), 1);
    if (place == QLatin1String("Save")) {
        answers << answer;
        w->ui->actionSave->trigger();
    } else if (place == QLatin1String("closing the window")) {
        answers << answer;
        QCOMPARE(w->close(), replaced);
    } else {
        // A change not saved yet: deleting the item asks to save it first (Save), then whether
        // the other file goes.
        w->addProgram();
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
        answers << 0 << answer;
        w->ui->actionDelete->trigger();
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), replaced ? 0 : 1);
        questions.removeFirst();
    }
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].text.startsWith(QStringLiteral("ProjectFileReplace!")));
    QVERIFY(questions[0].text.contains(QStringLiteral("Copy")));
    QCOMPARE(readAll(standard).contains("Copy"), replaced);
    // Keeping the other file is the operator's answer: no box says the save failed, the status bar
    // says what was left unsaved, and the project stays open.
    QVERIFY2(messages.isEmpty(), qPrintable(messages.isEmpty() ? QString() : messages.first().text));
    const QString status = w->statusBar()->currentMessage();
    QCOMPARE(status.startsWith(QStringLiteral("Not saved: Copy.")), !replaced);
    if (!replaced)
        QCOMPARE(gScreenList->size(), 1);

    // Once replaced, the file is the project's own: no second question.
    if (replaced && place == QLatin1String("Save")) {
        w->ui->actionSave->trigger();
        QCOMPARE(questions.size(), 1);
    }
}

void tst_Projects::idThatIsNoBracedUuidGetsAFreshOne_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("climbs out of work") << QStringLiteral("../set/evil");
    QTest::newRow("plain word") << QStringLiteral("abc");
    QTest::newRow("braces without a UUID") << QStringLiteral("{not-a-uuid-but-thirty-eight-character}");
    QTest::newRow("UUID without braces") << QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    QTest::newRow("empty") << QString();
}

void tst_Projects::idThatIsNoBracedUuidGetsAFreshOne()
{
    QFETCH(QString, id);
    QFile f(QStringLiteral("set/in.led"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<Node Level=\"0\" Type=\"0\" ID=\"%1\">"
                           "<Attribute Name=\"Name\">Imported</Attribute>"
                           "<Attribute Name=\"Width\">64</Attribute><Attribute Name=\"Height\">32</Attribute>"
                           "</Node>")
                .arg(id)
                .toUtf8());
    f.close();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QStringLiteral("set/in.led"));
    QCOMPARE(gScreenList->size(), 1);
    CLedScreen *screen = gScreenList->last();
    QCOMPARE(screen->Name, QStringLiteral("Imported"));
    QVERIFY(screen->ID != id);
    QCOMPARE(screen->ID.size(), 38);
    QVERIFY(!QUuid(screen->ID).isNull());
    w->ui->actionSave->trigger();
    QVERIFY(messages.isEmpty());
    QCOMPARE(QDir(QStringLiteral("work")).entryList(QDir::Files), QStringList{screen->ID + QStringLiteral(".led")});
    QCOMPARE(QDir(QStringLiteral("set")).entryList(QDir::Files), QStringList{QStringLiteral("in.led")});
}

void tst_Projects::unreadableFileIsRefused()
{
    QFile f(QStringLiteral("set/broken.led"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<Node ID=\"{0f8fad5b-d9cb-469f-a165-70867728950e}\"><Attribute");
    f.close();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QStringLiteral("set/broken.led"));
    w->openProject(QStringLiteral("set/missing.led")); // no file: silently nothing
    QCOMPARE(gScreenList->size(), 0);
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), 0);
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].text.startsWith(QStringLiteral("ProjectFailedOpen!")));
}

// A crafted project file in the reopen list: the start skips it with the message and opens the
// rest, opening it by hand is refused the same way, and saving leaves the file as it was.
void tst_Projects::hostileFileIsSkippedAtStartAndKeptOnSave_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray root = "<Node ID=\"{11111111-2222-3333-4444-555555555555}\" Level=\"0\" Type=\"0\">";
    QTest::newRow("25,000 nested elements")
        << root + QByteArray("<X>").repeated(25000) + QByteArray("</X>").repeated(25000) + "</Node>";
    QTest::newRow("80 KB entity referenced 13,500 times")
        << "<!DOCTYPE Node [<!ENTITY big \"" + QByteArray(80000, 'x') + "\">]>" + root
               + "<Attribute Name=\"Name\">" + QByteArray("&big;").repeated(13500) + "</Attribute></Node>";
}

void tst_Projects::hostileFileIsSkippedAtStartAndKeptOnSave()
{
    QFETCH(QByteArray, content);
    QString goodId;
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        w->openProject(QString());
        gScreenList->last()->Name = QStringLiteral("Good");
        goodId = gScreenList->last()->ID;
        w->ui->actionSave->trigger();
    }
    runDeferredDeletes();
    const QString hostileName = QStringLiteral("{11111111-2222-3333-4444-555555555555}.led");
    const QString hostile = QStringLiteral("work/") + hostileName;
    {
        QFile f(hostile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }
    {
        CIniSettings s(iniPath());
        s.beginGroup(QStringLiteral("UnCloseProject"));
        s.setValue(hostileName, QStringLiteral("Evil"));
        s.endGroup();
        s.sync();
    }
    messages.clear();

    std::unique_ptr<MainWindow> w(makeWindow());
    w->begin();
    QCOMPARE(topTexts(w.get()), QStringList{QStringLiteral("Good")});
    QCOMPARE(gScreenList->size(), 1);
    QCOMPARE(gScreenList->first()->ID, goodId);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].text.startsWith(QStringLiteral("ProjectFailedOpen!")), qPrintable(messages[0].text));
    QVERIFY(messages[0].text.contains(hostileName));

    w->openProject(hostile);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(gScreenList->size(), 1);

    w->ui->actionSave->trigger();
    QCOMPARE(readAll(hostile), content);
    const QStringList reopen = readIniWithPython(iniPath());
    QVERIFY2(!reopen.join(QLatin1Char('\n')).contains(QStringLiteral("11111111")), qPrintable(reopen.join(' ')));
    QVERIFY(reopen.contains(QStringLiteral("UnCloseProject|") + goodId + QStringLiteral(".led=Good")));
}

namespace {

// The Recent menu as the operator sees it: text, enabled, tip.
struct RecentEntry
{
    QString text;
    bool enabled;
    QString tip;
};

QList<RecentEntry> recentEntries(MainWindow *w)
{
    QMenu *menu = w->ui->actionReopen->menu();
    if (!menu)
        return {};
    emit menu->aboutToShow();
    QList<RecentEntry> entries;
    for (QAction *a : menu->actions())
        entries << RecentEntry{a->text(), a->isEnabled(), a->toolTip()};
    return entries;
}

// A project file as Save writes it, named name, its time set to minutesAgo before now.
QString writeProject(MainWindow *w, const QString &name, int minutesAgo)
{
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->Name = name;
    QString path;
    if (!screen->saveProject(path))
        return QString();
    const QString file = QStringLiteral("work/") + screen->ID + QStringLiteral(".led");
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)
        || !f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime))
        return QString();
    return QFileInfo(file).absoluteFilePath();
}

// Takes every project out of the window, as Delete on each project item does.
// Closes every project by its Delete, letting go of what was not saved.
void closeAllProjects(MainWindow *w, QList<int> &answers)
{
    while (!gScreenList->isEmpty()) {
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
        answers = {1};
        w->ui->actionDelete->trigger();
        answers.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// Saved and opened projects come back in Recent after a restart by their names, newest first, the
// folder as the tip; one whose file is gone is greyed; choosing one opens it.
void tst_Projects::recentListsProjectsAcrossARestart()
{
    QString elsewhere;
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        // Before anything was opened or saved, the menu says so.
        const QList<RecentEntry> none = recentEntries(w.get());
        QCOMPARE(none.size(), 1);
        QVERIFY(!none[0].enabled);
        QVERIFY(!none[0].text.isEmpty());

        w->openProject(QString());
        gScreenList->last()->Name = QStringLiteral("Shop & Bar");
        w->openProject(QString());
        gScreenList->last()->Name = QString::fromUtf8("大厅");
        // The project being edited heads the list after Save.
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(1));
        w->ui->actionSave->trigger();
        // A copy elsewhere, saved under another name, then taken out of the window and opened again.
        QDir().mkpath(QStringLiteral("elsewhere"));
        elsewhere = QFileInfo(QStringLiteral("elsewhere/gate.led")).absoluteFilePath();
        gScreenList->last()->Name = QStringLiteral("Gate");
        saveChoices << elsewhere;
        w->ui->actionSaveAs->trigger();
        QVERIFY(messages.isEmpty());
    }
    runDeferredDeletes();

    std::unique_ptr<MainWindow> w(makeWindow());
    QList<RecentEntry> entries = recentEntries(w.get());
    QStringList texts;
    for (const RecentEntry &e : entries)
        texts << e.text;
    QCOMPARE(texts, QStringList({QStringLiteral("Gate"), QString::fromUtf8("大厅"), QStringLiteral("Shop && Bar")}));
    QCOMPARE(entries[0].tip, QDir::toNativeSeparators(QFileInfo(elsewhere).absolutePath()));
    QCOMPARE(entries[1].tip, QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("work"))));
    for (const RecentEntry &e : entries)
        QVERIFY2(e.enabled, qPrintable(e.text));

    // The copy is gone: still listed, greyed.
    QVERIFY(QFile::remove(elsewhere));
    entries = recentEntries(w.get());
    QCOMPARE(entries.size(), 3);
    QVERIFY(!entries[0].enabled);
    QVERIFY(entries[1].enabled);

    // Choosing an entry opens that project and puts it on top.
    QMenu *menu = w->ui->actionReopen->menu();
    menu->actions().at(2)->trigger();
    QCOMPARE(topTexts(w.get()), QStringList{QStringLiteral("Shop & Bar")});
    texts.clear();
    for (const RecentEntry &e : recentEntries(w.get()))
        texts << e.text;
    QCOMPARE(texts, QStringList({QStringLiteral("Shop && Bar"), QStringLiteral("Gate"), QString::fromUtf8("大厅")}));
    // The settings file holds the list, as another INI reader sees it.
    const QStringList lines = readIniWithPython(iniPath()).filter(QRegularExpression(QStringLiteral("^RecentProjects\\|Name")));
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.contains(QStringLiteral("RecentProjects|Name1=Shop & Bar")), qPrintable(lines.join(QLatin1Char('\n'))));
}

void tst_Projects::recentKeepsTheNewestTen()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    QStringList files;
    for (int i = 1; i <= 12; ++i) {
        files << writeProject(w.get(), QStringLiteral("P%1").arg(i), 0);
        QVERIFY(!files.last().isEmpty());
    }
    closeAllProjects(w.get(), answers);
    for (const QString &file : files) {
        openChoices << file;
        w->ui->actionOpen->trigger();
    }
    // The same file opened again moves up instead of being listed twice.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(2));
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
    openChoices << files[2];
    w->ui->actionOpen->trigger();
    QStringList texts;
    for (const RecentEntry &e : recentEntries(w.get()))
        texts << e.text;
    QCOMPARE(texts, QStringList({QStringLiteral("P3"), QStringLiteral("P12"), QStringLiteral("P11"), QStringLiteral("P10"),
                                 QStringLiteral("P9"), QStringLiteral("P8"), QStringLiteral("P7"), QStringLiteral("P6"),
                                 QStringLiteral("P5"), QStringLiteral("P4")}));
    closeAllProjects(w.get(), answers);
}

// A project saved anywhere under any folder name comes back from Recent after a restart: the
// entry names the very file (the settings file is GB2312, which holds few of these characters)
// and opens it; the same file under another spelling is one entry.
void tst_Projects::recentKeepsAwkwardPaths_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << "my signs/hall one" << "Hall  one ";
    QTest::newRow("Chinese") << QString::fromUtf8("项目/大厅") << QString::fromUtf8("大厅");
    QTest::newRow("accents and umlauts") << QString::fromUtf8("Straße/Café Müller") << QString::fromUtf8("Café");
    QTest::newRow("emoji") << QString::fromUtf8("signs \xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x8D\x95 menu");
    QTest::newRow("comma and semicolon") << "a,b;c" << "one, two; three";
    QTest::newRow("comment and equals signs") << "#1=x" << "#1 = best";
    QTest::newRow("quotes and backslash") << "say \"hi\"\\there" << "\"Q\" \\ 'A'";
    QTest::newRow("percent and brackets") << "100%/[old]" << "50% [off]";
}

void tst_Projects::recentKeepsAwkwardPaths()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir::current().absoluteFilePath(folder + QStringLiteral("/board.led"));
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        w->openProject(QString());
        gScreenList->last()->Name = name;
        saveChoices << file;
        w->ui->actionSaveAs->trigger();
        QVERIFY(messages.isEmpty());
        QVERIFY(QFileInfo(file).isFile());
        closeAllProjects(w.get(), answers);
        // Opened again through a spelling with "." and "..": still one entry.
        openChoices << QDir::current().absoluteFilePath(folder + QStringLiteral("/../") + QFileInfo(folder).fileName()
                                                        + QStringLiteral("/./board.led"));
        w->ui->actionOpen->trigger();
        QCOMPARE(gScreenList->size(), 1);
        closeAllProjects(w.get(), answers);
    }
    runDeferredDeletes();

    std::unique_ptr<MainWindow> w(makeWindow());
    const QList<RecentEntry> entries = recentEntries(w.get());
    QCOMPARE(entries.size(), 1);
    QString shown = name;
    QCOMPARE(entries[0].text, shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
    QVERIFY(entries[0].enabled);
    QCOMPARE(entries[0].tip, QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
    const QList<RecentProject> listed = readRecentProjects(iniPath());
    QCOMPARE(listed.size(), 1);
    QCOMPARE(QFileInfo(listed[0].path).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    QCOMPARE(listed[0].name, name);
    // Chosen, it opens that project.
    w->ui->actionReopen->menu()->actions().at(0)->trigger();
    QVERIFY(messages.isEmpty());
    QCOMPARE(topTexts(w.get()), QStringList{name});
    closeAllProjects(w.get(), answers);
}

// A project listed in Recent whose file then went bad: on a stick taken out, renamed, replaced by
// a folder, a pipe or a dangling link (greyed, and the menu still opens), or spoilt (chosen, it is
// refused with a message, opens nothing and leaves the list as it was, still there for when the
// file is mended). The list never names one file twice: a project last opened through a link is
// listed by the file itself, which still opens when the link is gone.
void tst_Projects::recentEntryGoneBad_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("stick taken out") << "stick" << false;
    QTest::newRow("renamed") << "renamed" << false;
    QTest::newRow("a folder in its place") << "folder" << false;
    QTest::newRow("a pipe in its place") << "pipe" << false;
    QTest::newRow("a dangling link in its place") << "dangling" << false;
    QTest::newRow("only the link it was opened through gone") << "nothing" << true;
    QTest::newRow("spoilt: not XML") << "garbage" << true;
    QTest::newRow("spoilt: cut short") << "truncated" << true;
    QTest::newRow("spoilt: emptied") << "empty" << true;
}

void tst_Projects::recentEntryGoneBad()
{
    QFETCH(QString, change);
    QFETCH(bool, enabled);
    QVERIFY(QDir().mkpath(QStringLiteral("stick/signs")));
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("stick/signs/board.led"));
    const QString other = QDir::current().absoluteFilePath(QStringLiteral("hall.led"));
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        for (const QString &path : {other, file}) {
            w->openProject(QString());
            gScreenList->last()->Name = QFileInfo(path).completeBaseName();
            saveChoices << path;
            w->ui->actionSaveAs->trigger();
        }
        closeAllProjects(w.get(), answers);
        // The board opened through a link to it: still the one entry, on top.
        QVERIFY(QFile::link(file, QStringLiteral("link.led")));
        openChoices << QDir::current().absoluteFilePath(QStringLiteral("link.led"));
        w->ui->actionOpen->trigger();
        QCOMPARE(gScreenList->size(), 1);
        closeAllProjects(w.get(), answers);
        QVERIFY(QFile::remove(QStringLiteral("link.led")));
        QVERIFY(messages.isEmpty());
    }
    runDeferredDeletes();
    const QByteArray bytes = readAll(file);
    QVERIFY(bytes.size() > 100);
    if (change == QLatin1String("stick")) {
        QVERIFY(QDir(QStringLiteral("stick")).removeRecursively());
    } else if (change == QLatin1String("renamed")) {
        QVERIFY(QFile::rename(file, file + QStringLiteral(".old")));
    } else if (change == QLatin1String("folder")) {
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
    } else if (change == QLatin1String("pipe")) {
        QVERIFY(QFile::remove(file));
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (change == QLatin1String("dangling")) {
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::link(QDir::current().absoluteFilePath(QStringLiteral("gone.led")), file));
    } else if (change != QLatin1String("nothing")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (change == QLatin1String("garbage"))
            f.write("\x89PNG\r\n\x1a\n not a project at all");
        else if (change == QLatin1String("truncated"))
            f.write(bytes.left(bytes.size() / 2));
    }

    std::unique_ptr<MainWindow> w(makeWindow());
    QList<RecentEntry> entries = recentEntries(w.get());
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].text, QStringLiteral("board"));
    QCOMPARE(entries[0].enabled, enabled);
    QCOMPARE(entries[1].text, QStringLiteral("hall"));
    QVERIFY(entries[1].enabled);
    if (change == QLatin1String("nothing")) {
        // The file itself is listed: it opens.
        w->ui->actionReopen->menu()->actions().at(0)->trigger();
        QVERIFY(messages.isEmpty());
        QCOMPARE(topTexts(w.get()), QStringList{QStringLiteral("board")});
        closeAllProjects(w.get(), answers);
    } else if (enabled) {
        w->ui->actionReopen->menu()->actions().at(0)->trigger();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(gScreenList->size(), 0);
        QVERIFY(QFileInfo(file).isFile());
    }
    // The list as it was, and the other project still opens from it.
    entries = recentEntries(w.get());
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].text, QStringLiteral("board"));
    w->ui->actionReopen->menu()->actions().at(1)->trigger();
    QCOMPARE(topTexts(w.get()), QStringList{QStringLiteral("hall")});
    closeAllProjects(w.get(), answers);
}

// File > Open lists the projects of work/ by name, newest first, and opens the one chosen.
void tst_Projects::openListsTheProjectsOfWorkByName()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    QString hall;
    QVERIFY(!writeProject(w.get(), QString::fromUtf8("商店"), 30).isEmpty());
    QVERIFY(!(hall = writeProject(w.get(), QStringLiteral("Hall"), 5)).isEmpty());
    QVERIFY(!writeProject(w.get(), QStringLiteral("Gate"), 60).isEmpty());
    closeAllProjects(w.get(), answers);
    openListChoice = QStringLiteral("Hall");
    w->ui->actionOpen->trigger();
    QCOMPARE(openLists.size(), 1);
    QCOMPARE(openLists[0], QStringList({QStringLiteral("Hall"), QString::fromUtf8("商店"), QStringLiteral("Gate")}));
    QCOMPARE(topTexts(w.get()), QStringList{QStringLiteral("Hall")});
    QCOMPARE(gScreenList->last()->property(ScreenFileProperty).toString(), hall);
    // No file dialog was needed.
    QVERIFY(dialogCalls.isEmpty());

    // The dialog as shown: the time column in the language's words, the file as the name's tip.
    CDlgOpenProject dialog(QDir::current().absoluteFilePath(QStringLiteral("work")));
    QTreeWidgetItem *first = dialog.projectList()->topLevelItem(0);
    QCOMPARE(first->text(CDlgOpenProject::NameColumn), QStringLiteral("Hall"));
    QCOMPARE(first->toolTip(CDlgOpenProject::NameColumn), QDir::toNativeSeparators(hall));
    QCOMPARE(first->text(CDlgOpenProject::TimeColumn), uiDateTimeText(QFileInfo(hall).lastModified()));
    QVERIFY(dialog.openButton()->isEnabled());
    // An empty folder says what goes there, and Open has nothing to open.
    CDlgOpenProject empty(QDir::current().absoluteFilePath(QStringLiteral("set")));
    QCOMPARE(empty.projectList()->topLevelItemCount(), 0);
    QVERIFY(!empty.openButton()->isEnabled());
    auto *hint = empty.projectList()->viewport()->findChild<QLabel *>(QStringLiteral("emptyHint"));
    QVERIFY(hint && !hint->text().isEmpty());

    closeAllProjects(w.get(), answers);
}

void tst_Projects::openListNamesFilesThatAreNoProject_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown");
    QTest::newRow("project") << QByteArray("<Node Level=\"0\" Type=\"0\" ID=\"x\"><Attribute Name=\"Name\">Lobby</Attribute></Node>")
                             << QStringLiteral("Lobby");
    QTest::newRow("name after other keys")
        << QByteArray("<Node Level=\"0\" Type=\"0\"><Attribute Name=\"Width\">64</Attribute><Attribute Name=\"Name\"> Lobby </Attribute></Node>")
        << QStringLiteral("Lobby");
    QTest::newRow("not xml") << QByteArray("no project") << QStringLiteral("x.led");
    QTest::newRow("document type")
        << QByteArray("<!DOCTYPE Node [<!ENTITY a \"Lobby\">]><Node Level=\"0\"><Attribute Name=\"Name\">&a;</Attribute></Node>")
        << QStringLiteral("x.led");
    QTest::newRow("no screen node") << QByteArray("<Node Level=\"1\"><Attribute Name=\"Name\">Lobby</Attribute></Node>")
                                    << QStringLiteral("x.led");
    QTest::newRow("element in the name")
        << QByteArray("<Node Level=\"0\"><Attribute Name=\"Name\">Lo<b>b</b>by</Attribute></Node>") << QStringLiteral("x.led");
    QTest::newRow("name too long") << (QByteArray("<Node Level=\"0\"><Attribute Name=\"Name\">") + QByteArray(5000, 'a')
                                       + QByteArray("</Attribute></Node>"))
                                   << QStringLiteral("x.led");
}

void tst_Projects::openListNamesFilesThatAreNoProject()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    QFile f(QStringLiteral("work/x.led"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    CDlgOpenProject dialog(QDir::current().absoluteFilePath(QStringLiteral("work")));
    QCOMPARE(dialog.projectList()->topLevelItemCount(), 1);
    QTreeWidgetItem *item = dialog.projectList()->topLevelItem(0);
    QCOMPARE(item->text(CDlgOpenProject::NameColumn), shown);
    // A file shown by its file name is set apart.
    QCOMPARE(item->font(CDlgOpenProject::NameColumn).italic(), shown == QLatin1String("x.led"));
}

void tst_Projects::projectFileThatIsNoFile_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("kind");
    for (const char *road : {"open list", "opened by hand", "recent", "start", "command line"}) {
        for (const char *kind : {"pipe", "link to a pipe", "link to a device"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(road), QLatin1String(kind)))) << road << kind;
    }
}

// work/stalled.led is a pipe nobody writes, or a link to one or to an endless device, reached by
// every road a project file is opened on. It is never read: it opens no project, says nothing (as a
// file that is gone), the Open list shows a link by its file name as no project, Recent greys it,
// and nothing waits.
void tst_Projects::projectFileThatIsNoFile()
{
    QFETCH(QString, road);
    QFETCH(QString, kind);
    const QString pipe = QDir::current().absoluteFilePath(kind == QLatin1String("pipe") ? "work/stalled.led" : "stalled");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("work/stalled.led"));
    if (kind != QLatin1String("pipe"))
        QVERIFY(QFile::link(kind == QLatin1String("link to a pipe") ? pipe : QStringLiteral("/dev/zero"), file));
    if (road == QLatin1String("start")) {
        QFile ini(iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[UnCloseProject]\nstalled.led=1\n");
    }
    if (road == QLatin1String("recent"))
        addRecentProjects(iniPath(), {RecentProject{file, QStringLiteral("Stalled")}});
    std::unique_ptr<MainWindow> w(makeWindow());
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {pipe});
    int listed = -1;
    bool italic = false;
    QList<RecentEntry> recent;
    CLedScreen *read = nullptr;
    if (road == QLatin1String("open list")) {
        CDlgOpenProject dialog(QDir::current().absoluteFilePath(QStringLiteral("work")));
        listed = dialog.projectList()->topLevelItemCount();
        if (listed > 0) {
            QTreeWidgetItem *item = dialog.projectList()->topLevelItem(0);
            italic = item->text(CDlgOpenProject::NameColumn) == QLatin1String("stalled.led")
                     && item->font(CDlgOpenProject::NameColumn).italic();
        }
    } else if (road == QLatin1String("opened by hand")) {
        w->openProject(file);
    } else if (road == QLatin1String("recent")) {
        recent = recentEntries(w.get());
        w->ui->actionReopen->menu()->actions().at(0)->trigger();
    } else if (road == QLatin1String("start")) {
        w->begin();
    } else {
        read = readProjectFile(file, nullptr, 64, 32);
    }
    QVERIFY2(watch.finished(), watch.verdict().constData());
    QVERIFY(messages.isEmpty());
    QVERIFY(!read);
    if (road == QLatin1String("start")) {
        // Nothing to reopen: the start makes a new project instead.
        QCOMPARE(gScreenList->size(), 1);
        QVERIFY(gScreenList->at(0)->property(ScreenFileProperty).toString().isEmpty());
        closeAllProjects(w.get(), answers);
    }
    QCOMPARE(gScreenList->size(), 0);
    if (road == QLatin1String("open list")) {
        // A pipe is no file the list offers; a link is offered by its name, as no project.
        QCOMPARE(listed, kind == QLatin1String("pipe") ? 0 : 1);
        QCOMPARE(italic, kind != QLatin1String("pipe"));
    }
    if (road == QLatin1String("recent")) {
        QCOMPARE(recent.size(), 1);
        QCOMPARE(recent[0].text, QStringLiteral("Stalled"));
        QVERIFY(!recent[0].enabled);
    }
}

void tst_Projects::hugePicturesAtStart_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("pictures far above the bound") << true;
    QTest::newRow("a slow picture within it") << false;
}

// A project in the reopen list whose background and picture region name pictures small on disk
// but huge in pixels: the start opens it, names the refused files in one message, and the peak
// memory of the process stays small. One within the bound that takes long is read off the
// window's thread: the start is over before it shows.
void tst_Projects::hugePicturesAtStart()
{
    QFETCH(bool, refused);
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    QStringList files;
    if (refused) {
        files << QStringLiteral("media/bg30000.png") << QStringLiteral("media/p16384.png")
              << QStringLiteral("media/wide.gif") << QStringLiteral("media/huge.jpg");
        QVERIFY(hugepictures::writeHugePng(files[0], 30000, 30000));
        QVERIFY(hugepictures::writeHugePng(files[1], 16384, 16384));
        QVERIFY(hugepictures::writeHugeGif(files[2], 65535, 65535));
        QVERIFY(hugepictures::writeHugeJpeg(files[3], 30000, 30000));
    } else {
        files << QStringLiteral("media/bg2600.png");
        QVERIFY(hugepictures::writeHugePng(files[0], 2600, 2600));
    }
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        w->openProject(QString());
        w->addProgram();
        w->AddNewItem(LED_Type_Graphic);
        gScreenList->last()->Name = QStringLiteral("Pictures");
        CLedProgram *program = gScreenList->last()->programs->last();
        program->bgModel = 1;
        program->bg_graphicName = files.first();
        auto *region = dynamic_cast<CLedGraphic *>(program->regions->last());
        QVERIFY(region);
        for (const QString &p : files.mid(1))
            region->graphicWidget()->graphicList->append(new CLedGraphicInfo(p));
        w->ui->actionSave->trigger();
    }
    runDeferredDeletes();
    waitForPictureReads();
    QCoreApplication::processEvents();
    messages.clear();
    takeRefusedPictures();
    clearPictureCache();
    // Whether the first window's making of the background ended before it closed is a matter of
    // timing: the start below makes it from nothing either way.
    CPicturePrep::instance()->forget();

    QVERIFY(hugepictures::resetPeakMemory());
    const qint64 before = hugepictures::peakMemoryKb();
    const int decodes = pictureDecodeCount();
    const int onWorkers = pictureWorkerDecodeCount();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->begin();
    QCOMPARE(topTexts(w.get()), QStringList{QStringLiteral("Pictures")});
    CLedProgram *program = gScreenList->first()->programs->last();
    QCOMPARE(program->bg_graphicName, files.first());
    if (refused) {
        QVERIFY(!program->bgPixmap);
        QTRY_COMPARE(messages.size(), 1);
        // Refused from the headers: nothing was decoded.
        QCOMPARE(pictureDecodeCount() - decodes, 0);
        QVERIFY2(messages[0].text.startsWith(QStringLiteral("PictureTooLarge!")), qPrintable(messages[0].text));
        for (const QString &p : files)
            QVERIFY2(messages[0].text.contains(p), qPrintable(messages[0].text));
    } else {
        // Read on worker threads only, never on the window's own: once to show it, which it does
        // when it is ready, and once to make its file for down/ ahead of an export.
        QTRY_VERIFY(program->bgPixmap);
        QCOMPARE(program->bgPixmap->size(), program->size());
        QTRY_COMPARE(pictureDecodeCount() - decodes, 2);
        QTRY_COMPARE(CPicturePrep::instance()->pending(), 0);
        QCOMPARE(pictureWorkerDecodeCount() - onWorkers, 2);
        QVERIFY(messages.isEmpty());
    }
    const qint64 grown = hugepictures::peakMemoryKb() - before;
    qInfo("peak grew by %lld kB", grown);
    QVERIFY2(grown < 200 * 1024, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
    waitForPictureReads();
}

QTEST_MAIN(tst_Projects)
#include "tst_projects.moc"
