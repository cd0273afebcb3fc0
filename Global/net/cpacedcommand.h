#ifndef CPACEDCOMMAND_H
#define CPACEDCOMMAND_H

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

#include "contactpacer.h"
#include "serialdeadlines.h"
#include "sendcounts.h"

class CDMCenter;

// One command sent to several signs on the local network, paced as a Send paces its contacts
// (CContactPacer): a sign's command goes out only while the bound of signs not answering yet and
// the room in the send buffer allow, so that switched-off signs listed first cannot starve the
// ones that answer. Each sign's reply wait starts when its own command went out; a sign that does
// not answer ends "no answer" at its own deadline and frees its place for the next.
//
// What is sent to each sign, and how, is the caller's: send(id, sent) sends the sign's command
// (with the sign current, through CDMCenter::sendToRecord, say) and calls sent with the serial of
// the frame whose reply settles the sign, or a negative number when nothing went out. sent may
// come later (a command that awaits a reply before its last frame); the sign holds its place
// until then. Without a reply wait (waitMs <= 0) a sign is settled as soon as its command went.
//
// ended() comes once, from the event loop, when every sign is settled; result() then says each
// sign's outcome. GUI thread only; nothing polls: replies come through the centre's replyKept.
class CPacedCommand : public QObject
{
    Q_OBJECT
public:
    using Sent = std::function<void(int sno)>;
    using Send = std::function<void(const QByteArray &id, const Sent &sent)>;

    // The outcome of a sign whose command never went out.
    static constexpr int NotSent = 0xFFFF;

    CPacedCommand(CDMCenter *center, const QList<QByteArray> &ids, Send send, int waitMs, QObject *parent = nullptr);

    // Sends as the pacing lets it; returns at once.
    void start();

    QList<QByteArray> ids() const { return m_ids; }
    // -1: no answer (yet); NotSent; else the reply's code (0: done). Without a reply wait, 0 for
    // every sign whose command went out.
    int result(const QByteArray &id) const { return m_result.value(id, -1); }
    bool finished() const { return m_ended; }
    // What the kernel refused from start() until the end.
    CSendCounts refusals() const { return m_refusals; }
    CContactPacer &pacer() { return m_pacer; }

signals:
    // A sign is settled with its result (as result() gives it).
    void signSettled(QByteArray id, int result);
    void ended();

private slots:
    void contactMore();
    void replyKept(quint16 sno);
    void deadline();

private:
    void sent(const QByteArray &id, int sno);
    void armDeadline();
    void endIfDone();
    // Records a sign's result and frees its place.
    void settle(const QByteArray &id, int result);

    CDMCenter *m_center;
    QList<QByteArray> m_ids;
    Send m_send;
    int m_waitMs;
    CContactPacer m_pacer;
    int m_next = 0;
    int m_sending = 0;                    // commands asked for whose serial has not come yet
    QHash<QByteArray, int> m_result;
    QHash<quint16, QByteArray> m_awaited; // serial -> sign, replies still awaited
    CSerialDeadlines m_deadlines;         // of the replies awaited
    CSendCounts m_before;
    CSendCounts m_refusals;
    bool m_contacting = false;
    bool m_ended = false;
};

#endif
