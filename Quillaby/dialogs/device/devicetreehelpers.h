#ifndef DEVICETREEHELPERS_H
#define DEVICETREEHELPERS_H

// Free functions that connect the device records of the device centre with the widgets that show
// them: the device tree of the main window, the unit, user and device trees of the management
// dialog, and the linked devices of a screen.
//
// Tree items never hold a pointer to a device record: a record lives in the device list, which a
// search empties and refills at any time. An item keeps the device's id and finds its record by
// that id each time it is asked (getItemDevice), so an item whose device has gone gives null.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <qnamespace.h>

class CLED_device;
class CLedLinkDevice;
class CLedScreen;
class QIcon;
class QTreeWidget;
class QTreeWidgetItem;
struct cJSON;

// Data roles of column 0 of the device trees.
enum DeviceItemRole {
    // Server trees: the id (text) of the item's record of the unit tree. Items keep no pointer
    // into the tree, which a reload frees; getItemRecord finds the record again.
    RecordRole = Qt::UserRole,
    // The device id (QByteArray) of a device item, in both modes.
    DeviceIdRole = Qt::UserRole + 1,
    // The record's type (1 unit, 2 user, 3 group of devices, 5 device) of a server tree item.
    ItemTypeRole = Qt::UserRole + 2,
};

// Record types of the management service's unit tree.
namespace SvrItemType {
constexpr int Unit = 1;
constexpr int User = 2;
constexpr int Group = 3;
constexpr int Device = 5;
}

// Icon resources of the device trees.
extern const char IconScreenOnline[];
extern const char IconScreenOffline[];
extern const char IconServerDevice[];

// The device record behind a tree item, or null. Server mode: an item of type 5 gives the record of
// its id. LAN mode: only an item with exactly one ancestor (a device under its group) holds a device.
CLED_device *getItemDevice(QTreeWidgetItem *item);
// The device id an item was made for (empty for items that stand for no device).
QByteArray getItemDeviceId(QTreeWidgetItem *item);

// Sets each device item's icon by its record's online flag and its check box by the selected flag;
// items without a device are walked into. A null item walks every top-level item.
void refreshDevItemState(QTreeWidget *tree, QTreeWidgetItem *item);

// The icon resource of an item type; empty for unknown types.
QString getItemIcon(int type);

// The icon of a resource, made once: a tree of a thousand devices made one for each item, and each
// read its picture's header from the resources (about 60 ms for the tree after a search of 1,000
// signs, against 10 ms for the rest of the tree).
QIcon deviceTreeIcon(const QString &resource);

// The name (UTF-8, up to its first NUL) of the device with that id, or an empty text.
QString getDeviceName(const QString &id);

// Brings the screen's linked devices in line with the selection: a selected device gets (or
// refreshes) its entry, an unselected one loses it. A null device clears every entry's linked flag
// and walks the whole device list.
void refreshLinkDevice(CLedScreen *screen, CLED_device *device);

// Selects the devices linked to the screen. A null entry first clears every device's selected flag
// and then does this for every entry; an entry whose id is no device only loses its linked flag.
void selectLinkDevice(CLedScreen *screen, CLedLinkDevice *entry, CLED_device *device);

// Installs selectLinkDevice as the step that selecting a screen runs (the content model's seam), so
// choosing a project selects the devices linked to it.
void installLinkSelection();

// The column texts of a unit-tree record for a column mode (0 main window's server tree, 1 the
// management dialog's device tree, 2 its user tree) and an item type.
void setTWItemText(QStringList &texts, cJSON *record, quint8 mode, int type);

// Builds tree items from a unit-tree record: with no parent a top-level item for the record itself,
// then, recursively, one item per "child" of the record (below parent when one is given). With deviceState, device items take their check state
// from their records and are put into devItems (when given) under their ids. With shownOnly,
// records whose "show" is 0 are left out with their subtrees.
void loadDataToTW(QTreeWidget *tree, cJSON *record, QTreeWidgetItem *parent, quint8 mode,
                  QMap<QByteArray, QTreeWidgetItem *> *devItems, bool deviceState, bool shownOnly);

// The record of the unit tree below root (root included) with that type and id; null when none.
cJSON *findUnitRecord(cJSON *root, int type, const QString &id);
// The record a server-tree item was made for, found again in root by its type and id.
cJSON *getItemRecord(QTreeWidgetItem *item, cJSON *root);

// Depth-first search below item for the childless item made for that device id; null when none.
QTreeWidgetItem *findDeviceItem(const QByteArray &id, QTreeWidgetItem *item);
// Server mode: the map's item of the id; LAN mode: findDeviceItem below item.
QTreeWidgetItem *findDeviceTreeItem(const QByteArray &id, QTreeWidgetItem *item,
                                    QMap<QByteArray, QTreeWidgetItem *> *devItems);
// Recomputes the check states of that many ancestors of the item, nearest first: an ancestor is
// checked exactly when none of its direct children is unchecked (a partly checked child counts as
// checked).
void refreshParentChecks(QTreeWidgetItem *item, int levels);

#endif // DEVICETREEHELPERS_H
