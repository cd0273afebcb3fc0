#ifndef CSVRSESSION_H
#define CSVRSESSION_H

#include <QString>
#include <QtGlobal>

struct cJSON;
class CDMCenter;

// The device centre's view of the management service during a server-mode network start: the
// web-service client and the log-in, unit and FTP-server operations that use it. The centre
// creates one through the installed factory at its first server-mode start and keeps it.
class CSvrSession
{
public:
    virtual ~CSvrSession() = default;
    // Sets the service endpoint once, right after creation.
    virtual void setWebServer(const QString &host, quint16 port, const QString &post,
                              const QString &nameSpace, const QString &user, const QString &pwd) = 0;
    // Opens a session for the centre's strUser/strPwd: 0 success (the centre's strSvrIP,
    // iSvrPort and strUnitID then hold the answer's values), else the service's code.
    virtual int login() = 0;
    // Loads the unit record of the logged-in user into *tree.
    virtual bool getUnit(cJSON **tree) = 0;
    // Reloads the service's FTP servers; true when at least one was stored.
    virtual bool updateFtpSvr() = 0;
};

#endif
