#include "csoapsession.h"

#include "cdmcenter.h"
#include "csoaptrans.h"

CSoapSession::CSoapSession(CDMCenter *center)
    : m_center(center)
    , m_soap(new CSoapTrans(nullptr))
{
    if (m_center)
        m_center->p_soapTrans = m_soap;
}

CSoapSession::~CSoapSession()
{
    if (m_center && m_center->p_soapTrans == m_soap)
        m_center->p_soapTrans = nullptr;
    delete m_soap;
}

void CSoapSession::setWebServer(const QString &host, quint16 port, const QString &post, const QString &nameSpace,
                                const QString &user, const QString &pwd)
{
    m_soap->setWebServer(host, port, post, nameSpace, user, pwd);
}

int CSoapSession::login()
{
    return m_center ? m_center->login() : 2;
}

bool CSoapSession::getUnit(cJSON **tree)
{
    return m_center && m_center->getUnit(tree);
}

bool CSoapSession::updateFtpSvr()
{
    return m_center && m_center->updateFtpSvr();
}

void CSoapSession::install(CDMCenter *center)
{
    if (center)
        center->svrSessionFactory = [](CDMCenter *c) -> CSvrSession * { return new CSoapSession(c); };
}
