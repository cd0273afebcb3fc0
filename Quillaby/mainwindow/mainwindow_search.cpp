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

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QTime>

CDlgUpdateWait *gDlgUpdateWait = nullptr;

std::function<bool()> MainWindow::updateDevTreeSvr;

namespace {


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

bool MainWindow::restartNetwork()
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
    c->startNetwork();
    if (!c->bNetDirect || c->checkNetDirectIp())
        return true;
    // A controller cabled directly to the PC: the PC's address comes only once the link is up (or
    // from the DHCP server), so a discovery is sent and the address watched for a while.
    c->searchDevice(quint16(gWaitTimes.searchWaitMs));
    CBusyGuard busy;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < gWaitTimes.directCableWaitMs) {
        if (c->checkNetDirectIp()) {
            connectChange();
            c->startNetwork();
            break;
        }
        checkLocalNet(false);
        if (p_mapLocalIp->contains(c->strLocalIP))
            c->strCurIP = p_mapLocalIp->value(c->strLocalIP);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        delayMSec(20);
    }
    refreshTitle();
    return true;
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
    if (!gDMCenter || !checkLocalNet(true))
        return;
    connectDeviceTree(false);
    connectDeviceUpdates(false);
    // The box shows the search over the device list; the window stays usable meanwhile. What a
    // search would collide with (the device list and its tree, the projects, sending) is held off
    // by the busy state of the search's waits, not by greying the whole window.
    auto *box = new CDlgUpdateWait(this, QString(), searchBoxWidth(), 20);
    box->setWindowModality(Qt::NonModal);
    placeSearchBox(box);
    box->show();
    setStatusInfo([this] { return ui->actionSearch->text() + QStringLiteral("..."); });

    // Without an interface to search through, the tree stays as it was; the restart said why.
    const bool searched = restartNetwork() && gDMCenter;
    if (searched) {
        gDMCenter->searchDevice(quint16(gWaitTimes.searchWaitMs));
        gDMCenter->sendCmdGetDevParam(nullptr);
    }

    box->close();
    box->deleteLater();
    connectDeviceTree(true);
    if (!searched) {
        setStatusInfo(nullptr);
        connectDeviceUpdates(true);
        return;
    }
    const QString list = refreshDeviceList(QString());
    // A sign that answers late, even while the result box shows, still joins the tree.
    connectDeviceUpdates(true);
    if (showResult) {
        const int found = gDeviceMap ? int(gDeviceMap->size()) : 0;
        // The count first: with hundreds of signs the list scrolls.
        promptInformation(this, ui->actionSearch->text(),
                          found == 0 ? list
                                     : langText(QStringLiteral("SumFound"), QStringLiteral("Screens found: %1")).arg(found)
                                           + QStringLiteral("\n") + list);
    }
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

    if (!update) {
        qDebug() << "getAllDeviceData start!" << timeText();
        // A level the service did not deliver leaves a tree with a hole: the operator is told.
        if (updateDevTreeSvr && !updateDevTreeSvr())
            promptInformation(this, gSetting.Prompt, CheckAsLinkDBFailed);
        selectLinkDevice(curScreen(), nullptr, nullptr);
        refreshTableLinkDevice(QString());
        qDebug() << "getAllDeviceData end!" << timeText();
    } else {
        qDebug() << (gUnitTree ? jsonToString(gUnitTree) : QString());
        if (gDMCenter)
            gDMCenter->clearDevOnline();
    }

    p_mapDevItem->clear();
    loadDataToTW(ui->twDevices, gUnitTree, nullptr, 0, p_mapDevItem, true, false);
    if (!update)
        gDlgUpdateWait->updateShow(UpdateOnline);
    connectDeviceTree(true);
    connectDeviceUpdates(true);

    qDebug() << "updateOnline start!" << timeText();
    gDlgUpdateWait->startCountDown(gWaitTimes.onlineWaitTicks);
    if (gDMCenter) {
        gDMCenter->sendCmdGetOnlineDevices();
        if (!gDMCenter->linkReady())
            gDlgUpdateWait->finishFailed();
    }
    qDebug() << "updateOnline end!" << timeText();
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
        gDMCenter->sendCmdGetOnlineDevices();
        if (!gDMCenter->linkReady())
            gDlgUpdateWait->finishFailed();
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
    connectDeviceTree(true);
    connectChange();
    ui->swShow->setCurrentWidget(ui->pageProgramEdit);
    ui->actionSearch->setText(server ? langText(QStringLiteral("Update"), QStringLiteral("Update"))
                                     : langText(QStringLiteral("Search"), QStringLiteral("Search")));
    refreshTitle();
    refreshSelectedCount();
}
