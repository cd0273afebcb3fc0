#include "cledplayback.h"

namespace {
CLedPlayback *gInstalledPlayback = nullptr;
}

CLedPlayback::~CLedPlayback() = default;
CLedMediaPlaylist::~CLedMediaPlaylist() = default;

void CLedPlayback::setCurrent(CLedPlayback *playback)
{
    gInstalledPlayback = playback;
}

CLedPlayback *CLedPlayback::current()
{
    return gInstalledPlayback;
}
