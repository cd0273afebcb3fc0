// The edit history in large projects. For each size a project of N programs (each with a text, a
// clock and a temperature region, copied from one made in the window) is opened in the main
// window, and printed are:
//   - the time of building the project's text with every program written anew (what every
//     recorded input used to cost);
//   - a click on a program of the tree with the mouse, its record included (the operator's own
//     input, after which only the programs the canvas showed are written anew);
//   - a click on the project item (its page at once), the time until its download size is shown
//     (counted after the page in slices) and the longest gap between handled events meanwhile;
//     and a click on it again with nothing changed since (the size counted before, at once);
//   - an action outside the tree's edits after a program not shown was changed: the action, the
//     time until its step is recorded (every program written anew, in slices between the
//     window's events) and the longest gap between handled events meanwhile;
//   - the time of one step recorded by a direct call (every program written anew): one program's
//     name changed in the model, then recorded;
//   - the resident memory that the steps add, and the bytes the history says it holds;
//   - undo and redo of a change inside one program, with that program selected (only it is read
//     again), undo of a program added, undo and redo of the project renamed on its page;
//   - Save after a change in the program shown, and again with nothing changed;
//   - the save a Send makes before its export (the same save with the Send's wait held), after a
//     change in the program shown;
//   - a burst of typing in the program's name field, key by key with the window's events handled
//     after each key: the median and the longest key, then the focus moving on (which records it);
//   - a change all over the project (a smaller screen): its record, what the history holds more,
//     its undo (with how many programs it kept) and redo, each with the longest the window went
//     without handling an event until the project had settled (BENCH_SCREEN_TURNS of each, 3 by
//     default); then two more such changes, and three undos in a row and three redos in a row,
//     each from the event loop once the one before has settled (as the operator clicks again),
//     with the longest stall of each, the processor time of the window's thread in its call and
//     the characters it unpacked on the window's thread.
// Every figure is a median with its min and max, with the machine's load over the last minute
// beside it; the whole load is printed with each size and again after it.
//
// With "click" first, only clicks are measured, each from the event loop as the operator makes
// it, with the longest the window went without handling an event until the click had settled
// (its record made, the pictures it asked for asked and taken in): clicks on programs of the tree,
// on the regions of the program shown on the canvas, and on programs after the shown one was
// renamed (a click that records a step); then the processor time the window's thread takes while
// nothing is done, in milliseconds a second. BENCH_PERF_FIFO names a perf record --control fifo
// that is enabled around the clicks only.
//
// With "idle" first, a project of programs of the regions that play on their own (two clocks, a
// count-down, a picture region playing a GIF) is opened and left alone: the processor time the
// window's thread takes meanwhile, three turns of the seconds given.
//
// With "screen" first, only the smaller screen is measured (its record, undo and redo), right
// after the project is opened: a run short enough for valgrind's callgrind (toggled on
// MainWindow::undoStep or redoStep, it counts the instructions of the undo's own call, steady
// under the machine's load). The number after it is not used.
//
// Usage: bench_history [steps, default 200] [sizes..., default 100 1000 3000]
//        bench_history click [clicks, default 10] [sizes..., default 1000]
//        bench_history idle [seconds, default 5] [sizes..., default 1000]
//        bench_history screen [unused] [sizes..., default 1000]
#include "appglobals.h"
#include "busyguard.h"
#include "cfreenode.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "ledxmlnodes.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "pictureprep.h"
#include "projecthistory.h"
#include "settinginfo.h"

#include "../benchproject.h"
#include "../benchidle.h"
#include "../benchstall.h"
#include "../benchstats.h"
#include "../../tests/support/manyprograms.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <QMouseEvent>

#include "cledcanvasview.h"
#include "cledregion.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The project's debug lines (exports, restores) would drown the figures.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Resident memory of this process in MB.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toLongLong() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : -1;
}

void line(const char *what, const std::vector<double> &v, const char *unit, int decimals = 1)
{
    std::printf("  %-34s %s %s (load %.1f)\n", what, benchText(benchSpread(v), decimals).c_str(), unit, benchLoad());
}

void single(const char *what, double ms)
{
    std::printf("  %-34s %.1f ms (load %.1f)\n", what, ms, benchLoad());
}

// Processor time of the calling thread in milliseconds.
// A shown window with the project of n programs of three regions opened (of the playing regions
// with playing); null when the project could not be made. active: the window is to take the
// keyboard (typing), not only be exposed.
std::unique_ptr<MainWindow> windowWithBenchProject(int n, bool active, bool playing = false)
{
    const QString file = playing ? benchPlayingProject(n) : benchThreeRegionProject(n);
    if (file.isEmpty()) {
        std::printf("%d programs: the project could not be made\n", n);
        return nullptr;
    }
    auto w = std::make_unique<MainWindow>(nullptr);
    w->p_startTimer->stop();
    w->resize(1200, 800);
    w->show();
    if (active) {
        if (!QTest::qWaitForWindowActive(w.get()))
            std::printf("  (the window did not become active: typing goes to the field all the same)\n");
    } else if (!QTest::qWaitForWindowExposed(w.get())) {
        std::printf("  (the window was not exposed)\n");
    }
    w->openProject(file);
    return w;
}

// Ends a run: the machine's state after it, then the window and its projects gone.
void closeBenchWindow(int n, std::unique_ptr<MainWindow> &w)
{
    std::printf("  after %d programs: %s\n", n, benchMachine().c_str());
    std::fflush(stdout);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// Nothing done for three turns of ms each: what the window's thread spends on its own (the
// previews' ticks), in milliseconds of its processor time a second.
void idleLine(int ms)
{
    std::vector<double> idle = benchIdleCpuPerMs(ms);
    for (double &share : idle)
        share *= 1000.0;
    line("window's thread while idle", idle, "ms a second");
}

void runClicks(int n, int clicks)
{
    std::unique_ptr<MainWindow> w = windowWithBenchProject(n, false);
    if (!w)
        return;
    QTreeWidget *tree = w->ui->twProgram;
    CLedScreen *screen = gScreenList->first();
    CPicturePrep *prep = CPicturePrep::instance();
    const auto settled = [&w, prep] {
        return !w->recordUnderWay() && !w->restoreUnderWay() && !prep->preparingInTurns() && prep->pending() == 0;
    };
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QElapsedTimer opened;
    opened.start();
    while (!settled() && opened.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("%d programs, its pictures made after opening in %.1f s, %s\n", screen->programs->size(),
                opened.elapsed() / 1e3, benchMachine().c_str());

    BenchStallWatch watch(5);
    const auto measure = [&](const std::function<void()> &click, std::vector<double> &call, std::vector<double> &stall) {
        while (!settled())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        double took = 0;
        benchPerfControl("enable");
        stall.push_back(benchStallUntil(
            watch,
            [&] {
                QElapsedTimer clock;
                clock.start();
                click();
                took = msSince(clock);
            },
            settled));
        benchPerfControl("disable");
        call.push_back(took);
    };
    const auto clickProgram = [&](int index) {
        QTreeWidgetItem *item = tree->topLevelItem(0)->child(index);
        tree->scrollToItem(item);
        QApplication::processEvents();
        const QPoint at = tree->visualItemRect(item).center();
        return [tree, item, at] {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            if (tree->currentItem() != item)
                std::printf("  (a click missed its program)\n");
        };
    };

    CProjectHistory *history = w->history(screen);
    const int stepsBefore = history->count();
    std::vector<double> treeCall, treeStall;
    for (int i = 1; i <= clicks; ++i)
        measure(clickProgram((i * 97) % screen->programs->size()), treeCall, treeStall);
    line("click on a program in the tree", treeCall, "ms");
    line("  longest stall until settled", treeStall, "ms");
    std::printf("  %-34s %d of %d clicks\n", "  steps they recorded", history->count() - stepsBefore, clicks);

    // The regions of the program shown, each clicked on the canvas in its middle.
    std::vector<double> canvasCall, canvasStall;
    CLedCanvasView *view = w->canvas;
    for (int i = 0; i < clicks; ++i) {
        CLedProgram *program = screen->curProgram();
        if (!program || program->regions->isEmpty())
            break;
        const int index = i % program->regions->size();
        const QRect r = program->regions->at(index)->rect;
        QPoint at;
        for (int dx = 0; dx < 8 && at.isNull(); ++dx) {
            const QPoint candidate = view->viewportTransform().map(QPointF(5 + r.center().x() + 0.5 + dx, 5 + r.center().y() + 0.5)).toPoint();
            if (view->ledPixelAt(candidate) == r.center())
                at = candidate;
        }
        if (at.isNull())
            at = view->viewportTransform().map(QPointF(5 + r.center().x() + 0.5, 5 + r.center().y() + 0.5)).toPoint();
        measure(
            [view, at, program, index] {
                for (const QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at),
                                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(view->viewport(), &event);
                }
                if (program->curRegionIndex != index)
                    std::printf("  (a click on the canvas missed its region)\n");
            },
            canvasCall, canvasStall);
    }
    line("click on a region on the canvas", canvasCall, "ms");
    line("  longest stall until settled", canvasStall, "ms");

    // The program shown renamed, then another one clicked: the click records the step.
    std::vector<double> stepCall, stepStall;
    for (int i = 1; i <= clicks; ++i) {
        if (CLedProgram *shown = screen->curProgram())
            shown->Name = QStringLiteral("Renamed before a click %1").arg(i);
        measure(clickProgram((i * 131 + 7) % screen->programs->size()), stepCall, stepStall);
    }
    line("click after a change, recorded", stepCall, "ms");
    line("  longest stall until settled", stepStall, "ms");

    idleLine(2000);
    closeBenchWindow(n, w);
}

// A project of n programs of the regions that play on their own (clocks, a count, a GIF) opened
// and settled, its first program shown: the window's thread's time while nothing is done.
void runIdle(int n, int seconds)
{
    std::unique_ptr<MainWindow> w = windowWithBenchProject(n, false, true);
    if (!w)
        return;
    CPicturePrep *prep = CPicturePrep::instance();
    const auto settled = [&w, prep] {
        return !w->recordUnderWay() && !w->restoreUnderWay() && !prep->preparingInTurns() && prep->pending() == 0;
    };
    QTreeWidget *tree = w->ui->twProgram;
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QElapsedTimer opened;
    opened.start();
    while (!settled() && opened.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("%d programs of two clocks, a count-down and a GIF, settled after %.1f s, %s\n",
                gScreenList->first()->programs->size(), opened.elapsed() / 1e3, benchMachine().c_str());
    idleLine(seconds * 1000);
    closeBenchWindow(n, w);
}

void runSmallerScreen(MainWindow *w);

void runSize(int n, int steps)
{
    std::unique_ptr<MainWindow> w = windowWithBenchProject(n, true);
    if (!w)
        return;
    QTreeWidget *tree = w->ui->twProgram;
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    CLedScreen *screen = gScreenList->first();
    CProjectHistory *history = w->history(screen);
    const int textChars = screen->historyXml().size();
    std::printf("%d programs (text of %.1f MB as UTF-16), %s\n", screen->programs->size(), textChars * 2 / 1e6,
                benchMachine().c_str());

    std::vector<double> build;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const QString text = screen->historyXml();
        build.push_back(msSince(t));
    }
    line("build the project's text", build, "ms");

    // Clicks on programs spread over the project, each with the record it makes.
    std::vector<double> clicks;
    for (int i = 1; i <= 10; ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(0)->child((i * 97) % screen->programs->size());
        tree->scrollToItem(item);
        QApplication::processEvents();
        const QPoint at = tree->visualItemRect(item).center();
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
        clicks.push_back(msSince(t));
        if (tree->currentItem() != item)
            std::printf("  (a click missed its program)\n");
    }
    line("click on a program, recorded", clicks, "ms");

    // Clicks on the project item: the page at once, its size counted after it in slices. Printed
    // are the click with the events it leaves, the time until the size is shown, and the longest
    // the window went without handling an event meanwhile.
    std::vector<double> projectClicks, sizeShown, longestSlice, keptClicks, keptShown;
    QTreeWidgetItem *projectItem = tree->topLevelItem(0);
    for (int i = 0; i < 5; ++i) {
        // Nothing that counts changed since the last count: the first click counts, the others
        // show the kept size at once. Before the third click a program is renamed (recorded), so
        // that one counts again.
        if (i == 2) {
            screen->programs->at(5)->Name = QStringLiteral("Counted again");
            w->recordChange();
        }
        tree->setCurrentItem(tree->topLevelItem(0)->child(i));
        QApplication::processEvents();
        tree->scrollToItem(projectItem);
        QApplication::processEvents();
        const QPoint at = tree->visualItemRect(projectItem).center();
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
        projectClicks.push_back(msSince(t));
        // A probe timer every 5 ms: the longest gap between its calls is the longest the window
        // could not handle an event.
        double longest = 0;
        QElapsedTimer gap;
        gap.start();
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, msSince(gap));
            gap.restart();
        });
        probe.start();
        while (w->shownProjectSize() < 0 && t.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, msSince(gap));
        probe.stop();
        if (i == 0 || i == 2) {
            sizeShown.push_back(msSince(t));
            longestSlice.push_back(longest);
        } else {
            keptClicks.push_back(projectClicks.back());
            projectClicks.pop_back();
            keptShown.push_back(msSince(t));
        }
        if (tree->currentItem() != projectItem)
            std::printf("  (a click missed the project item)\n");
    }
    // The whole count in one go, as a click on the project item made it before the page stopped
    // waiting for it.
    std::vector<double> wholeCount;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        screen->getDownLoadSize(false);
        wholeCount.push_back(msSince(t));
    }
    line("whole size count in one go", wholeCount, "ms");
    line("click on the project item, counted", projectClicks, "ms");
    line("  its size shown after", sizeShown, "ms");
    line("  longest gap between events meanwhile", longestSlice, "ms");
    line("click on it again, nothing changed", keptClicks, "ms");
    line("  its size shown after", keptShown, "ms");
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QApplication::processEvents();

    // Steps that each change one program's name, spread over the project.
    const double rssBefore = residentMb();
    std::vector<double> record;
    for (int i = 0; i < steps; ++i) {
        CLedProgram *program = screen->programs->at((i * 7919) % screen->programs->size());
        program->Name = QStringLiteral("Renamed %1").arg(i);
        QElapsedTimer t;
        t.start();
        w->recordChange();
        record.push_back(msSince(t));
    }
    const double rssAfter = residentMb();
    line("record one step", record, "ms");
    std::printf("  %-34s %.1f MB resident for %d steps (%d kept), %.1f MB held by the history\n", "memory of the steps",
                rssAfter - rssBefore, steps, history->count(), history->heldBytes() / 1e6);

    // An action outside the tree's edits (one that may change any program), after a program not
    // shown was changed: the action with the record's first slice, the time until the step is
    // recorded, and the longest the window went without handling an event meanwhile.
    {
        std::vector<double> action, recorded, longestGap;
        for (int i = 0; i < 3; ++i) {
            screen->programs->at((i * 331 + 17) % screen->programs->size())->Name = QStringLiteral("Aside %1").arg(i);
            const int before = history->count();
            double longest = 0;
            QElapsedTimer gap;
            QTimer probe;
            probe.setInterval(5);
            QObject::connect(&probe, &QTimer::timeout, [&] {
                longest = std::max(longest, msSince(gap));
                gap.restart();
            });
            QElapsedTimer t;
            t.start();
            gap.start();
            probe.start();
            w->ui->actionExpandAll->trigger();
            QApplication::processEvents();
            action.push_back(msSince(t));
            while (w->recordUnderWay() && t.elapsed() < 120000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longest = std::max(longest, msSince(gap));
            probe.stop();
            recorded.push_back(msSince(t));
            longestGap.push_back(longest);
            if (history->count() != before + 1)
                std::printf("  (the action's change was not one step)\n");
        }
        line("action outside the tree's edits", action, "ms");
        line("  its step recorded after", recorded, "ms");
        line("  longest gap between events meanwhile", longestGap, "ms");
    }

    // The steps were recorded with the first program selected: each undo goes back to it.
    std::vector<double> undo, redo;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        w->actionUndo->trigger();
        undo.push_back(msSince(t));
    }
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        w->actionRedo->trigger();
        redo.push_back(msSince(t));
    }
    line("undo, change in one program", undo, "ms");
    line("redo, change in one program", redo, "ms");
    {
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        w->addProgram();
        w->recordChange();
        QElapsedTimer t;
        t.start();
        w->actionUndo->trigger();
        single("undo a program added", msSince(t));
    }

    // The project renamed on its page, recorded there: undo and redo land on the project item.
    {
        std::vector<double> undoName, redoName;
        QLineEdit *projectName = w->ui->ledtName_project;
        for (int i = 0; i < 3; ++i) {
            tree->setCurrentItem(projectItem);
            projectName->setText(QStringLiteral("Shop window %1").arg(i));
            emit projectName->editingFinished();
            w->recordChange();
            QElapsedTimer t;
            t.start();
            w->actionUndo->trigger();
            undoName.push_back(msSince(t));
            t.restart();
            w->actionRedo->trigger();
            redoName.push_back(msSince(t));
        }
        line("undo, project renamed", undoName, "ms");
        line("redo, project renamed", redoName, "ms");
    }

    // Save with a program selected: once after a change in the program shown, once more with
    // nothing changed. Each with the record it makes once handled.
    {
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        QApplication::processEvents();
        std::vector<double> changed, unchanged;
        for (int i = 0; i < 3; ++i) {
            screen->programs->first()->bgColor = QColor(i, 2, 3);
            QElapsedTimer t;
            t.start();
            w->ui->actionSave->trigger();
            QApplication::processEvents();
            changed.push_back(msSince(t));
            t.restart();
            w->ui->actionSave->trigger();
            QApplication::processEvents();
            unchanged.push_back(msSince(t));
        }
        line("save after a change", changed, "ms");
        line("save again, nothing changed", unchanged, "ms");
    }

    // The save a Send makes before its export, after a change in the program shown: the same
    // save with the Send's wait held, as the Send holds it. (What the Send's export may change
    // is recorded after it as an action's change is, figures above.)
    {
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        QApplication::processEvents();
        std::vector<double> sendSave;
        for (int i = 0; i < 3; ++i) {
            screen->programs->first()->bgColor = QColor(i, 5, 6);
            CBusyGuard sending(BusyWork::Send);
            QElapsedTimer t;
            t.start();
            w->ui->actionSave->trigger();
            sendSave.push_back(msSince(t));
        }
        QApplication::processEvents();
        line("Send's save, its wait held", sendSave, "ms");
    }

    // Typing in the first program's name, key by key, as the operator does.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QLineEdit *name = w->ui->ledtProgram_name;
    name->setFocus();
    QApplication::processEvents();
    // What handling the window's events costs without a key, for comparison with a key.
    std::vector<double> idle;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        QApplication::processEvents();
        idle.push_back(msSince(t));
    }
    std::vector<double> keys;
    const QString nameBefore = screen->programs->first()->Name;
    for (const char c : QByteArray("Morning news on the square")) {
        if (!c)
            break;
        QElapsedTimer t;
        t.start();
        QTest::keyClick(name, c);
        // The step the window records for the key, if it records one now.
        QApplication::processEvents();
        keys.push_back(msSince(t));
    }
    QElapsedTimer t;
    t.start();
    tree->setFocus();
    QApplication::processEvents();
    const double leave = msSince(t);
    line("events handled, no key", idle, "ms");
    line("one typed key", keys, "ms");
    const QString typed = screen->programs->first()->Name;
    w->actionUndo->trigger();
    const bool oneStep = typed != nameBefore && screen->programs->first()->Name == nameBefore;
    std::printf("  %-34s %.1f ms; %d keys typed, one undo gives the name back: %s (load %.1f)\n",
                "focus leaves the field", leave, int(keys.size()), oneStep ? "yes" : "no", benchLoad());

    runSmallerScreen(w.get());
    closeBenchWindow(n, w);
}

// A change all over the project: a smaller screen fits every region anew. Its record, then its
// undo and redo from the event loop.
void runSmallerScreen(MainWindow *w)
{
    CLedScreen *screen = gScreenList->first();
    CProjectHistory *history = w->history(screen);
    const qint64 heldBefore = history->heldBytes();
    screen->setScreenSize(64, 32);
    QElapsedTimer t;
    t.start();
    w->recordChange();
    std::printf("  %-34s %.1f ms to record, %.2f MB more held by the history (load %.1f)\n",
                "smaller screen (every program)", msSince(t), (history->heldBytes() - heldBefore) / 1e6, benchLoad());
    QList<QPointer<CLedProgram>> programsBefore;
    for (CLedProgram *p : *screen->programs)
        programsBefore << p;
    // Each undo and redo from the event loop, as a click makes it, until the project is rebuilt,
    // the parts it took from the text are proven and the pictures it queued are taken in: the
    // trigger alone, and the longest the window went without handling an event meanwhile.
    // BENCH_PERF_FIFO names perf's control fifo (perf record --control fifo:...): the profile is
    // enabled around these undos and redos only.
    const auto settledDown = [&w] {
        return !w->restoreUnderWay() && !w->recordUnderWay() && !CPicturePrep::instance()->preparingInTurns()
               && CPicturePrep::instance()->pending() == 0;
    };
    std::vector<double> undoTrigger, undoStall, redoTrigger, redoStall;
    BenchStallWatch watch(5);
    const int turns = qMax(1, qEnvironmentVariableIntValue("BENCH_SCREEN_TURNS") ?: 3);
    int keptPrograms = -1;
    for (int turn = 0; turn < turns; ++turn) {
        for (QAction *action : {w->actionUndo, w->actionRedo}) {
            // What the last step queued is done before this one starts.
            while (!settledDown())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            double trigger = 0;
            benchPerfControl("enable");
            const double stall = benchStallUntil(
                watch,
                [&] {
                    QElapsedTimer clock;
                    clock.start();
                    action->trigger();
                    trigger = msSince(clock);
                },
                settledDown);
            benchPerfControl("disable");
            (action == w->actionUndo ? undoTrigger : redoTrigger).push_back(trigger);
            (action == w->actionUndo ? undoStall : redoStall).push_back(stall);
            if (keptPrograms < 0)
                keptPrograms = int(std::count_if(programsBefore.begin(), programsBefore.end(),
                                                 [](const QPointer<CLedProgram> &p) { return !p.isNull(); }));
        }
    }
    line("undo the smaller screen", undoTrigger, "ms");
    line("  longest stall until settled", undoStall, "ms");
    std::printf("  %-34s %d of %d\n", "  programs kept by it", keptPrograms, int(programsBefore.size()));
    line("redo the smaller screen", redoTrigger, "ms");
    line("  longest stall until settled", redoStall, "ms");

    // Two more changes all over the project, then three undos in a row and three redos in a row:
    // the first of each run has its step's texts kept, the second and third unpack theirs unless
    // they were made ahead.
    for (const QSize size : {QSize(48, 24), QSize(40, 20)}) {
        while (!settledDown())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        screen->setScreenSize(size.width(), size.height());
        w->recordChange();
    }
    const char *const nth[] = {"first", "second", "third"};
    std::vector<double> rowStall[2][3], rowTrigger[2][3], rowCpu[2][3], rowUnpacked[2][3];
    for (int turn = 0; turn < turns; ++turn) {
        for (int redo = 0; redo < 2; ++redo) {
            for (int i = 0; i < 3; ++i) {
                while (!settledDown())
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                QAction *action = redo ? w->actionRedo : w->actionUndo;
                const qint64 unpacked = TextChange::unpackedChars();
                double trigger = 0, cpu = 0;
                rowStall[redo][i].push_back(benchStallUntil(
                    watch,
                    [&] {
                        QElapsedTimer clock;
                        clock.start();
                        const double cpuBefore = benchThreadCpuMs();
                        action->trigger();
                        cpu = benchThreadCpuMs() - cpuBefore;
                        trigger = msSince(clock);
                    },
                    settledDown));
                rowTrigger[redo][i].push_back(trigger);
                rowCpu[redo][i].push_back(cpu);
                rowUnpacked[redo][i].push_back(double(TextChange::unpackedChars() - unpacked));
            }
        }
    }
    for (int redo = 0; redo < 2; ++redo) {
        for (int i = 0; i < 3; ++i) {
            const std::string what = std::string(nth[i]) + (redo ? " redo in a row" : " undo in a row");
            line(what.c_str(), rowTrigger[redo][i], "ms");
            line("  longest stall until settled", rowStall[redo][i], "ms");
            line("  window's thread's time in the call", rowCpu[redo][i], "ms");
            line("  characters unpacked in the call", rowUnpacked[redo][i], "", 0);
        }
    }
}

// The smaller screen alone, right after the project is opened (its pictures made first).
void runScreenOnly(int n)
{
    std::unique_ptr<MainWindow> w = windowWithBenchProject(n, false);
    if (!w)
        return;
    QTreeWidget *tree = w->ui->twProgram;
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    CPicturePrep *prep = CPicturePrep::instance();
    QElapsedTimer opened;
    opened.start();
    while ((w->recordUnderWay() || prep->preparingInTurns() || prep->pending() > 0) && opened.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("%d programs, %s\n", gScreenList->first()->programs->size(), benchMachine().c_str());
    runSmallerScreen(w.get());
    closeBenchWindow(n, w);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietDebug);
    QApplication app(argc, argv);
    const bool clickMode = argc > 1 && QByteArray(argv[1]) == "click";
    const bool idleMode = argc > 1 && QByteArray(argv[1]) == "idle";
    const bool screenMode = argc > 1 && QByteArray(argv[1]) == "screen";
    const int first = clickMode || idleMode || screenMode ? 2 : 1;
    const int steps = argc > first ? qMax(1, QString::fromLatin1(argv[first]).toInt()) : clickMode ? 10 : idleMode ? 5 : 200;
    std::vector<int> sizes;
    for (int i = first + 1; i < argc; ++i)
        sizes.push_back(qMax(1, QString::fromLatin1(argv[i]).toInt()));
    if (sizes.empty())
        sizes = clickMode || idleMode || screenMode ? std::vector<int>{1000} : std::vector<int>{100, 1000, 3000};
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    initGlobals();
    initSetting(QStringLiteral("absent.ini"));
    createDirs();
    for (int n : sizes) {
        if (screenMode)
            runScreenOnly(n);
        else if (clickMode)
            runClicks(n, steps);
        else if (idleMode)
            runIdle(n, steps);
        else
            runSize(n, steps);
    }
    return 0;
}
