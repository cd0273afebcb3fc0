// The window's server-side actions: logging in again (switching from the management server to the
// local network, or cancelling, which ends the program unless the window refuses to close), the
// history dialog made once and kept, and the log action that does nothing.

#include "projectfixture.h"

#include "busyguard.h"
#include "cdlglog.h"
#include "cdlglogin.h"
#include "cdlgmanage.h"
#include "cdlgupdatewait.h"
#include "promptbox.h"

class tst_ServerActions : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void reloginFromServerToLocal();
    void cancelledReloginCloses();
    void cancelledReloginShowsARefusingWindowAgain();
    void historyDialogMadeOnce();
    void logActionDoesNothing();
    void userManagementWaitsBehindABox_data();
    void userManagementWaitsBehindABox();

private:
    // Answers the login dialog when the window runs it: the login type, then the button.
    void answerLogin(int type, bool cancel)
    {
        gPromptDialog = [this, type, cancel](QDialog *d) {
            if (d != gDlgLogin)
                return m_realDialog(d);
            if (cancel) {
                gDlgLogin->btnCancel->click();
            } else {
                gDlgLogin->cbbLoginType->setCurrentIndex(type);
                gDlgLogin->btnLogin->click();
            }
            return gDlgLogin->result();
        };
    }

    std::function<int(QDialog *)> m_realDialog;
    MainWindow *m_w = nullptr;
};

void tst_ServerActions::initTestCase()
{
    setUpSuite();
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->strCurIP = QStringLiteral("127.0.0.1");
    gDMCenter->iDevListenPort = 0;
    gDMCenter->iDevSendPort = 9;
    // The search that follows a switch to the local network stays on loopback.
    gDMCenter->addrSearch = QHostAddress(QHostAddress::LocalHost);
    gPromptInformation = [](QWidget *, const QString &, const QString &) {};
    m_realDialog = gPromptDialog;
}

void tst_ServerActions::cleanupTestCase()
{
    delete gDlgLogin;
    gDlgLogin = nullptr;
    tearDownSuite();
}

void tst_ServerActions::init()
{
    setUpCase();
    installHooks();
    m_w = makeWindow();
    m_w->show();
}

void tst_ServerActions::cleanup()
{
    gPromptDialog = m_realDialog;
    delete m_w;
    m_w = nullptr;
    runDeferredDeletes();
    clearDeviceList();
}

void tst_ServerActions::reloginFromServerToLocal()
{
    // A server-mode window with a device from the unit tree.
    gDMCenter->setLinkSvr(true);
    auto *d = new CLED_device;
    d->baId = "SVR1";
    gDeviceMap->insert(d->baId, d);
    gDMCenter->setCurDevice(d);
    m_w->ui->swInfo->setCurrentIndex(1);
    m_w->ui->menu_M->setEnabled(true);

    answerLogin(1, false);
    m_w->ui->actionRelogin->trigger();

    QVERIFY(m_w->isVisible());
    QVERIFY(!gDMCenter->bLinkSvr);
    QCOMPARE(m_w->ui->swInfo->currentIndex(), 0);
    QVERIFY(!m_w->ui->menu_M->isEnabled());
    QCOMPARE(m_w->ui->actionSearch->text(), langText("Search", "Search"));
    QCOMPARE(m_w->ui->swShow->currentWidget(), m_w->ui->pageProgramEdit);
    QVERIFY(!findDevice("SVR1"));
    QCOMPARE(gDMCenter->p_curDevice, &gDefaultDevice);
    QVERIFY(!m_w->windowTitle().contains(langText("Server", "Server")));
}

void tst_ServerActions::cancelledReloginCloses()
{
    gDMCenter->setLinkSvr(false);
    m_w->openProject(QString());
    answerLogin(0, true);
    m_w->ui->actionRelogin->trigger();
    // The window's own closing ran: the open project was saved.
    QVERIFY(!m_w->isVisible());
    QCOMPARE(gDlgLogin->result(), int(QDialog::Rejected));
    QVERIFY(QFile::exists(ledPath(gScreenList->last())));
}

void tst_ServerActions::cancelledReloginShowsARefusingWindowAgain()
{
    gDMCenter->setLinkSvr(false);
    // Something waits below while the login dialog is open, so the window refuses to close.
    CBusyGuard *busy = nullptr;
    gPromptDialog = [&busy](QDialog *d) {
        busy = new CBusyGuard;
        qobject_cast<CDlgLogin *>(d)->btnCancel->click();
        return d->result();
    };
    m_w->ui->actionRelogin->trigger();
    delete busy;
    QVERIFY(busy);
    QVERIFY(m_w->isVisible());
}

void tst_ServerActions::historyDialogMadeOnce()
{
    QVERIFY(!gDlgLog);
    CDlgLog *seen = nullptr;
    int runs = 0;
    gPromptDialog = [&](QDialog *d) {
        ++runs;
        auto *log = qobject_cast<CDlgLog *>(d);
        [&] {
            QVERIFY(log);
            QVERIFY(!seen || seen == log);
        }();
        seen = log;
        d->close();
        return d->result();
    };
    for (int i = 0; i < 2; ++i)
        m_w->ui->actionHository->trigger();
    QCOMPARE(runs, 2);
    QCOMPARE(gDlgLog, seen);
    QCOMPARE(seen->parent(), m_w);
    // Deleted with the window.
    delete m_w;
    m_w = nullptr;
    QVERIFY(!gDlgLog);
}

void tst_ServerActions::logActionDoesNothing()
{
    QSignalSpy changed(m_w, &QWidget::windowTitleChanged);
    m_w->ui->actionLog->trigger();
    QVERIFY(messages.isEmpty());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_ServerActions::userManagementWaitsBehindABox_data()
{
    QTest::addColumn<bool>("users");
    QTest::newRow("user page: asks the service") << true;
    QTest::newRow("device page: asks nothing") << false;
}

// While the user page loads from the service, the window takes no input and a wait box is up; the
// dialog runs once the load has ended (after the action returned), with the window enabled again.
// The device page fetches nothing and runs at once. Both end with no box left.
void tst_ServerActions::userManagementWaitsBehindABox()
{
    QFETCH(bool, users);
    gDMCenter->setLinkSvr(true);
    bool loading = false;
    const QMetaObject::Connection busy = connect(CBusyState::instance(), &CBusyState::busyChanged, m_w, [&](bool on) {
        loading = loading || on;
    });
    bool enabledAtDialog = false;
    bool busyAtDialog = true;
    int runs = 0;
    gPromptDialog = [&](QDialog *d) {
        if (!qobject_cast<CDlgManage *>(d))
            return m_realDialog(d);
        ++runs;
        enabledAtDialog = m_w->isEnabled();
        busyAtDialog = CBusyState::busy();
        return int(QDialog::Rejected);
    };
    (users ? m_w->ui->actionManage_user : m_w->ui->actionManage_device)->trigger();
    QCOMPARE(loading, users);
    if (users) {
        QCOMPARE(runs, 0);
        QVERIFY(!m_w->isEnabled());
        bool boxShown = false;
        for (CDlgUpdateWait *box : m_w->findChildren<CDlgUpdateWait *>())
            boxShown = boxShown || box->isVisible();
        QVERIFY(boxShown);
    }
    QTRY_COMPARE(runs, 1);
    disconnect(busy);
    gDMCenter->setLinkSvr(false);

    QVERIFY(enabledAtDialog);
    QVERIFY(!busyAtDialog);
    QVERIFY(m_w->isEnabled());
    runDeferredDeletes();
    QVERIFY(m_w->findChildren<CDlgUpdateWait *>().isEmpty());
}

QTEST_MAIN(tst_ServerActions)
#include "tst_serveractions.moc"
