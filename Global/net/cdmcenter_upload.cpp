// The device centre's side of the upload to the server's FTP store that needs no management
// service: the FTP client, the Upload task and its job, and finding an upload again for a later send.
#include "cdmcenter.h"

#include <QDebug>

#include "ctaskinfo.h"
#include "ftpclient.h"

void CDMCenter::ensureFtpClient()
{
    if (p_ftpClient)
        return;
    p_ftpClient = new ftpClient(nullptr);
    connect(p_ftpClient, &ftpClient::finish, this, &CDMCenter::updateRes_dealTask);
    connect(p_ftpClient, &ftpClient::pbChange, this, &CDMCenter::taskPbChange);
}

void CDMCenter::prepareUploadJob()
{
    delete p_ftpTask; // prepared earlier and never queued
    p_ftpTask = new CLoadInfo_list;
    p_ftpTask->iSno = 0;
    p_ftpTask->bDownload = true; // the preparer's direction; upload() makes it a put
    p_ftpTask->iTotal = 0;
    p_ftpTask->iFlag = 1;
}

bool CDMCenter::findUploadTask(QString AstrID, QString AstrListFile, QString &AstrTarget, quint16 *AiSno,
                               bool *AbRunning)
{
    if (!lstTask)
        return false;
    for (CTaskInfo *task : qAsConst(*lstTask)) {
        if (task->iType != TaskTypes::Upload || task->strPara3 != AstrListFile || task->strPara1 != AstrID)
            continue;
        // A failed upload left the store without some files: it is never reused, the send
        // uploads again.
        const bool running = task->iState == TaskStates::Sending || task->iState == TaskStates::WaitSend
                             || task->iState == TaskStates::WaitReSend;
        if (!running && task->iState < TaskStates::Succ)
            continue;
        if (AiSno)
            *AiSno = task->iSno;
        if (AbRunning)
            *AbRunning = running;
        AstrTarget = task->strTarget + QLatin1Char(',') + task->strPara2;
        qDebug() << "findUploadTask" << task->iSno << (running ? "running" : "done");
        return true;
    }
    return false;
}

quint16 CDMCenter::upload(QString AstrUrl, QString AstrFile, QString AstrListFile, QString AstrID, QString AstrName,
                          qint64 AiSize)
{
    qDebug().noquote() << "upload" << urlWithoutPassword(AstrUrl) << AstrFile << AstrListFile << AstrID << AstrName
                       << QString::number(AiSize);
    ensureFtpClient();
    if (!p_ftpTask) {
        // Nothing was prepared: the server-side list still goes up, alone.
        qDebug() << "p_ftpTask is NULL!";
        prepareUploadJob();
    }
    buildNewSno();
    const quint16 sno = iSno;
    addTask(TaskTypes::Upload, AstrUrl, TaskStates::Sending, nullptr, AstrName, AstrListFile, AstrID, AstrFile);
    CLoadInfo_list *job = p_ftpTask;
    p_ftpTask = nullptr;
    job->iSno = sno;
    job->bDownload = false;
    job->iTotal = AiSize;
    // Last, so that the list naming every file reaches the store after the files.
    job->lstInfo.append(new CLoadInfo(AstrUrl, AstrFile, QString(), QStringLiteral("down/")));
    p_ftpClient->lstTask.append(job);
    p_ftpClient->run();
    return sno;
}
