#ifndef MEDIACONTENT_H
#define MEDIACONTENT_H

#include <QByteArray>
#include <QString>

// What a file handed to the export holds, told from its bytes rather than its name: only what the
// controller can play is copied into down/ and published, so a project cannot send out any other
// readable file by naming it as music or as an animation.

// Audio the controller plays: WAV (a RIFF "WAVE" file with a format chunk), WMA (an ASF header)
// or MPEG audio (MP3 and its kin: two frames in a row, after an ID3 tag when there is one).
// While an export runs (ExportScope) a file is read for this once, as long as it stays as it was.
bool isPlayableAudio(const QString &path);
bool isPlayableAudioData(const QByteArray &head);

// A GIF whose first frame decodes.
bool isDecodableGif(const QString &path);

#endif // MEDIACONTENT_H
