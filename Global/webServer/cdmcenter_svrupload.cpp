// The device centre's side of the server upload that asks the management service: whether the
// service already records an export, which of its files the store lacks, and the program record
// written once the upload has succeeded.
#include "cdmcenter.h"

#include <QDebug>
#include <QRegularExpression>

#include <cjson/cJSON.h>

#include "cledcmdbuilder.h"
#include "csoaptrans.h"
#include "csvrrecords.h"
#include "ctaskinfo.h"
#include "downloadlist.h"
#include "ftpclient.h"
#include "svrreplies.h"

namespace {

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// A service answer as it may be logged: every FTP address in it without its password.
QString shownAnswer(const QString &answer)
{
    static const QRegularExpression secret(QStringLiteral("(ftp://[^:/@\\s\"]*:)[^@\\s\"]*@"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString s = answer;
    return s.replace(secret, QStringLiteral("\\1***@"));
}

// The first record of an answer: the object itself, or the first element of an array of them.
// The caller frees what it returns through the holder.
struct FirstRecord
{
    explicit FirstRecord(const QString &answer)
    {
        const QByteArray text = answer.toUtf8();
        root = parseJsonText(text.constData());
        if (cJSON_IsArray(root))
            record = cJSON_GetArrayItem(root, 0);
        else if (cJSON_IsObject(root))
            record = root;
        if (!cJSON_IsObject(record))
            record = nullptr;
    }
    ~FirstRecord() { cJSON_Delete(root); }
    FirstRecord(const FirstRecord &) = delete;
    FirstRecord &operator=(const FirstRecord &) = delete;

    // The member's text; false when there is no such member.
    bool text(const char *name, QString &out) const
    {
        const cJSON *item = record ? cJSON_GetObjectItem(record, name) : nullptr;
        if (!item)
            return false;
        out = jsonText(item);
        return true;
    }

    cJSON *root = nullptr;
    cJSON *record = nullptr;
};

// The URL of a store folder: a file address whose last segment is the file's own name is cut
// back to its folder, as the FTP client puts the file by name into the address's folder.
QString folderOf(const QString &url, const QString &name)
{
    const QString tail = QLatin1Char('/') + name;
    if (url.endsWith(tail))
        return url.left(url.size() - name.size());
    return url;
}

} // namespace

bool CDMCenter::getFileListInfo_svr(QString AstrFile, QString &AstrTarget)
{
    ensureSession();
    if (!p_soapTrans)
        return false;
    const QString condition = CSoapTrans::makeCondition(QStringLiteral("p1"), QStringLiteral("value"), AstrFile);
    p_soapTrans->getRecordList(condition, 1, 1, SvrModels::Program);
    const QString answer = p_soapTrans->strResult;
    if (answer.isEmpty())
        return false;
    qDebug().noquote() << "getFileListInfo_svr" << quoted(shownAnswer(answer)) << condition;
    const FirstRecord program(answer);
    QString md5;
    if (!program.text("md5", md5) || md5.isEmpty())
        return false;
    QString folder;
    if (program.text("pXMLPath", folder)) {
        AstrTarget = folder + QLatin1Char(',') + md5;
    } else {
        // Without the folder: the store that holds the list file, from its resource record.
        p_soapTrans->getRecordList(CSoapTrans::makeCondition(QStringLiteral("id"), QStringLiteral("value"), md5), 1,
                                   1, SvrModels::Resource);
        const QString resAnswer = p_soapTrans->strResult;
        if (resAnswer.isEmpty())
            return false;
        const FirstRecord resource(resAnswer);
        QString ftpSvrId;
        if (!resource.text("ftpServerId", ftpSvrId))
            return false;
        const CFtpSvrInfo *svr = p_mapFtpSvr ? p_mapFtpSvr->value(ftpSvrId, nullptr) : nullptr;
        if (!svr)
            return false;
        AstrTarget = svr->url + QLatin1Char(',') + md5;
    }
    qDebug().noquote() << "AstrFile_resList exit!" << AstrFile << urlWithoutPassword(AstrTarget);
    return true;
}

bool CDMCenter::uploadFileList(QString AstrFiles, QString &AstrUrl, QStringList &AlstFiles)
{
    ensureSession();
    qDebug().noquote() << "uploadFileList begin!" << AstrFiles << urlWithoutPassword(AstrUrl);
    if (!p_soapTrans || !gCmdBuilder)
        return false;
    const QByteArray payload = gCmdBuilder->packFileList(AstrFiles);
    p_soapTrans->getFTPUrl(QString::fromUtf8(payload));
    const QString answer = p_soapTrans->strResult;
    qDebug().noquote() << "uploadFileList --- getFTPUrl:" << shownAnswer(answer);
    if (answer.isEmpty())
        return false;
    // A list of files, or an object of them; a bare code ("-1", "9012") is JSON too, but no list.
    {
        const QByteArray text = answer.toUtf8();
        cJSON *parsed = parseJsonText(text.constData());
        const bool isList = cJSON_IsArray(parsed) || cJSON_IsObject(parsed);
        cJSON_Delete(parsed);
        if (!isList)
            return false;
    }
    QStringList entries;
    QString folderUrl;
    if (!CSoapTrans::parseData_ftpUrl(answer.toUtf8().constData(), folderUrl, &entries) || folderUrl.isEmpty())
        return false;
    AstrUrl = folderUrl;

    // Only names of this export are taken from the answer: a name is a path under down/ on this
    // side, and the service's list of what to put must never name anything else.
    const QStringList ours = AstrFiles.split(QLatin1Char(','), Qt::SkipEmptyParts);
    prepareUploadJob();
    AlstFiles.clear();
    for (const QString &entry : qAsConst(entries)) {
        const QStringList parts = entry.split(QLatin1Char(','));
        const QString name = parts.value(0);
        if (parts.size() < 3 || !ours.contains(name)) {
            qDebug().noquote() << "uploadFileList: not a file of this export:" << quoted(name);
            continue;
        }
        // The address may hold a comma itself: the name comes first and the flag last.
        const QString url = parts.mid(1, parts.size() - 2).join(QLatin1Char(','));
        AlstFiles << name + QLatin1Char(',') + url + QLatin1Char(',') + parts.last();
        if (parts.last() != QLatin1String("true"))
            p_ftpTask->lstInfo << new CLoadInfo(folderOf(url, name), name, QString(), QStringLiteral("down/"));
    }
    return true;
}

void CDMCenter::recordDeferredUploads()
{
    // Queued: runs after the caller of the request that ended has gone on. A request under way
    // again (this ran inside its wait) keeps the rest for its end.
    while (!m_uploadsToRecord.isEmpty() && !(p_soapTrans && p_soapTrans->busy())) {
        const quint16 sno = m_uploadsToRecord.takeFirst();
        CTaskInfo *task = lstTask ? lstTask->value(sno, nullptr) : nullptr;
        if (task && task->iType == TaskTypes::Upload && task->iState == TaskStates::Succ)
            afterUpload(task);
    }
}

void CDMCenter::afterUpload(CTaskInfo *task)
{
    if (!task)
        return;
    if (p_soapTrans && p_soapTrans->busy()) {
        // The end came while another request waits (this handler runs inside that wait): a request
        // of its own now would be refused and the record lost. It is written once the client is
        // free, the task found again by its serial.
        if (!m_uploadsToRecord.contains(task->iSno))
            m_uploadsToRecord << task->iSno;
        connect(p_soapTrans, &CSoapTrans::callEnded, this, &CDMCenter::recordDeferredUploads,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        return;
    }
    ensureSession();
    const QString creator = gCmdBuilder ? gCmdBuilder->attr.strCreator : QString();
    qDebug().noquote() << "afterUpload" << task->strPara1 << task->strContent << urlWithoutPassword(task->strTarget);
    qDebug().noquote() << task->strPara2 << task->strPara3 << creator;
    if (task->strPara1.isEmpty() || !p_soapTrans)
        return;
    p_soapTrans->getRecordList(CSoapTrans::makeCondition(QStringLiteral("id"), QStringLiteral("value"), task->strPara1),
                               1, 1, SvrModels::Program);
    const QString answer = p_soapTrans->strResult;
    qDebug().noquote() << "afterUpload record:" << shownAnswer(answer);

    // Built as JSON, so that any character of a screen's name stays inside its string.
    cJSON *record = cJSON_CreateObject();
    const auto addText = [record](const char *name, const QString &value) {
        cJSON_AddStringToObject(record, name, value.toUtf8().constData());
    };
    addText("id", task->strPara1);
    addText("groupName", task->strContent);
    addText("remark", QString());
    addText("pXMLPath", task->strTarget);
    addText("md5", task->strPara2);
    addText("p1", task->strPara3);
    addText("creator", creator);

    QString names;
    qint64 size = 0;
    loadDownLoadList(QStringLiteral("down/") + task->strPara3, names, &size);
    QString newList = names;
    if (!newList.isEmpty())
        newList += QLatin1Char(',');
    newList += task->strPara2;

    const bool isNew = answer == QLatin1String("[]");
    if (isNew) {
        addText("files", newList);
    } else {
        QString oldList;
        FirstRecord(answer).text("files", oldList);
        const QStringList oldNames = oldList.split(QLatin1Char(','));
        const QStringList newNames = newList.split(QLatin1Char(','));
        QStringList added, deleted;
        for (const QString &n : newNames) {
            if (!oldNames.contains(n))
                added << n;
        }
        for (const QString &n : oldNames) {
            if (!newNames.contains(n))
                deleted << n;
        }
        addText("addFiles", added.join(QLatin1Char(',')));
        addText("deleteFiles", deleted.join(QLatin1Char(',')));
    }
    const QString text = jsonPrint(record);
    cJSON_Delete(record);
    qDebug().noquote() << "afterUpload" << (isNew ? "add" : "update") << shownAnswer(text);
    if (isNew)
        p_soapTrans->add(text, SvrModels::Program);
    else
        p_soapTrans->update(text, SvrModels::Program);
    if (!p_soapTrans->strResult.isEmpty())
        qDebug().noquote() << "afterUpload finish:" << p_soapTrans->strResult;
}
