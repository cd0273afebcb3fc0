// Download of programs and upgrades in server mode: tells the server which device is to fetch
// which file from the server's FTP store. On the local network the download run (cdownloadrun.h)
// tells the controllers where to fetch their files from the embedded FTP server.
#include "cdmcenter.h"

#include <QDebug>

#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "ctaskinfo.h"
#include "downloadlist.h"
#include "ledframe.h"

namespace {

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The joined file list of a download list in down/; empty when the list is missing or unreadable.
QString joinedFileList(const QString &listFile)
{
    QString names;
    qint64 size = 0;
    if (!listFile.isEmpty())
        loadDownLoadList(QStringLiteral("down/") + listFile, names, &size);
    return names;
}

} // namespace

bool CDMCenter::sendCmdDownLoad(int AiType, QString AstrFile, QString AstrProject, QString AstrProjectID,
                                QString AstrListFile, bool AbQueued, quint16 AiWaitSno)
{
    // The fetch target of the server road carries the store's address: keep its password out.
    qDebug() << "sendCmdDownLoad" << AiType << urlWithoutPassword(AstrFile);
    qDebug().noquote() << quoted(AstrProject) << quoted(AstrProjectID) << quoted(AstrListFile)
             << (AbQueued ? "true" : "false") << AiWaitSno;
    if (!gCmdBuilder || !p_curDevice)
        return false;

    if (!bLinkSvr) {
        // A controller on the local network takes the FTP address before it is told what to
        // fetch; the download run awaits those answers from the event loop, for every controller
        // at once. Nothing here waits.
        qDebug() << Q_FUNC_INFO << "sends on the local network go through the download run (CDownLoadRun)";
        return false;
    }

    // The server road sends nothing but its one frame: no wait, and the device and task go to the
    // builder with the frame, so the envelope the builder keeps is only emptied, as after every send.
    const bool sent = sendCmdDownLoadSvr(p_curDevice->baId, AiType, AstrFile, AstrProject, AstrProjectID,
                                         AstrListFile, AbQueued, AiWaitSno);
    gCmdBuilder->clearTask();
    return sent;
}

bool CDMCenter::sendCmdDownLoadSvr(const QByteArray &AbaDeviceId, int AiType, QString AstrFile, QString AstrProject,
                                   QString AstrProjectID, QString AstrListFile, bool AbQueued, quint16 AiWaitSno)
{
    const CLED_device *device = findDevice(AbaDeviceId);
    if (!gCmdBuilder || !device) {
        qDebug() << Q_FUNC_INFO << "no device to send to";
        return false;
    }
    const QString deviceId = device->idText();
    const QStringList parts = AstrFile.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 2) {
        qDebug() << "err AstrList" << urlWithoutPassword(AstrFile);
        return false;
    }
    baFtpUrl = parts.at(0).toUtf8();
    const QString fileName = parts.at(1);
    const CCmdTask task{deviceId, AstrProject, joinedFileList(AstrListFile)};
    QByteArray payload = gCmdBuilder->packUrlTx(baFtpUrl, AiType, fileName, task);
    if (payload.isEmpty()) {
        // The builder cannot name the target device: nothing to queue, no task to follow.
        return false;
    }
    buildNewSno();
    const QByteArray frame = packFrame(payload, iSno, true);
    addTask(TaskTypes::Send, deviceId, TaskStates::WaitSend, &payload, AstrProject, AstrListFile,
            AstrProjectID, fileName);
    qDebug() << "p_lstTaskSend->insert" << AiWaitSno;
    if (AbQueued) {
        // An upload that has already ended releases nothing any more: the send goes now when the
        // files are in the store, and fails now when they are not.
        const CTaskInfo *upload = lstTask ? lstTask->value(AiWaitSno, nullptr) : nullptr;
        if (upload && upload->iType == TaskTypes::Upload && upload->iState != TaskStates::Sending) {
            if (upload->iState < TaskStates::Succ) {
                if (CTaskInfo *send = lstTask->value(iSno, nullptr))
                    send->dealReply(1);
                return true;
            }
            AbQueued = false;
        }
    }
    if (AbQueued) {
        addTaskSend(AiWaitSno, frame);
    } else {
        QByteArray copy = frame;
        sendData(&copy, QHostAddress(), 0);
    }
    return true;
}
