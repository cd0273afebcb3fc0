// Interlace, blinds, blink, turn over, brick pattern, page turn, bounce and growth from the
// centre (effects 50 to 54, 58, 59, 64 to 67, 80 to 88): which picture shows at every pixel.
#include "effectpicture.h"

using namespace effecttest;

class TestPatterns : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a test with the slot of the same name ending in _data and runs it once for
    // each row added there.
    void frames_data();
    void frames() { checkFrame(); }
    void bounceTravel_data();
    void bounceTravel();
};

void TestPatterns::frames_data()
{
    addColumns();
    // These name the direction argument of the rows; true means the content leaves.
    const bool in = false, out = true;

    // Interlace: even lines from one side, odd lines from the other; the old page only switches
    // on the mirror pieces.
    row("50 in, half, no old page: each row half filled", 50, in, 6, 2, 50, false, "NNN.../...NNN",
        "0,0=C3,0 2,0=C5,0 3,1=C0,1");
    row("50 in, half, old page given: mirror pieces, never the old page", 50, in, 6, 2, 50, true, "NNNNNN",
        "0,0=C3,0 3,0=C0,0 0,1=C3,1 3,1=C0,1");
    row("50 in, end", 50, in, 6, 2, 100, false, "NNNNNN", "0,0=C0,0 5,1=C5,1");
    row("50 out, a quarter: no mirror pieces", 50, out, 4, 2, 25, true, "NNN./.NNN", "0,0=C1,0 1,1=C0,1");
    row("50 out, end", 50, out, 4, 2, 100, true, "....");
    row("51 in, half, no old page", 51, in, 2, 6, 50, false, "N./N./N./.N/.N/.N", "0,0=C0,3 1,3=C1,0");
    row("51 in, half, old page given", 51, in, 2, 6, 50, true, "NN", "0,3=C0,0 1,0=C1,3");

    // Venetian blinds, 8-pixel stripes.
    row("53 in, half", 53, in, 20, 2, 50, true, "NNNNOOOONNNNOOOONNNN", "4,0=O4,0 17,1=C17,1");
    row("53 in, a quarter", 53, in, 20, 2, 25, true, "NNOOOOOONNOOOOOONNOO");
    row("53 in, a quarter, no old page", 53, in, 20, 2, 25, false, "NN......NN......NN..");
    row("53 in, end: the last stripe 4 wide", 53, in, 20, 2, 100, true, "NNNNNNNNNNNNNNNNNNNN");
    // After a quarter 2 of the 8 columns have gone. The last stripe is narrower than the remaining
    // 6 and still shows whole.
    row("53 out, a quarter: never the old page", 53, out, 20, 2, 25, true, "NNNNNN..NNNNNN..NNNN");
    row("52 in, half", 52, in, 2, 10, 50, true, "NN*4/OO*4/NN*2", "0,4=O0,4");
    row("52 out, end", 52, out, 2, 10, 100, true, "..");

    // Blink: nine steps, shown on the odd ones.
    row("54 in, start: hidden", 54, in, 4, 2, 0, true, "....");
    // 11 x 9 / 100 rounds to step 1, and 22 to step 2. The end is step 9, which is odd, so an
    // entry finishes visible; an exit shows on the even steps instead.
    row("54 in, step 1: shown", 54, in, 4, 2, 11, true, "NNNN", "3,1=C3,1");
    row("54 in, step 2: hidden", 54, in, 4, 2, 22, true, "....");
    row("54 in, end: shown", 54, in, 4, 2, 100, false, "NNNN");
    row("54 out, start: shown", 54, out, 4, 2, 0, false, "NNNN");
    row("54 out, step 1: hidden", 54, out, 4, 2, 11, false, "....");

    // Turn over: the band follows |cos a|, the back side is flipped.
    row("58 in, start: front, whole", 58, in, 4, 8, 0, true, "NNNN", "0,0=C0,0 3,7=C3,7");
    // The angle is 360 x progress / 100, here 43. cos 43 x 8 rows is 5.85, so six rows show with
    // one empty row on either side.
    row("58 in, a = 43: band of six rows", 58, in, 4, 8, 12, true, "..../NNNN*6/....");
    // cos 90 is 0, yet one line is kept, so the picture never vanishes in mid-turn.
    row("58 in, a = 90: one flipped line at the centre", 58, in, 4, 8, 25, true, "....*3/NNNN/....*4");
    row("58 in, a = 180: whole, upside down", 58, in, 4, 8, 50, true, "NNNN", "0,0=C0,7 1,7=C1,0");
    row("58 in, end: front again", 58, in, 4, 8, 100, false, "NNNN", "0,0=C0,0");
    row("58 out, half: upside down", 58, out, 4, 8, 50, false, "NNNN", "2,1=C2,6");
    row("59 in, a = 180: mirrored left to right", 59, in, 8, 2, 50, true, "NNNNNNNN", "0,0=C7,0 7,1=C0,1");
    row("59 in, a = 90: one column", 59, in, 8, 2, 25, true, "...N....");

    // Brick pattern: 8-pixel bands of 16-pixel blocks, odd bands shifted.
    const char *left4 = "NNNN............NNNN............*8/........NNNN............NNNN....*8";
    // k is the revealed width of each 16-pixel block, 16 x 25 / 100 = 4. Odd bands start at -8, 8
    // and 24, and the first of these covers only -8 to -5, outside the region.
    row("64 in, k = 4: the block at -8 is skipped", 64, in, 32, 16, 25, true, left4, "8,8=C8,8");
    // With k = 12 the block at -8 reaches from -8 to 3, so its last four columns appear at the
    // left edge.
    row("64 in, k = 12: odd bands show the shifted block's tail", 64, in, 32, 16, 75, false,
        "NNNNNNNNNNNN....NNNNNNNNNNNN....*8/NNNN....NNNNNNNNNNNN....NNNNNNNN*8");
    row("64 in, end", 64, in, 32, 16, 100, false, "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN");
    row("64 in, past the end", 64, in, 32, 16, 130, false, "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN");
    // An exit runs k backwards: 16 x (100 - 75) / 100 is 4, the same picture as the entry at 25.
    row("64 out, three quarters: k = 4", 64, out, 32, 16, 75, true, left4);
    row("64 in, start: nothing, never the old page", 64, in, 32, 16, 0, true, "................................");
    row("65 in, k = 4", 65, in, 16, 16, 25, true,
        "NNNNNNNN........*4/................*4/........NNNNNNNN*4/................*4");
    // Blocks open from their right end here: even bands show 12 to 15 and 28 to 31, odd bands 3 to
    // 6 and 19 to 22.
    row("66 in, k = 4: odd bands shifted by 7", 66, in, 32, 16, 25, true,
        "............NNNN............NNNN*8/...NNNN............NNNN.........*8", "28,0=C28,0");
    row("67 in, k = 4", 67, in, 16, 16, 25, true,
        "................*3/........NNNNNNNN*4/................*5/NNNNNNNN........*4");
    // A width of 12 leaves 4 columns for the second band, which still opens at its own height.
    row("67 in, the last band narrower", 67, in, 12, 16, 25, true,
        "............*3/........NNNN*4/............*5/NNNNNNNN....*4");

    // Page turn from an edge: the whole content squeezed into sin(a) of the region.
    row("80 in, start: nothing", 80, in, 10, 2, 0, true, "..........");
    // The angle is 90 x progress / 100. sin 45 x 10 is 7.07, hence seven columns holding the whole
    // width of the content.
    row("80 in, half: a = 45, seven columns", 80, in, 10, 2, 50, true, "NNNNNNN...", "0,0=C0,0");
    row("80 in, end: whole, in place", 80, in, 10, 2, 100, true, "NNNNNNNNNN", "9,1=C9,1");
    row("80 out, end: nothing", 80, out, 10, 2, 100, false, "..........");
    row("81 in, half", 81, in, 2, 10, 50, false, "NN*7/..*3");
    row("82 in, half", 82, in, 10, 2, 50, false, "...NNNNNNN", "9,0=C9,0");
    row("83 in, half", 83, in, 2, 10, 50, false, "..*3/NN*7");
    // At half way the angle is 45 in both directions, so the exit repeats the picture of the
    // entry.
    row("83 out, half", 83, out, 2, 10, 50, false, "..*3/NN*7");

    // Growth from the centre, quadratic, without smoothing.
    boxRow("88 in, half: a quarter of the width", 88, in, 100, 50, 50, QRect(37, 19, 25, 12));
    boxRow("88 in, start: nothing", 88, in, 100, 50, 0, QRect());
    boxRow("88 in, end: whole, in place", 88, in, 100, 50, 100, QRect(0, 0, 100, 50), "0,0=C0,0 99,49=C99,49");
    boxRow("88 out, half", 88, out, 100, 50, 50, QRect(37, 19, 25, 12));
    boxRow("88 out, end: nothing", 88, out, 100, 50, 100, QRect());
}

void TestPatterns::bounceTravel_data()
{
    addColumns();
    const bool in = false, out = true;
    // The travel m with L = 160: up to L at 40, back to L / 4 at 60, L at 80, 9/16 L at 90.
    boxRow("84 in, 20: m = 40", 84, in, 160, 2, 20, QRect(120, 0, 40, 2), "120,0=C0,0");
    boxRow("84 in, 40: in place", 84, in, 160, 2, 40, QRect(0, 0, 160, 2), "0,0=C0,0 159,1=C159,1");
    boxRow("84 in, 60: m = 40", 84, in, 160, 2, 60, QRect(120, 0, 40, 2), "120,0=C0,0");
    // The square root of the share rises evenly from 1/2 at 60 to 1 at 80. At 70 it is 3/4, and
    // 9/16 of 160 is 90.
    boxRow("84 in, 70: m = 90", 84, in, 160, 2, 70, QRect(70, 0, 90, 2));
    boxRow("84 in, 80: in place", 84, in, 160, 2, 80, QRect(0, 0, 160, 2));
    boxRow("84 in, 90: m = 90", 84, in, 160, 2, 90, QRect(70, 0, 90, 2), "70,0=C0,0");
    boxRow("84 in, 100: in place", 84, in, 160, 2, 100, QRect(0, 0, 160, 2), "0,0=C0,0");
    boxRow("84 in, past the end", 84, in, 160, 2, 250, QRect(0, 0, 160, 2));
    boxRow("84 in, start: nothing", 84, in, 160, 2, 0, QRect());
    // An exit uses q = 100 - progress, so 40 looks like the entry at 60.
    boxRow("84 out, 40: q = 60, m = 40", 84, out, 160, 2, 40, QRect(120, 0, 40, 2));
    boxRow("84 out, end: nothing", 84, out, 160, 2, 100, QRect());
    boxRow("85 in, 60", 85, in, 2, 160, 60, QRect(0, 120, 2, 40), "0,120=C0,0");
    // Entering from the left, the right end of the content leads: its column 120 stands at x 0 and
    // its last column at x 39.
    boxRow("86 in, 60", 86, in, 160, 2, 60, QRect(0, 0, 40, 2), "0,0=C120,0 39,1=C159,1");
    boxRow("87 in, 60", 87, in, 2, 160, 60, QRect(0, 0, 2, 40), "0,0=C0,120");
}

void TestPatterns::bounceTravel()
{
    checkFrame();
}

QTEST_MAIN(TestPatterns)
#include "tst_cledanimatepatterns.moc"
