#ifndef CONTACTPACER_H
#define CONTACTPACER_H

#include <QObject>
#include <QTimer>

class CDMCenter;

// Paces the first datagrams sent to many signs on the local network, so that signs that are
// switched off cannot starve those that answer. A datagram to a host that does not answer address
// resolution waits in the kernel for about three seconds, holding room in the socket's send
// buffer; a few hundred of them fill it, and what goes to the signs that answered would then be
// refused. So the owner contacts the next sign only while fewer than maxUnanswered() signs have
// been contacted without answering yet (each holds an entry of the host's neighbour table until
// the kernel gives it up), and while the kernel holds less than half the send buffer (the other
// half is kept for the signs that answer: their frames leave at once).
//
// The owner asks mayContact() before each sign, says contacted() when its datagram went and
// settled() when it answered or its deadline passed. When the buffer has no room the pacer looks
// again every PaceMs and emits roomAgain(); at the bound it arms nothing: an answer or a deadline
// of the owner's frees a place. GUI thread only.
class CContactPacer : public QObject
{
    Q_OBJECT
public:
    explicit CContactPacer(CDMCenter *center, QObject *parent = nullptr);

    // Signs contacted and not answering yet, at most, at once. By default half the host's
    // neighbour table.
    int maxUnanswered() const { return m_maxUnanswered; }
    void setMaxUnanswered(int most) { m_maxUnanswered = qMax(1, most); }
    // Signs contacted and not settled yet, now and at most during the run.
    int unanswered() const { return m_unanswered; }
    int peakUnanswered() const { return m_peakUnanswered; }
    // How often the pacer looks for room in the send buffer while signs wait to be contacted.
    static constexpr int PaceMs = 5;

    // Whether one more sign may be contacted now. False at the bound, or when the send buffer has
    // no room (roomAgain() follows after PaceMs).
    bool mayContact();
    void contacted();
    void settled();
    // Nothing more to contact: no roomAgain() comes.
    void stop() { m_pace.stop(); }
    // The send buffer has room for a sign not heard from yet (always, without a transport or on
    // the device server's link, where nothing waits for address resolution).
    bool roomForNewPeers() const;

signals:
    void roomAgain();

private:
    CDMCenter *m_center;
    int m_maxUnanswered = 512;
    int m_unanswered = 0;
    int m_peakUnanswered = 0;
    QTimer m_pace;
};

#endif
