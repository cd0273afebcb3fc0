// The management-service client against the fake service on loopback: the envelope of each
// operation, the answers it turns into results, the time-out and the session's end.
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "busyguard.h"
#include "cfakesoapservice.h"
#include "csoaptrans.h"
#include "waittimes.h"

using Op = std::function<void(CSoapTrans &)>;
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(CSoapReply)

namespace {
QStringList gLog;
void keepLog(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    gLog << msg;
}
} // namespace

class TestSoapTrans : public QObject
{
    Q_OBJECT
private:
    CFakeSoapService *m_svc = nullptr;
    CSoapTrans *m_soap = nullptr;
    CWaitTimes m_saved;

private slots:
    void init()
    {
        m_saved = gWaitTimes;
        m_svc = new CFakeSoapService;
        QVERIFY(m_svc->start());
        m_soap = new CSoapTrans;
        m_soap->setWebServer(QStringLiteral("127.0.0.1"), m_svc->port(), m_svc->expectedPath,
                             m_svc->expectedNameSpace, m_svc->expectedUser, m_svc->expectedPwd);
    }
    void cleanup()
    {
        delete m_soap;
        delete m_svc;
        gWaitTimes = m_saved;
    }

    void defaults()
    {
        CSoapTrans fresh;
        QCOMPARE(fresh.port(), quint16(8080));
        QCOMPARE(fresh.strPost, QStringLiteral("/KV310WebService/IKv310"));
        QCOMPARE(fresh.strAuthUser, QStringLiteral("xxoRw_Wsxlqc"));
        QCOMPARE(fresh.strAuthPwd, QStringLiteral("zxbPi#7377"));
        QVERIFY(!fresh.bLogin);
        QVERIFY(!fresh.bWaiting);
    }

    void operations_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        const QString u = QStringLiteral("U-1");
        QTest::newRow("login: password before userName")
            << Op([](CSoapTrans &s) { s.login("ann", "0cc175b9c0f1b6a831c399e269772661"); }) << "login"
            << QStringList{"password", "userName"} << QStringList{"0cc175b9c0f1b6a831c399e269772661", "ann"};
        QTest::newRow("logout") << Op([](CSoapTrans &s) { s.logout(); }) << "logout" << QStringList{"uuid"}
                                << QStringList{u};
        QTest::newRow("getSystemInfo") << Op([](CSoapTrans &s) { s.getSystemInfo(); }) << "getSystemInfo"
                                       << QStringList{"uuid"} << QStringList{u};
        QTest::newRow("getRecordById") << Op([](CSoapTrans &s) { s.getRecordById("77", 5); }) << "getRecordById"
                                       << QStringList{"id", "modelId", "uuid"} << QStringList{"77", "5", u};
        QTest::newRow("getRecordList: sorted, not in call order")
            << Op([](CSoapTrans &s) { s.getRecordList(R"({"id":{"value":"12"}})", 1, 500, 5); })
            << "getRecordList" << QStringList{"condition", "modelId", "pageIndex", "pageSize", "uuid"}
            << QStringList{R"({"id":{"value":"12"}})", "5", "1", "500", u};
        QTest::newRow("getFTPUrl") << Op([](CSoapTrans &s) { s.getFTPUrl("[]"); }) << "getFTPUrl"
                                   << QStringList{"uploadFileJson", "uuid"} << QStringList{"[]", u};
        QTest::newRow("add") << Op([](CSoapTrans &s) { s.add("{}", 3); }) << "add"
                             << QStringList{"jsonInfo", "modelId", "uuid"} << QStringList{"{}", "3", u};
        QTest::newRow("update") << Op([](CSoapTrans &s) { s.update("{\"a\":1}", 2); }) << "update"
                                << QStringList{"jsonInfo", "modelId", "uuid"} << QStringList{"{\"a\":1}", "2", u};
        QTest::newRow("deleteBatch") << Op([](CSoapTrans &s) { s.deleteBatch("1,2", 1, "x"); }) << "deleteBatch"
                                     << QStringList{"ids", "modelId", "p1", "uuid"} << QStringList{"1,2", "1", "x", u};
        QTest::newRow("deleteRecord is delete on the wire")
            << Op([](CSoapTrans &s) { s.deleteRecord("9", 16, ""); }) << "delete"
            << QStringList{"id", "modelId", "p1", "uuid"} << QStringList{"9", "16", "", u};
        QTest::newRow("checkDeviceIds") << Op([](CSoapTrans &s) { s.checkDeviceIds("{}"); }) << "checkDeviceIds"
                                        << QStringList{"idJson", "uuid"} << QStringList{"{}", u};
        QTest::newRow("batchDevicesMove") << Op([](CSoapTrans &s) { s.batchDevicesMove("[1]"); })
                                          << "batchDevicesMove" << QStringList{"json", "uuid"}
                                          << QStringList{"[1]", u};
    }
    void operations()
    {
        QFETCH(Op, op);
        QFETCH(QString, method);
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        m_soap->strUuid = QStringLiteral("U-1");
        m_svc->setReply(method, CSoapReply::ret(QStringLiteral("ok:") + method));
        op(*m_soap);
        QCOMPARE(m_soap->strResult, QStringLiteral("ok:") + method);
        QCOMPARE(m_svc->requests.size(), 1);
        const CSoapRequest r = m_svc->requests.first();
        QVERIFY2(m_svc->problems().isEmpty(), qPrintable(m_svc->problems().join(QLatin1Char('\n'))));
        QCOMPARE(r.method, method);
        QCOMPARE(r.argNames(), names);
        QStringList got;
        for (const auto &a : r.args)
            got << a.second;
        QCOMPARE(got, values);
    }

    // Texts that XML must escape, or cannot carry, reach the service as they were typed.
    void textsTravelIntact()
    {
        const QString pwd = QStringLiteral("p<&>'\"w\u00e9\u4e2d");
        m_svc->expectedPwd = pwd;
        m_soap->strAuthPwd = pwd;
        m_soap->strUuid = QStringLiteral("]]><x/>");
        m_soap->add(QStringLiteral("{\"name\":\"a<b>&c\u0001\"}"), 1);
        QVERIFY2(m_svc->problems().isEmpty(), qPrintable(m_svc->problems().join(QLatin1Char('\n'))));
        const CSoapRequest r = m_svc->requests.value(0);
        QCOMPARE(r.authPwd, pwd);
        QCOMPARE(r.arg("uuid"), QStringLiteral("]]><x/>"));
        QCOMPARE(r.arg("jsonInfo"), QStringLiteral("{\"name\":\"a<b>&c\"}"));
    }

    void answers_data()
    {
        QTest::addColumn<CSoapReply>("reply");
        QTest::addColumn<QString>("result");
        QTest::newRow("data") << CSoapReply::ret(R"([{"id":1}])") << R"([{"id":1}])";
        QTest::newRow("empty return value") << CSoapReply::ret(QString()) << QString();
        QTest::newRow("escaped and non-Latin text") << CSoapReply::ret("a<b>&\"c\" \u4e2d") << "a<b>&\"c\" \u4e2d";
        QTest::newRow("result code") << CSoapReply::ret("9004") << "9004";
        QTest::newRow("fault") << CSoapReply::fault("boom") << "-1";
        QTest::newRow("HTTP 500 without a fault") << CSoapReply::http(500) << "-1";
        QTest::newRow("HTTP 404") << CSoapReply::http(404) << "-1";
        QTest::newRow("no return value") << CSoapReply::noReturn() << "-1";
        QTest::newRow("not XML") << CSoapReply::raw("hello") << "-1";
        QTest::newRow("cut short")
            << CSoapReply::raw(QString::fromUtf8(CFakeSoapService::returnEnvelope("login", "x").left(150))) << "-1";
        QTest::newRow("document type declaration")
            << CSoapReply::raw("<!DOCTYPE e [<!ENTITY a \"aaaa\">]>"
                               "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
                               "<r><return>&a;</return></r></e:Body></e:Envelope>")
            << "-1";
        QTest::newRow("return value with markup inside")
            << CSoapReply::raw("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Header/>"
                               "<e:Body><r><return>ab<i>cd</i>ef</return><other>x</other></r></e:Body></e:Envelope>")
            << "abcdef";
        // Envelopes of another SOAP, or of none: a fault of SOAP 1.2 read its code as the answer.
        QTest::newRow("fault of SOAP 1.2")
            << CSoapReply::raw("<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>"
                               "<env:Fault><env:Code><env:Value>env:Receiver</env:Value></env:Code>"
                               "<env:Reason><env:Text>down</env:Text></env:Reason></env:Fault></env:Body></env:Envelope>")
            << "-1";
        QTest::newRow("envelope in no namespace")
            << CSoapReply::raw("<Envelope><Body><r><return>x</return></r></Body></Envelope>") << "-1";
        QTest::newRow("body in another namespace")
            << CSoapReply::raw("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                               "<b:Body xmlns:b=\"urn:other\"><r><return>x</return></r></b:Body></e:Envelope>")
            << "-1";
        QTest::newRow("prefix of our own choosing")
            << CSoapReply::raw("<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>"
                               "<r xmlns=\"urn:x\"><return>x</return></r></Body></Envelope>")
            << "x";
    }
    void answers()
    {
        QFETCH(CSoapReply, reply);
        QFETCH(QString, result);
        m_svc->enqueue(QStringLiteral("getSystemInfo"), reply);
        m_soap->getSystemInfo();
        QCOMPARE(m_soap->strResult, result);
        QVERIFY(!m_soap->bWaiting);
    }

    void unreachableService()
    {
        const quint16 port = m_svc->port();
        m_svc->stop();
        m_soap->setWebServer(QStringLiteral("127.0.0.1"), port, m_svc->expectedPath, m_svc->expectedNameSpace,
                             m_svc->expectedUser, m_svc->expectedPwd);
        m_soap->getSystemInfo();
        QCOMPARE(m_soap->strResult, QStringLiteral("-1"));
    }

    // No answer in time gives "-2"; the late answer never turns up in a later request's result.
    void timeOut()
    {
        gWaitTimes.soapReplyMs = 150;
        m_svc->enqueue(QStringLiteral("getSystemInfo"), CSoapReply::ret(QStringLiteral("late"), 400));
        m_svc->enqueue(QStringLiteral("getSystemInfo"), CSoapReply::ret(QStringLiteral("second")));
        QElapsedTimer clock;
        clock.start();
        m_soap->getSystemInfo();
        QCOMPARE(m_soap->strResult, QStringLiteral("-2"));
        QVERIFY(clock.elapsed() >= 150);
        QVERIFY(!m_soap->bWaiting);
        m_soap->getSystemInfo();
        QCOMPARE(m_soap->strResult, QStringLiteral("second"));
        // Past the moment the first answer would have come.
        QTest::qWait(int(qMax<qint64>(0, 450 - clock.elapsed())));
        QCOMPARE(m_soap->strResult, QStringLiteral("second"));
        QCOMPARE(m_svc->requests.size(), 2);
    }

    void sessionExpired_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("after");
        QTest::newRow("9012 with a session closes it") << true << "9012" << false;
        QTest::newRow("9012 without a session") << false << "9012" << false;
        QTest::newRow("other code keeps the session") << true << "9011" << true;
        QTest::newRow("9012 inside data is data") << true << "[9012]" << true;
    }
    void sessionExpired()
    {
        QFETCH(bool, session);
        QFETCH(QString, answer);
        QFETCH(bool, after);
        m_soap->bLogin = session;
        m_svc->enqueue(QStringLiteral("getRecordList"), CSoapReply::ret(answer));
        m_soap->getRecordList(QStringLiteral("{}"), 0, 0, 6);
        QCOMPARE(m_soap->strResult, answer);
        QCOMPARE(m_soap->bLogin, after);
    }

    // A handler that runs during a wait cannot start a second request; the first one keeps its
    // answer. The wait holds the busy state.
    void oneRequestAtATime()
    {
        m_svc->enqueue(QStringLiteral("getSystemInfo"), CSoapReply::ret(QStringLiteral("first"), 150));
        QString nested;
        bool busyDuringWait = false;
        // Delivered at the wait's first turn of the event loop.
        QMetaObject::Connection during;
        during = connect(CBusyState::instance(), &CBusyState::busyChanged, this, [&](bool busy) {
            if (!busy)
                return;
            QObject::disconnect(during);
            busyDuringWait = CBusyState::busy();
            m_soap->logout();
            nested = m_soap->strResult;
        }, Qt::QueuedConnection);
        m_soap->getSystemInfo();
        QCOMPARE(nested, QStringLiteral("-1"));
        QCOMPARE(m_soap->strResult, QStringLiteral("first"));
        QVERIFY(busyDuringWait);
        QVERIFY(!CBusyState::busy());
        QCOMPARE(m_svc->requests.size(), 1);
    }

    void eventsDuringTheWait_data()
    {
        QTest::addColumn<bool>("earlierTimedOut");
        QTest::addColumn<bool>("clickAsTheAnswerComes");
        QTest::newRow("click while waiting") << false << false;
        QTest::newRow("click in the turn the answer comes") << false << true;
        QTest::newRow("an earlier request's late answer, click as the answer comes") << true << true;
    }
    // During a wait an answer, a timer and a click that starts a second request all arrive (the
    // click also in the very turn the awaited answer is taken, before the caller goes on): the
    // caller reads its own answer, the second request is refused and sends nothing.
    void eventsDuringTheWait()
    {
        QFETCH(bool, earlierTimedOut);
        QFETCH(bool, clickAsTheAnswerComes);
        gWaitTimes.soapReplyMs = 2000;
        if (earlierTimedOut) {
            gWaitTimes.soapReplyMs = 100;
            m_svc->enqueue(QStringLiteral("getSystemInfo"), CSoapReply::ret(QStringLiteral("late"), 250));
            m_soap->getSystemInfo();
            QCOMPARE(m_soap->strResult, QStringLiteral("-2"));
            gWaitTimes.soapReplyMs = 2000;
        }
        m_svc->enqueue(QStringLiteral("getRecordList"), CSoapReply::ret(QStringLiteral("mine"), 300));
        m_svc->setReply(QStringLiteral("logout"), CSoapReply::ret(QStringLiteral("logged out")));

        QStringList happened;
        QString second;
        QPushButton button;
        connect(&button, &QPushButton::clicked, this, [&] {
            happened << QStringLiteral("click");
            m_soap->logout();
            second = m_soap->strResult;
        });
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [&] {
            happened << QStringLiteral("timer");
            if (!clickAsTheAnswerComes)
                QTest::mouseClick(&button, Qt::LeftButton);
        });
        timer.start(30);
        QMetaObject::Connection answered
            = connect(&m_soap->transport, &CSoapHttpTransport::responseReady, this, [&] {
                  happened << QStringLiteral("answer");
                  if (clickAsTheAnswerComes)
                      QTest::mouseClick(&button, Qt::LeftButton);
              });
        const int before = m_svc->requests.size();
        m_soap->getRecordList(QStringLiteral("{}"), 0, 10, 6);
        happened << QStringLiteral("returned");
        QObject::disconnect(answered);

        QCOMPARE(m_soap->strResult, QStringLiteral("mine"));
        QCOMPARE(second, QStringLiteral("-1"));
        const QStringList order = clickAsTheAnswerComes ? QStringList{"timer", "answer", "click", "returned"}
                                                        : QStringList{"timer", "click", "answer", "returned"};
        QCOMPARE(happened, order);
        QCOMPARE(m_svc->requests.size(), before + 1);
        QCOMPARE(m_svc->count(QStringLiteral("logout")), 0);
        QVERIFY(!m_soap->bWaiting);
        QVERIFY(!CBusyState::busy());
        // The client takes requests again afterwards.
        m_soap->logout();
        QCOMPARE(m_soap->strResult, QStringLiteral("logged out"));
    }

    // The log never shows the header's password, the session id or the arguments.
    void logKeepsSecrets()
    {
        gLog.clear();
        QtMessageHandler old = qInstallMessageHandler(keepLog);
        m_soap->strUuid = QStringLiteral("uuid-secret-77");
        m_svc->enqueue(QStringLiteral("add"), CSoapReply::fault(QStringLiteral("fault text")));
        m_soap->add(QStringLiteral("{\"password\":\"rec-secret\"}"), 6);
        m_soap->login(QStringLiteral("ann"), QStringLiteral("digest-secret"));
        qInstallMessageHandler(old);
        QVERIFY(!gLog.isEmpty());
        const QString all = gLog.join(QLatin1Char('\n'));
        for (const char *secret : {"zxbPi#7377", "uuid-secret-77", "rec-secret", "digest-secret"})
            QVERIFY2(!all.contains(QLatin1String(secret)), secret);
    }
};

QTEST_MAIN(TestSoapTrans)
#include "tst_csoaptrans.moc"
