#ifndef CFAKESVRSESSION_H
#define CFAKESVRSESSION_H

#include "cdmcenter.h"
#include "csvrsession.h"

#include <QTimer>

#include <cjson/cJSON.h>

// The management service as the device centre's server-mode start sees it: a successful log-in
// points the centre at a device server on 127.0.0.1 (the fake one a test started). Like the real
// session it answers from the event loop, answerMs after the call, never inside it, and not at
// all once the caller's context is gone.
struct CFakeSvrSession : CSvrSession
{
    CDMCenter *center = nullptr;
    quint16 devPort = 0;
    int loginResult = 0;   // what login answers; 0 is success
    bool ftpResult = true; // what updateFtpSvr answers
    int answerMs = 0;      // how long each answer takes
    int endpoints = 0;     // how often setWebServer() was called
    QString host;          // the host it was last given

    // A new session that the centre's next server-mode start takes; the centre keeps it.
    static CFakeSvrSession *install(CDMCenter *c, quint16 port = 0)
    {
        auto *session = new CFakeSvrSession;
        session->center = c;
        session->devPort = port;
        c->svrSessionFactory = [session](CDMCenter *) { return session; };
        return session;
    }

    void setWebServer(const QString &h, quint16, const QString &, const QString &, const QString &,
                      const QString &) override
    {
        ++endpoints;
        host = h;
    }
    void login(QObject *context, std::function<void(int)> done) override
    {
        answer(context, [this, done] {
            if (loginResult == 0) {
                center->strSvrIP = QStringLiteral("127.0.0.1");
                center->iSvrPort = devPort;
            }
            done(loginResult);
        });
    }
    void getUnit(QObject *context, std::function<void(bool, cJSON *)> done) override
    {
        answer(context, [done] { done(true, cJSON_Parse(R"({"id":"12","unitName":"North"})")); });
    }
    void updateFtpSvr(QObject *context, std::function<void(bool)> done) override
    {
        answer(context, [this, done] { done(ftpResult); });
    }

protected:
    void answer(QObject *context, std::function<void()> run)
    {
        if (context)
            QTimer::singleShot(answerMs, context, std::move(run));
        else
            QTimer::singleShot(answerMs, std::move(run));
    }
};

#endif
