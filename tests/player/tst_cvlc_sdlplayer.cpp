// The shared media player on clips made here with ffmpeg: video frames reach the widgets,
// the end of a playback is reported once, music plays on the same single player, and
// files that cannot be played give no playback and no length.
#include "cvlc_sdlplayer.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <vlc/vlc.h>

#include <csignal>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Generous bounds: the suite must hold on a loaded two-core machine.
constexpr int FrameWaitMs = 15000;
constexpr int EndWaitMs = 25000;

QColor centreColour(CVLC_SDLPlayer &widget)
{
    const QImage shot = widget.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

bool near(const QColor &c, int r, int g, int b, int tolerance = 40)
{
    return qAbs(c.red() - r) <= tolerance && qAbs(c.green() - g) <= tolerance
        && qAbs(c.blue() - b) <= tolerance;
}

bool isBlack(CVLC_SDLPlayer &widget)
{
    const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}

} // namespace

class tst_CVLC_SDLPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void videoPlaysUntilItsEnd();
    void keepsTheStoredPath();
    void everyWidgetPaintsTheSharedFrame();
    void mediaDuration_data();
    void mediaDuration();
    void durationOfAStalledFileIsBounded();
    void noPlayback_data();
    void noPlayback();
    void musicPlaysWithoutVideo();
    void musicFromAVideoFileShowsNoPicture();
    void videoTakesOverFromMusic();
    void volumeReachesThePlayer();
    void destroyingAnyWidgetStopsThePlayer();
    void withoutSdlNoFrameIsWritten();
    void secondUserSharesThePlayer();
    void startLeavesThePluginCacheAlone();
    void deadSoundOutputLogsEachErrorOnce();

private:
    QString makeClip(const QString &name, const QStringList &ffmpegArgs);

    QTemporaryDir m_dir;
    QString m_red;      // 2 s, solid red, no sound
    QString m_blue;     // 2 s, solid blue, with a tone
    QString m_sine;     // 2 s, 440 Hz
    QString m_longSine; // 20 s, 440 Hz
    QString m_broken;   // text with a video file's name
    QString m_missing;
};

QString tst_CVLC_SDLPlayer::makeClip(const QString &name, const QStringList &ffmpegArgs)
{
    const QString path = m_dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + ffmpegArgs
                     + QStringList{path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning() << ffmpeg.readAllStandardError();
        return QString();
    }
    return path;
}

void tst_CVLC_SDLPlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable("ffmpeg").isEmpty(), "ffmpeg (scripts/packages.txt) is missing");
    QVERIFY(QDir::setCurrent(m_dir.path()));

    m_red = makeClip("red clip.avi", {"-f", "lavfi", "-i", "color=c=red:s=96x64:r=25:d=2", "-c:v", "mpeg4",
                                      "-q:v", "2", "-pix_fmt", "yuv420p"});
    QVERIFY(!m_red.isEmpty());
    m_blue = makeClip("blue.avi", {"-f", "lavfi", "-i", "color=c=blue:s=96x64:r=25:d=2", "-f", "lavfi", "-i",
                                   "sine=frequency=660:duration=2", "-c:v", "mpeg4", "-q:v", "2", "-pix_fmt",
                                   "yuv420p", "-c:a", "pcm_s16le", "-shortest"});
    QVERIFY(!m_blue.isEmpty());
    m_sine = makeClip("sine.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"});
    QVERIFY(!m_sine.isEmpty());
    m_longSine = makeClip("long sine.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=20"});
    QVERIFY(!m_longSine.isEmpty());

    m_broken = m_dir.filePath("broken.avi");
    QFile broken(m_broken);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    for (int i = 0; i < 200; ++i)
        broken.write("this is no video at all, only words in a file\n");
    broken.close();
    m_missing = m_dir.filePath("no such clip.avi");

    // No sound card here: libvlc plays into ALSA's null device, which still takes a volume.
    CVLC_SDLPlayer::setVlcOptions({"--aout=alsa", "--alsa-audio-device=null"});
    // Ctrl-C must still end a program that leaves SIGINT alone (Qt Test has its own handler,
    // so put the default back for the check).
    struct sigaction testHandler {}, defaults {}, after {};
    defaults.sa_handler = SIG_DFL;
    sigaction(SIGINT, &defaults, &testHandler);
    CVLC_SDLPlayer::init();
    sigaction(SIGINT, &testHandler, &after);
    QVERIFY(after.sa_handler == SIG_DFL);
    QVERIFY(gVlcInstance);
    QVERIFY(gVlcPlayer);
    QVERIFY(gFrameContext.lock);
}

void tst_CVLC_SDLPlayer::cleanupTestCase()
{
    CVLC_SDLPlayer::release();
    QVERIFY(!gVlcPlayer);
    QVERIFY(!gFrameImage);
    QVERIFY(!gFrameContext.lock);
}

void tst_CVLC_SDLPlayer::cleanup()
{
    CVLC_SDLPlayer::stop();
}

void tst_CVLC_SDLPlayer::videoPlaysUntilItsEnd()
{
    CVLC_SDLPlayer widget;
    widget.resize(48, 32);
    QVERIFY(isBlack(widget)); // nothing played yet

    QSignalSpy finished(&widget, &CVLC_SDLPlayer::finished);
    widget.setMediaFile(m_red);
    widget.play();
    QVERIFY(CVLC_SDLPlayer::statusTimer());
    QCOMPARE(gCurPlayer, &widget);
    QCOMPARE(gFrameWidth, 48);
    QCOMPARE(gFrameHeight, 32);

    QTRY_VERIFY_WITH_TIMEOUT(near(centreColour(widget), 255, 0, 0), FrameWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, EndWaitMs);
    QVERIFY(CVLC_SDLPlayer::isEnded());
    QVERIFY(!CVLC_SDLPlayer::statusTimer());
    // Once only: the status timer is gone with the end.
    QTest::qWait(2500);
    QCOMPARE(finished.count(), 1);

    // The last frame stays until stop paints it black.
    QVERIFY(near(centreColour(widget), 255, 0, 0));
    CVLC_SDLPlayer::stop();
    QVERIFY(!gCurPlayer);
    QVERIFY(isBlack(widget));
}

void tst_CVLC_SDLPlayer::keepsTheStoredPath()
{
    // The stored path is never rewritten; a relative path in the working folder plays too.
    CVLC_SDLPlayer widget;
    widget.resize(16, 16);
    const QString relative = QStringLiteral("./") + QFileInfo(m_red).fileName();
    widget.setMediaFile(relative);
    widget.play();
    QCOMPARE(widget.mediaFile(), relative);
    QTRY_VERIFY_WITH_TIMEOUT(near(centreColour(widget), 255, 0, 0), FrameWaitMs);
}

void tst_CVLC_SDLPlayer::everyWidgetPaintsTheSharedFrame()
{
    CVLC_SDLPlayer playing;
    playing.resize(32, 32);
    CVLC_SDLPlayer other;
    other.resize(200, 10);
    playing.setMediaFile(m_red);
    playing.play();
    QTRY_VERIFY_WITH_TIMEOUT(near(centreColour(playing), 255, 0, 0), FrameWaitMs);
    const QImage shot = other.grab().toImage();
    QCOMPARE(shot.size(), QSize(200, 10));
    QVERIFY(near(shot.pixelColor(1, 1), 255, 0, 0));
    QVERIFY(near(shot.pixelColor(198, 8), 255, 0, 0));
}

void tst_CVLC_SDLPlayer::mediaDuration_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("2 s video") << QStringLiteral("red clip.avi") << qint64(2000);
    QTest::newRow("2 s sound") << QStringLiteral("sine.wav") << qint64(2000);
    QTest::newRow("missing file") << QStringLiteral("no such clip.avi") << qint64(0);
    QTest::newRow("not a media file") << QStringLiteral("broken.avi") << qint64(0);
    QTest::newRow("empty path") << QString() << qint64(0);
}

void tst_CVLC_SDLPlayer::mediaDuration()
{
    QFETCH(QString, file);
    QFETCH(qint64, expected);
    const QString path = file.isEmpty() ? file : m_dir.filePath(file);
    const qint64 ms = CVLC_SDLPlayer::mediaDuration(path);
    if (expected == 0)
        QCOMPARE(ms, qint64(0));
    else
        QVERIFY2(qAbs(ms - expected) <= 200, qPrintable(QString::number(ms)));
}

void tst_CVLC_SDLPlayer::durationOfAStalledFileIsBounded()
{
    // A pipe whose writer never writes keeps a parser waiting for ever.
    const QString fifo = m_dir.filePath("stalled.avi");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(writer >= 0);
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 ms = CVLC_SDLPlayer::mediaDuration(fifo, 1000);
    const qint64 took = elapsed.elapsed();
    ::close(writer);
    QCOMPARE(ms, qint64(0));
    QVERIFY2(took < 15000, qPrintable(QString::number(took)));
}

void tst_CVLC_SDLPlayer::noPlayback_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("missing file") << QStringLiteral("no such clip.avi") << QSize(32, 32);
    QTest::newRow("not a media file") << QStringLiteral("broken.avi") << QSize(32, 32);
    QTest::newRow("empty path") << QString() << QSize(32, 32);
    QTest::newRow("widget without width") << QStringLiteral("red clip.avi") << QSize(0, 32);
}

void tst_CVLC_SDLPlayer::noPlayback()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    CVLC_SDLPlayer widget;
    widget.resize(size);
    QSignalSpy finished(&widget, &CVLC_SDLPlayer::finished);
    QSignalSpy redraws(&widget, &CVLC_SDLPlayer::reDraw);
    widget.setMediaFile(file.isEmpty() ? file : m_dir.filePath(file));
    widget.play();
    QCOMPARE(gCurPlayer, &widget);
    QTest::qWait(3000);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(redraws.count(), 0);
    QVERIFY(!CVLC_SDLPlayer::isEnded());
    QVERIFY(CVLC_SDLPlayer::state() != 3);
}

void tst_CVLC_SDLPlayer::musicPlaysWithoutVideo()
{
    CVLC_SDLPlayer widget;
    widget.resize(24, 24);
    widget.setMediaFile(m_red);
    widget.play();
    QTRY_VERIFY_WITH_TIMEOUT(near(centreColour(widget), 255, 0, 0), FrameWaitMs);

    // Music takes the player over: the widget is no longer current, and its last frame stays.
    QSignalSpy redraws(&widget, &CVLC_SDLPlayer::reDraw);
    CVLC_SDLPlayer::playMusic(m_sine);
    QVERIFY(!gCurPlayer);
    QPointer<QTimer> timer = CVLC_SDLPlayer::statusTimer();
    QVERIFY(timer);
    QSignalSpy ticks(timer.data(), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(CVLC_SDLPlayer::isEnded(), EndWaitMs);
    // Nobody but its caller stops the music's timer: it keeps ticking for the restart.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 1, EndWaitMs);
    QCOMPARE(CVLC_SDLPlayer::statusTimer(), timer.data());
    QCOMPARE(redraws.count(), 0);
    QVERIFY(near(centreColour(widget), 255, 0, 0));
}

void tst_CVLC_SDLPlayer::musicFromAVideoFileShowsNoPicture()
{
    CVLC_SDLPlayer widget;
    widget.resize(24, 24);
    widget.setMediaFile(m_red);
    widget.play();
    QTRY_VERIFY_WITH_TIMEOUT(near(centreColour(widget), 255, 0, 0), FrameWaitMs);

    CVLC_SDLPlayer::playMusic(m_blue);
    QTRY_VERIFY_WITH_TIMEOUT(CVLC_SDLPlayer::isEnded(), EndWaitMs);
    QVERIFY(near(centreColour(widget), 255, 0, 0)); // the blue picture never reached the frame
}

void tst_CVLC_SDLPlayer::videoTakesOverFromMusic()
{
    CVLC_SDLPlayer::playMusic(m_longSine);
    QPointer<QTimer> musicTimer = CVLC_SDLPlayer::statusTimer();
    QVERIFY(musicTimer);
    QTRY_COMPARE_WITH_TIMEOUT(CVLC_SDLPlayer::state(), 3, FrameWaitMs);

    CVLC_SDLPlayer widget;
    widget.resize(32, 32);
    QSignalSpy finished(&widget, &CVLC_SDLPlayer::finished);
    widget.setMediaFile(m_red);
    widget.play();
    QTRY_VERIFY(!musicTimer); // the music's timer is discarded
    QTRY_VERIFY_WITH_TIMEOUT(near(centreColour(widget), 255, 0, 0), FrameWaitMs);
    // The 2 s clip ends long before the 20 s music would have.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, EndWaitMs);
    QVERIFY(CVLC_SDLPlayer::isEnded());
}

void tst_CVLC_SDLPlayer::volumeReachesThePlayer()
{
    CVLC_SDLPlayer widget;
    QCOMPARE(widget.volume(), 100);
    QElapsedTimer elapsed;
    elapsed.start();
    widget.setVolume(40); // nothing plays: stored whether or not the player takes it
    QCOMPARE(widget.volume(), 40);
    QVERIFY(elapsed.elapsed() < 10000);

    CVLC_SDLPlayer::playMusic(m_longSine);
    CVLC_SDLPlayer::setVolume_music(60);
    QTRY_COMPARE_WITH_TIMEOUT(libvlc_audio_get_volume(gVlcPlayer), 60, FrameWaitMs);
    widget.setVolume(25);
    QCOMPARE(widget.volume(), 25);
    QTRY_COMPARE_WITH_TIMEOUT(libvlc_audio_get_volume(gVlcPlayer), 25, FrameWaitMs);
}

void tst_CVLC_SDLPlayer::destroyingAnyWidgetStopsThePlayer()
{
    CVLC_SDLPlayer widget;
    widget.resize(32, 32);
    widget.setMediaFile(m_red);
    widget.play();
    QTRY_VERIFY_WITH_TIMEOUT(near(centreColour(widget), 255, 0, 0), FrameWaitMs);
    delete new CVLC_SDLPlayer;
    QVERIFY(!gCurPlayer);
    QVERIFY(!CVLC_SDLPlayer::statusTimer());
    QCOMPARE(CVLC_SDLPlayer::state(), 5); // stopped
    QVERIFY(isBlack(widget));
}

void tst_CVLC_SDLPlayer::withoutSdlNoFrameIsWritten()
{
    CVLC_SDLPlayer::release();
    const QByteArray driver = qgetenv("SDL_VIDEODRIVER");
    qputenv("SDL_VIDEODRIVER", "no-such-driver");
    CVLC_SDLPlayer::init();
    qputenv("SDL_VIDEODRIVER", driver);
    QVERIFY(!gFrameContext.lock);
    QVERIFY(gVlcPlayer);

    CVLC_SDLPlayer widget;
    widget.resize(32, 32);
    QSignalSpy redraws(&widget, &CVLC_SDLPlayer::reDraw);
    widget.setMediaFile(m_red);
    widget.play();
    QVERIFY(!gFrameImage);
    QVERIFY(!CVLC_SDLPlayer::statusTimer());
    QTest::qWait(2000);
    QCOMPARE(redraws.count(), 0);
    QVERIFY(isBlack(widget));

    // Music needs no frame buffer and still plays.
    CVLC_SDLPlayer::playMusic(m_sine);
    QTRY_VERIFY_WITH_TIMEOUT(CVLC_SDLPlayer::isEnded(), EndWaitMs);

    CVLC_SDLPlayer::release();
    CVLC_SDLPlayer::init();
    QVERIFY(gFrameContext.lock);
}

// Two windows open at once both start the player: the second shares the first's libvlc instance
// and frame lock, and the player goes on for the first when the second closes.
void tst_CVLC_SDLPlayer::secondUserSharesThePlayer()
{
    libvlc_instance_t *const instance = gVlcInstance;
    libvlc_media_player_t *const player = gVlcPlayer;
    SDL_mutex *const lock = gFrameContext.lock;
    QVERIFY(instance && player && lock);
    CVLC_SDLPlayer::init();
    QCOMPARE(gVlcInstance, instance);
    QCOMPARE(gVlcPlayer, player);
    QCOMPARE(gFrameContext.lock, lock);
    CVLC_SDLPlayer::release();
    QCOMPARE(gVlcInstance, instance);
    QCOMPARE(gVlcPlayer, player);
    QCOMPARE(gFrameContext.lock, lock);

    CVLC_SDLPlayer widget;
    widget.resize(16, 16);
    widget.setMediaFile(m_red);
    widget.play();
    QTRY_VERIFY_WITH_TIMEOUT(near(centreColour(widget), 255, 0, 0), FrameWaitMs);
    CVLC_SDLPlayer::stop();
}

// libvlc's plugin caches belong to the system (the package manager rebuilds them when plugins come
// or go). A start that rebuilt and saved them would rewrite system files each time, racing with
// every other program starting at once, and load every plugin for it. An extra plugin folder of
// the test's own shows it: a rebuild saves a cache into it too.
void tst_CVLC_SDLPlayer::startLeavesThePluginCacheAlone()
{
    QTemporaryDir plugins;
    QVERIFY(plugins.isValid());
    const QByteArray saved = qgetenv("VLC_PLUGIN_PATH");
    qputenv("VLC_PLUGIN_PATH", QFile::encodeName(plugins.path()));
    CVLC_SDLPlayer::release();
    CVLC_SDLPlayer::init();
    if (saved.isNull())
        qunsetenv("VLC_PLUGIN_PATH");
    else
        qputenv("VLC_PLUGIN_PATH", saved);
    QVERIFY(gVlcInstance);
    QVERIFY(gVlcPlayer);
    QCOMPARE(QDir(plugins.path()).entryList(QDir::Files), QStringList());
}

namespace {

QStringList gLogged;
QtMessageHandler gPreviousHandler = nullptr;

void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // As the terminal shows it: a named category before the text.
    const bool named = context.category && qstrcmp(context.category, "default") != 0;
    gLogged << (named ? QString::fromLatin1(context.category) + QStringLiteral(": ") : QString()) + message;
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

} // namespace

// On a PC whose sound output cannot be opened, every start of a video meets the same libvlc
// errors. They reach the program's log once each, and nothing below an error does: the log stays
// a few lines, however often the video starts.
void tst_CVLC_SDLPlayer::deadSoundOutputLogsEachErrorOnce()
{
    CVLC_SDLPlayer::release();
    const QStringList before = CVLC_SDLPlayer::vlcOptions();
    CVLC_SDLPlayer::setVlcOptions({"--aout=alsa", "--alsa-audio-device=karvello-no-such-card"});
    CVLC_SDLPlayer::init();
    gLogged.clear();
    gPreviousHandler = qInstallMessageHandler(keepLog);
    CVLC_SDLPlayer widget;
    widget.resize(32, 32);
    for (int round = 0; round < 3; ++round) {
        widget.setMediaFile(m_blue);
        widget.play();
        QTRY_VERIFY_WITH_TIMEOUT(near(centreColour(widget), 0, 0, 255), FrameWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(CVLC_SDLPlayer::isEnded(), EndWaitMs);
    }
    qInstallMessageHandler(gPreviousHandler);
    CVLC_SDLPlayer::stop();
    CVLC_SDLPlayer::release();
    CVLC_SDLPlayer::setVlcOptions(before);
    CVLC_SDLPlayer::init();
    QStringList vlc;
    for (const QString &line : qAsConst(gLogged)) {
        if (line.startsWith(QLatin1String("libvlc: ")))
            vlc << line;
    }
    // Each line once, and some line about the output that failed.
    QCOMPARE(QSet<QString>(vlc.cbegin(), vlc.cend()).size(), vlc.size());
    QVERIFY2(vlc.size() < 40, qPrintable(vlc.join(QLatin1Char('\n'))));
    QVERIFY2(!vlc.isEmpty(), "the failing sound output was not reported");
}

QTEST_MAIN(tst_CVLC_SDLPlayer)
#include "tst_cvlc_sdlplayer.moc"
