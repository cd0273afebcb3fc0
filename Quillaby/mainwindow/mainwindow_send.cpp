// The Send action: the checks before a screen goes out, the export, the size check against the
// linked devices, and the per-device loop with its progress box and result message.
#include "mainwindow.h"

#include "fixedtext.h"
#include "promptbox.h"
#include "waittimes.h"

#include "busyguard.h"
#include "cdlgprogress.h"
#include "cdmcenter.h"
#include "cled_device.h"
#include "cledlinkdevice.h"
#include "cledscreen.h"
#include "ctaskinfo.h"
#include "devicetreehelpers.h"
#include "devicewaits.h"
#include "downloadlist.h"
#include "language.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "settinginfo.h"
#include "svruploadroad.h"

#include <QDebug>
#include <QMap>
#include <QTimer>

CSvrUploadRoad gSvrUploadRoad;

namespace {

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

bool uploadProject_svr(QString listFile, QString projectId, QString projectName, QString &target,
                       quint16 *uploadSno)
{
    if (!gSvrUploadRoad.uploadFileList || !gSvrUploadRoad.upload) {
        qDebug() << Q_FUNC_INFO << "no upload to the server's store";
        return false;
    }
    QString names;
    qint64 size = 0;
    loadDownLoadList(QStringLiteral("down/") + listFile, names, &size);
    if (size <= 0)
        return false;
    QString folderUrl;
    QStringList entries;
    if (!gSvrUploadRoad.uploadFileList(names, folderUrl, entries))
        return false;
    const QString serverList = saveForDownLoad(&entries, QStringLiteral("down/"));
    if (serverList.isEmpty())
        return false;
    const quint16 sno = gSvrUploadRoad.upload(folderUrl, serverList, listFile, projectId, projectName, 0);
    if (uploadSno)
        *uploadSno = sno;
    target = folderUrl + QLatin1Char(',') + serverList;
    return true;
}

void MainWindow::on_actionSend_triggered()
{
    if (!gDMCenter || !mayStartWork())
        return;
    // Held before anything waits: the questions, the save and the export all run the event loop,
    // and a second Send, a search or a deleted project meanwhile would pull the screen and the
    // devices from under this send.
    CBusyGuard sending(BusyWork::Send);

    if (gDMCenter->bLinkSvr)
        ui->swShow->setCurrentIndex(1);
    if (ui->swShow->currentIndex() != 0)
        ui->twDevices->setFocus(Qt::OtherFocusReason);
    else
        ui->twProgram->setFocus(Qt::OtherFocusReason);

    if (!checkDeviceSelected(this))
        return;
    const int count = gDMCenter->countSelDevices();
    if (count > 1
        && promptChoice(this, gSetting.Prompt, CountOfSelectedDev + QString::number(count),
                       {gSetting.OK, gSetting.Cancel}) != 0)
        return;

    CLedScreen *screen = curScreen();
    if (!screen)
        return;
    // The screen is found again by its id after each step that waits.
    const QString screenId = screen->ID;
    screen->setSendAll(true);
    // Sending goes on from the project in memory when its file is not written (another file of
    // its ID that the operator keeps, or a full disk); Save reports that.
    saveToStandardFile(screen);
    qDebug() << "on_actionSend_triggered" << quoted(screen->Name) << quoted(screen->ID);
    if (screen->isEmpty()) {
        promptInformation(this, gSetting.Prompt, langMessage("EmptyProject"));
        return;
    }
    const QString list = screen->formatForDownLoad();
    // Without a file list (down/ not writable, a picture that could not be stored, a full disk)
    // a controller would be told to fetch nothing, and the server road would ask about nothing.
    if (list.isEmpty()) {
        promptInformation(this, gSetting.Prompt,
                          langText(QStringLiteral("ExportFailed"), QStringLiteral("ExportFailed!")));
        return;
    }
    screen = findScreen(screenId);
    if (!screen)
        return;
    if (!screen->checkFilesReady(false)) {
        promptInformation(this, gSetting.Prompt, langMessage("WaitFileReady"));
        return;
    }

    QString target = list;
    quint16 waitSno = 0;
    bool queued = false;
    if (gDMCenter->bLinkSvr) {
        if (gSvrUploadRoad.getFileListInfo_svr && gSvrUploadRoad.getFileListInfo_svr(list, target)) {
            queued = false;
        } else if (bool running = false; gSvrUploadRoad.findUploadTask
                   && gSvrUploadRoad.findUploadTask(screen->ID, list, target, &waitSno, &running)) {
            // An upload of this export still under way: the devices must not be told to fetch
            // before the store has the files.
            queued = running;
        } else if (uploadProject_svr(list, screen->ID, screen->Name, target, &waitSno)) {
            queued = true;
        } else {
            promptInformation(this, gSetting.Prompt, ProjectFailedSave);
            return;
        }
    }

    screen = findScreen(screenId);
    if (!screen)
        return;
    const QString name = screen->Name;
    if (checkInconsistency(screen))
        sendProgram(0, target, name, screenId, list, queued, waitSno);
}

bool MainWindow::checkInconsistency(CLedScreen *screen)
{
    if (!screen)
        return false;
    if (!gDMCenter || gDMCenter->bLinkSvr || !screen->linkDevices)
        return true;
    bool differs = false;
    for (CLedLinkDevice *entry : *screen->linkDevices) {
        if (entry->linked && (entry->Width != screen->Width || entry->Height != screen->Height)) {
            differs = true;
            break;
        }
    }
    if (!differs)
        return true;

    const int answer = promptChoice(this, gSetting.Prompt, InconsistencySizeForSend,
                                   {gSetting.OK, langWord("Ignore"), gSetting.Cancel});
    if (answer == 1)
        return true;
    if (answer != 0)
        return false;

    // Send the screen's size to every linked device that does not have it. Each reply wait runs
    // the event loop: the screen, its entries and the records are found again by id each time.
    const QString screenId = screen->ID;
    const QList<QByteArray> ids = screen->linkDevices->keys();
    for (const QByteArray &id : ids) {
        screen = findScreen(screenId);
        CLedLinkDevice *entry = screen ? screen->linkDevices->value(id, nullptr) : nullptr;
        if (!entry || !entry->linked || entry->sizeMatches)
            continue;
        if (!gDMCenter->setCurDeviceById(latin1UpToNul(entry->ID)))
            continue;
        CLED_device *device = gDMCenter->p_curDevice;
        device->param.x2 = quint16(device->param.x1 + screen->Width - 1);
        device->param.y2 = quint16(device->param.y1 + screen->Height - 1);
        const int sno = gDMCenter->sendCmdSetDevParam();
        selectLinkDevice(screen, entry, device);
        // The whole row follows the size the sign now has, not only its yes/no.
        if (screen == curScreen())
            refreshTableLinkDevice(latin1UpToNul(entry->ID));
        if (sno < 0 || waitRevInfo(quint16(sno), gWaitTimes.sizeReplyWaitMs) != 0)
            qDebug() << "checkInconsistency setDeviceSimple fail!";
    }
    screen = findScreen(screenId);
    if (!screen)
        return false;
    refreshTableLinkDevice_match(screen);
    return true;
}

void MainWindow::sendProgram(int AiType, QString AstrFile, QString AstrProject, QString AstrProjectID,
                             QString AstrListFile, bool AbQueued, quint16 AiWaitSno)
{
    // The server road's target is an address in the store, which may carry its password.
    qDebug() << "send program" << AiType << urlWithoutPassword(AstrFile) << quoted(AstrProject) << quoted(AstrProjectID) << quoted(AstrListFile)
             << (AbQueued ? "true" : "false") << AiWaitSno;
    if (!gDMCenter || !gDeviceMap)
        return;
    QString failed;
    QStringList accepted;
    // A controller may fetch everything while the loop still waits for a later device's answer:
    // the progress that comes before the box exists is kept and handed to the box when it opens.
    QMap<QString, int> early;
    const QMetaObject::Connection collect =
        connect(gDMCenter, &CDMCenter::taskProgress, this, [&early](int value, QString id) { early[id] = value; });
    // The loop waits for each device in turn, and each wait runs the event loop: the devices are
    // taken by id, and no record is touched after its wait.
    const QList<QByteArray> ids = gDeviceMap->keys();
    for (const QByteArray &id : ids) {
        CLED_device *device = findDevice(id);
        if (!device || !device->bSelected)
            continue;
        gDMCenter->setCurDevice(device);
        const QString name = device->nameText();
        const QString idText = device->idText();
        if (gDMCenter->sendCmdDownLoad(AiType, AstrFile, AstrProject, AstrProjectID, AstrListFile, AbQueued,
                                       AiWaitSno))
            accepted << idText;
        else
            failed += name + langText(QStringLiteral("TimeOutOrOtherRev"), QStringLiteral(":TimeOutOrOtherRev!\n"));
    }
    disconnect(collect);
    if (gDMCenter->bLinkSvr) {
        // The task table follows the devices that took the send; the others are named here.
        if (!failed.isEmpty())
            promptInformation(this, gSetting.Prompt, failed);
        return;
    }

    if (!accepted.isEmpty()) {
        CDlgProgress *dialog = new CDlgProgress(this, &accepted, 400, 20);
        connect(gDMCenter, SIGNAL(taskProgress(int,QString)), dialog, SLOT(pbChange(int,QString)));
        // Handed over once the box runs, so that devices already done close it as usual.
        QTimer::singleShot(0, dialog, [dialog, early] {
            for (auto it = early.constBegin(); it != early.constEnd(); ++it)
                dialog->pbChange(it.value(), it.key());
        });
        promptDialog(dialog);
        const QString failWord = dialog->iTimeCount <= 0 ? langWord("TimeOut") : langWord("Fail");
        for (int i = 0; i < accepted.size(); ++i) {
            const QString status = dialog->lstStatus.value(i);
            QString result;
            if (status.endsWith(QLatin1String("100")))
                result = QLatin1Char(':') + langWord("Send") + langWord("Succ");
            else if (status.right(2).toInt() == -2)
                result = QLatin1Char(':') + langWord("FullDisk");
            else
                result = QLatin1Char(':') + langWord("Send") + failWord;
            accepted[i] = getDeviceName(accepted.at(i)) + result;
        }
        delete dialog;
    }
    if (!failed.isEmpty())
        accepted << failed;
    else if (accepted.isEmpty())
        accepted << langWord("Send") + langWord("Fail");

    QString text;
    for (const QString &line : accepted)
        text += line + QLatin1Char('\n');
    promptInformation(this, gSetting.Prompt, text);
}
