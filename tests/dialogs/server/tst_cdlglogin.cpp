// The login dialog: the server-login check, the remembered users (picking one, the digest the
// login then sends, the file at exit and at the next start), the results of the network start,
// the busy state while it runs, the local network, the network starts it did not make, and
// screenshots in both languages.

#include <QtTest>
#include <QtWidgets>
#include <QScopeGuard>

#include "appglobals.h"
#include "cdlglogin.h"
#include "cdmcenter.h"
#include "cfakedevserver.h"
#include "cfakesoapservice.h"
#include "cfakesvrdirectory.h"
#include "cfakesvrsession.h"
#include "csoapsession.h"
#include "waittimes.h"
#include "cfreenode.h"
#include "language.h"
#include "promptbox.h"

#include "../../support/hostilebox.h"
#include "rememberedusers.h"
#include "settinginfo.h"

// A session whose login runs a step of the test while the start is under way: after the call
// returned, from the event loop, before its answer is handed on.
struct CSteppedSession : CFakeSvrSession
{
    std::function<void()> during;
    int logins = 0;
    void login(QObject *context, std::function<void(int)> done) override
    {
        ++logins;
        CFakeSvrSession::login(context, [this, done](int result) {
            if (during)
                during();
            done(result);
        });
    }
};

class tst_CDlgLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void emptyFields_data();
    void emptyFields();
    void rememberedUsers();
    void results_data();
    void results();
    void throughTheService_data();
    void throughTheService();
    void busyWhileLoggingIn();
    void closedWhileLoggingIn_data();
    void closedWhileLoggingIn();
    void saveAndRestart_data();
    void saveAndRestart();
    void localNetwork();
    void othersNetworkStarts_data();
    void othersNetworkStarts();
    void deletedWhileItsOutcomeShows_data();
    void deletedWhileItsOutcomeShows();
    void deletedWhileAnOutcomeToldInTheClickShows_data();
    void deletedWhileAnOutcomeToldInTheClickShows();
    void screenshots_data();
    void screenshots();

private:
    CDlgLogin *makeDialog()
    {
        auto *dlg = new CDlgLogin(nullptr);
        dlg->loadLanguage();
        dlg->show();
        return dlg;
    }
    void login(CDlgLogin *dlg, const QString &user, const QString &password, bool remember)
    {
        dlg->cbbLoginType->setCurrentIndex(0);
        dlg->cbbUser->setEditText(user);
        if (!password.isNull()) {
            dlg->ledtPwd->clear();
            QTest::keyClicks(dlg->ledtPwd, password);
        }
        dlg->cbRemember->setChecked(remember);
        dlg->btnLogin->click();
        awaitOutcome(dlg);
    }
    // The network start tells its outcome from the event loop: the dialog is busy until then.
    static void awaitOutcome(CDlgLogin *dlg)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isBusy(), 15000);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    CFakeDevServer *m_devServer = nullptr;
    CSteppedSession *m_session = nullptr;
    QStringList m_boxes;
    QStringList m_questions;
    int m_answer = 0;
};

void tst_CDlgLogin::initTestCase()
{
    initGlobals();
    gSetting.Prompt = QStringLiteral("Prompt");
    gSetting.OK = QStringLiteral("OK");
    gSetting.Cancel = QStringLiteral("Cancel");
    gDMCenter = new CDMCenter;
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->strCurIP = QStringLiteral("127.0.0.1");
    gDMCenter->iDevListenPort = 0;
    m_devServer = new CFakeDevServer;
    QVERIFY(m_devServer->start());
    m_session = new CSteppedSession;
    m_session->center = gDMCenter;
    m_session->devPort = m_devServer->port();
    gDMCenter->svrSessionFactory = [this](CDMCenter *) { return m_session; };
    gPromptInformation = [this](QWidget *, const QString &, const QString &text) { m_boxes << text; };
    gPromptQuestion = [this](QWidget *, const QString &, const QString &text, const QStringList &) {
        m_questions << text;
        return m_answer;
    };
}

void tst_CDlgLogin::cleanupTestCase()
{
    delete gDMCenter;
    gDMCenter = nullptr;
    delete m_devServer;
    freeGlobals();
}

void tst_CDlgLogin::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_boxes.clear();
    m_questions.clear();
    m_answer = 0;
    m_session->loginResult = 0;
    m_session->during = nullptr;
    m_session->logins = 0;
    m_session->answerMs = 0;
    gDMCenter->setLinkSvr(true);
    gDMCenter->strUser.clear();
    gDMCenter->strPwd.clear();
    gDMCenter->strPwdDigest.clear();
}

void tst_CDlgLogin::cleanup()
{
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    m_dir.reset();
}

void tst_CDlgLogin::emptyFields_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty password") << "alice" << "";
    QTest::newRow("empty user name") << "" << "secret";
}

void tst_CDlgLogin::emptyFields()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QScopedPointer<CDlgLogin> dlg(makeDialog());
    QSignalSpy started(gDMCenter, &CDMCenter::finishLogin);
    login(dlg.data(), user, password, true);
    QCOMPARE(m_boxes, QStringList{gEmptyNameOrPwdText});
    QCOMPARE(started.count(), 0);
    QCOMPARE(m_session->logins, 0);
    QVERIFY(!dlg->isBusy());
    QVERIFY(dlg->isVisible());
    QVERIFY(dlg->p_mapUser->isEmpty());
}

void tst_CDlgLogin::rememberedUsers()
{
    const QString digest = RememberedUsers::passwordDigest(QStringLiteral("alice-pw"));
    QVERIFY(RememberedUsers::save(QStringLiteral("user.tmp"), {{"alice", digest}, {"bob", ""}}, 0));
    QScopedPointer<CDlgLogin> dlg(makeDialog());
    QCOMPARE(dlg->cbbUser->count(), 2);
    QCOMPARE(dlg->cbbUser->currentText(), QStringLiteral("alice"));
    QVERIFY(!dlg->ledtPwd->text().isEmpty());
    QVERIFY(dlg->cbRemember->isChecked());
    // The password box never holds the remembered secret.
    QVERIFY(!dlg->ledtPwd->text().contains(digest));
    dlg->cbbUser->setCurrentIndex(1);
    QCOMPARE(dlg->ledtPwd->text(), QString());
    QVERIFY(!dlg->cbRemember->isChecked());
    dlg->cbbUser->setEditText(QStringLiteral("carol"));
    QCOMPARE(dlg->ledtPwd->text(), QString());
    dlg->cbbUser->setCurrentIndex(0);
    // Logging in as the remembered user sends the remembered digest.
    dlg->btnLogin->click();
    awaitOutcome(dlg.data());
    QCOMPARE(m_session->logins, 1);
    QCOMPARE(gDMCenter->strUser, QStringLiteral("alice"));
    QCOMPARE(gDMCenter->loginDigest(), digest);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    // A password typed over the stand-in is the one that counts.
    dlg->show();
    dlg->ledtPwd->clear();
    QTest::keyClicks(dlg->ledtPwd, "new-pw");
    dlg->btnLogin->click();
    awaitOutcome(dlg.data());
    QCOMPARE(gDMCenter->loginDigest(), RememberedUsers::passwordDigest(QStringLiteral("new-pw")));
    QCOMPARE(dlg->p_mapUser->value("alice"), RememberedUsers::passwordDigest(QStringLiteral("new-pw")));
}

void tst_CDlgLogin::results_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("answer");      // the question's answer
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message"); // the information box, if any
    QTest::addColumn<bool>("asked");

    QTest::newRow("0 success") << 0 << 0 << true << "" << false;
    QTest::newRow("9004 no such user") << 9004 << 0 << false << UserUnexist << false;
    QTest::newRow("9005 wrong password") << 9005 << 0 << false << PasswordError << false;
    QTest::newRow("65535 answer unreadable") << 65535 << 0 << false << gLoginFailedText + " (65535)" << false;
    QTest::newRow("2 no answer in time") << 2 << 0 << false << CheckAsLinkDBFailed << false;
    QTest::newRow("4 no FTP servers, go on") << 4 << 0 << true << "" << true;
    QTest::newRow("4 no FTP servers, stop") << 4 << 1 << false << "" << true;
}

void tst_CDlgLogin::results()
{
    QFETCH(int, code);
    QFETCH(int, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    QFETCH(bool, asked);
    m_answer = answer;
    if (code == 4) {
        m_session->ftpResult = false;
    } else {
        m_session->ftpResult = true;
        m_session->loginResult = code;
    }
    QScopedPointer<CDlgLogin> dlg(makeDialog());
    login(dlg.data(), QStringLiteral("alice"), QStringLiteral("secret"), true);
    QCOMPARE(m_boxes, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(m_questions.size(), asked ? 1 : 0);
    QCOMPARE(dlg->isVisible(), !accepted);
    if (accepted)
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!dlg->isBusy());
    QVERIFY(dlg->btnLogin->isEnabled());
    // A user is remembered only after a login that went on.
    QCOMPARE(dlg->p_mapUser->contains("alice"), accepted);
    m_session->ftpResult = true;
}

void tst_CDlgLogin::throughTheService_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");  // null: the remembered user's digest
    QTest::addColumn<int>("reply");         // 0 the directory answers, 1 unreadable, 2 silent
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");

    QTest::newRow("0 logged in") << "ann" << "secret" << 0 << true << "";
    QTest::newRow("0 with the remembered digest") << "ann" << QString() << 0 << true << "";
    QTest::newRow("9004 no such user") << "zed" << "secret" << 0 << false << UserUnexist;
    QTest::newRow("9005 wrong password") << "ann" << "nope" << 0 << false << PasswordError;
    QTest::newRow("65535 unreadable answer") << "ann" << "secret" << 1 << false << gLoginFailedText + " (65535)";
    QTest::newRow("no answer in time") << "ann" << "secret" << 2 << false << CheckAsLinkDBFailed;
}

void tst_CDlgLogin::throughTheService()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, reply);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    CFakeSoapService service;
    QVERIFY(service.start());
    CFakeSvrDirectory directory;
    directory.setDeviceServer(QStringLiteral("127.0.0.1"), m_devServer->port());
    directory.addUnit(1, -1, QStringLiteral("North"));
    directory.add(6, QJsonObject{{"id", "1"}, {"ip", "127.0.0.1"}, {"userName", "u"}, {"password", "p"}, {"path", ""}});
    directory.install(&service);
    if (reply == 1)
        service.enqueue(QStringLiteral("login"), CSoapReply::ret(QStringLiteral("welcome")));
    else if (reply == 2)
        service.enqueue(QStringLiteral("login"), CSoapReply::silence());
    const CWaitTimes saved = gWaitTimes;
    gWaitTimes.soapReplyMs = reply == 2 ? 300 : 3000;
    if (password.isNull())
        QVERIFY(RememberedUsers::save(QStringLiteral("user.tmp"), {{"ann", RememberedUsers::passwordDigest("secret")}}, 0));

    CDMCenter *suiteCentre = gDMCenter;
    gDMCenter = new CDMCenter;
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->strWebIP = QStringLiteral("127.0.0.1");
    gDMCenter->iWebPort = service.port();
    gDMCenter->strWebPost = service.expectedPath;
    gDMCenter->strWebPath = service.expectedNameSpace;
    gDMCenter->strWebUser = service.expectedUser;
    gDMCenter->strWebPwd = service.expectedPwd;
    CSoapSession::install(gDMCenter);
    gDMCenter->setLinkSvr(true);
    {
        QScopedPointer<CDlgLogin> dlg(makeDialog());
        if (password.isNull()) {
            QCOMPARE(dlg->cbbUser->currentText(), QStringLiteral("ann"));
            dlg->btnLogin->click();
            awaitOutcome(dlg.data());
        } else {
            login(dlg.data(), user, password, true);
        }
        QCOMPARE(m_boxes, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(dlg->result() == QDialog::Accepted && !dlg->isVisible(), accepted);
        QCOMPARE(dlg->p_mapUser->contains(user), accepted);
        // The service saw the password's digest, never the password.
        const QList<CSoapRequest> logins = service.requestsOf(QStringLiteral("login"));
        QVERIFY(!logins.isEmpty());
        QCOMPARE(logins[0].arg(QStringLiteral("password")),
                 RememberedUsers::passwordDigest(password.isNull() ? QStringLiteral("secret") : password));
        QVERIFY2(service.problems().isEmpty(), qPrintable(service.problems().join('\n')));
    }
    delete gDMCenter;
    gDMCenter = suiteCentre;
    gWaitTimes = saved;
}

void tst_CDlgLogin::busyWhileLoggingIn()
{
    QScopedPointer<CDlgLogin> dlg(makeDialog());
    bool busySeen = false;
    bool loginEnabled = true;
    bool stillShown = false;
    m_session->during = [&] {
        busySeen = dlg->isBusy() && dlg->lbProgress->isVisible();
        loginEnabled = dlg->btnLogin->isEnabled() || dlg->groupBox->isEnabled() || dlg->cbbLoginType->isEnabled();
        // Neither a second login, Cancel, Escape nor the close button does anything while the
        // first runs.
        QMetaObject::invokeMethod(dlg.data(), "on_btnLogin_clicked");
        dlg->btnCancel->click();
        QTest::keyClick(dlg.data(), Qt::Key_Escape);
        dlg->close();
        stillShown = dlg->isVisible();
    };
    m_session->loginResult = 9005;
    login(dlg.data(), QStringLiteral("alice"), QStringLiteral("secret"), false);
    QVERIFY(busySeen);
    QVERIFY(!loginEnabled);
    QVERIFY(stillShown);
    QCOMPARE(m_session->logins, 1);
    QVERIFY(dlg->isVisible());
    QVERIFY(!dlg->isBusy());
    // Afterwards Cancel closes the dialog as rejected.
    dlg->btnCancel->click();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
}

// The dialog closed and deleted while the service holds its answer (the log-in's, or a later
// step's): the start goes on without it, and nothing is told to it or shown for it.
void tst_CDlgLogin::closedWhileLoggingIn_data()
{
    QTest::addColumn<int>("loginResult");
    QTest::newRow("a log-in that goes through") << 0;
    QTest::newRow("a refused log-in") << 9005;
}

void tst_CDlgLogin::closedWhileLoggingIn()
{
    QFETCH(int, loginResult);
    m_session->loginResult = loginResult;
    m_session->answerMs = 200;
    QSignalSpy told(gDMCenter, &CDMCenter::finishLogin);
    QPointer<CDlgLogin> dlg(makeDialog());
    dlg->cbbLoginType->setCurrentIndex(0);
    dlg->cbbUser->setEditText(QStringLiteral("alice"));
    QTest::keyClicks(dlg->ledtPwd, QStringLiteral("secret"));
    dlg->btnLogin->click();
    // The click has returned while the answer is still out.
    QVERIFY(dlg->isBusy());
    QCOMPARE(m_session->logins, 1);
    QCOMPARE(told.count(), 0);
    delete dlg.data();
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 5000);
    QCOMPARE(int(told[0][0].value<ushort>()), loginResult);
    QTest::qWait(20);
    QCOMPARE(m_boxes, QStringList());
    QCOMPARE(m_questions, QStringList());
}

void tst_CDlgLogin::deletedWhileItsOutcomeShows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("kind");
    QTest::newRow("no FTP servers, asked to go on") << 4 << 0 << "question";
    QTest::newRow("no FTP servers, asked to stop") << 4 << 1 << "question";
    QTest::newRow("wrong password") << 9005 << 0 << "information";
    QTest::newRow("no answer in time") << 2 << 0 << "information";
}

// The outcome of the login shows a box or asks, and the event loop runs until the operator has
// answered: the dialog deleted meanwhile is not touched again (neither accepted nor told more),
// and nothing more is shown.
void tst_CDlgLogin::deletedWhileItsOutcomeShows()
{
    QFETCH(int, code);
    QFETCH(int, answer);
    QFETCH(QString, kind);
    if (code == 4) {
        m_session->ftpResult = false;
    } else {
        m_session->ftpResult = true;
        m_session->loginResult = code;
    }
    QPointer<CDlgLogin> dlg(makeDialog());
    HostileBoxes boxes([&dlg] { delete dlg.data(); }, answer);
    dlg->cbbLoginType->setCurrentIndex(0);
    dlg->cbbUser->setEditText(QStringLiteral("alice"));
    QTest::keyClicks(dlg->ledtPwd, QStringLiteral("secret"));
    dlg->btnLogin->click();
    QVERIFY(QTest::qWaitFor([&] { return !boxes.shown.isEmpty() && boxes.open() == 0; }, 15000));
    QTest::qWait(50);
    QVERIFY(!dlg);
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].kind, kind);
    QVERIFY(!boxes.shown[0].parentOutlived);
    m_session->ftpResult = true;
}

void tst_CDlgLogin::deletedWhileAnOutcomeToldInTheClickShows_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("text");
    QTest::newRow("local network, the FTP server fails at once") << "lan" << FtpSvrFailed;
    QTest::newRow("server, without a management-service client") << "server" << CheckAsLinkDBFailed;
}

// Some starts know their outcome at once and tell it before the Login click's call into the
// centre returns; the outcome's box runs the event loop, and the dialog deleted meanwhile is not
// touched by the rest of the click.
void tst_CDlgLogin::deletedWhileAnOutcomeToldInTheClickShows()
{
    QFETCH(QString, start);
    QFETCH(QString, text);
    const CWaitTimes savedTimes = gWaitTimes;
    CSvrSession *const savedSession = gDMCenter->p_svrSession;
    const auto savedFactory = gDMCenter->svrSessionFactory;
    const auto restore = qScopeGuard([=] {
        gWaitTimes = savedTimes;
        gDMCenter->ftpStart = [] { return true; };
        gDMCenter->p_svrSession = savedSession;
        gDMCenter->svrSessionFactory = savedFactory;
    });
    if (start == QLatin1String("lan")) {
        // No pause between the two tries: both fail inside the click.
        gWaitTimes.ftpRetryMs = 0;
        gDMCenter->bFtpStarted = false;
        gDMCenter->ftpStart = [] { return false; };
    } else {
        gDMCenter->p_svrSession = nullptr;
        gDMCenter->svrSessionFactory = nullptr;
    }
    QSignalSpy told(gDMCenter, &CDMCenter::finishLogin);
    QPointer<CDlgLogin> dlg(makeDialog());
    HostileBoxes boxes([&dlg] { delete dlg.data(); });
    dlg->cbbLoginType->setCurrentIndex(start == QLatin1String("lan") ? 1 : 0);
    dlg->cbbUser->setEditText(QStringLiteral("alice"));
    QTest::keyClicks(dlg->ledtPwd, QStringLiteral("secret"));
    dlg->btnLogin->click();
    // Told inside the click, and its box answered before the click returned.
    QCOMPARE(told.count(), 1);
    QVERIFY(!dlg);
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, text);
    QVERIFY(!boxes.shown[0].parentOutlived);
    QCOMPARE(boxes.open(), 0);
}

void tst_CDlgLogin::saveAndRestart_data()
{
    QTest::addColumn<QString>("shownAtExit");
    QTest::addColumn<int>("index");
    QTest::newRow("a remembered user shown") << "bob" << 1;
    QTest::newRow("another text shown") << "nobody" << -1;
}

void tst_CDlgLogin::saveAndRestart()
{
    QFETCH(QString, shownAtExit);
    QFETCH(int, index);
    {
        QScopedPointer<CDlgLogin> dlg(makeDialog());
        login(dlg.data(), QStringLiteral("bob"), QStringLiteral("bob-pw"), true);
        dlg->show();
        login(dlg.data(), QStringLiteral("alice"), QStringLiteral("alice-pw"), false);
        dlg->cbbUser->setEditText(shownAtExit);
        // In local-network mode nothing is written.
        gDMCenter->setLinkSvr(false);
        dlg->saveUser();
        QVERIFY(!QFile::exists("user.tmp"));
        gDMCenter->setLinkSvr(true);
        dlg->saveUser();
    }
    QMap<QString, QString> users;
    int stored = 5;
    QVERIFY(RememberedUsers::load(QStringLiteral("user.tmp"), &users, &stored));
    QCOMPARE(stored, index);
    QCOMPARE(users.value("alice"), QString());
    QCOMPARE(users.value("bob"), RememberedUsers::passwordDigest(QStringLiteral("bob-pw")));
    QFile file(QStringLiteral("user.tmp"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("bob-pw"));

    QScopedPointer<CDlgLogin> next(makeDialog());
    QCOMPARE(next->cbbUser->count(), 2);
    QCOMPARE(next->cbbUser->itemText(0), QStringLiteral("alice"));
    QCOMPARE(next->cbbUser->currentIndex(), index);
    QCOMPARE(next->ledtPwd->text().isEmpty(), index < 0);
    QCOMPARE(next->cbRemember->isChecked(), index >= 0);
}

void tst_CDlgLogin::localNetwork()
{
    QScopedPointer<CDlgLogin> dlg(makeDialog());
    dlg->cbbLoginType->setCurrentIndex(1);
    QVERIFY(!dlg->groupBox->isEnabled());
    gDMCenter->strUser = QStringLiteral("kept");
    // A failed local start keeps the dialog, with the user fields enabled again.
    gDMCenter->ftpStart = [] { return false; };
    dlg->btnLogin->click();
    // The FTP server's second try comes from a timer: the dialog stays busy until its outcome,
    // and Escape does not dismiss it meanwhile.
    QVERIFY(dlg->isBusy());
    QVERIFY(!dlg->btnLogin->isEnabled());
    QTest::keyClick(dlg.data(), Qt::Key_Escape);
    QVERIFY(dlg->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{FtpSvrFailed}, gWaitTimes.ftpRetryMs + 5000);
    QVERIFY(!dlg->isBusy());
    QVERIFY(dlg->isVisible());
    QVERIFY(dlg->groupBox->isEnabled());
    QVERIFY(!gDMCenter->bLinkSvr);
    QCOMPARE(m_session->logins, 0);
    gDMCenter->ftpStart = [] { return true; };
    dlg->btnLogin->click();
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(gDMCenter->strUser, QStringLiteral("kept"));
    QVERIFY(dlg->p_mapUser->isEmpty());
}

void tst_CDlgLogin::othersNetworkStarts_data()
{
    // The dialog's state when another network start reports: "done" after a server login it
    // accepted (hidden, as when the session then runs in local-network mode), "waiting" shown for a
    // re-login with the operator still to choose.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("start"); // "lan" (a search's or network change's start), "server", "second try"
    QTest::addColumn<int>("ftpTries"); // the embedded FTP server's starts that fail before one succeeds
    QTest::newRow("done; a local start whose FTP server fails") << "done" << "lan" << 99;
    QTest::newRow("done; a local start that succeeds") << "done" << "lan" << 0;
    QTest::newRow("done; a server start without FTP servers") << "done" << "server" << 0;
    QTest::newRow("waiting; start-up's second FTP try succeeds") << "waiting" << "second try" << 1;
    QTest::newRow("waiting; start-up's second FTP try fails") << "waiting" << "second try" << 99;
}

void tst_CDlgLogin::othersNetworkStarts()
{
    QFETCH(QString, dialog);
    QFETCH(QString, start);
    QFETCH(int, ftpTries);
    const CWaitTimes saved = gWaitTimes;
    gWaitTimes.ftpRetryMs = 50;
    const auto restore = qScopeGuard([this, saved] {
        m_session->ftpResult = true;
        gDMCenter->ftpStart = [] { return true; };
        gWaitTimes = saved;
    });
    QScopedPointer<CDlgLogin> dlg(makeDialog());
    if (dialog == QLatin1String("done")) {
        login(dlg.data(), QStringLiteral("alice"), QStringLiteral("secret"), false);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(!dlg->isVisible());
    }
    QSignalSpy finished(dlg.data(), &QDialog::finished);
    m_boxes.clear();
    m_questions.clear();
    int failures = ftpTries;
    gDMCenter->bFtpStarted = false;
    gDMCenter->ftpStart = [&failures] { return failures-- <= 0; };
    QSignalSpy reported(gDMCenter, &CDMCenter::finishLogin);
    if (start == QLatin1String("server")) {
        m_session->ftpResult = false;
        gDMCenter->setLinkSvr(true);
        gDMCenter->startNetwork();
    } else if (start == QLatin1String("lan")) {
        gDMCenter->setLinkSvr(false);
        gDMCenter->startNetwork();
    } else {
        gDMCenter->setLinkSvr(false);
        gDMCenter->startNetworkAtStart();
    }
    // (A local start whose FTP server fails reports after its second try, from a timer.)
    QTRY_COMPARE(reported.size(), 1);
    QTest::qWait(20);
    // The start's result is its starter's: the dialog neither speaks nor closes for it.
    QCOMPARE(m_boxes, QStringList());
    QCOMPARE(m_questions, QStringList());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(dlg->isVisible(), dialog == QLatin1String("waiting"));
    QVERIFY(!dlg->isBusy());
    if (dialog == QLatin1String("waiting")) {
        // Its own login afterwards is answered as always.
        gDMCenter->ftpStart = [] { return true; };
        dlg->cbbLoginType->setCurrentIndex(1);
        dlg->btnLogin->click();
        awaitOutcome(dlg.data());
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(finished.size(), 1);
    }
}

void tst_CDlgLogin::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

void tst_CDlgLogin::screenshots()
{
    QFETCH(QString, language);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml"));
    loadGlobalText();
    gSetting.Title = QStringLiteral("Karvello");
    gSetting.LoginIcon = QStringLiteral(":/png/images/login_back.png");
    // The working folder as the first run seeds it from dist/.
    QDir().mkpath(QStringLiteral("images"));
    QVERIFY(QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/images/logo.png"), QStringLiteral("images/logo.png")));
    QVERIFY(QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/images/progress.gif"), QStringLiteral("images/progress.gif")));
    QVERIFY(RememberedUsers::save(QStringLiteral("user.tmp"), {{"alice", RememberedUsers::passwordDigest("x")}}, 0));
    QScopedPointer<CDlgLogin> dlg(makeDialog());
    QVERIFY(QTest::qWaitForWindowExposed(dlg.data()));
    QCOMPARE(dlg->cbbLoginType->count(), 2);
    QVERIFY(dlg->lbIcon->pixmap() && !dlg->lbIcon->pixmap()->isNull());
    QCOMPARE(dlg->windowTitle(), dlg->btnLogin->text());
    const QString dir = QStringLiteral(KARVELLO_BINARY_DIR "/artifacts/dialogs");
    QDir().mkpath(dir);
    QVERIFY(dlg->grab().save(dir + "/cdlglogin-" + language + ".png"));
    dlg->setBusy(true);
    QVERIFY(dlg->grab().save(dir + "/cdlglogin-busy-" + language + ".png"));
    dlg->setBusy(false);
    for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>()) {
        const int need = qobject_cast<QPushButton *>(b) ? b->fontMetrics().horizontalAdvance(b->text()) + 8
                                                        : b->sizeHint().width();
        QVERIFY2(b->width() >= need, qPrintable(b->objectName()));
    }
    for (QLabel *l : {dlg->lbTitle, dlg->lbLoginType, dlg->lbUser, dlg->lbPwd})
        QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->objectName() + ": " + l->text()));
    gLanguageDoc->setContent(QStringLiteral("<Language/>"));
    gTextMap->clear();
}

QTEST_MAIN(tst_CDlgLogin)
#include "tst_cdlglogin.moc"
