#ifndef LEDREPLY_H
#define LEDREPLY_H

// Reader of the JSON payloads that controllers and the device server send: replies ("ack"),
// messages a controller starts itself ("cmd"), and in server mode the envelope that names the
// device ("deviceIds") and wraps its payload ("result"). It is a pure function over bytes with
// explicit limits: it never reads past the bytes given and copies at most the limits' worth of
// members and array values, saying when it cut something off.

#include <QByteArray>
#include <QVector>

struct LedReplyLimits
{
    int maxBytes = 65532;       // a frame payload holds no more
    int maxSections = 16;       // "ack" and "cmd" objects per payload
    int maxMembers = 64;        // members per section
    int maxArrayValues = 512;   // values kept per array (the scan table is the longest)
};

struct LedReplyItem
{
    enum Type { Null, False, True, Number, Text, Array, Object, Invalid };

    QByteArray name;
    Type type = Invalid;
    QByteArray text;        // a text's UTF-8 bytes
    int intValue = 0;       // integer part of a number (saturated), 1 for true, 0 otherwise
    QVector<int> values;    // an array's numbers in order (anything else counts 0), up to the limit
    int arraySize = 0;      // the array's real number of elements
};

struct LedReplySection
{
    enum Kind { Ack, Cmd };

    Kind kind = Ack;
    QVector<LedReplyItem> items;  // in document order
    bool truncated = false;       // members past the limit were left out
};

struct LedReply
{
    bool hasDeviceIds = false;            // server envelope
    QByteArray deviceIds;
    QVector<LedReplySection> sections;    // "ack" and "cmd" members in document order
    bool truncated = false;               // sections past the limit were left out
};

enum class LedReplyStatus {
    Ok,
    Empty,      // no bytes
    TooLarge,   // more bytes than the limit
    NotJson,    // the bytes do not parse
    NotObject,  // the root is not an object
    NoResult    // server mode: the envelope has no "result" object
};

// Reads one payload. In server mode the sections are taken from the root member "result" and the
// device from "deviceIds"; otherwise from the root. Members other than "ack" and "cmd" whose
// values are objects are skipped.
LedReplyStatus readReply(const char *data, qsizetype size, bool serverMode, LedReply &out,
                         const LedReplyLimits &limits = LedReplyLimits());

// Result code of the text of an "ack" member "cmd": "ok" 0, "exec" 0x8000 (still running),
// "error" 1, a decimal number its low 16 bits, anything else 128.
quint16 ackCmdCode(const QByteArray &text);

#endif // LEDREPLY_H
