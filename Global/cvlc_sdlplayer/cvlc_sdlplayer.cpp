#include "cvlc_sdlplayer.h"

#include "waittimes.h"

#include "cvolumerequest.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QTimer>

#include <SDL.h>
#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

libvlc_instance_t *gVlcInstance = nullptr;
libvlc_media_player_t *gVlcPlayer = nullptr;
CFrameContext gFrameContext;
QImage *gFrameImage = nullptr;
int gFrameWidth = 0;
int gFrameHeight = 0;
QTimer *gStatusTimer = nullptr;
CVLC_SDLPlayer *gCurPlayer = nullptr;

namespace {

QStringList gExtraVlcOptions;

// How many inits are not yet matched by a release: each window holds the one shared player, and
// only the last one to let go tears it down (a second init must not make a second libvlc instance
// and frame lock over the first).
int gPlayerUsers = 0;

// libvlc player states (libvlc's numbering).
constexpr int StateOpening = 1;
constexpr int StatePaused = 4;
constexpr int StateEnded = 6;
constexpr int StateError = 7;

// libvlc 3 reports a file it could not open as ended once its input has gone, and a file in
// which its last-resort demuxer found nothing to play as ended too. The player treats both
// as failed playbacks: they never count as ended, so nothing reports their end. Set on
// libvlc's threads, cleared whenever the player gets new media or stops.
std::atomic<bool> gPlaybackFailed{false};
std::atomic<bool> gStreamSeen{false};

// libvlc's own log. It writes warnings and debug lines of every module to stderr by itself (on a
// PC without a sound device, tens of thousands of lines an hour). Only errors are kept, each
// distinct one once: a video played in a loop meets the same error at every start.
// Passed on under the library's own name: the line is libvlc's, not a rule of the program's broken.
Q_LOGGING_CATEGORY(lcLibvlc, "libvlc")
QMutex gVlcLogLock;
QSet<QString> gVlcLogSeen;
bool gVlcLogFull = false;
constexpr int VlcLogDistinctMax = 200;

void onVlcLog(void *, int level, const libvlc_log_t *context, const char *format, va_list args)
{
    if (level < LIBVLC_ERROR || !format)
        return;
    char text[512];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    const char *module = nullptr;
    const char *file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    const QString message = QStringLiteral("%1: %2").arg(QLatin1String(module ? module : "libvlc"), QString::fromUtf8(text));
    QMutexLocker locker(&gVlcLogLock);
    if (gVlcLogFull || gVlcLogSeen.contains(message))
        return;
    gVlcLogSeen.insert(message);
    gVlcLogFull = gVlcLogSeen.size() >= VlcLogDistinctMax;
    qCWarning(lcLibvlc).noquote() << message;
}

// Whether this PC has somewhere to play sound: a sound server's socket, or a sound card the
// kernel lists. Without one every libvlc start probes ALSA in vain, and ALSA itself writes its
// "cannot find card" lines to stderr at each attempt.
bool soundOutputPresent()
{
    if (qEnvironmentVariableIsSet("PULSE_SERVER"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()
        && (QFile::exists(runtime + QStringLiteral("/pulse/native")) || QFile::exists(runtime + QStringLiteral("/pipewire-0"))))
        return true;
    QFile cards(QStringLiteral("/proc/asound/cards"));
    if (!cards.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression card(QStringLiteral("^\\s*\\d+\\s+\\["), QRegularExpression::MultilineOption);
    return card.match(QString::fromLocal8Bit(cards.readAll())).hasMatch();
}

bool gNoAudio = false;

void onPlayerEvent(const libvlc_event_t *event, void *data)
{
    Q_UNUSED(data)
    if (event->type == libvlc_MediaPlayerEncounteredError)
        gPlaybackFailed = true;
    else if (event->type == libvlc_MediaPlayerESAdded)
        gStreamSeen = true;
}

void forgetPlaybackOutcome()
{
    gPlaybackFailed = false;
    gStreamSeen = false;
}

// Holds the frame lock for a scope. Without a lock (SDL could not be initialised) nothing is
// locked, and the frame image must not be touched: locked() tells.
class FrameLocker
{
public:
    FrameLocker() : m_locked(gFrameContext.lock && SDL_mutexP(gFrameContext.lock) == 0) {}
    ~FrameLocker()
    {
        if (m_locked)
            SDL_mutexV(gFrameContext.lock);
    }
    FrameLocker(const FrameLocker &) = delete;
    FrameLocker &operator=(const FrameLocker &) = delete;
    bool locked() const { return m_locked; }

private:
    bool m_locked;
};

// The stored path stays as the caller wrote it; only the copy handed to libvlc takes the
// platform's separators (a no-op where "/" is the separator).
QByteArray vlcPath(const QString &path)
{
    return QDir::toNativeSeparators(path).toUtf8();
}

void freeFrameBuffer()
{
    if (gFrameContext.surface) {
        SDL_FreeSurface(gFrameContext.surface);
        gFrameContext.surface = nullptr;
    }
}

void *vlcLock(void *opaque, void **planes)
{
    auto *ctx = static_cast<CFrameContext *>(opaque);
    SDL_mutexP(ctx->lock);
    SDL_LockSurface(ctx->surface);
    planes[0] = ctx->surface->pixels;
    return nullptr;
}

void vlcUnlock(void *opaque, void *picture, void *const *planes)
{
    Q_UNUSED(picture)
    Q_UNUSED(planes)
    auto *ctx = static_cast<CFrameContext *>(opaque);
    SDL_Surface *surface = ctx->surface;
    if (gFrameImage && gFrameImage->width() == gFrameWidth && gFrameImage->height() == gFrameHeight
        && surface->w == gFrameWidth && surface->h == gFrameHeight) {
        const auto *src = static_cast<const uchar *>(surface->pixels);
        for (int y = 0; y < gFrameHeight; ++y) {
            const auto *in = reinterpret_cast<const quint32 *>(src + y * surface->pitch);
            auto *out = reinterpret_cast<quint32 *>(gFrameImage->scanLine(y));
            for (int x = 0; x < gFrameWidth; ++x)
                out[x] = in[x] | 0xFF000000u;
        }
        if (gCurPlayer)
            emit gCurPlayer->reDraw();
    }
    SDL_UnlockSurface(surface);
    SDL_mutexV(ctx->lock);
}

void vlcDisplay(void *opaque, void *picture)
{
    Q_UNUSED(opaque)
    Q_UNUSED(picture)
}

void setCurrentPlayer(CVLC_SDLPlayer *player)
{
    FrameLocker locker;
    gCurPlayer = player;
}

int playerState()
{
    if (!gVlcPlayer)
        return -1;
    if (gPlaybackFailed)
        return StateError;
    const int state = static_cast<int>(libvlc_media_player_get_state(gVlcPlayer));
    if (state == StateEnded && !gStreamSeen)
        return StateError;
    return state;
}

// Gives the player new media (none clears it) and forgets an earlier failure.
void setPlayerMedia(libvlc_media_t *media)
{
    libvlc_media_player_set_media(gVlcPlayer, media);
    forgetPlaybackOutcome();
}

} // namespace

int initSDL()
{
    // SDL serves only for the frame buffer and its lock: without a display it must use its
    // dummy drivers rather than claim the console's frame buffer or keyboard.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    // SDL would turn Ctrl-C and termination into events nobody reads; keep the process's own.
    struct sigaction oldInt {}, oldTerm {};
    sigaction(SIGINT, nullptr, &oldInt);
    sigaction(SIGTERM, nullptr, &oldTerm);
    const int rc = SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (rc < 0) {
        qDebug() << Q_FUNC_INFO << "cannot initialize SDL\n";
        qDebug() << Q_FUNC_INFO << SDL_GetError();
        return -1;
    }
    qDebug() << Q_FUNC_INFO << "initialize SDL success!\n";
    gFrameContext.lock = SDL_CreateMutex();
    gFrameContext.surface = nullptr;
    return 0;
}

int initVLC()
{
    // The system's plugin cache is read, never rebuilt here: rebuilding loads every plugin and
    // saves the cache over the system's copy at each start (the package manager keeps it current,
    // and libvlc loads a plugin the cache does not know by itself).
    QStringList options{QStringLiteral("--intf=dummy"), QStringLiteral("--no-media-library"),
                        QStringLiteral("--no-stats"),   QStringLiteral("--no-osd"),
                        QStringLiteral("--no-video-title-show")};
    options += gExtraVlcOptions;
    // An audio output named by the caller is used as it is; otherwise, with no sound device at
    // all, libvlc decodes no sound (there is nowhere to play it) and that is said once.
    const bool audioNamed = std::any_of(options.cbegin(), options.cend(), [](const QString &o) {
        return o.startsWith(QLatin1String("--aout")) || o == QLatin1String("--no-audio");
    });
    gNoAudio = options.contains(QStringLiteral("--no-audio"));
    if (!audioNamed && !soundOutputPresent()) {
        options << QStringLiteral("--no-audio");
        gNoAudio = true;
        static bool said = false;
        // What this PC has, not a fault: told on the terminal once, as a note.
        if (!said)
            qInfo() << "No sound device found: videos and background music play without sound";
        said = true;
    }
    std::vector<QByteArray> bytes;
    bytes.reserve(options.size());
    std::vector<const char *> argv;
    for (const QString &option : options) {
        bytes.push_back(option.toUtf8());
        argv.push_back(bytes.back().constData());
    }
    gVlcInstance = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (!gVlcInstance) {
        qDebug() << Q_FUNC_INFO << "libvlc-qt Error: libvlc failed to load!";
        return -1;
    }
    libvlc_log_set(gVlcInstance, onVlcLog, nullptr);
    gVlcPlayer = libvlc_media_player_new(gVlcInstance);
    forgetPlaybackOutcome();
    if (gVlcPlayer) {
        libvlc_event_manager_t *events = libvlc_media_player_event_manager(gVlcPlayer);
        libvlc_event_attach(events, libvlc_MediaPlayerEncounteredError, onPlayerEvent, nullptr);
        libvlc_event_attach(events, libvlc_MediaPlayerESAdded, onPlayerEvent, nullptr);
    }
    return 0;
}

CVLC_SDLPlayer::CVLC_SDLPlayer(QWidget *parent)
    : QLabel(parent)
{
    connect(this, &CVLC_SDLPlayer::reDraw, this, QOverload<>::of(&QWidget::update));
}

CVLC_SDLPlayer::~CVLC_SDLPlayer()
{
    stop();
    setCurrentPlayer(nullptr);
}

void CVLC_SDLPlayer::init()
{
    if (gPlayerUsers++ > 0)
        return;
    gFrameImage = nullptr;
    gFrameWidth = gFrameHeight = 0;
    initSDL();
    initVLC();
    gStatusTimer = nullptr;
}

void CVLC_SDLPlayer::release()
{
    if (gPlayerUsers > 1) {
        --gPlayerUsers;
        return;
    }
    gPlayerUsers = 0;
    volumeRequest().cancel();
    stopStatusTimer();
    setCurrentPlayer(nullptr);
    if (gVlcPlayer) {
        libvlc_media_player_stop(gVlcPlayer);
        libvlc_media_player_release(gVlcPlayer);
    }
    if (gVlcInstance) {
        libvlc_log_unset(gVlcInstance);
        libvlc_release(gVlcInstance);
    }
    gVlcPlayer = nullptr;
    gVlcInstance = nullptr;
    forgetPlaybackOutcome();
    {
        FrameLocker locker;
        freeFrameBuffer();
        delete gFrameImage;
        gFrameImage = nullptr;
        gFrameWidth = gFrameHeight = 0;
    }
    if (gFrameContext.lock) {
        SDL_DestroyMutex(gFrameContext.lock);
        gFrameContext.lock = nullptr;
    }
    SDL_Quit();
}

void CVLC_SDLPlayer::playThread(CVLC_SDLPlayer *player)
{
    stopStatusTimer();
    setCurrentPlayer(player);
    if (!player || player->strMediaFile.isEmpty() || !gVlcPlayer)
        return;

    const QByteArray path = vlcPath(player->strMediaFile);
    libvlc_media_t *media = libvlc_media_new_path(gVlcInstance, path.constData());
    if (!media) {
        qDebug() << Q_FUNC_INFO << "---err Media file" << path;
        return;
    }
    setPlayerMedia(media);
    libvlc_media_release(media);
    libvlc_media_t *current = libvlc_media_player_get_media(gVlcPlayer);
    if (!current) {
        qDebug() << Q_FUNC_INFO << "libvlc_media_player_get_media fail!";
        return;
    }
    libvlc_media_release(current);

    const int width = player->width();
    const int height = player->height();
    // Without SDL there is no frame lock, and frames written without it would race the
    // painting: playback stays off.
    if (width <= 0 || height <= 0 || !gFrameContext.lock)
        return;

    // A stopped player has no video output left that could still write into the old frame
    // buffer while it is replaced (the lock is not held here: stopping waits for libvlc's
    // threads, which may be waiting for the lock).
    libvlc_media_player_stop(gVlcPlayer);
    forgetPlaybackOutcome();
    {
        FrameLocker locker;
        if (!locker.locked())
            return;
        freeFrameBuffer();
        gFrameWidth = width;
        gFrameHeight = height;
        delete gFrameImage;
        gFrameImage = new QImage(width, height, QImage::Format_RGB32);
        gFrameImage->fill(QColor(0, 0, 0, 255));
        gFrameContext.surface = SDL_CreateRGBSurface(0, width, height, 32, 0x000000FF, 0x0000FF00,
                                                     0x00FF0000, 0xFF000000);
        if (!gFrameContext.surface)
            return;
    }

    libvlc_video_set_callbacks(gVlcPlayer, vlcLock, vlcUnlock, vlcDisplay, &gFrameContext);
    libvlc_video_set_format(gVlcPlayer, "RV32", static_cast<unsigned>(width),
                            static_cast<unsigned>(height), static_cast<unsigned>(width) * 4);
    libvlc_media_player_play(gVlcPlayer);

    gStatusTimer = new QTimer;
    connect(gStatusTimer, &QTimer::timeout, player, &CVLC_SDLPlayer::updateStatus);
    gStatusTimer->start(1000);
}

void CVLC_SDLPlayer::playMusic(QString path)
{
    stopStatusTimer();
    setCurrentPlayer(nullptr);
    if (path.isEmpty() || !gVlcPlayer)
        return;

    const QByteArray converted = vlcPath(path);
    libvlc_media_t *media = libvlc_media_new_path(gVlcInstance, converted.constData());
    // Music has no picture to show: a cover image must not replace the last video frame.
    if (media)
        libvlc_media_add_option(media, ":no-video");
    setPlayerMedia(media);
    if (media)
        libvlc_media_release(media);

    libvlc_media_t *current = libvlc_media_player_get_media(gVlcPlayer);
    if (!current) {
        qDebug() << Q_FUNC_INFO << "libvlc_media_player_get_media fail!";
        return;
    }
    libvlc_media_release(current);
    libvlc_media_player_play(gVlcPlayer);
    gStatusTimer = new QTimer;
    gStatusTimer->start(1000);
}

CVolumeRequest &CVLC_SDLPlayer::volumeRequest()
{
    static CVolumeRequest request;
    static const bool wired = [] {
        request.current = [] { return gVlcPlayer ? libvlc_audio_get_volume(gVlcPlayer) : -1; };
        request.apply = [](int volume) { return gVlcPlayer && libvlc_audio_set_volume(gVlcPlayer, volume) == 0; };
        // The audio output appears only once the input has started: the retries give it time.
        request.retryMs = gWaitTimes.volumeRetryMs;
        request.attempts = VolumeAttempts;
        return true;
    }();
    Q_UNUSED(wired);
    return request;
}

void CVLC_SDLPlayer::setVolume_music(int volume)
{
    // Without sound there is no volume to set, and nothing to retry.
    if (!gVlcPlayer || gNoAudio)
        return;
    volumeRequest().request(volume);
}

qint64 CVLC_SDLPlayer::mediaDuration(QString path, int timeoutMs)
{
    if (!gVlcInstance)
        return 0;
    // The length is read in the caller's thread, the window's: a pipe or a device named as a video
    // could hold it for the whole time limit, and only a regular file has a length to read.
    if (!QFileInfo(path).isFile())
        return 0;
    const QByteArray converted = vlcPath(path);
    libvlc_media_t *media = libvlc_media_new_path(gVlcInstance, converted.constData());
    if (!media)
        return 0;
    // A damaged file may keep a parser busy for good: parse with a time limit.
    qint64 duration = 0;
    if (libvlc_media_parse_with_options(media, libvlc_media_parse_local, timeoutMs) == 0) {
        QElapsedTimer elapsed;
        elapsed.start();
        // libvlc enforces the limit itself; the margin covers its stopping the parser.
        const qint64 deadline = qint64(timeoutMs) + 5000;
        while (libvlc_media_get_parsed_status(media) == 0 && elapsed.elapsed() < deadline)
            QThread::msleep(10);
        if (libvlc_media_get_parsed_status(media) == libvlc_media_parsed_status_done)
            duration = libvlc_media_get_duration(media);
    }
    libvlc_media_release(media);
    // An unknown length is no length: -1 would read as a day less a millisecond.
    return duration > 0 ? duration : 0;
}

bool CVLC_SDLPlayer::isEnded()
{
    return playerState() == StateEnded;
}

bool CVLC_SDLPlayer::isActive()
{
    const int s = playerState();
    return s >= StateOpening && s <= StatePaused;
}

int CVLC_SDLPlayer::state()
{
    return playerState();
}

void CVLC_SDLPlayer::stopStatusTimer()
{
    if (gStatusTimer) {
        gStatusTimer->stop();
        gStatusTimer->deleteLater();
        gStatusTimer = nullptr;
    }
}

void CVLC_SDLPlayer::stop()
{
    stopStatusTimer();
    setCurrentPlayer(nullptr);
    if (gVlcPlayer) {
        libvlc_media_player_stop(gVlcPlayer);
        forgetPlaybackOutcome();
    }
    FrameLocker locker;
    if (locker.locked() && gFrameImage)
        gFrameImage->fill(QColor(0, 0, 0, 255));
}

QTimer *CVLC_SDLPlayer::statusTimer()
{
    return gStatusTimer;
}

void CVLC_SDLPlayer::setVlcOptions(const QStringList &extra)
{
    gExtraVlcOptions = extra;
}

QStringList CVLC_SDLPlayer::vlcOptions()
{
    return gExtraVlcOptions;
}

void CVLC_SDLPlayer::setMediaFile(const QString &path)
{
    strMediaFile = path;
}

QString CVLC_SDLPlayer::mediaFile() const
{
    return strMediaFile;
}

void CVLC_SDLPlayer::play()
{
    playThread(this);
}

void CVLC_SDLPlayer::setVolume(int volume)
{
    setVolume_music(volume);
    nVolume = volume;
}

int CVLC_SDLPlayer::volume() const
{
    return nVolume;
}

void CVLC_SDLPlayer::updateStatus()
{
    if (gVlcPlayer && playerState() == StateEnded) {
        stopStatusTimer();
        emit finished();
    }
}

void CVLC_SDLPlayer::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const QRect target(0, 0, width(), height());
    QPixmap frame;
    {
        FrameLocker locker;
        if (locker.locked() && gFrameImage)
            frame = QPixmap::fromImage(*gFrameImage);
    }
    if (!frame.isNull())
        painter.drawPixmap(target, frame);
    else
        painter.fillRect(target, QBrush(QColor(0, 0, 0, 255), Qt::SolidPattern));
}
