// What many regions cost.
//
// idle: a shown window with a project of one program of N regions added one after another as the
// Add actions add them (from the fifth on every region goes to the middle of the screen, so they
// overlap), left alone while the previews play: the processor time the window's thread takes, as
// a share of one core, three turns of the seconds given. Three sets of regions, in turn:
//   - "as added": a clock, a count-down, a temperature, a humidity, a text, a picture and a table
//     region, each as its Add action makes it (the text, picture and table still empty);
//   - "at rest": an analogue clock, a clock of four lines, a count-down, a text of one line and a
//     still picture, the text as pages and both shown without effects for as long as the page
//     offers (so only the clocks and the count-down change, once a second);
//   - "moving": the same with the text and the picture as the Add action made them (the text a
//     strip moving on, the picture with random effects of three seconds in, three shown, three
//     out), so that two regions in five move most of the time;
//   - "one moving": the "at rest" set, its first region a strip moving on in the upper-left corner
//     of the screen, clear of the others: what a frame costs when a small area changes beside
//     many regions that do not.
//
// export: the program itself, `Karvello --export PROJECT DIR`, on a project of one program of N
// picture regions (one picture, each region in a place of its own) or clock regions, each run in
// a fresh working folder: its time, its processor time and its peak resident memory (wait4), per
// region too, and the ratio of the largest size's time to the smallest's. The sizes run in turns
// whose order alternates. BENCH_BEFORE may name another build's program (an earlier version): it
// exports the same projects in the same turns, before or after this build's in alternation, its
// figures are printed beside these with the ratios, and each export's file list (named by its
// content, so by every file's bytes) is compared with this build's.
//
// Usage: bench_manyregions [idle [seconds, default 3] [regions..., default 1 100 500]]
//        bench_manyregions export [rounds, default 1] [picture|clock, default picture]
//                                 [regions..., default 20000 100000]
// Without arguments: idle, then export, with their defaults. BENCH_SCENE=added, rest, moving or one
// measures
// only that set of regions while idle; BENCH_PERF_FIFO names the control fifo of a perf record
// started disabled, enabled around the idle turns only.
#include "appglobals.h"
#include "cledclock.h"
#include "cledclockwidget.h"
#include "cledgraphic.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "pictureprep.h"

#include "../benchidle.h"
#include "../benchproject.h"
#include "../benchstats.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern char **environ;

namespace {

// The project's debug lines would drown the figures.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Processor time of the calling thread in milliseconds.
enum class Scene { AsAdded, AtRest, Moving, OneMoving };

const char *sceneName(Scene scene)
{
    switch (scene) {
    case Scene::AsAdded:
        return "as added";
    case Scene::AtRest:
        return "at rest";
    case Scene::Moving:
        return "moving";
    case Scene::OneMoving:
        break;
    }
    return "one moving";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Adds the i-th region of the scene to the program the window shows.
void addRegion(MainWindow *w, CLedScreen *screen, Scene scene, int i)
{
    const auto added = [screen] { return screen->curProgram()->regions->last(); };
    if (scene == Scene::AsAdded) {
        static const LED_Type_Edit kinds[] = {LED_Type_Clock, LED_Type_Timing, LED_Type_Temp, LED_Type_Humid,
                                              LED_Type_Text,  LED_Type_Graphic, LED_Type_Table};
        w->AddNewItem(kinds[i % 7]);
        return;
    }
    if (scene == Scene::OneMoving && i == 0) {
        // A strip moving on, as the Add action makes a text, in the corner the middle leaves free.
        // It keeps clear of the middle: a frame of the canvas at a zoom draws a pixel or so around
        // what changed, and a region that touches it is drawn again too.
        w->AddNewItem(LED_Type_Text);
        CLedRegion *strip = added();
        strip->setRect(0, 0, screen->Width / 4 - 9, screen->Height / 4 - 9);
        if (CLedTextWidget *text = static_cast<CLedText *>(strip)->textWidget()) {
            writeFile(text->m_TextFile, QByteArrayLiteral("<html><head><meta charset=\"utf-8\" /></head><body><p "
                                                          "style=\"color:#00ff00\">A strip moving on</p></body></html>"));
            text->reformat(false);
        }
        return;
    }
    switch (i % 5) {
    case 0:
        w->AddNewItem(LED_Type_Clock);
        break;
    case 1:
        w->AddNewItem(LED_Type_Clock);
        benchClockOfLines(added());
        break;
    case 2:
        w->AddNewItem(LED_Type_Timing);
        break;
    case 3:
        w->AddNewItem(LED_Type_Text);
        if (CLedTextWidget *text = static_cast<CLedText *>(added())->textWidget()) {
            writeFile(text->m_TextFile,
                      QStringLiteral("<html><head><meta charset=\"utf-8\" /></head><body><p style=\"color:#ff0000\">"
                                     "Region %1</p></body></html>")
                          .arg(i + 1)
                          .toUtf8());
            text->reformat(false);
            if (scene != Scene::Moving) {
                text->setContinue(false);
                text->setNoEffect();
                text->setTimeStay(CLedAnimateItem::MaxTimeUnits);
            }
        }
        break;
    default:
        w->AddNewItem(LED_Type_Graphic);
        if (CLedGraphicWidget *pictures = static_cast<CLedGraphic *>(added())->graphicWidget()) {
            pictures->addGraphic(QDir::current().absoluteFilePath(QStringLiteral("still.png")));
            pictures->setCurGraphic(0);
            if (scene != Scene::Moving) {
                pictures->setNoEffect();
                pictures->setTimeStay(CLedAnimateItem::MaxTimeUnits);
            }
        }
        break;
    }
}

// The window's thread's processor time while nothing is done, three turns of ms each, in percent
// of one core.
std::vector<double> idleShares(int ms)
{
    benchPerfControl("enable");
    std::vector<double> shares = benchIdleCpuPerMs(ms);
    for (double &share : shares)
        share *= 100.0;
    benchPerfControl("disable");
    return shares;
}

void runIdle(Scene scene, int n, int seconds)
{
    auto w = std::make_unique<MainWindow>(nullptr);
    w->p_startTimer->stop();
    w->resize(1200, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        std::printf("  (the window was not exposed)\n");
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(256, 128);
    w->addProgram();
    QElapsedTimer made;
    made.start();
    for (int i = 0; i < n; ++i)
        addRegion(w.get(), screen, scene, i);
    const double madeS = made.elapsed() / 1e3;
    // The program item: the canvas shows the program with no region chosen.
    QTreeWidget *tree = w->ui->twProgram;
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    CPicturePrep *prep = CPicturePrep::instance();
    const auto settled = [&w, prep] {
        return !w->recordUnderWay() && !w->restoreUnderWay() && !prep->preparingInTurns() && prep->pending() == 0;
    };
    QElapsedTimer waited;
    waited.start();
    while (!settled() && waited.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // What the additions left behind (their records, the pictures asked for) is done by now.
    QTest::qWait(1000);
    const int regions = screen->curProgram() ? int(screen->curProgram()->regions->size()) : 0;
    const BenchSpread s = benchSpread(idleShares(seconds * 1000));
    std::printf("  %-12s %4d regions (made in %.1f s): %s %% of a core (load %.1f)\n", sceneName(scene), regions,
                madeS, benchText(s, 2).c_str(), benchLoad());
    std::fflush(stdout);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
}

// A project file of one 256 x 128 program of n regions of 16 x 8 on a grid, each region as the
// window writes it: a picture region showing one picture, or a clock of the Add action's kind.
QByteArray projectText(int n, bool clocks)
{
    QByteArray text;
    text.reserve(n * 700);
    text += "<Node Level=\"0\" Type=\"0\" ID=\"{2f1d9a3c-0000-4000-8000-000000000011}\">\n"
            "    <Attribute Name=\"Name\">Many</Attribute>\n"
            "    <Attribute Name=\"Width\">256</Attribute>\n"
            "    <Attribute Name=\"Height\">128</Attribute>\n"
            "    <Node Level=\"1\" Type=\"0\">\n"
            "        <Attribute Name=\"Name\">Program1</Attribute>\n"
            "        <Attribute Name=\"No\">1</Attribute>\n";
    for (int i = 0; i < n; ++i) {
        const int x = (i % 16) * 16, y = ((i / 16) % 16) * 8;
        text += "        <Node Level=\"2\" Type=\"" + QByteArray(clocks ? "2" : "3")
                + "\">\n"
                  "            <Attribute Name=\"Width\">16</Attribute>\n"
                  "            <Attribute Name=\"Height\">8</Attribute>\n"
                  "            <Attribute Name=\"X_Coor\">"
                + QByteArray::number(x) + "</Attribute>\n            <Attribute Name=\"Y_Coor\">" + QByteArray::number(y)
                + "</Attribute>\n"
                  "            <Attribute Name=\"Name\">Region"
                + QByteArray::number(i + 1) + "</Attribute>\n";
        if (!clocks)
            text += "            <List Name=\"GraphicList\" Index=\"0\">\n"
                    "                <Item SrcFile=\"media/photo.png\" PlayEffect=\"1\" PlayInterval=\"30\" "
                    "RemainInterval=\"50\" ClearEffect=\"1\" ClearInterval=\"30\"/>\n"
                    "            </List>\n";
        text += "        </Node>\n";
    }
    text += "    </Node>\n</Node>\n";
    return text;
}

struct ExportRun
{
    bool ok = false;
    double wallS = 0;
    double cpuS = 0;
    double peakMb = 0;
    // The names of the files written, each named by its content but save.xml: the same names are
    // the same bytes.
    QStringList files;
};

// program --export in a fresh working folder under base.
ExportRun runExport(const QByteArray &program, const QString &base, int n, bool clocks, int round)
{
    ExportRun result;
    const QString folder = QStringLiteral("%1/run%2-%3").arg(base).arg(n).arg(round);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/language"));
    QDir().mkpath(folder + QStringLiteral("/media"));
    QDir().mkpath(folder + QStringLiteral("/work"));
    for (const char *file : {"english.xml", "chinese.xml"})
        QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + QLatin1String(file),
                    folder + QStringLiteral("/language/") + QLatin1String(file));
    if (!writeFile(folder + QStringLiteral("/Karvello.ini"), "[setting]\nLanguage=english\nLinkSvr=0\n"))
        return result;
    QImage picture(32, 16, QImage::Format_RGB32);
    picture.fill(QColor(10, 120, 200));
    if (!picture.save(folder + QStringLiteral("/media/photo.png"), "PNG"))
        return result;
    const QString project = folder + QStringLiteral("/work/many.led");
    if (!writeFile(project, projectText(n, clocks)))
        return result;

    const QByteArray projectArg = QFile::encodeName(project);
    const QByteArray outArg = QFile::encodeName(folder + QStringLiteral("/out"));
    const QByteArray dirBytes = QFile::encodeName(folder);
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("--export"),
                    const_cast<char *>(projectArg.constData()), const_cast<char *>(outArg.constData()),
                    const_cast<char *>("--quiet"), nullptr};
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        if (chdir(dirBytes.constData()) != 0)
            _exit(127);
        // No display: a command needs none. The working folder is this one.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        setenv("KARVELLO_HOME", dirBytes.constData(), 1);
        if (int devnull = ::open("/dev/null", O_WRONLY); devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.wallS = clock.nsecsElapsed() / 1e9;
    result.cpuS = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakMb = usage.ru_maxrss / 1024.0;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ok)
        std::printf("  (the export of %d regions by %s ended with status %d)\n", n, program.constData(),
                    WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
    result.files = QDir(folder + QStringLiteral("/out")).entryList(QDir::Files, QDir::Name);
    QDir(folder).removeRecursively();
    return result;
}

struct ExportFigures
{
    std::vector<double> wall, cpu, peak;
};

void printFigures(const char *who, int regions, bool clocks, const ExportFigures &f)
{
    const BenchSpread p = benchSpread(f.peak);
    std::printf("  %-6s %6d %s regions: time %s s, processor %s s, peak %s MB, %.1f kB a region\n", who, regions,
                clocks ? "clock" : "picture", benchText(benchSpread(f.wall), 1).c_str(),
                benchText(benchSpread(f.cpu), 1).c_str(), benchText(p, 0).c_str(), p.median * 1024.0 / regions);
}

void runExports(int rounds, bool clocks, const std::vector<int> &sizes)
{
    QTemporaryDir base;
    const QByteArray now = KARVELLO_BINARY_DIR "/Quillaby/Karvello";
    const QByteArray before = qgetenv("BENCH_BEFORE");
    std::vector<ExportFigures> figNow(sizes.size()), figBefore(sizes.size());
    int same = 0, differ = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < sizes.size(); ++k) {
            const size_t i = round % 2 ? sizes.size() - 1 - k : k;
            // This build's program first in every other turn, the earlier one first in the others.
            const bool nowFirst = (round + k) % 2 == 0;
            ExportRun runs[2];
            for (int side = 0; side < 2; ++side) {
                const bool isNow = (side == 0) == nowFirst;
                if (!isNow && before.isEmpty())
                    continue;
                ExportRun run = runExport(isNow ? now : before, base.path(), sizes[i], clocks, round);
                if (!run.ok)
                    continue;
                ExportFigures &f = isNow ? figNow[i] : figBefore[i];
                f.wall.push_back(run.wallS);
                f.cpu.push_back(run.cpuS);
                f.peak.push_back(run.peakMb);
                std::printf("    round %d, %d regions, %s: %.1f s, %.1f s of processor, peak %.0f MB (load %.1f)\n",
                            round + 1, sizes[i], isNow ? "now" : "before", run.wallS, run.cpuS, run.peakMb,
                            benchLoad());
                std::fflush(stdout);
                runs[isNow ? 0 : 1] = std::move(run);
            }
            if (runs[0].ok && runs[1].ok)
                ++(runs[0].files == runs[1].files && !runs[0].files.isEmpty() ? same : differ);
        }
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        printFigures("now", sizes[i], clocks, figNow[i]);
        if (!before.isEmpty()) {
            printFigures("before", sizes[i], clocks, figBefore[i]);
            std::printf("  %6d regions: now / before: time %.2f, peak %.2f\n", sizes[i],
                        benchRatio(benchSpread(figNow[i].wall), benchSpread(figBefore[i].wall)),
                        benchRatio(benchSpread(figNow[i].peak), benchSpread(figBefore[i].peak)));
        }
    }
    if (sizes.size() > 1) {
        const auto ratio = [&](const std::vector<ExportFigures> &f) {
            return benchRatio(benchSpread(f.back().wall), benchSpread(f.front().wall));
        };
        std::printf("  time of %d regions / time of %d: now %.2f", sizes.back(), sizes.front(), ratio(figNow));
        if (!before.isEmpty())
            std::printf(", before %.2f", ratio(figBefore));
        std::printf(" (%.2f times the regions)\n", double(sizes.back()) / sizes.front());
        // What each region more takes at the peak, without what any run takes once.
        const auto more = [&](const std::vector<ExportFigures> &f) {
            return (benchSpread(f.back().peak).median - benchSpread(f.front().peak).median) * 1024.0
                   / (sizes.back() - sizes.front());
        };
        std::printf("  peak memory for each region more: now %.1f kB", more(figNow));
        if (!before.isEmpty())
            std::printf(", before %.1f kB", more(figBefore));
        std::printf("\n");
    }
    if (!before.isEmpty())
        std::printf("  the same files as before: %d of %d exports%s\n", same, same + differ,
                    differ ? " (SOME DIFFER)" : "");
    std::printf("  %s\n", benchMachine().c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // The exports need no display of this program's own.
    if (argc > 1 && qstrcmp(argv[1], "export") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quietDebug);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString mode = args.value(0);
    const bool idle = mode.isEmpty() || mode == QLatin1String("idle");
    const bool exports = mode.isEmpty() || mode == QLatin1String("export");
    if (!idle && !exports) {
        std::fprintf(stderr, "usage: bench_manyregions [idle [seconds] [regions...] | export [rounds] "
                             "[picture|clock] [regions...]]\n");
        return 2;
    }
    std::printf("%s\n", benchMachine().c_str());
    if (idle) {
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        QDir().mkpath(QStringLiteral("down"));
        QDir().mkpath(QStringLiteral("work"));
        QImage still(32, 16, QImage::Format_RGB32);
        still.fill(QColor(200, 120, 10));
        still.save(QStringLiteral("still.png"), "PNG");
        const int seconds = mode.isEmpty() ? 3 : qMax(1, args.value(1, QStringLiteral("3")).toInt());
        std::vector<int> sizes;
        for (int i = 2; i < args.size() && !mode.isEmpty(); ++i)
            sizes.push_back(args.at(i).toInt());
        if (sizes.empty())
            sizes = {1, 100, 500};
        std::printf("idle window, the previews playing, three turns of %d s each:\n", seconds);
        // BENCH_SCENE=added, rest or moving runs that set alone (for a profiler).
        const QByteArray only = qgetenv("BENCH_SCENE");
        for (Scene scene : {Scene::AsAdded, Scene::AtRest, Scene::Moving, Scene::OneMoving}) {
            static const char *const words[] = {"added", "rest", "moving", "one"};
            if (!only.isEmpty() && only != words[int(scene)])
                continue;
            for (int n : sizes)
                runIdle(scene, n, seconds);
        }
        QDir::setCurrent(QDir::tempPath());
    }
    if (exports) {
        const int rounds = mode.isEmpty() ? 1 : qMax(1, args.value(1, QStringLiteral("1")).toInt());
        const bool clocks = !mode.isEmpty() && args.value(2) == QLatin1String("clock");
        std::vector<int> sizes;
        for (int i = 3; i < args.size() && !mode.isEmpty(); ++i)
            sizes.push_back(args.at(i).toInt());
        if (sizes.empty())
            sizes = {20000, 100000};
        std::printf("Karvello --export, a fresh working folder each:\n");
        runExports(rounds, clocks, sizes);
    }
    return 0;
}
