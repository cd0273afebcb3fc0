#ifndef CSOAPHTTPTRANSPORT_H
#define CSOAPHTTPTRANSPORT_H

// The HTTP transport of the management-service client: one POST at a time of a SOAP envelope,
// as an HTTP/1.0 request that carries only Host, Content-Type "text/xml;charset=utf-8", an empty
// SOAPAction and Content-Length. It runs on libcurl's multi interface driven by the event loop of
// the thread that made it (socket notifiers and a timer), so a caller that waits by delivering
// events keeps its windows alive. The answer is limited while it arrives: a body longer than the
// limit (counted as it comes off the wire; no compressed coding is asked for or undone) or
// headers beyond a sane size end the exchange as failed.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <utility>

class QSocketNotifier;
class QTimer;

class CSoapHttpTransport : public QObject
{
    Q_OBJECT
public:
    explicit CSoapHttpTransport(QObject *parent = nullptr);
    ~CSoapHttpTransport() override;

    void setHost(const QString &host, quint16 port);
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

    // Answers longer than this many bytes are not taken.
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswer = bytes; }

    // Posts body to path on the host. A post still running is abandoned first: its answer never
    // comes. False when the exchange could not even be started (responseReady then never comes);
    // otherwise responseReady comes from the event loop, never from inside this call.
    bool submitRequest(const QByteArray &body, const QString &path);
    // Abandons the running post, if any; responseReady does not come for it.
    void abort();
    bool isRunning() const { return m_easy != nullptr; }

    // The outcome of the last post, valid from responseReady until the next submitRequest.
    // ok: an HTTP answer came in whole within the limits (whatever its status).
    bool ok() const { return m_ok; }
    long status() const { return m_status; }
    const QByteArray &answer() const { return m_answer; }
    // The answer, handed over: the transport keeps nothing of it.
    QByteArray takeAnswer() { return std::exchange(m_answer, QByteArray()); }
    // Why the exchange failed, for the log.
    QString errorString() const { return m_error; }

signals:
    void responseReady();

private:
    friend struct SoapCurlGlue;
    void onSocket(int fd, bool readable);
    void onTimer();
    void afterCurl();
    void watch(int fd, int what);
    void release();

    QString m_host;
    quint16 m_port = 80;
    qint64 m_maxAnswer = 64 * 1024 * 1024;

    void *m_multi = nullptr; // CURLM
    void *m_easy = nullptr;  // CURL of the running post
    void *m_headers = nullptr; // curl_slist
    QByteArray m_body;
    QTimer *m_timer = nullptr;
    struct Notifiers
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    QHash<int, Notifiers> m_sockets;

    bool m_ok = false;
    long m_status = 0;
    QByteArray m_answer;
    qint64 m_headerBytes = 0;
    bool m_tooBig = false;
    QString m_error;
};

#endif // CSOAPHTTPTRANSPORT_H
