#ifndef DEVICEWAITS_H
#define DEVICEWAITS_H

// The replies of devices and the messages that report their outcome, and the two checks that
// come before and after device actions.
//
// A command goes out with a new serial; the device centre keeps every reply by its serial (with
// the id of the device that sent it) until it is taken. The waits below take the reply of their
// own serial, so replies of other devices arriving in between never hide it: each device is
// reported by its own answer, and only a device that never answered is reported as "TimeOut".
// Nothing waits inside a call: each call returns at once, and its outcome (the box, then done) is
// told later from the event loop. The wait is a child of its context: when the context is deleted
// first, no box shows and done never runs, so done may use whatever the context owns.

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include "cpacedcommand.h"

#include <functional>

class QWidget;

// One device a command went to: the command's serial, the device id, and the result (-1 until
// the reply has come, then the reply's code, 0 meaning success; a caller sets another value for
// a device that its command never reached, which is then reported without being waited for).
struct RevInfo
{
    quint16 iSno = 0;
    QString strDevId;
    int iRes = -1;
};

// The reply code (0-65535) of the reply to sno, or -1 when none came within timeoutMs (plus
// gWaitTimes.svrExtraWaitMs in server mode), handed to done. Shows nothing.
void waitRevInfo(QObject *context, quint16 sno, int timeoutMs, std::function<void(int code)> done);

// Awaits the reply to sno and shows "Succ:", "Fail:" or "TimeOut:" followed by the title; done gets
// true only when the reply came with code 0. In server mode without wait no reply is awaited:
// "Sended" when the link to the device server is up (true), else the device-server failure text
// (false, nothing was sent); a link being opened is awaited, so that the box says what the
// command's task row will say. done runs after the box has closed, and only while context still
// exists.
void dealRevInfo(QObject *context, QWidget *parent, quint16 sno, const QString &title, int timeoutMs, bool wait,
                 std::function<void(bool ok)> done = {});

// Awaits every entry's reply, for at most timeoutMs, then shows one box: the title, then one line
// per entry in list order with the device's name, ":" and Succ, Fail or TimeOut. In server mode no
// reply is awaited: "Sended" or the device-server failure text, as for dealRevInfo without wait;
// the results stay -1. done gets the entries
// with their results after the box has closed, while context still exists. An empty list shows
// nothing and done runs with it.
void dealRevInfoList(QObject *context, QWidget *parent, const QList<RevInfo> &list, const QString &title,
                     int timeoutMs, std::function<void(const QList<RevInfo> &list)> done = {});

// Sends a command to each of ids (in that order) paced as a Send paces its contacts (CPacedCommand:
// switched-off signs cannot starve the ones that answer), each sign awaited for timeoutMs from its
// own send. Once every sign has settled, settled(run) runs (to say what the kernel refused, say),
// then with report the box dealRevInfoList shows, in the same words; done gets the entries after
// the box has closed, while context still exists. In server mode the commands go to the device
// server without a reply wait and the box is dealRevInfoList's. The run is a child of context.
void dealPacedCommand(QObject *context, QWidget *parent, const QList<QByteArray> &ids,
                      const CPacedCommand::Send &send, const QString &title, int timeoutMs, bool report,
                      std::function<void(const CPacedCommand &run)> settled = {},
                      std::function<void(const QList<RevInfo> &list)> done = {});

// The replies to a set of serials, collected without waiting inside a call: done runs once, from
// the event loop, when every serial has its reply or timeoutMs have passed, with each serial's code
// (-1 for none); the watch then deletes itself. It is a child of context: gone with it, and done
// never runs. Serials only: the caller finds its devices and records again in done.
class CReplyWatch : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const QMap<quint16, int> &codes)>;
    static CReplyWatch *watch(QObject *context, const QList<quint16> &snos, int timeoutMs, Done done);

private:
    CReplyWatch(QObject *context, const QList<quint16> &snos, Done done);
    void take(quint16 sno);
    void finish();

    QSet<quint16> m_waiting;
    QMap<quint16, int> m_codes;
    Done m_done;
    QTimer m_deadline;
    bool m_finished = false;
};

// Whether a device command may go out: false (with a message) when no device is selected, or when
// in LAN mode a selected device is a server device.
bool checkDeviceSelected(QWidget *parent);

// What a network-start or log-in result means: true when the program goes on (some results ask
// the operator first).
bool dealLoginResult(int result, QWidget *parent);

#endif // DEVICEWAITS_H
