// The device commands of the Operation menu (clear screen, time synchronisation, screen off and on,
// reboot), the DHCP server behind its access code, the entry points of the device settings
// dialog, and the actions that are not offered.
#include "mainwindow.h"

#include "cdlgcheck.h"
#include "cdmcenter.h"
#include "cled_device.h"
#include "devicewaits.h"
#include "dsetting.h"
#include "language.h"
#include "neighbourtable.h"
#include "sendcounts.h"
#include "mainwindowform.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "waittimes.h"

#include <QTimer>

#include <algorithm>


namespace {

QString message(const char *key)
{
    const QString k = QLatin1String(key);
    return langText(k, k + QLatin1Char('!'));
}

QString actionTitle(const QAction *action)
{
    return plainTitle(action->text());
}

} // namespace

std::function<QDateTime()> MainWindow::currentTime = [] { return QDateTime::currentDateTime(); };

int MainWindow::sendToSelected(const std::function<int()> &send, const QString &title, int waitMs, bool report)
{
    if (!gDMCenter || !gDeviceMap)
        return 0;
    QList<QByteArray> ids;
    for (auto it = gDeviceMap->constBegin(); it != gDeviceMap->constEnd(); ++it) {
        if (it.value() && it.value()->bSelected)
            ids << it.key();
    }
    const NeighbourTable tableBefore = NeighbourTable::read();
    const CSendCounts countsBefore = gDMCenter->sendCounts();
    // Paced as a Send is: signs that are switched off cannot starve the ones that answer. Each
    // command goes out with its device current; the one current before is current again at once.
    // The summary follows from the event loop once every sign has settled; it reads the devices'
    // names by id then, so a search meanwhile changes nothing it holds.
    dealPacedCommand(
        this, this, ids,
        [send](const QByteArray &id, const CPacedCommand::Sent &sent) { sent(gDMCenter->sendToRecord(id, false, send)); },
        title, waitMs, report,
        [this, tableBefore, countsBefore](const CPacedCommand &run) {
            int answered = 0;
            for (const QByteArray &id : run.ids()) {
                if (run.result(id) >= 0 && run.result(id) != CPacedCommand::NotSent)
                    ++answered;
            }
            tellNetworkTrouble(tableBefore, countsBefore, answered);
        });
    return int(ids.size());
}

void MainWindow::on_actionClearScreen_triggered()
{
    if (!checkDeviceSelected(this))
        return;
    sendToSelected([] { return gDMCenter->sendCmdClearScreen(); }, actionTitle(ui->actionClearScreen),
                   gWaitTimes.commandReplyWaitMs, true);
}

void MainWindow::on_actionTiming_triggered()
{
    if (!checkDeviceSelected(this))
        return;
    // Each sign gets the time at the moment its own command is built.
    sendToSelected([] { return gDMCenter->sendCmdTiming(currentTime()); }, actionTitle(ui->actionTiming),
                   gWaitTimes.commandReplyWaitMs, true);
}

void MainWindow::switchScreen(bool on)
{
    if (!checkDeviceSelected(this))
        return;
    // The switch replaces the sign's power timetable with the one state.
    sendToSelected(
        [on] {
            gDMCenter->p_curDevice->setPowerState(on ? 1 : 0);
            return gDMCenter->sendCmdSetPower();
        },
        ui->btnSetPower->text(), gWaitTimes.powerReplyWaitMs, true);
}

void MainWindow::on_actionCloseDevice_triggered()
{
    switchScreen(false);
}

void MainWindow::on_actionOpenDevice_triggered()
{
    switchScreen(true);
}

void MainWindow::on_actionReboot_triggered()
{
    if (!gDMCenter || !gDMCenter->hasSelDevice()) {
        promptInformation(this, gSetting.Prompt, message("PleaseChooseDevice"));
        return;
    }
    // No reply is awaited: a sign that reboots may not answer. Server devices get it too, on both
    // ports.
    sendToSelected([] { return gDMCenter->sendCmdReboot(); }, actionTitle(ui->actionReboot), 0, false);
}

void MainWindow::on_actionDhcp_triggered()
{
    if (bDhcpStarted) {
        promptInformation(this, gSetting.Prompt, message("DHCPStarted"));
        return;
    }
    // The prompt expects the DHCP access code of the settings file (DhcpAccessCode).
    if (!CDlgCheck::askPassword(CDlgCheck::DhcpCode))
        return;
    if (!gDMCenter) {
        promptInformation(this, gSetting.Prompt, message("DHCPFailed"));
        return;
    }
    bDhcpStarted = gDMCenter->startDHCP();
    if (!bDhcpStarted) {
        promptInformation(this, gSetting.Prompt, message("DHCPFailed"));
        return;
    }
    // The start is reported after a short pause that lets the server settle: a timer, so nothing
    // waits inside this call (a second press meanwhile is told that the server runs).
    if (gWaitTimes.dhcpStartSettleMs <= 0) {
        promptInformation(this, gSetting.Prompt, message("DHCPStarted"));
        return;
    }
    QTimer::singleShot(gWaitTimes.dhcpStartSettleMs, this,
                       [this]() { promptInformation(this, gSetting.Prompt, message("DHCPStarted")); });
}

// ---- Device settings dialog: its device, power and brightness pages.

void MainWindow::openDeviceSetting(int page)
{
    // The dialog works on the first selected device (the default record when none is). The
    // device page runs modally; the power and brightness pages stay open beside the window.
    openSettingDialog(this, gDlgSetting, page);
    if (page != 0)
        return;
    // The device page may have changed names, ids or sizes: the tree is built anew, and the
    // details shown are those of the device now current.
    refreshDeviceList(QString());
    // Only a sign of the list has details to show; the default record (no sign selected) has
    // neither an id nor an address.
    CLED_device *device = gDMCenter ? gDMCenter->p_curDevice : nullptr;
    if (device && gDeviceMap && std::find(gDeviceMap->cbegin(), gDeviceMap->cend(), device) != gDeviceMap->cend())
        showDeviceInfo(device);
}

void MainWindow::on_btnSetDeviceParam_clicked()
{
    openDeviceSetting(0);
}

void MainWindow::on_actionDeviceSet_triggered()
{
    openDeviceSetting(0);
}

void MainWindow::on_btnSetPower_clicked()
{
    openDeviceSetting(1);
}

void MainWindow::on_actionSetPower_triggered()
{
    openDeviceSetting(1);
}

void MainWindow::on_btnSetLight_clicked()
{
    openDeviceSetting(2);
}

void MainWindow::on_actionSetLight_triggered()
{
    openDeviceSetting(2);
}

// ---- Actions that are not offered.

void MainWindow::on_actionSetNet_device_triggered() {}

void MainWindow::on_actionSendOne_triggered()
{
    promptInformation(this, gSetting.Prompt, message("NoOpenFeature"));
}

void MainWindow::on_actionSendAll_triggered()
{
    promptInformation(this, gSetting.Prompt, message("NoOpenFeature"));
}

void MainWindow::on_actionComandAll_triggered()
{
    promptInformation(this, gSetting.Prompt, message("NoOpenFeature"));
}
