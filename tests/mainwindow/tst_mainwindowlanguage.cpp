// The Language menu, the language switch and the main window's texts: which texts a new language file
// changes, which keep their previous value when the file lacks them, which fall back to their key; a
// combo keeps its effect across a switch; the shipped files cover what the window reads, and the
// window is photographed in English and in Chinese (KARVELLO_ARTIFACTS).
#include <QtTest>
#include <QtWidgets>

#include <memory>

#include "appglobals.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cledlinkdevice.h"
#include "cledscreen.h"
#include "cvlc_sdlplayer.h"
#include "language.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"

namespace {

// The fuller test language: it supplies every text that switchKeepsOrFallsBack expects to change
// on the first switch. Its AnimateIn list jumps from 1 to 37, so row 2 carries Value 37 and a row
// number cannot pass for an effect number. TableTask names two columns only, which is why the
// header checks compare just the first two.
const char kAlpha[] = R"(<Language Name="Alpha" Index="1">
    <Global>
        <File>Datei</File>
        <Set>Einstellungen</Set>
        <Program>Programm</Program>
        <RTFresh>Echtzeit</RTFresh>
        <Height>Hoehe</Height>
        <Sec01>0,1 s</Sec01>
        <EditRes>Quellen</EditRes>
        <Local>Lokal</Local>
        <AllDevices>Alle Geraete</AllDevices>
        <Search>Suchen</Search>
    </Global>
    <Prompt>
        <PleaseCreateProject>Erst ein Projekt!</PleaseCreateProject>
        <ExitWithoutSaving>Trotzdem beenden?</ExitWithoutSaving>
    </Prompt>
    <Set>
        <AnimateIn>
            <Item Value="0">Zufall</Item>
            <Item Value="1">Sofort</Item>
            <Item Value="37">Faecher 37</Item>
        </AnimateIn>
        <AnimateOut>
            <Item Value="0">Zufall</Item>
            <Item Value="-1">Stehen lassen</Item>
        </AnimateOut>
        <TableTask>
            <Item>Inhalt</Item>
            <Item>Ziel</Item>
        </TableTask>
    </Set>
    <MainWindow>
        <cbPeriod text="Zeitraeume"/>
        <gbArea title="Bereich"/>
        <actionSetPower text="Zeitplan"/>
    </MainWindow>
</Language>
)";

// Lacks the window element, the messages, most global keys and most lists.
const char kBeta[] = R"(<Language Name="Beta" Index="2">
    <Global>
        <File>Fichier</File>
    </Global>
    <Set>
        <AnimateIn>
            <Item Value="0">Hasard</Item>
            <Item Value="37">Eventail 37</Item>
            <Item Value="1">Aussitot</Item>
        </AnimateIn>
    </Set>
</Language>
)";

// Paths are relative and so land in the temporary working directory. An existing file is cut to
// zero length and replaced, which lets a test spoil a file it wrote earlier. The QFile closes when
// the function returns, so the bytes are on disk before a window reads them. A failed open marks
// the test failed but leaves only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Searches by the action's data, which is the file's base name, and not by the caption; the
// comparison minds case. The first match in menu order wins, so entries with equal data have to be
// reached by position instead, as sameNameTwiceAndShortenedBaseName does. Returns null when
// nothing matches, and the callers use the result unchecked, so the file must exist before the
// window is built.
QAction *languageAction(MainWindow &w, const QString &name)
{
    for (QAction *a : w.ui->menu_L->actions()) {
        if (a->data().toString() == name)
            return a;
    }
    return nullptr;
}

// A column without a header item yields a null string rather than being skipped, so an index in
// the list is the column number.
QStringList headerTexts(QTableWidget *t)
{
    QStringList texts;
    for (int c = 0; c < t->columnCount(); ++c)
        texts << (t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text() : QString());
    return texts;
}

} // namespace

// The tests share process-wide state: the working directory, gSetting, gLanguageDoc, the message
// texts and gDMCenter. init() brings the language-related part of it back to a known start before
// each test and each data row, so a test writes the language files it needs first and builds its
// MainWindow afterwards, because the menu is filled at construction.
class tst_MainWindowLanguage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void menuListsTheLanguageFolder();
    void emptyOrMissingFolderGivesNoEntries();
    void switchKeepsOrFallsBack();
    void comboKeepsItsEffectAcrossASwitch();
    void choosingTheCurrentLanguageDoesNothing();
    void sameNameTwiceAndShortenedBaseName();
    void shippedFilesCoverTheWindow_data();
    void shippedFilesCoverTheWindow();
    void switchRewordsStatusAndLinkTable_data();
    void switchRewordsStatusAndLinkTable();
    void screenshots_data();
    void screenshots();
    void captionsFitAtTheDefaultSize_data();
    void captionsFitAtTheDefaultSize();
    void tableHeadersShowTheirWords_data();
    void tableHeadersShowTheirWords();

private:
    // Working directory for the whole run. The relative "language/..." paths resolve inside it,
    // and it is removed together with the test object.
    QTemporaryDir m_dir;
};

// Runs once, before the first init(). The change of directory comes first so that relative paths
// used by the later steps refer to the temporary directory and not to the place the test was
// started from.
void tst_MainWindowLanguage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    initGlobals();
    createDirs();
    initSetting(QStringLiteral("absent.ini"));
    // Without a settings file the language would be the locale's; these suites speak Chinese.
    gSetting.Language = QStringLiteral("chinese");
    // Sound goes to ALSA's null device, so the run needs no sound card. The options are set here,
    // ahead of any window.
    CVLC_SDLPlayer::setVlcOptions({"--aout=alsa", "--alsa-audio-device=null"});
    // One instance serves all tests until cleanupTestCase() deletes it; between tests init()
    // resets only its bLinkSvr.
    gDMCenter = new CDMCenter;
    // A window that lives past its start timer searches the local network; on a machine without
    // an IPv4 address besides 127.0.0.1 it tells the operator so, which must not wait for a click.
    gPromptInformation = [](QWidget *, const QString &, const QString &) {};
}

// Runs before every test function and every data row. It leaves an existing but empty language
// folder, an empty language document, the built-in message texts and local mode, so no test
// depends on what an earlier one switched to.
void tst_MainWindowLanguage::init()
{
    QDir(QStringLiteral("language")).removeRecursively();
    QDir().mkpath(QStringLiteral("language"));
    gSetting.Language = QStringLiteral("chinese");
    delete gLanguageDoc;
    // The words are reloaded after the document is replaced; in the opposite order they would
    // still come from the previous test's language.
    gLanguageDoc = new CFreeNode(QStringLiteral("Language"));
    loadGlobalText();
    // A language file that lacks a message leaves the old one in place, so loading an empty
    // document is not enough. Without this reset a message such as "Erst ein Projekt!" would
    // survive into the next test.
    resetMessageTexts(mainWindowMessageTexts());
    // switchKeepsOrFallsBack ends in server mode, which would change the search action, the title
    // and the link text for the tests after it.
    gDMCenter->bLinkSvr = false;
}

void tst_MainWindowLanguage::cleanupTestCase()
{
    delete gDMCenter;
    gDMCenter = nullptr;
}

// Five files, of which two qualify: one lacks an Index, one has both attributes but never closes
// its root element, and one holds valid content under a .txt name. The files are written with beta
// first, so the order of creation cannot produce the expected order by chance.
void tst_MainWindowLanguage::menuListsTheLanguageFolder()
{
    writeFile(QStringLiteral("language/beta.xml"), kBeta);
    writeFile(QStringLiteral("language/Alpha.xml"), kAlpha);
    writeFile(QStringLiteral("language/noindex.xml"), R"(<Language Name="No index"/>)");
    writeFile(QStringLiteral("language/broken.xml"), R"(<Language Name="Broken" Index="1">)");
    writeFile(QStringLiteral("language/notes.txt"), kAlpha);
    MainWindow w;
    const QList<QAction *> actions = w.ui->menu_L->actions();
    QStringList texts, data;
    for (QAction *a : actions) {
        texts << a->text();
        data << a->data().toString();
        QVERIFY(!a->isCheckable());
        // Being children of the menu, the actions are deleted with it.
        QCOMPARE(a->parent(), w.ui->menu_L);
        QVERIFY(!a->icon().isNull());
    }
    // Sorted by name without regard to case; only files whose root has a Name and an Index.
    QCOMPARE(texts, QStringList({"Alpha", "Beta"}));
    // The caption is the file's Name attribute, while the data is the base name with its case
    // kept: beta.xml gives the text "Beta" and the data "beta".
    QCOMPARE(data, QStringList({"Alpha", "beta"}));
}

// init() has just created the folder empty, which covers the first case. The inner block destroys
// the first window before the folder is removed, and the second window is then built with no
// folder at all.
void tst_MainWindowLanguage::emptyOrMissingFolderGivesNoEntries()
{
    {
        MainWindow w;
        QVERIFY(w.ui->menu_L->actions().isEmpty());
    }
    QDir(QStringLiteral("language")).removeRecursively();
    MainWindow w;
    QVERIFY(w.ui->menu_L->actions().isEmpty());
}

// Goes from the full Alpha to the sparse Beta, so each text shows which of three rules it follows:
// replaced by the new file, kept from Alpha, or returned to its fall-back. The order matters,
// because a kept text can only be told from a fall-back once Alpha has given it a value of its
// own.
void tst_MainWindowLanguage::switchKeepsOrFallsBack()
{
    writeFile(QStringLiteral("language/alpha.xml"), kAlpha);
    writeFile(QStringLiteral("language/beta.xml"), kBeta);
    MainWindow w;
    w.loadLanguage();
    // A top-level row has to exist for the "AllDevices" checks below; the text "root" is there to
    // be overwritten.
    w.ui->twDevices->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("root")}));
    QSignalSpy switched(&w, SIGNAL(updateLanguage()));

    // trigger() runs the switch before it returns, so the results are compared at once, without an
    // event loop.
    languageAction(w, QStringLiteral("alpha"))->trigger();
    QCOMPARE(switched.size(), 1);
    QCOMPARE(gSetting.Language, QStringLiteral("alpha"));
    QCOMPARE(w.ui->cbPeriod->text(), QStringLiteral("Zeitraeume"));
    QCOMPARE(w.ui->gbArea->title(), QStringLiteral("Bereich"));
    // The file names only actionSetPower, yet the button has to show the same words.
    QCOMPARE(w.ui->btnSetPower->text(), QStringLiteral("Zeitplan"));
    // The file supplies the bare word and the window adds the shortcut: "Datei" becomes
    // "Datei(&F)".
    QCOMPARE(w.ui->menu_F->title(), QStringLiteral("Datei(&F)"));
    QCOMPARE(w.ui->menu_S->title(), QStringLiteral("Einstellungen(&S)"));
    QCOMPARE(w.ui->actionProgram->text(), QStringLiteral("Programm"));
    QCOMPARE(w.ui->actionRTFresh->text(), QStringLiteral("Echtzeit"));
    // One Global key feeds several widgets: "Height" reaches this label and the one on the rt_task
    // page.
    QCOMPARE(w.ui->lbElementHeight->text(), QStringLiteral("Hoehe"));
    QCOMPARE(w.ui->lbHeight_rt_task->text(), QStringLiteral("Hoehe"));
    QCOMPARE(w.ui->lbSec_Stay_table->text(), QStringLiteral("0,1 s"));
    QCOMPARE(w.ui->twRTFresh->tabText(0), QStringLiteral("Quellen"));
    QCOMPARE(w.ui->twDevices->topLevelItem(0)->text(0), QStringLiteral("Alle Geraete"));
    QCOMPARE(w.ui->actionSearch->text(), QStringLiteral("Suchen"));
    QVERIFY(w.windowTitle().endsWith(QStringLiteral("    Lokal")));
    QCOMPARE(PleaseCreateProject, QStringLiteral("Erst ein Projekt!"));
    QCOMPARE(ExitWithoutSaving, QStringLiteral("Trotzdem beenden?"));
    QCOMPARE(w.ui->cbbEffective_Out->count(), 2);
    QCOMPARE(w.ui->cbbEffective_Out_table->itemText(1), QStringLiteral("Stehen lassen"));
    QCOMPARE(headerTexts(w.ui->twTask_run).mid(0, 2), QStringList({"Inhalt", "Ziel"}));
    QCOMPARE(w.lbStatusSelected->text(), CountOfSelectedDev + QStringLiteral("0"));

    languageAction(w, QStringLiteral("beta"))->trigger();
    QCOMPARE(switched.size(), 2);
    // Changed: what the new file supplies.
    QCOMPARE(w.ui->menu_F->title(), QStringLiteral("Fichier(&F)"));
    // Beta lists the values 0, 37, 1, so row 1 is now effect 37. The combo follows the file's
    // order and does not sort by value.
    QCOMPARE(w.ui->cbbEffective_In->itemText(1), QStringLiteral("Eventail 37"));
    // Kept: object-name texts, messages, lists and headers the new file lacks.
    QCOMPARE(w.ui->cbPeriod->text(), QStringLiteral("Zeitraeume"));
    QCOMPARE(w.ui->gbArea->title(), QStringLiteral("Bereich"));
    QCOMPARE(w.ui->btnSetPower->text(), QStringLiteral("Zeitplan"));
    QCOMPARE(PleaseCreateProject, QStringLiteral("Erst ein Projekt!"));
    QCOMPARE(w.ui->cbbEffective_Out->itemText(1), QStringLiteral("Stehen lassen"));
    QCOMPARE(headerTexts(w.ui->twTask_run).mid(0, 2), QStringList({"Inhalt", "Ziel"}));
    // Fallen back to the key: texts looked up by key.
    QCOMPARE(w.ui->menu_S->title(), QStringLiteral("Set(&S)"));
    QCOMPARE(w.ui->menu_A->title(), QStringLiteral("About(&A)"));
    QCOMPARE(w.ui->actionProgram->text(), QStringLiteral("Program"));
    // The fall-back need not be the name of the file's key: RTFresh falls back to "PlayRuntime",
    // Height to "H" and Sec01 to "0.1S".
    QCOMPARE(w.ui->actionRTFresh->text(), QStringLiteral("PlayRuntime"));
    QCOMPARE(w.ui->lbElementHeight->text(), QStringLiteral("H"));
    QCOMPARE(w.ui->lbElementWidth->text(), QStringLiteral("W"));
    QCOMPARE(w.ui->lbSec_Stay_table->text(), QStringLiteral("0.1S"));
    QCOMPARE(w.ui->btNoEffective->text(), QStringLiteral("NoEffective"));
    QCOMPARE(w.ui->twRTFresh->tabText(0), QStringLiteral("EditRes"));
    QCOMPARE(w.ui->twDevices->topLevelItem(0)->text(0), QStringLiteral("AllDevices"));
    QCOMPARE(w.ui->actionSearch->text(), QStringLiteral("Search"));
    QVERIFY(w.windowTitle().endsWith(QStringLiteral("    Local")));
    QCOMPARE(w.lbStatusLink->text(), QStringLiteral("Local:") + gDMCenter->strLocalIP);

    // Server mode: the search action reads Update.
    gDMCenter->bLinkSvr = true;
    // No language switch is needed for the mode to show: loadLanguage() reads bLinkSvr each time
    // it runs. Beta is still loaded and has neither Update nor Server nor Disconnected, so the
    // fall-back words are what appears.
    w.loadLanguage();
    QCOMPARE(w.ui->actionSearch->text(), QStringLiteral("Update"));
    QVERIFY(w.windowTitle().endsWith(QStringLiteral("    Server")));
    QCOMPARE(w.lbStatusLink->text(), QStringLiteral("Server:") + gDMCenter->strSvrIP + QStringLiteral("  Disconnected"));
}

// A selection has to be carried over by effect number, not by row. Effect 37 sits at row 37 in the
// built-in list, at row 2 in Alpha and at row 1 in Beta; keeping the row would choose another
// effect or none.
void tst_MainWindowLanguage::comboKeepsItsEffectAcrossASwitch()
{
    writeFile(QStringLiteral("language/alpha.xml"), kAlpha);
    writeFile(QStringLiteral("language/beta.xml"), kBeta);
    MainWindow w;
    // The constructor's built-in list: index and number coincide.
    w.ui->cbbEffective_In->setCurrentIndex(37);
    QCOMPARE(w.ui->cbbEffective_In->currentData().toInt(), 37);
    // Alpha has three rows, so the old index 37 no longer exists; the entry is found again by its
    // value.
    languageAction(w, QStringLiteral("alpha"))->trigger();
    QCOMPARE(w.ui->cbbEffective_In->currentData().toInt(), 37);
    QCOMPARE(w.ui->cbbEffective_In->currentText(), QStringLiteral("Faecher 37"));
    // The table page's combo, filled at construction too, keeps the entry whose value is 0.
    QCOMPARE(w.ui->cbbEffective_In_table->currentData().toInt(), 0);
    // Both lists contain 37 but at different rows, so the index has to move from 2 to 1 while the
    // data stays the same.
    languageAction(w, QStringLiteral("beta"))->trigger();
    QCOMPARE(w.ui->cbbEffective_In->currentIndex(), 1);
    QCOMPARE(w.ui->cbbEffective_In->currentData().toInt(), 37);
    QCOMPARE(w.ui->cbbEffective_In->currentText(), QStringLiteral("Eventail 37"));
    QCOMPARE(w.ui->cbbEffective_In_Graphic->currentData().toInt(), 0);
}

// Three cases in which a click must leave everything alone: the language is already current, its
// file has gone, or its file no longer parses. Each case builds its own window, but
// gSetting.Language is shared, so "alpha" from the first case is what the other two must still
// find.
void tst_MainWindowLanguage::choosingTheCurrentLanguageDoesNothing()
{
    writeFile(QStringLiteral("language/alpha.xml"), kAlpha);
    MainWindow w;
    QSignalSpy switched(&w, SIGNAL(updateLanguage()));
    languageAction(w, QStringLiteral("alpha"))->trigger();
    QCOMPARE(switched.size(), 1);
    // A marker that any reload would overwrite with "Zeitraeume", so it shows that the second
    // click did not even refresh the texts.
    w.ui->cbPeriod->setText(QStringLiteral("changed meanwhile"));
    languageAction(w, QStringLiteral("alpha"))->trigger();
    QCOMPARE(switched.size(), 1);
    QCOMPARE(w.ui->cbPeriod->text(), QStringLiteral("changed meanwhile"));
    // A file removed since start: nothing happens either.
    writeFile(QStringLiteral("language/beta.xml"), kBeta);
    // The window is built while beta.xml still exists, so the menu has an entry for it; removing
    // the file afterwards leaves that entry pointing at nothing.
    MainWindow w2;
    QFile::remove(QStringLiteral("language/beta.xml"));
    QSignalSpy switched2(&w2, SIGNAL(updateLanguage()));
    languageAction(w2, QStringLiteral("beta"))->trigger();
    QCOMPARE(switched2.size(), 0);
    QCOMPARE(gSetting.Language, QStringLiteral("alpha"));
    // A file spoilt since start: the language and its texts stay.
    writeFile(QStringLiteral("language/beta.xml"), kBeta);
    MainWindow w3;
    // The root tag is cut off before its closing bracket, so the file is present but cannot be
    // parsed.
    writeFile(QStringLiteral("language/beta.xml"), "<Language Name=\"Beta\"");
    QSignalSpy switched3(&w3, SIGNAL(updateLanguage()));
    languageAction(w3, QStringLiteral("beta"))->trigger();
    QCOMPARE(switched3.size(), 0);
    QCOMPARE(gSetting.Language, QStringLiteral("alpha"));
    // The fall-back passed here is empty, so "Datei" can only come from Alpha's words, which the
    // failed load has not disturbed.
    QCOMPARE(langText(QStringLiteral("File"), QString()), QStringLiteral("Datei"));
}

// The data is the file name up to its first dot, so alpha.old.xml and alpha.xml both carry
// "alpha", and gamma.v2.xml carries "gamma". The captions repeat as well, so the entries are
// picked by position here.
void tst_MainWindowLanguage::sameNameTwiceAndShortenedBaseName()
{
    writeFile(QStringLiteral("language/alpha.xml"), kAlpha);
    writeFile(QStringLiteral("language/alpha.old.xml"), kBeta);
    writeFile(QStringLiteral("language/gamma.v2.xml"), kBeta);
    // Same Name as alpha.xml with another Index: a repeated Name does not drop an entry from the
    // menu.
    writeFile(QStringLiteral("language/zeta.xml"), QByteArray(kAlpha).replace("Index=\"1\"", "Index=\"3\""));
    MainWindow w;
    QStringList texts, data;
    for (QAction *a : w.ui->menu_L->actions()) {
        texts << a->text();
        data << a->data().toString();
    }
    // The order follows the file names, not the captions: alpha.old.xml, alpha.xml, gamma.v2.xml,
    // zeta.xml.
    QCOMPARE(texts, QStringList({"Beta", "Alpha", "Beta", "Alpha"}));
    QCOMPARE(data, QStringList({"alpha", "alpha", "gamma", "zeta"}));
    // gamma.v2.xml names the language "gamma", which has no file: nothing happens.
    QSignalSpy switched(&w, SIGNAL(updateLanguage()));
    w.ui->menu_L->actions().at(2)->trigger();
    QCOMPARE(switched.size(), 0);
    // The second "Alpha" switches to its own file.
    w.ui->menu_L->actions().at(3)->trigger();
    QCOMPARE(switched.size(), 1);
    QCOMPARE(gSetting.Language, QStringLiteral("zeta"));
}

void tst_MainWindowLanguage::shippedFilesCoverTheWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

// Reads the shipped file straight from the source tree and holds it against the keys, list sizes
// and object names the window needs. A new lookup in the window needs its key added both to the
// files and to the lists below.
void tst_MainWindowLanguage::shippedFilesCoverTheWindow()
{
    QFETCH(QString, language);
    const QString path = QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml");
    CFreeNode doc(QStringLiteral("Language"));
    QVERIFY(doc.loadFile(path));
    QVERIFY(doc.hasAttribute(QStringLiteral("Name")));
    QVERIFY(doc.hasAttribute(QStringLiteral("Index")));

    // Every key the main window and its dialogs look up in "Global".
    const QStringList globalKeys = {"Prompt", "OK", "Cancel", "File", "Set", "Operate", "Manage", "Language", "About",
                                    "Program", "Media", "Text", "Pic", "Clock", "Time", "Temperature", "Humid", "Table",
                                    "RTFresh", "Height", "Width", "PosX", "PosY", "Sec01", "NoEffective", "Random", "In",
                                    "Out", "Stay", "EditRes", "EditRect", "EditTask", "AllDevices", "Search", "Update",
                                    "Server", "Direct", "Local", "Warning", "Connected", "Disconnected", "FindNoUSB",
                                    "OpenFile", "NoGraphic", "Yes", "No", "NotBuilt", "DHCPStarted", "DHCPFailed",
                                    "NoOpenFeature", "Password"};
    for (const QString &key : globalKeys) {
        // findPath() gives null for a missing path, and the returned node is the caller's to
        // delete, hence the unique_ptr. A key that is present but empty fails too.
        std::unique_ptr<CFreeNode> node(doc.findPath(QStringLiteral("Global/") + key));
        QVERIFY2(node && !node->text().isEmpty(), qPrintable(key));
    }
    // The message keys come from the program's own tables, so a message added there is demanded of
    // both shipped files without a change here; the two keys appended below are listed by hand.
    QList<MessageText> messages = startupMessageTexts() + mainWindowMessageTexts();
    QStringList promptKeys;
    for (const MessageText &m : messages)
        promptKeys << QLatin1String(m.key);
    promptKeys << "ExitWithoutSaving" << "NoUpgradeFile";
    for (const QString &key : promptKeys) {
        std::unique_ptr<CFreeNode> node(doc.findPath(QStringLiteral("Prompt/") + key));
        QVERIFY2(node && !node->text().isEmpty(), qPrintable(key));
    }

    // Lists: the effect lists carry every offered number once.
    for (const char *list : {"AnimateIn", "AnimateOut"}) {
        std::unique_ptr<CFreeNode> node(doc.findPath(QStringLiteral("Set/") + QLatin1String(list)));
        QVERIFY(node);
        QList<int> values;
        for (int i = 0; i < node->childCount(); ++i) {
            std::unique_ptr<CFreeNode> item(node->childAt(i));
            values << item->attribute(QStringLiteral("Value")).toInt();
            QVERIFY(!item->text().isEmpty());
        }
        // The comparison covers order as well as content: 0 to 88 ascending gives 89 entries for
        // AnimateIn, and AnimateOut has -1 as its 90th and last. A duplicate, a gap or a swapped
        // pair fails.
        QList<int> expected;
        for (int n = 0; n <= 88; ++n)
            expected << n;
        if (QLatin1String(list) == QLatin1String("AnimateOut"))
            expected << -1;
        QCOMPARE(values, expected);
    }
    // Exact sizes: a surplus entry fails just like a missing one, so a list that grows needs its
    // count raised here and its entry added to both files.
    const struct
    {
        const char *list;
        int count;
    } lists[] = {{"DateFormat", 3}, {"WeekFormat", 3}, {"TimeFormat", 4}, {"ScaleHour", 5}, {"ScaleMinute", 3},
                 {"FormatTime", 4}, {"AlignH", 3},     {"AlignV", 3},     {"TableLinkDevice", 6}, {"TableMedia", 4},
                 {"TableTask", 7}};
    for (const auto &l : lists) {
        std::unique_ptr<CFreeNode> node(doc.findPath(QStringLiteral("Set/") + QLatin1String(l.list)));
        QVERIFY2(node, l.list);
        QCOMPARE(node->childCount(), l.count);
    }
    std::unique_ptr<CFreeNode> zones(doc.findPath(QStringLiteral("Set/TimeZone")));
    QVERIFY(zones && zones->childCount() > 0);

    // Every name of the window element is an object of the form with a text or a title.
    gLanguageDoc->loadFile(path);
    loadGlobalText();
    MainWindow w;
    std::unique_ptr<CFreeNode> element(doc.findPath(QStringLiteral("MainWindow")));
    QVERIFY(element);
    // Keeps the loop from passing on an empty or nearly empty element.
    QVERIFY(element->childCount() > 100);
    for (int i = 0; i < element->childCount(); ++i) {
        std::unique_ptr<CFreeNode> child(element->childAt(i));
        // The tag name is the object name, so renaming a widget or action in the form without
        // renaming it in the files fails here.
        QObject *o = w.findChild<QObject *>(child->tagName());
        QVERIFY2(o, qPrintable(child->tagName()));
        // "text" is preferred when present; otherwise the entry is taken to have a "title", as
        // menus and group boxes do.
        const QString attr = child->hasAttribute(QStringLiteral("text")) ? QStringLiteral("text") : QStringLiteral("title");
        QVERIFY2(o->property(attr.toLatin1()).isValid(), qPrintable(child->tagName()));
        w.loadLanguage();
        // The property must equal the attribute exactly, so nothing else in loadLanguage() may
        // reword an object that is listed in the window element.
        QCOMPARE(o->property(attr.toLatin1()).toString(), child->attribute(attr));
    }
}

// Texts the window put together before a switch follow it: the status bar's device line (here the
// search that found nothing) and the link table's size column, in the words of the shipped files.
void tst_MainWindowLanguage::switchRewordsStatusAndLinkTable_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("chinese to english") << "chinese" << "english";
    QTest::newRow("english to chinese") << "english" << "chinese";
}

// Builds the composed texts in one language, switches, and expects the other language's words
// without asking for a refresh: the switch itself has to redo them. Both directions are run as
// data rows.
void tst_MainWindowLanguage::switchRewordsStatusAndLinkTable()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // QFile::copy() does not overwrite, so this relies on init() having emptied the folder before
    // each row.
    for (const char *name : {"english", "chinese"})
        QVERIFY(QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + QLatin1String(name) + ".xml",
                            QStringLiteral("language/") + QLatin1String(name) + ".xml"));
    // Reads the expected word directly from the file, independently of the program's own lookup. A
    // missing path gives a marker such as "<no Global/Yes>", so a failure names the entry that is
    // absent.
    const auto wordOf = [](const QString &language, const QString &path) {
        CFreeNode doc(QStringLiteral("Language"));
        doc.loadFile(QStringLiteral("language/") + language + QStringLiteral(".xml"));
        std::unique_ptr<CFreeNode> node(doc.findPath(path));
        return node ? node->text() : QStringLiteral("<no %1>").arg(path);
    };
    gSetting.Language = from;
    gLanguageDoc->loadFile(languageFilePath(from));
    loadGlobalText();
    MainWindow w;
    w.loadLanguage();
    // Opened with an empty path, before gScreenList->last() is used: last() needs a list with at
    // least one screen.
    w.openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(64, 32);
    // The search found nothing.
    w.refreshDeviceList(QString());
    QCOMPARE(w.lbStatusInfo->text(), wordOf(from, QStringLiteral("Prompt/FindNoDevice")));
    // Two linked devices, one for each word of the size column. The screen is 64 x 32: A1 has that
    // size and should read Yes, B2 is 128 wide and should read No. The checks count on A1 being
    // row 0 and B2 row 1.
    for (const bool matches : {true, false}) {
        auto *e = new CLedLinkDevice;
        e->ID = matches ? "A1" : "B2";
        e->Width = matches ? 64 : 128;
        e->Height = 32;
        e->sizeMatches = matches;
        e->linked = true;
        screen->linkDevices->insert(e->ID, e);
    }
    w.refreshTableLinkDevice(QString());
    QTableWidget *t = w.ui->tableLinkDevice;
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(t->item(0, 1)->text(), wordOf(from, QStringLiteral("Global/Yes")));

    languageAction(w, to)->trigger();
    QCOMPARE(w.lbStatusInfo->text(), wordOf(to, QStringLiteral("Prompt/FindNoDevice")));
    // If both files held the same word, the check before this one would pass without any change;
    // this one rules that out.
    QVERIFY(w.lbStatusInfo->text() != wordOf(from, QStringLiteral("Prompt/FindNoDevice")));
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(t->item(0, 1)->text(), wordOf(to, QStringLiteral("Global/Yes")));
    QCOMPARE(t->item(1, 1)->text(), wordOf(to, QStringLiteral("Global/No")));
    QVERIFY(t->item(1, 1)->text() != wordOf(from, QStringLiteral("Global/No")));
}

void tst_MainWindowLanguage::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("fileText");
    QTest::newRow("english") << "english" << "File(&F)";
    QTest::newRow("chinese") << "chinese" << QString::fromUtf8("文件(&F)");
}

// Shows the window in each shipped language and saves one picture for each of the two main pages.
// Apart from the File title and the number of languages nothing about the content is judged here;
// the pictures are for a person.
void tst_MainWindowLanguage::screenshots()
{
    QFETCH(QString, language);
    QFETCH(QString, fileText);
    // Pinned font with Chinese glyphs, so both pictures show text and are alike from machine to machine.
    const QString family = QStringLiteral("WenQuanYi Zen Hei");
    QVERIFY2(QFontDatabase().families().contains(family), "fonts-wqy-zenhei (scripts/packages.txt) is missing");
    const QFont saved = QApplication::font();
    QFont font(family);
    font.setPixelSize(12);
    // Set before the window is built, so its layout is computed with the pinned font. The font
    // belongs to the application, so the saved one is put back at the end for the tests that
    // follow.
    QApplication::setFont(font);
    for (const char *name : {"english", "chinese"})
        QVERIFY(QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + QLatin1String(name) + ".xml",
                            QStringLiteral("language/") + QLatin1String(name) + ".xml"));
    gSetting.Language = language;
    gLanguageDoc->loadFile(languageFilePath(language));
    loadGlobalText();
    MainWindow w;
    w.loadLanguage();
    w.resize(1280, 800);
    w.show();
    // Grabbing waits until the window is on the screen, so that its layout has been carried out at
    // the size given above.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.ui->menu_F->title(), fileText);
    QCOMPARE(w.ui->menu_L->actions().size(), 2);
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS));
    for (QWidget *page : {w.ui->pageProgramEdit, w.ui->pageDevices}) {
        w.ui->swShow->setCurrentWidget(page);
        const QImage shot = w.grab().toImage();
        QVERIFY(!shot.isNull());
        // The name is made of language and page, for example mainwindow_english_pageDevices.png,
        // so the rows do not overwrite each other's pictures.
        QVERIFY(shot.save(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow_") + language + QLatin1Char('_')
                          + page->objectName() + QStringLiteral(".png")));
    }
    QApplication::setFont(saved);
}

void tst_MainWindowLanguage::captionsFitAtTheDefaultSize_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

// At the window's default size, in each shipped language, every caption of the property pages
// (labels, check boxes, radio buttons, group titles) has the width its text needs, and the tool
// bars show every action without an overflow button. Each page is photographed for a person to
// look at (KARVELLO_ARTIFACTS/pages_<language>_<page>.png).
void tst_MainWindowLanguage::captionsFitAtTheDefaultSize()
{
    QFETCH(QString, language);
    const QString family = QStringLiteral("WenQuanYi Zen Hei");
    QVERIFY2(QFontDatabase().families().contains(family), "fonts-wqy-zenhei (scripts/packages.txt) is missing");
    const QFont saved = QApplication::font();
    QFont font(family);
    font.setPixelSize(12);
    QApplication::setFont(font);
    for (const char *name : {"english", "chinese"})
        QVERIFY(QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + QLatin1String(name) + ".xml",
                            QStringLiteral("language/") + QLatin1String(name) + ".xml"));
    gSetting.Language = language;
    gLanguageDoc->loadFile(languageFilePath(language));
    loadGlobalText();
    MainWindow w;
    w.loadLanguage();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Problems are gathered over all tool bars and pages and reported together at the end, so one
    // run shows every caption that is too narrow.
    QStringList clipped;
    for (QToolBar *bar : w.findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QAction *a : bar->actions()) {
            // A tool bar that runs out of room hides the widget of an action that does not fit,
            // while the action itself still counts as visible; that difference is what is looked
            // for.
            if (a->isVisible() && !a->isSeparator() && !bar->widgetForAction(a)->isVisible())
                clipped << QStringLiteral("tool bar %1: %2 behind the overflow").arg(bar->objectName(), a->text());
        }
    }
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS));
    w.ui->swShow->setCurrentWidget(w.ui->pageProgramEdit);
    QList<QPair<QWidget *, QWidget *>> pages; // (page of swProgram, page of swElement or null)
    pages << qMakePair(w.ui->pageScreenParam, static_cast<QWidget *>(nullptr))
          << qMakePair(w.ui->pagePragramParam, static_cast<QWidget *>(nullptr));
    // Each page of swElement becomes an entry of its own, shown inside pageElementParam, so a
    // newly added element page is covered without a change here.
    for (int i = 0; i < w.ui->swElement->count(); ++i)
        pages << qMakePair(w.ui->pageElementParam, w.ui->swElement->widget(i));
    for (const auto &p : pages) {
        w.ui->swProgram->setCurrentWidget(p.first);
        if (p.second)
            w.ui->swElement->setCurrentWidget(p.second);
        // Changing a page only posts the layout request; until the events are processed, the
        // widths read below could be those from before the change.
        QCoreApplication::processEvents();
        QWidget *shown = p.second ? p.second : p.first;
        for (QWidget *c : shown->findChildren<QWidget *>()) {
            // Visibility is asked relative to the page, which leaves out widgets that are hidden
            // themselves or sit on a covered page of a nested stack.
            if (!c->isVisibleTo(shown) || c->width() <= 0)
                continue;
            QString text;
            int need = 0;
            if (auto *l = qobject_cast<QLabel *>(c)) {
                // For a picture, an empty label or a wrapping one, the width hint does not tell
                // how wide a single line of text is.
                if (l->pixmap() || l->text().isEmpty() || l->wordWrap())
                    continue;
                text = l->text();
                need = l->sizeHint().width();
            } else if (qobject_cast<QCheckBox *>(c) || qobject_cast<QRadioButton *>(c)) {
                text = static_cast<QAbstractButton *>(c)->text();
                if (text.isEmpty())
                    continue;
                need = c->sizeHint().width();
            } else if (auto *b = qobject_cast<QToolButton *>(c)) {
                text = b->text();
                // Buttons that show only an icon have no caption to clip; flat auto-raise buttons
                // are left out as well.
                if (text.isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly || b->autoRaise())
                    continue;
                need = b->sizeHint().width();
            } else if (auto *g = qobject_cast<QGroupBox *>(c)) {
                text = g->title();
                if (text.isEmpty())
                    continue;
                // A group box's size hint also covers its contents, so the title is measured by
                // itself with 8 pixels to spare: a title 120 pixels wide needs a box of at least
                // 128.
                need = g->fontMetrics().horizontalAdvance(text) + 8;
            } else {
                continue;
            }
            if (c->width() < need)
                clipped << QStringLiteral("%1 %2 \"%3\": %4 < %5").arg(shown->objectName(), c->objectName(), text)
                               .arg(c->width()).arg(need);
        }
        // The stack's parent is grabbed instead of the page alone, so the picture shows the page
        // in its surroundings.
        QVERIFY(w.ui->swProgram->parentWidget()->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/pages_") + language
                                                             + QLatin1Char('_') + shown->objectName()
                                                             + QStringLiteral(".png")));
    }
    // Put back before the final check, because a failing QVERIFY2 returns at once and would leave
    // the pinned font to the next test.
    QApplication::setFont(saved);
    if (!clipped.isEmpty())
        qDebug().noquote() << clipped.join(QLatin1Char('\n'));
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

// Two languages by two sizes make four rows, named like "english, 12 px". The second size shows
// whether the column widths follow the font instead of fitting one size only.
void tst_MainWindowLanguage::tableHeadersShowTheirWords_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("pixelSize");
    for (const char *language : {"english", "chinese"}) {
        for (int size : {12, 16})
            QTest::addRow("%s, %d px", language, size) << QString::fromLatin1(language) << size;
    }
}

// The columns of the window's tables show their headers' words whole in each shipped language,
// with a desktop font of the usual sizes (the widths set for one language's words were too narrow
// for the other's).
void tst_MainWindowLanguage::tableHeadersShowTheirWords()
{
    QFETCH(QString, language);
    QFETCH(int, pixelSize);
    const QFont saved = QApplication::font();
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(pixelSize);
    QApplication::setFont(font);
    for (const char *name : {"english", "chinese"})
        QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + QLatin1String(name) + ".xml",
                    QStringLiteral("language/") + QLatin1String(name) + ".xml");
    gSetting.Language = language;
    gLanguageDoc->loadFile(languageFilePath(language));
    loadGlobalText();
    MainWindow w;
    w.loadLanguage();
    QStringList clipped;
    // The window is never shown here: the section sizes and their hints can be asked of the header
    // directly.
    for (QTableWidget *t : {w.ui->tableLinkDevice, w.ui->tableMedia, w.ui->twTask_run}) {
        const QHeaderView *header = t->horizontalHeader();
        // A table without columns would pass the loop below without checking anything.
        QVERIFY(t->columnCount() > 0);
        for (int c = 0; c < t->columnCount(); ++c) {
            // sectionSizeHint() is the width the header wants for its text in the current font.
            // Hidden columns have size 0 and would always look too narrow, so they are passed
            // over. A column set to 40 with a hint of 52 is reported as "40 < 52".
            if (!header->isSectionHidden(c) && header->sectionSize(c) < header->sectionSizeHint(c))
                clipped << QStringLiteral("%1 column %2 \"%3\": %4 < %5")
                               .arg(t->objectName()).arg(c).arg(t->horizontalHeaderItem(c)->text())
                               .arg(header->sectionSize(c)).arg(header->sectionSizeHint(c));
        }
    }
    QApplication::setFont(saved);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_MainWindowLanguage)
#include "tst_mainwindowlanguage.moc"
