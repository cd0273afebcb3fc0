// A large table through the main window. A project of one program with one table region on a
// screen of 512 x 256; a workbook of rows x columns text cells is imported as the operator does
// (Open on the table page, the sheet chooser answered with the whole block), and for each turn
// printed are, each with the longest stall of the window's event loop meanwhile (a precise timer
// every 5 ms noting how late it comes):
//   - the import, from the click to the step it makes in the project's history;
//   - a click on the program and then on the table region again: its page and its download size
//     shown (until the status bar no longer says the size is being counted);
//   - undo of the import and redo of it, each until the table is shown again, with the characters
//     the history unpacked on the window's thread for it;
//   - the table's heights measured anew (every line one pixel taller, as a render of other
//     heights leaves them), until the history has taken them without a step.
// Every figure is a median with its min and max, with the machine's load beside it.
//
// Usage: bench_tablewindow [turns, default 3] [rows, default 1000] [columns, default 32] [at-once]
// With at-once, measured heights are taken on the window's thread as they were before they were
// taken beside it (the part searched and copied, the project's text joined there).
#include "appglobals.h"
#include "cdlgtableinfo.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "language.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "projecthistory.h"
#include "promptbox.h"

#include "../benchstall.h"
#include "../benchstats.h"
#include "../../tests/support/storedzip.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

struct Figure
{
    std::vector<double> ms;
    std::vector<double> stall;
    // Characters the history unpacked in the calls on the window's thread meanwhile.
    std::vector<double> unpacked;
};

// Runs the event loop until done() or 120 s; the time taken and the longest stall meanwhile.
bool timeUntil(Figure &f, const std::function<void()> &act, const std::function<bool()> &done)
{
    BenchStallWatch watch(5);
    QElapsedTimer t;
    t.start();
    watch.reset();
    const qint64 unpacked = TextChange::unpackedChars();
    act();
    while (!done() && t.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    watch.stop();
    f.ms.push_back(t.nsecsElapsed() / 1e6);
    f.stall.push_back(watch.longestMs());
    f.unpacked.push_back(double(TextChange::unpackedChars() - unpacked));
    return done();
}

void waitFor(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void print(const char *what, const Figure &f)
{
    std::printf("  %-40s %s ms, longest stall %s ms, %s characters unpacked on the window's thread (load %.1f)\n", what,
                benchText(benchSpread(f.ms), 0).c_str(), benchText(benchSpread(f.stall), 0).c_str(),
                benchText(benchSpread(f.unpacked), 0).c_str(), benchLoad());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quietDebug);
    const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const int columns = argc > 3 ? std::max(1, std::atoi(argv[3])) : 32;
    const bool atOnce = argc > 4 && QByteArray(argv[4]) == "at-once";

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()) || !QDir().mkpath(QStringLiteral("work"))
        || !QDir().mkpath(QStringLiteral("down"))) {
        std::printf("no working folder\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(textWorkbook(rows, columns)) < 0) {
            std::printf("the workbook could not be written\n");
            return 1;
        }
    }
    gPromptOpenFile = [&path](QWidget *, const QString &, const QString &, const QString &) { return path; };
    gPromptDialog = [rows, columns](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->cbbWorkSheets->setCurrentIndex(0);
        dialog->sbRowValid->setValue(rows);
        dialog->sbColValid->setValue(columns);
        dialog->btnOK->click();
        return dialog->result();
    };

    auto w = std::make_unique<MainWindow>(nullptr);
    w->p_startTimer->stop();
    if (atOnce)
        w->settleInlineChars = std::numeric_limits<qint64>::max();
    w->resize(1200, 800);
    w->show();
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(512, 256);
    w->ui->actionProgram->trigger();
    w->ui->actionTable->trigger();
    // The program and the region added are steps of their own, recorded from the event loop.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QTreeWidget *tree = w->ui->twProgram;
    const auto table = [screen]() -> CLedTableWidget * {
        if (screen->programs->isEmpty() || screen->programs->first()->regions->isEmpty())
            return nullptr;
        return qobject_cast<CLedTableWidget *>(screen->programs->first()->regions->first()->itemWidget);
    };
    const auto lines = [&table] { return table() ? table()->p_tableData->LineList->size() : -1; };
    const auto shown = [&table] { return table() && !table()->renderPending(); };
    const QString counting = langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…"));
    const auto sizeShown = [&] { return !w->lbStatusSize->text().contains(counting); };
    // The tree's items are made anew by an undo or a redo: found again each time.
    const auto selectRegion = [&] {
        QTreeWidgetItem *programItem = tree->topLevelItem(0)->child(0);
        tree->setCurrentItem(programItem);
        tree->setCurrentItem(programItem->child(0));
    };
    std::printf("table of %d x %d cells through the window, heights taken %s, %s\n", rows, columns,
                atOnce ? "at once" : "beside the window", benchMachine().c_str());

    Figure import, select, undo, redo, heights;
    for (int turn = 0; turn < turns; ++turn) {
        selectRegion();
        QApplication::processEvents();
        // The step lands at the history's index: a step undone before (the last turn's import)
        // is replaced by it, so the count alone need not grow.
        const int steps = w->history()->count();
        const int at = w->history()->index();
        const int before = lines();
        if (!timeUntil(import, [&] { w->ui->btnOpen_table->click(); },
                       [&] { return w->history()->index() > at && lines() == rows; })) {
            std::printf("  the import did not end (%d lines before, %d now; %d steps before, %d now, at %d; the "
                        "workbook %s the settled text)\n",
                        before, lines(), steps, w->history()->count(), w->history()->index(),
                        w->history()->settled.contains(QStringLiteral("large.xlsx")) ? "in" : "not in");
            return 1;
        }
        timeUntil(select, [&] { tree->setCurrentItem(tree->topLevelItem(0)); QApplication::processEvents(); selectRegion(); },
                  [&] { return sizeShown() && shown(); });
        // The operator clicks Undo once it is offered (a wait under way holds it back).
        waitFor([&] { return w->actionUndo->isEnabled(); });
        if (!timeUntil(undo, [&] { w->actionUndo->trigger(); }, [&] { return lines() == before && shown() && sizeShown(); }))
            std::printf("  the undo did not end\n");
        waitFor([&] { return w->actionRedo->isEnabled(); });
        if (!timeUntil(redo, [&] { w->actionRedo->trigger(); }, [&] { return lines() == rows && shown() && sizeShown(); }))
            std::printf("  the redo did not end\n");
        const int stepsNow = w->history()->index();
        const QString settledNow = w->history()->settled;
        if (!timeUntil(heights,
                       [&] {
                           for (CLedTableLine *line : qAsConst(*table()->p_tableData->LineList))
                               ++line->LineHeight;
                           emit CLedTableMeasures::instance()->linesMeasured(table());
                       },
                       [&] { return !w->settleUnderWay(); })
            || w->history()->index() != stepsNow || w->history()->settled == settledNow)
            std::printf("  the heights were not taken without a step\n");
        // The next turn imports into a table that holds the rows already: undo back to the start.
        waitFor([&] { return w->actionUndo->isEnabled(); });
        w->actionUndo->trigger();
        waitFor([&] { return lines() == before && shown(); });
    }
    print("import, to its step in the history", import);
    print("select the region again, size shown", select);
    print("undo of the import", undo);
    print("redo of the import", redo);
    print("heights measured anew, taken", heights);
    w.reset();
    return 0;
}
