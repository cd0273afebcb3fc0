// The management dialog against the fake management service: the two trees, check states, the
// record filter, and deleting records with its refusals and batches. The dialog goes on from the
// service's answers after the click has returned; the tests wait for them (settled()).
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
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
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "csoapsession.h"
#include "cwfilter.h"
#include "devicetreehelpers.h"
#include "language.h"
#include "managefixture.h"
#include "promptbox.h"
#include "recordfilter.h"
#include "settinginfo.h"
#include "svrreplies.h"
#include "waittimes.h"

namespace {

QStringList names(QTreeWidget *tree)
{
    QStringList out;
    for (QTreeWidgetItem *item : CManageFixture::allItems(tree))
        out << item->text(0);
    return out;
}

} // namespace

class tst_CDlgManage : public QObject, private CManageFixture
{
    Q_OBJECT
private:
    QStringList m_messages;
    QStringList m_questions;
    int m_answer = 0;

    // Units 1 (the user's) > 2 > 3 and an empty unit 4; groups and devices below; three users.
    void fillDirectory()
    {
        m_dir.addUnit(1, -1, QStringLiteral("North"));
        m_dir.addUnit(2, 1, QStringLiteral("Branch"));
        m_dir.addUnit(3, 2, QStringLiteral("Depot"));
        m_dir.addUnit(4, 1, QStringLiteral("Empty"));
        m_dir.addGroup(10, 1, -1, QStringLiteral("Hall"));
        m_dir.addGroup(11, 1, -1, QStringLiteral("Spare"));
        m_dir.addGroup(12, 1, 10, QStringLiteral("Upstairs"));
        m_dir.addGroup(20, 2, -1, QStringLiteral("Yard"));
        m_dir.addGroup(30, 3, -1, QStringLiteral("Dock"));
        m_dir.addDevice(QStringLiteral("C00E0C01"), 10, QStringLiteral("Lobby"), 123, 32);
        m_dir.addDevice(QStringLiteral("C00E0C02"), 12, QStringLiteral("Gate"), 12, 32);
        m_dir.addDevice(QStringLiteral("C00E0C03"), 20, QStringLiteral("Crane"), 64, 32);
        m_dir.addDevice(QStringLiteral("C00E0C04"), 30, QStringLiteral("Ramp"), 64, 32);
        m_dir.add(2, QJsonObject{{"id", 7}, {"unitId", 1}, {"userName", "ann"}, {"status", "1"}});
        m_dir.add(2, QJsonObject{{"id", 8}, {"unitId", 1}, {"userName", "bob"}, {"status", "1"}});
        m_dir.add(2, QJsonObject{{"id", 9}, {"unitId", 2}, {"userName", "cid"}, {"status", "0"}});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(initGlobals());
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
        loadGlobalText();
    }
    void init()
    {
        startService();
        m_svc->setReply(QStringLiteral("deleteBatch"), CSoapReply::ret(QStringLiteral("1")));
        fillDirectory();
        m_messages.clear();
        m_questions.clear();
        m_answer = 0;
        gPromptInformation = [this](QWidget *, const QString &, const QString &text) { m_messages << text; };
        gPromptQuestion = [this](QWidget *, const QString &, const QString &text, const QStringList &) {
            m_questions << text;
            return m_answer;
        };
    }
    void cleanup() { stopService(); }

    void treesShowTheServiceRecords()
    {
        openDialog(0);
        QCOMPARE(m_dlg->swManage->currentIndex(), 0);
        QCOMPARE(m_dlg->windowTitle(), QStringLiteral("User management"));
        // Units with their sub-units and users; no groups or devices on the user page.
        QCOMPARE(names(m_dlg->twUser),
                 QStringList({"North", "Branch", "Depot", "cid", "Empty", "ann", "bob"}));
        QCOMPARE(m_dlg->twUser->topLevelItem(0)->checkState(0), Qt::Unchecked);
        m_dlg->setManageMode(1);
        QCOMPARE(m_dlg->swManage->currentIndex(), 1);
        QCOMPARE(names(m_dlg->twDevice), QStringList({"North", "Branch", "Depot", "Dock", "Ramp", "Yard", "Crane",
                                                      "Empty", "Hall", "Upstairs", "Gate", "Lobby", "Spare"}));
        QTreeWidgetItem *lobby = itemNamed(m_dlg->twDevice, "Lobby");
        QCOMPARE(lobby->text(1), QStringLiteral("C00E0C01"));
        QCOMPARE(lobby->text(5), QStringLiteral("123"));
    }

    // Checking an item checks its subtree; a parent is checked only while none of its children is
    // unchecked; every device whose box changed follows into the selection.
    void checkStatesPropagate()
    {
        openDialog(1);
        QTreeWidget *tree = m_dlg->twDevice;
        QTreeWidgetItem *hall = itemNamed(tree, "Hall");
        hall->setCheckState(0, Qt::Checked);
        for (const char *name : {"Upstairs", "Gate", "Lobby"})
            QCOMPARE(itemNamed(tree, name)->checkState(0), Qt::Checked);
        QVERIFY(findDevice("C00E0C01")->bSelected);
        QVERIFY(findDevice("C00E0C02")->bSelected);
        QVERIFY(!findDevice("C00E0C03")->bSelected);
        QCOMPARE(itemNamed(tree, "North")->checkState(0), Qt::Unchecked);

        // The rest of North's children checked: North follows.
        for (const char *name : {"Branch", "Empty", "Spare"})
            itemNamed(tree, name)->setCheckState(0, Qt::Checked);
        QCOMPARE(itemNamed(tree, "North")->checkState(0), Qt::Checked);
        QCOMPARE(itemNamed(tree, "Ramp")->checkState(0), Qt::Checked);

        // Unchecking a device three levels down unchecks every ancestor, never partly.
        itemNamed(tree, "Gate")->setCheckState(0, Qt::Unchecked);
        for (const char *name : {"Upstairs", "Hall", "North"})
            QCOMPARE(itemNamed(tree, name)->checkState(0), Qt::Unchecked);
        QCOMPARE(itemNamed(tree, "Lobby")->checkState(0), Qt::Checked);
        QVERIFY(!findDevice("C00E0C02")->bSelected);

        // The top unit's box reaches every device, and the selection follows.
        for (Qt::CheckState state : {Qt::Checked, Qt::Unchecked}) {
            itemNamed(tree, "North")->setCheckState(0, state);
            for (const char *id : {"C00E0C01", "C00E0C02", "C00E0C03", "C00E0C04"})
                QCOMPARE(findDevice(id)->bSelected, state == Qt::Checked);
        }
    }

    void filterTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        // 21 device name, 53 device width (a number), 19 group name.
        QTest::newRow("number exact: 12 is not 123")
            << 53 << "12" << QStringList{"North", "Hall", "Upstairs", "Gate"} << QStringList{"Lobby", "Crane", "Branch"};
        QTest::newRow("number 123") << 53 << "123" << QStringList{"Lobby"} << QStringList{"Gate"};
        QTest::newRow("terms combine as OR")
            << 21 << "Lobby,Crane" << QStringList{"Lobby", "Crane", "Yard", "Branch"} << QStringList{"Gate", "Ramp"};
        QTest::newRow("ancestors shown, siblings hidden")
            << 21 << "Gate" << QStringList{"North", "Hall", "Upstairs", "Gate"}
            << QStringList{"Lobby", "Spare", "Branch", "Empty"};
        QTest::newRow("text is case-sensitive") << 21 << "gate" << QStringList{"North"} << QStringList{"Gate"};
        QTest::newRow("below a matching group") << 19 << "Yard" << QStringList{"Yard", "Crane"} << QStringList{"Dock"};
        QTest::newRow("empty text: every text matches")
            << 21 << "" << QStringList{"Lobby", "Gate", "Crane", "Ramp"} << QStringList{"Spare", "Empty"};
        QTest::newRow("unknown key shows all") << 99 << "x" << QStringList{"Lobby", "Spare", "Empty"} << QStringList{};
    }
    void filterTable()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        openDialog(1);
        m_dlg->filterChanged(key, text);
        const QStringList now = names(m_dlg->twDevice);
        for (const QString &n : shown)
            QVERIFY2(now.contains(n), qPrintable(n));
        for (const QString &n : hidden)
            QVERIFY2(!now.contains(n), qPrintable(n));
    }

    // The row drives the filter: keys come from the language file, the same filter twice rebuilds
    // nothing, another key clears the text, hiding the row shows everything again.
    void filterRow()
    {
        openDialog(1);
        m_dlg->show();
        m_dlg->btnSearch->click();
        CWFilter *row = m_dlg->p_filter;
        QVERIFY(row->isVisible());
        QCOMPARE(row->parentWidget(), m_dlg->twDevice);
        QCOMPARE(row->p_cbbKey->count(), 4);
        QCOMPARE(row->p_cbbKey->currentData().toInt(), 21);
        row->p_ledtText->setText(QStringLiteral("Lobby"));
        QCOMPARE(names(m_dlg->twDevice), QStringList({"North", "Hall", "Lobby"}));
        QTreeWidgetItem *before = m_dlg->twDevice->topLevelItem(0);
        m_dlg->filterChanged(21, QStringLiteral("Lobby"));
        QCOMPARE(m_dlg->twDevice->topLevelItem(0), before);
        // Width is a number: the bare member name matches none of them.
        row->p_cbbKey->setCurrentIndex(2);
        QVERIFY(row->p_ledtText->text().isEmpty());
        QCOMPARE(m_dlg->strFilter, QStringLiteral("width,"));
        QCOMPARE(names(m_dlg->twDevice), QStringList({"North"}));
        row->p_btnHide->click();
        QVERIFY(!row->isVisible());
        QCOMPARE(names(m_dlg->twDevice).size(), 13);
    }

    void filterTreeLeavesTypelessRecords()
    {
        cJSON *root = cJSON_Parse(R"({"type":1,"name":"r","child":[{"name":"x","child":[{"type":5,"name":"y"}]}]})");
        QVERIFY(!filterTree(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "child"), 0), 5, "name,y", false));
        QVERIFY(!cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "child"), 0), "show"));
        QVERIFY(!doFilter(root, QStringLiteral("name")));
        QVERIFY(!doFilter(root, QStringLiteral("missing,r")));
        QVERIFY(doFilter(root, QStringLiteral("NAME,r")));
        cJSON_Delete(root);
    }

    // 2,500 checked devices go as requests of 1,000, 1,000 and 500 ids.
    void deleteInBatches()
    {
        for (int i = 0; i < 2500; ++i)
            m_dir.addDevice(QStringLiteral("D%1").arg(i, 7, 16, QLatin1Char('0')).toUpper(), 11,
                            QStringLiteral("bulk %1").arg(i));
        openDialog(1);
        gCmdBuilder->attr.bFullRight = 1;
        itemNamed(m_dlg->twDevice, "Spare")->setCheckState(0, Qt::Checked);
        m_svc->clearRequests();
        m_dlg->btnDel->click();
        QCOMPARE(m_questions.size(), 1);
        QVERIFY(m_questions.first().startsWith(QStringLiteral("bulk 0,bulk 1,")));
        // The click returns before the service is asked; the batches follow one from the other.
        QVERIFY(m_dlg->waiting());
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(m_svc->count(QStringLiteral("deleteBatch")), 0);
        QVERIFY(settled());
        const QList<CSoapRequest> batches = m_svc->requestsOf(QStringLiteral("deleteBatch"));
        QCOMPARE(batches.size(), 3);
        QList<int> sizes;
        QStringList all;
        for (const CSoapRequest &r : batches) {
            const QStringList ids = r.arg(QStringLiteral("ids")).split(',');
            sizes << ids.size();
            all << ids;
            QCOMPARE(r.arg(QStringLiteral("modelId")), QStringLiteral("5"));
            QCOMPARE(r.arg(QStringLiteral("p1")), QStringLiteral("0"));
        }
        QCOMPARE(sizes, QList<int>({1000, 1000, 500}));
        QCOMPARE(all.size(), 2500);
        QCOMPARE(all.first(), QStringLiteral("D0000000"));
        QCOMPARE(m_messages, QStringList{QStringLiteral("Deleted!")});
        QCOMPARE(m_dlg->iDevTreeChange, 1);
    }

    void deleteRules_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("fullRight");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");  // the refusal, or the result after confirmation
        QTest::addColumn<QString>("sent");     // the ids of the one request, empty for none
        QTest::addColumn<int>("devTreeChange");
        QTest::newRow("top unit: silently nothing") << 0 << "North" << true << 0 << "" << "" << 0;
        QTest::newRow("own account") << 0 << "ann" << true << 0 << "You cannot delete your own account!" << "" << 0;
        QTest::newRow("another user") << 0 << "bob" << true << 0 << "Deleted!" << "8" << 0;
        QTest::newRow("another user, cancelled") << 0 << "bob" << true << 1 << "" << "" << 0;
        QTest::newRow("unit with sub-units") << 0 << "Branch" << true << 0 << "Delete the sub-items or move the devices first!" << "" << 0;
        QTest::newRow("unit with devices two levels down")
            << 0 << "Depot" << true << 0 << "The unit still has devices. Delete or move them first!" << "" << 0;
        QTest::newRow("empty unit") << 0 << "Empty" << true << 0 << "Deleted!" << "4" << 2;
        QTest::newRow("unit on the device page") << 1 << "Empty" << true << 0 << "Sub-units are deleted in user management!" << "" << 0;
        QTest::newRow("unit with groups on the device page") << 1 << "Branch" << true << 0 << "Delete the sub-items or move the devices first!" << "" << 0;
        QTest::newRow("only group of its unit") << 1 << "Yard" << true << 0 << "A unit must keep one group!" << "" << 0;
        QTest::newRow("only sub-group of its group") << 1 << "Upstairs" << true << 0 << "A unit must keep one group!" << "" << 0;
        QTest::newRow("group with devices") << 1 << "Hall" << true << 0 << "Delete the sub-items or move the devices first!" << "" << 0;
        QTest::newRow("empty group beside another") << 1 << "Spare" << true << 0 << "Deleted!" << "11" << 1;
        QTest::newRow("device without the right")
            << 1 << "Lobby" << false << 0 << "You may not delete devices, but you may move them elsewhere." << "" << 0;
        QTest::newRow("current device") << 1 << "Lobby" << true << 0 << "Deleted!" << "C00E0C01" << 1;
    }
    void deleteRules()
    {
        QFETCH(int, page);
        QFETCH(QString, item);
        QFETCH(bool, fullRight);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(QString, sent);
        QFETCH(int, devTreeChange);
        openDialog(page);
        gCmdBuilder->attr.bFullRight = fullRight ? 1 : 0;
        QTreeWidget *tree = page == 0 ? m_dlg->twUser : m_dlg->twDevice;
        QTreeWidgetItem *target = itemNamed(tree, item);
        QVERIFY(target);
        tree->setCurrentItem(target);
        m_answer = answer;
        m_svc->clearRequests();
        m_dlg->btnDel->click();
        // A refusal is said at once, the outcome of a request when it is answered.
        QCOMPARE(m_dlg->waiting(), !sent.isEmpty());
        QVERIFY(settled());
        QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
        const QList<CSoapRequest> requests = m_svc->requestsOf(QStringLiteral("deleteBatch"));
        QCOMPARE(requests.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) {
            QCOMPARE(requests.first().arg(QStringLiteral("ids")), sent);
            QCOMPARE(m_questions.size(), 1);
            QVERIFY2(m_questions.first().startsWith(item), qPrintable(m_questions.first()));
            QVERIFY(m_questions.first().endsWith(QStringLiteral(" will be deleted. Please confirm!")));
        }
        QCOMPARE(m_dlg->iDevTreeChange, devTreeChange);
    }

    // A batch the service refuses ends the deletion as a failure; what went through before is
    // shown gone, since the tree is read again.
    void partlyFailedDeleteRefreshes()
    {
        for (int i = 0; i < 1500; ++i)
            m_dir.addDevice(QStringLiteral("E%1").arg(i, 7, 16, QLatin1Char('0')).toUpper(), 11, QStringLiteral("b%1").arg(i));
        openDialog(1);
        gCmdBuilder->attr.bFullRight = 1;
        itemNamed(m_dlg->twDevice, "Spare")->setCheckState(0, Qt::Checked);
        m_svc->enqueue(QStringLiteral("deleteBatch"), CSoapReply::ret(QStringLiteral("1")));
        m_svc->enqueue(QStringLiteral("deleteBatch"), CSoapReply::ret(QStringLiteral("-1")));
        m_svc->clearRequests();
        m_dlg->btnDel->click();
        QVERIFY(settled());
        QCOMPARE(m_svc->count(QStringLiteral("deleteBatch")), 2);
        QCOMPARE(m_messages, QStringList{QStringLiteral("Deleting failed!")});
        QVERIFY(m_svc->count(QStringLiteral("getRecordList")) > 0);
        QCOMPARE(m_dlg->iDevTreeChange, 1);
    }

    // While a delete waits for the service, a second delete, a refresh, an edit or an add does not
    // start, nor does the dialog close, and the items still find their records afterwards.
    void noSecondOperationDuringAWait()
    {
        openDialog(1);
        gCmdBuilder->attr.bFullRight = 1;
        QTreeWidget *tree = m_dlg->twDevice;
        tree->setCurrentItem(itemNamed(tree, "Lobby"));
        m_svc->enqueue(QStringLiteral("deleteBatch"), CSoapReply::ret(QStringLiteral("1"), 300));
        m_svc->clearRequests();
        bool tried = false;
        connect(m_svc, &CFakeSoapService::requestReceived, this, [&](const QString &method) {
            if (method != QLatin1String("deleteBatch") || tried)
                return;
            tried = true;
            QVERIFY(CBusyState::busy());
            m_dlg->btnDel->click();
            m_dlg->btnRefresh->click();
        });
        int forms = 0;
        gPromptDialog = [&forms](QDialog *) {
            ++forms;
            return int(QDialog::Rejected);
        };
        m_dlg->show();
        m_dlg->btnDel->click();
        // Back from the click with the deletion still to be answered.
        QVERIFY(m_dlg->waiting());
        m_dlg->btnDel->click();
        m_dlg->btnRefresh->click();
        m_dlg->btnEdit->click();
        m_dlg->btnAddOwner->click();
        m_dlg->reject();
        QVERIFY(m_dlg->isVisible());
        QVERIFY(settled());
        QVERIFY(tried);
        QCOMPARE(forms, 0);
        QCOMPARE(m_messages, QStringList{QStringLiteral("Deleted!")});
        QCOMPARE(m_svc->count(QStringLiteral("deleteBatch")), 1);
        // Only the refresh after the deletion read the tree.
        QCOMPARE(m_questions.size(), 1);
        for (QTreeWidgetItem *item : allItems(tree))
            QVERIFY(m_dlg->itemRecord(item));
    }

    // The first opening of the user page fills the tree from the service's answers with the busy
    // state held until it is filled: the main window starts no second opening that would free the
    // tree being filled.
    void firstUserPageLoadHoldsTheBusyState()
    {
        openSession();
        m_dlg = new CDlgManage;
        m_dlg->loadLanguage();
        // Whenever events are delivered while the dialog loads, between the requests as well.
        int seen = 0;
        bool alwaysBusy = true;
        QList<int> loaded;
        QTimer probe;
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] {
            ++seen;
            alwaysBusy = alwaysBusy && CBusyState::busy();
        });
        connect(m_dlg, &CDlgManage::pageLoaded, this, [&](int page) {
            probe.stop();
            loaded << page;
            QVERIFY(!CBusyState::busy());
        });
        probe.start();
        m_dlg->setManageMode(0);
        QVERIFY(m_dlg->waiting());
        QCOMPARE(m_dlg->twUser->topLevelItemCount(), 0);
        QVERIFY(settled());
        QVERIFY(seen > 0);
        QVERIFY(alwaysBusy);
        QCOMPARE(loaded, QList<int>{0});
        QCOMPARE(names(m_dlg->twUser).size(), 7);
    }

    // The user page loads its units at the first opening only, the device page never on opening;
    // Refresh reads the page again, and the main window is told to rebuild after a device refresh.
    void pagesLoadOnceAndOnRefresh()
    {
        openDialog(0);
        m_dir.addUnit(5, 1, QStringLiteral("Later"));
        m_dir.addGroup(50, 1, -1, QStringLiteral("Late group"));
        m_svc->clearRequests();
        m_dlg->setManageMode(0);
        QCOMPARE(m_svc->count(QStringLiteral("getRecordList")), 0);
        QVERIFY(!names(m_dlg->twUser).contains("Later"));
        m_dlg->btnRefresh->click();
        QVERIFY(!m_dlg->isEnabled());
        QVERIFY(settled());
        QVERIFY(m_svc->count(QStringLiteral("getRecordList")) > 0);
        QVERIFY(names(m_dlg->twUser).contains("Later"));
        QVERIFY(m_dlg->isEnabled());

        m_svc->clearRequests();
        m_dlg->setManageMode(1);
        QCOMPARE(m_svc->count(QStringLiteral("getRecordList")), 0);
        QVERIFY(!names(m_dlg->twDevice).contains("Late group"));
        QCOMPARE(m_dlg->iDevTreeChange, 0);
        m_dlg->btnRefresh->click();
        QVERIFY(settled());
        QVERIFY(names(m_dlg->twDevice).contains("Late group"));
        QCOMPARE(m_dlg->iDevTreeChange, 1);
        for (QTreeWidgetItem *item : allItems(m_dlg->twDevice))
            QVERIFY(m_dlg->itemRecord(item));
        m_dlg->setManageMode(1);
        QCOMPARE(m_dlg->iDevTreeChange, 0);
    }

    // The click returns with the deletion on its way; the dialog closed (destroyed) while an answer
    // is still to come gets none: no further batch, no reload, no message, and nothing crashes.
    void closingMeanwhileEndsTheDeletion_data()
    {
        QTest::addColumn<int>("bulk");        // devices added to Spare beside its own
        QTest::addColumn<QString>("closeAt"); // the request on its way when the dialog goes
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("first of two batches") << 1500 << "deleteBatch" << QStringList();
        QTest::newRow("the reload after the deletion") << 10 << "getRecordList" << QStringList{"Deleted!"};
    }
    void closingMeanwhileEndsTheDeletion()
    {
        QFETCH(int, bulk);
        QFETCH(QString, closeAt);
        QFETCH(QStringList, messages);
        for (int i = 0; i < bulk; ++i)
            m_dir.addDevice(QStringLiteral("F%1").arg(i, 7, 16, QLatin1Char('0')).toUpper(), 11, QStringLiteral("f%1").arg(i));
        openDialog(1);
        gCmdBuilder->attr.bFullRight = 1;
        itemNamed(m_dlg->twDevice, "Spare")->setCheckState(0, Qt::Checked);
        m_svc->clearRequests();
        // Every answer is held a while.
        m_svc->delayMs = 300;
        m_dlg->btnDel->click();
        QCOMPARE(m_questions.size(), 1);
        QVERIFY(m_dlg->waiting());
        QVERIFY(m_messages.isEmpty());
        QTRY_COMPARE(m_svc->count(closeAt), 1);
        delete m_dlg;
        m_dlg = nullptr;
        // The held answer comes to nobody.
        QVERIFY(settled());
        // Nor does anything come of it a while later (a request sent after the answer would be in).
        QTest::qWait(500);
        QVERIFY(settled());
        QCOMPARE(m_svc->count(QStringLiteral("deleteBatch")), 1);
        QCOMPARE(m_svc->count(QStringLiteral("getRecordList")), closeAt == QLatin1String("getRecordList") ? 1 : 0);
        QCOMPARE(m_messages, messages);
    }

    // The confirmation names the records whole, whatever characters their names hold.
    void confirmationKeepsNamesWhole()
    {
        m_dir.addDevice(QStringLiteral("C00E0C07"), 20, QStringLiteral("Sale 50%0 %1"));
        openDialog(1);
        gCmdBuilder->attr.bFullRight = 1;
        itemNamed(m_dlg->twDevice, "Yard")->setCheckState(0, Qt::Checked);
        m_answer = 1;
        m_svc->clearRequests();
        m_dlg->btnDel->click();
        QCOMPARE(m_questions, QStringList{"Crane,Sale 50%0 %1 (device) will be deleted. Please confirm!"});
        QCOMPARE(m_svc->count(QStringLiteral("deleteBatch")), 0);
    }

    void screenshots_data() { addLanguageRows(); }
    void screenshots()
    {
        QFETCH(QString, language);
        const QString dir = loadShotLanguage(language);
        QVERIFY(!dir.isEmpty());
        {
            // Before any login there are no records: each page says so instead of staying blank.
            CDlgManage empty;
            empty.loadLanguage();
            for (int page : {0, 1}) {
                empty.setManageMode(page);
                empty.show();
                QVERIFY(QTest::qWaitForWindowExposed(&empty));
                QTreeWidget *tree = page == 0 ? empty.twUser : empty.twDevice;
                QCOMPARE(tree->topLevelItemCount(), 0);
                auto *note = tree->viewport()->findChild<QLabel *>(QStringLiteral("lbEmpty"));
                QVERIFY(note && note->isVisible());
                QCOMPARE(note->text(), langText(QStringLiteral("ManageNoRecords"), QString()));
                QVERIFY(note->fontMetrics().horizontalAdvance(note->text()) <= note->width());
                QVERIFY(empty.grab().save(dir + (page == 0 ? "/cdlgmanage-user-empty-" : "/cdlgmanage-device-empty-")
                                          + language + ".png"));
            }
        }
        openDialog(1);
        QVERIFY(!m_dlg->twDevice->viewport()->findChild<QLabel *>(QStringLiteral("lbEmpty"))->isVisible());
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
        m_dlg->btnSearch->click();
        QVERIFY(m_dlg->grab().save(dir + "/cdlgmanage-device-" + language + ".png"));
        for (QPushButton *b : m_dlg->findChildren<QPushButton *>()) {
            if (b->isVisible())
                QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 8 <= b->width(), qPrintable(b->text()));
        }
        m_dlg->setManageMode(0);
        QVERIFY(settled());
        QVERIFY(m_dlg->grab().save(dir + "/cdlgmanage-user-" + language + ".png"));
        for (QPushButton *b : m_dlg->findChildren<QPushButton *>()) {
            if (b->isVisible())
                QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 8 <= b->width(), qPrintable(b->text()));
        }
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
        loadGlobalText();
    }
};

QTEST_MAIN(tst_CDlgManage)
#include "tst_cdlgmanage.moc"
