// The program tree and adding programs and regions, through the real main window: number order,
// moving regions, deleting, Copy and Paste, the Delete key, the context menu, the placement and
// names of new regions, and what a saved project file and the export carry of them.
#include "projectfixture.h"

#include "accessibleids.h"
#include "../support/accessibleidbook.h"

#include "cfreenode.h"
#include "cledregionfactory.h"
#include "cledplainregion.h"

#include <algorithm>

namespace {

// A text region whose file name travels in the project file under "TextEdit", as the text kind's
// own class keeps it.
class TextFileRegion : public CLedPlainRegion
{
public:
    explicit TextFileRegion(CLedProgram *program)
        : CLedPlainRegion(program, LED_Type_Text, 0, 0, -1, -1)
    {
    }
    void saveToXml(CFreeNode *programNode) override
    {
        std::unique_ptr<CFreeNode> node(saveBaseNode(programNode));
        std::unique_ptr<CFreeNode> key(node->addChild(QStringLiteral("Attribute")));
        key->setAttribute(QStringLiteral("Name"), QStringLiteral("TextEdit"));
        key->setText(file);
    }
    void loadFromXml(CFreeNode *node) override
    {
        loadBaseNode(node);
        std::unique_ptr<QList<CFreeNode *>> keys(node->children(QStringLiteral("Attribute")));
        for (CFreeNode *key : *keys) {
            if (key->attribute(QStringLiteral("Name")) == QLatin1String("TextEdit"))
                file = key->text();
            delete key;
        }
    }
    QString file;
};

QList<int> numbers(const QList<CLedProgram *> &programs)
{
    QList<int> list;
    for (const CLedProgram *p : programs)
        list << p->No;
    return list;
}

QRect rectOf(CLedRegion *r)
{
    return r->rectFromWidget();
}

} // namespace

class tst_ProgramTree : public QObject, public ProjectFixture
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
        setRegionMaker(LED_Type_Text, CLedRegionMaker());
    }
    void cleanupTestCase()
    {
        tearDownSuite();
    }

    void programsListByNumber_data();
    void programsListByNumber();
    void numberChangeResortsAndKeepsTheItem();
    void upAndDownMoveRegions();
    void deletingPrograms();
    void deletedProgramsPlaceShown_data();
    void deletedProgramsPlaceShown();
    void deletingRegionsAndProjects();
    void deletingAProjectAsksFirst_data();
    void deletingAProjectAsksFirst();
    void deleteKeyOnlyFromTreeOrCanvas();
    void pasteChecksTheSize();
    void pasteGivesNewIdsAndOwnTextFiles();
    void copyOfARegionHoldsNothing();
    void contextMenuByLevel_data();
    void contextMenuByLevel();
    void renameInPlace_data();
    void renameInPlace();
    void contextMenuActsAfterThePress_data();
    void contextMenuActsAfterThePress();
    void accessibleTreeKeepsTheToolBars();
    void placement_data();
    void placement();
    void realTimeRegionCoversTheProgram();
    void regionNamesTakeTheSmallestFreeNumber();
    void addingWithTheProjectItemCurrent();
    void mediaRegionAtMostOnce();
    void musicSwitchedOffByAVideoIsTold_data();
    void musicSwitchedOffByAVideoIsTold();
    void musicWithAVideoInAFileIsTold_data();
    void musicWithAVideoInAFileIsTold();
    void everyKindReachesTheFileAndTheExport();

private:
    // A window on the screen with one new project holding one program, whose tree the operator's
    // presses reach; null when the window was never shown.
    MainWindow *shownWindowWithProgram()
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        w->resize(1000, 700);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        w->openProject(QString());
        w->addProgram();
        return w.release();
    }
};

void tst_ProgramTree::programsListByNumber_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("3,1,2") << QList<int>{3, 1, 2} << QStringList{"P2", "P3", "P1"};
    QTest::newRow("ties keep their order") << QList<int>{2, 1, 2, 1} << QStringList{"P2", "P4", "P1", "P3"};
    QTest::newRow("already sorted") << QList<int>{1, 2, 3} << QStringList{"P1", "P2", "P3"};
}

void tst_ProgramTree::programsListByNumber()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, order);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    for (int i = 0; i < numbers.size(); ++i) {
        auto *p = new CLedProgram(screen);
        p->No = numbers[i];
        p->Name = QStringLiteral("P") + QString::number(i + 1);
        screen->programs->append(p);
    }
    // Through the file: saving sorts the model, opening lists the programs in file order.
    w->ui->actionSave->trigger();
    const QString file = QDir::current().absoluteFilePath(ledPath(screen));
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
    w->openProject(file);
    QCOMPARE(childTexts(w->ui->twProgram->topLevelItem(0)), order);

    // In the tree alone: the same order from sortAllProgramItems over unsorted items.
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
    screen = gScreenList->last();
    QList<QTreeWidgetItem *> items = project->takeChildren();
    std::reverse(items.begin(), items.end());
    project->addChildren(items);
    w->sortAllProgramItems();
    QStringList reversedThenSorted = childTexts(project);
    QStringList expected;
    QList<CLedProgram *> byNumber = *screen->programs;
    std::reverse(byNumber.begin(), byNumber.end());
    std::stable_sort(byNumber.begin(), byNumber.end(), [](CLedProgram *a, CLedProgram *b) { return a->No < b->No; });
    for (CLedProgram *p : byNumber)
        expected << p->Name;
    QCOMPARE(reversedThenSorted, expected);
}

void tst_ProgramTree::numberChangeResortsAndKeepsTheItem()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    w->addProgram();
    w->addProgram();
    w->addProgram();
    QCOMPARE(childTexts(w->ui->twProgram->topLevelItem(0)), QStringList({"Program1", "Program2", "Program3"}));
    QCOMPARE(numbers(*screen->programs), QList<int>({1, 2, 3}));
    QTreeWidgetItem *third = w->ui->twProgram->currentItem();
    CLedProgram *program = curProgram();
    QCOMPARE(program->Name, QStringLiteral("Program3"));

    int changes = 0;
    connect(w->ui->twProgram, &QTreeWidget::currentItemChanged, this, [&] { ++changes; });
    program->No = 4; // the order stays
    w->resortPrograms(program);
    QCOMPARE(changes, 0);
    program->No = 0; // moves to the front
    w->resortPrograms(program);
    QCOMPARE(childTexts(w->ui->twProgram->topLevelItem(0)), QStringList({"Program3", "Program1", "Program2"}));
    QCOMPARE(screen->programs->first(), program);
    QCOMPARE(w->ui->twProgram->currentItem(), third);
    QCOMPARE(curProgram(), program);
}

void tst_ProgramTree::upAndDownMoveRegions()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    w->AddNewItem(LED_Type_Clock);
    w->AddNewItem(LED_Type_Table);
    CLedProgram *program = curProgram();
    QTreeWidgetItem *programItem = w->ui->twProgram->currentItem()->parent();
    auto inStep = [&] {
        QStringList model;
        for (CLedRegion *r : *program->regions)
            model << r->name;
        return model == childTexts(programItem);
    };
    auto stackIndex = [&](CLedRegion *r) { return program->children().indexOf(r->itemWidget); };

    CLedRegion *table = program->regions->at(2);
    w->ui->actionDown->trigger(); // last: nothing
    QCOMPARE(program->regions->at(2), table);
    w->ui->actionUp->trigger();
    QCOMPARE(childTexts(programItem), QStringList({"Text1", "Table1", "Clock1"}));
    QVERIFY(inStep());
    QCOMPARE(curRegion(), table);
    QCOMPARE(w->ui->twProgram->currentItem()->text(0), QStringLiteral("Table1"));
    w->ui->actionUp->trigger();
    w->ui->actionUp->trigger(); // first: nothing
    QCOMPARE(childTexts(programItem), QStringList({"Table1", "Text1", "Clock1"}));
    QVERIFY(inStep());

    // Down swaps the stacking: afterwards the region is drawn above the next one.
    CLedRegion *text = program->regions->at(1);
    CLedRegion *clock = program->regions->at(2);
    QVERIFY(stackIndex(text) < stackIndex(clock));
    w->ui->twProgram->setCurrentItem(programItem->child(1));
    w->ui->actionDown->trigger();
    QVERIFY(inStep());
    QVERIFY(stackIndex(text) > stackIndex(clock));

    // Program and project items are not moved.
    w->addProgram();
    w->addProgram();
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
    w->ui->twProgram->setCurrentItem(project->child(2));
    w->ui->actionUp->trigger();
    QCOMPARE(childTexts(project), QStringList({"Program1", "Program2", "Program3"}));
    w->ui->twProgram->setCurrentItem(project);
    w->ui->actionDown->trigger();
    QCOMPARE(w->ui->twProgram->topLevelItem(0), project);
}

void tst_ProgramTree::deletingPrograms()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    w->addProgram();
    w->addProgram();
    w->AddNewItem(LED_Type_Clock);
    QPointer<CLedProgram> second = curProgram();
    QPointer<QWidget> regionWidget = second->regions->first()->itemWidget;
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
    w->ui->twProgram->setCurrentItem(project->child(1));
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
    QVERIFY(!second);
    QVERIFY(!regionWidget);
    QCOMPARE(screen->programs->size(), 1);
    QCOMPARE(screen->curProgramIndex, 0); // the one before it
    QCOMPARE(w->ui->twProgram->currentItem(), project);
    QCOMPARE(childTexts(project), QStringList{"Program1"});

    w->ui->twProgram->setCurrentItem(project->child(0));
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
    QCOMPARE(screen->programs->size(), 0);
    QVERIFY(!screen->curProgram());
    QCOMPARE(screen->curProgramIndex, -1);
    QCOMPARE(w->ui->twProgram->currentItem(), project);
    // The freed name is given again.
    w->addProgram();
    QCOMPARE(screen->programs->first()->Name, QStringLiteral("Program1"));
}

void tst_ProgramTree::deletedProgramsPlaceShown_data()
{
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("the first") << 0 << 0 << QStringList{"Program2", "Program3"};
    QTest::newRow("a middle one") << 1 << 1 << QStringList{"Program1", "Program3"};
    QTest::newRow("the last") << 2 << 1 << QStringList{"Program1", "Program2"};
}

// The program that takes the deleted one's place (the one before it for the last) is the one
// shown, and the only one: the canvas never stays empty with a current program hidden.
void tst_ProgramTree::deletedProgramsPlaceShown()
{
    QFETCH(int, deleted);
    QFETCH(int, shown);
    QFETCH(QStringList, left);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    for (int i = 0; i < 3; ++i) {
        w->addProgram();
        w->AddNewItem(LED_Type_Clock);
    }
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
    w->ui->twProgram->setCurrentItem(project->child(deleted));
    QCOMPARE(screen->curProgramIndex, deleted);
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
    QCOMPARE(childTexts(project), left);
    QCOMPARE(screen->curProgramIndex, shown);
    QCOMPARE(screen->curProgram()->Name, left.at(shown));
    for (int i = 0; i < screen->programs->size(); ++i)
        QCOMPARE(!screen->programs->at(i)->isHidden(), i == shown);
    // A click on the program item shown changes nothing, one on the other shows that one.
    w->ui->twProgram->setCurrentItem(project->child(1 - shown));
    QCOMPARE(screen->curProgramIndex, 1 - shown);
    QVERIFY(!screen->programs->at(1 - shown)->isHidden());
    QVERIFY(screen->programs->at(shown)->isHidden());
}

void tst_ProgramTree::deletingRegionsAndProjects()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->openProject(QString());
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    w->AddNewItem(LED_Type_Clock);
    CLedProgram *program = curProgram();
    QTreeWidgetItem *programItem = w->ui->twProgram->currentItem()->parent();
    w->ui->twProgram->setCurrentItem(programItem->child(0));
    w->ui->actionDelete->trigger();
    QCOMPARE(program->regions->size(), 1);
    QCOMPARE(program->regions->first()->name, QStringLiteral("Clock1"));
    QCOMPARE(childTexts(programItem), QStringList{"Clock1"});
    QCOMPARE(w->ui->twProgram->currentItem(), programItem);
    QVERIFY(w->ui->twProgram->hasFocus() || !w->isActiveWindow());

    // The second project goes, its changes let go; the first becomes current and visible.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(1));
    answers << 1;
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(gScreenList->size(), 1);
    QCOMPARE(topTexts(w.get()), QStringList{"Project1"});
    QCOMPARE(w->ui->twProgram->currentItem(), w->ui->twProgram->topLevelItem(0));
    QCOMPARE(gCurScreenIndex, 0);
    QVERIFY(gScreenList->first()->isVisibleTo(w->ui->scrollShow));

    // The last project goes: an empty tree and no current project; nothing on disk is touched.
    w->ui->actionSave->trigger();
    const QString file = ledPath(gScreenList->first());
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
    QCOMPARE(gScreenList->size(), 0);
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), 0);
    QCOMPARE(gCurScreenIndex, -1);
    QVERIFY(!curScreen());
    QVERIFY(QFile::exists(file));
    w->ui->actionDelete->trigger(); // nothing left: nothing happens
    QVERIFY(messages.isEmpty());
    QCOMPARE(questions.size(), 1); // a saved project closes without a question
}

void tst_ProgramTree::deletingAProjectAsksFirst_data()
{
    QTest::addColumn<QString>("state");  // "saved", "changed" (after a save), "new" or "never saved"
    QTest::addColumn<int>("answer");     // Save 0, Don't save 1, Cancel 2, the box closed -1
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("programsOnDisk"); // in work/<ID>.led afterwards; -1 no file
    QTest::addColumn<bool>("saveFails");

    QTest::newRow("saved, unchanged") << "saved" << 0 << false << true << 1 << false;
    QTest::newRow("new, untouched") << "new" << 0 << false << true << -1 << false;
    QTest::newRow("changed, Save") << "changed" << 0 << true << true << 2 << false;
    QTest::newRow("changed, Don't save") << "changed" << 1 << true << true << 1 << false;
    QTest::newRow("changed, Cancel") << "changed" << 2 << true << false << 1 << false;
    QTest::newRow("changed, box closed") << "changed" << -1 << true << false << 1 << false;
    QTest::newRow("never saved, Save") << "never saved" << 0 << true << true << 2 << false;
    QTest::newRow("never saved, Don't save") << "never saved" << 1 << true << true << -1 << false;
    QTest::newRow("never saved, the save fails") << "never saved" << 0 << true << false << -1 << true;
}

// Deleting the project's item closes the project. Changes not saved are not lost without a word:
// Save writes them first, Don't save lets them go, Cancel keeps the project open; a save that fails
// keeps it open too. The question and, once closed, the status bar say where the file stays and
// which menu entry finds it again; the file itself is never deleted.
void tst_ProgramTree::deletingAProjectAsksFirst()
{
    QFETCH(QString, state);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    QFETCH(int, programsOnDisk);
    QFETCH(bool, saveFails);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    const QString name = screen->Name;
    const QString file = QFileInfo(ledPath(screen)).absoluteFilePath();
    if (state == QLatin1String("saved") || state == QLatin1String("changed")) {
        w->addProgram();
        w->ui->actionSave->trigger();
        QVERIFY(QFile::exists(file));
    }
    if (state == QLatin1String("changed") || state == QLatin1String("never saved")) {
        w->addProgram();
        if (state == QLatin1String("never saved"))
            w->addProgram();
    }
    if (saveFails)
        QVERIFY(QDir().mkpath(file)); // a folder where the file would go: the write fails
    const QByteArray before = readAll(file);
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    answers << answer;
    w->ui->actionDelete->trigger();
    runDeferredDeletes();

    QCOMPARE(questions.size(), asked ? 1 : 0);
    const QString open = QString::fromUtf8("文件 \u203a 打开"); // File > Open in the form's words
    if (asked) {
        const QString &text = questions.first().text;
        QVERIFY2(text.contains(QLatin1Char('"') + name + QLatin1Char('"')), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(file)), qPrintable(text));
        QVERIFY2(text.contains(open), qPrintable(text));
        // Never saved, the question says that closing without saving loses it.
        QCOMPARE(text.contains(QLatin1String("never been saved")), state == QLatin1String("never saved"));
    }
    QCOMPARE(gScreenList->size(), closed ? 0 : 1);
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), closed ? 0 : 1);
    if (saveFails) {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().text.contains(name), qPrintable(messages.first().text));
    } else {
        QVERIFY(messages.isEmpty());
    }
    if (!closed) {
        // Left open as it was: still current, still changed.
        QCOMPARE(w->ui->twProgram->currentItem(), w->ui->twProgram->topLevelItem(0));
        QCOMPARE(screen->programs->size(), 2);
        QVERIFY(w->windowTitle().startsWith(QLatin1String("* ")));
    }
    if (programsOnDisk < 0) {
        QVERIFY(!QFileInfo(file).isFile());
    } else {
        QVERIFY(wellFormed(file));
        QCOMPARE(xpath(file, QStringLiteral("count(/Node/Node)")), QString::number(programsOnDisk));
        if (answer != 0 || !asked)
            QCOMPARE(readAll(file), before);
    }
    // Once closed, the status bar says where the file stays (or only that it is closed when none
    // was ever written).
    const QString said = w->statusBar()->currentMessage();
    if (!closed) {
        QVERIFY2(said.isEmpty(), qPrintable(said));
    } else if (programsOnDisk < 0) {
        QCOMPARE(said, QStringLiteral("\"%1\" is closed.").arg(name));
    } else {
        QVERIFY2(said.contains(name) && said.contains(QDir::toNativeSeparators(file)) && said.contains(open),
                 qPrintable(said));
    }
}

void tst_ProgramTree::deleteKeyOnlyFromTreeOrCanvas()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->show();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->openProject(QString());
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    CLedProgram *program = curProgram();

    QLineEdit *edit = w->ui->ledtName_project;
    w->ui->swShow->setCurrentWidget(w->ui->pageProgramEdit);
    w->ui->swProgram->setCurrentWidget(w->ui->pageScreenParam);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(program->regions->size(), 1);

    w->ui->twProgram->setFocus();
    QTRY_VERIFY(w->ui->twProgram->hasFocus());
    QTest::keyRelease(w->ui->twProgram, Qt::Key_Delete);
    QCOMPARE(program->regions->size(), 0);
    QTest::keyRelease(w->ui->twProgram, Qt::Key_Backspace);
    QCOMPARE(gScreenList->last()->programs->size(), 1);
}

void tst_ProgramTree::pasteChecksTheSize()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    gScreenList->last()->setScreenSize(64, 32);
    w->addProgram();
    w->ui->actionCopy->trigger();
    QVERIFY(w->p_copyProgram);
    w->openProject(QString()); // 128 x 128
    CLedScreen *other = gScreenList->last();
    w->ui->actionPaste->trigger();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, QStringLiteral("Prompt"));
    QCOMPARE(messages[0].text, InconsistencySizeForCopy);
    QCOMPARE(other->programs->size(), 0);
    QCOMPARE(w->ui->twProgram->topLevelItem(1)->childCount(), 0);

    // A held copy without its size never pastes.
    std::unique_ptr<QList<CFreeNode *>> keys(w->p_copyProgram->children(QStringLiteral("Attribute")));
    for (CFreeNode *key : *keys) {
        if (key->attribute(QStringLiteral("Name")) == QLatin1String("Height"))
            w->p_copyProgram->removeChild(key);
        delete key;
    }
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    w->ui->actionPaste->trigger();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(gScreenList->first()->programs->size(), 1);
}

void tst_ProgramTree::pasteGivesNewIdsAndOwnTextFiles()
{
    setRegionMaker(LED_Type_Text, [](CLedProgram *p) -> CLedRegion * { return new TextFileRegion(p); });
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    w->addProgram();
    CLedProgram *source = curProgram();
    source->No = 5;
    source->Name = QStringLiteral("Morning");
    w->ui->twProgram->currentItem()->setText(0, source->Name);
    w->AddNewItem(LED_Type_Text);
    w->AddNewItem(LED_Type_Clock);
    auto *text = static_cast<TextFileRegion *>(source->regions->first());
    text->file = QStringLiteral("work/") + newId() + QStringLiteral(".html");
    QFile html(text->file);
    QVERIFY(html.open(QIODevice::WriteOnly));
    html.write("<p>Good morning</p>");
    html.close();
    w->addProgram(); // Program1 again (the name is free), number 1

    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(1));
    QCOMPARE(curProgram(), source);
    w->ui->actionCopy->trigger();
    w->ui->actionPaste->trigger();
    w->ui->actionPaste->trigger(); // the held copy stays
    QVERIFY(messages.isEmpty());
    QCOMPARE(screen->programs->size(), 4);
    // Each copy takes the next free number and a name that says it is a copy, and sorts by that
    // number; the source keeps its own.
    QCOMPARE(childTexts(w->ui->twProgram->topLevelItem(0)),
             QStringList({"Program1", "Morning (copy)", "Morning (copy 2)", "Morning"}));
    QSet<QString> ids, files;
    QList<int> numbers;
    for (CLedProgram *p : *screen->programs) {
        ids << p->ID;
        numbers << p->No;
        if (p->Name.startsWith(QLatin1String("Morning"))) {
            QCOMPARE(p->No, p == source ? 5 : p->Name == QLatin1String("Morning (copy)") ? 2 : 3);
            QCOMPARE(p->regions->size(), 2);
            QCOMPARE(p->regions->at(1)->name, QStringLiteral("Clock1"));
            auto *t = static_cast<TextFileRegion *>(p->regions->at(0));
            files << t->file;
            QCOMPARE(readAll(t->file), QByteArray("<p>Good morning</p>"));
        }
    }
    QCOMPARE(ids.size(), 4);
    std::sort(numbers.begin(), numbers.end());
    QCOMPARE(numbers, QList<int>({1, 2, 3, 5}));
    QCOMPARE(files.size(), 3);
    QCOMPARE(text->file, QStringLiteral("work/") + QFileInfo(text->file).fileName());
    QVERIFY(QFileInfo(text->file).fileName().startsWith(QLatin1Char('{')));
    // The pasted program is current and in the tree with its regions.
    QCOMPARE(w->ui->twProgram->currentItem()->childCount(), 2);
    QCOMPARE(curProgram()->Name, QStringLiteral("Morning (copy 2)"));
    QVERIFY(curProgram() != source);

    // Saved, every copy's text file name is in the project file.
    w->ui->actionSave->trigger();
    const QString led = ledPath(screen);
    QVERIFY(wellFormed(led));
    QCOMPARE(xpath(led, QStringLiteral("count(/Node/Node/Node/Attribute[@Name='TextEdit'])")), QStringLiteral("3"));
}

void tst_ProgramTree::copyOfARegionHoldsNothing()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    w->ui->actionCopy->trigger();
    QVERIFY(w->p_copyProgram);
    w->AddNewItem(LED_Type_Clock);
    w->ui->actionCopy->trigger();
    QVERIFY(!w->p_copyProgram);
    w->ui->actionPaste->trigger();
    QCOMPARE(gScreenList->last()->programs->size(), 1);
}

void tst_ProgramTree::contextMenuByLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<QStringList>("menu");
    QTest::newRow("project, right") << 0 << int(Qt::RightButton) << QStringList{"actionSend", "actionRename"};
    QTest::newRow("program, right") << 1 << int(Qt::RightButton)
                                    << QStringList{"actionSendOne", "actionCut", "actionCopy", "actionPaste", "actionRename"};
    QTest::newRow("region, right") << 2 << int(Qt::RightButton)
                                   << QStringList{"actionUp", "actionDown", "actionCut", "actionCopy", "actionPaste",
                                                  "actionRename"};
    QTest::newRow("project, left") << 0 << int(Qt::LeftButton) << QStringList{"(no menu)"};
}

void tst_ProgramTree::contextMenuByLevel()
{
    QFETCH(int, level);
    QFETCH(int, buttonValue);
    const auto button = Qt::MouseButton(buttonValue);
    QFETCH(QStringList, menu);
    std::unique_ptr<MainWindow> w(shownWindowWithProgram());
    QVERIFY(w);
    w->AddNewItem(LED_Type_Text);
    w->ui->swShow->setCurrentWidget(w->ui->pageDevices);
    QTreeWidgetItem *item = w->ui->twProgram->topLevelItem(0);
    for (int i = 0; i < level; ++i)
        item = item->child(0);
    QWidget *viewport = w->ui->twProgram->viewport();
    const QPoint at = w->ui->twProgram->visualItemRect(item).center();
    QWindow *window = w->windowHandle();
    const QPoint inWindow = viewport->mapTo(w.get(), at);
    QTest::mousePress(window, button, Qt::NoModifier, inWindow);
    QTest::mouseRelease(window, button, Qt::NoModifier, inWindow);
    QCOMPARE(w->ui->swShow->currentWidget(), w->ui->pageProgramEdit);
    QCOMPARE(menus.isEmpty() ? QStringList{"(no menu)"} : menus.first(), menu);
}

void tst_ProgramTree::renameInPlace_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("way");
    for (const char *way : {"menu", "F2", "double click"}) {
        QTest::addRow("project, %s", way) << 0 << QString::fromLatin1(way);
        QTest::addRow("program, %s", way) << 1 << QString::fromLatin1(way);
        QTest::addRow("region, %s", way) << 2 << QString::fromLatin1(way);
    }
}

// Rename in the tree's menu, F2 and a double click edit the item's name in place: the project,
// program or region takes the name typed (without the spaces around it), its page and the tree
// show it, an empty name changes nothing, and the rename is a step that undo takes back.
void tst_ProgramTree::renameInPlace()
{
    QFETCH(int, level);
    QFETCH(QString, way);
    std::unique_ptr<MainWindow> w(shownWindowWithProgram());
    QVERIFY(w);
    w->AddNewItem(LED_Type_Text);
    QTreeWidget *tree = w->ui->twProgram;
    QTreeWidgetItem *item = tree->topLevelItem(0);
    for (int i = 0; i < level; ++i)
        item = item->child(0);
    CLedScreen *screen = gScreenList->last();
    CLedProgram *program = screen->programs->first();
    CLedRegion *region = program->regions->first();
    const auto name = [&]() {
        return level == 0 ? screen->Name : level == 1 ? program->Name : region->name;
    };
    const QString before = name();
    const QRect rect = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QCOMPARE(tree->currentItem(), item);
    CProjectHistory *history = w->history(screen);
    QVERIFY(history);
    QTRY_VERIFY(!w->historyWorkPending());
    const int steps = history->index();

    const auto startEditing = [&]() {
        if (way == QLatin1String("menu")) {
            const auto recordMenus = gPromptMenu;
            gPromptMenu = [](QMenu *menu) {
                for (QAction *a : menu->actions()) {
                    if (a->objectName() == QLatin1String("actionRename"))
                        a->trigger();
                }
            };
            QContextMenuEvent request(QContextMenuEvent::Mouse, rect.center(), tree->viewport()->mapToGlobal(rect.center()));
            QApplication::sendEvent(tree->viewport(), &request);
            gPromptMenu = recordMenus;
        } else if (way == QLatin1String("F2")) {
            tree->setFocus();
            QTest::keyClick(tree, Qt::Key_F2);
        } else {
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
            // The double click ends with the button let go, as a hand's does.
            QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        }
    };
    const auto editor = [&]() -> QLineEdit * {
        for (QLineEdit *line : tree->viewport()->findChildren<QLineEdit *>()) {
            if (line->isVisible())
                return line;
        }
        return nullptr;
    };

    // An empty name leaves the old one.
    startEditing();
    QTRY_VERIFY(editor());
    editor()->selectAll();
    QTest::keyClick(editor(), Qt::Key_Delete);
    QTest::keyClick(editor(), Qt::Key_Return);
    QTRY_VERIFY(!editor());
    QCOMPARE(name(), before);
    QCOMPARE(item->text(0), before);

    startEditing();
    QTRY_VERIFY(editor());
    editor()->selectAll();
    QTest::keyClicks(editor(), QStringLiteral("  Evening news  "));
    QTest::keyClick(editor(), Qt::Key_Return);
    QTRY_VERIFY(!editor());
    QCOMPARE(name(), QStringLiteral("Evening news"));
    QCOMPARE(item->text(0), QStringLiteral("Evening news"));
    if (level == 0)
        QCOMPARE(w->ui->ledtName_project->text(), QStringLiteral("Evening news"));
    else if (level == 1)
        QCOMPARE(w->ui->ledtProgram_name->text(), QStringLiteral("Evening news"));
    QTRY_VERIFY(!w->historyWorkPending());
    QCOMPARE(history->index(), steps + 1);

    w->actionUndo->trigger();
    runDeferredDeletes();
    screen = gScreenList->last();
    program = screen->programs->first();
    region = program->regions->first();
    QCOMPARE(name(), before);
    item = tree->topLevelItem(0);
    for (int i = 0; i < level; ++i)
        item = item->child(0);
    QCOMPARE(item->text(0), before);
}

void tst_ProgramTree::contextMenuActsAfterThePress_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("action");
    QTest::newRow("program, cut") << 1 << "actionCut";
    QTest::newRow("region, cut") << 2 << "actionCut";
    QTest::newRow("region, down") << 2 << "actionDown";
}

// The menu's choice runs once the press and the menu are over: a cut takes the pressed item out of
// the tree, which it must not do while the tree is still handing out that item's press.
void tst_ProgramTree::contextMenuActsAfterThePress()
{
    QFETCH(int, level);
    QFETCH(QString, action);
    std::unique_ptr<MainWindow> w(shownWindowWithProgram());
    QVERIFY(w);
    w->AddNewItem(LED_Type_Text);
    w->AddNewItem(LED_Type_Clock);
    w->addProgram();
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
    QTreeWidgetItem *item = level == 1 ? project->child(0) : project->child(0)->child(0);
    const QString pressedName = item->text(0);
    QStringList offered;
    const auto recordMenus = gPromptMenu;
    gPromptMenu = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            offered << a->objectName();
            if (a->objectName() == action)
                a->trigger();
        }
    };
    auto *acted = w->findChild<QAction *>(action);
    QVERIFY(acted);
    QSignalSpy ran(acted, &QAction::triggered);
    // The right press makes the item current, then the window hands the tree the context-menu
    // request, as the platform's window does after a right press.
    QWidget *viewport = w->ui->twProgram->viewport();
    const QPoint at = w->ui->twProgram->visualItemRect(item).center();
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    QCOMPARE(w->ui->twProgram->currentItem(), item);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &request);
    QVERIFY(offered.contains(action));
    // Chosen inside the request, not run inside it: the item is where it was.
    QCOMPARE(ran.count(), 0);
    QCOMPARE(level == 1 ? project->child(0) : project->child(0)->child(0), item);
    QCOMPARE(item->text(0), pressedName);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
    QTRY_COMPARE(ran.count(), 1);
    gPromptMenu = recordMenus;
    if (level == 1) {
        QCOMPARE(project->childCount(), 1);
        QCOMPARE(gScreenList->last()->programs->size(), 1);
    } else if (action == QLatin1String("actionCut")) {
        QCOMPARE(project->child(0)->childCount(), 1);
        QVERIFY(project->child(0)->child(0)->text(0) != pressedName);
    } else {
        QCOMPARE(project->child(0)->childCount(), 2);
        QCOMPARE(project->child(0)->child(1)->text(0), pressedName);
    }
}

// A screen reader walks the window, a message box and the tree's context menu while they show and
// go, and the window right after a new region, before the event loop turns: the tool bars still
// list their buttons, and no id it learned names another widget now. Accessibility is on as with a
// reader, so the program tree lets its cells go as its rows change.
void tst_ProgramTree::accessibleTreeKeepsTheToolBars()
{
    keepAccessibleIdsUnique();
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    std::unique_ptr<MainWindow> w(shownWindowWithProgram());
    QVERIFY(w);
    AccessibleIdBook book;
    book.walk(w.get());
    const QList<QToolBar *> bars = w->findChildren<QToolBar *>();
    QList<QStringList> buttons;
    for (QToolBar *bar : bars)
        buttons << AccessibleIdBook::buttonNames(bar);
    int listed = 0;
    for (const QStringList &names : qAsConst(buttons))
        listed += names.size();
    QVERIFY(listed > 0);

    const auto recorded = gPromptInformation;
    const auto recordedMenus = gPromptMenu;
    gPromptInformation = showInformationBox;
    gPromptMenu = [](QMenu *menu) { menu->exec(QPoint(10, 10)); };
    bool boxRead = false;
    QTimer::singleShot(0, this, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            book.walk(box);
            boxRead = true;
            qobject_cast<QDialog *>(box)->done(0);
        }
    });
    promptInformation(w.get(), gSetting.Prompt, QStringLiteral("Connecting to the device server failed"));
    bool menuRead = false;
    QTimer::singleShot(0, this, [&] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            book.walk(menu);
            menuRead = true;
            menu->close();
        }
    });
    w->showProgramMenu(1);
    gPromptInformation = recorded;
    gPromptMenu = recordedMenus;
    QVERIFY(boxRead);
    QVERIFY(menuRead);

    // The tree read last, as a reader that has just looked at the projects.
    book.walk(w->ui->twProgram);
    w->AddNewItem(LED_Type_Text);
    book.walk(w.get());
    QVERIFY2(book.reused.isEmpty(), qPrintable(book.reused.join(QLatin1Char('\n'))));
    QCOMPARE(w->findChildren<QToolBar *>(), bars);
    for (int i = 0; i < bars.size(); ++i)
        QCOMPARE(AccessibleIdBook::buttonNames(bars[i]), buttons[i]);
    // The Send button among them, shown to a reader, on this first look.
    QAccessibleInterface *send = QAccessible::queryAccessibleInterface(w->ui->toolBar_2->widgetForAction(w->ui->actionSend));
    QVERIFY(send && send->isValid());
    QVERIFY(!send->state().invisible);
    QCOMPARE(send->text(QAccessible::Name), w->ui->actionSend->text());
    const QAccessible::Id sendId = QAccessible::uniqueId(send);
    QCOMPARE(book.objects.value(sendId).data(), send->object());
    // And once more after the event loop has turned.
    QApplication::processEvents();
    book.walk(w.get());
    QVERIFY2(book.reused.isEmpty(), qPrintable(book.reused.join(QLatin1Char('\n'))));
    for (int i = 0; i < bars.size(); ++i)
        QCOMPARE(AccessibleIdBook::buttonNames(bars[i]), buttons[i]);
}

void tst_ProgramTree::placement_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<QRect>>("rects");
    auto r = [](int l, int t, int rr, int b) { return QRect(QPoint(l, t), QPoint(rr, b)); };
    QTest::newRow("64 x 32") << 64 << 32
                             << QList<QRect>{r(0, 0, 31, 15), r(32, 0, 63, 15), r(0, 16, 31, 31), r(32, 16, 63, 31),
                                             r(16, 8, 47, 23), r(16, 8, 47, 23)};
    QTest::newRow("65 x 33: the last column and row stay free")
        << 65 << 33
        << QList<QRect>{r(0, 0, 31, 15), r(32, 0, 63, 15), r(0, 16, 31, 31), r(32, 16, 63, 31),
                        r(16, 8, 47, 23), r(16, 8, 47, 23)};
}

void tst_ProgramTree::placement()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QList<QRect>, rects);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    gScreenList->last()->setScreenSize(width, height);
    w->addProgram();
    const LED_Type_Edit kinds[] = {LED_Type_Text, LED_Type_Clock, LED_Type_Graphic,
                                   LED_Type_Timing, LED_Type_Temp, LED_Type_Humid};
    for (LED_Type_Edit kind : kinds)
        w->AddNewItem(kind);
    CLedProgram *program = curProgram();
    QCOMPARE(program->regions->size(), rects.size());
    for (int i = 0; i < rects.size(); ++i)
        QCOMPARE(rectOf(program->regions->at(i)), rects[i]);

    // The project file keeps the rectangles.
    w->ui->actionSave->trigger();
    const QString led = ledPath(gScreenList->last());
    QCOMPARE(xpath(led, QStringLiteral("string(/Node/Node/Node[2]/Attribute[@Name='X_Coor'])")), QStringLiteral("32"));
    QCOMPARE(xpath(led, QStringLiteral("string(/Node/Node/Node[3]/Attribute[@Name='Height'])")), QStringLiteral("16"));
}

void tst_ProgramTree::realTimeRegionCoversTheProgram()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    gScreenList->last()->setScreenSize(65, 33);
    w->addProgram();
    for (int i = 0; i < 5; ++i) {
        w->AddNewItem(LED_Type_RealTimeFresh);
        QCOMPARE(rectOf(curRegion()), QRect(0, 0, 65, 33));
    }
    QCOMPARE(curRegion()->name, QStringLiteral("PlayRuntime5"));
    QCOMPARE(w->ui->twProgram->currentItem()->text(0), QStringLiteral("PlayRuntime5"));
}

void tst_ProgramTree::regionNamesTakeTheSmallestFreeNumber()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    w->AddNewItem(LED_Type_Text);
    w->AddNewItem(LED_Type_Clock);
    QTreeWidgetItem *programItem = w->ui->twProgram->currentItem()->parent();
    QCOMPARE(childTexts(programItem), QStringList({"Text1", "Text2", "Clock1"}));
    QCOMPARE(QIcon(w->ui->twProgram->currentItem()->icon(0)).isNull(), false);
    w->ui->twProgram->setCurrentItem(programItem->child(0));
    w->ui->actionDelete->trigger();
    w->AddNewItem(LED_Type_Text);
    QCOMPARE(childTexts(programItem), QStringList({"Text2", "Clock1", "Text1"}));

    // In the shipped English wording.
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
    loadGlobalText();
    w->AddNewItem(LED_Type_Graphic);
    w->AddNewItem(LED_Type_RealTimeFresh);
    QCOMPARE(childTexts(programItem).mid(3), QStringList({"Picture1", "Real-time1"}));
    gTextMap->clear();

    // Icons by kind; none for a number that is no kind.
    QCOMPARE(MainWindow::getTypeIcon(LED_Type_Humid), QStringLiteral(":/png48/images/48/humid.png"));
    QCOMPARE(MainWindow::getTypeIcon(LED_Type_RealTimeFresh), QStringLiteral(":/png48/images/48/rtFresh.png"));
    QCOMPARE(MainWindow::getTypeIcon(LED_Type_Edit(9)), QString());
    QVERIFY(!QIcon(MainWindow::getTypeIcon(LED_Type_Table)).pixmap(16, 16).isNull());
}

void tst_ProgramTree::addingWithTheProjectItemCurrent()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->AddNewItem(LED_Type_Text); // no project
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, PleaseCreateProject);
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), 0);

    w->openProject(QString());
    w->AddNewItem(LED_Type_Text); // a project without programs gets Program1 first
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
    QCOMPARE(childTexts(project), QStringList{"Program1"});
    QCOMPARE(childTexts(project->child(0)), QStringList{"Text1"});
    QCOMPARE(curRegion()->name, QStringLiteral("Text1"));

    // The project's only program takes the region.
    CLedScreen *screen = gScreenList->first();
    w->ui->twProgram->setCurrentItem(project);
    w->AddNewItem(LED_Type_Clock);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(screen->programs->size(), 1);
    QCOMPARE(childTexts(project->child(0)), (QStringList{"Text1", "Clock1"}));
    QCOMPARE(w->ui->twProgram->currentItem(), project->child(0)->child(1));

    // Of several, the program the canvas shows takes it.
    w->addProgram();
    QCOMPARE(screen->programs->size(), 2);
    w->ui->twProgram->setCurrentItem(project);
    QCOMPARE(screen->curProgramIndex, 1);
    w->AddNewItem(LED_Type_Graphic);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(childTexts(project->child(1)).size(), 1);
    QCOMPARE(curRegion()->type, int(LED_Type_Graphic));
    QCOMPARE(w->ui->twProgram->currentItem(), project->child(1)->child(0));
    QCOMPARE(childTexts(project->child(0)).size(), 2);

    // Several and none shown: the operator must choose one.
    w->ui->twProgram->setCurrentItem(project);
    screen->curProgramIndex = -1;
    w->AddNewItem(LED_Type_Clock);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[1].text, PleaseChooseProgram);
    QCOMPARE(screen->programs->at(0)->regions->size(), 2);
    QCOMPARE(screen->programs->at(1)->regions->size(), 1);
}

void tst_ProgramTree::mediaRegionAtMostOnce()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    CLedProgram *program = curProgram();
    program->bg_musicPlay = true;
    w->AddNewItem(LED_Type_Media);
    QVERIFY(!program->bg_musicPlay);
    QCOMPARE(curRegion()->type, int(LED_Type_Media));
    QCOMPARE(curRegion()->name, QStringLiteral("Media1"));
    messages.clear(); // the music switched off is told (musicSwitchedOffByAVideoIsTold)
    program->bg_musicPlay = true;
    w->AddNewItem(LED_Type_Media);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, WarningHasMediaOrMusic);
    QCOMPARE(program->regions->size(), 1);
    QVERIFY(!program->bg_musicPlay); // the check itself switches the music off
}

void tst_ProgramTree::musicSwitchedOffByAVideoIsTold_data()
{
    QTest::addColumn<bool>("musicOn");
    QTest::addColumn<bool>("pasted"); // the video is pasted from another program, else added
    QTest::newRow("music on, a video added") << true << false;
    QTest::newRow("music off, a video added") << false << false;
    QTest::newRow("music on, a video pasted") << true << true;
    QTest::newRow("music off, a video pasted") << false << true;
}

// A program plays a video or background music: a video that comes in switches the music off, and
// the operator is told at that moment, with the program's and the music's names; the music file
// stays chosen. Music that was off is switched off without a word.
void tst_ProgramTree::musicSwitchedOffByAVideoIsTold()
{
    QFETCH(bool, musicOn);
    QFETCH(bool, pasted);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    if (pasted) {
        w->AddNewItem(LED_Type_Media);
        w->ui->actionCopy->trigger();
        w->addProgram();
    }
    CLedProgram *program = curProgram();
    program->Name = QStringLiteral("Morning show");
    program->bg_musicName = QDir::current().absoluteFilePath(QStringLiteral("tone.mp3"));
    program->bg_musicPlay = musicOn;
    messages.clear();
    if (pasted)
        w->ui->actionPaste->trigger();
    else
        w->AddNewItem(LED_Type_Media);
    QTRY_COMPARE(program->regions->size(), 1);
    QCOMPARE(program->regions->first()->type, int(LED_Type_Media));
    QVERIFY(!program->bg_musicPlay);
    QCOMPARE(program->bg_musicName, QDir::current().absoluteFilePath(QStringLiteral("tone.mp3")));
    if (!musicOn) {
        QVERIFY(messages.isEmpty());
        return;
    }
    QCOMPARE(messages.size(), 1);
    const QString &text = messages.first().text;
    QVERIFY2(text.contains(QStringLiteral("\"Morning show\"")) && text.contains(QStringLiteral("\"tone.mp3\"")),
             qPrintable(text));
    // The check box it names is the one on the program page, as the operator reads it.
    QVERIFY2(text.contains(QString::fromUtf8("音乐")), qPrintable(text));
    // A second video is refused as before, and nothing more is said of the music.
    program->bg_musicPlay = true;
    w->AddNewItem(LED_Type_Media);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.last().text, WarningHasMediaOrMusic);
}

void tst_ProgramTree::musicWithAVideoInAFileIsTold_data()
{
    QTest::addColumn<QList<bool>>("musicOn"); // per program, each with a video
    QTest::newRow("one program with music and a video") << QList<bool>{true};
    QTest::newRow("two of three with music and a video") << QList<bool>{true, false, true};
    QTest::newRow("music off beside the video") << QList<bool>{false};
}

// A file made elsewhere may give a program both a video and background music. The program plays
// the video only: the music is switched off as the project opens, in one box naming the project,
// the programs and their music, and never later without a word (the program shown, a second video
// refused).
void tst_ProgramTree::musicWithAVideoInAFileIsTold()
{
    QFETCH(QList<bool>, musicOn);
    QString file;
    QString projectName;
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        w->openProject(QString());
        CLedScreen *screen = gScreenList->last();
        projectName = screen->Name;
        for (int i = 0; i < musicOn.size(); ++i) {
            w->addProgram();
            CLedProgram *program = curProgram();
            program->Name = QStringLiteral("Show %1").arg(i + 1);
            program->bg_musicName = QDir::current().absoluteFilePath(QStringLiteral("tone%1.mp3").arg(i + 1));
            w->AddNewItem(LED_Type_Media);
        }
        w->ui->actionSave->trigger();
        file = QDir::current().absoluteFilePath(QStringLiteral("set/both.led"));
        QVERIFY(QFile::copy(ledPath(screen), file));
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
        w->ui->actionDelete->trigger();
        runDeferredDeletes();
    }
    // The file as another tool would write it: music ticked beside the video.
    QByteArray bytes = readAll(file);
    int at = 0;
    for (bool on : musicOn) {
        at = bytes.indexOf("Name=\"bg_musicPlay\"", at);
        QVERIFY(at > 0);
        const int value = bytes.indexOf('>', at) + 1;
        QCOMPARE(bytes.at(value), '0');
        bytes[value] = on ? '1' : '0';
        at = value;
    }
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(bytes), qint64(bytes.size()));
    }

    std::unique_ptr<MainWindow> w(makeWindow());
    messages.clear();
    w->openProject(file);
    QCOMPARE(gScreenList->size(), 1);
    CLedScreen *screen = gScreenList->last();
    QCOMPARE(screen->programs->size(), musicOn.size());
    QStringList named;
    for (int i = 0; i < musicOn.size(); ++i) {
        CLedProgram *program = screen->programs->at(i);
        QVERIFY(!program->bg_musicPlay);
        // The music stays chosen.
        QCOMPARE(QFileInfo(program->bg_musicName).fileName(), QStringLiteral("tone%1.mp3").arg(i + 1));
        if (musicOn.at(i))
            named << QStringLiteral("\"Show %1\" (\"tone%1.mp3\")").arg(i + 1);
    }
    if (named.isEmpty()) {
        QVERIFY(messages.isEmpty());
    } else {
        QCOMPARE(messages.size(), 1);
        const QString &text = messages.first().text;
        QVERIFY2(text.contains(QLatin1Char('"') + projectName + QLatin1Char('"')) && text.contains(named.join(QStringLiteral(", "))),
                 qPrintable(text));
        for (int i = 0; i < musicOn.size(); ++i)
            QCOMPARE(text.contains(QStringLiteral("Show %1").arg(i + 1)), musicOn.at(i));
        QVERIFY2(text.contains(QString::fromUtf8("音乐")), qPrintable(text));
    }
    // Shown and refused a second video, the programs say nothing more of their music.
    messages.clear();
    QTreeWidgetItem *projectItem = w->ui->twProgram->topLevelItem(0);
    for (int i = 0; i < projectItem->childCount(); ++i) {
        w->ui->twProgram->setCurrentItem(projectItem->child(i));
        QVERIFY(!w->ui->cbBGMusic->isChecked());
        QVERIFY(!w->ui->cbBGMusic->isEnabled());
        w->AddNewItem(LED_Type_Media);
    }
    QCOMPARE(messages.size(), musicOn.size());
    for (const Shown &shown : qAsConst(messages))
        QCOMPARE(shown.text, WarningHasMediaOrMusic);
    // Saved, the file says what the program plays.
    w->ui->actionSave->trigger();
    QVERIFY(!readAll(ledPath(screen)).contains("Name=\"bg_musicPlay\">1"));
    w->ui->twProgram->setCurrentItem(projectItem);
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
}

void tst_ProgramTree::everyKindReachesTheFileAndTheExport()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(64, 32);
    w->addProgram();
    const QStringList actions = {"actionMedia", "actionText", "actionClock", "actionPic", "actionTime",
                                 "actionTemperature", "actionHumid", "actionTable", "actionRTFresh"};
    for (const QString &name : actions)
        w->findChild<QAction *>(name)->trigger();
    QVERIFY(messages.isEmpty());
    CLedProgram *program = curProgram();
    QCOMPARE(program->regions->size(), 9);
    for (int kind = 0; kind < 9; ++kind)
        QCOMPARE(program->regions->at(kind)->type, kind);

    w->ui->actionSave->trigger();
    const QString led = ledPath(screen);
    QVERIFY(wellFormed(led));
    QCOMPARE(xpath(led, QStringLiteral("count(/Node/Node/Node[@Level='2'])")), QStringLiteral("9"));
    QCOMPARE(xpath(led, QStringLiteral("string(/Node/Node/Node[9]/@Type)")), QStringLiteral("8"));
    QCOMPARE(xpath(led, QStringLiteral("string(/Node/Node/Node[9]/Attribute[@Name='Width'])")), QStringLiteral("64"));

    // Reopened, the regions come back in order with their names.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
    w->openProject(led);
    QTreeWidgetItem *programItem = w->ui->twProgram->topLevelItem(0)->child(0);
    QCOMPARE(childTexts(programItem),
             QStringList({"Media1", "Text1", "Clock1", "Pic1", "Time1", "Temperature1", "Humid1", "Table1",
                          "PlayRuntime1"}));

    // The export takes them too.
    screen = gScreenList->last();
    for (CLedProgram *p : *screen->programs)
        p->checked = true;
    const QString list = screen->formatForDownLoad();
    QVERIFY2(!list.isEmpty(), "the export failed");
    QVERIFY(wellFormed(QStringLiteral("down/") + list));
}

QTEST_MAIN(tst_ProgramTree)
#include "tst_programtree.moc"
