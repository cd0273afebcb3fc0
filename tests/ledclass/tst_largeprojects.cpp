// A program of many picture regions: opening its project, exporting it, saving it and closing it
// each cost about the same per region at 2,000 and at 20,000 regions (the export counted the
// program's children before and after every region, and went with the square of their number),
// and 20,000 regions stay well under a gigabyte. Read to be exported only (the command line), its
// regions read one at a time and written out a few hundred at a time, a project holds less than
// 8 kB a region at any moment, and reads and exports as the whole reader does.

#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>

#include "../support/hugepictures.h"
#include "cfreenode.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledregion.h"
#include "cledprogram.h"
#include "cledregionfactory.h"
#include "cledscreen.h"
#include "leddownfolder.h"
#include "leddownload.h"
#include "picturereader.h"

namespace {

// CPU time of this thread in milliseconds: what the work itself took, whatever else the machine
// runs meanwhile.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// A project file of one 256 x 128 program holding n picture regions of 16 x 8 on a grid, each
// showing the one picture, written as text (what the window writes, without making the widgets).
QByteArray projectText(int n)
{
    QByteArray text;
    text.reserve(n * 700);
    text += "<Node Level=\"0\" Type=\"0\" ID=\"{2f1d9a3c-0000-4000-8000-000000000001}\">\n"
            "    <Attribute Name=\"Name\">Many</Attribute>\n"
            "    <Attribute Name=\"Width\">256</Attribute>\n"
            "    <Attribute Name=\"Height\">128</Attribute>\n"
            "    <Node Level=\"1\" Type=\"0\">\n"
            "        <Attribute Name=\"Name\">Program1</Attribute>\n"
            "        <Attribute Name=\"No\">1</Attribute>\n";
    for (int i = 0; i < n; ++i) {
        const int x = (i % 16) * 16, y = ((i / 16) % 16) * 8;
        text += "        <Node Level=\"2\" Type=\"3\">\n"
                "            <Attribute Name=\"Width\">16</Attribute>\n"
                "            <Attribute Name=\"Height\">8</Attribute>\n"
                "            <Attribute Name=\"X_Coor\">"
                + QByteArray::number(x) + "</Attribute>\n            <Attribute Name=\"Y_Coor\">" + QByteArray::number(y)
                + "</Attribute>\n"
                  "            <Attribute Name=\"Name\">Graphic"
                + QByteArray::number(i + 1)
                + "</Attribute>\n"
                  "            <List Name=\"GraphicList\" Index=\"0\">\n"
                  "                <Item SrcFile=\"media/photo.png\" PlayEffect=\"1\" PlayInterval=\"30\" "
                  "RemainInterval=\"50\" ClearEffect=\"1\" ClearInterval=\"30\"/>\n"
                  "            </List>\n"
                  "        </Node>\n";
    }
    text += "    </Node>\n</Node>\n";
    return text;
}

// One element this version does not read, of about 430 bytes as written (a later version's
// settings, say), numbered.
QByteArray unknownElement(int i, const QByteArray &indent)
{
    return indent + "<Extension Kind=\"later\" No=\"" + QByteArray::number(i) + "\" Note=\"" + QByteArray(300, 'n')
           + "\"><Value>" + QByteArray(60, 'v') + "</Value></Extension>\n";
}

// A project of one program of 20 picture regions with `unknown` such elements, a third each under
// the screen, the program and the regions.
QByteArray unknownProjectText(int unknown)
{
    QByteArray text;
    text.reserve(unknown * 450 + 20000);
    int made = 0;
    text += "<Node Level=\"0\" Type=\"0\" ID=\"{2f1d9a3c-0000-4000-8000-000000000002}\">\n"
            "    <Attribute Name=\"Width\">256</Attribute>\n"
            "    <Attribute Name=\"Height\">128</Attribute>\n";
    for (; made < unknown / 3; ++made)
        text += unknownElement(made, "    ");
    text += "    <Node Level=\"1\" Type=\"0\">\n"
            "        <Attribute Name=\"No\">1</Attribute>\n";
    for (; made < 2 * (unknown / 3); ++made)
        text += unknownElement(made, "        ");
    constexpr int Regions = 20;
    for (int r = 0; r < Regions; ++r) {
        text += "        <Node Level=\"2\" Type=\"3\">\n"
                "            <Attribute Name=\"Width\">16</Attribute>\n"
                "            <Attribute Name=\"Height\">8</Attribute>\n"
                "            <Attribute Name=\"X_Coor\">"
                + QByteArray::number(r * 12) + "</Attribute>\n"
                  "            <List Name=\"GraphicList\" Index=\"0\">\n"
                  "                <Item SrcFile=\"media/photo.png\"/>\n"
                  "            </List>\n";
        const int until = r == Regions - 1 ? unknown : made + (unknown - 2 * (unknown / 3)) / Regions;
        for (; made < until; ++made)
            text += unknownElement(made, "            ");
        text += "        </Node>\n";
    }
    text += "    </Node>\n</Node>\n";
    return text;
}

// This process's resident memory in kB.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Costs
{
    double open = 0, exportMs = 0, save = 0, close = 0;
};

} // namespace

class tst_LargeProjects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setRegionMaker(LED_Type_Graphic, graphicRegionMaker());
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QDir().mkpath("down");
        QDir().mkpath("media");
        QDir().mkpath("work");
        QImage picture(32, 16, QImage::Format_RGB32);
        picture.fill(QColor(10, 120, 200));
        QVERIFY(picture.save("media/photo.png", "PNG"));
    }
    void cleanupTestCase() { QDir::setCurrent(QDir::tempPath()); }

    void unknownElementsBounded();
    void linearInRegions();
    void exportReadBounded();
    void readApartAsWhole_data();
    void readApartAsWhole();

private:
    // Opens, exports, saves and closes a project of n regions; false on a failure.
    bool measure(int n, Costs &costs)
    {
        const QString file = QStringLiteral("work/many%1.led").arg(n);
        {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(projectText(n)) < 0)
                return false;
        }
        QWidget window;
        double t = threadCpuMs();
        auto *screen = new CLedScreen(&window, 256, 128);
        {
            CFreeNode doc(QStringLiteral("Node"));
            if (!doc.loadFile(file) || !screen->loadFromXml(&doc))
                return false;
        }
        // What the widgets made posted for themselves is handled as the window's event loop would.
        QCoreApplication::sendPostedEvents();
        costs.open = threadCpuMs() - t;
        if (screen->programs->size() != 1 || screen->programs->first()->regions->size() != n)
            return false;
        screen->setSendAll(true);

        t = threadCpuMs();
        const QString list = screen->formatForDownLoad();
        costs.exportMs = threadCpuMs() - t;
        if (list.isEmpty())
            return false;
        QString names;
        qint64 size = 0;
        if (!loadDownLoadList(gDownDir + list, names, &size) || size <= 0)
            return false;

        t = threadCpuMs();
        QString saved = QStringLiteral("work/saved%1.led").arg(n);
        const bool written = screen->saveProject(saved);
        costs.save = threadCpuMs() - t;
        if (!written)
            return false;

        t = threadCpuMs();
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        costs.close = threadCpuMs() - t;
        qInfo("%d regions: open %.0f ms, export %.0f ms, save %.0f ms, close %.0f ms of CPU", n, costs.open,
              costs.exportMs, costs.save, costs.close);
        return true;
    }

    QTemporaryDir m_dir;
};

// Each step at 20,000 regions within 30 times its cost at 2,000 (a cost linear in the regions is
// about 10 times; one that grows with their square is about 100 times), and the whole at 20,000
// regions within a gigabyte of memory.
void tst_LargeProjects::linearInRegions()
{
    Costs small, large;
    // The first run of the small size also fills the caches every later one finds.
    QVERIFY(measure(200, small));
    QVERIFY(measure(2000, small));
    QVERIFY(hugepictures::resetPeakMemory());
    const qint64 before = hugepictures::peakMemoryKb();
    QVERIFY(measure(20000, large));
    const qint64 grown = hugepictures::peakMemoryKb() - before;
    qInfo("peak grew by %lld MB for 20,000 regions", grown / 1024);
    QVERIFY2(grown < 1024 * 1024, qPrintable(QStringLiteral("%1 MB").arg(grown / 1024)));
    // A step that takes next to nothing at 2,000 regions is held to a floor of 20 ms there.
    const auto linear = [](const char *step, double at2000, double at20000) {
        const double bound = 30.0 * qMax(at2000, 20.0);
        QVERIFY2(at20000 <= bound, qPrintable(QStringLiteral("%1: %2 ms for 20,000 regions against %3 ms for 2,000")
                                                   .arg(QLatin1String(step))
                                                   .arg(at20000, 0, 'f', 0)
                                                   .arg(at2000, 0, 'f', 0)));
    };
    linear("open", small.open, large.open);
    linear("export", small.exportMs, large.exportMs);
    linear("save", small.save, large.save);
    linear("close", small.close, large.close);
}

// Elements the program does not read are kept to be written back, each once as an element of its
// own (about 16 times its bytes in the file): a project whose file holds B bytes of them holds at
// most 20 B more once open, and at most 24 B more at any moment of the opening. Every one of them
// is written back by the save.
void tst_LargeProjects::unknownElementsBounded()
{
    constexpr int Unknown = 24000;
    const QByteArray plain = unknownProjectText(0);
    const QByteArray rich = unknownProjectText(Unknown);
    const qint64 unknownBytes = rich.size() - plain.size();
    QVERIFY(rich.size() > 10 * 1000 * 1000);
    {
        QFile f(QStringLiteral("work/unknown.led"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(rich) == rich.size());
    }
    QWidget window;
    // Malloc's arenas and Qt's first use of the DOM settle in a first opening.
    {
        {
            QFile f(QStringLiteral("work/plain.led"));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(plain) == plain.size());
        }
        CFreeNode doc(QStringLiteral("Node"));
        QVERIFY(doc.loadFile(QStringLiteral("work/plain.led")));
        std::unique_ptr<CLedScreen> screen(new CLedScreen(&window, 256, 128));
        QVERIFY(screen->loadFromXml(&doc));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Memory freed before is given back, so that what the opening takes shows.
    ::malloc_trim(0);
    const qint64 residentBefore = residentKb();
    QVERIFY(hugepictures::resetPeakMemory());
    const qint64 peakBefore = hugepictures::peakMemoryKb();
    std::unique_ptr<CLedScreen> screen(new CLedScreen(&window, 256, 128));
    {
        CFreeNode doc(QStringLiteral("Node"));
        QVERIFY(doc.loadFile(QStringLiteral("work/unknown.led")));
        QVERIFY(screen->loadFromXml(&doc));
    }
    ::malloc_trim(0);
    const qint64 held = (residentKb() - residentBefore) * 1024;
    const qint64 peak = (hugepictures::peakMemoryKb() - peakBefore) * 1024;
    qInfo("%lld bytes of unknown elements: %lld MB held once open (%.1f times), %lld MB at the peak (%.1f times)",
          unknownBytes, held >> 20, double(held) / double(unknownBytes), peak >> 20, double(peak) / double(unknownBytes));
    QVERIFY2(held <= 20 * unknownBytes, qPrintable(QStringLiteral("%1 MB held").arg(held >> 20)));
    QVERIFY2(peak <= 24 * unknownBytes, qPrintable(QStringLiteral("%1 MB at the peak").arg(peak >> 20)));
    QCOMPARE(screen->programs->size(), 1);
    QCOMPARE(screen->programs->first()->regions->size(), 20);

    QString saved = QStringLiteral("work/unknown-saved.led");
    QVERIFY(screen->saveProject(saved));
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    QCOMPARE(written.count("<Extension "), Unknown);
    QVERIFY(written.contains("No=\"0\"") && written.contains("No=\"" + QByteArray::number(Unknown - 1) + "\""));
}

// A project read to be exported only and exported, in a process of its own as the command line
// runs it: each region more takes at most 8 kB more at the peak (whole, the document held some
// 10 kB a region twice while it was read, each region a copy of its node for a writer, and the
// export's document every region's nodes at once: some 30 kB a region in all). Told by two sizes,
// so that what any process takes once does not count; the project is never saved.
void tst_LargeProjects::exportReadBounded()
{
    const auto peakGrowth = [](int regions, QString *list) -> qint64 {
        const QString file = QStringLiteral("work/exported%1.led").arg(regions);
        {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(projectText(regions)) <= 0)
                return -1;
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--export-only"), file});
        if (!child.waitForFinished(300000) || child.exitCode() != 0)
            return -1;
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
        if (words.size() != 2)
            return -1;
        *list = QString::fromLatin1(words.at(1));
        return words.at(0).toLongLong();
    };
    constexpr int Fewer = 10000;
    constexpr int More = 30000;
    QString fewerList, moreList;
    const qint64 fewer = peakGrowth(Fewer, &fewerList);
    const qint64 more = peakGrowth(More, &moreList);
    QVERIFY(fewer > 0 && more > 0);
    QVERIFY(!fewerList.isEmpty() && !moreList.isEmpty());
    const double perRegion = double(more - fewer) / (More - Fewer);
    qInfo("read to be exported and exported: the peak grew by %lld kB for %d regions and %lld kB for %d, %.1f kB a "
          "region more",
          fewer, Fewer, more, More, perRegion);
    QVERIFY2(perRegion < 8.0, qPrintable(QString::number(perRegion)));
}

void tst_LargeProjects::readApartAsWhole_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("opens");
    const QByteArray program = projectText(5);
    QTest::newRow("as the program writes it") << program << true;
    QTest::newRow("with a declaration") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + program << true;
    QTest::newRow("with a byte-order mark") << "\xEF\xBB\xBF" + program << true;
    QTest::newRow("of two programs") << QByteArray(program).replace("    </Node>\n</Node>\n",
                                                                  "    </Node>\n" + projectText(3).mid(program.indexOf("    <Node Level=\"1\"")))
                                    << true;
    QTest::newRow("on one line") << QByteArray(program).replace('\n', "").replace("    ", "") << true;
    QTest::newRow("empty, self-closed and commented regions")
        << QByteArray(program).replace("        </Node>\n    </Node>",
                                       "        </Node>\n        <Node Level=\"2\" Type=\"3\"/>\n"
                                       "        <Node Level=\"2\" Type=\"3\"></Node>\n"
                                       "        <Node Level=\"2\" Type=\"3\"><!-- a note --><Attribute Name=\"Width\">9</Attribute>"
                                       "<![CDATA[ aside ]]></Node>\n    </Node>")
        << true;
    QTest::newRow("names with markup and other scripts")
        << QByteArray(program).replace(">Graphic2<", ">a &lt;b&gt; &amp; &#x4e2d;文\"'<").replace(">Graphic4<", "><![CDATA[<x>]]><")
        << true;
    QTest::newRow("a region of a kind without a class") << QByteArray(program).replace("Type=\"3\">\n            <Attribute Name=\"Width\">16</Attribute>\n            <Attribute Name=\"Height\">8</Attribute>\n            <Attribute Name=\"X_Coor\">32",
                                                                                     "Type=\"42\">\n            <Later Kind=\"x\"><Deep/></Later>\n            <Attribute Name=\"Width\">16</Attribute>\n            <Attribute Name=\"Height\">8</Attribute>\n            <Attribute Name=\"X_Coor\">32")
                                                        << true;
    QTest::newRow("a document type") << "<!DOCTYPE x [<!ENTITY a \"b\">]>\n" + program << false;
    QTest::newRow("not well-formed") << QByteArray(program).replace("</List>", "</Lists>") << false;
    QByteArray deep = program;
    deep.replace("<Item ", QByteArray(300 * 3, 'x').replace("xxx", "<a>") + "<Item ");
    deep.replace("</List>", QByteArray(300 * 4, 'x').replace("xxxx", "</a>") + "</List>");
    QTest::newRow("nested too deep") << deep << false;
}

// Read to be exported, a project's regions read one at a time are the regions the whole reader
// reads, and export the same files; a file either refuses, both refuse.
void tst_LargeProjects::readApartAsWhole()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, opens);
    const QString file = QStringLiteral("work/apart.led");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    }
    QWidget window;
    std::unique_ptr<CLedScreen> whole(readProjectFile(file, &window, 256, 128));
    std::unique_ptr<CLedScreen> apart(readProjectFile(file, &window, 256, 128, true));
    QCOMPARE(bool(whole), opens);
    QCOMPARE(bool(apart), opens);
    if (!opens)
        return;
    QCOMPARE(apart->programs->size(), whole->programs->size());
    const auto regionsOf = [](CLedScreen *screen) {
        QStringList seen;
        for (CLedProgram *p : *screen->programs) {
            for (CLedRegion *r : *p->regions) {
                const QRect rect = r->rectFromWidget();
                QStringList pictures;
                if (auto *g = dynamic_cast<CLedGraphic *>(r)) {
                    for (const CLedGraphicInfo *info : *g->graphicWidget()->graphicList)
                        pictures << info->SrcFile << QString::number(info->RemainInterval);
                }
                seen << QStringLiteral("%1 %2 %3,%4 %5x%6 %7")
                            .arg(r->type)
                            .arg(r->name)
                            .arg(rect.x())
                            .arg(rect.y())
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(pictures.join(QLatin1Char(',')));
            }
        }
        return seen;
    };
    QCOMPARE(regionsOf(apart.get()), regionsOf(whole.get()));
    whole->setSendAll(true);
    apart->setSendAll(true);
    const QString wholeList = whole->formatForDownLoad();
    QVERIFY(!wholeList.isEmpty());
    QCOMPARE(apart->formatForDownLoad(), wholeList);
}

// With "--export-only PROJECT": reads the project to be exported only and exports it, as the
// command line does, and prints how much the peak of this process's memory grew meanwhile (kB)
// and the file list's name.
int exportOnly(int argc, char **argv)
{
    QApplication app(argc, argv);
    setRegionMaker(LED_Type_Graphic, graphicRegionMaker());
    QWidget window;
    if (!hugepictures::resetPeakMemory())
        return 2;
    const qint64 before = hugepictures::peakMemoryKb();
    std::unique_ptr<CLedScreen> screen(readProjectFile(QString::fromLocal8Bit(argv[2]), &window, 256, 128, true));
    if (!screen || !screen->readForExport)
        return 3;
    screen->setSendAll(true);
    const QString list = screen->formatForDownLoad();
    const qint64 grown = hugepictures::peakMemoryKb() - before;
    // Nothing of what this version does not read was kept: it is never saved.
    QString saved = QStringLiteral("work/never.led");
    if (list.isEmpty() || screen->saveProject(saved) || QFile::exists(saved))
        return 4;
    std::printf("%lld %s\n", grown, qPrintable(list));
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--export-only") == 0)
        return exportOnly(argc, argv);
    QApplication app(argc, argv);
    tst_LargeProjects test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_largeprojects.moc"
