// The clock region: its defaults, the dial marks, the text layout, the project keys and what it
// exports for the controller.
#include "cfreenode.h"
#include "cledclock.h"
#include "cledclockwidget.h"
#include "cledregionfactory.h"
#include "cledplainregion.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "colorhelpers.h"
#include "leddownfolder.h"
#include "lunartext.h"

#include <QtTest>
#include <QTemporaryDir>

#include "../support/stallwatch.h"

#include <sys/stat.h>

#include <cmath>
#include <memory>

namespace {

// Saturday, the first day of the lunar year 2024.
const QDateTime FixedNow(QDate(2024, 2, 10), QTime(13, 45, 30));

// Flattens a node's children into one comparable list in document order. An attribute gives its
// name, any other element its tag with level and type, as in "Node(4,0)", so one comparison checks
// which keys exist, their order and where child nodes sit. childAt hands over an object the caller
// must delete, hence the unique_ptr.
QStringList keysAndNodes(CFreeNode *node)
{
    QStringList out;
    for (int i = 0, n = node->childCount(); i < n; ++i) {
        std::unique_ptr<CFreeNode> c(node->childAt(i));
        if (c->tagName() == QLatin1String("Attribute"))
            out << c->attribute(QStringLiteral("Name"));
        else
            out << c->tagName() + QLatin1Char('(') + c->attribute(QStringLiteral("Level")) + QLatin1Char(',')
                       + c->attribute(QStringLiteral("Type")) + QLatin1Char(')');
    }
    return out;
}

// Returns the first match. The "<missing>" marker keeps an absent key distinct from one that is
// present but empty, a difference the export tests depend on.
QString keyValue(CFreeNode *node, const QString &key)
{
    for (int i = 0, n = node->childCount(); i < n; ++i) {
        std::unique_ptr<CFreeNode> c(node->childAt(i));
        if (c->tagName() == QLatin1String("Attribute") && c->attribute(QStringLiteral("Name")) == key)
            return c->text();
    }
    return QStringLiteral("<missing>");
}

// Child "Node" elements of a node.
QList<CFreeNode *> childNodes(CFreeNode *node)
{
    QList<CFreeNode *> out;
    // Only the list object is freed here. The nodes it points to pass to the caller, who has to
    // delete each one, as the tests do by wrapping them in unique_ptr.
    std::unique_ptr<QList<CFreeNode *>> list(node->children(QStringLiteral("Node")));
    return *list;
}

// Whether a pixel of the colour lies within one pixel of the point.
bool colourNear(const QImage &image, QPointF p, const QColor &colour)
{
    // Searches a 3 x 3 block because a mark's computed place is rarely a whole pixel. The colour
    // must match exactly in RGB; the alpha check keeps fully transparent pixels, whose RGB means
    // nothing, from counting as black marks.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QPoint q(int(std::lround(p.x())) + dx, int(std::lround(p.y())) + dy);
            if (image.rect().contains(q) && image.pixelColor(q).rgb() == colour.rgb() && image.pixelColor(q).alpha() > 0)
                return true;
        }
    }
    return false;
}

// On a 200 x 200 dial (one unit a pixel), the places at the radius, angle 0 pointing to 3 o'clock
// as the painter draws its marks, turning clockwise by step degrees.
int marksAt(const QImage &image, double radius, double step, int count, const QColor &colour, QList<int> *where = nullptr)
{
    // Image y grows downwards, so a growing angle turns clockwise. With radius 91 and a step of
    // 30, k = 0 probes (191,100) at 3 o'clock and k = 3 probes (100,191) at 6 o'clock. The indices
    // put into `where` therefore count from 3 o'clock, not from 12.
    int found = 0;
    for (int k = 0; k < count; ++k) {
        const double a = k * step * M_PI / 180.0;
        if (colourNear(image, QPointF(100 + radius * std::cos(a), 100 + radius * std::sin(a)), colour)) {
            ++found;
            if (where)
                where->append(k);
        }
    }
    return found;
}

// Rebuilds the name a file in the down folder should have from its content, so comparing it with
// the real name proves that the two belong together.
QString md5Name(const QString &path)
{
    return fileMd5Hex(path) + QStringLiteral(".png");
}

} // namespace

class TestCLedClock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newClockDefaults();
    void dialMarks_data();
    void dialMarks();
    void dialPicture_data();
    void dialPicture();
    void lineTexts_data();
    void lineTexts();
    void layout_data();
    void layout();
    void textInsert();
    void projectKeysRoundTrip();
    void projectKeysInAnyOrder();
    void textItemListFallsBack_data();
    void textItemListFallsBack();
    void madeByKind();

    void exportTimeOnlyClock();
    void exportAnalogClock_data();
    void exportAnalogClock();
    void exportLineKinds_data();
    void exportLineKinds();
    void exportTwiceGivesTheSameFiles();
    void previewPicture();

private:
    // The caller owns the clock and must destroy it before cleanup() deletes the parent widget;
    // the tests hold it in a unique_ptr that ends with the test function.
    CLedClock *newClock(int w = 200, int h = 200);

    // A fresh working directory for each test, so the relative path "down/" starts out empty every
    // time.
    QTemporaryDir *m_dir = nullptr;
    QWidget *m_parent = nullptr;
};

void TestCLedClock::initTestCase()
{
    // Pictures and widths depend on the font: pin the families the clock asks for.
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    // Every clock in these tests reads this fixed time, which keeps texts, widths and hand
    // positions the same on each run. A test that replaces the source has to put it back.
    setClockNowSource([] { return FixedNow; });
}

// Exports write to "down" relative to the current directory, so the process moves into the
// temporary directory first and the folder is created there.
void TestCLedClock::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QDir::setCurrent(m_dir->path());
    QDir().mkpath(QStringLiteral("down"));
    m_parent = new QWidget;
    m_parent->resize(400, 300);
}

// The process leaves the temporary directory before it is removed, so it is never left standing in
// a deleted directory, which some platforms refuse to remove.
void TestCLedClock::cleanup()
{
    delete m_parent;
    m_parent = nullptr;
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
    deleteCalendar();
}

// The last two arguments are the inclusive right and bottom edges, so a clock 200 pixels wide ends
// at 199.
CLedClock *TestCLedClock::newClock(int w, int h)
{
    return new CLedClock(m_parent, 0, 0, w - 1, h - 1);
}

// isTicking() tells whether the clock is meant to run, while the timer itself is active only as
// long as the widget is visible. Showing and hiding the parent is enough to start and stop it.
void TestCLedClock::newClockDefaults()
{
    std::unique_ptr<CLedClock> clock(newClock());
    CLedClockWidget *w = clock->clockWidget();
    QVERIFY(w);
    QCOMPARE(clock->type, int(LED_Type_Clock));
    QCOMPARE(clock->name, QStringLiteral("Clock"));
    // It ticks while shown only.
    QVERIFY(w->isTicking());
    QVERIFY(!w->p_timer->isActive());
    m_parent->show();
    QVERIFY(w->p_timer->isActive());
    m_parent->hide();
    QVERIFY(!w->p_timer->isActive());
    QCOMPARE(w->p_timer->interval(), 1000);
    QVERIFY(w->IsAnalog);
    QVERIFY(!w->BGIsPixmap);
    QCOMPARE(w->itemOrder, QList<int>({0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!w->textItems[i]->Show);
        QCOMPARE(w->textItems[i]->Type, i);
        QCOMPARE(w->textItems[i]->font.pixelSize(), 9);
        QCOMPARE(w->textItems[i]->Color, QColor(Qt::red));
    }
    QCOMPARE(w->textItems[3]->Format, QStringLiteral("hh:mm:ss"));
    QCOMPARE(w->ColorHour, QColor(255, 0, 0, 128));
    QCOMPARE(w->ColorSecond, QColor(0, 0, 255, 128));
    QVERIFY(!clock->isEmpty());

    // Made digital it shows the time line; with every line hidden it is empty.
    w->setAnalog(false);
    QVERIFY(w->textItems[3]->Show);
    QVERIFY(!clock->isEmpty());
    w->textItems[3]->Show = false;
    QVERIFY(clock->isEmpty());
    // Back to analog: the time line is hidden, the dial makes it non-empty.
    w->textItems[3]->Show = true;
    w->setAnalog(true);
    QVERIFY(!w->textItems[3]->Show);
    QVERIFY(!clock->isEmpty());
}

// 48 minute marks are the 60 minute places less the 12 that coincide with hours. Hour kind 3
// leaves the four quarter places free of marks, 12 - 4 = 8, and kind 4 leaves all twelve free.
void TestCLedClock::dialMarks_data()
{
    QTest::addColumn<int>("hourType");
    QTest::addColumn<int>("minuteType");
    QTest::addColumn<int>("hourMarks");
    QTest::addColumn<int>("minuteMarks");

    QTest::newRow("default: rectangles and dots") << 2 << 1 << 12 << 48;
    QTest::newRow("lines") << 0 << 0 << 12 << 48;
    QTest::newRow("dots and rectangles") << 1 << 2 << 12 << 48;
    QTest::newRow("numerals: quarters left empty") << 3 << 0 << 8 << 48;
    QTest::newRow("all numerals, no minute marks") << 4 << 3 << 0 << 0;
    QTest::newRow("unknown kinds draw nothing") << 7 << 9 << 0 << 0;
}

void TestCLedClock::dialMarks()
{
    QFETCH(int, hourType);
    QFETCH(int, minuteType);
    QFETCH(int, hourMarks);
    QFETCH(int, minuteMarks);

    std::unique_ptr<CLedClock> clock(newClock());
    CLedClockWidget *w = clock->clockWidget();
    w->TypeScaleHour = hourType;
    w->TypeScaleMinute = minuteType;
    // The dial is a cached picture, so the mark kinds set above have no effect until it is drawn
    // again.
    w->refreshDialPlate();
    QVERIFY(w->dialPlate);
    QCOMPARE(w->dialPlate->size(), QSize(200, 200));
    const QImage dial = w->dialPlate->toImage();

    QList<int> hours;
    QCOMPARE(marksAt(dial, 91, 30, 12, w->ColorScaleHour, &hours), hourMarks);
    // Index 0 is 3 o'clock, so the quarter places are 0, 3, 6 and 9 and the remaining eight are
    // the ones listed.
    if (hourType == 3) // 3, 6, 9 and 12 o'clock stay empty
        QCOMPARE(hours, QList<int>({1, 2, 4, 5, 7, 8, 10, 11}));
    // Minute marks sit between the hour places.
    QCOMPARE(marksAt(dial, 93.5, 6, 60, w->ColorScaleMinute), minuteMarks);
    // Nothing is drawn in the middle of the dial.
    QCOMPARE(dial.pixelColor(100, 100).alpha(), 0);

    if (hourType == 2) {
        // A 12 x 6 hour rectangle at 3 o'clock: x 186..197, y 97..102.
        QVERIFY(colourNear(dial, QPointF(187, 100), w->ColorScaleHour));
        QVERIFY(colourNear(dial, QPointF(196, 100), w->ColorScaleHour));
        // A pixel just inside the rectangle's inner edge must still be transparent; without this
        // check a longer mark, such as a line, would pass as well.
        QCOMPARE(dial.pixelColor(182, 100).alpha(), 0);
    }
}

// A picture larger than the widget in either direction is stretched to the full 200 x 200 without
// keeping its proportions: 120 x 260 fits in width but still becomes 200 x 200. One that fits both
// ways keeps its size. A default QSize is invalid and stands for a file that is not created.
void TestCLedClock::dialPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("plate");
    QTest::newRow("wider than the widget") << QSize(300, 150) << QSize(200, 200);
    QTest::newRow("higher only") << QSize(120, 260) << QSize(200, 200);
    QTest::newRow("smaller kept") << QSize(50, 40) << QSize(50, 40);
    QTest::newRow("missing file") << QSize() << QSize();
}

void TestCLedClock::dialPicture()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, plate);
    std::unique_ptr<CLedClock> clock(newClock());
    CLedClockWidget *w = clock->clockWidget();
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("dial.png"));
    if (picture.isValid()) {
        QImage image(picture, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(path));
    }
    w->BGIsPixmap = true;
    w->AnalogPixmap = path;
    w->refreshDialPlate();
    // With no readable picture there is no plate at all, not even a drawn dial, and the test must
    // return before it would follow the null pointer.
    if (!plate.isValid()) {
        QVERIFY(!w->dialPlate);
        return;
    }
    QVERIFY(w->dialPlate);
    QCOMPARE(w->dialPlate->size(), plate);
}

// The slot picks the kind of line: 0 lunar date, 1 date, 2 day of the week, 3 time. For slot 2 the
// format is a comma-separated list of names starting with Sunday, so Wednesday is entry 3. In a
// list of two names that entry does not exist and the previous text must stay.
void TestCLedClock::lineTexts_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");

    const QDateTime sunday(QDate(2024, 2, 11), QTime(8, 5, 9));
    const QDateTime wednesday(QDate(2024, 2, 14), QTime(23, 59, 59));
    QTest::newRow("lunar") << FixedNow << 0 << QString() << QStringLiteral("农历一月初一");
    QTest::newRow("lunar tenth") << QDateTime(QDate(2024, 2, 19), QTime(1, 0)) << 0 << QString()
                                 << QStringLiteral("农历一月初十");
    QTest::newRow("date") << FixedNow << 1 << QStringLiteral("yyyy-MM-dd") << QStringLiteral("2024-02-10");
    QTest::newRow("Chinese date") << FixedNow << 1 << QStringLiteral("yyyy年MM月dd日") << QStringLiteral("2024年02月10日");
    QTest::newRow("Saturday") << FixedNow << 2 << QStringLiteral("星期日,星期一,星期二,星期三,星期四,星期五,星期六")
                              << QStringLiteral("星期六");
    QTest::newRow("Sunday is the first name") << sunday << 2 << QStringLiteral("SUN,MON,TUE,WED,THU,FRI,SAT")
                                              << QStringLiteral("SUN");
    QTest::newRow("too few names keep the text") << wednesday << 2 << QStringLiteral("SUN,MON")
                                                 << QStringLiteral("<before>");
    QTest::newRow("time") << sunday << 3 << QStringLiteral("hh:mm:ss") << QStringLiteral("08:05:09");
    QTest::newRow("Chinese time") << wednesday << 3 << QStringLiteral("hh时mm分") << QStringLiteral("23时59分");
}

void TestCLedClock::lineTexts()
{
    QFETCH(QDateTime, now);
    QFETCH(int, slot);
    QFETCH(QString, format);
    QFETCH(QString, text);
    // The lambda copies `now`, so it does not depend on the fetched variable. The fixed source is
    // restored before the first comparison because a failing QCOMPARE returns at once and would
    // leave the wrong time for later tests.
    setClockNowSource([now] { return now; });
    CLedClockTextItem item(16, QStringLiteral("DejaVu Sans"), Qt::white, slot, format);
    // The marker text makes it visible when updateText() leaves the line alone; an empty start
    // could not be told from a line set to nothing.
    item.shownText = QStringLiteral("<before>");
    item.updateText();
    setClockNowSource([] { return FixedNow; });
    QCOMPARE(item.shownText, text);
    const QFontMetrics fm(item.font);
    QCOMPARE(item.textWidth, fm.horizontalAdvance(text));
    // The line's box is as high as its pictures: the font's ascent above the baseline, its
    // descent below.
    QCOMPARE(item.textHeight, fm.ascent() + fm.descent());
    QCOMPARE(item.textAscent, fm.ascent());
}

// The align values equal Qt's flags: 32 is top, 64 bottom and 128 vertical centre. `insert` is the
// share of the free room that goes between the lines, from 0 for none to 1 for all of it.
void TestCLedClock::layout_data()
{
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<bool>("row");
    QTest::addColumn<int>("align");
    QTest::addColumn<double>("insert");

    QTest::newRow("one line, bottom half") << QList<int>{3} << false << 64 << 0.5;
    QTest::newRow("one line, top half") << QList<int>{1} << false << 32 << 0.5;
    QTest::newRow("one line, middle") << QList<int>{2} << false << 128 << 0.0;
    QTest::newRow("one line in a row") << QList<int>{3} << true << 64 << 1.0;
    QTest::newRow("stack of two, bottom half") << QList<int>{1, 3} << false << 64 << 0.5;
    QTest::newRow("stack of three, top half") << QList<int>{1, 2, 3} << false << 32 << 1.0;
    QTest::newRow("stack of four, middle") << QList<int>{0, 1, 2, 3} << false << 128 << 0.25;
    QTest::newRow("row of two") << QList<int>{1, 3} << true << 64 << 0.5;
    QTest::newRow("row of three, no gap") << QList<int>{1, 2, 3} << true << 32 << 0.0;
}

// Works out the expected positions independently from the measured text sizes and compares them
// with the widget. basePos is a baseline, so a line's top edge is basePos.y() minus its ascent,
// and most checks convert to tops first.
void TestCLedClock::layout()
{
    QFETCH(QList<int>, lines);
    QFETCH(bool, row);
    QFETCH(int, align);
    QFETCH(double, insert);

    const int W = 300, H = 160;
    std::unique_ptr<CLedClock> clock(newClock(W, H));
    CLedClockWidget *w = clock->clockWidget();
    w->setAnalog(false);
    // Going digital switched the time line on; it is hidden again so that only the lines named by
    // the row take part.
    w->textItems[3]->Show = false;
    for (int slot : lines) {
        w->textItems[slot]->Show = true;
        w->textItems[slot]->font = QFont(QStringLiteral("WenQuanYi Zen Hei"));
        // Sizes run from 14 to 20 pixels by slot, so the lines differ in height and a layout that
        // mixed up two of them, or used one height for all, would not pass.
        w->textItems[slot]->font.setPixelSize(14 + 2 * slot);
    }
    w->IsLine = row;
    w->AlignText = align;
    w->Insert = float(insert);
    w->updateTextLayout();

    const int n = lines.size();
    QList<CLedClockTextItem *> shown;
    int sumW = 0, sumH = 0, maxH = 0;
    for (int slot : lines) {
        CLedClockTextItem *item = w->textItems[slot];
        QVERIFY(item->textWidth > 0 && item->textHeight > 0);
        shown << item;
        sumW += item->textWidth;
        sumH += item->textHeight;
        maxH = qMax(maxH, item->textHeight);
    }
    const int half = H / 2;

    // A single line has no neighbour to keep a gap from, so both gap values are 0; the general
    // formula would divide by n - 1 = 0. As a row the line is centred over the full height
    // whatever the alignment, while as a stack it must stay within the chosen half.
    if (n == 1) {
        QCOMPARE(w->space, 0);
        QCOMPARE(w->maxSpace, 0);
        CLedClockTextItem *item = shown.first();
        QCOMPARE(int(item->basePos.x()), (W - item->textWidth) / 2);
        const int top = int(item->basePos.y()) - item->textAscent;
        if (row || align == 128)
            QCOMPARE(top, (H - item->textHeight) / 2);
        else if (align == 64)
            QVERIFY(top >= half && top + item->textHeight <= H);
        else
            QVERIFY(top >= 0 && top + item->textHeight <= half);
        return;
    }

    if (row) {
        QCOMPARE(w->maxSpace, (W - sumW) / (n - 1));
        // The product is formed in float and truncated, as in the expectation for a stack;
        // computing it in double could land on the other side of a whole number and differ by one
        // pixel.
        QCOMPARE(w->space, int(w->maxSpace * float(insert)));
        // Every baseline centres its own line; the row as a whole is centred.
        for (CLedClockTextItem *item : shown)
            QCOMPARE(int(item->basePos.y()), (H - item->textHeight) / 2 + item->textAscent);
        // The row's width is all text widths plus n - 1 gaps, and half of what is left over goes
        // to the left. From there each line starts where the previous one ends plus the gap.
        const int left = int(shown.first()->basePos.x());
        QCOMPARE(left, (W - (sumW + (n - 1) * w->space)) / 2);
        for (int i = 1; i < n; ++i)
            QCOMPARE(int(shown[i]->basePos.x()), int(shown[i - 1]->basePos.x()) + shown[i - 1]->textWidth + w->space);
        return;
    }

    // Top and bottom alignment share out only half the height, 80 of 160 pixels, while middle
    // alignment uses all of it. That is why the same lines get a smaller largest gap when aligned
    // to the top or bottom.
    const int area = align == 128 ? H : half;
    QCOMPARE(w->maxSpace, (area - sumH) / (n - 1));
    QCOMPARE(w->space, int(w->maxSpace * float(insert)));
    const int total = sumH + (n - 1) * w->space;
    const int firstTop = int(shown.first()->basePos.y()) - shown.first()->textAscent;
    const int areaTop = align == 64 ? half : 0;
    // For the bottom half the stack is centred between 80 and 160: a total of 60 pixels would
    // start at 80 + (80 - 60) / 2 = 90.
    QCOMPARE(firstTop, align == 128 ? (H - total) / 2 : areaTop + (half - total) / 2);
    for (int i = 0; i < n; ++i) {
        QCOMPARE(int(shown[i]->basePos.x()), (W - shown[i]->textWidth) / 2);
        if (i > 0)
            QCOMPARE(int(shown[i]->basePos.y()) - shown[i]->textAscent,
                     int(shown[i - 1]->basePos.y()) - shown[i - 1]->textAscent + shown[i - 1]->textHeight + w->space);
    }
    // The display order follows itemOrder: moving the last line first moves it up.
    w->itemOrder.swapItemsAt(0, 3);
    w->updateTextLayout();
    if (lines.contains(3) && lines.first() != 3)
        QVERIFY(w->textItems[3]->basePos.y() < w->textItems[lines.first()]->basePos.y());
}

void TestCLedClock::textInsert()
{
    std::unique_ptr<CLedClock> clock(newClock(300, 160));
    CLedClockWidget *w = clock->clockWidget();
    // maxSpace is written by hand to test the conversion alone: 3 pixels out of 6 are stored as
    // 0.5.
    w->maxSpace = 6;
    w->space = 0;
    w->setTextInsert(3);
    QCOMPARE(w->Insert, 0.5f);

    // Fewer than two lines: no room to share, nothing stored.
    w->updateTextLayout();
    QCOMPARE(w->maxSpace, 0);
    w->setTextInsert(5);
    QCOMPARE(w->Insert, 0.0f);
    QCOMPARE(w->space, 0);

    // Two stacked lines get a gap of the asked pixels, kept as a fraction of the room.
    w->setAnalog(false);
    w->textItems[1]->Show = true;
    w->AlignText = 128;
    w->updateTextLayout();
    // The request below is only meaningful when there is room for it, so this guards the test's
    // own premise: 10 pixels must be less than the whole gap.
    QVERIFY(w->maxSpace > 10);
    w->setTextInsert(10);
    QCOMPARE(w->space, 10);
    QCOMPARE(w->Insert, 10.0f / float(w->maxSpace));
    QCOMPARE(int(w->textItems[3]->basePos.y()) - w->textItems[3]->textAscent,
             int(w->textItems[1]->basePos.y()) - w->textItems[1]->textAscent + w->textItems[1]->textHeight + 10);
}

// Every value set here differs from its default, so a key that is not written or not read shows up
// as a mismatch in the second clock.
void TestCLedClock::projectKeysRoundTrip()
{
    std::unique_ptr<CLedClock> clock(newClock(120, 80));
    CLedClockWidget *w = clock->clockWidget();
    w->setAnalog(false);
    w->ColorHour = QColor(1, 2, 3, 4);
    w->TypeScaleHour = 3;
    w->FontFamilyScale = QStringLiteral("DejaVu Serif");
    w->AlignText = 128;
    w->Insert = 1.0f / 3.0f;
    w->IsLine = true;
    w->textItems[2]->Show = true;
    w->textItems[2]->Format = QStringLiteral("SUN,MON,TUE,WED,THU,FRI,SAT");
    w->textItems[0]->font.setPixelSize(21);
    w->textItems[0]->Color = QColor(10, 20, 30, 40);

    CFreeNode program(QStringLiteral("Node"));
    clock->saveToXml(&program);
    // findPath returns a node the caller owns, like childAt. The clock has added its region as a
    // child of the program node and the program node itself stays empty otherwise.
    std::unique_ptr<CFreeNode> region(program.findPath(QStringLiteral("Node")));
    QVERIFY(region);
    QCOMPARE(region->attribute(QStringLiteral("Type")), QStringLiteral("2"));
    const QStringList keys = keysAndNodes(region.get());
    const QStringList own = {"IsAnalog", "ColorHour", "ColorMinute", "ColorSecond", "BGIsPixmap", "AnalogPixmap",
                             "ColorScaleHour", "ColorScaleMinute", "TypeScaleHour", "TypeScaleMinute",
                             "FontFamilyScale", "SizeScale", "AlignText", "Insert", "IsLine"};
    const int first = keys.indexOf(QStringLiteral("IsAnalog"));
    // The region's general keys come before the clock's own block; the block must then follow
    // without gaps and in exactly this order.
    QVERIFY(first > 0);
    QCOMPARE(keys.mid(first, own.size()), own);
    // Insert is written as a percentage with six significant digits, so 1/3 becomes 33.3333 and
    // reads back as 0.333333. That is why the check after loading allows a small difference
    // instead of comparing with 1/3.
    QCOMPARE(keyValue(region.get(), "Insert"), QStringLiteral("33.3333"));
    QCOMPARE(keyValue(region.get(), "ColorHour"), QStringLiteral("1-2-3-4"));
    QCOMPARE(keyValue(region.get(), "IsAnalog"), QStringLiteral("0"));
    std::unique_ptr<CFreeNode> list(region->findPath(QStringLiteral("List")));
    QVERIFY(list);
    QCOMPARE(list->attribute(QStringLiteral("Name")), QStringLiteral("TextItem"));
    QVERIFY(!list->hasAttribute(QStringLiteral("Index")));
    QCOMPARE(list->childCount(), 4);
    std::unique_ptr<CFreeNode> lunar(list->childAt(0));
    QCOMPARE(lunar->attribute("Index"), QStringLiteral("0"));
    QCOMPARE(lunar->attribute("FontSize"), QStringLiteral("21"));
    QCOMPARE(lunar->attribute("Color"), QStringLiteral("10-20-30-40"));
    QCOMPARE(lunar->attribute("Show"), QStringLiteral("0"));

    // Created at a different size on purpose, so the matching rectangle can only come from the
    // loaded keys.
    std::unique_ptr<CLedClock> back(newClock(50, 50));
    back->loadFromXml(region.get());
    CLedClockWidget *b = back->clockWidget();
    QCOMPARE(back->rect, clock->rect);
    QVERIFY(!b->IsAnalog);
    QCOMPARE(b->ColorHour, QColor(1, 2, 3, 4));
    QCOMPARE(b->TypeScaleHour, 3);
    QCOMPARE(b->FontFamilyScale, QStringLiteral("DejaVu Serif"));
    QCOMPARE(b->AlignText, 128);
    QVERIFY(qAbs(b->Insert - 0.333333f) < 1e-6f);
    QVERIFY(b->IsLine);
    QVERIFY(b->textItems[2]->Show);
    QVERIFY(b->textItems[3]->Show);
    QCOMPARE(b->textItems[2]->Format, QStringLiteral("SUN,MON,TUE,WED,THU,FRI,SAT"));
    QCOMPARE(b->textItems[0]->font.pixelSize(), 21);
    QCOMPARE(b->textItems[0]->Color, QColor(10, 20, 30, 40));
    QCOMPARE(b->itemOrder, QList<int>({0, 1, 2, 3}));
}

// Keys are matched by name, not by position: here they come out of order and with an unknown one
// between them. Text that is no number reads as 0, the percentage 50 becomes 0.5, and keys that
// are absent leave the value in place.
void TestCLedClock::projectKeysInAnyOrder()
{
    CFreeNode region(QStringLiteral("Node"));
    QVERIFY(region.setContent(QStringLiteral(
        "<Node Level=\"2\" Type=\"2\">"
        "<Attribute Name=\"IsLine\">0</Attribute>"
        "<Attribute Name=\"Unknown\">7</Attribute>"
        "<Attribute Name=\"Insert\">50</Attribute>"
        "<Attribute Name=\"ColorSecond\">1-2-3</Attribute>"
        "<Attribute Name=\"TypeScaleMinute\">x</Attribute>"
        "</Node>")));
    std::unique_ptr<CLedClock> clock(newClock());
    CLedClockWidget *w = clock->clockWidget();
    // Set to the opposite of the stored 0, since with the default the later check could not show
    // that the key was read.
    w->IsLine = true;
    clock->loadFromXml(&region);
    QVERIFY(!w->IsLine);
    QCOMPARE(w->Insert, 0.5f);
    QCOMPARE(w->ColorSecond, QColor(Qt::black)); // a colour of three parts reads as black
    QCOMPARE(w->TypeScaleMinute, 0);
    QCOMPARE(w->TypeScaleHour, 2); // missing keys keep their value
    QCOMPARE(w->itemOrder, QList<int>({0, 1, 2, 3}));
}

void TestCLedClock::textItemListFallsBack_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QList<int>>("order");
    // Every item carries Index 0, so the order can only come from the position in the list, and
    // the kind from Type.
    auto item = [](int type, int show) {
        return QStringLiteral("<Item Index=\"0\" Type=\"%1\" FontFamily=\"DejaVu Sans\" FontSize=\"12\" "
                              "Color=\"0-255-0-255\" Show=\"%2\" Format=\"hh:mm\"/>")
            .arg(type)
            .arg(show);
    };
    QTest::newRow("no list") << QString() << QList<int>{0, 1, 2, 3};
    QTest::newRow("two items") << item(0, 1) + item(1, 1) << QList<int>{0, 1, 2, 3};
    // An order is accepted only when the first four items name each of the kinds 0 to 3 once. Too
    // few items, kind 7 or a repeated kind bring back 0,1,2,3. What follows the fourth item is not
    // looked at, so even a kind 9 there does no harm.
    QTest::newRow("a kind outside 0..3") << item(0, 1) + item(1, 1) + item(7, 1) + item(3, 1) << QList<int>{0, 1, 2, 3};
    QTest::newRow("a kind twice") << item(0, 1) + item(1, 1) + item(1, 1) + item(3, 1) << QList<int>{0, 1, 2, 3};
    QTest::newRow("a written order is kept") << item(3, 1) + item(1, 1) + item(2, 1) + item(0, 1)
                                             << QList<int>{3, 1, 2, 0};
    QTest::newRow("a fifth item is ignored") << item(0, 1) + item(1, 1) + item(2, 1) + item(3, 1) + item(9, 1)
                                             << QList<int>{0, 1, 2, 3};
}

void TestCLedClock::textItemListFallsBack()
{
    QFETCH(QString, items);
    QFETCH(QList<int>, order);
    CFreeNode region(QStringLiteral("Node"));
    const QString list = items.isEmpty() ? QString() : QStringLiteral("<List Name=\"TextItem\">") + items + QStringLiteral("</List>");
    QVERIFY(region.setContent(QStringLiteral("<Node Level=\"2\" Type=\"2\"><Attribute Name=\"IsAnalog\">0</Attribute>")
                              + list + QStringLiteral("</Node>")));
    std::unique_ptr<CLedClock> clock(newClock());
    CLedClockWidget *w = clock->clockWidget();
    clock->loadFromXml(&region);
    QCOMPARE(w->itemOrder, order);
    // Whatever order was written, slot i must keep holding kind i; itemOrder alone carries the
    // display order, and the rest of the clock relies on finding, say, the time line at index 3.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(w->textItems[i]->Type, i);
    // Every slot lays out and paints without reading past the lines.
    w->updateTextLayout();
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image);
    // The items' settings are applied even when their order is rejected: in each row with a list,
    // kind 0 appears among the first four items and passes its font size on to slot 0.
    if (!items.isEmpty())
        QCOMPARE(w->textItems[0]->font.pixelSize(), 12);
}

// The maker is cleared first so the clock has to be registered by installPlainRegionKinds itself.
// The text kind is created as a counter-check that it does not end up as a clock too.
void TestCLedClock::madeByKind()
{
    // The project reader and the add action make clocks by kind; a kind with a class keeps it.
    setRegionMaker(LED_Type_Clock, CLedRegionMaker());
    installPlainRegionKinds();
    auto *screen = new CLedScreen(m_parent, 128, 64);
    auto *program = new CLedProgram(screen);
    // Created after the screen and program, so the unique_ptr releases the region, and with it its
    // widget, before cleanup() takes down m_parent.
    std::unique_ptr<CLedRegion> region(createRegion(LED_Type_Clock, program));
    auto *clock = dynamic_cast<CLedClock *>(region.get());
    QVERIFY(clock);
    QCOMPARE(clock->itemWidget->parentWidget(), static_cast<QWidget *>(program));
    QCOMPARE(clock->rect, QRect(0, 0, 64, 32));
    std::unique_ptr<CLedRegion> text(createRegion(LED_Type_Text, program));
    QVERIFY(text && !dynamic_cast<CLedClock *>(text.get()));
}

// The exported tree has three levels: the region (level 2), its text content (level 3, type 5) and
// one glyph node (level 4) for each line shown. A digital clock shows just the time line by
// default, so only the time keys and a single glyph node appear.
void TestCLedClock::exportTimeOnlyClock()
{
    std::unique_ptr<CLedClock> clock(newClock(160, 64));
    CLedClockWidget *w = clock->clockWidget();
    w->setAnalog(false);
    CFreeNode program(QStringLiteral("Node"));
    QVERIFY(clock->exportForDownLoad(&program));

    QList<CFreeNode *> regions = childNodes(&program);
    QCOMPARE(regions.size(), 1);
    std::unique_ptr<CFreeNode> region(regions.first());
    QCOMPARE(region->attribute("Level"), QStringLiteral("2"));
    QList<CFreeNode *> contents = childNodes(region.get());
    QCOMPARE(contents.size(), 1);
    std::unique_ptr<CFreeNode> node(contents.first());
    QCOMPARE(node->attribute("Level"), QStringLiteral("3"));
    QCOMPARE(node->attribute("Type"), QStringLiteral("5"));
    // Compares names and order together, so a key that moves, disappears or is added fails here
    // before any value is looked at.
    QCOMPARE(keysAndNodes(node.get()),
             QStringList({"IsLine", "transparentPer", "space", "lunarExist", "dateExist", "weekExist", "timeExist",
                          "timenumMaterialPath", "timesymbolMaterialPath", "timeposIndex", "timeFormat", "Node(4,0)",
                          "remainSec"}));
    QCOMPARE(keyValue(node.get(), "IsLine"), QStringLiteral("0"));
    QCOMPARE(keyValue(node.get(), "transparentPer"), QStringLiteral("100"));
    QCOMPARE(keyValue(node.get(), "space"), QStringLiteral("0"));
    QCOMPARE(keyValue(node.get(), "lunarExist"), QStringLiteral("0"));
    QCOMPARE(keyValue(node.get(), "timeExist"), QStringLiteral("1"));
    QCOMPARE(keyValue(node.get(), "timeFormat"), QStringLiteral("hh:mm:ss"));
    QCOMPARE(keyValue(node.get(), "remainSec"), QStringLiteral("5"));
    CLedClockTextItem *time = w->textItems[3];
    // The sign puts the line's pictures with their top row at the position (counted from 1): their
    // baseline, ascent rows down, is where the preview draws the line.
    QCOMPARE(keyValue(node.get(), "timeposIndex"), QString::number(time->basePos.y() - time->textAscent + 1));

    // The pictures: ":" and the ten digits, each named by its own MD5.
    const QString symbols = keyValue(node.get(), "timesymbolMaterialPath");
    const QString digits = keyValue(node.get(), "timenumMaterialPath");
    // A file named by its own MD5 changes its name when its content changes, so the name in the
    // XML always identifies exactly one picture.
    for (const QString &name : {symbols, digits}) {
        QVERIFY2(QFile::exists("down/" + name), qPrintable(name));
        QCOMPARE(md5Name("down/" + name), name);
    }
    std::unique_ptr<QPixmap> colon(textToPixmap(QStringLiteral(":"), time->font, time->Color));
    QCOMPARE(QImage("down/" + symbols).size(), colon->size());
    // Symbols and digits are placed side by side on the same top row, so both pictures need the
    // full line height; cropping either to its ink would shift it against the other.
    QCOMPARE(QImage("down/" + digits).height(), time->textHeight);
    QCOMPARE(QImage("down/" + symbols).height(), time->textHeight);

    QList<CFreeNode *> glyphs = childNodes(node.get());
    QCOMPARE(glyphs.size(), 1);
    std::unique_ptr<CFreeNode> glyph(glyphs.first());
    QCOMPARE(keysAndNodes(glyph.get()), QStringList({"Id", "Path", "Text", "PosInfo"}));
    QCOMPARE(keyValue(glyph.get(), "Id"), QStringLiteral("3"));
    QCOMPARE(keyValue(glyph.get(), "Text"), QStringLiteral("0123456789:"));
    // PosInfo has one number per character of Text: the width of the strip up to and including
    // that character, which is its right edge. Its left edge is the number before it, or 0 for the
    // first. The values must grow strictly, or a character would have no width to be cut from.
    const QStringList positions = keyValue(glyph.get(), "PosInfo").split(',');
    QCOMPARE(positions.size(), 11);
    const QFontMetrics fm(time->font);
    int previous = 0;
    for (int i = 0; i < positions.size(); ++i) {
        const int x = positions[i].toInt();
        QCOMPARE(x, fm.boundingRect(QStringLiteral("0123456789:").left(i + 1)).width());
        QVERIFY2(x > previous, qPrintable(positions.join(',')));
        previous = x;
    }
    const QString strip = keyValue(glyph.get(), "Path");
    QCOMPARE(strip, time->glyphPath);
    QCOMPARE(md5Name("down/" + strip), strip);

    QStringList files;
    clock->appendDownFiles(files);
    // For one line the list holds the glyph strip first, then symbols, then digits. The strip is
    // on the list but left out of downFilesSize, so the size below is the sum of only the last
    // two.
    QCOMPARE(files, QStringList({strip, symbols, digits}));
    const qint64 size = QFileInfo("down/" + symbols).size() + QFileInfo("down/" + digits).size();
    QCOMPARE(clock->downFilesSize(true), size);
    QCOMPARE(clock->downFilesSize(false), size);
}

void TestCLedClock::exportAnalogClock_data()
{
    // The dial picture a project names: none (a drawn dial), a file that is gone, or a pipe or a
    // device, which counts as gone and is never opened (the export would wait for a writer or read
    // without end).
    QTest::addColumn<QString>("dialPicture");
    QTest::addColumn<bool>("dateLine");
    QTest::newRow("drawn dial") << "" << false;
    QTest::newRow("missing dial picture") << "nowhere.png" << false;
    QTest::newRow("dial picture is a pipe nobody writes") << "pipe" << false;
    QTest::newRow("dial picture is an endless device") << "/dev/zero" << false;
    QTest::newRow("drawn dial with a date line") << "" << true;
}

void TestCLedClock::exportAnalogClock()
{
    QFETCH(QString, dialPicture);
    QFETCH(bool, dateLine);
    const bool pictureDial = !dialPicture.isEmpty();
    const QString pipe = QDir::current().absoluteFilePath(QStringLiteral("stalled.png"));
    // The pipe is made for every row, though only one uses it. Nobody opens its writing end, so a
    // plain open for reading would block forever.
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::unique_ptr<CLedClock> clock(newClock(128, 128));
    CLedClockWidget *w = clock->clockWidget();
    clock->setOpacity(0.5f);
    // The watch starts before refreshDialPlate because that call reads the dial picture as well
    // and could hang just like the export.
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {pipe});
    if (pictureDial) {
        w->BGIsPixmap = true;
        // absoluteFilePath leaves a path that is already absolute unchanged, so "/dev/zero" stays
        // the device while "nowhere.png" becomes a name in the temporary directory.
        w->AnalogPixmap = dialPicture == QLatin1String("pipe") ? pipe : QDir::current().absoluteFilePath(dialPicture);
        w->refreshDialPlate();
    }
    w->textItems[1]->Show = dateLine;

    CFreeNode program(QStringLiteral("Node"));
    const bool exported = clock->exportForDownLoad(&program);
    // Checked before the export result, so that a run which only ended because the watch stepped
    // in is reported as a stall and not as an ordinary failure.
    QVERIFY2(watch.finished(), watch.verdict().constData());
    QVERIFY(exported);
    if (pictureDial)
        QVERIFY(!w->dialPlate);
    QList<CFreeNode *> regions = childNodes(&program);
    QCOMPARE(regions.size(), dateLine ? 2 : 1);
    std::unique_ptr<CFreeNode> first(regions.first());
    // With a single region first and last are the same node; giving it to both pointers would
    // delete it twice. The dial is always the last region, which is the first one when there are
    // no text lines.
    std::unique_ptr<CFreeNode> last(regions.last() == regions.first() ? nullptr : regions.last());
    CFreeNode *dialRegion = dateLine ? last.get() : first.get();
    if (dateLine) {
        // The text lines come first, under a region node of the same geometry.
        std::unique_ptr<CFreeNode> text(first->findPath(QStringLiteral("Node")));
        QCOMPARE(text->attribute("Type"), QStringLiteral("5"));
        QCOMPARE(keyValue(text.get(), "dateExist"), QStringLiteral("1"));
        QCOMPARE(keyValue(text.get(), "dateFormat"), QStringLiteral("yyyy-MM-dd"));
        // The first six keys are the general ones of the region, compared here only by name, so
        // both regions must describe themselves with the same set.
        QCOMPARE(keysAndNodes(first.get()).mid(0, 6), keysAndNodes(dialRegion).mid(0, 6));
    }
    std::unique_ptr<CFreeNode> dial(dialRegion->findPath(QStringLiteral("Node")));
    QCOMPARE(dial->attribute("Level"), QStringLiteral("3"));
    QCOMPARE(dial->attribute("Type"), QStringLiteral("4"));
    // The colours go out as separate channels in the order second, minute, hour. The defaults are
    // blue, green and red at alpha 128, which gives the twelve numbers checked below.
    QStringList expected = {"secColorR", "secColorG", "secColorB", "secColorA", "minColorR", "minColorG",
                            "minColorB", "minColorA", "hourColorR", "hourColorG", "hourColorB", "hourColorA",
                            "transparentPer"};
    // A dial picture that cannot be read leaves the dialPlatePath key out altogether instead of
    // writing it empty, and the export still succeeds.
    if (!pictureDial)
        expected << "dialPlatePath";
    expected << "remainSec";
    QCOMPARE(keysAndNodes(dial.get()), expected);
    QStringList colours;
    for (int i = 0; i < 12; ++i)
        colours << keyValue(dial.get(), expected[i]);
    QCOMPARE(colours.join(' '), QStringLiteral("0 0 255 128 0 255 0 128 255 0 0 128"));
    QCOMPARE(keyValue(dial.get(), "transparentPer"), QStringLiteral("50"));

    QStringList files;
    clock->appendDownFiles(files);
    if (pictureDial) {
        QVERIFY(w->dialPlatePath.isEmpty());
        // A date line brings three files: its glyph strip, its symbols and its digits. A drawn
        // dial adds the plate in front of them, which makes four.
        QCOMPARE(files.size(), dateLine ? 3 : 0);
    } else {
        const QString plate = keyValue(dial.get(), "dialPlatePath");
        QCOMPARE(files.value(0), plate);
        QCOMPARE(md5Name("down/" + plate), plate);
        QCOMPARE(QImage("down/" + plate).size(), QSize(128, 128));
        QCOMPARE(files.size(), dateLine ? 4 : 1);
    }
    // The dial plate and the glyph strips are not counted.
    qint64 size = 0;
    if (dateLine)
        size = QFileInfo("down/" + w->textItems[1]->materialPath).size() + QFileInfo("down/" + w->textItems[1]->numMaterialPath).size();
    QCOMPARE(clock->downFilesSize(true), size);
}

// The glyph set holds each character once, in order of first appearance: "SUN,MON,TUE,WED,THU,FRI"
// shrinks to "SUN,MOTEWDHFRI". For dates and times it is the ten digits followed by the symbols in
// the format. The week material is the same fixed text whatever names the format holds, and day
// pictures are made only for a full seven names.
void TestCLedClock::exportLineKinds_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("glyphs");
    QTest::addColumn<QString>("material");
    QTest::addColumn<int>("numberPictures");

    QTest::newRow("lunar") << 0 << QString() << QStringLiteral("一二三四五六七八九十农历月初廿冬腊")
                           << QStringLiteral("一二三四五六七八九十农历月初廿冬腊") << 0;
    QTest::newRow("date") << 1 << QStringLiteral("yyyy-MM-dd") << QStringLiteral("0123456789-") << QStringLiteral("-") << 1;
    QTest::newRow("Chinese date") << 1 << QStringLiteral("yyyy年MM月dd日") << QStringLiteral("0123456789年月日")
                                  << QStringLiteral("年月日") << 1;
    QTest::newRow("date of letters only") << 1 << QStringLiteral("yyyyMMdd") << QStringLiteral("0123456789")
                                          << QString() << 1;
    QTest::newRow("week days") << 2 << QStringLiteral("星期日,星期一,星期二,星期三,星期四,星期五,星期六")
                               << QStringLiteral("星期日,一二三四五六") << QStringLiteral("一二三四五六日星期") << 7;
    QTest::newRow("six week days") << 2 << QStringLiteral("SUN,MON,TUE,WED,THU,FRI")
                                   << QStringLiteral("SUN,MOTEWDHFRI") << QStringLiteral("一二三四五六日星期") << 0;
    QTest::newRow("Chinese time") << 3 << QStringLiteral("hh时mm分ss秒") << QStringLiteral("0123456789时分秒")
                                  << QStringLiteral("时分秒") << 1;
    // No symbol to cut: the key stays, empty, and the file list names no picture for it.
    QTest::newRow("time of letters only") << 3 << QStringLiteral("hhmmss") << QStringLiteral("0123456789")
                                          << QString() << 1;
}

void TestCLedClock::exportLineKinds()
{
    QFETCH(int, slot);
    QFETCH(QString, format);
    QFETCH(QString, glyphs);
    QFETCH(QString, material);
    QFETCH(int, numberPictures);

    std::unique_ptr<CLedClock> clock(newClock(200, 100));
    CLedClockWidget *w = clock->clockWidget();
    w->setAnalog(false);
    w->textItems[3]->Show = false;
    CLedClockTextItem *item = w->textItems[slot];
    item->Show = true;
    item->Format = format;
    item->font = QFont(QStringLiteral("WenQuanYi Zen Hei"));
    item->font.setPixelSize(16);
    QCOMPARE(item->glyphSet(), glyphs);

    CFreeNode program(QStringLiteral("Node"));
    QVERIFY(clock->exportForDownLoad(&program));
    std::unique_ptr<CFreeNode> node(program.findPath(QStringLiteral("Node/Node")));
    QVERIFY(node);
    const char *materialKeys[] = {"lunarMaterialPath", "datesymbolMaterialPath", "weekMaterialPath", "timesymbolMaterialPath"};
    // The lunar line is built from its material alone and has no number key, so its entry is null
    // and must be tested before use.
    const char *numberKeys[] = {nullptr, "datenumMaterialPath", "weeknumMaterialPath", "timenumMaterialPath"};
    const QString materialName = keyValue(node.get(), materialKeys[slot]);
    QCOMPARE(materialName, item->materialPath);
    if (material.isEmpty()) {
        QVERIFY(materialName.isEmpty());
    } else {
        // The controller cuts the material into one cell per character.
        std::unique_ptr<QPixmap> expected(textToCellStrip(material, item->font, item->Color));
        // File names follow from the content, so drawing the expected strip and saving it
        // elsewhere yields the name the export should have used. Equal names mean equal pictures
        // without comparing pixels, and the extra file is removed afterwards.
        const QString expectedName = savePixmapToDown(expected.get(), QDir::tempPath() + QStringLiteral("/"));
        QCOMPARE(materialName, expectedName);
        QFile::remove(QDir::tempPath() + QStringLiteral("/") + expectedName);
    }
    QStringList numbers;
    if (numberKeys[slot]) {
        const QString value = keyValue(node.get(), numberKeys[slot]);
        // Splitting an empty value would give one empty name, which would count as a picture;
        // SkipEmptyParts makes it count as none.
        numbers = value.split(',', Qt::SkipEmptyParts);
    } else {
        QVERIFY(!keysAndNodes(node.get()).contains("lunarnumMaterialPath"));
    }
    QCOMPARE(numbers.size(), numberPictures);
    for (const QString &name : numbers)
        QVERIFY(QFile::exists("down/" + name));
    std::unique_ptr<CFreeNode> glyph(node->findPath(QStringLiteral("Node")));
    QCOMPARE(keyValue(glyph.get(), "Text"), glyphs);
    // One position per character: for "0123456789-" that is 11 numbers. Were the counts to differ,
    // a reader pairing the two would assign wrong edges.
    QCOMPARE(keyValue(glyph.get(), "PosInfo").split(',').size(), glyphs.size());
    // An empty key names no file for the controller to fetch.
    QStringList files;
    clock->appendDownFiles(files);
    QVERIFY(!files.contains(QString()));
    QCOMPARE(files.contains(materialName), !material.isEmpty());

    // The size counts the material and number pictures, day pictures only as a set of seven.
    qint64 size = 0;
    if (!materialName.isEmpty())
        size += QFileInfo("down/" + materialName).size();
    for (const QString &name : numbers)
        size += QFileInfo("down/" + name).size();
    QCOMPARE(clock->downFilesSize(true), size);
}

// Exporting must be repeatable. Since names follow from content, a second run has to produce the
// same names in the same order and leave no extra files in the folder.
void TestCLedClock::exportTwiceGivesTheSameFiles()
{
    std::unique_ptr<CLedClock> clock(newClock(200, 120));
    CLedClockWidget *w = clock->clockWidget();
    for (CLedClockTextItem *item : w->textItems)
        item->Show = true;
    CFreeNode one(QStringLiteral("Node"));
    QVERIFY(clock->exportForDownLoad(&one));
    QStringList first;
    clock->appendDownFiles(first);
    const QStringList inDown = QDir("down").entryList(QDir::Files);
    CFreeNode two(QStringLiteral("Node"));
    QVERIFY(clock->exportForDownLoad(&two));
    QStringList second;
    clock->appendDownFiles(second);
    QCOMPARE(second, first);
    QCOMPARE(two.toString(), one.toString());
    QCOMPARE(QDir("down").entryList(QDir::Files), inDown);
    // Dial, four glyph strips, four material pictures, two digit strips and seven day pictures.
    QCOMPARE(first.size(), 1 + 4 + 4 + 2 + 7);
    for (const QString &name : first)
        QVERIFY2(QFile::exists("down/" + name), qPrintable(name));

    // A down folder that cannot be written fails the export.
    QDir("down").removeRecursively();
    // An ordinary file now occupies the name "down", so nothing can be created beneath it. Unlike
    // removed permissions, this also stops a user who may write anywhere.
    QFile blocker("down");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CFreeNode three(QStringLiteral("Node"));
    QVERIFY(!clock->exportForDownLoad(&three));
}

void TestCLedClock::previewPicture()
{
    // An analog clock at 13:45:30 with all four lines over its dial, and a digital one in a row.
    QFont::removeSubstitutions(QStringLiteral("Tahoma"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Zen Hei"));
    std::unique_ptr<CLedClock> analog(newClock(200, 200));
    CLedClockWidget *a = analog->clockWidget();
    for (int i = 0; i < 3; ++i) {
        a->textItems[i]->Show = true;
        a->textItems[i]->font.setPixelSize(14);
        a->textItems[i]->Color = QColor(Qt::cyan);
    }
    a->AlignText = 64;
    a->updateTextLayout();
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::black);
    // DrawChildren without the window background keeps the widget from painting over the black
    // fill, which the checks on brightness below rely on.
    a->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS));
    image.save(QStringLiteral(KARVELLO_ARTIFACTS "/clock_analog.png"));

    // The hour hand points between 1 and 2 o'clock, the minute hand to 9, the second hand to 6.
    // A hand's pixel is dominated by the hand's own channel (the hands are half transparent).
    auto hasHand = [&image](double angleDeg, double r, const QColor &c) {
        // Angles are given clockwise from 12 o'clock, while cosine and sine start at 3 o'clock, so
        // 90 degrees are taken off. A half-transparent hand over black gives about 128 in its own
        // channel, well above the limit of 60, and the other two together must stay below half of
        // it.
        const double a = (angleDeg - 90) * M_PI / 180;
        const QColor got = image.pixelColor(int(100 + r * std::cos(a)), int(100 + r * std::sin(a)));
        const int own = c.red() ? got.red() : c.green() ? got.green() : got.blue();
        const int others = got.red() + got.green() + got.blue() - own;
        return own > 60 && others < own / 2;
    };
    // The hour hand moves on with the minutes: 30 * (13 + 45.5 / 60) is 412.75 degrees, or 52.75
    // after a full turn. The minute hand follows the seconds, 6 * 45.5 = 273, just past the 9, and
    // 30 seconds put the second hand at 180.
    QVERIFY(hasHand(30 * (13 + 45.5 / 60), 30, a->ColorHour));
    QVERIFY(hasHand(6 * 45.5, 60, a->ColorMinute));
    QVERIFY(hasHand(180, 80, a->ColorSecond));
    QCOMPARE(image.pixelColor(100, 20), QColor(Qt::black)); // 12 o'clock has no hand

    std::unique_ptr<CLedClock> digital(newClock(320, 48));
    CLedClockWidget *d = digital->clockWidget();
    d->setAnalog(false);
    d->textItems[1]->Show = true;
    d->textItems[2]->Show = true;
    for (CLedClockTextItem *item : d->textItems)
        item->font.setPixelSize(16);
    d->IsLine = true;
    d->updateTextLayout();
    // Needs the layout above to have set maxSpace first; half of it leaves a visible gap between
    // the three lines in the saved picture.
    d->setTextInsert(d->maxSpace / 2);
    QImage row(320, 48, QImage::Format_ARGB32);
    row.fill(Qt::black);
    d->render(&row, QPoint(), QRegion(), QWidget::DrawChildren);
    row.save(QStringLiteral(KARVELLO_ARTIFACTS "/clock_digital_row.png"));
    int lit = 0;
    for (int x = 0; x < row.width(); ++x)
        for (int y = 0; y < row.height(); ++y)
            lit += row.pixelColor(x, y).red() > 128 ? 1 : 0;
    // The text is red on black, so pixels with more than half red are text. The limit is
    // deliberately low: it proves that something was drawn without depending on the exact shapes
    // of the font.
    QVERIFY(lit > 100);
    QFont::removeSubstitutions(QStringLiteral("Tahoma"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
}

QTEST_MAIN(TestCLedClock)
#include "tst_cledclock.moc"
