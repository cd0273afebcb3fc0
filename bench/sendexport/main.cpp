// The Send of a large project as the window runs it. For each size a project of N programs (each
// with a text, a clock and a temperature region, copied from one made in the window) is opened in
// the main window with one sign ticked (on loopback, silent: the send's progress box is closed at
// once, what matters is what comes before it), and printed are, each round with down/ emptied
// first and the first program changed so that the Send's save writes the file:
//   - export in one go: the window's longest stall while the Send's export runs as the Send ran it
//     before it was sliced (the music question, the whole export and the readiness test in one
//     call from the event loop);
//   - the Send: the window's longest stall from the click to the end of the Send, the longest
//     stall from its record on while its save and export ran a turn or a slice at a time, the
//     turns of the event loop (ticks of the 5 ms watch) meanwhile, and how long that took;
//   - a save as the Send made it before, on the window's thread (Save with the Send's wait held,
//     after the same change), beside the Send that now hands the write to the project writer;
//   - the stick's Save of the project file: written whole on the window's thread (saveProject, as
//     it was) against, as it is now, the record the window makes as it opens the dialog (after
//     the same change) and the file's bytes made of the recorded programs' parts there and written
//     by the project writer, and whether both files hold the same bytes;
//   - whether the Send left in down/ the same files, by name and bytes, as the export in one go.
// Every figure is a median with its min and max, with the machine's load over the last minute
// beside it.
//
// Usage: bench_sendexport [kept] [rounds, default 3] [sizes..., default 1000]
//   kept: down/ is kept between the exports (a Send of a project sent before) instead of emptied.
#include "appglobals.h"
#include "busyguard.h"
#include "cdlgprogress.h"
#include "cdmcenter.h"
#include "cled_device.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "promptbox.h"
#include "settinginfo.h"

#include "../benchstall.h"
#include "../benchproject.h"
#include "../benchstats.h"
#include "../../tests/support/manyprograms.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

void line(const char *what, const std::vector<double> &v, const char *unit, int decimals = 1)
{
    std::printf("  %-40s %s %s (load %.1f)\n", what, benchText(benchSpread(v), decimals).c_str(), unit, benchLoad());
}

// "kept": down/ is not emptied before each export (a Send again of a project sent before, its
// pictures made and in down/); otherwise every export starts from an empty down/.
bool gKeepDown = false;

void emptyDown()
{
    if (gKeepDown)
        return;
    QDir down(gDownDir);
    for (const QString &name : down.entryList(QDir::Files | QDir::Hidden))
        down.remove(name);
}

// down/ by name and MD5 of the bytes.
QMap<QString, QByteArray> downFiles()
{
    QMap<QString, QByteArray> files;
    QDir down(gDownDir);
    for (const QString &name : down.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(down.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    }
    return files;
}

void runSize(int n, int rounds)
{
    const QString file = benchThreeRegionProject(n);
    if (file.isEmpty()) {
        std::printf("%d programs: the project could not be made\n", n);
        return;
    }
    auto w = std::make_unique<MainWindow>(nullptr);
    w->p_startTimer->stop();
    w->resize(1200, 800);
    w->show();
    w->openProject(file);
    QTreeWidget *tree = w->ui->twProgram;
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QApplication::processEvents();
    CLedScreen *screen = gScreenList->first();
    for (CLED_device *device : qAsConst(*gDeviceMap))
        device->bSelected = true;
    std::printf("%d programs, down/ %s, %s\n", screen->programs->size(), gKeepDown ? "kept" : "emptied",
                benchMachine().c_str());

    std::vector<double> oneGo, oneGoMs, sendStall, sliceStall, ticks, sendMs, save, stickBefore, stickRecord,
        stickAfter;
    bool stickSame = true;
    bool same = true;
    int sendsDone = 0;
    BenchStallWatch watch(5);
    const auto recorded = [&] {
        // What the last Send may have changed is recorded a slice at a time after it: a Send's
        // save while that runs writes every program.
        QElapsedTimer t;
        t.start();
        while (w->recordUnderWay() && t.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    for (int round = 0; round < rounds; ++round) {
        recorded();
        // A change in the program shown, which the Send's save writes (and both exports hold).
        screen->programs->first()->bgColor = QColor(round, 2, 3);
        // The export as the Send ran it in one call.
        emptyDown();
        QElapsedTimer t;
        bool exported = false;
        oneGo.push_back(benchStallUntil(
            watch,
            [&] {
                t.start();
                const ExportScope exporting;
                screen->setSendAll(true);
                // What the Send then tells: each program's text region, added and never written, and
                // nothing else (no music).
                exported = !screen->isEmpty() && !screen->formatForDownLoad().isEmpty()
                           && screen->checkFilesReady(false)
                           && screen->leftOutText().count(QLatin1Char('\n')) + 1 == screen->programs->size();
                oneGoMs.push_back(t.nsecsElapsed() / 1e6);
            },
            [] { return true; }));
        const QMap<QString, QByteArray> whole = downFiles();

        // The Send through the window.
        emptyDown();
        // A watch of its own for the save's and export's turns: reset at the first tick with them
        // under way (after the record) and stopped at the first tick after them.
        BenchStallWatch slices(5);
        QElapsedTimer exportClock;
        double exportMs = 0;
        int exportTicks = 0;
        bool exportSeen = false;
        bool exportOver = false;
        QElapsedTimer since;
        since.start();
        int lastState = -1;
        const bool trace = !qEnvironmentVariableIsEmpty("BENCH_TRACE");
        watch.onTick = [&] {
            const int state = (w->sendExportUnderWay() ? 1 : 0) | (CBusyState::busy() ? 2 : 0)
                              | (w->recordUnderWay() ? 4 : 0);
            if (trace && state != lastState)
                std::fprintf(stderr, "%.3f s: export %d, busy %d, record %d\n", since.nsecsElapsed() / 1e9, state & 1,
                             (state >> 1) & 1, (state >> 2) & 1);
            lastState = state;
            if (w->sendExportUnderWay()) {
                if (!exportSeen) {
                    exportClock.start();
                    slices.reset();
                }
                exportSeen = true;
                ++exportTicks;
            } else if (exportSeen && !exportOver) {
                exportOver = true;
                exportMs = exportClock.nsecsElapsed() / 1e6;
                slices.stop();
            }
        };
        sendStall.push_back(benchStallUntil(
            watch, [&] { w->ui->actionSend->trigger(); }, [] { return !CBusyState::busy(); }));
        watch.onTick = nullptr;
        slices.stop();
        const double longestSlice = exportSeen ? slices.longestMs() : 0;
        sliceStall.push_back(longestSlice);
        ticks.push_back(exportTicks);
        sendMs.push_back(exportMs);
        sendsDone += exportSeen ? 1 : 0;
        const QMap<QString, QByteArray> sent = downFiles();
        same = same && exported && !whole.isEmpty() && whole == sent;
        if (whole != sent)
            std::fprintf(stderr, "round %d: %d files in one go, %d by the Send\n", round, int(whole.size()),
                         int(sent.size()));

        // The Send's save alone, on the window's thread as the Send made it before.
        recorded();
        screen->programs->first()->bgColor = QColor(round, 5, 6);
        {
            CBusyGuard sending(BusyWork::Send);
            QElapsedTimer s;
            s.start();
            w->ui->actionSave->trigger();
            save.push_back(s.nsecsElapsed() / 1e6);
        }
        QApplication::processEvents();

        // The stick's Save of the project file, before and now.
        recorded();
        screen->programs->first()->bgColor = QColor(round, 7, 8);
        {
            QString before = QStringLiteral("stick-before.led");
            QString now = QStringLiteral("stick-now.led");
            QFile::remove(before);
            QFile::remove(now);
            QElapsedTimer s;
            s.start();
            screen->saveProject(before);
            stickBefore.push_back(s.nsecsElapsed() / 1e6);
            s.restart();
            const bool parts = w->recordForSave(screen, false);
            stickRecord.push_back(s.nsecsElapsed() / 1e6);
            s.restart();
            screen->saveProjectOffThread(now, parts, w.get(), {});
            stickAfter.push_back(s.nsecsElapsed() / 1e6);
            waitForProjectWrites();
            QFile a(before), b(now);
            stickSame = stickSame && a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
        }
    }
    line("export in one go (the Send before), stall", oneGo, "ms");
    line("  its time", oneGoMs, "ms");
    line("the Send, longest stall", sendStall, "ms");
    line("  longest stall from its record on", sliceStall, "ms");
    line("  turns of the loop meanwhile", ticks, "", 0);
    line("  the save's and export's time", sendMs, "ms");
    line("a save as the Send made it before", save, "ms");
    line("the stick's project file, written whole", stickBefore, "ms");
    line("  the record as the dialog opens", stickRecord, "ms");
    line("  made of the parts, written by the writer", stickAfter, "ms");
    std::printf("  %-40s %s\n", "  the same bytes", stickSame ? "yes" : "NO");
    std::printf("  %-40s %s (%d of %d Sends exported in slices)\n", "same files in down/ both ways",
                same ? "yes" : "NO", sendsDone, rounds);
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
    int first = 1;
    if (argc > 1 && QByteArray(argv[1]) == "kept") {
        gKeepDown = true;
        ++first;
    }
    const int rounds = argc > first ? qMax(1, QString::fromLatin1(argv[first]).toInt()) : 3;
    std::vector<int> sizes;
    for (int i = first + 1; i < argc; ++i)
        sizes.push_back(qMax(1, QString::fromLatin1(argv[i]).toInt()));
    if (sizes.empty())
        sizes = {1000};
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    initGlobals();
    initSetting(QStringLiteral("absent.ini"));
    createDirs();
    // Every message and question is answered at once: a size question with "Ignore", the send's
    // progress box closed as it opens.
    gPromptInformation = [](QWidget *, const QString &, const QString &) {};
    gPromptQuestion = [](QWidget *, const QString &, const QString &, const QStringList &) { return 1; };
    gPromptDialog = [](QDialog *dialog) {
        return qobject_cast<CDlgProgress *>(dialog) ? int(QDialog::Rejected) : dialog->exec();
    };
    // The device centre on loopback, and one sign there that never answers.
    QUdpSocket silent;
    if (!silent.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return 1;
    gDMCenter = new CDMCenter;
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->iDevListenPort = 0;
    gDMCenter->strCurIP = QStringLiteral("127.0.0.1");
    if (gDMCenter->startNetwork() != 0)
        std::printf("(the device centre's network did not start)\n");
    gDMCenter->iDevSendPort = silent.localPort();
    auto *device = new CLED_device;
    device->baId = "A00001";
    device->baName = "Hall";
    device->addr = QHostAddress(QStringLiteral("127.0.0.1"));
    device->bOnline = true;
    device->baNetType = "LOCAL,";
    device->param.x2 = 255;
    device->param.y2 = 63;
    gDeviceMap->insert(device->baId, device);
    for (int n : sizes)
        runSize(n, rounds);
    delete gDMCenter;
    gDMCenter = nullptr;
    return 0;
}
