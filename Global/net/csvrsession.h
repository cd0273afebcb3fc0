#ifndef CSVRSESSION_H
#define CSVRSESSION_H

#include <QString>
#include <QtGlobal>

#include <functional>

class QObject;
struct cJSON;
class CDMCenter;

// The device centre's view of the management service during a server-mode network start: the
// web-service client and the log-in, unit and FTP-server operations that use it. The centre
// creates one through the installed factory at its first server-mode start and keeps it.
//
// The operations return at once; each one's done runs later from the event loop, never inside
// the call, and not at all once context is gone.
class CSvrSession
{
public:
    virtual ~CSvrSession() = default;
    // Sets the service endpoint once, right after creation.
    virtual void setWebServer(const QString &host, quint16 port, const QString &post,
                              const QString &nameSpace, const QString &user, const QString &pwd) = 0;
    // Opens a session for the centre's strUser/strPwd: done(0) on success (the centre's strSvrIP,
    // iSvrPort and strUnitID then hold the answer's values), else done(the service's code).
    virtual void login(QObject *context, std::function<void(int result)> done) = 0;
    // Loads the unit record of the logged-in user: done(true when the record was complete, the
    // node read from the answer or null); the receiver owns the node.
    virtual void getUnit(QObject *context, std::function<void(bool ok, cJSON *tree)> done) = 0;
    // Reloads the service's FTP servers: done(true when at least one was stored).
    virtual void updateFtpSvr(QObject *context, std::function<void(bool ok)> done) = 0;
};

#endif
