// The timing, temperature and humidity regions: the remaining time, the layout of their pieces,
// the preview drawing its value, their project keys and their device node with its glyph strips.
#include "cfreenode.h"
#include "cledclockwidget.h"
#include "cledcountregions.h"
#include "cledclock.h"
#include "cledcountwidget.h"
#include "cledplainregion.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "leddownfolder.h"
#include "../support/zonescope.h"

#include <QtTest>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace {

// Exercises the timing, temperature and humidity regions through their widgets, their project XML
// and their device export. Most tests build a region with make(), set fields on its widget, call
// the update methods a change needs, and compare positions, pictures, XML keys or files with
// worked-out values. The clock is replaced by the fixed moment Now, so a remaining time is an
// exact number. Each run gets its own temporary directory as the current one, because exported
// pictures are read from the relative folder down.
const QDateTime Now(QDate(2026, 3, 1), QTime(12, 0, 0));

// Lists the children of a node in document order, an Attribute by its Name and other elements by
// their tag, so a test can compare the exact key order. childAt hands out an object that the
// caller deletes, hence the unique_ptr in the loop.
QStringList keyNames(CFreeNode *node)
{
    QStringList out;
    for (int i = 0, n = node->childCount(); i < n; ++i) {
        std::unique_ptr<CFreeNode> c(node->childAt(i));
        if (c->tagName() == QLatin1String("Attribute"))
            out << c->attribute(QStringLiteral("Name"));
        else
            out << c->tagName();
    }
    return out;
}

// Returns the text of the first Attribute with this name, so a repeated key shows its first value.
// The marker returned when none is found keeps an absent key apart from one that is present with
// empty text.
QString keyValue(CFreeNode *node, const QString &key)
{
    for (int i = 0, n = node->childCount(); i < n; ++i) {
        std::unique_ptr<CFreeNode> c(node->childAt(i));
        if (c->tagName() == QLatin1String("Attribute") && c->attribute(QStringLiteral("Name")) == key)
            return c->text();
    }
    return QStringLiteral("<missing>");
}

// A file that can't be opened reads as empty bytes, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each test from the slot
// of the same name ending in _data. The tests share the two members below, which are renewed for
// every run, and the clock source, which is set once for the whole class.
class TestCLedCount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls init and cleanup around each data row, not just around each test function, so
    // rows can't see each other's files or widgets.
    void init();
    void cleanup();

    void remaining_data();
    void remaining();
    void timingUnits_data();
    void timingUnits();
    void samples();
    void layout_data();
    void layout();
    void previewPaintsTheValueItself_data();
    void previewPaintsTheValueItself();
    void projectKeys_data();
    void projectKeys();
    void loadingRules();
    void fontSizesOfTheFile_data();
    void fontSizesOfTheFile();
    void gapOfTheFile_data();
    void gapOfTheFile();
    void unitTextOfTheFile_data();
    void unitTextOfTheFile();
    void appendTextsOfTheFile_data();
    void appendTextsOfTheFile();
    void madeByKind();
    void exportNodes_data();
    void exportNodes();
    void stripsDrawnOnlyWhenNeeded();
    void projectFileRoundTrip();
    void targetKeptInEveryZone_data();
    void targetKeptInEveryZone();

private:
    // The caller owns the region returned; w and h are its size in pixels.
    CLedCountRegion *make(int kind, int w = 160, int h = 64);

    // Holds the files of one run; init makes it the current directory and cleanup removes it with
    // its content.
    QTemporaryDir *m_dir = nullptr;
    // Parent of the widgets the tests make; what a test leaves to it is deleted with it in
    // cleanup.
    QWidget *m_parent = nullptr;
};

void TestCLedCount::initTestCase()
{
    // The regions name Tahoma as their font. Where it isn't installed, Qt draws and measures with
    // the substitute, which has the Chinese unit characters.
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Zen Hei"));
    // A region reads this source when it is made and when it counts. A test that puts in another
    // moment has to set Now again, since the source outlives the run.
    setClockNowSource([] { return Now; });
}

void TestCLedCount::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // The export writes to the relative path down, so the directory has to be current before a
    // region exports anything.
    QDir::setCurrent(m_dir->path());
    // The folder is made beforehand, so the export tests find it in place.
    QDir().mkpath(QStringLiteral("down"));
    m_parent = new QWidget;
    m_parent->resize(400, 300);
}

void TestCLedCount::cleanup()
{
    // Deleting the parent deletes the child widgets still alive. Regions that a test holds in a
    // unique_ptr are gone by now, as they end with the test function.
    delete m_parent;
    m_parent = nullptr;
    // The current directory is moved out of the temporary one first, because some platforms refuse
    // to remove a directory that a process is working in.
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
}

// The constructors take the corners of the region, with the last pixel included. A width of 160
// therefore becomes the right edge 159, and 0 to 159 covers 160 pixels.
CLedCountRegion *TestCLedCount::make(int kind, int w, int h)
{
    switch (kind) {
    case LED_Type_Timing:
        return new CLedTiming(m_parent, 0, 0, w - 1, h - 1);
    case LED_Type_Temp:
        return new CLedTemp(m_parent, 0, 0, w - 1, h - 1);
    // Any kind other than timing and temperature gives a humidity region.
    default:
        return new CLedHumid(m_parent, 0, 0, w - 1, h - 1);
    }
}

// Rows for both directions: reverse true counts down to the target, false counts up from it. A
// count on the wrong side of its target is 0 and doesn't wrap around as an unsigned number would.
void TestCLedCount::remaining_data()
{
    QTest::addColumn<QDateTime>("target");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<uint>("seconds");
    // One day, two hours, three minutes and four seconds: 86400 + 7200 + 180 + 4 = 93784.
    const qint64 left = 86400 + 2 * 3600 + 3 * 60 + 4;
    QTest::newRow("down, before the target") << Now.addSecs(left) << true << uint(left);
    QTest::newRow("down, after the target") << Now.addSecs(-50) << true << 0u;
    QTest::newRow("down, at the target") << Now << true << 0u;
    QTest::newRow("up, after the target") << Now.addSecs(-50) << false << 50u;
    QTest::newRow("up, before the target") << Now.addSecs(50) << false << 0u;
    // Seconds since 1970 would be negative for 1960, so the target counts as 0xFFFFFFFF, the
    // largest 32-bit number, and what is left is that number minus the seconds of Now.
    QTest::newRow("before 1970 counts as the largest") << QDateTime(QDate(1960, 1, 1), QTime(0, 0)) << true
                                                       << uint(0xFFFFFFFFu - Now.toSecsSinceEpoch());
    // With the target taken as the largest number and the direction up, Now lies before the
    // target, so the result is 0.
    QTest::newRow("invalid target counts as the largest") << QDateTime() << false << 0u;
}

void TestCLedCount::remaining()
{
    QFETCH(QDateTime, target);
    QFETCH(bool, reverse);
    QFETCH(uint, seconds);
    QCOMPARE(remainingSeconds(target, Now, reverse), quint32(seconds));
}

// The column shown lists the units switched on by their letters d, h, m and s. The column strip
// holds the unit texts that the unit picture needs, which come from the whole format even when
// some units are off.
void TestCLedCount::timingUnits_data()
{
    QTest::addColumn<uint>("left");
    QTest::addColumn<QString>("shown"); // d h m s
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("strip");

    const uint dhms = 86400 + 2 * 3600 + 3 * 60 + 4;
    QTest::newRow("all units") << dhms << "dhms" << "0天00时00分00秒" << "01天2时3分4秒" << "天时分秒";
    // The smallest unit shown is rounded up when something is left below it: 1 day and 2 hours
    // show as 2 days, padded to 02.
    QTest::newRow("days only, rounded up") << dhms << "d" << "0天00时00分00秒" << "02天" << "天时分秒";
    // Units that are off are carried into the next smaller one shown: 1 day and 2 hours give 26
    // hours. The minutes are the smallest unit here, so 3 minutes and 4 seconds round up to 4.
    QTest::newRow("hours and minutes") << dhms << "hm" << "0天00时00分00秒" << "26时4分" << "天时分秒";
    // With only seconds shown the whole time is carried down, so the text is the full 93784.
    QTest::newRow("seconds only") << dhms << "s" << "0天00时00分00秒" << "93784秒" << "天时分秒";
    QTest::newRow("days are a minimum of two digits") << uint(125 * 86400 + 5) << "dhms" << "0天00时00分00秒"
                                                      << "125天0时0分5秒" << "天时分秒";
    QTest::newRow("nothing left") << 0u << "dhms" << "0天00时00分00秒" << "00天0时0分0秒" << "天时分秒";
    // 7200 seconds are exactly 2 hours, and with no remainder nothing is rounded up.
    QTest::newRow("whole hours not rounded") << uint(7200) << "h" << "0天00时00分00秒" << "2时" << "天时分秒";
    // The three separators are equal and the strip holds the colon once. No text follows the
    // seconds.
    QTest::newRow("colons") << dhms << "dhms" << "0:00:00:00" << "01:2:3:4" << ":";
    QTest::newRow("letters") << dhms << "dhms" << "0D00h00m00s" << "01D2h3m4s" << "Dhms";
    // The strip joins the different unit texts whole: letters that occur in several words, such as
    // the s, stay in each of them.
    QTest::newRow("words") << dhms << "dhms" << "0days0hours0minute0second" << "01days2hours3minute4second"
                           << "dayshoursminutesecond";
    // A format without unit texts runs the numbers together, 01, 2, 3 and 4, and leaves the strip
    // empty.
    QTest::newRow("no units") << dhms << "dhms" << "0000" << "01234" << "";
}

// Sets up a count-down with a known time left, then checks the text, the characters of the unit
// strip and the size of the preview picture against the same text measured here.
void TestCLedCount::timingUnits()
{
    QFETCH(uint, left);
    QFETCH(QString, shown);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QString, strip);
    std::unique_ptr<CLedCountRegion> region(make(LED_Type_Timing));
    auto *w = qobject_cast<CLedTimingWidget *>(region->countWidget());
    QVERIFY(w);
    // A new timing region counts down, so a target this far after Now leaves exactly this many
    // seconds.
    w->Target = Now.addSecs(left);
    w->ShowDay = shown.contains('d');
    w->ShowHour = shown.contains('h');
    w->ShowMinute = shown.contains('m');
    w->ShowSecond = shown.contains('s');
    w->Format = format;
    // Stands for a strip exported earlier. updateFormat has to empty the name, since a strip drawn
    // for the old format would otherwise be taken for the new one.
    w->unitFile = QStringLiteral("old.png");
    w->updateFormat();
    QVERIFY(w->unitFile.isEmpty());
    QCOMPARE(w->valueText(), text);
    QCOMPARE(w->usedChars(), strip);

    // The preview picture is as wide as the text drawn in the two fonts.
    w->previewText();
    QVERIFY(w->valuePixmap);
    const QFontMetrics fn(w->numberFont);
    const QFontMetrics fu(w->unitFont);
    int width = 0;
    QString run;
    // Cuts the text into runs of digits and of other characters, as each kind has its own font:
    // 01天2时 gives 01, 天, 2 and 时. The loop goes one step past the end to measure the last run; the
    // size is tested first, so at(i) isn't reached there.
    for (int i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (!run.isEmpty() && run.at(0).isDigit() != text.at(i).isDigit())) {
            width += (run.at(0).isDigit() ? fn : fu).horizontalAdvance(run);
            run.clear();
        }
        if (i < text.size())
            run += text.at(i);
    }
    // A few pixels of difference are allowed, because the picture may be put together from parts
    // measured otherwise than these runs.
    QVERIFY2(qAbs(w->valuePixmap->width() - width) <= 4, qPrintable(QString::number(w->valuePixmap->width())));
    QCOMPARE(w->valuePixmap->height(), qMax(fn.height(), fu.height()));
}

// Checks what each kind looks like straight after it is made: its name, its default texts and
// fonts, its sample value and whether its timer runs.
void TestCLedCount::samples()
{
    std::unique_ptr<CLedCountRegion> temp(make(LED_Type_Temp));
    auto *t = qobject_cast<CLedTempWidget *>(temp->countWidget());
    QCOMPARE(temp->name, QStringLiteral("Temperature"));
    QVERIFY(!t->p_timer->isActive());
    QCOMPARE(t->p_timer->interval(), 1000);
    QVERIFY(t->IsCelsius);
    QCOMPARE(t->Format, QStringLiteral("℃"));
    QCOMPARE(t->AppendFront, QStringLiteral("当前温度"));
    QVERIFY(t->frontPixmap);
    QVERIFY(!t->behindPixmap);
    QCOMPARE(t->numberFont.pointSize(), 9);
    t->previewText();
    const QFontMetrics fn(t->numberFont);
    const QFontMetrics fu(t->unitFont);
    // The sample is 25.0 degrees Celsius, the number and the unit each measured in its own font.
    QCOMPARE(t->valuePixmap->width(), fn.horizontalAdvance("25.0") + fu.horizontalAdvance("℃"));
    // Setting the flag alone doesn't change the unit; updateFormat derives the Format from it. The
    // sample is then 25.0 × 1.8 + 32 = 77.0.
    t->IsCelsius = false;
    t->updateFormat();
    QCOMPARE(t->Format, QStringLiteral("℉"));
    t->previewText();
    QCOMPARE(t->valuePixmap->width(), fn.horizontalAdvance("77.0") + fu.horizontalAdvance("℉"));
    // The front text stands above the value.
    t->updateLayout();
    QVERIFY(t->frontPos.y() + t->frontPixmap->height() <= t->valuePos.y());

    std::unique_ptr<CLedCountRegion> humid(make(LED_Type_Humid));
    CLedCountWidget *h = humid->countWidget();
    QCOMPARE(humid->name, QStringLiteral("Humid"));
    QCOMPARE(h->AppendFront, QStringLiteral("当前湿度"));
    h->previewText();
    // The metrics taken from the temperature widget serve here as well, which relies on both kinds
    // starting with the same fonts.
    QCOMPARE(h->valuePixmap->width(), fn.horizontalAdvance("25") + fu.horizontalAdvance("%"));
    QVERIFY(!humid->isEmpty());

    std::unique_ptr<CLedCountRegion> timing(make(LED_Type_Timing));
    auto *m = qobject_cast<CLedTimingWidget *>(timing->countWidget());
    QCOMPARE(timing->name, QStringLiteral("timing"));
    // It ticks while shown only; the temperature and humidity show a sample and never tick.
    QVERIFY(!m->p_timer->isActive());
    // Showing the parent shows its child widgets too, and that is what starts the timer of the
    // count.
    m_parent->show();
    QVERIFY(m->p_timer->isActive());
    QVERIFY(!t->p_timer->isActive());
    QVERIFY(!h->p_timer->isActive());
    m_parent->hide();
    QVERIFY(!m->p_timer->isActive());
    // Now is 1 March 2026 and the default target is one year on. No 29 February lies between them,
    // so exactly 365 days are left.
    QCOMPARE(m->Target, Now.addYears(1));
    QVERIFY(m->IsReverse);
    QCOMPARE(m->units, QStringList({"天", "时", "分", "秒"}));
    QCOMPARE(m->AppendFront, QStringLiteral("距离**还有"));
    QCOMPARE(m->valueText(), QStringLiteral("365天0时0分0秒"));
}

// Positions are for a widget of 100 x 40 with a gap of 2. An invalid QSize stands for an absent
// piece, whose expected place is the (-9, -9) the test puts there beforehand.
void TestCLedCount::layout_data()
{
    QTest::addColumn<bool>("row");
    QTest::addColumn<QSize>("front");
    QTest::addColumn<QSize>("value");
    QTest::addColumn<QSize>("behind");
    QTest::addColumn<QPoint>("frontAt");
    QTest::addColumn<QPoint>("valueAt");
    QTest::addColumn<QPoint>("behindAt");

    // The row is 30 + 2 + 20 = 52 wide and starts at (100 - 52) / 2 = 24, so the value is at 24 +
    // 30 + 2 = 56. Each piece is centred in height by itself: (40 - 12) / 2 = 14 and (40 - 16) / 2
    // = 12.
    QTest::newRow("row") << true << QSize(30, 12) << QSize(20, 16) << QSize() << QPoint(24, 14) << QPoint(56, 12)
                         << QPoint(-9, -9);
    // The stack is 12 + 2 + 16 = 30 high and starts at (40 - 30) / 2 = 5, so the value is at 5 +
    // 12 + 2 = 19. Across, each piece is centred by itself: 35 and 40.
    QTest::newRow("stack") << false << QSize(30, 12) << QSize(20, 16) << QSize() << QPoint(35, 5) << QPoint(40, 19)
                           << QPoint(-9, -9);
    // The pieces need 50 + 30 + 21 and two gaps, 105 in all. Half of 100 - 105 is cut towards
    // zero, so the row starts at -2 and runs over both sides.
    QTest::newRow("row wider than the widget") << true << QSize(50, 10) << QSize(30, 10) << QSize(21, 10)
                                               << QPoint(-2, 15) << QPoint(50, 15) << QPoint(82, 15);
    // An absent piece takes neither height nor gap: 16 + 2 + 8 = 26, which starts at 7 and puts
    // the last piece at 7 + 16 + 2 = 25.
    QTest::newRow("no front text: the rest centred") << false << QSize() << QSize(20, 16) << QSize(10, 8)
                                                     << QPoint(-9, -9) << QPoint(40, 7) << QPoint(45, 25);
}

// Replaces the drawn pictures with blank ones of known sizes, so the positions depend on the
// arithmetic of the layout and not on a font.
void TestCLedCount::layout()
{
    QFETCH(bool, row);
    QFETCH(QSize, front);
    QFETCH(QSize, value);
    QFETCH(QSize, behind);
    QFETCH(QPoint, frontAt);
    QFETCH(QPoint, valueAt);
    QFETCH(QPoint, behindAt);
    std::unique_ptr<CLedCountRegion> region(make(LED_Type_Humid, 100, 40));
    CLedCountWidget *w = region->countWidget();
    // A default QSize is -1 x -1 and so not valid, which makes the piece a null pointer, the
    // widget's sign for an absent one.
    auto picture = [](const QSize &s) { return s.isValid() ? new QPixmap(s) : nullptr; };
    // The widget owns its three pictures, so the old ones are deleted before the pointers are
    // replaced, and the new ones are left for the widget to delete.
    delete w->frontPixmap;
    delete w->valuePixmap;
    delete w->behindPixmap;
    w->frontPixmap = picture(front);
    w->valuePixmap = picture(value);
    w->behindPixmap = picture(behind);
    w->frontPos = w->valuePos = w->behindPos = QPoint(-9, -9); // an absent piece keeps its place
    w->IsLine = row;
    w->Insert = 2;
    w->updateLayout();
    QCOMPARE(w->frontPos, frontAt);
    QCOMPARE(w->valuePos, valueAt);
    QCOMPARE(w->behindPos, behindAt);
}

void TestCLedCount::previewPaintsTheValueItself_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("row");
    QTest::newRow("count-down stacked") << int(LED_Type_Timing) << false;
    QTest::newRow("count-down in a row") << int(LED_Type_Timing) << true;
    QTest::newRow("temperature stacked") << int(LED_Type_Temp) << false;
    QTest::newRow("humidity in a row") << int(LED_Type_Humid) << true;
}

void TestCLedCount::previewPaintsTheValueItself()
{
    // The preview draws the value at every tick without a picture of it: in the sign's font such a
    // picture is as large as the sign's text (some 12,000 x 1,600 pixels at the largest screen).
    // What it shows is what that picture holds, where the layout puts it.
    QFETCH(int, kind);
    QFETCH(bool, row);
    std::unique_ptr<CLedCountRegion> region(make(kind, 360, 120));
    CLedCountWidget *w = region->countWidget();
    w->IsLine = row;
    // Two colours far apart, so that the check at the end can tell the digits from the units by
    // their red and green parts.
    w->numberColor = QColor(0, 200, 60);
    w->unitColor = QColor(250, 40, 10);
    w->AppendFront = QStringLiteral("before");
    w->AppendBehind = QStringLiteral("after");
    // Text set straight into the fields has no picture yet; these two calls draw them.
    w->updateAppendFront();
    w->updateAppendBehind();
    // Starts without a value picture, so the check after the grab shows whether painting made one.
    delete w->valuePixmap;
    w->valuePixmap = nullptr;
    // grab paints the widget into a picture of its size. The format is the same as that of the
    // expected image, so pixels can be compared as plain numbers.
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!w->valuePixmap);

    // Only now is the picture of the value made, as the reference to compare with, and
    // updateLayout then places the pieces by its size.
    w->previewText();
    QVERIFY(w->valuePixmap);
    w->updateLayout();
    // The region's own background (its corner shows no piece) under the pieces' pictures. Text
    // drawn on the preview and into a picture differs only at its edges' shading: compared are
    // where anything is drawn, piece by piece.
    QImage expected(shot.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb background = shot.pixel(0, 0);
    expected.fill(background);
    QPainter painter(&expected);
    painter.drawPixmap(w->frontPos, *w->frontPixmap);
    painter.drawPixmap(w->valuePos, *w->valuePixmap);
    painter.drawPixmap(w->behindPos, *w->behindPixmap);
    painter.end();
    const QRect pieces[] = {QRect(w->frontPos, w->frontPixmap->size()), QRect(w->valuePos, w->valuePixmap->size()),
                            QRect(w->behindPos, w->behindPixmap->size())};
    // Gives the smallest rectangle around the pixels within a piece that differ from the
    // background. It starts as a null rectangle, which stays empty when nothing is drawn, and
    // uniting it with the first pixel gives that pixel.
    const auto drawnIn = [&](const QImage &image, const QRect &within) {
        QRect drawn;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (within.contains(x, y) && image.pixel(x, y) != background)
                    drawn |= QRect(x, y, 1, 1);
            }
        }
        return drawn;
    };
    QRect everywhere;
    for (const QRect &piece : pieces) {
        const QRect shown = drawnIn(shot, piece);
        const QRect pictured = drawnIn(expected, piece);
        QVERIFY2(!shown.isEmpty(), "a piece not drawn");
        // Each of the four edges may be one pixel off, which leaves room for different shading at
        // the edges of the letters.
        for (const int d : {shown.left() - pictured.left(), shown.top() - pictured.top(),
                            shown.right() - pictured.right(), shown.bottom() - pictured.bottom()})
            QVERIFY2(qAbs(d) <= 1, qPrintable(QStringLiteral("drawn at %1,%2 %3x%4, pictured at %5,%6 %7x%8")
                                                  .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                                                  .arg(pictured.x()).arg(pictured.y()).arg(pictured.width())
                                                  .arg(pictured.height())));
        // Unites what was found in each piece, to be compared below with what is drawn in the
        // whole picture.
        everywhere |= shown;
    }
    // Nothing beyond the pieces, and the value's digits in the numbers' colour (green, the units red).
    QCOMPARE(drawnIn(shot, shot.rect()), everywhere);
    bool numbers = false;
    for (int y = pieces[1].top(); y <= pieces[1].bottom() && !numbers; ++y) {
        // A piece may reach beyond the widget, so valid() is asked before a pixel is read. The
        // full number colour has green 200 and red 0 and passes; the unit colour has green 40 and
        // red 250 and doesn't.
        for (int x = pieces[1].left(); x <= pieces[1].right() && !numbers; ++x)
            numbers = shot.valid(x, y) && qGreen(shot.pixel(x, y)) > 120 && qRed(shot.pixel(x, y)) < 60;
    }
    QVERIFY(numbers);
}

// The column own holds the keys a kind writes after the common ones, in the order of the file;
// humidity adds none.
void TestCLedCount::projectKeys_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("own");
    QTest::newRow("timing") << int(LED_Type_Timing)
                            << QStringList{"IsReverse", "Target", "ShowDay", "ShowHour", "ShowMinute", "ShowSecond"};
    QTest::newRow("temperature") << int(LED_Type_Temp) << QStringList{"IsCelsius"};
    QTest::newRow("humidity") << int(LED_Type_Humid) << QStringList{};
}

// Changes fields from their defaults, saves the region, checks the keys and some of their values,
// then loads the node into a second region and compares the fields.
void TestCLedCount::projectKeys()
{
    QFETCH(int, kind);
    QFETCH(QStringList, own);
    std::unique_ptr<CLedCountRegion> region(make(kind));
    CLedCountWidget *w = region->countWidget();
    w->AppendBehind = QStringLiteral("after");
    w->behindFont.setPointSize(14);
    w->unitColor = QColor(1, 2, 3, 4);
    w->IsLine = true;
    w->Insert = 7;
    // The casts give null for the other kinds, so each block runs only for the widget it concerns.
    if (auto *t = qobject_cast<CLedTimingWidget *>(w)) {
        t->Target = QDateTime(QDate(2027, 5, 6), QTime(7, 8, 9));
        t->ShowHour = false;
        t->IsReverse = false;
        t->Format = QStringLiteral("0:00:00:00");
    }
    if (auto *t = qobject_cast<CLedTempWidget *>(w))
        t->IsCelsius = false;

    CFreeNode program(QStringLiteral("Node"));
    // The region adds its own node below the one passed in, and findPath returns that child as an
    // object for the caller to delete.
    region->saveToXml(&program);
    std::unique_ptr<CFreeNode> node(program.findPath(QStringLiteral("Node")));
    QVERIFY(node);
    QCOMPARE(node->attribute("Type"), QString::number(kind));
    const QStringList common = {"Format", "IsLine", "Insert", "AppendFront", "FontAppendFront", "SizeAppendFront",
                                "ColorAppendFront", "AppendBehind", "FontAppendBehind", "SizeAppendBehind",
                                "ColorAppendBehind", "FontNumber", "SizeNumber", "ColorNumber", "FontUnit",
                                "SizeUnit", "ColorUnit"};
    const QStringList keys = keyNames(node.get());
    const int first = keys.indexOf("Format");
    // Above 0 means that Format is there and that other keys of the region come before it. From
    // Format on, the list has to match exactly, order included.
    QVERIFY(first > 0);
    QCOMPARE(keys.mid(first), common + own);
    QCOMPARE(keyValue(node.get(), "SizeAppendBehind"), QStringLiteral("14"));
    // A colour is stored as red, green, blue and alpha joined by hyphens.
    QCOMPARE(keyValue(node.get(), "ColorUnit"), QStringLiteral("1-2-3-4"));
    QCOMPARE(keyValue(node.get(), "FontNumber"), QStringLiteral("Tahoma"));
    if (kind == LED_Type_Timing) {
        QCOMPARE(keyValue(node.get(), "Target"), QStringLiteral("2027-05-06 07:08:09"));
        QCOMPARE(keyValue(node.get(), "ShowHour"), QStringLiteral("0"));
    }

    // Made at another size on purpose, so the rectangle can only match if it was read from the
    // node.
    std::unique_ptr<CLedCountRegion> back(make(kind, 20, 20));
    back->loadFromXml(node.get());
    CLedCountWidget *b = back->countWidget();
    QCOMPARE(back->rect, region->rect);
    QCOMPARE(b->AppendBehind, QStringLiteral("after"));
    // Loading also has to draw the picture of the text, not just store the text.
    QVERIFY(b->behindPixmap);
    QCOMPARE(b->behindFont.pointSize(), 14);
    QCOMPARE(b->unitColor, QColor(1, 2, 3, 4));
    QVERIFY(b->IsLine);
    QCOMPARE(b->Insert, 7);
    // A temperature's unit follows its scale.
    QCOMPARE(b->Format, kind == LED_Type_Temp ? QStringLiteral("℉") : w->Format);
    if (auto *t = qobject_cast<CLedTimingWidget *>(b)) {
        QCOMPARE(t->Target, QDateTime(QDate(2027, 5, 6), QTime(7, 8, 9)));
        QVERIFY(!t->ShowHour && t->ShowDay && !t->IsReverse);
        // Loading also splits the format into its units. This one has separators after days, hours
        // and minutes and nothing after the seconds, so there are three.
        QCOMPARE(t->units, QStringList({":", ":", ":"}));
    }
    if (auto *t = qobject_cast<CLedTempWidget *>(b))
        QVERIFY(!t->IsCelsius);
}

// Shows how repeated, faulty, empty and absent keys are read: some keep the value the widget had,
// others replace it.
void TestCLedCount::loadingRules()
{
    CFreeNode node(QStringLiteral("Node"));
    QVERIFY(node.setContent(QStringLiteral(
        "<Node Level=\"2\" Type=\"5\">"
        "<Attribute Name=\"Width\">100</Attribute>"
        "<Attribute Name=\"Height\">40</Attribute>"
        "<Attribute Name=\"Format\">%</Attribute>"
        "<Attribute Name=\"IsCelsius\">0</Attribute>"
        "<Attribute Name=\"IsCelsius\">1</Attribute>"
        "<Attribute Name=\"insert\">40</Attribute>"
        "<Attribute Name=\"Insert\">3</Attribute>"
        "<Attribute Name=\"Insert\">5</Attribute>"
        "<Attribute Name=\"SizeNumber\">0</Attribute>"
        "<Attribute Name=\"SizeUnit\">abc</Attribute>"
        "<Attribute Name=\"SizeAppendFront\">20</Attribute>"
        "<Attribute Name=\"ColorNumber\">1-2-3</Attribute>"
        "<Attribute Name=\"AppendFront\"></Attribute>"
        "</Node>")));
    std::unique_ptr<CLedCountRegion> region(make(LED_Type_Temp, 100, 40));
    auto *t = qobject_cast<CLedTempWidget *>(region->countWidget());
    // Differs from the default of 9, so the check below tells a size that was kept from one that
    // was reset.
    t->numberFont.setPointSize(11);
    region->loadFromXml(&node);
    // The first IsCelsius counts; the format follows it whatever the file says.
    QVERIFY(!t->IsCelsius);
    QCOMPARE(t->Format, QStringLiteral("℉"));
    // Of the repeated Insert the last counts, 5 after 3, while of the repeated IsCelsius the first
    // does.
    QCOMPARE(t->Insert, 5);
    // A size of 0 and one that is no number both leave the font as it was: 11 as set above, and
    // the default 9 for the unit.
    QCOMPARE(t->numberFont.pointSize(), 11);
    QCOMPARE(t->unitFont.pointSize(), 9);
    QCOMPARE(t->frontFont.pointSize(), 20);
    // A colour with three parts instead of four is read as black, whereas the unit colour, which
    // has no key here, keeps its default red.
    QCOMPARE(t->numberColor, QColor(Qt::black));
    QCOMPARE(t->unitColor, QColor(255, 0, 0));
    // No front text: no picture, and the value alone is centred.
    QVERIFY(!t->frontPixmap);
    QVERIFY(t->valuePixmap);
    // With no texts on either side, only the value is laid out, in the middle of the 100 x 40
    // region.
    QCOMPARE(t->valuePos, QPoint((100 - t->valuePixmap->width()) / 2, (40 - t->valuePixmap->height()) / 2));

    // A humidity region keeps its stored format.
    std::unique_ptr<CLedCountRegion> humid(make(LED_Type_Humid));
    CFreeNode h(QStringLiteral("Node"));
    QVERIFY(h.setContent(QStringLiteral("<Node><Attribute Name=\"Format\">RH</Attribute></Node>")));
    humid->loadFromXml(&h);
    QCOMPARE(humid->countWidget()->Format, QStringLiteral("RH"));
}

// A font size of the file is taken up to the largest the editor's lists offer: a count drawn at
// 2000 points made gigabytes of pictures for a minute; none above 0 leaves the size as it was.
void TestCLedCount::fontSizesOfTheFile_data()
{
    // The size is kept as text, since it goes into the XML as it stands; 72 is the upper bound,
    // and 11 is the size the test sets before loading.
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("expected");

    QTest::newRow("offered") << "20" << 20;
    QTest::newRow("the largest offered") << "72" << 72;
    QTest::newRow("one more") << "73" << 72;
    QTest::newRow("thousands of points") << "2000" << 72;
    QTest::newRow("largest number") << "2147483647" << 72;
    QTest::newRow("zero") << "0" << 11;
    QTest::newRow("negative") << "-8" << 11;
}

void TestCLedCount::fontSizesOfTheFile()
{
    QFETCH(QString, size);
    QFETCH(int, expected);

    CFreeNode node(QStringLiteral("Node"));
    QString keys;
    // The same size goes to all four fonts, so the bound is checked for each key. Both values are
    // passed in one arg call, which fills the two places in one pass.
    for (const char *key : {"SizeNumber", "SizeUnit", "SizeAppendFront", "SizeAppendBehind"})
        keys += QStringLiteral("<Attribute Name=\"%1\">%2</Attribute>").arg(QLatin1String(key), size);
    QVERIFY(node.setContent(QStringLiteral("<Node Level=\"2\" Type=\"4\">") + keys + QStringLiteral("</Node>")));
    std::unique_ptr<CLedCountRegion> region(make(LED_Type_Timing, 100, 40));
    CLedCountWidget *w = region->countWidget();
    // 11 is neither the default nor the bound, so an ignored size can be told from a reset or a
    // limited one.
    for (QFont *font : {&w->numberFont, &w->unitFont, &w->frontFont, &w->behindFont})
        font->setPointSize(11);
    region->loadFromXml(&node);
    for (const QFont *font : {&w->numberFont, &w->unitFont, &w->frontFont, &w->behindFont})
        QCOMPARE(font->pointSize(), expected);
}

// The gap between the pieces is read within what the count page offers: a gap of 2^31 overflowed
// the sums that lay the pieces out.
void TestCLedCount::gapOfTheFile_data()
{
    // Gaps are limited to 0 to 99: 100 becomes 99 and -3 becomes 0. The last row is the smallest
    // 32-bit number.
    QTest::addColumn<QString>("gap");
    QTest::addColumn<int>("expected");

    QTest::newRow("offered") << "7" << 7;
    QTest::newRow("the largest offered") << "99" << 99;
    QTest::newRow("larger") << "100" << 99;
    QTest::newRow("largest number") << "2147483647" << 99;
    QTest::newRow("negative") << "-3" << 0;
    QTest::newRow("smallest number") << "-2147483648" << 0;
}

void TestCLedCount::gapOfTheFile()
{
    QFETCH(QString, gap);
    QFETCH(int, expected);

    // Runs through both directions, since the stack adds the gap to the heights and the row adds
    // it to the widths.
    for (const char *line : {"0", "1"}) {
        CFreeNode node(QStringLiteral("Node"));
        QVERIFY(node.setContent(QStringLiteral("<Node Level=\"2\" Type=\"4\">"
                                               "<Attribute Name=\"IsLine\">%1</Attribute>"
                                               "<Attribute Name=\"AppendFront\">front</Attribute>"
                                               "<Attribute Name=\"AppendBehind\">behind</Attribute>"
                                               "<Attribute Name=\"Insert\">%2</Attribute></Node>")
                                    .arg(QLatin1String(line), gap)));
        std::unique_ptr<CLedCountRegion> region(make(LED_Type_Timing, 100, 40));
        region->loadFromXml(&node);
        CLedCountWidget *w = region->countWidget();
        QCOMPARE(w->Insert, expected);
        // The pieces lie apart by the gap, in the row or in the stack.
        const int between = w->IsLine ? w->valuePos.x() - (w->frontPos.x() + w->frontPixmap->width())
                                      : w->valuePos.y() - (w->frontPos.y() + w->frontPixmap->height());
        QCOMPARE(between, expected);
    }
}

// A unit text of the file is taken up to a length well past the lists' patterns: each of its
// characters is drawn into the unit strip at the unit's size, and thousands took seconds and
// hundreds of megabytes.
void TestCLedCount::unitTextOfTheFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // The longest pattern has 25 characters, well below the limit of 64.
    const QString longest = QStringLiteral("0days0hours0minute0second");
    const QString limit(64, QLatin1Char('d'));
    const QString past(65, QLatin1Char('d'));
    QTest::newRow("timing, the longest list pattern") << int(LED_Type_Timing) << longest << longest;
    QTest::newRow("timing, 64 characters") << int(LED_Type_Timing) << limit << limit;
    // A text that is too long isn't cut: the region keeps the whole default format of its kind,
    // which for timing has all four units.
    QTest::newRow("timing, 65 characters") << int(LED_Type_Timing) << past << QStringLiteral("0天00时00分00秒");
    QTest::newRow("timing, thousands") << int(LED_Type_Timing) << QString(5000, QLatin1Char('d'))
                                       << QStringLiteral("0天00时00分00秒");
    QTest::newRow("humidity, its own") << int(LED_Type_Humid) << QStringLiteral("%") << QStringLiteral("%");
    QTest::newRow("humidity, 65 characters") << int(LED_Type_Humid) << past << QStringLiteral("%");
}

void TestCLedCount::unitTextOfTheFile()
{
    QFETCH(int, kind);
    QFETCH(QString, format);
    QFETCH(QString, expected);

    CFreeNode node(QStringLiteral("Node"));
    // The format is filled in last, so a percent sign in it isn't looked at again as a place to
    // fill.
    QVERIFY(node.setContent(QStringLiteral("<Node Level=\"2\" Type=\"%1\"><Attribute Name=\"Format\">%2</Attribute></Node>")
                                .arg(kind)
                                .arg(format)));
    std::unique_ptr<CLedCountRegion> region(make(kind, 100, 40));
    region->loadFromXml(&node);
    QCOMPARE(region->countWidget()->Format, expected);
}

// The texts before and after the value are taken from a file up to the length the page takes:
// each character is drawn at its size, and a few thousand took seconds and a gigabyte of pictures.
void TestCLedCount::appendTextsOfTheFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Built from the widget's own constant, so the rows follow the bound when it is changed.
    const QString limit(CLedCountWidget::MaxAppendChars, QLatin1Char('a'));
    // A character of two halves across the bound is left out whole, never cut in two.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    // One character short of the bound, so that the first half of the pair falls on the last place
    // allowed and the second half just past it. The expected text is then one character shorter
    // than the bound.
    const QString before(CLedCountWidget::MaxAppendChars - 1, QLatin1Char('b'));
    QTest::newRow("short") << QStringLiteral("Opening in") << QStringLiteral("Opening in");
    QTest::newRow("at the bound") << limit << limit;
    QTest::newRow("one past") << limit + QLatin1Char('z') << limit;
    QTest::newRow("thousands") << QString(2660, QLatin1Char('c')) << QString(CLedCountWidget::MaxAppendChars, QLatin1Char('c'));
    QTest::newRow("a pair across the bound") << before + pair + QStringLiteral("tail") << before;
    // Two characters short of the bound plus the two halves fill it exactly, so the pair stays and
    // only the tail is dropped.
    QTest::newRow("a pair just inside") << before.left(CLedCountWidget::MaxAppendChars - 2) + pair + QStringLiteral("tail")
                                        << before.left(CLedCountWidget::MaxAppendChars - 2) + pair;
}

void TestCLedCount::appendTextsOfTheFile()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    CFreeNode node(QStringLiteral("Node"));
    // The place %2 occurs twice and one arg call fills both, so the two keys get the same text.
    QVERIFY(node.setContent(QStringLiteral("<Node Level=\"2\" Type=\"%1\"><Attribute Name=\"AppendFront\">%2</Attribute>"
                                           "<Attribute Name=\"AppendBehind\">%2</Attribute></Node>")
                                .arg(int(LED_Type_Timing))
                                .arg(text)));
    std::unique_ptr<CLedCountRegion> region(make(LED_Type_Timing, 100, 40));
    region->loadFromXml(&node);
    CLedCountWidget *w = region->countWidget();
    QCOMPARE(w->AppendFront, expected);
    QCOMPARE(w->AppendBehind, expected);
    // Both pictures are of the text as taken.
    QVERIFY(w->frontPixmap && w->behindPixmap);
    // Both texts are the same and so are their default fonts, so pictures of different widths
    // would mean that one was drawn from another text.
    QCOMPARE(w->frontPixmap->width(), w->behindPixmap->width());
}

// Checks that installPlainRegionKinds registers a maker for each of the three kinds, and that a
// region made that way has the right class, type and parent widget.
void TestCLedCount::madeByKind()
{
    // Makers are kept for the whole program and an earlier test may have installed them. Emptying
    // them first means that the regions below can only come from the call that follows.
    for (int kind : {int(LED_Type_Timing), int(LED_Type_Temp), int(LED_Type_Humid)})
        setRegionMaker(kind, CLedRegionMaker());
    installPlainRegionKinds();
    auto *screen = new CLedScreen(m_parent, 128, 64);
    auto *program = new CLedProgram(screen);
    for (int kind : {int(LED_Type_Timing), int(LED_Type_Temp), int(LED_Type_Humid)}) {
        // The region isn't added to the list of the program, so it belongs to the unique_ptr.
        std::unique_ptr<CLedRegion> region(createRegion(kind, program));
        auto *count = dynamic_cast<CLedCountRegion *>(region.get());
        QVERIFY(count);
        QCOMPARE(count->type, kind);
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(count->itemWidget->parentWidget(), static_cast<QWidget *>(program));
    }
}

// The column keys is the full list of keys in the device node, in order. Regions without texts
// lack the six keys for the texts and their places; the temperature has one key more, for the
// strip with its sign and point.
void TestCLedCount::exportNodes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("texts");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("keys");
    const QStringList texts = {"IsLine", "Insert", "AppendFormatFront", "InsertFrontX", "InsertFrontY",
                               "AppendFormatBehind", "InsertBehindX", "InsertBehindY", "NumberFormat"};
    const QStringList bare = {"IsLine", "Insert", "NumberFormat"};
    const QStringList tail = {"UnitFormat", "ValueX", "ValueY", "remainSec"};
    QTest::newRow("timing") << int(LED_Type_Timing) << true << "6"
                            << texts + tail + QStringList{"IsReverse", "Target", "ShowDay", "ShowHour", "ShowMinute", "ShowSecond"};
    QTest::newRow("temperature") << int(LED_Type_Temp) << true << "7"
                                 << texts + QStringList{"NumberAppendFormat"} + tail + QStringList{"IsCelsius"};
    QTest::newRow("humidity") << int(LED_Type_Humid) << true << "8" << texts + tail;
    QTest::newRow("humidity without texts") << int(LED_Type_Humid) << false << "8" << bare + tail;
}

// Exports a region, then checks the node, the strips on disk and the list and size of the files
// against each other.
void TestCLedCount::exportNodes()
{
    QFETCH(int, kind);
    QFETCH(bool, texts);
    QFETCH(QString, type);
    QFETCH(QStringList, keys);
    std::unique_ptr<CLedCountRegion> region(make(kind));
    CLedCountWidget *w = region->countWidget();
    // An empty text makes the update call below leave that side without a picture, and the node
    // then has no keys for it.
    w->AppendFront = texts ? QStringLiteral("before") : QString();
    w->AppendBehind = texts ? QStringLiteral("after") : QString();
    w->updateAppendFront();
    w->updateAppendBehind();
    // The value picture has to exist before updateLayout, as its size decides where the pieces
    // are; the places are compared with the node below.
    w->previewText();
    w->updateLayout();

    CFreeNode program(QStringLiteral("Node"));
    QVERIFY(region->exportForDownLoad(&program));
    // The export nests its nodes: the one with the keys lies one level below the node that the
    // region adds.
    std::unique_ptr<CFreeNode> node(program.findPath(QStringLiteral("Node/Node")));
    QVERIFY(node);
    QCOMPARE(node->attribute("Level"), QStringLiteral("3"));
    QCOMPARE(node->attribute("Type"), type);
    QCOMPARE(keyNames(node.get()), keys);
    QCOMPARE(keyValue(node.get(), "remainSec"), QStringLiteral("5"));
    QCOMPARE(keyValue(node.get(), "ValueX"), QString::number(w->valuePos.x()));
    if (texts)
        QCOMPARE(keyValue(node.get(), "InsertBehindY"), QString::number(w->behindPos.y()));

    // The strips hold what the controller draws the value with.
    std::unique_ptr<QPixmap> digits(textToPixmap("0123456789", w->numberFont, w->numberColor));
    // The digits are drawn as one text. The file is read back and both sides are brought to the
    // same pixel format before they are compared.
    QCOMPARE(QImage("down/" + w->numberFile), digits->toImage().convertToFormat(QImage::Format_ARGB32));
    // The unit and extra strips are cut into cells as well.
    std::unique_ptr<QPixmap> unit(textToCellStrip(w->usedChars(), w->unitFont, w->unitColor));
    QCOMPARE(QImage("down/" + w->unitFile), unit->toImage().convertToFormat(QImage::Format_ARGB32));
    if (kind == LED_Type_Temp) {
        // The digit strip has no minus sign and no decimal point, so the temperature gets a second
        // strip with these two in the number font and colour.
        std::unique_ptr<QPixmap> extra(textToCellStrip("-.", w->numberFont, w->numberColor));
        QCOMPARE(QImage("down/" + w->numberAppendFile), extra->toImage().convertToFormat(QImage::Format_ARGB32));
    }

    QStringList files;
    region->appendDownFiles(files);
    QStringList expected;
    // Files are listed in this order, and a name that is empty, such as the extra strip of a
    // timing region, is left out.
    for (const QString &name : {w->frontFile, w->behindFile, w->numberFile, w->numberAppendFile, w->unitFile})
        if (!name.isEmpty())
            expected << name;
    QCOMPARE(files, expected);
    // Two text pictures, the digits and the units make 4, or 2 without texts; the temperature adds
    // its extra strip and so has 5 with texts.
    QCOMPARE(files.size(), (texts ? 4 : 2) + (kind == LED_Type_Temp ? 1 : 0));
    qint64 size = 0;
    for (const QString &name : files)
        size += QFileInfo("down/" + name).size();
    QCOMPARE(region->downFilesSize(true), size);
}

// Follows the three strip names through repeated exports. A strip is drawn when its name is empty
// or its file is missing, so code that changes a font, colour or unit has to empty the name.
void TestCLedCount::stripsDrawnOnlyWhenNeeded()
{
    std::unique_ptr<CLedCountRegion> region(make(LED_Type_Temp));
    CLedCountWidget *w = region->countWidget();
    CFreeNode one(QStringLiteral("Node"));
    QVERIFY(region->exportForDownLoad(&one));
    const QString digits = w->numberFile;
    const QString extra = w->numberAppendFile;
    const QString unit = w->unitFile;

    // While their names are set and their files are there, strips are not drawn again: a damaged
    // copy stays as it is (a new drawing would replace it).
    for (const QString &name : {digits, extra, unit}) {
        QFile f("down/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    CFreeNode two(QStringLiteral("Node"));
    QVERIFY(region->exportForDownLoad(&two));
    for (const QString &name : {digits, extra, unit})
        QCOMPARE(readFile("down/" + name), QByteArray("kept"));
    // The node names the strips, so unchanged names give the same text.
    QCOMPARE(two.toString(), one.toString());

    // Deleted files are drawn again under the same names.
    for (const QString &name : {digits, extra, unit})
        QVERIFY(QFile::remove("down/" + name));
    CFreeNode three(QStringLiteral("Node"));
    QVERIFY(region->exportForDownLoad(&three));
    QCOMPARE(w->numberFile, digits);
    // A file name is the MD5 of the content plus .png. The match shows that the file was really
    // drawn again, as the bytes written above would give another sum.
    for (const QString &name : {digits, extra, unit})
        QCOMPARE(fileMd5Hex("down/" + name) + ".png", name);

    // A new number colour: the page empties both number strips, the next export draws them anew.
    w->numberColor = Qt::green;
    w->numberFile.clear();
    w->numberAppendFile.clear();
    // Asking for the size also draws what is missing, so the emptied names are filled again
    // without an export.
    QVERIFY(region->downFilesSize(false) > 0);
    QVERIFY(w->numberFile != digits);
    QVERIFY(w->numberAppendFile != extra);
    // The unit strip doesn't depend on the number colour and keeps its name.
    QCOMPARE(w->unitFile, unit);
    // A new unit: updateFormat empties the unit strip's name.
    auto *t = qobject_cast<CLedTempWidget *>(w);
    t->IsCelsius = false;
    t->updateFormat();
    QVERIFY(w->unitFile.isEmpty());
    CFreeNode four(QStringLiteral("Node"));
    QVERIFY(region->exportForDownLoad(&four));
    QVERIFY(!w->unitFile.isEmpty() && w->unitFile != unit);
}

void TestCLedCount::projectFileRoundTrip()
{
    // A project with a clock and the three count kinds reads back as it was written, and is
    // written again to the same bytes.
    installPlainRegionKinds();
    QDir().mkpath(QStringLiteral("work"));
    auto *screen = new CLedScreen(m_parent, 256, 128);
    auto *program = new CLedProgram(screen);
    program->No = 1;
    screen->programs->append(program);
    auto *clock = new CLedClock(program, 0, 0, 99, 49);
    // The clock gets settings other than those of a new one, so their return shows that they were
    // read from the file.
    clock->clockWidget()->setAnalog(false);
    clock->clockWidget()->textItems[0]->Show = true;
    clock->clockWidget()->itemOrder = {3, 0, 1, 2};
    program->regions->append(clock);
    auto *timing = new CLedTiming(program, 100, 0, 199, 49);
    qobject_cast<CLedTimingWidget *>(timing->countWidget())->Target = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
    program->regions->append(timing);
    program->regions->append(new CLedTemp(program, 0, 50, 99, 99));
    program->regions->append(new CLedHumid(program, 100, 50, 199, 99));
    QString path = QStringLiteral("work/first.led");
    QVERIFY(screen->saveProject(path));

    CFreeNode root(QStringLiteral("Node"));
    QVERIFY(root.loadFile(path));
    // Another size than the one saved, so nothing about the first screen is carried over by the
    // constructor.
    auto *back = new CLedScreen(m_parent, 16, 16);
    QVERIFY(back->loadFromXml(&root));
    QCOMPARE(back->programs->size(), 1);
    QList<CLedRegion *> *regions = back->programs->at(0)->regions;
    QCOMPARE(regions->size(), 4);
    auto *c = dynamic_cast<CLedClock *>(regions->at(0));
    QVERIFY(c);
    QVERIFY(!c->clockWidget()->IsAnalog);
    QVERIFY(c->clockWidget()->textItems[0]->Show);
    QCOMPARE(c->clockWidget()->itemOrder, QList<int>({0, 1, 2, 3})); // the order is not stored
    // The corners 0 to 99 and 0 to 49 include their last pixels, so the rectangle is 100 x 50.
    QCOMPARE(c->rectFromWidget(), QRect(0, 0, 100, 50));
    auto *t = dynamic_cast<CLedTiming *>(regions->at(1));
    QVERIFY(t);
    QCOMPARE(qobject_cast<CLedTimingWidget *>(t->countWidget())->Target, QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    QVERIFY(dynamic_cast<CLedTemp *>(regions->at(2)));
    QVERIFY(dynamic_cast<CLedHumid *>(regions->at(3)));
    QString again = QStringLiteral("work/again.led");
    QVERIFY(back->saveProject(again));
    // Equal bytes cover every key written, including those not compared one by one above.
    QCOMPARE(readFile(again), readFile(path));
}

// The times are chosen around clock changes: on 28 March 2027 Berlin goes from 02:00 straight to
// 03:00, so 02:30 doesn't exist there, while on 25 October 2026 it comes twice. Istanbul and UTC
// have the same spring time as an ordinary one.
void TestCLedCount::targetKeptInEveryZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("target");
    QTest::newRow("Berlin, the hour skipped in spring") << QByteArray("Europe/Berlin") << "2027-03-28 02:30:00";
    QTest::newRow("Berlin, the hour twice in autumn") << QByteArray("Europe/Berlin") << "2026-10-25 02:30:00";
    QTest::newRow("New York, the hour skipped") << QByteArray("America/New_York") << "2027-03-14 02:30:00";
    QTest::newRow("Lord Howe, half an hour skipped") << QByteArray("Australia/Lord_Howe") << "2026-10-04 02:10:00";
    QTest::newRow("Santiago, midnight skipped") << QByteArray("America/Santiago") << "2026-09-06 00:30:00";
    QTest::newRow("Istanbul, no summer time") << QByteArray("Europe/Istanbul") << "2027-03-28 02:30:00";
    QTest::newRow("UTC") << QByteArray("UTC") << "2027-03-28 02:30:00";
}

// A target is the operator's wall-clock time: whatever the zone of the machine that opens, saves
// or exports the project, the same text comes back out, and the count still runs towards it; a
// new region made a year before such a time gets it as its target too.
void TestCLedCount::targetKeptInEveryZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, target);
    const QDate day = QDate::fromString(target.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(target.mid(11), QStringLiteral("hh:mm:ss"));
    QVERIFY(day.isValid() && time.isValid());
    // Set before any region or time is made here, because a local QDateTime is worked out with the
    // zone in force.
    const ZoneScope scope(zone);
    installPlainRegionKinds();
    QDir().mkpath(QStringLiteral("work"));

    CLedScreen screen(m_parent, 128, 64);
    auto *program = new CLedProgram(&screen);
    program->No = 1;
    program->checked = true;
    screen.programs->append(program);
    auto *timing = new CLedTiming(program, 0, 0, 127, 31);
    program->regions->append(timing);
    QString path = QStringLiteral("work/zone.led");
    QVERIFY(screen.saveProject(path));
    // The project as another machine wrote it: the target in its own words.
    QByteArray bytes = readFile(path);
    // The default target of the new region in the form the file uses. It is only needed to find
    // the place in the bytes that is replaced below.
    const QByteArray written = qobject_cast<CLedTimingWidget *>(timing->countWidget())
                                   ->Target.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                   .toUtf8();
    // If the text weren't found, replace would change nothing and the test would go on with the
    // default target. The angle brackets make sure that a whole value is matched.
    QVERIFY(bytes.contains(">" + written + "<"));
    // The time is put in as text and not through the widget, so a time that is skipped in this
    // zone gets into the file unchanged.
    bytes.replace(">" + written + "<", ">" + target.toUtf8() + "<");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    f.close();

    CFreeNode root(QStringLiteral("Node"));
    QVERIFY(root.loadFile(path));
    CLedScreen back(m_parent, 16, 16);
    QVERIFY(back.loadFromXml(&root));
    auto *t = dynamic_cast<CLedTiming *>(back.programs->at(0)->regions->at(0));
    QVERIFY(t);
    auto *w = qobject_cast<CLedTimingWidget *>(t->countWidget());
    QVERIFY(w->Target.isValid());
    // The hard case is a skipped time: it has to be a valid target and still print the words of
    // the file, not the time an hour later.
    QCOMPARE(w->Target.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), target);
    // Saved again: the same file.
    QString again = QStringLiteral("work/again.led");
    QVERIFY(back.saveProject(again));
    QCOMPARE(readFile(again), bytes);
    // Exported: the controller is sent the same words.
    back.programs->at(0)->checked = true;
    CFreeNode exported(QStringLiteral("Node"));
    back.programs->at(0)->exportForDownLoad(&exported);
    // Exported from the program this time, so the region's device node lies one level deeper than
    // when a region is exported by itself.
    std::unique_ptr<CFreeNode> device(exported.findPath(QStringLiteral("Node/Node/Node")));
    QVERIFY(device);
    QCOMPARE(keyValue(device.get(), QStringLiteral("Target")), target);
    // A day before, at the same time of day, about a day is left.
    const QDateTime dayBefore(day.addDays(-1), time);
    // A day is 24 hours, but a clock change between the two moments can make it up to an hour
    // shorter or longer. The bounds are therefore 23 and 25 hours.
    const quint32 left = remainingSeconds(w->Target, dayBefore, true);
    QVERIFY2(left >= 23 * 3600 && left <= 25 * 3600, qPrintable(QString::number(left)));

    // A region made a year before that time counts a year ahead, even to a time that is skipped.
    const QDateTime yearBefore(day.addYears(-1), time);
    QVERIFY(yearBefore.isValid());
    // The constructor takes the current time from this source to set its default target, so the
    // source is changed just for making the region and put back right after. The moment is
    // captured by value, so the function holds its own copy.
    setClockNowSource([yearBefore] { return yearBefore; });
    CLedTiming made(m_parent, 0, 0, 63, 31);
    setClockNowSource([] { return Now; });
    const QDateTime madeTarget = qobject_cast<CLedTimingWidget *>(made.countWidget())->Target;
    QVERIFY(madeTarget.isValid());
    const qint64 ahead = yearBefore.secsTo(madeTarget);
    // A year is 365 or 366 days, and a clock change may move the target by an hour either way.
    QVERIFY2(ahead >= 365 * 86400 - 3600 && ahead <= 366 * 86400 + 3600, qPrintable(QString::number(ahead)));
}

// Provides main with the application object that widgets and pixmaps need. The moc file is
// included below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestCLedCount)
#include "tst_cledcount.moc"
