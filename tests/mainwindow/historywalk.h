/*
 * Drives a real window through a long run of edits and checks that undo and redo bring back the
 * same saved project at every step. Run::edit performs one edit, waits for the workers and stores
 * the saved bytes under the history index it leaves; Run::walk then goes down to index 0 and up
 * again, comparing a new save at each stop with those bytes. walkSequence makes the media files,
 * the window and the Run, and feeds it a fixed script or edits drawn from a seed. setUpWalkSuite
 * has to come before setUpWalkCase, which uses the encoder installed there. The Qt Test checks
 * return from their own function alone, so callers ask currentTestFailed before they go on.
 */
#ifndef TESTS_HISTORYWALK_H
#define TESTS_HISTORYWALK_H

// What the suites of long edit sequences share: a shown window whose workers are waited for until
// they rest, the project saved by the window's Save at every step, a realistic sequence of the
// operator's edits and random ones from a seed over the nine region kinds, and the walk down to the
// start and up again that compares the saved file at every stop with the one saved when the step
// was made.
#include "projectfixture.h"
#include "../support/fakeencoder.h"

#include "busyguard.h"
#include "cledanimateitem.h"
#include "cdlgtableinfo.h"
#include "cformatthread.h"
#include "cledcanvasview.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledmedia.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "cledscreencontrol.h"
#include "cledtable.h"
#include "cledtextwidget.h"
#include "cmyrichedit.h"
#include "pictureprep.h"
#include "projecthistory.h"
#include "language.h"

#include <QRandomGenerator>
#include <QUuid>
#include <QRegularExpression>

#include <functional>

namespace {

// walkSequence draws a kind by its position here, so a changed order or length makes an old seed
// replay different edits.
const QList<LED_Type_Edit> AllKinds = {LED_Type_Media, LED_Type_Text, LED_Type_Clock, LED_Type_Graphic, LED_Type_Timing,
                                       LED_Type_Temp,  LED_Type_Humid, LED_Type_Table, LED_Type_RealTimeFresh};

QString kindName(int kind)
{
    // The kind's number is the index, so the names have to follow the enum's values and not the
    // order of AllKinds. A number outside 0 to 8 gives text such as "kind 12" instead of a read
    // past the array.
    static const char *names[] = {"media", "text", "clock", "picture", "timing", "temperature", "humidity", "table", "real-time"};
    return kind >= 0 && kind < 9 ? QLatin1String(names[kind]) : QStringLiteral("kind %1").arg(kind);
}

// Read from the source tree and copied into the working folder by walkSequence, so imports work on
// the copies.
const QString Workbook = QStringLiteral(KARVELLO_SOURCE_DIR "/tests/ledclass/data/tables.xlsx");

// A picture of its own pattern, written as a PNG into the working folder; its absolute path.
QString writePicture(const QString &name, int width, int height, int pattern)
{
    // Each channel wraps at 256, and pattern shifts all three, so pictures of different patterns
    // differ. With pattern 1, the pixel at x 2, y 1 gets red 2 * 4 = 8, green 7 + 40 = 47 and blue
    // (2 ^ 1) + 1 = 4.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * (pattern + 3)) & 0xFF, (y * 7 + pattern * 40) & 0xFF, ((x ^ y) + pattern) & 0xFF));
    }
    // The name is resolved against the current directory of the moment. Its folder must exist
    // already, since saving an image creates none; the empty string returned on failure is what
    // the caller checks.
    const QString path = QDir::current().absoluteFilePath(name);
    return image.save(path, "PNG") ? path : QString();
}

// A photograph past the pixels decoded on a worker (2400 x 2000), as a JPEG at path.
bool writePhoto(const QString &path)
{
    QImage image(2400, 2000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Written through the line pointer because setPixel would be called 4.8 million times
        // here. The cast holds because an RGB32 image keeps one 32-bit QRgb for each pixel.
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    return image.save(path, "JPG", 85);
}

// A saved project's bytes with the programs' selected region (the program node's Type, which the
// file keeps and the history leaves out) put aside.
QByteArray withoutSelection(QByteArray bytes)
{
    // Group 1 takes everything up to the opening quote of the number, and the match also takes the
    // closing quote, which the replacement puts back. Type="3" and Type="-1" on a level 1 node
    // both become Type="-1", so two saves that differ in the selected region alone compare equal.
    static const QRegularExpression program(QStringLiteral("(<Node Level=\"1\" Type=\")-?\\d+\""));
    QString text = QString::fromUtf8(bytes);
    text.replace(program, QStringLiteral("\\1-1\""));
    return text.toUtf8();
}

// The first lines where two files differ, for a failure's message.
QString firstDifference(const QByteArray &a, const QByteArray &b)
{
    // value() gives an empty line past the end of the shorter file, so files of unequal length can
    // be compared without a bounds check.
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    for (int i = 0; i < qMax(la.size(), lb.size()); ++i) {
        if (la.value(i) == lb.value(i))
            continue;
        // Up to eight lines before the difference, taken from the first file; they are the same in
        // both, since this is the first line that differs.
        QString context;
        for (int j = qMax(0, i - 8); j < i; ++j)
            context += QStringLiteral("\n      ") + QString::fromUtf8(la.value(j).trimmed());
        // Arguments fill the placeholders by number, not by place in the text: %1 is the line
        // counted from 1, then %2 and %3 are the two versions and %4 the context printed ahead of
        // them. The last three go in with one call, so a percent sign in the file's own text isn't
        // taken for a placeholder.
        return QStringLiteral("line %1, after:%4\n  was %2\n  now %3")
            .arg(i + 1)
            .arg(QString::fromUtf8(la.value(i).trimmed()), QString::fromUtf8(lb.value(i).trimmed()), context);
    }
    return QString();
}

} // namespace

// Lets a kind be a column of a Qt Test data table. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace above.
Q_DECLARE_METATYPE(LED_Type_Edit)

class HistoryWalk : public ProjectFixture
{
public:
    using Step = std::function<void()>;
    void setUpWalkSuite();
    void setUpWalkCase();
    void tearDownWalkCase();
    MainWindow *shownWindow();
    // Whether the window and its workers are at rest: no record, restore or paste waiting, every
    // picture made ahead, every table drawn, every video converted.
    bool atRest(MainWindow *w) const;
    void waitForRest(MainWindow *w);
    // The current project saved by the window's Save, its bytes with the selection put aside.
    QByteArray saved(MainWindow *w);
    // Minus one for region chooses the program's own node, and minus one for both chooses the
    // project's node. A region needs a program with it, and the indices have to exist in the tree.
    void select(MainWindow *w, int program, int region);
    // The same by a click of the mouse on the item, as the operator chooses it.
    void clickItem(MainWindow *w, int program, int region);
    // Waits for the size the status bar shows once its count has ended.
    void waitForCount(MainWindow *w);
    // The tool bar's action that adds a region of the kind.
    static QAction *kindAction(MainWindow *w, int kind);
    void answerSheets(int rows, int columns);
    // The rows of seeds: the kept ones and, unless KARVELLO_HISTORY_SEEDS names others
    // (comma-separated), fresh ones made now; 200 edits each.
    static void addSeedRows(const QList<quint32> &kept, int fresh, int edits = 200);
    // seed 0: the operator's sequence of a realistic project; otherwise edits random edits.
    void walkSequence(quint32 seed, int edits);

    // The run's edits, each followed by a save whose bytes are kept for the step it leaves;
    // then every step undone and redone, each stop compared with them.
    struct Run
    {
        // The pointers are borrowed: the window belongs to walkSequence, and a Run must not be
        // used after it is gone. walkSequence fills these fields by position, so their order
        // matters.
        HistoryWalk *test = nullptr;
        MainWindow *w = nullptr;
        CLedScreen *screen = nullptr;
        CProjectHistory *history = nullptr;
        // Entry 0 is the project before the first edit. Run::walk requires exactly one entry for
        // each index up to the current one.
        QVector<QByteArray> states; // by history index
        QVector<QString> names;     // the edit that made each state
        // Counts the calls of edit, including those that leave the history where it was; the
        // random sequence stops by this number.
        int edits = 0;
        void edit(const QString &name, const Step &step);
        void walk();
    };

    FakeEncoder m_encoder;
    // Holds the encoder and the source clip for as long as the fixture lives; the folder is
    // removed with it.
    QTemporaryDir m_tools;
    QByteArray m_clip;
};

inline void HistoryWalk::setUpWalkSuite()
{
    setUpSuite();
    QVERIFY(m_tools.isValid());
    QVERIFY(m_encoder.install(m_tools.path()));
    // A static value, so the short polling interval stays in force for the later cases of the
    // process too.
    CFormatThread::pollMs = 20;
    QProcess ffmpeg;
    // The real ffmpeg is needed on the search path for this one clip of a second, ten frames of 32
    // x 32. The conversions in the cases go to the fake encoder instead.
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=10:duration=1", "-c:v", "mpeg4",
                            m_tools.filePath("clip.avi")});
    // Also false when ffmpeg could not be started, so a machine without it fails here and not
    // later in a case.
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    QFile clip(m_tools.filePath("clip.avi"));
    QVERIFY(clip.open(QIODevice::ReadOnly));
    // Kept in memory so that each walk can write a clip into its own folder with different bytes
    // at the end.
    m_clip = clip.readAll();
}

inline void HistoryWalk::setUpWalkCase()
{
    setUpCase();
    installHooks();
    gSetting.Encoder = m_encoder.program();
    m_encoder.reset();
    // The behaviour for a case that sets none. walkSequence calls behave again with more progress
    // marks, so that call has to come after this set-up.
    m_encoder.behave("(50%)\\r(100%)\\n", "converted");
}

inline void HistoryWalk::tearDownWalkCase()
{
    // Objects waiting for deleteLater are destroyed first, so that the check below sees the list
    // as the next case would find it. A project still in the global list would otherwise be
    // carried into that case.
    runDeferredDeletes();
    QCOMPARE(gScreenList->size(), 0);
}

inline MainWindow *HistoryWalk::shownWindow()
{
    MainWindow *w = makeWindow();
    w->resize(1600, 1000);
    w->show();
    // A warning and not a failure, as not every use needs the focus; walkSequence, which sends
    // keys, checks for the active window itself.
    if (!QTest::qWaitForWindowActive(w))
        qWarning("the window did not become active");
    return w;
}

inline bool HistoryWalk::atRest(MainWindow *w) const
{
    if (w->historyWorkPending() || CBusyState::busy())
        return false;
    // Pictures are prepared in two ways, as queued work and in turns, and both have to be
    // finished.
    CPicturePrep *prep = CPicturePrep::instance();
    if (prep->pending() > 0 || prep->preparingInTurns())
        return false;
    for (CLedScreen *screen : qAsConst(*gScreenList)) {
        for (CLedProgram *program : qAsConst(*screen->programs)) {
            for (CLedRegion *region : qAsConst(*program->regions)) {
                // The cast gives null for the widget of another kind and for a region without a
                // widget, so those regions are passed over.
                if (auto *table = qobject_cast<CLedTableWidget *>(region->itemWidget); table && table->renderPending())
                    return false;
                if (auto *media = qobject_cast<CLedMediaWidget *>(region->itemWidget)) {
                    for (CLedMediaInfo *item : qAsConst(media->mediaList)) {
                        // A video still waiting for its conversion counts as unrest, since its
                        // result may yet change the project.
                        if (item->isQueued())
                            return false;
                    }
                }
            }
        }
    }
    return true;
}

inline void HistoryWalk::waitForRest(MainWindow *w)
{
    // At rest on two looks in a row with the events between them handled: what one turn finished
    // may start the next. A generous limit: it only tells a hang apart.
    QElapsedTimer clock;
    clock.start();
    // A busy look sets the count back to 0: busy, rest, busy, rest, rest counts 0, 1, 0, 1, 2 and
    // ends there.
    for (int calm = 0; calm < 2;) {
        QCoreApplication::processEvents();
        // A local loop of processEvents leaves deleteLater requests undelivered, so they are sent
        // by hand; otherwise objects given up by an edit would live on through the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        calm = atRest(w) ? calm + 1 : 0;
        if (calm == 0) {
            // On a timeout this returns to the caller with the failure recorded, and the caller
            // carries on until it asks for it.
            QVERIFY2(clock.elapsed() < 60000, "the window did not come to rest");
            QTest::qWait(2);
        }
    }
}

inline QByteArray HistoryWalk::saved(MainWindow *w)
{
    w->ui->actionSave->trigger();
    // The file is read straight after this, so the writes have to be complete; without the wait
    // the bytes could be those of an earlier save.
    waitForProjectWrites();
    QCoreApplication::processEvents();
    // Reads the file of the current project, so the project under test has to be the current one.
    return withoutSelection(readAll(ledPath(curScreen())));
}

inline void HistoryWalk::select(MainWindow *w, int program, int region)
{
    // The tree has projects at the top, programs below them and regions below those. select(w, 1,
    // 0) is the first region of the second program; a negative project index is taken as the first
    // project.
    QTreeWidgetItem *item = w->ui->twProgram->topLevelItem(qMax(0, gCurScreenIndex));
    if (program >= 0)
        item = item->child(program);
    if (region >= 0)
        item = item->child(region);
    w->ui->twProgram->setCurrentItem(item);
}

inline void HistoryWalk::clickItem(MainWindow *w, int program, int region)
{
    QTreeWidget *tree = w->ui->twProgram;
    QTreeWidgetItem *item = tree->topLevelItem(qMax(0, gCurScreenIndex));
    if (program >= 0)
        item = item->child(program);
    if (region >= 0)
        item = item->child(region);
    QVERIFY(item);
    // Scrolling comes first because the item's rectangle is measured in the viewport and depends
    // on the scroll position. The click goes to the viewport for the same reason.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
    // Shows that the click hit the item meant, not a neighbour or empty space.
    QCOMPARE(tree->currentItem(), item);
}

inline void HistoryWalk::waitForCount(MainWindow *w)
{
    const QString counting = langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…"));
    // An empty text means that no size has been shown yet, so it must not pass for a finished
    // count. Events are handled while this polls.
    QTRY_VERIFY_WITH_TIMEOUT(!w->lbStatusSize->text().isEmpty() && !w->lbStatusSize->text().endsWith(counting), 30000);
}

inline QAction *HistoryWalk::kindAction(MainWindow *w, int kind)
{
    switch (kind) {
    case LED_Type_Media: return w->ui->actionMedia;
    case LED_Type_Text: return w->ui->actionText;
    case LED_Type_Clock: return w->ui->actionClock;
    case LED_Type_Graphic: return w->ui->actionPic;
    case LED_Type_Timing: return w->ui->actionTime;
    case LED_Type_Temp: return w->ui->actionTemperature;
    case LED_Type_Humid: return w->ui->actionHumid;
    case LED_Type_Table: return w->ui->actionTable;
    // The real-time kind has no case of its own, so any number not listed above ends here as well.
    default: return w->ui->actionRTFresh;
    }
}

inline void HistoryWalk::answerSheets(int rows, int columns)
{
    // The handler in place is captured before the new one is assigned, so the two form a chain:
    // this one answers the table dialog, and other dialogs go on to the earlier handler or are
    // rejected when there is none. Each call adds a link, and the newest answer for the table
    // dialog wins.
    gPromptDialog = [rows, columns, previous = gPromptDialog](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return previous ? previous(d) : int(QDialog::Rejected);
        dialog->cbbWorkSheets->setCurrentIndex(0);
        dialog->sbRowValid->setValue(rows);
        dialog->sbColValid->setValue(columns);
        // The button is clicked without the dialog's own loop running, and the result the click
        // left is handed back as if the dialog had been executed.
        dialog->btnOK->click();
        return dialog->result();
    };
}

inline void HistoryWalk::Run::edit(const QString &name, const Step &step)
{
    ++edits;
    // Taken before the step, to tell an edit that changed nothing from one that altered the
    // current step without adding a new one. The index alone is the same in both cases.
    const QString before = history->settled;
    const int index = history->index();
    step();
    w->recordChange();
    // An import or a paste makes its step once its work is done.
    test->waitForRest(w);
    const int now = history->index();
    // What the editor worked out after the input (a video's conversion, a picture's copy, a
    // table's measured lines) changed nothing the history compares: a record finds no change.
    const int count = history->count();
    // A second record right after the first must be a no-op. If it made a step, an undo would stop
    // at a change the operator never made.
    w->recordChange();
    QVERIFY2(history->index() == now && history->count() == count,
             qPrintable(QStringLiteral("%1: what was worked out after it was recorded as a change").arg(name)));
    const QByteArray bytes = test->saved(w);
    // One edit may add one step at most; with two, a stop of the walk would have no bytes to
    // compare with.
    QVERIFY2(now == index || now == index + 1,
             qPrintable(QStringLiteral("%1: the history went from step %2 to %3").arg(name).arg(index).arg(now)));
    if (now == index && history->settled == before && states.size() > index) {
        // Nothing changed: the same bytes as before.
        QVERIFY2(bytes == states.at(index),
                 qPrintable(QStringLiteral("%1 changed nothing, yet the file differs at %2").arg(name, firstDifference(states.at(index), bytes))));
    }
    // From index 4 to 5 this makes six entries and fills the sixth. When the index stays at 4, the
    // entry there is overwritten with the newest bytes and name, because that is what the step now
    // holds.
    states.resize(now + 1);
    names.resize(now + 1);
    states[now] = bytes;
    names[now] = name;
}

inline void HistoryWalk::Run::walk()
{
    const int top = history->index();
    const int count = history->count();
    // The saved states are found by history index, so the walk asks for a history below its limit
    // and one state for each index from 0 to top.
    QVERIFY(top < CProjectHistory::StepLimit);
    QCOMPARE(states.size(), top + 1);
    auto stop = [&](int expected, const char *how) {
        // At rest, with every worker done, nothing was recorded without the operator's input, and
        // the project reads as the history holds it: a record now finds nothing to take.
        test->waitForRest(w);
        QVERIFY2(history->index() == expected,
                 qPrintable(QStringLiteral("%1 to %2 (after %3): at step %4").arg(QLatin1String(how)).arg(expected).arg(names.at(expected)).arg(history->index())));
        // Undo and redo move the index and leave the number of steps alone; a changed count means
        // that steps were added or cut off.
        QCOMPARE(history->count(), count);
        w->recordChange();
        QVERIFY2(history->index() == expected && history->count() == count,
                 qPrintable(QStringLiteral("%1 to %2 (after %3): a record found a change").arg(QLatin1String(how)).arg(expected).arg(names.at(expected))));
        const QByteArray bytes = test->saved(w);
        // The arguments go in by number, so %5, the edit that follows, is printed before %4, the
        // difference. value() gives an empty name at the top, where no edit follows.
        QVERIFY2(bytes == states.at(expected),
                 qPrintable(QStringLiteral("%1 to %2 (after %3, before %5): the file differs at %4")
                                .arg(QLatin1String(how)).arg(expected).arg(names.at(expected), firstDifference(states.at(expected), bytes),
                                     names.value(expected + 1))));
        // Asked again because the save above must not itself move the history or add to it.
        QCOMPARE(history->index(), expected);
        QCOMPARE(history->count(), count);
    };
    // With three steps, 3 is undone by the menu, 2 by the keys and 1 by the menu; the way up uses
    // the same split.
    for (int i = top; i > 0; --i) {
        QVERIFY(w->actionUndo->isEnabled());
        // By the menu's action and by the keys in turn: a key's release is an input whose record
        // must find nothing.
        if (i % 2)
            w->actionUndo->trigger();
        else
            QTest::keyClick(w->ui->twProgram, Qt::Key_Z, Qt::ControlModifier);
        stop(i - 1, "undo");
        // A failed check in stop leaves only the lambda, so without this the loop would report the
        // same fault at each further step.
        if (QTest::currentTestFailed())
            return;
        // After an undo there must be a step to redo; a record made during the stop would have cut
        // it off.
        QVERIFY(w->actionRedo->isEnabled());
    }
    QVERIFY(!history->canUndo());
    for (int i = 1; i <= top; ++i) {
        QVERIFY(w->actionRedo->isEnabled());
        if (i % 2)
            w->actionRedo->trigger();
        else
            QTest::keyClick(w->ui->twProgram, Qt::Key_Y, Qt::ControlModifier);
        stop(i, "redo");
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(!w->actionRedo->isEnabled());
}


inline void HistoryWalk::addSeedRows(const QList<quint32> &kept, int fresh, int edits)
{
    QList<quint32> seeds = kept;
    // Seeds named in the environment replace the kept and the fresh ones alike. "7, 12" gives the
    // rows seed 7 and seed 12; an entry that is no number reads as 0, the operator's sequence.
    const QByteArray asked = qgetenv("KARVELLO_HISTORY_SEEDS");
    if (!asked.isEmpty()) {
        seeds.clear();
        for (const QByteArray &s : asked.split(','))
            seeds << s.trimmed().toUInt();
    } else {
        // The lower bound is included and the upper one is not, so a fresh seed is never 0, which
        // would choose the fixed script.
        for (int i = 0; i < fresh; ++i)
            seeds << QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
    }
    // The caller must have added the columns already, a quint32 and then an int, as the values are
    // matched to them by order and type.
    for (quint32 seed : seeds)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << edits;
}

// ---- the sequences -------------------------------------------------------------------------------

inline void HistoryWalk::walkSequence(quint32 seed, int edits)
{
    // Printed at the start, so a run that fails or hangs can be repeated with the same draws.
    if (seed)
        qInfo("seed %u (KARVELLO_HISTORY_SEEDS=%u replays it)", seed, seed);
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    const QStringList pictures = {writePicture(QStringLiteral("media/photo.png"), 200, 120, 1),
                                  writePicture(QStringLiteral("media/wide.png"), 400, 90, 2),
                                  writePicture(QStringLiteral("media/small.png"), 40, 30, 3)};
    for (const QString &p : pictures)
        QVERIFY(!p.isEmpty());
    QStringList workbooks;
    // Two paths with the same content: importing the second over the first changes the file a
    // table names while its cells stay alike. The copy fails if the target exists, so the working
    // folder has to be fresh.
    for (const char *name : {"media/Prices.xlsx", "media/Stock.xlsx"}) {
        workbooks << QDir::current().absoluteFilePath(QLatin1String(name));
        QVERIFY(QFile::copy(Workbook, workbooks.last()));
    }
    const QString clip = QDir::current().absoluteFilePath(QStringLiteral("media/clip.avi"));
    {
        // The inner block closes the file, and so writes its bytes out, before anything opens the
        // clip.
        QFile f(clip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Bytes of its own: its conversion is made in this run, after the step that adds it.
        f.write(m_clip + QUuid::createUuid().toByteArray());
    }

    // A conversion that takes a while, as a real one does: it ends after the step that asked for it.
    m_encoder.behave("(10%)\\r|(40%)\\r|(70%)\\r|(100%)\\n", "converted");
    // Declared before the Run that points into it, so it is destroyed after it, also when a check
    // returns early.
    std::unique_ptr<MainWindow> w(shownWindow());
    // The undo and redo keys and the typed text need a window that holds the focus.
    QVERIFY(w->isActiveWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    Run run{this, w.get(), screen, w->history(screen), {}, {}, 0};
    QVERIFY(run.history);
    waitForRest(w.get());
    // State 0, saved before the first edit, is where the undos end; without it each later entry
    // would be off by one.
    run.states << saved(w.get());
    run.names << QStringLiteral("the start");

    // Regions change places when one is moved or deleted, so the script looks them up by name. A
    // missing name gives -1, which select would take for the program itself, so the names used
    // have to exist.
    const auto indexOf = [](CLedProgram *program, const QString &name) {
        for (int i = 0; i < program->regions->size(); ++i) {
            if (program->regions->at(i)->name == name)
                return i;
        }
        return -1;
    };
    const auto programIndex = [&](const QString &name) {
        for (int i = 0; i < screen->programs->size(); ++i) {
            if (screen->programs->at(i)->Name == name)
                return i;
        }
        return -1;
    };
    // The region's page edits, as the operator's end of editing hands them on.
    const auto importTable = [&](const QString &path) {
        // The file and the sheet answer are laid ready before the click, because the click asks
        // for both before it returns.
        openChoices << path;
        answerSheets(4, 7);
        auto *table = qobject_cast<CLedTableWidget *>(curRegion()->itemWidget);
        QVERIFY(table);
        w->ui->btnOpen_table->click();
        // The import ends later than the click. If the table names this path already, the wait is
        // over at once and Run::edit's wait for rest covers the work.
        QTRY_VERIFY_WITH_TIMEOUT(table->m_TextFile == path, 15000);
    };
    const auto addPicture = [&](const QString &path) {
        openChoices << path;
        w->ui->btAdd_graphic->click();
    };
    const auto addVideo = [&] {
        openChoices << clip;
        w->ui->btAdd_media->click();
    };

    // The edits build on one another: several act on the selection the one before left, and the
    // fixed positions 0, 1 and 3 count on the order in which the regions were added.
    if (!seed) {
        // As an operator came to the project of the report, each step saved.
        run.edit("program", [&] { select(w.get(), -1, -1); w->ui->actionProgram->trigger(); });
        run.edit("text", [&] { w->ui->actionText->trigger(); });
        // The click puts the cursor into the editor before the keys are sent, and choosing the
        // program afterwards ends the editing before the step is recorded.
        run.edit("text typed", [&] {
            select(w.get(), 0, 0);
            QTextEdit *text = w->p_richEdit->textEdit;
            QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            QTest::keyClicks(text, QStringLiteral("Hello brave"));
            select(w.get(), 0, -1);
        });
        run.edit("320 x 160", [&] {
            select(w.get(), -1, -1);
            screen->setScreenSize(320, 160);
            w->actionZoomFit->trigger();
        });
        run.edit("clock", [&] { select(w.get(), 0, -1); w->ui->actionClock->trigger(); });
        run.edit("picture", [&] { w->ui->actionPic->trigger(); });
        run.edit("picture file", [&] { addPicture(pictures.at(0)); });
        run.edit("timer", [&] { w->ui->actionTime->trigger(); });
        run.edit("table", [&] { w->ui->actionTable->trigger(); });
        run.edit("workbook", [&] { importTable(workbooks.at(0)); });
        run.edit("temperature", [&] { w->ui->actionTemperature->trigger(); });
        run.edit("video", [&] { w->ui->actionMedia->trigger(); });
        run.edit("video file", addVideo);
        run.edit("text dragged", [&] {
            select(w.get(), 0, 0);
            CLedRegion *r = curRegion();
            // The far corner is inclusive: a region from 5 to 24 across, 20 wide, moves to 15 to
            // 34. The signal that follows is sent by hand, since no mouse moved the region.
            const QRect rect = r->rectFromWidget().translated(10, 0);
            r->setRect(rect.left(), rect.top(), rect.right(), rect.bottom());
            emit screen->control->rectChanged();
        });
        run.edit("clock's bottom up", [&] {
            select(w.get(), 0, 1);
            CLedRegion *r = curRegion();
            r->itemWidget->resize(r->itemWidget->width(), r->itemWidget->height() - 10);
            emit screen->control->rectChanged();
        });
        run.edit("before the count", [&] {
            select(w.get(), 0, 3);
            w->ui->ledtAppend_front->setText(QStringLiteral("Days to go"));
            // Setting the text from code doesn't emit this signal, so it is emitted here as
            // leaving the field would do.
            emit w->ui->ledtAppend_front->editingFinished();
        });
        run.edit("program name", [&] {
            select(w.get(), 0, -1);
            w->ui->ledtProgram_name->setText(QStringLiteral("Morning show"));
            emit w->ui->ledtProgram_name->editingFinished();
        });
        run.edit("temperature up", [&] {
            select(w.get(), 0, indexOf(screen->programs->at(0), QStringLiteral("Temperature1")));
            w->ui->actionUp->trigger();
        });
        run.edit("second program", [&] { select(w.get(), -1, -1); w->ui->actionProgram->trigger(); });
        run.edit("second text", [&] { w->ui->actionText->trigger(); });
        run.edit("second text typed", [&] {
            select(w.get(), 1, 0);
            QTextEdit *text = w->p_richEdit->textEdit;
            QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            QTest::keyClicks(text, QStringLiteral("Second program here"));
            select(w.get(), 1, -1);
        });
        run.edit("move left", [&] {
            select(w.get(), 1, 0);
            w->ui->cbbEffective_In->setCurrentIndex(2);
            // Choosing an index from code emits no activated signal, which is the one a user's
            // choice gives.
            emit w->ui->cbbEffective_In->activated(2);
        });
        run.edit("temperature deleted", [&] {
            select(w.get(), 0, indexOf(screen->programs->at(0), QStringLiteral("Temperature1")));
            w->ui->actionDelete->trigger();
        });
        // Smaller than the 320 x 160 set before, so the step also covers what the shrinking does
        // to regions already placed.
        run.edit("256 x 128", [&] {
            select(w.get(), -1, -1);
            screen->setScreenSize(256, 128);
        });
        run.edit("text at 25", [&] {
            select(w.get(), 0, indexOf(screen->programs->at(0), QStringLiteral("Text1")));
            enterValue(w->ui->sbPosX, 25);
        });
        run.edit("scroll up off", [&] {
            select(w.get(), 0, indexOf(screen->programs->at(0), QStringLiteral("Table1")));
            w->ui->cbContinue_up->click();
        });
        run.edit("digital clock", [&] {
            select(w.get(), 0, indexOf(screen->programs->at(0), QStringLiteral("Clock1")));
            w->ui->rbClockText->click();
        });
        Q_UNUSED(programIndex);
    } else {
        // A seed fixes the order of the draws and not the edits themselves, so a draw added,
        // removed or moved below changes everything a seed does after it.
        QRandomGenerator random(seed);
        // With nothing to choose from it returns -1 and uses up no draw; otherwise the result runs
        // from 0 to n - 1.
        const auto pick = [&](int n) { return n > 0 ? int(random.bounded(n)) : -1; };
        // A region of the kind in some program, or none.
        const auto findKind = [&](int kind, int *program, int *region) {
            // All matches are gathered first so that one draw chooses evenly among them. Without a
            // match the outputs stay untouched and nothing is drawn.
            QVector<QPair<int, int>> found;
            for (int p = 0; p < screen->programs->size(); ++p) {
                for (int r = 0; r < screen->programs->at(p)->regions->size(); ++r) {
                    if (screen->programs->at(p)->regions->at(r)->type == kind)
                        found << qMakePair(p, r);
                }
            }
            if (found.isEmpty())
                return false;
            const auto at = found.at(pick(found.size()));
            *program = at.first;
            *region = at.second;
            return true;
        };
        const QList<QSize> sizes = {{320, 160}, {256, 128}, {192, 96}, {128, 64}};
        // A choice given up with continue has made no edit and isn't counted, so a run still
        // reaches the full number.
        while (run.edits < edits && !QTest::currentTestFailed()) {
            const int programs = screen->programs->size();
            const int p = pick(programs);
            CLedProgram *program = p >= 0 ? screen->programs->at(p) : nullptr;
            const int regions = program ? program->regions->size() : 0;
            const int r = pick(regions);
            int choice = pick(100);
            if (!program || (programs < 3 && choice < 4)) {
                run.edit("program", [&] { select(w.get(), -1, -1); w->ui->actionProgram->trigger(); });
                continue;
            }
            // The thresholds overlap on purpose of the limits: a draw of 10 adds a region to a
            // program that has two, but in a program with six it falls through to the deletion
            // below.
            if (regions == 0 || (regions < 6 && choice < 22)) {
                LED_Type_Edit kind = AllKinds.at(pick(AllKinds.size()));
                // A program gets one video region at most, so a second one becomes a text. The
                // substitution comes before the edit is named, and the name tells what was really
                // added.
                if (kind == LED_Type_Media && program->hasMediaRegion())
                    kind = LED_Type_Text;
                run.edit(QStringLiteral("add %1 to %2").arg(kindName(kind)).arg(p), [&] {
                    select(w.get(), p, -1);
                    kindAction(w.get(), kind)->trigger();
                });
                continue;
            }
            CLedRegion *region = program->regions->at(r);
            // Built before the edit runs, since a deletion takes away the region it describes.
            const QString where = QStringLiteral("%1 %2/%3").arg(kindName(region->type)).arg(p).arg(r);
            if (choice < 30) {
                run.edit(QStringLiteral("delete ") + where, [&] {
                    select(w.get(), p, r);
                    w->ui->actionDelete->trigger();
                });
            } else if (choice < 38) {
                // May be the source program itself, which then pastes a copy beside the original.
                // The limits on videos and on six regions hold for the target as they do for
                // adding.
                const int to = pick(programs);
                if (region->type == LED_Type_Media && screen->programs->at(to)->hasMediaRegion())
                    continue;
                if (screen->programs->at(to)->regions->size() >= 6)
                    continue;
                run.edit(QStringLiteral("paste %1 into %2").arg(where).arg(to), [&] {
                    select(w.get(), p, r);
                    w->ui->actionCopy->trigger();
                    select(w.get(), to, -1);
                    w->ui->actionPaste->trigger();
                    // The paste finishes after its action returns; waiting inside the step has the
                    // pasted region in place when the change is recorded.
                    QTRY_COMPARE_WITH_TIMEOUT(w->pastesPending(), 0, 15000);
                });
            } else if (choice < 50) {
                if (region->type == LED_Type_RealTimeFresh)
                    continue;
                const int x = pick(screen->Width), y = pick(screen->Height);
                // Drawn outside the step, like the position, so the number of draws doesn't depend
                // on what happens in the window.
                const bool page = pick(2) == 0;
                run.edit(QStringLiteral("move %1 to %2,%3").arg(where).arg(x).arg(y), [&] {
                    select(w.get(), p, r);
                    if (page) {
                        enterValue(w->ui->sbPosX, x);
                        enterValue(w->ui->sbPosY, y);
                        return;
                    }
                    // A drag on the canvas, kept inside the screen as the canvas keeps it.
                    const QRect rect = region->rectFromWidget();
                    // On a screen 128 wide, a region 100 wide can start at 28 at most, so a drawn
                    // 90 becomes 28. A region wider than the screen starts at 0.
                    const int left = qBound(0, x, qMax(0, int(screen->Width) - rect.width()));
                    const int top = qBound(0, y, qMax(0, int(screen->Height) - rect.height()));
                    region->setRect(left, top, left + rect.width() - 1, top + rect.height() - 1);
                    emit screen->control->rectChanged();
                });
            } else if (choice < 60) {
                // A video region's size is fixed while it holds videos (they are converted for it).
                if (region->type == LED_Type_RealTimeFresh || (region->type == LED_Type_Media && region->itemWidget
                                                              && static_cast<CLedMedia *>(region)->mediaWidget()->mediaCount() > 0))
                    continue;
                // From 8 up to 7 more than the screen's width or height, so some sizes are larger
                // than the screen.
                const int width = 8 + pick(screen->Width), height = 8 + pick(screen->Height);
                run.edit(QStringLiteral("resize %1 to %2x%3").arg(where).arg(width).arg(height), [&] {
                    select(w.get(), p, r);
                    enterValue(w->ui->sbElementWidth, width);
                    enterValue(w->ui->sbElementHeight, height);
                });
            } else if (choice < 76) {
                // Drawn once for every kind, even where the value isn't used, so the kind of the
                // region doesn't shift the later draws.
                const int value = pick(1000);
                run.edit(QStringLiteral("property of ") + where, [&] {
                    select(w.get(), p, r);
                    switch (region->type) {
                    case LED_Type_Text:
                        // The remainder keeps the index within the list, and the lower bound of 1
                        // avoids a division by zero for an empty one.
                        w->ui->cbbEffective_In->setCurrentIndex(value % qMax(1, w->ui->cbbEffective_In->count()));
                        emit w->ui->cbbEffective_In->activated(w->ui->cbbEffective_In->currentIndex());
                        break;
                    // The face chosen may be the one already set; the edit then changes nothing,
                    // and Run::edit checks that the saved file stayed the same.
                    case LED_Type_Clock:
                        (value % 2 ? w->ui->rbClockText : w->ui->rbClockAnalog)->click();
                        break;
                    case LED_Type_Timing:
                        w->ui->ledtAppend_front->setText(QStringLiteral("Days %1").arg(value));
                        emit w->ui->ledtAppend_front->editingFinished();
                        break;
                    case LED_Type_Table:
                        w->ui->cbContinue_up->click();
                        break;
                    default:
                        // The remainder covers 0 to 100 inclusive; 250 gives 48.
                        w->ui->hSliderElementTransparency->setValue(value % 101);
                        break;
                    }
                });
            } else if (choice < 82) {
                const QSize size = sizes.at(pick(sizes.size()));
                run.edit(QStringLiteral("screen %1x%2").arg(size.width()).arg(size.height()), [&] {
                    select(w.get(), -1, -1);
                    screen->setScreenSize(size.width(), size.height());
                });
            } else if (choice < 88) {
                // The table may be in another program than the one drawn above; the step selects
                // it by these two indices before importing.
                int tp = -1, tr = -1;
                if (!findKind(LED_Type_Table, &tp, &tr))
                    continue;
                const QString book = workbooks.at(pick(workbooks.size()));
                run.edit(QStringLiteral("workbook into %1/%2").arg(tp).arg(tr), [&] {
                    select(w.get(), tp, tr);
                    importTable(book);
                });
            } else if (choice < 95) {
                int gp = -1, gr = -1;
                if (!findKind(LED_Type_Graphic, &gp, &gr))
                    continue;
                const QString picture = pictures.at(pick(pictures.size()));
                run.edit(QStringLiteral("picture into %1/%2").arg(gp).arg(gr), [&] {
                    select(w.get(), gp, gr);
                    addPicture(picture);
                });
            } else {
                int mp = -1, mr = -1;
                if (!findKind(LED_Type_Media, &mp, &mr))
                    continue;
                run.edit(QStringLiteral("video into %1/%2").arg(mp).arg(mr), [&] {
                    select(w.get(), mp, mr);
                    addVideo();
                });
            }
        }
    }
    // A failed edit may have left states without its entry, and walking over those would report
    // differences that say nothing about undo.
    if (QTest::currentTestFailed())
        return;
    run.walk();
}

#endif // TESTS_HISTORYWALK_H
