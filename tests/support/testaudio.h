#ifndef TESTAUDIO_H
#define TESTAUDIO_H

// Bytes of audio files for tests that need music the export takes for audio: MPEG-1 layer III
// frames (128 kbit/s, 44.1 kHz, 417 bytes each) and a PCM WAV file, their payload a pseudo-random
// sequence of the seed, so files of different seeds differ.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

inline QByteArray testPayload(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (char &c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return bytes;
}

// At least size bytes of whole MP3 frames.
inline QByteArray testMp3(int size, quint32 seed = 1)
{
    const int frame = 417;
    const int frames = qMax(2, (size + frame - 1) / frame);
    const QByteArray payload = testPayload(frames * (frame - 4), seed);
    QByteArray out;
    out.reserve(frames * frame);
    for (int i = 0; i < frames; ++i) {
        out.append("\xFF\xFB\x90\x00", 4);
        out.append(payload.constData() + i * (frame - 4), frame - 4);
    }
    return out;
}

// A 16-bit stereo WAV file of pcmBytes bytes of samples.
inline QByteArray testWav(int pcmBytes, quint32 seed = 1)
{
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcmBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(44100) << quint32(44100 * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcmBytes);
    const QByteArray pcm = testPayload(pcmBytes, seed);
    out.writeRawData(pcm.constData(), pcm.size());
    return wav;
}

#endif // TESTAUDIO_H
