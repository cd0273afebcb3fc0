// bench_table
//
// Writes workbooks of 10 x 10, 100 x 20 and 1000 x 50 cells of text, and 1000 x 50 numbers in a
// "#,##0.00" format, with Debian's python3-openpyxl, then
// for each prints the time to open the workbook and read the sheet (the reader alone), to fill the
// table from it (the import without the dialog), and to render the table region in page mode,
// with the number of pages. Needs /usr/bin/python3 with openpyxl.

#include "cledtable.h"
#include "cledtabledata.h"
#include "cxlsxworkbook.h"
#include "ledrichtext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pinTextFontSubstitutions();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("down"));
    std::printf("%-10s %10s %10s %10s %8s\n", "sheet", "read ms", "import ms", "render ms", "pages");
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

        table->m_TextFile = path;
        timer.restart();
        table->reformat(false);
        const double renderMs = timer.nsecsElapsed() / 1e6;
        std::printf("%4dx%-4d%s %10.1f %10.1f %10.1f %8d\n", rows, columns, numbers ? "n" : " ", readMs, importMs, renderMs,
                    table->pageCount());
    }
    return 0;
}
