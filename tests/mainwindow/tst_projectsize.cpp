// The project page's download size: shown after the page, counted a slice at a time while the
// window handles its events, and always the number a whole count of the project gives, also after
// changes made before or while it is counted, an undo, a picture changed on disk and a program the
// send left unticked; pictures not made yet are made off the window's thread before the project,
// a program or a region is counted, a table's render among them.
#include "projectfixture.h"
#include "../support/downfiles.h"
#include "../support/manyprograms.h"

#include "cledclockwidget.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "cmyrichedit.h"
#include "leddownfolder.h"
#include "ledprojectsize.h"
#include "ledsizecache.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "projectsizememo.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace {

// A project file of n programs with a text, a clock and a temperature region each.
QString writeProject(MainWindow *w, int n)
{
    return writeManyProgramsFromWindow(w, n, QStringLiteral("many.led"));
}

// A picture of the size with a pattern that depends on seed, so that its PNG differs in bytes.
bool writePicture(const QString &path, int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i)
        painter.fillRect((i * 37 + seed * 11) % width, (i * 13 + seed * 7) % height, 3 + seed % 5, 2,
                         QColor::fromHsv((i * 29 + seed * 53) % 360, 255, 255));
    painter.end();
    return image.save(path);
}

using Change = std::function<void(MainWindow *, CLedScreen *)>;

bool setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

void selectItem(MainWindow *w, int program)
{
    // The project opened last, after the one its programs were copied from.
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(gScreenList->size() - 1);
    w->ui->twProgram->setCurrentItem(program < 0 ? project : project->child(program));
}

} // namespace

Q_DECLARE_METATYPE(Change)

class tst_ProjectSize : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpSuite();
        installHooks();
    }
    void init()
    {
        setUpCase();
        // The cases make their files just before they count: a count stays kept all the same.
        CProjectSizeMemo::settleMs = 0;
    }
    void cleanup()
    {
        CProjectSizeMemo::settleMs = 2000;
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
    }
    void cleanupTestCase() { tearDownSuite(); }

    void shownSizeIsTheWholeCount_data();
    void shownSizeIsTheWholeCount();
    void clickDoesNotCountTheProject();
    void countUnderWayGoesOn();
    void picturesOfAPageLeftCountNothing();
    void picturesMadeOffTheWindowsThread();
    void keptSizeFollowsEveryChange_data();
    void keptSizeFollowsEveryChange();
    void recentFileKeepsNoSize();
    void pictureReadBetweenSlicesIsNoPartOfTheCount();
    void tableCountedOffTheWindowsThread();
    void textTooLargeNotNamedByEveryCount();
};

void tst_ProjectSize::shownSizeIsTheWholeCount_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("whileShown");
    QTest::addColumn<bool>("sizeMoves");
    // Whether selecting the project again counts it: nothing the count is made from changed
    // otherwise, and the size counted before is shown at once.
    QTest::addColumn<bool>("counted");
    enum { Nothing, Smaller, Added, Deleted, Background, Rewritten, Undo, Unticked, Renamed };
    // whileShown: the change comes right after the project item was selected, before any of the
    // count ran, so the count under way must start again.
    QTest::newRow("nothing changed") << int(Nothing) << false << false << false;
    // What is counted of this project (the list, the temperature's glyphs) keeps its size on a
    // smaller screen; the clocks' plates, drawn again for the size, are sent but not counted.
    QTest::newRow("smaller screen") << int(Smaller) << false << false << true;
    QTest::newRow("smaller screen while counted") << int(Smaller) << true << false << true;
    // The new program's clock adds no file before it is drawn once. Added without a record.
    QTest::newRow("program added") << int(Added) << false << false << true;
    QTest::newRow("program deleted") << int(Deleted) << false << true << true;
    QTest::newRow("background picture") << int(Background) << false << true << true;
    QTest::newRow("background picture while counted") << int(Background) << true << true << true;
    QTest::newRow("picture rewritten on disk") << int(Rewritten) << false << true << true;
    QTest::newRow("undo landing on the project") << int(Undo) << true << true << true;
    QTest::newRow("program unticked for the send") << int(Unticked) << false << false << false;
    QTest::newRow("project renamed while counted") << int(Renamed) << true << false << true;
}

void tst_ProjectSize::shownSizeIsTheWholeCount()
{
    QFETCH(int, kind);
    QFETCH(bool, whileShown);
    QFETCH(bool, sizeMoves);
    QFETCH(bool, counted);
    enum { Nothing, Smaller, Added, Deleted, Background, Rewritten, Undo, Unticked, Renamed };
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString file = writeProject(w.get(), 6);
    QVERIFY(!file.isEmpty());
    w->openProject(file);
    CLedScreen *screen = gScreenList->last();
    QCOMPARE(screen->programs->size(), 6);
    const QString picture = QDir::current().absoluteFilePath(QStringLiteral("back.png"));
    QVERIFY(writePicture(picture, 256, 64, 1));

// The size the page shows once its count ended.
#define WAIT_FOR_COUNT() QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000)
    auto setBackground = [&](CLedProgram *program) {
        program->bgModel = 1;
        program->bg_graphicName = picture;
        w->recordChange();
    };

    // What each row starts from, counted once on the project page.
    if (kind == Rewritten)
        setBackground(screen->programs->at(2));
    if (kind == Undo) {
        selectItem(w.get(), -1);
        WAIT_FOR_COUNT();
        // A change recorded on the project page: its undo lands there again.
        setBackground(screen->programs->at(3));
    }
    selectItem(w.get(), -1);
    WAIT_FOR_COUNT();
    const qint64 before = w->shownProjectSize();
    QCOMPARE(before, screen->getDownLoadSize(false));
    selectItem(w.get(), 1);
    if (whileShown)
        selectItem(w.get(), -1);

    switch (kind) {
    case Nothing:
        break;
    case Smaller:
        screen->setScreenSize(48, 16);
        w->recordChange();
        break;
    case Added:
        w->addProgram();
        w->AddNewItem(LED_Type_Clock);
        break;
    case Deleted:
        selectItem(w.get(), 3);
        w->ui->actionDelete->trigger();
        QCOMPARE(screen->programs->size(), 5);
        break;
    case Background:
        setBackground(screen->programs->at(4));
        break;
    case Rewritten:
        // Another picture of a size of its own; the project file still names the same path.
        QVERIFY(writePicture(picture, 200, 50, 2));
        break;
    case Undo:
        QVERIFY(w->actionUndo->isEnabled());
        w->actionUndo->trigger();
        QCOMPARE(int(screen->programs->at(3)->bgModel), 0);
        QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pageScreenParam);
        break;
    case Unticked:
        screen->programs->at(2)->checked = false;
        screen->programs->at(5)->checked = false;
        break;
    case Renamed:
        w->ui->ledtName_project->setText(QStringLiteral("Another name"));
        emit w->ui->ledtName_project->editingFinished();
        QCOMPARE(screen->Name, QStringLiteral("Another name"));
        // The status bar follows the name at once, the count still under way.
        QVERIFY2(w->lbStatusSize->text().startsWith(QStringLiteral("Another name: ")), qPrintable(w->lbStatusSize->text()));
        break;
    }
    if (!whileShown) {
        const int exported = ProjectSizeRun::programsExported();
        selectItem(w.get(), -1);
        if (counted) {
            // The page does not wait for the count: a word stands for the size meanwhile.
            QCOMPARE(w->shownProjectSize(), qint64(-1));
            QVERIFY(w->lbStatusSize->text().startsWith(screen->Name + QStringLiteral(": ")));
            QVERIFY(!w->lbStatusSize->text().endsWith(QLatin1Char('B')));
        } else {
            // Counted before, and nothing that counts changed: shown at once, nothing exported.
            QCOMPARE(w->shownProjectSize(), before);
            QCOMPARE(ProjectSizeRun::programsExported(), exported);
        }
    }
    WAIT_FOR_COUNT();
    const qint64 shown = w->shownProjectSize();
    // The program document the count put together from its programs' pieces is the whole
    // export's byte for byte (down/ names it by its digest): the export finds it there already.
    const QStringList down = QDir(gDownDir).entryList(QDir::Files, QDir::Name);
    const qint64 whole = screen->getDownLoadSize(false);
    QCOMPARE(QDir(gDownDir).entryList(QDir::Files, QDir::Name), down);
    QVERIFY(whole > 0);
    QCOMPARE(shown, whole);
    QCOMPARE(w->lbStatusSize->text(), screen->Name + QStringLiteral(": ") + MainWindow::sizeText(whole));
    if (sizeMoves)
        QVERIFY2(shown != before, qPrintable(QString::number(shown)));
    // Every clock, of the program shown or of a hidden one, is sent with a plate of its size.
    for (CLedProgram *p : *screen->programs) {
        for (CLedRegion *r : *p->regions) {
            auto *clock = qobject_cast<CLedClockWidget *>(r->itemWidget);
            if (!clock || !clock->IsAnalog)
                continue;
            QVERIFY(!clock->dialPlatePath.isEmpty());
            QCOMPARE(QImage(gDownDir + clock->dialPlatePath).size(), clock->size());
        }
    }
    // The count ticks every program for the send, as a whole count does.
    for (CLedProgram *p : *screen->programs)
        QVERIFY(p->checked);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
#undef WAIT_FOR_COUNT
}

void tst_ProjectSize::clickDoesNotCountTheProject()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const int n = 120;
    const QString file = writeProject(w.get(), n);
    QVERIFY(!file.isEmpty());
    w->openProject(file);
    CLedScreen *screen = gScreenList->last();
    QCOMPARE(screen->programs->size(), n);
    QTreeWidget *tree = w->ui->twProgram;
    QTreeWidgetItem *project = tree->topLevelItem(gScreenList->size() - 1);
    selectItem(w.get(), 0);
    QApplication::processEvents();

    // The first click counts; the second finds nothing changed; before the third a program is
    // renamed, and the project is counted again.
    qint64 counted = -1;
    for (int click = 0; click < 3; ++click) {
        if (click == 2) {
            screen->programs->at(7)->Name = QStringLiteral("Renamed");
            w->recordChange();
        }
        tree->scrollToItem(project);
        const int exportedBefore = ProjectSizeRun::programsExported();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(project).center());
        QCOMPARE(tree->currentItem(), project);
        // The click itself shows the page only: counting the project in it would export every
        // program before the window could handle anything else.
        QCOMPARE(ProjectSizeRun::programsExported() - exportedBefore, 0);
        if (click == 1) {
            QCOMPARE(w->shownProjectSize(), counted);
            QApplication::processEvents();
            QCOMPARE(ProjectSizeRun::programsExported() - exportedBefore, 0);
        } else {
            QCOMPARE(w->shownProjectSize(), qint64(-1));
            QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 60000);
            // Every program once, or more when an event of the pages started the count again.
            QVERIFY(ProjectSizeRun::programsExported() - exportedBefore >= n);
            counted = w->shownProjectSize();
        }
        selectItem(w.get(), click + 1);
        QApplication::processEvents();
    }
    // Leaving the page drops a count under way: a change makes the next selection count.
    screen->programs->at(8)->Name = QStringLiteral("Renamed too");
    w->recordChange();
    // Leaving the page drops a count under way: nothing more is exported for it.
    selectItem(w.get(), -1);
    selectItem(w.get(), 5);
    const int exported = ProjectSizeRun::programsExported();
    QTest::qWait(50);
    QCOMPARE(ProjectSizeRun::programsExported(), exported);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// The page's refresh (its timer after a click or the focus leaving a field on the pages) comes
// while the project is counted: the count under way goes on, each program exported once. A change
// recorded meanwhile starts it over, and the size shown is the whole count's.
void tst_ProjectSize::countUnderWayGoesOn()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    // Enough programs that the count takes several of its 20 ms slices on an idle machine too:
    // 120 programs, their pictures made ahead and their texts given words, were at times counted
    // in one.
    const int n = 480;
    const QString file = writeProject(w.get(), n);
    QVERIFY(!file.isEmpty());
    // The programs' text regions share the model's file: given words, each has a page to count.
    {
        CLedRegion *text = gScreenList->last()->programs->first()->regions->first();
        QCOMPARE(text->type, int(LED_Type_Text));
        QFile f(qobject_cast<CLedTextWidget *>(text->itemWidget)->m_TextFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html><body><p style=\"font-size:20px\">Counted, program by program</p></body></html>");
    }
    w->openProject(file);
    CLedScreen *screen = gScreenList->last();
    QCOMPARE(screen->programs->size(), n);
    selectItem(w.get(), 0);
    QApplication::processEvents();

    for (const bool changed : {false, true}) {
        if (changed) {
            selectItem(w.get(), 1);
            screen->programs->at(9)->Name = QStringLiteral("Renamed");
            w->recordChange();
        }
        const int before = ProjectSizeRun::programsExported();
        selectItem(w.get(), -1);
        QCOMPARE(w->shownProjectSize(), qint64(-1));
        // Some of the count ran, not all of it.
        QElapsedTimer clock;
        clock.start();
        while (ProjectSizeRun::programsExported() == before && clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const int exportedThen = ProjectSizeRun::programsExported() - before;
        QVERIFY(exportedThen > 0);
        QVERIFY(exportedThen < n);
        QCOMPARE(w->shownProjectSize(), qint64(-1));
        if (changed) {
            screen->programs->at(11)->Name = QStringLiteral("Renamed while counted");
            w->recordChange();
        }
        w->refreshSizeInfo();
        QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 60000);
        const int exported = ProjectSizeRun::programsExported() - before;
        if (changed)
            QCOMPARE(exported, exportedThen + n);
        else
            QCOMPARE(exported, n);
        QCOMPARE(w->shownProjectSize(), screen->getDownLoadSize(false));
    }
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// A program's page waits for its pictures; the project is clicked before they are made, and
// they come in between the click and its record. Nothing the count is made from changed: the size
// counted before stays shown and kept, and nothing is exported for it.
void tst_ProjectSize::picturesOfAPageLeftCountNothing()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const QString file = writeProject(w.get(), 6);
    QVERIFY(!file.isEmpty());
    w->openProject(file);
    QTreeWidget *tree = w->ui->twProgram;
    QTreeWidgetItem *project = tree->topLevelItem(gScreenList->size() - 1);
    selectItem(w.get(), -1);
    QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000);
    const qint64 counted = w->shownProjectSize();
    QVERIFY(counted > 0);

    // Made anew for the program's page, which waits for them.
    CPicturePrep *prep = CPicturePrep::instance();
    prep->forget();
    selectItem(w.get(), 1);
    QVERIFY(prep->pending() > 0);
    QVERIFY(w->lbStatusSize->text().endsWith(langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…"))));
    tree->scrollToItem(project);
    const int exported = ProjectSizeRun::programsExported();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(project).center());
    QCOMPARE(tree->currentItem(), project);
    QCOMPARE(w->shownProjectSize(), counted);
    // The click is not recorded yet; the waits for the pictures end now (forget ends them at once).
    prep->forget();
    QCOMPARE(w->shownProjectSize(), counted);
    QApplication::processEvents();
    QCOMPARE(w->shownProjectSize(), counted);
    QCOMPARE(ProjectSizeRun::programsExported(), exported);
    // Still kept for the next selection of the project.
    selectItem(w.get(), 2);
    selectItem(w.get(), -1);
    QCOMPARE(w->shownProjectSize(), counted);
    QCOMPARE(ProjectSizeRun::programsExported(), exported);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

void tst_ProjectSize::picturesMadeOffTheWindowsThread()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString file = writeProject(w.get(), 3);
    QVERIFY(!file.isEmpty());
    w->openProject(file);
    CLedScreen *screen = gScreenList->last();
    const QString picture = QDir::current().absoluteFilePath(QStringLiteral("back.png"));
    QVERIFY(writePicture(picture, 256, 64, 4));
    // Named without a recorded change: nothing has made it yet.
    CLedProgram *program = screen->programs->at(1);
    program->bgModel = 1;
    program->bg_graphicName = picture;
    CPicturePrep::instance()->forget();
    clearPictureCache();
    const auto windowDecodes = [] { return pictureDecodeCount() - pictureWorkerDecodeCount(); };
    const int before = windowDecodes();
    const int workerBefore = pictureWorkerDecodeCount();
    const QString counting = langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…"));

    // The program page: a word for its size until its background is made, then the size.
    selectItem(w.get(), 1);
    QCOMPARE(w->lbStatusSize->text(), program->Name + QStringLiteral(": ") + counting);
    QTRY_VERIFY_WITH_TIMEOUT(!w->lbStatusSize->text().endsWith(counting), 20000);
    QCOMPARE(windowDecodes(), before);
    QVERIFY(pictureWorkerDecodeCount() > workerBefore);
    QCOMPARE(w->lbStatusSize->text(), program->Name + QStringLiteral(": ") + MainWindow::sizeText(cachedDownFilesSize(program)));

    // Rewritten on disk, then the project page: counted once it is made again.
    QVERIFY(writePicture(picture, 200, 50, 5));
    const int workerMid = pictureWorkerDecodeCount();
    const int exportedBefore = ProjectSizeRun::programsExported();
    selectItem(w.get(), -1);
    QCOMPARE(w->shownProjectSize(), qint64(-1));
    QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000);
    QVERIFY(ProjectSizeRun::programsExported() - exportedBefore >= 3);
    QCOMPARE(windowDecodes(), before);
    QVERIFY(pictureWorkerDecodeCount() > workerMid);
    QCOMPARE(w->shownProjectSize(), screen->getDownLoadSize(false));
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// A size counted once is shown again while nothing it was made from changed, and counted again
// after every change that can alter it: never a size of the project as it was.
void tst_ProjectSize::keptSizeFollowsEveryChange_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("counted");
    // The project as the first count finds it: program 2's background names back.png, and
    // program 4's names gone.png, which is missing.
    QTest::newRow("nothing changed") << Change([](MainWindow *, CLedScreen *) {}) << false;
    QTest::newRow("program selected and left") << Change([](MainWindow *w, CLedScreen *) {
        selectItem(w, 3);
        QApplication::processEvents();
    }) << false;
    QTest::newRow("program ticked off for a send") << Change([](MainWindow *, CLedScreen *screen) {
        screen->programs->at(1)->checked = false;
    }) << false;
    QTest::newRow("program renamed, recorded") << Change([](MainWindow *w, CLedScreen *screen) {
        screen->programs->at(1)->Name = QStringLiteral("Renamed");
        w->recordChange();
    }) << true;
    // Back to the project as it was counted: that count is its size.
    QTest::newRow("change recorded, then undone") << Change([](MainWindow *w, CLedScreen *screen) {
        screen->programs->at(1)->bgColor = QColor(1, 2, 3);
        w->recordChange();
        w->actionUndo->trigger();
        selectItem(w, 1);
    }) << false;
    QTest::newRow("region added, not recorded yet") << Change([](MainWindow *w, CLedScreen *) {
        selectItem(w, 5);
        w->AddNewItem(LED_Type_Humid);
    }) << true;
    QTest::newRow("picture rewritten on disk") << Change([](MainWindow *, CLedScreen *) {
        QVERIFY(writePicture(QStringLiteral("back.png"), 200, 50, 7));
    }) << true;
    QTest::newRow("missing picture appears") << Change([](MainWindow *, CLedScreen *) {
        QVERIFY(writePicture(QStringLiteral("gone.png"), 120, 40, 3));
    }) << true;
    QTest::newRow("text file written on disk") << Change([](MainWindow *, CLedScreen *screen) {
        auto *text = dynamic_cast<CLedText *>(screen->programs->at(3)->regions->at(0));
        QVERIFY(text && !text->textWidget()->m_TextFile.isEmpty());
        QFile file(text->textWidget()->m_TextFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<p>A much longer text than before, drawn into a wider picture</p>");
    }) << true;
    QTest::newRow("picture made for down/") << Change([](MainWindow *, CLedScreen *screen) {
        CPicturePrep *prep = CPicturePrep::instance();
        prep->forget();
        clearPictureCache();
        QVERIFY(prep->prepareScreen(screen) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(prep->pending(), 0, 20000);
    }) << true;
}

void tst_ProjectSize::keptSizeFollowsEveryChange()
{
    QFETCH(Change, change);
    QFETCH(bool, counted);
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString file = writeProject(w.get(), 6);
    QVERIFY(!file.isEmpty());
    w->openProject(file);
    CLedScreen *screen = gScreenList->last();
    QVERIFY(writePicture(QStringLiteral("back.png"), 256, 64, 1));
    QFile::remove(QStringLiteral("gone.png"));
    screen->programs->at(2)->bgModel = 1;
    screen->programs->at(2)->bg_graphicName = QDir::current().absoluteFilePath(QStringLiteral("back.png"));
    screen->programs->at(4)->bgModel = 1;
    screen->programs->at(4)->bg_graphicName = QDir::current().absoluteFilePath(QStringLiteral("gone.png"));
    selectItem(w.get(), 0);
    w->recordChange();
    QTRY_COMPARE_WITH_TIMEOUT(CPicturePrep::instance()->pending(), 0, 20000);

    selectItem(w.get(), -1);
    QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000);
    QCOMPARE(w->shownProjectSize(), screen->getDownLoadSize(false));
    // Counted once more with nothing changed: the count is kept from now on.
    selectItem(w.get(), 1);
    selectItem(w.get(), -1);
    QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000);
    const qint64 before = w->shownProjectSize();
    selectItem(w.get(), 1);
    selectItem(w.get(), -1);
    QCOMPARE(w->shownProjectSize(), before);
    QVERIFY(w->projectSizeMemo().watchedFiles() >= 2);
    selectItem(w.get(), 1);
    QApplication::processEvents();

    change(w.get(), screen);
    if (QTest::currentTestFailed())
        return;
    const int exported = ProjectSizeRun::programsExported();
    selectItem(w.get(), -1);
    const qint64 atOnce = w->shownProjectSize();
    QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000);
    const qint64 shown = w->shownProjectSize();
    if (counted) {
        QCOMPARE(atOnce, qint64(-1));
    } else {
        QCOMPARE(atOnce, before);
        QCOMPARE(ProjectSizeRun::programsExported(), exported);
    }
    // Whatever was shown is the size of the project as it is now: at once when kept, after the
    // count otherwise.
    QCOMPARE(shown, screen->getDownLoadSize(false));
    // As a count does, every program is ticked for the send.
    for (CLedProgram *p : *screen->programs)
        QVERIFY(p->checked);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// A file changed just before a count may change again within the clock's resolution unseen: no
// size counted then is kept.
void tst_ProjectSize::recentFileKeepsNoSize()
{
    CProjectSizeMemo::settleMs = 60 * 60 * 1000;
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString file = writeProject(w.get(), 3);
    QVERIFY(!file.isEmpty());
    w->openProject(file);
    CLedScreen *screen = gScreenList->last();
    QVERIFY(writePicture(QStringLiteral("back.png"), 256, 64, 1));
    screen->programs->at(1)->bgModel = 1;
    screen->programs->at(1)->bg_graphicName = QDir::current().absoluteFilePath(QStringLiteral("back.png"));
    selectItem(w.get(), 0);
    w->recordChange();
    for (int i = 0; i < 2; ++i) {
        selectItem(w.get(), -1);
        QCOMPARE(w->shownProjectSize(), qint64(-1));
        QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000);
        selectItem(w.get(), 0);
    }
    // The picture set an hour back: the next count is kept.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-2 * 60 * 60);
    for (const QString &name : QDir(QStringLiteral("work")).entryList(QDir::Files))
        QVERIFY(setModified(QStringLiteral("work/") + name, past));
    QVERIFY(setModified(QStringLiteral("back.png"), past));
    // The picture's new time makes it anew for down/ during this count, which is not kept either.
    selectItem(w.get(), -1);
    QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(CPicturePrep::instance()->pending(), 0, 20000);
    selectItem(w.get(), 0);
    selectItem(w.get(), -1);
    QCOMPARE(w->shownProjectSize(), qint64(-1));
    QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000);
    const qint64 size = w->shownProjectSize();
    selectItem(w.get(), 0);
    selectItem(w.get(), -1);
    QCOMPARE(w->shownProjectSize(), size);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// The window reads a picture of its own (a preview) while the project's size is counted, between
// two slices of the count: the count does not depend on that picture, so a change to it afterwards
// leaves the kept size standing, shown at once with nothing counted again. What a slice reads is
// the count's.
void tst_ProjectSize::pictureReadBetweenSlicesIsNoPartOfTheCount()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString file = writeProject(w.get(), 3);
    QVERIFY(!file.isEmpty());
    w->openProject(file);
    CLedScreen *screen = gScreenList->last();
    const QString preview = QDir::current().absoluteFilePath(QStringLiteral("preview.png"));
    const QString drawn = QDir::current().absoluteFilePath(QStringLiteral("drawn.png"));
    QVERIFY(writePicture(preview, 64, 32, 2));
    QVERIFY(writePicture(drawn, 64, 32, 4));
    // Not written within the count's first millisecond, which a count does not keep.
    QVERIFY(setModified(drawn, QDateTime::currentDateTime().addSecs(-3600)));
    {
        CProjectSizeMemo memo;
        const QString text = QStringLiteral("<Node Level=\"0\"/>");
        memo.begin(screen, text);
        {
            const CProjectSizeMemo::SliceLog slice(memo);
            QVERIFY(!readPicture(drawn, QSize()).isNull());
        }
        QVERIFY(!readPicture(preview, QSize()).isNull());
        memo.end(screen, text, 1234);
        QCOMPARE(memo.find(screen, text), qint64(1234));
        QVERIFY(memo.watches(drawn));
        QVERIFY(!memo.watches(preview));
    }
    selectItem(w.get(), 0);
    w->recordChange();
    QTRY_COMPARE_WITH_TIMEOUT(CPicturePrep::instance()->pending(), 0, 20000);
    // A change recorded: the project's count runs anew.
    screen->programs->at(1)->Name = QStringLiteral("Counted");
    w->recordChange();
    for (int count = 0; count < 2; ++count) {
        selectItem(w.get(), -1);
        // The first is under way: begun, its slices to come from the event loop. The second runs
        // only when the first was not kept.
        if (count == 0)
            QCOMPARE(w->shownProjectSize(), qint64(-1));
        QVERIFY(!readPicture(preview, QSize()).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000);
        selectItem(w.get(), 0);
    }
    selectItem(w.get(), -1);
    const qint64 kept = w->shownProjectSize();
    QVERIFY(kept >= 0);
    QVERIFY(w->projectSizeMemo().watchedFiles() > 0);
    QVERIFY(!w->projectSizeMemo().watches(preview));
    selectItem(w.get(), 0);

    QVERIFY(writePicture(preview, 64, 32, 9));
    const int exported = ProjectSizeRun::programsExported();
    selectItem(w.get(), -1);
    QCOMPARE(w->shownProjectSize(), kept);
    QCOMPARE(ProjectSizeRun::programsExported(), exported);
    QCOMPARE(kept, screen->getDownLoadSize(false));
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// A project opened with a table region, the table edited, counts on its page without the table
// drawn on the window's thread: the count waits for the table's render and its picture made off it,
// and gives what a whole export gives, which then only names that picture; drawn by the export
// itself, with nothing made ahead, the files are the same.
void tst_ProjectSize::tableCountedOffTheWindowsThread()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    gScreenList->last()->setScreenSize(256, 128);
    w->addProgram();
    w->AddNewItem(LED_Type_Table);
    auto *given = qobject_cast<CLedTableWidget *>(curRegion()->itemWidget);
    QVERIFY(given);
    CLedTableData *data = given->p_tableData;
    data->TableHead = gTableHeadTemplate.arg(QStringLiteral("6%1"), QStringLiteral("%2"));
    for (int l = 0; l < 200; ++l) {
        auto *line = new CLedTableLine;
        for (int c = 0; c < 6; ++c) {
            auto *cell = new CLedTableCell;
            const QString text = QStringLiteral("%1%2").arg(QChar('A' + c)).arg(l);
            cell->Cell = QStringLiteral("<td colspan=1 rowspan=1%4>") + text + QStringLiteral("</td>");
            cell->Value = text;
            line->CellInfo->append(cell);
        }
        data->LineList->append(line);
    }
    // The workbook's path only tells that something was imported; the file is read no more.
    given->m_TextFile = QDir::current().absoluteFilePath(QStringLiteral("sheet.xlsx"));
    QFile sheet(given->m_TextFile);
    QVERIFY(sheet.open(QIODevice::WriteOnly) && sheet.write("sheet") == 5);
    sheet.close();
    QString file = QDir::current().absoluteFilePath(QStringLiteral("table.led"));
    QVERIFY(gScreenList->last()->saveProject(file, false));
    const int renders = tableWindowRenders();
    const int drawn = textExportPictureCount();

    w->openProject(file);
    CLedScreen *screen = gScreenList->last();
    auto *table = qobject_cast<CLedTableWidget *>(screen->programs->first()->regions->first()->itemWidget);
    QVERIFY(table);
    QCOMPARE(table->p_tableData->LineList->size(), 200);
    // An edit that leaves the same table: its render is under way when the page is shown.
    table->setFontSizeChecked(true, 30);
    table->setFontSizeChecked(false, 30);
    QVERIFY(table->renderPending());
    selectItem(w.get(), -1);
    QCOMPARE(w->shownProjectSize(), qint64(-1));
    QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 60000);
    QCOMPARE(tableWindowRenders(), renders);
    QCOMPARE(textExportPictureCount(), drawn);
    QVERIFY(!table->m_DownFile.isEmpty());
    QCOMPARE(w->shownProjectSize(), screen->getDownLoadSize(false));
    QCOMPARE(textExportPictureCount(), drawn);
    const QMap<QString, QByteArray> ahead = downFiles();

    CPicturePrep::instance()->forget();
    emptyDown();
    QCOMPARE(screen->getDownLoadSize(false), w->shownProjectSize());
    QCOMPARE(textExportPictureCount(), drawn + 1);
    QCOMPARE(downFiles(), ahead);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// A text too large to draw is named once, when it becomes so; the project page's size counts that
// follow, each exporting the program again after a change, say nothing more of it.
void tst_ProjectSize::textTooLargeNotNamedByEveryCount()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(128, 64);
    w->addProgram();
    // A clock beside it: the program has something to send, and each count exports it.
    w->AddNewItem(LED_Type_Clock);
    w->AddNewItem(LED_Type_Text);
    const QString named = curProgram()->Name + QStringLiteral(" / ") + curRegion()->name + QStringLiteral(" (");
    QString notice;
    for (int line = 1; notice.size() < 1024 * 1024; ++line)
        notice += QStringLiteral("Line %1 of a long notice for the sign\n").arg(line);
    QTextEdit *edit = w->p_richEdit->textEdit;
    edit->selectAll();
    edit->insertPlainText(notice);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTRY_COMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.startsWith(QStringLiteral("PictureTooLarge!")) && messages.first().text.contains(named),
             qPrintable(messages.first().text));

    for (int round = 1; round <= 3; ++round) {
        const int exported = ProjectSizeRun::programsExported();
        selectItem(w.get(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 20000);
        QCOMPARE(ProjectSizeRun::programsExported(), exported + 1);
        // A box called for by the count comes from the event loop, after its end.
        QCoreApplication::processEvents();
        QCOMPARE(messages.size(), 1);
        screen->programs->at(0)->Name = QStringLiteral("Renamed %1").arg(round);
        w->recordChange();
        selectItem(w.get(), 0);
    }
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

QTEST_MAIN(tst_ProjectSize)
#include "tst_projectsize.moc"
