// The regions that play on their own (clocks, counts, pictures) play only while their program is
// on the canvas: a hidden one gets no tick and no paint while a shown one of the same kind plays,
// keeps the frame it had, and once shown again shows the present (a clock's time and date, a
// count's value) and plays on from that frame. The canvas' drawing of the shown program touches
// no widget of a hidden one, however its regions were moved or resized while hidden, and such a
// region still exports for its new size.

#include <QtTest>
#include <QtWidgets>

#include "../support/gifbytes.h"
#include "../support/regionscratch.h"

#include "cfreenode.h"
#include "cledbaseitem.h"
#include "cledcanvasview.h"
#include "cledclock.h"
#include "cledclockwidget.h"
#include "cledcountregions.h"
#include "cledcountwidget.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledscreen.h"

#include <memory>

namespace {

enum Kind { AnalogClock, DigitalClock, CountDown, CountUp, Temperature, Humidity, Pictures, Gif };

const QDateTime Start(QDate(2026, 1, 30), QTime(23, 59, 50));
QDateTime gNow = Start;

// The timer events of a widget and of the objects under it, its paints, and the frames of the
// movie it plays (whose timer belongs to no object of the widget).
class TickCounter : public QObject
{
public:
    explicit TickCounter(QWidget *widget) : m_widget(widget) { qApp->installEventFilter(this); }
    ~TickCounter() override { qApp->removeEventFilter(this); }

    void reset()
    {
        timers = paints = frames = 0;
        QObject::disconnect(m_frames);
        if (auto *picture = qobject_cast<CLedGraphicWidget *>(m_widget); picture && picture->movie)
            m_frames = connect(picture->movie, &QMovie::frameChanged, this, [this] { ++frames; });
    }
    int ticks() const { return timers + frames; }

    int timers = 0;
    int paints = 0;
    int frames = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == m_widget)
            ++paints;
        if (event->type() == QEvent::Timer) {
            for (QObject *o = watched; o; o = o->parent()) {
                if (o == m_widget) {
                    ++timers;
                    break;
                }
            }
        }
        return false;
    }

private:
    QWidget *m_widget;
    QMetaObject::Connection m_frames;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A region of the kind in the program, set to play.
CLedRegion *makeRegion(Kind kind, CLedProgram *program)
{
    CLedRegion *region = nullptr;
    switch (kind) {
    case AnalogClock:
    case DigitalClock: {
        auto *clock = new CLedClock(program, 0, 0, 95, 47);
        if (kind == DigitalClock) {
            CLedClockWidget *w = clock->clockWidget();
            w->setAnalog(false);
            for (CLedClockTextItem *item : w->textItems)
                item->Show = true;
            w->updateTextLayout();
        }
        region = clock;
        break;
    }
    case CountDown:
    case CountUp: {
        auto *count = new CLedTiming(program, 0, 0, 95, 47);
        auto *w = qobject_cast<CLedTimingWidget *>(count->countWidget());
        w->IsReverse = kind == CountDown;
        w->Target = kind == CountDown ? Start.addDays(3) : Start.addDays(-3);
        region = count;
        break;
    }
    case Temperature:
        region = new CLedTemp(program, 0, 0, 95, 47);
        break;
    case Humidity:
        region = new CLedHumid(program, 0, 0, 95, 47);
        break;
    case Pictures:
    case Gif: {
        auto *pictures = new CLedGraphic(program, 0, 0, 31, 15);
        CLedGraphicWidget *w = pictures->graphicWidget();
        if (kind == Pictures) {
            for (int i = 0; i < 3; ++i) {
                const QString path = QStringLiteral("media/p%1.png").arg(i);
                QImage image(16, 8, QImage::Format_RGB32);
                image.fill(QColor(i * 80, 0, 0));
                image.save(path, "PNG");
                auto *info = new CLedGraphicInfo(path);
                // A wipe in, a tenth of a second's stay, a wipe out: every tick moves the frame.
                info->PlayEffect = 2;
                info->PlayInterval = 2;
                info->RemainInterval = 1;
                info->ClearEffect = 2;
                info->ClearInterval = 2;
                w->graphicList->append(info);
            }
        } else {
            // Long enough that the shown one does not come to its end while the test watches.
            writeFile(QStringLiteral("media/anim.gif"), animatedGifBytes(400, 5));
            w->graphicList->append(new CLedGraphicInfo(QStringLiteral("media/anim.gif")));
        }
        w->setCurGraphic(0);
        region = pictures;
        break;
    }
    }
    program->regions->append(region);
    return region;
}

// The moves, resizes and paints of the widgets under any of the programs given.
class GeometryCounter : public QObject
{
public:
    explicit GeometryCounter(QList<QWidget *> programs) : m_programs(std::move(programs)) { qApp->installEventFilter(this); }
    ~GeometryCounter() override { qApp->removeEventFilter(this); }

    int moves = 0;
    int resizes = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Paint)
            return false;
        for (QObject *o = watched; o; o = o->parent()) {
            if (m_programs.contains(qobject_cast<QWidget *>(o))) {
                ++(type == QEvent::Move ? moves : type == QEvent::Resize ? resizes : paints);
                break;
            }
        }
        return false;
    }

private:
    QList<QWidget *> m_programs;
};

// What the region's export gives the sign: its content nodes, without the region node's own keys
// (each region has an ID of its own).
QString exportedContent(CLedRegion *region)
{
    CFreeNode program(QStringLiteral("Node"));
    if (!region->exportForDownLoad(&program))
        return QStringLiteral("(not exported)");
    QString text;
    for (int i = 0, n = program.childCount(); i < n; ++i) {
        std::unique_ptr<CFreeNode> regionNode(program.childAt(i));
        for (int j = 0, m = regionNode->childCount(); j < m; ++j) {
            std::unique_ptr<CFreeNode> content(regionNode->childAt(j));
            if (content->tagName() == QLatin1String("Node"))
                text += content->toString();
        }
    }
    return text;
}

// Where the region is in what it plays: the page cycle's picture, phase and tick, the movie and
// its frame; nothing for the clocks and counts, which draw the present at each paint.
QVector<qint64> frameOf(QWidget *widget)
{
    auto *w = qobject_cast<CLedGraphicWidget *>(widget);
    if (!w)
        return {};
    if (w->isGif)
        return {qint64(quintptr(w->movie)), w->movie ? w->movie->currentFrameNumber() : -1};
    return {w->curGraphicIndex(), w->m_Phase, w->m_Tick};
}

} // namespace

class tst_ShownTicks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hiddenRegionsRest_data();
    void hiddenRegionsRest();
    void canvasLeavesHiddenProgramsAlone_data();
    void canvasLeavesHiddenProgramsAlone();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_parent;
};

void tst_ShownTicks::init()
{
    enterRegionScratch(m_dir, m_parent, QSize(320, 200));
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    gNow = Start;
    setClockNowSource([] { return gNow; });
}

void tst_ShownTicks::cleanup()
{
    setClockNowSource(nullptr);
    m_parent.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

void tst_ShownTicks::hiddenRegionsRest_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("plays");
    QTest::newRow("analog clock") << int(AnalogClock) << true;
    QTest::newRow("digital clock with the lunar date") << int(DigitalClock) << true;
    QTest::newRow("count-down") << int(CountDown) << true;
    QTest::newRow("count-up") << int(CountUp) << true;
    // A sample value: they never tick, shown or not.
    QTest::newRow("temperature") << int(Temperature) << false;
    QTest::newRow("humidity") << int(Humidity) << false;
    QTest::newRow("pictures with effects") << int(Pictures) << true;
    QTest::newRow("GIF") << int(Gif) << true;
}

void tst_ShownTicks::hiddenRegionsRest()
{
    QFETCH(int, kind);
    QFETCH(bool, plays);
    // Program 0 holds a region of the kind that plays while the one of program 1, the one under
    // test, is hidden: its ticks prove that time passed for the hidden one to tick in.
    CLedScreen screen(m_parent.get(), 128, 64);
    CLedRegion *regions[2] = {};
    QWidget *widgets[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto *program = new CLedProgram(&screen);
        screen.programs->append(program);
        regions[i] = makeRegion(Kind(kind), program);
        widgets[i] = regions[i]->itemWidget;
    }
    QWidget *const reference = widgets[0];
    QWidget *const region = widgets[1];
    auto *item = qobject_cast<CLedBaseItem *>(region);
    QVERIFY(item);
    TickCounter counted(region);
    TickCounter paced(reference);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));

    // Shown, it plays.
    screen.setCurProgram(1);
    counted.reset();
    QCOMPARE(item->p_timer->isActive(), plays && kind != Gif);
    if (plays) {
        const QVector<qint64> first = frameOf(region);
        QTRY_VERIFY_WITH_TIMEOUT(counted.ticks() >= 2, 20000);
        if (!first.isEmpty())
            QTRY_VERIFY(frameOf(region) != first);
    }

    // Hidden, it rests while the shown one plays.
    screen.setCurProgram(0);
    const QVector<qint64> left = frameOf(region);
    counted.reset();
    paced.reset();
    if (plays) {
        QTRY_VERIFY_WITH_TIMEOUT(paced.ticks() >= 3, 30000);
    } else {
        // Nothing of the kind ticks: a timer of the test's own paces the wait.
        QTimer pacer;
        QSignalSpy paces(&pacer, &QTimer::timeout);
        pacer.start(200);
        QTRY_VERIFY(paces.count() >= 5);
        QCOMPARE(paced.ticks(), 0);
    }
    QCOMPARE(counted.timers, 0);
    QCOMPARE(counted.frames, 0);
    QCOMPARE(counted.paints, 0);
    QCOMPARE(frameOf(region), left);
    QVERIFY(!item->p_timer->isActive());
    if (kind == Gif)
        QCOMPARE(qobject_cast<CLedGraphicWidget *>(region)->movie->state(), QMovie::Paused);
    // What is made for the sign is the same for the hidden region as for the shown one.
    const QString exported = exportedContent(regions[1]);
    QVERIFY(!exported.isEmpty());
    QCOMPARE(exported, exportedContent(regions[0]));

    // Shown again past midnight: it goes on from where it was left, and what it draws is of now.
    gNow = Start.addSecs(2 * 86400 + 3 * 3600 + 4 * 60 + 5);
    counted.reset();
    screen.setCurProgram(1);
    QCOMPARE(frameOf(region), left);
    QCOMPARE(item->p_timer->isActive(), plays && kind != Gif);
    QTRY_VERIFY(counted.paints >= 1);
    if (auto *clock = qobject_cast<CLedClockWidget *>(region)) {
        for (const CLedClockTextItem *line : clock->textItems) {
            if (!line->Show)
                continue;
            CLedClockTextItem now(line->font.pixelSize(), line->font.family(), line->Color, line->Type, line->Format);
            now.updateText();
            QCOMPARE(line->shownText, now.shownText);
        }
    }
    if (auto *count = qobject_cast<CLedTimingWidget *>(region)) {
        // Three days from (since) the start, now two days, three hours, four minutes and five
        // seconds later.
        const quint32 seconds = kind == CountDown ? 20 * 3600 + 55 * 60 + 55 : 5 * 86400 + 3 * 3600 + 4 * 60 + 5;
        const bool units[4] = {true, true, true, true};
        const QStringList counts = timingCounts(seconds, units);
        QCOMPARE(count->valueText(), counts.at(0) + "天" + counts.at(1) + "时" + counts.at(2) + "分" + counts.at(3) + "秒");
    }
    if (plays) {
        if (kind == Gif)
            QCOMPARE(qobject_cast<CLedGraphicWidget *>(region)->movie->state(), QMovie::Running);
        QTRY_VERIFY_WITH_TIMEOUT(counted.ticks() >= 1, 20000);
        if (!left.isEmpty())
            QTRY_VERIFY(frameOf(region) != left);
    } else {
        QVERIFY(!item->p_timer->isActive());
    }
}

enum HiddenChange { RegionMoved, RegionResized, SmallerScreen };

void tst_ShownTicks::canvasLeavesHiddenProgramsAlone_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QRect>("clockAfter");
    QTest::newRow("a hidden clock moved") << int(RegionMoved) << QRect(20, 10, 96, 48);
    QTest::newRow("a hidden clock resized") << int(RegionResized) << QRect(0, 0, 60, 40);
    QTest::newRow("a smaller screen") << int(SmallerScreen) << QRect(0, 0, 80, 40);
}

void tst_ShownTicks::canvasLeavesHiddenProgramsAlone()
{
    QFETCH(int, change);
    QFETCH(QRect, clockAfter);
    // The canvas draws the screen through its proxy widget: program 0, shown, plays a GIF whose
    // frames draw the canvas again and again; programs 1 and 2 hold an analog clock each.
    CLedCanvasView view(m_parent.get());
    view.resize(m_parent->size());
    auto *screen = new CLedScreen(nullptr, 128, 64);
    QList<QWidget *> hidden;
    QList<CLedRegion *> clocks;
    for (int i = 0; i < 3; ++i) {
        auto *program = new CLedProgram(screen);
        screen->programs->append(program);
        makeRegion(i == 0 ? Gif : AnalogClock, program);
        if (i > 0) {
            hidden.append(program);
            clocks.append(program->regions->first());
        }
    }
    QWidget *const gif = screen->programs->first()->regions->first()->itemWidget;
    view.addScreen(screen);
    screen->setCurProgram(0);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    QCOMPARE(view.shownScreen(), screen);

    // Changed while hidden: Qt keeps their moves and resizes pending until they are shown.
    switch (HiddenChange(change)) {
    case RegionMoved:
    case RegionResized:
        for (CLedRegion *clock : clocks)
            clock->setRect(clockAfter.left(), clockAfter.top(), clockAfter.right(), clockAfter.bottom());
        break;
    case SmallerScreen:
        screen->setScreenSize(80, 40);
        break;
    }

    // The shown GIF plays on and the whole canvas is drawn again: nothing reaches the hidden
    // programs' widgets (the canvas' drawing walked all of them for their pending moves and
    // resizes, every frame).
    GeometryCounter counted(hidden);
    TickCounter shown(gif);
    shown.reset();
    view.viewport()->update();
    QTRY_VERIFY_WITH_TIMEOUT(shown.paints >= 3 && shown.frames >= 3, 20000);
    QCOMPARE(counted.moves, 0);
    QCOMPARE(counted.resizes, 0);
    QCOMPARE(counted.paints, 0);

    // Exported while hidden, a clock's plate is of its size now.
    for (CLedRegion *clock : clocks) {
        auto *w = qobject_cast<CLedClockWidget *>(clock->itemWidget);
        QCOMPARE(w->geometry(), clockAfter);
        QVERIFY(!exportedContent(clock).isEmpty());
        QVERIFY(w->dialPlate);
        QCOMPARE(w->dialPlate->size(), clockAfter.size());
    }

    // Shown, a program's widgets take their places and are drawn.
    screen->setCurProgram(1);
    QCOMPARE(hidden.first()->parentWidget(), screen->displayArea);
    QTRY_VERIFY(counted.paints >= 1);
    QCOMPARE(clocks.first()->itemWidget->geometry(), clockAfter);
    QCOMPARE(hidden.first()->size(), screen->displayArea->size());
}

QTEST_MAIN(tst_ShownTicks)
#include "tst_shownticks.moc"
