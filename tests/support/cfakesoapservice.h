#ifndef CFAKESOAPSERVICE_H
#define CFAKESOAPSERVICE_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

class QTcpServer;
class QTcpSocket;

// One request the fake management service received, read with a real XML parser.
struct CSoapRequest
{
    QString path;
    QString contentType;
    bool hasSoapAction = false;
    QString soapAction;
    QString method;      // local name of the body's method element
    QString nameSpace;   // its namespace
    QString authUser;    // TAuthHeader/UserName
    QString authPwd;     // TAuthHeader/Password
    QList<QPair<QString, QString>> args; // argument elements in the order they came
    QByteArray body;
    // What is wrong with the envelope: empty for a request as the service expects it.
    QStringList problems;

    QStringList argNames() const;
    QString arg(const QString &name) const;
};

// What the service answers to one request.
struct CSoapReply
{
    enum Kind {
        Return,     // a SOAP answer whose return value is text
        Fault,      // HTTP 500 with a SOAP Fault whose fault string is text
        HttpError,  // the HTTP status with a plain body
        Raw,        // status 200 with text as the whole body
        NoReturn,   // a SOAP answer whose response element has no return value
        Silence,    // never answers (the connection stays open until the service stops)
        Held        // a SOAP answer whose return value is text, kept back until releaseHeld()
    };
    Kind kind = Return;
    QString text;
    int status = 200;
    int delayMs = 0;     // the answer leaves this long after the request came

    static CSoapReply ret(const QString &text, int delayMs = 0);
    static CSoapReply fault(const QString &faultString);
    static CSoapReply http(int status);
    static CSoapReply raw(const QString &body);
    static CSoapReply noReturn();
    static CSoapReply silence();
    static CSoapReply held(const QString &text);
};

// A management service (SOAP 1.1 over HTTP) on a free loopback port for tests. Every request is
// recorded and its envelope checked (SOAP-ENV envelope with the encoding style, the TAuthHeader
// with the expected account, the method element in the expected namespace, xsd:string arguments
// in ascending order of their names, content type and empty SOAPAction); the answer is scripted
// per operation: first the replies queued for it, then the handler, then the operation's fixed
// reply, then an empty return value.
class CFakeSoapService : public QObject
{
    Q_OBJECT
public:
    explicit CFakeSoapService(QObject *parent = nullptr);
    ~CFakeSoapService() override;

    bool start();
    void stop();
    quint16 port() const;

    // What the checks expect.
    QString expectedPath = QStringLiteral("/KV310WebService/IKv310");
    QString expectedNameSpace = QStringLiteral("http://127.0.0.1:8080/KV310/");
    QString expectedUser = QStringLiteral("xxoRw_Wsxlqc");
    QString expectedPwd = QStringLiteral("zxbPi#7377");

    // Scripts.
    void enqueue(const QString &method, const CSoapReply &reply);
    void setReply(const QString &method, const CSoapReply &reply);
    // Called for a request that has no queued reply; true when it filled the reply.
    std::function<bool(const CSoapRequest &, CSoapReply &)> handler;
    // Added to every answer's delay.
    int delayMs = 0;
    // The answers of kind Held kept back so far, and sending them (oldest first); how many went.
    int heldCount() const { return m_held.size(); }
    int releaseHeld();

    // What came.
    QList<CSoapRequest> requests;
    int count(const QString &method) const;
    QList<CSoapRequest> requestsOf(const QString &method) const;
    // Every problem of every request, each prefixed with its method.
    QStringList problems() const;
    void clearRequests() { requests.clear(); }

    // The answer bodies, for tests of the reader.
    static QByteArray returnEnvelope(const QString &method, const QString &text);
    static QByteArray faultEnvelope(const QString &faultString);

signals:
    void requestReceived(const QString &method);

private slots:
    void onNewConnection();

private:
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const CSoapRequest &request);
    CSoapRequest readRequest(const QByteArray &head, const QByteArray &body) const;

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_inbox;
    QHash<QString, QQueue<CSoapReply>> m_queued;
    QHash<QString, CSoapReply> m_fixed;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> m_held;
};

#endif // CFAKESOAPSERVICE_H
