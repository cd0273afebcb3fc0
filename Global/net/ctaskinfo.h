#ifndef CTASKINFO_H
#define CTASKINFO_H

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

// Kinds of task. The name of each is both its language key and its default caption.
namespace TaskTypes {
enum CTaskType : quint8 {
    SetPower = 1,
    ClearScreen = 2,
    Timing = 3,
    SetBright = 4,
    SetAlias = 9,
    SetDevParam = 11,
    SetGamma = 13,
    GetBright = 14,
    GetDevParam = 15,
    SetScan = 16,
    GetVersion = 17,
    GetPower = 18,
    SetWifi = 19,
    SetAPN = 32,
    Reboot = 33,
    SetID = 34,
    SetHeart = 35,
    SetNet = 36,
    GetAPN = 48,
    GetHeart = 51,
    Upgrade = 80,
    Upload = 96,
    Download = 97,
    Send = 101
};
}
using CTaskType = TaskTypes::CTaskType;

// State of a task of this run; the name is the language key of the task table's state cell.
namespace TaskStates {
enum CTaskState : int {
    WaitCensor = -5,
    WaitReSend = -4,
    Fail = -3,
    WaitSend = -2,
    Sending = -1,
    Succ = 0
};
}
using CTaskState = TaskStates::CTaskState;

// Status of a task read from the management service's history.
namespace TaskStatuses {
enum CTaskStatus : int {
    WaitSend = 0,
    Sending = 1,
    WaitCensor = 2,
    CensorFailed = 3,
    SendSucc = 4,
    SendFailed = 5
};
}
using CTaskStatus = TaskStatuses::CTaskStatus;

// Names (language keys) of the three numberings; empty for a value without a name.
QString taskTypeName(int type);
QString taskStateName(int state);
QString taskStatusName(int status);

// An FTP address as it may be shown or logged: the password between "user:" and the last "@"
// replaced by "***".
QString urlWithoutPassword(const QString &url);

// One command sent to devices or to the management service, followed from its frame to its end by
// the replies and progress reports that name its serial.
class CTaskInfo : public QObject
{
    Q_OBJECT
public:
    explicit CTaskInfo(QObject *parent = nullptr);
    ~CTaskInfo() override;

    quint8 iType = 0;
    QString strTarget;      // a device id, or for an upload the FTP address of the uploaded file
    int iState = TaskStates::WaitSend;
    QString strText;
    QString strCreator;
    QDateTime dtCreate;
    QDateTime dtDeal;       // end of the task (success or failure); invalid until then
    quint16 iSno = 0;
    // The id of a task read from the service's history, in full (iSno keeps its low 16 bits).
    int iRecordId = 0;
    QString strContent;
    QString strPara1;
    QString strPara2;
    QString strPara3;
    QByteArray baFrame;     // the command payload sent for the task, without the frame around it

    // Translated type name, ":" and the content.
    QString getTypeText() const;
    // Translated service status for a state from 0 to 5, else empty.
    QString getStatusText() const;
    // The target as the operator knows it: "Server" for an FTP address, the device's name and id
    // for a listed device, else the target itself.
    QString getTarget() const;

    // A reply to the task's frame with its result code (0 ok, 0x8000 still running, anything else a
    // failure): moves the state and emits the signals of the change. When this reply ends the task
    // with success, onSuccess runs after the result signal and before the state signal; the result
    // is then true.
    bool dealReply(ushort AerrID, const std::function<void()> &onSuccess = {});
    // A progress report in percent (negative for a failure). The state is not changed: only the
    // signals are emitted, with success at exactly 100.
    void dealProgress(int AiValue);

    // The task heard nothing in time and is given up: it fails, and taskTimedOut says why.
    void dealTimeOut();

    // End time as the task table shows it.
    QString dealTimeText() const;

signals:
    void taskProcess(int AiValue);
    void taskResult(bool AbValue);
    void stateChange(int AiState);
    void dealTimeChange(QString AstrTime);
    // Emitted by dealTimeOut before the failure's state change.
    void taskTimedOut();

private:
    void finish(bool ok);
};

#endif // CTASKINFO_H
