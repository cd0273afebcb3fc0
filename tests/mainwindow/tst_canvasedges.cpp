// The canvas as an operator drives it with the mouse at its limits, through the real main window:
// regions added to the smallest screens, dragged and resized by every handle there, and the same
// drags and resizes at every zoom step, after zooming in and out, storing exactly the LED pixels
// under the pointer.
#include "projectfixture.h"

#include "cledcanvasview.h"
#include "cmyrichedit.h"

class tst_CanvasEdges : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpSuite();
        installHooks();
    }
    void init() { setUpCase(); }
    void cleanup()
    {
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
    }
    void cleanupTestCase() { tearDownSuite(); }

    void newRegionsOnTheSmallestScreens_data();
    void newRegionsOnTheSmallestScreens();
    void handlesOnTheSmallestScreens_data();
    void handlesOnTheSmallestScreens();
    void pageShowsSmallRegionsAsTheyAre_data();
    void pageShowsSmallRegionsAsTheyAre();
    void dragsAtEveryZoomStep_data();
    void dragsAtEveryZoomStep();
    void zoomKeysFromEveryPlace_data();
    void zoomKeysFromEveryPlace();
    void emptyCanvasSaysHowToStart_data();
    void emptyCanvasSaysHowToStart();

private:
    MainWindow *shownWindow()
    {
        MainWindow *w = makeWindow();
        w->resize(1024, 768);
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("the window was not exposed");
        return w;
    }
    static void closeProject(MainWindow *w)
    {
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
        w->ui->actionDelete->trigger();
    }
    // The viewport point that shows the LED pixel's part at (fx, fy) of its width and height
    // (0 its first screen pixel, 1 its last), the pixel brought into view first.
    static QPoint pointIn(CLedCanvasView *view, const QPoint &led, double fx = 0.5, double fy = 0.5)
    {
        const QRectF pixel(5 + led.x(), 5 + led.y(), 1, 1);
        view->ensureVisible(pixel, 40, 40);
        const QRectF r = view->viewportTransform().mapRect(pixel);
        // The screen pixels whose top-left corner lies in the LED pixel.
        const int x1 = qCeil(r.left()), x2 = qMax(x1, qCeil(r.right()) - 1);
        const int y1 = qCeil(r.top()), y2 = qMax(y1, qCeil(r.bottom()) - 1);
        return QPoint(x1 + qRound((x2 - x1) * fx), y1 + qRound((y2 - y1) * fy));
    }
    // A viewport point that shows one of the LED pixels of the rectangle (at the smaller zooms one
    // screen pixel shows several LED pixels, and not every LED pixel has a point of its own).
    static QPoint pointOnPixels(CLedCanvasView *view, const QRect &leds)
    {
        view->ensureVisible(QRectF(leds).translated(5, 5), 40, 40);
        const QPoint middle = view->viewportTransform().map(QRectF(leds).translated(5, 5).center()).toPoint();
        for (int d = 0; d < 40; ++d) {
            for (int dy = -d; dy <= d; ++dy) {
                for (int dx = -d; dx <= d; ++dx) {
                    if (leds.contains(view->ledPixelAt(middle + QPoint(dx, dy))))
                        return middle + QPoint(dx, dy);
                }
            }
        }
        return QPoint(-1, -1);
    }
    static void send(CLedCanvasView *view, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
    // A drag as the operator makes it: the pointer hovers to the place, presses, moves in steps
    // and is released where it ends.
    static void drag(CLedCanvasView *view, const QPoint &from, const QPoint &to)
    {
        send(view, QEvent::MouseMove, from, Qt::NoButton);
        send(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i)
            send(view, QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
};

void tst_CanvasEdges::newRegionsOnTheSmallestScreens_data()
{
    QTest::addColumn<QSize>("size");
    for (const QSize &s : {QSize(1, 1), QSize(2, 1), QSize(1, 2), QSize(2, 2), QSize(3, 3), QSize(5, 4), QSize(1, 8096)})
        QTest::newRow(qPrintable(QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()))) << s;
}

// Every region added has at least one pixel, inside the screen: a region of no pixels can be
// neither seen nor picked on the canvas, and goes to the sign as nothing.
void tst_CanvasEdges::newRegionsOnTheSmallestScreens()
{
    QFETCH(QSize, size);
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->first();
    screen->setScreenSize(size.width(), size.height());
    w->addProgram();
    const QRect whole(QPoint(0, 0), size);
    for (int i = 0; i < 6; ++i) {
        w->AddNewItem(i % 2 ? LED_Type_Temp : LED_Type_Clock);
        const QRect r = curRegion()->rectFromWidget();
        QVERIFY2(!r.isEmpty() && whole.contains(r),
                 qPrintable(QStringLiteral("region %1: %2,%3 %4x%5").arg(i).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }
    closeProject(w.get());
}

void tst_CanvasEdges::handlesOnTheSmallestScreens_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("region");
    // Where on the region the drag starts, in parts of its width and height, and how far the
    // pointer goes, in LED pixels.
    QTest::addColumn<QPointF>("grip");
    QTest::addColumn<QPoint>("move");
    const struct
    {
        const char *name;
        QPointF grip;
    } grips[] = {{"top left", {0, 0}}, {"bottom right", {1, 1}}, {"top right", {1, 0}}, {"bottom left", {0, 1}}};
    const struct
    {
        QSize size;
        QRect region;
    } cases[] = {{{1, 1}, {0, 0, 1, 1}}, {{2, 2}, {0, 0, 2, 2}}, {{2, 2}, {1, 1, 1, 1}}, {{8, 8}, {6, 6, 2, 2}},
                 {{8, 8}, {0, 0, 2, 1}}, {{3, 3}, {0, 0, 3, 3}}};
    for (const auto &c : cases) {
        for (const auto &g : grips) {
            for (const QPoint &move : {QPoint(-5, -5), QPoint(5, 5), QPoint(0, 0)}) {
                QTest::newRow(qPrintable(QStringLiteral("%1x%2 screen, %3x%4 at %5,%6, %7 by %8,%9")
                                             .arg(c.size.width()).arg(c.size.height()).arg(c.region.width())
                                             .arg(c.region.height()).arg(c.region.x()).arg(c.region.y()).arg(QLatin1String(g.name))
                                             .arg(move.x()).arg(move.y())))
                    << c.size << c.region << g.grip << move;
            }
        }
    }
}

// A region dragged by any of its handles on the smallest screens keeps at least one pixel and
// stays inside the screen.
void tst_CanvasEdges::handlesOnTheSmallestScreens()
{
    QFETCH(QSize, size);
    QFETCH(QRect, region);
    QFETCH(QPointF, grip);
    QFETCH(QPoint, move);
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->first();
    screen->setScreenSize(size.width(), size.height());
    w->addProgram();
    w->AddNewItem(LED_Type_Clock);
    curRegion()->setRect(region.left(), region.top(), region.right(), region.bottom());
    QCOMPARE(curRegion()->rectFromWidget(), region);
    CLedCanvasView *view = w->canvas;
    view->setZoom(800);
    const QPoint led(region.left() + qRound(grip.x() * (region.width() - 1)), region.top() + qRound(grip.y() * (region.height() - 1)));
    const QPoint from = pointIn(view, led, grip.x(), grip.y());
    QCOMPARE(view->ledPixelAt(from), led);
    const QPoint to = from + move * 8;
    drag(view, from, to);
    const QRect r = curProgram()->regions->first()->rectFromWidget();
    QVERIFY2(!r.isEmpty() && QRect(QPoint(0, 0), size).contains(r),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    closeProject(w.get());
}

void tst_CanvasEdges::pageShowsSmallRegionsAsTheyAre_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("region");
    QTest::newRow("the smallest a resize leaves") << QSize(64, 32) << QRect(10, 5, 3, 3);
    QTest::newRow("one pixel of a one-pixel screen") << QSize(1, 1) << QRect(0, 0, 1, 1);
    QTest::newRow("a quarter of a small screen") << QSize(10, 6) << QRect(5, 3, 5, 3);
    QTest::newRow("one pixel wide, at the right edge") << QSize(64, 32) << QRect(63, 0, 1, 32);
}

// The region page shows a small region's position and size as they are, and leaving its fields
// without typing (the focus passing through them) changes nothing.
void tst_CanvasEdges::pageShowsSmallRegionsAsTheyAre()
{
    QFETCH(QSize, size);
    QFETCH(QRect, region);
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    gScreenList->first()->setScreenSize(size.width(), size.height());
    w->addProgram();
    w->AddNewItem(LED_Type_Clock);
    curRegion()->setRect(region.left(), region.top(), region.right(), region.bottom());
    selectRegion(w.get(), 0);
    QCOMPARE(QRect(w->ui->sbPosX->value(), w->ui->sbPosY->value(), w->ui->sbElementWidth->value(), w->ui->sbElementHeight->value()),
             region);
    for (QSpinBox *box : {w->ui->sbPosX, w->ui->sbPosY, w->ui->sbElementWidth, w->ui->sbElementHeight})
        emit box->editingFinished();
    QCOMPARE(curRegion()->rectFromWidget(), region);
    // Typed in, such a size is taken too.
    enterValue(w->ui->sbElementWidth, 1);
    enterValue(w->ui->sbElementHeight, 1);
    QCOMPARE(curRegion()->rectFromWidget(), QRect(region.topLeft(), QSize(1, 1)));
    closeProject(w.get());
}

void tst_CanvasEdges::dragsAtEveryZoomStep_data()
{
    QTest::addColumn<int>("percent");
    for (int step : CLedCanvasView::zoomSteps())
        QTest::newRow(qPrintable(QString::number(step) + QStringLiteral(" %"))) << step;
}

// At every zoom step a drag by the body and by each handle stores the LED pixels the canvas shows
// under the pointer, wherever inside a pixel the pointer is; zooming in and out between the drags
// moves nothing.
void tst_CanvasEdges::dragsAtEveryZoomStep()
{
    QFETCH(int, percent);
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->first();
    screen->setScreenSize(400, 200);
    w->addProgram();
    w->AddNewItem(LED_Type_Temp);
    CLedRegion *region = curRegion();
    const QRect start(100, 60, 120, 60);
    region->setRect(start.left(), start.top(), start.right(), start.bottom());
    CLedCanvasView *view = w->canvas;
    auto zoomTo = [&](int p) {
        view->setZoom(p);
        QCOMPARE(qRound(view->appliedScale() * 100), p);
    };
    zoomTo(percent);

    // By the body: the region moves by the LED pixels between press and release.
    QRect expected = start;
    for (const double part : {0.0, 1.0}) {
        view->centerOn(5 + 156, 5 + 94);
        const QPoint from = pointIn(view, QPoint(150, 90), part, part);
        const QPoint ledFrom = view->ledPixelAt(from);
        QVERIFY(expected.contains(ledFrom));
        const QPoint to = pointIn(view, QPoint(163, 97), 1.0 - part, 1.0 - part);
        // The press point stays in view while the pointer moves (the view does not scroll).
        const QPoint ledTo = view->ledPixelAt(to);
        QCOMPARE(view->ledPixelAt(from), ledFrom);
        drag(view, from, to);
        expected.translate(ledTo - ledFrom);
        QCOMPARE(region->rectFromWidget(), expected);
        // In and out and back: the same place shows the same pixels, and the region stayed.
        for (int p : {800, 10, 75, 150, percent})
            zoomTo(p);
        QCOMPARE(region->rectFromWidget(), expected);
        // The corner is found where the canvas shows it (below 100 % a screen pixel shows
        // several LED pixels: the one found is among them).
        const QPoint corner = view->ledPixelAt(pointIn(view, expected.topLeft()));
        const int spread = percent < 100 ? qCeil(100.0 / percent) : 0;
        QVERIFY2(qAbs(corner.x() - expected.left()) <= spread && qAbs(corner.y() - expected.top()) <= spread,
                 qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
    }

    // By the top-left and the bottom-right handles: the edges they move go to the LED pixel under
    // the pointer, the others stay.
    for (const bool topLeft : {true, false}) {
        const QRect r = expected;
        view->centerOn(QPointF(5, 5) + (topLeft ? r.topLeft() : r.bottomRight()));
        const QRect handle = topLeft ? QRect(r.left(), r.top(), 6, 6) : QRect(r.right() - 6, r.bottom() - 6, 6, 6);
        const QPoint from = pointOnPixels(view, handle);
        const QPoint ledFrom = view->ledPixelAt(from);
        QVERIFY(handle.contains(ledFrom));
        const QPoint to = topLeft ? pointIn(view, r.topLeft() - QPoint(17, 11), 0.9, 0.1)
                                  : pointIn(view, r.bottomRight() + QPoint(23, 13), 0.1, 0.9);
        const QPoint ledTo = view->ledPixelAt(to);
        QCOMPARE(view->ledPixelAt(from), ledFrom);
        drag(view, from, to);
        if (topLeft)
            expected.setTopLeft(ledTo);
        else
            expected.setBottomRight(ledTo);
        QCOMPARE(region->rectFromWidget(), expected);
        for (int p : {10, 800, 25, percent})
            zoomTo(p);
        QCOMPARE(region->rectFromWidget(), expected);
    }
    closeProject(w.get());
}

void tst_CanvasEdges::zoomKeysFromEveryPlace_data()
{
    QTest::addColumn<QString>("focus");
    for (const char *focus : {"tree", "canvas", "position field", "text editor"})
        QTest::newRow(focus) << QString::fromLatin1(focus);
}

// The zoom keys act wherever the focus is in the window, with the keys of every keyboard (Ctrl+=
// where + needs Shift, Ctrl++ where it does not, the keypad's plus and minus), and leave the
// focused field as it was.
void tst_CanvasEdges::zoomKeysFromEveryPlace()
{
    QFETCH(QString, focus);
    std::unique_ptr<MainWindow> w(shownWindow());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->openProject(QString());
    gScreenList->first()->setScreenSize(128, 64);
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    selectRegion(w.get(), 0);
    CLedCanvasView *view = w->canvas;
    QWidget *target = nullptr;
    if (focus == QLatin1String("tree"))
        target = w->ui->twProgram;
    else if (focus == QLatin1String("canvas"))
        target = view;
    else if (focus == QLatin1String("position field"))
        target = w->ui->sbPosX;
    else
        target = w->p_richEdit ? w->p_richEdit->textEdit : nullptr;
    QVERIFY(target);
    QVERIFY(target->isVisible());
    target->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(target->hasFocus());
    const QRect region = curRegion()->rectFromWidget();
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int percent;
    } presses[] = {
        {Qt::Key_Equal, Qt::ControlModifier, 150},
        {Qt::Key_Plus, Qt::ControlModifier, 200},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 250},
        {Qt::Key_Minus, Qt::ControlModifier, 200},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 150},
        {Qt::Key_0, Qt::ControlModifier, 100},
    };
    for (const auto &press : presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(press.key), press.modifiers);
        QCOMPARE(qRound(view->appliedScale() * 100), press.percent);
    }
    QVERIFY(target->hasFocus());
    QCOMPARE(curRegion()->rectFromWidget(), region);
    QCOMPARE(w->ui->sbPosX->value(), region.x());
    closeProject(w.get());
}

void tst_CanvasEdges::emptyCanvasSaysHowToStart_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("window");
    for (const char *language : {"english", "chinese"}) {
        for (const QSize &size : {QSize(1024, 768), QSize(800, 600)})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2x%3").arg(QLatin1String(language)).arg(size.width()).arg(size.height())))
                << QString::fromLatin1(language) << size;
    }
}

// With every project closed the canvas says, in the window's language, how to get one, whole;
// the words go when a project is shown.
void tst_CanvasEdges::emptyCanvasSaysHowToStart()
{
    QFETCH(QString, language);
    QFETCH(QSize, window);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    loadGlobalText();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->loadLanguage();
    w->resize(window);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    CLedCanvasView *view = w->canvas;
    QVERIFY(!view->shownScreen());
    const QString words = view->emptyText();
    QCOMPARE(words, langText(QStringLiteral("EmptyCanvas"), QString()));
    QVERIFY(!words.isEmpty());

    auto inked = [view](QRect *where) {
        const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixel(x, y) != qRgb(255, 255, 255)) {
                    ++count;
                    if (where)
                        *where |= QRect(x, y, 1, 1);
                }
            }
        }
        return count;
    };
    QRect ink;
    QVERIFY(inked(&ink) > 0);
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS));
    w->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/canvas_empty_%1_%2.png").arg(language).arg(window.width()));
    // Nothing of the words is cut off: their ink keeps clear of the viewport's edges.
    const QRect inner = view->viewport()->rect().adjusted(2, 2, -2, -2);
    QVERIFY2(inner.contains(ink), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(ink.x()).arg(ink.y()).arg(ink.width())
                                                 .arg(ink.height()).arg(inner.width()).arg(inner.height())));
    // The words fit in the viewport as drawn, without a line of them falling outside.
    const QRect needed = view->viewport()->fontMetrics().boundingRect(view->viewport()->rect().adjusted(8, 8, -8, -8),
                                                                      Qt::AlignCenter | Qt::TextWordWrap, words);
    QVERIFY(view->viewport()->rect().contains(needed));

    // A project shown and closed again: the words come back as they were.
    w->openProject(QString());
    QTRY_VERIFY(view->shownScreen());
    closeProject(w.get());
    runDeferredDeletes();
    QTRY_VERIFY(!view->shownScreen());
    QRect again;
    QTRY_VERIFY(inked(&again) > 0 && again == ink);
    gTextMap->clear();
}

QTEST_MAIN(tst_CanvasEdges)
#include "tst_canvasedges.moc"
