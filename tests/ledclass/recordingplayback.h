#ifndef TESTS_RECORDINGPLAYBACK_H
#define TESTS_RECORDINGPLAYBACK_H

// The shared player as the screen model and canvas suites see it: it records what it is asked, in
// order ("stop", "music <file name>", "volume <v>"), and its status timer stands for a playing song.

#include "cledplayback.h"

#include <QFileInfo>
#include <QStringList>
#include <QTimer>

class RecordingPlayback : public CLedPlayback
{
public:
    QStringList log;
    QTimer *timer = nullptr;
    bool ended = false;

    void stop() override { log << "stop"; stopStatusTimer(); }
    void playMusic(const QString &path) override
    {
        log << "music " + QFileInfo(path).fileName();
        delete timer;
        timer = new QTimer;
    }
    void setVolume_music(int v) override { log << QString("volume %1").arg(v); }
    QTimer *statusTimer() override { return timer; }
    void stopStatusTimer() override { delete timer; timer = nullptr; }
    bool isEnded() override { return ended; }
};

#endif
