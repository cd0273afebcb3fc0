/*
 * Turns a unit tree of JSON records into tree widget items, and keeps item icons, check boxes and
 * a screen's linked entries in line with the device records. The loading path runs from
 * loadDataToTW through loadChildren, which makes the items and stores type and id in their data
 * roles. Later lookups start from those roles and search again, in the device list or in the JSON
 * tree. The selected flag of a device record is the state the two link functions share:
 * refreshLinkDevice reads it to add or remove entries, and selectLinkDevice sets it from the
 * entries.
 */
#include "devicetreehelpers.h"

#include "cdmcenter.h"
#include "cled_device.h"
#include "cledlinkdevice.h"
#include "cledscreen.h"
#include "ledframe.h"
#include "uihelpers.h"

#include <QDebug>
#include <QHash>
#include <QIcon>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cjson/cJSON.h>

// The extern declarations in the header give these arrays external linkage; a const array at
// namespace scope would otherwise be private to this source file.
const char IconScreenOnline[] = ":/png48/images/48/screen.png";
const char IconScreenOffline[] = ":/png48/images/48/screen_lost.png";
const char IconServerDevice[] = ":/png48/images/48/dev_svr.png";

namespace {

// Without a device centre the answer is false, so the callers take the LAN path.
bool serverMode()
{
    return gDMCenter && gDMCenter->bLinkSvr;
}


// A member as text: a string as it stands (UTF-8), a number in decimal, anything else empty.
QString member(const cJSON *record, const char *name)
{
    const cJSON *m = record ? cJSON_GetObjectItemCaseSensitive(record, name) : nullptr;
    if (!m)
        return QString();
    if (cJSON_IsString(m) && m->valuestring)
        return QString::fromUtf8(m->valuestring);
    // valueint has no fraction: a JSON 12.9 comes out as "12".
    if (cJSON_IsNumber(m))
        return QString::number(m->valueint);
    return QString();
}

// A missing or non-numeric type gives 0, which is none of the SvrItemType values, so such a record
// gets no icon and is not treated as a device.
int typeOf(const cJSON *record)
{
    const cJSON *m = record ? cJSON_GetObjectItemCaseSensitive(record, "type") : nullptr;
    return cJSON_IsNumber(m) ? m->valueint : 0;
}

int deviceWidth(const CLED_device *device)
{
    // Both corners belong to the device, hence the + 1: x1 = 0 and x2 = 63 give a width of 64.
    return int(device->param.x2) - int(device->param.x1) + 1;
}

int deviceHeight(const CLED_device *device)
{
    return int(device->param.y2) - int(device->param.y1) + 1;
}

// Fills everything but the entry's ID, which must already be set. The values are a snapshot:
// sizeMatches stays as it was when the screen or the device changes size later, until the entry is
// copied again.
void copyDeviceInto(CLedScreen *screen, CLedLinkDevice *entry, const CLED_device *device)
{
    entry->linked = true;
    entry->IP = device->addr.toString();
    entry->Name = device->nameText();
    entry->Width = deviceWidth(device);
    entry->Height = deviceHeight(device);
    entry->sizeMatches = entry->Width == int(screen->Width) && entry->Height == int(screen->Height);
}

// A new item under parent (or at the top of the tree) with the columns, every column after the
// first centred, the icon of the type and an unchecked box.
QTreeWidgetItem *newRecordItem(QTreeWidget *tree, QTreeWidgetItem *parent, const QStringList &texts, int type)
{
    auto *item = parent ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(tree, texts);
    for (int c = 1; c < texts.size(); ++c)
        item->setTextAlignment(c, Qt::AlignCenter);
    item->setIcon(0, deviceTreeIcon(getItemIcon(type)));
    // A tree item shows a check box once it has a check state, so this line is what makes the box
    // appear. The item may already be in the tree here, so these setters can emit itemChanged
    // before the caller has stored the device id and record id.
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, ItemTypeRole, type);
    return item;
}

} // namespace

QByteArray getItemDeviceId(QTreeWidgetItem *item)
{
    return item ? item->data(0, DeviceIdRole).toByteArray() : QByteArray();
}

CLED_device *getItemDevice(QTreeWidgetItem *item)
{
    if (!item)
        return nullptr;
    if (serverMode()) {
        // An item that never had a type stored reads as 0 and gives null here as well.
        if (item->data(0, ItemTypeRole).toInt() != SvrItemType::Device)
            return nullptr;
        const QByteArray id = getItemDeviceId(item);
        return id.isEmpty() ? nullptr : findDevice(id);
    }
    if (getItemLevel(item) != 1)
        return nullptr;
    const QByteArray id = getItemDeviceId(item);
    return id.isEmpty() ? nullptr : findDevice(id);
}

// Works on what lies below the item; the item's own icon and check box stay untouched, and so do
// those of groups. A device item whose record has gone is walked into like a group and keeps its
// last icon and check state.
void refreshDevItemState(QTreeWidget *tree, QTreeWidgetItem *item)
{
    if (!item) {
        if (!tree)
            return;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            refreshDevItemState(tree, tree->topLevelItem(i));
        return;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        if (CLED_device *device = getItemDevice(child)) {
            child->setIcon(0, deviceTreeIcon(QLatin1String(device->bOnline ? IconScreenOnline : IconScreenOffline)));
            child->setCheckState(0, device->bSelected ? Qt::Checked : Qt::Unchecked);
        } else {
            refreshDevItemState(tree, child);
        }
    }
}

QIcon deviceTreeIcon(const QString &resource)
{
    // Kept for the life of the process and never destroyed: a few icons, which must not outlive
    // the application object in a static destructor.
    static auto *icons = new QHash<QString, QIcon>;
    // An empty resource name is cached too, as a null icon, which is how items of an unknown type
    // end up without a picture.
    auto it = icons->constFind(resource);
    if (it == icons->constEnd())
        it = icons->insert(resource, QIcon(resource));
    return it.value();
}

QString getItemIcon(int type)
{
    switch (type) {
    case SvrItemType::Unit:
        return QStringLiteral(":/png/images/unit.png");
    case SvrItemType::User:
        return QStringLiteral(":/png/images/user.png");
    case SvrItemType::Group:
        return QStringLiteral(":/png48/images/48/devices.png");
    case SvrItemType::Device:
        // Device items start with the offline icon, even when loaded with deviceState;
        // refreshDevItemState puts in the online one.
        return QLatin1String(IconScreenOffline);
    default:
        return QString();
    }
}

QString getDeviceName(const QString &id)
{
    // Ids are compared as Latin-1 bytes, the same conversion loadChildren uses when it stores
    // them.
    CLED_device *device = findDevice(id.toLatin1());
    return device ? device->nameText() : QString();
}

void refreshLinkDevice(CLedScreen *screen, CLED_device *device)
{
    if (!screen || !gDMCenter || !screen->linkDevices)
        return;
    if (!device) {
        // Clearing first leaves the flag off for entries whose device is no longer listed. With
        // entries A, B and C, where A is selected, B is listed but unselected and C is not listed,
        // A is linked again, B is deleted and C stays with linked false.
        for (CLedLinkDevice *entry : qAsConst(*screen->linkDevices))
            entry->linked = false;
        if (gDeviceMap) {
            // The list may not change underneath the walk: take its records first.
            const QList<CLED_device *> devices = gDeviceMap->values();
            for (CLED_device *d : devices)
                refreshLinkDevice(screen, d);
        }
        return;
    }
    CLedLinkDevice *entry = screen->linkDevices->value(device->baId, nullptr);
    if (!entry && !device->bSelected)
        return;
    if (device->bSelected) {
        if (!entry) {
            entry = new CLedLinkDevice;
            // The entry's ID and its key in the map must be equal: selectLinkDevice finds the
            // device by ID, while this function finds the entry by key.
            entry->ID = device->baId;
            screen->linkDevices->insert(device->baId, entry);
        }
        copyDeviceInto(screen, entry, device);
        return;
    }
    // The map's entries are freed here, so the entry leaves the map before it is deleted and no
    // dangling pointer stays behind.
    screen->linkDevices->remove(device->baId);
    delete entry;
}

void selectLinkDevice(CLedScreen *screen, CLedLinkDevice *entry, CLED_device *device)
{
    if (!screen || !gDMCenter || !screen->linkDevices)
        return;
    if (!entry) {
        // This has to come before the walk over the entries, or it would wipe the selections they
        // make.
        if (gDeviceMap) {
            for (CLED_device *d : qAsConst(*gDeviceMap))
                d->bSelected = false;
        }
        for (CLedLinkDevice *e : qAsConst(*screen->linkDevices))
            selectLinkDevice(screen, e, nullptr);
        return;
    }
    if (!device) {
        device = findDevice(entry->ID);
        if (!device) {
            // The entry stays in the map with the name, address and size it was last given.
            entry->linked = false;
            return;
        }
    }
    device->bSelected = true;
    copyDeviceInto(screen, entry, device);
}

void installLinkSelection()
{
    setLinkSelection([](CLedScreen *screen) { selectLinkDevice(screen, nullptr, nullptr); });
}

void setTWItemText(QStringList &texts, cJSON *record, quint8 mode, int type)
{
    // A record without a name leaves the list empty, so its item is still made but has no column
    // texts.
    texts.clear();
    if (!record || !cJSON_GetObjectItemCaseSensitive(record, "name"))
        return;
    texts << member(record, "name");
    switch (mode) {
    case 0:
        if (type == SvrItemType::Device)
            texts << member(record, "id");
        // Mode 0 ends here, without the createTime column that the other modes append.
        return;
    case 1:
        if (type == SvrItemType::Device) {
            for (const char *name : {"id", "cardType", "version", "p1", "width", "height", "remark"})
                texts << member(record, name);
        } else {
            // Seven blanks stand in for the seven device members, so createTime lands in column 8
            // for each type.
            for (int i = 0; i < 7; ++i)
                texts << QString();
        }
        break;
    case 2:
        texts << member(record, "remark");
        // Both branches add four texts, which keeps createTime in column 6: units fill columns 2
        // and 3, other types fill 4 and 5.
        if (type == SvrItemType::Unit) {
            texts << member(record, "contact") << member(record, "tel") << QString() << QString();
        } else {
            texts << QString() << QString() << member(record, "lastLoginTime") << member(record, "status");
        }
        break;
    default:
        break;
    }
    texts << member(record, "createTime");
}

namespace {

// The items of a record's "child" list below parent, recursively.
void loadChildren(QTreeWidget *tree, const cJSON *record, QTreeWidgetItem *parent, quint8 mode,
                  QMap<QByteArray, QTreeWidgetItem *> *devItems, bool deviceState, bool shownOnly)
{
    const cJSON *children = record ? cJSON_GetObjectItemCaseSensitive(record, "child") : nullptr;
    if (!cJSON_IsArray(children))
        return;
    cJSON *child = nullptr;
    cJSON_ArrayForEach(child, children)
    {
        if (shownOnly) {
            // Records are not logged: a user record carries its password digest.
            const cJSON *show = cJSON_GetObjectItemCaseSensitive(child, "show");
            // A record whose "show" is missing or not a number is kept.
            if (cJSON_IsNumber(show) && show->valueint == 0)
                continue;
        }
        const int type = typeOf(child);
        QStringList texts;
        setTWItemText(texts, child, mode, type);
        QTreeWidgetItem *item = newRecordItem(tree, parent, texts, type);
        if (type == SvrItemType::Device) {
            const QByteArray id = member(child, "id").toLatin1();
            item->setData(0, DeviceIdRole, id);
            if (deviceState) {
                if (CLED_device *device = id.isEmpty() ? nullptr : findDevice(id)) {
                    item->setCheckState(0, device->bSelected ? Qt::Checked : Qt::Unchecked);
                    // The map holds plain pointers to items the tree owns, so it must be emptied
                    // when those items are deleted. Devices that findDevice does not know get no
                    // entry, and of two items with the same id the later one wins.
                    if (devItems)
                        devItems->insert(device->baId, item);
                }
            }
        }
        item->setExpanded(true);
        item->setData(0, RecordRole, member(child, "id"));
        loadChildren(tree, child, item, mode, devItems, deviceState, shownOnly);
    }
}

} // namespace

void loadDataToTW(QTreeWidget *tree, cJSON *record, QTreeWidgetItem *parent, quint8 mode,
                  QMap<QByteArray, QTreeWidgetItem *> *devItems, bool deviceState, bool shownOnly)
{
    if (!tree || !record)
        return;
    // The top item is stored as a Unit without looking at the record's own "type", and its "show"
    // is not checked either, since shownOnly applies to children.
    if (!parent) {
        QStringList texts;
        setTWItemText(texts, record, mode, SvrItemType::Unit);
        QTreeWidgetItem *top = newRecordItem(tree, nullptr, texts, SvrItemType::Unit);
        top->setExpanded(true);
        top->setData(0, RecordRole, member(record, "id"));
        parent = top;
    }
    loadChildren(tree, record, parent, mode, devItems, deviceState, shownOnly);
}

cJSON *findUnitRecord(cJSON *record, int type, const QString &id)
{
    if (!record)
        return nullptr;
    // Type and id must both match, so a unit and a user may carry the same id. The first match
    // from the top down wins, and the returned pointer belongs to the tree and dies with it.
    if (typeOf(record) == type && member(record, "id") == id)
        return record;
    const cJSON *children = cJSON_GetObjectItemCaseSensitive(record, "child");
    if (!cJSON_IsArray(children))
        return nullptr;
    cJSON *child = nullptr;
    cJSON_ArrayForEach(child, children)
    {
        if (cJSON *hit = findUnitRecord(child, type, id))
            return hit;
    }
    return nullptr;
}

cJSON *getItemRecord(QTreeWidgetItem *item, cJSON *root)
{
    if (!item)
        return nullptr;
    return findUnitRecord(root, item->data(0, ItemTypeRole).toInt(), item->data(0, RecordRole).toString());
}

QTreeWidgetItem *findDeviceItem(const QByteArray &id, QTreeWidgetItem *item)
{
    if (!item)
        return nullptr;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        // Items with children are searched but never compared themselves. Pass a non-empty id: an
        // empty one would match the first childless item that stands for no device.
        if (child->childCount() == 0) {
            if (getItemDeviceId(child) == id)
                return child;
        } else if (QTreeWidgetItem *hit = findDeviceItem(id, child)) {
            return hit;
        }
    }
    return nullptr;
}

QTreeWidgetItem *findDeviceTreeItem(const QByteArray &id, QTreeWidgetItem *item,
                                    QMap<QByteArray, QTreeWidgetItem *> *devItems)
{
    // Here item is ignored and the map decides, so a device is found only if it was loaded with
    // deviceState and this map.
    if (serverMode())
        return devItems ? devItems->value(id, nullptr) : nullptr;
    return findDeviceItem(id, item);
}

void refreshParentChecks(QTreeWidgetItem *item, int levels)
{
    QTreeWidgetItem *parent = item ? item->parent() : nullptr;
    // Nearest first matters, because each level reads the check states just set on the level
    // below. The walk stops early at the top of the tree.
    for (int n = 0; parent && n < levels; ++n, parent = parent->parent()) {
        // The parent is assumed checked and falls back at the first unchecked child: checked,
        // unchecked, checked ends unchecked after two looks. It can pass through several states on
        // the way, each change able to emit itemChanged, so a handler must not take them for
        // clicks.
        parent->setCheckState(0, Qt::Unchecked);
        parent->setCheckState(0, Qt::Checked);
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->checkState(0) == Qt::Unchecked) {
                parent->setCheckState(0, Qt::Unchecked);
                break;
            }
        }
    }
}
