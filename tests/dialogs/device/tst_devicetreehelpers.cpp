/*
 * Ties together three things the helpers must keep in step: items in a QTreeWidget, the device
 * records in gDeviceMap, and the entries in a screen's linkDevices. Items and link entries name
 * their device by id, and the checks follow that id back to a record that may have been freed,
 * replaced or never added. LAN trees are built by hand here, while server trees come from cJSON
 * records through loadDataToTW. Selection is tested in both directions, from record to link entry
 * and from link entry to record. The cases share global state, so records are added only after
 * init has made the CDMCenter.
 */
#include <QtTest>

#include "cdmcenter.h"
#include "cled_device.h"
#include "cledlinkdevice.h"
#include "cledscreen.h"
#include "devicetreehelpers.h"

#include <QTreeWidget>

#include <cjson/cJSON.h>

// The device-tree, management-tree and linked-device helpers.
class tst_DeviceTreeHelpers : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this before each test function and again before each data row, so every row gets
    // its own centre.
    void init();
    void cleanup();

    void lanItemsGiveTheirDevice();
    void itemsOutliveTheirRecords();
    void deviceNames();
    void linkFollowsSelection();
    void sizeMatch_data();
    void sizeMatch();
    void selectLinkedDevices();
    void selectingAScreenSelectsItsDevices();
    void columnTexts_data();
    void columnTexts();
    void serverTree();
    void shownOnly();
    void deviceStates();
    void parentChecks();
    void icons();

private:
    // Adds a record to gDeviceMap under its id and returns it, so that a test can change its flags
    // afterwards. The map keeps the raw pointer, and callers don't delete the record.
    CLED_device *addDevice(const QByteArray &id, const QByteArray &name, int w, int h, bool selected = false);
    CDMCenter *m_c = nullptr;
};

CLED_device *tst_DeviceTreeHelpers::addDevice(const QByteArray &id, const QByteArray &name, int w, int h, bool selected)
{
    auto *d = new CLED_device;
    d->baId = id;
    d->baName = name;
    d->addr = QHostAddress(QStringLiteral("198.18.0.") + QString::number(gDeviceMap->size() + 10));
    d->param.x1 = 0;
    d->param.y1 = 0;
    // The corners are inclusive: a width of 128 is stored as 0 to 127, and the link entry is
    // expected to give 128 back. Width and height must be at least 1, since 0 would wrap to 65535
    // in the quint16.
    d->param.x2 = quint16(w - 1);
    d->param.y2 = quint16(h - 1);
    d->bSelected = selected;
    gDeviceMap->insert(id, d);
    return d;
}

void tst_DeviceTreeHelpers::init()
{
    m_c = new CDMCenter;
    // Cases start outside server mode; serverTree and deviceStates switch it on themselves.
    m_c->setLinkSvr(false);
}

void tst_DeviceTreeHelpers::cleanup()
{
    delete m_c;
    // Deleting a null pointer does nothing, so a case may delete the centre early as long as it
    // also clears m_c, as linkFollowsSelection does.
    m_c = nullptr;
}

namespace {

// Makes an item the way the LAN tree is modelled here: the id is both the text and the data under
// DeviceIdRole in column 0. The parent item owns the new one.
QTreeWidgetItem *lanItem(QTreeWidgetItem *parent, const QByteArray &id)
{
    auto *item = new QTreeWidgetItem(parent, {QString::fromLatin1(id)});
    item->setData(0, DeviceIdRole, id);
    return item;
}

} // namespace

void tst_DeviceTreeHelpers::lanItemsGiveTheirDevice()
{
    CLED_device *a = addDevice("A1", "North", 128, 64);
    QTreeWidget tree;
    auto *root = new QTreeWidgetItem(&tree, {QStringLiteral("AllDevices")});
    root->setData(0, DeviceIdRole, QByteArray("A1"));
    QTreeWidgetItem *dev = lanItem(root, "A1");
    QTreeWidgetItem *grandChild = lanItem(dev, "A1");
    QCOMPARE(getItemDevice(dev), a);
    // A top-level group item and a grandchild give no device, whatever they hold.
    QCOMPARE(getItemDevice(root), nullptr);
    QCOMPARE(getItemDevice(grandChild), nullptr);
    QCOMPARE(getItemDevice(nullptr), nullptr);
    // Finding by id visits only childless items.
    QTreeWidgetItem *b = lanItem(root, "B2");
    QCOMPARE(findDeviceItem("B2", root), b);
    // The item dev also holds A1 but has a child, so the search passes over it and returns the
    // grandchild.
    QCOMPARE(findDeviceItem("A1", root), grandChild);
    QCOMPARE(findDeviceItem("C3", root), nullptr);
    QCOMPARE(findDeviceItem("B2", nullptr), nullptr);
    // With no map given, the lookup falls back on searching the tree; serverTree covers the lookup
    // with a map.
    QCOMPARE(findDeviceTreeItem("B2", root, nullptr), b);
}

void tst_DeviceTreeHelpers::itemsOutliveTheirRecords()
{
    addDevice("A1", "North", 128, 64, true);
    QTreeWidget tree;
    auto *root = new QTreeWidgetItem(&tree, {QStringLiteral("AllDevices")});
    QTreeWidgetItem *dev = lanItem(root, "A1");
    // A new search frees the records; the item still names its device but finds no record.
    clearDeviceList();
    QCOMPARE(getItemDevice(dev), nullptr);
    // Nothing is compared here: the call only has to cope with an item whose record is gone.
    refreshDevItemState(&tree, nullptr);
    // The same id found again: the item reaches the new record.
    CLED_device *again = addDevice("A1", "North", 128, 64, true);
    QCOMPARE(getItemDevice(dev), again);
}

void tst_DeviceTreeHelpers::deviceNames()
{
    // The explicit length of 11 keeps the bytes behind the NUL: four letters, two bytes for é, the
    // NUL and "junk". The name is expected to end at the NUL and to be decoded as UTF-8.
    addDevice("A1", QByteArray("Nord\xc3\xa9\0junk", 11), 64, 32);
    QCOMPARE(getDeviceName(QStringLiteral("A1")), QString::fromUtf8("Nordé"));
    QCOMPARE(getDeviceName(QStringLiteral("ZZ")), QString());
}

void tst_DeviceTreeHelpers::linkFollowsSelection()
{
    CLedScreen screen(nullptr, 128, 64);
    CLED_device *a = addDevice("A1", "North", 128, 64, true);
    CLED_device *b = addDevice("B2", "South", 64, 32, false);
    // A null device means all records are gone through: A1 is selected and gets an entry, B2 is
    // not and gets none.
    refreshLinkDevice(&screen, nullptr);
    QCOMPARE(screen.linkDevices->keys(), QList<QByteArray>{"A1"});
    CLedLinkDevice *entry = screen.linkDevices->value("A1");
    QVERIFY(entry->linked);
    QCOMPARE(entry->Name, QStringLiteral("North"));
    QCOMPARE(entry->IP, a->addr.toString());
    QCOMPARE(entry->Width, 128);
    QCOMPARE(entry->Height, 64);
    QVERIFY(entry->sizeMatches);
    // Deselecting removes the entry; selecting again makes a fresh linked one.
    a->bSelected = false;
    refreshLinkDevice(&screen, a);
    QVERIFY(screen.linkDevices->isEmpty());
    a->bSelected = true;
    refreshLinkDevice(&screen, a);
    QVERIFY(screen.linkDevices->value("A1")->linked);
    // An unselected device without entry changes nothing.
    refreshLinkDevice(&screen, b);
    QCOMPARE(screen.linkDevices->size(), 1);
    // An entry of a device that is not in the list only loses its linked flag.
    auto *gone = new CLedLinkDevice;
    gone->ID = "GONE";
    gone->linked = true;
    screen.linkDevices->insert("GONE", gone);
    refreshLinkDevice(&screen, nullptr);
    QVERIFY(screen.linkDevices->contains("GONE"));
    QVERIFY(!gone->linked);
    QVERIFY(screen.linkDevices->value("A1")->linked);
    // No device centre: nothing happens.
    delete m_c;
    // Cleared so that cleanup doesn't delete the centre a second time.
    m_c = nullptr;
    refreshLinkDevice(&screen, nullptr);
    QVERIFY(screen.linkDevices->contains("GONE"));
}

void tst_DeviceTreeHelpers::sizeMatch_data()
{
    QTest::addColumn<int>("screenH");
    QTest::addColumn<bool>("matches");
    // The row names give the device's size first, then the screen's. Only the screen's height
    // changes, so one differing side is enough to break the match.
    QTest::newRow("128 by 64 on 128 by 64") << 64 << true;
    QTest::newRow("128 by 64 on 128 by 32") << 32 << false;
}

void tst_DeviceTreeHelpers::sizeMatch()
{
    QFETCH(int, screenH);
    QFETCH(bool, matches);
    CLedScreen screen(nullptr, 128, quint16(screenH));
    CLED_device *a = addDevice("A1", "North", 128, 64, true);
    refreshLinkDevice(&screen, a);
    QCOMPARE(screen.linkDevices->value("A1")->sizeMatches, matches);
}

void tst_DeviceTreeHelpers::selectLinkedDevices()
{
    CLedScreen screen(nullptr, 64, 32);
    CLED_device *a = addDevice("A1", "North", 64, 32, false);
    CLED_device *b = addDevice("B2", "South", 128, 64, true);
    auto *ea = new CLedLinkDevice;
    ea->ID = "A1";
    screen.linkDevices->insert("A1", ea);
    auto *gone = new CLedLinkDevice;
    gone->ID = "GONE";
    gone->linked = true;
    screen.linkDevices->insert("GONE", gone);
    // Here the entries decide and the records follow, the reverse of refreshLinkDevice: A1 has an
    // entry and becomes selected, B2 has none and loses its selection.
    selectLinkDevice(&screen, nullptr, nullptr);
    QVERIFY(a->bSelected);
    QVERIFY(!b->bSelected);
    QVERIFY(ea->linked);
    QCOMPARE(ea->Name, QStringLiteral("North"));
    QCOMPARE(ea->IP, a->addr.toString());
    QVERIFY(ea->sizeMatches);
    QVERIFY(!gone->linked);
    // An entry with a given device: that device is selected for it.
    selectLinkDevice(&screen, gone, b);
    QVERIFY(b->bSelected);
    QVERIFY(gone->linked);
    // The entry takes its size from the given device even though its own id is GONE; 128 by 64
    // then fails to match the 64 by 32 screen.
    QCOMPARE(gone->Width, 128);
    QVERIFY(!gone->sizeMatches);
}

void tst_DeviceTreeHelpers::selectingAScreenSelectsItsDevices()
{
    // Installs the hook through which setCurScreen changes the device selection; without it the
    // records would keep their flags.
    installLinkSelection();
    QList<CLedScreen *> screens;
    QList<CLedScreen *> *saved = gScreenList;
    gScreenList = &screens;
    CLedScreen one(nullptr, 64, 32), two(nullptr, 64, 32);
    screens << &one << &two;
    CLED_device *a = addDevice("A1", "North", 64, 32, false);
    CLED_device *b = addDevice("B2", "South", 64, 32, true);
    auto *ea = new CLedLinkDevice;
    ea->ID = "A1";
    two.linkDevices->insert("A1", ea);
    gCurScreenIndex = 0;
    // The second screen links A1 only, so A1 is selected and B2 dropped. The first screen has no
    // entries, so going back to it deselects A1 too.
    setCurScreen(1);
    QVERIFY(a->bSelected);
    QVERIFY(!b->bSelected);
    setCurScreen(0);
    QVERIFY(!a->bSelected);
    // The global pointer must leave the local list before that list goes out of scope, and the
    // hook is taken out so that it doesn't act in later cases.
    gScreenList = saved;
    gCurScreenIndex = -1;
    setLinkSelection(nullptr);
}

void tst_DeviceTreeHelpers::columnTexts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("mode 0 device") << QByteArray(R"({"type":5,"name":"Gate","id":"A1","createTime":"t"})") << 0
                                   << QStringList{"Gate", "A1"};
    QTest::newRow("mode 0 unit") << QByteArray(R"({"type":1,"name":"North","id":"7"})") << 0 << QStringList{"North"};
    // Without a name the result is an empty list, even though the record has an id.
    QTest::newRow("no name") << QByteArray(R"({"type":5,"id":"A1"})") << 0 << QStringList{};
    QTest::newRow("mode 1 device")
        << QByteArray(R"({"type":5,"name":"Gate","id":"A1","cardType":"K","version":"2","width":128,"height":64,"createTime":"t"})")
        << 1 << QStringList{"Gate", "A1", "K", "2", "", "128", "64", "", "t"};
    // Blank texts hold the places, so a group gives nine columns just as a device does; its remark
    // is not shown in this mode.
    QTest::newRow("mode 1 group") << QByteArray(R"({"type":3,"name":"Hall","remark":"r"})") << 1
                                  << QStringList{"Hall", "", "", "", "", "", "", "", ""};
    QTest::newRow("mode 2 user with status only")
        << QByteArray(R"({"type":2,"name":"ann","remark":"r","status":"on","createTime":"t"})") << 2
        << QStringList{"ann", "r", "", "", "", "on", "t"};
    QTest::newRow("mode 2 unit")
        << QByteArray(R"({"type":1,"name":"North","remark":"r","contact":"c","tel":"1","createTime":"t"})") << 2
        << QStringList{"North", "r", "c", "1", "", "", "t"};
    // A mode with no layout of its own gives just the name and the creation time.
    QTest::newRow("other mode") << QByteArray(R"({"type":1,"name":"North","createTime":"t"})") << 9
                                << QStringList{"North", "t"};
}

void tst_DeviceTreeHelpers::columnTexts()
{
    QFETCH(QByteArray, json);
    QFETCH(int, mode);
    QFETCH(QStringList, texts);
    cJSON *record = cJSON_Parse(json.constData());
    QVERIFY(record);
    // The old text shows that the helper replaces the list's contents instead of appending, even
    // for the row that expects no texts.
    QStringList out{QStringLiteral("stale")};
    const cJSON *type = cJSON_GetObjectItemCaseSensitive(record, "type");
    setTWItemText(out, record, quint8(mode), type->valueint);
    QCOMPARE(out, texts);
    cJSON_Delete(record);
}

namespace {

// "show" is 0 once on a device and once on a group. Back has no "show" of its own, so it can only
// disappear along with its group.
const char kUnitTree[] = R"({"type":1,"name":"North","child":[
    {"type":3,"name":"Hall","child":[
        {"type":5,"name":"Gate","id":"A1"},
        {"type":5,"name":"Door","id":"B2","show":0}]},
    {"type":3,"name":"Hidden","show":0,"child":[{"type":5,"name":"Back","id":"C3"}]},
    {"type":2,"name":"ann"}]})";

// Lists the subtree with each parent before its children, indented by two spaces a level: Gate, at
// depth 2, gets four. One comparison thus checks names, order and nesting.
QStringList walk(QTreeWidgetItem *item, int depth = 0)
{
    QStringList out{QString(depth * 2, QLatin1Char(' ')) + item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        out += walk(item->child(i), depth + 1);
    return out;
}

} // namespace

void tst_DeviceTreeHelpers::serverTree()
{
    m_c->setLinkSvr(true);
    CLED_device *a = addDevice("A1", "Gate", 64, 32, true);
    cJSON *unit = cJSON_Parse(kUnitTree);
    QTreeWidget tree;
    tree.setColumnCount(2);
    QMap<QByteArray, QTreeWidgetItem *> items;
    loadDataToTW(&tree, unit, nullptr, 0, &items, true, false);
    QCOMPARE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree.topLevelItem(0);
    QCOMPARE(walk(top), (QStringList{"North", "  Hall", "    Gate", "    Door", "  Hidden", "    Back", "  ann"}));
    QVERIFY(top->isExpanded());
    QTreeWidgetItem *gate = top->child(0)->child(0);
    QCOMPARE(gate->text(1), QStringLiteral("A1"));
    QCOMPARE(gate->textAlignment(1), int(Qt::AlignCenter));
    // The check mark follows the record's bSelected; Door has no record here and stays unchecked.
    QCOMPARE(gate->checkState(0), Qt::Checked);
    QCOMPARE(top->child(0)->child(1)->checkState(0), Qt::Unchecked);
    // Only devices that have a record are in the map.
    QCOMPARE(items.keys(), QList<QByteArray>{"A1"});
    QCOMPARE(items.value("A1"), gate);
    QCOMPARE(getItemDevice(gate), a);
    QCOMPARE(getItemDevice(top->child(0)), nullptr);
    QCOMPARE(findDeviceTreeItem("A1", top, &items), gate);
    // Door is in the tree but not in the map, and a given map decides alone, with no search of the
    // tree after it.
    QCOMPARE(findDeviceTreeItem("B2", top, &items), nullptr);
    // The unit tree goes away (a new log-in): the items keep working without it.
    cJSON_Delete(unit);
    QCOMPARE(getItemDevice(gate), a);
    refreshDevItemState(&tree, nullptr);
    QCOMPARE(gate->checkState(0), Qt::Checked);
}

void tst_DeviceTreeHelpers::shownOnly()
{
    cJSON *unit = cJSON_Parse(kUnitTree);
    QTreeWidget tree;
    loadDataToTW(&tree, unit, nullptr, 1, nullptr, false, true);
    // A record with "show" 0 is left out with its whole subtree.
    QCOMPARE(walk(tree.topLevelItem(0)), (QStringList{"North", "  Hall", "    Gate", "  ann"}));
    cJSON_Delete(unit);
}

void tst_DeviceTreeHelpers::deviceStates()
{
    m_c->setLinkSvr(true);
    CLED_device *a = addDevice("A1", "Gate", 64, 32, false);
    CLED_device *b = addDevice("B2", "Door", 64, 32, true);
    a->bOnline = true;
    cJSON *unit = cJSON_Parse(kUnitTree);
    QTreeWidget tree;
    loadDataToTW(&tree, unit, nullptr, 0, nullptr, false, false);
    QTreeWidgetItem *hall = tree.topLevelItem(0)->child(0);
    refreshDevItemState(&tree, nullptr);
    QCOMPARE(hall->child(0)->checkState(0), Qt::Unchecked);
    QCOMPARE(hall->child(1)->checkState(0), Qt::Checked);
    const QImage online = QIcon(QLatin1String(IconScreenOnline)).pixmap(16).toImage();
    const QImage offline = QIcon(QLatin1String(IconScreenOffline)).pixmap(16).toImage();
    // QIcon has no equality operator, so rendered images are compared. This check comes first
    // because two missing or equal pictures would make the comparisons below prove nothing.
    QVERIFY(!online.isNull() && online != offline);
    QCOMPARE(hall->child(0)->icon(0).pixmap(16).toImage(), online);
    QCOMPARE(hall->child(1)->icon(0).pixmap(16).toImage(), offline);
    b->bSelected = false;
    // Passing an item instead of null starts the refresh there, which is enough to reach Door
    // below it.
    refreshDevItemState(&tree, hall);
    QCOMPARE(hall->child(1)->checkState(0), Qt::Unchecked);
    // An empty tree: nothing to do.
    QTreeWidget empty;
    refreshDevItemState(&empty, nullptr);
    cJSON_Delete(unit);
}

void tst_DeviceTreeHelpers::parentChecks()
{
    QTreeWidget tree;
    auto *root = new QTreeWidgetItem(&tree, {QStringLiteral("root")});
    auto *group = new QTreeWidgetItem(root, {QStringLiteral("group")});
    auto *a = new QTreeWidgetItem(group, {QStringLiteral("a")});
    auto *b = new QTreeWidgetItem(group, {QStringLiteral("b")});
    auto *c = new QTreeWidgetItem(root, {QStringLiteral("c")});
    for (QTreeWidgetItem *i : {root, group, a, b, c})
        i->setCheckState(0, Qt::Unchecked);
    a->setCheckState(0, Qt::Checked);
    b->setCheckState(0, Qt::Checked);
    // The number is how many levels of ancestors are updated: 1 reaches the group and leaves the
    // root as it was.
    refreshParentChecks(a, 1);
    QCOMPARE(group->checkState(0), Qt::Checked);
    QCOMPARE(root->checkState(0), Qt::Unchecked);
    c->setCheckState(0, Qt::PartiallyChecked);
    refreshParentChecks(a, 2);
    // A partly checked child counts as checked: the group is checked and c is partial, so the root
    // becomes checked.
    QCOMPARE(root->checkState(0), Qt::Checked);
    b->setCheckState(0, Qt::Unchecked);
    // One unchecked child unchecks its parent, and that carries up: b clears the group, and the
    // group clears the root.
    refreshParentChecks(b, 2);
    QCOMPARE(group->checkState(0), Qt::Unchecked);
    QCOMPARE(root->checkState(0), Qt::Unchecked);
}

void tst_DeviceTreeHelpers::icons()
{
    QCOMPARE(getItemIcon(1), QStringLiteral(":/png/images/unit.png"));
    QCOMPARE(getItemIcon(2), QStringLiteral(":/png/images/user.png"));
    QCOMPARE(getItemIcon(3), QStringLiteral(":/png48/images/48/devices.png"));
    QCOMPARE(getItemIcon(5), QStringLiteral(":/png48/images/48/screen_lost.png"));
    // Types are the numbers used in the records' "type" field; one without a picture gives an
    // empty path.
    QCOMPARE(getItemIcon(4), QString());
}

QTEST_MAIN(tst_DeviceTreeHelpers)
#include "tst_devicetreehelpers.moc"
