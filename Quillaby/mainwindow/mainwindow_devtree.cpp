// The device tree: its items, the check states that are the program's device selection, the
// screen's linked devices kept in step with them, and the device details.
#include "mainwindow.h"

#include "cdlgupdatewait.h"
#include "cdmcenter.h"
#include "cled_device.h"
#include "cledscreen.h"
#include "devicetreehelpers.h"
#include "language.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "neighbourtable.h"
#include "uihelpers.h"

#include <QDebug>
#include <QLabel>

namespace {

// Items with more children than this do not pass their state down.
constexpr int MaxChildrenPassedDown = 1000;

} // namespace

// Code that changes items itself switches this off first, because itemChanged comes for every
// change of text, icon, data or check state and would run twItemChanged() again. The switch keeps
// no count: the first call with true ends the pause, even inside an outer one.
void MainWindow::connectDeviceTree(bool on)
{
    if (on) {
        // UniqueConnection makes a repeated switch-on harmless; a second connection would run the
        // slot twice for each change.
        connect(ui->twDevices, &QTreeWidget::itemChanged, this, &MainWindow::twItemChanged, Qt::UniqueConnection);
    } else {
        disconnect(ui->twDevices, &QTreeWidget::itemChanged, this, &MainWindow::twItemChanged);
    }
}

void MainWindow::connectDeviceUpdates(bool on)
{
    if (!gDMCenter)
        return;
    if (on) {
        connect(gDMCenter, &CDMCenter::updateDevice, this, &MainWindow::deviceUpdated, Qt::UniqueConnection);
    } else {
        disconnect(gDMCenter, &CDMCenter::updateDevice, this, &MainWindow::deviceUpdated);
    }
}

void MainWindow::deviceUpdated(QString AstrID)
{
    // A device's own news touches its item. The whole list without an id is the end of the device
    // server's online answer; on the local network no sign answers that query, and a datagram of
    // that shape from any peer must not rebuild the tree and make the first sign current under an
    // open settings dialog.
    if (AstrID.isEmpty() && !(gDMCenter && gDMCenter->bLinkSvr)) {
        qDebug() << Q_FUNC_INFO << "an online list on the local network: ignored";
        return;
    }
    refreshDeviceList(AstrID);
}

// Works in three ways. With an id it renames or adds that one sign's item; without one it
// refreshes the existing tree when a server is used, and rebuilds the tree from gDeviceMap on the
// local network. Only the rebuild fills the returned text, one line per sign or the reason there
// is none; the other two ways return an empty string.
QString MainWindow::refreshDeviceList(QString AstrID)
{
    setStatusInfo(nullptr);
    // This stays the status text when the id is unknown or the tree has no root item yet.
    QString line = FindNoDevice;
    QString list;
    // Paused until the end of the function. There is no return in between, and an added one would
    // leave the operator's ticks without effect.
    connectDeviceTree(false);
    QTreeWidget *tree = ui->twDevices;
    const bool server = gDMCenter && gDMCenter->bLinkSvr;
    if (!AstrID.isEmpty()) {
        if (CLED_device *device = findDevice(AstrID.toLatin1())) {
            selectLinkDevice(curScreen(), nullptr, nullptr);
            refreshTableLinkDevice(QString());
            if (tree->topLevelItemCount() > 0) {
                QTreeWidgetItem *item = findDeviceTreeItem(device->baId, tree->topLevelItem(0), p_mapDevItem);
                if (item)
                    item->setText(0, device->nameText());
                else
                    addDevTreeItem(device);
                line = device->nameText() + QStringLiteral(": ") + AstrID + QStringLiteral(": ") + device->addr.toString();
            }
        }
    } else if (server) {
        // Empties the status text, so the comparison at the end does not report that no device was
        // found.
        line.clear();
        refreshDevItemState(tree, nullptr);
        if (gDlgUpdateWait)
            gDlgUpdateWait->finish();
        // Enabled whether or not a wait box exists, so the window becomes usable again once the
        // server's list has ended.
        setEnabled(true);
        if (tree->topLevelItemCount() > 0)
            tree->setCurrentItem(tree->topLevelItem(0));
    } else {
        selectLinkDevice(curScreen(), nullptr, nullptr);
        refreshTableLinkDevice(QString());
        tree->clear();
        auto *root = new QTreeWidgetItem(tree, {langText(QStringLiteral("AllDevices"), QStringLiteral("AllDevices"))});
        root->setIcon(0, deviceTreeIcon(getItemIcon(SvrItemType::Group)));
        root->setCheckState(0, Qt::Unchecked);
        root->setExpanded(true);
        // Signs past the host's neighbour table do not answer at all: a full table is said
        // instead of (or besides) what was found, and logged.
        const int found = gDeviceMap ? int(gDeviceMap->size()) : 0;
        const QString tableFull = neighbourTableWarning(NeighbourTable(), NeighbourTable::read(), found);
        if (!tableFull.isEmpty())
            qDebug() << Q_FUNC_INFO << tableFull;
        if (!gDeviceMap || gDeviceMap->isEmpty()) {
            list = tableFull.isEmpty() ? FindNoDevice : tableFull;
        } else {
            // The first sign of the map becomes the current device and supplies the status line,
            // while the returned list names every sign.
            CLED_device *first = gDeviceMap->first();
            if (gDMCenter)
                gDMCenter->setCurDevice(first);
            line = first->nameText() + QLatin1Char(':') + first->addr.toString();
            for (CLED_device *device : qAsConst(*gDeviceMap)) {
                addDevTreeItem(device);
                list += device->nameText() + QLatin1Char(':') + device->addr.toString() + QLatin1Char('\n');
            }
        }
        tree->setCurrentItem(root);
        // Set last so that the warning replaces the first sign's line; the signs found are still
        // in the returned list.
        if (!tableFull.isEmpty())
            line = tableFull;
    }
    // The maker for "no device" reads FindNoDevice each time it is called, so it follows a later
    // change of that text. Any other line is captured as it stands now.
    if (line == FindNoDevice)
        setStatusInfo([] { return FindNoDevice; });
    else
        setStatusInfo([line] { return line; });
    connectDeviceTree(true);
    return list;
}

QTreeWidgetItem *MainWindow::addDevTreeItem(CLED_device *ApDev)
{
    // New signs hang under the first top-level item, so nothing can be added before that root
    // exists. The item belongs to the tree from its construction on, so the setters below emit
    // itemChanged; refreshDeviceList() calls this with the tree disconnected.
    QTreeWidget *tree = ui->twDevices;
    if (!ApDev || tree->topLevelItemCount() == 0)
        return nullptr;
    auto *item = new QTreeWidgetItem(tree->topLevelItem(0), {ApDev->nameText(), ApDev->idText()});
    item->setIcon(0, deviceTreeIcon(QLatin1String(ApDev->isServerDevice() ? IconServerDevice : IconScreenOnline)));
    item->setCheckState(0, ApDev->bSelected ? Qt::Checked : Qt::Unchecked);
    // The item keeps the device's id, never the record: a search frees the records.
    item->setData(0, DeviceIdRole, ApDev->baId);
    return item;
}

// Hands the item's check state down to its whole subtree and copies it into bSelected of the
// devices found there. The item's own device is left to setDeviceSelected().
void MainWindow::setChildrenChecked(QTreeWidgetItem *item, int depth)
{
    if (!item)
        return;
    const int count = item->childCount();
    // With 1000 children the state is passed down, with 1001 nothing below the item changes.
    // Leaves stop here too, so the refreshes at the end run once for each item whose children were
    // set.
    if (count < 1 || count > MaxChildrenPassedDown)
        return;
    const Qt::CheckState state = item->checkState(0);
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *child = item->child(i);
        child->setCheckState(0, state);
        setChildrenChecked(child, depth + 1);
        // Only a full check selects the device; a partial state counts as not selected.
        if (CLED_device *device = getItemDevice(child))
            device->bSelected = child->checkState(0) == Qt::Checked;
    }
    refreshLinkDevice(curScreen(), nullptr);
    refreshTableLinkDevice(QString());
}

void MainWindow::setDeviceSelected(QTreeWidgetItem *item, int depth)
{
    // Depth 0 is left out, as the root stands for all devices and not for one.
    if (!item || depth == 0)
        return;
    CLED_device *device = getItemDevice(item);
    if (!device)
        return;
    // The flag is written only while the id is still found among the devices; the linked devices
    // and their table are refreshed either way.
    if (findDevice(device->baId))
        device->bSelected = item->checkState(0) == Qt::Checked;
    refreshLinkDevice(curScreen(), device);
    refreshTableLinkDevice(device->idText());
}

void MainWindow::twItemChanged(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column);
    if (!item)
        return;
    // The steps below set check states themselves, and each one would otherwise enter this slot
    // again.
    connectDeviceTree(false);
    const int depth = getItemLevel(item);
    // The order matters: the state goes down to the children, then the parents are refreshed, then
    // the item's own device is set. The count comes last because it needs the finished selection.
    setChildrenChecked(item, depth);
    refreshParentChecks(item, depth);
    setDeviceSelected(item, depth);
    refreshSelectedCount();
    connectDeviceTree(true);
}

// The reverse of twItemChanged(): here the bSelected flags are the source and the tree follows.
// Signs without an item are skipped, and the parents are worked out after all the signs are set.
void MainWindow::refreshDevcieListChecked()
{
    QTreeWidget *tree = ui->twDevices;
    if (tree->topLevelItemCount() == 0)
        return;
    connectDeviceTree(false);
    if (gDeviceMap) {
        for (CLED_device *device : qAsConst(*gDeviceMap)) {
            QTreeWidgetItem *item = findDeviceTreeItem(device->baId, tree->topLevelItem(0), p_mapDevItem);
            if (item)
                item->setCheckState(0, device->bSelected ? Qt::Checked : Qt::Unchecked);
        }
    }
    refreshDevListParentNode(tree->topLevelItem(0));
    refreshSelectedCount();
    connectDeviceTree(true);
}

// Returns whether the item counts as fully checked. A leaf answers with its own state; an item
// with children is checked only if each child answers true. No partial state is set here.
bool MainWindow::refreshDevListParentNode(QTreeWidgetItem *ApItem)
{
    QTreeWidget *tree = ui->twDevices;
    if (tree->topLevelItemCount() == 0)
        return false;
    QTreeWidgetItem *item = ApItem ? ApItem : tree->topLevelItem(0);
    if (item->childCount() == 0)
        return item->checkState(0) == Qt::Checked;
    // Unchecked is set beforehand so that the early return below leaves the right state. With
    // children checked, unchecked, checked, the loop ends at the second and the item stays
    // unchecked.
    item->setCheckState(0, Qt::Unchecked);
    for (int i = 0; i < item->childCount(); ++i) {
        if (!refreshDevListParentNode(item->child(i)))
            return false;
    }
    item->setCheckState(0, Qt::Checked);
    return true;
}

bool MainWindow::refreshDevListParentNode()
{
    // Null makes the other overload start at the first top-level item; an empty tree gives false.
    return refreshDevListParentNode(nullptr);
}

void MainWindow::showDeviceInfo(CLED_device *device)
{
    if (!device)
        return;
    // A copy, because truncate() would otherwise shorten the version in the device's record. The
    // type shown is the part before the first colon, or the whole text when there is none.
    QByteArray version = device->baVersion;
    const int colon = version.indexOf(':');
    if (colon >= 0)
        version.truncate(colon);
    ui->lbShowDevice_Type->setText(QString::fromUtf8(version));
    ui->lbShowDevice_name->setText(device->nameText());
    // Both corners belong to the area, hence the added one: x1 = 0 and x2 = 127 give a width of
    // 128.
    ui->lbShowDevice_width->setText(QString::number(int(device->param.x2) - int(device->param.x1) + 1));
    ui->lbShowDevice_height->setText(QString::number(int(device->param.y2) - int(device->param.y1) + 1));
    const QString high = langText(QStringLiteral("High"), QStringLiteral("High"));
    const QString low = langText(QStringLiteral("Low"), QStringLiteral("Low"));
    ui->lbShowDevice_polarityData->setText(device->param.iPolarityData != 0 ? high : low);
    ui->lbShowDevice_polarityOE->setText(device->param.iPolarityOE != 0 ? high : low);
    // Name, id and address of the sign, leaving out what the record lacks (no "LED: :").
    QStringList parts{ui->lbShowDevice_name->text(), device->idText(),
                      device->addr.isNull() ? QString() : device->addr.toString()};
    // A null QString equals an empty one, so this drops empty parts as well as null ones. A lone
    // remaining part is shown without a separator.
    parts.removeAll(QString());
    const QString line = parts.join(QStringLiteral(": "));
    setStatusInfo([line] { return line; });
}

void MainWindow::on_twDevices_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    Q_UNUSED(previous);
    // There is no current item once the tree is cleared. An item without a device changes nothing
    // either, so the last sign's details stay on the page.
    if (current)
        showDeviceInfo(getItemDevice(current));
}

void MainWindow::on_twDevices_itemPressed(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(item);
    Q_UNUSED(column);
    // itemPressed also comes for the item that is already current, so a press brings the device
    // page back even when the selection does not change. The test relies on that page having index
    // 1.
    if (ui->swShow->currentIndex() != 1)
        ui->swShow->setCurrentWidget(ui->pageDevices);
}
