// bench_table
//
// Writes workbooks of 10 x 10, 100 x 20 and 1000 x 50 cells of text, and 1000 x 50 numbers in a
// "#,##0.00" format, with Debian's python3-openpyxl, then
// for each prints the time to open the workbook and read the sheet (the reader alone), to fill the
// table from it (the import without the dialog), and to render the table region in page mode,
// with the number of pages; then the render beside its peer, a plain QTextDocument that lays out
// the same HTML and draws it into one picture, in turns whose order alternates, with the medians
// (min, max) of both, their ratio and the peak memory of each.
// The region renders on a worker while the event loop runs: a render is timed from the edit to
// the new picture on show, and a late-timer probe (a timer every 15 ms noting how late each tick
// comes) gives the longest stall of the GUI thread meanwhile. The same probe watches the import as
// the window runs it (the workbook read on a worker, then the sheet chooser, answered at once with
// everything it offers, and the block taken), from the start to tableLoaded ("via page", "page
// stall") and on until its picture is on show ("page shown", "shown stall").
// Needs /usr/bin/python3 with openpyxl.
//
// Usage: bench_table [turns, default 3]

#include "cdlgtableinfo.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "cxlsxworkbook.h"
#include "ledrichtext.h"
#include "promptbox.h"

#include "../benchstall.h"
#include "../benchstats.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTextDocument>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

bool writeWorkbook(const QString &path, int rows, int columns, bool numbers)
{
    const QString script = QStringLiteral(
        "import sys\n"
        "from openpyxl import Workbook\n"
        "from openpyxl.styles import Border, Side, Font\n"
        "wb=Workbook(); ws=wb.active; ws.title='Data'\n"
        "rows,cols=int(sys.argv[2]),int(sys.argv[3])\n"
        "s=Side(style='thin',color='FFFF0000'); b=Border(left=s,right=s,top=s,bottom=s); f=Font(name='Arial',bold=True)\n"
        "for r in range(1,rows+1):\n"
        "  for c in range(1,cols+1):\n"
        "    cell=ws.cell(row=r,column=c,value=(r*1000.5+c if sys.argv[4]=='1' else 'R%dC%d'%(r,c)))\n"
        "    if sys.argv[4]=='1': cell.number_format='#,##0.00'\n"
        "    if r==1: cell.border=b; cell.font=f\n"
        "ws.merge_cells(start_row=1,start_column=1,end_row=1,end_column=2)\n"
        "wb.save(sys.argv[1])\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), script, path, QString::number(rows), QString::number(columns),
             numbers ? QStringLiteral("1") : QStringLiteral("0")});
    return p.waitForFinished(300000) && p.exitCode() == 0;
}

// The process's peak resident memory since the last reset, in MiB (-1 where the system does not tell).
double peakMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            bool ok = false;
            const double kib = line.mid(6).trimmed().split(' ').first().toDouble(&ok);
            return ok ? kib / 1024.0 : -1;
        }
    }
    return -1;
}

// The first three fields of /proc/loadavg.
// The next peak is measured from what the process holds now. The heap's free pages go back to
// the system first: the render and its peer run on different threads, and neither's peak should
// hold what the other freed.
void resetPeak()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The peer: the same HTML laid out once by a plain document and drawn into one picture.
void plainDocument(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    document.setTextWidth(-1);
    const QSizeF size = document.size();
    QPixmap picture(int(size.width()), int(size.height()));
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(QPointF(0, 0), size);
    document.documentLayout()->draw(&painter, context);
}

struct PageImport
{
    // From the start to tableLoaded, and on to the new picture on show.
    double loadedMs = 0;
    double shownMs = 0;
    // The longest stall of the GUI thread until tableLoaded, and until the picture is on show.
    double loadedStallMs = 0;
    double shownStallMs = 0;
};

// The import through the region, as the table page starts it, with the probe ticking until its
// picture is on show: the window's whole part of it (the chooser, the block taken into the table,
// the render's copy of it) lies between.
PageImport importWithProbe(CLedTableWidget *table, const QString &path)
{
    gPromptDialog = [](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->btnOK->click();
        return dialog->result();
    };
    PageImport run;
    BenchStallWatch probe(15);
    QEventLoop loop;
    QElapsedTimer t;
    QObject::connect(table, &CLedTableWidget::tableLoaded, &loop, [&] {
        run.loadedMs = t.nsecsElapsed() / 1e6;
        run.loadedStallMs = probe.longestMs();
    });
    QObject::connect(table, &CLedTableWidget::rendered, &loop, [&] {
        if (run.loadedMs > 0)
            loop.quit();
    });
    probe.reset();
    t.start();
    table->loadTable(path);
    loop.exec();
    run.shownMs = t.nsecsElapsed() / 1e6;
    probe.stop();
    run.shownStallMs = probe.longestMs();
    resetPromptHooks();
    return run;
}

struct RenderRun
{
    double ms = 0;
    double worstStallMs = 0;
    int stallsOver100 = 0;
    int ticks = 0;
};

// An edit of the table (a re-render asked for) and the event loop running until the new picture
// is shown, with the probe ticking throughout.
RenderRun renderWithProbe(CLedTableWidget *table)
{
    RenderRun run;
    BenchStallWatch probe(15);
    QEventLoop loop;
    QObject::connect(table, &CLedTableWidget::rendered, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    probe.reset();
    t.start();
    table->reformat(false);
    if (table->renderPending())
        loop.exec();
    run.ms = t.nsecsElapsed() / 1e6;
    probe.stop();
    run.worstStallMs = probe.longestMs();
    run.stallsOver100 = probe.over100();
    run.ticks = probe.ticks();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int turns = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    pinTextFontSubstitutions();
    std::vector<std::string> comparisons;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("down"));
    std::printf("%-10s %10s %10s %12s %12s %12s %12s %10s %8s\n", "sheet", "read ms", "import ms", "via page ms", "page stall",
                "page shown", "shown stall", "render ms", "pages");
    // rows, columns, numbers
    const int sizes[][3] = {{10, 10, 0}, {100, 20, 0}, {1000, 50, 0}, {1000, 50, 1}};
    for (const auto &size : sizes) {
        const int rows = size[0];
        const int columns = size[1];
        const bool numbers = size[2] != 0;
        const QString path = dir.filePath(QStringLiteral("sheet_%1x%2%3.xlsx").arg(rows).arg(columns).arg(numbers ? "n" : ""));
        if (!writeWorkbook(path, rows, columns, numbers)) {
            std::fprintf(stderr, "could not write %s (is python3-openpyxl installed?)\n", qPrintable(path));
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        CXlsxWorkbook workbook;
        if (workbook.open(path) != CXlsxWorkbook::Opened || !workbook.sheet(1)) {
            std::fprintf(stderr, "could not read %s: %s\n", qPrintable(path), qPrintable(workbook.errorString()));
            return 1;
        }
        const double readMs = timer.nsecsElapsed() / 1e6;

        QWidget parent;
        parent.resize(1024, 512);
        CLedTable region(&parent, 0, 0, 255, 127);
        CLedTableWidget *table = region.tableWidget();
        table->setContinue(false);
        timer.restart();
        // Every column the sheet has: the page offers at most 32, the bench takes them all.
        table->p_tableData->loadExcelSheet(workbook.sheet(1), rows, columns);
        const double importMs = timer.nsecsElapsed() / 1e6;

        // The import as the table page runs it (at most 32 columns: what the chooser offers), then
        // the block above taken again for the render.
        CLedTable paged(&parent, 0, 0, 255, 127);
        const PageImport viaPage = importWithProbe(paged.tableWidget(), path);

        table->m_TextFile = path;
        const double renderMs = renderWithProbe(table).ms;
        std::printf("%4dx%-4d%s %10.1f %10.1f %12.1f %12.1f %12.1f %12.1f %10.1f %8d  %s\n", rows, columns, numbers ? "n" : " ",
                    readMs, importMs, viaPage.loadedMs, viaPage.loadedStallMs, viaPage.shownMs, viaPage.shownStallMs, renderMs,
                    table->pageCount(), benchMachine().c_str());
        std::fflush(stdout);

        const QString html = table->p_tableData->toHtml(-1, -1);
        std::vector<double> renderTimes, peerTimes, renderPeaks, peerPeaks, stalls;
        int over100 = 0, ticks = 0;
        const auto render = [&]() {
            resetPeak();
            const RenderRun run = renderWithProbe(table);
            renderTimes.push_back(run.ms);
            renderPeaks.push_back(peakMiB());
            stalls.push_back(run.worstStallMs);
            over100 += run.stallsOver100;
            ticks += run.ticks;
        };
        const auto peer = [&]() {
            resetPeak();
            QElapsedTimer t;
            t.start();
            plainDocument(html);
            peerTimes.push_back(t.nsecsElapsed() / 1e6);
            peerPeaks.push_back(peakMiB());
        };
        for (int turn = 0; turn < turns; ++turn) {
            if (turn % 2 == 0) {
                render();
                peer();
            } else {
                peer();
                render();
            }
        }
        const BenchSpread r = benchSpread(renderTimes), p = benchSpread(peerTimes);
        char line[1024];
        std::snprintf(line, sizeof line,
                      "%dx%d%s: render %s ms, peak %s MiB; plain document %s ms, peak %s MiB; ratio of medians %.2f;\n"
                      "      GUI thread during the renders: longest stall %s ms, %d of %d probe ticks over 100 ms late; "
                      "%s",
                      rows, columns, numbers ? " numbers" : "", benchText(r).c_str(),
                      benchText(benchSpread(renderPeaks), 0).c_str(), benchText(p).c_str(),
                      benchText(benchSpread(peerPeaks), 0).c_str(), benchRatio(r, p),
                      benchText(benchSpread(stalls)).c_str(), over100, ticks, benchMachine().c_str());
        comparisons.push_back(line);
    }
    std::printf("\nThe render beside a plain QTextDocument laying out and drawing the same HTML, %d turns in\n"
                "alternating order (goal for 1000x50: ratio <= 1.10, peak < 600 MiB, no GUI stall over\n"
                "100 ms); peak memory is the process's resident peak during each, what it held before\n"
                "included; a render runs on a worker and is timed from the edit to its picture on show:\n", turns);
    for (const std::string &c : comparisons)
        std::printf("  %s\n", c.c_str());
    std::printf("machine: %s\n", benchMachine().c_str());
    return 0;
}
