// Real-time refresh regions: resources rendered into down/, the alignment of a task's picture,
// the project lists, the device node, and tasks following the entries they name.
#include "cfreenode.h"
#include "cledplainregion.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledrealtime.h"
#include "cledregionfactory.h"
#include "leddownfolder.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "../support/stallwatch.h"

#include <sys/stat.h>

namespace {

// Flattens the direct children of a node to one string each, so a whole level can be compared in
// order. An Attribute child becomes Name=text, any other child tag:Level/Type, for example
// "Node:4/0". The wrappers from childAt() belong to the caller, so each one is freed at the end of
// its turn.
QStringList childSummary(CFreeNode *node)
{
    QStringList out;
    for (int i = 0, n = node->childCount(); i < n; ++i) {
        std::unique_ptr<CFreeNode> c(node->childAt(i));
        if (c->tagName() == QLatin1String("Attribute"))
            out << c->attribute(QStringLiteral("Name")) + QLatin1Char('=') + c->text();
        else
            out << c->tagName() + QLatin1Char(':') + c->attribute(QStringLiteral("Level")) + QLatin1Char('/')
                       + c->attribute(QStringLiteral("Type"));
    }
    return out;
}

// Returns the path it was given, so the call can be assigned straight to a resource's Source. A
// relative path lands in the temporary directory that init() made current.
QString writePng(const QString &path, const QSize &size, const QColor &color)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    img.save(path, "PNG");
    return path;
}

} // namespace

// Checks real-time regions from single resources and tasks up to export, project files and
// creation by kind. Qt Test calls init() and cleanup() around each test function, and for a
// function with a _data() partner around each of its rows, so no row sees files or widgets left by
// another. Regions come from make() or from createRegion(), and are gone when the test function
// returns, before cleanup() deletes the parent widget.
class TestCLedRealTime : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setAlignEncoding_data();
    void setAlignEncoding();
    void alignedPicture_data();
    void alignedPicture();
    void partTextStrips();
    void pictureResourceScaling_data();
    void pictureResourceScaling();
    void pictureResourceThatIsNoFile_data();
    void pictureResourceThatIsNoFile();
    void exportWithGap();
    void projectListsRoundTrip();
    void missingTaskAttributes();
    void tasksFollowTheirEntries_data();
    void tasksFollowTheirEntries();
    void madeByKindCoversProgram();
    void readCoveringTheProgram_data();
    void readCoveringTheProgram();

private:
    CLedRealTimeFresh *make(int w = 128, int h = 64);

    QTemporaryDir *m_dir = nullptr;
    QWidget *m_parent = nullptr;
};

void TestCLedRealTime::initTestCase()
{
    // The tests ask for Tahoma, which the machine may lack. Qt then draws with the substitute,
    // while QFont::family() still answers Tahoma, which the round trip test compares. It has to be
    // set before the first font is used.
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Zen Hei"));
}

void TestCLedRealTime::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // Relative names such as "ten.png" and the down folder resolve against the current directory,
    // so rendered files stay inside the temporary one.
    QDir::setCurrent(m_dir->path());
    QDir().mkpath(QStringLiteral("down"));
    m_parent = new QWidget;
    m_parent->resize(128, 64);
}

void TestCLedRealTime::cleanup()
{
    delete m_parent;
    m_parent = nullptr;
    // The process steps out first, because deleting m_dir removes the directory: some systems
    // refuse to remove a current directory, and others would leave later relative paths without a
    // base.
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
}

// The size goes to the parent widget, as the constructor takes nothing but the parent. The caller
// owns the region and has to delete it before cleanup() deletes m_parent.
CLedRealTimeFresh *TestCLedRealTime::make(int w, int h)
{
    m_parent->resize(w, h);
    return new CLedRealTimeFresh(m_parent);
}

// The stored byte holds the vertical index in its high four bits and the horizontal one in its low
// four, with 0 to 2 valid for each. An index outside that range is stored as 0 without touching
// the other: h 5 with v 1 gives 0x10, h 1 with v 7 gives 0x01.
void TestCLedRealTime::setAlignEncoding_data()
{
    QTest::addColumn<bool>("none");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("alignH");
    QTest::addColumn<int>("alignV");
    // With none set the two indexes are ignored and 255 is stored. Reading them back then gives 0
    // and 0, not the 15 and 15 that the bare bits would yield.
    QTest::newRow("none") << true << 1 << 1 << 255 << 0 << 0;
    QTest::newRow("left top") << false << 0 << 0 << 0x00 << 0 << 0;
    QTest::newRow("centre centre") << false << 1 << 1 << 0x11 << 1 << 1;
    QTest::newRow("right bottom") << false << 2 << 2 << 0x22 << 2 << 2;
    QTest::newRow("h out of range counts as left") << false << 5 << 1 << 0x10 << 0 << 1;
    QTest::newRow("v out of range keeps top") << false << 1 << 7 << 0x01 << 1 << 0;
    QTest::newRow("negative indexes") << false << -1 << -2 << 0x00 << 0 << 0;
}

void TestCLedRealTime::setAlignEncoding()
{
    QFETCH(bool, none);
    QFETCH(int, h);
    QFETCH(int, v);
    QFETCH(int, stored);
    CLedRealTimeTask task;
    task.setAlign(none, h, v);
    QCOMPARE(int(task.align()), stored);
    QCOMPARE(task.isAlignNone(), stored == 255);
    QTEST(task.alignH(), "alignH");
    QTEST(task.alignV(), "alignV");
}

// A 10 x 10 picture goes into a 40 x 20 rectangle. Centred, it starts at (40 - 10) / 2 = 15 and
// (20 - 10) / 2 = 5; at the right bottom it starts at 30 and 10.
void TestCLedRealTime::alignedPicture_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("topLeft");
    // For 255 the pixmap keeps the picture's own size. Stretching happens only when the widget
    // draws it, which the second half of the test checks.
    QTest::newRow("stretched: picture unchanged") << 255 << QSize(10, 10) << QPoint(0, 0);
    QTest::newRow("left top") << 0x00 << QSize(40, 20) << QPoint(0, 0);
    QTest::newRow("centre centre") << 0x11 << QSize(40, 20) << QPoint(15, 5);
    QTest::newRow("right bottom") << 0x22 << QSize(40, 20) << QPoint(30, 10);
    QTest::newRow("unknown index counts as left/top") << 0x33 << QSize(40, 20) << QPoint(0, 0);
}

void TestCLedRealTime::alignedPicture()
{
    QFETCH(int, align);
    QFETCH(QSize, size);
    QFETCH(QPoint, topLeft);
    CLedRealTimeItem res;
    res.Type = 1;
    res.Source = writePng(QStringLiteral("ten.png"), QSize(10, 10), Qt::green);
    CLedRealTimeTask task;
    // Set directly and not through setAlign(), which would turn the out-of-range indexes of the
    // 0x33 row into 0 before buildPixmap() met them.
    task.Align = quint8(align);
    const QRect rect(0, 0, 40, 20);
    std::unique_ptr<QPixmap> pixmap(task.buildPixmap(&rect, &res));
    QVERIFY(pixmap);
    QCOMPARE(pixmap->size(), size);
    const QImage img = pixmap->toImage();
    // The first and last pixel of the 10 x 10 picture are both probed, so a picture that was
    // shifted or shrunk does not pass.
    QCOMPARE(QColor(img.pixel(topLeft)), QColor(Qt::green));
    QCOMPARE(QColor(img.pixel(topLeft + QPoint(9, 9))), QColor(Qt::green));
    // The probe sits one pixel beside the picture: on its left where there is room (centred, x
    // 14), otherwise on its right (left top, x 10). A stretched task's pixmap is the picture alone
    // and has no outside to probe.
    if (align != 255) {
        // Outside the picture stays transparent: it keeps its natural size.
        const QPoint outside = topLeft.x() >= 10 ? QPoint(topLeft.x() - 1, topLeft.y()) : QPoint(topLeft.x() + 10, topLeft.y());
        QCOMPARE(qAlpha(img.pixel(outside)), 0);
    }

    // The widget draws a stretched task over its whole rectangle.
    CLedRealTimeFresh *region = make(64, 32);
    CLedRealTimeFreshWidget *w = region->freshWidget();
    auto *r = new QRect;
    // setCoords() takes both corners as inclusive, so 2 to 41 and 3 to 22 make 40 x 20, the size
    // used above. The same topLeft values therefore hold once (2, 3) is added.
    r->setCoords(2, 3, 41, 22);
    w->addRect(r);
    auto *item = new CLedRealTimeItem;
    item->Type = 1;
    item->Source = res.Source;
    w->RTResList.append(item);
    auto *t = new CLedRealTimeTask;
    t->Align = quint8(align);
    // RectId and ResId are left unset, so the test relies on a new task naming the first rectangle
    // and the first resource.
    w->RTTaskList.append(t);
    // The pixmap has to be built before grab(), since the pixels compared below come from what the
    // task shows.
    w->refreshTaskPixmap(nullptr);
    QVERIFY(t->pixmap);
    const QImage shot = w->grab().toImage();
    QCOMPARE(QColor(shot.pixel(QPoint(2, 3) + topLeft)), QColor(Qt::green));
    // The far corner of the rectangle is green only if the 10 x 10 picture was really stretched;
    // at its natural size it would end at (11, 12).
    if (align == 255)
        QCOMPARE(QColor(shot.pixel(41, 22)), QColor(Qt::green));
    delete region;
}

// PosInfo holds the right edge of each character in the rendered text, counted from 0. If it read
// 10, 19, 27, 35, character 3 would start at 27 and character 2 would be 27 - 19 = 8 wide. Part
// text is put together from these strips of the rendered image, without drawing any font again.
void TestCLedRealTime::partTextStrips()
{
    CLedRealTimeItem res;
    res.Source = QStringLiteral("AB12");
    // Type is left at its default, which is text. A size of 0 x 0 must not keep a text from being
    // rendered.
    res.formatRes(0, 0);
    QVERIFY(!res.FormatRes.isEmpty());
    QVERIFY(QFile::exists(res.formatResPath()));
    QVERIFY(res.PosInfo);
    QCOMPARE(res.PosInfo->size(), 4);
    for (int i = 1; i < 4; ++i)
        QVERIFY(res.PosInfo->at(i) > res.PosInfo->at(i - 1));
    QCOMPARE(res.charLeft(0), 0);
    QCOMPARE(res.charLeft(3), res.PosInfo->at(2));
    QCOMPARE(res.charWidth(2), res.PosInfo->at(2) - res.PosInfo->at(1));
    // A position past the end falls back to the width of the first character, matching the strip
    // shown for a character the text lacks.
    QCOMPARE(res.charWidth(9), res.PosInfo->at(0));

    const QImage whole(res.formatResPath());
    // "21" reverses the order in the source, so the strips have to be looked up by character: '2'
    // is at position 3 and '1' at position 2.
    std::unique_ptr<QPixmap> part(res.textPixmap(true, QStringLiteral("21")));
    QVERIFY(part);
    QCOMPARE(part->width(), res.charWidth(3) + res.charWidth(2));
    QCOMPARE(part->height(), whole.height());
    // QImage compares unequal when formats differ in more than an unused alpha, and a pixmap's
    // format depends on the platform, so both sides are brought to ARGB32.
    const QImage img = part->toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage two = whole.copy(res.charLeft(3), 0, res.charWidth(3), whole.height()).convertToFormat(QImage::Format_ARGB32);
    const QImage one = whole.copy(res.charLeft(2), 0, res.charWidth(2), whole.height()).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(img.copy(0, 0, two.width(), two.height()), two);
    QCOMPARE(img.copy(two.width(), 0, one.width(), one.height()), one);

    // A character missing from the text shows the first character's strip.
    std::unique_ptr<QPixmap> missing(res.textPixmap(true, QStringLiteral("Z")));
    QVERIFY(missing);
    QCOMPARE(missing->toImage().convertToFormat(QImage::Format_ARGB32),
             whole.copy(0, 0, res.charWidth(0), whole.height()).convertToFormat(QImage::Format_ARGB32));

    // Position lists survive their text form, empty parts reading 0.
    res.setPosInfo(QStringLiteral("3,,x,9"));
    QCOMPARE(res.posInfoText(), QStringLiteral("3,0,0,9"));
    res.setPosInfo(QString());
    QCOMPARE(res.posInfoText(), QString());
}

void TestCLedRealTime::pictureResourceScaling_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("rendered");
    // The proportions are not kept: 300 x 100 becomes the full 256 x 128, where keeping them would
    // give a height of about 85.
    QTest::newRow("wider than the region: scaled to it exactly") << QSize(300, 100) << QSize(256, 128);
    QTest::newRow("fits: unchanged") << QSize(200, 100) << QSize(200, 100);
}

void TestCLedRealTime::pictureResourceScaling()
{
    QFETCH(QSize, source);
    QFETCH(QSize, rendered);
    CLedRealTimeItem res;
    res.Type = 1;
    res.Source = writePng(QStringLiteral("src.png"), source, Qt::blue);
    res.formatRes(256, 128);
    QVERIFY(!res.FormatRes.isEmpty());
    QCOMPARE(QImage(res.formatResPath()).size(), rendered);
    QCOMPARE(res.displayName(), QStringLiteral("src.png"));

    // The source goes away: the rendered copy stays while it exists, then the name is dropped.
    QFile::remove(res.Source);
    const QString kept = res.FormatRes;
    res.formatRes(256, 128);
    QCOMPARE(res.FormatRes, kept);
    QFile::remove(res.formatResPath());
    res.formatRes(256, 128);
    QVERIFY(res.FormatRes.isEmpty());
}

void TestCLedRealTime::pictureResourceThatIsNoFile_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::newRow("a pipe nobody writes") << true;
    QTest::newRow("an endless device") << false;
}

// A picture resource whose source became a pipe or a device is treated as a source that is gone:
// the copy rendered earlier stays while it exists, then the name is dropped; nothing waits.
void TestCLedRealTime::pictureResourceThatIsNoFile()
{
    QFETCH(bool, pipe);
    const QString fifo = QDir::current().absoluteFilePath(QStringLiteral("stalled.png"));
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here.
    // The other row uses /dev/zero, which opens at once but never reaches an end.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    CLedRealTimeItem res;
    res.Type = 1;
    res.Source = writePng(QStringLiteral("src.png"), QSize(20, 10), Qt::blue);
    // A real picture is rendered first, so that there is an earlier copy to keep once the source
    // is swapped.
    res.formatRes(256, 128);
    const QString kept = res.FormatRes;
    QVERIFY(!kept.isEmpty());
    res.Source = pipe ? fifo : QStringLiteral("/dev/zero");
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {fifo});
    res.formatRes(256, 128);
    // Stored now and compared later: a failing QCOMPARE leaves the function at once, and a stall
    // should be reported by the watch's verdict first. The watch spans both formatRes() calls.
    const QString whileCopied = res.FormatRes;
    QFile::remove(res.formatResPath());
    res.formatRes(256, 128);
    QVERIFY2(watch.finished(), watch.verdict().constData());
    QCOMPARE(whileCopied, kept);
    QVERIFY(res.FormatRes.isEmpty());
    // Neither call may leave a file behind, not even a partly written one read from the pipe or
    // the device.
    QCOMPARE(QDir(gDownDir).entryList(QDir::Files), QStringList());
}

// The middle one of three resources cannot be rendered. Export leaves it out, but the ones after
// it keep their list positions as ids.
void TestCLedRealTime::exportWithGap()
{
    std::unique_ptr<CLedRealTimeFresh> region(make(128, 64));
    CLedRealTimeFreshWidget *w = region->freshWidget();
    w->addResource(QFont(QStringLiteral("Tahoma"), 12), Qt::red, QStringLiteral("Hi"));
    auto *pic = new CLedRealTimeItem;
    pic->Type = 1;
    pic->Source = QStringLiteral("no-such-file.png");
    w->RTResList.append(pic);
    w->addResource(QFont(QStringLiteral("Tahoma"), 12), Qt::yellow, QStringLiteral("Yo"));
    w->addRect(new QRect(QPoint(1, 2), QPoint(40, 21)));
    // This QRect constructor takes inclusive corners, so 0 to 127 and 30 to 63 give W 128 and H 34
    // in the export below.
    w->addRect(new QRect(QPoint(0, 30), QPoint(127, 63)));
    QVERIFY(region->isEmpty() == false);
    // No formatRes() call comes before this in the test, yet the size must already count the
    // rendered files.
    const qint64 size = region->downFilesSize(false);
    QVERIFY(size > 0);
    QVERIFY(pic->FormatRes.isEmpty());

    CFreeNode program(QStringLiteral("Program"));
    QVERIFY(region->exportForDownLoad(&program));
    std::unique_ptr<CFreeNode> regionNode(program.childAt(0));
    std::unique_ptr<CFreeNode> level3(regionNode->findPath(QStringLiteral("Node")));
    QVERIFY(level3 && level3->isValid());
    QCOMPARE(level3->attribute(QStringLiteral("Level")), QStringLiteral("3"));
    QCOMPARE(level3->attribute(QStringLiteral("Type")), QStringLiteral("9"));
    const CLedRealTimeItem *r0 = w->resourceAt(0);
    const CLedRealTimeItem *r2 = w->resourceAt(2);
    // Each rendered resource adds a MaterialPath attribute followed by its own 4/0 node; the 4/1
    // nodes of the rectangles come after all resources. That puts the third resource's node at
    // child 3 and the second rectangle's at child 5.
    QCOMPARE(childSummary(level3.get()),
             (QStringList{QStringLiteral("MaterialPath=") + r0->FormatRes, QStringLiteral("Node:4/0"),
                          QStringLiteral("MaterialPath=") + r2->FormatRes, QStringLiteral("Node:4/0"),
                          QStringLiteral("Node:4/1"), QStringLiteral("Node:4/1")}));
    std::unique_ptr<CFreeNode> res2(level3->childAt(3));
    // Id is 2 and not 1 although only one node comes before it, so it agrees with the list
    // position a task holds in ResId.
    QCOMPARE(childSummary(res2.get()),
             (QStringList{QStringLiteral("Id=2"), QStringLiteral("Path=") + r2->FormatRes, QStringLiteral("Text=Yo"),
                          QStringLiteral("PosInfo=") + r2->posInfoText()}));
    std::unique_ptr<CFreeNode> rect1(level3->childAt(5));
    QCOMPARE(childSummary(rect1.get()),
             (QStringList{QStringLiteral("Id=1"), QStringLiteral("X=0"), QStringLiteral("Y=30"), QStringLiteral("W=128"),
                          QStringLiteral("H=34")}));

    QStringList files;
    region->appendDownFiles(files);
    // Unlike the export, the file list keeps an empty entry for the unrendered resource, so its
    // indexes match the resource list.
    QCOMPARE(files, (QStringList{r0->FormatRes, QString(), r2->FormatRes}));
    QCOMPARE(size, QFileInfo(r0->formatResPath()).size() + QFileInfo(r2->formatResPath()).size());

    // Rectangles and tasks alone show nothing.
    std::unique_ptr<CLedRealTimeFresh> bare(make(128, 64));
    bare->freshWidget()->addRect(new QRect(0, 0, 8, 8));
    bare->freshWidget()->RTTaskList.append(new CLedRealTimeTask);
    QVERIFY(bare->isEmpty());
}

void TestCLedRealTime::projectListsRoundTrip()
{
    std::unique_ptr<CLedRealTimeFresh> region(make(128, 64));
    CLedRealTimeFreshWidget *w = region->freshWidget();
    w->addResource(QFont(QStringLiteral("Tahoma"), 14), QColor(1, 2, 3), QStringLiteral("AB"));
    // Rendered before saving, so that PosInfo and FormatRes have values for the comparison after
    // loading.
    w->resourceAt(0)->formatRes(128, 64);
    auto *pic = new CLedRealTimeItem;
    pic->Type = 1;
    pic->Source = QStringLiteral("/pics/a.png");
    w->RTResList.append(pic);
    auto *rect = new QRect;
    // Corners are inclusive: 137 - 10 + 1 = 128 and 51 - 20 + 1 = 32, which are the W and H
    // written to the file.
    rect->setCoords(10, 20, 137, 51);
    w->addRect(rect);
    auto *task = new CLedRealTimeTask;
    task->RectId = 0;
    task->ResId = 1;
    task->IsClear = true;
    task->IsRectReset = false;
    task->IsPart = true;
    task->PartText = QStringLiteral("BA");
    // PlayTime is not part of the project format. It is set to a value other than 0 to show that
    // it is neither written nor read back.
    task->PlayTime = 30;
    task->setAlign(false, 2, 1);
    w->RTTaskList.append(task);

    CFreeNode program(QStringLiteral("Program"));
    region->saveToXml(&program);
    std::unique_ptr<CFreeNode> node(program.childAt(0));
    // children() hands over both the list and the nodes in it. The unique_ptr frees only the list,
    // so the nodes need the qDeleteAll() further down.
    std::unique_ptr<QList<CFreeNode *>> lists(node->children(QStringLiteral("List")));
    QCOMPARE(lists->size(), 3);
    QStringList names;
    for (CFreeNode *l : *lists)
        names << l->attribute(QStringLiteral("Name"));
    QCOMPARE(names, (QStringList{"RTResList", "RTRectList", "RTTaskList"}));
    std::unique_ptr<CFreeNode> textItem(lists->at(0)->childAt(0));
    QCOMPARE(textItem->attribute(QStringLiteral("Family")), QStringLiteral("Tahoma"));
    QCOMPARE(textItem->attribute(QStringLiteral("Size")), QStringLiteral("14"));
    std::unique_ptr<CFreeNode> picItem(lists->at(0)->childAt(1));
    QVERIFY(!picItem->hasAttribute(QStringLiteral("Family")));
    std::unique_ptr<CFreeNode> rectItem(lists->at(1)->childAt(0));
    QCOMPARE(rectItem->attribute(QStringLiteral("W")), QStringLiteral("128"));
    QCOMPARE(rectItem->attribute(QStringLiteral("H")), QStringLiteral("32"));
    std::unique_ptr<CFreeNode> taskItem(lists->at(2)->childAt(0));
    // setAlign(false, 2, 1) stores 1 * 16 + 2 = 0x12, written to the file in decimal as 18.
    QCOMPARE(taskItem->attribute(QStringLiteral("Align")), QStringLiteral("18"));
    QCOMPARE(taskItem->attribute(QStringLiteral("IsRectReset")), QStringLiteral("0"));
    QVERIFY(!taskItem->hasAttribute(QStringLiteral("PlayTime")));
    qDeleteAll(*lists);

    std::unique_ptr<CLedRealTimeFresh> back(make(128, 64));
    back->loadFromXml(node.get());
    CLedRealTimeFreshWidget *b = back->freshWidget();
    QCOMPARE(b->RTResList.size(), 2);
    const CLedRealTimeItem *t = b->resourceAt(0);
    QCOMPARE(t->Source, QStringLiteral("AB"));
    QCOMPARE(t->font.family(), QStringLiteral("Tahoma"));
    QCOMPARE(t->font.pointSize(), 14);
    QCOMPARE(t->color, QColor(1, 2, 3));
    QCOMPARE(t->posInfoText(), w->resourceAt(0)->posInfoText());
    QCOMPARE(t->FormatRes, w->resourceAt(0)->FormatRes);
    QCOMPARE(b->resourceAt(1)->Type, quint8(1));
    QCOMPARE(b->resourceAt(1)->Source, QStringLiteral("/pics/a.png"));
    QCOMPARE(*b->rectAt(0), *rect);
    const CLedRealTimeTask *bt = b->taskAt(0);
    QCOMPARE(bt->ResId, 1);
    QVERIFY(bt->IsClear && !bt->IsRectReset && bt->IsPart);
    QCOMPARE(bt->PartText, QStringLiteral("BA"));
    QCOMPARE(int(bt->Align), 0x12);
    QCOMPARE(bt->PlayTime, 0);

    // Written again, the same text.
    CFreeNode again(QStringLiteral("Program"));
    back->saveToXml(&again);
    QCOMPARE(again.toString(), program.toString());
}

void TestCLedRealTime::missingTaskAttributes()
{
    CFreeNode node(QStringLiteral("Region"));
    // The lists come in another order than saving writes them, with an unknown one between, so
    // loading has to go by name and not by position. The task also comes before the resource it
    // names.
    node.setContent(QStringLiteral(
        "<Region><List Name=\"RTRectList\"><Item X=\"4\" Y=\"5\" W=\"0\" H=\"6\"/></List>"
        "<List Name=\"Other\"><Item/></List>"
        "<List Name=\"RTTaskList\"><Item RectId=\"0\" ResId=\"0\" IsClear=\"yes\"/></List>"
        "<List Name=\"RTResList\"><Item Type=\"0\" Source=\"x\" FormatRes=\"../../etc/passwd\"/></List></Region>"));
    std::unique_ptr<CLedRealTimeFresh> region(make());
    CLedRealTimeFreshWidget *w = region->freshWidget();
    w->loadAttributes(&node);
    QCOMPARE(w->RTRectList.size(), 1);
    // A rectangle of zero width is kept as an invalid one and not dropped, since dropping it would
    // shift the ids that tasks use for the rectangles after it.
    QVERIFY(!w->rectAt(0)->isValid());
    const CLedRealTimeTask *t = w->taskAt(0);
    QVERIFY(t);
    // A missing Align reads as 0, left top, and not as the 255 that means stretched.
    QCOMPARE(int(t->Align), 0);
    QVERIFY(!t->IsRectReset);
    // "yes" does not count as true; saving writes flags as numbers, such as the 0 for IsRectReset.
    QVERIFY(!t->IsClear);
    QVERIFY(!t->pixmap);
    // A rendered name with a folder part is not taken: it could point outside down/.
    QCOMPARE(w->resourceAt(0)->FormatRes, QString());
    // A position outside its list gives null, whether negative or past the end.
    QCOMPARE(w->rectAt(5), nullptr);
    QCOMPARE(w->resourceAt(-1), nullptr);
    QCOMPARE(w->taskAt(1), nullptr);
}

void TestCLedRealTime::tasksFollowTheirEntries_data()
{
    // Three rectangles and three resources; tasks (rect, res, clear) before and after one edit.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("at");
    QTest::addColumn<QList<int>>("rectIds");
    QTest::addColumn<QList<int>>("resIds");
    QTest::addColumn<int>("dropped");
    // Tasks start as (0,0) (1,1) (2,2) and a clearing task (1,2).
    QTest::newRow("remove rect 1: its tasks go, later ids follow")
        << "removeRect" << 1 << QList<int>{0, 1} << QList<int>{0, 2} << 2;
    // Task (2,2) goes, while the clearing task stays with ResId 2, which now lies past the end of
    // a list of two.
    QTest::newRow("remove resource 2: the clearing task stays")
        << "removeResource" << 2 << QList<int>{0, 1, 1} << QList<int>{0, 1, 2} << 1;
    // Task (0,0) goes and the higher resource ids drop by one, the clearing task's included:
    // (1,1), (2,2) and (1,2) become (1,0), (2,1) and (1,1).
    QTest::newRow("remove resource 0") << "removeResource" << 0 << QList<int>{1, 2, 1} << QList<int>{0, 1, 1} << 1;
    // Rectangles 1 and 2 change places, so the ids 1 and 2 are swapped in the tasks as well.
    QTest::newRow("move rect 2 up: tasks keep their rectangles")
        << "moveRectUp" << 2 << QList<int>{0, 2, 1, 2} << QList<int>{0, 1, 2, 2} << 0;
    QTest::newRow("move rect 0 up: nothing") << "moveRectUp" << 0 << QList<int>{0, 1, 2, 1} << QList<int>{0, 1, 2, 2} << 0;
    QTest::newRow("move rect 2 down: nothing") << "moveRectDown" << 2 << QList<int>{0, 1, 2, 1} << QList<int>{0, 1, 2, 2} << 0;
    QTest::newRow("move resource 0 down") << "moveResourceDown" << 0 << QList<int>{0, 1, 2, 1} << QList<int>{1, 0, 2, 2} << 0;
    QTest::newRow("move resource 1 up") << "moveResourceUp" << 1 << QList<int>{0, 1, 2, 1} << QList<int>{1, 0, 2, 2} << 0;
    QTest::newRow("negative position: nothing") << "removeRect" << -1 << QList<int>{0, 1, 2, 1} << QList<int>{0, 1, 2, 2} << 0;
    QTest::newRow("past the end: nothing") << "removeResource" << 3 << QList<int>{0, 1, 2, 1} << QList<int>{0, 1, 2, 2} << 0;
}

void TestCLedRealTime::tasksFollowTheirEntries()
{
    QFETCH(QString, edit);
    QFETCH(int, at);
    QFETCH(QList<int>, rectIds);
    QFETCH(QList<int>, resIds);
    QFETCH(int, dropped);
    std::unique_ptr<CLedRealTimeFresh> region(make());
    CLedRealTimeFreshWidget *w = region->freshWidget();
    QList<QRect *> rects;
    QList<CLedRealTimeItem *> resources;
    for (int i = 0; i < 3; ++i) {
        rects << new QRect(i * 10, 0, 8, 8);
        w->addRect(rects.last());
        w->addResource(QFont(), Qt::red, QString::number(i));
        resources << w->RTResList.last();
    }
    const QList<QPair<int, int>> tasks{{0, 0}, {1, 1}, {2, 2}, {1, 2}};
    QList<CLedRealTimeTask *> made;
    for (const auto &p : tasks) {
        auto *t = new CLedRealTimeTask;
        t->RectId = p.first;
        t->ResId = p.second;
        made << t;
        w->RTTaskList.append(t);
    }
    made.last()->IsClear = true;
    // What each surviving task showed before the edit.
    QHash<CLedRealTimeTask *, QPair<QRect *, CLedRealTimeItem *>> before;
    // Pointers are stored, not values, so the check after the edit is that a task names the very
    // same object.
    for (CLedRealTimeTask *t : made)
        before.insert(t, {w->rectAt(t->RectId), w->resourceAt(t->ResId)});

    // Stays 0 for the moves, which drop no task.
    int gone = 0;
    if (edit == QLatin1String("removeRect"))
        gone = w->removeRect(at);
    else if (edit == QLatin1String("removeResource"))
        gone = w->removeResource(at);
    else if (edit == QLatin1String("moveRectUp"))
        w->moveRectUp(at);
    else if (edit == QLatin1String("moveRectDown"))
        w->moveRectDown(at);
    else if (edit == QLatin1String("moveResourceUp"))
        w->moveResourceUp(at);
    else if (edit == QLatin1String("moveResourceDown"))
        w->moveResourceDown(at);
    QCOMPARE(gone, dropped);
    QList<int> gotRects, gotRes;
    // Only tasks still in the list are looked at. The map may also hold pointers to removed ones,
    // which must not be followed.
    for (CLedRealTimeTask *t : w->RTTaskList) {
        gotRects << t->RectId;
        gotRes << t->ResId;
        // Every surviving task still names what it named, unless it only clears.
        QCOMPARE(w->rectAt(t->RectId), before.value(t).first);
        // A clearing task needs no picture, so its ResId may point past the end after a removal;
        // its rectangle still has to match.
        if (!t->IsClear)
            QCOMPARE(w->resourceAt(t->ResId), before.value(t).second);
    }
    QCOMPARE(gotRects, rectIds);
    QCOMPARE(gotRes, resIds);
}

void TestCLedRealTime::madeByKindCoversProgram()
{
    // The table of makers is shared by the whole process. Putting an empty maker in first makes
    // sure that the one createRegion() finds comes from installPlainRegionKinds().
    setRegionMaker(LED_Type_RealTimeFresh, CLedRegionMaker());
    installPlainRegionKinds();
    auto *screen = new CLedScreen(m_parent, 96, 48);
    auto *program = new CLedProgram(screen);
    program->resize(96, 48);
    std::unique_ptr<CLedRegion> region(createRegion(LED_Type_RealTimeFresh, program));
    // The kind number alone would not show which class was made, so the type of the object itself
    // is checked.
    QVERIFY(dynamic_cast<CLedRealTimeFresh *>(region.get()));
    QCOMPARE(region->rect, QRect(0, 0, 96, 48));
    QCOMPARE(region->itemWidget->parentWidget(), static_cast<QWidget *>(program));
    QCOMPARE(region->name, QStringLiteral("RealTimeFresh"));
    QVERIFY(!region->resizable);
    QCOMPARE(region->itemWidget->size(), QSize(96, 48));
}

// The region covers its program whatever place and size its file gives: it was read at the
// file's place with the program's size, part of it off the screen.
void TestCLedRealTime::readCoveringTheProgram_data()
{
    QTest::addColumn<QString>("keys");

    QTest::newRow("its own place") << "<Attribute Name=\"X_Coor\">0</Attribute><Attribute Name=\"Y_Coor\">0</Attribute>";
    QTest::newRow("moved right") << "<Attribute Name=\"X_Coor\">16</Attribute>";
    QTest::newRow("moved down, smaller") << "<Attribute Name=\"Y_Coor\">9</Attribute><Attribute Name=\"Width\">20</Attribute>"
                                            "<Attribute Name=\"Height\">10</Attribute>";
    // These are the two ends of the int range, where simply adding a height to the y position
    // would overflow.
    QTest::newRow("far off") << "<Attribute Name=\"X_Coor\">-2147483648</Attribute><Attribute Name=\"Y_Coor\">2147483647</Attribute>";
}

void TestCLedRealTime::readCoveringTheProgram()
{
    QFETCH(QString, keys);
    setRegionMaker(LED_Type_RealTimeFresh, CLedRegionMaker());
    installPlainRegionKinds();
    auto *screen = new CLedScreen(m_parent, 96, 48);
    // The program is not resized here, so the 96 x 48 expected below has to come from the screen.
    auto *program = new CLedProgram(screen);
    std::unique_ptr<CLedRegion> region(createRegion(LED_Type_RealTimeFresh, program));
    CFreeNode node(QStringLiteral("Node"));
    QVERIFY(node.setContent(QStringLiteral("<Node Level=\"2\" Type=\"8\">") + keys + QStringLiteral("</Node>")));
    region->loadFromXml(&node);
    // Both the widget's place and the rectangle worked out from it are compared, since the values
    // read from the file must survive in neither.
    QCOMPARE(region->itemWidget->geometry(), QRect(0, 0, 96, 48));
    QCOMPARE(region->rectFromWidget(), QRect(0, 0, 96, 48));
}

// QTEST_MAIN creates the application object that widgets and pixmaps need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCLedRealTime)
#include "tst_cledrealtime.moc"
