// Selecting a region in the program tree fills the region page and shows the size of the region's
// download files. A region of N text pages is made in a fresh working folder (each page a picture
// of its text, rendered and stored in down/ under the MD5 of its PNG bytes, as the text kind's
// export does); the program item and then the region item are made current, twice. Printed per N:
// the time of the first selection, of the second, and of one direct measurement of the files
// (downFilesSize(false), which renders and hashes every page) for comparison.
//
// Usage: bench_select [repeats of the second selection, default 20]
#include "appglobals.h"
#include "cfreenode.h"
#include "cledbaseitem.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "leddownfolder.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "settinginfo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidgetItem>

#include <memory>

namespace {

// A text region of N pages: its files are one picture per page.
class PagesRegion : public CLedRegion
{
public:
    PagesRegion(CLedProgram *program, int pages)
        : CLedRegion(program, 0, 0, 127, 31)
        , m_pages(pages)
    {
        type = LED_Type_Text;
        name = QStringLiteral("Text%1").arg(pages);
        itemWidget = new CLedBaseItem(program, rect);
    }
    void saveToXml(CFreeNode *programNode) override
    {
        CFreeNode *node = saveBaseNode(programNode);
        node->setAttribute(QStringLiteral("Pages"), QString::number(m_pages));
        delete node;
    }
    void loadFromXml(CFreeNode *node) override { loadBaseNode(node); }
    bool exportForDownLoad(CFreeNode *programNode) override
    {
        delete saveBaseNode(programNode);
        render();
        return true;
    }
    void appendDownFiles(QStringList &files) override { files << m_files; }
    qint64 downFilesSize(bool ready) override
    {
        if (!ready)
            render();
        qint64 total = 0;
        for (const QString &f : qAsConst(m_files))
            addDownFileSize(f, total);
        return total;
    }

private:
    void render()
    {
        m_files.clear();
        const QFont font(QStringLiteral("DejaVu Sans"), 16);
        for (int i = 0; i < m_pages; ++i) {
            QPixmap page(width(), height());
            page.fill(Qt::black);
            std::unique_ptr<QPixmap> text(
                textToPixmap(QStringLiteral("Page %1 of the notice board, line of text").arg(i + 1), font, Qt::yellow));
            m_files << savePixmapToDown(text ? text.get() : &page, gDownDir);
        }
    }
    int m_pages;
    QStringList m_files;
};

double msSince(QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? qMax(1, QString::fromLatin1(argv[1]).toInt()) : 20;
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    initGlobals();
    initSetting(QStringLiteral("absent.ini"));
    QTextStream out(stdout);
    out << "pages  first select ms  second select ms  direct measurement ms\n";
    for (int pages : {1, 10, 100}) {
        auto *w = new MainWindow(nullptr);
        w->p_startTimer->stop();
        w->openProject(QString());
        w->addProgram();
        auto *region = new PagesRegion(curProgram(), pages);
        w->AddNewItem(LED_Type_Text, region);
        QTreeWidget *tree = w->ui->twProgram;
        QTreeWidgetItem *programItem = tree->topLevelItem(0)->child(0);
        QTreeWidgetItem *regionItem = programItem->child(0);
        // AddNewItem made the region current already; start from the program item, as the
        // operator would, and clean down/ so the first selection renders every page.
        tree->setCurrentItem(programItem);
        QDir(QStringLiteral("down")).removeRecursively();
        QDir().mkpath(QStringLiteral("down"));
        gScreenList->first()->programs->first()->setCurRegion(-1);

        QElapsedTimer t;
        t.start();
        tree->setCurrentItem(regionItem);
        const double first = msSince(t);
        double second = 0;
        for (int i = 0; i < repeats; ++i) {
            tree->setCurrentItem(programItem);
            t.restart();
            tree->setCurrentItem(regionItem);
            second += msSince(t);
        }
        t.restart();
        region->downFilesSize(false);
        const double direct = msSince(t);
        out << QStringLiteral("%1  %2  %3  %4\n")
                   .arg(pages, 5)
                   .arg(first, 15, 'f', 2)
                   .arg(second / repeats, 16, 'f', 3)
                   .arg(direct, 21, 'f', 2);
        out.flush();
        delete w;
    }
    return 0;
}
