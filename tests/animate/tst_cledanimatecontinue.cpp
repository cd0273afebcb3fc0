// Continuous moves, checked pixel by pixel: the content is a strip whose lines along the motion
// carry their index as colour, so every painted pixel tells which line of the text it shows.
#include "cledanimatecatalogue.h"
#include "cledanimatecontinue.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

namespace {

// Pure blue marks pixels the effect left unpainted. The strip's lines all have green 200 and blue
// 0, so no line can be mistaken for background.
const QRgb kBackground = qRgb(0, 0, 255);
const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

QRgb lineColour(int index)
{
    return qRgb(5 + 6 * index, 200, 0);
}

// A strip of `length` lines along the motion, each `across` pixels wide across it.
QPixmap makeStrip(bool vertical, int length, int across)
{
    QImage image(vertical ? across : length, vertical ? length : across, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, lineColour(vertical ? y : x));
    return QPixmap::fromImage(image);
}

// Inverts lineColour() by trying each index in turn. The match is exact, so a blended, smoothed or
// foreign colour gives '?' instead of passing for a nearby line.
char decode(QRgb pixel)
{
    if (pixel == kBackground)
        return '.';
    for (int i = 0; i < 36; ++i)
        if (pixel == lineColour(i))
            return kDigits[i];
    return '?';
}

// Paints one frame into a W x H picture and reads it back as a string along the motion; every
// line across the motion must read the same.
QString frame(CLedBaseAnimate *effect, bool vertical, int W, int H, const QPixmap &content,
              int offset, const QPixmap *second)
{
    QImage target(W, H, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; without this fill, gaps could not be told from
    // painted lines.
    target.fill(kBackground);
    {
        // The inner block ends the painter before the pixels are read back.
        QPainter painter(&target);
        // The corners are inclusive, hence W - 1 and H - 1. A null `second` stands for the first
        // pass, a non-null one for a wrapping frame.
        effect->draw(&painter, 0, 0, W - 1, H - 1, &content, offset, second);
    }
    QString first;
    const int along = vertical ? H : W;
    const int across = vertical ? W : H;
    // Each row (or column, if vertical) is read in full and compared with the first. A mismatch
    // returns a text that equals no expected string, so the comparison fails and shows both lines.
    for (int a = 0; a < across; ++a) {
        QString line;
        for (int i = 0; i < along; ++i)
            line += QLatin1Char(decode(vertical ? target.pixel(a, i) : target.pixel(i, a)));
        if (a == 0)
            first = line;
        else if (line != first)
            return QStringLiteral("uneven: %1 / %2").arg(first, line);
    }
    return first;
}

} // namespace

// Qt Test runs each private slot as a test and takes the slot of the same name ending in _data as
// its table, so the names of a pair must change together.
class TestContinue : public QObject
{
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void secondPictureIsNeverPainted();
    void factoryDirections_data();
    void factoryDirections();
};

// Left and up: cell x shows line x - 4 + offset, with the offset held between 0 and the length. At
// offset 2 the cells get -2, -1, 0, 1: the first pass leaves negatives blank ("..01"), while
// wrapping adds the length of 10 to them ("8901").
void TestContinue::frames_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("wrapping");
    QTest::addColumn<QString>("expected");

    // To the left, region 4 wide, text 10 long.
    QTest::newRow("left, offset 0, first pass") << 0 << 10 << 0 << false << "....";
    QTest::newRow("left, offset 0, wrapping: the text's end") << 0 << 10 << 0 << true << "6789";
    QTest::newRow("left, step below width, first pass") << 0 << 10 << 2 << false << "..01";
    QTest::newRow("left, step below width, wrapping") << 0 << 10 << 2 << true << "8901";
    QTest::newRow("left, step equal to width") << 0 << 10 << 4 << false << "0123";
    QTest::newRow("left, step equal to width, wrapping") << 0 << 10 << 4 << true << "0123";
    QTest::newRow("left, step above width") << 0 << 10 << 7 << false << "3456";
    QTest::newRow("left, step above width, wrapping") << 0 << 10 << 7 << true << "3456";
    // Offset 25 is held at 10, so the last four lines stay in view; a negative offset likewise
    // counts as 0.
    QTest::newRow("left, step beyond the text") << 0 << 10 << 25 << false << "6789";
    QTest::newRow("left, negative step") << 0 << 10 << -3 << false << "....";
    QTest::newRow("left, short text at its end") << 0 << 3 << 3 << false << ".012";
    QTest::newRow("left, short text beyond its end") << 0 << 3 << 9 << false << ".012";
    QTest::newRow("left, short text, wrapping") << 0 << 3 << 2 << true << "1201";
    // Just one earlier copy of the text is drawn. The cells ask for lines -4 to -1; -3 to -1
    // become 0 to 2, but -4 lies before that copy and stays blank.
    QTest::newRow("left, short text, wrapping at 0") << 0 << 3 << 0 << true << ".012";

    // Upwards, region 4 high: the same strings read from top to bottom.
    QTest::newRow("up, offset 0, first pass") << 1 << 10 << 0 << false << "....";
    QTest::newRow("up, offset 0, wrapping") << 1 << 10 << 0 << true << "6789";
    QTest::newRow("up, step below height, first pass") << 1 << 10 << 2 << false << "..01";
    QTest::newRow("up, step below height, wrapping") << 1 << 10 << 2 << true << "8901";
    QTest::newRow("up, step above height") << 1 << 10 << 7 << false << "3456";
    QTest::newRow("up, step above height, wrapping") << 1 << 10 << 7 << true << "3456";
    QTest::newRow("up, step beyond the text") << 1 << 10 << 99 << true << "6789";
    QTest::newRow("up, short text at its end") << 1 << 3 << 3 << false << ".012";

    // To the right: the text's end enters first from the left edge.
    QTest::newRow("right, offset 0, first pass") << 2 << 10 << 0 << false << "....";
    QTest::newRow("right, offset 0, wrapping: the text's start") << 2 << 10 << 0 << true << "0123";
    QTest::newRow("right, step below width, first pass") << 2 << 10 << 2 << false << "89..";
    QTest::newRow("right, step below width, wrapping") << 2 << 10 << 2 << true << "8901";
    QTest::newRow("right, step above width") << 2 << 10 << 7 << false << "3456";
    QTest::newRow("right, step above width, wrapping") << 2 << 10 << 7 << true << "3456";
    QTest::newRow("right, step beyond the text") << 2 << 10 << 40 << false << "0123";
    QTest::newRow("right, short text at its end") << 2 << 3 << 3 << false << "012.";
    QTest::newRow("right, short text, wrapping") << 2 << 3 << 1 << true << "2012";
}

void TestContinue::frames()
{
    QFETCH(int, direction);
    QFETCH(int, length);
    QFETCH(int, offset);
    QFETCH(bool, wrapping);
    QFETCH(QString, expected);

    // Only direction 1 moves vertically. The region is always 4 along the motion and 3 across, so
    // one set of expected strings serves both axes.
    const bool vertical = direction == 1;
    const int W = vertical ? 3 : 4;
    const int H = vertical ? 4 : 3;
    const QPixmap content = makeStrip(vertical, length, vertical ? W : H);
    CLedBaseAnimate *effect = createContinueAnimate(direction, nullptr);
    // The content itself is passed as second picture, since a non-null pointer is what turns
    // wrapping on.
    QCOMPARE(frame(effect, vertical, W, H, content, offset, wrapping ? &content : nullptr), expected);
    delete effect;
}

void TestContinue::secondPictureIsNeverPainted()
{
    // A wrapping frame with a second picture of another colour shows only the content's lines.
    QPixmap other(10, 3);
    // Magenta is no line colour, so any pixel taken from this picture decodes to '?'.
    other.fill(Qt::magenta);
    for (int direction : {0, 1, 2}) {
        const bool vertical = direction == 1;
        // The text must be at least as long as the 4-cell region: a shorter one may rightly leave
        // a blank cell when wrapping, which the '.' check below would reject.
        const QPixmap content = makeStrip(vertical, 10, 3);
        CLedBaseAnimate *effect = createContinueAnimate(direction, nullptr);
        // Covers a whole pass, both ends included: offset 0 shows just the preceding copy, offset
        // 10 the text at its final position.
        for (int offset = 0; offset <= 10; ++offset) {
            const QString shown = frame(effect, vertical, vertical ? 3 : 4, vertical ? 4 : 3,
                                        content, offset, &other);
            QVERIFY2(!shown.contains(QLatin1Char('?')) && !shown.contains(QLatin1Char('.')),
                     qPrintable(QStringLiteral("direction %1 offset %2: %3").arg(direction).arg(offset).arg(shown)));
        }
        delete effect;
    }
}

// Any direction other than 0 and 1 must give the move to the right; 7 and -1 test values on both
// sides of the known range.
void TestContinue::factoryDirections_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("className");
    QTest::newRow("0 left") << 0 << "left";
    QTest::newRow("1 up") << 1 << "top";
    QTest::newRow("2 right") << 2 << "right";
    QTest::newRow("7 right") << 7 << "right";
    QTest::newRow("-1 right") << -1 << "right";
}

void TestContinue::factoryDirections()
{
    QFETCH(int, direction);
    QFETCH(QString, className);

    // The old object goes through the factory, which deletes it.
    CLedBaseAnimate *old = createContinueAnimate(0, nullptr);
    // `old` is dangling after this call and must not be used or deleted again; only `effect` is
    // freed below.
    CLedBaseAnimate *effect = createContinueAnimate(direction, old);
    // Stays empty if the object is none of the three classes, so the comparison fails for an
    // unexpected type or a null result before `effect` is dereferenced.
    QString made;
    if (dynamic_cast<CLedAnimateContinueToLeft *>(effect))
        made = QStringLiteral("left");
    else if (dynamic_cast<CLedAnimateContinueToTop *>(effect))
        made = QStringLiteral("top");
    else if (dynamic_cast<CLedAnimateContinueToRight *>(effect))
        made = QStringLiteral("right");
    QCOMPARE(made, className);
    QVERIFY(effect->isAnimated());
    QVERIFY(!effect->isRandom());
    // Continuous moves must derive from CLedBaseAnimate without being a CLedAnimate.
    QVERIFY(!dynamic_cast<CLedAnimate *>(effect));
    delete effect;
}

// QPixmap needs a GUI application object, which this main creates before running the slots.
QTEST_MAIN(TestContinue)
#include "tst_cledanimatecontinue.moc"
