#ifndef CFRAMEASSEMBLER_H
#define CFRAMEASSEMBLER_H

#include "cjsonprefixcheck.h"

#include <QByteArray>

// Receive buffer of one TCP connection. A stream delivers frames in pieces of any size: bytes are
// appended as they arrive and whole frames are taken out once their length field says they are
// complete. Bytes before a frame head are dropped, so the stream resynchronises on the next head.
// A head whose frame does not carry a JSON text is noise that looks like a head: it is dropped
// too, as soon as its first payload bytes show it. What is a JSON text is the receive side's
// parser's (cJSON's) judgement: a frame whose payload it parses is never dropped, whatever blanks,
// byte-order mark or raw control bytes in strings it holds.
class CFrameAssembler
{
public:
    void append(const QByteArray &bytes);
    // Takes the next complete frame (head to last payload byte) out of the buffer; false when none
    // is complete yet.
    bool takeFrame(QByteArray &frame);
    void clear();
    int buffered() const { return m_buffer.size(); }
    // Number of bytes dropped so far because they did not belong to a frame.
    qint64 dropped() const { return m_dropped; }

private:
    void drop(qsizetype count);
    // The buffer's front changed: the early check starts over with the next head.
    void restartCheck();

    QByteArray m_buffer;
    qint64 m_dropped = 0;
    // The early check of the frame whose head starts the buffer, and how many of its payload bytes
    // it has read: a frame arriving in many small pieces is read once, not again at every piece.
    CJsonPrefixCheck m_check;
    qsizetype m_checked = 0;
};

#endif
