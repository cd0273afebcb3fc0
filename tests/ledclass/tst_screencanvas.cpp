// The mouse goes through the window system layer, as a real pointer would: presses, moves with the
// button held (delivered to the pressed widget) and hovers without one.
#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "baseregion.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledscreencontrol.h"
#include "recordingplayback.h"

#include "../support/stallwatch.h"

#include <sys/stat.h>

namespace {

// QVERIFY returns only from this helper. A failed save is recorded as a failure, but the calling
// test carries on without the picture.
void writePicture(const QString &path, int w, int h, const QColor &c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QVERIFY(img.save(path, "PNG"));
}

} // namespace

// Each test works on a new window with one screen and one program of 128 x 64, while the recording
// player is a member that lives through the whole run. Tests act through mouse events or direct
// calls on the program, then read the region, the signals or the player's log.
class tst_ScreenCanvas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pressSelects();
    void currentRegionWinsUnderThePointer();
    void otherButtonsOnlySelect();
    void dragMovesWithinTheProgram();
    void pressOnEmptyCanvasDragsTheSelection();
    void resizeByHandle_data();
    void resizeByHandle();
    void rightHandleNearTheEdge();
    void fixedRegionNeitherResizesNorMoves();
    void selectionFrameAndBackgroundArePainted();
    void backgroundPixmap_data();
    void backgroundPixmap();
    void backgroundFromTheDownloadCopy();
    void backgroundMusic();
    void backgroundThatIsNoFile_data();
    void backgroundThatIsNoFile();

private:
    BaseRegion *addRegion(int x, int y, int w, int h);
    // Points are relative to the control, whose size equals the program's, so they can be read as
    // program pixels.
    void press(const QPoint &p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(m_control, b, {}, p); }
    void release(const QPoint &p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(m_control, b, {}, p); }
    void move(const QPoint &p) { QTest::mouseMove(m_control, p); }

    // Deleted by cleanup() together with m_window. The screen, program and control pointers are
    // not reset there, so they are valid only between init() and cleanup().
    QTemporaryDir *m_dir = nullptr;
    QWidget *m_window = nullptr;
    CLedScreen *m_screen = nullptr;
    CLedProgram *m_program = nullptr;
    CLedScreenControl *m_control = nullptr;
    RecordingPlayback m_player;
};

// QtTest runs this before every test and every data row, so no region, selection or file carries
// over from one row to the next.
void tst_ScreenCanvas::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // The tests name files relatively, such as pic.png, song.mp3 and down/..., so the working
    // directory has to be the temporary one before anything is written or looked up.
    QDir::setCurrent(m_dir->path());
    QDir().mkpath("down");
    // Installed before the screen and program are built, so that playback they ask for lands in
    // the log.
    CLedPlayback::setCurrent(&m_player);
    // The player outlives the single test, so entries from the test before must go.
    m_player.log.clear();
    m_window = new QWidget;
    m_window->resize(400, 300);
    m_screen = new CLedScreen(m_window, 128, 64);
    m_program = new CLedProgram(m_screen);
    // setCurProgram() takes an index into this list, so the program has to be appended first.
    m_screen->programs->append(m_program);
    m_screen->setCurProgram(0);
    m_control = m_screen->control;
    m_window->show();
    // Mouse events go through the window system layer, so the window must really be on screen
    // before the first press.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// The order matters: the window goes while the player is still registered, then the player is
// detached and its timer stopped. The working directory is moved away before the temporary
// directory is deleted, so the process is not left standing in a removed one.
void tst_ScreenCanvas::cleanup()
{
    delete m_window;
    m_window = nullptr;
    CLedPlayback::setCurrent(nullptr);
    m_player.stopStatusTimer();
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
}

// Takes a width and height and passes inclusive corners on: 10, 10, 40, 20 becomes the corners 10,
// 10 and 49, 29. The region is appended but not selected, so its index is the order of the calls,
// starting at 0.
BaseRegion *tst_ScreenCanvas::addRegion(int x, int y, int w, int h)
{
    auto *r = new BaseRegion(m_program, x, y, x + w - 1, y + h - 1);
    // The window is already visible by now, and Qt does not show widgets added later by itself.
    r->itemWidget->show();
    m_program->regions->append(r);
    return r;
}

void tst_ScreenCanvas::pressSelects()
{
    // The canvas starts 5 pixels inside the screen. The painting test adds this offset when it
    // reads pixels from a grab of the whole screen.
    QCOMPARE(m_control->geometry(), QRect(5, 5, 128, 64));
    press(QPoint(10, 10)); // no regions: nothing happens
    release(QPoint(10, 10));
    addRegion(10, 10, 40, 20);
    addRegion(60, 30, 40, 20);
    QSignalSpy changed(m_control, &CLedScreenControl::ControlChanged);

    press(QPoint(70, 40));
    release(QPoint(70, 40));
    QCOMPARE(m_program->curRegionIndex, 1);
    QCOMPARE(changed.count(), 1);
    // 60 + 40 - 1 = 99 and 30 + 20 - 1 = 49. The region is already current, so the press must not
    // report a change again.
    press(QPoint(99, 49)); // the last pixel of the region
    release(QPoint(99, 49));
    QCOMPARE(changed.count(), 1);
    press(QPoint(10, 10));
    release(QPoint(10, 10));
    QCOMPARE(m_program->curRegionIndex, 0);
    QCOMPARE(changed.count(), 2);
}

void tst_ScreenCanvas::currentRegionWinsUnderThePointer()
{
    addRegion(10, 10, 40, 20);
    addRegion(30, 20, 40, 20);
    // The regions cover x 10 to 49 and 30 to 69, y 10 to 29 and 20 to 39, so this point lies in
    // both, while 12, 12 below lies only in the first.
    const QPoint overlap(35, 25);
    // With none current the region listed last wins.
    press(overlap);
    release(overlap);
    QCOMPARE(m_program->curRegionIndex, 1);
    press(QPoint(12, 12));
    release(QPoint(12, 12));
    QCOMPARE(m_program->curRegionIndex, 0);
    // Created after the selection above, so it counts only what the second press on the overlap
    // reports.
    QSignalSpy changed(m_control, &CLedScreenControl::ControlChanged);
    press(overlap);
    release(overlap);
    QCOMPARE(m_program->curRegionIndex, 0);
    QCOMPARE(changed.count(), 0);
}

void tst_ScreenCanvas::otherButtonsOnlySelect()
{
    BaseRegion *r = addRegion(10, 10, 40, 20);
    press(QPoint(20, 20), Qt::RightButton);
    QCOMPARE(m_program->curRegionIndex, 0);
    QCOMPARE(int(r->dragging), 0);
    // The right button is still held here, so this is a drag attempt and not a hover.
    move(QPoint(60, 40));
    QCOMPARE(r->pos(), QPoint(10, 10));
    release(QPoint(60, 40), Qt::RightButton);
}

void tst_ScreenCanvas::dragMovesWithinTheProgram()
{
    BaseRegion *r = addRegion(10, 10, 40, 20);
    QSignalSpy rect(m_control, &CLedScreenControl::rectChanged);
    // The region is gripped 10 right and 5 below its corner, and that offset is kept: the pointer
    // at 25, 18 puts the corner at 15, 13.
    press(QPoint(20, 15));
    QCOMPARE(int(r->dragging), 1);
    move(QPoint(25, 18));
    QCOMPARE(r->pos(), QPoint(15, 13));
    move(QPoint(-40, -40)); // past the top-left corner
    QCOMPARE(r->pos(), QPoint(0, 0));
    move(QPoint(300, 300)); // past the bottom-right corner
    QCOMPARE(r->pos(), QPoint(128 - 40, 64 - 20));
    QCOMPARE(r->itemWidget->size(), QSize(40, 20));
    // One report for each of the three moves with the button held, including those stopped at an
    // edge.
    QCOMPARE(rect.count(), 3);
    release(QPoint(300, 300));
    QCOMPARE(int(r->dragging), 0);
    move(QPoint(50, 50)); // hovering moves nothing and reports nothing
    QCOMPARE(r->pos(), QPoint(88, 44));
    QCOMPARE(rect.count(), 3);
}

void tst_ScreenCanvas::pressOnEmptyCanvasDragsTheSelection()
{
    BaseRegion *r = addRegion(10, 10, 20, 10);
    // Makes the region current first, since the later press at 100, 50 hits no region and has to
    // act on the selection.
    press(QPoint(12, 12));
    release(QPoint(12, 12));
    QSignalSpy changed(m_control, &CLedScreenControl::ControlChanged);
    press(QPoint(100, 50));
    move(QPoint(105, 53));
    release(QPoint(105, 53));
    QCOMPARE(changed.count(), 0);
    // The pointer travelled 5 right and 3 down, and the region's corner goes from 10, 10 by the
    // same amount.
    QCOMPARE(r->pos(), QPoint(15, 13));
}

void tst_ScreenCanvas::resizeByHandle_data()
{
    // The region lies at 40, 20, 40 x 20 in a program of 128 x 64.
    QTest::addColumn<QPoint>("hover");
    // As the rows pair them: 1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom, 7
    // bottom-left, 8 bottom-right, and 18 for the body, which moves instead of resizing.
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QPoint>("to");
    // Built from two inclusive corners, so the untouched region would be 40, 20 to 79, 39.
    QTest::addColumn<QRect>("expected");

    QTest::newRow("top-left past the corner") << QPoint(41, 21) << 4 << int(Qt::SizeFDiagCursor) << QPoint(-10, -10) << QRect(QPoint(0, 0), QPoint(79, 39));
    QTest::newRow("bottom-right past the corner") << QPoint(76, 36) << 8 << int(Qt::SizeFDiagCursor) << QPoint(200, 200) << QRect(QPoint(40, 20), QPoint(127, 63));
    // The dragged edge goes to the pointer itself and keeps no grip offset: gripped at x 76, three
    // short of the edge at 79, it ends at 100 and not at 103.
    QTest::newRow("top-right") << QPoint(76, 21) << 5 << int(Qt::SizeBDiagCursor) << QPoint(100, 30) << QRect(QPoint(40, 30), QPoint(100, 39));
    // Both limits at once: the left edge stops at 77, which leaves columns 77 to 79, and the
    // bottom stops at the program's last row, 63.
    QTest::newRow("bottom-left past the right edge") << QPoint(41, 36) << 7 << int(Qt::SizeBDiagCursor) << QPoint(90, 100) << QRect(QPoint(77, 20), QPoint(79, 63));
    QTest::newRow("top past the bottom keeps 3") << QPoint(60, 21) << 3 << int(Qt::SizeVerCursor) << QPoint(60, 100) << QRect(QPoint(40, 37), QPoint(79, 39));
    QTest::newRow("bottom past the top keeps 3") << QPoint(60, 36) << 6 << int(Qt::SizeVerCursor) << QPoint(60, 0) << QRect(QPoint(40, 20), QPoint(79, 22));
    QTest::newRow("right past the left keeps 3") << QPoint(76, 30) << 2 << int(Qt::SizeHorCursor) << QPoint(10, 30) << QRect(QPoint(40, 20), QPoint(42, 39));
    QTest::newRow("left past the program's edge") << QPoint(41, 30) << 1 << int(Qt::SizeHorCursor) << QPoint(-50, 30) << QRect(QPoint(0, 20), QPoint(79, 39));
    // Moved by the pointer's 1, 1 with the size kept at 40 x 20.
    QTest::newRow("body") << QPoint(60, 30) << 18 << int(Qt::ArrowCursor) << QPoint(61, 31) << QRect(QPoint(41, 21), QPoint(80, 40));
}

void tst_ScreenCanvas::resizeByHandle()
{
    QFETCH(QPoint, hover);
    QFETCH(int, handle);
    QFETCH(int, cursor);
    QFETCH(QPoint, to);
    QFETCH(QRect, expected);

    BaseRegion *r = addRegion(40, 20, 40, 20);
    m_program->setCurRegion(0);
    move(hover);
    // Checked before the press: the hover alone has to set both the handle and the cursor.
    QCOMPARE(int(r->dragHandle), handle);
    QCOMPARE(int(m_control->cursor().shape()), cursor);
    press(hover);
    move(to);
    release(to);
    QCOMPARE(r->rectFromWidget(), expected);
    QCOMPARE(int(r->dragHandle), handle); // kept until the next hover
}

void tst_ScreenCanvas::rightHandleNearTheEdge()
{
    // Covers columns 126 and 127 only, narrower than the 3 pixels a resize otherwise keeps. Three
    // columns from 126 would end at 128, past the last column 127, so the width has to stay 2.
    BaseRegion *r = addRegion(126, 10, 2, 20);
    m_program->setCurRegion(0);
    move(QPoint(126, 20));
    QCOMPARE(int(r->dragHandle), 2);
    press(QPoint(126, 20));
    move(QPoint(200, 20));
    release(QPoint(200, 20));
    QCOMPARE(r->rectFromWidget(), QRect(126, 10, 2, 20));
}

void tst_ScreenCanvas::fixedRegionNeitherResizesNorMoves()
{
    BaseRegion *r = addRegion(0, 0, 128, 64);
    r->resizable = false;
    m_program->setCurRegion(0);
    move(QPoint(2, 2)); // over the top-left handle's area
    // A resizable region reports 4 near this corner; a fixed one reports the body everywhere it is
    // hovered here.
    QCOMPARE(int(r->dragHandle), 18);
    QCOMPARE(m_control->cursor().shape(), Qt::ArrowCursor);
    QSignalSpy rect(m_control, &CLedScreenControl::rectChanged);
    press(QPoint(2, 2));
    move(QPoint(20, 20));
    move(QPoint(30, 10));
    release(QPoint(30, 10));
    QCOMPARE(r->rectFromWidget(), QRect(0, 0, 128, 64));
    // Reported on every move of a drag, also when nothing changed.
    QCOMPARE(rect.count(), 2);

    // Larger than the program: cannot be moved at all.
    r->resizable = true;
    // Set on the widget directly to get 140 columns in a program of 128. The height of 20 would
    // leave room to move down, yet the drag below must not change y either.
    r->itemWidget->setGeometry(0, 0, 140, 20);
    press(QPoint(60, 10)); // on the body, away from the handles
    QCOMPARE(int(r->dragHandle), 18);
    move(QPoint(60, 30));
    release(QPoint(60, 30));
    QCOMPARE(r->pos(), QPoint(0, 0));
}

void tst_ScreenCanvas::selectionFrameAndBackgroundArePainted()
{
    m_program->bgColor = QColor(200, 0, 0);
    m_program->bgAlpha = 1.0f;
    // The colour and alpha were set as plain fields; this call rebuilds the background from them.
    m_program->refreshBackground(QString());
    addRegion(20, 10, 40, 20);
    m_program->setCurRegion(0);
    const QImage img = m_screen->grab().toImage();
    QDir().mkpath(KARVELLO_ARTIFACTS);
    // Saved ahead of the comparisons, so the picture is there to look at when one of them fails.
    img.save(QStringLiteral(KARVELLO_ARTIFACTS) + "/screencanvas.png");
    // The frame, the background, and the white handle at the region's top-left corner.
    QCOMPARE(img.pixelColor(1, 30), QColor(127, 127, 127));
    QCOMPARE(img.pixelColor(5 + 100, 5 + 50), QColor(200, 0, 0));
    QCOMPARE(img.pixelColor(5 + 20, 5 + 10), QColor(255, 255, 255));
    QCOMPARE(img.pixelColor(5 + 22, 5 + 11), QColor(255, 255, 255));
    // Columns 20 and 22 are white with 21 showing the background between them, so the handle is
    // drawn as a hollow square.
    QCOMPARE(img.pixelColor(5 + 21, 5 + 11), QColor(200, 0, 0)); // inside the handle's outline
}

void tst_ScreenCanvas::backgroundPixmap_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("colour") << 0 << QSize() << QSize(128, 64) << QColor(0, 0, 255);
    QTest::newRow("other mode is black") << 2 << QSize() << QSize(128, 64) << QColor(0, 0, 0);
    // Both sides are fitted without keeping the proportions: 300 shrinks to 128 while 50 grows to
    // 64.
    QTest::newRow("wider picture is squeezed") << 1 << QSize(300, 50) << QSize(128, 64) << QColor(0, 200, 0);
    QTest::newRow("smaller picture keeps its size") << 1 << QSize(100, 50) << QSize(100, 50) << QColor(0, 200, 0);
    // The empty size makes the test skip writing the file, and the invalid expected size stands
    // for no pixmap at all.
    QTest::newRow("missing picture gives none") << 1 << QSize(0, 0) << QSize() << QColor();
}

void tst_ScreenCanvas::backgroundPixmap()
{
    QFETCH(int, model);
    QFETCH(QSize, picture);
    QFETCH(QSize, expected);
    QFETCH(QColor, colour);
    m_program->bgModel = quint8(model);
    m_program->bgColor = QColor(0, 0, 255);
    if (model == 1) {
        if (!picture.isEmpty())
            writePicture("pic.png", picture.width(), picture.height(), QColor(0, 200, 0));
        m_program->setBackgroundPicture("pic.png");
        // Holds for the missing picture too: the chosen name is kept even when nothing can be
        // loaded.
        QCOMPARE(m_program->bg_graphicName, QString("pic.png"));
    } else {
        m_program->refreshBackground(QString());
    }
    if (!expected.isValid()) {
        QVERIFY(!m_program->bgPixmap);
        return;
    }
    QVERIFY(m_program->bgPixmap);
    QCOMPARE(m_program->bgPixmap->size(), expected);
    QCOMPARE(m_program->bgPixmap->toImage().pixelColor(1, 1), colour);
}

void tst_ScreenCanvas::backgroundFromTheDownloadCopy()
{
    writePicture("down/0123456789abcdef0123456789abcdef.png", 30, 20, QColor(9, 9, 9));
    m_program->bgModel = 1;
    m_program->bg_graphicName = "gone.png";
    m_program->bg_graphicMD5 = "0123456789abcdef0123456789abcdef.png";
    // The chosen file does not exist, so the stored copy is used. Once the copy's name is cleared
    // below, the chosen name comes back although its file is still missing.
    QCOMPARE(m_program->bgPicturePath(), QString("down/0123456789abcdef0123456789abcdef.png"));
    m_program->refreshBackground(QString());
    QVERIFY(m_program->bgPixmap);
    QCOMPARE(m_program->bgPixmap->size(), QSize(30, 20));
    m_program->bg_graphicMD5.clear();
    QCOMPARE(m_program->bgPicturePath(), QString("gone.png"));
    m_program->bg_graphicName.clear();
    QCOMPARE(m_program->bgPicturePath(), QString());
}

void tst_ScreenCanvas::backgroundMusic()
{
    QFile copy("down/aaaabbbbccccddddaaaabbbbccccdddd.mp3");
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write("copy");
    copy.close();
    // A music file that does not exist plays nothing; the page then shows the copy.
    m_program->bg_musicMD5 = "aaaabbbbccccddddaaaabbbbccccdddd.mp3";
    m_program->bg_musicName = "missing.mp3";
    m_program->setBgMusicPlay(true);
    QVERIFY(m_player.log.isEmpty());
    QCOMPARE(m_program->bgMusicPath(), QString("down/aaaabbbbccccddddaaaabbbbccccdddd.mp3"));

    QFile song("song.mp3");
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.write("tune");
    song.close();
    m_program->bg_musicVolume = 40;
    // Playing is already switched on, so choosing a file that exists starts it at once. The choice
    // also drops the name of the earlier copy, which belonged to other music.
    m_program->setBgMusic("song.mp3");
    QCOMPARE(m_program->bg_musicMD5, QString());
    QCOMPARE(m_program->bgMusicPath(), QString("song.mp3"));
    QCOMPARE(m_player.log, QStringList({"music song.mp3", "volume 40"}));

    // The status timer restarts the music once it has ended.
    m_player.log.clear();
    // The timer's signal is raised by hand, so the test need not wait. While the player has not
    // ended, a tick must leave it alone.
    QVERIFY(QMetaObject::invokeMethod(m_player.timer, "timeout"));
    QVERIFY(m_player.log.isEmpty());
    m_player.ended = true;
    QVERIFY(QMetaObject::invokeMethod(m_player.timer, "timeout"));
    QCOMPARE(m_player.log, QStringList({"music song.mp3", "volume 40"}));

    m_player.log.clear();
    m_program->setBgMusicPlay(false);
    QCOMPARE(m_player.log, QStringList({"stop"}));
    QVERIFY(!m_program->bg_musicPlay);
    m_program->setBgMusicPlay(false); // already off: the player is left alone
    QCOMPARE(m_player.log, QStringList({"stop"}));

    // A program that is not on show keeps its choice but does not take the player.
    auto *other = new CLedProgram(m_screen);
    m_screen->programs->append(other);
    m_player.log.clear();
    other->setBgMusic("song.mp3");
    other->setBgMusicPlay(true);
    QVERIFY(other->bg_musicPlay);
    QVERIFY(m_player.log.isEmpty());
    m_screen->setCurProgram(1);
    // Becoming current is what starts the music. The volume was never set on this program, so 100
    // is its default.
    QCOMPARE(m_player.log, QStringList({"music song.mp3", "volume 100"}));
}

void tst_ScreenCanvas::backgroundThatIsNoFile_data()
{
    QTest::addColumn<bool>("music");
    QTest::addColumn<bool>("pipe");
    QTest::newRow("picture, a pipe nobody writes") << false << true;
    QTest::newRow("picture, an endless device") << false << false;
    QTest::newRow("music, a pipe nobody writes") << true << true;
    QTest::newRow("music, an endless device") << true << false;
}

// A project may name a pipe or a device as its background picture or music. Either counts as gone:
// the picture an earlier export stored stands in, the music neither plays nor goes out with the
// export, and the operator is told it cannot be found, all at once.
void tst_ScreenCanvas::backgroundThatIsNoFile()
{
    QFETCH(bool, music);
    QFETCH(bool, pipe);
    const QString fifo = QDir::current().absoluteFilePath(music ? "stalled.mp3" : "stalled.png");
    // Made in every row, since the watch below is given this path in the device rows as well.
    // Opening a pipe for reading normally blocks until someone writes, and reading /dev/zero never
    // reaches an end.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString path = pipe ? fifo : QStringLiteral("/dev/zero");
    // A copy as an export stores it: named by the digest of its bytes.
    writePicture("down/copy.png", 30, 20, QColor(9, 9, 9));
    QFile made("down/copy.png");
    QVERIFY(made.open(QIODevice::ReadOnly));
    const QString copy = QString::fromLatin1(QCryptographicHash::hash(made.readAll(), QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
    made.close();
    QVERIFY(made.rename("down/" + copy));
    // Taken after the copy has its final name, so the comparison at the end shows whether a store
    // call added or removed anything.
    const QStringList downBefore = QDir("down").entryList(QDir::Files);
    if (music) {
        // Results are gathered in locals and compared only after the watch has been asked, so a
        // stall is reported as such before any wrong value.
        StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {fifo});
        m_program->setBgMusicPlay(true);
        m_program->setBgMusic(path);
        const QString shown = m_program->bgMusicPath();
        const auto leftOut = m_program->musicLeftOut();
        // Nothing is copied, and the export goes on without the music.
        const bool exportGoesOn = m_program->storeMusicInDown();
        QVERIFY2(watch.finished(), watch.verdict().constData());
        // Only entries that start music count; others, such as a stop, are allowed.
        QVERIFY(m_player.log.filter("music").isEmpty());
        QCOMPARE(shown, QString());
        QCOMPARE(int(leftOut), int(CLedProgram::MusicLeftOut::Missing));
        QVERIFY(exportGoesOn);
        QCOMPARE(m_program->bg_musicMD5, QString());
    } else {
        StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {fifo});
        m_program->bgModel = 1;
        m_program->setBackgroundPicture(path);
        // Lets posted events run before looking at whether the chosen path produced a pixmap.
        QCoreApplication::processEvents();
        const bool chosenShows = m_program->bgPixmap;
        // Set only now, so that the check before it saw the chosen path with no copy to fall back
        // on.
        m_program->bg_graphicMD5 = copy;
        m_program->refreshBackground(QString(), true);
        // Without a pixmap this gives an invalid size, which fails the comparison below instead of
        // dereferencing null.
        const QSize shown = m_program->bgPixmap ? m_program->bgPixmap->size() : QSize();
        // Nothing is stored, and the export goes on with the earlier copy.
        const bool exportGoesOn = m_program->storeBackgroundInDown();
        QVERIFY2(watch.finished(), watch.verdict().constData());
        QVERIFY(!chosenShows);
        QCOMPARE(m_program->bgPicturePath(), "down/" + copy);
        QCOMPARE(shown, QSize(30, 20));
        QVERIFY(exportGoesOn);
        QCOMPARE(m_program->bg_graphicMD5, copy);
    }
    QCOMPARE(QDir("down").entryList(QDir::Files), downBefore);
}

// The test class is declared in a source file, so the moc output has to be included after it for
// its slots to be found.
QTEST_MAIN(tst_ScreenCanvas)
#include "tst_screencanvas.moc"
