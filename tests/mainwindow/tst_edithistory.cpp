// Editing as in any editor, through the real main window: undo and redo of every kind of change
// over the nine region kinds (the project's text after undo is the text before the change, after
// redo the text after it), a property edit typed key by key as one step, histories per project,
// the unsaved mark of the title; region copy, cut and paste within a program, to another program
// and to another project with the files a region owns; the zoomed canvas mapping clicks and drags
// to LED pixels.
#include "projectfixture.h"
#include "../support/aheadhold.h"
#include "../support/manyprograms.h"

#include "busyguard.h"
#include "cledcanvasview.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "leddownfolder.h"
#include "ledxmlnodes.h"
#include "pictureprep.h"
#include "cledscreencontrol.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "projecthistory.h"
#include "timeperiod.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QThreadPool>

#include <algorithm>

#include <functional>
#include <unistd.h>

namespace {

const QList<LED_Type_Edit> AllKinds = {LED_Type_Media, LED_Type_Text, LED_Type_Clock, LED_Type_Graphic, LED_Type_Timing,
                                       LED_Type_Temp,  LED_Type_Humid, LED_Type_Table, LED_Type_RealTimeFresh};

QString kindName(LED_Type_Edit kind)
{
    static const char *names[] = {"media", "text", "clock", "picture", "timing", "temperature", "humidity", "table", "real-time"};
    return QLatin1String(names[kind]);
}

// The region of a kind in a program, or null.
CLedRegion *regionOfKind(CLedProgram *program, LED_Type_Edit kind)
{
    for (CLedRegion *r : *program->regions) {
        if (r->type == kind)
            return r;
    }
    return nullptr;
}

int regionIndexOfKind(CLedProgram *program, LED_Type_Edit kind)
{
    return program->regions->indexOf(regionOfKind(program, kind));
}

// The tree shows the model: one item per program and region, in order, with their names.
QString treeMismatch(MainWindow *w, CLedScreen *screen)
{
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(gScreenList->indexOf(screen));
    if (!project)
        return QStringLiteral("no project item");
    if (project->text(0) != screen->Name)
        return QStringLiteral("project name ") + project->text(0);
    if (project->childCount() != screen->programs->size())
        return QStringLiteral("program count %1 for %2").arg(project->childCount()).arg(screen->programs->size());
    for (int p = 0; p < screen->programs->size(); ++p) {
        CLedProgram *program = screen->programs->at(p);
        QTreeWidgetItem *item = project->child(p);
        if (item->text(0) != program->Name || item->childCount() != program->regions->size())
            return QStringLiteral("program %1").arg(p);
        for (int r = 0; r < program->regions->size(); ++r) {
            if (item->child(r)->text(0) != program->regions->at(r)->name)
                return QStringLiteral("region %1 of program %2").arg(r).arg(p);
        }
    }
    return QString();
}

// Resident memory of this process in bytes, -1 when it cannot be read.
qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// A project file of n programs with a text, a clock and a temperature region each, written by
// copying the program node of a project saved by the window.
QString writeLargeProject(MainWindow *w, int n)
{
    return writeManyProgramsFromWindow(w, n, QStringLiteral("large.led"));
}

// The history's text of the project a file holds, as a fresh read makes it; a word saying why
// when the file cannot be read.
QString historyTextOnDisk(const QString &ledFile)
{
    CFreeNode doc(QStringLiteral("Node"));
    if (!doc.loadFile(ledFile))
        return QStringLiteral("(not readable: ") + ledFile + QLatin1Char(')');
    CLedScreen reread(nullptr, 8, 8);
    if (!reread.loadFromXml(&doc))
        return QStringLiteral("(no project: ") + ledFile + QLatin1Char(')');
    return reread.historyXml();
}

// A text of a project changed all over (a smaller screen) at turn n: every line differs from
// turn to turn, past the size a step keeps compressed.
QString allOverText(int n)
{
    QString t;
    for (int line = 0; line < 3000; ++line)
        t += QStringLiteral("<Attribute Name=\"Width\">%1</Attribute>\n").arg(line * (n + 1));
    return t;
}

// Holds the history's worker with a job of its own while it lives: what is queued meanwhile waits.
class WorkerHold
{
public:
    WorkerHold()
    {
        TextChange::worker()->start(QRunnable::create([gate = &m_gate] { gate->acquire(); }));
    }
    ~WorkerHold()
    {
        m_gate.release();
        TextChange::worker()->waitForDone();
    }

private:
    QSemaphore m_gate;
};

} // namespace

class tst_EditHistory : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpSuite();
        installHooks();
        QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("WenQuanYi Zen Hei"));
    }
    void init() { setUpCase(); }
    void cleanup()
    {
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
    }
    void cleanupTestCase() { tearDownSuite(); }

    void undoRedoRoundTrip_data();
    void undoRedoRoundTrip();
    void typedEditIsOneStep_data();
    void typedEditIsOneStep();
    void historiesArePerProject();
    void titleMarksUnsavedChanges();
    void hundredStepsAndMore();
    void textChangeGivesEitherTextBack_data();
    void textChangeGivesEitherTextBack();
    void longStretchesGivenWhilePacked();
    void mergedStepsGiveEitherTextBack_data();
    void mergedStepsGiveEitherTextBack();
    void stepsUndoneWithoutUnpackingInTheCall_data();
    void stepsUndoneWithoutUnpackingInTheCall();
    void workMadeAheadOfAChangedHistoryLetGo_data();
    void workMadeAheadOfAChangedHistoryLetGo();
    void workUnderWayWaitedFor_data();
    void workUnderWayWaitedFor();
    void undoRedoWalksEveryStep();
    void typingIsRecordedWhenItEnds();
    void largeProjectHistoryBounds();
    void stepJoinsAndComparesOnlyWhatChanged_data();
    void stepJoinsAndComparesOnlyWhatChanged();
    void undoRebuildsOnlyChangedPrograms_data();
    void undoRebuildsOnlyChangedPrograms();
    void saveWritesWhatTheWholeWriterWrites_data();
    void saveWritesWhatTheWholeWriterWrites();
    void actionRecordedBetweenEvents_data();
    void actionRecordedBetweenEvents();
    void regionsPutBackInARow_data();
    void regionsPutBackInARow();
    void changeWhilePartsAreProvenIsAStep();
    void toolbarUndoWhileTyping_data();
    void toolbarUndoWhileTyping();
    void pasteRegion_data();
    void pasteRegion();
    void cutRegionUndone();
    void keysOnTreeAndCanvas();
    void zoomedCanvasMapsToLedPixels_data();
    void zoomedCanvasMapsToLedPixels();
    void zoomStepsAndMemory();
    void picturesMadeAheadAtEachStep();
    void aStepAsksForThePicturesOfWhatItChanged_data();
    void aStepAsksForThePicturesOfWhatItChanged();
    void longTextLeftAloneByRecords_data();
    void longTextLeftAloneByRecords();
    void regionMovedBesideALongText_data();
    void regionMovedBesideALongText();
    void fieldEditedTwiceBesideALongText();
    void stepBesideALongTextUndoneWithoutCopies_data();
    void stepBesideALongTextUndoneWithoutCopies();

private:
    // A window with one 128x64 project holding two programs; the first has one region of every
    // kind, the second none.
    MainWindow *windowWithAllKinds()
    {
        MainWindow *w = makeWindow();
        w->openProject(QString());
        gScreenList->last()->setScreenSize(128, 64);
        w->addProgram();
        for (LED_Type_Edit kind : AllKinds)
            w->AddNewItem(kind);
        QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
        w->ui->twProgram->setCurrentItem(project);
        w->addProgram();
        w->recordChange();
        return w;
    }
    // A window of every kind (windowWithAllKinds) whose first program's text region holds
    // content, written as a file left alone long enough for the history to know it by its stamp,
    // and recorded with that region selected. history stays null when the file was not written.
    struct LongTextWindow
    {
        std::unique_ptr<MainWindow> w;
        CProjectHistory *history = nullptr;
        CLedProgram *program = nullptr;
        int text = -1;
        QString file;
    };
    LongTextWindow windowWithLongText(const QByteArray &content);
    // Undoes and redoes the last step twice: each time place() gives before, then after, the text's
    // file still holds content and the history's text is unmoved, then recorded; then waits for
    // the pictures and the record the steps started.
    template<typename Place, typename Value>
    void undoAndRedoTwice(MainWindow *w, const Place &place, const Value &before,
                          const Value &after, const QString &file, const QByteArray &content,
                          const QString &unmoved, const QString &recorded);
    static void select(MainWindow *w, int program, int region)
    {
        QTreeWidgetItem *item = w->ui->twProgram->topLevelItem(gCurScreenIndex < 0 ? 0 : gCurScreenIndex);
        if (program >= 0)
            item = item->child(program);
        if (region >= 0)
            item = item->child(region);
        w->ui->twProgram->setCurrentItem(item);
    }
    // A new window with a project of n programs written by another window and opened from its
    // file (its history starts from the file as written); shown: shown and active before the
    // project opens. Null when that fails.
    std::unique_ptr<MainWindow> windowWithLargeProject(int n, bool shown);
};

std::unique_ptr<MainWindow> tst_EditHistory::windowWithLargeProject(int n, bool shown)
{
    QString file;
    {
        std::unique_ptr<MainWindow> writer(makeWindow());
        file = writeLargeProject(writer.get(), n);
        qDeleteAll(*gScreenList);
        gScreenList->clear();
    }
    if (file.isEmpty())
        return nullptr;
    std::unique_ptr<MainWindow> w(makeWindow());
    if (shown) {
        w->show();
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
    }
    w->openProject(file);
    return w;
}

// ---- undo and redo -------------------------------------------------------------------------------

using Change = std::function<void(MainWindow *, LED_Type_Edit)>;
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(LED_Type_Edit)

void tst_EditHistory::undoRedoRoundTrip_data()
{
    QTest::addColumn<LED_Type_Edit>("kind");
    QTest::addColumn<Change>("change");

    const auto selectKind = [](MainWindow *w, LED_Type_Edit kind) {
        select(w, 0, regionIndexOfKind(gScreenList->first()->programs->first(), kind));
    };
    const QList<QPair<const char *, Change>> regionChanges = {
        {"delete", [=](MainWindow *w, LED_Type_Edit kind) { selectKind(w, kind); w->ui->actionDelete->trigger(); }},
        {"cut", [=](MainWindow *w, LED_Type_Edit kind) { selectKind(w, kind); w->actionCut->trigger(); }},
        {"paste", [=](MainWindow *w, LED_Type_Edit kind) {
             // A second video is refused in one program: the media copy goes to the empty one.
             selectKind(w, kind);
             w->ui->actionCopy->trigger();
             if (kind == LED_Type_Media)
                 select(w, 1, -1);
             w->ui->actionPaste->trigger();
         }},
        {"add to the other program", [=](MainWindow *w, LED_Type_Edit kind) { select(w, 1, -1); w->AddNewItem(kind); }},
        {"move on the page", [=](MainWindow *w, LED_Type_Edit kind) {
             selectKind(w, kind);
             enterValue(w->ui->sbElementWidth, 10);
             enterValue(w->ui->sbPosX, 3);
         }},
        {"resize on the canvas", [=](MainWindow *w, LED_Type_Edit kind) {
             selectKind(w, kind);
             CLedRegion *r = curRegion();
             r->itemWidget->resize(r->itemWidget->width() - 2, r->itemWidget->height() - 1);
             emit gScreenList->first()->control->rectChanged();
         }},
        {"move up", [=](MainWindow *w, LED_Type_Edit kind) {
             selectKind(w, kind);
             if (curProgram()->curRegionIndex == 0)
                 w->ui->actionDown->trigger();
             else
                 w->ui->actionUp->trigger();
         }},
    };
    for (const auto &c : regionChanges) {
        for (LED_Type_Edit kind : AllKinds) {
            // A real-time region covers its whole program and keeps its size: nothing to move.
            if (kind == LED_Type_RealTimeFresh && (qstrcmp(c.first, "move on the page") == 0 || qstrcmp(c.first, "resize on the canvas") == 0))
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(c.first), kindName(kind)))) << kind << c.second;
        }
    }
    const QList<QPair<const char *, Change>> projectChanges = {
        {"add program", [](MainWindow *w, LED_Type_Edit) { select(w, -1, -1); w->addProgram(); }},
        {"delete program", [](MainWindow *w, LED_Type_Edit) { select(w, 0, -1); w->ui->actionDelete->trigger(); }},
        {"paste program", [](MainWindow *w, LED_Type_Edit) {
             select(w, 0, -1);
             w->ui->actionCopy->trigger();
             w->ui->actionPaste->trigger();
         }},
        {"program number", [](MainWindow *w, LED_Type_Edit) { select(w, 0, -1); enterValue(w->ui->sbProgram_No, 5); }},
        {"screen size", [](MainWindow *w, LED_Type_Edit) { select(w, -1, -1); gScreenList->first()->setScreenSize(64, 32); }},
        {"background colour", [](MainWindow *w, LED_Type_Edit) {
             select(w, 0, -1);
             curProgram()->bgColor = QColor(10, 20, 30);
             curProgram()->bgModel = 0;
         }},
        {"play period", [](MainWindow *w, LED_Type_Edit) {
             select(w, 0, -1);
             curProgram()->PeriodList->append(new TimePeriod(QStringLiteral("08:00-09:30")));
         }},
        {"project name", [](MainWindow *w, LED_Type_Edit) {
             select(w, -1, -1);
             w->ui->ledtName_project->setText(QStringLiteral("Shop window"));
             emit w->ui->ledtName_project->editingFinished();
         }},
    };
    for (const auto &c : projectChanges)
        QTest::newRow(c.first) << LED_Type_Text << c.second;
}

void tst_EditHistory::undoRedoRoundTrip()
{
    QFETCH(LED_Type_Edit, kind);
    QFETCH(Change, change);
    std::unique_ptr<MainWindow> w(windowWithAllKinds());
    CLedScreen *screen = gScreenList->first();
    CProjectHistory *history = w->history(screen);
    QVERIFY(history);
    const int steps = history->count();
    const QString before = screen->historyXml();

    change(w.get(), kind);
    w->recordChange();
    runDeferredDeletes();
    const QString after = screen->historyXml();
    QVERIFY2(after != before, "the change changed nothing");
    QCOMPARE(history->count(), steps + 1);
    QVERIFY(w->actionUndo->isEnabled());

    w->actionUndo->trigger();
    runDeferredDeletes();
    QCOMPARE(screen->historyXml(), before);
    QCOMPARE(treeMismatch(w.get(), screen), QString());
    QVERIFY(w->actionRedo->isEnabled());
    // Undoing changes nothing that a record would take for a new step.
    w->recordChange();
    QCOMPARE(history->index(), steps);

    w->actionRedo->trigger();
    runDeferredDeletes();
    QCOMPARE(screen->historyXml(), after);
    QCOMPARE(treeMismatch(w.get(), screen), QString());

    // Once more down and up: the texts are stable.
    w->actionUndo->trigger();
    QCOMPARE(screen->historyXml(), before);
    w->actionRedo->trigger();
    QCOMPARE(screen->historyXml(), after);
    // The project saved after redo reads back as the same project.
    w->ui->actionSave->trigger();
    QCOMPARE(historyTextOnDisk(ledPath(screen)), after);
}

void tst_EditHistory::typedEditIsOneStep_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("program");
    QTest::addColumn<int>("region");
    // Typed text, or '<' for the left arrow key.
    QTest::addColumn<QString>("typed");
    // What the project holds afterwards.
    QTest::addColumn<QString>("stored");
    QTest::newRow("project name") << "ledtName_project" << -1 << -1 << "Shop" << ">Shop<";
    QTest::newRow("program name") << "ledtProgram_name" << 0 << -1 << "Morning" << ">Morning<";
    QTest::newRow("region x") << "sbPosX" << 0 << 2 << "17" << "\"X_Coor\">17<";
    QTest::newRow("region width") << "sbElementWidth" << 0 << 3 << "21" << "\"Width\">21<";
    // Each key moves the slider and changes the program at once.
    QTest::newRow("background transparency") << "hSliderBGTransparency" << 0 << -1 << "<<<<<<" << QString();
}

void tst_EditHistory::typedEditIsOneStep()
{
    QFETCH(QString, field);
    QFETCH(int, program);
    QFETCH(int, region);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    std::unique_ptr<MainWindow> w(windowWithAllKinds());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    CLedScreen *screen = gScreenList->first();
    CProjectHistory *history = w->history(screen);
    select(w.get(), program, region);
    w->recordChange();
    const int steps = history->count();
    const QString before = screen->historyXml();

    auto *input = w->findChild<QWidget *>(field);
    QVERIFY(input);
    input->setFocus();
    QVERIFY(input->hasFocus());
    auto *slider = qobject_cast<QAbstractSlider *>(input);
    if (!slider)
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    // Key by key, each one followed by its record, as the operator types.
    for (const QChar c : typed) {
        if (c == QLatin1Char('<'))
            QTest::keyClick(input, Qt::Key_Left);
        else
            QTest::keyClick(input, c.toLatin1());
        QTest::qWait(1);
    }
    if (!slider)
        QTest::keyClick(input, Qt::Key_Return);
    QTRY_VERIFY(screen->historyXml() != before);
    // Going on to the next field ends the run.
    w->ui->twProgram->setFocus();
    QTest::qWait(1);
    QTRY_COMPARE(history->count(), steps + 1);
    if (!stored.isEmpty())
        QVERIFY2(screen->historyXml().contains(stored), qPrintable(screen->historyXml()));

    w->actionUndo->trigger();
    QCOMPARE(screen->historyXml(), before);
    QCOMPARE(history->count(), steps + 1);
    // The page shows the value as it was again.
    auto *line = qobject_cast<QLineEdit *>(input);
    auto *spin = qobject_cast<QSpinBox *>(input);
    QVERIFY(line || spin || slider);
    if (slider)
        QCOMPARE(slider->value(), 100);
    else
        QVERIFY(!(line ? line->text() : spin->text()).contains(typed));
    // Redo brings the whole run back.
    w->actionRedo->trigger();
    QVERIFY(screen->historyXml() != before);
    if (!stored.isEmpty())
        QVERIFY(screen->historyXml().contains(stored));
}

void tst_EditHistory::historiesArePerProject()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    w->recordChange();
    w->AddNewItem(LED_Type_Clock);
    w->recordChange();
    w->openProject(QString());
    QTreeWidgetItem *second = w->ui->twProgram->topLevelItem(1);
    w->ui->twProgram->setCurrentItem(second);
    w->addProgram();
    w->recordChange();
    w->AddNewItem(LED_Type_Text);
    CLedScreen *a = gScreenList->at(0);
    CLedScreen *b = gScreenList->at(1);
    const QString bNow = b->historyXml();

    // Back to the first project: its last step is its own.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    const QString aNow = a->historyXml();
    w->actionUndo->trigger();
    QVERIFY(a->historyXml() != aNow);
    QCOMPARE(a->programs->first()->regions->size(), 0);
    QCOMPARE(b->historyXml(), bNow);
    QCOMPARE(w->history(a)->count(), 2);
    QCOMPARE(w->history(b)->count(), 2);

    // Switching keeps what was undone: redo there later still works.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(1));
    w->actionUndo->trigger();
    QCOMPARE(b->programs->first()->regions->size(), 0);
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    QVERIFY(w->actionRedo->isEnabled());
    w->actionRedo->trigger();
    QCOMPARE(a->historyXml(), aNow);
    QCOMPARE(a->programs->first()->regions->first()->type, int(LED_Type_Clock));
}

void tst_EditHistory::titleMarksUnsavedChanges()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    QVERIFY(!w->windowTitle().startsWith(QLatin1Char('*')));
    w->addProgram();
    w->recordChange();
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("* ")));
    w->ui->actionSave->trigger();
    QVERIFY(!w->windowTitle().startsWith(QLatin1Char('*')));
    // Saving keeps the steps: undo goes on, and the state on disk is marked again.
    QVERIFY(w->actionUndo->isEnabled());
    w->actionUndo->trigger();
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("* ")));
    w->actionRedo->trigger();
    QVERIFY(!w->windowTitle().startsWith(QLatin1Char('*')));
}

void tst_EditHistory::hundredStepsAndMore()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    CLedProgram *program = curProgram();
    for (int i = 1; i <= 120; ++i) {
        enterValue(w->ui->sbProgram_No, i);
        w->recordChange();
    }
    QCOMPARE(curProgram()->No, 120);
    for (int i = 119; i >= 20; --i) {
        w->actionUndo->trigger();
        QCOMPARE(curProgram()->No, i);
    }
    Q_UNUSED(program)
}

// ---- what a step keeps ---------------------------------------------------------------------------

void tst_EditHistory::textChangeGivesEitherTextBack_data()
{
    QTest::addColumn<QString>("older");
    QTest::addColumn<QString>("newer");
    // The most bytes the change may keep.
    QTest::addColumn<int>("held");
    const QString left(1000, QLatin1Char('x'));
    const QString right(1000, QLatin1Char('y'));
    QTest::newRow("the same text") << "abc" << "abc" << 0;
    QTest::newRow("both empty") << "" << "" << 0;
    QTest::newRow("from nothing") << "" << "abc" << 6;
    QTest::newRow("to nothing") << "abc" << "" << 6;
    QTest::newRow("insert in the middle") << "abcdef" << "abcXYZdef" << 6;
    QTest::newRow("delete at the front") << "XYabc" << "abc" << 4;
    QTest::newRow("replace at the back") << "abcX" << "abcYZ" << 6;
    // Front and back may claim the same letters: each is counted once.
    QTest::newRow("fewer of one letter") << "aaaa" << "aa" << 4;
    QTest::newRow("more of one letter") << "aa" << "aaaa" << 4;
    QTest::newRow("a repeated pair") << "abab" << "ab" << 4;
    QTest::newRow("long shared front and back") << left + "1" + right << left + "22" + right << 6;
    for (int at : {255, 256, 257, 511, 512}) {
        QString changed = left;
        changed[at] = QLatin1Char('#');
        QTest::addRow("a letter at %d of a long text", at) << left << changed << 4;
    }
    QTest::newRow("other scripts") << QString::fromUtf8("节目一，时钟") << QString::fromUtf8("节目二，时钟") << 4;
    // A stretch that reaches all over a large text is kept compressed.
    QString lines;
    QString others;
    for (int i = 0; i < 2000; ++i) {
        lines += QStringLiteral("<Attribute Name=\"Width\">%1</Attribute>\n").arg(i);
        others += QStringLiteral("<Attribute Name=\"Width\">%1</Attribute>\n").arg(i / 2);
    }
    QTest::newRow("a long stretch") << "<" + lines << ">" + others << (lines.size() + others.size()) * 2 / 4;
}

void tst_EditHistory::textChangeGivesEitherTextBack()
{
    QFETCH(QString, older);
    QFETCH(QString, newer);
    QFETCH(int, held);
    const TextChange change(older, newer);
    if (older.size() != newer.size()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TextChange: a text of \\d+ characters, not \\d+$")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TextChange: a text of \\d+ characters, not \\d+$")));
    }
    QCOMPARE(change.forward(older), newer);
    QCOMPARE(change.backward(newer), older);
    QCOMPARE(change.isEmpty(), older == newer);
    QVERIFY2(change.heldBytes() <= held, qPrintable(QString::number(change.heldBytes())));
    // Given a text it was not taken from, it gives nothing rather than a wrong text.
    if (older.size() != newer.size()) {
        QVERIFY(change.forward(newer).isNull());
        QVERIFY(change.backward(older).isNull());
    }
}

// A long stretch is compressed on a worker after the change is made: the change gives either text
// back exactly before, while and after that, also from a copy that outlives the change, and holds
// only the compressed bytes once done.
void tst_EditHistory::longStretchesGivenWhilePacked()
{
    QString base;
    for (int i = 0; i < 4000; ++i)
        base += QStringLiteral("<CellInfo Cell=\"%1\">%2</CellInfo>\n").arg(i).arg(i * 7);
    QVector<TextChange> copies;
    QStringList olders;
    QStringList newers;
    for (int n = 0; n < 12; ++n) {
        QString older = QStringLiteral("<Program %1>\n").arg(n) + base;
        QString newer = older;
        // The middle of the text changed, and more of it on each turn.
        newer.replace(100, 9000 * (n + 1), QString(4500 * (n + 1), QLatin1Char('a' + n)));
        olders << older;
        newers << newer;
        const TextChange change(older, newer);
        QCOMPARE(change.forward(older), newer);
        QCOMPARE(change.backward(newer), older);
        copies << change;
    }
    for (int n = 0; n < copies.size(); ++n) {
        // Compared with texts of their own, not the ones the changes may still hold.
        const QString older = olders.at(n);
        const QString newer = newers.at(n);
        olders[n] = QString(older.constData(), older.size());
        newers[n] = QString(newer.constData(), newer.size());
    }
    for (int n = 0; n < copies.size(); ++n) {
        QCOMPARE(copies.at(n).forward(olders.at(n)), newers.at(n));
        QCOMPARE(copies.at(n).backward(newers.at(n)), olders.at(n));
        const qint64 stretches = (9000 * (n + 1) + 4500 * (n + 1)) * qint64(sizeof(QChar));
        QVERIFY2(copies.at(n).heldBytes() < stretches / 2, qPrintable(QString::number(copies.at(n).heldBytes())));
        QCOMPARE(copies.at(n).forward(olders.at(n)), newers.at(n));
        QCOMPARE(copies.at(n).backward(newers.at(n)), olders.at(n));
    }
}

void tst_EditHistory::mergedStepsGiveEitherTextBack_data()
{
    // Three texts: two edits of one field, recorded one after the other (a gap: the second
    // starts from another text than the first left, as after a change made without a step).
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("third");
    QTest::addColumn<QString>("gap");
    // The most characters the merge may compare and write, both texts counted.
    QTest::addColumn<int>("work");
    const QString wide(300 * 1024, QLatin1Char('w'));
    QString lines;
    QString others;
    for (int i = 0; i < 2000; ++i) {
        lines += QStringLiteral("<Attribute Name=\"Width\">%1</Attribute>\n").arg(i);
        others += QStringLiteral("<Attribute Name=\"Width\">%1</Attribute>\n").arg(i / 2);
    }
    QTest::newRow("one value twice") << "<X>1</X>" + wide << "<X>12</X>" + wide << "<X>123</X>" + wide << QString() << 64;
    QTest::newRow("typed back to the start") << "<X>1</X>" + wide << "<X>12</X>" + wide << "<X>1</X>" + wide << QString() << 64;
    QTest::newRow("the second before the first") << wide + "<X>1</X><Y>1</Y>" << wide + "<X>1</X><Y>2</Y>"
                                                 << wide + "<X>3</X><Y>2</Y>" << QString() << 64;
    QTest::newRow("on both sides of a long text") << "<X>1</X>" + wide + "<Y>1</Y>" << "<X>2</X>" + wide + "<Y>1</Y>"
                                                  << "<X>2</X>" + wide + "<Y>2</Y>" << QString() << 4 * wide.size() + 64;
    QTest::newRow("grown and shrunk") << "ab" + wide + "cd" << "abXYZ" + wide + "cd" << "a" + wide + "cd" << QString()
                                      << 4 * wide.size() + 64;
    QTest::newRow("from nothing") << QString() << "abc" << "abcd" << QString() << 64;
    QTest::newRow("to nothing") << "abc" << "ab" << QString() << QString() << 64;
    // A change all over the text is kept compressed, and the merged one too.
    QTest::newRow("a long stretch") << "<" + lines << ">" + others << ">" + others + "!" << QString()
                                    << 4 * (lines.size() + others.size()) + 64;
    QTest::newRow("a gap") << "<X>1</X>" + wide << "<X>12</X>" + wide << "<X>123</X>" + wide
                           << "<X>12</X><Z/>" + wide << 8 * wide.size() + 64;
}

// Two records of one field make one step (or none once typed back to the start); the step's undo
// and redo give the first and the last text back exactly. Without a change in between, the merge
// compares and writes only what lies around the edits: two edits beside a text of 64 MiB made the
// older text anew and compared both texts through.
void tst_EditHistory::mergedStepsGiveEitherTextBack()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, third);
    QFETCH(QString, gap);
    QFETCH(int, work);
    CProjectHistory history(nullptr, first);
    QString restored;
    history.restore = [&restored](CLedScreen *, const QString &xml, const ProjectPlace &) { restored = xml; };
    const ProjectPlace place{0, 1};
    history.record(first, place, second, place, QStringLiteral("field@0/1"));
    QCOMPARE(history.count(), 1);
    const qint64 compared = TextChange::comparedChars();
    const qint64 written = TextChange::writtenChars();
    const QString from = gap.isNull() ? second : gap;
    // Where the second starts, the two texts are known to share their ends as a record tells.
    const int shorter = qMin(from.size(), third.size());
    int front = 0;
    while (front < shorter && from.at(front) == third.at(front))
        ++front;
    int back = 0;
    while (back < shorter - front && from.at(from.size() - 1 - back) == third.at(third.size() - 1 - back))
        ++back;
    history.record(from, place, third, place, QStringLiteral("field@0/1"), front, back);
    const qint64 done = TextChange::comparedChars() - compared + TextChange::writtenChars() - written;
    QVERIFY2(done <= work, qPrintable(QString::number(done)));
    if (third == first) {
        QCOMPARE(history.count(), 0);
        return;
    }
    QCOMPARE(history.count(), 1);
    for (int round = 0; round < 2; ++round) {
        history.undo();
        QCOMPARE(restored, first);
        history.redo();
        QCOMPARE(restored, third);
    }
    // Also from texts of their own, once a long stretch is compressed.
    TextChange::worker()->waitForDone();
    history.undo();
    QCOMPARE(restored, first);
    history.redo();
    QCOMPARE(restored, third);
}

void tst_EditHistory::stepsUndoneWithoutUnpackingInTheCall_data()
{
    QTest::addColumn<QString>("walk");     // u: undo, r: redo
    QTest::addColumn<bool>("held");        // the worker is held: nothing is made ahead in time
    QTest::addColumn<QString>("unpacked"); // 1 where the call unpacks a compressed stretch
    QTest::addColumn<QString>("ahead");    // 1 where the call takes the text made ahead
    QTest::addColumn<bool>("gap");         // the last step's text before is not the text the one below left
    // The worker held, every call does what it does without work made ahead: the step last made,
    // undone or redone copies its kept texts, any other unpacks.
    QTest::newRow("held: undo") << "u" << true << "0" << "0" << false;
    QTest::newRow("held: undo, redo, undo") << "uru" << true << "000" << "000" << false;
    QTest::newRow("held: back two and forward two") << "uurr" << true << "0101" << "0000" << false;
    QTest::newRow("held: back to the start and forward again") << "uuuurrrr" << true << "01110111" << "00000000" << false;
    QTest::newRow("held: a gap below the last step") << "uruu" << true << "1111" << "0000" << true;
    // The worker done before each call: an undo or redo in a row takes the text made ahead.
    QTest::newRow("ahead: undo") << "u" << false << "0" << "0" << false;
    QTest::newRow("ahead: undo, redo, undo") << "uru" << false << "000" << "000" << false;
    QTest::newRow("ahead: back two and forward two") << "uurr" << false << "0000" << "0101" << false;
    QTest::newRow("ahead: back to the start and forward again") << "uuuurrrr" << false << "00000000" << "01110111" << false;
    QTest::newRow("ahead: back and forth, then back") << "urururuu" << false << "00000000" << "00000001" << false;
    // The change without a step is unpacked in the call, and a redo across it is made in the call.
    QTest::newRow("ahead: a gap below the last step") << "uruu" << false << "1110" << "0001" << true;
}

// Steps of changes all over a large text (a smaller screen) keep them compressed, but the step last
// made, undone or redone keeps its two texts whole: undoing it or redoing it next copies them
// instead of unpacking. The next undo (redo) is made ahead on the worker, so that a second and a
// third in a row unpack nothing in the call either, or it is made in the call when the worker had
// not begun it. Every undo and redo gives the very text of its step either way, and the history
// keeps one text more at most beside the one made ahead.
void tst_EditHistory::stepsUndoneWithoutUnpackingInTheCall()
{
    QFETCH(QString, walk);
    QFETCH(bool, held);
    QFETCH(QString, unpacked);
    QFETCH(QString, ahead);
    QFETCH(bool, gap);
    QVERIFY(TextChange::worker());
    CLedScreen screen(nullptr, 8, 8);
    // The longest of the texts.
    const qint64 textBytes = allOverText(7).size() * qint64(sizeof(QChar));
    QVERIFY(allOverText(0).size() * qint64(sizeof(QChar)) > 2 * TextChange::PackFrom);
    std::unique_ptr<WorkerHold> hold(held ? new WorkerHold : nullptr);
    auto *history = new CProjectHistory(&screen, allOverText(0));
    QStringList restored;
    // As the window does, the project made is what later changes are compared with.
    history->restore = [&](CLedScreen *, const QString &xml, const ProjectPlace &) {
        restored << xml;
        history->settle(xml);
    };
    // The text before and after each step.
    QStringList before, after;
    for (int n = 1; n <= 4; ++n) {
        // A gap: the project changed without a step (a save while it was not current).
        before << (gap && n == 4 ? allOverText(7) : allOverText(n - 1));
        after << allOverText(n);
        history->settled = after.last();
        history->record(before.last(), ProjectPlace(), after.last(), ProjectPlace(), QString());
    }
    QCOMPARE(history->count(), 4);
    // The stretches compressed (held: here, as heldBytes does) and the work made ahead of the
    // first undo done.
    if (held)
        history->heldBytes();
    else
        TextChange::worker()->waitForDone();
    // What the steps keep compressed (heldBytes packs them), and what the history keeps beside
    // them and the text made ahead.
    const auto keptBeside = [&] {
        qint64 steps = 0;
        for (int i = 0; i < history->count(); ++i)
            steps += static_cast<const CProjectStep *>(history->command(i))->heldBytes();
        return history->heldBytes() - steps - history->settled.size() * qint64(sizeof(QChar)) - history->aheadBytes();
    };
    QVERIFY2(keptBeside() <= textBytes, qPrintable(QString::number(keptBeside())));
    for (int i = 0; i < walk.size(); ++i) {
        if (!held)
            TextChange::worker()->waitForDone();
        const qint64 unpackedBefore = TextChange::unpackedChars();
        const qint64 takenBefore = CProjectHistory::aheadTaken();
        const int index = history->index();
        if (walk.at(i) == QLatin1Char('u')) {
            history->undo();
            QCOMPARE(restored.last(), before.at(index - 1));
        } else {
            history->redo();
            QCOMPARE(restored.last(), after.at(index));
        }
        QCOMPARE(restored.size(), i + 1);
        QVERIFY2((TextChange::unpackedChars() > unpackedBefore) == (unpacked.at(i) == QLatin1Char('1')), qPrintable(QString::number(i)));
        QCOMPARE(CProjectHistory::aheadTaken() - takenBefore, qint64(ahead.at(i) == QLatin1Char('1')));
        QVERIFY2(keptBeside() <= textBytes, qPrintable(QString::number(keptBeside())));
        QVERIFY2(history->aheadBytes() <= textBytes, qPrintable(QString::number(history->aheadBytes())));
    }
    // What the worker made ahead was made from the steps' compressed stretches.
    if (!held && ahead.contains(QLatin1Char('1')))
        QVERIFY(TextChange::unpackedAheadChars() > 0);
}

void tst_EditHistory::workMadeAheadOfAChangedHistoryLetGo_data()
{
    QTest::addColumn<QString>("walk"); // u, r: undo, redo; s: a new step; c: the project closed
    // The worker is held from the bar on; each walk ends with the worker let go and done, then
    // undoes and redoes back and forth through what the history then holds.
    QTest::newRow("a step added after an undo") << "|us";
    QTest::newRow("a step added after two undos") << "u|us";
    QTest::newRow("a step added after a redo") << "uu|rs";
    QTest::newRow("two steps added, the first undone") << "u|usus";
    QTest::newRow("a step added after redos") << "uuu|rrs";
    QTest::newRow("the project closed after an undo") << "uu|uc";
    QTest::newRow("the project closed after a new step") << "|sc";
}

// Work made ahead for an undo or redo is let go when the history changes before it is taken (a
// step added, the project closed) while the worker has it waiting: never taken for another
// step's undo or redo, and not made for a closed project. Each undo and redo after gives the
// very text its step left.
void tst_EditHistory::workMadeAheadOfAChangedHistoryLetGo()
{
    QFETCH(QString, walk);
    QVERIFY(TextChange::worker());
    TextChange::worker()->waitForDone();
    QCOMPARE(CProjectHistory::aheadAlive(), 0);
    auto *screen = new CLedScreen(nullptr, 8, 8);
    QPointer<CProjectHistory> history = new CProjectHistory(screen, allOverText(0));
    QStringList restored;
    history->restore = [&](CLedScreen *, const QString &xml, const ProjectPlace &) {
        restored << xml;
        history->settle(xml);
    };
    // The history's texts from the first to the one at its index, as the steps lead.
    QStringList texts{allOverText(0)};
    int made = 0;
    const auto step = [&] {
        const QString now = allOverText(++made * 3 + texts.size());
        const QString was = texts.at(history->index());
        texts = texts.mid(0, history->index() + 1);
        texts << now;
        history->settled = now;
        history->record(was, ProjectPlace(), now, ProjectPlace(), QString());
    };
    for (int n = 0; n < 4; ++n)
        step();
    TextChange::worker()->waitForDone();
    std::unique_ptr<WorkerHold> hold;
    for (const QChar c : walk) {
        if (c == QLatin1Char('|')) {
            hold.reset(new WorkerHold);
        } else if (c == QLatin1Char('u')) {
            history->undo();
            QCOMPARE(restored.last(), texts.at(history->index()));
        } else if (c == QLatin1Char('r')) {
            history->redo();
            QCOMPARE(restored.last(), texts.at(history->index()));
        } else if (c == QLatin1Char('s')) {
            step();
        } else if (c == QLatin1Char('c')) {
            const int calls = restored.size();
            QVERIFY(CProjectHistory::aheadAlive() > 0);
            const qint64 unpackedAhead = TextChange::unpackedAheadChars();
            delete screen;
            screen = nullptr;
            QVERIFY(history.isNull());
            hold.reset();
            QCOMPARE(restored.size(), calls);
            // Nothing was made for the closed project, nor is anything held for it.
            QCOMPARE(TextChange::unpackedAheadChars(), unpackedAhead);
            QCOMPARE(CProjectHistory::aheadAlive(), 0);
            return;
        }
    }
    // What was waiting for the worker is let go, or made for what the history holds now.
    hold.reset();
    QVERIFY(CProjectHistory::aheadAlive() <= 1);
    const qint64 textBytes = allOverText(100).size() * qint64(sizeof(QChar));
    QVERIFY2(history->aheadBytes() <= textBytes, qPrintable(QString::number(history->aheadBytes())));
    const auto check = [&] { QCOMPARE(restored.last(), texts.at(history->index())); };
    while (history->canUndo()) {
        history->undo();
        check();
        TextChange::worker()->waitForDone();
    }
    while (history->canRedo()) {
        history->redo();
        check();
        TextChange::worker()->waitForDone();
    }
    QCOMPARE(history->index(), texts.size() - 1);
    delete screen;
    TextChange::worker()->waitForDone();
    QCOMPARE(CProjectHistory::aheadAlive(), 0);
}

Q_DECLARE_METATYPE(HistoryAheadStep)

void tst_EditHistory::workUnderWayWaitedFor_data()
{
    QTest::addColumn<QString>("walk");            // u, r: undo, redo, each with the worker done after it
    QTest::addColumn<QChar>("trigger");           // the undo or redo after which the work held is made ahead
    QTest::addColumn<HistoryAheadStep>("heldAt"); // where the worker is held
    QTest::addColumn<QChar>("then");              // u, r: undo, redo; s: a new step; c: the project closed
    const QList<QPair<const char *, HistoryAheadStep>> steps = {{"begun", HistoryAheadStep::Begun},
                                                                {"unpacked", HistoryAheadStep::Unpacked}};
    for (const auto &at : steps) {
        const QString where = QStringLiteral(", held ") + QLatin1String(at.first);
        QTest::newRow(qPrintable(QStringLiteral("undo") + where)) << "u" << QChar('u') << at.second << QChar('u');
        QTest::newRow(qPrintable(QStringLiteral("redo") + where)) << "uuu" << QChar('r') << at.second << QChar('r');
        QTest::newRow(qPrintable(QStringLiteral("a step added") + where)) << "u" << QChar('u') << at.second << QChar('s');
        QTest::newRow(qPrintable(QStringLiteral("the project closed") + where)) << "u" << QChar('u') << at.second << QChar('c');
    }
}

// An undo or redo that comes while the worker is making its text ahead waits for it, without the
// event loop, and gives the very text unpacking in its own call gives, released from another
// thread meanwhile; a step added or the project closed meanwhile neither waits for the work nor
// takes what it made later.
void tst_EditHistory::workUnderWayWaitedFor()
{
    QFETCH(QString, walk);
    QFETCH(QChar, trigger);
    QFETCH(HistoryAheadStep, heldAt);
    QFETCH(QChar, then);
    QVERIFY(TextChange::worker());
    TextChange::worker()->waitForDone();
    QCOMPARE(CProjectHistory::aheadAlive(), 0);
    // Goes last, when a check fails too, with anything made ahead for it.
    auto screen = std::make_unique<CLedScreen>(nullptr, 8, 8);
    QPointer<CProjectHistory> history = new CProjectHistory(screen.get(), allOverText(0));
    // The history's texts from the first to the one at its index.
    QStringList texts{allOverText(0)};
    struct Restored
    {
        QString text;
        bool released;
        bool ticked;
    };
    QVector<Restored> restored;
    std::unique_ptr<AheadStepHold> hold;
    bool ticked = false;
    history->restore = [&](CLedScreen *, const QString &xml, const ProjectPlace &) {
        restored.append({xml, hold && hold->released(), ticked});
        history->settle(xml);
    };
    const auto step = [&](int n) {
        const QString was = texts.at(history->index());
        texts = texts.mid(0, history->index() + 1);
        texts << allOverText(n);
        history->settled = texts.last();
        history->record(was, ProjectPlace(), texts.last(), ProjectPlace(), QString());
    };
    const auto move = [&](QChar c) {
        if (c == QLatin1Char('u'))
            history->undo();
        else
            history->redo();
    };
    for (int n = 1; n <= 4; ++n)
        step(n);
    TextChange::worker()->waitForDone();
    for (const QChar c : walk) {
        move(c);
        QCOMPARE(restored.last().text, texts.at(history->index()));
        TextChange::worker()->waitForDone();
    }
    hold.reset(new AheadStepHold(heldAt));
    move(trigger);
    QCOMPARE(restored.last().text, texts.at(history->index()));
    QVERIFY(hold->waitHeld());
    QCOMPARE(CProjectHistory::aheadAlive(), 1);
    const QString movedOn = QString::fromLatin1(then == QLatin1Char('u') ? "undo" : "redo");
    const int calls = restored.size();
    const qint64 unpacked = TextChange::unpackedChars();
    const qint64 taken = CProjectHistory::aheadTaken();
    // Let go from another thread: a while after an undo or redo began, and only after a new step
    // or the close returned (or a minute later, when it waits for the work).
    const bool waits = then == QLatin1Char('u') || then == QLatin1Char('r');
    QSemaphore returned;
    const auto joined = [&returned](QThread *thread) {
        returned.release();
        thread->wait();
        delete thread;
    };
    std::unique_ptr<QThread, decltype(joined)> releaser(QThread::create([h = hold.get(), waits, &returned] {
        if (waits)
            QThread::msleep(200);
        else
            returned.tryAcquire(1, 60000);
        h->release();
    }), joined);
    releaser->start();
    ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    if (then == QLatin1Char('c')) {
        // Closed while the work is held: the close does not wait for it.
        screen.reset();
        QVERIFY(history.isNull());
        QVERIFY(!hold->released());
        returned.release();
        QVERIFY(releaser->wait(60000));
        hold.reset();
        QCOMPARE(restored.size(), calls);
        QCOMPARE(CProjectHistory::aheadAlive(), 0);
        return;
    }
    if (then == QLatin1Char('s')) {
        // The work held was made for a history that is no more: let go without waiting for it.
        step(50);
        QVERIFY(!hold->released());
        returned.release();
        QCOMPARE(restored.size(), calls);
    } else {
        move(then);
        QCOMPARE(restored.size(), calls + 1);
        QCOMPARE(restored.last().text, texts.at(history->index()));
        // It waited for the work released meanwhile, and took its text: nothing unpacked in the
        // call, no event handled.
        QVERIFY(restored.last().released);
        QVERIFY(!restored.last().ticked);
        QVERIFY2(hold->steps().contains(movedOn + QLatin1String(" unpacked")), qPrintable(hold->steps().join(QLatin1String(", "))));
        QCOMPARE(CProjectHistory::aheadTaken() - taken, qint64(1));
        QCOMPARE(TextChange::unpackedChars(), unpacked);
    }
    QVERIFY(releaser->wait(60000));
    hold.reset();
    QVERIFY(CProjectHistory::aheadAlive() <= 1);
    // Every undo and redo after gives the text its step left: nothing made for another is taken.
    while (history->canUndo()) {
        history->undo();
        QCOMPARE(restored.last().text, texts.at(history->index()));
        TextChange::worker()->waitForDone();
    }
    while (history->canRedo()) {
        history->redo();
        QCOMPARE(restored.last().text, texts.at(history->index()));
    }
    QCOMPARE(history->index(), texts.size() - 1);
    screen.reset();
    TextChange::worker()->waitForDone();
    QCOMPARE(CProjectHistory::aheadAlive(), 0);
}

// Many steps of different kinds, with the changes that come without a step in between: undo walks
// back through every earlier project exactly, redo forward again.
void tst_EditHistory::undoRedoWalksEveryStep()
{
    std::unique_ptr<MainWindow> w(windowWithAllKinds());
    CLedScreen *screen = gScreenList->first();
    CProjectHistory *history = w->history(screen);
    const int start = history->index();
    QStringList texts{screen->historyXml()};
    auto step = [&](const char *what, const std::function<void()> &change) {
        change();
        w->recordChange();
        runDeferredDeletes();
        texts << screen->historyXml();
        QVERIFY2(texts.last() != texts.value(texts.size() - 2), what);
        QCOMPARE(history->index(), start + texts.size() - 1);
    };
    // The second program stays second.
    step("program number", [&] { select(w.get(), 1, -1); enterValue(w->ui->sbProgram_No, 9); });
    step("delete a region", [&] { select(w.get(), 0, 1); w->ui->actionDelete->trigger(); });
    step("add a program", [&] { select(w.get(), -1, -1); w->addProgram(); });
    // Every region is fitted anew: a change from the top of the text to its end.
    step("screen size", [&] { select(w.get(), -1, -1); screen->setScreenSize(64, 32); });
    step("paste a program", [&] {
        select(w.get(), 0, -1);
        w->ui->actionCopy->trigger();
        w->ui->actionPaste->trigger();
    });
    // Typed there and back again: the run leaves no step.
    const int before = history->count();
    select(w.get(), 1, -1);
    const QString untyped = curProgram()->Name;
    curProgram()->Name = QStringLiteral("Typed");
    w->recordChange(QStringLiteral("ledtProgram_name"));
    QCOMPARE(history->count(), before + 1);
    curProgram()->Name = untyped;
    w->recordChange(QStringLiteral("ledtProgram_name"));
    QCOMPARE(history->count(), before);
    QCOMPARE(screen->historyXml(), texts.last());
    step("background colour", [&] {
        select(w.get(), 0, -1);
        curProgram()->bgColor = QColor(10, 20, 30);
        curProgram()->bgModel = 0;
    });
    // Saved while another project is current: the change is no step, the next step starts from it.
    w->openProject(QString());
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(1));
    screen->programs->first()->Name = QStringLiteral("Saved aside");
    w->markSaved(screen);
    const QString aside = screen->historyXml();
    QCOMPARE(history->index(), start + texts.size() - 1);
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    step("project name", [&] { screen->Name = QStringLiteral("Shop window"); });

    auto walkBack = [&](int down) {
        for (int i = texts.size() - 1; i > down; --i) {
            w->actionUndo->trigger();
            runDeferredDeletes();
            // The step after the save aside goes back to the project as it was saved.
            const QString expected = i == texts.size() - 1 ? aside : texts.at(i - 1);
            QVERIFY2(screen->historyXml() == expected, qPrintable(QStringLiteral("undo to %1").arg(i - 1)));
            QCOMPARE(treeMismatch(w.get(), screen), QString());
        }
    };
    walkBack(0);
    QCOMPARE(history->index(), start);
    for (int i = 1; i < texts.size(); ++i) {
        w->actionRedo->trigger();
        runDeferredDeletes();
        QVERIFY2(screen->historyXml() == texts.at(i), qPrintable(QStringLiteral("redo to %1").arg(i)));
    }
    QVERIFY(!w->actionRedo->isEnabled());

    // Down three, a new change in place of the steps undone, and back to the start.
    for (int i = 0; i < 3; ++i)
        w->actionUndo->trigger();
    texts = texts.mid(0, texts.size() - 3);
    step("period after undoing", [&] {
        select(w.get(), 0, -1);
        curProgram()->PeriodList->append(new TimePeriod(QStringLiteral("08:00-09:30")));
    });
    QVERIFY(!w->actionRedo->isEnabled());
    for (int i = texts.size() - 1; i > 0; --i) {
        w->actionUndo->trigger();
        runDeferredDeletes();
        QVERIFY2(screen->historyXml() == texts.at(i - 1), qPrintable(QStringLiteral("undo to %1").arg(i - 1)));
    }
}

// Keys for one field are one step, recorded when they rest, when the focus moves on or when anything
// else is done, before that is handled.
void tst_EditHistory::typingIsRecordedWhenItEnds()
{
    std::unique_ptr<MainWindow> w(windowWithAllKinds());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    CLedScreen *screen = gScreenList->first();
    CProjectHistory *history = w->history(screen);
    QTreeWidget *tree = w->ui->twProgram;
    // The background's transparency changes with every key that moves its slider.
    QSlider *slider = w->ui->hSliderBGTransparency;
    auto press = [&](int keys) {
        slider->setFocus();
        for (int i = 0; i < keys; ++i) {
            QTest::keyClick(slider, Qt::Key_Left);
            QTest::qWait(1);
        }
    };
    auto alpha = [&](int program) { return qRound(screen->programs->at(program)->bgAlpha * 100); };
    select(w.get(), 0, -1);
    w->recordChange();
    const int steps = history->count();
    QCOMPARE(alpha(0), 100);
    QCOMPARE(alpha(1), 100);

    // While the keys come, nothing is recorded.
    press(3);
    QCOMPARE(alpha(0), 97);
    QCOMPARE(history->count(), steps);
    // A click on the other program ends the run before it moves the selection: the keys are a
    // step of their own, undone apart from the keys for the other program.
    QTreeWidgetItem *next = tree->topLevelItem(0)->child(1);
    tree->scrollToItem(next);
    QVERIFY(tree->viewport()->rect().contains(tree->visualItemRect(next).center()));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(next).center());
    QCOMPARE(tree->currentItem(), next);
    QCOMPARE(history->count(), steps + 1);
    // The click's own record (it changed nothing) is made before the next keys.
    QTest::qWait(1);
    press(5);
    QCOMPARE(alpha(1), 95);
    // Undo while these keys are not yet recorded: the whole run is undone at once.
    w->actionUndo->trigger();
    QCOMPARE(history->count(), steps + 2);
    QCOMPARE(alpha(1), 100);
    QCOMPARE(alpha(0), 97);
    w->actionUndo->trigger();
    QCOMPARE(alpha(0), 100);
    w->actionRedo->trigger();
    w->actionRedo->trigger();
    QCOMPARE(alpha(0), 97);
    QCOMPARE(alpha(1), 95);

    // Keys that rest are recorded while the focus stays (at another place than the last step,
    // whose keys they would join).
    w->typingPauseMs = 20;
    select(w.get(), 0, -1);
    w->recordChange();
    const int rested = history->index();
    press(2);
    QCOMPARE(alpha(0), 95);
    QTRY_COMPARE(history->index(), rested + 1);
    QVERIFY(slider->hasFocus());
    w->actionUndo->trigger();
    QCOMPARE(alpha(0), 97);
}

// A project of many programs: 200 steps keep about what their changes made differ, not a project
// each, and typing in a field does not build the project's text for every key. Both faults grow
// with the project; 80 programs make them stand out by far.
void tst_EditHistory::largeProjectHistoryBounds()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const QString file = writeLargeProject(w.get(), 80);
    QVERIFY(!file.isEmpty());
    w->openProject(file);
    QTreeWidget *tree = w->ui->twProgram;
    tree->setCurrentItem(tree->topLevelItem(1));
    CLedScreen *screen = gScreenList->last();
    QCOMPARE(screen->programs->size(), 80);
    CProjectHistory *history = w->history(screen);
    const QString start = screen->historyXml();
    const qint64 textBytes = start.size() * qint64(sizeof(QChar));

    QElapsedTimer clock;
    clock.start();
    const QString again = screen->historyXml();
    const qint64 buildNs = clock.nsecsElapsed();
    QCOMPARE(again, start);

    const qint64 residentBefore = residentBytes();
    QVERIFY(residentBefore > 0);
    // Past the limit: the oldest steps are forgotten on the way.
    const int steps = CProjectHistory::StepLimit + 10;
    QStringList lastTexts;
    for (int i = 0; i < steps; ++i) {
        screen->programs->at((i * 37) % 80)->Name = QStringLiteral("Renamed %1").arg(i);
        w->recordChange();
        if (i >= steps - 3)
            lastTexts << screen->historyXml();
    }
    QCOMPARE(history->count(), int(CProjectHistory::StepLimit));
    // Held: the project's text and a few dozen bytes a step. Each step holding a project would be
    // 200 texts.
    const qint64 held = history->heldBytes();
    QVERIFY2(held < 2 * textBytes, qPrintable(QStringLiteral("%1 bytes held, text of %2").arg(held).arg(textBytes)));
    const qint64 grown = residentBytes() - residentBefore;
    QVERIFY2(grown < 20 * textBytes,
             qPrintable(QStringLiteral("%1 MB more resident, text of %2 MB").arg(grown / 1e6).arg(textBytes / 1e6)));
    // The last steps undo to exactly the projects before them.
    w->actionUndo->trigger();
    QCOMPARE(screen->historyXml(), lastTexts.at(1));
    w->actionUndo->trigger();
    QCOMPARE(screen->historyXml(), lastTexts.at(0));

    // Forty keys in the first program's name take less than ten builds of the project's text;
    // recording every key took forty.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    QLineEdit *name = w->ui->ledtProgram_name;
    name->setFocus();
    QVERIFY(name->hasFocus());
    const QString nameBefore = screen->programs->first()->Name;
    const QString typed = QStringLiteral("Morning news on the market square, 9 am");
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    const int index = history->index();
    clock.restart();
    for (const QChar c : typed) {
        QTest::keyClick(name, c.toLatin1());
        QCoreApplication::sendPostedEvents();
        QTest::qWait(0);
    }
    const qint64 typingNs = clock.nsecsElapsed();
    QVERIFY2(typingNs < 10 * buildNs,
             qPrintable(QStringLiteral("%1 ms typing, %2 ms a build").arg(typingNs / 1e6).arg(buildNs / 1e6)));
    tree->setFocus();
    QCOMPARE(history->index(), index + 1);
    QCOMPARE(screen->programs->first()->Name, typed);
    w->actionUndo->trigger();
    QCOMPARE(screen->programs->first()->Name, nameBefore);
}

// ---- undo and redo that rebuild only the programs that differ ---------------------------------------

namespace {

// What a project's widgets are, program by program: the program's number, name, size and place
// (the display area when shown, the rest area beside it when hidden); each region's kind, name,
// rectangle and its widget's geometry under its program. A full rebuild from the same text must
// give the same lines.
QStringList widgetsOf(CLedScreen *screen)
{
    QStringList lines;
    for (CLedProgram *p : *screen->programs) {
        lines << QStringLiteral("program %1 \"%2\" %3x%4 in its area: %5, regions %6")
                     .arg(p->No)
                     .arg(p->Name)
                     .arg(p->width())
                     .arg(p->height())
                     .arg(p->parentWidget() == (p->isHidden() ? screen->restArea : screen->displayArea))
                     .arg(p->regions->size());
        for (CLedRegion *r : *p->regions) {
            const QRect g = r->itemWidget ? r->itemWidget->geometry() : QRect();
            lines << QStringLiteral("  kind %1 \"%2\" rect %3,%4 %5x%6, widget %7,%8 %9x%10 in its program: %11")
                         .arg(r->type)
                         .arg(r->name)
                         .arg(r->rect.left())
                         .arg(r->rect.top())
                         .arg(r->rect.width())
                         .arg(r->rect.height())
                         .arg(g.left())
                         .arg(g.top())
                         .arg(g.width())
                         .arg(g.height())
                         .arg(r->itemWidget && r->itemWidget->parentWidget() == p);
        }
    }
    lines << QStringLiteral("program widgets in the display and rest areas: %1")
                 .arg(screen->displayArea->findChildren<CLedProgram *>(QString(), Qt::FindDirectChildrenOnly).size()
                      + screen->restArea->findChildren<CLedProgram *>(QString(), Qt::FindDirectChildrenOnly).size());
    return lines;
}

// The lines of widgetsOf for a project read whole from a text.
QStringList widgetsOfFullRebuild(const CLedScreen *screen, const QString &text)
{
    CLedScreen reference(nullptr, screen->Width, screen->Height);
    if (!reference.restoreHistoryXml(text))
        return {QStringLiteral("the text does not read")};
    return widgetsOf(&reference);
}

} // namespace

using ProjectChange = std::function<void(MainWindow *)>;
Q_DECLARE_METATYPE(ProjectChange)

void tst_EditHistory::stepJoinsAndComparesOnlyWhatChanged_data()
{
    QTest::addColumn<QList<int>>("changed");
    QTest::addColumn<bool>("shownOnly");
    QTest::newRow("first program, every program written") << QList<int>{0} << false;
    QTest::newRow("middle program, every program written") << QList<int>{17} << false;
    QTest::newRow("last program, every program written") << QList<int>{39} << false;
    QTest::newRow("two programs apart") << QList<int>{10, 13} << false;
    QTest::newRow("the program shown, as after a click") << QList<int>{23} << true;
}

// A step of a large project changes a program or two: the record puts the parts of the programs
// that changed into the text it built last and compares only what lies between them, while the
// steps give the very texts back.
void tst_EditHistory::stepJoinsAndComparesOnlyWhatChanged()
{
    QFETCH(QList<int>, changed);
    QFETCH(bool, shownOnly);
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString file = writeLargeProject(w.get(), 40);
    QVERIFY(!file.isEmpty());
    w->openProject(file);
    CLedScreen *screen = gScreenList->last();
    QCOMPARE(screen->programs->size(), 40);
    QTreeWidget *tree = w->ui->twProgram;
    tree->setCurrentItem(tree->topLevelItem(gScreenList->indexOf(screen))->child(changed.first()));
    w->recordChange();
    CProjectHistory *history = w->history(screen);
    const QString before = history->settled;
    const int steps = history->count();

    for (int i : changed)
        screen->programs->at(i)->Name = QStringLiteral("Changed %1").arg(i);
    const qint64 joined = historyCharsJoined();
    const qint64 compared = TextChange::comparedChars();
    if (shownOnly) {
        // The timer a click starts: only the program shown is written anew.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(tree->currentItem()).center());
        QTRY_VERIFY(!w->recordUnderWay() && history->count() == steps + 1);
    } else {
        w->recordChange();
    }
    QCOMPARE(history->count(), steps + 1);
    const QString after = history->settled;
    QCOMPARE(after, screen->historyXml());
    // What lies from the first changed program to the last one, in the new text.
    qint64 between = 0;
    for (int i = changed.first(); i <= changed.last(); ++i)
        between += screen->programs->at(i)->historyText.size();
    QVERIFY(between > 0 && between * 8 < after.size());
    QCOMPARE(historyCharsJoined() - joined, between);
    const qint64 comparedNow = TextChange::comparedChars() - compared;
    QVERIFY2(comparedNow > 0 && comparedNow <= 2 * between,
             qPrintable(QStringLiteral("%1 characters compared, %2 between the changes").arg(comparedNow).arg(between)));

    // The step holds the change: undo and redo give each text back whole.
    w->actionUndo->trigger();
    runDeferredDeletes();
    QCOMPARE(screen->historyXml(), before);
    QCOMPARE(history->settled, before);
    w->actionRedo->trigger();
    runDeferredDeletes();
    QCOMPARE(screen->historyXml(), after);
    QCOMPARE(history->settled, after);
}

void tst_EditHistory::undoRebuildsOnlyChangedPrograms_data()
{
    QTest::addColumn<ProjectChange>("change");
    // Programs that stay the same objects through the undo; the rest are read from the text.
    QTest::addColumn<int>("kept");
    // Whether the change is an action's, which records it once handled.
    QTest::addColumn<bool>("byAction");
    // What is done to the project before the step, if anything.
    QTest::addColumn<ProjectChange>("prepare");
    const int n = 6; // programs of the project; program 2 is edited
    const auto inProgram = [](int region) {
        return [region](MainWindow *w) { select(w, 2, region); };
    };
    // Inside one program.
    QTest::newRow("program name") << ProjectChange([=](MainWindow *w) {
        inProgram(-1)(w);
        w->ui->ledtProgram_name->setText(QStringLiteral("Evening"));
        emit w->ui->ledtProgram_name->editingFinished();
    }) << n - 1 << false << ProjectChange();
    // Only the region's place and size differ: it is put back, its program kept.
    QTest::newRow("region x and width on the page") << ProjectChange([=](MainWindow *w) {
        inProgram(1)(w);
        enterValue(w->ui->sbElementWidth, 40);
        enterValue(w->ui->sbPosX, 7);
    }) << n << false << ProjectChange();
    QTest::newRow("region deleted") << ProjectChange([=](MainWindow *w) {
        inProgram(0)(w);
        w->ui->actionDelete->trigger();
    }) << n - 1 << true << ProjectChange();
    QTest::newRow("region added") << ProjectChange([=](MainWindow *w) {
        inProgram(-1)(w);
        w->ui->actionHumid->trigger();
    }) << n - 1 << true << ProjectChange();
    QTest::newRow("region moved down") << ProjectChange([=](MainWindow *w) {
        inProgram(0)(w);
        w->ui->actionDown->trigger();
    }) << n - 1 << true << ProjectChange();
    QTest::newRow("background colour and period") << ProjectChange([=](MainWindow *w) {
        inProgram(-1)(w);
        curProgram()->bgColor = QColor(10, 20, 30);
        curProgram()->PeriodList->append(new TimePeriod(QStringLiteral("08:00-09:30")));
    }) << n - 1 << false << ProjectChange();
    QTest::newRow("region pasted into another program") << ProjectChange([=](MainWindow *w) {
        inProgram(0)(w);
        w->ui->actionCopy->trigger();
        select(w, 4, -1);
        w->ui->actionPaste->trigger();
    }) << n - 1 << true << ProjectChange();
    // Across programs: the programs between the first and the last that differ are read again.
    QTest::newRow("two programs renamed in one step") << ProjectChange([](MainWindow *) {
        gScreenList->first()->programs->at(1)->Name = QStringLiteral("One");
        gScreenList->first()->programs->at(4)->Name = QStringLiteral("Four");
        gScreenList->first()->forgetHistoryTexts();
    }) << n - 4 << false << ProjectChange();
    QTest::newRow("program added") << ProjectChange([](MainWindow *w) {
        select(w, -1, -1);
        w->ui->actionProgram->trigger();
    }) << n << true << ProjectChange();
    QTest::newRow("program deleted") << ProjectChange([=](MainWindow *w) {
        inProgram(-1)(w);
        w->ui->actionDelete->trigger();
    }) << n - 1 << true << ProjectChange();
    QTest::newRow("program pasted") << ProjectChange([=](MainWindow *w) {
        inProgram(-1)(w);
        w->ui->actionCopy->trigger();
        w->ui->actionPaste->trigger();
    }) << n << true << ProjectChange();
    // The first program goes before the fourth (of the same number): the three after stay.
    QTest::newRow("program number moves it") << ProjectChange([=](MainWindow *w) {
        select(w, 0, -1);
        enterValue(w->ui->sbProgram_No, 4);
    }) << n - 3 << false << ProjectChange();
    // The project's own keys: the programs stay, and so do those a new size moved and cut: their
    // regions are put back in place.
    QTest::newRow("smaller screen, every program refitted") << ProjectChange([](MainWindow *w) {
        select(w, -1, -1);
        gScreenList->first()->setScreenSize(64, 32);
    }) << n << false << ProjectChange();
    // A program that differs in more than its regions' places is read again, and so is every
    // program between it and the others that differ.
    QTest::newRow("smaller screen and a program renamed in one step") << ProjectChange([](MainWindow *) {
        CLedScreen *screen = gScreenList->first();
        screen->setScreenSize(64, 32);
        screen->programs->at(3)->Name = QStringLiteral("Three");
        screen->forgetHistoryTexts();
    }) << 0 << false << ProjectChange();
    QTest::newRow("larger screen") << ProjectChange([](MainWindow *w) {
        select(w, -1, -1);
        gScreenList->first()->setScreenSize(320, 96);
    }) << n << false << ProjectChange();
    // Every region of the programs but the fourth and fifth already fits the smaller screen.
    QTest::newRow("smaller screen, two programs refitted") << ProjectChange([](MainWindow *w) {
        select(w, -1, -1);
        gScreenList->first()->setScreenSize(64, 32);
    }) << n << false << ProjectChange([](MainWindow *) {
        CLedScreen *screen = gScreenList->first();
        for (int i = 0; i < screen->programs->size(); ++i) {
            if (i == 3 || i == 4)
                continue;
            for (CLedRegion *r : *screen->programs->at(i)->regions)
                r->itemWidget->setGeometry(2, 3, 20, 10);
        }
        screen->forgetHistoryTexts();
    });
    QTest::newRow("project name") << ProjectChange([](MainWindow *w) {
        select(w, -1, -1);
        w->ui->ledtName_project->setText(QStringLiteral("Shop window"));
        emit w->ui->ledtName_project->editingFinished();
    }) << n << false << ProjectChange();
    QTest::newRow("project periods and polarities") << ProjectChange([](MainWindow *w) {
        select(w, -1, -1);
        CLedScreen *screen = gScreenList->first();
        screen->periods->append(new TimePeriod(QStringLiteral("07:00-19:30")));
        screen->OEPolar = 1;
        screen->DataPolar = 1;
    }) << n << false << ProjectChange();
    QTest::newRow("project name and a program in one step") << ProjectChange([](MainWindow *) {
        CLedScreen *screen = gScreenList->first();
        screen->Name = QStringLiteral("Station hall");
        screen->programs->at(3)->Name = QStringLiteral("Three");
        screen->forgetHistoryTexts();
    }) << n - 1 << false << ProjectChange();
}

void tst_EditHistory::undoRebuildsOnlyChangedPrograms()
{
    QFETCH(ProjectChange, change);
    QFETCH(int, kept);
    QFETCH(bool, byAction);
    QFETCH(ProjectChange, prepare);
    std::unique_ptr<MainWindow> w = windowWithLargeProject(6, false);
    QVERIFY(w);
    CLedScreen *screen = gScreenList->first();
    QCOMPARE(screen->programs->size(), 6);
    if (prepare)
        prepare(w.get());
    select(w.get(), 2, -1);
    w->recordChange();
    CProjectHistory *history = w->history(screen);
    const int steps = history->count();
    const QString before = screen->historyXml();

    change(w.get());
    // An action records its change once it is handled, writing anew only the programs shown:
    // what it records must be the text with every program written anew.
    QCoreApplication::processEvents();
    runDeferredDeletes();
    if (byAction) {
        QCOMPARE(history->count(), steps + 1);
        QCOMPARE(history->settled, screen->historyXml());
    }
    w->recordChange();
    const QString after = screen->historyXml();
    QVERIFY2(after != before, "the change changed nothing");
    QCOMPARE(history->count(), steps + 1);

    // Twice down and up: the second time from programs the first undo and redo made.
    for (int round = 0; round < 2; ++round) {
        QList<QPointer<CLedProgram>> programs;
        for (CLedProgram *p : *screen->programs)
            programs << p;
        // Each program's kept part, also one taken from the step's text for regions put back in
        // place, is what writing the program anew gives (the save writes the parts).
        const auto keptPartsMismatch = [screen] {
            for (int i = 0; i < screen->programs->size(); ++i) {
                CLedProgram *p = screen->programs->at(i);
                const QString kept = p->historyText;
                screen->rebuildHistoryText(p);
                if (!kept.isEmpty() && kept != p->historyText)
                    return QStringLiteral("program %1").arg(i);
            }
            return QString();
        };
        w->actionUndo->trigger();
        runDeferredDeletes();
        QCOMPARE(keptPartsMismatch(), QString());
        QCOMPARE(screen->historyXml(), before);
        QCOMPARE(widgetsOf(screen), widgetsOfFullRebuild(screen, before));
        QCOMPARE(treeMismatch(w.get(), screen), QString());
        QCOMPARE(int(std::count_if(programs.begin(), programs.end(), [](const QPointer<CLedProgram> &p) { return !p.isNull(); })), kept);
        // Only the program the tree shows is on the canvas.
        for (CLedProgram *p : *screen->programs)
            QCOMPARE(p->isVisibleTo(screen->displayArea), p == screen->curProgram());
        // The undo leaves nothing a record would take for a step.
        w->recordChange();
        QCOMPARE(history->index(), steps);

        w->actionRedo->trigger();
        runDeferredDeletes();
        QCOMPARE(keptPartsMismatch(), QString());
        QCOMPARE(screen->historyXml(), after);
        QCOMPARE(widgetsOf(screen), widgetsOfFullRebuild(screen, after));
        QCOMPARE(treeMismatch(w.get(), screen), QString());
        w->recordChange();
        QCOMPARE(history->index(), steps + 1);
    }
    // What the window then saves reads back as the same project.
    w->ui->actionSave->trigger();
    QCOMPARE(historyTextOnDisk(ledPath(screen)), after);
    // The project read from it apart from the window, given a copy of its own text and then of the
    // text before: where it makes the text given, it hands back that very text, not one of its
    // own alike, so the history that holds it takes it without comparing the two through.
    CFreeNode doc(QStringLiteral("Node"));
    QVERIFY(doc.loadFile(ledPath(screen)));
    CLedScreen apart(nullptr, 8, 8);
    QVERIFY(apart.loadFromXml(&doc));
    int rebuilt = 0;
    for (const QString &text : {after, before}) {
        const QString given(text.constData(), text.size());
        int first = 0, removed = 0, added = 0;
        QString made;
        if (!apart.restoreHistoryPrograms(given, first, removed, added, made))
            continue;
        ++rebuilt;
        QVERIFY(made.isSharedWith(given));
        QCOMPARE(apart.historyXml(), text);
    }
    QVERIFY(rebuilt > 0);
}

// Save writes the current project from the programs' parts of the history text: the file must be
// byte for byte what writing every program anew gives, whatever is selected and whatever changed
// since the last step, and the history must hold the text a full build makes.
void tst_EditHistory::saveWritesWhatTheWholeWriterWrites_data()
{
    QTest::addColumn<ProjectChange>("change");
    // Whether the file holds elements of a later version, which the writer puts back.
    QTest::addColumn<bool>("laterVersion");
    QTest::newRow("nothing changed") << ProjectChange([](MainWindow *) {}) << false;
    // A program node's Type holds its selected region in the file, not in the history.
    QTest::newRow("region selected") << ProjectChange([](MainWindow *w) { select(w, 2, 1); }) << false;
    QTest::newRow("regions selected in programs left") << ProjectChange([](MainWindow *w) {
        select(w, 1, 2);
        select(w, 3, 0);
        select(w, 4, -1);
    }) << false;
    QTest::newRow("program renamed outside ASCII") << ProjectChange([](MainWindow *w) {
        select(w, 2, -1);
        w->ui->ledtProgram_name->setText(QString::fromUtf8("Übermorgen 東京 <&> \"q\""));
        emit w->ui->ledtProgram_name->editingFinished();
    }) << false;
    QTest::newRow("name outside the basic plane") << ProjectChange([](MainWindow *w) {
        select(w, 2, -1);
        w->ui->ledtProgram_name->setText(QString::fromUtf8("Smile \xF0\x9F\x98\x80"));
        emit w->ui->ledtProgram_name->editingFinished();
    }) << false;
    QTest::newRow("project renamed") << ProjectChange([](MainWindow *w) {
        select(w, -1, -1);
        w->ui->ledtName_project->setText(QStringLiteral("Shop window"));
        emit w->ui->ledtName_project->editingFinished();
    }) << false;
    // An action other than the tree's edits may change a program not shown: saved before its
    // record ran, the save must still write that program anew.
    QTest::newRow("hidden program changed by an action") << ProjectChange([](MainWindow *w) {
        gScreenList->first()->programs->at(4)->Name = QStringLiteral("Changed aside");
        w->ui->actionExpandAll->trigger();
    }) << false;
    QTest::newRow("programs sorted by the save") << ProjectChange([](MainWindow *w) {
        gScreenList->first()->programs->at(0)->No = 9;
        w->ui->actionExpandAll->trigger();
    }) << false;
    QTest::newRow("smaller screen") << ProjectChange([](MainWindow *w) {
        select(w, -1, -1);
        gScreenList->first()->setScreenSize(64, 32);
    }) << false;
    // The history holds each text region's text, which the file must not: texts that look like the
    // history's own elements, an empty one, and bytes that are no UTF-8 (held in Base64), in the
    // program shown and in one that is not.
    const auto writeText = [](int program, const QByteArray &bytes) {
        CLedRegion *region = gScreenList->first()->programs->at(program)->regions->at(0);
        auto *text = dynamic_cast<CLedText *>(region);
        QVERIFY(text && !text->textWidget()->m_TextFile.isEmpty());
        QFile file(text->textWidget()->m_TextFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    };
    QTest::newRow("texts like the history's elements") << ProjectChange([=](MainWindow *w) {
        writeText(2, "<p>one</p>\n  <Attribute Name=\"TextContent\">x</Attribute>\n</Attribute>\n");
        writeText(4, "<Attribute Name=\"TextContentBase64\"/>\n");
        select(w, 2, 0);
        w->recordChange();
    }) << false;
    QTest::newRow("empty text and one of no UTF-8") << ProjectChange([=](MainWindow *w) {
        writeText(2, QByteArray());
        writeText(3, QByteArrayLiteral("\xff\xfe<p>\x80</p>\n"));
        select(w, 3, 0);
        w->recordChange();
    }) << false;
    // A picture region's history part differs from its file text (the picture shown, the made
    // files): its program is written anew.
    QTest::newRow("picture region added") << ProjectChange([](MainWindow *w) {
        select(w, 1, -1);
        w->AddNewItem(LED_Type_Graphic);
        w->recordChange();
    }) << false;
}

void tst_EditHistory::saveWritesWhatTheWholeWriterWrites()
{
    QFETCH(ProjectChange, change);
    QFETCH(bool, laterVersion);
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString file = writeLargeProject(w.get(), 6);
    QVERIFY(!file.isEmpty());
    qDeleteAll(*gScreenList);
    gScreenList->clear();
    if (laterVersion) {
        CFreeNode doc(QStringLiteral("Node"));
        QVERIFY(doc.loadFile(file));
        addKey(&doc, QStringLiteral("Future"), QStringLiteral("kept"));
        std::unique_ptr<QList<CFreeNode *>> programs(doc.children(QStringLiteral("Node")));
        addKey(programs->at(1), QStringLiteral("Future"), QStringLiteral("kept too"));
        std::unique_ptr<CFreeNode>(programs->at(3)->addChild(QStringLiteral("Extra")))->setText(QStringLiteral("inside"));
        qDeleteAll(*programs);
        std::unique_ptr<CFreeNode>(doc.addChild(QStringLiteral("Extra")))->setAttribute(QStringLiteral("At"), QStringLiteral("end"));
        QVERIFY(doc.saveFile(file));
    }
    w.reset(makeWindow());
    w->openProject(file);
    CLedScreen *screen = gScreenList->first();
    select(w.get(), 2, 0);
    w->recordChange();
    CProjectHistory *history = w->history(screen);

    change(w.get());
    // Saved at once: a pending record is the save's to make. The project's node with its
    // programs' placeholders is built once, by the record, and the file is made around the same
    // node; again only when the record's page set the send choice since.
    const int skeletons = projectSkeletonCount();
    const bool sendAll = screen->SendAll;
    w->ui->actionSave->trigger();
    QCOMPARE(projectSkeletonCount() - skeletons, sendAll == screen->SendAll ? 1 : 2);
    const QString saved = ledPath(screen);
    QFile savedFile(saved);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = savedFile.readAll();
    QString full = QStringLiteral("full.led");
    QVERIFY(screen->saveProject(full));
    QFile fullFile(full);
    QVERIFY(fullFile.open(QIODevice::ReadOnly));
    QCOMPARE(bytes, fullFile.readAll());
    if (laterVersion)
        QVERIFY(bytes.contains("kept too") && bytes.contains("<Extra At=\"end\"/>") && bytes.contains(">inside</Extra>"));
    QCOMPARE(history->settled, screen->historyXml());
    QVERIFY(history->isClean());
    QCOMPARE(historyTextOnDisk(saved), screen->historyXml());
    // Nothing is left to record, and the save's own record finds nothing either.
    QCoreApplication::processEvents();
    w->recordChange();
    QVERIFY(history->isClean());
}

// An action outside the tree's edits may change any program: its record writes every program
// anew, a program a slice between the window's events here. What it records must be what writing
// every program at once records, also when the operator types, undoes or saves before the last
// slice, and the project and the file must come out as the whole writers make them.
void tst_EditHistory::actionRecordedBetweenEvents_data()
{
    QTest::addColumn<ProjectChange>("change");
    // What comes while the record is under way.
    QTest::addColumn<int>("meanwhile");
    enum { Nothing, Typing, Undo, Save, Delete };
    const ProjectChange renamedAside([](MainWindow *) {
        CLedScreen *screen = gScreenList->first();
        screen->programs->at(1)->Name = QStringLiteral("Renamed aside");
        screen->programs->at(5)->regions->at(1)->setRect(3, 4, 30, 20);
    });
    QTest::newRow("hidden programs changed, record left to end") << renamedAside << int(Nothing);
    QTest::newRow("hidden programs changed, typing before the end") << renamedAside << int(Typing);
    QTest::newRow("hidden programs changed, undo before the end") << renamedAside << int(Undo);
    QTest::newRow("hidden programs changed, saved before the end") << renamedAside << int(Save);
    QTest::newRow("hidden programs changed, program deleted before the end") << renamedAside << int(Delete);
    QTest::newRow("first and last programs changed") << ProjectChange([](MainWindow *) {
        gScreenList->first()->programs->at(0)->Name = QStringLiteral("First");
        gScreenList->first()->programs->at(7)->Name = QStringLiteral("Last");
    }) << int(Nothing);
    QTest::newRow("nothing changed") << ProjectChange([](MainWindow *) {}) << int(Nothing);
    QTest::newRow("nothing changed, saved before the end") << ProjectChange([](MainWindow *) {}) << int(Save);
}

void tst_EditHistory::actionRecordedBetweenEvents()
{
    QFETCH(ProjectChange, change);
    QFETCH(int, meanwhile);
    enum { Nothing, Typing, Undo, Save, Delete };
    const int n = 8;
    std::unique_ptr<MainWindow> w = windowWithLargeProject(n, true);
    QVERIFY(w);
    CLedScreen *screen = gScreenList->first();
    QCOMPARE(screen->programs->size(), n);
    // One program a slice: the record takes several turns of the event loop whatever the machine.
    w->recordSliceMs = 0;
    select(w.get(), 3, -1);
    w->recordChange();
    CProjectHistory *history = w->history(screen);
    const int index = history->index();
    const QString before = history->settled;
    QCOMPARE(before, screen->historyXml());

    // Changed as an action may change them, without a word to the history: the parts the
    // programs keep are those of before, and only the record's own writing finds the change.
    change(w.get());
    QStringList kept;
    for (CLedProgram *p : *screen->programs)
        kept << p->historyText;
    const QString after = screen->historyXml();
    for (int i = 0; i < n; ++i)
        screen->programs->at(i)->historyText = kept.at(i);
    const int changed = after != before ? 1 : 0;

    w->ui->actionExpandAll->trigger();
    QCoreApplication::processEvents();
    // Not all at once: the window handles its events between the programs.
    QVERIFY(w->recordUnderWay());
    switch (meanwhile) {
    case Nothing:
        QTRY_VERIFY_WITH_TIMEOUT(!w->recordUnderWay(), 20000);
        break;
    case Typing: {
        select(w.get(), 2, -1);
        QLineEdit *name = w->ui->ledtProgram_name;
        name->setFocus();
        QTest::keyClick(name, 'x');
        // The key finished the action's record before it was handled.
        QVERIFY(!w->recordUnderWay());
        w->ui->twProgram->setFocus();
        QCoreApplication::processEvents();
        break;
    }
    case Undo:
        w->actionUndo->trigger();
        QVERIFY(!w->recordUnderWay());
        break;
    case Save:
        w->ui->actionSave->trigger();
        QVERIFY(!w->recordUnderWay());
        break;
    case Delete:
        select(w.get(), 6, -1);
        w->ui->twProgram->setFocus();
        QTest::keyClick(w->ui->twProgram, Qt::Key_Delete);
        QVERIFY(!w->recordUnderWay());
        QCoreApplication::processEvents();
        runDeferredDeletes();
        QCOMPARE(screen->programs->size(), n - 1);
        break;
    }
    switch (meanwhile) {
    case Nothing:
    case Save:
        QCOMPARE(history->index(), index + changed);
        QCOMPARE(history->settled, after);
        QCOMPARE(screen->historyXml(), after);
        break;
    case Typing:
    case Delete:
        // The action's step, then the input's own.
        QCOMPARE(history->index(), index + changed + 1);
        QCOMPARE(history->settled, screen->historyXml());
        w->actionUndo->trigger();
        runDeferredDeletes();
        QCOMPARE(screen->historyXml(), after);
        QCOMPARE(history->index(), index + changed);
        break;
    case Undo:
        // The action's step was recorded first, and that is the step undone.
        QCOMPARE(history->index(), index);
        QCOMPARE(screen->historyXml(), before);
        w->actionRedo->trigger();
        break;
    }
    QCOMPARE(screen->historyXml(), after);
    if (changed) {
        w->actionUndo->trigger();
        runDeferredDeletes();
        QCOMPARE(screen->historyXml(), before);
        QCOMPARE(treeMismatch(w.get(), screen), QString());
        w->actionRedo->trigger();
        runDeferredDeletes();
        QCOMPARE(screen->historyXml(), after);
        QCOMPARE(treeMismatch(w.get(), screen), QString());
    }
    // The file Save writes from the kept parts is the whole writer's, byte for byte.
    w->ui->actionSave->trigger();
    const QByteArray saved = readAll(ledPath(screen));
    QString full = QStringLiteral("full.led");
    QVERIFY(screen->saveProject(full));
    QCOMPARE(saved, readAll(full));
    QCOMPARE(historyTextOnDisk(ledPath(screen)), after);
    QCOMPARE(history->settled, screen->historyXml());
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// Undo and redo that only put regions back in place take the step's text as the programs' parts
// and prove them between the window's events: taken in a row before any is proven, and saved
// before the proof ends, the parts, the project and the file are what writing it whole gives.
void tst_EditHistory::regionsPutBackInARow_data()
{
    QTest::addColumn<ProjectChange>("change");
    QTest::newRow("smaller screen") << ProjectChange([](MainWindow *) {
        gScreenList->first()->setScreenSize(64, 32);
    });
    QTest::newRow("smaller screen and a region moved in one step") << ProjectChange([](MainWindow *) {
        gScreenList->first()->setScreenSize(100, 40);
        gScreenList->first()->programs->at(2)->regions->at(1)->setRect(5, 6, 40, 30);
    });
}

void tst_EditHistory::regionsPutBackInARow()
{
    QFETCH(ProjectChange, change);
    const int n = 7;
    std::unique_ptr<MainWindow> w = windowWithLargeProject(n, false);
    QVERIFY(w);
    CLedScreen *screen = gScreenList->first();
    select(w.get(), -1, -1);
    w->recordChange();
    CProjectHistory *history = w->history(screen);
    QStringList texts{screen->historyXml()};
    change(w.get());
    w->recordChange();
    texts << screen->historyXml();
    const int index = history->index();
    QList<QPointer<CLedProgram>> programs;
    for (CLedProgram *p : *screen->programs)
        programs << p;

    // Undo, redo, undo and redo with no event between: each lands on its text with every program.
    for (int i = 0; i < 4; ++i) {
        if (i % 2 == 0)
            w->actionUndo->trigger();
        else
            w->actionRedo->trigger();
        QCOMPARE(history->index(), index - (i % 2 == 0 ? 1 : 0));
        QCOMPARE(history->settled, texts.at(texts.size() - (i % 2 == 0 ? 2 : 1)));
    }
    QCOMPARE(int(std::count_if(programs.begin(), programs.end(), [](const QPointer<CLedProgram> &p) { return !p.isNull(); })), n);
    // Saved before the parts are proven: the file is the whole writer's.
    w->ui->actionSave->trigger();
    QVERIFY(!w->recordUnderWay());
    const QByteArray saved = readAll(ledPath(screen));
    QString full = QStringLiteral("full.led");
    QVERIFY(screen->saveProject(full));
    QCOMPARE(saved, readAll(full));
    QCOMPARE(history->settled, texts.last());
    QCOMPARE(screen->historyXml(), texts.last());
    QCOMPARE(widgetsOf(screen), widgetsOfFullRebuild(screen, texts.last()));
    // Once more down, the proof left to the window's events.
    w->actionUndo->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w->recordUnderWay(), 20000);
    QCOMPARE(history->settled, texts.at(texts.size() - 2));
    for (CLedProgram *p : *screen->programs) {
        const QString kept = p->historyText;
        screen->rebuildHistoryText(p);
        QCOMPARE(kept, p->historyText);
    }
    QCOMPARE(screen->historyXml(), texts.at(texts.size() - 2));
    QCOMPARE(widgetsOf(screen), widgetsOfFullRebuild(screen, texts.at(texts.size() - 2)));
    w->recordChange();
    QCOMPARE(history->index(), index - 1);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// After an undo that put regions back in place, the parts it took from its text are proven
// between the window's events, and one that reads otherwise makes the history take the project's
// text as it then is. A change the operator made meanwhile, its record still waiting (here for a
// wait to end), is not part of that text: it stays a step of its own, and undoing it takes back
// the change and nothing the undo had left.
void tst_EditHistory::changeWhilePartsAreProvenIsAStep()
{
    const int n = 7;
    std::unique_ptr<MainWindow> w = windowWithLargeProject(n, true);
    QVERIFY(w);
    CLedScreen *screen = gScreenList->first();
    select(w.get(), -1, -1);
    w->recordChange();
    CProjectHistory *history = w->history(screen);
    screen->setScreenSize(64, 32);
    w->recordChange();
    // One program a slice: the proof takes several turns of the event loop.
    w->recordSliceMs = 0;
    w->actionUndo->trigger();
    QVERIFY(w->recordUnderWay());
    const int index = history->index();
    select(w.get(), 0, -1);
    CLedProgram *shown = screen->programs->first();
    const bool periodBefore = shown->usePeriod;
    // The last program reads otherwise than the part it keeps, as if its reader had changed it.
    CLedProgram *last = screen->programs->last();
    const QString kept = last->historyText;
    QVERIFY(!kept.isEmpty());
    last->Name = QStringLiteral("Read otherwise");
    last->historyText = kept;

    {
        // A wait holds the operator's change unrecorded until the proof is over.
        CBusyGuard waiting(BusyWork::Search);
        QCheckBox *period = w->ui->cbPeriod;
        QVERIFY(period->isVisible() && period->isEnabled());
        QTest::mouseClick(period, Qt::LeftButton, {}, QPoint(4, period->height() / 2));
        QCOMPARE(shown->usePeriod, !periodBefore);
        QTRY_VERIFY_WITH_TIMEOUT(!w->recordUnderWay(), 20000);
        QCOMPARE(history->index(), index);
    }
    const QString changed = screen->historyXml();
    QTRY_COMPARE_WITH_TIMEOUT(history->index(), index + 1, 20000);
    QCOMPARE(history->settled, changed);
    w->actionUndo->trigger();
    runDeferredDeletes();
    QTRY_VERIFY_WITH_TIMEOUT(!w->recordUnderWay(), 20000);
    QCOMPARE(history->index(), index);
    QCOMPARE(screen->programs->first()->usePeriod, periodBefore);
    QVERIFY(screen->historyXml() != changed);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// A field that writes the model only when its editing finishes, typed into and then left by a
// click on the tool bar's undo (which takes no focus): the typed value is a step of its own,
// and that is the step the click undoes.
void tst_EditHistory::toolbarUndoWhileTyping_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("program name") << "ledtProgram_name" << -1 << "Morning" << "\"Name\">Morning<";
    QTest::newRow("region x") << "sbPosX" << 2 << "17" << "\"X_Coor\">17<";
    QTest::newRow("region width") << "sbElementWidth" << 3 << "21" << "\"Width\">21<";
}

void tst_EditHistory::toolbarUndoWhileTyping()
{
    QFETCH(QString, field);
    QFETCH(int, region);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    std::unique_ptr<MainWindow> w(windowWithAllKinds());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    CLedScreen *screen = gScreenList->first();
    CProjectHistory *history = w->history(screen);
    select(w.get(), 0, region);
    // An earlier step the click must not undo instead.
    screen->programs->first()->bgColor = QColor(1, 2, 3);
    w->recordChange();
    const int steps = history->count();
    const QString before = screen->historyXml();

    auto *input = w->findChild<QWidget *>(field);
    QVERIFY(input);
    input->setFocus();
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(input, typed);
    QTest::qWait(1);
    QVERIFY(input->hasFocus());
    QWidget *undo = w->toolBarEdit->widgetForAction(w->actionUndo);
    QVERIFY(undo);
    QVERIFY(!(undo->focusPolicy() & Qt::ClickFocus));
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(history->count(), steps + 1);
    QCOMPARE(history->index(), steps);
    QCOMPARE(screen->historyXml(), before);
    QCOMPARE(screen->programs->first()->bgColor, QColor(1, 2, 3));
    w->actionRedo->trigger();
    QVERIFY2(screen->historyXml().contains(stored), qPrintable(stored));
    QCOMPARE(history->index(), steps + 1);
}

// ---- copy, cut and paste of regions ------------------------------------------------------------------

void tst_EditHistory::pasteRegion_data()
{
    QTest::addColumn<LED_Type_Edit>("kind");
    QTest::addColumn<QString>("target");
    for (LED_Type_Edit kind : AllKinds) {
        for (const char *target : {"same program", "other program", "other project"})
            QTest::newRow(qPrintable(kindName(kind) + QLatin1Char(' ') + QLatin1String(target))) << kind << QString::fromLatin1(target);
    }
}

void tst_EditHistory::pasteRegion()
{
    QFETCH(LED_Type_Edit, kind);
    QFETCH(QString, target);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    gScreenList->last()->setScreenSize(128, 64);
    w->addProgram();
    w->AddNewItem(kind);
    CLedScreen *source = gScreenList->first();
    CLedRegion *original = curRegion();
    // Placed where a shifted copy would leave a smaller screen.
    original->setRect(100, 40, 127, 63);
    if (kind == LED_Type_Text) {
        auto *text = qobject_cast<CLedTextWidget *>(original->itemWidget);
        QVERIFY(text);
        QFile f(text->m_TextFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html><body><p>copied text</p></body></html>");
    }
    select(w.get(), 0, 0);
    w->ui->actionCopy->trigger();
    QVERIFY(!w->p_copyProgram);

    int targetScreenSize = 128;
    if (target == QLatin1String("other program")) {
        select(w.get(), -1, -1);
        w->addProgram();
    } else if (target == QLatin1String("other project")) {
        w->openProject(QString());
        gScreenList->last()->setScreenSize(64, 32);
        targetScreenSize = 64;
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(1));
        w->addProgram();
    }
    CLedScreen *screen = curScreen();
    CLedProgram *program = curProgram();
    const int before = program->regions->size();
    w->recordChange();
    w->ui->actionPaste->trigger();
    if (kind == LED_Type_Media && target == QLatin1String("same program")) {
        // A program plays one video: the operator is told, nothing is pasted.
        QCOMPARE(program->regions->size(), before);
        QCOMPARE(messages.size(), 1);
        return;
    }
    QCOMPARE(program->regions->size(), before + 1);
    CLedRegion *copy = program->regions->last();
    QCOMPARE(curRegion(), copy);
    QCOMPARE(copy->type, int(kind));
    QVERIFY(copy != original);
    QCOMPARE(treeMismatch(w.get(), screen), QString());

    // Inside the screen, and not hidden under a region of the same place.
    const QRect r = copy->rectFromWidget();
    QVERIFY2(QRect(0, 0, targetScreenSize, targetScreenSize / 2).contains(r),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    for (CLedRegion *other : *program->regions) {
        if (other != copy)
            QVERIFY(other->rectFromWidget() != r);
    }
    // A name of its own in its program.
    for (CLedRegion *other : *program->regions) {
        if (other != copy)
            QVERIFY(other->name != copy->name);
    }
    if (target != QLatin1String("same program"))
        QCOMPARE(copy->name, original->name);

    // The files: a text region has its own copy of the text; the rest share what they name.
    if (kind == LED_Type_Text) {
        const QString mine = qobject_cast<CLedTextWidget *>(copy->itemWidget)->m_TextFile;
        const QString theirs = qobject_cast<CLedTextWidget *>(original->itemWidget)->m_TextFile;
        QVERIFY(mine != theirs);
        // The editor may have written the copy again in its own form: the text is what counts.
        QFile a(mine);
        QVERIFY(a.open(QIODevice::ReadOnly));
        QVERIFY(a.readAll().contains("copied text"));
    }
    // Apart from name, place and the text's file name, the copy is the region.
    auto regionText = [](CLedRegion *region) {
        CFreeNode holder(QStringLiteral("Node"));
        region->saveToXml(&holder);
        std::unique_ptr<CFreeNode> node(holder.childAt(0));
        std::unique_ptr<QList<CFreeNode *>> keys(node->children(QStringLiteral("Attribute")));
        for (CFreeNode *key : *keys) {
            const QString name = key->attribute(QStringLiteral("Name"));
            if (name == QLatin1String("Name") || name == QLatin1String("X_Coor") || name == QLatin1String("Y_Coor")
                || name == QLatin1String("Width") || name == QLatin1String("Height") || name == QLatin1String("TextEdit"))
                node->removeChild(key);
            delete key;
        }
        return node->toString();
    };
    if (targetScreenSize == 128)
        QCOMPARE(regionText(copy), regionText(original));

    // The paste is one step of the target project; undone, the source is untouched.
    const QString sourceText = source->historyXml();
    w->recordChange();
    w->actionUndo->trigger();
    // The program was rebuilt from the step's text: found again as the current one.
    QCOMPARE(curScreen(), screen);
    QCOMPARE(curProgram()->regions->size(), before);
    if (screen != source)
        QCOMPARE(source->historyXml(), sourceText);
}

void tst_EditHistory::cutRegionUndone()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    auto *text = qobject_cast<CLedTextWidget *>(curRegion()->itemWidget);
    QVERIFY(text);
    const QString file = text->m_TextFile;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html><body><p>kept</p></body></html>");
    }
    w->recordChange();
    const QString before = curScreen()->historyXml();
    w->actionCut->trigger();
    runDeferredDeletes();
    QCOMPARE(curProgram()->regions->size(), 0);
    // Undo brings the region back with its file, selected.
    w->actionUndo->trigger();
    QCOMPARE(curScreen()->historyXml(), before);
    QVERIFY(curRegion());
    QCOMPARE(qobject_cast<CLedTextWidget *>(curRegion()->itemWidget)->m_TextFile, file);
    QVERIFY(QFile::exists(file));
    // The cut region is still there to paste.
    w->ui->actionPaste->trigger();
    QCOMPARE(curProgram()->regions->size(), 2);
}

void tst_EditHistory::keysOnTreeAndCanvas()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->openProject(QString());
    w->addProgram();
    w->AddNewItem(LED_Type_Clock);
    w->recordChange();
    QTreeWidget *tree = w->ui->twProgram;
    tree->setFocus();
    QVERIFY(tree->hasFocus());
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(w->p_copyRegion);
    QTest::keyClick(tree, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(curProgram()->regions->size(), 2);
    // In a text field the keys are the field's own.
    QLineEdit *name = w->ui->ledtName_project;
    tree->setCurrentItem(tree->topLevelItem(0));
    name->setFocus();
    QVERIFY(name->hasFocus());
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(gScreenList->first()->programs->first()->regions->size(), 2);
    // On the canvas: cut, then Ctrl+Z and Ctrl+Shift+Z.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(1));
    w->canvas->setFocus();
    QVERIFY(w->canvas->hasFocus());
    QTest::keyClick(w->canvas, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(curProgram()->regions->size(), 1);
    QTest::keyClick(w->canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(curProgram()->regions->size(), 2);
    QTest::keyClick(w->canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(curProgram()->regions->size(), 1);
    QTest::keyClick(w->canvas, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(curProgram()->regions->size(), 1);
    QTest::keyClick(w->canvas, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w->canvas, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(curProgram()->regions->size(), 1);
}

// ---- zoom ---------------------------------------------------------------------------------------

void tst_EditHistory::zoomedCanvasMapsToLedPixels_data()
{
    QTest::addColumn<int>("percent");
    QTest::newRow("100 %") << 100;
    QTest::newRow("250 %") << 250;
    QTest::newRow("800 %") << 800;
}

void tst_EditHistory::zoomedCanvasMapsToLedPixels()
{
    QFETCH(int, percent);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->resize(1024, 768);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->openProject(QString());
    CLedScreen *screen = gScreenList->first();
    screen->setScreenSize(128, 64);
    w->addProgram();
    w->AddNewItem(LED_Type_Clock);
    curRegion()->setRect(10, 10, 29, 19);
    w->AddNewItem(LED_Type_Temp);
    curRegion()->setRect(40, 30, 79, 49);
    CLedProgram *program = curProgram();
    CLedCanvasView *view = w->canvas;
    view->setZoom(percent);
    QCOMPARE(qRound(view->appliedScale() * 100), percent);
    QCOMPARE(view->shownScreen(), screen);

    // The first and the last point of the viewport that show an LED pixel, with the pixel
    // brought into view: the whole pixel must be that pixel, whatever the zoom.
    auto pointsOf = [&](const QPoint &led) {
        const QRectF pixel(5 + led.x(), 5 + led.y(), 1, 1);
        view->centerOn(pixel.center());
        const QRectF r = view->viewportTransform().mapRect(pixel);
        return qMakePair(QPoint(qCeil(r.left()), qCeil(r.top())), QPoint(qCeil(r.right()) - 1, qCeil(r.bottom()) - 1));
    };
    auto send = [&](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
        // The pointer comes to the place before it is pressed there.
        if (type == QEvent::MouseButtonPress) {
            QMouseEvent hover(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &hover);
        }
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    auto click = [&](const QPoint &at) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    };

    for (const QPoint led : {QPoint(0, 0), QPoint(29, 19), QPoint(30, 19), QPoint(127, 63), QPoint(64, 5)}) {
        const auto points = pointsOf(led);
        QCOMPARE(view->ledPixelAt(points.first), led);
        QCOMPARE(view->ledPixelAt(points.second), led);
        // One screen pixel further is the next LED pixel.
        QCOMPARE(view->ledPixelAt(points.second + QPoint(1, 1)), led + QPoint(1, 1));
    }

    // A click on the far edge of the clock's last pixel selects it; on the temperature region's
    // first pixel that one; one screen pixel off the clock's corner selects nothing else.
    QTreeWidgetItem *programItem = w->ui->twProgram->topLevelItem(0)->child(0);
    click(pointsOf(QPoint(29, 19)).second);
    QCOMPARE(program->curRegionIndex, 0);
    QCOMPARE(w->ui->twProgram->currentItem(), programItem->child(0));
    click(pointsOf(QPoint(40, 30)).first);
    QCOMPARE(program->curRegionIndex, 1);
    QCOMPARE(w->ui->twProgram->currentItem(), programItem->child(1));
    click(pointsOf(QPoint(39, 30)).second);
    QCOMPARE(program->curRegionIndex, 1);

    // A drag moves the region by whole LED pixels, wherever inside the pixels the pointer was.
    w->recordChange();
    const int steps = w->history()->count();
    send(QEvent::MouseButtonPress, pointsOf(QPoint(48, 42)).second, Qt::LeftButton);
    const QPoint to = pointsOf(QPoint(41, 46)).first;
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QCOMPARE(program->regions->at(1)->rectFromWidget(), QRect(33, 34, 40, 20));
    // The drag is one step.
    QTRY_COMPARE(w->history()->count(), steps + 1);
    w->actionUndo->trigger();
    QCOMPARE(curProgram()->regions->at(1)->rectFromWidget(), QRect(40, 30, 40, 20));
}

void tst_EditHistory::zoomStepsAndMemory()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->resize(1024, 768);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->openProject(QString());
    gScreenList->first()->setScreenSize(128, 64);
    w->openProject(QString());
    gScreenList->last()->setScreenSize(1920, 1080);
    CLedCanvasView *view = w->canvas;
    QTreeWidget *tree = w->ui->twProgram;

    tree->setCurrentItem(tree->topLevelItem(1));
    w->recordChange();
    tree->setCurrentItem(tree->topLevelItem(0));
    w->recordChange();
    const int stepsA = w->history(gScreenList->first())->count();
    const int stepsB = w->history(gScreenList->last())->count();
    QCOMPARE(view->shownScreen(), gScreenList->first());
    QCOMPARE(view->appliedScale(), 1.0);
    w->actionZoomIn->trigger();
    QCOMPARE(view->appliedScale(), 1.5);
    // Ctrl with the wheel steps too; the wheel alone scrolls.
    const QPoint middle = view->viewport()->rect().center();
    QWheelEvent up(middle, view->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &up);
    QCOMPARE(view->appliedScale(), 2.0);
    w->actionZoomOut->trigger();
    QCOMPARE(view->appliedScale(), 1.5);
    // The keys.
    QTest::keyClick(w.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(view->appliedScale(), 1.0);
    for (int i = 0; i < 20; ++i)
        w->actionZoomIn->trigger();
    QCOMPARE(view->appliedScale(), 8.0);
    QVERIFY(!w->actionZoomIn->isEnabled());
    // The whole 128x64 sign at 800 % does not fit: scroll bars.
    QTRY_VERIFY(view->horizontalScrollBar()->isVisible());

    // The large sign fits the view; each project keeps its own zoom.
    tree->setCurrentItem(tree->topLevelItem(1));
    QCOMPARE(view->shownScreen(), gScreenList->last());
    QCOMPARE(view->appliedScale(), 1.0);
    QTRY_VERIFY(view->verticalScrollBar()->isVisible());
    w->actionZoomFit->trigger();
    QVERIFY(view->appliedScale() < 1.0);
    QTRY_VERIFY(!view->verticalScrollBar()->isVisible());
    QTRY_VERIFY(!view->horizontalScrollBar()->isVisible());
    // The whole screen with its frame is in the view.
    const QRect shown = view->mapFromScene(QRectF(0, 0, 1930, 1090)).boundingRect();
    QVERIFY2(view->viewport()->rect().contains(shown),
             qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(shown.x()).arg(shown.y()).arg(shown.width())
                            .arg(shown.height()).arg(view->viewport()->width()).arg(view->viewport()->height())));
    tree->setCurrentItem(tree->topLevelItem(0));
    QCOMPARE(view->appliedScale(), 8.0);
    tree->setCurrentItem(tree->topLevelItem(1));
    QVERIFY(view->appliedScale() < 1.0);
    // The zoom is no change of the project.
    w->recordChange();
    QCOMPARE(w->history(gScreenList->first())->count(), stepsA);
    QCOMPARE(w->history(gScreenList->last())->count(), stepsB);
}

void tst_EditHistory::picturesMadeAheadAtEachStep()
{
    CPicturePrep *prep = CPicturePrep::instance();
    prep->forget();
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    QImage photo(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    }
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("media/photo.jpg"));
    QVERIFY(photo.save(path, "JPG"));
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(128, 64);
    w->addProgram();
    w->AddNewItem(LED_Type_Graphic);
    auto *region = dynamic_cast<CLedGraphic *>(screen->programs->last()->regions->last());
    QVERIFY(region);
    region->graphicWidget()->graphicList->append(new CLedGraphicInfo(path));
    QCOMPARE(prep->pending(), 0);

    // The step that adds the picture queues it at the size the export stores it; a record that
    // finds nothing changed queues nothing.
    w->recordChange();
    QCOMPARE(prep->pending(), 1);
    w->recordChange();
    QCOMPARE(prep->pending(), 1);
    QTRY_COMPARE(prep->pending(), 0);
    const QSize small = region->downBound();
    const QString made = preparedPicture(sourceMd5Hex(path), small, gDownDir);
    QVERIFY(!made.isEmpty());

    // A larger screen is another file, made at the step that resizes it.
    screen->setScreenSize(256, 128);
    w->recordChange();
    QCOMPARE(prep->pending(), 1);
    QTRY_COMPARE(prep->pending(), 0);
    QVERIFY(region->downBound() != small);
    const QString larger = preparedPicture(sourceMd5Hex(path), region->downBound(), gDownDir);
    QVERIFY(!larger.isEmpty() && larger != made);

    // Undone, the smaller one is made already; with its file gone, the undo makes it again.
    QFile::remove(QStringLiteral("down/") + made);
    w->actionUndo->trigger();
    runDeferredDeletes();
    QCOMPARE(screen->Width, quint16(128));
    QCOMPARE(prep->pending(), 1);
    QTRY_COMPARE(prep->pending(), 0);
    QVERIFY(QFile::exists(QStringLiteral("down/") + made));

    // Saved and opened again at the next start: made as it opens.
    w->ui->actionSave->trigger();
    const QString file = ledPath(screen);
    QVERIFY(QFile::exists(file));
    w.reset();
    runDeferredDeletes();
    prep->forget();
    QCOMPARE(preparedPicture(sourceMd5Hex(path), small, gDownDir), QString());
    std::unique_ptr<MainWindow> again(makeWindow());
    again->begin();
    QCOMPARE(gScreenList->size(), 1);
    QTRY_COMPARE(preparedPicture(sourceMd5Hex(path), small, gDownDir), made);
}

void tst_EditHistory::aStepAsksForThePicturesOfWhatItChanged_data()
{
    QTest::addColumn<QString>("change");
    // The programs whose pictures the step makes again; empty with every: all of them.
    QTest::addColumn<QSet<int>>("asked");
    QTest::addColumn<bool>("every");
    QTest::newRow("a click, nothing changed") << "" << QSet<int>{} << false;
    QTest::newRow("the text of the program shown changed") << "text" << QSet<int>{1} << false;
    QTest::newRow("a region of the program shown moved") << "move" << QSet<int>{1} << false;
    QTest::newRow("a program not shown changed by an action") << "action" << QSet<int>{4} << false;
    QTest::newRow("a smaller screen") << "screen" << QSet<int>{} << true;
}

// A step asks for the pictures of the programs it changed, not of every program: with what was
// made forgotten, each program asked makes its text region's picture again, and the others make
// nothing but the program the click shows (its size in the status bar asks for it). The
// operator's click on another program makes the step.
void tst_EditHistory::aStepAsksForThePicturesOfWhatItChanged()
{
    QFETCH(QString, change);
    QFETCH(QSet<int>, asked);
    QFETCH(bool, every);
    CPicturePrep *prep = CPicturePrep::instance();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->resize(1000, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(128, 64);
    constexpr int Programs = 6;
    for (int i = 0; i < Programs; ++i) {
        w->addProgram();
        w->AddNewItem(LED_Type_Text);
        auto *text = qobject_cast<CLedTextWidget *>(screen->programs->last()->regions->last()->itemWidget);
        QVERIFY(text);
        QFile file(text->m_TextFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<html><body><p style=\"font-size:14px; color:#ff0000\">Program %1</p></body></html>")
                       .arg(i)
                       .toUtf8());
    }
    w->recordChange();
    QTreeWidget *tree = w->ui->twProgram;
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    w->recordChange();
    QTRY_VERIFY(prep->pending() == 0 && !prep->preparingInTurns() && !w->recordUnderWay());
    CProjectHistory *history = w->history(screen);
    const int steps = history->count();
    prep->forget();
    QSignalSpy made(prep, &CPicturePrep::prepared);

    CLedProgram *shown = screen->programs->at(1);
    if (change == QLatin1String("text")) {
        auto *text = qobject_cast<CLedTextWidget *>(shown->regions->first()->itemWidget);
        QFile file(text->m_TextFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<html><body><p style=\"font-size:14px; color:#00ff00\">Typed anew</p></body></html>");
    } else if (change == QLatin1String("move")) {
        shown->regions->first()->setRect(2, 2, 41, 21);
    } else if (change == QLatin1String("action")) {
        screen->programs->at(4)->Name = QStringLiteral("Changed aside");
        w->ui->actionExpandAll->trigger();
    } else if (change == QLatin1String("screen")) {
        screen->setScreenSize(96, 48);
        w->ui->actionExpandAll->trigger();
    }
    QTreeWidgetItem *next = tree->topLevelItem(0)->child(3);
    tree->scrollToItem(next);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(next).center());
    QCOMPARE(tree->currentItem(), next);
    QTRY_COMPARE(history->count(), steps + (change.isEmpty() ? 0 : 1));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QTRY_VERIFY(prep->pending() == 0 && !prep->preparingInTurns() && !w->recordUnderWay());
    QCOMPARE(history->count(), steps + (change.isEmpty() ? 0 : 1));
    QSet<int> remade;
    for (const QList<QVariant> &job : qAsConst(made)) {
        for (int i = 0; i < Programs; ++i) {
            const auto *text = qobject_cast<CLedTextWidget *>(screen->programs->at(i)->regions->first()->itemWidget);
            if (text && QFileInfo(text->m_TextFile) == QFileInfo(job.at(0).toString()))
                remade.insert(i);
        }
    }
    // The two programs shown have their pictures written by the size in the status bar: one of
    // them asked for makes nothing again unless it changed.
    if (every) {
        const QSet<int> all{0, 1, 2, 3, 4, 5};
        const QSet<int> shown{1, 3};
        QCOMPARE(remade + shown, all);
    } else {
        QVERIFY(remade.contains(asked));
        remade.remove(3);
        QCOMPARE(remade, asked);
    }
}

QTEST_MAIN(tst_EditHistory)
// ---- a long text left alone -----------------------------------------------------------------------

namespace {

// A text region's file of some hundred kilobytes on one line, ending in a word of its own.
QByteArray longText(const QByteArray &last)
{
    QByteArray words;
    while (words.size() < 300 * 1024)
        words += "word and ";
    return "<html><body><p>" + words + last + "</p></body></html>";
}

// Writes the file; aged: its times set a minute back, as a file left alone since an earlier session.
bool writeText(const QString &path, const QByteArray &bytes, bool aged)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return !aged
        || (f.open(QIODevice::ReadWrite)
            && f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
}

using TextAction = std::function<void(MainWindow *, const QString &textFile, int other)>;

} // namespace

tst_EditHistory::LongTextWindow tst_EditHistory::windowWithLongText(const QByteArray &content)
{
    LongTextWindow out;
    out.w.reset(windowWithAllKinds());
    CLedScreen *screen = gScreenList->first();
    out.program = screen->programs->first();
    out.text = regionIndexOfKind(out.program, LED_Type_Text);
    out.file = qobject_cast<CLedTextWidget *>(out.program->regions->at(out.text)->itemWidget)->m_TextFile;
    if (!writeText(out.file, content, true))
        return out;
    select(out.w.get(), 0, out.text);
    out.w->recordChange();
    out.history = out.w->history(screen);
    return out;
}

template<typename Place, typename Value>
void tst_EditHistory::undoAndRedoTwice(MainWindow *w, const Place &place, const Value &before,
                                       const Value &after, const QString &file,
                                       const QByteArray &content, const QString &unmoved, const QString &recorded)
{
    CProjectHistory *history = w->history(gScreenList->first());
    QVERIFY(history);
    for (int round = 0; round < 2; ++round) {
        w->actionUndo->trigger();
        runDeferredDeletes();
        QCOMPARE(place(), before);
        QVERIFY(readAll(file) == content);
        QVERIFY(history->settled == unmoved);
        w->actionRedo->trigger();
        runDeferredDeletes();
        QCOMPARE(place(), after);
        QVERIFY(readAll(file) == content);
        QVERIFY(history->settled == recorded);
    }
    CPicturePrep *prep = CPicturePrep::instance();
    QTRY_VERIFY_WITH_TIMEOUT(prep->pending() == 0 && !prep->preparingInTurns() && !w->recordUnderWay(), 60000);
}

Q_DECLARE_METATYPE(TextAction)

void tst_EditHistory::longTextLeftAloneByRecords_data()
{
    QTest::addColumn<TextAction>("action");
    QTest::addColumn<int>("reads");
    QTest::addColumn<int>("writes"); // -1: not counted
    QTest::addColumn<int>("steps");
    QTest::addColumn<QByteArray>("held");

    QTest::newRow("Copy of the text region") << TextAction([](MainWindow *w, const QString &, int) {
        w->ui->actionCopy->trigger();
        QCoreApplication::processEvents();
        w->recordChange();
    }) << 0 << 0 << 0 << QByteArray("first");
    QTest::newRow("a click on another region") << TextAction([](MainWindow *w, const QString &, int other) {
        select(w, 0, other);
        w->recordChange();
    }) << 0 << 0 << 0 << QByteArray("first");
    QTest::newRow("a move of another region") << TextAction([](MainWindow *w, const QString &, int other) {
        select(w, 0, other);
        CLedRegion *r = curRegion();
        r->itemWidget->move(r->itemWidget->pos() + QPoint(3, 2));
        emit gScreenList->first()->control->rectChanged();
        w->recordChange();
    }) << 0 << 0 << 1 << QByteArray("first");
    // Another program's write is noticed by the file's stamp.
    QTest::newRow("the file written by another program") << TextAction([](MainWindow *w, const QString &file, int) {
        QVERIFY(writeText(file, longText("second"), true));
        w->ui->actionCopy->trigger();
        QCoreApplication::processEvents();
        w->recordChange();
    }) << 1 << 1 << 1 << QByteArray("second");
    // Written just now, its times may not yet tell a second write within the same tick of the
    // clock: each record reads it again until it has been left alone long enough.
    QTest::newRow("the file written by another program just now") << TextAction([](MainWindow *w, const QString &file, int) {
        QVERIFY(writeText(file, longText("second"), false));
        w->recordChange();
        w->recordChange();
    }) << 2 << 1 << 1 << QByteArray("second");
    // The undo gives the file its text back and the record takes it as given, exactly.
    QTest::newRow("an undo of another program's write") << TextAction([](MainWindow *w, const QString &file, int) {
        QVERIFY(writeText(file, longText("second"), true));
        w->recordChange();
        w->actionUndo->trigger();
        runDeferredDeletes();
        QCOMPARE(readAll(file), longText("first"));
        w->recordChange();
    }) << 1 << -1 << 0 << QByteArray("first");
}

// A text region holding a long text, and records after actions that leave its file alone: the
// file is not read again and its text not written out again into the history's text (a 64 MiB
// text was, after every Copy and click: half a second of the window each). A file changed on
// disk is still noticed, and an undo still gives the text back exactly.
void tst_EditHistory::longTextLeftAloneByRecords()
{
    QFETCH(TextAction, action);
    QFETCH(int, reads);
    QFETCH(int, writes);
    QFETCH(int, steps);
    QFETCH(QByteArray, held);
    LongTextWindow opened = windowWithLongText(longText("first"));
    QVERIFY(opened.history);
    std::unique_ptr<MainWindow> &w = opened.w;
    CProjectHistory *history = opened.history;
    CLedProgram *program = opened.program;
    const int text = opened.text;
    const int other = regionIndexOfKind(program, LED_Type_Clock);
    const QString file = opened.file;
    // The text as the history holds it, escaped.
    const auto holds = [history](const QByteArray &word) {
        return history->settled.contains(QString::fromLatin1(word + "&lt;/p&gt;"));
    };
    QVERIFY(holds("first"));
    const int stepsBefore = history->index();
    const int readsBefore = CLedText::historyFileReads();
    const int writesBefore = CLedText::historyTextWrites();

    action(w.get(), file, other);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(CLedText::historyFileReads() - readsBefore, reads);
    if (writes >= 0)
        QCOMPARE(CLedText::historyTextWrites() - writesBefore, writes);
    QCOMPARE(history->index() - stepsBefore, steps);
    QVERIFY(holds(held));
    // The history's text is the one a fresh writing of the project gives.
    CLedProgram *now = gScreenList->first()->programs->first();
    now->historyShape = CLedProgram::HistoryShape();
    gScreenList->first()->forgetHistoryTexts();
    QCOMPARE(gScreenList->first()->historyXml(), history->settled);
    QCOMPARE(readAll(file), longText(held));
    // The text's pictures asked for meanwhile are made before the window goes.
    CPicturePrep *prep = CPicturePrep::instance();
    QTRY_VERIFY_WITH_TIMEOUT(prep->pending() == 0 && !prep->preparingInTurns() && !w->recordUnderWay(), 60000);
}

void tst_EditHistory::regionMovedBesideALongText_data()
{
    QTest::addColumn<LED_Type_Edit>("kind");
    QTest::addColumn<Change>("change");

    const Change moveOnCanvas = [](MainWindow *, LED_Type_Edit) {
        CLedRegion *r = curRegion();
        r->itemWidget->move(r->itemWidget->pos() + QPoint(3, 2));
        emit gScreenList->first()->control->rectChanged();
    };
    const Change resizeOnCanvas = [](MainWindow *, LED_Type_Edit) {
        CLedRegion *r = curRegion();
        r->itemWidget->resize(r->itemWidget->width() - 2, r->itemWidget->height() - 1);
        emit gScreenList->first()->control->rectChanged();
    };
    const Change moveOnPage = [](MainWindow *w, LED_Type_Edit) { enterValue(w->ui->sbPosX, w->ui->sbPosX->value() + 5); };
    // The video lies before the text among the program's regions, the clock after it.
    for (LED_Type_Edit kind : {LED_Type_Media, LED_Type_Clock}) {
        QTest::newRow(qPrintable(kindName(kind) + QStringLiteral(" moved on the canvas"))) << kind << moveOnCanvas;
        QTest::newRow(qPrintable(kindName(kind) + QStringLiteral(" resized on the canvas"))) << kind << resizeOnCanvas;
        QTest::newRow(qPrintable(kindName(kind) + QStringLiteral(" moved on its page"))) << kind << moveOnPage;
    }
}

// Another region of a program with a long text moved or resized: the step's record compares
// nothing of the text and writes it out nowhere again (a text of 64 MiB was compared twice on
// the window's thread); undo and redo give back the places and the text, byte for byte.
void tst_EditHistory::regionMovedBesideALongText()
{
    QFETCH(LED_Type_Edit, kind);
    QFETCH(Change, change);
    const QByteArray content = longText("first");
    QVERIFY(content.size() > 2 * CLedText::ContentSplice::FromChars);
    LongTextWindow opened = windowWithLongText(content);
    QVERIFY(opened.history);
    std::unique_ptr<MainWindow> &w = opened.w;
    CProjectHistory *history = opened.history;
    CLedProgram *program = opened.program;
    const int text = opened.text;
    const int other = regionIndexOfKind(program, kind);
    QVERIFY((other < text) == (kind == LED_Type_Media));
    const QString file = opened.file;
    select(w.get(), 0, other);
    w->recordChange();
    const QRect before = curRegion()->rectFromWidget();
    const QString unmoved = history->settled;
    const int stepsBefore = history->index();
    const qint64 comparedBefore = TextChange::comparedChars();
    const int writesBefore = CLedText::historyTextWrites();

    change(w.get(), kind);
    w->recordChange();
    const QRect after = gScreenList->first()->programs->first()->regions->at(other)->rectFromWidget();
    QVERIFY(after != before);
    QCOMPARE(history->index(), stepsBefore + 1);
    // The step compared what lies between the region's keys, not the text beside them.
    const qint64 compared = TextChange::comparedChars() - comparedBefore;
    QVERIFY2(compared < CLedText::ContentSplice::FromChars, qPrintable(QString::number(compared)));
    QCOMPARE(CLedText::historyTextWrites() - writesBefore, 0);
    // The history's text is the one a fresh writing of the project gives.
    const QString recorded = history->settled;
    {
        CLedProgram *now = gScreenList->first()->programs->first();
        now->historyShape = CLedProgram::HistoryShape();
        gScreenList->first()->forgetHistoryTexts();
        QVERIFY(gScreenList->first()->historyXml() == recorded);
    }

    const auto otherRect = [other] { return gScreenList->first()->programs->first()->regions->at(other)->rectFromWidget(); };
    undoAndRedoTwice(w.get(), otherRect, before, after, file, content, unmoved, recorded);
}

// Two edits of one field of another region of a program with a long text are one step: the
// merge compares and writes nothing of the text (it made the text before the first edit anew
// and compared both texts through), and undo and redo give back the place and the text.
void tst_EditHistory::fieldEditedTwiceBesideALongText()
{
    const QByteArray content = longText("first");
    LongTextWindow opened = windowWithLongText(content);
    QVERIFY(opened.history);
    std::unique_ptr<MainWindow> &w = opened.w;
    CProjectHistory *history = opened.history;
    CLedProgram *program = opened.program;
    const int text = opened.text;
    const int other = regionIndexOfKind(program, LED_Type_Clock);
    const QString file = opened.file;
    select(w.get(), 0, other);
    w->recordChange();
    const int x = w->ui->sbPosX->value();
    const QString unmoved = history->settled;
    const int steps = history->count();

    enterValue(w->ui->sbPosX, x + 5);
    w->recordChange(QStringLiteral("sbPosX"));
    QCOMPARE(history->count(), steps + 1);
    const qint64 compared = TextChange::comparedChars();
    const qint64 written = TextChange::writtenChars();
    enterValue(w->ui->sbPosX, x + 9);
    w->recordChange(QStringLiteral("sbPosX"));
    QCOMPARE(history->count(), steps + 1);
    const qint64 done = TextChange::comparedChars() - compared + TextChange::writtenChars() - written;
    QVERIFY2(done < CLedText::ContentSplice::FromChars, qPrintable(QString::number(done)));
    const QString recorded = history->settled;
    QVERIFY(recorded != unmoved);

    const auto otherX = [other] { return gScreenList->first()->programs->first()->regions->at(other)->rectFromWidget().x(); };
    undoAndRedoTwice(w.get(), otherX, x, x + 9, file, content, unmoved, recorded);
}

void tst_EditHistory::stepBesideALongTextUndoneWithoutCopies_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("redo");
    QTest::addColumn<bool>("inPlace");

    // The video is read again by an undo (it is converted for its region's size), the clock put
    // back in place; another program's name is read again, the long text's program kept.
    const auto moved = [](LED_Type_Edit kind) {
        return Change([kind](MainWindow *w, LED_Type_Edit) {
            select(w, 0, regionIndexOfKind(gScreenList->first()->programs->first(), kind));
            w->recordChange();
            CLedRegion *r = curRegion();
            r->itemWidget->move(r->itemWidget->pos() + QPoint(3, 2));
            emit gScreenList->first()->control->rectChanged();
            w->recordChange();
        });
    };
    const Change renamed = [](MainWindow *w, LED_Type_Edit) {
        gScreenList->first()->programs->at(1)->Name = QStringLiteral("Renamed");
        w->recordChange();
    };
    for (bool redo : {false, true}) {
        const QString step = redo ? QStringLiteral(", redone") : QStringLiteral(", undone");
        QTest::newRow(qPrintable(QStringLiteral("clock moved") + step)) << moved(LED_Type_Clock) << redo << true;
        QTest::newRow(qPrintable(QStringLiteral("video moved") + step)) << moved(LED_Type_Media) << redo << false;
        QTest::newRow(qPrintable(QStringLiteral("other program renamed") + step)) << renamed << redo << false;
    }
}

// A step beside a long text undone or redone, and the parts it took from the step's text proven:
// a part put back in place that reads as the program writes now is kept, not written anew around
// the long text (the proof wrote a text of 64 MiB out again on the window's thread), the text is
// compared with the step's up to the change once (three times before), and the project's text the
// screen built last is the history's own, not a copy of it (a project's text more after every
// undo or redo, compared through by the next record).
void tst_EditHistory::stepBesideALongTextUndoneWithoutCopies()
{
    QFETCH(Change, change);
    QFETCH(bool, redo);
    QFETCH(bool, inPlace);
    const QByteArray content = longText("first");
    LongTextWindow opened = windowWithLongText(content);
    QVERIFY(opened.history);
    std::unique_ptr<MainWindow> &w = opened.w;
    CProjectHistory *history = opened.history;
    CLedScreen *screen = gScreenList->first();
    const QString unmoved = history->settled;
    change(w.get(), LED_Type_Edit());
    const QString changed = history->settled;
    QVERIFY(changed != unmoved);
    const int index = history->index();
    QTRY_VERIFY_WITH_TIMEOUT(!w->recordUnderWay(), 60000);
    if (redo) {
        w->actionUndo->trigger();
        runDeferredDeletes();
        QTRY_VERIFY_WITH_TIMEOUT(!w->recordUnderWay(), 60000);
        QVERIFY(history->settled == unmoved);
    }

    // What the window records before an undo or redo is recorded first: a program an undo read
    // again from the text with its table's lines apart has no long text's shape yet, and its
    // first record writes its part again.
    w->recordChange();
    const qint64 written = historyPartCharsWritten();
    const qint64 compared = historyRestoreComparedChars();
    QVector<QPointer<CLedProgram>> programs;
    for (CLedProgram *p : qAsConst(*screen->programs))
        programs.append(p);
    (redo ? w->actionRedo : w->actionUndo)->trigger();
    runDeferredDeletes();
    // Put back in place, every program is kept; read again, one goes.
    QCOMPARE(!programs.contains(nullptr), inPlace);
    const QString taken = screen->programs->first()->historyText;
    QTRY_VERIFY_WITH_TIMEOUT(!w->recordUnderWay(), 60000);
    QVERIFY(history->settled == (redo ? changed : unmoved));
    QCOMPARE(history->index(), redo ? index : index - 1);
    CLedProgram *program = screen->programs->first();
    // One part at most copied out of the step's text or put together around the long text: the
    // proof of a part put back in place took the part it proved.
    const qint64 parts = historyPartCharsWritten() - written;
    QVERIFY2(parts <= program->historyText.size(),
             qPrintable(QStringLiteral("%1 characters of parts of %2").arg(parts).arg(program->historyText.size())));
    if (inPlace)
        QVERIFY(program->historyText.isSharedWith(taken));
    // The texts compared up to the change once for the table's lines read apart (the project
    // holds a table) and once for the programs read again, with the lines of the program's other
    // keys at most: the restore, the programs' ends and the refit went through the long text each.
    const qint64 restoreCompared = historyRestoreComparedChars() - compared;
    QVERIFY2(restoreCompared <= 2 * program->historyText.size() + CLedText::ContentSplice::FromChars,
             qPrintable(QStringLiteral("%1 characters compared, part of %2").arg(restoreCompared).arg(program->historyText.size())));
    QVERIFY(history->settled.isSharedWith(screen->historyXml(true)));
    QVERIFY(readAll(opened.file) == content);
    // Nothing changed since: no step, and the text a fresh writing of the project gives.
    w->recordChange();
    QCOMPARE(history->index(), redo ? index : index - 1);
    program->historyShape = CLedProgram::HistoryShape();
    screen->forgetHistoryTexts();
    QVERIFY(screen->historyXml() == history->settled);
    CPicturePrep *prep = CPicturePrep::instance();
    QTRY_VERIFY_WITH_TIMEOUT(prep->pending() == 0 && !prep->preparingInTurns() && !w->recordUnderWay(), 60000);
}

#include "tst_edithistory.moc"
