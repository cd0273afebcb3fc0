#ifndef CSOAPSESSION_H
#define CSOAPSESSION_H

#include "csvrsession.h"

class CDMCenter;
class CSoapTrans;

// The device centre's session with the management service: it owns the SOAP client (which it
// hands to the centre as p_soapTrans) and runs the network start's log-in, unit and FTP-server
// steps through the centre's server operations.
class CSoapSession : public CSvrSession
{
public:
    explicit CSoapSession(CDMCenter *center);
    ~CSoapSession() override;

    void setWebServer(const QString &host, quint16 port, const QString &post, const QString &nameSpace,
                      const QString &user, const QString &pwd) override;
    void login(QObject *context, std::function<void(int result)> done) override;
    void getUnit(QObject *context, std::function<void(bool ok, cJSON *tree)> done) override;
    void updateFtpSvr(QObject *context, std::function<void(bool ok)> done) override;

    // Makes the centre's next server-mode start create a session of this kind.
    static void install(CDMCenter *center);

private:
    CDMCenter *m_center;
    CSoapTrans *m_soap;
};

#endif // CSOAPSESSION_H
