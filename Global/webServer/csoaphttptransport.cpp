#include "csoaphttptransport.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

namespace {
// Far above the few header lines of a service answer; a peer that keeps sending headers is cut off.
constexpr qint64 MaxHeaderBytes = 256 * 1024;
} // namespace

// The bridge from libcurl's C callbacks to the transport's members. None of them calls back into
// libcurl or delivers events: they only record, and watch or stop watching sockets.
struct SoapCurlGlue
{
    static size_t write(char *data, size_t size, size_t count, void *userp)
    {
        auto *self = static_cast<CSoapHttpTransport *>(userp);
        const size_t n = size * count;
        if (qint64(self->m_answer.size()) + qint64(n) > self->m_maxAnswer) {
            self->m_tooBig = true;
            return 0; // ends the exchange as failed
        }
        self->m_answer.append(data, int(n));
        return n;
    }

    static size_t header(char *, size_t size, size_t count, void *userp)
    {
        auto *self = static_cast<CSoapHttpTransport *>(userp);
        const size_t n = size * count;
        self->m_headerBytes += qint64(n);
        return self->m_headerBytes > MaxHeaderBytes ? 0 : n;
    }

    static int socket(CURL *, curl_socket_t fd, int what, void *userp, void *)
    {
        static_cast<CSoapHttpTransport *>(userp)->watch(int(fd), what);
        return 0;
    }

    static int timer(CURLM *, long timeoutMs, void *userp)
    {
        auto *self = static_cast<CSoapHttpTransport *>(userp);
        if (timeoutMs < 0)
            self->m_timer->stop();
        else
            self->m_timer->start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }
};

CSoapHttpTransport::CSoapHttpTransport(QObject *parent)
    : QObject(parent)
{
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!curlReady)
        qWarning() << "CSoapHttpTransport: libcurl did not initialise";
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CSoapHttpTransport::onTimer);
}

CSoapHttpTransport::~CSoapHttpTransport()
{
    release();
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM *>(m_multi));
}

void CSoapHttpTransport::setHost(const QString &host, quint16 port)
{
    m_host = host;
    m_port = port;
}

bool CSoapHttpTransport::submitRequest(const QByteArray &body, const QString &path)
{
    release();
    m_ok = false;
    m_status = 0;
    m_answer.clear();
    m_headerBytes = 0;
    m_tooBig = false;
    m_error.clear();

    if (!m_multi) {
        CURLM *multi = curl_multi_init();
        if (!multi) {
            m_error = QStringLiteral("libcurl not available");
            return false;
        }
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &SoapCurlGlue::socket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &SoapCurlGlue::timer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        m_multi = multi;
    }
    CURL *easy = curl_easy_init();
    if (!easy) {
        m_error = QStringLiteral("libcurl not available");
        return false;
    }

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_host);
    url.setPort(m_port);
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    const QByteArray target = url.toEncoded();
    m_body = body;

    // The request carries exactly what the service is known to take: the headers libcurl adds
    // unasked (Accept, and Expect for a large body) are removed, and no compressed coding is
    // offered, so the answer's size on the wire is the size it takes in memory.
    curl_slist *headers = nullptr;
    for (const char *line : {"Content-Type: text/xml;charset=utf-8", "SOAPAction;", "Accept:", "Expect:"})
        headers = curl_slist_append(headers, line);
    m_headers = headers;

    curl_easy_setopt(easy, CURLOPT_URL, target.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    // The service is reached directly, never through a proxy named in the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_body.constData());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_maxAnswer));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &SoapCurlGlue::write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &SoapCurlGlue::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);

    m_easy = easy;
    if (curl_multi_add_handle(static_cast<CURLM *>(m_multi), easy) != CURLM_OK) {
        m_error = QStringLiteral("libcurl refused the request");
        release();
        return false;
    }
    // Adding the handle asked for a timer; the exchange starts when the event loop runs it.
    return true;
}

void CSoapHttpTransport::abort()
{
    release();
}

void CSoapHttpTransport::release()
{
    if (m_easy) {
        // Removing the handle closes its connection; libcurl says so through the socket callback.
        curl_multi_remove_handle(static_cast<CURLM *>(m_multi), static_cast<CURL *>(m_easy));
        curl_easy_cleanup(static_cast<CURL *>(m_easy));
        m_easy = nullptr;
    }
    if (m_headers) {
        curl_slist_free_all(static_cast<curl_slist *>(m_headers));
        m_headers = nullptr;
    }
    m_timer->stop();
    // Possibly called from a notifier's own signal: they go by the event loop.
    for (const Notifiers &n : qAsConst(m_sockets)) {
        for (QSocketNotifier *s : {n.read, n.write}) {
            if (s) {
                s->setEnabled(false);
                s->deleteLater();
            }
        }
    }
    m_sockets.clear();
    m_body.clear();
}

void CSoapHttpTransport::watch(int fd, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const auto it = m_sockets.find(fd);
        if (it == m_sockets.end())
            return;
        for (QSocketNotifier *s : {it->read, it->write}) {
            if (s) {
                s->setEnabled(false);
                s->deleteLater();
            }
        }
        m_sockets.erase(it);
        return;
    }
    Notifiers &n = m_sockets[fd];
    if (!n.read) {
        n.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(n.read, &QSocketNotifier::activated, this, [this, fd]() { onSocket(fd, true); });
    }
    if (!n.write) {
        n.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(n.write, &QSocketNotifier::activated, this, [this, fd]() { onSocket(fd, false); });
    }
    n.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    n.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CSoapHttpTransport::onSocket(int fd, bool readable)
{
    if (!m_easy)
        return;
    int running = 0;
    curl_multi_socket_action(static_cast<CURLM *>(m_multi), curl_socket_t(fd),
                             readable ? CURL_CSELECT_IN : CURL_CSELECT_OUT, &running);
    afterCurl();
}

void CSoapHttpTransport::onTimer()
{
    if (!m_easy)
        return;
    int running = 0;
    curl_multi_socket_action(static_cast<CURLM *>(m_multi), CURL_SOCKET_TIMEOUT, 0, &running);
    afterCurl();
}

void CSoapHttpTransport::afterCurl()
{
    while (m_easy) {
        int left = 0;
        CURLMsg *msg = curl_multi_info_read(static_cast<CURLM *>(m_multi), &left);
        if (!msg)
            return;
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != m_easy)
            continue;
        const CURLcode code = msg->data.result;
        long status = 0;
        curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_RESPONSE_CODE, &status);
        m_status = status;
        m_ok = code == CURLE_OK;
        if (m_tooBig || code == CURLE_FILESIZE_EXCEEDED)
            m_error = QStringLiteral("answer longer than %1 bytes").arg(m_maxAnswer);
        else if (m_headerBytes > MaxHeaderBytes)
            m_error = QStringLiteral("answer headers longer than %1 bytes").arg(MaxHeaderBytes);
        else if (!m_ok)
            m_error = QString::fromUtf8(curl_easy_strerror(code));
        if (!m_ok)
            m_answer = QByteArray(); // a part of an answer is no answer; its memory goes now
        release();
        emit responseReady();
        return;
    }
}
