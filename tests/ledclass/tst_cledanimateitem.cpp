// The page cycle of the animated preview widgets: phase lengths in ticks, progress, the kept
// previous page and the painting of each phase.
#include "cledanimateitem.h"
#include "cledanimatecatalogue.h"
#include "cledanimaterandom.h"
#include "cledbaseanimate.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QtTest>

namespace {

// Colours repeat after four pages, so tests that tell pages apart by colour must stay at four or
// fewer; page 4 would look like page 0.
QColor pageColour(int page)
{
    static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    return colours[page % 4];
}

QPixmap *makePage(int page)
{
    auto *pixmap = new QPixmap(8, 4);
    pixmap->fill(pageColour(page));
    return pixmap;
}

// A widget of `pages` plain-coloured pages. Like the real page widgets it keeps the previous
// page and then replaces (deleting) the current picture when it moves on.
class PageWidget : public CLedAnimateItem
{
public:
    // QRect built from two corner points includes both corners, so (0,0) to (7,3) is 8 x 4 pixels,
    // the same size as the pictures from makePage. A page therefore covers the whole widget and a
    // pixel read anywhere belongs to it.
    explicit PageWidget(int pages)
        : CLedAnimateItem(nullptr, QRect(QPoint(0, 0), QPoint(7, 3))), m_pages(pages)
    {
        p_curPixmap = makePage(0);
    }

    // The order of steps matters. The counter is sampled before anything else so a test can see
    // which random choices were made before the page changed. keepPreviousPage must run while the
    // old picture still exists, and only then may that picture be deleted.
    void refreshContent() override
    {
        ++refreshes;
        randomCallsAtRefresh = randomCalls;
        keepPreviousPage();
        // If the kept page were the very object that is current, deleting it would leave
        // p_prevPixmap dangling, so the picture is only freed when the two pointers differ.
        if (p_curPixmap != p_prevPixmap)
            delete p_curPixmap;
        m_page = (m_page + 1) % m_pages;
        p_curPixmap = makePage(m_page);
    }

    int pageCount() override { return m_pages; }

    // Doubles as the end-of-cycle signal: cycleLengths runs the widget until this number changes.
    int refreshes = 0;
    int randomCallsAtRefresh = -1;
    // Static because the random source is a plain function pointer, so countingRandom has no
    // widget to count on. It carries over between tests, and a test that reads it sets it to 0
    // first.
    static int randomCalls;

private:
    int m_pages;
    int m_page = 0;
};

int PageWidget::randomCalls = 0;

// Returns the count before the increment, so successive calls yield 0, 1, 2 and so on, and the
// total afterwards equals the number of choices made.
int countingRandom()
{
    return PageWidget::randomCalls++;
}

// Runs one whole cycle and counts the ticks spent in each phase.
QVector<int> cycleLengths(PageWidget *widget)
{
    // Each tick is booked on the phase the widget is in before run() is called, so the tick that
    // leaves a phase still counts for that phase. A phase left on its first tick therefore reads
    // 1, not 0. The loop stops at the first refresh; the guard of 10000 ticks turns a cycle that
    // never ends into a failed comparison instead of a hang.
    QVector<int> lengths(3, 0);
    const int before = widget->refreshes;
    for (int guard = 0; guard < 10000 && widget->refreshes == before; ++guard) {
        if (widget->m_Phase >= 0 && widget->m_Phase <= 2)
            ++lengths[widget->m_Phase];
        widget->run();
    }
    return lengths;
}

// Painting over opaque black makes the red channel of a red page a direct reading of its opacity:
// 255 is fully shown, about 128 is half, 0 is nothing painted.
QImage paint(CLedAnimateItem *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    widget->drawFrame(&painter);
    painter.end();
    return image;
}

} // namespace

class TestAnimateItem : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void construction();
    void durations();
    void phaseLengths_data();
    void phaseLengths();
    void progress_data();
    void progress();
    void randomEffectsChooseAnewEachCycle();
    void keepPreviousPage_data();
    void keepPreviousPage();
    void painting_data();
    void painting();
    void stepsAlongAPhase_data();
    void stepsAlongAPhase();
};

// The random source is global to the process, so it is reset after every test function and data
// row; otherwise countingRandom would stay installed for the tests that follow.
void TestAnimateItem::cleanup()
{
    CLedAnimateRandom::setRandomSource(nullptr);
}

// The corners (10,20) and (40,30) are inclusive, hence 31 x 11. The parent is declared before the
// widget, so the widget is destroyed first and removes itself from the parent, which then has no
// stack object left to delete.
void TestAnimateItem::construction()
{
    QWidget parent;
    struct Plain : CLedAnimateItem {
        using CLedAnimateItem::CLedAnimateItem;
        void refreshContent() override {}
        int pageCount() override { return 0; }
    } widget(&parent, QRect(QPoint(10, 20), QPoint(40, 30)));
    QCOMPARE(widget.pos(), QPoint(10, 20));
    QCOMPARE(widget.size(), QSize(31, 11));
    QVERIFY(!widget.isEnabled());
    QCOMPARE(widget.m_Opacity, 1.0f);
    QVERIFY(widget.p_timer);
    QCOMPARE(widget.p_timer->parent(), &widget);
    QVERIFY(!widget.p_timer->isActive());
    QVERIFY(!widget.p_effectIn && !widget.p_effectOut && !widget.p_curPixmap && !widget.p_prevPixmap);
    QCOMPARE(widget.m_Phase, 0);
    QCOMPARE(widget.m_Tick, 0);
    QCOMPARE(widget.effectIn(), 0);
    QCOMPARE(widget.effectOut(), 0);
    QCOMPARE(widget.timeIn(), 30);
    QCOMPARE(widget.timeStay(), 30);
    QCOMPARE(widget.timeOut(), 30);
}

// Durations are set in units of four ticks and stored in ticks: 7 becomes 28 and 9999 becomes
// 39996. Reading divides by four and drops the remainder, so a stored 30 reads as 7.
void TestAnimateItem::durations()
{
    PageWidget widget(1);
    widget.setTimeIn(7);
    widget.setTimeStay(0);
    widget.setTimeOut(9999);
    QCOMPARE(widget.m_TimeIn, 28);
    QCOMPARE(widget.m_TimeStay, 0);
    QCOMPARE(widget.m_TimeOut, 39996);
    QCOMPARE(widget.timeIn(), 7);
    QCOMPARE(widget.timeStay(), 0);
    QCOMPARE(widget.timeOut(), 9999);
    widget.m_TimeIn = 30; // a stored value that is no whole number of units reads rounded down
    QCOMPARE(widget.timeIn(), 7);
}

// The expected ticks are four times the units, so the default of 30 units gives 120. Two things
// override that: an effect that does not animate ends its phase after one tick whatever its
// duration, and a phase of length 0 still takes one tick, because the tick that finds it finished
// is counted too.
void TestAnimateItem::phaseLengths_data()
{
    QTest::addColumn<int>("effectIn");  // -100: never set
    QTest::addColumn<int>("effectOut");
    QTest::addColumn<QVector<int>>("units"); // in, stay, out; empty: defaults
    QTest::addColumn<QVector<int>>("ticks");

    const QVector<int> defaults;
    QTest::newRow("defaults, animated effects") << 55 << 55 << defaults << QVector<int>{120, 120, 120};
    QTest::newRow("effect 89 stays animated") << 89 << 89 << defaults << QVector<int>{120, 120, 120};
    QTest::newRow("edited durations") << 55 << 55 << QVector<int>{7, 2, 1} << QVector<int>{28, 8, 4};
    QTest::newRow("no effect: one tick each") << 1 << 1 << defaults << QVector<int>{1, 120, 1};
    QTest::newRow("effects never set") << -100 << -100 << defaults << QVector<int>{1, 120, 1};
    QTest::newRow("exit -1 ends at once") << 55 << -1 << QVector<int>{2, 3, 4} << QVector<int>{8, 12, 1};
    QTest::newRow("zero-length phases") << 55 << 55 << QVector<int>{0, 0, 0} << QVector<int>{1, 1, 1};
}

void TestAnimateItem::phaseLengths()
{
    QFETCH(int, effectIn);
    QFETCH(int, effectOut);
    QFETCH(QVector<int>, units);
    QFETCH(QVector<int>, ticks);

    PageWidget widget(2);
    // -100 leaves the setter uncalled, which tests a widget whose effect objects were never
    // created; this differs from setting any effect number.
    if (effectIn != -100)
        widget.setEffectIn(effectIn);
    if (effectOut != -100)
        widget.setEffectOut(effectOut);
    if (!units.isEmpty()) {
        widget.setTimeIn(units[0]);
        widget.setTimeStay(units[1]);
        widget.setTimeOut(units[2]);
    }
    // Two cycles in a row take the same time and move on one page each.
    QCOMPARE(cycleLengths(&widget), ticks);
    QCOMPARE(widget.refreshes, 1);
    QCOMPARE(widget.m_Phase, 0);
    QCOMPARE(widget.m_Tick, 0);
    QCOMPARE(cycleLengths(&widget), ticks);
    QCOMPARE(widget.refreshes, 2);
}

// Progress is tick * 100 / length in whole numbers, with length four times the units. For 7 units,
// tick 14 gives 1400 / 28 = 50 and tick 1 gives 100 / 28 = 3. For 30 units, tick 119 gives 11900 /
// 120 = 99, so the last painted tick stays short of 100. One unit is 4 ticks, where tick 9 would
// give 225 and is held at 100.
void TestAnimateItem::progress_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("tick");
    QTest::addColumn<int>("expected");
    QTest::newRow("half of 28 ticks") << 7 << 14 << 50;
    QTest::newRow("1 of 28 ticks truncates") << 7 << 1 << 3;
    QTest::newRow("start") << 7 << 0 << 0;
    QTest::newRow("default, last painted tick") << 30 << 119 << 99;
    QTest::newRow("length 0 counts as done") << 0 << 0 << 100;
    QTest::newRow("length 0, later tick") << 0 << 5 << 100;
    QTest::newRow("tick past a shortened phase is held at 100") << 1 << 9 << 100;
    QTest::newRow("negative length counts as done") << -3 << 2 << 100;
}

void TestAnimateItem::progress()
{
    QFETCH(int, units);
    QFETCH(int, tick);
    QFETCH(int, expected);
    PageWidget widget(1);
    widget.setTimeIn(units);
    widget.setTimeOut(units);
    widget.m_Tick = tick;
    QCOMPARE(widget.progressIn(), expected);
    QCOMPARE(widget.progressOut(), expected);
}

// Effect number 0 means random, and effectIn() and effectOut() keep returning 0 although a
// concrete effect has been chosen behind them. The calls to the source are what reveals a choice.
void TestAnimateItem::randomEffectsChooseAnewEachCycle()
{
    PageWidget::randomCalls = 0;
    CLedAnimateRandom::setRandomSource(&countingRandom);
    PageWidget widget(3);
    widget.setRandomEffect();
    QCOMPARE(widget.effectIn(), 0);
    QCOMPARE(widget.effectOut(), 0);
    cycleLengths(&widget);
    // The first cycle chose once for each effect when it first needed one; the end of the cycle
    // chose again for both, after the next page became current.
    QCOMPARE(widget.randomCallsAtRefresh, 2);
    QCOMPARE(PageWidget::randomCalls, 4);
    // The second cycle starts with the choices made at the end of the first, so nothing is asked
    // until its page changes: the count is still 4 at the refresh and reaches 6 after it.
    cycleLengths(&widget);
    QCOMPARE(widget.randomCallsAtRefresh, 4);
    QCOMPARE(PageWidget::randomCalls, 6);

    // A numbered effect is never asked to choose.
    widget.setEffectOut(55);
    // Only the entry effect is still random here, so the end of this cycle adds one call instead
    // of two, 6 to 7.
    cycleLengths(&widget);
    QCOMPARE(PageWidget::randomCalls, 7);
}

// Only an exit of -1, or 90 which is treated alike, leaves the old page on the widget for the next
// one to appear over. With any other exit listed here, or with none, p_prevPixmap must be null
// after the refresh.
void TestAnimateItem::keepPreviousPage_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("effectOut"); // -100: never set
    QTest::addColumn<bool>("kept");

    QTest::newRow("exit -1, one page") << 1 << -1 << true;
    QTest::newRow("exit -1, several pages") << 3 << -1 << true;
    QTest::newRow("exit 90 behaves as -1") << 2 << 90 << true;
    QTest::newRow("numbered exit clears") << 2 << 55 << false;
    QTest::newRow("immediate exit clears") << 2 << 1 << false;
    QTest::newRow("random exit clears") << 2 << 0 << false;
    QTest::newRow("no exit effect") << 2 << -100 << false;
}

void TestAnimateItem::keepPreviousPage()
{
    QFETCH(int, pages);
    QFETCH(int, effectOut);
    QFETCH(bool, kept);

    PageWidget widget(pages);
    widget.setNoEffect();
    if (effectOut == -100) {
        // setNoEffect is followed by removing the exit effect by hand to get a widget without one.
        // The pointer has to be nulled as well, since clearEffects at the end of the test would
        // otherwise delete it a second time.
        delete widget.p_effectOut;
        widget.p_effectOut = nullptr;
    } else {
        widget.setEffectOut(effectOut);
    }
    widget.setTimeStay(0);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        cycleLengths(&widget);
        QCOMPARE(widget.p_prevPixmap != nullptr, kept);
        if (!kept)
            continue;
        // The kept page is its own object, still holding the page that was shown, even though
        // the widget deleted the picture it came from.
        QVERIFY(widget.p_prevPixmap != widget.p_curPixmap);
        // After cycle n the kept picture is page n - 1 and the current one page n, both modulo the
        // page count: with 3 pages, cycle 3 keeps page 2 and shows page 0. With a single page both
        // are red, so there the pointer comparison above is what proves that two pictures exist.
        QCOMPARE(widget.p_prevPixmap->toImage().pixel(3, 2), pageColour((cycle - 1) % pages).rgb());
        QCOMPARE(widget.p_curPixmap->toImage().pixel(3, 2), pageColour(cycle % pages).rgb());
    }
    widget.clearPixmaps();
    QVERIFY(!widget.p_prevPixmap && !widget.p_curPixmap);
    widget.clearPixmaps(); // a second release finds nothing to delete
    widget.clearEffects();
    QVERIFY(!widget.p_effectIn && !widget.p_effectOut);
}

// The expected red is 255 times the region opacity times the effect's share. Half way through a
// fade in, tick 60 of 120, at opacity 0.5 gives 255 * 0.5 * 0.5 = 64. A fade out at tick 30 has
// lost a quarter, leaving 255 * 0.75 = 191.
void TestAnimateItem::painting_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("effect");  // the in-effect for phase 0, the out-effect for phase 2
    QTest::addColumn<int>("tick");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<bool>("withPage");
    QTest::addColumn<int>("red"); // red channel over black

    QTest::newRow("stay shows the page") << 1 << 1 << 5 << 1.0 << true << 255;
    QTest::newRow("stay at the region's opacity") << 1 << 1 << 5 << 0.5 << true << 128;
    QTest::newRow("no page paints nothing") << 1 << 1 << 5 << 1.0 << false << 0;
    QTest::newRow("fade in half way, half-transparent region") << 0 << 55 << 60 << 0.5 << true << 64;
    QTest::newRow("fade out a quarter in") << 2 << 55 << 30 << 1.0 << true << 191;
    QTest::newRow("immediate in-effect shows the page") << 0 << 1 << 0 << 1.0 << true << 255;
    QTest::newRow("immediate out-effect clears") << 2 << 1 << 0 << 1.0 << true << 0;
    QTest::newRow("in-effect 89 paints nothing") << 0 << 89 << 60 << 1.0 << true << 0;
    QTest::newRow("missing in-effect paints nothing") << 0 << -100 << 60 << 1.0 << true << 0;
    QTest::newRow("unknown phase paints nothing") << 7 << 1 << 0 << 1.0 << true << 0;
}

// Phase and tick are written directly instead of being reached through run(), so one frame can be
// checked on its own. Both effects get the same number and the phase decides which of them paints.
// The tolerance of 2 absorbs rounding in the blending.
void TestAnimateItem::painting()
{
    QFETCH(int, phase);
    QFETCH(int, effect);
    QFETCH(int, tick);
    QFETCH(double, opacity);
    QFETCH(bool, withPage);
    QFETCH(int, red);

    PageWidget widget(1);
    if (!withPage) {
        widget.clearPixmaps();
    }
    if (effect != -100) {
        widget.setEffectIn(effect);
        widget.setEffectOut(effect);
    }
    widget.m_Opacity = static_cast<float>(opacity);
    widget.m_Phase = phase;
    widget.m_Tick = tick;
    const QImage image = paint(&widget);
    for (const QPoint &point : {QPoint(0, 0), QPoint(7, 3), QPoint(4, 1)})
        QVERIFY2(qAbs(qRed(image.pixel(point)) - red) <= 2,
                 qPrintable(QStringLiteral("red %1 at %2,%3").arg(qRed(image.pixel(point))).arg(point.x()).arg(point.y())));
}

// How often the picture changes while a transition plays with the default durations (120 ticks
// of 25 ms): the brick pattern (64 to 67) fills its blocks in 16 steps of the phase, one change
// every 7 or 8 ticks (about 190 ms), in and out; a wipe from an edge moves one column per step.
// Every step shows, and the steps are spread evenly over the phase.
void TestAnimateItem::stepsAlongAPhase_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<int>("steps");
    const char *const bricks[] = {"left", "top", "right", "bottom"};
    for (int d = 0; d < 4; ++d) {
        QTest::addRow("bricks %s, in", bricks[d]) << 64 + d << false << 16;
        QTest::addRow("bricks %s, out", bricks[d]) << 64 + d << true << 16;
    }
    QTest::newRow("wipe from the left, 32 columns") << 6 << false << 32;
    QTest::newRow("wipe from the left, out") << 6 << true << 32;
}

// Paints every tick of one phase and notes where the frame differs from the one before. Tick 0 has
// no predecessor and is not counted, so the number of changes equals the number of steps only if
// the first step shows after the opening frame.
void TestAnimateItem::stepsAlongAPhase()
{
    QFETCH(int, effect);
    QFETCH(bool, exit);
    QFETCH(int, steps);
    class Page : public CLedAnimateItem
    {
    public:
        Page()
            : CLedAnimateItem(nullptr, QRect(0, 0, 32, 32))
        {
            // At 32 pixels wide, a wipe that moves one column at a time needs exactly 32 steps.
            p_curPixmap = new QPixmap(32, 32);
            p_curPixmap->fill(Qt::red);
        }
        void refreshContent() override {}
        int pageCount() override { return 1; }
    } widget;
    widget.setEffectIn(effect);
    widget.setEffectOut(effect);
    const int ticks = exit ? widget.m_TimeOut : widget.m_TimeIn;
    QCOMPARE(ticks, 120);
    widget.m_Phase = exit ? 2 : 0;
    QList<int> changes;
    QImage before;
    for (int tick = 0; tick < ticks; ++tick) {
        widget.m_Tick = tick;
        const QImage frame = paint(&widget);
        if (tick > 0 && frame != before)
            changes << tick;
        before = frame;
    }
    QCOMPARE(changes.size(), steps);
    // 120 ticks over 16 steps is 7.5, which allows gaps of 6 to 9 ticks; over 32 steps it is 3.75,
    // which allows 2 to 5. The margin is there because steps fall on whole ticks, while bunched or
    // skipped steps still fail.
    const double even = double(ticks) / steps;
    for (int i = 1; i < changes.size(); ++i) {
        const int gap = changes.at(i) - changes.at(i - 1);
        QVERIFY2(gap >= int(even) - 1 && gap <= int(even) + 2,
                 qPrintable(QStringLiteral("%1 ticks between steps %2 and %3").arg(gap).arg(i).arg(i + 1)));
    }
}

QTEST_MAIN(TestAnimateItem)
#include "tst_cledanimateitem.moc"
