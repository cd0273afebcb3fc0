// The drawing helpers every effect paints through, and the effects whose drawing is plain.
#include "cledanimatecatalogue.h"
#include "cledbaseanimate.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

namespace {

// Blue is the channel makeGrid leaves at 0 in each pixel, so no pixel of the grid can equal this
// colour, and readGrid can tell unpainted target from painted content by one comparison.
const QRgb kBackground = qRgb(0, 0, 255);

// A picture whose every pixel carries its own position.
QPixmap makeGrid(int w, int h)
{
    // Red carries the column and green the row, in steps of 20 from 10: pixel (2, 1) becomes red
    // 50, green 30. A channel ends at 255, so coordinates up to 12 (value 250) fit; a larger grid
    // would need smaller steps both here and in readGrid.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(10 + 20 * x, 10 + 20 * y, 0));
    return QPixmap::fromImage(image);
}

// The target read back as rows of "x,y" of the grid pixel shown, "." for the background.
QStringList readGrid(const QImage &target)
{
    QStringList rows;
    for (int y = 0; y < target.height(); ++y) {
        QStringList cells;
        for (int x = 0; x < target.width(); ++x) {
            const QRgb p = target.pixel(x, y);
            // Undoes the steps of makeGrid: red 50 and green 30 read as "21", from (50 - 10) / 20
            // and (30 - 10) / 20. A blended colour that misses these steps or keeps some blue
            // becomes "?", so it fails the comparison instead of passing for a neighbour. The two
            // indexes have no separator, so they stay unambiguous only up to 9.
            if (p == kBackground)
                cells << QStringLiteral(".");
            else if (qBlue(p) == 0 && (qRed(p) - 10) % 20 == 0 && (qGreen(p) - 10) % 20 == 0)
                cells << QStringLiteral("%1%2").arg((qRed(p) - 10) / 20).arg((qGreen(p) - 10) / 20);
            else
                cells << QStringLiteral("?");
        }
        rows << cells.join(QLatin1Char(' '));
    }
    return rows;
}

} // namespace

class TestDrawing : public QObject
{
    Q_OBJECT
private slots:
    void stepCount_data();
    void stepCount();
    void drawPart_data();
    void drawPart();
    void sineTable();
    void fadeKeepsRegionOpacity_data();
    void fadeKeepsRegionOpacity();
};

void TestDrawing::stepCount_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("limited");
    QTest::newRow("p 50 of 7 rounds up") << 50 << 7 << 4 << 4;
    QTest::newRow("p 0") << 0 << 9 << 0 << 0;
    QTest::newRow("p 100") << 100 << 9 << 9 << 9;
    // 11 x 9 / 100 is 0.99 and, in the next row, 22 x 9 / 100 is 1.98, so plain truncation would
    // leave both one step short.
    QTest::newRow("p 11 of 9 is step 1") << 11 << 9 << 1 << 1;
    QTest::newRow("p 22 of 9 is step 2") << 22 << 9 << 2 << 2;
    QTest::newRow("progress above 100 is held at 100") << 180 << 16 << 16 << 16;
    QTest::newRow("negative progress is held at 0") << -30 << 16 << 0 << 0;
    // 33 x 1920 / 100 is 633.6, expected as 634.
    QTest::newRow("large total") << 33 << 1920 << 634 << 634;
}

void TestDrawing::stepCount()
{
    QFETCH(int, progress);
    QFETCH(int, total);
    QFETCH(int, steps);
    QFETCH(int, limited);
    // The steps and limited columns agree in every row, so both functions have to hold progress
    // within 0 to 100: 180 of 16 gives 16 and -30 gives 0 from either.
    QCOMPARE(effectStepCount(progress, total), steps);
    QCOMPARE(effectLimitedStepCount(progress, total), limited);
}

void TestDrawing::drawPart_data()
{
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QRect>("target");
    QTest::addColumn<bool>("painted");
    QTest::addColumn<QStringList>("expected");

    const QStringList empty = {". . . .", ". . . .", ". . . ."};
    QTest::newRow("in place") << QRect(1, 0, 2, 2) << QRect(1, 0, 2, 2) << true
                              << QStringList{". 10 20 .", ". 11 21 .", ". . . ."};
    QTest::newRow("moved") << QRect(0, 0, 1, 3) << QRect(3, 0, 1, 3) << true
                           << QStringList{". . . 00", ". . . 01", ". . . 02"};
    QTest::newRow("stretched column") << QRect(2, 0, 1, 3) << QRect(1, 0, 3, 3) << true
                                      << QStringList{". 20 20 20", ". 21 21 21", ". 22 22 22"};
    // A 0-wide source would read as "to the pixmap's edge" in QPainter: it must paint nothing.
    QTest::newRow("0-wide source") << QRect(2, 0, 0, 3) << QRect(0, 0, 4, 3) << false << empty;
    QTest::newRow("0-high source") << QRect(0, 1, 4, 0) << QRect(0, 0, 4, 3) << false << empty;
    // QRect keeps a zero or negative size as given, so width() hands -2 on to drawPixmapPart
    // unchanged.
    QTest::newRow("negative source width") << QRect(3, 0, -2, 3) << QRect(0, 0, 2, 3) << false << empty;
    QTest::newRow("0-wide target") << QRect(0, 0, 2, 3) << QRect(1, 0, 0, 3) << false << empty;
    QTest::newRow("source wholly outside") << QRect(4, 0, 2, 3) << QRect(0, 0, 2, 3) << false << empty;
    // Source columns -2 and -1 do not exist. Their share of the target, x 0 and 1, stays
    // background, and column 0 lands at x 2 rather than sliding to the left edge.
    QTest::newRow("source left of the pixmap is cut, target follows")
        << QRect(-2, 0, 4, 1) << QRect(0, 0, 4, 1) << true
        << QStringList{". . 00 10", ". . . .", ". . . ."};
    QTest::newRow("source right of the pixmap is cut, target follows")
        << QRect(2, 2, 4, 1) << QRect(0, 0, 4, 1) << true
        << QStringList{"22 32 . .", ". . . .", ". . . ."};
    // The part is drawn at twice its width. Column 4 is cut, which leaves one of two source
    // columns, so the target shrinks from 4 pixels to 2 and column 3 keeps its scale.
    QTest::newRow("cut source of a scaled part shrinks the target in proportion")
        << QRect(3, 0, 2, 1) << QRect(0, 1, 4, 1) << true
        << QStringList{". . . .", "30 30 . .", ". . . ."};
}

void TestDrawing::drawPart()
{
    QFETCH(QRect, source);
    QFETCH(QRect, target);
    QFETCH(bool, painted);
    QFETCH(QStringList, expected);

    const QPixmap grid = makeGrid(4, 3);
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    // The return value must say whether anything was painted, so it is compared separately from
    // the pixels.
    QCOMPARE(drawPixmapPart(&painter, &grid, source.x(), source.y(), source.width(), source.height(),
                            target.x(), target.y(), target.width(), target.height()),
             painted);
    // Drawing is finished before the image is read back.
    painter.end();
    QCOMPARE(readGrid(image), expected);
}

void TestDrawing::sineTable()
{
    // The index is in degrees. QCOMPARE compares doubles relative to their size, which leaves no
    // tolerance around 0, so this entry has to be exactly zero; the entries for 30 and 45 get an
    // absolute tolerance instead.
    QCOMPARE(gSineTable[0], 0.0);
    QCOMPARE(gSineTable[90], 1.0);
    QVERIFY(qAbs(gSineTable[30] - 0.5) < 1e-12);
    QVERIFY(qAbs(gSineTable[45] - std::sqrt(0.5)) < 1e-12);
    // Out-of-range angles are held at the table's ends rather than read past it.
    QCOMPARE(effectSine(-20), 0.0);
    // 200 degrees takes the entry of 90, not the negative sine of 200.
    QCOMPARE(effectSine(200), 1.0);
}

void TestDrawing::fadeKeepsRegionOpacity_data()
{
    QTest::addColumn<bool>("exit");
    QTest::addColumn<int>("progress");
    QTest::addColumn<qreal>("regionOpacity");
    QTest::addColumn<int>("expectedRed");

    // Red over black: the red channel is 255 x region opacity x fade level.
    QTest::newRow("in, half way, opaque region") << false << 50 << 1.0 << 128;
    // 255 x 0.5 x 0.5 is 63.75, so the fade level has to multiply the opacity already set on the
    // painter; replacing it would give 128.
    QTest::newRow("in, half way, half-transparent region") << false << 50 << 0.5 << 64;
    QTest::newRow("in, complete, half-transparent region") << false << 100 << 0.5 << 128;
    QTest::newRow("in, start") << false << 0 << 1.0 << 0;
    QTest::newRow("out, start, half-transparent region") << true << 0 << 0.5 << 128;
    // An out-effect fades the other way: at 75 the level is 0.25, and 255 x 0.25 is again about
    // 64.
    QTest::newRow("out, three quarters") << true << 75 << 1.0 << 64;
    QTest::newRow("out, end") << true << 100 << 1.0 << 0;
    QTest::newRow("progress above 100 held") << false << 400 << 1.0 << 255;
}

void TestDrawing::fadeKeepsRegionOpacity()
{
    QFETCH(bool, exit);
    QFETCH(int, progress);
    QFETCH(qreal, regionOpacity);
    QFETCH(int, expectedRed);

    QPixmap content(4, 4);
    content.fill(Qt::red);
    QImage image(4, 4, QImage::Format_ARGB32);
    // Black has no red, so the red read back at the end comes from the content alone.
    image.fill(Qt::black);
    CLedBaseAnimate *fade = createAnimate(55, nullptr, exit);
    QPainter painter(&image);
    painter.setOpacity(regionOpacity);
    // The region is passed by its corner pixels, so a picture 4 pixels wide and high ends at 3, 3.
    fade->draw(&painter, 0, 0, 3, 3, &content, progress, nullptr);
    // The region's own opacity is given back for whatever the widget paints next.
    QCOMPARE(painter.opacity(), regionOpacity);
    painter.end();
    delete fade;
    // The tolerance of 2 absorbs rounding to 8 bits: 127.5 may be stored as 127 or 128.
    QVERIFY2(qAbs(qRed(image.pixel(2, 2)) - expectedRed) <= 2,
             qPrintable(QString::number(qRed(image.pixel(2, 2)))));
}

// The application object this macro creates is needed before a QPixmap can be made.
QTEST_MAIN(TestDrawing)
#include "tst_cledanimatedrawing.moc"
