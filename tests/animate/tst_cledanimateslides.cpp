// Slides, wipes from an edge, splits, stretches and lasers (effects 2 to 13, 18 to 21, 26 to 29):
// which picture shows at every pixel of a frame, and where moved pixels come from.
#include "effectpicture.h"

using namespace effecttest;

// Renders frames of the edge-to-edge effects and compares them with pictures worked out by hand. A
// table row gives an effect, a direction, a region size and a progress. Its mask says which
// picture fills a pixel (N the content, O the old page, a dot neither), and a probe such as
// 3,0=C0,0 names the source pixel behind a frame pixel. Qt Test runs a _data slot first, then its
// partner once per row, so cases are added in the tables alone. Old pages of another size have
// their own table, since the ordinary rows only say whether there is an old page.
class TestSlides : public QObject
{
    Q_OBJECT
private slots:
    void frames_data();
    void frames() { checkFrame(); }
    void oldPageOfAnotherSize_data();
    void oldPageOfAnotherSize();
};

// The number of lines an effect has advanced, n, is the progress share of the width or height,
// rounded: 33 percent of 6 is 1.98 and gives 2. In a mask, slashes separate rows, *3 repeats a
// row, and a lone row stands for the full height.
void TestSlides::frames_data()
{
    addColumns();
    const bool in = false, out = true;

    // Slides: the old page is pushed out, the content follows it in.
    row("2 in, start: the old page alone, in place", 2, in, 6, 4, 0, true, "OOOOOO", "0,0=O0,0 5,3=O5,3");
    // n = 3: the old page is shifted by three, so column 0 shows its column 3, while the content's
    // column 0 lands on column 3.
    row("2 in, half: old page pushed left, content enters at the right", 2, in, 6, 4, 50, true, "OOONNN",
        "0,0=O3,0 2,1=O5,1 3,0=C0,0 5,3=C2,3");
    row("2 in, half, no old page", 2, in, 6, 4, 50, false, "...NNN", "3,2=C0,2");
    row("2 in, end: the content in place", 2, in, 6, 4, 100, true, "NNNNNN", "0,0=C0,0 5,3=C5,3");
    row("2 in, past the end equals the end", 2, in, 6, 4, 150, true, "NNNNNN", "0,0=C0,0");
    row("2 out, start: the content in place", 2, out, 6, 4, 0, true, "NNNNNN", "0,0=C0,0");
    row("2 out, half: the content moves out to the right, never the old page", 2, out, 6, 4, 50, true,
        "...NNN", "3,0=C0,0 5,1=C2,1");
    row("2 out, end: nothing", 2, out, 6, 4, 100, true, "......");
    row("3 in, half: content enters from the bottom", 3, in, 6, 4, 50, true, "OOOOOO/OOOOOO/NNNNNN/NNNNNN",
        "0,0=O0,2 5,1=O5,3 0,2=C0,0 4,3=C4,1");
    // A quarter of 4 rows is one: row 0 is vacated and row 1 shows the content's row 0.
    row("3 out, quarter: the content moves down", 3, out, 6, 4, 25, false, "....../NNNNNN*3", "0,1=C0,0 2,3=C2,2");
    // Entering from the left, the content's far end shows first: with three of six columns in,
    // column 0 holds its column 3.
    row("4 in, half: content enters from the left", 4, in, 6, 4, 50, true, "NNNOOO", "0,0=C3,0 3,0=O0,0 5,2=O2,2");
    row("4 out, half: the content moves out to the left", 4, out, 6, 4, 50, false, "NNN...", "0,0=C3,0");
    row("5 in, half: content enters from the top", 5, in, 6, 4, 50, true, "NNNNNN/NNNNNN/OOOOOO/OOOOOO",
        "0,0=C0,2 0,2=O0,0 3,3=O3,1");
    row("5 out, half: the content moves up", 5, out, 6, 4, 50, true, "NNNNNN/NNNNNN/....../......", "1,0=C1,2");

    // Wipes: nothing moves.
    row("6 in, start", 6, in, 6, 4, 0, true, "OOOOOO");
    row("6 in, half", 6, in, 6, 4, 50, true, "NNNOOO", "2,0=C2,0 3,0=O3,0");
    row("6 in, half, no old page", 6, in, 6, 4, 50, false, "NNN...");
    row("6 in, end", 6, in, 6, 4, 100, true, "NNNNNN");
    row("6 out, half", 6, out, 6, 4, 50, true, "NNN...", "2,3=C2,3");
    row("6 out, end", 6, out, 6, 4, 100, false, "......");
    row("7 in, half", 7, in, 6, 4, 50, true, "NNNNNN/NNNNNN/OOOOOO/OOOOOO", "0,2=O0,2");
    // An exit takes lines away from the content: one of four rows is gone here, the bottom one,
    // and the rest stay in place.
    row("7 out, quarter", 7, out, 6, 4, 25, false, "NNNNNN*3/......", "5,2=C5,2");
    row("8 in, half", 8, in, 6, 4, 50, true, "OOONNN", "3,0=C3,0 2,0=O2,0");
    row("8 out, half", 8, out, 6, 4, 50, false, "...NNN", "3,0=C3,0");
    row("9 in, half", 9, in, 6, 4, 50, true, "OOOOOO/OOOOOO/NNNNNN/NNNNNN", "1,2=C1,2");
    row("9 out, three quarters", 9, out, 6, 4, 75, false, "......*3/NNNNNN", "1,3=C1,3");

    // Splits. Bands meet the old page in every frame: the odd column of an odd step goes to the
    // far band, so an odd width closes completely.
    row("10 in, odd width, end: no column left between the bands", 10, in, 7, 3, 100, true, "NNNNNNN");
    // n = 3 divides into one column on the left and two on the right, which leaves 10 - 3 = 7 for
    // the old page.
    row("10 in, W 10, three steps: old page keeps its seven middle columns", 10, in, 10, 3, 30, true, "NOOOOOOONN",
        "0,0=C0,0 1,0=O1,0 8,0=C8,0 9,2=C9,2");
    row("10 in, half, no old page", 10, in, 6, 3, 50, false, "N...NN");
    row("10 in, start", 10, in, 7, 3, 0, true, "OOOOOOO");
    row("10 out, odd width, start: the whole content", 10, out, 7, 3, 0, true, "NNNNNNN");
    // On the way out the bands hold what remains, 6 - 3 = 3 columns, divided as on the way in: one
    // left, two right.
    row("10 out, half", 10, out, 6, 3, 50, false, "N...NN", "5,0=C5,0");
    row("10 out, end", 10, out, 7, 3, 100, false, ".......");
    row("11 in, odd height, end", 11, in, 3, 5, 100, true, "NNN");
    row("11 in, two steps: the old page's band has H - n rows", 11, in, 9, 5, 40, true,
        "NNNNNNNNN/OOOOOOOOO*3/NNNNNNNNN", "4,1=O4,1 4,4=C4,4");
    row("11 out, odd height, start", 11, out, 3, 5, 0, false, "NNN");
    row("11 out, two steps", 11, out, 3, 5, 40, false, "NNN/.../.../NNN/NNN");
    // The centre band starts at (6 - 3) / 2 = 1, rounded down, so the odd column of the old page
    // is left on the right.
    row("12 in, half: centre band between old columns", 12, in, 6, 3, 50, true, "ONNNOO", "1,0=C1,0 4,0=O4,0");
    row("12 in, odd width, start: old page whole", 12, in, 7, 3, 0, true, "OOOOOOO");
    row("12 in, end", 12, in, 7, 3, 100, true, "NNNNNNN");
    row("12 out, half", 12, out, 6, 3, 50, true, ".NNN..", "1,0=C1,0");
    row("13 in, two steps", 13, in, 3, 5, 40, true, "OOO/NNN/NNN/OOO/OOO", "0,1=C0,1");
    row("13 in, odd height, start", 13, in, 3, 5, 0, true, "OOO");
    // Two of five rows are gone; the remaining three start at (5 - 3) / 2 = 1.
    row("13 out, two steps", 13, out, 3, 5, 40, false, ".../NNN/NNN/NNN/...");

    // Stretches: the whole content squeezed into the growing band.
    row("18 in, a third: old page pushed left, whole content squeezed at the right", 18, in, 6, 4, 33, true,
        "OOOONN", "0,0=O2,0 3,2=O5,2 4,0=C1,0 5,1=C4,1");
    row("18 in, start", 18, in, 6, 4, 0, true, "OOOOOO", "0,0=O0,0");
    row("18 in, end", 18, in, 6, 4, 100, true, "NNNNNN", "5,3=C5,3");
    // Four columns remain for six of content, and the first of them, column 2, still samples
    // content column 0.
    row("18 out, a third: shrinks towards the right edge", 18, out, 6, 4, 33, true, "..NNNN", "2,0=C0,0");
    row("19 in, a third", 19, in, 4, 6, 33, true, "OOOO*4/NNNN*2", "0,0=O0,2 0,4=C0,1 2,5=C2,4");
    row("19 out, a third", 19, out, 4, 6, 33, false, "....*2/NNNN*4", "0,2=C0,0");
    row("20 in, a third", 20, in, 6, 4, 33, true, "NNOOOO", "0,0=C1,0 1,0=C4,0 2,0=O0,0");
    row("20 out, a third", 20, out, 6, 4, 33, false, "NNNN..", "0,0=C0,0");
    row("21 in, a third", 21, in, 4, 6, 33, true, "NNNN*2/OOOO*4", "0,0=C0,1 0,1=C0,4 0,2=O0,0");
    row("21 out, half", 21, out, 4, 6, 50, false, "NNNN*3/....*3");

    // Lasers: the first line not yet revealed is stretched over the rest; never the old page.
    row("26 in, start: the first column fills the region", 26, in, 6, 4, 0, true, "NNNNNN", "5,0=C0,0 3,2=C0,2");
    // n = 3: columns 0 to 2 are in place, and column 3, the first one not yet revealed, is
    // repeated up to column 5.
    row("26 in, half", 26, in, 6, 4, 50, true, "NNNNNN", "2,0=C2,0 3,0=C3,0 5,1=C3,1");
    row("26 in, end: content in place", 26, in, 6, 4, 100, true, "NNNNNN", "5,0=C5,0");
    row("26 out, half", 26, out, 6, 4, 50, false, "NNNNNN", "1,0=C1,0 4,0=C3,0");
    row("26 out, end: the first column stretched", 26, out, 6, 4, 100, false, "NNNNNN", "4,0=C0,0");
    row("27 in, half", 27, in, 4, 4, 50, true, "NNNN", "0,1=C0,1 0,2=C0,2 0,3=C0,2");
    row("28 in, start: the last column fills the region", 28, in, 6, 4, 0, true, "NNNNNN", "0,0=C5,0");
    // The mirror of 26: columns 3 to 5 are in place and column 2 is repeated to the left edge.
    row("28 in, half", 28, in, 6, 4, 50, true, "NNNNNN", "0,0=C2,0 2,1=C2,1 3,0=C3,0");
    row("28 in, end: only the content in place", 28, in, 6, 4, 100, true, "NNNNNN", "0,0=C0,0 5,0=C5,0");
    row("29 in, a quarter", 29, in, 4, 4, 25, true, "NNNN", "0,0=C0,2 0,2=C0,2 0,3=C0,3");
}

void TestSlides::oldPageOfAnotherSize_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QSize>("oldSize");
    QTest::addColumn<QString>("mask");
    // A region resized between two pages: the old page is cut to what it has, never read beyond.
    QTest::newRow("2, narrower old page") << 2 << QSize(4, 2) << "OO..NN";
    QTest::newRow("6, narrower old page") << 6 << QSize(4, 2) << "NNOO..";
    QTest::newRow("12, larger old page") << 12 << QSize(9, 9) << "OONNOO";
    // The old page has five columns and one row, so column 5 of the first row and both sides of
    // the second stay empty.
    QTest::newRow("12, old page of one short row") << 12 << QSize(5, 1) << "OONNO./..NN..";
}

void TestSlides::oldPageOfAnotherSize()
{
    QFETCH(int, number);
    QFETCH(QSize, oldSize);
    QFETCH(QString, mask);
    // W 6, H 2 at a third: n = 2.
    QCOMPARE(readMask(paintFrame(number, false, 6, 2, 33, oldSize)), expandMask(mask, 2));
}

// The class with Q_OBJECT lives in this .cpp file, so its moc output has to be included after the
// class.
QTEST_MAIN(TestSlides)
#include "tst_cledanimateslides.moc"
