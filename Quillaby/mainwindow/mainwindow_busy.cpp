// The window's side of the busy state (busyguard.h): while a wait pumps events, the actions that
// change the device list, the projects or the device selection are disabled, and so are the two
// trees that choose them, so that nothing a waiting caller still uses is freed underneath it.
// Undo and redo are disabled as well: edits made meanwhile are recorded only once the wait is
// over, and a step taken before that would skip them.
#include "mainwindow.h"

#include "busyguard.h"
#include "language.h"
#include "mainwindowform.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QAction>
#include <QTreeWidget>

QList<QAction *> MainWindow::busyActions() const
{
    return {
        // The device list and the connection.
        ui->actionSearch, ui->actionSetNet, ui->actionRelogin, ui->actionDhcp,
        // Device commands and transfers: each makes its device current and waits for replies.
        ui->actionSend, ui->actionSendAll, ui->actionSendOne, ui->actionComandAll, ui->actionOpenDevice,
        ui->actionCloseDevice, ui->actionClearScreen, ui->actionSetLight, ui->actionSetPower,
        ui->actionTiming, ui->actionReboot, ui->actionDeviceSet, ui->actionSetNet_device,
        ui->actionUpgrade, ui->actionExportToUSB, ui->actionCancelAlarm, ui->actionCancelSpots,
        // Projects, programs and regions.
        ui->actionNew, ui->actionOpen, ui->actionReopen, ui->actionDelete, actionCut, ui->actionPaste, ui->actionUp,
        ui->actionDown, ui->actionProgram, ui->actionMedia, ui->actionText, ui->actionClock, ui->actionPic,
        ui->actionTime, ui->actionTemperature, ui->actionHumid, ui->actionTable, ui->actionRTFresh,
        ui->actionSetting,
        // The management records of the server.
        ui->actionManage_device, ui->actionManage_user, ui->actionHository, ui->actionLog,
        // Leaving frees everything.
        ui->actionExit,
    };
}

void MainWindow::setBusy(bool busy)
{
    if (busy) {
        m_enabledBeforeBusy.clear();
        for (QAction *action : busyActions()) {
            m_enabledBeforeBusy.append({action, action->isEnabled()});
            action->setEnabled(false);
        }
    } else {
        for (const auto &entry : qAsConst(m_enabledBeforeBusy)) {
            if (entry.first)
                entry.first->setEnabled(entry.second);
        }
        m_enabledBeforeBusy.clear();
        // A project closed or opened meanwhile decides the project actions, not the state before.
        applyProjectActions();
    }
    applyTreesEnabled();
    // Undo and redo follow the history and the busy state together.
    refreshEditActions();
}

void MainWindow::applyTreesEnabled()
{
    const bool enabled = m_editEnabled && !CBusyState::busy();
    ui->twDevices->setEnabled(enabled);
    ui->twProgram->setEnabled(enabled);
}

bool MainWindow::mayStartWork()
{
    if (!CBusyState::busy())
        return true;
    promptInformation(this, gSetting.Prompt, langText(QStringLiteral("BusyNow"), QStringLiteral("BusyNow!")));
    return false;
}
