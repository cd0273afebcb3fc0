// The Send action: the checks before a screen goes out, the export, the size check against the
// linked devices, and the send to the selected devices (together on the local network, their
// contact paced, with its progress box and result message; one task each in server mode).
#include "mainwindow.h"

#include "devicemodels.h"

#include "fixedtext.h"
#include "promptbox.h"
#include "waittimes.h"

#include "busyguard.h"
#include "cdlgprogress.h"
#include "cdmcenter.h"
#include "cdownloadrun.h"
#include "cled_device.h"
#include "cledlinkdevice.h"
#include "cledscreen.h"
#include "ctaskinfo.h"
#include "devicetreehelpers.h"
#include "devicewaits.h"
#include "downloadlist.h"
#include "filehelpers.h"
#include "language.h"
#include "mainwindowform.h"
#include "neighbourtable.h"
#include "sendcounts.h"
#include "messagetexts.h"
#include "nextturn.h"
#include "pictureprep.h"
#include "screenpreprun.h"
#include "settinginfo.h"
#include "svruploadroad.h"

#include <QDebug>
#include <QMap>
#include <QPointer>
#include <QStatusBar>

#include <functional>
#include <limits>
#include <memory>

CSvrUploadRoad gSvrUploadRoad;

namespace {

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

void uploadProject_svr(QString listFile, QString projectId, QString projectName, QObject *context,
                       std::function<bool()> stillWanted, SvrUploadDone done)
{
    // A road that ends before asking the service ends from the event loop too: the caller goes
    // on the same way whatever the outcome.
    const auto fail = [context, done] {
        QMetaObject::invokeMethod(context, [done] { done(false, QString(), 0); }, Qt::QueuedConnection);
    };
    if (!gSvrUploadRoad.uploadFileList || !gSvrUploadRoad.upload) {
        qDebug() << Q_FUNC_INFO << "no upload to the server's store";
        fail();
        return;
    }
    QString names;
    qint64 size = 0;
    loadDownLoadList(QStringLiteral("down/") + listFile, names, &size);
    if (size <= 0) {
        fail();
        return;
    }
    gSvrUploadRoad.uploadFileList(
        names, context,
        [listFile, projectId, projectName, stillWanted, done](bool ok, const QString &folderUrl,
                                                              const QStringList &entries) {
            if (!ok || (stillWanted && !stillWanted()) || !gSvrUploadRoad.upload) {
                done(false, QString(), 0);
                return;
            }
            QStringList files = entries;
            const QString serverList = saveForDownLoad(&files, QStringLiteral("down/"));
            if (serverList.isEmpty()) {
                done(false, QString(), 0);
                return;
            }
            const quint16 sno = gSvrUploadRoad.upload(folderUrl, serverList, listFile, projectId, projectName, 0);
            done(true, folderUrl + QLatin1Char(',') + serverList, sno);
        });
}

void MainWindow::on_actionSend_triggered()
{
    if (!gDMCenter || !mayStartWork())
        return;
    // Held before anything waits: the questions, the save and the export all run the event loop,
    // and a second Send, a search or a deleted project meanwhile would pull the screen and the
    // devices from under this send. It goes with the send's last step, which the size check or, in
    // server mode, the service's answers start from the event loop.
    const auto sending = std::make_shared<CBusyGuard>(BusyWork::Send);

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
    if (!screen || !confirmModelSize(screen))
        return;
    // The screen is found again by its id after each step that waits.
    const QString screenId = screen->ID;
    // Pictures not yet made for down/ (a photograph of the largest screen takes seconds to decode,
    // scale and encode) are made off the window's thread first; the send goes on once they are,
    // from the event loop, and the export then finds them made.
    CPicturePrep *prep = CPicturePrep::instance();
    if (screen->programs->size() <= DownExportRun::ChunkPrograms) {
        prep->prepareScreen(screen);
        if (prep->pending() == 0) {
            sendExported(sending, screenId);
            return;
        }
        waitForSendPictures(sending, screenId);
        return;
    }
    // Asking a large project's regions whether their pictures are made is itself long: it is asked
    // a few programs at a time between the window's events, as the pictures are waited for. The
    // operator's input meanwhile goes into the save's record, as during the wait.
    statusBar()->showMessage(langText(QStringLiteral("PicturesBeingMade"), QStringLiteral("PicturesBeingMade!")));
    continueSendPrepare(sending, screenId, std::make_shared<ScreenPrepRun>(screen));
}

void MainWindow::continueSendPrepare(const std::shared_ptr<CBusyGuard> &sending, const QString &screenId,
                                     const std::shared_ptr<ScreenPrepRun> &run)
{
    // The project deleted meanwhile (its key may be pressed during the waits): nothing is sent.
    CLedScreen *screen = findScreen(screenId);
    if (!screen || run->screen() != screen) {
        statusBar()->clearMessage();
        return;
    }
    if (!run->step(gWaitTimes.exportSliceMs)) {
        startNextTurn(this, [this, sending, screenId, run] { continueSendPrepare(sending, screenId, run); });
        return;
    }
    if (CPicturePrep::instance()->pending() == 0) {
        statusBar()->clearMessage();
        sendExported(sending, screenId);
        return;
    }
    waitForSendPictures(sending, screenId);
}

void MainWindow::waitForSendPictures(const std::shared_ptr<CBusyGuard> &sending, const QString &screenId)
{
    // The Send's buttons are off meanwhile; the status bar says what the window is doing.
    statusBar()->showMessage(langText(QStringLiteral("PicturesBeingMade"), QStringLiteral("PicturesBeingMade!")));
    CPicturePrep::instance()->whenDone(this, [this, sending, screenId] {
        statusBar()->clearMessage();
        sendExported(sending, screenId);
    });
}

void MainWindow::sendExported(const std::shared_ptr<CBusyGuard> &sending, const QString &screenId)
{
    CLedScreen *screen = findScreen(screenId);
    if (!screen)
        return;
    screen->setSendAll(true);
    auto state = std::make_shared<SendExport>();
    state->sending = sending;
    state->screenId = screenId;
    // Sending goes on from the project in memory when its file is not written (another file of
    // its ID that the operator keeps, or a full disk); Save reports that. The file is written off
    // the window's thread while the export runs.
    state->save = mayWriteStandardFile(screen);
    screen = findScreen(screenId);
    if (!screen)
        return;
    if (state->save) {
        // What the operator changed before the Send is recorded now, writing anew only the
        // programs shown since the last record; the pictures were asked for at the click. The
        // file's skeleton is made of the record's node.
        state->recorded = recordForSave(screen, false, &state->skeleton);
    } else {
        qDebug() << Q_FUNC_INFO << "project not saved, its file in work/ kept:" << screen->Name;
    }
    m_sendExport = state;
    // From the record on nothing on the programs' pages or the canvas changes a program until the
    // export is over, so that the file's bytes made next are the project recorded and the export
    // sends it; the trees, the project and program actions and undo are off already while the Send
    // runs, and Delete is refused while this state is held.
    ui->pageProgramEdit->setEnabled(false);
    statusBar()->showMessage(
        langText(QStringLiteral("ProgramsBeingExported"), QStringLiteral("ProgramsBeingExported!")));
    // A large project's file is made in a turn of the event loop of its own: the record and the
    // bytes, each long for a thousand programs, held the window for their sum.
    if (screen->programs->size() <= DownExportRun::ChunkPrograms) {
        continueSendSave(state);
        return;
    }
    startNextTurn(this, [this, state] {
        if (m_sendExport == state)
            continueSendSave(state);
    });
}

void MainWindow::continueSendSave(const std::shared_ptr<SendExport> &state)
{
    CLedScreen *screen = findScreen(state->screenId);
    if (!screen) {
        // The project cannot be closed while the Send holds the window; should it be gone all the
        // same, nothing is saved or sent.
        m_sendExport.reset();
        endSendExport();
        return;
    }
    if (state->save) {
        // A large project's file is made a few programs a turn (its pages and trees stay off, so
        // the programs are still those recorded), then handed to the writer.
        const bool whole = screen->programs->size() <= DownExportRun::ChunkPrograms;
        if (!state->file) {
            screen->sortPrograms();
            state->file = std::make_unique<ProjectFileRun>(screen, state->recorded, state->skeleton);
        }
        if (!state->file->step(whole ? -1 : gWaitTimes.exportSliceMs)) {
            startNextTurn(this, [this, state] {
                if (m_sendExport == state)
                    continueSendSave(state);
            });
            return;
        }
        const QByteArray bytes = state->file->bytes();
        state->file.reset();
        writeStandardFile(screen, state->recorded, true, state->skeleton, &bytes);
    }
    // The export from here on may change any program: that is recorded once the Send is over, a
    // slice of programs at a time between the window's events.
    markWideChange();
    qDebug() << "on_actionSend_triggered" << quoted(screen->Name) << quoted(screen->ID);
    // The scope lets the emptiness check, the question, the export and the readiness test read each
    // music file once and render each text region once.
    auto exporting = std::make_unique<ExportScope>();
    if (screen->isEmpty()) {
        // What makes the programs empty is told too: files gone go unnoticed otherwise.
        const QString leftOut = screen->leftOutOfEmptyText();
        exporting.reset();
        m_sendExport.reset();
        endSendExport();
        promptInformation(this, gSetting.Prompt,
                          langMessage("EmptyProject") + (leftOut.isEmpty() ? QString() : QLatin1Char('\n') + leftOut));
        return;
    }
    state->scope = std::move(exporting);
    if (screen->programs->size() <= DownExportRun::ChunkPrograms) {
        continueSendExport();
        return;
    }
    startNextTurn(this, [this, state] {
        if (m_sendExport == state)
            continueSendExport();
    });
}

void MainWindow::endSendExport()
{
    ui->pageProgramEdit->setEnabled(true);
    statusBar()->clearMessage();
}

void MainWindow::continueSendExport()
{
    const std::shared_ptr<SendExport> state = m_sendExport;
    if (!state)
        return;
    CLedScreen *screen = findScreen(state->screenId);
    if (screen && !state->run)
        state->run = std::make_unique<DownExportRun>(screen);
    if (screen) {
        ++m_sendExportTurns;
        // A project of one slice's programs is exported in this call: the slices would only add
        // turns of the event loop to its short export.
        const bool whole = screen->programs->size() <= DownExportRun::ChunkPrograms;
        if (!state->run->step(whole ? std::numeric_limits<int>::max() : gWaitTimes.exportSliceMs)) {
            startNextTurn(this, [this, state] {
                if (m_sendExport == state)
                    continueSendExport();
            });
            return;
        }
        state->leftOut = screen->leftOutText();
    }
    m_sendExport.reset();
    endSendExport();
    // The project cannot be closed while the Send holds the window; should it be gone all the same,
    // the Send ends here and sends nothing.
    if (!screen || !findScreen(state->screenId)) {
        qDebug() << "on_actionSend_triggered: the project was closed during its export; nothing is sent";
        return;
    }
    sendListed(state, state->run->list());
}

void MainWindow::sendListed(const std::shared_ptr<SendExport> &state, const QString &list)
{
    const std::shared_ptr<CBusyGuard> sending = state->sending;
    const QString screenId = state->screenId;
    // Without a file list (down/ not writable, a picture that could not be stored, a full disk)
    // a controller would be told to fetch nothing, and the server road would ask about nothing.
    if (list.isEmpty()) {
        // The export is over: what it kept goes before the message waits for the operator.
        state->scope.reset();
        promptInformation(this, gSetting.Prompt,
                          langText(QStringLiteral("ExportFailed"), QStringLiteral("ExportFailed!")));
        return;
    }
    CLedScreen *screen = findScreen(screenId);
    if (!screen)
        return;
    // What waits for a conversion is queued now, so that "wait" is true and a later Send goes.
    queueConversions(screen);
    const bool ready = screen->checkFilesReady(false);
    state->scope.reset();
    if (!ready) {
        promptInformation(this, gSetting.Prompt, screen->filesNotReadyText(false));
        return;
    }
    // Music or a region the export left out goes unnoticed on a sign that stays silent or shows
    // less: say so, then send.
    const QString leftOut = state->leftOut;
    if (!leftOut.isEmpty()) {
        promptInformation(this, gSetting.Prompt, leftOut);
        screen = findScreen(screenId);
        if (!screen)
            return;
    }

    if (!gDMCenter->bLinkSvr) {
        sendFound(sending, screenId, list, list, false, 0);
        return;
    }
    // Server mode: the fetch target comes from the service, and the send goes on from its answers.
    // Nothing waits here; the screen is found again by its id when an answer is in, and a window
    // gone meanwhile hears nothing.
    const auto notRecorded = [this, sending, screenId, list] {
        CLedScreen *screen = findScreen(screenId);
        if (!screen)
            return;
        QString target;
        quint16 waitSno = 0;
        if (bool running = false; gSvrUploadRoad.findUploadTask
            && gSvrUploadRoad.findUploadTask(screen->ID, list, target, &waitSno, &running)) {
            // An upload of this export still under way: the devices must not be told to fetch
            // before the store has the files.
            sendFound(sending, screenId, list, target, running, waitSno);
            return;
        }
        uploadProject_svr(list, screen->ID, screen->Name, this, [this, screenId] { return findScreen(screenId) != nullptr; },
                          [this, sending, screenId, list](bool started, const QString &target, quint16 sno) {
            if (!findScreen(screenId))
                return;
            if (!started) {
                promptInformation(this, gSetting.Prompt, ProjectFailedSave);
                return;
            }
            sendFound(sending, screenId, list, target, true, sno);
        });
    };
    if (!gSvrUploadRoad.getFileListInfo_svr) {
        notRecorded();
        return;
    }
    gSvrUploadRoad.getFileListInfo_svr(list, this,
                                       [this, sending, screenId, list, notRecorded](bool recorded, const QString &target) {
        if (recorded)
            sendFound(sending, screenId, list, target, false, 0);
        else
            notRecorded();
    });
}

void MainWindow::sendFound(const std::shared_ptr<CBusyGuard> &sending, const QString &screenId, const QString &list,
                           const QString &target, bool queued, quint16 waitSno)
{
    CLedScreen *screen = findScreen(screenId);
    if (!screen)
        return;
    const QString name = screen->Name;
    checkInconsistency(screen, [this, sending, target, name, screenId, list, queued, waitSno](bool go) {
        if (go)
            sendProgram(0, target, name, screenId, list, queued, waitSno);
    });
}

bool MainWindow::confirmModelSize(CLedScreen *screen)
{
    const DeviceModelInfo &model = deviceModel(screen->DeviceModel);
    if (model.fits(screen->Width, screen->Height))
        return true;
    // Asked once for a screen and size: the operator who chose to go on is not asked at every send.
    const QString asked = QStringLiteral("%1x%2").arg(screen->Width).arg(screen->Height);
    if (screen->property(SizeWarnedProperty).toString() == asked)
        return true;
    if (promptChoice(this, gSetting.Prompt, sendBeyondModelText(model, screen->Width, screen->Height),
                     {gSetting.OK, gSetting.Cancel}) != 0)
        return false;
    screen->setProperty(SizeWarnedProperty, asked);
    return true;
}

void MainWindow::checkInconsistency(CLedScreen *screen, const std::function<void(bool)> &then)
{
    if (!screen) {
        then(false);
        return;
    }
    if (!gDMCenter || gDMCenter->bLinkSvr || !screen->linkDevices) {
        then(true);
        return;
    }
    bool differs = false;
    for (CLedLinkDevice *entry : *screen->linkDevices) {
        if (entry->linked && (entry->Width != screen->Width || entry->Height != screen->Height)) {
            differs = true;
            break;
        }
    }
    if (!differs) {
        then(true);
        return;
    }

    const int answer = promptChoice(this, gSetting.Prompt, InconsistencySizeForSend,
                                   {gSetting.OK, langWord("Ignore"), gSetting.Cancel});
    const QString screenId = screen->ID;
    screen = findScreen(screenId);
    if (answer == 1 || answer != 0 || !screen) {
        then(answer == 1 && screen);
        return;
    }

    // Send the screen's size to every linked device that does not have it, all at once; the send
    // goes on when each has answered, or after the wait each is given. Nothing waits in this call:
    // the screen and its entries are found again by id when the answers are in.
    QList<quint16> snos;
    const QList<QByteArray> ids = screen->linkDevices->keys();
    for (const QByteArray &id : ids) {
        CLedLinkDevice *entry = screen->linkDevices->value(id, nullptr);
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
        if (sno < 0)
            qDebug() << "checkInconsistency setDeviceSimple fail!";
        else
            snos << quint16(sno);
    }
    const auto sizesSent = [this, screenId, then](const QMap<quint16, int> &codes) {
        for (int code : codes) {
            if (code != 0)
                qDebug() << "checkInconsistency setDeviceSimple fail!";
        }
        CLedScreen *sent = findScreen(screenId);
        if (sent)
            refreshTableLinkDevice_match(sent);
        then(sent != nullptr);
    };
    if (snos.isEmpty()) {
        sizesSent({});
        return;
    }
    CReplyWatch::watch(this, snos, gWaitTimes.sizeReplyWaitMs, sizesSent);
}

void MainWindow::sendProgram(int AiType, QString AstrFile, QString AstrProject, QString AstrProjectID,
                             QString AstrListFile, bool AbQueued, quint16 AiWaitSno)
{
    // The server road's target is an address in the store, which may carry its password.
    qDebug() << "send program" << AiType << urlWithoutPassword(AstrFile) << quoted(AstrProject) << quoted(AstrProjectID) << quoted(AstrListFile)
             << (AbQueued ? "true" : "false") << AiWaitSno;
    if (!gDMCenter || !gDeviceMap)
        return;
    if (!gDMCenter->bLinkSvr) {
        sendProgramLan(AiType, AstrFile, AstrProject, AstrListFile);
        return;
    }
    QString failed;
    // Server mode waits for nothing here: each device's Send task goes to the device server (or
    // waits for the upload) and the task table follows it.
    const QList<QByteArray> ids = gDeviceMap->keys();
    for (const QByteArray &id : ids) {
        CLED_device *device = findDevice(id);
        if (!device || !device->bSelected)
            continue;
        // Each device is handed to the send with its task: the current device and the command
        // builder's envelope stay as they are.
        const QString name = device->nameText();
        if (!gDMCenter->sendCmdDownLoadSvr(id, AiType, AstrFile, AstrProject, AstrProjectID, AstrListFile, AbQueued,
                                           AiWaitSno))
            failed += name + langText(QStringLiteral("TimeOutOrOtherRev"), QStringLiteral(":TimeOutOrOtherRev!\n"));
    }
    // The task table follows the devices that took the send; the others are named here.
    if (!failed.isEmpty())
        promptInformation(this, gSetting.Prompt, failed);
}

void MainWindow::tellNetworkTrouble(const NeighbourTable &tableBefore, const CSendCounts &countsBefore, int answered)
{
    // What the kernel refused during the send, and the host's neighbour table at its limit: into
    // the log whole, and into the status line in a few words (the whole text as its tip).
    const CSendCounts during = gDMCenter->sendCounts() - countsBefore;
    showNetworkTrouble(neighbourTableWarning(tableBefore, NeighbourTable::read(), answered, during.refusals), during,
                       gDMCenter->sendBufferBytes());
}

void MainWindow::showNetworkTrouble(const QString &table, const CSendCounts &during, int sendBufferBytes)
{
    const QString refused = sendRefusalWarning(during, sendBufferBytes);
    if (table.isEmpty() && refused.isEmpty())
        return;
    if (!table.isEmpty())
        qDebug().noquote() << Q_FUNC_INFO << table;
    if (!refused.isEmpty())
        qDebug().noquote() << Q_FUNC_INFO << refused;
    if (!refused.isEmpty())
        setStatusInfo([during] { return sendRefusalLine(during); });
    else
        setStatusInfo([table] { return table; });
    QStringList whole{table, refused};
    whole.removeAll(QString());
    lbStatusInfo->setToolTip(whole.join(QLatin1Char('\n')));
}

void MainWindow::sendProgramLan(int AiType, QString AstrFile, QString AstrProject, QString AstrListFile)
{
    QList<QByteArray> ids;
    QStringList idTexts;
    QStringList names;
    for (CLED_device *device : qAsConst(*gDeviceMap)) {
        if (!device->bSelected)
            continue;
        ids << device->baId;
        idTexts << device->idText();
        names << device->nameText();
        // A new send follows the device from here; an older unfinished one no longer does.
        gDMCenter->forgetLateTransfer(device->idText());
    }
    if (ids.isEmpty()) {
        promptInformation(this, gSetting.Prompt, langWord("Send") + langWord("Fail") + QLatin1Char('\n'));
        return;
    }

    // The box opens as the send starts: the devices are contacted while it shows, paced so that
    // devices switched off cannot starve those that answer, and each one's transfer command
    // follows its own acknowledgement.
    const NeighbourTable tableBefore = NeighbourTable::read();
    const CSendCounts countsBefore = gDMCenter->sendCounts();
    CDownLoadRun run(gDMCenter, ids, AiType, AstrFile, AstrProject, AstrListFile);
    CDlgProgress *dialog = new CDlgProgress(this, &idTexts, 400, 20);
    const QPointer<CDlgProgress> alive(dialog);
    dialog->runSend(&run, gDMCenter);
    // The box went with the window while it showed: there is no one left to tell.
    if (!alive)
        return;
    // From the first address to the last answer or the deadline: the box's closing pause is not in it.
    qDebug() << "send program: contact took" << run.contactMs() << "ms for" << ids.size() << "devices";

    // Failures first, each kind counted in the summary line above them.
    enum Outcome { Succeeded, NoAnswer, Refused, FtpRefused, TimedOut, FullDisk, Failed, OutcomeCount };
    int counts[OutcomeCount] = {};
    QStringList failures;
    QStringList successes;
    const QString sendWord = langWord("Send");
    const QString noAnswerText =
        langText(QStringLiteral("TimeOutOrOtherRev"), QStringLiteral(":TimeOutOrOtherRev!\n")).trimmed();
    for (int i = 0; i < ids.size(); ++i) {
        const QString name = findDevice(ids.at(i)) ? getDeviceName(idTexts.at(i)) : names.at(i);
        switch (dialog->entryState(i)) {
        case CDlgProgress::Done:
            ++counts[Succeeded];
            successes << name + QLatin1Char(':') + sendWord + langWord("Succ");
            break;
        case CDlgProgress::NoAnswer:
        case CDlgProgress::Contacting:
            ++counts[NoAnswer];
            failures << name + noAnswerText;
            break;
        case CDlgProgress::Refused:
            ++counts[Refused];
            failures << name + noAnswerText;
            break;
        case CDlgProgress::FtpRefused:
            ++counts[FtpRefused];
            failures << name + QLatin1Char(':') + CDlgProgress::stateText(CDlgProgress::FtpRefused, 0);
            break;
        case CDlgProgress::FullDisk:
            ++counts[FullDisk];
            failures << name + QLatin1Char(':') + langWord("FullDisk");
            break;
        case CDlgProgress::TimedOut:
            ++counts[TimedOut];
            failures << name + QLatin1Char(':') + sendWord + langWord("TimeOut");
            gDMCenter->watchLateTransfer(idTexts.at(i), AstrProject);
            break;
        case CDlgProgress::Fetching:
            // The operator closed the box while it fetched: its result still comes to the task table.
            ++counts[Failed];
            failures << name + QLatin1Char(':') + sendWord + langWord("Fail");
            gDMCenter->watchLateTransfer(idTexts.at(i), AstrProject);
            break;
        case CDlgProgress::Waiting:
            // The operator closed the box before a login was free for it: never told to fetch.
        case CDlgProgress::Failed:
            ++counts[Failed];
            failures << name + QLatin1Char(':') + sendWord + langWord("Fail");
            break;
        }
    }
    delete dialog;

    const QList<QPair<Outcome, QPair<const char *, const char *>>> summaryTexts = {
        {Succeeded, {"SumSucc", "%1 succeeded"}},
        {NoAnswer, {"SumNoAnswer", "%1 no answer"}},
        {Refused, {"SumRefused", "%1 refused"}},
        {FtpRefused, {"SumFtpRefused", "%1 refused by the FTP server"}},
        {TimedOut, {"SumTimedOut", "%1 timed out"}},
        {FullDisk, {"SumFullDisk", "%1 with a full disk"}},
        {Failed, {"SumFailed", "%1 failed"}},
    };
    QStringList summary;
    for (const auto &entry : summaryTexts) {
        if (counts[entry.first] > 0)
            summary << langText(QString::fromLatin1(entry.second.first), QString::fromLatin1(entry.second.second))
                           .arg(counts[entry.first]);
    }
    QString text = summary.join(langText(QStringLiteral("SumJoin"), QStringLiteral(", "))) + QLatin1Char('\n');
    for (const QString &line : qAsConst(failures) + successes)
        text += line + QLatin1Char('\n');
    tellNetworkTrouble(tableBefore, countsBefore, counts[Succeeded]);
    promptInformation(this, gSetting.Prompt, text);
}
