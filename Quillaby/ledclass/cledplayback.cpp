/*
 * Routes playback calls through one replaceable CLedPlayback object, which by default forwards to
 * the static functions of CVLC_SDLPlayer.
 */
#include "cledplayback.h"

#include "cvlc_sdlplayer.h"

namespace {

// The program's one media player.
class CVlcPlayback : public CLedPlayback
{
public:
    void stop() override { CVLC_SDLPlayer::stop(); }
    void playMusic(const QString &path) override { CVLC_SDLPlayer::playMusic(path); }
    void setVolume_music(int volume) override { CVLC_SDLPlayer::setVolume_music(volume); }
    QTimer *statusTimer() override { return CVLC_SDLPlayer::statusTimer(); }
    void stopStatusTimer() override { CVLC_SDLPlayer::stopStatusTimer(); }
    bool isEnded() override { return CVLC_SDLPlayer::isEnded(); }
};

CLedPlayback *gInstalledPlayback = nullptr;

} // namespace

CLedPlayback::~CLedPlayback() = default;
CLedMediaPlaylist::~CLedMediaPlaylist() = default;

void CLedPlayback::setCurrent(CLedPlayback *playback)
{
    // Only the pointer is kept, so the object must outlive its use here; null brings the shared
    // player back.
    gInstalledPlayback = playback;
}

CLedPlayback *CLedPlayback::current()
{
    // Built on the first call, even when another playback is installed.
    static CVlcPlayback shared;
    return gInstalledPlayback ? gInstalledPlayback : &shared;
}
