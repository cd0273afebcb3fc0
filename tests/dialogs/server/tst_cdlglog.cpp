// The history dialog: the first condition (today from 00:00:00 to 23:59:59), the kind each tab
// asks for, the rows in record-id order with their columns, a failed query said as such, tabs that
// keep their rows, and screenshots in both languages.

#include <QtTest>
#include <QtWidgets>

#include "appglobals.h"
#include "cdlglog.h"
#include "cdmcenter.h"
#include "cfakesoapservice.h"
#include "cfakesvrdirectory.h"
#include "cfreenode.h"
#include "cledcmdbuilder.h"
#include "csoapsession.h"
#include "csoaptrans.h"
#include "waittimes.h"
#include "ctaskinfo.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct Record
{
    int id;
    int type;
    int status;
    QString creator;
};

} // namespace

class tst_CDlgLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void firstCondition();
    void kindPerTab_data();
    void kindPerTab();
    void rowsInRecordIdOrder();
    void failedQuerySaysSo();
    void tabsKeepTheirRows();
    void changedDatesCount();
    void throughTheService();
    void leftWhileTheServiceAnswers_data();
    void leftWhileTheServiceAnswers();
    void screenshots_data();
    void screenshots();

private:
    // Clicks Search: the search is off until the answers are in, which the test waits for. False
    // when the search was still on after the click or never came back.
    bool search(CDlgLog &dlg);
    // The device centre's own query against a management service with three users, two of them
    // in the logged-in user's unit, each with a task record.
    void startService(CFakeSoapService &service, CFakeSvrDirectory &directory);
    void stopService();

    decltype(CDlgLog::queryHistory) m_serviceQuery;
    decltype(CDlgLog::queryHistory) m_fakeQuery;
    QList<QPair<int, QString>> m_queries; // kind, condition
    QList<Record> m_records;
    bool m_fail = false;
    QStringList m_boxes;
    CWaitTimes m_savedWaits;
};

void tst_CDlgLog::initTestCase()
{
    initGlobals();
    gSetting.Prompt = QStringLiteral("Prompt");
    gSetting.OK = QStringLiteral("OK");
    gPromptInformation = [this](QWidget *, const QString &, const QString &text) { m_boxes << text; };
    m_serviceQuery = CDlgLog::queryHistory;
    // The device centre's query as the dialog sees it: records of the kind, as new tasks, handed
    // over from the event loop (never inside the call) unless the asker is gone; the tasks stay
    // the query's.
    CDlgLog::queryHistory = [this](quint8 kind, const QString &condition, QObject *context, CDlgLog::HistoryDone done) {
        m_queries << qMakePair(int(kind), condition);
        auto tasks = std::make_shared<QMap<int, CTaskInfo *>>();
        for (const Record &r : qAsConst(m_records)) {
            auto *task = new CTaskInfo;
            task->iType = quint8(r.type);
            task->iState = r.status;
            task->iSno = quint16(r.id);
            task->iRecordId = r.id;
            task->strTarget = QStringLiteral("DEV%1").arg(r.id);
            task->strCreator = r.creator;
            task->strContent = QStringLiteral("p%1").arg(r.id);
            task->dtCreate = QDateTime(QDate(2026, 12, 14), QTime(8, 0));
            if (r.status >= 3)
                task->dtDeal = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
            tasks->insert(r.id, task);
        }
        const bool ok = !m_fail;
        QTimer::singleShot(0, this, [tasks, done, ok, asker = QPointer<QObject>(context)] {
            if (asker)
                done(ok, *tasks);
            qDeleteAll(*tasks);
        });
    };
    m_fakeQuery = CDlgLog::queryHistory;
}

void tst_CDlgLog::cleanupTestCase()
{
    CDlgLog::queryHistory = nullptr;
    freeGlobals();
}

void tst_CDlgLog::init()
{
    m_queries.clear();
    m_records.clear();
    m_boxes.clear();
    m_fail = false;
}

bool tst_CDlgLog::search(CDlgLog &dlg)
{
    dlg.btnSearch->click();
    if (dlg.btnSearch->isEnabled())
        return false;
    return QTest::qWaitFor([&dlg] { return dlg.btnSearch->isEnabled(); }, 10000);
}

void tst_CDlgLog::startService(CFakeSoapService &service, CFakeSvrDirectory &directory)
{
    QVERIFY(service.start());
    directory.add(2, QJsonObject{{"id", 12}, {"unitId", 1}, {"userName", "ann"}});
    directory.add(2, QJsonObject{{"id", 7}, {"unitId", 1}, {"userName", "bo"}});
    directory.add(2, QJsonObject{{"id", 9}, {"unitId", 2}, {"userName", "elsewhere"}});
    directory.add(16, QJsonObject{{"id", 5}, {"creator", "12"}, {"taskType", 101}, {"status", 4}, {"remark", "Hall"},
                                  {"deviceId", "A1"}, {"createTime", "2026-12-14 08:00:00"}});
    directory.add(16, QJsonObject{{"id", 3}, {"creator", "7"}, {"taskType", 4}, {"status", 1}, {"deviceId", "B2"}});
    directory.add(16, QJsonObject{{"id", 8}, {"creator", "9"}, {"taskType", 4}, {"status", 1}});
    directory.install(&service);
    m_savedWaits = gWaitTimes;
    gWaitTimes.soapReplyMs = 2000;
    gDMCenter = new CDMCenter;
    gDMCenter->strUser = directory.user;
    gDMCenter->strPwd = directory.password;
    gDMCenter->p_svrSession = new CSoapSession(gDMCenter);
    gDMCenter->p_svrSession->setWebServer(QStringLiteral("127.0.0.1"), service.port(), service.expectedPath,
                                          service.expectedNameSpace, service.expectedUser, service.expectedPwd);
    gCmdBuilder->attr.strUnitIds = QStringLiteral("1");
    CDlgLog::queryHistory = m_serviceQuery;
}

void tst_CDlgLog::stopService()
{
    delete gDMCenter;
    gDMCenter = nullptr;
    gWaitTimes = m_savedWaits;
    CDlgLog::queryHistory = m_fakeQuery;
}

void tst_CDlgLog::firstCondition()
{
    CDlgLog dlg;
    QCOMPARE(dlg.twHistory->currentIndex(), 2);
    for (QTableWidget *t : {dlg.twLog_proSend, dlg.twLog_pro, dlg.twLog_cmd}) {
        QCOMPARE(t->rowCount(), 0);
        QCOMPARE(t->columnCount(), 7);
        QCOMPARE(t->columnWidth(1), 160);
    }
    QVERIFY(!dlg.lbState->text().isEmpty());
    QVERIFY(search(dlg));
    QCOMPARE(m_queries.size(), 1);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(m_queries[0].second, QStringLiteral(R"({"createTime":{"min":"%1 00:00:00","max":"%1 23:59:59"},"creator":{"value":"%3"}})").arg(today));
    // With a creator filled in, the condition is one JSON object.
    const QJsonObject filled = QJsonDocument::fromJson(m_queries[0].second.arg(QStringLiteral("12")).toUtf8()).object();
    QCOMPARE(filled.value("creator").toObject().value("value").toString(), QStringLiteral("12"));
}

void tst_CDlgLog::kindPerTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("kind");
    QTest::newRow("programs being sent") << 0 << 2;
    QTest::newRow("program history") << 1 << 1;
    QTest::newRow("command history") << 2 << 0;
}

void tst_CDlgLog::kindPerTab()
{
    QFETCH(int, tab);
    QFETCH(int, kind);
    CDlgLog dlg;
    dlg.twHistory->setCurrentIndex(tab);
    QVERIFY(m_queries.isEmpty());
    dlg.btnSearch->click();
    QCOMPARE(m_queries.size(), 1);
    QCOMPARE(m_queries[0].first, kind);
    // Off until the answers are in: a second search meanwhile asks nothing.
    QVERIFY(!dlg.btnSearch->isEnabled());
    dlg.refreshLog();
    QCOMPARE(m_queries.size(), 1);
    QTRY_VERIFY(dlg.btnSearch->isEnabled());
    QVERIFY(dlg.isEnabled());
}

void tst_CDlgLog::rowsInRecordIdOrder()
{
    m_records = {{30, TaskTypes::Send, 4, "bob"}, {7, TaskTypes::SetAPN, 1, "alice"}, {12, TaskTypes::Send, 9, "bob"}};
    CDlgLog dlg;
    QVERIFY(search(dlg));
    QTableWidget *t = dlg.twLog_cmd;
    QCOMPARE(t->rowCount(), 3);
    QStringList firstColumn;
    for (int row = 0; row < 3; ++row)
        firstColumn << t->item(row, 0)->text();
    QCOMPARE(firstColumn, (QStringList{"SetAPN:p7", "Send:p12", "Send:p30"}));
    QCOMPARE(t->item(0, 0)->data(Qt::UserRole).value<quint16>(), quint16(7));
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("DEV7"));
    QCOMPARE(t->item(0, 2)->text(), QStringLiteral("Sending!"));
    QCOMPARE(t->item(0, 3)->text(), t->item(0, 2)->text());
    QCOMPARE(t->item(0, 4)->text(), QStringLiteral("alice"));
    QCOMPARE(t->item(0, 5)->text(), QLocale().toString(QDateTime(QDate(2026, 12, 14), QTime(8, 0)), QLocale::ShortFormat));
    // No handling time yet: an empty cell; a status outside 0 to 5: empty status cells.
    QCOMPARE(t->item(0, 6)->text(), QString());
    QCOMPARE(t->item(1, 2)->text(), QString());
    QCOMPARE(t->item(1, 3)->text(), QString());
    QVERIFY(!t->item(2, 6)->text().isEmpty());
    QCOMPARE(t->rowHeight(0), qMax(20, t->verticalHeader()->minimumSectionSize()));
    QVERIFY(dlg.lbState->text().contains(QLatin1String("3")));
    QVERIFY(m_boxes.isEmpty());
}

void tst_CDlgLog::failedQuerySaysSo()
{
    CDlgLog dlg;
    m_records = {{1, TaskTypes::Send, 4, "bob"}};
    QVERIFY(search(dlg));
    QCOMPARE(dlg.twLog_cmd->rowCount(), 1);
    // A failure after some users' records came: nothing of them is shown, and the operator is told.
    m_fail = true;
    QVERIFY(search(dlg));
    QCOMPARE(dlg.twLog_cmd->rowCount(), 0);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(dlg.lbState->text(), m_boxes[0]);
    QVERIFY(dlg.isEnabled());
    // An empty answer is said to be empty, not failed.
    m_fail = false;
    m_records.clear();
    QVERIFY(search(dlg));
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(dlg.lbState->text() != m_boxes[0]);
}

void tst_CDlgLog::tabsKeepTheirRows()
{
    m_records = {{5, TaskTypes::Send, 1, "bob"}};
    CDlgLog dlg;
    QVERIFY(search(dlg));
    const QString stateCmd = dlg.lbState->text();
    dlg.twHistory->setCurrentIndex(0);
    QVERIFY(dlg.lbState->text() != stateCmd);
    dlg.twHistory->setCurrentIndex(1);
    QCOMPARE(m_queries.size(), 1);
    m_records.clear();
    QVERIFY(search(dlg));
    QCOMPARE(dlg.twLog_pro->rowCount(), 0);
    dlg.twHistory->setCurrentIndex(2);
    QCOMPARE(dlg.twLog_cmd->rowCount(), 1);
    QCOMPARE(dlg.lbState->text(), stateCmd);
}

void tst_CDlgLog::changedDatesCount()
{
    CDlgLog dlg;
    dlg.dtBegin->setDate(QDate(2026, 12, 20));
    dlg.dtEnd->setDate(QDate(2026, 12, 1));
    // Only a finished edit changes the condition.
    QVERIFY(search(dlg));
    QVERIFY(!m_queries.last().second.contains(QLatin1String("2026-12-20")));
    emit dlg.dtBegin->editingFinished();
    emit dlg.dtEnd->editingFinished();
    QVERIFY(search(dlg));
    // A begin after the end goes out unchanged.
    QVERIFY(m_queries.last().second.contains(QLatin1String(R"("min":"2026-12-20 00:00:00","max":"2026-12-01 23:59:59")")));
}

void tst_CDlgLog::throughTheService()
{
    CFakeSoapService service;
    CFakeSvrDirectory directory;
    startService(service, directory);

    CDlgLog dlg;
    QVERIFY(search(dlg));
    QTableWidget *t = dlg.twLog_cmd;
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(t->item(0, 4)->text(), QStringLiteral("bo"));
    QCOMPARE(t->item(1, 4)->text(), QStringLiteral("ann"));
    QCOMPARE(t->item(1, 0)->text(), QStringLiteral("Send:Hall"));
    // One request per user of the unit, the creator filled in, today's whole day.
    QStringList creators;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (const CSoapRequest &r : service.requestsOf(QStringLiteral("getRecordList"))) {
        if (r.arg(QStringLiteral("modelId")) != QLatin1String("16"))
            continue;
        const QJsonObject c = QJsonDocument::fromJson(r.arg(QStringLiteral("condition")).toUtf8()).object();
        creators << c.value("creator").toObject().value("value").toString();
        QCOMPARE(c.value("createTime").toObject().value("min").toString(), today + " 00:00:00");
        QCOMPARE(c.value("createTime").toObject().value("max").toString(), today + " 23:59:59");
    }
    QCOMPARE(creators, (QStringList{"7", "12"}));
    QVERIFY(m_boxes.isEmpty());

    // The service fails the second user's query: no partial list, a message.
    int asked = 0;
    service.handler = [&directory, &asked](const CSoapRequest &r, CSoapReply &reply) {
        if (r.method == QLatin1String("getRecordList") && r.arg(QStringLiteral("modelId")) == QLatin1String("16")
            && ++asked == 2) {
            reply = CSoapReply::fault(QStringLiteral("down"));
            return true;
        }
        return directory.answer(r, reply);
    };
    QVERIFY(search(dlg));
    QCOMPARE(t->rowCount(), 0);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(dlg.lbState->text(), m_boxes[0]);
    // The users of the units cannot be read ("-2", no answer in time): failed, not "no records".
    directory.install(&service);
    service.enqueue(QStringLiteral("getRecordList"), CSoapReply::ret(QStringLiteral("-2")));
    QVERIFY(search(dlg));
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(dlg.lbState->text(), m_boxes[1]);
    QVERIFY2(service.problems().isEmpty(), qPrintable(service.problems().join('\n')));
    stopService();
}

// The operator closes the dialog, or the dialog goes, while the service still answers its query:
// nothing of the answers reaches it, no message comes, and a dialog opened again searches anew.
void tst_CDlgLog::leftWhileTheServiceAnswers_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("closed") << false;
    QTest::newRow("deleted") << true;
}

void tst_CDlgLog::leftWhileTheServiceAnswers()
{
    QFETCH(bool, deleted);
    CFakeSoapService service;
    CFakeSvrDirectory directory;
    startService(service, directory);
    // Every answer takes its time: the query is still under way when the dialog goes.
    service.delayMs = 300;
    auto *dlg = new CDlgLog;
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    const QString notSearched = dlg->lbState->text();
    dlg->btnSearch->click();
    QVERIFY(!dlg->btnSearch->isEnabled());
    // The first user's records are asked for: the users' answer came, the tasks' is held back.
    QTRY_VERIFY(service.count(QStringLiteral("getRecordList")) >= 2);
    const int asked = service.count(QStringLiteral("getRecordList"));
    QPointer<CDlgLog> gone = dlg;
    if (deleted) {
        delete dlg;
    } else {
        dlg->reject();
        // The search is on again and the emptied table says it was not searched.
        QVERIFY(dlg->btnSearch->isEnabled());
        QCOMPARE(dlg->lbState->text(), notSearched);
    }
    QTRY_COMPARE_WITH_TIMEOUT(gDMCenter->p_soapTrans->pendingRequests(), 0, 5000);
    QTest::qWait(100);
    QVERIFY(m_boxes.isEmpty());
    if (deleted) {
        // The next user's request was never sent: it had nobody to answer to.
        QCOMPARE(service.count(QStringLiteral("getRecordList")), asked);
    } else {
        QVERIFY(gone);
        QCOMPARE(dlg->twLog_cmd->rowCount(), 0);
        QVERIFY(dlg->btnSearch->isEnabled());
        // Opened again, it searches as usual.
        service.delayMs = 0;
        dlg->show();
        QVERIFY(search(*dlg));
        QCOMPARE(dlg->twLog_cmd->rowCount(), 2);
        delete dlg;
    }
    QVERIFY2(service.problems().isEmpty(), qPrintable(service.problems().join('\n')));
    stopService();
}

void tst_CDlgLog::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

void tst_CDlgLog::screenshots()
{
    QFETCH(QString, language);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml"));
    loadGlobalText();
    CDlgLog dlg;
    dlg.loadLanguage();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QString dir = QStringLiteral(KARVELLO_BINARY_DIR "/artifacts/dialogs");
    QDir().mkpath(dir);
    QVERIFY(dlg.grab().save(dir + "/cdlglog-empty-" + language + ".png"));
    m_records = {{3, TaskTypes::Send, 4, "alice"}, {4, TaskTypes::SetWifi, 5, "bob"}};
    QVERIFY(search(dlg));
    QVERIFY(dlg.grab().save(dir + "/cdlglog-" + language + ".png"));
    QVERIFY(dlg.windowTitle() != QLatin1String("log"));
    QVERIFY(dlg.twLog_cmd->horizontalHeaderItem(0)->text() != QString::fromUtf8("内容") || language == "chinese");
    for (QWidget *w : std::initializer_list<QWidget *>{dlg.lbBegin, dlg.lbEnd, dlg.btnSearch, dlg.lbState, dlg.dtBegin})
        QVERIFY2(w->width() >= w->sizeHint().width() || qobject_cast<QPushButton *>(w), qPrintable(w->objectName()));
    QVERIFY(dlg.btnSearch->width() >= dlg.btnSearch->fontMetrics().horizontalAdvance(dlg.btnSearch->text()) + 8);
    gLanguageDoc->setContent(QStringLiteral("<Language/>"));
    gTextMap->clear();
}

QTEST_MAIN(tst_CDlgLog)
#include "tst_cdlglog.moc"
