// Command senders and writers of the device centre: each payload comes from the command builder,
// gets a fresh serial and leaves as one scrambled frame, to the current device or into the
// command file.
#include "cdmcenter.h"

#include "waittimes.h"

#include <QDataStream>
#include <QDebug>

#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "ctaskinfo.h"
#include "ctransdevice.h"
#include "ledframe.h"

#include <QTimer>

int CDMCenter::sendCmd(QByteArray payload, bool task, quint8 type)
{
    if (payload.isEmpty() || !p_curDevice) {
        qDebug() << Q_FUNC_INFO << "command refused, nothing sent";
        return -1;
    }
    buildNewSno();
    QByteArray frame = packFrame(payload, iSno, true);
    if (frame.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "payload too long for a frame, nothing sent";
        return -1;
    }
    sendData(&frame, p_curDevice->addr, iDevSendPort);
    if (task && bLinkSvr && linkReady())
        addTask(type, p_curDevice->idText(), TaskStates::Sending, &payload, QString(), QString(),
                QString(), QString());
    return iSno;
}

int CDMCenter::sendCmdDual(QByteArray payload, bool task, quint8 type)
{
    if (payload.isEmpty() || !p_curDevice) {
        qDebug() << Q_FUNC_INFO << "command refused, nothing sent";
        return -1;
    }
    buildNewSno();
    QByteArray frame = packFrame(payload, iSno, true);
    if (frame.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "payload too long for a frame, nothing sent";
        return -1;
    }
    sendData(&frame, p_curDevice->addr, iDevSendPort);
    // A controller may listen on either of its two ports; on the server link one frame is enough.
    if (!bLinkSvr)
        sendData(&frame, p_curDevice->addr, DevSvrPort);
    if (task && bLinkSvr && linkReady())
        addTask(type, p_curDevice->idText(), TaskStates::Sending, &payload, QString(), QString(),
                QString(), QString());
    return iSno;
}

int CDMCenter::writeCmd(QByteArray payload)
{
    if (payload.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "command refused, nothing written";
        return -1;
    }
    buildNewSno();
    const QByteArray frame = packFrame(payload, iSno, true);
    if (frame.isEmpty())
        return -1;
    if (p_outStream) {
        // A frame cut short would spoil every frame after it in the file: a failed write is no serial.
        if (p_outStream->writeRawData(frame.constData(), frame.size()) != frame.size()
            || p_outStream->status() != QDataStream::Ok) {
            qDebug() << Q_FUNC_INFO << "the command file could not be written";
            return -1;
        }
    }
    return iSno;
}

int CDMCenter::resendCmd(QByteArray payload)
{
    if (payload.isEmpty())
        return -1;
    buildNewSno();
    QByteArray frame = packFrame(payload, iSno, true);
    if (frame.isEmpty())
        return -1;
    sendData(&frame, QHostAddress(), 0);
    return iSno;
}

int CDMCenter::searchDevice()
{
    clearDeviceList();
    selectDefaultDevice();
    const QByteArray payload = gCmdBuilder ? gCmdBuilder->packGetDevinfo(bNetDirect ? 1 : 0) : QByteArray();
    if (payload.isEmpty())
        return -1;
    buildNewSno();
    QByteArray frame = packFrame(payload, iSno, true);
    const QHostAddress to = addrSearch.isNull() ? broadcastAddr() : addrSearch;
    sendData(&frame, to, iDevSendPort);
    sendData(&frame, to, DevSvrPort);
    const QHostAddress limited(QHostAddress::Broadcast);
    const int ifIndex = interfaceIndex();
    if (addrSearch.isNull() && to != limited && ifIndex > 0 && p_transDevice) {
        // The same frame (one serial) to every address on the link, out of the chosen interface.
        qDebug() << "send:" << limited.toString() << "via interface" << ifIndex << iDevSendPort << DevSvrPort;
        p_transDevice->sendDataVia(frame, limited, iDevSendPort, ifIndex, QHostAddress(strCurIP));
        p_transDevice->sendDataVia(frame, limited, DevSvrPort, ifIndex, QHostAddress(strCurIP));
    }
    return iSno;
}

int CDMCenter::sendCmdGetDevInfo(QByteArray id)
{
    CLED_device *device = findDevice(id);
    if (!device || !gCmdBuilder)
        return -1;
    setCurDevice(device);
    return sendCmd(gCmdBuilder->packGetDevinfo(0), false, 0);
}

int CDMCenter::sendCmdGetDevParam(CLED_device *device)
{
    if (!gCmdBuilder || !gDeviceMap)
        return -1;
    CLED_device *before = p_curDevice;
    int result = -1;
    if (!device) {
        // Each record in turn: the command builder names the current device in server mode.
        const QList<CLED_device *> all = gDeviceMap->values();
        for (CLED_device *one : all) {
            setCurDevice(one);
            const int sno = sendCmd(gCmdBuilder->packGetPlinfo(), true, TaskTypes::GetDevParam);
            if (sno >= 0)
                result = sno;
        }
    } else if (findDevice(device->baId)) {
        setCurDevice(device);
        result = sendCmd(gCmdBuilder->packGetPlinfo(), true, TaskTypes::GetDevParam);
    }
    setCurDevice(before);
    return result;
}

int CDMCenter::sendCmdSetDevParam()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packPlinfo(p_curDevice), true, TaskTypes::SetDevParam) : -1;
}

int CDMCenter::sendCmdPowerSwitch(bool on)
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packPowerNow(on), false, 0) : -1;
}

int CDMCenter::sendCmdClearScreen()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packDel(), true, TaskTypes::ClearScreen) : -1;
}

int CDMCenter::sendCmdTiming(QDateTime time)
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packTime(time), true, TaskTypes::Timing) : -1;
}

int CDMCenter::sendCmdSetDevParamEx(bool gamma, QObject *context, std::function<void(int)> done)
{
    if (!gCmdBuilder)
        return -1;
    const int params = sendCmd(gCmdBuilder->packPlinfoAll(p_curDevice), true, TaskTypes::SetDevParam);
    if (params < 0 || !gamma || !p_curDevice)
        return params;
    // The record is held by its id until the answer: a search may free it meanwhile, and another
    // device may be made current.
    const QByteArray deviceId = p_curDevice->baId;
    const bool defaultRecord = p_curDevice == &gDefaultDevice;
    const quint16 sno = quint16(params);
    // The follow-up's connection and deadline are children of one object, owned by the context:
    // gone with it, and gone once it has run.
    auto *follow = new QObject(context ? context : this);
    auto *deadline = new QTimer(follow);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    const auto next = [this, follow, deadline, sno, deviceId, defaultRecord, done](bool refused) {
        // Once only: the object goes, and with it the connection and the deadline.
        deadline->stop();
        disconnect(this, nullptr, follow, nullptr);
        follow->deleteLater();
        int result = sno;
        if (refused) {
            qDebug() << "sendCmdSetDevParamEx: parameters refused, no gamma table";
        } else {
            result = sendToRecord(deviceId, defaultRecord, [this] {
                return gCmdBuilder ? sendCmd(gCmdBuilder->packGamma(p_curDevice), true, TaskTypes::SetGamma) : -1;
            });
            if (result < 0)
                qDebug() << "sendCmdSetDevParamEx: the device is gone, no gamma table";
        }
        if (done)
            done(result);
    };
    // The gamma table follows only parameters the device took; a device that stays silent, or
    // only says it is still at work, gets it anyway once the deadline has passed.
    connect(this, &CDMCenter::replyKept, follow, [this, follow, deadline, sno, next](quint16 kept) {
        CReplyInfo reply;
        if (kept != sno || !peekReply(sno, &reply) || reply.iErrID == 0x8000)
            return;
        deadline->stop();
        disconnect(this, nullptr, follow, nullptr);
        // Not from inside the reply's own signal: the socket that delivered it would hear nothing
        // more until the continuation returned.
        const bool refused = reply.iErrID != 0;
        QTimer::singleShot(0, follow, [next, refused] { next(refused); });
    });
    connect(deadline, &QTimer::timeout, follow, [next] { next(false); });
    deadline->start(qMax(0, gWaitTimes.paramWaitMs));
    return params;
}

int CDMCenter::sendToRecord(const QByteArray &id, bool defaultRecord, const std::function<int()> &send)
{
    CLED_device *record = defaultRecord ? &gDefaultDevice : findDevice(id);
    if (!record || !send)
        return -1;
    CLED_device *before = p_curDevice;
    if (record == &gDefaultDevice)
        selectDefaultDevice();
    else
        setCurDevice(record);
    const int sno = send();
    // The send runs no event loop: the record current before is still the one it was.
    if (!before || before == &gDefaultDevice)
        selectDefaultDevice();
    else
        setCurDevice(before);
    return sno;
}

int CDMCenter::sendCmdSetScan()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packPlscan(p_curDevice), false, 0) : -1;
}

int CDMCenter::sendCmdStep(int a, int b)
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packStep(a, b), false, 0) : -1;
}

int CDMCenter::sendCmdSetAlias()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packSetAlias(p_curDevice), true, TaskTypes::SetAlias) : -1;
}

int CDMCenter::sendCmdSetID()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packSetID(p_curDevice), true, TaskTypes::SetID) : -1;
}

int CDMCenter::sendCmdSetHeart()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packHeart(p_curDevice), true, TaskTypes::SetHeart) : -1;
}

int CDMCenter::sendCmdGetHeart()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packGetHeart(), true, TaskTypes::GetHeart) : -1;
}

int CDMCenter::sendCmdGetPower()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packGetPltmr(), true, TaskTypes::GetPower) : -1;
}

int CDMCenter::sendCmdSetPower()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packPltmr(p_curDevice), true, TaskTypes::SetPower) : -1;
}

int CDMCenter::sendCmdGetBright()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packGetBright(), true, TaskTypes::GetBright) : -1;
}

int CDMCenter::sendCmdSetBright()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packBright(p_curDevice), true, TaskTypes::SetBright) : -1;
}

int CDMCenter::sendCmdSetWifi()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packWifi(p_curDevice), true, TaskTypes::SetWifi) : -1;
}

int CDMCenter::sendCmdGetWifi()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packGetWifi(), false, 0) : -1;
}

int CDMCenter::sendCmdGetOnlineDevices()
{
    selectDefaultDevice();
    return gCmdBuilder ? sendCmd(gCmdBuilder->packGetOnlineDevices(), false, 0) : -1;
}

int CDMCenter::sendCmdRtFresh(int pid, int rid, QRect rect, int cid, int time)
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packRtFresh(pid, rid, rect, cid, time), false, 0) : -1;
}

int CDMCenter::sendCmdRtFreshItems(int pid, QList<CFreshItem *> items)
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packRtFreshItems(pid, items), false, 0) : -1;
}

int CDMCenter::sendCmdGetAPN()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packGetApn(), true, TaskTypes::GetAPN) : -1;
}

int CDMCenter::sendCmdSetAPN()
{
    return gCmdBuilder ? sendCmd(gCmdBuilder->packApn(p_curDevice), true, TaskTypes::SetAPN) : -1;
}

int CDMCenter::sendCmdSetNet()
{
    return gCmdBuilder ? sendCmdDual(gCmdBuilder->packNetType(p_curDevice), true, TaskTypes::SetNet) : -1;
}

int CDMCenter::sendCmdReboot()
{
    return gCmdBuilder ? sendCmdDual(gCmdBuilder->packReboot(), true, TaskTypes::Reboot) : -1;
}

// Writers. A writer of several frames returns the serial of the last one written, or -1 when the
// builder refused one of them (the frames before it are already in the stream).

int CDMCenter::writeCmdPlayModel()
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packPlayModel(p_curDevice)) : -1;
}

int CDMCenter::writeCmdDevParam()
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packPlinfo(p_curDevice)) : -1;
}

int CDMCenter::writeCmdTiming(QDateTime time)
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packTime(time)) : -1;
}

int CDMCenter::writeCmdClearScreen()
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packDel()) : -1;
}

int CDMCenter::writeCmdPower()
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packPltmr(p_curDevice)) : -1;
}

int CDMCenter::writeCmdBright()
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packBright(p_curDevice)) : -1;
}

int CDMCenter::writeCmdScan()
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packPlscan(p_curDevice)) : -1;
}

int CDMCenter::writeCmdDevParamEx(bool gamma)
{
    if (!gCmdBuilder)
        return -1;
    const int params = writeCmd(gCmdBuilder->packPlinfoAll(p_curDevice));
    if (params < 0 || !gamma)
        return params;
    return writeCmd(gCmdBuilder->packGamma(p_curDevice));
}

int CDMCenter::writeCmdSmartSet()
{
    if (!gCmdBuilder || writeCmd(gCmdBuilder->packPlscan(p_curDevice)) < 0)
        return -1;
    return writeCmd(gCmdBuilder->packPlinfoAll(p_curDevice));
}

int CDMCenter::writeCmdNetType()
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packNetType(p_curDevice)) : -1;
}

int CDMCenter::writeCmdPowerSwitch(bool on)
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packPowerNow(on)) : -1;
}

int CDMCenter::writeCmdScanGroup()
{
    if (!gCmdBuilder || writeCmd(gCmdBuilder->packPowerNow(false)) < 0
        || writeCmd(gCmdBuilder->packPlscan(p_curDevice)) < 0
        || writeCmd(gCmdBuilder->packPlinfoAll(p_curDevice)) < 0)
        return -1;
    return writeCmd(gCmdBuilder->packPowerNow(true));
}

int CDMCenter::writeCmdWifi()
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packWifi(p_curDevice)) : -1;
}

int CDMCenter::writeCmdAPN()
{
    return gCmdBuilder ? writeCmd(gCmdBuilder->packApn(p_curDevice)) : -1;
}
