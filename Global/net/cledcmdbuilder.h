#ifndef CLEDCMDBUILDER_H
#define CLEDCMDBUILDER_H

// CLedCmdBuilder turns each device command into the JSON text that travels as a frame payload:
// {"cmd":{...}} on the local network, and in server mode the same object as "taskContent" of a
// task envelope that names the target devices, the creator and the units of the logged-in user.
//
// Every pack operation returns the minified UTF-8 text. An empty result means the command was
// refused: no device was given, or the record holds something the command cannot carry (an id
// shorter than twelve hex digits, a timetable longer than the controller accepts). Senders must
// not frame an empty result.

#include "cjsonbuilder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>

class CLED_device;

// One change of one area of a real-time region. The record does not own the rectangle.
struct CFreshItem
{
    quint8 iRid = 0;          // area id
    bool bClear = false;      // clear the area instead of showing content
    quint8 iCid = 0;          // resource id
    QRect *pRect = nullptr;   // new rectangle, or null to keep the area where it is
    QString strText;          // replacement text, empty for none
    quint8 iAlign = 255;      // alignment code, 255 for none
    qint32 iTime = 0;         // play time
};

// The envelope fields other than the device ids.
struct CTaskAttr
{
    quint8 iStatus = 0;
    QString strCreator;
    quint8 bFullRight = 0;    // the logged-in user may add and delete records; not in the envelope
    QString strUnitIds;
    quint8 iSource = 0;
    QString strFiles;
    QString strProjectName;
};

// The target and the task of one command's server envelope, handed to a pack call with the
// command itself. A send to several devices builds each device's frames from its own task, so
// nothing of one device's envelope is left in the builder for the next one, and a wait between
// two frames cannot leave the builder naming the wrong device.
struct CCmdTask
{
    QString strDeviceIds;
    QString strProjectName;
    QString strFiles;
};

class CLedCmdBuilder
{
public:
    QString strDeviceIds;
    CTaskAttr attr;
    bool bServer = false;

    CLedCmdBuilder();

    void clearTask();
    void setProject(const QString &projectName, const QString &files);

    QByteArray packAck(int result) const;
    void packTask(CJsonBuilder &envelope, const CJsonBuilder &content, quint8 cmdGroup) const;
    void packTask(CJsonBuilder &envelope, const CJsonBuilder &content, quint8 cmdGroup, const CCmdTask &task) const;
    QByteArray packCmd(const CJsonBuilder &payload, quint8 cmdGroup) const;
    // The same with the envelope's devices and task taken from `task` instead of the builder.
    QByteArray packCmd(const CJsonBuilder &payload, quint8 cmdGroup, const CCmdTask &task) const;
    // The builder's own devices and task as one CCmdTask.
    CCmdTask currentTask() const;

    // Settings and queries.
    QByteArray packPlinfo(const CLED_device *device) const;
    QByteArray packPlinfoAll(const CLED_device *device) const;
    QByteArray packGamma(const CLED_device *device) const;
    QByteArray packPlscan(const CLED_device *device) const;
    QByteArray packSetAlias(const CLED_device *device) const;
    QByteArray packSetID(const CLED_device *device) const;
    QByteArray packNetType(const CLED_device *device) const;
    QByteArray packPlayModel(const CLED_device *device) const;
    QByteArray packWifi(const CLED_device *device) const;
    QByteArray packApn(const CLED_device *device) const;
    QByteArray packHeart(const CLED_device *device) const;
    QByteArray packBright(const CLED_device *device) const;
    QByteArray packPltmr(const CLED_device *device) const;
    QByteArray packPowerNow(bool on) const;
    QByteArray packTime(const QDateTime &time) const;
    QByteArray packDel() const;
    QByteArray packReboot() const;
    QByteArray packStep(int a, int b) const;
    QByteArray packGetDevinfo(quint8 type) const;
    QByteArray packGetPlinfo() const;
    QByteArray packGetBright() const;
    QByteArray packGetPltmr() const;
    QByteArray packGetWifi() const;
    QByteArray packGetApn() const;
    QByteArray packGetHeart() const;
    QByteArray packGetOnlineDevices() const;

    // Transfers, real-time refresh and file lists.
    QByteArray packUrl(const QByteArray &url) const;
    QByteArray packTx(int type, const QString &file) const;
    QByteArray packUrlTx(const QByteArray &url, int type, const QString &file) const;
    // The transfer commands for an explicit task (see CCmdTask).
    QByteArray packUrl(const QByteArray &url, const CCmdTask &task) const;
    QByteArray packTx(int type, const QString &file, const CCmdTask &task) const;
    QByteArray packUrlTx(const QByteArray &url, int type, const QString &file, const CCmdTask &task) const;
    QByteArray packRtFresh(int pid, int rid, const QRect &rect, int cid, int time) const;
    QByteArray packRtFreshItems(int pid, const QList<CFreshItem *> &items) const;
    // {"files":"base_size.suffix,..."} for the files named (comma-separated) in downDir; never
    // wrapped. The sizes are read from the folder "down" of the working folder by default.
    QByteArray packFileList(const QString &names, const QString &downDir = QStringLiteral("down")) const;

private:
    QByteArray packGet(const char *what) const;
};

// The one command builder; the device centre creates it and releases it.
extern CLedCmdBuilder *gCmdBuilder;

#endif // CLEDCMDBUILDER_H
