/*
 * Sends one command to a list of signs in list order, with a bounded number unanswered at a time,
 * and collects a result for each sign. contactMore() hands signs to the caller's send function;
 * sent() either settles a sign at once or files its serial in m_awaited, where replyKept() or
 * deadline() picks it up. Settling a sign leads back to contactMore(), which contacts further
 * signs, rearms the deadline and checks for the end. A slot on signSettled may delete the object,
 * so code that goes on after settle() checks a QPointer first.
 */
#include "cpacedcommand.h"

#include "cdmcenter.h"

#include <QTimer>

#include <QPointer>

CPacedCommand::CPacedCommand(CDMCenter *center, const QList<QByteArray> &ids, Send send, int waitMs, QObject *parent)
    : QObject(parent), m_center(center), m_ids(ids), m_send(std::move(send)), m_waitMs(waitMs), m_pacer(center)
{
    connect(&m_deadlines, &CSerialDeadlines::due, this, &CPacedCommand::deadline);
    connect(&m_pacer, &CContactPacer::roomAgain, this, &CPacedCommand::contactMore);
}

void CPacedCommand::start()
{
    if (m_deadlines.started())
        return;
    m_deadlines.start();
    if (m_center) {
        // Baseline taken before the first frame goes out, so that endIfDone() can subtract it and
        // report this run's refusals alone.
        m_before = m_center->sendCounts();
        connect(m_center, &CDMCenter::replyKept, this, &CPacedCommand::replyKept);
    }
    contactMore();
}

void CPacedCommand::contactMore()
{
    if (m_ended)
        return;
    QPointer<CPacedCommand> self(this);
    // While this is set, a sent() called from inside m_send starts no nested pass; the running
    // loop goes on to the next sign itself.
    m_contacting = true;
    // With a bound of 2 and signs A, B and C, the loop contacts A and B and stops; once A settles,
    // the next pass sends to C.
    while (m_next < m_ids.size() && m_pacer.mayContact()) {
        const QByteArray id = m_ids.at(m_next++);
        m_pacer.contacted();
        ++m_sending;
        if (!m_center || !m_send) {
            sent(id, -1);
            if (!self)
                return;
            continue;
        }
        m_send(id, [self, id](int sno) {
            if (self)
                self->sent(id, sno);
        });
        if (!self)
            return;
    }
    m_contacting = false;
    if (m_next >= m_ids.size())
        m_pacer.stop();
    armDeadline();
    endIfDone();
}

void CPacedCommand::sent(const QByteArray &id, int sno)
{
    if (m_ended || m_result.contains(id))
        return;
    --m_sending;
    QPointer<CPacedCommand> self(this);
    CReplyInfo reply;
    if (sno < 0 || m_waitMs <= 0) {
        settle(id, sno < 0 ? NotSent : 0);
    } else if (m_center && m_center->takeReply(quint16(sno), &reply)) {
        // A command whose serial came late may have its reply kept already.
        settle(id, reply.iErrID);
    } else {
        m_awaited.insert(quint16(sno), id);
        m_deadlines.add(quint16(sno), m_waitMs);
    }
    // Told later than asked for: the deadline, the end and the next signs are looked at here.
    if (self && !m_contacting)
        contactMore();
}

void CPacedCommand::replyKept(quint16 sno)
{
    const auto it = m_awaited.find(sno);
    CReplyInfo reply;
    if (it == m_awaited.end() || !m_center->takeReply(sno, &reply))
        return;
    const QByteArray id = it.value();
    // Removed before settling, so a slot that re-enters finds the serial no longer awaited.
    m_awaited.erase(it);
    QPointer<CPacedCommand> self(this);
    settle(id, reply.iErrID);
    if (!self)
        return;
    // A place is free: the next sign may go.
    contactMore();
}

void CPacedCommand::deadline()
{
    QPointer<CPacedCommand> self(this);
    for (quint16 sno : m_deadlines.takeDue()) {
        const auto it = m_awaited.find(sno);
        // The sign was settled by its reply before this deadline came.
        if (it == m_awaited.end())
            continue;
        const QByteArray id = it.value();
        m_awaited.erase(it);
        settle(id, -1);
        if (!self)
            return;
    }
    contactMore();
}

void CPacedCommand::settle(const QByteArray &id, int result)
{
    m_result.insert(id, result);
    m_pacer.settled();
    emit signSettled(id, result);
}

void CPacedCommand::armDeadline()
{
    m_deadlines.arm([this](quint16 sno) { return m_awaited.contains(sno); });
}

void CPacedCommand::endIfDone()
{
    if (m_ended || m_next < m_ids.size() || m_sending > 0 || !m_awaited.isEmpty())
        return;
    // Set before ended() is queued, so finished() is already true in its slots and a later pass
    // cannot queue the signal again.
    m_ended = true;
    m_deadlines.stop();
    m_pacer.stop();
    if (m_center) {
        disconnect(m_center, nullptr, this, nullptr);
        m_refusals = m_center->sendCounts() - m_before;
    }
    // Not from inside a reply's own signal or the caller's start(): the slot may show a modal box.
    QTimer::singleShot(0, this, &CPacedCommand::ended);
}
