// Connection modes and the device search: the LAN search that restarts the network on the chosen
// interface and rebuilds the device tree, the server-mode device list and online query, the
// connection-mode dialog and the link-mode switch.
#include "mainwindow.h"

#include "promptbox.h"
#include "waittimes.h"

#include "busyguard.h"
#include "cdlgsetnet.h"
#include "cdlgupdatewait.h"
#include "cdmcenter.h"
#include "cled_device.h"
#include "cledscreen.h"
#include "clocalnet.h"
#include "ctransdevice.h"
#include "devicetreehelpers.h"
#include "language.h"
#include "ledframe.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "nethelpers.h"
#include "settinginfo.h"
#include "uihelpers.h"

#include "localsearchrun.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTime>
#include <QTimer>

CDlgUpdateWait *gDlgUpdateWait = nullptr;

std::function<void(QObject *, std::function<void(bool)>)> MainWindow::updateDevTreeSvr;

namespace {

// How often a direct cable's address is looked at while it is awaited.
const int DirectCablePollMs = 20;

QString timeText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

} // namespace

bool MainWindow::checkLocalNet(bool showMessageBox)
{
    if (!p_mapLocalIp)
        p_mapLocalIp = new QMap<QString, QString>;
    p_mapLocalIp->clear();
    getLocalIps(*p_mapLocalIp);
    if (!p_mapLocalIp->isEmpty())
        return true;
    if (showMessageBox)
        promptInformation(this, gSetting.Prompt, NoNICCheck);
    connectChange();
    return false;
}

bool MainWindow::restartNetwork(std::function<void()> then)
{
    if (!gDMCenter || !p_mapLocalIp)
        return false;
    CDMCenter *c = gDMCenter;
    if (!p_mapLocalIp->contains(c->strLocalIP) && !p_mapLocalIp->isEmpty()) {
        // The saved interface is gone. The map lists every interface with an address, also one
        // that is down or a virtual bridge, through which no sign answers: the first usable one
        // takes its place.
        const QMap<QString, CLocalIf> usable = localInterfaces();
        if (usable.isEmpty()) {
            qDebug() << Q_FUNC_INFO << "no usable interface among" << p_mapLocalIp->keys();
            promptInformation(this, gSetting.Prompt, NoNICCheck);
            connectChange();
            return false;
        }
        c->strLocalIP = usable.firstKey();
    }
    c->strCurIP = p_mapLocalIp->value(c->strLocalIP);
    connectChange();
    // A restart still waiting gives way to this one; its continuation is dropped.
    const quint64 no = ++m_netRestartNo;
    m_netRestart.reset(new NetRestart(no));
    m_netRestart->then = std::move(then);
    m_netRestart->centre = c;
    m_netRestart->centreGone = connect(c, &QObject::destroyed, this, [this, no] {
        if (m_netRestart && m_netRestart->no == no)
            m_netRestart.reset();
    });
    c->startNetwork();
    afterNetworkStart(no, [this, no] { networkStarted(no); });
    return true;
}

void MainWindow::afterNetworkStart(quint64 no, std::function<void()> next)
{
    if (!m_netRestart || m_netRestart->no != no)
        return;
    CDMCenter *c = m_netRestart->centre;
    if (!c || !c->networkStartPending()) {
        next();
        return;
    }
    // The FTP server's second try runs on the centre's timer; its outcome comes by finishLogin.
    if (!m_netRestart->busy)
        m_netRestart->busy.reset(new CBusyGuard);
    m_netRestart->started = connect(c, &CDMCenter::finishLogin, this, [this, no, next](ushort) {
        if (!m_netRestart || m_netRestart->no != no)
            return;
        QObject::disconnect(m_netRestart->started);
        QTimer::singleShot(0, this, [this, no, next] {
            if (m_netRestart && m_netRestart->no == no)
                next();
        });
    });
}

void MainWindow::networkStarted(quint64 no)
{
    if (!m_netRestart || m_netRestart->no != no)
        return;
    CDMCenter *c = m_netRestart->centre;
    if (!c) {
        m_netRestart.reset();
        return;
    }
    if (!c->bNetDirect || c->checkNetDirectIp()) {
        auto then = std::move(m_netRestart->then);
        m_netRestart.reset();
        if (then)
            then();
        return;
    }
    // A controller cabled directly to the PC: the PC's address comes only once the link is up (or
    // from the DHCP server), so a discovery is sent and, after its wait, the address watched for
    // a while. Both waits run on the window's timers.
    if (!m_netRestart->busy)
        m_netRestart->busy.reset(new CBusyGuard);
    c->searchDevice();
    QTimer::singleShot(gWaitTimes.searchWaitMs, this, [this, no] {
        if (!m_netRestart || m_netRestart->no != no)
            return;
        m_netRestart->clock.start();
        pollDirectCable(no);
    });
}

void MainWindow::pollDirectCable(quint64 no)
{
    if (!m_netRestart || m_netRestart->no != no)
        return;
    CDMCenter *c = m_netRestart->centre;
    if (!c) {
        m_netRestart.reset();
        return;
    }
    if (c->checkNetDirectIp()) {
        connectChange();
        c->startNetwork();
        afterNetworkStart(no, [this, no] { endNetRestart(no); });
        return;
    }
    if (m_netRestart->clock.elapsed() >= gWaitTimes.directCableWaitMs) {
        endNetRestart(no);
        return;
    }
    checkLocalNet(false);
    if (p_mapLocalIp->contains(c->strLocalIP))
        c->strCurIP = p_mapLocalIp->value(c->strLocalIP);
    QTimer::singleShot(DirectCablePollMs, this, [this, no] { pollDirectCable(no); });
}

void MainWindow::endNetRestart(quint64 no)
{
    if (!m_netRestart || m_netRestart->no != no)
        return;
    // Whether the address came or the wait ran out.
    refreshTitle();
    auto then = std::move(m_netRestart->then);
    m_netRestart.reset();
    if (then)
        then();
}

bool MainWindow::setNetMode(bool ask)
{
    if (ask) {
        if (!checkLocalNet(true))
            return false;
        auto *dlg = new CDlgSetNet(this);
        dlg->loadLanguage();
        dlg->setData(p_mapLocalIp, gDMCenter ? gDMCenter->strLocalIP : QString(), gDMCenter && gDMCenter->bNetDirect);
        promptDialog(dlg);
        if (!dlg->bAccepted) {
            dlg->deleteLater();
            return false;
        }
        if (gDMCenter) {
            gDMCenter->strLocalIP = dlg->strInterface;
            gDMCenter->bNetDirect = dlg->bDirect;
        }
        refreshTitle();
        dlg->deleteLater();
    }
    refreshDevList_local(ask);
    refreshSelectedCount();
    return true;
}

void MainWindow::on_actionSetNet_triggered()
{
    if (gDMCenter && gDMCenter->bLinkSvr)
        return;
    // The network restarts and the device list is made anew.
    if (!mayStartWork())
        return;
    CBusyGuard searching(BusyWork::Search);
    setNetMode(true);
}

// The wait box of a search stands over the device list it fills, as wide as the list, never over
// the LED canvas the operator is editing (a window of its own is placed in screen coordinates).
int MainWindow::searchBoxWidth() const
{
    return ui->twDevices->isVisible() && ui->twDevices->width() >= 120 ? ui->twDevices->width() : 400;
}

void MainWindow::placeSearchBox(QWidget *box)
{
    QWidget *list = ui->twDevices->isVisible() ? static_cast<QWidget *>(ui->twDevices) : static_cast<QWidget *>(this);
    const QRect area(list->mapToGlobal(QPoint(0, 0)), list->size());
    box->move(area.x() + (area.width() - box->width()) / 2, area.y() + (area.height() - box->height()) / 2);
}

void MainWindow::refreshDevList_local(bool showResult)
{
    // One search at a time: while one runs (or its network restart waits), another starts nothing.
    if (m_localSearch || m_netRestart)
        return;
    if (!gDMCenter || !checkLocalNet(true))
        return;
    connectDeviceTree(false);
    connectDeviceUpdates(false);
    const quint64 no = ++m_localSearchNo;
    m_localSearch.reset(new LocalSearch(no));
    m_localSearch->showResult = showResult;
    // The box shows the search over the device list; the window stays usable meanwhile. What a
    // search would collide with (the device list and its tree, the projects, sending) is held off
    // by the search's busy state, not by greying the whole window.
    auto *box = new CDlgUpdateWait(this, QString(), searchBoxWidth(), 20);
    box->setWindowModality(Qt::NonModal);
    placeSearchBox(box);
    box->show();
    m_localSearch->box = box;
    setStatusInfo([this] { return ui->actionSearch->text() + QStringLiteral("..."); });
    m_localSearch->centreGone = connect(gDMCenter, &QObject::destroyed, this, &MainWindow::dropLocalSearch);

    // Without an interface to search through, the tree stays as it was; the restart said why.
    if (!restartNetwork([this, no] { localSearchSend(no); })) {
        m_localSearch.reset();
        connectDeviceTree(true);
        setStatusInfo(nullptr);
        connectDeviceUpdates(true);
    }
}

void MainWindow::localSearchSend(quint64 no)
{
    if (!m_localSearch || m_localSearch->no != no)
        return;
    if (!gDMCenter) {
        dropLocalSearch();
        return;
    }
    // The answers fill the device map while the window's timer runs out.
    gDMCenter->searchDevice();
    QTimer::singleShot(gWaitTimes.searchWaitMs, this, [this, no] { localSearchListened(no); });
}

void MainWindow::localSearchListened(quint64 no)
{
    if (!m_localSearch || m_localSearch->no != no)
        return;
    if (!gDMCenter) {
        dropLocalSearch();
        return;
    }
    gDMCenter->sendCmdGetDevParam(nullptr);
    if (m_localSearch->box) {
        m_localSearch->box->close();
        m_localSearch->box->deleteLater();
        m_localSearch->box = nullptr;
    }
    connectDeviceTree(true);
    const QString list = refreshDeviceList(QString());
    // A sign that answers late, even while the result box shows, still joins the tree.
    connectDeviceUpdates(true);
    if (m_localSearch->showResult) {
        const int found = gDeviceMap ? int(gDeviceMap->size()) : 0;
        // The count first: with hundreds of signs the list scrolls.
        const QPointer<MainWindow> self(this);
        promptInformation(this, ui->actionSearch->text(),
                          found == 0 ? list
                                     : langText(QStringLiteral("SumFound"), QStringLiteral("Screens found: %1")).arg(found)
                                           + QStringLiteral("\n") + list);
        if (!self)
            return;
    }
    // The search ends once its result is read: the busy state goes with it.
    m_localSearch.reset();
    refreshSelectedCount();
}

void MainWindow::dropLocalSearch()
{
    if (!m_localSearch)
        return;
    m_localSearch.reset();
    connectDeviceTree(true);
    setStatusInfo(nullptr);
}

void MainWindow::refreshDevList_svr(bool update)
{
    connectDeviceTree(false);
    connectDeviceUpdates(false);
    p_mapDevItem->clear();
    ui->twDevices->clear();
    if (!gDlgUpdateWait) {
        gDlgUpdateWait = new CDlgUpdateWait(this, GetList, searchBoxWidth(), 20);
        connect(gDlgUpdateWait, &CDlgUpdateWait::signalTimeOut, this, &MainWindow::updateTimeOut);
    }
    gDlgUpdateWait->updateShow(update ? UpdateList : GetList);
    setEnabled(false);
    placeSearchBox(gDlgUpdateWait);
    gDlgUpdateWait->show();
    // A refresh started now replaces one whose load is still out: that one's end shows nothing.
    const quint64 no = ++m_svrListNo;

    if (!update && updateDevTreeSvr) {
        qDebug() << "getAllDeviceData start!" << timeText();
        // The load frees and replaces the device list and the unit tree when its answers come:
        // while it runs the window takes no input (it is disabled) and the actions that would
        // use those records (search, send, projects) stay off (the busy state) until it ends.
        auto busy = std::make_shared<CBusyGuard>();
        updateDevTreeSvr(this, [this, no, busy](bool ok) mutable {
            // The records are in: the busy state goes when the tree is built.
            const std::shared_ptr<CBusyGuard> held = std::move(busy);
            if (no != m_svrListNo)
                return;
            // A level the service did not deliver leaves a tree with a hole: the operator is told.
            if (!ok) {
                const QPointer<MainWindow> self(this);
                promptInformation(this, gSetting.Prompt, CheckAsLinkDBFailed);
                if (!self || no != m_svrListNo)
                    return;
            }
            selectLinkDevice(curScreen(), nullptr, nullptr);
            refreshTableLinkDevice(QString());
            qDebug() << "getAllDeviceData end!" << timeText();
            showSvrList(false);
            // The devices the load brought, some of them selected.
            refreshSelectedCount();
        });
        return;
    }
    if (!update) {
        selectLinkDevice(curScreen(), nullptr, nullptr);
        refreshTableLinkDevice(QString());
    } else {
        qDebug() << (gUnitTree ? jsonToString(gUnitTree) : QString());
        if (gDMCenter)
            gDMCenter->clearDevOnline();
    }
    showSvrList(update);
}

void MainWindow::showSvrList(bool update)
{
    // The tree is built unconnected: its items' check states are the devices' own.
    connectDeviceTree(false);
    connectDeviceUpdates(false);
    p_mapDevItem->clear();
    ui->twDevices->clear();
    loadDataToTW(ui->twDevices, gUnitTree, nullptr, 0, p_mapDevItem, true, false);
    if (!gDlgUpdateWait) {
        gDlgUpdateWait = new CDlgUpdateWait(this, GetList, searchBoxWidth(), 20);
        connect(gDlgUpdateWait, &CDlgUpdateWait::signalTimeOut, this, &MainWindow::updateTimeOut);
        placeSearchBox(gDlgUpdateWait);
        gDlgUpdateWait->show();
    }
    if (!update)
        gDlgUpdateWait->updateShow(UpdateOnline);
    connectDeviceTree(true);
    connectDeviceUpdates(true);

    qDebug() << "updateOnline start!" << timeText();
    gDlgUpdateWait->startCountDown(gWaitTimes.onlineWaitTicks);
    if (gDMCenter)
        askOnlineDevices();
    qDebug() << "updateOnline end!" << timeText();
}

bool MainWindow::askOnlineDevices()
{
    const quint64 wait = ++m_svrWaitNo;
    m_svrListOnLink = false;
    CTransDevice *link = gDMCenter->p_transDevice;
    // After a failed attempt the link refuses frames until it is up again; a refresh is the
    // operator asking now, so it does not inherit that failure.
    if (link && !gDMCenter->bLinked && !link->takesFrames())
        link->reconnectSvr(true);
    gDMCenter->sendCmdGetOnlineDevices();
    if (!gDMCenter->linkReady()) {
        gDlgUpdateWait->finishFailed();
        return false;
    }
    m_svrListOnLink = wait == m_svrWaitNo && !gDMCenter->bLinked;
    return true;
}

void MainWindow::svrLinkFailed()
{
    // Only the wait whose request went down with the attempt is ended; its box follows from the
    // event loop, once the transport's error signal has returned.
    if (!m_svrListOnLink)
        return;
    m_svrListOnLink = false;
    const quint64 wait = m_svrWaitNo;
    QTimer::singleShot(0, this, [this, wait] {
        if (wait != m_svrWaitNo || !gDlgUpdateWait || !gDlgUpdateWait->isCounting() || !gDMCenter
            || !gDMCenter->bLinkSvr)
            return;
        gDlgUpdateWait->finishFailed();
    });
}

void MainWindow::on_actionSearch_triggered()
{
    // A search frees every device record: nothing that waits may hold one meanwhile.
    if (!mayStartWork())
        return;
    CBusyGuard searching(BusyWork::Search);
    QTableWidget *table = ui->tableLinkDevice;
    for (int row = table->rowCount() - 1; row >= 0; --row)
        table->removeRow(row);
    if (gDMCenter && gDMCenter->bLinkSvr) {
        setStatusInfo(nullptr);
        if (!gDlgUpdateWait) {
            gDlgUpdateWait = new CDlgUpdateWait(this, GetList, searchBoxWidth(), 20);
            connect(gDlgUpdateWait, &CDlgUpdateWait::signalTimeOut, this, &MainWindow::updateTimeOut);
        }
        gDlgUpdateWait->updateShow(UpdateList);
        setEnabled(false);
        placeSearchBox(gDlgUpdateWait);
        gDlgUpdateWait->show();
        gDlgUpdateWait->startCountDown(gWaitTimes.onlineWaitTicks);
        gDMCenter->clearDevOnline();
        if (bSearchTimeOut) {
            // The last wait ran out: the link may be dead without having noticed; open it anew.
            if (gDMCenter->p_transDevice)
                gDMCenter->p_transDevice->reconnectSvr(true);
            bSearchTimeOut = false;
        }
        askOnlineDevices();
    } else {
        refreshDevList_local(true);
    }
    refreshSelectedCount();
}

void MainWindow::updateTimeOut()
{
    bSearchTimeOut = true;
}

void MainWindow::refreshLinkMode()
{
    const bool server = gDMCenter && gDMCenter->bLinkSvr;
    ui->swInfo->setCurrentIndex(server ? 1 : 0);
    ui->menu_M->setEnabled(server);
    // The tree goes with the records it shows.
    connectDeviceTree(false);
    ui->twDevices->clear();
    p_mapDevItem->clear();
    clearDeviceList();
    if (gDMCenter)
        gDMCenter->setCurDevice(nullptr);
    if (server)
        refreshDevList_svr(false);
    else
        refreshDevList_local(false);
    // A LAN search connects the tree once it has built it anew.
    if (!localSearchRunning())
        connectDeviceTree(true);
    connectChange();
    ui->swShow->setCurrentWidget(ui->pageProgramEdit);
    ui->actionSearch->setText(server ? langText(QStringLiteral("Update"), QStringLiteral("Update"))
                                     : langText(QStringLiteral("Search"), QStringLiteral("Search")));
    refreshTitle();
    refreshSelectedCount();
}
