// Serials, tasks and the handling of replies and progress reports by the device centre.
#include "cdmcenter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <limits>

#include "waittimes.h"
#include "cled_device.h"
#include "debuglines.h"
#include "ctaskbook.h"
#include "ctaskinfo.h"
#include "ledframe.h"

// Senders call this before packing the frame and before addTask: both read iSno afterwards, and
// the shared number is what ties a later reply to its task.
void CDMCenter::buildNewSno()
{
    iSno = nextTaskSno(iSno, lstTask);
    // A reply still kept under this serial answered its earlier use, not the frame about to go.
    forgetReply(iSno);
}

// Files the task under the current iSno without drawing a serial, so buildNewSno has to come
// first. The payload is copied and may be null. Only the log line hides the password of an ftp
// target; strTarget keeps the text as given.
void CDMCenter::addTask(quint8 type, QString target, int state, QByteArray *payload, QString content,
                        QString para3, QString para1, QString para2)
{
    const QString shownTarget = target.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive)
                                    ? urlWithoutPassword(target)
                                    : target;
    qDebug() << "add task" << iSno << type << shownTarget << state << content << para3 << para1 << para2;
    CTaskInfo *task = new CTaskInfo(nullptr);
    task->iSno = iSno;
    task->iType = type;
    task->strTarget = target;
    task->iState = state;
    if (payload)
        task->baFrame = *payload;
    task->strCreator = strUser;
    task->dtCreate = QDateTime::currentDateTime();
    task->strContent = content;
    task->strPara1 = para1;
    task->strPara2 = para2;
    task->strPara3 = para3;
    if (!lstTask)
        lstTask = new QMap<int, CTaskInfo *>;
    // A task already under this serial stays with the task table and hears no more replies.
    lstTask->insert(task->iSno, task);
    // Emitted after the insert, so a slot that looks the serial up finds the task.
    emit addTask(task);
}

// The frame is held under the serial of the upload it depends on, not its own; updateRes_dealTask
// sends or fails it when that upload is answered.
void CDMCenter::addTaskSend(quint16 sno, QByteArray frame)
{
    if (!p_lstTaskSend)
        p_lstTaskSend = new QMap<quint16, QList<QByteArray> *>;
    queueTaskSend(p_lstTaskSend, sno, frame);
}

CTaskInfo *CDMCenter::findTask(QString sno)
{
    return findTaskBySno(lstTask, sno);
}

bool CDMCenter::peekReply(quint16 sno, CReplyInfo *info) const
{
    return m_replies.peek(sno, info);
}

void CDMCenter::updateRes_dealTask(ushort AerrID, ushort ASno)
{
    if (debugLinesWanted())
        qDebug().noquote() << QLatin1String("updateRes_dealTask ") + QString::number(ASno) + QLatin1Char(' ')
                                  + QString::number(AerrID);
    iLastSno = ASno;
    iLastErrID = AerrID;
    if (!bLinkSvr) {
        // "exec" (bit 15) reads as success to the reply waits of the local network.
        iLastErrID = AerrID & 0x7FFF;
        // On the local network replies neither end tasks nor release queued frames; rows of late
        // transfers are ended through lateTransferProgress instead.
        return;
    }
    CTaskInfo *task = lstTask ? lstTask->value(ASno, nullptr) : nullptr;
    // Fetched before the null check on the task, as frames can be waiting under a serial that has
    // no task; they still go out.
    const QList<QByteArray> frames = takeTaskSend(p_lstTaskSend, ASno);
    if (task && task->iType == TaskTypes::Upload && AerrID != 0 && AerrID != 0x8000) {
        // The store lacks files that these sends would tell the devices to fetch: they fail with
        // the upload instead of going out.
        failQueuedSends(frames, AerrID);
    } else {
        for (int i = 0; i < frames.size(); ++i) {
            qDebug() << "go next:" << frames.size() - 1 - i;
            QByteArray frame = frames.at(i);
            sendData(&frame, QHostAddress(), 0);
        }
    }
    if (!task)
        return;
    task->dealReply(AerrID, [this, task]() {
        if (task->iType == TaskTypes::Upload && uploadFinished)
            uploadFinished(task);
    });
}

namespace {

bool isUploadTask(const QMap<int, CTaskInfo *> *tasks, quint16 sno)
{
    const CTaskInfo *task = tasks ? tasks->value(sno, nullptr) : nullptr;
    return task && task->iType == TaskTypes::Upload;
}

} // namespace

// Without this check a device answering 0 under the same serial would release the sends queued
// behind an upload that has not ended, and an error code would fail them.
void CDMCenter::deviceReply(ushort AerrID, ushort ASno)
{
    if (bLinkSvr && isUploadTask(lstTask, ASno)) {
        qDebug() << "a device reply" << AerrID << "under the serial of upload" << ASno << ": not its answer";
        return;
    }
    updateRes_dealTask(AerrID, ASno);
}

void CDMCenter::deviceProgress(int AiValue, QString AstrID)
{
    quint16 sno = 0;
    if (bLinkSvr && parseTaskSno(AstrID, &sno) && isUploadTask(lstTask, sno)) {
        qDebug() << "device progress" << AiValue << "under the serial of upload" << sno << ": not its progress";
        return;
    }
    taskPbChange(AiValue, AstrID);
}

// The queue holds bare frames, so the serial is read back out of each one to find its task. Each
// task found ends with the upload's own error code; a frame that cannot be read is skipped.
void CDMCenter::failQueuedSends(const QList<QByteArray> &frames, ushort AerrID)
{
    for (const QByteArray &frame : frames) {
        qsizetype pos = 0;
        LedFrame read;
        if (readFrame(frame.constData(), frame.size(), pos, read) != LedFrameStatus::Frame)
            continue;
        qDebug() << "not sent, its upload failed:" << read.serial;
        if (CTaskInfo *send = lstTask ? lstTask->value(read.serial, nullptr) : nullptr)
            send->dealReply(AerrID);
    }
}

// AstrID has two meanings: on the local network it is the device id that keys m_lateTransfers, on
// the server link the text of a task serial.
void CDMCenter::taskPbChange(int AiValue, QString AstrID)
{
    if (debugLinesWanted())
        qDebug().noquote() << QLatin1String("taskPbChange ") + QString::number(AiValue) + QLatin1String(" \"") + AstrID
                                  + QLatin1Char('"');
    if (!bLinkSvr) {
        emit taskProgress(AiValue, AstrID);
        lateTransferProgress(AiValue, AstrID);
        return;
    }
    if (CTaskInfo *task = findTask(AstrID))
        task->dealProgress(AiValue);
}

// Follows a send by the device's progress reports alone, with one entry per device id. iSno must
// stay unchanged from buildNewSno to the insert, because the entry has to carry the serial of the
// task just added.
void CDMCenter::watchLateTransfer(const QString &AstrID, const QString &AstrProject)
{
    forgetLateTransfer(AstrID);
    buildNewSno();
    addTask(TaskTypes::Send, AstrID, TaskStates::Sending, nullptr, AstrProject, QString(), QString(), QString());
    // Started once and shared: every dueMs is a reading of this clock, so restarting it would
    // shift the deadlines of transfers already being watched.
    if (!m_lateClock.isValid())
        m_lateClock.start();
    m_lateTransfers.insert(AstrID, LateTransfer{iSno, lateDueMs()});
    armLateWatch();
}

void CDMCenter::forgetLateTransfer(const QString &AstrID)
{
    const auto it = m_lateTransfers.find(AstrID);
    if (it == m_lateTransfers.end())
        return;
    // Copied out first, since erasing the entry invalidates the iterator.
    const int sno = it.value().sno;
    m_lateTransfers.erase(it);
    // A new send to the device: what it reports from now on belongs to that send, so the row of
    // the earlier one would never hear its end.
    CTaskInfo *task = lstTask ? lstTask->value(sno, nullptr) : nullptr;
    if (task && task->iType == TaskTypes::Send && task->iState == TaskStates::Sending)
        task->dealTimeOut();
    armLateWatch();
}

// A report of 100 or more ends the task as a success, a negative one ends it as a failure, and 0
// to 99 pushes the silence deadline back.
void CDMCenter::lateTransferProgress(int AiValue, const QString &AstrID)
{
    const auto it = m_lateTransfers.find(AstrID);
    if (it == m_lateTransfers.end())
        return;
    CTaskInfo *task = lstTask ? lstTask->value(it.value().sno, nullptr) : nullptr;
    // The entry holds only a serial, so the task may be gone or the number may now belong to
    // another kind of task; the watch is then dropped.
    if (!task || task->iType != TaskTypes::Send) {
        m_lateTransfers.erase(it);
        armLateWatch();
        return;
    }
    if (AiValue >= 100) {
        m_lateTransfers.erase(it);
        task->dealProgress(100);
        task->dealReply(0);
    } else if (AiValue < 0) {
        m_lateTransfers.erase(it);
        // The negated value becomes the error code: -5 gives 5, and -40000 is capped at 32767,
        // which keeps bit 15, the "exec" mark, clear.
        task->dealReply(ushort(qBound(1, -AiValue, 0x7FFF)));
    } else {
        it.value().dueMs = lateDueMs();
        task->dealProgress(AiValue);
    }
    armLateWatch();
}

qint64 CDMCenter::lateDueMs() const
{
    // The clock counts whole milliseconds: one more keeps the end of a silence from coming up to
    // a millisecond before its bound.
    return m_lateClock.elapsed() + gWaitTimes.lateTransferSilenceMs + 1;
}

// One single-shot timer serves all entries, set for the earliest deadline, so it must be armed
// again after each change to the map. With deadlines at 5000 and 8000 and the clock at 3000 it
// waits 2000 ms; an overdue entry gives 0.
void CDMCenter::armLateWatch()
{
    if (m_lateTransfers.isEmpty()) {
        if (m_lateWatch)
            m_lateWatch->stop();
        return;
    }
    if (!m_lateWatch) {
        m_lateWatch = new QTimer(this);
        m_lateWatch->setSingleShot(true);
        connect(m_lateWatch, &QTimer::timeout, this, &CDMCenter::expireLateTransfers);
    }
    qint64 next = std::numeric_limits<qint64>::max();
    for (const LateTransfer &one : qAsConst(m_lateTransfers))
        next = qMin(next, one.dueMs);
    const qint64 wait = qBound<qint64>(0, next - m_lateClock.elapsed(), std::numeric_limits<int>::max());
    m_lateWatch->start(int(wait));
}

void CDMCenter::expireLateTransfers()
{
    // The expired ones are taken out first: ending a task emits to the task table.
    const qint64 now = m_lateClock.elapsed();
    QList<int> expired;
    for (auto it = m_lateTransfers.begin(); it != m_lateTransfers.end();) {
        if (it.value().dueMs <= now) {
            qDebug() << "no report from" << it.key() << "since its send was left to the task table: timed out";
            expired << it.value().sno;
            it = m_lateTransfers.erase(it);
        } else {
            ++it;
        }
    }
    // Serials were collected rather than pointers, and each is looked up afresh, so a task that
    // has gone or already ended is left alone.
    for (int sno : qAsConst(expired)) {
        CTaskInfo *task = lstTask ? lstTask->value(sno, nullptr) : nullptr;
        if (task && task->iType == TaskTypes::Send && task->iState == TaskStates::Sending)
            task->dealTimeOut();
    }
    armLateWatch();
}

void CDMCenter::noteFtpRefusal(quint32 AiIpv4)
{
    const QHostAddress addr(AiIpv4);
    if (!gDeviceMap)
        return;
    // No stop at the first match: several records may share one address, and each is reported.
    for (CLED_device *device : qAsConst(*gDeviceMap)) {
        if (device->addr == addr) {
            qDebug() << "the FTP server turned away" << device->idText() << addr.toString();
            emit ftpRefused(device->idText());
        }
    }
}
