// The device list and the selection of the device centre.
#include "cdmcenter.h"

#include <QDataStream>
#include <QHash>
#include <QDebug>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "cleddatadeal.h"
#include "ledframe.h"

#include <cjson/cJSON.h>

QMap<QByteArray, CLED_device *> *gDeviceMap = nullptr;
cJSON *gUnitTree = nullptr;

CLED_device *findDevice(const QByteArray &id)
{
    if (!gDeviceMap)
        return nullptr;
    return gDeviceMap->value(id, nullptr);
}

namespace {
// Which listed device each address belongs to: during a send to many signs a device is looked up
// for every datagram, and a walk over the whole list each time grows with the signs squared. The
// index is made in one walk over the whole list the first time it is needed (the first answers of
// a thousand signs arrive together). An entry holds the id of the one device found at that
// address and is checked against the list on every use, so a record that went, was renamed or
// moved is simply walked for again, as is an address the index does not hold. An address two
// devices share holds an empty id: the walk decides it, as before. The whole index is dropped when
// the list grows or shrinks, or when a device takes a new address.
QHash<QHostAddress, QByteArray> gAddrIndex;
int gAddrIndexListSize = -1;

void indexDeviceAddresses()
{
    gAddrIndex.clear();
    gAddrIndex.reserve(gDeviceMap->size());
    for (const CLED_device *device : qAsConst(*gDeviceMap)) {
        const auto at = gAddrIndex.find(device->addr);
        if (at == gAddrIndex.end())
            gAddrIndex.insert(device->addr, device->baId);
        else
            at.value().clear();
    }
    gAddrIndexListSize = gDeviceMap->size();
}
} // namespace

void forgetDeviceAddresses()
{
    gAddrIndex.clear();
    gAddrIndexListSize = -1;
}

void noteDeviceAddress(const CLED_device *device, bool listedNow)
{
    // Without a current index, or with other changes since the last lookup, the next lookup makes
    // the index whole again.
    if (!gDeviceMap || gAddrIndexListSize < 0 || gAddrIndexListSize + (listedNow ? 1 : 0) != gDeviceMap->size()) {
        forgetDeviceAddresses();
        return;
    }
    gAddrIndexListSize = gDeviceMap->size();
    const auto at = gAddrIndex.find(device->addr);
    if (at == gAddrIndex.end()) {
        gAddrIndex.insert(device->addr, device->baId);
        return;
    }
    if (at.value().isEmpty() || at.value() == device->baId)
        return;
    // Another device held the address: if it still does, the address is shared now and the walk
    // decides it, as for an index made whole.
    const CLED_device *other = gDeviceMap->value(at.value(), nullptr);
    if (other && other != device && other->addr == device->addr)
        at.value().clear();
    else
        at.value() = device->baId;
}

CLED_device *findDeviceByAddr(const QHostAddress &addr, quint16 port)
{
    static const QHostAddress any(QHostAddress::AnyIPv4);
    if (port == 0 || addr == any)
        return &gDefaultDevice;
    if (!gDeviceMap)
        return nullptr;
    if (gAddrIndexListSize != gDeviceMap->size())
        indexDeviceAddresses();
    const auto known = gAddrIndex.constFind(addr);
    if (known != gAddrIndex.constEnd() && !known.value().isEmpty()) {
        CLED_device *device = gDeviceMap->value(known.value(), nullptr);
        if (device && device->addr == addr)
            return device;
    }
    CLED_device *found = nullptr;
    bool shared = false;
    for (CLED_device *device : qAsConst(*gDeviceMap)) {
        if (device->addr != addr)
            continue;
        if (found) {
            shared = true;
            break;
        }
        found = device;
    }
    if (found)
        gAddrIndex.insert(addr, shared ? QByteArray() : found->baId);
    else
        gAddrIndex.remove(addr);
    return found;
}

void clearDeviceList()
{
    // The current device must never outlive the list: fall back to the default record first.
    if (gDMCenter && gDMCenter->p_curDevice != &gDefaultDevice)
        gDMCenter->selectDefaultDevice();
    if (!gDeviceMap)
        return;
    qDeleteAll(*gDeviceMap);
    gDeviceMap->clear();
    forgetDeviceAddresses();
}

void clearUnitTree()
{
    if (gUnitTree) {
        cJSON_Delete(gUnitTree);
        gUnitTree = nullptr;
    }
    clearDeviceList();
}

void CDMCenter::selectDefaultDevice()
{
    p_curDevice = &gDefaultDevice;
    if (gCmdBuilder)
        gCmdBuilder->strDeviceIds.clear();
}

void CDMCenter::setCurDevice(CLED_device *device)
{
    CLED_device *listed = device ? findDevice(device->baId) : nullptr;
    if (!listed) {
        selectDefaultDevice();
        return;
    }
    // The listed record, never a copy that the list does not own.
    p_curDevice = listed;
    if (gCmdBuilder)
        gCmdBuilder->strDeviceIds = listed->idText();
}

bool CDMCenter::setCurDeviceById(const QString &id)
{
    CLED_device *listed = findDevice(id.toLatin1());
    if (!listed)
        return false;
    p_curDevice = listed;
    return true;
}

void CDMCenter::clearDevOnline()
{
    if (!gDeviceMap)
        return;
    for (CLED_device *device : qAsConst(*gDeviceMap))
        device->bOnline = false;
}

int CDMCenter::countSelDevices()
{
    int n = 0;
    if (gDeviceMap) {
        for (CLED_device *device : qAsConst(*gDeviceMap))
            n += device->bSelected ? 1 : 0;
    }
    return n;
}

bool CDMCenter::hasSelDevice()
{
    return countSelDevices() > 0;
}

bool CDMCenter::hasSelSvrDevice()
{
    if (!gDeviceMap)
        return false;
    for (CLED_device *device : qAsConst(*gDeviceMap)) {
        if (device->bSelected && device->isServerDevice())
            return true;
    }
    return false;
}

void CDMCenter::setCurFirstSelDevice()
{
    if (gDeviceMap) {
        for (CLED_device *device : qAsConst(*gDeviceMap)) {
            if (device->bSelected) {
                setCurDevice(device);
                return;
            }
        }
    }
    selectDefaultDevice();
}

int CDMCenter::checkSelDevice()
{
    bool any = false;
    if (gDeviceMap) {
        for (CLED_device *device : qAsConst(*gDeviceMap)) {
            if (!device->bSelected)
                continue;
            if (bLinkSvr)
                return 0;
            if (device->isServerDevice())
                return 2;
            any = true;
        }
    }
    return any ? 0 : 1;
}

QString CDMCenter::getCurNetAddr()
{
    const QList<QByteArray> parts = p_curDevice->baNetType.split(',');
    if (parts.size() < 2)
        return QString();
    return QString::fromUtf8(parts.at(1));
}

void CDMCenter::clearScanTable()
{
    for (int i = 0; i < 512; ++i)
        p_curDevice->param.scanTable[i] = 0;
}

void CDMCenter::setScanEntry(int index, int value)
{
    if (index < 0 || index > 511)
        return;
    p_curDevice->param.scanTable[index] = quint16(value);
}

bool CDMCenter::loadParamStream()
{
    if (!p_outStream || !p_outStream->device())
        return false;
    // A parameter file is a few kilobytes; anything much larger is not one.
    const qint64 limit = 1 << 20;
    const QByteArray bytes = p_outStream->device()->read(limit + 1);
    if (bytes.size() > limit || !isParamFileData(bytes)) {
        qDebug() << "loadParamStream: not a complete parameter file," << bytes.size() << "bytes";
        return false;
    }
    CLED_device *remembered = p_curDevice;
    selectDefaultDevice();
    QDataStream replay(bytes);
    p_dataDeal->dealData(&replay, QHostAddress(QHostAddress::Broadcast), 0, true);
    gDefaultDevice.buildGammaTable();
    if (gDeviceMap) {
        for (CLED_device *device : qAsConst(*gDeviceMap)) {
            if (!device->bSelected)
                continue;
            // The leading block (gamma and scan tables and the parameter bytes) comes from the
            // default record; the device keeps its own rectangle and its two timetables.
            CLED_param &p = device->param;
            const quint16 x1 = p.x1, y1 = p.y1, x2 = p.x2, y2 = p.y2;
            p.copyPlainData(gDefaultDevice.param);
            p.x1 = x1;
            p.y1 = y1;
            p.x2 = x2;
            p.y2 = y2;
        }
    }
    setCurDevice(remembered);
    return true;
}

bool CDMCenter::isParamFileData(const QByteArray &bytes)
{
    // Exactly the two frames the smart-set save writes, back to back with nothing around them:
    // the scan table, then the full parameter list. Half a file, or any other file, would send the
    // sign a scan table without its parameters, or parameters made of whatever the bytes held.
    const struct
    {
        const char *key;
        int values;
    } expected[] = {{"plscan", 512}, {"plinfo", 18}};
    qsizetype pos = 0;
    for (const auto &want : expected) {
        if (bytes.size() - pos < LedFrame::HeaderSize)
            return false;
        const quint32 head = (quint32(quint8(bytes.at(pos))) << 24) | (quint32(quint8(bytes.at(pos + 1))) << 16)
            | (quint32(quint8(bytes.at(pos + 2))) << 8) | quint32(quint8(bytes.at(pos + 3)));
        if (head != LedFrame::Head && head != LedFrame::HeadAlt)
            return false;
        LedFrame frame;
        if (readFrame(bytes.constData(), bytes.size(), pos, frame) != LedFrameStatus::Frame)
            return false;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(frame.payload, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return false;
        const QJsonObject cmd = doc.object().value(QStringLiteral("cmd")).toObject();
        const QJsonValue list = cmd.value(QLatin1String(want.key));
        if (cmd.size() != 1 || !list.isArray() || list.toArray().size() != want.values)
            return false;
        for (const QJsonValue &v : list.toArray()) {
            if (!v.isDouble())
                return false;
        }
    }
    return pos == bytes.size();
}
