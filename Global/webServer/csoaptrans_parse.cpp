// The readers of the service's answers that build the program's own structures: tree nodes (and
// the device records they name) and history tasks; the others wrap the pure readers.
#include "csoaptrans.h"

#include <QDateTime>

#include <cjson/cJSON.h>

#include "cdmcenter.h"
#include "cled_device.h"
#include "ctaskinfo.h"
#include "svrreplies.h"

namespace {

// Gives an object's member a new key, keeping its place among the members.
void renameMember(cJSON *object, cJSON *item, const char *key)
{
    // A cJSON item carries its own key, and replacing an item by pointer leaves the new item's key
    // as it is. So the copy first gets its key by being added to a throw-away object, and is then
    // detached from it. The final replace frees the old item: the caller's pointer to it is dead
    // afterwards.
    cJSON *holder = cJSON_CreateObject();
    cJSON *copy = cJSON_Duplicate(item, true);
    cJSON_AddItemToObject(holder, key, copy);
    cJSON_DetachItemViaPointer(holder, copy);
    cJSON_Delete(holder);
    cJSON_ReplaceItemViaPointer(object, item, copy);
}

// A null result marks a kind that has no node form, and parseData_node refuses it on this key
// alone. A kind added here therefore needs its case in nameMember too.
const char *idMember(int kind)
{
    switch (kind) {
    case SvrModels::Unit:
    case SvrModels::User:
    case SvrModels::Group:
        return "id";
    case SvrModels::Device:
        return "deviceId";
    default:
        return nullptr;
    }
}

const char *nameMember(int kind)
{
    switch (kind) {
    case SvrModels::Unit:
        return "unitName";
    case SvrModels::User:
        return "userName";
    case SvrModels::Group:
        return "groupName";
    case SvrModels::Device:
        return "deviceName";
    default:
        return nullptr;
    }
}

// The device record of a device node, updated in place when the list holds one of that id (a
// waiting caller may hold it).
void putDevice(const cJSON *record, const QString &id, const QString &name)
{
    if (!gDeviceMap)
        return;
    const QByteArray key = id.toUtf8();
    CLED_device *device = gDeviceMap->value(key, nullptr);
    const bool known = device != nullptr;
    if (!known)
        device = new CLED_device;
    // The same text serves as map key and as the record's id, so a record found under an id keeps
    // that id.
    device->baId = key;
    device->baName = name.toUtf8();
    if (const cJSON *m = cJSON_GetObjectItem(record, "color"))
        device->param.iColor = quint8(jsonInt(m));
    // As for a size a sign reports itself: a width or height below 1 (or no number), or an edge
    // past the 16-bit range, is no screen and leaves the record's edge as it was; cut to 16 bits it
    // would make a screen of 65,536 pixels, or one smaller than the service says.
    const auto edge = [record](const char *name, quint16 start, quint16 &end) {
        const cJSON *m = cJSON_GetObjectItem(record, name);
        if (!m)
            return;
        // The far edge is inclusive: start 0 and width 128 give 127. The sum is made in 64 bits so
        // that a large size can't wrap before the test: start 10 and width 65527 give 65536, one
        // past the limit, and the old edge stays.
        const qint64 size = jsonInt(m);
        const qint64 last = qint64(start) + size - 1;
        if (size >= 1 && last <= 0xFFFF)
            end = quint16(last);
    };
    edge("width", device->param.x1, device->param.x2);
    edge("height", device->param.y1, device->param.y2);
    device->baVersion = (jsonText(cJSON_GetObjectItem(record, "cardType"))
                         + jsonText(cJSON_GetObjectItem(record, "version"))).toUtf8();
    // A new record enters the list only once it is filled; a known one keeps its address, so
    // pointers to it stay good.
    if (!known)
        gDeviceMap->insert(key, device);
}

} // namespace

void CSoapTrans::resultText(QString &s)
{
    soapResultText(s);
}

int CSoapTrans::parseData_login(const char *text, QString &svrIP, quint16 &svrPort, QString &userId,
                                QString &unitId, bool &fullRight)
{
    const int result = readLoginAnswer(text, strUuid, svrIP, svrPort, userId, unitId, fullRight);
    // A bare code, "0" among them, is no session: only a complete login record opens one.
    bool bareCode = false;
    // "0" converts to a number, so bLogin stays as it was even though the result is 0. A null text
    // is read as empty, which doesn't convert, and then the result alone decides.
    QString::fromUtf8(text ? text : "").toLongLong(&bareCode);
    if (result == 0 && !bareCode)
        bLogin = true;
    return result;
}

bool CSoapTrans::parseData_item(const char *text, const QString &key, QString &out, int kind)
{
    return readRecordItem(text, key, out, kind);
}

QString CSoapTrans::makeCondition(const QString &field, const QString &op, const QString &value)
{
    return makeConditionText(field, op, value);
}

QString CSoapTrans::makeCondition2(const QString &op, const QString &key1, const QString &value1,
                                   const QString &key2, const QString &value2)
{
    return makeConditionText2(op, key1, value1, key2, value2);
}

bool CSoapTrans::parseData_node(cJSON *item, cJSON **node, int kind)
{
    // Parsing runs no event: the caller holds the answer's items while it reads them.
    if (!item || !node)
        return false;
    // The old node is freed first, so *node must come in either null or pointing to a tree the
    // caller owns.
    if (*node)
        cJSON_Delete(*node);
    *node = cJSON_Duplicate(item, true);
    cJSON *copy = *node;
    const char *idKey = idMember(kind);
    const char *nameKey = nameMember(kind);
    if (!copy || !idKey || !cJSON_IsObject(copy))
        return false;
    cJSON *id = cJSON_GetObjectItem(copy, idKey);
    if (!id)
        return false;
    // The text is taken before the renaming, which frees the item it is read from; the name below
    // follows the same order.
    const QString idText = jsonText(id);
    renameMember(copy, id, "id");
    cJSON *name = cJSON_GetObjectItem(copy, nameKey);
    if (!name)
        return false;
    const QString nameText = jsonText(name);
    renameMember(copy, name, "name");
    cJSON_AddNumberToObject(copy, "type", kind);
    // The device list is touched last, so a record without an id or a name leaves it unchanged.
    if (kind == SvrModels::Device)
        putDevice(copy, idText, nameText);
    return true;
}

bool CSoapTrans::parseData_child(const char *text, cJSON *parent, int kind, int &count)
{
    count = 0;
    cJSON *root = parseJsonText(text);
    if (!root)
        return false;
    if (!parent) {
        cJSON_Delete(root);
        return false;
    }
    // An array already there is kept and added to, so several answers can be gathered under one
    // parent.
    cJSON *children = cJSON_GetObjectItem(parent, "child");
    if (!children) {
        children = cJSON_CreateArray();
        cJSON_AddItemToObject(parent, "child", children);
    }
    // Each node ends with one owner: the array takes it, or it is freed here, including the partly
    // renamed copy left by a refused record.
    auto take = [&](cJSON *record) {
        cJSON *node = nullptr;
        if (parseData_node(record, &node, kind) && cJSON_IsArray(children))
            cJSON_AddItemToArray(children, node);
        else
            cJSON_Delete(node);
    };
    // With three records of which one has no name, two nodes are added and count is 3.
    if (cJSON_IsArray(root)) {
        for (cJSON *e = root->child; e; e = e->next) {
            take(e);
            ++count;
        }
    } else if (cJSON_IsObject(root)) {
        // A lone object counts as a list of one. A root that is neither array nor object adds
        // nothing, and the call still returns true with count 0.
        take(root);
        count = 1;
    }
    // The nodes are deep copies, so the answer's tree can go while they stay.
    cJSON_Delete(root);
    return true;
}

bool CSoapTrans::parseData_ftpSvr(const char *text, QMap<QString, CFtpSvrInfo *> *map)
{
    return readFtpSvrList(text, map);
}

bool CSoapTrans::parseData_resList(const char *text, QMap<QString, CResInfo *> *map)
{
    return readResList(text, map);
}

bool CSoapTrans::parseData_user(const char *text, QMap<int, QString> *map)
{
    return readUserList(text, map);
}

bool CSoapTrans::parseData_task(const char *text, const QString &creator, QMap<int, CTaskInfo *> *map,
                                quint8 filter)
{
    if (!map)
        return false;
    cJSON *root = parseJsonText(text);
    if (!root)
        return false;
    // These pointers belong to root, which must outlive the loop below.
    QList<cJSON *> records;
    if (cJSON_IsArray(root)) {
        for (cJSON *e = root->child; e; e = e->next)
            records.append(e);
    } else if (cJSON_IsObject(root)) {
        records.append(root);
    }
    // A time text that doesn't fit this pattern gives an invalid QDateTime, not an error.
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    for (cJSON *e : qAsConst(records)) {
        auto *task = new CTaskInfo(nullptr);
        const int id = jsonInt(cJSON_GetObjectItem(e, "id"));
        task->iRecordId = id;
        // Only the low 16 bits are kept here: id 70000 gives 4464. The map is keyed by the full
        // id.
        task->iSno = quint16(id);
        if (const cJSON *m = cJSON_GetObjectItem(e, "taskType"))
            task->iType = quint8(jsonInt(m));
        if (const cJSON *m = cJSON_GetObjectItem(e, "status"))
            task->iState = jsonInt(m);
        if (const cJSON *m = cJSON_GetObjectItem(e, "deviceId"))
            task->strTarget = jsonText(m);
        task->strCreator = creator;
        if (const cJSON *m = cJSON_GetObjectItem(e, "createTime"))
            task->dtCreate = QDateTime::fromString(jsonText(m), format);
        if (const cJSON *m = cJSON_GetObjectItem(e, "completeTime"))
            task->dtDeal = QDateTime::fromString(jsonText(m), format);
        const bool send = task->iType == TaskTypes::Send;
        if (send)
            task->strContent = jsonText(cJSON_GetObjectItem(e, "remark"));
        // Type 7 is left out under every filter, 0 included. For sent programs the line runs
        // between states 2 and 3: state 3 passes filter 1, state 2 passes filter 2.
        bool keep;
        if (task->iType == 7)
            keep = false;
        else if (filter == 0)
            keep = true;
        else if (filter == 1)
            keep = send && task->iState > 2;
        else if (filter == 2)
            keep = send && task->iState <= 2;
        else
            keep = send;
        if (!keep) {
            task->deleteLater();
            continue;
        }
        // The map holds bare pointers, and insert would overwrite the old one without freeing it.
        // When an id comes twice in one answer, the later record wins. The release waits for the
        // event loop, so the old task can still be read until then.
        CTaskInfo *old = map->value(id, nullptr);
        if (old && old != task)
            old->deleteLater();
        map->insert(id, task);
    }
    cJSON_Delete(root);
    return true;
}

bool CSoapTrans::parseData_ftpUrl(const char *text, QString &xmlPath, QStringList *files)
{
    return readFtpUrlList(text, xmlPath, files);
}
