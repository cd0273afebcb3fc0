#ifndef GIFBYTES_H
#define GIFBYTES_H

#include <QByteArray>

// An animated GIF of `frames` 1 x 1 frames on a w x h screen, each shown delayCs hundredths of a
// second, looping for ever, built byte by byte (Qt has no GIF writer).
inline QByteArray animatedGifBytes(int frames, int delayCs, int w = 4, int h = 2)
{
    QByteArray b("GIF89a");
    b.append(char(w & 0xFF)).append(char(w >> 8)).append(char(h & 0xFF)).append(char(h >> 8));
    b.append("\x80\x00\x00", 3);          // global colour table of two colours
    b.append("\xff\x00\x00\x00\x00\xff", 6); // red, blue
    b.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever
    for (int i = 0; i < frames; ++i) {
        b.append("\x21\xf9\x04\x00", 4);
        b.append(char(delayCs & 0xFF)).append(char(delayCs >> 8));
        b.append("\x00\x00", 2);
        b.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        b.append("\x02\x02\x44\x01\x00", 5); // one pixel of colour 0, LZW minimum code size 2
    }
    b.append(';');
    return b;
}

#endif // GIFBYTES_H
