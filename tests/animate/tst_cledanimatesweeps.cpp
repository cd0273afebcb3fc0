// Fans, corner sweeps and clock sweeps (effects 30 to 49): where rays leave the rectangle, how
// much of the region each picture fills, and that the content and the old page share it
// without a gap.
#include "cledanimatesweeppaths.h"
#include "effectpicture.h"

#include <QPoint>

using namespace effecttest;

// Checks the effects with slanted edges in two stages: first the geometry, then the painted
// frames. The edge point rows pin down where a ray from a centre leaves a rectangle. The area rows
// then render whole frames and count pixels by picture, comparing the content's share with an area
// computed by hand and probing single pixels to tell which side of the ray it lies on. Shares are
// compared within a tolerance because a slanted edge has no single correct set of pixels. A last
// group uses an old page smaller than the region and compares exact masks.
class TestSweeps : public QObject
{
    Q_OBJECT
private slots:
    void edgePoints_data();
    void edgePoints();
    void areas_data();
    void areas();
    void oldPageOfAnotherSize_data();
    void oldPageOfAnotherSize();
};

// Angles run clockwise from straight up, and y grows downwards. In these rows tags 0 to 3 go with
// the top, right, bottom and left edges, and the result is true when the ray ends beyond the
// corner at that edge's clockwise end. Ending exactly on that corner still counts as false.
void TestSweeps::edgePoints_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("passed");

    const QSize square(100, 100);
    const QPoint middle(50, 50);
    QTest::newRow("45: t = 51 reaches exactly the top-right corner") << square << middle << 45 << 0 << QPoint(100, 0) << false;
    // The ray meets the right edge 50 / tan 60 = 28.9 above the centre; the fraction is dropped,
    // so y is 50 - 28 = 22 and not 21. Rounding the offset instead would break this row and those
    // for 120 and 300 degrees.
    QTest::newRow("60: past the top-right corner, on the right edge") << square << middle << 60 << 0 << QPoint(100, 22) << true;
    QTest::newRow("120: on the right edge") << square << middle << 120 << 1 << QPoint(100, 78) << false;
    QTest::newRow("225: the bottom-left corner from the bottom edge") << square << middle << 225 << 2 << QPoint(0, 100) << false;
    QTest::newRow("300: on the left edge") << square << middle << 300 << 3 << QPoint(0, 22) << false;
    // With only 10 pixels above the centre the ray meets the top edge first: 10 * tan 10 = 1.8,
    // cut to 1, gives x = 99. A square would not show that the corner's angle depends on the
    // proportions.
    QTest::newRow("350 in a flat rectangle: past the top-left corner")
        << QSize(200, 20) << QPoint(100, 10) << 350 << 3 << QPoint(99, 0) << true;
    // This row and the next use the same ray and point; only the tag differs. Seen from the left
    // edge the ray has passed the top-left corner, seen from the top edge it has passed nothing.
    QTest::newRow("0 up, tag 3") << square << middle << 0 << 3 << QPoint(50, 0) << true;
    QTest::newRow("0 up, tag 0") << square << middle << 0 << 0 << QPoint(50, 0) << false;
    QTest::newRow("90 right, tag 0") << square << middle << 90 << 0 << QPoint(100, 50) << true;
    QTest::newRow("180 down, tag 1") << square << middle << 180 << 1 << QPoint(50, 100) << true;
    QTest::newRow("180 down, tag 2") << square << middle << 180 << 2 << QPoint(50, 100) << false;
    QTest::newRow("270 left, tag 2") << square << middle << 270 << 2 << QPoint(0, 50) << true;
    // Angles past a turn or below zero name a direction too; the point is always set.
    QTest::newRow("360 is straight up") << square << middle << 360 << 3 << QPoint(50, 0) << true;
    // 405 - 360 = 45, so this must match the first row.
    QTest::newRow("405 is 45") << square << middle << 405 << 0 << QPoint(100, 0) << false;
    QTest::newRow("-45 is 315") << square << middle << -45 << 3 << QPoint(0, 0) << false;
    QTest::newRow("-90 is 270") << square << middle << -90 << 2 << QPoint(0, 50) << true;
}

void TestSweeps::edgePoints()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, centre);
    QFETCH(int, angle);
    QFETCH(int, tag);
    QFETCH(QPoint, point);
    QFETCH(bool, passed);

    // A point outside the rectangles used here, so a call that leaves it unset fails the
    // comparison below.
    QPoint got(-999, -999);
    QCOMPARE(edgePoint(&got, 0, 0, size.width(), size.height(), centre.x(), centre.y(), angle, tag), passed);
    QCOMPARE(got, point);
}

void TestSweeps::areas_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("old");
    QTest::addColumn<int>("area");    // of the content, in pixels, from the polygon's geometry
    QTest::addColumn<QString>("probes");

    const QSize wide(40, 20), square(20, 20);
    const bool in = false, out = true;
    // Fans from the middle of the left edge: at 45 degrees either way the rays reach (10, 0) and
    // (10, 20): the fan leaves two corner triangles of 50 pixels.
    QTest::newRow("30 in, start: only the old page") << 30 << in << wide << 0 << true << 0 << "";
    // 40 * 20 - 2 * 50 = 700. The probe at 1,1 lies in the upper corner triangle, where the old
    // page must still show.
    QTest::newRow("30 in, half: the fan") << 30 << in << wide << 50 << true << 700 << "30,10=C30,10 1,1=O1,1";
    QTest::newRow("30 in, end: the whole region") << 30 << in << wide << 100 << true << 800 << "0,0=C0,0 39,19=C39,19";
    QTest::newRow("30 out, half: no old page") << 30 << out << wide << 50 << true << 700 << "";
    QTest::newRow("34 in, start: the fan covers all, the content none") << 34 << in << wide << 0 << true << 0 << "";
    // The reverse of 30: the content gets the two corner triangles, 2 * 50 = 100, and the old page
    // keeps the fan.
    QTest::newRow("34 in, half: the content outside the fan") << 34 << in << wide << 50 << true << 100 << "1,1=C1,1 30,10=O30,10";
    QTest::newRow("34 in, end: the content everywhere") << 34 << in << wide << 100 << true << 800 << "";
    QTest::newRow("31 in, end") << 31 << in << square << 100 << true << 400 << "";
    QTest::newRow("32 in, half") << 32 << in << wide << 50 << true << 700 << "5,10=C5,10 38,1=O38,1";
    // The rays run from the middle of the bottom edge to (0, 10) and (20, 10) and cut off two
    // triangles of 50 each: 400 - 100 = 300.
    QTest::newRow("33 in, half, square: the rays end half way up the sides")
        << 33 << in << square << 50 << true << 300 << "10,2=C10,2 1,18=O1,18";
    QTest::newRow("37 out, start: the whole content") << 37 << out << square << 0 << true << 400 << "";
    QTest::newRow("37 out, end: nothing") << 37 << out << square << 100 << false << 0 << "";

    // Sweeps around a corner, 20 x 20: at e = 45 the ray runs along the diagonal.
    QTest::newRow("42 in, half: the triangle above the diagonal") << 42 << in << square << 50 << true << 200 << "15,3=C15,3 3,15=O3,15";
    // 90 * 25 / 100 = 22.5 is taken as 23, and 20 * tan 23 = 8.5 is cut to 8, so the triangle has
    // 20 * 8 / 2 = 80 pixels.
    QTest::newRow("42 in, a quarter: e = 23 reaches (20, 8)") << 42 << in << square << 25 << true << 80 << "19,1=C19,1 10,10=O10,10";
    QTest::newRow("42 in, end") << 42 << in << square << 100 << true << 400 << "";
    // The ray starts in the bottom-left corner here, so at half way it follows the other diagonal
    // and the content lies at the top left.
    QTest::newRow("45 in, half: between the left edge and the ray") << 45 << in << square << 50 << true << 200 << "2,2=C2,2 17,17=O17,17";
    QTest::newRow("46 in, half: below the diagonal") << 46 << in << square << 50 << true << 200 << "3,15=C3,15 15,3=O15,3";
    QTest::newRow("46 in, start: only the old page") << 46 << in << square << 0 << true << 0 << "";
    QTest::newRow("44 out, half") << 44 << out << square << 50 << true << 200 << "";
    QTest::newRow("48 in, end") << 48 << in << square << 100 << true << 400 << "";

    // Clock sweeps around the centre of a 40 x 20 region.
    QTest::newRow("38 in, a quarter: 12 to 3 o'clock") << 38 << in << wide << 25 << true << 200 << "30,5=C30,5 10,5=O10,5 30,15=O30,15";
    QTest::newRow("38 in, half: the right half") << 38 << in << wide << 50 << true << 400 << "30,10=C30,10 10,10=O10,10";
    QTest::newRow("38 in, start: the old page whole") << 38 << in << wide << 0 << true << 0 << "";
    QTest::newRow("38 in, end: the content whole") << 38 << in << wide << 100 << true << 800 << "";
    QTest::newRow("39 in, a quarter: the part still ahead, 9 to 12") << 39 << in << wide << 25 << true << 200 << "10,5=C10,5 30,5=O30,5";
    QTest::newRow("39 in, start: the old page whole") << 39 << in << wide << 0 << true << 0 << "";
    QTest::newRow("39 in, end: the content whole") << 39 << in << wide << 100 << true << 800 << "";
    // Two quadrants of 200 each, diagonally opposite. The area equals that of 38 at half way, so
    // only the probes tell the two effects apart.
    QTest::newRow("40 in, half: two opposite quarters") << 40 << in << wide << 50 << true << 400
                                                         << "30,5=C30,5 10,15=C10,15 10,5=O10,5 30,15=O30,15";
    QTest::newRow("41 in, half") << 41 << in << wide << 50 << true << 400 << "10,5=C10,5 30,15=C30,15 30,5=O30,5";
    // The swept quadrant is gone, 800 - 200 = 600. An old page is supplied on purpose, to prove
    // that an exit does not paint it.
    QTest::newRow("38 out, a quarter: the rest, never the old page") << 38 << out << wide << 25 << true << 600 << "10,15=C10,15";
}

void TestSweeps::areas()
{
    QFETCH(int, number);
    QFETCH(bool, exit);
    QFETCH(QSize, size);
    QFETCH(int, progress);
    QFETCH(bool, old);
    QFETCH(int, area);
    QFETCH(QString, probes);

    // An invalid size stands for no old page; otherwise the old page is as large as the region.
    const QImage frame = paintFrame(number, exit, size.width(), size.height(), progress, old ? size : QSize());
    // The mask's question marks are pixels that match neither picture nor the empty background,
    // such as blended edges; none are accepted.
    int content = 0, oldPage = 0, other = 0;
    for (const QString &row : readMask(frame)) {
        content += row.count(QLatin1Char('N'));
        oldPage += row.count(QLatin1Char('O'));
        other += row.count(QLatin1Char('?'));
    }
    // The tolerance below is W + H, roughly the number of pixels a straight edge across the region
    // can touch: 60 of 800 for 40 x 20, and 40 of 400 for 20 x 20. Small areas are therefore
    // checked loosely, and the probes carry more weight there.
    const int all = size.width() * size.height();
    QCOMPARE(other, 0);
    // Whole or empty frames are exact; elsewhere the polygon's edge pixels may fall either way.
    if (area == 0 || area == all)
        QCOMPARE(content, area);
    else
        QVERIFY2(qAbs(content - area) <= size.width() + size.height(),
                 qPrintable(QStringLiteral("%1 content pixels").arg(content)));
    // Exits must show no old page even when the row supplies one.
    if (exit || !old)
        QCOMPARE(oldPage, 0);
    else
        QCOMPARE(content + oldPage, all); // the two polygons leave no pixel unpainted
    // Area alone cannot tell a shape from its mirror image, so the probes also check positions and
    // source pixels.
    const QString failed = failedProbe(frame, probes);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void TestSweeps::oldPageOfAnotherSize_data()
{
    QTest::addColumn<int>("number");
    // A region resized between two pages: a smaller old page shows once, in its own place, and
    // is never repeated over the rest of the region.
    QTest::newRow("30, the fan's complement") << 30;
    QTest::newRow("42, the sweep's complement") << 42;
    QTest::newRow("38, the whole old page") << 38;
}

void TestSweeps::oldPageOfAnotherSize()
{
    QFETCH(int, number);
    // At progress 0 the old page's share is the whole region, so there is no slanted edge and the
    // mask can be exact: ten rows with the page in the left half, then ten empty rows. A repeated
    // page would show up in the other three quarters.
    QCOMPARE(readMask(paintFrame(number, false, 20, 20, 0, QSize(10, 10))),
             expandMask(QStringLiteral("OOOOOOOOOO..........*10/....................*10"), 20));
}

QTEST_MAIN(TestSweeps)
#include "tst_cledanimatesweeps.moc"
