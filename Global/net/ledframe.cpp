#include "ledframe.h"

#include "cjsonbuilder.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>

#include <cjson/cJSON.h>

#include <cstring>

const char kLedDefaultEncodeKey[9] = "73501862";
const char kLedDefaultFallbackKey[9] = "40962815";

namespace {

// Constant-initialised, so the key is in force before any static object of the program runs.
char g_encodeKey[9] = "73501862";
char g_fallbackKey[9] = "40962815";

bool isEightDigits(const char *key)
{
    if (!key)
        return false;
    for (int i = 0; i < 8; ++i) {
        // Stops at a terminating zero before the eighth character: a shorter text is refused.
        if (key[i] < '0' || key[i] > '9')
            return false;
    }
    return true;
}

inline quint8 keyDigit(int pos)
{
    return quint8(g_encodeKey[pos & 7] - '0');
}

inline quint16 readBe16(const uchar *p)
{
    return quint16((quint16(p[0]) << 8) | p[1]);
}

inline void writeBe16(char *p, quint16 v)
{
    p[0] = char(v >> 8);
    p[1] = char(v & 0xff);
}

// Start of a head that the end of the bytes cuts short (A0, A0 B0 or A0 B0 C0 at the very end),
// not before `from`; size when the bytes do not end that way.
qsizetype partialHeadStart(const uchar *p, qsizetype size, qsizetype from)
{
    static const uchar head[3] = {0xA0, 0xB0, 0xC0};
    for (int n = 3; n >= 1; --n) {
        if (size - from >= n && std::memcmp(p + size - n, head, size_t(n)) == 0)
            return size - n;
    }
    return size;
}

// The scrambling adds (or, unscrambling, subtracts) the key digit of each byte's position. The key
// repeats every eight bytes, so one vector of it serves every vector of payload, whatever its width:
// the compiler turns the vector arithmetic into the processor's bytewise SIMD additions, which wrap
// modulo 256 as the scrambling does. `key` holds 64 bytes of the key, already negated to subtract.
typedef void (*KeyLoop)(char *dst, const char *src, qsizetype n, const quint8 *key);

template <int Width>
inline qsizetype keyVectors(char *dst, const char *src, qsizetype n, const quint8 *keyBytes)
{
    typedef quint8 Bytes __attribute__((vector_size(Width)));
    Bytes key;
    std::memcpy(&key, keyBytes, Width);
    qsizetype i = 0;
    for (; i + 4 * Width <= n; i += 4 * Width) {
        Bytes a, b, c, e;
        std::memcpy(&a, src + i, Width);
        std::memcpy(&b, src + i + Width, Width);
        std::memcpy(&c, src + i + 2 * Width, Width);
        std::memcpy(&e, src + i + 3 * Width, Width);
        a += key;
        b += key;
        c += key;
        e += key;
        std::memcpy(dst + i, &a, Width);
        std::memcpy(dst + i + Width, &b, Width);
        std::memcpy(dst + i + 2 * Width, &c, Width);
        std::memcpy(dst + i + 3 * Width, &e, Width);
    }
    for (; i + Width <= n; i += Width) {
        Bytes a;
        std::memcpy(&a, src + i, Width);
        a += key;
        std::memcpy(dst + i, &a, Width);
    }
    return i;
}

// 16-byte vectors: SSE2, which every x86-64 processor has, or the portable scalar form elsewhere.
void keyLoopPortable(char *dst, const char *src, qsizetype n, const quint8 *key)
{
    qsizetype i = keyVectors<16>(dst, src, n, key);
    for (; i < n; ++i)
        dst[i] = char(quint8(src[i]) + key[i & 15]);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define LEDFRAME_AVX2 1
// 32-byte vectors, for processors with AVX2 (the glibc copy the scrambling is measured against uses
// them too); the bytes are the same as the portable loop's.
__attribute__((target("avx2"))) void keyLoopAvx2(char *dst, const char *src, qsizetype n, const quint8 *key)
{
    qsizetype i = keyVectors<32>(dst, src, n, key);
    for (; i < n; ++i)
        dst[i] = char(quint8(src[i]) + key[i & 31]);
}
#endif

bool processorHas(LedKeyLoop loop)
{
    switch (loop) {
    case LedKeyLoop::Auto:
    case LedKeyLoop::Portable:
        return true;
    case LedKeyLoop::Avx2:
#ifdef LEDFRAME_AVX2
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

KeyLoop keyLoopFor(LedKeyLoop loop)
{
#ifdef LEDFRAME_AVX2
    // The processor is asked once; its answer does not change while the program runs.
    static const bool avx2 = processorHas(LedKeyLoop::Avx2);
    if (avx2 && (loop == LedKeyLoop::Avx2 || loop == LedKeyLoop::Auto))
        return keyLoopAvx2;
#else
    Q_UNUSED(loop)
#endif
    return keyLoopPortable;
}

void applyKey(char *dst, const char *src, qsizetype n, bool add, LedKeyLoop loop)
{
    quint8 key[64];
    for (int k = 0; k < 8; ++k)
        key[k] = add ? keyDigit(k) : quint8(-keyDigit(k)); // subtracting is adding the negative modulo 256
    for (int k = 8; k < 64; k += 8)
        std::memcpy(key + k, key, 8);
    keyLoopFor(loop)(dst, src, n, key);
}

void unscramble(char *data, qsizetype n)
{
    applyKey(data, data, n, false, LedKeyLoop::Auto);
}

} // namespace

bool setEncodeKey(const char *key)
{
    if (isEightDigits(key)) {
        std::memcpy(g_encodeKey, key, 8);
        return true;
    }
    std::memcpy(g_encodeKey, g_fallbackKey, 8);
    qDebug() << Q_FUNC_INFO << "key refused, fallback key installed";
    return false;
}

bool setFallbackKey(const char *key)
{
    if (!isEightDigits(key))
        return false;
    std::memcpy(g_fallbackKey, key, 8);
    return true;
}

QByteArray encodeKey()
{
    return QByteArray(g_encodeKey, 8);
}

QByteArray fallbackKey()
{
    return QByteArray(g_fallbackKey, 8);
}

bool ledKeyLoopAvailable(LedKeyLoop loop)
{
    return processorHas(loop);
}

quint8 encodeByte(quint8 plain, int pos)
{
    return quint8(plain + keyDigit(pos));
}

quint8 decodeByte(quint8 scrambled, int pos)
{
    return quint8(scrambled - keyDigit(pos));
}

QByteArray packFrame(const QByteArray &payload, quint16 serial, bool encode, LedKeyLoop loop)
{
    const qsizetype n = payload.size();
    if (n > LedFrame::MaxPayload) {
        qDebug() << Q_FUNC_INFO << "payload too long for one frame:" << n << "bytes";
        return QByteArray();
    }
    QByteArray out(int(LedFrame::HeaderSize + n), Qt::Uninitialized);
    char *p = out.data();
    p[0] = char(0xA0);
    p[1] = char(0xB0);
    p[2] = char(0xC0);
    p[3] = char(0xDE);
    writeBe16(p + 4, quint16(n + 3));
    writeBe16(p + 6, serial);
    p[8] = char(encode ? LedFrame::FlagScrambled : LedFrame::FlagPlain);
    char *dst = p + LedFrame::HeaderSize;
    const char *src = payload.constData();
    if (encode) {
        applyKey(dst, src, n, true, loop);
    } else if (n > 0) {
        std::memcpy(dst, src, size_t(n));
    }
    return out;
}

int findFrameHead(const char *data, qsizetype size, qsizetype &pos)
{
    if (pos < 0)
        pos = 0;
    if (!data || pos >= size) {
        pos = qMax<qsizetype>(size, 0);
        return 0;
    }
    const uchar *p = reinterpret_cast<const uchar *>(data);
    qsizetype i = pos;
    // The head has no byte that repeats its first one, so the first match found by jumping from
    // one A0 to the next is the one the byte-by-byte matcher finds.
    while (i + 4 <= size) {
        const void *hit = std::memchr(p + i, 0xA0, size_t(size - i - 3));
        if (!hit)
            break;
        i = static_cast<const uchar *>(hit) - p;
        if (p[i + 1] == 0xB0 && p[i + 2] == 0xC0 && (p[i + 3] == 0xDE || p[i + 3] == 0xDF)) {
            pos = i + 4;
            return p[i + 3] == 0xDE ? 1 : 2;
        }
        ++i;
    }
    pos = size;
    return 0;
}

LedFrameStatus readFrame(const char *data, qsizetype size, qsizetype &pos, LedFrame &frame, LedKeyLoop loop)
{
    if (!data || size < 0)
        size = 0;
    if (pos < 0)
        pos = 0;
    if (pos > size)
        pos = size;
    const uchar *p = reinterpret_cast<const uchar *>(data);
    const qsizetype from = pos;
    qsizetype at = pos;
    const int head = findFrameHead(data, size, at);
    if (head == 0) {
        pos = size > 0 ? partialHeadStart(p, size, from) : 0;
        return LedFrameStatus::NoHead;
    }
    const qsizetype headStart = at - 4;
    if (size - at < 5) {
        pos = headStart;
        return LedFrameStatus::Incomplete;
    }
    const quint16 length = readBe16(p + at);
    const quint16 serial = readBe16(p + at + 2);
    const quint8 flag = p[at + 4];
    at += 5;
    const qsizetype n = length >= 3 ? qsizetype(length) - 3 : 0;
    if (size - at < n) {
        pos = headStart;
        return LedFrameStatus::Incomplete;
    }
    frame.head = head;
    frame.length = length;
    frame.serial = serial;
    frame.flag = flag;
    frame.encoded = (flag & LedFrame::FlagPlain) == 0;
    if (frame.encoded && n > 0) {
        // Unscrambled while it is copied out: one pass over the bytes.
        frame.payload = QByteArray(int(n), Qt::Uninitialized);
        applyKey(frame.payload.data(), data + at, n, false, loop);
    } else {
        frame.payload = QByteArray(data + at, int(n));
    }
    pos = at + n;
    return LedFrameStatus::Frame;
}

int findFrameHead(QDataStream &stream)
{
    QIODevice *dev = stream.device();
    if (!dev)
        return 0;
    int state = 0;
    char buf[4096];
    for (;;) {
        const qint64 n = dev->peek(buf, sizeof buf);
        if (n <= 0)
            return 0;
        for (qint64 k = 0; k < n; ++k) {
            const quint8 b = quint8(buf[k]);
            switch (state) {
            case 0:
                state = b == 0xA0 ? 1 : 0;
                break;
            case 1:
                state = b == 0xB0 ? 2 : (b == 0xA0 ? 1 : 0);
                break;
            case 2:
                state = b == 0xC0 ? 3 : (b == 0xA0 ? 1 : 0);
                break;
            default:
                if (b == 0xDE || b == 0xDF) {
                    stream.skipRawData(int(k + 1));
                    return b == 0xDE ? 1 : 2;
                }
                state = b == 0xA0 ? 1 : 0;
                break;
            }
        }
        if (stream.skipRawData(int(n)) <= 0)
            return 0;
    }
}

bool unpackFrame(QByteArray &payload, QDataStream &stream, quint16 &serial, bool &encoded)
{
    if (!stream.device() || stream.atEnd())
        return false;
    if (findFrameHead(stream) == 0)
        return false;
    uchar fields[5];
    if (stream.readRawData(reinterpret_cast<char *>(fields), 5) != 5) {
        payload.clear();
        return false;
    }
    const quint16 length = readBe16(fields);
    const int n = length >= 3 ? int(length) - 3 : 0;
    QByteArray body(n, Qt::Uninitialized);
    if (n > 0 && stream.readRawData(body.data(), n) != n) {
        payload.clear();
        return false;
    }
    serial = readBe16(fields + 2);
    encoded = (fields[4] & LedFrame::FlagPlain) == 0;
    if (encoded && n > 0)
        unscramble(body.data(), n);
    payload = body;
    return true;
}

bool unpackFrame(QByteArray &payload, QDataStream &stream, qint16 &serial, bool &encoded)
{
    quint16 s = 0;
    const bool ok = unpackFrame(payload, stream, s, encoded);
    if (ok)
        serial = qint16(s);
    return ok;
}

namespace {
QByteArray printAndRelease(cJSON *root)
{
    QByteArray out;
    if (!root)
        return out;
    char *text = cJSON_PrintUnformatted(root);
    if (text) {
        out = QByteArray(text);
        cJSON_free(text);
    }
    cJSON_Delete(root);
    return out;
}
} // namespace

QByteArray toJsonText(const CJsonBuilder &builder)
{
    cJSON *root = cJSON_CreateObject();
    if (root)
        builder.toJson(root, true);
    return printAndRelease(root);
}

QByteArray wrapJsonText(const char *name, const CJsonBuilder &builder)
{
    cJSON *root = cJSON_CreateObject();
    if (!root)
        return QByteArray();
    cJSON *inner = cJSON_CreateObject();
    if (inner) {
        builder.toJson(inner, true);
        cJSON_AddItemToObject(root, name ? name : "", inner);
    }
    return printAndRelease(root);
}

QString jsonToString(const cJSON *item)
{
    if (!item)
        return QString();
    char *text = cJSON_PrintUnformatted(item);
    if (!text)
        return QString();
    const QString out = QString::fromUtf8(text);
    cJSON_free(text);
    return out;
}
