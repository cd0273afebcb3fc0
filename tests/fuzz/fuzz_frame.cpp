// Fuzz target of the frame reader: the pure reader and the stream reader must agree on every
// input, never read outside it, and every frame written must read back unchanged.
#include "ledframe.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *p = reinterpret_cast<const char *>(data);
    const qsizetype n = qsizetype(size);

    // Every frame the pure reader finds, in order; each step moves forward inside the input.
    QList<LedFrame> frames;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype before = pos;
        LedFrame f;
        const LedFrameStatus s = readFrame(p, n, pos, f);
        check(pos >= before && pos <= n);
        if (s != LedFrameStatus::Frame)
            break;
        check(pos > before);
        check(f.payload.size() == (f.length >= 3 ? f.length - 3 : 0));
        frames.append(f);
    }

    // The stream form reads the same frames, then stops.
    const QByteArray bytes = QByteArray::fromRawData(p, int(n));
    QDataStream in(bytes);
    QByteArray payload;
    quint16 serial = 0;
    bool encoded = false;
    int i = 0;
    while (unpackFrame(payload, in, serial, encoded)) {
        check(i < frames.size());
        check(frames.at(i).payload == payload && frames.at(i).serial == serial && frames.at(i).encoded == encoded);
        ++i;
    }
    check(i == frames.size());

    // Writing and reading back: the first bytes choose serial and scrambling, the rest is payload.
    if (size >= 3) {
        const quint16 s = quint16((data[0] << 8) | data[1]);
        const bool encode = (data[2] & 1) != 0;
        const QByteArray body(p + 3, int(qMin<qsizetype>(n - 3, LedFrame::MaxPayload)));
        const QByteArray frame = packFrame(body, s, encode);
        qsizetype at = 0;
        LedFrame f;
        check(readFrame(frame.constData(), frame.size(), at, f) == LedFrameStatus::Frame);
        check(at == frame.size() && f.payload == body && f.serial == s && f.encoded == encode);
    }
    return 0;
}
