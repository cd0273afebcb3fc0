// The text region and its preview: defaults and project keys, speed to tick, the continuous strip
// and page placement, page changes, and the export picture with its device node. Fonts are pinned
// so that pages and their MD5 names are the same on every run.

#include <QtTest>
#include <QtWidgets>

#include "../support/regionscratch.h"
#include "../support/stallwatch.h"

#include "cfreenode.h"
#include "cledanimatecatalogue.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtext.h"
#include "downloadlist.h"
#include "filehelpers.h"
#include "cledtextwidget.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "ledsizecache.h"
#include "pngbands.h"
#include "textprep.h"

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>

namespace {

using Keys = QMap<QString, QString>;

Keys keysOf(CFreeNode *node)
{
    Keys keys;
    std::unique_ptr<QList<CFreeNode *>> list(node->children(QStringLiteral("Attribute")));
    for (CFreeNode *a : *list) {
        keys.insert(a->attribute(QStringLiteral("Name")), a->text());
        delete a;
    }
    return keys;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList keyOrder(CFreeNode *node)
{
    QStringList order;
    std::unique_ptr<QList<CFreeNode *>> list(node->children(QStringLiteral("Attribute")));
    for (CFreeNode *a : *list) {
        order << a->attribute(QStringLiteral("Name"));
        delete a;
    }
    return order;
}

// Paragraphs of one line each, 20 pixels high type: more than one does not fit a 32-pixel page.
QByteArray paragraphsHtml(int count)
{
    QString body;
    for (int i = 0; i < count; ++i)
        body += QStringLiteral("<p style=\"font-family:'Tahoma'; font-size:20px; color:#ffff00\">P%1</p>").arg(i + 1);
    return (QStringLiteral("<html><head><meta charset=\"utf-8\" /></head><body>") + body
            + QStringLiteral("</body></html>"))
        .toUtf8();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A content picture of one opaque colour, for geometry checks without text layout.
QPixmap *solid(int w, int h)
{
    auto *p = new QPixmap(w, h);
    p->fill(Qt::green);
    return p;
}

// Layouts of a text region's content picture, counted from the note each one writes.
int gRenders = 0;
QtMessageHandler gNextHandler = nullptr;

void countRenders(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && message.startsWith(QLatin1String("formatGraphic:")))
        ++gRenders;
    if (gNextHandler)
        gNextHandler(type, context, message);
}

struct RenderCount
{
    RenderCount() { gRenders = 0; gNextHandler = qInstallMessageHandler(countRenders); }
    ~RenderCount() { qInstallMessageHandler(gNextHandler); }
    int renders() const { return gRenders; }
};

bool opaqueAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 255;
}

// A text region shown on pages, exported, then made a strip: what each step gives, the region's
// own file name left out.
QStringList pagesThenStrip(CLedText &region)
{
    CLedTextWidget *w = region.textWidget();
    QStringList seen;
    w->setContinue(false);
    w->formatGraphic();
    seen << QString::number(region.isEmpty());
    CFreeNode program(QStringLiteral("Node"));
    seen << QString::number(region.exportForDownLoad(&program)) << w->m_DownFile;
    w->setContinue(true);
    seen << QString::number(region.isEmpty()) << QString::number(region.downFilesSize(false)) << w->m_DownFile;
    seen << QString::fromUtf8(program.fileBytes()).remove(w->m_TextFile);
    return seen;
}

} // namespace

class tst_CLedText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { pinTextFontSubstitutions(); }
    void init();
    void cleanup();
    void newRegionDefaults();
    void projectKeysRoundTrip();
    void textFileStaysInWork_data();
    void textFileStaysInWork();
    void speedToTick_data();
    void speedToTick();
    void stripGeometry_data();
    void stripGeometry();
    void pagePlacement_data();
    void pagePlacement();
    void pagingAndExport();
    void twoPagesSwapUnderKeptExit();
    void continuousStripLoops();
    void onlyShownRegionsTick_data();
    void onlyShownRegionsTick();
    void unwritableDownFailsExport();
    void textFileThatIsNoFile_data();
    void textFileThatIsNoFile();
    void textGivenBackInPlaceOfALink();
    void timesAndSpeedOfTheFile_data();
    void timesAndSpeedOfTheFile();
    void emptyTextIsNoContent_data();
    void emptyTextIsNoContent();
    void noRegionSentWithoutPicture_data();
    void noRegionSentWithoutPicture();
    void pictureInTheTextThatIsNoFile_data();
    void pictureInTheTextThatIsNoFile();
    void screenExportCarriesTheText();
    void renderOverTheShownPicture_data();
    void renderOverTheShownPicture();
    void oneRenderPerExport_data();
    void oneRenderPerExport();
    void pictureInTheTextChangesBetweenExports_data();
    void pictureInTheTextChangesBetweenExports();
    void sizeAndRenderFollowThePictureInTheText_data();
    void sizeAndRenderFollowThePictureInTheText();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_parent;
};

void tst_CLedText::init()
{
    enterRegionScratch(m_dir, m_parent, QSize(256, 128));
}

void tst_CLedText::cleanup()
{
    m_parent.reset();
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

void tst_CLedText::newRegionDefaults()
{
    CLedText region(m_parent.get(), 0, 0, 63, 31);
    CLedTextWidget *w = region.textWidget();
    QCOMPARE(region.name, QStringLiteral("Text"));
    QCOMPARE(region.type, int(LED_Type_Text));
    QVERIFY(w->isContinue());
    QCOMPARE(w->continueEffect(), 1);
    QCOMPARE(w->continueSpeed(), 5);
    QCOMPARE(w->p_timer->interval(), 20);
    // It ticks while shown only.
    QVERIFY(!w->p_timer->isActive());
    m_parent->show();
    QVERIFY(w->p_timer->isActive());
    m_parent->hide();
    QVERIFY(!w->p_timer->isActive());
    QCOMPARE(w->continueInterval(), 0);
    QCOMPARE(w->m_HAlign, Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(w->m_VAlign, Qt::Alignment(Qt::AlignVCenter));
    QCOMPARE(w->m_VAlignContinue, Qt::Alignment(Qt::AlignBottom));
    QCOMPARE(w->curRectIndex(), -1);
    QVERIFY(QRegularExpression(QStringLiteral("^work/\\{[0-9a-f-]{36}\\}\\.html$")).match(w->m_TextFile).hasMatch());
    QVERIFY(region.isEmpty());
    CLedText other(m_parent.get(), 0, 0, 63, 31);
    QVERIFY(other.textWidget()->m_TextFile != w->m_TextFile);

    CFreeNode program(QStringLiteral("Node"));
    region.saveToXml(&program);
    std::unique_ptr<CFreeNode> node(program.findPath(QStringLiteral("Node")));
    QVERIFY(node);
    const Keys keys = keysOf(node.get());
    QCOMPARE(keys.value("isContinue"), QStringLiteral("1"));
    QCOMPARE(keys.value("AnimateEffect_Continue"), QStringLiteral("1"));
    QCOMPARE(keys.value("Speed_Continue"), QStringLiteral("5"));
    QCOMPARE(keys.value("Interval_Continue"), QStringLiteral("0"));
    QCOMPARE(keys.value("HAlign"), QStringLiteral("1"));
    QCOMPARE(keys.value("VAlign"), QStringLiteral("1"));
    QCOMPARE(keys.value("VAlign_Continue"), QStringLiteral("2"));
    QCOMPARE(keys.value("TextEdit"), w->m_TextFile);
    const QStringList order = keyOrder(node.get());
    const QStringList own{"isContinue", "AnimateEffect_Continue", "Speed_Continue", "Interval_Continue",
                          "HAlign", "VAlign", "VAlign_Continue", "TextEdit",
                          "EffectPlay", "EffectClear", "IntervalPlay", "IntervalRemain", "IntervalClear"};
    QCOMPARE(order.mid(order.indexOf(QStringLiteral("isContinue"))), own);
}

void tst_CLedText::projectKeysRoundTrip()
{
    // A node as an older project writes it: alignment index 7, durations in project units.
    CFreeNode program(QStringLiteral("Node"));
    {
        CLedText source(m_parent.get(), 10, 20, 73, 51);
        source.saveToXml(&program);
    }
    std::unique_ptr<CFreeNode> node(program.findPath(QStringLiteral("Node")));
    std::unique_ptr<QList<CFreeNode *>> list(node->children(QStringLiteral("Attribute")));
    const Keys edits{{"isContinue", "0"}, {"AnimateEffect_Continue", "2"}, {"Speed_Continue", "x"},
                     {"HAlign", "7"}, {"VAlign", "0"}, {"VAlign_Continue", "2"}, {"EffectPlay", "5"},
                     {"EffectClear", "-1"}, {"IntervalPlay", "40"}, {"IntervalRemain", "81"},
                     {"IntervalClear", "4"}, {"TextEdit", "work/{aaaaaaaa-0000-0000-0000-000000000000}.html"}};
    for (CFreeNode *a : *list) {
        const QString key = a->attribute(QStringLiteral("Name"));
        if (edits.contains(key))
            a->setText(edits.value(key));
        delete a;
    }

    CLedText region(m_parent.get(), 0, 0, 10, 10);
    region.loadFromXml(node.get());
    CLedTextWidget *w = region.textWidget();
    QCOMPARE(region.rect, QRect(10, 20, 64, 32));
    QVERIFY(!w->isContinue());
    QCOMPARE(w->p_timer->interval(), 25);
    QCOMPARE(w->continueEffect(), 2);
    QCOMPARE(w->continueSpeed(), 0); // not a number reads 0
    QCOMPARE(w->hAlignIndex(), 1);
    QCOMPARE(w->vAlignIndex(), 0);
    QCOMPARE(w->effectIn(), 5);
    QCOMPARE(w->effectOut(), -1);
    QCOMPARE(w->m_TimeIn, 10);
    QCOMPARE(w->m_TimeStay, 20);
    QCOMPARE(w->m_TimeOut, 1);
    QCOMPARE(w->m_TextFile, QStringLiteral("work/{aaaaaaaa-0000-0000-0000-000000000000}.html"));

    // The controller gets milliseconds: 10 ticks of 25 ms.
    QVERIFY(writeBytes(w->m_TextFile, paragraphsHtml(1)));
    CFreeNode down(QStringLiteral("Node"));
    QVERIFY(region.exportForDownLoad(&down));
    std::unique_ptr<CFreeNode> device(down.findPath(QStringLiteral("Node/Node")));
    QVERIFY(device);
    QCOMPARE(device->attribute(QStringLiteral("Level")), QStringLiteral("3"));
    QCOMPARE(device->attribute(QStringLiteral("Type")), QStringLiteral("1"));
    const Keys keys = keysOf(device.get());
    QCOMPARE(keyOrder(device.get()),
             (QStringList{"Path", "isContinue", "AnimateEffect_Continue", "Speed_Continue", "EffectPlay",
                          "EffectClear", "IntervalPlay", "IntervalRemain", "IntervalClear"}));
    QCOMPARE(keys.value("IntervalPlay"), QStringLiteral("250"));
    QCOMPARE(keys.value("IntervalRemain"), QStringLiteral("500"));
    QCOMPARE(keys.value("IntervalClear"), QStringLiteral("25"));
    QCOMPARE(keys.value("isContinue"), QStringLiteral("0"));
    QCOMPARE(keys.value("Path"), w->m_DownFile);
}

void tst_CLedText::textFileStaysInWork_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("kept");

    QTest::newRow("a file of work/") << "work/{1}.html" << "work/{1}.html";
    QTest::newRow("a Windows path") << "work\\{2}.html" << "work/{2}.html";
    // Out of the working folder only the name counts, and only the name of a rich-text file.
    QTest::newRow("a path out of the working folder") << "../../etc/passwd" << QString();
    QTest::newRow("an absolute path") << "/tmp/x/notes.html" << "work/notes.html";
    QTest::newRow("an older suffix") << "work/{3}.HTM" << "work/{3}.HTM";
    QTest::newRow("no file name") << "work/.." << QString();
    // The editor writes the file on every change: another project's file must not be it.
    QTest::newRow("another project's file") << "work/{0b0e5d7e-1111-2222-3333-444455556666}.led" << QString();
    QTest::newRow("a project file in capitals") << "WORK\\{4}.LED" << QString();
    QTest::newRow("the settings file") << "../Karvello.ini" << QString();
}

void tst_CLedText::textFileStaysInWork()
{
    QFETCH(QString, stored);
    QFETCH(QString, kept);
    CFreeNode node(QStringLiteral("Node"));
    CFreeNode *a = node.addChild(QStringLiteral("Attribute"));
    a->setAttribute(QStringLiteral("Name"), QStringLiteral("TextEdit"));
    a->setText(stored);
    delete a;
    CLedTextWidget w(m_parent.get(), QRect(0, 0, 32, 16));
    w.loadFromXml(&node);
    if (kept.isEmpty())
        QVERIFY(QRegularExpression(QStringLiteral("^work/\\{[0-9a-f-]{36}\\}\\.html$")).match(w.m_TextFile).hasMatch());
    else
        QCOMPARE(w.m_TextFile, kept);
}

void tst_CLedText::speedToTick_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("ms");
    const int table[] = {100, 50, 33, 25, 20, 17, 14, 13, 11, 10};
    for (int s = 1; s <= 10; ++s)
        QTest::addRow("speed %d", s) << s << table[s - 1];
    QTest::newRow("speed 0 from a project moves as speed 1") << 0 << 100;
    QTest::newRow("speed 50 from a project moves as speed 10") << 50 << 10;
}

void tst_CLedText::speedToTick()
{
    QFETCH(int, speed);
    QFETCH(int, ms);
    CLedTextWidget w(m_parent.get(), QRect(0, 0, 32, 16));
    w.setContinueSpeed(speed);
    QCOMPARE(w.continueSpeed(), speed);
    QCOMPARE(w.p_timer->interval(), ms);
    // In page mode the page tick stays; switching back applies the speed.
    w.setContinue(false);
    QCOMPARE(w.p_timer->interval(), 25);
    w.setContinue(true);
    QCOMPARE(w.p_timer->interval(), ms);
}

void tst_CLedText::stripGeometry_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QSize>("region");
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("copies");

    QTest::newRow("up, short text repeated to fill the region")
        << 1 << QSize(64, 30) << 10 << QSize(64, 100) << 120 << QList<int>{0, 40, 80};
    QTest::newRow("up, text taller than the region") << 1 << QSize(64, 150) << 0 << QSize(64, 100) << 150
                                                     << QList<int>{0};
    QTest::newRow("left") << 0 << QSize(20, 10) << 5 << QSize(64, 10) << 75 << QList<int>{0, 25, 50};
    QTest::newRow("right starts after the interval") << 2 << QSize(20, 10) << 5 << QSize(64, 10) << 75
                                                     << QList<int>{5, 30, 55};
    QTest::newRow("left, text wider than the region") << 0 << QSize(90, 10) << 6 << QSize(64, 10) << 96
                                                      << QList<int>{0};
}

void tst_CLedText::stripGeometry()
{
    QFETCH(int, direction);
    QFETCH(QSize, content);
    QFETCH(int, interval);
    QFETCH(QSize, region);
    QFETCH(int, length);
    QFETCH(QList<int>, copies);

    CLedTextWidget w(m_parent.get(), QRect(QPoint(0, 0), region));
    w.m_ContinueEffect = direction;
    w.m_ContinueInterval = interval;
    w.p_contentPixmap = solid(content.width(), content.height());
    w.getCurPixmap();
    QVERIFY(w.p_curPixmap);
    QCOMPARE(w.m_CycleLength, length);
    const bool up = direction == 1;
    QCOMPARE(w.p_curPixmap->size(), up ? QSize(region.width(), length) : QSize(length, region.height()));

    // Opaque exactly where a copy lies, along the direction of movement.
    const QImage strip = w.p_curPixmap->toImage();
    const int along = up ? content.height() : content.width();
    for (int pos = 0; pos < length; ++pos) {
        bool inCopy = false;
        for (int c : copies)
            inCopy = inCopy || (pos >= c && pos < c + along);
        const int x = up ? region.width() / 2 : pos;
        const int y = up ? pos : region.height() / 2;
        QVERIFY2(opaqueAt(strip, x, y) == inCopy, qPrintable(QStringLiteral("at %1").arg(pos)));
    }
}

void tst_CLedText::pagePlacement_data()
{
    QTest::addColumn<int>("hIndex");
    QTest::addColumn<int>("vIndex");
    QTest::addColumn<QPoint>("topLeft");

    // A 40 x 20 page in a 64 x 32 region.
    QTest::newRow("centre, centre") << 1 << 1 << QPoint(12, 6);
    QTest::newRow("left, top") << 0 << 0 << QPoint(0, 0);
    QTest::newRow("right, bottom") << 2 << 2 << QPoint(24, 12);
}

void tst_CLedText::pagePlacement()
{
    QFETCH(int, hIndex);
    QFETCH(int, vIndex);
    QFETCH(QPoint, topLeft);

    CLedTextWidget w(m_parent.get(), QRect(0, 0, 64, 32));
    w.setContinue(false);
    w.setHAlignIndex(hIndex);
    w.setVAlignIndex(vIndex);
    w.p_contentPixmap = solid(40, 50);
    *w.p_rectList << QRect(0, 0, 40, 20) << QRect(0, 20, 40, 20);
    w.m_CurRectIndex = 0;
    w.getCurPixmap();
    QVERIFY(w.p_curPixmap);
    QCOMPARE(w.p_curPixmap->size(), QSize(64, 32));
    const QImage page = w.p_curPixmap->toImage();
    QRect inked;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (opaqueAt(page, x, y))
                inked |= QRect(x, y, 1, 1);
    QCOMPARE(inked, QRect(topLeft, QSize(40, 20)));

    // An index equal to the page count, or the current one, changes nothing.
    QPixmap *before = w.p_curPixmap;
    w.setCurRectIndex(2);
    QCOMPARE(w.curRectIndex(), 0);
    QCOMPARE(w.p_curPixmap, before);
    w.setCurRectIndex(1);
    QCOMPARE(w.curRectIndex(), 1);
}

void tst_CLedText::pagingAndExport()
{
    CLedText region(m_parent.get(), 0, 0, 63, 31);
    CLedTextWidget *w = region.textWidget();
    QVERIFY(writeBytes(w->m_TextFile, paragraphsHtml(3)));
    w->setContinue(false);
    QCOMPARE(w->pageCount(), 3);
    QCOMPARE(w->curRectIndex(), 0);
    QVERIFY(!region.isEmpty());

    CFreeNode program(QStringLiteral("Node"));
    QVERIFY(region.exportForDownLoad(&program));
    const QString name = w->m_DownFile;
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.png$")).match(name).hasMatch());
    QCOMPARE(fileMd5Hex(gDownDir + name) + QStringLiteral(".png"), name);
    QImage picture(gDownDir + name);
    QCOMPARE(picture.size(), QSize(64, 96));
    // Each page has text in its own cell.
    for (int n = 0; n < 3; ++n) {
        bool inked = false;
        for (int y = n * 32; y < (n + 1) * 32 && !inked; ++y)
            for (int x = 0; x < 64 && !inked; ++x)
                inked = qAlpha(picture.pixel(x, y)) > 0;
        QVERIFY2(inked, qPrintable(QStringLiteral("page %1").arg(n)));
    }
    QCOMPARE(w->curRectIndex(), 2);
    QStringList files;
    region.appendDownFiles(files);
    QCOMPARE(files, QStringList{name});
    QCOMPARE(region.downFilesSize(true), QFileInfo(gDownDir + name).size());
    QCOMPARE(QDir(gDownDir).entryList(QDir::Files), QStringList{name});

    // The same text exports to the same name; nothing else lands in down/ or beside it.
    QCOMPARE(region.downFilesSize(false), QFileInfo(gDownDir + name).size());
    QCOMPARE(w->m_DownFile, name);
    QCOMPARE(QDir(gDownDir).entryList(QDir::Files), QStringList{name});
    QCOMPARE(QDir(QStringLiteral(".")).entryList(QDir::Files), QStringList());

    // Continuous upward movement exports the strip instead.
    w->setContinue(true);
    QVERIFY(region.exportForDownLoad(&program));
    QImage strip(gDownDir + w->m_DownFile);
    QCOMPARE(strip.width(), 64);
    QCOMPARE(strip.height(), w->m_CycleLength);
}

void tst_CLedText::twoPagesSwapUnderKeptExit()
{
    CLedTextWidget w(m_parent.get(), QRect(0, 0, 64, 32));
    QVERIFY(writeBytes(w.m_TextFile, paragraphsHtml(2)));
    w.setContinue(false);
    w.setEffectOut(LED_Effect_KeepContent);
    QCOMPARE(w.pageCount(), 2);
    const QImage first = w.p_curPixmap->toImage();
    w.refreshContent(); // keeps page 1 under page 2
    QVERIFY(w.p_prevPixmap);
    QCOMPARE(w.curRectIndex(), 1);
    QCOMPARE(w.p_prevPixmap->toImage(), first);
    const QImage second = w.p_curPixmap->toImage();
    QVERIFY(second != first);
    QPixmap *a = w.p_curPixmap;
    QPixmap *b = w.p_prevPixmap;
    w.refreshContent(); // back to page 1: the two pictures swap places
    QCOMPARE(w.curRectIndex(), 0);
    QCOMPARE(w.p_curPixmap, b);
    QCOMPARE(w.p_prevPixmap, a);
    QCOMPARE(w.p_curPixmap->toImage(), first);
}

void tst_CLedText::continuousStripLoops()
{
    CLedTextWidget w(m_parent.get(), QRect(0, 0, 64, 32));
    QVERIFY(writeBytes(w.m_TextFile, paragraphsHtml(1)));
    w.setContinueEffect(0);
    QVERIFY(w.p_curPixmap);
    QVERIFY(!w.p_prevPixmap);
    const int cycle = w.m_CycleLength;
    QVERIFY(cycle >= 64);
    w.p_timer->stop();
    for (int i = 0; i < cycle - 1; ++i)
        w.run();
    QCOMPARE(w.m_Tick, cycle - 1);
    QVERIFY(!w.p_prevPixmap);
    w.run();
    QCOMPARE(w.m_Tick, 0);
    QVERIFY(w.p_prevPixmap);
    QCOMPARE(w.p_prevPixmap->toImage(), w.p_curPixmap->toImage());
    // The moving strip is painted: after 40 ticks the yellow text has moved in from the right.
    for (int i = 0; i < 40; ++i)
        w.run();
    const QImage shot = w.grab().toImage();
    bool yellow = false;
    for (int y = 0; y < shot.height() && !yellow; ++y)
        for (int x = 0; x < shot.width() && !yellow; ++x) {
            const QColor c = shot.pixelColor(x, y);
            yellow = c.red() > 200 && c.green() > 200 && c.blue() < 80;
        }
    QVERIFY(yellow);
}

void tst_CLedText::onlyShownRegionsTick_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::newRow("moving strip") << true;
    QTest::newRow("pages") << false;
}

// Of a project's programs only the one on the canvas is shown: a text region of another one does
// not tick (a thousand programs' timers kept the window's thread busy while nothing was shown),
// keeps the frame it had, and plays on from it once its program is shown again, as the shown one
// plays meanwhile.
void tst_CLedText::onlyShownRegionsTick()
{
    QFETCH(bool, continuous);
    CLedScreen screen(m_parent.get(), 128, 64);
    QList<CLedTextWidget *> widgets;
    for (int i = 0; i < 3; ++i) {
        auto *program = new CLedProgram(&screen);
        screen.programs->append(program);
        auto *region = new CLedText(program, 0, 0, 63, 31);
        program->regions->append(region);
        CLedTextWidget *w = region->textWidget();
        QVERIFY(writeBytes(w->m_TextFile, paragraphsHtml(3)));
        // A page stays 0.1 s, its effects none: a tick moves the page cycle on.
        w->setTimeIn(0);
        w->setTimeStay(1);
        w->setTimeOut(0);
        w->setContinue(continuous);
        w->reformat(false);
        QVERIFY(w->p_curPixmap);
        widgets << w;
    }
    // Made in programs not yet shown: none ticks.
    for (CLedTextWidget *w : widgets)
        QVERIFY(!w->p_timer->isActive());
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    const auto frame = [](CLedTextWidget *w) {
        return QVector<int>{w->m_Phase, w->m_Tick, w->curRectIndex(), w->p_curPixmap ? int(w->p_curPixmap->cacheKey()) : 0};
    };
    QSet<int> played;
    for (int shown : {0, 1, 0, 2}) {
        QVector<QVector<int>> before;
        for (CLedTextWidget *w : widgets)
            before << frame(w);
        screen.setCurProgram(shown);
        for (int i = 0; i < widgets.size(); ++i) {
            QCOMPARE(widgets.at(i)->p_timer->isActive(), i == shown);
            QCOMPARE(widgets.at(i)->p_timer->interval(), continuous ? continueTickMs(widgets.at(i)->continueSpeed()) : 25);
        }
        // The shown one plays on from where it was left (its first showing lays it out for its
        // size).
        if (played.contains(shown))
            QCOMPARE(frame(widgets.at(shown)), before.at(shown));
        played.insert(shown);
        before[shown] = frame(widgets.at(shown));
        QTRY_VERIFY(frame(widgets.at(shown)) != before.at(shown));
        // The others stay as they were left.
        for (int i = 0; i < widgets.size(); ++i) {
            if (i != shown)
                QCOMPARE(frame(widgets.at(i)), before.at(i));
        }
    }
    // The whole canvas hidden (another project shown): nothing ticks; shown again, its program plays.
    screen.hide();
    for (CLedTextWidget *w : widgets)
        QVERIFY(!w->p_timer->isActive());
    screen.show();
    QVERIFY(widgets.at(2)->p_timer->isActive());
    QVERIFY(!widgets.at(0)->p_timer->isActive());
}

void tst_CLedText::unwritableDownFailsExport()
{
    CLedText region(m_parent.get(), 0, 0, 63, 31);
    QVERIFY(writeBytes(region.textWidget()->m_TextFile, paragraphsHtml(1)));
    QVERIFY(QDir(QStringLiteral("down")).removeRecursively());
    QVERIFY(writeBytes(QStringLiteral("down"), "not a folder"));
    CFreeNode program(QStringLiteral("Node"));
    QVERIFY(!region.exportForDownLoad(&program));
    QVERIFY(region.textWidget()->m_DownFile.isEmpty());
    QCOMPARE(region.downFilesSize(true), qint64(0));
}

void tst_CLedText::textFileThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe nobody writes") << "pipe";
    QTest::newRow("a link to an endless device") << "device";
    QTest::newRow("a link to a pipe") << "link to a pipe";
    QTest::newRow("a link to a text beside the project") << "link to a text";
}

// The region's text file lies in work/, where a pipe or a link to a device may stand under its
// name. Such a file reads as a missing one: the region shows and sends nothing, at once. So does a
// link to a text elsewhere on the disk, which the sign must not be sent.
void tst_CLedText::textFileThatIsNoFile()
{
    QFETCH(QString, kind);
    const QString pipe = QDir::current().absoluteFilePath(QStringLiteral("stalled.html"));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    CLedText missing(m_parent.get(), 0, 0, 63, 31);
    QVERIFY(!QFile::exists(missing.textWidget()->m_TextFile));
    const QStringList asMissing = pagesThenStrip(missing);
    QCOMPARE(asMissing.first(), QStringLiteral("1"));

    CLedText region(m_parent.get(), 0, 0, 63, 31);
    const QString file = region.textWidget()->m_TextFile;
    QTemporaryDir beside;
    const QString text = beside.filePath(QStringLiteral("text.html"));
    if (kind == QLatin1String("link to a text")) {
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html><body><p>A</p></body></html>");
        f.close();
    }
    if (kind == QLatin1String("pipe"))
        QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (kind == QLatin1String("link to a text"))
        QVERIFY(QFile::link(text, file));
    else
        QVERIFY(QFile::link(kind == QLatin1String("device") ? QStringLiteral("/dev/zero") : pipe, file));
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {pipe, QFileInfo(file).absoluteFilePath()});
    const QStringList seen = pagesThenStrip(region);
    QVERIFY2(watch.finished(), watch.verdict().constData());
    QCOMPARE(seen, asMissing);
    QVERIFY(QDir(gDownDir).entryList(QDir::Files).isEmpty());
}

// An undo gives a text region's file its text back: where a link stands at the file's name, the
// text goes into work/ in its place, and the file the link led to is left as it was.
void tst_CLedText::textGivenBackInPlaceOfALink()
{
    QTemporaryDir beside;
    const QString elsewhere = beside.filePath(QStringLiteral("text.html"));
    {
        QFile f(elsewhere);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("elsewhere");
    }
    CLedText region(m_parent.get(), 0, 0, 63, 31);
    const QString file = region.textWidget()->m_TextFile;
    QVERIFY(QFile::link(elsewhere, file));
    CFreeNode node(QStringLiteral("Node"));
    QVERIFY(node.setContent(QStringLiteral("<Node Level=\"2\" Type=\"1\">"
                                           "<Attribute Name=\"TextEdit\">%1</Attribute>"
                                           "<Attribute Name=\"%2\">&lt;p&gt;given back&lt;/p&gt;</Attribute></Node>")
                                .arg(QFileInfo(file).fileName(), QLatin1String(CLedText::HistoryContentKey))));
    {
        const CLedRegion::HistoryScope history;
        region.loadFromXml(&node);
    }
    QCOMPARE(region.textWidget()->m_TextFile, file);
    QVERIFY(!QFileInfo(file).isSymLink());
    QCOMPARE(readFile(file), QByteArray("<p>given back</p>"));
    QCOMPARE(readFile(elsewhere), QByteArray("elsewhere"));
}

// The times, the continuous speed and gap of the file are read within what the pages offer, and
// the sign is sent what it can play: a negative time or speed went out as it was, a time of 2^31
// as milliseconds past 32 bits.
void tst_CLedText::timesAndSpeedOfTheFile_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("gap");

    QTest::newRow("offered") << "40" << 10 << "250" << 7 << 40;
    QTest::newRow("the largest offered") << "159984" << 4 * 9999 << "999900" << 10 << 9999;
    QTest::newRow("past it") << "160000" << 4 * 9999 << "999900" << 10 << 9999;
    QTest::newRow("largest number") << "2147483647" << 4 * 9999 << "999900" << 10 << 9999;
    QTest::newRow("negative") << "-8" << 0 << "0" << 0 << 0;
    QTest::newRow("smallest number") << "-2147483648" << 0 << "0" << 0 << 0;
}

void tst_CLedText::timesAndSpeedOfTheFile()
{
    QFETCH(QString, value);
    QFETCH(int, ticks);
    QFETCH(QString, sent);
    QFETCH(int, speed);
    QFETCH(int, gap);

    CFreeNode node(QStringLiteral("Node"));
    // The speed and the gap are given the value itself, or 7 and 40 where it is offered.
    const bool offered = QTest::currentDataTag() == QByteArray("offered");
    QString keys;
    for (const char *key : {"IntervalPlay", "IntervalRemain", "IntervalClear"})
        keys += QStringLiteral("<Attribute Name=\"%1\">%2</Attribute>").arg(QLatin1String(key), value);
    keys += QStringLiteral("<Attribute Name=\"Speed_Continue\">%1</Attribute>").arg(offered ? QStringLiteral("7") : value);
    keys += QStringLiteral("<Attribute Name=\"Interval_Continue\">%1</Attribute>").arg(value);
    QVERIFY(node.setContent(QStringLiteral("<Node Level=\"2\" Type=\"1\">") + keys + QStringLiteral("</Node>")));
    CLedText region(m_parent.get(), 0, 0, 63, 31);
    region.loadFromXml(&node);
    CLedTextWidget *w = region.textWidget();
    QCOMPARE(w->m_TimeIn, offered ? 10 : ticks);
    QCOMPARE(w->m_TimeStay, offered ? 10 : ticks);
    QCOMPARE(w->m_TimeOut, offered ? 10 : ticks);
    QCOMPARE(w->continueSpeed(), speed);
    QCOMPARE(w->continueInterval(), gap);

    CFreeNode down(QStringLiteral("Node"));
    w->saveEffects(&down, 25);
    const Keys sentKeys = keysOf(&down);
    for (const char *key : {"IntervalPlay", "IntervalRemain", "IntervalClear"})
        QCOMPARE(sentKeys.value(QLatin1String(key)), sent);
}

void tst_CLedText::emptyTextIsNoContent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("empty");
    // Whether the text is cut into a page: a background or a rule on a line without a character
    // is not, and is no content on pages (noRegionSentWithoutPicture).
    QTest::addColumn<bool>("onPages");
    QTextDocument cleared;
    QTest::newRow("no bytes") << QByteArray() << true << false;
    QTest::newRow("what the editor saves once its text is deleted") << cleared.toHtml().toUtf8() << true << false;
    QTest::newRow("empty paragraphs and a line break")
        << QByteArray("<html><body><p></p><p><br/></p><p style=\"font-size:40px\"></p></body></html>") << true << false;
    QTest::newRow("plain line ends") << QByteArray("\n\n\n") << true << false;
    QTest::newRow("a letter") << QByteArray("<html><body><p>A</p></body></html>") << false << true;
    QTest::newRow("a space") << QByteArray(" ") << false << true;
    QTest::newRow("a coloured page") << QByteArray("<html><body bgcolor=\"#ff0000\"><p></p></body></html>") << false << false;
    QTest::newRow("a coloured paragraph") << QByteArray("<html><body><p style=\"background-color:#00ff00\"><br/></p></body></html>") << false << true;
    QTest::newRow("a rule") << QByteArray("<html><body><hr/></body></html>") << false << false;
    QTest::newRow("an empty table") << QByteArray("<html><body><table border=\"1\"><tr><td></td></tr></table></body></html>") << false << true;
    QTest::newRow("an empty list item") << QByteArray("<html><body><ul><li><br/></li></ul></body></html>") << false << true;
}

// A text with nothing in it is a region with no text, as a freshly added one whose file was never
// written: it shows, exports, counts and sends nothing, on pages and as a strip, and the picture
// made ahead off the window's thread says the same. Any text, or anything drawn, is content.
void tst_CLedText::emptyTextIsNoContent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, empty);
    QFETCH(bool, onPages);
    CLedText fresh(m_parent.get(), 0, 0, 63, 31);
    QVERIFY(!QFile::exists(fresh.textWidget()->m_TextFile));
    const QStringList asFresh = pagesThenStrip(fresh);
    QCOMPARE(asFresh.first(), QStringLiteral("1"));

    CLedText region(m_parent.get(), 0, 0, 63, 31);
    QVERIFY(writeBytes(region.textWidget()->m_TextFile, bytes));
    const QStringList seen = pagesThenStrip(region);
    if (empty) {
        QCOMPARE(seen, asFresh);
        QVERIFY(QDir(gDownDir).entryList(QDir::Files).isEmpty());
    } else {
        QCOMPARE(seen.at(0), onPages ? QStringLiteral("0") : QStringLiteral("1"));
        QVERIFY(seen != asFresh);
    }

    // The picture made ahead, on pages and as a strip (which holds the text's letters only: a
    // text without any is no strip, as before).
    for (const bool continuous : {false, true}) {
        if (continuous && !empty)
            continue;
        TextPictureJob job;
        job.hasText = true;
        job.text = bytes;
        job.size = QSize(64, 32);
        job.continuous = continuous;
        job.style = textDocumentStyle();
        job.format = transparentPixmapFormat();
        job.dir = QDir(gDownDir).absolutePath() + QLatin1Char('/');
        TextPictureResult result;
        const QImage picture = makeTextExportImage(job, &result);
        QCOMPARE(result.empty, continuous ? empty : !onPages);
        if (empty)
            QVERIFY(picture.isNull());
    }
}

void tst_CLedText::noRegionSentWithoutPicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("effect");
    const QList<QPair<QString, QByteArray>> texts = {
        {"empty", QByteArray()},
        {"spaces only", QByteArray("   ")},
        {"spaces in a paragraph", QByteArray("<html><body><p>   </p></body></html>")},
        {"background only", QByteArray("<html><body bgcolor=\"#ff0000\"><p></p></body></html>")},
        {"paragraph background only", QByteArray("<html><body><p style=\"background-color:#00ff00\"><br/></p></body></html>")},
        {"rule only", QByteArray("<html><body><hr/></body></html>")},
        {"table with empty cells", QByteArray("<html><body><table border=\"1\"><tr><td></td><td></td></tr></table></body></html>")},
        {"list with no words", QByteArray("<html><body><ul><li></li></ul></body></html>")},
        {"list item with a line break", QByteArray("<html><body><ul><li><br/></li></ul></body></html>")},
        {"list of empty items", QByteArray("<html><body><ol><li></li><li></li></ol></body></html>")},
        {"a letter", QByteArray("<html><body><p style=\"font-size:20px\">A</p></body></html>")},
    };
    const struct { const char *name; bool continuous; int effect; } modes[] = {
        {"pages", false, 1}, {"moving up", true, 1}, {"moving left", true, 0}, {"moving right", true, 2}};
    for (const auto &text : texts) {
        for (const auto &mode : modes) {
            QTest::newRow(qPrintable(text.first + QStringLiteral(", ") + QLatin1String(mode.name)))
                << text.second << mode.continuous << mode.effect;
        }
    }
}

// Whatever a text holds, in every mode, a region that is sent is sent with its picture, and it is
// sent exactly when the canvas shows something for it. A text cut into no page (a background or a
// rule on a line without letters), or without letters for an across strip, shows nothing: it is
// then no content, as a text that shows nothing, and the picture made ahead says the same.
void tst_CLedText::noRegionSentWithoutPicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, continuous);
    QFETCH(int, effect);
    CLedText region(m_parent.get(), 0, 0, 63, 31);
    CLedTextWidget *w = region.textWidget();
    QVERIFY(writeBytes(w->m_TextFile, bytes));
    w->setContinue(continuous);
    w->setContinueEffect(effect);
    w->reformat(false);
    const bool shown = w->p_curPixmap && !w->p_curPixmap->isNull();
    // As the program's export goes: a region that is not empty is written with its picture.
    const bool sent = !region.isEmpty();
    CFreeNode program(QStringLiteral("Node"));
    if (sent) {
        QVERIFY(region.exportForDownLoad(&program));
        QVERIFY2(!w->m_DownFile.isEmpty(), "a region sent with an empty picture path");
        QVERIFY(QFile::exists(gDownDir + w->m_DownFile));
        const QString xml = QString::fromUtf8(program.fileBytes());
        QVERIFY(xml.contains(QStringLiteral(">") + w->m_DownFile + QStringLiteral("<")));
    }
    QCOMPARE(sent, shown);

    TextPictureJob job;
    job.hasText = true;
    job.text = bytes;
    job.size = w->size();
    job.continuous = continuous;
    job.effect = effect;
    job.interval = w->continueInterval();
    job.hAlign = alignFromIndex(w->hAlignIndex(), true);
    job.vAlign = w->vAlign();
    job.vAlignContinue = alignFromIndex(w->vAlignContinueIndex(), false);
    job.style = textDocumentStyle();
    job.format = transparentPixmapFormat();
    job.dir = QDir(gDownDir).absolutePath() + QLatin1Char('/');
    job.bandedPixels = bandedPngPixels();
    const TextPictureResult made = makeTextPicture(job);
    QCOMPARE(made.empty, !sent);
    QCOMPARE(made.name, sent ? w->m_DownFile : QString());
}

void tst_CLedText::pictureInTheTextThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe nobody writes") << "pipe";
    QTest::newRow("an endless device") << "device";
}

// A picture inside the text may name a pipe or a device: it is left out as a missing picture is,
// and the text around it shows and exports at once.
void tst_CLedText::pictureInTheTextThatIsNoFile()
{
    QFETCH(QString, kind);
    const QString pipe = QDir::current().absoluteFilePath(QStringLiteral("stalled.png"));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const auto textWith = [](const QString &picture) {
        return QStringLiteral("<html><body><p style=\"font-family:'Tahoma'; font-size:20px; color:#ffff00\">A<img src=\"%1\"/>B</p></body></html>")
            .arg(QUrl::fromLocalFile(picture).toString())
            .toUtf8();
    };
    const auto exported = [](CLedText &region) {
        CFreeNode program(QStringLiteral("Node"));
        const bool done = region.exportForDownLoad(&program);
        return done ? QImage(gDownDir + region.textWidget()->m_DownFile) : QImage();
    };
    CLedText missing(m_parent.get(), 0, 0, 63, 31);
    missing.textWidget()->setContinue(false);
    QVERIFY(writeBytes(missing.textWidget()->m_TextFile, textWith(QDir::current().absoluteFilePath("gone.png"))));
    const QImage asMissing = exported(missing);
    QVERIFY(!asMissing.isNull());

    CLedText region(m_parent.get(), 0, 0, 63, 31);
    region.textWidget()->setContinue(false);
    QVERIFY(writeBytes(region.textWidget()->m_TextFile, textWith(kind == QLatin1String("pipe") ? pipe : "/dev/zero")));
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {pipe});
    region.textWidget()->formatGraphic();
    const QImage picture = exported(region);
    QVERIFY2(watch.finished(), watch.verdict().constData());
    QCOMPARE(picture, asMissing);
}

void tst_CLedText::screenExportCarriesTheText()
{
    auto *screen = new CLedScreen(m_parent.get(), 128, 64);
    auto *program = new CLedProgram(screen);
    program->No = 1;
    program->checked = true;
    auto *written = new CLedText(program, 0, 0, 63, 31);
    QVERIFY(writeBytes(written->textWidget()->m_TextFile, paragraphsHtml(2)));
    written->textWidget()->setContinue(false);
    auto *unwritten = new CLedText(program, 64, 0, 127, 31); // its file was never made: empty
    program->regions->append(written);
    program->regions->append(unwritten);
    screen->programs->append(program);

    const QString list = screen->formatForDownLoad();
    QVERIFY(!list.isEmpty());
    QString names;
    qint64 size = 0;
    QVERIFY(loadDownLoadList(gDownDir + list, names, &size));
    const QString picture = written->textWidget()->m_DownFile;
    QVERIFY(names.contains(picture));
    QVERIFY(unwritten->textWidget()->m_DownFile.isEmpty());
    QImage stacked(gDownDir + picture);
    QCOMPARE(stacked.size(), QSize(64, 64));

    // Only the region with text is in the program document, as a text node pointing at its picture.
    bool found = false;
    for (const QString &name : QDir(gDownDir).entryList({QStringLiteral("*.xml")})) {
        CFreeNode candidate(QStringLiteral("Node"));
        if (!candidate.loadFile(gDownDir + name) || candidate.attribute(QStringLiteral("Level")) != QLatin1String("0"))
            continue;
        std::unique_ptr<CFreeNode> programNode(candidate.findPath(QStringLiteral("Node")));
        QVERIFY(programNode);
        std::unique_ptr<QList<CFreeNode *>> regions(programNode->children(QStringLiteral("Node")));
        int textNodes = 0;
        for (CFreeNode *r : *regions) {
            if (r->attribute(QStringLiteral("Level")) == QLatin1String("2")) {
                ++textNodes;
                std::unique_ptr<CFreeNode> device(r->findPath(QStringLiteral("Node")));
                QCOMPARE(keysOf(device.get()).value(QStringLiteral("Path")), picture);
            }
            delete r;
        }
        QCOMPARE(textNodes, 1);
        found = true;
    }
    QVERIFY(found);
    delete screen;
}

void tst_CLedText::renderOverTheShownPicture_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("then");
    QTest::addColumn<bool>("continuous");
    const QByteArray other = "<html><body><p style=\"font-family:'Tahoma'; font-size:20px; color:#00ffff\">Q9</p></body></html>";
    QTest::newRow("one page, another text") << paragraphsHtml(1) << other << false;
    // An empty then: the text's file is gone.
    QTest::newRow("one page, the file removed") << paragraphsHtml(1) << QByteArray() << false;
    QTest::newRow("two pages, then one") << paragraphsHtml(2) << other << false;
    QTest::newRow("one page, then three") << other << paragraphsHtml(3) << false;
    QTest::newRow("strip, another text") << paragraphsHtml(1) << other << true;
    QTest::newRow("strip, the file removed") << paragraphsHtml(2) << QByteArray() << true;
}

// A render draws its page over the picture shown before, at the same size: what it shows and
// exports is what a region that never showed the first text shows and exports, and nothing of the
// first text stays on screen when the new one is empty.
void tst_CLedText::renderOverTheShownPicture()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, then);
    QFETCH(bool, continuous);
    const auto make = [&](const QByteArray &text) {
        auto *w = new CLedTextWidget(m_parent.get(), QRect(0, 0, 64, 32));
        if (!text.isEmpty())
            writeBytes(w->m_TextFile, text);
        w->setContinue(continuous);
        w->setEffectOut(LED_Effect_KeepContent);
        w->reformat(false);
        return std::unique_ptr<CLedTextWidget>(w);
    };
    const auto shown = [](CLedTextWidget *w) { return w->p_curPixmap ? w->p_curPixmap->toImage() : QImage(); };

    const std::unique_ptr<CLedTextWidget> reference = make(then);
    const QImage expected = shown(reference.get());
    reference->prepareDownFile();
    const QString expectedFile = reference->m_DownFile;

    const std::unique_ptr<CLedTextWidget> w = make(first);
    QVERIFY(w->p_curPixmap);
    if (!continuous && w->pageCount() > 1)
        w->refreshContent(); // a kept previous page shares the pixels of the shown one
    const QImage before = shown(w.get());
    QVERIFY(then.isEmpty() ? QFile::remove(w->m_TextFile) : writeBytes(w->m_TextFile, then));
    QCOMPARE(w->isContentEmpty(), then.isEmpty());
    QCOMPARE(shown(w.get()), expected);
    QCOMPARE(w->p_curPixmap == nullptr, then.isEmpty());

    w->prepareDownFile();
    QCOMPARE(w->m_DownFile, expectedFile);
    QCOMPARE(shown(w.get()), shown(reference.get()));
    if (!expectedFile.isEmpty())
        QCOMPARE(QImage(gDownDir + expectedFile).size(), continuous ? expected.size()
                                                                    : QSize(64, 32 * reference->pageCount()));
    QVERIFY(before != expected);
}

void tst_CLedText::oneRenderPerExport_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing changes") << "none";
    QTest::newRow("another text") << "text";
    QTest::newRow("the text file removed") << "removed";
    QTest::newRow("the region resized") << "size";
    QTest::newRow("another vertical alignment") << "align";
    QTest::newRow("continuous instead of pages") << "mode";
}

// Within one export a text region is laid out once however often it is asked whether it is empty
// and for its picture; a change of its text, size, alignment or mode between two requests is drawn
// anew. What it exports is what a region made afresh in that state exports.
void tst_CLedText::oneRenderPerExport()
{
    QFETCH(QString, change);
    const QByteArray first = paragraphsHtml(1);
    QByteArray then = change == QLatin1String("text") ? paragraphsHtml(2) : first;
    QSize size(64, 32);
    int vAlign = 1;
    bool continuous = false;

    // The name a region made afresh in the given state exports to.
    const auto reference = [&](const QByteArray &text) {
        CLedText region(m_parent.get(), 0, 0, size.width() - 1, size.height() - 1);
        CLedTextWidget *w = region.textWidget();
        if (!text.isEmpty())
            writeBytes(w->m_TextFile, text);
        w->setContinue(continuous);
        if (continuous)
            w->setContinueEffect(0);
        w->setVAlignIndex(vAlign);
        CFreeNode program(QStringLiteral("Node"));
        region.exportForDownLoad(&program);
        return w->m_DownFile;
    };
    const QString firstName = reference(first);
    QVERIFY(!firstName.isEmpty());

    CLedText region(m_parent.get(), 0, 0, size.width() - 1, size.height() - 1);
    CLedTextWidget *w = region.textWidget();
    // The text comes after the page's render of the empty region, so the export has it to render.
    w->setContinue(false);
    QVERIFY(writeBytes(w->m_TextFile, first));
    CFreeNode program(QStringLiteral("Node"));
    RenderCount count;
    auto exporting = std::make_unique<ExportScope>();
    QVERIFY(!region.isEmpty());
    QVERIFY(region.exportForDownLoad(&program));
    QVERIFY(!region.isEmpty());
    QCOMPARE(region.downFilesSize(false), QFileInfo(gDownDir + firstName).size());
    QCOMPARE(w->m_DownFile, firstName);
    QCOMPARE(count.renders(), 1);

    if (change == QLatin1String("text")) {
        QVERIFY(writeBytes(w->m_TextFile, then));
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QFile::remove(w->m_TextFile));
        then.clear();
    } else if (change == QLatin1String("size")) {
        size = QSize(96, 32);
        w->resize(size);
    } else if (change == QLatin1String("align")) {
        vAlign = 0;
        w->setVAlignIndex(vAlign);
    } else if (change == QLatin1String("mode")) {
        continuous = true;
        // The values only: the next request lays the text out for them.
        w->m_IsContinue = true;
        w->m_ContinueEffect = 0;
    }
    QCOMPARE(region.isEmpty(), then.isEmpty());
    QVERIFY(region.exportForDownLoad(&program));
    const QString thenName = w->m_DownFile;
    exporting.reset();
    if (change == QLatin1String("none"))
        QCOMPARE(count.renders(), 1);
    QCOMPARE(thenName, then.isEmpty() ? QString() : reference(then));
    if (change != QLatin1String("none"))
        QVERIFY(thenName != firstName);
    if (!thenName.isEmpty())
        QCOMPARE(fileMd5Hex(gDownDir + thenName) + QStringLiteral(".png"), thenName);
}

void tst_CLedText::pictureInTheTextChangesBetweenExports_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("stampKept");
    QTest::addColumn<bool>("replaced");
    // A bitmap of the same size in another colour has the same number of bytes.
    QTest::newRow("rewritten in place") << "png" << false << false;
    QTest::newRow("same length, rewritten in place") << "bmp" << false << false;
    QTest::newRow("same length, modification time kept") << "bmp" << true << false;
    QTest::newRow("same length, another file renamed over it, time kept") << "bmp" << true << true;
}

// A picture named in a text region's HTML may change on disk between two exports under the same
// name. The second export shows the new picture: it is the picture a region made afresh with that
// text exports, by bytes and so by name, and the first export's name still names the old picture.
void tst_CLedText::pictureInTheTextChangesBetweenExports()
{
    QFETCH(QString, format);
    QFETCH(bool, stampKept);
    QFETCH(bool, replaced);
    const QString picturePath = QDir::current().absoluteFilePath(QStringLiteral("work/logo.") + format);
    const auto writePicture = [&](const QString &path, const QColor &colour) {
        QImage image(12, 12, QImage::Format_RGB32);
        image.fill(colour);
        return image.save(path, format.toLatin1().constData());
    };
    const QByteArray text = QStringLiteral("<html><body><p style=\"font-family:'Tahoma'; font-size:20px; color:#ffff00\">A<img src=\"%1\"/>B</p></body></html>")
                                .arg(QUrl::fromLocalFile(picturePath).toString())
                                .toUtf8();
    // Each export in its own scope, as the window runs one.
    const auto exported = [](CLedText &region) {
        ExportScope exporting;
        CFreeNode program(QStringLiteral("Node"));
        return region.exportForDownLoad(&program) ? region.textWidget()->m_DownFile : QString();
    };
    const auto fresh = [&]() {
        CLedText region(m_parent.get(), 0, 0, 63, 31);
        region.textWidget()->setContinue(false);
        writeBytes(region.textWidget()->m_TextFile, text);
        return exported(region);
    };

    QVERIFY(writePicture(picturePath, Qt::red));
    CLedText region(m_parent.get(), 0, 0, 63, 31);
    region.textWidget()->setContinue(false);
    QVERIFY(writeBytes(region.textWidget()->m_TextFile, text));
    const QString first = exported(region);
    QVERIFY(!first.isEmpty());
    const QByteArray firstBytes = [&]() { QFile f(gDownDir + first); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();

    struct stat before {};
    QCOMPARE(stat(QFile::encodeName(picturePath).constData(), &before), 0);
    const QString written = replaced ? picturePath + QStringLiteral(".new") : picturePath;
    QVERIFY(writePicture(written, Qt::blue));
    if (stampKept) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0), 0);
    }
    if (replaced)
        QCOMPARE(::rename(QFile::encodeName(written).constData(), QFile::encodeName(picturePath).constData()), 0);
    struct stat after {};
    QCOMPARE(stat(QFile::encodeName(picturePath).constData(), &after), 0);
    if (format == QLatin1String("bmp"))
        QCOMPARE(after.st_size, before.st_size);

    const QString second = exported(region);
    QVERIFY(!second.isEmpty());
    QVERIFY2(second != first, qPrintable(second));
    QCOMPARE(second, fresh());
    QCOMPARE(fileMd5Hex(gDownDir + second) + QStringLiteral(".png"), second);
    // The first export's file is untouched, and the old picture still exports to it.
    QCOMPARE(fileMd5Hex(gDownDir + first) + QStringLiteral(".png"), first);
    QFile::remove(picturePath);
    QVERIFY(writePicture(picturePath, Qt::red));
    QCOMPARE(exported(region), first);
    QFile f(gDownDir + first);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), firstBytes);
}

void tst_CLedText::sizeAndRenderFollowThePictureInTheText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("stampKept");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("unchanged") << "png" << false << false << false;
    QTest::newRow("rewritten in place") << "png" << true << false << false;
    QTest::newRow("same length, rewritten in place") << "bmp" << true << false << false;
    QTest::newRow("same length, modification time kept") << "bmp" << true << true << false;
    QTest::newRow("same length, another file renamed over it, time kept") << "bmp" << true << true << true;
}

// The size shown for a text region, and the render it is measured from, are taken again while the
// text, the region and every picture the text names are unchanged: the page's render serves the
// size and the emptiness check. A picture changed on disk (even with its length and time kept)
// is noticed although the text is not: one new render, and the size a region made afresh shows.
void tst_CLedText::sizeAndRenderFollowThePictureInTheText()
{
    QFETCH(QString, format);
    QFETCH(bool, changed);
    QFETCH(bool, stampKept);
    QFETCH(bool, replaced);
    const QString picturePath = QDir::current().absoluteFilePath(QStringLiteral("work/logo.") + format);
    // Plain, or noise that compresses badly: the region's picture differs in size between the two.
    const auto writePicture = [&](const QString &path, bool noise) {
        QImage image(40, 40, QImage::Format_RGB32);
        quint32 seed = 7;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                seed = seed * 1103515245u + 12345u;
                image.setPixel(x, y, noise ? QRgb(0xff000000u | (seed >> 8)) : qRgb(200, 0, 0));
            }
        }
        return image.save(path, format.toLatin1().constData());
    };
    const QByteArray text = QStringLiteral("<html><body><p style=\"font-family:'Tahoma'; font-size:20px; color:#ffff00\">A<img src=\"%1\"/>B</p></body></html>")
                                .arg(QUrl::fromLocalFile(picturePath).toString())
                                .toUtf8();
    // The size display trusts only files older than the clock's resolution.
    const auto region = [&](CLedText *made) {
        made->textWidget()->setContinue(false);
        QVERIFY(writeBytes(made->textWidget()->m_TextFile, text));
        QFile f(made->textWidget()->m_TextFile);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    };

    QVERIFY(writePicture(picturePath, false));
    CLedText shown(m_parent.get(), 0, 0, 63, 31);
    region(&shown);
    shown.textWidget()->reformat(false); // the page shows it
    const int renders = textRenderCount();
    const int computations = downSizeComputations();
    const qint64 first = cachedDownFilesSize(&shown);
    QVERIFY(first > 0);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(cachedDownFilesSize(&shown), first);
    QCOMPARE(textRenderCount(), renders);
    QCOMPARE(downSizeComputations(), computations + 1);

    if (changed) {
        struct stat before {};
        QCOMPARE(stat(QFile::encodeName(picturePath).constData(), &before), 0);
        const QString written = replaced ? picturePath + QStringLiteral(".new") : picturePath;
        QVERIFY(writePicture(written, true));
        if (stampKept) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0), 0);
        }
        if (replaced)
            QCOMPARE(::rename(QFile::encodeName(written).constData(), QFile::encodeName(picturePath).constData()), 0);
        struct stat after {};
        QCOMPARE(stat(QFile::encodeName(picturePath).constData(), &after), 0);
        if (format == QLatin1String("bmp"))
            QCOMPARE(after.st_size, before.st_size);
    }
    const qint64 second = cachedDownFilesSize(&shown);
    QCOMPARE(textRenderCount() - renders, changed ? 1 : 0);
    QCOMPARE(downSizeComputations() - computations, changed ? 2 : 1);
    CLedText fresh(m_parent.get(), 0, 0, 63, 31);
    region(&fresh);
    QCOMPARE(second, cachedDownFilesSize(&fresh));
    QCOMPARE(second != first, changed);
    QCOMPARE(shown.textWidget()->m_DownFile, fresh.textWidget()->m_DownFile);
}

QTEST_MAIN(tst_CLedText)
#include "tst_cledtext.moc"
