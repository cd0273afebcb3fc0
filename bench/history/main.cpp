// The edit history in large projects. For each size a project of N programs (each with a text, a
// clock and a temperature region, copied from one made in the window) is opened in the main
// window, and printed are:
//   - the time of building the project's text once (what every recorded input used to cost);
//   - the time of one recorded step: one program's name changed in the model, then recorded;
//   - the resident memory that the steps add, and the bytes the history says it holds;
//   - the time of one undo (the project rebuilt from its text);
//   - a burst of typing in the program's name field, key by key with the window's events handled
//     after each key: the median and the longest key, then the focus moving on (which records it);
//   - a change all over the project (a smaller screen): its record and what the history holds more.
// Every figure is a median with its min and max, beside the machine's load.
//
// Usage: bench_history [steps, default 200] [sizes..., default 100 1000 3000]
#include "appglobals.h"
#include "cfreenode.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "ledxmlnodes.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "projecthistory.h"
#include "settinginfo.h"

#include "../benchstats.h"
#include "../../tests/support/manyprograms.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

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

// A project file of n programs, each a copy of the one program of a project made in the window.
QString makeProjectFile(int n)
{
    auto w = std::make_unique<MainWindow>(nullptr);
    w->p_startTimer->stop();
    w->openProject(QString());
    gScreenList->last()->setScreenSize(256, 64);
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    w->AddNewItem(LED_Type_Clock);
    w->AddNewItem(LED_Type_Temp);
    QString path = QStringLiteral("template.led");
    gScreenList->last()->saveProject(path);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();

    return writeManyPrograms(path, n, QStringLiteral("big%1.led").arg(n));
}

void line(const char *what, const std::vector<double> &v, const char *unit, int decimals = 1)
{
    std::printf("  %-34s %s %s\n", what, benchText(benchSpread(v), decimals).c_str(), unit);
}

void runSize(int n, int steps)
{
    const QString file = makeProjectFile(n);
    if (file.isEmpty()) {
        std::printf("%d programs: the project could not be made\n", n);
        return;
    }
    auto w = std::make_unique<MainWindow>(nullptr);
    w->p_startTimer->stop();
    w->resize(1200, 800);
    w->show();
    if (!QTest::qWaitForWindowActive(w.get()))
        std::printf("  (the window did not become active: typing goes to the field all the same)\n");
    w->openProject(file);
    QTreeWidget *tree = w->ui->twProgram;
    tree->setCurrentItem(tree->topLevelItem(0));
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

    std::vector<double> undo;
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        t.start();
        w->actionUndo->trigger();
        undo.push_back(msSince(t));
    }
    line("undo one step", undo, "ms");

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
    std::printf("  %-34s %.1f ms; %d keys typed, one undo gives the name back: %s\n", "focus leaves the field", leave,
                int(keys.size()), oneStep ? "yes" : "no");

    // A change all over the project: a smaller screen fits every region anew.
    const qint64 heldBefore = history->heldBytes();
    screen->setScreenSize(64, 32);
    t.restart();
    w->recordChange();
    std::printf("  %-34s %.1f ms to record, %.2f MB more held by the history\n", "smaller screen (every program)",
                msSince(t), (history->heldBytes() - heldBefore) / 1e6);
    std::fflush(stdout);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietDebug);
    QApplication app(argc, argv);
    const int steps = argc > 1 ? qMax(1, QString::fromLatin1(argv[1]).toInt()) : 200;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(qMax(1, QString::fromLatin1(argv[i]).toInt()));
    if (sizes.empty())
        sizes = {100, 1000, 3000};
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    initGlobals();
    initSetting(QStringLiteral("absent.ini"));
    createDirs();
    for (int n : sizes)
        runSize(n, steps);
    return 0;
}
