// The management-service client against the fake service on loopback: the envelope of each
// operation, the answers it hands to its callers, the queue, the time-out and the session's end.
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

#include "busyguard.h"
#include "cfakesoapservice.h"
#include "csoaptrans.h"
#include "loopwait.h"
#include "waittimes.h"

using Op = std::function<void(CSoapTrans &, QObject *, CSoapTrans::Answer)>;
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

    // Runs op and waits in the test for its answer; the answer never comes inside the call.
    QString answerOf(const Op &op, int timeoutMs = 5000)
    {
        auto answer = std::make_shared<std::optional<QString>>();
        op(*m_soap, this, [answer](const QString &text) { *answer = text; });
        if (answer->has_value())
            return QStringLiteral("<answered inside the call>");
        if (!loopUntil([&] { return answer->has_value(); }, timeoutMs))
            return QStringLiteral("<no answer>");
        return **answer;
    }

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
        QVERIFY(!CBusyState::busy());
    }

    void defaults()
    {
        CSoapTrans fresh;
        QCOMPARE(fresh.port(), quint16(8080));
        QCOMPARE(fresh.strPost, QStringLiteral("/KV310WebService/IKv310"));
        QCOMPARE(fresh.strAuthUser, QStringLiteral("xxoRw_Wsxlqc"));
        QCOMPARE(fresh.strAuthPwd, QStringLiteral("zxbPi#7377"));
        QVERIFY(!fresh.bLogin);
        QCOMPARE(fresh.pendingRequests(), 0);
    }

    void operations_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        const QString u = QStringLiteral("U-1");
        using A = CSoapTrans::Answer;
        QTest::newRow("login: password before userName")
            << Op([](CSoapTrans &s, QObject *c, A d) { s.login("ann", "0cc175b9c0f1b6a831c399e269772661", c, d); })
            << "login" << QStringList{"password", "userName"}
            << QStringList{"0cc175b9c0f1b6a831c399e269772661", "ann"};
        QTest::newRow("logout") << Op([](CSoapTrans &s, QObject *c, A d) { s.logout(c, d); }) << "logout"
                                << QStringList{"uuid"} << QStringList{u};
        QTest::newRow("getSystemInfo") << Op([](CSoapTrans &s, QObject *c, A d) { s.getSystemInfo(c, d); })
                                       << "getSystemInfo" << QStringList{"uuid"} << QStringList{u};
        QTest::newRow("getRecordById")
            << Op([](CSoapTrans &s, QObject *c, A d) { s.getRecordById("77", 5, c, d); }) << "getRecordById"
            << QStringList{"id", "modelId", "uuid"} << QStringList{"77", "5", u};
        QTest::newRow("getRecordList: sorted, not in call order")
            << Op([](CSoapTrans &s, QObject *c, A d) { s.getRecordList(R"({"id":{"value":"12"}})", 1, 500, 5, c, d); })
            << "getRecordList" << QStringList{"condition", "modelId", "pageIndex", "pageSize", "uuid"}
            << QStringList{R"({"id":{"value":"12"}})", "5", "1", "500", u};
        QTest::newRow("getFTPUrl") << Op([](CSoapTrans &s, QObject *c, A d) { s.getFTPUrl("[]", c, d); })
                                   << "getFTPUrl" << QStringList{"uploadFileJson", "uuid"} << QStringList{"[]", u};
        QTest::newRow("add") << Op([](CSoapTrans &s, QObject *c, A d) { s.add("{}", 3, c, d); }) << "add"
                             << QStringList{"jsonInfo", "modelId", "uuid"} << QStringList{"{}", "3", u};
        QTest::newRow("update") << Op([](CSoapTrans &s, QObject *c, A d) { s.update("{\"a\":1}", 2, c, d); })
                                << "update" << QStringList{"jsonInfo", "modelId", "uuid"}
                                << QStringList{"{\"a\":1}", "2", u};
        QTest::newRow("deleteBatch")
            << Op([](CSoapTrans &s, QObject *c, A d) { s.deleteBatch("1,2", 1, "x", c, d); }) << "deleteBatch"
            << QStringList{"ids", "modelId", "p1", "uuid"} << QStringList{"1,2", "1", "x", u};
        QTest::newRow("deleteRecord is delete on the wire")
            << Op([](CSoapTrans &s, QObject *c, A d) { s.deleteRecord("9", 16, "", c, d); }) << "delete"
            << QStringList{"id", "modelId", "p1", "uuid"} << QStringList{"9", "16", "", u};
        QTest::newRow("checkDeviceIds")
            << Op([](CSoapTrans &s, QObject *c, A d) { s.checkDeviceIds("{}", c, d); }) << "checkDeviceIds"
            << QStringList{"idJson", "uuid"} << QStringList{"{}", u};
        QTest::newRow("batchDevicesMove")
            << Op([](CSoapTrans &s, QObject *c, A d) { s.batchDevicesMove("[1]", c, d); }) << "batchDevicesMove"
            << QStringList{"json", "uuid"} << QStringList{"[1]", u};
    }
    void operations()
    {
        QFETCH(Op, op);
        QFETCH(QString, method);
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        m_soap->strUuid = QStringLiteral("U-1");
        m_svc->setReply(method, CSoapReply::ret(QStringLiteral("ok:") + method));
        QCOMPARE(answerOf(op), QStringLiteral("ok:") + method);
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
        answerOf([](CSoapTrans &s, QObject *c, CSoapTrans::Answer d) {
            s.add(QStringLiteral("{\"name\":\"a<b>&c\u0001\"}"), 1, c, d);
        });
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
        QCOMPARE(answerOf([](CSoapTrans &s, QObject *c, CSoapTrans::Answer d) { s.getSystemInfo(c, d); }), result);
        QCOMPARE(m_soap->pendingRequests(), 0);
    }

    // A service that cannot be reached gives "-1", also from the event loop.
    void unreachableService()
    {
        const quint16 port = m_svc->port();
        m_svc->stop();
        m_soap->setWebServer(QStringLiteral("127.0.0.1"), port, m_svc->expectedPath, m_svc->expectedNameSpace,
                             m_svc->expectedUser, m_svc->expectedPwd);
        QCOMPARE(answerOf([](CSoapTrans &s, QObject *c, CSoapTrans::Answer d) { s.getSystemInfo(c, d); }),
                 QStringLiteral("-1"));
        // A host that is no address fails the start of the exchange itself: still never inside the call.
        m_soap->setWebServer(QStringLiteral("not an address"), port, m_svc->expectedPath, m_svc->expectedNameSpace,
                             m_svc->expectedUser, m_svc->expectedPwd);
        const QString answer
            = answerOf([](CSoapTrans &s, QObject *c, CSoapTrans::Answer d) { s.getSystemInfo(c, d); });
        QCOMPARE(answer, QStringLiteral("-1"));
    }

    // No answer in time gives "-2"; the late answer never turns up as a later request's answer.
    void timeOut()
    {
        // The second answer comes at once, far within the deadline on any machine; the first
        // comes half a deadline after it.
        gWaitTimes.soapReplyMs = 1000;
        m_svc->enqueue(QStringLiteral("getSystemInfo"), CSoapReply::ret(QStringLiteral("late"), 1500));
        m_svc->enqueue(QStringLiteral("getSystemInfo"), CSoapReply::ret(QStringLiteral("second")));
        QStringList answers;
        QElapsedTimer clock;
        clock.start();
        qint64 firstAt = -1;
        m_soap->getSystemInfo(this, [&](const QString &a) {
            answers << a;
            firstAt = clock.elapsed();
        });
        m_soap->getSystemInfo(this, [&](const QString &a) { answers << a; });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 30000);
        QCOMPARE(answers, (QStringList{"-2", "second"}));
        QVERIFY(firstAt >= 950); // a coarse timer may fire up to 5 % early
        // Past the moment the first answer would have come.
        QTest::qWait(int(qMax<qint64>(0, 1600 - clock.elapsed())));
        QCOMPARE(answers.size(), 2);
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
        bool sessionWhenAnswered = !after;
        const QString got = answerOf([&](CSoapTrans &s, QObject *c, CSoapTrans::Answer d) {
            s.getRecordList(QStringLiteral("{}"), 0, 0, 6, c, [&, d](const QString &a) {
                sessionWhenAnswered = s.bLogin;
                d(a);
            });
        });
        QCOMPARE(got, answer);
        // The caller already sees the session's end when it reads the answer.
        QCOMPARE(sessionWhenAnswered, after);
        QCOMPARE(m_soap->bLogin, after);
    }

    // Requests queue and go one at a time, in order, each answer to its own caller; the service
    // never has two at once. Each goes with the session id as it stands when it is sent, so the
    // requests queued behind a log-in carry the session it opened. The program stays busy from the first request to the
    // last answer, without a gap between them.
    void queuedInOrder()
    {
        m_svc->enqueue(QStringLiteral("login"), CSoapReply::ret(QStringLiteral("A"), 120));
        m_svc->enqueue(QStringLiteral("getRecordList"), CSoapReply::ret(QStringLiteral("B"), 10));
        m_svc->enqueue(QStringLiteral("add"), CSoapReply::ret(QStringLiteral("C")));
        m_svc->enqueue(QStringLiteral("getRecordList"), CSoapReply::ret(QStringLiteral("D")));
        QList<bool> busyChanges;
        const QMetaObject::Connection watch = connect(CBusyState::instance(), &CBusyState::busyChanged, this,
                                                      [&](bool busy) { busyChanges << busy; });
        QStringList answers;
        m_soap->strUuid = QStringLiteral("old");
        m_soap->login(QStringLiteral("ann"), QStringLiteral("pw"), this, [&](const QString &a) {
            answers << a;
            m_soap->strUuid = QStringLiteral("new");
            m_soap->getRecordList(QStringLiteral("{}"), 0, 0, 6, this, [&](const QString &d) { answers << d; });
        });
        m_soap->getRecordList(QStringLiteral("{}"), 1, 1, 5, this, [&](const QString &a) { answers << a; });
        m_soap->add(QStringLiteral("{}"), 3, this, [&](const QString &a) { answers << a; });
        QVERIFY(CBusyState::busy());
        QVERIFY(answers.isEmpty());
        QCOMPARE(m_soap->pendingRequests(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 5000);
        disconnect(watch);
        QCOMPARE(answers, (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(busyChanges, (QList<bool>{true, false})); // released once, at the end
        QVERIFY(!CBusyState::busy());
        QCOMPARE(m_svc->requests.size(), 4);
        QCOMPARE(m_svc->requests.at(0).method, QStringLiteral("login"));
        // Queued before the log-in answered, sent after it: the session it opened.
        QCOMPARE(m_svc->requests.at(1).arg("uuid"), QStringLiteral("new"));
        QCOMPARE(m_svc->requests.at(2).method, QStringLiteral("add"));
        QCOMPARE(m_svc->requests.at(3).arg("uuid"), QStringLiteral("new"));
        QVERIFY2(m_svc->problems().isEmpty(), qPrintable(m_svc->problems().join(QLatin1Char('\n'))));
    }

    // Background requests (work nobody waits for) and the operator's share one queue: each goes
    // after the one before has ended, in the order they were queued, with the session id as it
    // stands when it is sent. Only the operator's make the program busy, from the moment they are
    // queued (also behind a background one on its way) to their answer; the busy state goes on and
    // off once however they interleave. Every answer is held by the service until the test lets
    // it go. kinds: the requests in the order queued, O the operator's, B background ones; busy:
    // the program's state once all are queued, then after each answer (the next one on its way).
    void backgroundRequests_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QList<bool>>("busy");
        QTest::newRow("background alone") << "B" << QList<bool>{false, false};
        QTest::newRow("two background ones") << "BB" << QList<bool>{false, false, false};
        QTest::newRow("operator behind a background one") << "BO" << QList<bool>{true, true, false};
        QTest::newRow("background behind an operator") << "OB" << QList<bool>{true, false, false};
        QTest::newRow("background between two of the operator's")
            << "OBO" << QList<bool>{true, true, true, false};
        QTest::newRow("operator between two background ones") << "BOB" << QList<bool>{true, true, false, false};
    }
    void backgroundRequests()
    {
        QFETCH(QString, kinds);
        QFETCH(QList<bool>, busy);
        gWaitTimes.soapReplyMs = 60000;
        QList<bool> busyChanges;
        const QMetaObject::Connection watch = connect(CBusyState::instance(), &CBusyState::busyChanged, this,
                                                      [&](bool on) { busyChanges << on; });
        QStringList answers;
        m_soap->strUuid = QStringLiteral("S0");
        for (int i = 0; i < kinds.size(); ++i) {
            const QString text = kinds.at(i) + QString::number(i);
            m_svc->enqueue(QStringLiteral("getRecordList"), CSoapReply::held(text));
            const SvrRequestKind kind
                = kinds.at(i) == QLatin1Char('B') ? SvrRequestKind::Background : SvrRequestKind::Operator;
            m_soap->getRecordList(QStringLiteral("{}"), i, 1, 5, this, [&](const QString &a) { answers << a; }, kind);
        }
        QCOMPARE(CBusyState::busy(), busy.at(0));
        QCOMPARE(m_soap->pendingRequests(), kinds.size());
        QStringList expected;
        for (int i = 0; i < kinds.size(); ++i) {
            // One at a time: the next is not sent beside the one whose answer is held.
            QVERIFY(loopUntil([&] { return m_svc->heldCount() == 1; }, 5000));
            QCOMPARE(m_svc->requests.size(), i + 1);
            QCOMPARE(m_svc->requests.at(i).arg("pageIndex"), QString::number(i));
            QCOMPARE(m_svc->requests.at(i).arg("uuid"), QStringLiteral("S%1").arg(i));
            QCOMPARE(answers.size(), i);
            m_soap->strUuid = QStringLiteral("S%1").arg(i + 1);
            QCOMPARE(m_svc->releaseHeld(), 1);
            expected << kinds.at(i) + QString::number(i);
            QVERIFY(loopUntil([&] { return answers.size() == i + 1; }, 5000));
            QCOMPARE(answers, expected);
            QCOMPARE(CBusyState::busy(), busy.at(i + 1));
        }
        QVERIFY(loopUntil([&] { return m_soap->pendingRequests() == 0; }, 5000));
        disconnect(watch);
        QVERIFY(!CBusyState::busy());
        const QList<bool> once = kinds.contains(QLatin1Char('O')) ? QList<bool>{true, false} : QList<bool>();
        QCOMPARE(busyChanges, once);
        QVERIFY2(m_svc->problems().isEmpty(), qPrintable(m_svc->problems().join(QLatin1Char('\n'))));
    }

    // A background request that gets no answer ends at the same deadline as any other, with "-2",
    // and the operator's request behind it goes then.
    void backgroundDeadline()
    {
        // The answer after the silent one comes at once: far within this deadline on any machine.
        gWaitTimes.soapReplyMs = 1000;
        m_svc->enqueue(QStringLiteral("add"), CSoapReply::silence());
        m_svc->enqueue(QStringLiteral("getSystemInfo"), CSoapReply::ret(QStringLiteral("info")));
        QStringList answers;
        m_soap->add(QStringLiteral("{}"), 10, this, [&](const QString &a) { answers << a; },
                    SvrRequestKind::Background);
        QVERIFY(!CBusyState::busy());
        QVERIFY(loopUntil([&] { return m_svc->requests.size() == 1; }, 5000));
        m_soap->getSystemInfo(this, [&](const QString &a) { answers << a; });
        QVERIFY(CBusyState::busy());
        QVERIFY(loopUntil([&] { return answers.size() == 2; }, 5000));
        QCOMPARE(answers, (QStringList{"-2", "info"}));
        QVERIFY(!CBusyState::busy());
    }

    void contextGone_data()
    {
        QTest::addColumn<bool>("whileOnItsWay");
        QTest::addColumn<bool>("nextFromANewCaller");
        QTest::addColumn<bool>("background");
        QTest::newRow("before it was sent: not sent") << false << false << false;
        QTest::newRow("while on its way: the answer is dropped") << true << false << false;
        QTest::newRow("while on its way, the next asked by a new caller") << true << true << false;
        QTest::newRow("background, before it was sent: not sent") << false << false << true;
        QTest::newRow("background, while on its way: the answer is dropped") << true << false << true;
        QTest::newRow("background, while on its way, the next asked by a new caller") << true << true << true;
    }
    // A caller that goes before its answer hears nothing, and what its callback holds (here a
    // busy state of its own, as a window's Send holds) goes with it, not with the answer. The
    // requests after it go on: one on its way keeps its place on the wire, and the next goes as
    // soon as its answer is in. A request whose caller went keeps the program busy no longer. A
    // background request's callback goes with its caller the same way.
    void contextGone()
    {
        QFETCH(bool, whileOnItsWay);
        QFETCH(bool, nextFromANewCaller);
        QFETCH(bool, background);
        // A deadline no answer here comes near, on any machine.
        gWaitTimes.soapReplyMs = 60000;
        m_svc->enqueue(QStringLiteral("getSystemInfo"), CSoapReply::ret(QStringLiteral("first"), 150));
        m_svc->enqueue(QStringLiteral("logout"), CSoapReply::ret(QStringLiteral("gone"), 300));
        m_svc->enqueue(QStringLiteral("add"), CSoapReply::ret(QStringLiteral("after")));
        const QString probe = QStringLiteral("probe");
        auto *caller = new QObject;
        QStringList answers;
        // On its way: the logout is the first request; not sent: it waits behind a slow one.
        if (!whileOnItsWay)
            m_soap->getSystemInfo(this, [&](const QString &a) { answers << a; });
        {
            auto held = std::make_shared<CBusyGuard>(probe);
            m_soap->logout(caller, [&, held](const QString &a) { answers << QStringLiteral("dropped:") + a; },
                           background ? SvrRequestKind::Background : SvrRequestKind::Operator);
        }
        QVERIFY(CBusyState::running(probe));
        if (!nextFromANewCaller)
            m_soap->add(QStringLiteral("{}"), 1, this, [&](const QString &a) { answers << a; });
        QTRY_COMPARE(m_svc->requests.size(), 1);
        QElapsedTimer clock;
        clock.start();
        delete caller;
        QVERIFY(!CBusyState::running(probe));
        // Only requests whose callers are still there keep the program busy.
        QCOMPARE(CBusyState::busy(), !nextFromANewCaller);
        std::unique_ptr<QObject> newCaller;
        if (nextFromANewCaller) {
            newCaller = std::make_unique<QObject>();
            m_soap->add(QStringLiteral("{}"), 1, newCaller.get(), [&](const QString &a) { answers << a; });
            QVERIFY(CBusyState::busy());
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_soap->pendingRequests(), 0, 30000);
        QVERIFY(!CBusyState::busy());
        if (whileOnItsWay) {
            QCOMPARE(answers, QStringList{QStringLiteral("after")});
            QCOMPARE(m_svc->count(QStringLiteral("logout")), 1);
            // After the answer of the one on its way (300 ms), long before its deadline.
            QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(m_svc->requests.size(), 2);
            QCOMPARE(m_svc->requests.at(1).method, QStringLiteral("add"));
        } else {
            QCOMPARE(answers, (QStringList{"first", "after"}));
            QCOMPARE(m_svc->count(QStringLiteral("logout")), 0);
        }
        QVERIFY2(m_svc->problems().isEmpty(), qPrintable(m_svc->problems().join(QLatin1Char('\n'))));
    }

    // While a request waits, a timer and a click run as usual: the click's request is queued and
    // goes after the first one's answer, and each caller gets its own answer.
    void eventsDuringTheWait()
    {
        gWaitTimes.soapReplyMs = 60000;
        m_svc->enqueue(QStringLiteral("getRecordList"), CSoapReply::ret(QStringLiteral("mine"), 300));
        m_svc->setReply(QStringLiteral("logout"), CSoapReply::ret(QStringLiteral("logged out")));
        QStringList happened;
        QPushButton button;
        connect(&button, &QPushButton::clicked, this, [&] {
            happened << QStringLiteral("click");
            m_soap->logout(this, [&](const QString &a) { happened << a; });
        });
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [&] {
            happened << QStringLiteral("timer");
            QTest::mouseClick(&button, Qt::LeftButton);
        });
        timer.start(30);
        m_soap->getRecordList(QStringLiteral("{}"), 0, 10, 6, this, [&](const QString &a) { happened << a; });
        happened << QStringLiteral("returned");
        QTRY_COMPARE_WITH_TIMEOUT(happened.size(), 5, 30000);
        QCOMPARE(happened, (QStringList{"returned", "timer", "click", "mine", "logged out"}));
        QCOMPARE(m_svc->requests.size(), 2);
    }

    // The client goes while requests wait: no caller hears of it, nothing stays busy.
    void clientDeletedWhileWaiting()
    {
        m_svc->enqueue(QStringLiteral("getSystemInfo"), CSoapReply::ret(QStringLiteral("x"), 200));
        int called = 0;
        m_soap->getSystemInfo(this, [&](const QString &) { ++called; });
        m_soap->logout(this, [&](const QString &) { ++called; });
        QTRY_COMPARE(m_svc->requests.size(), 1);
        delete m_soap;
        m_soap = nullptr;
        QVERIFY(!CBusyState::busy());
        QTest::qWait(300);
        QCOMPARE(called, 0);
    }

    // The log never shows the header's password, the session id or the arguments.
    void logKeepsSecrets()
    {
        gLog.clear();
        QtMessageHandler old = qInstallMessageHandler(keepLog);
        m_soap->strUuid = QStringLiteral("uuid-secret-77");
        m_svc->enqueue(QStringLiteral("add"), CSoapReply::fault(QStringLiteral("fault text")));
        answerOf([](CSoapTrans &s, QObject *c, CSoapTrans::Answer d) {
            s.add(QStringLiteral("{\"password\":\"rec-secret\"}"), 6, c, d);
        });
        answerOf([](CSoapTrans &s, QObject *c, CSoapTrans::Answer d) {
            s.login(QStringLiteral("ann"), QStringLiteral("digest-secret"), c, d);
        });
        qInstallMessageHandler(old);
        QVERIFY(!gLog.isEmpty());
        const QString all = gLog.join(QLatin1Char('\n'));
        for (const char *secret : {"zxbPi#7377", "uuid-secret-77", "rec-secret", "digest-secret"})
            QVERIFY2(!all.contains(QLatin1String(secret)), secret);
    }
};

QTEST_MAIN(TestSoapTrans)
#include "tst_csoaptrans.moc"
