#ifndef MANAGEFIXTURE_H
#define MANAGEFIXTURE_H

// What the management dialog's suites share: a device centre in server mode logged in as "ann"
// to the fake management service on loopback (with a directory of records the suite fills), and
// the dialog opened on a page as the main window opens it. The dialogs go on from the service's
// answers after a click has returned: a test waits for them with settled().
#include <QDir>
#include <QList>
#include <QString>
#include <QTreeWidget>
#include <QtTest>

#include <cjson/cJSON.h>

#include "appglobals.h"
#include "busyguard.h"
#include "cdlgmanage.h"
#include "cdmcenter.h"
#include "cfakesoapservice.h"
#include "cfakesvrdirectory.h"
#include "cfreenode.h"
#include "csoapsession.h"
#include "language.h"
#include "promptbox.h"
#include "ledframe.h"
#include "svrreplies.h"
#include "waittimes.h"

class CManageFixture
{
public:
    CDMCenter *m_c = nullptr;
    CFakeSoapService *m_svc = nullptr;
    CFakeSvrDirectory m_dir;
    CWaitTimes m_saved;
    CDlgManage *m_dlg = nullptr;

    // The two languages the pictures of the dialogs are taken in.
    static void addLanguageRows()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "english";
        QTest::newRow("Chinese") << "chinese";
    }

    // Loads a shipped language file and returns the folder the pictures go into (empty when it fails).
    static QString loadShotLanguage(const QString &language)
    {
        if (!gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml"))
            return QString();
        loadGlobalText();
        const QString dir = QStringLiteral(KARVELLO_BINARY_DIR "/artifacts/dialogs");
        return QDir().mkpath(dir) ? dir : QString();
    }

    // Starts the service and the centre; the directory starts empty, answering for it.
    void startService()
    {
        m_saved = gWaitTimes;
        gWaitTimes.soapReplyMs = 3000;
        m_c = new CDMCenter;
        m_c->bLinkSvr = true;
        m_c->strUser = QStringLiteral("ann");
        m_c->strPwd = QStringLiteral("secret");
        m_svc = new CFakeSoapService;
        QVERIFY(m_svc->start());
        m_dir = CFakeSvrDirectory();
        m_dir.install(m_svc);
        m_c->p_svrSession = new CSoapSession(m_c);
        m_c->p_svrSession->setWebServer(QStringLiteral("127.0.0.1"), m_svc->port(), m_svc->expectedPath,
                                        m_svc->expectedNameSpace, m_svc->expectedUser, m_svc->expectedPwd);
    }

    // Closes the dialog, puts the real boxes back and checks every envelope the service got.
    void stopService()
    {
        delete m_dlg;
        m_dlg = nullptr;
        resetPromptHooks();
        QVERIFY2(m_svc->problems().isEmpty(), qPrintable(m_svc->problems().join('\n')));
        delete m_c;
        m_c = nullptr;
        delete m_svc;
        m_svc = nullptr;
        gWaitTimes = m_saved;
    }

    // Whether whatever the dialogs started has ended (their answers in, their outcome said): the
    // program is no longer busy.
    static bool settled(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([] { return !CBusyState::busy(); }, timeoutMs);
    }

    // The log-in's result, waited for in the test; -101 when none came.
    int loginResult()
    {
        QList<int> told;
        m_c->login(m_c, [&told](int result) { told << result; });
        return QTest::qWaitFor([&told] { return !told.isEmpty(); }, 5000) ? told.first() : -101;
    }

    // Logs in, keeps the unit as the login does, and loads the unit tree.
    void openSession()
    {
        QCOMPARE(loginResult(), 0);
        cJSON *unit = nullptr;
        bool unitTold = false;
        m_c->getUnit(m_c, [&](bool ok, cJSON *tree) {
            unitTold = true;
            QVERIFY(ok);
            unit = tree;
        });
        QTRY_VERIFY(unitTold);
        QVERIFY(unit);
        m_c->strUnitTree = jsonToString(unit);
        cJSON_Delete(unit);
        int loaded = -1;
        m_c->updateDevTree_svr(m_c, [&loaded](bool ok) { loaded = ok ? 1 : 0; });
        QTRY_VERIFY(loaded != -1);
        QCOMPARE(loaded, 1);
    }

    // The session, and the dialog opened on a page, its first load done.
    void openDialog(int mode)
    {
        openSession();
        if (QTest::currentTestFailed())
            return;
        m_dlg = new CDlgManage;
        m_dlg->loadLanguage();
        m_dlg->setManageMode(mode);
        QVERIFY(settled());
        QVERIFY(!m_dlg->waiting());
    }

    static void collectItems(QTreeWidgetItem *item, QList<QTreeWidgetItem *> &out)
    {
        out.append(item);
        for (int i = 0; i < item->childCount(); ++i)
            collectItems(item->child(i), out);
    }

    // Every item of the tree, depth first.
    static QList<QTreeWidgetItem *> allItems(QTreeWidget *tree)
    {
        QList<QTreeWidgetItem *> out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            collectItems(tree->topLevelItem(i), out);
        return out;
    }

    static QTreeWidgetItem *itemNamed(QTreeWidget *tree, const QString &name)
    {
        for (QTreeWidgetItem *item : allItems(tree)) {
            if (item->text(0) == name)
                return item;
        }
        return nullptr;
    }
};

#endif // MANAGEFIXTURE_H
