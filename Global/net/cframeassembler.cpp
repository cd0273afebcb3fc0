#include "cframeassembler.h"

#include "ledframe.h"

#include <cjson/cJSON.h>

namespace {

// Every frame of the device server carries a JSON text, and a frame has no checksum: the text is
// what tells a real head from four bytes of noise that happen to look like one. A whole payload is
// judged by the parser the receive side uses; an empty one (a length field below 3) passes.
bool parsesAsJson(const QByteArray &payload)
{
    if (payload.isEmpty())
        return true;
    cJSON *root = cJSON_ParseWithLength(payload.constData(), size_t(payload.size()));
    cJSON_Delete(root);
    return root != nullptr;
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
            // pos is at the head; what lies before it is noise. A false head would hold back every
            // real frame behind it until its made-up length had arrived: its first payload bytes
            // give it away as soon as no JSON text can begin with them.
            drop(pos);
            const bool scrambled = m_buffer.size() > 8 && (quint8(m_buffer.at(8)) & LedFrame::FlagPlain) == 0;
            const qsizetype claimed =
                m_buffer.size() > 5 ? ((quint8(m_buffer.at(4)) << 8) | quint8(m_buffer.at(5))) - 3 : 0;
            const qsizetype there = qMin<qsizetype>(m_buffer.size() - LedFrame::HeaderSize, claimed);
            if (there > m_checked) {
                QByteArray piece = m_buffer.mid(int(LedFrame::HeaderSize + m_checked), int(there - m_checked));
                if (scrambled) {
                    for (int i = 0; i < piece.size(); ++i)
                        piece[i] = char(decodeByte(quint8(piece.at(i)), int(m_checked + i)));
                }
                m_checked = there;
                if (m_check.feed(piece.constData(), piece.size()) == CJsonPrefixCheck::Invalid) {
                    drop(1);
                    continue;
                }
            }
            return false;
        }
        const qsizetype size = LedFrame::HeaderSize + parsed.payload.size();
        const qsizetype start = pos - size;
        if (!parsesAsJson(parsed.payload)) {
            // Resynchronise on the next head after this one's first byte.
            drop(start + 1);
            continue;
        }
        drop(start);
        frame = m_buffer.left(int(size));
        m_buffer.remove(0, int(size));
        restartCheck();
        return true;
    }
}

void CFrameAssembler::drop(qsizetype count)
{
    if (count <= 0)
        return;
    m_dropped += count;
    m_buffer.remove(0, int(count));
    restartCheck();
}

void CFrameAssembler::restartCheck()
{
    m_check.reset();
    m_checked = 0;
}

void CFrameAssembler::clear()
{
    m_buffer.clear();
    restartCheck();
}
