#include "cframeassembler.h"

#include "ledframe.h"

void CFrameAssembler::append(const QByteArray &bytes)
{
    m_buffer.append(bytes);
}

bool CFrameAssembler::takeFrame(QByteArray &frame)
{
    qsizetype pos = 0;
    LedFrame parsed;
    const LedFrameStatus status = readFrame(m_buffer.constData(), m_buffer.size(), pos, parsed);
    if (status != LedFrameStatus::Frame) {
        // pos is where a head begins (or may begin, cut short): everything before it is noise.
        if (pos > 0) {
            m_dropped += pos;
            m_buffer.remove(0, int(pos));
        }
        return false;
    }
    const qsizetype size = LedFrame::HeaderSize + parsed.payload.size();
    const qsizetype start = pos - size;
    if (start > 0)
        m_dropped += start;
    frame = m_buffer.mid(int(start), int(size));
    m_buffer.remove(0, int(pos));
    return true;
}

void CFrameAssembler::clear()
{
    m_buffer.clear();
}
