/*
 * Runs the screen, program and region model against a recording player and checks what it shows,
 * selects and plays. Qt Test calls init and cleanup around each test function and each data row,
 * so every case starts with an empty global screen list, no current screen and a fresh window. The
 * helpers append screens and programs to the lists the model reads, and the tests then change the
 * selection by index. Fake media widgets write into the player's own log, so a comparison checks
 * the order of calls across both objects as well as their content.
 */
#include <QtTest>

#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include "cledbaseitem.h"
#include "cledlinkdevice.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "recordingplayback.h"
#include "timeperiod.h"

namespace {

// A media widget's play list as the program sees it.
class FakeMediaWidget : public QWidget, public CLedMediaPlaylist
{
public:
    // The log belongs to the caller and is written without a null check, so it must be given and
    // must outlive the widget. Handing over the player's log puts both objects' calls in one
    // sequence, such as "stop" followed by "setCurMedia 0".
    FakeMediaWidget(QWidget *parent, QStringList *log) : QWidget(parent), m_log(log) {}
    int items = 1;
    // -1 means no item was chosen yet. The first selection of the program then logs "setCurMedia
    // 0", and because that call stores 0 here, a later selection logs "playCurMedia" instead.
    int cur = -1;
    int mediaCount() const override { return items; }
    int currentMedia() const override { return cur; }
    bool setCurMedia(int n) override { *m_log << QString("setCurMedia %1").arg(n); cur = n; return true; }
    void playCurMedia() override { *m_log << "playCurMedia"; }
    bool allFormatted() const override { return true; }
    QStringList failedMedia() const override { return {}; }
private:
    QStringList *m_log;
};

// Smallest concrete region: the XML and download overrides do nothing or return a fixed value,
// leaving the base class's geometry, opacity and selection behaviour to be tested.
class TestRegion : public CLedRegion
{
public:
    // The corners are inclusive, as in QRect, so 0 to 19 is 20 pixels wide. A second corner of -1,
    // -1 lets the base class choose the size, which is why the widget is placed from rect and not
    // from the arguments.
    TestRegion(QWidget *parent, int x1, int y1, int x2, int y2, int kind = LED_Type_Text,
               QStringList *log = nullptr)
        : CLedRegion(parent, x1, y1, x2, y2)
    {
        type = kind;
        name = kind == LED_Type_Media ? "Media" : "Text";
        // The kind decides the widget's class, and tests cast itemWidget back on the strength of
        // it. A media region needs a log, while a text region can leave it null.
        if (kind == LED_Type_Media)
            itemWidget = new FakeMediaWidget(parent, log);
        else
            itemWidget = new CLedBaseItem(parent, rect);
        itemWidget->setGeometry(rect);
    }
    void saveToXml(CFreeNode *) override {}
    void loadFromXml(CFreeNode *) override {}
    bool exportForDownLoad(CFreeNode *) override { return true; }
    void appendDownFiles(QStringList &) override {}
    bool isEmpty() override { return empty; }
    qint64 downFilesSize(bool) override { return 0; }
    // Written directly by a test to turn a region with content into an empty one.
    bool empty = false;
};

} // namespace

class tst_LedModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void curRegionSelectsFirstScreen();
    void setCurScreenRules();
    void switchingProgramsStartsAndStopsPlayback();
    void leavingScreens();
    void musicLoopsWhileCurrent();
    void nextProgramNo_data();
    void nextProgramNo();
    void thousandsOfProgramsNumbered();
    void sortPrograms_data();
    void sortPrograms();
    void periods_data();
    void periods();
    void regionGeometry();
    void setScreenSize();
    void sendingState();

private:
    CLedScreen *addScreen(int w, int h);
    CLedProgram *addProgram(CLedScreen *s, int no = -1);

    QTemporaryDir m_dir;
    // Parent of the screens made by addScreen. It is created anew in init and deleted in cleanup.
    QWidget *m_window = nullptr;
    RecordingPlayback m_player;
    // Screens passed to the link selection callback, in call order, so repeated notifications show
    // up as repeated entries.
    QList<CLedScreen *> m_linkSelections;
    QString m_music;
};

void tst_LedModel::init()
{
    QVERIFY(m_dir.isValid());
    // Relative paths now resolve inside the temporary directory and not in the directory the test
    // was started from.
    QDir::setCurrent(m_dir.path());
    m_music = m_dir.filePath("song.mp3");
    QFile f(m_music);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The content need not be audio, because the recording player only logs what it is asked to
    // play. The file does have to exist, since a missing one starts nothing.
    f.write("not really music");
    f.close();
    m_window = new QWidget;
    // The centring checks in setScreenSize calculate with exactly this 400 x 300.
    m_window->resize(400, 300);
    // A child widget reports isVisible() only while its ancestors are shown, so the visibility
    // checks depend on this call.
    m_window->show();
    m_player.log.clear();
    m_player.ended = false;
    CLedPlayback::setCurrent(&m_player);
    m_linkSelections.clear();
    // The callback captures this test object, so cleanup takes it out again.
    setLinkSelection([this](CLedScreen *s) { m_linkSelections << s; });
    gCurScreenIndex = -1;
}

void tst_LedModel::cleanup()
{
    // The screens go before the window. They are its children, so deleting the window first would
    // destroy them and leave dangling pointers in the list for qDeleteAll to delete again.
    qDeleteAll(*gScreenList);
    gScreenList->clear();
    gCurScreenIndex = -1;
    delete m_window;
    m_player.stopStatusTimer();
    // The player is detached after the screens are gone, so it is still in place while their
    // destructors run.
    CLedPlayback::setCurrent(nullptr);
    setLinkSelection(nullptr);
}

// Appends a screen without selecting it; its index is its position in gScreenList. Sizes are
// narrowed to 16 bits.
CLedScreen *tst_LedModel::addScreen(int w, int h)
{
    auto *s = new CLedScreen(m_window, quint16(w), quint16(h));
    // Hidden explicitly, so that a screen found visible later was shown by a selection.
    s->hide();
    gScreenList->append(s);
    return s;
}

// The constructor numbers the program from those already in the list, so it runs before the
// append. A negative no keeps that number, while zero or more replaces it.
CLedProgram *tst_LedModel::addProgram(CLedScreen *s, int no)
{
    auto *p = new CLedProgram(s);
    if (no >= 0)
        p->No = no;
    s->programs->append(p);
    return p;
}

void tst_LedModel::curRegionSelectsFirstScreen()
{
    QVERIFY(!curScreen());
    // With an empty list there is no first screen to fall back on, so the result is null.
    QVERIFY(!setCurScreen(0));
    QVERIFY(!curRegion());

    CLedScreen *a = addScreen(64, 32);
    CLedScreen *b = addScreen(64, 32);
    addProgram(a);
    QVERIFY(!curRegion()); // the first screen has no current program
    QCOMPARE(gCurScreenIndex, 0);
    QVERIFY(a->isVisible());
    QVERIFY(!b->isVisible());
    // One entry in total: the calls made on the empty list reported no selection, and selecting
    // the first screen through curRegion reported it once.
    QCOMPARE(m_linkSelections, QList<CLedScreen *>{a});
}

void tst_LedModel::setCurScreenRules()
{
    CLedScreen *a = addScreen(64, 32);
    CLedScreen *b = addScreen(32, 16);
    QCOMPARE(setCurScreen(5), a); // out of range selects the first
    QCOMPARE(setCurScreen(1), b);
    QVERIFY(!a->isVisible());
    CLedProgram *p = addProgram(b);
    // Gives b a current program, so the checks below can tell selecting the same screen again,
    // which keeps it, from leaving and returning, which drops it.
    QCOMPARE(b->setCurProgram(0), p);

    m_linkSelections.clear();
    QCOMPARE(setCurScreen(1), b); // the current index: shown again, link selection again
    QCOMPARE(m_linkSelections, QList<CLedScreen *>{b});
    QCOMPARE(b->curProgram(), p);
    QVERIFY(p->isVisible());

    // Coming back to a screen leaves it without a current program.
    setCurScreen(0);
    QCOMPARE(setCurScreen(1), b);
    QVERIFY(!b->curProgram());
    QVERIFY(!p->isVisible());
}

void tst_LedModel::switchingProgramsStartsAndStopsPlayback()
{
    CLedScreen *s = addScreen(64, 32);
    setCurScreen(0);
    CLedProgram *music = addProgram(s);
    music->bg_musicName = m_music;
    music->bg_musicPlay = true;
    music->bg_musicVolume = 40;
    CLedProgram *video = addProgram(s);
    video->bg_musicName = m_music;
    video->bg_musicPlay = true; // a program with a video never plays music
    // The media widget shares the player's log, which lets the expected lists below show that the
    // music stops before the video is set up.
    auto *media = new TestRegion(video, 0, 0, 31, 15, LED_Type_Media, &m_player.log);
    video->regions->append(media);
    CLedProgram *plain = addProgram(s);

    // Cleared before each step, so a comparison holds the calls of one switch only.
    m_player.log.clear();
    QCOMPARE(s->setCurProgram(0), music);
    QCOMPARE(m_player.log, QStringList({"music song.mp3", "volume 40"}));
    QVERIFY(music->isVisible());

    m_player.log.clear();
    QCOMPARE(s->setCurProgram(0), music); // same index: nothing, music keeps playing
    QVERIFY(m_player.log.isEmpty());

    QCOMPARE(s->setCurProgram(1), video);
    QCOMPARE(m_player.log, QStringList({"stop", "setCurMedia 0"}));
    // Selecting the program has changed the model itself: the flag set above is now off, not
    // merely ignored.
    QVERIFY(!video->bg_musicPlay);
    QVERIFY(!music->isVisible());
    QVERIFY(video->isVisible());

    m_player.log.clear();
    // Here the stop comes from leaving the video, and the music then starts from the beginning
    // with its volume sent after it.
    s->setCurProgram(0);
    QCOMPARE(m_player.log, QStringList({"stop", "music song.mp3", "volume 40"}));
    m_player.log.clear();
    s->setCurProgram(1); // the widget has a current item now: it plays it
    QCOMPARE(m_player.log, QStringList({"stop", "playCurMedia"}));

    // A program without music or video stops the video of the one it replaces, and starts nothing.
    m_player.log.clear();
    s->setCurProgram(2);
    QCOMPARE(m_player.log, QStringList({"stop"}));
    QVERIFY(plain->isVisible());

    // Leaving a silent program stops nothing; -1 only hides.
    m_player.log.clear();
    s->setCurProgram(0);
    QCOMPARE(m_player.log, QStringList({"music song.mp3", "volume 40"}));
    m_player.log.clear();
    // The music is still on at this point, yet the log stays empty: deselecting hides the program
    // and leaves the player running.
    QVERIFY(!s->setCurProgram(-1));
    QVERIFY(m_player.log.isEmpty());
    QVERIFY(!music->isVisible());
    QCOMPARE(s->curProgramIndex, -1);

    // Missing music file or an empty media list play nothing.
    music->bg_musicName = m_dir.filePath("gone.mp3");
    s->setCurProgram(0);
    // The widget's current item is still 0 from the earlier selection, so this also shows that a
    // current item does not start playback once the list is empty.
    static_cast<FakeMediaWidget *>(media->itemWidget)->items = 0;
    m_player.log.clear();
    s->setCurProgram(1); // the music is on, so leaving stops the player; the empty list starts nothing
    QCOMPARE(m_player.log, QStringList({"stop"}));
}

void tst_LedModel::leavingScreens()
{
    CLedScreen *a = addScreen(64, 32);
    CLedScreen *b = addScreen(64, 32);
    setCurScreen(0);
    CLedProgram *music = addProgram(a);
    music->bg_musicName = m_music;
    music->bg_musicPlay = true;
    a->setCurProgram(0);

    m_player.log.clear();
    setCurScreen(1); // no video on the screen left: its music goes on
    QVERIFY(m_player.log.isEmpty());
    QVERIFY(!a->isVisible());
    QVERIFY(b->isVisible());

    CLedProgram *video = addProgram(b);
    // The video is only added, not selected. The stop expected below therefore depends on the
    // screen holding a media region, not on its current program.
    video->regions->append(new TestRegion(video, 0, 0, -1, -1, LED_Type_Media, &m_player.log));
    m_player.log.clear();
    setCurScreen(0);
    // Nothing follows the stop, because returning to a screen leaves it without a current program
    // and so its music is not started again.
    QCOMPARE(m_player.log, QStringList({"stop"}));
}

void tst_LedModel::musicLoopsWhileCurrent()
{
    CLedScreen *s = addScreen(64, 32);
    setCurScreen(0);
    CLedProgram *p = addProgram(s);
    p->bg_musicName = m_music;
    p->bg_musicPlay = true;
    s->setCurProgram(0);
    QVERIFY(m_player.timer);

    m_player.log.clear();
    // The timer's signal is raised by name, which runs the status check at once without waiting
    // for the interval.
    QMetaObject::invokeMethod(m_player.timer, "timeout"); // still playing
    QVERIFY(m_player.log.isEmpty());
    // The timer is read from the player again for the next call, since a restart may replace it. A
    // check that finds the music ended starts the same file over and sends the volume again.
    m_player.ended = true;
    QMetaObject::invokeMethod(m_player.timer, "timeout");
    QCOMPARE(m_player.log, QStringList({"music song.mp3", "volume 100"}));

    m_player.log.clear();
    // 286 modulo 256 is 30, and the player receives the stored value, not the argument.
    p->setBgMusicVolume(256 + 30); // stored in 8 bits
    QCOMPARE(p->bg_musicVolume, quint8(30));
    QCOMPARE(m_player.log, QStringList({"volume 30"}));
    p->bg_musicPlay = false;
    p->setBgMusicVolume(50);
    // The log still has its single entry: with the music switched off, a volume change is not sent
    // to the player.
    QCOMPARE(m_player.log, QStringList({"volume 30"}));
}

void tst_LedModel::nextProgramNo_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<int>("next");
    QTest::newRow("gap in the middle") << QList<int>{1, 3} << 2;
    QTest::newRow("all used") << QList<int>{1, 2} << 3;
    QTest::newRow("high numbers only") << QList<int>{5, 6} << 1;
    QTest::newRow("no program") << QList<int>{} << 1;
    // Used numbers are 1 and 2, so 3 is free. Counting the programs and adding one would give 4.
    QTest::newRow("duplicates") << QList<int>{2, 2, 1} << 3;
    QTest::newRow("zero and negative numbers") << QList<int>{0, -3, 1} << 2;
    // The gap wins over the highest number: 3 is free although 7 is in use, where the maximum plus
    // one would give 8.
    QTest::newRow("a number past the count") << QList<int>{1, 2, 7} << 3;
}

void tst_LedModel::nextProgramNo()
{
    QFETCH(QList<int>, numbers);
    QFETCH(int, next);
    CLedScreen *s = addScreen(64, 32);
    for (int n : numbers)
        addProgram(s, n);
    QCOMPARE(s->nextProgramNo(), next);
    // A new program takes that number itself.
    QCOMPARE(CLedProgram(s).No, next);
}

// Opening a project makes its programs one after another, and each new program asks for the
// lowest free number: a search of every program for every candidate number made 4,000 programs
// take 8 s of the window's thread (cubic), where one pass over the numbers takes milliseconds.
void tst_LedModel::thousandsOfProgramsNumbered()
{
    const int count = 6000;
    CLedScreen *s = addScreen(64, 32);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i)
        s->programs->append(new CLedProgram(s));
    // Read before the comparisons below, so their cost is not part of the measured time.
    const qint64 ms = clock.elapsed();
    qInfo("%d programs made in %lld ms", count, ms);
    for (int i = 0; i < count; ++i)
        QCOMPARE(s->programs->at(i)->No, i + 1);
    QCOMPARE(s->nextProgramNo(), count + 1);
    // Index 3000 holds number 3001, so removing it opens one gap that must be found ahead of 6001.
    delete s->programs->takeAt(count / 2);
    QCOMPARE(s->nextProgramNo(), count / 2 + 1);
    // Far above the linear cost even on a loaded machine, far below the cubic one (about 27 s).
    QVERIFY2(ms < 5000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

void tst_LedModel::sortPrograms_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<int>("current");   // index before sorting
    QTest::addColumn<QList<int>>("order"); // original indexes after sorting
    QTest::addColumn<bool>("changed");
    // The current program has number 3 and moves from index 0 to index 2, so the current index has
    // to follow it.
    QTest::newRow("3 1 2") << QList<int>{3, 1, 2} << 0 << QList<int>{1, 2, 0} << true;
    QTest::newRow("already sorted") << QList<int>{1, 2, 3} << 1 << QList<int>{0, 1, 2} << false;
    // Both programs numbered 1 come first in their old order, indexes 1 and 3, then 0 and 2. The
    // current one moves from index 2 to 3.
    QTest::newRow("equal numbers keep their order") << QList<int>{2, 1, 2, 1} << 2
                                                    << QList<int>{1, 3, 0, 2} << true;
    QTest::newRow("no current program") << QList<int>{2, 1} << -1 << QList<int>{1, 0} << true;
}

void tst_LedModel::sortPrograms()
{
    QFETCH(QList<int>, numbers);
    QFETCH(int, current);
    QFETCH(QList<int>, order);
    QFETCH(bool, changed);
    CLedScreen *s = addScreen(64, 32);
    QList<CLedProgram *> made;
    for (int n : numbers)
        made << addProgram(s, n);
    // Set directly and not through setCurProgram, so nothing is shown or played and only the
    // sorting is tested.
    s->curProgramIndex = current;
    QCOMPARE(s->sortPrograms(), changed);
    QList<CLedProgram *> expected;
    for (int i : order)
        expected << made.at(i);
    QCOMPARE(*s->programs, expected);
    if (current < 0)
        QCOMPARE(s->curProgramIndex, -1);
    else
        QCOMPARE(s->curProgram(), made.at(current));
}

void tst_LedModel::periods_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("other");   // overlaps this one?
    QTest::addColumn<bool>("overlaps");
    QTest::addColumn<QString>("inside");  // times contained
    QTest::addColumn<QString>("outside"); // times not contained

    QTest::newRow("past midnight") << "22:00-02:00" << "01:00-03:00" << true << "23:30 01:00 22:00 02:00"
                                   << "12:00 02:01";
    // Both ends belong to a period, so 08:59 and 09:00 are separate minutes with no common time.
    QTest::newRow("one minute apart") << "08:00-08:59" << "09:00-10:00" << false << "08:30" << "09:00";
    QTest::newRow("touching ends") << "08:00-09:00" << "09:00-10:00" << true << "09:00" << "07:59";
    QTest::newRow("single instant") << "12:00-12:00" << "11:00-12:00" << true << "12:00" << "12:01";
    QTest::newRow("both wrap") << "23:00-01:00" << "22:00-00:30" << true << "00:00" << "01:01";
    QTest::newRow("wrap touches start") << "22:00-06:00" << "06:00-07:00" << true << "" << "06:01";
    // The two periods split the day between them without sharing a minute: 06:00 ends the first
    // and 06:01 starts the other.
    QTest::newRow("wrap misses the day") << "22:00-06:00" << "06:01-21:59" << false << "" << "";
    QTest::newRow("default is the whole day") << "" << "23:59-23:59" << true << "00:00 23:59" << "";
    // One unreadable time makes the whole period invalid. It then contains nothing and overlaps
    // nothing, not even the whole day.
    QTest::newRow("invalid half") << "25:00-08:00" << "00:00-23:59" << false << "" << "07:00";
}

void tst_LedModel::periods()
{
    QFETCH(QString, period);
    QFETCH(QString, other);
    QFETCH(bool, overlaps);
    QFETCH(QString, inside);
    QFETCH(QString, outside);
    // An empty string in the table stands for the default constructor and is not parsed as a
    // period.
    const TimePeriod p = period.isEmpty() ? TimePeriod() : TimePeriod(period);
    const TimePeriod o(other);
    QCOMPARE(p.overlaps(o), overlaps);
    // Overlap must not depend on which period is asked, so each row is checked both ways.
    QCOMPARE(o.overlaps(p), overlaps);
    // Skipping empty parts makes an empty column mean no times at all, where a plain split would
    // yield one invalid time.
    for (const QString &t : inside.split(' ', Qt::SkipEmptyParts))
        QVERIFY2(p.contains(QTime::fromString(t, "hh:mm")), qPrintable(t));
    for (const QString &t : outside.split(' ', Qt::SkipEmptyParts))
        QVERIFY2(!p.contains(QTime::fromString(t, "hh:mm")), qPrintable(t));
    if (p.isValid())
        QCOMPARE(TimePeriod(p.toString()).toString(), p.toString());

    CLedScreen *s = addScreen(64, 32);
    CLedProgram *prog = addProgram(s);
    prog->PeriodList->append(new TimePeriod(p));
    QCOMPARE(prog->hasOverlappingPeriod(o), overlaps);
}

void tst_LedModel::regionGeometry()
{
    CLedScreen *s = addScreen(64, 32);
    CLedProgram *p = addProgram(s);
    QCOMPARE(p->size(), QSize(64, 32));
    QVERIFY(!p->isVisible());

    // The second corner becomes half the program's size less one: 64 / 2 - 1 = 31 and 32 / 2 - 1 =
    // 15.
    TestRegion quarter(p, 0, 0, -1, -1);
    QCOMPARE(quarter.rect, QRect(QPoint(0, 0), QPoint(31, 15)));
    TestRegion thin(p, 5, 5, 5, 9); // one pixel wide is valid
    QCOMPARE(thin.rect, QRect(QPoint(5, 5), QPoint(5, 9)));

    TestRegion fixed(p, 0, 0, 19, 9);
    fixed.resizable = false;
    // A region that is not resizable takes the new top left corner but keeps 20 x 10, although the
    // arguments describe 31 x 27. The far corner stored in rect stays at 19, 9.
    fixed.setRect(10, 4, 40, 30);
    QCOMPARE(fixed.pos(), QPoint(10, 4));
    QCOMPARE(fixed.width(), 20);
    QCOMPARE(fixed.height(), 10);
    QCOMPARE(fixed.rect.right(), 19);
    QCOMPARE(fixed.rect.bottom(), 9);
    fixed.resizable = true;
    fixed.setRect(1, 2, 10, 12);
    QCOMPARE(fixed.rectFromWidget(), QRect(QPoint(1, 2), QPoint(10, 12)));
    // rectFromWidget reads the live widget: 10 x 11 moved to 3, 3 ends at 12, 13.
    fixed.itemWidget->move(3, 3);
    QCOMPARE(fixed.rectFromWidget(), QRect(QPoint(3, 3), QPoint(12, 13)));

    // Opacity lives in the preview widget; a media region is always opaque.
    QCOMPARE(fixed.opacity(), 1.0f);
    fixed.setOpacity(0.25f);
    QCOMPARE(fixed.opacity(), 0.25f);
    QCOMPARE(static_cast<CLedBaseItem *>(fixed.itemWidget)->m_Opacity, 0.25f);
    QStringList log;
    TestRegion media(p, 0, 0, 9, 9, LED_Type_Media, &log);
    media.setOpacity(0.5f);
    QCOMPARE(media.opacity(), 1.0f);
}

void tst_LedModel::setScreenSize()
{
    CLedScreen *s = addScreen(128, 32);
    setCurScreen(0);
    // The screen widget is 10 pixels larger than the display area in each direction, and it is
    // centred in the window with that outer size.
    QCOMPARE(s->size(), QSize(138, 42));
    QCOMPARE(s->pos(), QPoint((400 - 138) / 2, (300 - 42) / 2));
    auto *dev = new CLedLinkDevice;
    dev->ID = "dev-1";
    dev->Width = 64;
    dev->Height = 32;
    s->linkDevices->insert(dev->ID, dev);
    QCOMPARE(s->findLinkDevice("dev-1"), dev);
    QVERIFY(!s->findLinkDevice("dev-2"));

    CLedProgram *p = addProgram(s);
    // The region is 20 wide, so the last position that fits in 64 columns is x = 64 - 20 = 44.
    auto *far = new TestRegion(p, 100, 0, 119, 9);   // moved left to end at 63
    auto *wide = new TestRegion(p, 10, 0, 109, 9);   // wider than the screen: x 0, width 64
    auto *edge = new TestRegion(p, 44, 10, 63, 19);  // right edge on 63: untouched
    auto *over = new TestRegion(p, 45, 20, 64, 29);  // right edge on 64: moved by one
    p->regions->append({far, wide, edge, over});
    p->regions->append(new TestRegion(p, 0, 0, 9, 9, LED_Type_Media, &m_player.log));
    // This first selection gives the media widget a current item, which is why the resize below
    // logs "playCurMedia" and not "setCurMedia 0".
    s->setCurProgram(0);

    m_player.log.clear();
    s->setScreenSize(128, 32); // same size: nothing, the player keeps playing
    QVERIFY(m_player.log.isEmpty());

    s->setScreenSize(64, 32);
    QCOMPARE(m_player.log, QStringList({"stop", "playCurMedia"}));
    QCOMPARE(s->size(), QSize(74, 42));
    QCOMPARE(s->displayArea->size(), QSize(64, 32));
    QCOMPARE(s->pos(), QPoint((400 - 74) / 2, (300 - 42) / 2));
    QCOMPARE(p->size(), QSize(64, 32));
    QCOMPARE(far->rectFromWidget(), QRect(44, 0, 20, 10));
    QCOMPARE(wide->rectFromWidget(), QRect(0, 0, 64, 10));
    QCOMPARE(edge->rectFromWidget(), QRect(44, 10, 20, 10));
    QCOMPARE(over->rectFromWidget(), QRect(44, 20, 20, 10));
    // The device is 64 x 32, equal to the new screen size, and the resize has updated its flag.
    QVERIFY(dev->sizeMatches);
    QCOMPARE(s->displayArea->palette().color(QPalette::Inactive, s->displayArea->backgroundRole()),
             QColor(Qt::black));

    s->clearLinkDevices();
    QVERIFY(s->linkDevices->isEmpty());
}

void tst_LedModel::sendingState()
{
    CLedScreen *s = addScreen(64, 32);
    QVERIFY(s->isEmpty());
    QVERIFY(!s->hasCheckedProgram());
    QVERIFY(!s->hasMediaRegion());
    CLedProgram *a = addProgram(s);
    auto *r = new TestRegion(a, 0, 0, 9, 9);
    a->regions->append(r);
    QVERIFY(s->isEmpty()); // nothing checked
    // Reaches programs that already exist: a was unchecked and is now checked.
    s->setSendAll(true);
    QVERIFY(s->hasCheckedProgram());
    QVERIFY(!s->isEmpty());
    // The program is still checked, but its only region has no content, so the screen counts as
    // empty again.
    r->empty = true;
    QVERIFY(s->isEmpty());
    QVERIFY(addProgram(s)->checked); // new programs start with the screen's SendAll

    // Asking is enough to switch the music off in a program with a video.
    CLedProgram *v = addProgram(s);
    v->bg_musicPlay = true;
    v->regions->append(new TestRegion(v, 0, 0, 9, 9, LED_Type_Media, &m_player.log));
    QVERIFY(s->hasMediaRegion());
    QVERIFY(!v->bg_musicPlay);

    QVERIFY(!a->setCurRegion(1));
    QCOMPARE(a->setCurRegion(0), r);
    QCOMPARE(a->curRegion(), r);
    // Unlike setCurProgram(-1), this returns null without clearing the selection: the index stays
    // 0.
    QVERIFY(!a->setCurRegion(-1));
    QCOMPARE(a->curRegionIndex, 0);

    const QString id = newId();
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    QCOMPARE(id.size(), 38);
    QVERIFY(QRegularExpression("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$").match(id).hasMatch());
    QVERIFY(newId() != id);
}

QTEST_MAIN(tst_LedModel)
#include "tst_ledmodel.moc"
