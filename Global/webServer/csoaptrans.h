#ifndef CSOAPTRANS_H
#define CSOAPTRANS_H

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

#include "csoaphttptransport.h"
#include "csvrrecords.h"

class CBusyGuard;
class CTaskInfo;
struct cJSON;

// The client of the management web service (SOAP 1.1 over HTTP). Each operation queues one
// request and returns at once; its caller goes on from the answer's text, handed to it from the
// event loop: the service's text, "-1" for a fault, a failed HTTP exchange (no answer, an answer
// whose status is not 2xx, one longer than 64 MB) or an answer without a return value, "-2" when
// no answer came in time (gWaitTimes.soapReplyMs). Requests go one at a time, in the order they
// were queued. An answer "9012" (session expired) closes the session.
// GUI thread only.
class CSoapTrans : public QObject
{
    Q_OBJECT
public:
    explicit CSoapTrans(QObject *parent = nullptr);
    ~CSoapTrans() override;

    bool bLogin = false;
    CSoapHttpTransport transport;
    QString strPost;
    QString strUuid;
    QString strNameSpace;
    QString strAuthUser;
    QString strAuthPwd;

    void setWebServer(const QString &host, quint16 port, const QString &post, const QString &nameSpace,
                      const QString &user, const QString &pwd);
    QString host() const { return transport.host(); }
    quint16 port() const { return transport.port(); }

    // What a request's caller goes on with: the answer's text ("-1" a fault or a failed exchange,
    // "-2" no answer in time).
    using Answer = std::function<void(const QString &answer)>;
    // Queues a request: it goes when the requests before it have ended, with the session id as it
    // stands then (a log-in queued before it sets it). done runs from the event loop, never inside
    // this call, and not at all once context (when given) is gone. When context goes, done (and
    // whatever it holds) is freed at once: a request still queued leaves the queue unsent; the one
    // on its way keeps its place until its answer or deadline, so that the session's requests stay
    // in order, and its answer is dropped.
    // kind: an operator's request keeps the program busy (busyguard.h) while it is queued or on its
    // way and its caller is still there. A background request (work nobody waits for) goes in the
    // same queue, in the same order and under the same rules, but never makes the program busy: an
    // operator's action started meanwhile is not refused, its requests simply wait their turn.
    void request(const char *method, QMap<QString, QString> args, QObject *context, Answer done,
                 bool withUuid = true, SvrRequestKind kind = SvrRequestKind::Operator);
    // Requests queued or on their way (also one whose caller went while it was on its way).
    int pendingRequests() const { return int(m_queue.size()) + (m_current ? 1 : 0); }

    // The operations, queued (see request); integers go out as decimal text, every one but login
    // adds uuid. Each is an operator's request unless kind says otherwise.
    void login(const QString &userName, const QString &password, QObject *context, Answer done,
               SvrRequestKind kind = SvrRequestKind::Operator);
    void logout(QObject *context, Answer done, SvrRequestKind kind = SvrRequestKind::Operator);
    void getSystemInfo(QObject *context, Answer done, SvrRequestKind kind = SvrRequestKind::Operator);
    void getRecordById(const QString &id, int modelId, QObject *context, Answer done,
                       SvrRequestKind kind = SvrRequestKind::Operator);
    void deleteRecord(const QString &id, int modelId, const QString &p1, QObject *context, Answer done,
                      SvrRequestKind kind = SvrRequestKind::Operator);
    void getRecordList(const QString &condition, int pageIndex, int pageSize, int modelId, QObject *context,
                       Answer done, SvrRequestKind kind = SvrRequestKind::Operator);
    void getFTPUrl(const QString &uploadFileJson, QObject *context, Answer done,
                   SvrRequestKind kind = SvrRequestKind::Operator);
    void add(const QString &jsonInfo, int modelId, QObject *context, Answer done,
             SvrRequestKind kind = SvrRequestKind::Operator);
    void update(const QString &jsonInfo, int modelId, QObject *context, Answer done,
                SvrRequestKind kind = SvrRequestKind::Operator);
    void deleteBatch(const QString &ids, int modelId, const QString &p1, QObject *context, Answer done,
                     SvrRequestKind kind = SvrRequestKind::Operator);
    void checkDeviceIds(const QString &idJson, QObject *context, Answer done,
                        SvrRequestKind kind = SvrRequestKind::Operator);
    void batchDevicesMove(const QString &json, QObject *context, Answer done,
                          SvrRequestKind kind = SvrRequestKind::Operator);

    // Readers of the answers (argument texts are the UTF-8 bytes of an answer).
    static void resultText(QString &s);
    // Sets strUuid from the answer and, for a complete one, bLogin.
    int parseData_login(const char *text, QString &svrIP, quint16 &svrPort, QString &userId, QString &unitId,
                        bool &fullRight);
    static bool parseData_item(const char *text, const QString &key, QString &out, int kind);
    static QString makeCondition(const QString &field, const QString &op, const QString &value);
    static QString makeCondition2(const QString &op, const QString &key1, const QString &value1,
                                  const QString &key2, const QString &value2);
    // One service record into a tree node (*node, which the caller owns, also after false); a
    // device record also goes into the device list, updating the record of its id that is there.
    static bool parseData_node(cJSON *item, cJSON **node, int kind);
    // The answer's records as nodes into parent's "child" array; count is the number of records
    // in the answer, taken or not.
    static bool parseData_child(const char *text, cJSON *parent, int kind, int &count);
    static bool parseData_ftpSvr(const char *text, QMap<QString, CFtpSvrInfo *> *map);
    static bool parseData_resList(const char *text, QMap<QString, CResInfo *> *map);
    static bool parseData_user(const char *text, QMap<int, QString> *map);
    // Task records of the history; filter 0 all, 1 programs sent, 2 programs still being sent,
    // other values every program. A task replaced under its id is released.
    static bool parseData_task(const char *text, const QString &creator, QMap<int, CTaskInfo *> *map,
                               quint8 filter);
    static bool parseData_ftpUrl(const char *text, QString &xmlPath, QStringList *files);

private slots:
    void getResponse();

private:
    // The answer of the post that came in, as its caller gets it.
    QString readResponse();

    struct Queued
    {
        quint64 id = 0;
        QString method;
        QMap<QString, QString> args;
        bool withUuid = true;
        // Empty once the caller's context went: its answer goes to nobody.
        Answer done;
        SvrRequestKind kind = SvrRequestKind::Operator;
        bool callerGone = false;
        // The watch on the context's end.
        QMetaObject::Connection contextWatch;
    };
    // Sends the next queued request when none is on its way.
    void sendNext();
    void scheduleSend();
    // The request on its way ended with this answer: its caller goes on, then the next is sent.
    void finishCurrent(const QString &answer);
    // The context of the request of that id went: its callback is freed now.
    void contextGone(quint64 id);
    // An operator's request whose caller is still there is queued or on its way.
    bool operatorWaits() const;
    // Takes the busy state while an operator waits, and lets it go when none does.
    void updateBusy();

    std::deque<Queued> m_queue;
    std::unique_ptr<Queued> m_current;
    quint64 m_lastId = 0;
    QTimer m_deadline;
    bool m_sendScheduled = false;
    std::unique_ptr<CBusyGuard> m_busy;
};

#endif // CSOAPTRANS_H
