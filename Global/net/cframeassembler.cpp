#include "cframeassembler.h"

#include "ledframe.h"

namespace {

// Every frame of the device server carries a JSON text, and a frame has no checksum: the text is
// what tells a real head from four bytes of noise that happen to look like one. A JSON text opens
// an object or an array, holds no control byte but white space (a raw one is always escaped),
// and closes what it opened; NULs may trail it. Noise fails this within its first bytes, so a
// false head is given up as soon as they are there instead of holding back every real frame
// behind it until the length it claims has arrived. An empty payload passes.
bool credibleText(const char *data, qsizetype n, bool scrambled, bool complete)
{
    if (n <= 0)
        return true;
    bool nul = false;
    char last = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = char(scrambled ? decodeByte(quint8(data[i]), int(i)) : quint8(data[i]));
        if (i == 0 && c != '{' && c != '[')
            return false;
        if (c == '\0') {
            nul = true;
            continue;
        }
        if (nul || (quint8(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            return false;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            last = c;
    }
    return !complete || last == '}' || last == ']';
}

} // namespace

void CFrameAssembler::append(const QByteArray &bytes)
{
    m_buffer.append(bytes);
}

bool CFrameAssembler::takeFrame(QByteArray &frame)
{
    for (;;) {
        qsizetype pos = 0;
        LedFrame parsed;
        const LedFrameStatus status = readFrame(m_buffer.constData(), m_buffer.size(), pos, parsed);
        if (status == LedFrameStatus::NoHead) {
            // pos is where a head may begin, cut short: everything before it is noise.
            drop(pos);
            return false;
        }
        if (status == LedFrameStatus::Incomplete) {
            // pos is at the head. A false head would hold back every real frame behind it until
            // its made-up length had arrived.
            const qsizetype first = pos + LedFrame::HeaderSize;
            const bool scrambled = m_buffer.size() > pos + 8
                                   && (quint8(m_buffer.at(int(pos + 8))) & LedFrame::FlagPlain) == 0;
            const qsizetype claimed = m_buffer.size() > pos + 5
                                          ? ((quint8(m_buffer.at(int(pos + 4))) << 8) | quint8(m_buffer.at(int(pos + 5)))) - 3
                                          : 0;
            const qsizetype there = qMin<qsizetype>(m_buffer.size() - first, claimed);
            if (!credibleText(m_buffer.constData() + first, there, scrambled, false)) {
                drop(pos + 1);
                continue;
            }
            drop(pos);
            return false;
        }
        const qsizetype size = LedFrame::HeaderSize + parsed.payload.size();
        const qsizetype start = pos - size;
        if (!credibleText(parsed.payload.constData(), parsed.payload.size(), false, true)) {
            // Resynchronise on the next head after this one's first byte.
            drop(start + 1);
            continue;
        }
        drop(start);
        frame = m_buffer.left(int(size));
        m_buffer.remove(0, int(size));
        return true;
    }
}

void CFrameAssembler::drop(qsizetype count)
{
    if (count <= 0)
        return;
    m_dropped += count;
    m_buffer.remove(0, int(count));
}

void CFrameAssembler::clear()
{
    m_buffer.clear();
}
