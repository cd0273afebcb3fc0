// The canvas zoom as an operator meets it, through the real main window: the view after the
// screen's size changes at each kind of zoom (fitted, actual size, the largest step), the zoom's
// extremes (the smallest and largest screens, requests past the steps, every project closed), and
// the zoom label and buttons telling the zoom applied, a region dragged at a zoom leaving no trail
// in what the window shows, and the screen staying drawn and moving while a dialog is open over the
// window.
#include "projectfixture.h"

#include "cledcanvasview.h"
#include "dabout.h"

#include <QScopeGuard>

class tst_CanvasZoom : public QObject, public ProjectFixture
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

    void viewFollowsTheScreenSize_data();
    void viewFollowsTheScreenSize();
    void zoomExtremes_data();
    void zoomExtremes();
    void noProjectLeftNoZoomShown();
    void buttonsSayWhatTheyWillDo_data();
    void buttonsSayWhatTheyWillDo();
    void dragLeavesNoTrail_data();
    void dragLeavesNoTrail();
    void screenStaysDrawnBehindDialogs_data();
    void screenStaysDrawnBehindDialogs();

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
    // The canvas as the window holds it on screen: its own backing store, which a dialog over the
    // window does not paint into.
    static QImage canvasOnScreen(MainWindow *w)
    {
        QWidget *viewport = w->canvas->viewport();
        const QPoint origin = viewport->mapTo(w, QPoint(0, 0));
        return w->windowHandle()
            ->screen()
            ->grabWindow(w->winId(), origin.x(), origin.y(), viewport->width(), viewport->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Empty when the shown screen is drawn on the canvas (most of its display area the dark of LEDs
    // that are off, not the view's white) and its clock moves there; else what is wrong.
    static QString screenDrawnAndMoving(MainWindow *w)
    {
        CLedCanvasView *view = w->canvas;
        CLedScreen *screen = view->shownScreen();
        if (!screen)
            return QStringLiteral("no screen shown");
        const QRect display = view->mapFromScene(QRectF(5, 5, screen->Width, screen->Height)).boundingRect()
                              & view->viewport()->rect();
        const int area = display.width() * display.height();
        auto darkPixels = [&display](const QImage &image) {
            int dark = 0;
            for (int y = display.top(); y <= display.bottom(); ++y) {
                for (int x = display.left(); x <= display.right(); ++x)
                    dark += qGray(image.pixel(x, y)) < 48 ? 1 : 0;
            }
            return dark;
        };
        // A paint still pending is waited for; a loaded machine is given far longer than it takes.
        QDeadlineTimer deadline(15000);
        QImage first = canvasOnScreen(w);
        while (!first.isNull() && darkPixels(first) * 2 < area && !deadline.hasExpired()) {
            QTest::qWait(100);
            first = canvasOnScreen(w);
        }
        if (first.isNull())
            return QStringLiteral("nothing to look at");
        const int dark = darkPixels(first);
        if (dark * 2 < area)
            return QStringLiteral("blank: %1 of %2 pixels of the display area dark").arg(dark).arg(area);
        // The clock's second hand moves once a second.
        deadline.setRemainingTime(15000);
        while (!deadline.hasExpired()) {
            QTest::qWait(100);
            if (canvasOnScreen(w).copy(display) != first.copy(display))
                return QString();
        }
        return QStringLiteral("the clock stood still");
    }
    // The screen with its frame, as the viewport shows it now.
    static QRect shownArea(CLedCanvasView *view, CLedScreen *screen)
    {
        return view->mapFromScene(QRectF(0, 0, screen->Width + 10, screen->Height + 10)).boundingRect();
    }
    // Each corner LED pixel of the screen, brought into view, is found under its own place (the
    // screen pixel that shows its middle).
    static QString cornersMismatch(CLedCanvasView *view, CLedScreen *screen)
    {
        const QList<QPoint> corners = {QPoint(0, 0), QPoint(screen->Width - 1, 0), QPoint(0, screen->Height - 1),
                                       QPoint(screen->Width - 1, screen->Height - 1)};
        for (const QPoint &led : corners) {
            const QRectF pixel(5 + led.x(), 5 + led.y(), 1, 1);
            view->centerOn(pixel.center());
            const QPointF middle = view->viewportTransform().map(pixel.center());
            const QPoint at(qFloor(middle.x()), qFloor(middle.y()));
            if (!view->viewport()->rect().contains(at))
                return QStringLiteral("pixel %1,%2 not brought into view").arg(led.x()).arg(led.y());
            // Below 100 % a screen pixel shows several LED pixels: the one found is among them.
            const QPoint found = view->ledPixelAt(at);
            const int spread = view->appliedScale() < 1.0 ? qCeil(1.0 / view->appliedScale()) : 0;
            if (qAbs(found.x() - led.x()) > spread || qAbs(found.y() - led.y()) > spread)
                return QStringLiteral("pixel %1,%2 found as %3,%4").arg(led.x()).arg(led.y()).arg(view->ledPixelAt(at).x())
                    .arg(view->ledPixelAt(at).y());
        }
        return QString();
    }
};

void tst_CanvasZoom::viewFollowsTheScreenSize_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    for (int zoom : {int(CLedCanvasView::FitZoom), 100, 800}) {
        const QString name = zoom == CLedCanvasView::FitZoom ? QStringLiteral("fitted") : QString::number(zoom) + QStringLiteral(" %");
        QTest::newRow(qPrintable(name + QStringLiteral(", grown"))) << zoom << QSize(128, 64) << QSize(1920, 1080);
        QTest::newRow(qPrintable(name + QStringLiteral(", shrunk"))) << zoom << QSize(1920, 1080) << QSize(32, 16);
        QTest::newRow(qPrintable(name + QStringLiteral(", made tall"))) << zoom << QSize(256, 32) << QSize(32, 2048);
    }
}

void tst_CanvasZoom::viewFollowsTheScreenSize()
{
    QFETCH(int, zoom);
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->first();
    screen->setScreenSize(from.width(), from.height());
    w->addProgram();
    w->AddNewItem(LED_Type_Clock);
    CLedCanvasView *view = w->canvas;
    QCOMPARE(view->shownScreen(), screen);
    view->setZoom(zoom);
    const double before = view->appliedScale();

    // The size as the project page sets it.
    screen->setScreenSize(to.width(), to.height());
    QTRY_COMPARE(view->sceneRect(), QRectF(0, 0, to.width() + 10, to.height() + 10));
    QCOMPARE(view->chosenZoom(), zoom);
    const QRect area = shownArea(view, screen);
    if (zoom == CLedCanvasView::FitZoom) {
        // Fitted again: the whole screen is in the view, as large as the steps allow.
        const double expected = qBound(0.1, qMin((view->maximumViewportSize().width() - 16.0) / (to.width() + 10),
                                                 (view->maximumViewportSize().height() - 16.0) / (to.height() + 10)),
                                       8.0);
        QVERIFY2(qAbs(view->appliedScale() - expected) < 1e-9,
                 qPrintable(QStringLiteral("%1 for %2").arg(view->appliedScale()).arg(expected)));
        if (expected > 0.1)
            QVERIFY2(view->viewport()->rect().contains(area), qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())));
    } else {
        QCOMPARE(view->appliedScale(), before);
        QCOMPARE(qRound(view->appliedScale() * 100), zoom);
    }
    // The label and the buttons tell the zoom applied.
    QCOMPARE(w->lbZoom->text(), QString::number(qRound(view->appliedScale() * 100)) + QStringLiteral(" %"));
    QCOMPARE(w->actionZoomIn->isEnabled(), qRound(view->appliedScale() * 100) < 800);
    // Scroll bars where the screen does not fit, none where it does.
    const bool wide = area.width() > view->viewport()->width() + 1;
    const bool high = area.height() > view->viewport()->height() + 1;
    QTRY_COMPARE(view->horizontalScrollBar()->isVisible(), wide);
    QTRY_COMPARE(view->verticalScrollBar()->isVisible(), high);
    // Clicks still fall in the LED pixel under them, at the new edges too.
    QCOMPARE(cornersMismatch(view, screen), QString());
    // The clock was kept inside the smaller screen.
    const QRect clock = curProgram()->regions->first()->rectFromWidget();
    QVERIFY(QRect(0, 0, to.width(), to.height()).contains(clock));
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    w->ui->actionDelete->trigger();
}

void tst_CanvasZoom::zoomExtremes_data()
{
    QTest::addColumn<QSize>("size");
    // Each request: a percentage, "fit", "in" and "out" (the actions), "wheel up" and "wheel down"
    // (a notch of the wheel with Ctrl), "pad up" and "pad down" (a notch's turn from a touchpad or a
    // fine wheel, in 15 parts of 8), "pad jitter" (a notch's parts up with one down among them).
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("applied");
    QTest::newRow("past the largest step") << QSize(64, 32) << QStringList{"100000"} << 800;
    QTest::newRow("below the smallest step") << QSize(64, 32) << QStringList{"1"} << 10;
    QTest::newRow("negative") << QSize(64, 32) << QStringList{"-100"} << 10;
    QTest::newRow("in past the largest") << QSize(64, 32) << QStringList{"800", "in", "in", "wheel up"} << 800;
    QTest::newRow("out past the smallest") << QSize(64, 32) << QStringList{"10", "out", "out", "wheel down"} << 10;
    QTest::newRow("between steps, in") << QSize(64, 32) << QStringList{"110", "in"} << 150;
    QTest::newRow("between steps, out") << QSize(64, 32) << QStringList{"110", "out"} << 100;
    QTest::newRow("one pixel fitted") << QSize(1, 1) << QStringList{"fit"} << 800;
    QTest::newRow("largest screen fitted") << QSize(8096, 8096) << QStringList{"fit"} << 10;
    QTest::newRow("largest screen at the largest step") << QSize(8096, 8096) << QStringList{"800"} << 800;
    QTest::newRow("fitted, then in") << QSize(8096, 8096) << QStringList{"fit", "in"} << 25;
    QTest::newRow("a touchpad's notch up") << QSize(64, 32) << QStringList{"pad up"} << 150;
    QTest::newRow("a touchpad's notch down") << QSize(64, 32) << QStringList{"pad down"} << 75;
    QTest::newRow("two notches up, one down") << QSize(64, 32) << QStringList{"pad up", "pad up", "pad down"} << 150;
    QTest::newRow("half a notch up") << QSize(64, 32) << QStringList{"half pad up"} << 100;
    QTest::newRow("a notch's parts, back and forth") << QSize(64, 32) << QStringList{"pad jitter"} << 100;
}

void tst_CanvasZoom::zoomExtremes()
{
    QFETCH(QSize, size);
    QFETCH(QStringList, requests);
    QFETCH(int, applied);
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->first();
    screen->setScreenSize(size.width(), size.height());
    CLedCanvasView *view = w->canvas;
    const QPoint middle = view->viewport()->rect().center();
    for (const QString &request : requests) {
        if (request == QLatin1String("in")) {
            w->actionZoomIn->trigger();
        } else if (request == QLatin1String("out")) {
            w->actionZoomOut->trigger();
        } else if (request == QLatin1String("fit")) {
            w->actionZoomFit->trigger();
        } else if (request.endsWith(QLatin1String("pad up")) || request.endsWith(QLatin1String("pad down"))
                   || request == QLatin1String("pad jitter")) {
            const int parts = request.startsWith(QLatin1String("half")) ? 7 : 15;
            for (int i = 0; i < parts; ++i) {
                int delta = request.endsWith(QLatin1String("down")) ? -8 : 8;
                if (request == QLatin1String("pad jitter") && i == 7)
                    delta = -8;
                QWheelEvent part(middle, view->viewport()->mapToGlobal(middle), QPoint(0, delta / 2), QPoint(0, delta),
                                 Qt::NoButton, Qt::ControlModifier, Qt::ScrollUpdate, false);
                QApplication::sendEvent(view->viewport(), &part);
            }
        } else if (request.startsWith(QLatin1String("wheel"))) {
            QWheelEvent turn(middle, view->viewport()->mapToGlobal(middle), QPoint(),
                             QPoint(0, request.endsWith(QLatin1String("up")) ? 120 : -120), Qt::NoButton,
                             Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &turn);
        } else {
            view->setZoom(request.toInt());
        }
    }
    QCOMPARE(qRound(view->appliedScale() * 100), applied);
    QCOMPARE(w->lbZoom->text(), QString::number(applied) + QStringLiteral(" %"));
    QCOMPARE(w->actionZoomIn->isEnabled(), applied < 800);
    QCOMPARE(w->actionZoomOut->isEnabled(), applied > 10);
    QCOMPARE(cornersMismatch(view, screen), QString());
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    w->ui->actionDelete->trigger();
}

void tst_CanvasZoom::noProjectLeftNoZoomShown()
{
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    gScreenList->first()->setScreenSize(64, 32);
    CLedCanvasView *view = w->canvas;
    view->setZoom(800);
    QCOMPARE(w->lbZoom->text(), QStringLiteral("800 %"));
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
    QCOMPARE(gScreenList->size(), 0);
    QTRY_VERIFY(!view->shownScreen());
    // Nothing is shown: the zoom buttons have nothing to act on, and the steps do no harm.
    QTRY_VERIFY(!w->actionZoomIn->isEnabled());
    QVERIFY(!w->actionZoomOut->isEnabled());
    QVERIFY(!w->actionZoomFit->isEnabled());
    QVERIFY(!w->actionZoomActual->isEnabled());
    QVERIFY(!w->lbZoom->text().contains(QStringLiteral("800")));
    view->zoomIn();
    view->zoomOut();
    view->setZoom(CLedCanvasView::FitZoom);
    QVERIFY(!view->shownScreen());
    // A new project starts at its own zoom, and the buttons come back.
    w->openProject(QString());
    QTRY_COMPARE(view->shownScreen(), gScreenList->first());
    QCOMPARE(view->appliedScale(), 1.0);
    QCOMPARE(w->lbZoom->text(), QStringLiteral("100 %"));
    QVERIFY(w->actionZoomIn->isEnabled());
    QVERIFY(w->actionZoomFit->isEnabled());
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    w->ui->actionDelete->trigger();
}

void tst_CanvasZoom::buttonsSayWhatTheyWillDo_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

// The zoom stays in the status bar, at a size that reads; each button's tip tells what pressing
// it will do (the step it goes to, fitting the screen), not the zoom applied now, which the label
// tells.
void tst_CanvasZoom::buttonsSayWhatTheyWillDo()
{
    QFETCH(QString, language);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    loadGlobalText();
    const auto restore = qScopeGuard([] {
        gLanguageDoc->setContent(QStringLiteral("<Language/>"));
        loadGlobalText();
    });
    std::unique_ptr<MainWindow> w(shownWindow());
    w->loadLanguage();
    w->openProject(QString());
    gScreenList->first()->setScreenSize(64, 32);
    CLedCanvasView *view = w->canvas;
    view->setZoom(150);
    QTRY_COMPARE(qRound(view->appliedScale() * 100), 150);
    QVERIFY(w->statusBar()->isAncestorOf(w->lbZoom));
    QVERIFY(w->toolBarZoom->iconSize().height() >= 22);
    QVERIFY(w->toolBarZoom->widgetForAction(w->actionZoomFit)->height() >= 22);
    QVERIFY(w->lbZoom->font().pointSizeF() >= QApplication::font().pointSizeF());
    const QString fitWords = langText(QStringLiteral("ZoomFitTip"), QString());
    QVERIFY(!fitWords.isEmpty());
    QVERIFY2(w->actionZoomFit->toolTip().contains(fitWords), qPrintable(w->actionZoomFit->toolTip()));
    for (QAction *a : {w->actionZoomFit, w->actionZoomIn, w->actionZoomOut, w->actionZoomActual})
        QVERIFY2(!a->toolTip().contains(QStringLiteral("150 %")), qPrintable(a->toolTip()));
    QVERIFY2(w->actionZoomIn->toolTip().endsWith(QStringLiteral("(%1 %)").arg(CLedCanvasView::stepAbove(1.5))),
             qPrintable(w->actionZoomIn->toolTip()));
    QVERIFY2(w->actionZoomOut->toolTip().endsWith(QStringLiteral("(%1 %)").arg(CLedCanvasView::stepBelow(1.5))),
             qPrintable(w->actionZoomOut->toolTip()));
    QVERIFY(w->actionZoomActual->toolTip().endsWith(QStringLiteral("(100 %)")));
    // Pressing them does what they said.
    w->actionZoomIn->trigger();
    QTRY_COMPARE(qRound(view->appliedScale() * 100), CLedCanvasView::stepAbove(1.5));
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    w->ui->actionDelete->trigger();
}

void tst_CanvasZoom::dragLeavesNoTrail_data()
{
    QTest::addColumn<int>("zoom");
    for (int zoom : {50, 75, 100, 150, 250, 400})
        QTest::newRow(qPrintable(QString::number(zoom) + QStringLiteral(" %"))) << zoom;
}

void tst_CanvasZoom::dragLeavesNoTrail()
{
    QFETCH(int, zoom);
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->first();
    screen->setScreenSize(160, 96);
    w->addProgram();
    w->AddNewItem(LED_Type_Temp);
    CLedRegion *region = curRegion();
    region->setRect(10, 10, 49, 29);
    CLedCanvasView *view = w->canvas;
    view->setZoom(zoom);
    view->centerOn(5 + 80, 5 + 48);
    QTest::qWait(100);
    auto send = [&](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    auto at = [&](double x, double y) {
        const QPointF p = view->viewportTransform().map(QPointF(5 + x, 5 + y));
        return QPoint(qFloor(p.x()), qFloor(p.y()));
    };
    send(QEvent::MouseMove, at(30.3, 20.3), Qt::NoButton);
    send(QEvent::MouseButtonPress, at(30.3, 20.3), Qt::LeftButton);
    for (int i = 1; i <= 12; ++i) {
        send(QEvent::MouseMove, at(30.3 + i * 7.3, 20.3 + i * 3.7), Qt::LeftButton);
        QTest::qWait(20);
    }
    send(QEvent::MouseButtonRelease, at(30.3 + 12 * 7.3, 20.3 + 12 * 3.7), Qt::NoButton);
    // Moved as far as the pointer went (to the screen pixel the pointer can hit).
    const QRect moved = region->rectFromWidget();
    QCOMPARE(moved.size(), QSize(40, 20));
    QVERIFY2(qAbs(moved.x() - 97) <= 2 && qAbs(moved.y() - 54) <= 2, qPrintable(QStringLiteral("%1,%2").arg(moved.x()).arg(moved.y())));
    QTest::qWait(200);
    // What the window holds on screen, against the canvas drawn afresh.
    const QImage onScreen = canvasOnScreen(w.get());
    const QImage fresh = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(onScreen.size(), fresh.size());
    // The canvas shows the screen's black display area and the region on the white view.
    QSet<QRgb> colours;
    for (int y = 0; y < fresh.height(); y += 3) {
        for (int x = 0; x < fresh.width(); x += 3)
            colours.insert(fresh.pixel(x, y));
    }
    QVERIFY2(colours.size() > 3, qPrintable(QString::number(colours.size())));
    int differing = 0;
    QRect where;
    for (int y = 0; y < fresh.height(); ++y) {
        for (int x = 0; x < fresh.width(); ++x) {
            if (onScreen.pixel(x, y) != fresh.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    if (differing) {
        QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS));
        onScreen.save(QStringLiteral(KARVELLO_ARTIFACTS "/zoomtrail-%1-shown.png").arg(zoom));
        fresh.save(QStringLiteral(KARVELLO_ARTIFACTS "/zoomtrail-%1-fresh.png").arg(zoom));
    }
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ in %2,%3 %4x%5").arg(differing).arg(where.x())
                                            .arg(where.y()).arg(where.width()).arg(where.height())));
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    w->ui->actionDelete->trigger();
}

void tst_CanvasZoom::screenStaysDrawnBehindDialogs_data()
{
    QTest::addColumn<QString>("dialog");
    // The dialogs of the menus and the tool bar, and the one of the project page's button.
    for (const char *dialog : {"About", "Device settings", "To USB", "Project settings"})
        QTest::newRow(dialog) << QString::fromLatin1(dialog);
}

void tst_CanvasZoom::screenStaysDrawnBehindDialogs()
{
    QFETCH(QString, dialog);
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->first();
    screen->setScreenSize(160, 96);
    w->addProgram();
    w->AddNewItem(LED_Type_Clock);
    curRegion()->setRect(32, 0, 96, 96);
    w->canvas->setZoom(CLedCanvasView::FitZoom);
    const QString before = screenDrawnAndMoving(w.get());
    QVERIFY2(before.isEmpty(), qPrintable(QStringLiteral("before the dialog: ") + before));

    // Looked at while the dialog is open over the window and holds its input.
    QString behind = QStringLiteral("the dialog was not opened");
    auto look = [&](QWidget *shown) {
        if (!QTest::qWaitForWindowExposed(shown))
            behind = QStringLiteral("the dialog was not shown");
        else if (QApplication::activeModalWidget() != shown)
            behind = QStringLiteral("the dialog does not hold the input");
        else
            behind = screenDrawnAndMoving(w.get());
    };
    const auto kept = gPromptDialog;
    const auto restore = qScopeGuard([kept] { gPromptDialog = kept; });
    gPromptDialog = [&](QDialog *shown) {
        QTimer::singleShot(0, shown, [&, shown] {
            look(shown);
            shown->reject();
        });
        return shown->exec();
    };
    if (dialog == QLatin1String("About")) {
        w->ui->actionAbout->trigger();
        QVERIFY(gDlgAbout);
        look(gDlgAbout);
        gDlgAbout->close();
    } else if (dialog == QLatin1String("Device settings")) {
        QVERIFY(w->ui->actionDeviceSet->isEnabled());
        w->ui->actionDeviceSet->trigger();
    } else if (dialog == QLatin1String("To USB")) {
        QVERIFY(w->ui->actionExportToUSB->isEnabled());
        w->ui->actionExportToUSB->trigger();
    } else {
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
        w->ui->btnSetScreenParam->click();
    }
    QVERIFY2(behind.isEmpty(), qPrintable(QStringLiteral("behind the dialog: ") + behind));
    const QString after = screenDrawnAndMoving(w.get());
    QVERIFY2(after.isEmpty(), qPrintable(QStringLiteral("after the dialog: ") + after));
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    w->ui->actionDelete->trigger();
}

QTEST_MAIN(tst_CanvasZoom)
#include "tst_canvaszoom.moc"
