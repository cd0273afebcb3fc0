#include "csoaptrans.h"

#include <QDebug>
#include <QTimer>

#include "busyguard.h"
#include "cdmcenter.h"
#include "soapwire.h"
#include "waittimes.h"

namespace {
// An answer longer than this is no answer of the service.
constexpr int MaxAnswerBytes = 64 * 1024 * 1024;
}

CSoapTrans::CSoapTrans(QObject *parent)
    : QObject(parent)
{
    transport.setMaxAnswerBytes(MaxAnswerBytes);
    connect(&transport, &CSoapHttpTransport::responseReady, this, &CSoapTrans::getResponse);
    setWebServer(QLatin1String(DMDefaults::WebIP), DMDefaults::WebPort, QLatin1String(DMDefaults::WebPost),
                 QLatin1String(DMDefaults::WebPath), QLatin1String(DMDefaults::WebUser),
                 QLatin1String(DMDefaults::WebPwd));
    m_deadline.setSingleShot(true);
    // Never before the time given to the service (a coarse timer may fire 5 % early).
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_current)
            return;
        qDebug() << "soap request" << m_current->method << "timeout!";
        // The late answer of this request must never reach a later one.
        transport.abort();
        finishCurrent(QStringLiteral("-2"));
    });
}

CSoapTrans::~CSoapTrans()
{
    // Callers still waiting are dropped with the client: none of them hears of it. Their watches
    // go first, so that a context freed with a callback finds nothing of the client to call.
    transport.abort();
    m_deadline.stop();
    std::deque<Queued> queued = std::move(m_queue);
    m_queue.clear();
    const std::unique_ptr<Queued> current = std::move(m_current);
    for (const Queued &entry : queued)
        disconnect(entry.contextWatch);
    if (current)
        disconnect(current->contextWatch);
}

void CSoapTrans::setWebServer(const QString &host, quint16 port, const QString &post, const QString &nameSpace,
                              const QString &user, const QString &pwd)
{
    transport.setHost(host, port);
    strPost = post;
    strNameSpace = nameSpace;
    strAuthUser = user;
    strAuthPwd = pwd;
}

void CSoapTrans::request(const char *method, QMap<QString, QString> args, QObject *context, Answer done,
                         bool withUuid, SvrRequestKind kind)
{
    Queued entry;
    entry.id = ++m_lastId;
    entry.method = QLatin1String(method);
    entry.args = std::move(args);
    entry.withUuid = withUuid;
    entry.done = std::move(done);
    entry.kind = kind;
    // The callback holds what its caller gave it (a window's busy state, a load's tree): it is let
    // go when the caller goes, not when the answer or the deadline comes.
    if (context) {
        const quint64 id = entry.id;
        entry.contextWatch = connect(context, &QObject::destroyed, this, [this, id] { contextGone(id); });
    }
    m_queue.push_back(std::move(entry));
    // An operator's request makes the program busy at once, also behind a background one on its
    // way; a background request leaves the state as it is.
    updateBusy();
    // Sent from the event loop, so that nothing of it (not even a refused start) comes back inside
    // this call.
    scheduleSend();
}

void CSoapTrans::scheduleSend()
{
    if (m_sendScheduled)
        return;
    m_sendScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_sendScheduled = false;
        sendNext();
    }, Qt::QueuedConnection);
}

void CSoapTrans::sendNext()
{
    if (m_current)
        return;
    while (!m_queue.empty()) {
        Queued entry = std::move(m_queue.front());
        m_queue.pop_front();
        if (entry.callerGone)
            continue;
        if (entry.withUuid)
            entry.args.insert(QStringLiteral("uuid"), strUuid);
        const QByteArray body = buildSoapRequest(entry.method, strNameSpace, strAuthUser, strAuthPwd, entry.args);
        // Neither the header's password nor the arguments (uuid, records) go to the log.
        qDebug() << "soap request" << entry.method << body.size() << "bytes";
        m_current = std::make_unique<Queued>(std::move(entry));
        if (!transport.submitRequest(body, strPost)) {
            qDebug() << "<b>Query failed</b>: " << transport.errorString();
            finishCurrent(QStringLiteral("-1"));
            return;
        }
        m_deadline.start(gWaitTimes.soapReplyMs);
        return;
    }
    updateBusy();
}

void CSoapTrans::finishCurrent(const QString &answer)
{
    m_deadline.stop();
    const std::unique_ptr<Queued> ended = std::move(m_current);
    if (ended)
        disconnect(ended->contextWatch);
    if (ended && ended->done && !ended->callerGone)
        ended->done(answer);
    // The next request goes from the event loop, not from inside the transport's report of this
    // one (the transport is still winding that exchange down); the busy state is kept meanwhile
    // for an operator's request queued. With none queued (or only background ones) the state ends
    // now, so that what the caller tells from the event loop finds the program free.
    updateBusy();
    if (!m_queue.empty())
        scheduleSend();
}

void CSoapTrans::contextGone(quint64 id)
{
    // The callback is taken out before it is freed: what it held may, as it goes, queue a request
    // or end the busy state, and finds the client in order.
    Answer dropped;
    if (m_current && m_current->id == id) {
        // On its way: it stays there, so that the next request goes only after its answer (or its
        // deadline) and a late answer never reaches a later request.
        m_current->callerGone = true;
        dropped = std::move(m_current->done);
        m_current->done = nullptr;
    } else {
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (it->id == id) {
                dropped = std::move(it->done);
                m_queue.erase(it);
                break;
            }
        }
    }
    updateBusy();
}

bool CSoapTrans::operatorWaits() const
{
    // A queued request whose caller went has left the queue already; the one on its way stays
    // there until its answer, but nobody waits for it any more.
    if (m_current && !m_current->callerGone && m_current->kind == SvrRequestKind::Operator)
        return true;
    for (const Queued &entry : m_queue) {
        if (!entry.callerGone && entry.kind == SvrRequestKind::Operator)
            return true;
    }
    return false;
}

void CSoapTrans::updateBusy()
{
    if (!operatorWaits())
        m_busy.reset();
    else if (!m_busy)
        m_busy = std::make_unique<CBusyGuard>();
}

void CSoapTrans::getResponse()
{
    // The transport reports only the post on its way; an abandoned one never comes.
    if (m_current)
        finishCurrent(readResponse());
}

QString CSoapTrans::readResponse()
{
    if (!transport.ok()) {
        // A failed HTTP exchange counts as a fault; its text goes to the log only.
        qDebug() << "<b>Query failed</b>: " << transport.errorString();
        return QStringLiteral("-1");
    }
    const SoapAnswer answer = readSoapAnswer(transport.takeAnswer(), MaxAnswerBytes);
    const long status = transport.status();
    // Only a 2xx answer is the service's answer: a redirect or an error page that happens to
    // carry an envelope is not.
    if (answer.kind == SoapAnswer::Fault || status < 200 || status > 299) {
        const QString fault = answer.kind == SoapAnswer::Fault ? answer.text
                                                               : QStringLiteral("HTTP status %1").arg(status);
        qDebug() << "<b>Query failed</b>: " << fault;
        return QStringLiteral("-1");
    }
    if (answer.kind == SoapAnswer::Return) {
        if (answer.text == QLatin1String("9012") && bLogin)
            bLogin = false;
        return answer.text;
    }
    qDebug() << "Invalid return value";
    return QStringLiteral("-1");
}

void CSoapTrans::login(const QString &userName, const QString &password, QObject *context, Answer done,
                       SvrRequestKind kind)
{
    request("login", {{QStringLiteral("userName"), userName}, {QStringLiteral("password"), password}}, context,
            std::move(done), false, kind);
}

void CSoapTrans::logout(QObject *context, Answer done, SvrRequestKind kind)
{
    request("logout", {}, context, std::move(done), true, kind);
}

void CSoapTrans::getSystemInfo(QObject *context, Answer done, SvrRequestKind kind)
{
    request("getSystemInfo", {}, context, std::move(done), true, kind);
}

void CSoapTrans::getRecordById(const QString &id, int modelId, QObject *context, Answer done,
                               SvrRequestKind kind)
{
    request("getRecordById", {{QStringLiteral("id"), id}, {QStringLiteral("modelId"), QString::number(modelId)}},
            context, std::move(done), true, kind);
}

void CSoapTrans::deleteRecord(const QString &id, int modelId, const QString &p1, QObject *context, Answer done,
                              SvrRequestKind kind)
{
    // "delete" on the wire.
    request("delete", {{QStringLiteral("id"), id},
                       {QStringLiteral("modelId"), QString::number(modelId)},
                       {QStringLiteral("p1"), p1}},
            context, std::move(done), true, kind);
}

void CSoapTrans::getRecordList(const QString &condition, int pageIndex, int pageSize, int modelId, QObject *context,
                               Answer done, SvrRequestKind kind)
{
    request("getRecordList", {{QStringLiteral("condition"), condition},
                              {QStringLiteral("pageIndex"), QString::number(pageIndex)},
                              {QStringLiteral("pageSize"), QString::number(pageSize)},
                              {QStringLiteral("modelId"), QString::number(modelId)}},
            context, std::move(done), true, kind);
}

void CSoapTrans::getFTPUrl(const QString &uploadFileJson, QObject *context, Answer done, SvrRequestKind kind)
{
    request("getFTPUrl", {{QStringLiteral("uploadFileJson"), uploadFileJson}}, context, std::move(done), true, kind);
}

void CSoapTrans::add(const QString &jsonInfo, int modelId, QObject *context, Answer done, SvrRequestKind kind)
{
    request("add", {{QStringLiteral("jsonInfo"), jsonInfo}, {QStringLiteral("modelId"), QString::number(modelId)}},
            context, std::move(done), true, kind);
}

void CSoapTrans::update(const QString &jsonInfo, int modelId, QObject *context, Answer done, SvrRequestKind kind)
{
    request("update", {{QStringLiteral("jsonInfo"), jsonInfo}, {QStringLiteral("modelId"), QString::number(modelId)}},
            context, std::move(done), true, kind);
}

void CSoapTrans::deleteBatch(const QString &ids, int modelId, const QString &p1, QObject *context, Answer done,
                             SvrRequestKind kind)
{
    request("deleteBatch", {{QStringLiteral("ids"), ids},
                            {QStringLiteral("modelId"), QString::number(modelId)},
                            {QStringLiteral("p1"), p1}},
            context, std::move(done), true, kind);
}

void CSoapTrans::checkDeviceIds(const QString &idJson, QObject *context, Answer done, SvrRequestKind kind)
{
    request("checkDeviceIds", {{QStringLiteral("idJson"), idJson}}, context, std::move(done), true, kind);
}

void CSoapTrans::batchDevicesMove(const QString &json, QObject *context, Answer done, SvrRequestKind kind)
{
    request("batchDevicesMove", {{QStringLiteral("json"), json}}, context, std::move(done), true, kind);
}
