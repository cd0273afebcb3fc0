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
#include "ledframe.h"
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

void CDMCenter::getFileListInfo_svr(QString AstrFile, QObject *context, ListInfoDone done)
{
    if (!p_soapTrans) {
        later(context, [done] { done(false, QString()); });
        return;
    }
    const QString condition = CSoapTrans::makeCondition(QStringLiteral("p1"), QStringLiteral("value"), AstrFile);
    withSession(context, [this, AstrFile, condition, context, done] {
        if (!p_soapTrans) {
            done(false, QString());
            return;
        }
        p_soapTrans->getRecordList(condition, 1, 1, SvrModels::Program, context,
                                   [this, AstrFile, condition, context, done](const QString &answer) {
            if (answer.isEmpty()) {
                done(false, QString());
                return;
            }
            qDebug().noquote() << "getFileListInfo_svr" << quoted(shownAnswer(answer)) << condition;
            const FirstRecord program(answer);
            QString md5;
            if (!program.text("md5", md5) || md5.isEmpty()) {
                done(false, QString());
                return;
            }
            const auto found = [AstrFile, done](const QString &target) {
                qDebug().noquote() << "AstrFile_resList exit!" << AstrFile << urlWithoutPassword(target);
                done(true, target);
            };
            QString folder;
            if (program.text("pXMLPath", folder)) {
                found(folder + QLatin1Char(',') + md5);
                return;
            }
            if (!p_soapTrans) {
                done(false, QString());
                return;
            }
            // Without the folder: the store that holds the list file, from its resource record.
            p_soapTrans->getRecordList(CSoapTrans::makeCondition(QStringLiteral("id"), QStringLiteral("value"), md5),
                                       1, 1, SvrModels::Resource, context,
                                       [this, md5, found, done](const QString &resAnswer) {
                if (resAnswer.isEmpty()) {
                    done(false, QString());
                    return;
                }
                const FirstRecord resource(resAnswer);
                QString ftpSvrId;
                const CFtpSvrInfo *svr = resource.text("ftpServerId", ftpSvrId) && p_mapFtpSvr
                    ? p_mapFtpSvr->value(ftpSvrId, nullptr)
                    : nullptr;
                if (!svr) {
                    done(false, QString());
                    return;
                }
                found(svr->url + QLatin1Char(',') + md5);
            });
        });
    });
}

void CDMCenter::uploadFileList(QString AstrFiles, QObject *context, FileListDone done)
{
    qDebug().noquote() << "uploadFileList begin!" << AstrFiles;
    if (!p_soapTrans || !gCmdBuilder) {
        later(context, [done] { done(false, QString(), QStringList()); });
        return;
    }
    const QByteArray payload = gCmdBuilder->packFileList(AstrFiles);
    withSession(context, [this, AstrFiles, payload, context, done] {
        if (!p_soapTrans) {
            done(false, QString(), QStringList());
            return;
        }
        p_soapTrans->getFTPUrl(QString::fromUtf8(payload), context, [this, AstrFiles, done](const QString &answer) {
            qDebug().noquote() << "uploadFileList --- getFTPUrl:" << shownAnswer(answer);
            const auto refused = [done] { done(false, QString(), QStringList()); };
            if (answer.isEmpty()) {
                refused();
                return;
            }
            // A list of files, or an object of them; a bare code ("-1", "9012") is JSON too, but no list.
            {
                const QByteArray text = answer.toUtf8();
                cJSON *parsed = parseJsonText(text.constData());
                const bool isList = cJSON_IsArray(parsed) || cJSON_IsObject(parsed);
                cJSON_Delete(parsed);
                if (!isList) {
                    refused();
                    return;
                }
            }
            QStringList entries;
            QString folderUrl;
            if (!CSoapTrans::parseData_ftpUrl(answer.toUtf8().constData(), folderUrl, &entries)
                || folderUrl.isEmpty()) {
                refused();
                return;
            }

            // Only names of this export are taken from the answer: a name is a path under down/ on
            // this side, and the service's list of what to put must never name anything else.
            const QStringList ours = AstrFiles.split(QLatin1Char(','), Qt::SkipEmptyParts);
            prepareUploadJob();
            QStringList files;
            for (const QString &entry : qAsConst(entries)) {
                const QStringList parts = entry.split(QLatin1Char(','));
                const QString name = parts.value(0);
                if (parts.size() < 3 || !ours.contains(name)) {
                    qDebug().noquote() << "uploadFileList: not a file of this export:" << quoted(name);
                    continue;
                }
                // The address may hold a comma itself: the name comes first and the flag last.
                const QString url = parts.mid(1, parts.size() - 2).join(QLatin1Char(','));
                files << name + QLatin1Char(',') + url + QLatin1Char(',') + parts.last();
                if (parts.last() != QLatin1String("true"))
                    p_ftpTask->lstInfo << new CLoadInfo(folderOf(url, name), name, QString(), QStringLiteral("down/"));
            }
            done(true, folderUrl, files);
        });
    });
}

void CDMCenter::afterUpload(CTaskInfo *task)
{
    if (!task)
        return;
    const QString creator = gCmdBuilder ? gCmdBuilder->attr.strCreator : QString();
    qDebug().noquote() << "afterUpload" << task->strPara1 << task->strContent << urlWithoutPassword(task->strTarget);
    qDebug().noquote() << task->strPara2 << task->strPara3 << creator;
    if (task->strPara1.isEmpty() || !p_soapTrans)
        return;
    // What the record needs is taken now: the task may be cleared before its turn comes.
    m_uploadsToRecord << UploadRecord{task->strPara1, task->strContent, task->strTarget, task->strPara2,
                                      task->strPara3};
    if (!m_recordingUpload)
        recordNextUpload();
}

void CDMCenter::recordNextUpload()
{
    if (m_uploadsToRecord.isEmpty() || !p_soapTrans) {
        m_recordingUpload = false;
        return;
    }
    // One record at a time, each read after the one before is written: two uploads of one screen
    // give an added record and then its update, never two added ones. The operator did not ask
    // for the record and waits for none of it: its requests are background requests, so a
    // service slow to answer them never refuses the operator's next Send (which queues behind
    // them instead).
    m_recordingUpload = true;
    const UploadRecord upload = m_uploadsToRecord.takeFirst();
    withSession(this, [this, upload] {
        if (!p_soapTrans) {
            m_recordingUpload = false;
            return;
        }
        p_soapTrans->getRecordList(CSoapTrans::makeCondition(QStringLiteral("id"), QStringLiteral("value"),
                                                             upload.screenId),
                                   1, 1, SvrModels::Program, this, [this, upload](const QString &answer) {
            qDebug().noquote() << "afterUpload record:" << shownAnswer(answer);
            if (!p_soapTrans) {
                m_recordingUpload = false;
                return;
            }
            const QString creator = gCmdBuilder ? gCmdBuilder->attr.strCreator : QString();
            // Built as JSON, so that any character of a screen's name stays inside its string.
            cJSON *record = cJSON_CreateObject();
            const auto addText = [record](const char *name, const QString &value) {
                cJSON_AddStringToObject(record, name, value.toUtf8().constData());
            };
            addText("id", upload.screenId);
            addText("groupName", upload.screenName);
            addText("remark", QString());
            addText("pXMLPath", upload.folderUrl);
            addText("md5", upload.serverList);
            addText("p1", upload.listFile);
            addText("creator", creator);

            QString names;
            qint64 size = 0;
            loadDownLoadList(QStringLiteral("down/") + upload.listFile, names, &size);
            QString newList = names;
            if (!newList.isEmpty())
                newList += QLatin1Char(',');
            newList += upload.serverList;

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
            const QString text = jsonToString(record);
            cJSON_Delete(record);
            qDebug().noquote() << "afterUpload" << (isNew ? "add" : "update") << shownAnswer(text);
            const auto written = [this](const QString &result) {
                if (!result.isEmpty())
                    qDebug().noquote() << "afterUpload finish:" << result;
                recordNextUpload();
            };
            if (isNew)
                p_soapTrans->add(text, SvrModels::Program, this, written, SvrRequestKind::Background);
            else
                p_soapTrans->update(text, SvrModels::Program, this, written, SvrRequestKind::Background);
        }, SvrRequestKind::Background);
    }, SvrRequestKind::Background);
}
