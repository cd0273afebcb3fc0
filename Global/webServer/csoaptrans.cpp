#include "csoaptrans.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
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
    bWaiting = false;
    bLogin = false;
    m_deadline.setSingleShot(true);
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
    // Callers still waiting are dropped with the client: none of them hears of it.
    transport.abort();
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

void CSoapTrans::soapData(QString method)
{
    if (bWaiting || m_inCall || m_current) {
        // The client holds one request; a second one from a handler that runs during the wait
        // (also in the turn its answer is taken, before the caller has read it) would take over
        // the first one's answer.
        qDebug() << "soapData" << method << "refused: another request is waiting";
        strResult = QStringLiteral("-1");
        return;
    }
    strResult.clear();
    bWaiting = true;

    const QByteArray body = buildSoapRequest(method, strNameSpace, strAuthUser, strAuthPwd, mapArgs);
    // Neither the header's password nor the arguments (uuid, records) go to the log.
    qDebug() << "soapData" << method << body.size() << "bytes";
    if (!transport.submitRequest(body, strPost)) {
        bWaiting = false;
        qDebug() << "<b>Query failed</b>: " << transport.errorString();
        strResult = QStringLiteral("-1");
        return;
    }

    // Until the caller goes on, the answer is kept aside: a refused request from a handler that
    // runs after the answer came writes its "-1" into strResult.
    m_inCall = true;
    m_answer.clear();
    CBusyGuard busy;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setSingleShot(true);
    connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_loop = &loop;
    while (bWaiting) {
        const qint64 left = gWaitTimes.soapReplyMs - clock.elapsed();
        if (left <= 0) {
            bWaiting = false;
            m_answer = QStringLiteral("-2");
            qDebug() << "soapData timeout!";
            // The late answer of this request must never reach a later caller.
            transport.abort();
            break;
        }
        tick.start(int(qMin<qint64>(left, 100)));
        loop.exec();
    }
    m_loop = nullptr;
    m_inCall = false;
    strResult = m_answer;
    emit callEnded();
    if (!m_queue.empty())
        sendNext();
}

void CSoapTrans::request(const char *method, QMap<QString, QString> args, QObject *context, Answer done,
                         bool withUuid)
{
    if (!m_busy)
        m_busy = std::make_unique<CBusyGuard>();
    Queued entry;
    entry.method = QLatin1String(method);
    entry.args = std::move(args);
    entry.withUuid = withUuid;
    entry.hasContext = context != nullptr;
    entry.context = context;
    entry.done = std::move(done);
    m_queue.push_back(std::move(entry));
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
    // A waiting call of the old kind finishes first; its end sends the queue on.
    if (m_current || bWaiting || m_inCall)
        return;
    while (!m_queue.empty()) {
        Queued entry = std::move(m_queue.front());
        m_queue.pop_front();
        if (entry.hasContext && !entry.context)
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
    m_busy.reset();
}

void CSoapTrans::finishCurrent(const QString &answer)
{
    m_deadline.stop();
    const std::unique_ptr<Queued> ended = std::move(m_current);
    strResult = answer;
    if (ended && ended->done && (!ended->hasContext || ended->context))
        ended->done(answer);
    // The next request goes from the event loop, not from inside the transport's report of this
    // one (the transport is still winding that exchange down); the busy state is kept meanwhile.
    scheduleSend();
}

void CSoapTrans::getResponse()
{
    if (m_current) {
        readResponse();
        finishCurrent(strResult);
        return;
    }
    // The transport reports only the post that is waited for; an abandoned one never comes.
    if (!bWaiting)
        return;
    bWaiting = false;
    if (m_loop)
        m_loop->quit();
    readResponse();
    m_answer = strResult;
}

void CSoapTrans::readResponse()
{

    if (!transport.ok()) {
        // A failed HTTP exchange counts as a fault; its text goes to the log only.
        qDebug() << "<b>Query failed</b>: " << transport.errorString();
        strResult = QStringLiteral("-1");
        return;
    }
    const SoapAnswer answer = readSoapAnswer(transport.takeAnswer(), MaxAnswerBytes);
    const long status = transport.status();
    // Only a 2xx answer is the service's answer: a redirect or an error page that happens to
    // carry an envelope is not.
    if (answer.kind == SoapAnswer::Fault || status < 200 || status > 299) {
        const QString fault = answer.kind == SoapAnswer::Fault ? answer.text
                                                               : QStringLiteral("HTTP status %1").arg(status);
        qDebug() << "<b>Query failed</b>: " << fault;
        strResult = QStringLiteral("-1");
        return;
    }
    if (answer.kind == SoapAnswer::Return) {
        strResult = answer.text;
        if (strResult == QLatin1String("9012") && bLogin)
            bLogin = false;
        return;
    }
    qDebug() << "Invalid return value";
    strResult = QStringLiteral("-1");
}

void CSoapTrans::login(const QString &userName, const QString &password, QObject *context, Answer done)
{
    request("login", {{QStringLiteral("userName"), userName}, {QStringLiteral("password"), password}}, context,
            std::move(done), false);
}

void CSoapTrans::logout(QObject *context, Answer done)
{
    request("logout", {}, context, std::move(done));
}

void CSoapTrans::getSystemInfo(QObject *context, Answer done)
{
    request("getSystemInfo", {}, context, std::move(done));
}

void CSoapTrans::getRecordById(const QString &id, int modelId, QObject *context, Answer done)
{
    request("getRecordById", {{QStringLiteral("id"), id}, {QStringLiteral("modelId"), QString::number(modelId)}},
            context, std::move(done));
}

void CSoapTrans::deleteRecord(const QString &id, int modelId, const QString &p1, QObject *context, Answer done)
{
    // "delete" on the wire.
    request("delete", {{QStringLiteral("id"), id},
                       {QStringLiteral("modelId"), QString::number(modelId)},
                       {QStringLiteral("p1"), p1}},
            context, std::move(done));
}

void CSoapTrans::getRecordList(const QString &condition, int pageIndex, int pageSize, int modelId, QObject *context,
                               Answer done)
{
    request("getRecordList", {{QStringLiteral("condition"), condition},
                              {QStringLiteral("pageIndex"), QString::number(pageIndex)},
                              {QStringLiteral("pageSize"), QString::number(pageSize)},
                              {QStringLiteral("modelId"), QString::number(modelId)}},
            context, std::move(done));
}

void CSoapTrans::getFTPUrl(const QString &uploadFileJson, QObject *context, Answer done)
{
    request("getFTPUrl", {{QStringLiteral("uploadFileJson"), uploadFileJson}}, context, std::move(done));
}

void CSoapTrans::add(const QString &jsonInfo, int modelId, QObject *context, Answer done)
{
    request("add", {{QStringLiteral("jsonInfo"), jsonInfo}, {QStringLiteral("modelId"), QString::number(modelId)}},
            context, std::move(done));
}

void CSoapTrans::update(const QString &jsonInfo, int modelId, QObject *context, Answer done)
{
    request("update", {{QStringLiteral("jsonInfo"), jsonInfo}, {QStringLiteral("modelId"), QString::number(modelId)}},
            context, std::move(done));
}

void CSoapTrans::deleteBatch(const QString &ids, int modelId, const QString &p1, QObject *context, Answer done)
{
    request("deleteBatch", {{QStringLiteral("ids"), ids},
                            {QStringLiteral("modelId"), QString::number(modelId)},
                            {QStringLiteral("p1"), p1}},
            context, std::move(done));
}

void CSoapTrans::checkDeviceIds(const QString &idJson, QObject *context, Answer done)
{
    request("checkDeviceIds", {{QStringLiteral("idJson"), idJson}}, context, std::move(done));
}

void CSoapTrans::batchDevicesMove(const QString &json, QObject *context, Answer done)
{
    request("batchDevicesMove", {{QStringLiteral("json"), json}}, context, std::move(done));
}

void CSoapTrans::call(const char *method, QMap<QString, QString> args, bool withUuid)
{
    if (withUuid)
        args.insert(QStringLiteral("uuid"), strUuid);
    mapArgs = args;
    soapData(QLatin1String(method));
}

void CSoapTrans::login(const QString &userName, const QString &password)
{
    call("login", {{QStringLiteral("userName"), userName}, {QStringLiteral("password"), password}}, false);
}

void CSoapTrans::logout()
{
    call("logout", {});
}

void CSoapTrans::getSystemInfo()
{
    call("getSystemInfo", {});
}

void CSoapTrans::getRecordById(const QString &id, int modelId)
{
    call("getRecordById", {{QStringLiteral("id"), id}, {QStringLiteral("modelId"), QString::number(modelId)}});
}

void CSoapTrans::getRecordList(const QString &condition, int pageIndex, int pageSize, int modelId)
{
    call("getRecordList", {{QStringLiteral("condition"), condition},
                           {QStringLiteral("pageIndex"), QString::number(pageIndex)},
                           {QStringLiteral("pageSize"), QString::number(pageSize)},
                           {QStringLiteral("modelId"), QString::number(modelId)}});
}

void CSoapTrans::getFTPUrl(const QString &uploadFileJson)
{
    call("getFTPUrl", {{QStringLiteral("uploadFileJson"), uploadFileJson}});
}

void CSoapTrans::add(const QString &jsonInfo, int modelId)
{
    call("add", {{QStringLiteral("jsonInfo"), jsonInfo}, {QStringLiteral("modelId"), QString::number(modelId)}});
}

void CSoapTrans::update(const QString &jsonInfo, int modelId)
{
    call("update", {{QStringLiteral("jsonInfo"), jsonInfo}, {QStringLiteral("modelId"), QString::number(modelId)}});
}

void CSoapTrans::deleteBatch(const QString &ids, int modelId, const QString &p1)
{
    call("deleteBatch", {{QStringLiteral("ids"), ids},
                         {QStringLiteral("modelId"), QString::number(modelId)},
                         {QStringLiteral("p1"), p1}});
}

void CSoapTrans::deleteRecord(const QString &id, int modelId, const QString &p1)
{
    call("delete", {{QStringLiteral("id"), id},
                    {QStringLiteral("modelId"), QString::number(modelId)},
                    {QStringLiteral("p1"), p1}});
}

void CSoapTrans::checkDeviceIds(const QString &idJson)
{
    call("checkDeviceIds", {{QStringLiteral("idJson"), idJson}});
}

void CSoapTrans::batchDevicesMove(const QString &json)
{
    call("batchDevicesMove", {{QStringLiteral("json"), json}});
}
