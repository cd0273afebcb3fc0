#ifndef CDOWNLOADRUN_H
#define CDOWNLOADRUN_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class CDMCenter;

// One download sent to several controllers on the local network at once. Every controller gets
// the same two frames as when it is sent to alone, in the same order: the FTP address, and once
// it has taken that, the transfer command. What differs is that the waits overlap: the addresses
// go to every controller first, their acknowledgements are collected under one deadline, and each
// controller's transfer command goes out as soon as its own acknowledgement is in. A controller
// that is silent or slow therefore costs the others nothing.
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
        Accepted        // acknowledged; its transfer command went out
    };
    Q_ENUM(SignState)

    // ids in the order the controllers are addressed; the rest as CDMCenter::sendCmdDownLoad.
    CDownLoadRun(CDMCenter *center, const QList<QByteArray> &ids, int type, const QString &file,
                 const QString &project, const QString &listFile, QObject *parent = nullptr);

    // Sends every FTP address and arms the one deadline (the acknowledgement wait, counted from
    // the last address sent). Returns at once; the outcome comes through the signals.
    void start();
    // Stops the run: no transfer command goes out any more, and every controller still being
    // contacted counts as not answering.
    void cancel();

    bool contacting() const { return m_waiting > 0; }
    SignState state(const QByteArray &id) const { return m_state.value(id, NoRoute); }
    QList<QByteArray> ids() const { return m_ids; }
    // From start() to the moment the last acknowledgement was in or the deadline passed.
    qint64 contactMs() const { return m_contactMs; }

signals:
    // A controller's state changed (SignState as int).
    void signChanged(QString id, int state);
    // Every controller has answered, or the deadline has passed.
    void contactEnded();

private slots:
    void replyKept(quint16 sno);
    void deadline();

private:
    // Records a settled state and says so; false (nothing emitted) for a controller settled before.
    bool settle(const QByteArray &id, SignState state);
    // Sends the transfer command; the state it settles in (Accepted, or NoRoute without a record).
    SignState sendTransfer(const QByteArray &id);
    // Marks the contact ended (deadline stopped, time taken); emits nothing. False when it had ended.
    bool markEnded();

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
    int m_waiting = 0;
    QTimer m_deadline;
    QElapsedTimer m_clock;
    qint64 m_contactMs = -1;
    bool m_ended = false;
};

#endif
