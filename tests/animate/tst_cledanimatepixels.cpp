// Diagonal wipes, roll blinds, circles, dots, zoom, film and focus strips (effects 14 to 17,
// 22 to 25, 56, 57, 60 to 63, 68 to 79): frames that build their own image.
#include "cledanimatepixels.h"
#include "effectpicture.h"

#include <cmath>

using namespace effecttest;

namespace {



// The circle as its own walk describes it: the quarter from the centre, column by column when
// W < H and row by row otherwise, each decision written to the four mirror pixels, a later
// write standing over an earlier one. 'N' content, 'O' old page.
QStringList circleByWalk(int W, int H, int progress, bool exit, bool opening)
{
    const int a = W / 2, b = H / 2;
    const int R = static_cast<int>(std::sqrt(double(a * a + b * b)) + 0.5);
    const int r = effectLimitedStepCount(progress, R);
    const int radius = opening ? (exit ? R - r : r) : (exit ? r : R - r);
    QVector<QString> rows(H, QString(W, QLatin1Char('?')));
    auto visit = [&](int dx, int dy) {
        const int d2 = dx * dx + dy * dy;
        const QChar kind = (opening ? d2 <= radius * radius : d2 >= radius * radius) ? QLatin1Char('N') : QLatin1Char('O');
        const int x = a - dx, y = b - dy;
        rows[y][x] = kind;
        rows[y][W - 1 - x] = kind;
        rows[H - 1 - y][W - 1 - x] = kind;
        rows[H - 1 - y][x] = kind;
    };
    auto order = [&](int i, int last) { return opening ? i : last - i; };
    if (W < H) {
        for (int i = 0; i <= a; ++i)
            for (int j = 0; j <= b; ++j)
                visit(order(i, a), order(j, b));
    } else {
        for (int j = 0; j <= b; ++j)
            for (int i = 0; i <= a; ++i)
                visit(order(i, a), order(j, b));
    }
    return rows.toList();
}

} // namespace

class TestPixels : public QObject
{
    Q_OBJECT
private slots:
    void frames_data();
    void frames() { checkFrame(); }
    void circleMatchesItsWalk_data();
    void circleMatchesItsWalk();
    void oldPageOfAnotherSize_data();
    void oldPageOfAnotherSize();
    void dotsMatchTheirSpreadAndGroup_data();
    void dotsMatchTheirSpreadAndGroup();
    void mirroredPixels_data();
    void mirroredPixels();
};

void TestPixels::frames_data()
{
    addColumns();
    const bool in = false, out = true;

    // Diagonal wipes, W 4, H 3: D = 7; p 43 gives n = 3.
    row("14 in, start: only the corner pixel", 14, in, 4, 3, 0, false, "N.../..../....", "0,0=C0,0");
    row("14 in, start, old page elsewhere", 14, in, 4, 3, 0, true, "NOOO/OOOO/OOOO", "3,2=O3,2");
    row("14 in, n = 3", 14, in, 4, 3, 43, true, "NNNN/NNNO/NNOO");
    row("14 in, end", 14, in, 4, 3, 100, true, "NNNN");
    row("14 out, n = 4, never the old page", 14, out, 4, 3, 43, true, "NNNN/NNNN/NNN.");
    row("15 in, n = 3", 15, in, 4, 3, 43, false, ".NNN/..NN/...N");
    row("16 in, n = 3", 16, in, 4, 3, 43, false, "..../...N/..NN", "3,2=C3,2");
    row("17 in, n = 3", 17, in, 4, 3, 43, false, "N.../NN../NNN.");

    // Roll blinds, W 20: S = 9 steps, block b starts at step b.
    row("22 in, k = 1", 22, in, 20, 2, 11, true, "NOOOOOOOOOOOOOOOOOOO");
    row("22 in, k = 2", 22, in, 20, 2, 22, true, "NNOOOOOONOOOOOOOOOOO");
    row("22 in, k = 8: column 15 still missing", 22, in, 20, 2, 89, true, "NNNNNNNNNNNNNNNONNNN", "15,0=O15,0");
    row("22 in, end", 22, in, 20, 2, 100, true, "NNNNNNNNNNNNNNNNNNNN");
    row("22 in, W 6: S = 6", 22, in, 6, 2, 50, false, "NNN...");
    row("22 out, k = 8", 22, out, 20, 2, 11, true, "NNNNNNNNNNNNNNN.NNNN");
    row("24 in, k = 2: from the right", 24, in, 20, 2, 22, true, "OOOOOOOOOOONOOOOOONN", "19,1=C19,1");
    row("23 in, k = 2: rows", 23, in, 2, 20, 22, true, "NN*2/OO*6/NN/OO*11");
    row("25 in, k = 2: rows from the bottom", 25, in, 2, 20, 22, false, "..*11/NN/..*6/NN*2");

    // Circles: the edges of the worked sizes; the inside is compared with the walk below.
    row("56 in, start: radius 0 leaves the centre pixels", 56, in, 7, 5, 0, true, "OOOOOOO/OOOOOOO/OOONOOO/OOOOOOO/OOOOOOO");
    row("56 in, end: the circle reaches the corners", 56, in, 7, 5, 100, true, "NNNNNNN");
    row("57 in, end: radius 0, the content everywhere", 57, in, 6, 4, 100, true, "NNNNNN");
    row("57 out, start: the content everywhere", 57, out, 6, 4, 0, false, "NNNNNN");

    // Dots from the left, W 10: X is 40 columns; k = 10 fills the region with dotted columns
    // 0..9 (content columns 0..2), k = 13 merges the first four into column 0, k = 40 is whole.
    row("60 in, k = 10", 60, in, 10, 4, 25, true, "N...N...N./.N...N...N/..N...N.../...N...N..",
        "0,0=C0,0 4,0=C1,0 9,1=C2,1");
    row("60 in, k = 13", 60, in, 10, 4, 33, false, "NN...N...N/N.N...N.../N..N...N../N...N...N.",
        "0,2=C0,2 1,0=C1,0 5,0=C2,0 9,0=C3,0");
    row("60 in, k = 40: whole", 60, in, 10, 4, 100, true, "NNNNNNNNNN", "9,3=C9,3");
    row("60 in, start: nothing", 60, in, 10, 4, 0, true, "..........");
    row("60 out, start: whole", 60, out, 10, 4, 0, false, "NNNNNNNNNN", "4,2=C4,2");
    row("62 in, k = 10: the far end of X", 62, in, 10, 4, 25, false, "..N...N.../...N...N../N...N...N./.N...N...N",
        "2,0=C8,0");
    row("62 in, k = 13: merged at the far edge", 62, in, 10, 4, 33, false, ".N...N...N/..N...N..N/...N...N.N/N...N...NN",
        "1,0=C7,0 9,1=C9,1");
    row("61 in, k = 10: dotted rows", 61, in, 4, 10, 25, false, "N.../.N../..N./...N/N.../.N../..N./...N/N.../.N..",
        "0,4=C0,1");

    // Zoom: X is the content stretched four times.
    row("68 in, k = 10", 68, in, 10, 2, 25, true, "NNNNNNNNNN", "0,0=C0,0 4,0=C1,0 9,1=C2,1");
    row("68 in, k = 13", 68, in, 10, 2, 33, false, "NNNNNNNNNN", "0,1=C0,1 1,0=C1,0 5,0=C2,0 9,0=C3,0");
    row("68 in, end", 68, in, 10, 2, 100, false, "NNNNNNNNNN", "7,1=C7,1");
    row("71 in, k = 10: from the top", 71, in, 2, 10, 25, false, "NN", "0,0=C0,7 1,9=C1,9");

    // Film and focus strips.
    boxRow("72 in, n = 30: a strip at the right edge, 10 into a tile", 72, in, 100, 10, 30, QRect(70, 0, 30, 10),
           "71,0=C38,0 80,0=C68,0 90,0=C1,0 99,9=C31,9");
    boxRow("72 in, end: the content once", 72, in, 100, 10, 100, QRect(0, 0, 100, 10), "0,0=C0,0 99,9=C99,9");
    boxRow("72 in, start: nothing", 72, in, 100, 10, 0, QRect());
    boxRow("72 out, n = 70", 72, out, 100, 10, 30, QRect(30, 0, 70, 10));
    boxRow("74 in, n = 30: at the left edge, the sheet ending there", 74, in, 100, 10, 30, QRect(0, 0, 30, 10),
           "0,0=C68,0 10,0=C1,0");
    boxRow("73 in, n = 30: from the bottom", 73, in, 10, 100, 30, QRect(0, 70, 10, 30), "0,90=C0,1 0,80=C0,68");
    boxRow("75 in, n = 30: from the top", 75, in, 10, 100, 30, QRect(0, 0, 10, 30), "0,10=C0,1");
    boxRow("76 in, n = 20: tiles of 20 x 10 down the right edge", 76, in, 100, 50, 20, QRect(80, 0, 20, 50),
           "80,0=C2,2 80,10=C2,2 80,40=C2,2 99,49=C97,47");
    boxRow("76 in, end", 76, in, 100, 50, 100, QRect(0, 0, 100, 50), "0,0=C0,0");
    boxRow("77 in, n = 10: tiles of 20 x 10 along the bottom", 77, in, 100, 50, 20, QRect(0, 40, 100, 10),
           "0,40=C2,2 20,40=C2,2");
    boxRow("78 in, a thin strip too flat for a tile: nothing", 78, in, 100, 2, 20, QRect());
}

void TestPixels::circleMatchesItsWalk_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("progress");
    for (int number : {56, 57}) {
        for (bool exit : {false, true}) {
            for (const QSize &size : {QSize(100, 50), QSize(7, 5), QSize(6, 4), QSize(8, 13), QSize(1, 1)}) {
                for (int progress : {0, 30, 50, 100}) {
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3x%4 p%5")
                                                 .arg(number)
                                                 .arg(exit ? "out" : "in")
                                                 .arg(size.width())
                                                 .arg(size.height())
                                                 .arg(progress)))
                        << number << exit << size << progress;
                }
            }
        }
    }
}

void TestPixels::circleMatchesItsWalk()
{
    QFETCH(int, number);
    QFETCH(bool, exit);
    QFETCH(QSize, size);
    QFETCH(int, progress);
    const QStringList expected = circleByWalk(size.width(), size.height(), progress, exit, number == 56);
    QStringList got = readMask(paintFrame(number, exit, size.width(), size.height(), progress, size));
    if (exit) // an out-effect never paints the old page: what the walk gives it is left empty
        for (QString &row : got)
            row.replace(QLatin1Char('.'), QLatin1Char('O'));
    QCOMPARE(got, expected);
}

void TestPixels::oldPageOfAnotherSize_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QSize>("oldSize");
    QTest::addColumn<QSize>("contentSize");
    QTest::addColumn<QString>("mask");
    // A region resized between two pages: pictures are cut to what they have, never read beyond.
    QTest::newRow("14, narrower old page") << 14 << QSize(2, 1) << QSize(4, 3) << "NNNN/NNN./NN..";
    QTest::newRow("22, shorter old page") << 22 << QSize(4, 2) << QSize(4, 3) << "NNOO/NNOO/NN..";
    QTest::newRow("56, larger old page") << 56 << QSize(9, 9) << QSize(4, 3) << "OOOO/ONNO/OOOO";
    QTest::newRow("22, smaller content") << 22 << QSize(4, 3) << QSize(1, 1) << "N.OO/..OO/..OO";
}

void TestPixels::oldPageOfAnotherSize()
{
    QFETCH(int, number);
    QFETCH(QSize, oldSize);
    QFETCH(QSize, contentSize);
    QFETCH(QString, mask);
    QCOMPARE(readMask(paintFrame(number, false, 4, 3, 43, oldSize, contentSize)), expandMask(mask, 3));
}

void TestPixels::dotsMatchTheirSpreadAndGroup_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QSize>("size");
    for (int direction = 0; direction < 4; ++direction)
        for (const QSize &size : {QSize(10, 4), QSize(7, 9), QSize(13, 6)})
            QTest::newRow(qPrintable(QStringLiteral("direction %1, %2 x %3").arg(direction).arg(size.width()).arg(size.height())))
                << direction << size;
}

void TestPixels::dotsMatchTheirSpreadAndGroup()
{
    // The dots effect reads its stretched picture where needed; here the picture is made whole
    // with spreadImage and gathered with drawGroup, and every frame must be the same.
    QFETCH(int, direction);
    QFETCH(QSize, size);
    const int W = size.width(), H = size.height();
    const bool rows = direction % 2 == 1;
    const int L = rows ? H : W;
    const QImage page = positionPicture(size, kContentBlue).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage X(rows ? W : 4 * W, rows ? 4 * H : H, QImage::Format_ARGB32_Premultiplied);
    X.fill(0);
    spreadImage(&X, &page, direction, 4);
    for (int progress = 0; progress <= 100; ++progress) {
        const int k = effectStepCount(progress, 4 * L);
        QImage expected(W, H, QImage::Format_ARGB32);
        expected.fill(qRgb(0, 0, 0));
        QPainter painter(&expected);
        if (k > 0 && k <= L) {
            const QRect parts[4] = {QRect(0, 0, k, H), QRect(0, 0, W, k), QRect(4 * W - k, 0, k, H), QRect(0, 4 * H - k, W, k)};
            const QPoint at[4] = {QPoint(W - k, 0), QPoint(0, H - k), QPoint(0, 0), QPoint(0, 0)};
            painter.drawImage(at[direction], X, parts[direction]);
        } else if (k > L) {
            QImage Y(W, H, QImage::Format_ARGB32_Premultiplied);
            Y.fill(0);
            drawGroup(&Y, &X, k, direction, 4);
            painter.drawImage(0, 0, Y);
        }
        painter.end();
        const QImage got = paintFrame(60 + direction, false, W, H, progress, QSize());
        QVERIFY2(got == expected, qPrintable(QStringLiteral("progress %1 (k = %2)").arg(progress).arg(k)));
    }
}

void TestPixels::mirroredPixels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");
    // The pixels written, as x,y in the order of the writes.
    QTest::addColumn<QStringList>("written");
    QTest::newRow("corner of 5 x 4") << QSize(5, 4) << QPoint(0, 0) << QStringList{"0,0", "4,0", "4,3", "0,3"};
    QTest::newRow("inside of 6 x 5") << QSize(6, 5) << QPoint(1, 2) << QStringList{"1,2", "4,2", "4,2", "1,2"};
    QTest::newRow("centre of an odd size") << QSize(5, 5) << QPoint(2, 2) << QStringList{"2,2", "2,2", "2,2", "2,2"};
    QTest::newRow("beyond the picture") << QSize(4, 4) << QPoint(6, 1) << QStringList{"-3,1", "-3,2"};
}

// Four mirror images of one position go from the source to the target at the same places; the
// rest of the target is untouched, and nothing outside either picture is touched.
void TestPixels::mirroredPixels()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, at);
    QFETCH(QStringList, written);
    QImage source(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            source.setPixel(x, y, qRgba(x * 40, y * 40, 7, 255));
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(0);
    setMirroredPixels(&target, &source, at.x(), at.y());
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(0);
    for (const QString &p : written) {
        const int x = p.section(',', 0, 0).toInt(), y = p.section(',', 1, 1).toInt();
        if (x >= 0 && y >= 0 && x < size.width() && y < size.height())
            expected.setPixel(x, y, source.pixel(x, y));
    }
    QCOMPARE(target, expected);
    // A smaller source gives only what it holds.
    QImage small = source.copy(0, 0, 1, 1);
    target.fill(0);
    setMirroredPixels(&target, &small, 0, 0);
    QCOMPARE(target.pixel(0, 0), source.pixel(0, 0));
    QCOMPARE(target.pixel(size.width() - 1, size.height() - 1), 0u);
}

QTEST_MAIN(TestPixels)
#include "tst_cledanimatepixels.moc"
