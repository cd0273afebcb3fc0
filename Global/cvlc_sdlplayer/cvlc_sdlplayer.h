#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

class QImage;
class QPaintEvent;
class QTimer;
struct SDL_Surface;
struct SDL_mutex;
struct libvlc_instance_t;
struct libvlc_media_player_t;

class CVLC_SDLPlayer;
class CVolumeRequest;

// The frame buffer libvlc decodes into and the lock that guards it, the frame image,
// the frame size and the current player widget. Its address is the opaque value of
// libvlc's video callbacks.
struct CFrameContext
{
    SDL_Surface *surface = nullptr;
    SDL_mutex *lock = nullptr;
};

// Program-wide playback state: one libvlc instance, one media player, one frame buffer
// and one frame image shared by every player widget.
extern libvlc_instance_t *gVlcInstance;
extern libvlc_media_player_t *gVlcPlayer;
extern CFrameContext gFrameContext;
extern QImage *gFrameImage;
extern int gFrameWidth;
extern int gFrameHeight;
extern QTimer *gStatusTimer;
extern CVLC_SDLPlayer *gCurPlayer;

// SDL (surfaces and the frame lock only) and the libvlc instance with its player.
// initSDL: 0 or -1; initVLC: 0 success, -1 failure.
int initSDL();
int initVLC();

// A widget that paints the shared video frame, and the program-wide operations on the one
// shared player: playing anything, on any widget or as music, takes the player over.
class CVLC_SDLPlayer : public QLabel
{
    Q_OBJECT
public:
    // How long mediaDuration waits for libvlc to parse a file.
    static constexpr int DefaultParseTimeoutMs = 5000;
    // How many times setVolume_music asks the player before it gives up (100 ms apart).
    static constexpr int VolumeAttempts = 10;

    explicit CVLC_SDLPlayer(QWidget *parent = nullptr);
    ~CVLC_SDLPlayer() override;

    static void init();
    static void release();
    static void playThread(CVLC_SDLPlayer *player);
    static void playMusic(QString path);
    // The last volume asked for wins (see CVolumeRequest): requests made while an earlier one is
    // still being retried replace its value.
    static void setVolume_music(int volume);
    static CVolumeRequest &volumeRequest();
    static qint64 mediaDuration(QString path, int timeoutMs = DefaultParseTimeoutMs);
    static bool isEnded();
    static bool isActive();
    static int state();
    static void stopStatusTimer();
    static void stop();
    // The one-second status timer of the current playback, null when there is none.
    static QTimer *statusTimer();

    // Options appended to libvlc's own when init makes the instance (for example a
    // different audio output); none by default.
    static void setVlcOptions(const QStringList &extra);
    static QStringList vlcOptions();

    void setMediaFile(const QString &path);
    QString mediaFile() const;
    void play();
    void setVolume(int volume);
    int volume() const;

signals:
    void reDraw();
    void finished();

public slots:
    void updateStatus();

protected:
    void paintEvent(QPaintEvent *event) override;

    QString strMediaFile;
    int nVolume = 100;
};
