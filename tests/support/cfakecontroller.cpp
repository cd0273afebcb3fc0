/*
 * Plays a sign controller on a UDP socket: it splits datagrams into frames, records each in
 * received and acknowledges it as the answers table says. With bDownload set, a "url" command
 * stores the address and a command starting with "tx" starts a transfer, fetched either by curl
 * processes stepping through fetchNext and fetchDone or by libcurl on a worker thread. Both ways
 * check each file against the MD5 in its name, report progress to the sender and finish in
 * endTransfer. The object's state belongs to its own thread, which needs a running event loop; the
 * worker works on copies and hands its results back through queued calls.
 */
#include "cfakecontroller.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>

#include "ledframe.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>

#include <mutex>

namespace {

// Parses a command payload; *root is the command object's parent, inside the server envelope's
// "taskContent" when there is one. The caller deletes the document; null when it does not parse.
cJSON *parseCommandPayload(const QByteArray &payload, cJSON **root)
{
    // The length is passed along, so the payload needs no terminating zero.
    cJSON *doc = cJSON_ParseWithLength(payload.constData(), size_t(payload.size()));
    cJSON *content = doc ? cJSON_GetObjectItemCaseSensitive(doc, "taskContent") : nullptr;
    *root = content ? content : doc;
    return doc;
}

} // namespace

CFakeController::CFakeController(QObject *parent)
    : QObject(parent)
{
}

CFakeController::~CFakeController()
{
    // The flag is raised before the join so that stopWhenAsked breaks off a running transfer
    // instead of letting the join wait for it. The join has to come before the members go, since
    // the worker uses this object, and destroying a joinable std::thread would end the program.
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    delete m_socket;
}

// May be called again: the old socket goes first and gives up its port. After a failed bind the
// new socket stays in m_socket, unbound and not connected to readPending.
bool CFakeController::start(const QHostAddress &addr, quint16 port)
{
    delete m_socket;
    m_socket = new QUdpSocket;
    if (!m_socket->bind(addr, port, bShareAddress ? QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint : QUdpSocket::DefaultForPlatform))
        return false;
    connect(m_socket, &QUdpSocket::readyRead, this, &CFakeController::readPending);
    return true;
}

// Sends a frame to the controller's own socket and waits until it turns up in received. Datagrams
// already queued on the socket are read before it, so a true result tells the caller that these
// have been handled. The sentinel's own entry is taken out again, which leaves received as the
// test expects it.
bool CFakeController::waitForSentinel(int timeoutMs)
{
    if (!m_socket)
        return false;
    const QByteArray command("sentinel");
    QUdpSocket from;
    const QByteArray frame = packFrame(QByteArray("{\"cmd\":{\"sentinel\":1}}"), 0xFFFE, false);
    from.writeDatagram(frame, m_socket->localAddress(), m_socket->localPort());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        for (int i = 0; i < received.size(); ++i) {
            if (received.at(i).command == command) {
                received.removeAt(i);
                return true;
            }
        }
        // This is what lets readPending run while the caller waits on the same thread; without it
        // received would not change.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

quint16 CFakeController::port() const
{
    return m_socket ? m_socket->localPort() : 0;
}

// The command is the name of the first member of "cmd", except that a text under "get" is added to
// it: {"cmd":{"url":"x"}} gives "url" and {"cmd":{"get":"devinfo"}} gives "get:devinfo". Payloads
// that do not parse or have no "cmd" object, such as acknowledgements, give an empty result.
QByteArray CFakeController::commandOf(const QByteArray &payload)
{
    QByteArray result;
    cJSON *root = nullptr;
    cJSON *doc = parseCommandPayload(payload, &root);
    if (!doc)
        return result;
    cJSON *cmd = cJSON_GetObjectItemCaseSensitive(root, "cmd");
    if (cJSON_IsObject(cmd) && cmd->child && cmd->child->string) {
        cJSON *get = cJSON_GetObjectItemCaseSensitive(cmd, "get");
        if (cJSON_IsString(get))
            result = QByteArray("get:") + QByteArray(get->valuestring);
        else
            result = cmd->child->string;
    }
    // The strings belong to the document, so the result has taken its copy before this.
    cJSON_Delete(doc);
    return result;
}

QString CFakeController::cmdText(const QByteArray &payload, const char *name)
{
    QString result;
    cJSON *root = nullptr;
    cJSON *doc = parseCommandPayload(payload, &root);
    if (!doc)
        return result;
    // cJSON returns null for a lookup in a null object and takes null as not a string, so a
    // missing "cmd" ends in an empty result without a test of its own. A number gives an empty
    // result too.
    cJSON *item = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "cmd"), name);
    if (cJSON_IsString(item))
        result = QString::fromUtf8(item->valuestring);
    cJSON_Delete(doc);
    return result;
}

void CFakeController::sendMessage(const QByteArray &json, quint16 serial, const QHostAddress &to, quint16 toPort,
                                  bool encode)
{
    if (m_socket)
        m_socket->writeDatagram(packFrame(json, serial, encode), to, toPort);
}

void CFakeController::readPending()
{
    // Reads until nothing is waiting, because readyRead is not emitted for later datagrams while
    // earlier ones are left unread.
    while (m_socket && m_socket->hasPendingDatagrams())
        handleDatagram(m_socket->receiveDatagram());
}

void CFakeController::handleDatagram(const QNetworkDatagram &datagram)
{
    if (!m_socket)
        return;
    const QByteArray bytes = datagram.data();
    qsizetype pos = 0;
    LedFrame frame;
    // A datagram may hold several frames, and pos carries the place from one to the next. The
    // first status other than Frame ends the loop; what is left is dropped, not joined to the next
    // datagram.
    while (readFrame(bytes.constData(), bytes.size(), pos, frame) == LedFrameStatus::Frame) {
        Received r;
        r.serial = frame.serial;
        r.encoded = frame.encoded;
        r.payload = frame.payload;
        r.command = commandOf(frame.payload);
        r.from = datagram.senderAddress();
        r.fromPort = quint16(datagram.senderPort());
        // Recorded before any decision about answering, so commands that stay unanswered are in
        // the list as well.
        received.append(r);
        emit frameReceived(r.serial, r.command);
        // Acknowledgements of our own messages are not answered, nor a test's sentinel.
        if (r.command.isEmpty() || r.command == "sentinel")
            continue;
        const Answer answer = answers.value(r.command, defaultAnswer);
        if (answer.silent)
            continue;
        // Builds for example {"ack":{"cmd":"ok"}}. The extra text goes in as raw JSON after a
        // comma, so it must be one or more complete members without a leading comma.
        QByteArray ack = "{\"ack\":{\"cmd\":\"" + answer.code + "\"";
        if (r.command == "get:devinfo")
            ack += ",\"devinfo\":\"" + baVersion + ',' + baName + ',' + baId + "\"";
        if (!answer.extra.isEmpty())
            ack += ',' + answer.extra;
        ack += "}}";
        // The reply repeats the serial and the encoding of the command, so the sender can match
        // the two.
        const QByteArray reply = packFrame(ack, r.serial, r.encoded);
        const QHostAddress to = r.from;
        const quint16 toPort = r.fromPort;
        // An address is kept just when the acknowledgement accepts it; after another code the
        // earlier address stays in force.
        if (bDownload && r.command == "url" && (answer.code == "ok" || answer.code == "exec"))
            m_url = cmdText(r.payload, "url");
        // The file name is the text of the member that gave the command its name.
        if (bDownload && r.command.startsWith("tx"))
            startTransfer(cmdText(r.payload, r.command.constData()), to, toPort);
        // At least one copy goes out, even with repeat at 0, and each further one follows 20 ms
        // later: delayMs 0 with repeat 3 gives 0, 20 and 40 ms.
        for (int copy = 0; copy < qMax(1, answer.repeat); ++copy) {
            const int delay = answer.delayMs + 20 * copy;
            // Counted when the answer is planned, while answersSent rises when its time has come;
            // equal counts mean that no answer is outstanding.
            ++answersDue;
            if (delay <= 0) {
                m_socket->writeDatagram(reply, to, toPort);
                ++answersSent;
            } else {
                // With this object as context the timer is dropped when the controller is
                // destroyed. The socket is looked up again when the timer fires, as it may have
                // been replaced by then.
                QTimer::singleShot(delay, this, [this, reply, to, toPort]() {
                    if (m_socket)
                        m_socket->writeDatagram(reply, to, toPort);
                    ++answersSent;
                });
            }
        }
    }
}

void CFakeController::startTransfer(const QString &file, const QHostAddress &to, quint16 toPort)
{
    m_reportTo = to;
    m_reportPort = toPort;
    fetched.clear();
    strError.clear();
    bTransferDone = false;
    m_done = 0;
    // The named file itself; a download list adds its entries later.
    m_total = 1;
    if (m_url.isEmpty() || file.isEmpty() || strFetchDir.isEmpty()) {
        // Deferred: the transfer command's acknowledgement goes out first.
        QTimer::singleShot(0, this, [this]() { endTransfer(false, 1, QStringLiteral("no address or file")); });
        return;
    }
    if (bInProcess) {
        fetchInProcess(file);
        return;
    }
    m_queue = QStringList{file};
    // Marks the first file as the one that may turn out to be a download list.
    m_listPending = true;
    QTimer::singleShot(0, this, &CFakeController::fetchNext);
}

namespace {

size_t writeToFile(char *data, size_t size, size_t count, void *file)
{
    // libcurl takes a return value other than the number of bytes offered as a write error. A
    // failed write returns -1, which becomes a huge size_t and so stops the transfer.
    return size_t(static_cast<QFile *>(file)->write(data, qint64(size * count)));
}

int stopWhenAsked(void *stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A value other than 0 makes libcurl abort the transfer. The pointer must be to the atomic
    // flag, which another thread sets.
    return static_cast<std::atomic<bool> *>(stop)->load() ? 1 : 0;
}

// curl_easy_perform() of this libcurl sometimes sits out its whole one-second wait after a PASV
// reply before it connects the data connection (seen with vsftpd as well), which no sign's own
// client does. Driven here through a multi handle that is asked again every few milliseconds, a
// file takes as long as the transfer. The multi handle keeps the connection (and the login) from
// one file to the next.
CURLcode performPromptly(CURLM *multi, CURL *curl)
{
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (!running)
            break;
        long due = -1;
        curl_multi_timeout(multi, &due);
        // Waits at most 5 ms: a due time of 2 waits 2, while 200 or -1 (no timer set) waits 5.
        curl_multi_poll(multi, nullptr, 0, due >= 0 && due < 5 ? int(due) : 5, nullptr);
    }
    int left = 0;
    // The outcome of the transfer itself comes through this message; the return value of
    // curl_multi_perform tells about the multi handle alone.
    while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            result = message->data.result;
    }
    // Must be taken out before the caller can add the same handle again for the next file.
    curl_multi_remove_handle(multi, curl);
    return result;
}

} // namespace

void CFakeController::fetchInProcess(const QString &file)
{
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // An earlier worker is stopped and joined first, because assigning to a joinable std::thread
    // ends the program. The flag is lowered after the join; left raised, it would abort the new
    // transfer at once.
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    m_stop = false;
    const QHostAddress own = m_socket ? m_socket->localAddress() : QHostAddress();
    QByteArray interface;
    if (!own.isNull() && own != QHostAddress(QHostAddress::AnyIPv4) && own != QHostAddress(QHostAddress::Any))
        interface = own.toString().toLatin1();
    // Address and folder are copied here, on the object's thread, so the worker does not read
    // members that may change meanwhile.
    const QString url = m_url;
    const QDir dir(strFetchDir);
    m_worker = std::thread([this, url, dir, file, interface]() {
        CURL *curl = curl_easy_init();
        CURLM *multi = curl_multi_init();
        QStringList names{file};
        int index = 0;
        QString why;
        // The list grows while the loop walks it: checkFetched appends the paths of a download
        // list to names. The loop ends when index has caught up, or earlier with a reason in why.
        while (curl && multi && index < names.size()) {
            const QString name = names.at(index);
            if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
                why = QStringLiteral("unsafe name ") + name;
                break;
            }
            QFile out(dir.filePath(name));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                why = QStringLiteral("cannot write ") + out.fileName();
                break;
            }
            // One handle for every file: the session and its login are kept from one to the next.
            const QByteArray address = (url + name).toUtf8();
            curl_easy_setopt(curl, CURLOPT_URL, address.constData());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            // Progress reports are off by default in libcurl; without this line stopWhenAsked
            // would not be called.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_stop);
            if (!interface.isEmpty())
                curl_easy_setopt(curl, CURLOPT_INTERFACE, interface.constData());
            const CURLcode result = performPromptly(multi, curl);
            // Closing writes out what QFile still buffers, so the check below reads the whole
            // file.
            out.close();
            if (result != CURLE_OK) {
                why = QStringLiteral("curl %1: %2").arg(int(result)).arg(QString::fromLatin1(curl_easy_strerror(result)));
                break;
            }
            QFile in(out.fileName());
            if (!in.open(QIODevice::ReadOnly)) {
                why = QStringLiteral("fetched file missing");
                break;
            }
            why = checkFetched(name, in.readAll(), index == 0, &names);
            if (!why.isEmpty())
                break;
            ++index;
            const int total = int(names.size());
            // Queued because fetched, the serial and the socket belong to the object's thread. The
            // first of 4 files reports 25; the last sends no notify, since endTransfer speaks for
            // it.
            QMetaObject::invokeMethod(this, [this, name, index, total]() {
                fetched << name;
                m_done = index;
                m_total = total;
                if (index < total)
                    sendMessage("{\"cmd\":{\"notify\":" + QByteArray::number(index * 100 / total) + "}}", m_msgSerial++,
                                m_reportTo, m_reportPort);
            }, Qt::QueuedConnection);
        }
        if (!curl || !multi)
            why = QStringLiteral("no curl handle");
        // Logged out (QUIT) before the end is told: a sender may give the login to the next sign.
        // The connection lives in the multi handle: its cleanup ends the session.
        if (curl)
            curl_easy_cleanup(curl);
        if (multi)
            curl_multi_cleanup(multi);
        const bool ok = why.isEmpty();
        // A failing file leaves index where it was, so the number told to the sender counts from
        // 1: a failure of the third file has index 2 and reports 3.
        const int failedIndex = index + 1;
        QMetaObject::invokeMethod(this, [this, ok, failedIndex, why]() { endTransfer(ok, failedIndex, why); },
                                  Qt::QueuedConnection);
    });
}

// Compares the name up to its first dot with the MD5 of the content, without case. Returns an
// empty string when they agree and the reason otherwise. It works on its arguments alone, since
// both the worker and the object's thread call it; paths found in a list are appended to listed
// unless already there.
QString CFakeController::checkFetched(const QString &name, const QByteArray &content, bool isFirst, QStringList *listed)
{
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    if (name.section(QLatin1Char('.'), 0, 0).compare(md5, Qt::CaseInsensitive) != 0)
        return QStringLiteral("MD5 of %1 is %2").arg(name, md5);
    // A download list names the files to fetch next; any other file stands alone.
    QDomDocument doc;
    if (isFirst && name.endsWith(QLatin1String(".xml")) && doc.setContent(content)
        && doc.documentElement().tagName() == QLatin1String("Node")
        && doc.documentElement().attribute(QStringLiteral("Level")) == QLatin1String("9")) {
        const QDomNodeList items = doc.documentElement().elementsByTagName(QStringLiteral("Attribute"));
        for (int i = 0; i < items.size(); ++i) {
            const QDomElement e = items.at(i).toElement();
            if (e.attribute(QStringLiteral("Name")) == QLatin1String("Path") && !listed->contains(e.text()))
                *listed << e.text();
        }
    }
    return QString();
}

// One step of the transfer by process: files already fetched are checked first, then an empty
// queue means success, and otherwise curl is started for the next name. fetchDone calls back here
// after each good file.
void CFakeController::fetchNext()
{
    if (!m_batch.isEmpty()) {
        // Fetched together with the one before: only its check is left.
        m_current = m_batch.takeFirst();
        fetchDone(true);
        return;
    }
    if (m_queue.isEmpty()) {
        endTransfer(true, 0, QString());
        return;
    }
    m_current = m_queue.takeFirst();
    // One session for every file the list names, as a controller that logs in once.
    QStringList more;
    // The first file goes alone, as its content decides what follows. After a list naming a, b and
    // c, one process fetches all three: a as m_current, b and c as more.
    if (bOneSession && !m_listPending) {
        more = m_queue;
        m_queue.clear();
    }
    for (const QString &name : qAsConst(more)) {
        if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
            endTransfer(false, m_done + 1, QStringLiteral("unsafe name ") + name);
            return;
        }
    }
    auto *curl = new QProcess(this);
    curl->setProcessChannelMode(QProcess::SeparateChannels);
    // Names are taken as they stand (no globbing); a name that leaves the folder is refused first.
    if (m_current.contains(QLatin1Char('/')) || m_current.startsWith(QLatin1Char('.'))) {
        endTransfer(false, m_done + 1, QStringLiteral("unsafe name ") + m_current);
        curl->deleteLater();
        return;
    }
    const QString out = QDir(strFetchDir).filePath(m_current);
    connect(curl, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, curl, more](int code, QProcess::ExitStatus status) {
                const QByteArray err = curl->readAllStandardError();
                curl->deleteLater();
                if (status != QProcess::NormalExit || code != 0) {
                    endTransfer(false, m_done + 1,
                                QStringLiteral("curl %1: %2").arg(code).arg(QString::fromLocal8Bit(err).trimmed()));
                    return;
                }
                // Filled only after curl ended well, so fetchNext finds these files on disk and
                // has just their checks left to run.
                m_batch = more;
                fetchDone(true);
            });
    connect(curl, &QProcess::errorOccurred, this, [this, curl](QProcess::ProcessError e) {
        // Other errors, such as a crash, are followed by finished and reported there; handling
        // them here too would end the transfer twice.
        if (e == QProcess::FailedToStart) {
            curl->deleteLater();
            endTransfer(false, m_done + 1, QStringLiteral("curl did not start"));
        }
    });
    QStringList args{QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--globoff"),
                     QStringLiteral("--max-time"), QStringLiteral("20"), QStringLiteral("--output"), out};
    // A controller bound to an address of its own fetches from it, as a sign on its own address
    // would: the FTP server tells the signs apart by address.
    const QHostAddress own = m_socket ? m_socket->localAddress() : QHostAddress();
    if (!own.isNull() && own != QHostAddress(QHostAddress::AnyIPv4) && own != QHostAddress(QHostAddress::Any))
        args << QStringLiteral("--interface") << own.toString();
    // Address and name are joined as they are, so the address has to bring its own closing slash.
    // Below, each output option is followed by its URL, since curl pairs them in order.
    args << m_url + m_current;
    for (const QString &name : qAsConst(more))
        args << QStringLiteral("--output") << QDir(strFetchDir).filePath(name) << m_url + name;
    curl->start(strCurl, args);
}

void CFakeController::fetchDone(bool)
{
    QFile f(QDir(strFetchDir).filePath(m_current));
    if (!f.open(QIODevice::ReadOnly)) {
        endTransfer(false, m_done + 1, QStringLiteral("fetched file missing"));
        return;
    }
    // Taken and cleared before the check, so that later files are not read as lists. The paths a
    // list names go into m_queue.
    const bool first = m_listPending;
    m_listPending = false;
    const QString bad = checkFetched(m_current, f.readAll(), first, &m_queue);
    if (!bad.isEmpty()) {
        endTransfer(false, m_done + 1, bad);
        return;
    }
    fetched << m_current;
    // A list of 3 files makes the total 4, so the reports run 25, 50 and 75; the last file is
    // followed by the end message instead.
    if (first)
        m_total += m_queue.size();
    ++m_done;
    if (!m_queue.isEmpty() || !m_batch.isEmpty())
        sendMessage("{\"cmd\":{\"notify\":" + QByteArray::number(m_done * 100 / m_total) + "}}", m_msgSerial++,
                    m_reportTo, m_reportPort);
    fetchNext();
}

void CFakeController::endTransfer(bool ok, int failedIndex, const QString &why)
{
    // Emptied here because a failure can leave names behind, which would otherwise be fetched or
    // checked in the next transfer.
    m_queue.clear();
    m_batch.clear();
    strError = why;
    bTransferDone = true;
    if (ok)
        sendMessage("{\"cmd\":{\"txOK\":1}}", m_msgSerial++, m_reportTo, m_reportPort);
    else
        sendMessage("{\"cmd\":{\"txErr\":" + QByteArray::number(failedIndex) + "}}", m_msgSerial++, m_reportTo,
                    m_reportPort);
    // Emitted last, so that a slot finds the error text and the done flag set and the end message
    // already passed to the socket.
    emit transferFinished(ok);
}
