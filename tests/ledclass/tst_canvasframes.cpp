// The canvas shows what its regions draw, however their changes are gathered into frames: a program
// of overlapping regions of the kinds that play on their own, each change drawn in the canvas's
// shared frames by the program, shows on the canvas (the window's own pixels) exactly what the
// regions draw when the canvas is drawn whole at that moment, step after step. What changes at
// one moment (clocks at a second) is drawn in one frame of the program, however many regions
// changed; a change is drawn where it lies and nowhere else, so regions beside it cost nothing
// however many they are; a page at rest asks for no drawing and its tick sleeps until just before
// its stay ends, and a change while it rests (another picture, another opacity, a page at last)
// wakes it.

#include <QtTest>
#include <QtWidgets>

#include "../support/gifbytes.h"
#include "../support/regionscratch.h"

#include "cledanimateitem.h"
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
#include "cledtext.h"
#include "cledtextwidget.h"

#include <memory>

namespace {

QDateTime gNow(QDate(2026, 3, 14), QTime(9, 26, 53));

enum Kind { AnalogClock, LineClock, CountDown, Temperature, TextPages, TextStrip, Pictures, Gif };

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QString picture(int i)
{
    const QString path = QStringLiteral("media/p%1.png").arg(i);
    if (!QFile::exists(path)) {
        QImage image(24, 12, QImage::Format_ARGB32);
        image.fill(QColor(40 * i % 256, 200, 90 * i % 256, 160 + i % 90));
        image.save(path, "PNG");
    }
    return path;
}

// The i-th region of a kind in the program, overlapping its neighbours: every region lies over the
// middle of the program.
CLedRegion *addRegion(Kind kind, int i, CLedProgram *program)
{
    const int x = 4 + (i * 7) % 40;
    const int y = 2 + (i * 5) % 20;
    CLedRegion *region = nullptr;
    switch (kind) {
    case AnalogClock:
    case LineClock: {
        auto *clock = new CLedClock(program, x, y, x + 47, y + 31);
        if (kind == LineClock) {
            CLedClockWidget *w = clock->clockWidget();
            w->setAnalog(false);
            for (CLedClockTextItem *item : w->textItems)
                item->Show = true;
            w->updateTextLayout();
        }
        region = clock;
        break;
    }
    case CountDown: {
        auto *count = new CLedTiming(program, x, y, x + 63, y + 15);
        auto *w = qobject_cast<CLedTimingWidget *>(count->countWidget());
        w->Target = gNow.addDays(2);
        region = count;
        break;
    }
    case Temperature:
        region = new CLedTemp(program, x, y, x + 47, y + 15);
        break;
    case TextPages:
    case TextStrip: {
        auto *text = new CLedText(program, x, y, x + 39, y + 15);
        CLedTextWidget *w = text->textWidget();
        writeBytes(w->m_TextFile, QStringLiteral("<html><body><p style=\"color:#30c0ff\">Page %1 of a text long enough "
                                                 "for a second page</p></body></html>")
                                      .arg(i)
                                      .toUtf8());
        w->setContinue(kind == TextStrip);
        w->setEffectIn(2 + i % 20);
        w->setEffectOut(2 + (i + 7) % 20);
        w->setTimeIn(1);
        w->setTimeStay(1);
        w->setTimeOut(1);
        w->reformat(false);
        region = text;
        break;
    }
    case Pictures:
    case Gif: {
        auto *pictures = new CLedGraphic(program, x, y, x + 23, y + 11);
        CLedGraphicWidget *w = pictures->graphicWidget();
        if (kind == Gif) {
            writeBytes(QStringLiteral("media/anim.gif"), animatedGifBytes(40, 5, 24, 12));
            w->graphicList->append(new CLedGraphicInfo(QStringLiteral("media/anim.gif")));
        } else {
            for (int p = 0; p < 2; ++p) {
                auto *info = new CLedGraphicInfo(picture(i + p));
                info->PlayEffect = 2 + (i + p) % 30;
                info->PlayInterval = 1;
                info->RemainInterval = 1;
                info->ClearEffect = 2 + (i + 3 * p) % 30;
                info->ClearInterval = 1;
                w->graphicList->append(info);
            }
        }
        w->setCurGraphic(0);
        region = pictures;
        break;
    }
    }
    region->setOpacity(i % 3 == 0 ? 0.6f : 1.0f);
    program->regions->append(region);
    return region;
}

} // namespace

class tst_CanvasFrames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void canvasShowsWhatRegionsDraw_data();
    void canvasShowsWhatRegionsDraw();
    void oneMomentOneFrame();
    void changeDrawnWhereItLies_data();
    void changeDrawnWhereItLies();
    void pageAtRestSleeps_data();
    void pageAtRestSleeps();

private:
    // A shown canvas of one 128 x 64 program holding the regions of kinds, one after another.
    CLedProgram *showProgram(const QList<int> &kinds, int copies);
    // The canvas as the window holds it, and drawn whole now.
    QImage shownCanvas() const;
    QImage drawnCanvas() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    CLedCanvasView *m_view = nullptr;
    CLedScreen *m_screen = nullptr;
};

void tst_CanvasFrames::init()
{
    enterRegionScratch(m_dir, m_window, QSize(320, 200));
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    setClockNowSource([] { return gNow; });
    m_view = new CLedCanvasView(m_window.get());
    m_view->resize(m_window->size());
    m_screen = new CLedScreen(nullptr, 128, 64);
}

void tst_CanvasFrames::cleanup()
{
    setClockNowSource(nullptr);
    m_window.reset();
    m_view = nullptr;
    m_screen = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

CLedProgram *tst_CanvasFrames::showProgram(const QList<int> &kinds, int copies)
{
    auto *program = new CLedProgram(m_screen);
    m_screen->programs->append(program);
    for (int c = 0; c < copies; ++c) {
        for (int k : kinds)
            addRegion(Kind(k), int(program->regions->size()), program);
    }
    m_view->addScreen(m_screen);
    m_screen->setCurProgram(0);
    m_view->setZoom(100);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    return program;
}

QImage tst_CanvasFrames::shownCanvas() const
{
    const QRect area(m_view->viewport()->mapTo(m_window.get(), QPoint()), m_view->viewport()->size());
    return m_window->screen()->grabWindow(m_window->winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
}

QImage tst_CanvasFrames::drawnCanvas() const
{
    return m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void tst_CanvasFrames::canvasShowsWhatRegionsDraw_data()
{
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<int>("copies");
    QTest::newRow("clocks and counts") << QList<int>{AnalogClock, LineClock, CountDown, Temperature} << 3;
    QTest::newRow("pages with effects") << QList<int>{TextPages, Pictures} << 4;
    QTest::newRow("a moving strip and a GIF over clocks") << QList<int>{AnalogClock, TextStrip, LineClock, Gif} << 2;
    QTest::newRow("sixty regions of every kind")
        << QList<int>{AnalogClock, TextPages, LineClock, Pictures, CountDown, TextStrip, Temperature, Gif} << 8;
}

// The regions' ticks are made here, one by one (their timers stopped), and the clocks' time moved
// a second at a time: after each step the canvas comes to show exactly what the regions draw.
// A change whose drawing was left out would leave the window's pixels as they were.
void tst_CanvasFrames::canvasShowsWhatRegionsDraw()
{
    QFETCH(QList<int>, kinds);
    QFETCH(int, copies);
    CLedProgram *program = showProgram(kinds, copies);
    QVERIFY(program);
    QList<CLedAnimateItem *> pages;
    QList<CLedGraphicWidget *> gifs;
    for (CLedRegion *r : *program->regions) {
        auto *page = qobject_cast<CLedAnimateItem *>(r->itemWidget);
        if (auto *g = qobject_cast<CLedGraphicWidget *>(r->itemWidget); g && g->isGif) {
            QVERIFY(g->movie);
            g->movie->setPaused(true);
            gifs << g;
        } else if (page) {
            page->p_timer->stop();
            pages << page;
        }
    }
    QTRY_COMPARE(shownCanvas(), drawnCanvas());
    for (int step = 0; step < 12; ++step) {
        for (CLedAnimateItem *page : qAsConst(pages)) {
            for (int t = 0; t <= (step + pages.indexOf(page)) % 3; ++t)
                page->run();
        }
        for (CLedGraphicWidget *g : qAsConst(gifs))
            g->movie->jumpToNextFrame();
        if (step % 4 == 3)
            gNow = gNow.addSecs(1);
        QTRY_COMPARE_WITH_TIMEOUT(shownCanvas(), drawnCanvas(), 10000);
    }
}

// Forty clocks ticking each on a moment of its own change at the same second: the canvas draws
// them in one frame of the program (before, each clock was drawn on its own, at its own moment,
// and every frame drew every region it overlaps).
void tst_CanvasFrames::oneMomentOneFrame()
{
    constexpr int Clocks = 40;
    CLedProgram *program = showProgram({AnalogClock}, Clocks);
    QVERIFY(program);
    struct Paints : QObject
    {
        QWidget *program = nullptr;
        int programPaints = 0;
        QHash<QObject *, int> clockPaints;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                if (watched == program)
                    ++programPaints;
                else if (qobject_cast<CLedClockWidget *>(watched))
                    ++clockPaints[watched];
            }
            return false;
        }
    } paints;
    paints.program = program;
    QTRY_COMPARE(shownCanvas(), drawnCanvas());
    qApp->installEventFilter(&paints);
    // Every clock drawn at three seconds at least.
    QTRY_VERIFY_WITH_TIMEOUT(paints.clockPaints.size() == Clocks
                                 && std::all_of(paints.clockPaints.cbegin(), paints.clockPaints.cend(),
                                                [](int n) { return n >= 3; }),
                             20000);
    qApp->removeEventFilter(&paints);
    int clockPaints = 0;
    for (int n : qAsConst(paints.clockPaints))
        clockPaints += n;
    QVERIFY2(paints.programPaints * 10 <= clockPaints,
             qPrintable(QStringLiteral("%1 frames of the program for %2 drawings of clocks")
                            .arg(paints.programPaints)
                            .arg(clockPaints)));
}

void tst_CanvasFrames::changeDrawnWhereItLies_data()
{
    QTest::addColumn<int>("beside");
    QTest::newRow("a strip beside one region") << 1;
    QTest::newRow("a strip beside a hundred overlapping regions") << 100;
}

// A strip moving on in a corner of the program, beside regions at rest that overlap each other
// (pictures shown for as long as the page offers, temperatures): at every frame of the strip
// only the strip is drawn, never a region beside it, so what a frame costs follows the area that
// changed and not the number of regions. Before, each page drew itself at each of its ticks,
// whether anything had changed or not. The canvas stays what the regions draw.
void tst_CanvasFrames::changeDrawnWhereItLies()
{
    QFETCH(int, beside);
    CLedProgram *program = showProgram({}, 0);
    QVERIFY(program);
    auto *strip = new CLedText(program, 0, 0, 39, 15);
    CLedTextWidget *stripWidget = strip->textWidget();
    writeBytes(stripWidget->m_TextFile, "<html><body><p style=\"color:#30ff60\">A strip moving on</p></body></html>");
    stripWidget->setContinue(true);
    stripWidget->reformat(false);
    program->regions->append(strip);
    strip->showItem();
    QList<QWidget *> others;
    QList<CLedAnimateItem *> pages;
    for (int i = 0; i < beside; ++i) {
        const int x = 50 + (i * 7) % 30;
        const int y = 20 + (i * 5) % 20;
        CLedRegion *region = nullptr;
        if (i % 2 == 0) {
            auto *pictures = new CLedGraphic(program, x, y, x + 39, y + 23);
            auto *info = new CLedGraphicInfo(picture(i));
            info->PlayEffect = 1;
            info->ClearEffect = 1;
            info->RemainInterval = CLedAnimateItem::MaxTimeUnits;
            pictures->graphicWidget()->graphicList->append(info);
            pictures->graphicWidget()->setCurGraphic(0);
            pages << pictures->graphicWidget();
            region = pictures;
        } else {
            region = new CLedTemp(program, x, y, x + 47, y + 15);
        }
        region->setOpacity(i % 3 == 0 ? 0.6f : 1.0f);
        program->regions->append(region);
        region->showItem();
        QVERIFY(!region->itemWidget->geometry().intersects(strip->itemWidget->geometry()));
        others << region->itemWidget;
    }
    QTRY_VERIFY(std::all_of(pages.cbegin(), pages.cend(), [](CLedAnimateItem *page) { return page->isResting(); }));
    QTRY_COMPARE(shownCanvas(), drawnCanvas());
    struct Paints : QObject
    {
        QHash<QObject *, int> count;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++count[watched];
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    QTRY_VERIFY_WITH_TIMEOUT(paints.count.value(stripWidget) >= 20, 20000);
    qApp->removeEventFilter(&paints);
    QStringList drawn;
    for (QWidget *other : qAsConst(others)) {
        if (paints.count.value(other) > 0)
            drawn << QStringLiteral("%1 x%2").arg(QLatin1String(other->metaObject()->className())).arg(paints.count.value(other));
    }
    QVERIFY2(drawn.isEmpty(), qPrintable(drawn.join(QStringLiteral(", "))));
    QTRY_COMPARE(shownCanvas(), drawnCanvas());
}

enum RestChange { NoChange, OtherPicture, OtherOpacity, Hidden, PageAtLast };

void tst_CanvasFrames::pageAtRestSleeps_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("left alone") << int(NoChange);
    QTest::newRow("another picture shown") << int(OtherPicture);
    QTest::newRow("another opacity") << int(OtherOpacity);
    QTest::newRow("hidden and shown again") << int(Hidden);
    QTest::newRow("a text that gets its page") << int(PageAtLast);
}

// A page shown without effects for a second and a half rests: its tick stops (it has asked for
// its drawing) and comes back just before the stay ends, which is not cut short; a change while it
// rests makes it tick again at once and the canvas shows the change.
void tst_CanvasFrames::pageAtRestSleeps()
{
    QFETCH(int, change);
    CLedProgram *program = showProgram({}, 0);
    QVERIFY(program);
    CLedAnimateItem *page = nullptr;
    CLedRegion *region = nullptr;
    if (change == PageAtLast) {
        auto *text = new CLedText(program, 10, 10, 69, 29);
        region = text;
        page = text->textWidget();
        text->textWidget()->setContinue(false);
    } else {
        auto *pictures = new CLedGraphic(program, 10, 10, 69, 29);
        region = pictures;
        for (int p = 0; p < 2; ++p) {
            auto *info = new CLedGraphicInfo(picture(p));
            info->PlayEffect = 1;
            info->ClearEffect = 1;
            info->RemainInterval = 15;
            pictures->graphicWidget()->graphicList->append(info);
        }
        page = pictures->graphicWidget();
    }
    program->regions->append(region);
    region->showItem();
    // Timed from before the page starts: a late look only makes the stay seem longer.
    QElapsedTimer stay;
    stay.start();
    if (auto *pictures = qobject_cast<CLedGraphicWidget *>(page))
        pictures->setCurGraphic(0);
    if (change == PageAtLast) {
        // No page yet: its tick has nothing to move and waits.
        QTRY_VERIFY(page->isResting());
        QVERIFY(!page->p_timer->isActive());
        auto *text = static_cast<CLedTextWidget *>(page);
        writeBytes(text->m_TextFile, "<html><body><p style=\"color:#ffffff\">At last</p></body></html>");
        text->reformat(false);
        QVERIFY(page->p_curPixmap);
        QVERIFY(!page->isResting());
        QVERIFY(page->p_timer->isActive());
        QTRY_COMPARE(shownCanvas(), drawnCanvas());
        return;
    }
    QTRY_VERIFY(page->m_Phase == CLedAnimateItem::PhaseStay);
    QTRY_VERIFY(page->isResting());
    QVERIFY(!page->p_timer->isActive());
    QVERIFY(page->isTicking());
    QTRY_COMPARE(shownCanvas(), drawnCanvas());
    auto *pictures = qobject_cast<CLedGraphicWidget *>(page);
    switch (RestChange(change)) {
    case NoChange:
        // It wakes before the stay ends and moves on to the next picture, not earlier than the stay.
        QTRY_VERIFY_WITH_TIMEOUT(pictures->curGraphicIndex() == 1, 20000);
        QVERIFY2(stay.elapsed() >= 1500 - 2 * pictures->p_timer->interval(), qPrintable(QString::number(stay.elapsed())));
        break;
    case OtherPicture:
        pictures->setCurGraphic(1);
        QVERIFY(!page->isResting());
        QVERIFY(page->p_timer->isActive());
        QCOMPARE(page->m_Phase, int(CLedAnimateItem::PhaseIn));
        break;
    case OtherOpacity:
        region->setOpacity(0.3f);
        QVERIFY(!page->isResting());
        QVERIFY(page->p_timer->isActive());
        break;
    case Hidden:
        m_screen->hide();
        QVERIFY(!page->isResting());
        QVERIFY(!page->p_timer->isActive());
        m_screen->show();
        QVERIFY(page->p_timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(pictures->curGraphicIndex() == 1, 20000);
        break;
    case PageAtLast:
        break;
    }
    QTRY_COMPARE(shownCanvas(), drawnCanvas());
}

QTEST_MAIN(tst_CanvasFrames)
#include "tst_canvasframes.moc"
