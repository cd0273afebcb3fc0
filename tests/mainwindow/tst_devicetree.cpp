#include "projectfixture.h"

#include "waittimes.h"

#include "cdlgsetnet.h"
#include "cdlgsetnetform.h"
#include "cdlgupdatewait.h"
#include "cledlinkdevice.h"
#include "cleddatadeal.h"
#include "devicetreehelpers.h"
#include "promptbox.h"
#include "ctransdevice.h"
#include <QTcpServer>

#include <cjson/cJSON.h>

// The device side of the main window without a network: the device tree and its check states as
// the program's selection, the status-bar count, the linked devices of the current project, the
// device details, and the search and link-mode paths that need no controller.
class tst_DeviceTree : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void lanTreeRebuild();
    void emptyList();
    void checkingSelectsAndLinks();
    void rootAndSiblings();
    void updatesById();
    void itemsOutliveTheirRecords();
    void checksFromFlagsAndProjectSwitch();
    void parentNodeStopsAtFirstUncheckedLeaf();
    void moreThanAThousandChildren();
    void deviceDetails();
    void pressingShowsTheDevicePage();
    void modeDialogRejected();
    void unknownInterfaceReplaced();
    void serverListAndOnlineReply();
    void serverSearchWithLinkDown();
    void serverSearchWhileTheLinkOpens();
    void searchBoxLeavesTheCanvasFree();

private:
    CLED_device *addDevice(const QByteArray &id, const QByteArray &name, bool selected = false,
                           const QByteArray &netType = "LOCAL,");
    QTreeWidgetItem *deviceItem(MainWindow *w, int index);
    QList<Shown> m_prompts;
};

CLED_device *tst_DeviceTree::addDevice(const QByteArray &id, const QByteArray &name, bool selected,
                                       const QByteArray &netType)
{
    auto *d = new CLED_device;
    d->baId = id;
    d->baName = name;
    d->baNetType = netType;
    d->baVersion = "KV-310:2.1";
    d->addr = QHostAddress(QStringLiteral("198.18.0.") + QString::number(gDeviceMap->size() + 10));
    d->param.x1 = 0;
    d->param.y1 = 0;
    d->param.x2 = 127;
    d->param.y2 = 63;
    d->bSelected = selected;
    gDeviceMap->insert(id, d);
    return d;
}

QTreeWidgetItem *tst_DeviceTree::deviceItem(MainWindow *w, int index)
{
    QTreeWidgetItem *root = w->ui->twDevices->topLevelItem(0);
    return root ? root->child(index) : nullptr;
}

void tst_DeviceTree::initTestCase()
{
    setUpSuite();
    installHooks();
    gPromptInformation = [this](QWidget *, const QString &title, const QString &text) { m_prompts << Shown{title, text}; };
}

void tst_DeviceTree::init()
{
    setUpCase();
    m_prompts.clear();
    gDMCenter->setLinkSvr(false);
    gDMCenter->bLinked = false;
    clearUnitTree();
}

void tst_DeviceTree::cleanup()
{
    clearUnitTree();
    runDeferredDeletes();
    MainWindow::updateDevTreeSvr = nullptr;
    resetPromptHooks();
    installHooks();
    gPromptInformation = [this](QWidget *, const QString &title, const QString &text) { m_prompts << Shown{title, text}; };
}

void tst_DeviceTree::cleanupTestCase()
{
    tearDownSuite();
}

void tst_DeviceTree::lanTreeRebuild()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    addDevice("C3", "East", true, "SERVER,");
    addDevice("A1", "North");
    addDevice("B2", QByteArray("South\0xx", 8), true);
    const QString list = w->refreshDeviceList(QString());
    QCOMPARE(list, QStringLiteral("North:198.18.0.11\nSouth:198.18.0.12\nEast:198.18.0.10\n"));
    QTreeWidget *tree = w->ui->twDevices;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("AllDevices"));
    QCOMPARE(root->checkState(0), Qt::Unchecked);
    QVERIFY(root->isExpanded());
    QCOMPARE(tree->currentItem(), root);
    QCOMPARE(root->childCount(), 3);
    QCOMPARE(deviceItem(w.get(), 0)->text(0), QStringLiteral("North"));
    QCOMPARE(deviceItem(w.get(), 0)->text(1), QStringLiteral("A1"));
    QCOMPARE(deviceItem(w.get(), 0)->checkState(0), Qt::Unchecked);
    QCOMPARE(deviceItem(w.get(), 1)->text(0), QStringLiteral("South"));
    QCOMPARE(deviceItem(w.get(), 1)->checkState(0), Qt::Checked);
    // A server device shows the server icon.
    const QImage server = QIcon(QLatin1String(IconServerDevice)).pixmap(16).toImage();
    const QImage screen = QIcon(QLatin1String(IconScreenOnline)).pixmap(16).toImage();
    QVERIFY(!server.isNull() && server != screen);
    QCOMPARE(deviceItem(w.get(), 2)->icon(0).pixmap(16).toImage(), server);
    QCOMPARE(deviceItem(w.get(), 0)->icon(0).pixmap(16).toImage(), screen);
    // The first device becomes the current one; the device line names it.
    QCOMPARE(gDMCenter->p_curDevice, findDevice("A1"));
    QCOMPARE(w->lbStatusInfo->text(), QStringLiteral("North:198.18.0.11"));
}

void tst_DeviceTree::emptyList()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    QCOMPARE(w->refreshDeviceList(QString()), FindNoDevice);
    QCOMPARE(w->ui->twDevices->topLevelItemCount(), 1);
    QCOMPARE(w->ui->twDevices->topLevelItem(0)->childCount(), 0);
    QCOMPARE(w->lbStatusInfo->text(), FindNoDevice);
    QCOMPARE(gDMCenter->p_curDevice, &gDefaultDevice);
}

void tst_DeviceTree::checkingSelectsAndLinks()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = curScreen();
    QVERIFY(screen);
    screen->setScreenSize(128, 64);
    CLED_device *a = addDevice("A1", "North");
    CLED_device *b = addDevice("B2", "South");
    b->param.y2 = 31;
    w->refreshDeviceList(QString());
    deviceItem(w.get(), 0)->setCheckState(0, Qt::Checked);
    QVERIFY(a->bSelected);
    QCOMPARE(w->lbStatusSelected->text(), CountOfSelectedDev + QStringLiteral("1"));
    QCOMPARE(screen->linkDevices->keys(), QList<QByteArray>{"A1"});
    QVERIFY(screen->linkDevices->value("A1")->sizeMatches);
    deviceItem(w.get(), 1)->setCheckState(0, Qt::Checked);
    QVERIFY(b->bSelected);
    QCOMPARE(w->lbStatusSelected->text(), CountOfSelectedDev + QStringLiteral("2"));
    QVERIFY(!screen->linkDevices->value("B2")->sizeMatches);
    // The link table shows both, with the size match.
    QTableWidget *table = w->ui->tableLinkDevice;
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("North"));
    QCOMPARE(table->item(0, 1)->text(), QString::fromUtf8("是"));
    QCOMPARE(table->item(1, 1)->text(), QString::fromUtf8("否"));
    QCOMPARE(table->item(1, 4)->text(), QStringLiteral("B2"));
    QCOMPARE(table->item(1, 5)->text(), b->addr.toString());
    // Unchecking takes the device out of the selection and of the project's links.
    deviceItem(w.get(), 0)->setCheckState(0, Qt::Unchecked);
    QVERIFY(!a->bSelected);
    QCOMPARE(w->lbStatusSelected->text(), CountOfSelectedDev + QStringLiteral("1"));
    QCOMPARE(screen->linkDevices->keys(), QList<QByteArray>{"B2"});
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("B2"));
}

void tst_DeviceTree::rootAndSiblings()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    addDevice("A1", "North", true);
    addDevice("B2", "South", true);
    CLED_device *c = addDevice("C3", "East");
    w->refreshDeviceList(QString());
    QTreeWidgetItem *root = w->ui->twDevices->topLevelItem(0);
    // Checking the last unchecked device checks the root; unchecking any unchecks it.
    deviceItem(w.get(), 2)->setCheckState(0, Qt::Checked);
    QCOMPARE(root->checkState(0), Qt::Checked);
    QVERIFY(c->bSelected);
    deviceItem(w.get(), 2)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(root->checkState(0), Qt::Unchecked);
    // Checking the root selects every device; unchecking it deselects them.
    root->setCheckState(0, Qt::Checked);
    for (CLED_device *d : qAsConst(*gDeviceMap))
        QVERIFY(d->bSelected);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(deviceItem(w.get(), i)->checkState(0), Qt::Checked);
    QCOMPARE(w->lbStatusSelected->text(), CountOfSelectedDev + QStringLiteral("3"));
    root->setCheckState(0, Qt::Unchecked);
    QCOMPARE(gDMCenter->countSelDevices(), 0);
}

void tst_DeviceTree::updatesById()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    CLED_device *a = addDevice("A1", "North");
    w->refreshDeviceList(QString());
    // A renamed device renames its item; the device line names it.
    a->baName = "Gate";
    QCOMPARE(w->refreshDeviceList(QStringLiteral("A1")), QString());
    QCOMPARE(deviceItem(w.get(), 0)->text(0), QStringLiteral("Gate"));
    QCOMPARE(w->lbStatusInfo->text(), QStringLiteral("Gate: A1: 198.18.0.10"));
    // A device that answered later gets its item.
    addDevice("B2", "South", true);
    w->refreshDeviceList(QStringLiteral("B2"));
    QCOMPARE(w->ui->twDevices->topLevelItem(0)->childCount(), 2);
    QCOMPARE(deviceItem(w.get(), 1)->checkState(0), Qt::Checked);
    // An unknown id changes nothing but the line.
    w->refreshDeviceList(QStringLiteral("ZZ"));
    QCOMPARE(w->ui->twDevices->topLevelItem(0)->childCount(), 2);
    QCOMPARE(w->lbStatusInfo->text(), FindNoDevice);
    // The device centre's signal reaches the tree once a search has connected it.
    QVERIFY(connect(gDMCenter, &CDMCenter::updateDevice, w.get(), &MainWindow::refreshDeviceList));
    addDevice("C3", "East");
    emit gDMCenter->updateDevice(QStringLiteral("C3"));
    QCOMPARE(w->ui->twDevices->topLevelItem(0)->childCount(), 3);
}

void tst_DeviceTree::itemsOutliveTheirRecords()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    addDevice("A1", "North");
    w->refreshDeviceList(QString());
    QTreeWidgetItem *item = deviceItem(w.get(), 0);
    // The list is emptied (as a search does) while the tree still shows the device.
    clearDeviceList();
    item->setCheckState(0, Qt::Checked);
    w->ui->twDevices->setCurrentItem(item);
    w->refreshDevcieListChecked();
    QCOMPARE(w->lbStatusSelected->text(), CountOfSelectedDev + QStringLiteral("0"));
    // The same device back in the list: the item reaches the new record.
    CLED_device *again = addDevice("A1", "North");
    item->setCheckState(0, Qt::Unchecked);
    item->setCheckState(0, Qt::Checked);
    QVERIFY(again->bSelected);
}

void tst_DeviceTree::checksFromFlagsAndProjectSwitch()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->openProject(QString());
    QCOMPARE(gScreenList->size(), 2);
    CLED_device *a = addDevice("A1", "North");
    CLED_device *b = addDevice("B2", "South");
    w->refreshDeviceList(QString());
    QTreeWidget *programs = w->ui->twProgram;
    // Each project links its own device.
    programs->setCurrentItem(programs->topLevelItem(0));
    deviceItem(w.get(), 0)->setCheckState(0, Qt::Checked);
    programs->setCurrentItem(programs->topLevelItem(1));
    QVERIFY(!a->bSelected);
    QCOMPARE(deviceItem(w.get(), 0)->checkState(0), Qt::Unchecked);
    deviceItem(w.get(), 1)->setCheckState(0, Qt::Checked);
    QCOMPARE(gScreenList->at(1)->linkDevices->keys(), QList<QByteArray>{"B2"});
    // Back to the first project: its device is the selection again, ticked in the tree.
    programs->setCurrentItem(programs->topLevelItem(0));
    QVERIFY(a->bSelected);
    QVERIFY(!b->bSelected);
    QCOMPARE(deviceItem(w.get(), 0)->checkState(0), Qt::Checked);
    QCOMPARE(deviceItem(w.get(), 1)->checkState(0), Qt::Unchecked);
    QCOMPARE(w->lbStatusSelected->text(), CountOfSelectedDev + QStringLiteral("1"));
    // Every device selected: the root follows.
    b->bSelected = true;
    w->refreshDevcieListChecked();
    QCOMPARE(w->ui->twDevices->topLevelItem(0)->checkState(0), Qt::Checked);
}

void tst_DeviceTree::parentNodeStopsAtFirstUncheckedLeaf()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    QTreeWidget *tree = w->ui->twDevices;
    // Built as a server tree would be: without the operator's check-state rules running.
    QSignalBlocker quiet(tree);
    auto *top = new QTreeWidgetItem(tree, {QStringLiteral("unit")});
    auto *g1 = new QTreeWidgetItem(top, {QStringLiteral("g1")});
    auto *g2 = new QTreeWidgetItem(top, {QStringLiteral("g2")});
    auto *a = new QTreeWidgetItem(g1, {QStringLiteral("a")});
    auto *b = new QTreeWidgetItem(g2, {QStringLiteral("b")});
    a->setCheckState(0, Qt::Unchecked);
    b->setCheckState(0, Qt::Checked);
    g2->setCheckState(0, Qt::Unchecked);
    top->setCheckState(0, Qt::Checked);
    QVERIFY(!w->refreshDevListParentNode());
    QCOMPARE(top->checkState(0), Qt::Unchecked);
    QCOMPARE(g1->checkState(0), Qt::Unchecked);
    // The branch after the first unchecked leaf is not visited.
    QCOMPARE(g2->checkState(0), Qt::Unchecked);
    a->setCheckState(0, Qt::Checked);
    QVERIFY(w->refreshDevListParentNode(top));
    QCOMPARE(g2->checkState(0), Qt::Checked);
    QCOMPARE(top->checkState(0), Qt::Checked);
    tree->clear();
    QVERIFY(!w->refreshDevListParentNode());
}

void tst_DeviceTree::moreThanAThousandChildren()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->refreshDeviceList(QString());
    QTreeWidgetItem *root = w->ui->twDevices->topLevelItem(0);
    for (int i = 0; i < 1001; ++i)
        (new QTreeWidgetItem(root, {QString::number(i)}))->setCheckState(0, Qt::Unchecked);
    root->setCheckState(0, Qt::Checked);
    QCOMPARE(root->child(0)->checkState(0), Qt::Unchecked);
}

void tst_DeviceTree::deviceDetails()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    CLED_device *a = addDevice("A1", "North");
    a->param.iPolarityData = 1;
    a->param.iPolarityOE = 0;
    w->refreshDeviceList(QString());
    w->ui->twDevices->setCurrentItem(deviceItem(w.get(), 0));
    QCOMPARE(w->ui->lbShowDevice_Type->text(), QStringLiteral("KV-310"));
    QCOMPARE(w->ui->lbShowDevice_name->text(), QStringLiteral("North"));
    QCOMPARE(w->ui->lbShowDevice_width->text(), QStringLiteral("128"));
    QCOMPARE(w->ui->lbShowDevice_height->text(), QStringLiteral("64"));
    QCOMPARE(w->ui->lbShowDevice_polarityData->text(), QStringLiteral("High"));
    QCOMPARE(w->ui->lbShowDevice_polarityOE->text(), QStringLiteral("Low"));
    QCOMPARE(w->lbStatusInfo->text(), QStringLiteral("North: A1: 198.18.0.10"));
    // The root stands for no device: the details stay.
    w->ui->twDevices->setCurrentItem(w->ui->twDevices->topLevelItem(0));
    QCOMPARE(w->ui->lbShowDevice_name->text(), QStringLiteral("North"));
}

void tst_DeviceTree::pressingShowsTheDevicePage()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    addDevice("A1", "North");
    w->refreshDeviceList(QString());
    QTreeWidget *tree = w->ui->twDevices;
    w->ui->swShow->setCurrentWidget(w->ui->pageProgramEdit);
    emit tree->itemPressed(deviceItem(w.get(), 0), 0);
    QCOMPARE(w->ui->swShow->currentWidget(), w->ui->pageDevices);
    emit tree->itemPressed(deviceItem(w.get(), 0), 0);
    QCOMPARE(w->ui->swShow->currentWidget(), w->ui->pageDevices);
}

void tst_DeviceTree::modeDialogRejected()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    gDMCenter->strLocalIP = QStringLiteral("unchanged0");
    gDMCenter->bNetDirect = false;
    QStringList offered;
    gPromptDialog = [&offered](QDialog *d) {
        auto *dlg = qobject_cast<CDlgSetNet *>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        for (int i = 0; i < dlg->ui->cboListIP->count(); ++i)
            offered << dlg->ui->cboListIP->itemData(i).toString();
        dlg->ui->rbModel_Direct->setChecked(true);
        dlg->reject();
        return int(QDialog::Rejected);
    };
    w->lbStatusInfo->setText(QStringLiteral("before"));
    w->ui->actionSetNet->trigger();
    // The PC's interfaces were offered; nothing changed and no search ran.
    QCOMPARE(offered.isEmpty(), w->p_mapLocalIp->isEmpty());
    QCOMPARE(gDMCenter->strLocalIP, QStringLiteral("unchanged0"));
    QVERIFY(!gDMCenter->bNetDirect);
    QCOMPARE(w->lbStatusInfo->text(), QStringLiteral("before"));
    QCOMPARE(w->ui->twDevices->topLevelItemCount(), 0);
    // In server mode the action does nothing.
    gDMCenter->setLinkSvr(true);
    offered.clear();
    w->ui->actionSetNet->trigger();
    QVERIFY(offered.isEmpty());
}

void tst_DeviceTree::unknownInterfaceReplaced()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    gDMCenter->ftpStart = [] { return false; };
    if (!w->checkLocalNet(false))
        QSKIP("this machine has no IPv4 address besides 127.0.0.1");
    gDMCenter->strLocalIP = QStringLiteral("gone0");
    w->restartNetwork();
    QCOMPARE(gDMCenter->strLocalIP, w->p_mapLocalIp->firstKey());
    QCOMPARE(gDMCenter->strCurIP, w->p_mapLocalIp->first());
    QCOMPARE(w->lbStatusLink->text(), QStringLiteral("Local:") + gDMCenter->strLocalIP);
    gDMCenter->ftpStart = nullptr;
}

namespace {

const char kUnitTree[] = R"({"type":1,"name":"North","id":"1","child":[
    {"type":3,"name":"Hall","child":[{"type":5,"name":"Gate","id":"A1"},{"type":5,"name":"Door","id":"B2"}]}]})";

} // namespace

void tst_DeviceTree::serverListAndOnlineReply()
{
    gDMCenter->setLinkSvr(true);
    gDMCenter->bLinked = true;
    std::unique_ptr<MainWindow> w(makeWindow());
    int reloads = 0;
    MainWindow::updateDevTreeSvr = [this, &reloads](QObject *context, std::function<void(bool)> done) {
        ++reloads;
        QTimer::singleShot(0, context, [this, done] {
            clearUnitTree();
            gUnitTree = cJSON_Parse(kUnitTree);
            addDevice("A1", "Gate", true);
            addDevice("B2", "Door");
            done(true);
        });
    };
    w->refreshDevList_svr(false);
    QCOMPARE(reloads, 1);
    QTRY_VERIFY(w->ui->twDevices->topLevelItemCount() > 0);
    QTreeWidget *tree = w->ui->twDevices;
    QTreeWidgetItem *hall = tree->topLevelItem(0)->child(0);
    QCOMPARE(hall->child(0)->text(1), QStringLiteral("A1"));
    QCOMPARE(w->p_mapDevItem->value("A1"), hall->child(0));
    QVERIFY(gDlgUpdateWait);
    QVERIFY(!gDlgUpdateWait->isHidden());
    QCOMPARE(gDlgUpdateWait->text(), UpdateOnline);
    QVERIFY(gDlgUpdateWait->isCounting());
    QVERIFY(!w->isEnabled());
    // Online items with ids mark devices and keep the box up; the empty list ends the wait.
    gDMCenter->p_dataDeal->setOnline(QStringLiteral("B2"));
    QVERIFY(!gDlgUpdateWait->isHidden());
    gDMCenter->p_dataDeal->setOnline(QString());
    QVERIFY(gDlgUpdateWait->isHidden());
    QVERIFY(w->isEnabled());
    const QImage online = QIcon(QLatin1String(IconScreenOnline)).pixmap(16).toImage();
    const QImage offline = QIcon(QLatin1String(IconScreenOffline)).pixmap(16).toImage();
    QCOMPARE(hall->child(1)->icon(0).pixmap(16).toImage(), online);
    QCOMPARE(hall->child(0)->icon(0).pixmap(16).toImage(), offline);
    QCOMPARE(hall->child(0)->checkState(0), Qt::Checked);
    // Ticking a server-tree device selects it through its id.
    hall->child(1)->setCheckState(0, Qt::Checked);
    QVERIFY(findDevice("B2")->bSelected);
    QCOMPARE(hall->checkState(0), Qt::Checked);
    // The update only refreshes the online states, from the unit tree as it is.
    w->refreshDevList_svr(true);
    QCOMPARE(reloads, 1);
    QVERIFY(!findDevice("B2")->bOnline);
    QCOMPARE(gDlgUpdateWait->text(), UpdateList);
    gDlgUpdateWait->finish();
    QVERIFY(m_prompts.isEmpty());
}

void tst_DeviceTree::serverSearchWithLinkDown()
{
    gDMCenter->setLinkSvr(true);
    gDMCenter->bLinked = false;
    std::unique_ptr<MainWindow> w(makeWindow());
    w->ui->actionSearch->trigger();
    // The failure shows at once; the box closes and the window works again.
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].text, DevSvrDisconnected);
    QVERIFY(gDlgUpdateWait && gDlgUpdateWait->isHidden());
    QVERIFY(!gDlgUpdateWait->isCounting());
    QVERIFY(w->isEnabled());
    // A time-out makes the next search open the link anew, once.
    w->updateTimeOut();
    QVERIFY(w->bSearchTimeOut);
    w->ui->actionSearch->trigger();
    QVERIFY(!w->bSearchTimeOut);
}

// A search while the link to the device server is being opened waits for it instead of failing at
// once; a link that cannot be opened ends the wait with the device-server message and gives the
// window back, and the search after that tries the link again.
void tst_DeviceTree::serverSearchWhileTheLinkOpens()
{
    quint16 closedPort = 0;
    {
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    gDMCenter->setLinkSvr(true);
    std::unique_ptr<MainWindow> w(makeWindow());
    gDMCenter->strSvrIP = QStringLiteral("127.0.0.1");
    gDMCenter->iSvrPort = closedPort;
    QVERIFY(gDMCenter->createTransport());
    QVERIFY(gDMCenter->linkReady());
    w->ui->actionSearch->trigger();
    QVERIFY(m_prompts.isEmpty());
    QVERIFY(gDlgUpdateWait && gDlgUpdateWait->isCounting());
    QTRY_COMPARE_WITH_TIMEOUT(m_prompts.size(), 1, 5000);
    QCOMPARE(m_prompts[0].text, DevSvrDisconnected);
    QVERIFY(gDlgUpdateWait->isHidden());
    QVERIFY(!gDlgUpdateWait->isCounting());
    QVERIFY(w->isEnabled());
    QVERIFY(!gDMCenter->linkReady());
    // The next search does not inherit that failure: it opens the link anew and waits for it (the
    // device server may be back), and is told once that attempt has failed too.
    w->ui->actionSearch->trigger();
    QCOMPARE(m_prompts.size(), 1);
    QVERIFY(gDlgUpdateWait->isCounting());
    QTRY_COMPARE_WITH_TIMEOUT(m_prompts.size(), 2, 5000);
    QCOMPARE(m_prompts[1].text, DevSvrDisconnected);
    gDMCenter->p_transDevice->closeSocket();
}

// The wait box of a search stands over the device list it fills: the LED canvas stays in view.
void tst_DeviceTree::searchBoxLeavesTheCanvasFree()
{
    gDMCenter->setLinkSvr(true);
    gDMCenter->bLinked = false;
    std::unique_ptr<MainWindow> w(makeWindow());
    w->resize(1024, 768);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->ui->actionSearch->trigger();
    QVERIFY(gDlgUpdateWait);
    QCOMPARE(gDlgUpdateWait->width(), w->ui->twDevices->width());
    const QRect box(gDlgUpdateWait->pos(), gDlgUpdateWait->size());
    const QRect list(w->ui->twDevices->mapToGlobal(QPoint(0, 0)), w->ui->twDevices->size());
    const QRect canvas(w->ui->scrollShow->mapToGlobal(QPoint(0, 0)), w->ui->scrollShow->size());
    QVERIFY2(list.contains(box), qPrintable(QStringLiteral("box %1,%2 %3x%4 list %5,%6 %7x%8")
                                                .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                                .arg(list.x()).arg(list.y()).arg(list.width()).arg(list.height())));
    QVERIFY(!canvas.intersects(box));
}

QTEST_MAIN(tst_DeviceTree)
#include "tst_devicetree.moc"
