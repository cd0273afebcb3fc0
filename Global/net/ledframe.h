#ifndef LEDFRAME_H
#define LEDFRAME_H

// The frame of the sign protocol and its codec.
//
//   offset 0  4 bytes  head A0 B0 C0 DE (A0 B0 C0 DF is accepted when reading)
//   offset 4  2 bytes  length = payload length + 3 (big-endian)
//   offset 6  2 bytes  serial (big-endian)
//   offset 8  1 byte   flag: bit 0x10 set = plain payload, clear = scrambled payload
//   offset 9  n bytes  payload (minified UTF-8 JSON)
//
// Scrambling adds the digit value of key character (i mod 8) to payload byte i, modulo 256.
// The key is process-wide: one key for frames in both directions and for the frames stored in
// files (command files, parameter files, remembered users). The device centre owns it as a
// setting and installs it with setEncodeKey(); until then the built-in default is in force.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QDataStream;
class CJsonBuilder;
struct cJSON;

struct LedFrame
{
    static constexpr quint32 Head = 0xA0B0C0DE;
    static constexpr quint32 HeadAlt = 0xA0B0C0DF;
    static constexpr int HeaderSize = 9;       // head, length, serial, flag
    static constexpr int MaxPayload = 65532;   // the length field is 16 bits and counts 3 more
    static constexpr quint8 FlagPlain = 0x10;
    static constexpr quint8 FlagScrambled = 0x00;

    int head = 0;          // 1: A0 B0 C0 DE, 2: A0 B0 C0 DF
    quint16 length = 0;    // the length field as read
    quint16 serial = 0;
    quint8 flag = 0;
    bool encoded = false;  // the payload was scrambled on the wire
    QByteArray payload;    // unscrambled
};

// Outcome of reading one frame out of a byte buffer.
enum class LedFrameStatus {
    Frame,      // a whole frame was read; pos is just after it
    NoHead,     // no head in the bytes; pos is where a head that the buffer cuts short may begin
    Incomplete  // a head was found but its frame runs past the end; pos is at that head
};

// Key defaults: eight ASCII digits each. kLedDefaultEncodeKey is the key in force until the
// device centre installs its setting; kLedDefaultFallbackKey replaces any key that is not eight
// decimal digits.
extern const char kLedDefaultEncodeKey[9];
extern const char kLedDefaultFallbackKey[9];

// Installs the scramble key from the first eight characters of the text. When the text is null,
// shorter than eight characters or any of the eight is not a decimal digit, the whole key becomes
// the fallback key. Returns true when the given text became the key.
bool setEncodeKey(const char *key);
// Sets the key that setEncodeKey() falls back to. Only eight decimal digits are accepted; the key
// in force is not changed. Returns false (and keeps the old fallback) for anything else.
bool setFallbackKey(const char *key);
QByteArray encodeKey();      // the eight digits in force
QByteArray fallbackKey();    // the eight digits of the fallback

// The loops that scramble a whole payload: the portable one (16-byte vectors) and one of 32-byte
// vectors for processors with AVX2. All give the same bytes. Auto, the default of every call that
// scrambles, is the widest the processor has; tests and the bench name another to hold them against
// each other. The choice travels with each call: nothing process-wide changes.
enum class LedKeyLoop { Auto, Portable, Avx2 };
// Whether this processor (and this build) can run the loop; Auto and Portable always.
bool ledKeyLoopAvailable(LedKeyLoop loop);

quint8 encodeByte(quint8 plain, int pos);
quint8 decodeByte(quint8 scrambled, int pos);

// A complete frame. Encode true gives a scrambled payload with flag 0x00, false a plain one with
// flag 0x10. A payload longer than LedFrame::MaxPayload cannot be framed: the result is empty.
// loop: the scrambling loop (one the processor cannot run is replaced by Auto's).
QByteArray packFrame(const QByteArray &payload, quint16 serial, bool encode, LedKeyLoop loop = LedKeyLoop::Auto);

// Pure readers over bytes. They never read outside [data, data + size) and never read a field
// whose bytes are not all there.
//
// findFrameHead: searches from pos for a head; 1 for A0 B0 C0 DE, 2 for A0 B0 C0 DF with pos just
// after it, 0 with pos == size when the bytes end first.
int findFrameHead(const char *data, qsizetype size, qsizetype &pos);
// readFrame: reads the next frame at or after pos. Bytes before a head are skipped. A length field
// below 3 gives an empty payload and the frame ends right after its flag byte. loop as for packFrame.
LedFrameStatus readFrame(const char *data, qsizetype size, qsizetype &pos, LedFrame &frame,
                         LedKeyLoop loop = LedKeyLoop::Auto);

// Stream forms, for a QDataStream over a device (a file, a buffer, a socket).
// findFrameHead reads until it has read a head: 1 or 2 as above, 0 when the data ends first.
int findFrameHead(QDataStream &stream);
// unpackFrame reads the next frame into payload (unscrambled), serial and encoded. False when the
// stream is at its end, holds no further head, or ends inside the frame (a cut-short frame is
// never returned with made-up bytes; its bytes are consumed).
bool unpackFrame(QByteArray &payload, QDataStream &stream, qint16 &serial, bool &encoded);
bool unpackFrame(QByteArray &payload, QDataStream &stream, quint16 &serial, bool &encoded);

// JSON text of a builder: the minified UTF-8 text of the object it describes.
QByteArray toJsonText(const CJsonBuilder &builder);
// The minified text of {name: object-of-builder}, as for {"ack":{...}}.
QByteArray wrapJsonText(const char *name, const CJsonBuilder &builder);
// The minified text of an existing cJSON item, decoded from UTF-8; the item is not released.
QString jsonToString(const cJSON *item);

#endif // LEDFRAME_H
