// Selection against the real shared media player: background music starts when its program becomes
// current, repeats when it ends and stops when another program is selected.
#include <QtTest>

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "cledplayback.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cvlc_sdlplayer.h"

class tst_LedPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void musicFollowsTheCurrentProgram();

private:
    QTemporaryDir m_dir;
    QString m_sine;
};

void tst_LedPlayback::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg (scripts/packages.txt) is missing");
    m_sine = m_dir.filePath("short sine.wav");
    QProcess p;
    p.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", m_sine});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);

    // No sound card here: libvlc plays into ALSA's null device.
    CVLC_SDLPlayer::setVlcOptions({"--aout=alsa", "--alsa-audio-device=null"});
    CVLC_SDLPlayer::init();
    QVERIFY(gVlcPlayer);
}

void tst_LedPlayback::cleanupTestCase()
{
    CVLC_SDLPlayer::release();
}

void tst_LedPlayback::musicFollowsTheCurrentProgram()
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    auto *screen = new CLedScreen(&window, 64, 32);
    gScreenList->append(screen);
    QCOMPARE(setCurScreen(0), screen);

    auto *music = new CLedProgram(screen);
    music->bg_musicName = m_sine;
    music->bg_musicPlay = true;
    screen->programs->append(music);
    screen->programs->append(new CLedProgram(screen));

    screen->setCurProgram(0);
    QPointer<QTimer> first = CVLC_SDLPlayer::statusTimer();
    QVERIFY2(first, "the music was not started on the shared player");

    // The one-second clip ends; the status check starts it again with a fresh timer.
    QTRY_VERIFY_WITH_TIMEOUT(!first && CVLC_SDLPlayer::statusTimer(), 8000);

    screen->setCurProgram(1);
    QVERIFY(!CVLC_SDLPlayer::statusTimer());
    QVERIFY(!CVLC_SDLPlayer::isActive());

    // The window owns the screen; the list only refers to it.
    gScreenList->removeOne(screen);
    gCurScreenIndex = -1;
}

QTEST_MAIN(tst_LedPlayback)
#include "tst_ledplayback.moc"
