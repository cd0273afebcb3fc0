#ifndef CDOWNLOADRUN_H
#define CDOWNLOADRUN_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include "clocalnet.h"
#include "contactpacer.h"
#include "serialdeadlines.h"

class CDMCenter;

// One download sent to several controllers on the local network at once. Every controller gets
// the same two frames as when it is sent to alone, in the same order: the FTP address, and once
// it has taken that, the transfer command. What differs is that the waits overlap: the addresses
// go out one after another without waiting for answers, each controller has the acknowledgement
// wait (gWaitTimes.urlAckWaitMs) from the moment its own address went out, and each controller's
// transfer command goes out as soon as its own acknowledgement is in. A controller that is
// silent or slow therefore costs the others nothing.
//
// The addresses are paced (CContactPacer), so that controllers that are switched off cannot
// starve those that answer: the next controller is contacted only while fewer than
// maxUnanswered() have been contacted without answering yet and while the kernel holds less than
// half the send buffer. An absent controller ends "no answer" at its own deadline, as a silent one
// does.
//
// The embedded FTP server logs in only so many clients at once (MaxConnections); one past that is
// turned away. So the run never has more controllers fetching than the server had room for when
// the run started: an acknowledged controller beyond that waits (Queued) and is told to fetch when
// another one's transfer ends, fails, or goes silent for the progress box's silence while the
// server holds no login from it (a silent controller may still be fetching). Queued is the
// one state that changes once more (to Accepted, or NoRoute when its record is gone by then).
//
// GUI thread only; the run reads the replies the device centre keeps and wakes on replyKept, so
// nothing polls. Devices are held by id: a record may leave the list while the run waits. The
// run never makes a device current and never leaves a task in the command builder: each frame is
// built for its own device and addressed to it.
//
// A controller's state is settled once: when it is no longer Contacting, nothing more is sent to
// it in this run, whatever it answers later (a late acknowledgement is logged and dropped). The
// run changes its own state completely before it emits anything, so a slot that runs the event
// loop, or ends the run, finds it consistent.
class CDownLoadRun : public QObject
{
    Q_OBJECT
public:
    enum SignState {
        Contacting,     // the FTP address went out, no answer yet
        NoAnswer,       // no acknowledgement within the deadline
        Refused,        // the controller answered the address with an error code
        NoRoute,        // no local address on the controller's network, or the record is gone
        Accepted,       // acknowledged; its transfer command went out
        Queued          // acknowledged; its transfer command waits for a free login of the FTP server
    };
    Q_ENUM(SignState)

    // ids in the order the controllers are addressed; the rest as CDMCenter::sendCmdDownLoad.
    CDownLoadRun(CDMCenter *center, const QList<QByteArray> &ids, int type, const QString &file,
                 const QString &project, const QString &listFile, QObject *parent = nullptr);

    // Sends the FTP addresses as the pacing lets them go, each with its own deadline. Returns at
    // once; the outcome comes through the signals.
    void start();
    // Stops the run: nothing more goes out, and every controller still being contacted (or not
    // yet contacted) counts as not answering; those waiting for a login stay Queued.
    void cancel();

    // Controllers contacted and not answering yet, at most, at once. By default half the host's
    // neighbour table (each holds an entry there until the kernel gives it up); set before start().
    int maxUnanswered() const { return m_pacer.maxUnanswered(); }
    void setMaxUnanswered(int most) { m_pacer.setMaxUnanswered(most); }
    // The most controllers contacted and not answering yet at one time during the run.
    int peakUnanswered() const { return m_pacer.peakUnanswered(); }
    // How often the run looks for room in the send buffer while controllers wait to be contacted.
    static constexpr int PaceMs = CContactPacer::PaceMs;

    // Controllers told to fetch whose transfer has not ended yet, at most fetchLimit().
    int fetching() const { return int(m_fetching.size()); }
    // Controllers that took the address and wait for a login of the FTP server.
    int queued() const { return int(m_queue.size()); }
    // The most controllers fetching at once during the run.
    int peakFetching() const { return m_peakFetching; }
    // How many may fetch at once (the server's room when the run started); -1: no limit.
    int fetchLimit() const { return m_fetchLimit; }

    bool contacting() const { return m_deadlines.started() && !m_ended; }
    SignState state(const QByteArray &id) const { return m_state.value(id, NoRoute); }
    QList<QByteArray> ids() const { return m_ids; }
    // From start() to the moment the last acknowledgement was in or the last deadline passed.
    qint64 contactMs() const { return m_contactMs; }

signals:
    // A controller's state changed (SignState as int).
    void signChanged(QString id, int state);
    // Every controller has answered, or the deadline has passed.
    void contactEnded();

private slots:
    void replyKept(quint16 sno);
    void deadline();
    void progress(int value, QString id);
    void watchTick();
    // Contacts the next controllers as far as the pacing lets it; ends the contact when every
    // controller has been contacted and has answered or passed its deadline.
    void contactMore();

private:
    // Sends one controller its FTP address; false (its state NoRoute) when it cannot be reached.
    bool contact(const QByteArray &id);
    // Arms the deadline timer for the earliest controller still awaited.
    void armDeadline();
    // Settles as NoAnswer, in the order they were addressed, every controller awaited whose
    // deadline passed (all of them, and those not yet contacted, when `all`).
    void expire(bool all);
    // Records a settled state and says so; false (nothing emitted) for a controller settled before.
    bool settle(const QByteArray &id, SignState state);
    // Sends the transfer command; the state it settles in (Accepted, or NoRoute without a record).
    SignState sendTransfer(const QByteArray &id);
    // Marks the contact ended (deadline stopped, time taken); emits nothing. False when it had ended.
    bool markEnded();
    // An acknowledged controller: told to fetch now when a login is free (Accepted or NoRoute),
    // else queued (Queued). Emits nothing.
    SignState admit(const QByteArray &id);
    // A fetching controller's transfer ended one way or another: queued ones get their turn.
    void transferEnded(const QString &id);

    CDMCenter *m_center;
    QList<QByteArray> m_ids;
    int m_type;
    QString m_file;
    QString m_project;
    QString m_listFile;
    QString m_joinedFiles;
    QHash<QByteArray, SignState> m_state;
    QHash<quint16, QByteArray> m_urlSno;    // serial of each FTP address frame still awaited -> device id
    QHash<quint16, QByteArray> m_settledSno; // serials of addresses whose controller is settled
    int m_next = 0;                          // index in m_ids of the next controller to contact
    // The deadlines of the addresses out, on the run's clock.
    CSerialDeadlines m_deadlines;
    CContactPacer m_pacer;                   // counts those contacted, not answering yet
    QMap<QString, CLocalIf> m_interfaces;
    QString m_urlMadeFor;
    bool m_urlMade = false;
    qint64 m_contactMs = -1;
    bool m_ended = false;
    bool m_cancelled = false;
    int m_fetchLimit = -1;
    int m_peakFetching = 0;
    QList<QByteArray> m_queue;          // acknowledged, waiting for a login, in order
    QHash<QString, int> m_fetching;     // id -> ticks of silence left
    QTimer m_watch;
};

#endif
