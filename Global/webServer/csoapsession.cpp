/*
 * Owns the SOAP client and lends it to a device centre through p_soapTrans for as long as the
 * session lives. Login, unit tree and FTP server requests go on to the centre with their
 * callbacks; without a centre a failure result is queued instead.
 */
#include "csoapsession.h"

#include "cdmcenter.h"
#include "csoaptrans.h"

#include <QCoreApplication>

CSoapSession::CSoapSession(CDMCenter *center)
    : m_center(center)
    , m_soap(new CSoapTrans(nullptr))
{
    if (m_center)
        m_center->p_soapTrans = m_soap;
}

CSoapSession::~CSoapSession()
{
    // Cleared only while it still names this client, so one set by a later session stays. This
    // comes before the delete because the centre's delayed callbacks test p_soapTrans for null.
    if (m_center && m_center->p_soapTrans == m_soap)
        m_center->p_soapTrans = nullptr;
    delete m_soap;
}

void CSoapSession::setWebServer(const QString &host, quint16 port, const QString &post, const QString &nameSpace,
                                const QString &user, const QString &pwd)
{
    m_soap->setWebServer(host, port, post, nameSpace, user, pwd);
}

namespace {

// A session without its centre answers the way a service that never answered would, from the
// event loop as always.
void answerLater(QObject *context, std::function<void()> run)
{
    // Qt drops the queued call if its owner is destroyed first; with neither context nor
    // application object, run is never called.
    QObject *owner = context ? context : QCoreApplication::instance();
    if (owner)
        QMetaObject::invokeMethod(owner, std::move(run), Qt::QueuedConnection);
}

} // namespace

void CSoapSession::login(QObject *context, std::function<void(int result)> done)
{
    if (m_center)
        m_center->login(context, std::move(done));
    else
        answerLater(context, [done] { done(2); });
}

void CSoapSession::getUnit(QObject *context, std::function<void(bool ok, cJSON *tree)> done)
{
    // The failure path passes a null tree, so done must check ok first.
    if (m_center)
        m_center->getUnit(context, std::move(done));
    else
        answerLater(context, [done] { done(false, nullptr); });
}

void CSoapSession::updateFtpSvr(QObject *context, std::function<void(bool ok)> done)
{
    if (m_center)
        m_center->updateFtpSvr(context, std::move(done));
    else
        answerLater(context, [done] { done(false); });
}

void CSoapSession::install(CDMCenter *center)
{
    // The lambda captures nothing: each session binds to the centre passed when the factory runs.
    if (center)
        center->svrSessionFactory = [](CDMCenter *c) -> CSvrSession * { return new CSoapSession(c); };
}
