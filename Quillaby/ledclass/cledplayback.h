#ifndef CLEDPLAYBACK_H
#define CLEDPLAYBACK_H

#include <QString>
#include <QStringList>

class QTimer;

// The program-wide playback that selecting screens and programs drives: one shared player for
// video and background music. The model talks to it only through this interface, so that the
// editor's selection logic can run against a recorder where no audio or video output exists.
class CLedPlayback
{
public:
    virtual ~CLedPlayback();

    // Stops video and music alike.
    virtual void stop() = 0;
    // Plays an audio file without video; discards the previous status timer and makes a new one
    // when the player accepted the file.
    virtual void playMusic(const QString &path) = 0;
    virtual void setVolume_music(int volume) = 0;
    // The one-second status timer of the current playback, null when there is none.
    virtual QTimer *statusTimer() = 0;
    virtual void stopStatusTimer() = 0;
    virtual bool isEnded() = 0;

    // The playback in use, never null: the one installed by setCurrent, else the shared media player.
    static CLedPlayback *current();
    // Installs another playback (not owned); null goes back to the shared media player.
    static void setCurrent(CLedPlayback *playback);
};

// The part of a media region's preview widget that a program starts when it becomes current.
class CLedMediaPlaylist
{
public:
    virtual ~CLedMediaPlaylist();

    virtual int mediaCount() const = 0;
    // Index of the current item, negative when there is none.
    virtual int currentMedia() const = 0;
    virtual bool setCurMedia(int n) = 0;
    virtual void playCurMedia() = 0;
    // Every item is converted for the sign (true for an empty list): the readiness check of
    // sending asks it.
    virtual bool allFormatted() const = 0;
    // The sources of the items whose conversion failed, with none under way for them again:
    // unlike a conversion still running, waiting never makes these ready.
    virtual QStringList failedMedia() const = 0;
};

#endif // CLEDPLAYBACK_H
