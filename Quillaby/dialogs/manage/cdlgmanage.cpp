/*
 * Runs the management dialog: one page shows units and users, the other units, groups and devices,
 * each drawn from a cJSON tree, p_userTree or gUnitTree. The buttons turn the current item or the
 * checked devices into a run of the shared edit form or into batched delete requests. A change at
 * the service is followed by a reload, which fetches the page's tree anew, fills the widget
 * through rebuild and reports through endLoad. m_work is held from the start of a load or deletion
 * to its end; meanwhile the buttons that load, edit or delete do nothing and the dialog does not
 * close.
 */
#include "cdlgmanage.h"

#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cjson/cJSON.h>

#include <memory>

#include "appglobals.h"
#include "busyguard.h"
#include "cdlgedit.h"
#include "cdlgupdatewait.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "cwfilter.h"
#include "devicetreehelpers.h"
#include "language.h"
#include "languagewidgets.h"
#include "promptbox.h"
#include "recordfields.h"
#include "recordfilter.h"
#include "settinginfo.h"
#include "uihelpers.h"

namespace {

// Deletion texts with a language key, and their built-in defaults.
const char *const DelKeys[][2] = {
    {"NoRightToDelUser", "您无权删除本身账户!"},
    {"GoToDel", "将被删除,请确认!"},
    {"UnitDel", "公司及公司下面的子公司,分组,用户,设备等"},
    {"GroupDel", "分组及分组下的子分组,设备等"},
    {"UnitDel_user", "删除子公司请到用户管理界面操作!"},
    {"UnitDel_device", "公司下还有设备,请先删除或移除!"},
    {"UserDel", "用户"},
    {"DeviceDel", "设备"},
    {"NoRightToDelDevice", "您无权删除设备!但可以移动设备到其他地方."},
    {"UnitNeedsGroup", "公司必须拥有一个分组!"},
    {"DelChildFirst", "请先删除子项或移除设备!"},
};

// At most this many ids go into one delete request.
constexpr int DeleteBatch = 1000;

// collectDevices puts a comma before each entry, so ",5,7" becomes "5,7" here. One comma goes at
// most, and a text that does not start with one comes back unchanged.
QString removeLeadingComma(const QString &s)
{
    return s.startsWith(QLatin1Char(',')) ? s.mid(1) : s;
}

// Searches depth first below tree for the unit with that id. The result points into the tree, so
// the caller must not free it. The record of tree itself is not compared: the id of the top unit
// gives null, as does a null tree. on_btnDel_clicked does not ask for the top unit, since it
// leaves items without a parent alone.
cJSON *findChildById(cJSON *tree, int id)
{
    const cJSON *children = tree ? cJSON_GetObjectItem(tree, "child") : nullptr;
    cJSON *child = nullptr;
    if (!cJSON_IsArray(children))
        return nullptr;
    cJSON_ArrayForEach(child, children)
    {
        // Groups and devices are passed over with all they hold. The type test also keeps a group
        // or device whose id is the same number from being taken for the unit.
        if (typeOf(child) != SvrItemType::Unit)
            continue;
        const cJSON *cid = cJSON_GetObjectItem(child, "id");
        if (cJSON_IsNumber(cid) && cid->valueint == id)
            return child;
        if (cJSON *hit = findChildById(child, id))
            return hit;
    }
    return nullptr;
}

// True as soon as one device is found at any depth, through groups and subunits alike; a null
// record or one without a child array gives false.
bool hasDeviceChild(const cJSON *record)
{
    const cJSON *children = record ? cJSON_GetObjectItem(record, "child") : nullptr;
    const cJSON *child = nullptr;
    if (!cJSON_IsArray(children))
        return false;
    cJSON_ArrayForEach(child, children)
    {
        // A child without a type is skipped with everything below it, so a device under it does
        // not count.
        if (!cJSON_GetObjectItem(child, "type"))
            continue;
        if (typeOf(child) == SvrItemType::Device || hasDeviceChild(child))
            return true;
    }
    return false;
}

// Each state that really changes makes the tree emit itemChanged, so the caller has to disconnect
// twItemChanged first; otherwise every child set here would start the whole walk again.
void setDescendantsChecked(QTreeWidgetItem *item, Qt::CheckState state)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        child->setCheckState(0, state);
        setDescendantsChecked(child, state);
    }
}

// The selection follows every device item below (and at) the item.
void mirrorSelection(QTreeWidgetItem *item)
{
    // An item without a device object changes nothing itself, but its children are still visited.
    if (CLED_device *device = getItemDevice(item))
        device->bSelected = item->checkState(0) == Qt::Checked;
    for (int i = 0; i < item->childCount(); ++i)
        mirrorSelection(item->child(i));
}

// The object name is more than a label: connectSlotsByName in the constructor ties "btnDel" to
// on_btnDel_clicked by it. A button renamed here without its slot no longer reacts to clicks.
QPushButton *addButton(QHBoxLayout *layout, QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    layout->addWidget(button);
    return button;
}

// The widths may be fewer than the headers. Both callers pass one less, so the last column gets no
// width of its own here.
QTreeWidget *addTree(QWidget *page, const char *pageName, const char *layoutName, const char *treeName,
                     const QStringList &headers, const QList<int> &widths)
{
    page->setObjectName(QLatin1String(pageName));
    auto *layout = new QHBoxLayout(page);
    layout->setObjectName(QLatin1String(layoutName));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tree = new QTreeWidget(page);
    tree->setObjectName(QLatin1String(treeName));
    tree->setColumnCount(headers.size());
    tree->setHeaderLabels(headers);
    for (int c = 0; c < headers.size(); ++c)
        tree->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    for (int c = 0; c < widths.size(); ++c)
        tree->setColumnWidth(c, widths.at(c));
    layout->addWidget(tree);
    return tree;
}

// The word a tree shows over its empty area while it holds no records at all (no unit came from
// the service), so that an empty page is never a blank one.
QLabel *emptyNote(QTreeWidget *tree)
{
    // The label is found again by its object name, so each tree gets one label and one layout
    // however often this is called, and no member has to hold it.
    auto *note = tree->viewport()->findChild<QLabel *>(QStringLiteral("lbEmpty"), Qt::FindDirectChildrenOnly);
    if (!note) {
        note = new QLabel(tree->viewport());
        note->setObjectName(QStringLiteral("lbEmpty"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        // The label lies over the viewport; without this it would take the mouse events meant for
        // the tree.
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QVBoxLayout(tree->viewport());
        layout->addWidget(note);
        note->hide();
    }
    return note;
}

void showEmptyNote(QTreeWidget *tree)
{
    // The text is set on every call, not just when the label is made, so that a language loaded
    // later replaces the words already shown.
    QLabel *note = emptyNote(tree);
    note->setText(langText(QStringLiteral("ManageNoRecords"),
                           QStringLiteral("No records. Log in to the management service, then press Refresh.")));
    note->setVisible(tree->topLevelItemCount() == 0);
}

} // namespace

CDlgManage::CDlgManage(QWidget *parent)
    : QDialog(parent)
{
    // The defaults go in first, so a deletion text is there even without a language file;
    // loadLanguage then replaces only the keys it finds.
    for (const auto &entry : DelKeys)
        m_delText.insert(QLatin1String(entry[0]), QString::fromUtf8(entry[1]));
    buildForm();
    connect(twUser, &QTreeWidget::itemChanged, this, &CDlgManage::twItemChanged);
    connect(twDevice, &QTreeWidget::itemChanged, this, &CDlgManage::twItemChanged);
    // The filter row starts without a parent. setManageMode puts it into the tree of the page
    // being opened.
    p_filter = new CWFilter(nullptr);
    p_filter->hide();
    connect(p_filter, &CWFilter::filterChanged, this, &CDlgManage::filterChanged);
    p_mapFilterKey = new QMap<int, QString>;
    // Connects the on_..._clicked slots by object name. It has to come after buildForm, because it
    // finds only children that already exist.
    QMetaObject::connectSlotsByName(this);
}

CDlgManage::~CDlgManage()
{
    // The row lives inside a tree widget of this dialog: take it out before the widgets go.
    p_filter->setParent(nullptr);
    p_filter->deleteLater();
    // The user tree belongs to this dialog and is freed here; gUnitTree is the device centre's and
    // is left alone.
    cJSON_Delete(p_userTree);
    delete p_mapFilterKey;
}

// Has to run before anything else in the constructor uses twUser, twDevice or the buttons, as it
// creates them all.
void CDlgManage::buildForm()
{
    setObjectName(QStringLiteral("CDlgManage"));
    resize(788, 484);
    setWindowTitle(QStringLiteral("Dialog"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    gbDevice = new QGroupBox(this);
    gbDevice->setObjectName(QStringLiteral("gbDevice"));
    gbDevice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    gbDevice->setMinimumSize(580, 30);
    // 16777215 is Qt's largest widget size, so the width stays free while the height is held at 30
    // pixels by both limits.
    gbDevice->setMaximumSize(16777215, 30);
    auto *horizontalLayout = new QHBoxLayout(gbDevice);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    btnSearch = addButton(horizontalLayout, gbDevice, "btnSearch", QString::fromUtf8("搜索"));
    btnAdd = addButton(horizontalLayout, gbDevice, "btnAdd", QString::fromUtf8("添加"));
    btnEdit = addButton(horizontalLayout, gbDevice, "btnEdit", QString::fromUtf8("编辑"));
    btnMove = addButton(horizontalLayout, gbDevice, "btnMove", QString::fromUtf8("设备转移"));
    btnDel = addButton(horizontalLayout, gbDevice, "btnDel", QString::fromUtf8("删除"));
    btnAddOwner = addButton(horizontalLayout, gbDevice, "btnAddOwner", QString::fromUtf8("添加分组/单位"));
    btnRefresh = addButton(horizontalLayout, gbDevice, "btnRefresh", QString::fromUtf8("刷新"));
    verticalLayout->addWidget(gbDevice);

    swManage = new QStackedWidget(this);
    swManage->setObjectName(QStringLiteral("swManage"));
    swManage->setMinimumSize(580, 430);
    pageUser = new QWidget;
    twUser = addTree(pageUser, "pageUser", "horizontalLayout_2", "twUser",
                     {QString::fromUtf8("名称"), QString::fromUtf8("备注"), QString::fromUtf8("联系人"),
                      QStringLiteral("tel"), QString::fromUtf8("最近登录时间"), QString::fromUtf8("状态"),
                      QString::fromUtf8("创建时间")},
                     {160, 80, 80, 80, 120, 80});
    pageDevice = new QWidget;
    twDevice = addTree(pageDevice, "pageDevice", "horizontalLayout_3", "twDevice",
                       {QString::fromUtf8("设备名"), QString::fromUtf8("设备ID"), QString::fromUtf8("型号"),
                        QString::fromUtf8("版本"), QString::fromUtf8("最近在线状态"), QString::fromUtf8("宽"),
                        QString::fromUtf8("高"), QString::fromUtf8("备注"), QString::fromUtf8("创建时间")},
                       {160, 100, 60, 100, 120, 40, 40, 80});
    swManage->addWidget(pageUser);
    swManage->addWidget(pageDevice);
    swManage->setCurrentIndex(1);
    verticalLayout->addWidget(swManage);
}

// Can be called again for another language. Each node found is owned by a unique_ptr and freed
// here, and a missing node leaves the present texts as they are. Without a language document
// nothing changes and updateLanguage is not emitted.
void CDlgManage::loadLanguage()
{
    if (!gLanguageDoc)
        return;
    using Node = std::unique_ptr<CFreeNode>;
    Node element(gLanguageDoc->findPath(QStringLiteral("CDlgManage")));
    applyLanguage(this, element.get());
    for (const auto &entry : DelKeys) {
        Node node(gLanguageDoc->findPath(QStringLiteral("Prompt/") + QLatin1String(entry[0])));
        if (node)
            m_delText[QLatin1String(entry[0])] = node->text();
    }
    Node users(gLanguageDoc->findPath(QStringLiteral("Set/TableUser")));
    if (users)
        setTreeHeaders({twUser}, users.get());
    Node devices(gLanguageDoc->findPath(QStringLiteral("Set/TableDevice")));
    if (devices)
        setTreeHeaders({twDevice}, devices.get());
    // The filter keys are read once and kept across later language changes. Both lists share one
    // map, so a Value that occurs in both keeps the KeyValue of the device list, which is read
    // last.
    if (!bFilterKeysLoaded) {
        p_mapFilterKey->clear();
        for (const QString &path : {QStringLiteral("Set/FilterUser"), QStringLiteral("Set/FilterDev")}) {
            Node list(gLanguageDoc->findPath(path));
            for (int i = 0; list && i < list->childCount(); ++i) {
                Node c(list->childAt(i));
                if (c)
                    p_mapFilterKey->insert(c->attribute(QStringLiteral("Value")).toInt(),
                                           c->attribute(QStringLiteral("KeyValue")));
            }
        }
        bFilterKeysLoaded = true;
    }
    showEmptyNote(twUser);
    showEmptyNote(twDevice);
    emit updateLanguage();
}

// Turns the chosen key and the typed text into the filter that rebuild applies. With key 18 mapped
// to "name" and "abc" typed, the text is "name,abc" and the kind is 18 & 0x0F = 2. A key that is
// not in the map clears the filter.
void CDlgManage::filterChanged(int Aikey, QString AstrFilter)
{
    QString text;
    quint8 kind = 0;
    if (p_mapFilterKey->contains(Aikey)) {
        text = p_mapFilterKey->value(Aikey) + QLatin1Char(',') + AstrFilter;
        kind = quint8(Aikey & 0x0F);
    }
    // An unchanged filter returns here, because a rebuild throws away all items and with them the
    // current item and the scroll position.
    if (kind == iFilterType && text == strFilter)
        return;
    iFilterType = kind;
    strFilter = text;
    if (swManage->currentIndex() != 0)
        showDevice();
    else
        showUser();
}

// The button toggles the filter row. Closing it also drops the filter, so the tree does not stay
// shortened with no row in sight to explain it.
void CDlgManage::on_btnSearch_clicked()
{
    if (p_filter->isVisible()) {
        p_filter->hide();
        filterChanged(0, QString());
        return;
    }
    // Each page has its own list of filter keys, so the combo box is filled again at every
    // opening, for the page shown at that moment.
    const QString path = QStringLiteral("Set/Filter") + (swManage->currentIndex() == 0 ? "User" : "Dev");
    std::unique_ptr<CFreeNode> node(gLanguageDoc ? gLanguageDoc->findPath(path) : nullptr);
    if (node) {
        QMap<QComboBox *, int> combos{{p_filter->p_cbbKey, 0}};
        loadComboItems(combos, node.get());
    }
    p_filter->adjustSize();
    p_filter->move(0, 0);
    p_filter->show();
    p_filter->raise();
}

// Prepares the dialog for one use: mode 0 manages units and users, any other value devices. The
// filter and iDevTreeChange start anew each time, so what iDevTreeChange holds afterwards belongs
// to this use alone.
void CDlgManage::setManageMode(int mode)
{
    p_filter->hide();
    iFilterType = 0;
    strFilter.clear();
    iDevTreeChange = 0;
    const QString manage = langText(QStringLiteral("Manage"), QStringLiteral("Manage"));
    const QString add = langText(QStringLiteral("Add"), QStringLiteral("Add"));
    if (mode == 0) {
        p_filter->setParent(twUser);
        // A language may word the title as a whole; else it is the two words joined.
        setWindowTitle(langText(QStringLiteral("ManageUserTitle"),
                                langText(QStringLiteral("User"), QStringLiteral("User")) + manage));
        btnMove->hide();
        btnAdd->setEnabled(true);
        btnAddOwner->setText(add + langText(QStringLiteral("Unit"), QStringLiteral("Unit")));
        // After the first opening the tree already held is shown at once. From then on it is
        // fetched again by a refresh, an accepted edit or a deletion.
        if (bUnitsLoaded) {
            showUser();
        } else {
            // The units come from the service; the page shows them when they are in, and until
            // then the busy state keeps a second opening from freeing the tree being filled.
            bUnitsLoaded = true;
            reload(0);
        }
    } else {
        p_filter->setParent(twDevice);
        setWindowTitle(langText(QStringLiteral("ManageDeviceTitle"),
                                langText(QStringLiteral("Device"), QStringLiteral("Device")) + manage));
        // Adding devices is the device right's; groups may be added without it.
        btnAdd->setEnabled(gCmdBuilder && gCmdBuilder->attr.bFullRight);
        btnMove->show();
        btnAddOwner->setText(add + langText(QStringLiteral("Group"), QStringLiteral("Group")));
        showDevice();
    }
    p_filter->move(0, 0);
    p_filter->hide();
    swManage->setCurrentIndex(mode == 0 ? 0 : 1);
}

// Frees the user tree and builds a new one from the unit text kept at login. A missing device
// centre, an empty text or one that does not parse ends with an empty page and the note over it.
// Every path ends in endLoad, without which the dialog would stay disabled.
void CDlgManage::loadUnits()
{
    cJSON_Delete(p_userTree);
    p_userTree = nullptr;
    // The tree widget's items name records of the old tree: empty it before anything can look.
    twUser->clear();
    const QByteArray text = gDMCenter ? gDMCenter->strUnitTree.toUtf8() : QByteArray();
    cJSON *root = text.isEmpty() ? nullptr : cJSON_Parse(text.constData());
    if (!root) {
        showUser();
        endLoad(0);
        return;
    }
    // The unit as kept at login carries its groups and devices too; this tree holds units and users.
    cJSON_DeleteItemFromObject(root, "child");
    // gDMCenter cannot be null here, since root was parsed from its text. root is not used after
    // this call; the dialog goes on with the tree handed to the callback and owns that one.
    gDMCenter->loadUserTree(root, this, [this](bool ok, cJSON *tree) {
        if (!ok)
            qDebug() << "loadUnits: a level of the user tree could not be loaded";
        // A failed level is only logged: the tree that did arrive is still kept and shown.
        // Whatever p_userTree holds by now is freed before it is replaced.
        cJSON_Delete(p_userTree);
        p_userTree = tree;
        showUser();
        endLoad(0);
    });
}

// Loads gUnitTree again through the device centre. iDevTreeChange is raised to 1 only from zero or
// below, so a 2 set earlier stays.
void CDlgManage::loadDevices()
{
    // The device centre empties its unit tree at once and fills a new one: the items go now.
    twDevice->clear();
    // The main window's device tree was built from the tree being replaced.
    if (iDevTreeChange <= 0)
        iDevTreeChange = 1;
    if (!gDMCenter) {
        showDevice();
        endLoad(1);
        return;
    }
    // The result flag is not looked at: the page shows whatever gUnitTree holds now, and the load
    // ends either way.
    gDMCenter->updateDevTree_svr(this, [this](bool) {
        showDevice();
        endLoad(1);
    });
}

// May be called again while work is running. A deletion starts with the guard alone, and the
// reload after it adds the wait window under the same guard, so there is no gap in which other
// work could start.
void CDlgManage::beginWork(bool showWait)
{
    if (!m_work)
        m_work = std::make_unique<CBusyGuard>();
    if (showWait && !m_wait) {
        m_wait = new CDlgUpdateWait(this, QString(), 400, 20);
        setEnabled(false);
        m_wait->show();
    }
}

void CDlgManage::endWork()
{
    // Work that never showed a wait, such as a deletion that failed at once, skips this block and
    // only lets go of the guard.
    if (m_wait) {
        m_wait->close();
        m_wait->deleteLater();
        m_wait = nullptr;
        setEnabled(true);
    }
    m_work.reset();
}

// The queued call runs after the present callback has returned to the event loop. Qt drops it if
// the dialog is destroyed before then, so fn may use this.
void CDlgManage::afterAnswer(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void CDlgManage::reload(int page)
{
    beginWork(true);
    // p_curRecord points into a tree that is about to be freed.
    p_curRecord = nullptr;
    if (page == 0)
        loadUnits();
    else if (page == 1)
        loadDevices();
    else
        endLoad(page);
}

void CDlgManage::endLoad(int page)
{
    // Said from the event loop: whoever goes on from it (the main window opening the dialog) finds
    // the service client's own busy state ended as well.
    afterAnswer([this, page] {
        endWork();
        emit pageLoaded(page);
    });
}

void CDlgManage::reject()
{
    // Escape and the close button end up here. Closing is ignored until the answer is in and
    // endWork has released the guard.
    if (m_work)
        return;
    QDialog::reject();
}

// Disconnects just this one slot, so the tree's other signals and receivers keep working. The
// unique connection keeps a second "on" from making twItemChanged run twice for each change.
void CDlgManage::connectItems(QTreeWidget *tree, bool on)
{
    if (on)
        connect(tree, &QTreeWidget::itemChanged, this, &CDlgManage::twItemChanged, Qt::UniqueConnection);
    else
        disconnect(tree, &QTreeWidget::itemChanged, this, &CDlgManage::twItemChanged);
}

// Fills the tree widget from root with the present filter. twItemChanged is cut off meanwhile,
// because filling the items would otherwise set it off for items whose parents and children are
// not complete yet. A null root leaves the tree empty with the note shown.
void CDlgManage::rebuild(QTreeWidget *tree, cJSON *root, quint8 mode)
{
    connectItems(tree, false);
    tree->clear();
    if (root) {
        filterTree(root, iFilterType, strFilter, false);
        loadDataToTW(tree, root, nullptr, mode, nullptr, false, true);
        // Deep trees indent names past the first column's width: it grows so that names stay whole.
        const int width = tree->columnWidth(0);
        // The column is fitted to its contents but never made narrower: from 160, names that need
        // 210 give 210, while names that need 90 go back to 160.
        tree->resizeColumnToContents(0);
        if (tree->columnWidth(0) < width)
            tree->setColumnWidth(0, width);
    }
    showEmptyNote(tree);
    connectItems(tree, true);
}

void CDlgManage::showUser()
{
    rebuild(twUser, p_userTree, 2);
}

void CDlgManage::showDevice()
{
    rebuild(twDevice, gUnitTree, 1);
}

// An item's record has to be looked up in the tree its widget was built from, so the item's own
// widget decides which one that is.
cJSON *CDlgManage::itemRecord(QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    return getItemRecord(item, item->treeWidget() == twUser ? p_userTree : gUnitTree);
}

void CDlgManage::on_btnRefresh_clicked()
{
    refreshData(swManage->currentIndex());
}

// Reloads the page of that index, 0 for users and 1 for devices. While other work runs the call is
// dropped, not kept for later.
void CDlgManage::refreshData(int AiType)
{
    // A reload frees the trees a running delete or reload still walks.
    if (CBusyState::busy() || m_work)
        return;
    reload(AiType);
}

// Carries a changed box down to all descendants and up to the ancestors, then into the device
// selection. An ancestor is checked only when none of its children is unchecked. With devices A
// and B in a group, unchecking A also unchecks the group and the units above it; checking A again
// checks them only if B is checked.
void CDlgManage::twItemChanged(QTreeWidgetItem *item, int)
{
    if (!item)
        return;
    QTreeWidget *tree = item->treeWidget();
    const int level = getItemLevel(item);
    // The check states set below would emit itemChanged again and call this slot from within
    // itself.
    connectItems(tree, false);
    setDescendantsChecked(item, item->checkState(0));
    QTreeWidgetItem *parent = item->parent();
    // The nearest parent comes first, since each ancestor's state is worked out from children that
    // must already be up to date.
    for (int n = 0; parent && n < level; ++n, parent = parent->parent()) {
        Qt::CheckState state = Qt::Checked;
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->checkState(0) == Qt::Unchecked) {
                state = Qt::Unchecked;
                break;
            }
        }
        parent->setCheckState(0, state);
    }
    // Every device whose box changed follows into the selection, those below a group or below the
    // top unit included.
    mirrorSelection(item);
    connectItems(tree, true);
}

// Gathers the devices below item, not item itself, and returns their names while ids receives
// their ids in the same order, both as comma lists. checkedOnly tests the devices' own boxes; a
// group or unit is entered whatever its box says. The caller passes ids in empty, as new entries
// are appended to it.
QString CDlgManage::collectDevices(QString &ids, QTreeWidgetItem *item, bool checkedOnly) const
{
    QString names;
    if (!item)
        return names;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        if (child->data(0, ItemTypeRole).toInt() == SvrItemType::Device) {
            if (checkedOnly && child->checkState(0) != Qt::Checked)
                continue;
            const cJSON *record = itemRecord(child);
            ids += QLatin1Char(',') + QString::fromLatin1(getItemDeviceId(child));
            names += QLatin1Char(',') + textOf(record ? cJSON_GetObjectItem(record, "name") : nullptr);
        } else {
            // The recursion gets its own list, which comes back without a leading comma: "5,7"
            // from a group joins "3" as "3,5,7". A group without matching devices adds nothing, so
            // no empty entry arises.
            QString childIds;
            const QString childNames = collectDevices(childIds, child, checkedOnly);
            if (!childIds.isEmpty())
                ids += QLatin1Char(',') + childIds;
            if (!childNames.isEmpty())
                names += QLatin1Char(',') + childNames;
        }
    }
    ids = removeLeadingComma(ids);
    return removeLeadingComma(names);
}

// Looks in gUnitTree even though the user page asks, because p_userTree holds no devices. A unit
// that is not found there counts as having none.
bool CDlgManage::unitHasDevices(int unitId)
{
    if (!gDMCenter || !gUnitTree)
        return false;
    const cJSON *unit = findChildById(gUnitTree, unitId);
    return unit && hasDeviceChild(unit);
}

// Checked devices on the device page take precedence; only without any is the current item the one
// to delete. The checks that follow refuse with a message where the operator can do something
// about it, and return silently where a record is incomplete. Nothing is sent before the operator
// has confirmed.
void CDlgManage::on_btnDel_clicked()
{
    // One deletion at a time, and none while a load still fills the trees.
    if (CBusyState::busy() || m_work)
        return;
    const bool devicePage = swManage->currentIndex() != 0;
    QTreeWidget *tree = devicePage ? twDevice : twUser;
    QString ids;
    QString names;
    int kind = 0;
    auto refuse = [this](const QString &text) { promptInformation(this, gSetting.Prompt, text); };
    if (devicePage && tree->topLevelItemCount() > 0)
        names = collectDevices(ids, tree->topLevelItem(0), true);
    if (!ids.isEmpty()) {
        kind = SvrItemType::Device;
    } else {
        QTreeWidgetItem *item = tree->currentItem();
        // The top item has no parent and so cannot be deleted from here; with no current item
        // there is nothing to do either.
        if (!item || !item->parent())
            return;
        const cJSON *record = itemRecord(item);
        if (!record || !cJSON_GetObjectItem(record, "type"))
            return;
        kind = typeOf(record);
        const cJSON *id = cJSON_GetObjectItem(record, "id");
        if (!id)
            return;
        // The id may be text or a number in the record; both end up as text, the form the delete
        // request takes.
        ids = cJSON_IsString(id) && id->valuestring ? QString::fromLatin1(id->valuestring) : textOf(id);
        const cJSON *name = cJSON_GetObjectItem(record, "name");
        if (!name)
            return;
        names = textOf(name);
        if (kind == SvrItemType::Group) {
            const cJSON *parent = itemRecord(item->parent());
            const cJSON *children = parent ? cJSON_GetObjectItem(parent, "child") : nullptr;
            if (!cJSON_IsArray(children))
                return;
            // The last group under its parent has to stay. Counting stops at two, since one group
            // besides this one is enough to allow the deletion.
            int groups = 0;
            const cJSON *child = nullptr;
            cJSON_ArrayForEach(child, children)
            {
                if (!cJSON_GetObjectItem(child, "type"))
                    return;
                if (typeOf(child) == SvrItemType::Group && ++groups >= 2)
                    break;
            }
            if (groups < 2) {
                refuse(m_delText.value(QStringLiteral("UnitNeedsGroup")));
                return;
            }
        }
        if (item->childCount() > 0) {
            refuse(m_delText.value(QStringLiteral("DelChildFirst")));
            return;
        }
        if (ids.isEmpty())
            return;
        if (kind == SvrItemType::User) {
            // The logged-in user's own account is recognised by its id and refused.
            if (gCmdBuilder && ids == gCmdBuilder->attr.strCreator) {
                refuse(m_delText.value(QStringLiteral("NoRightToDelUser")));
                return;
            }
        } else if (kind == SvrItemType::Unit) {
            if (devicePage) {
                refuse(m_delText.value(QStringLiteral("UnitDel_user")));
                return;
            }
            // The user page shows no devices, so the child test above cannot notice them; the
            // device tree has to be asked.
            if (unitHasDevices(ids.toInt())) {
                refuse(m_delText.value(QStringLiteral("UnitDel_device")));
                return;
            }
        }
    }
    // Holds for checked devices and for a single current device alike, which is why it stands
    // after both branches.
    if (kind == SvrItemType::Device && !(gCmdBuilder && gCmdBuilder->attr.bFullRight)) {
        refuse(m_delText.value(QStringLiteral("NoRightToDelDevice")));
        return;
    }

    // The question is put together from the names, the word for the kind and the request to
    // confirm: devices A and B give "A,B设备将被删除,请确认!".
    static const QMap<int, QString> scopeKey = {{SvrItemType::Unit, QStringLiteral("UnitDel")},
                                                {SvrItemType::User, QStringLiteral("UserDel")},
                                                {SvrItemType::Group, QStringLiteral("GroupDel")},
                                                {SvrItemType::Device, QStringLiteral("DeviceDel")}};
    // Joined, not filled in: a name holding "%1" or "%0" stays as it is.
    const QString text =
        names + m_delText.value(scopeKey.value(kind)) + m_delText.value(QStringLiteral("GoToDel"));
    if (promptChoice(this, gSetting.Prompt, text, {gSetting.OK, gSetting.Cancel}) != 0)
        return;

    if (!gDMCenter) {
        promptInformation(this, gSetting.Prompt, langText(QStringLiteral("DelFailed"), QStringLiteral("Del Failed!")));
        return;
    }
    // Only the guard is taken, not the wait window, and it is held until deleteEnded releases it
    // or the reload does.
    beginWork(false);
    deleteBatches(ids.split(QLatin1Char(','), Qt::KeepEmptyParts), kind, false);
}

// Sends one batch and goes on with the rest from its answer, so requests never overlap. 2500 ids
// go out as 1000, 1000 and 500. anyDeleted tells whether an earlier batch was accepted, which
// deleteEnded needs to decide on a reload.
void CDlgManage::deleteBatches(QStringList ids, int kind, bool anyDeleted)
{
    const QStringList batch = ids.mid(0, DeleteBatch);
    const QStringList rest = ids.mid(batch.size());
    gDMCenter->deleteData(batch.join(QLatin1Char(',')), kind, QStringLiteral("0"), this,
                          [this, rest, kind, anyDeleted](bool ok) {
        // The device centre is tested again because the answer comes later. If it is gone with ids
        // left over, the deletion counts as failed but partly done.
        if (ok && !rest.isEmpty() && gDMCenter) {
            deleteBatches(rest, kind, true);
            return;
        }
        // The first failure ends the deletion.
        const bool all = ok && rest.isEmpty();
        afterAnswer([this, all, ok, kind, anyDeleted] { deleteEnded(all, anyDeleted || ok, kind); });
    });
}

void CDlgManage::deleteEnded(bool ok, bool anyDeleted, int kind)
{
    // The message runs its own event loop, in which the dialog may be destroyed; no member may be
    // touched after it before this pointer is tested.
    const QPointer<CDlgManage> self = this;
    promptInformation(this, gSetting.Prompt,
                      ok ? langText(QStringLiteral("DelSucc"), QStringLiteral("Del Succ!"))
                         : langText(QStringLiteral("DelFailed"), QStringLiteral("Del Failed!")));
    if (!self)
        return;
    // A deletion that went partly through still changed the service: show what is left.
    if (!anyDeleted) {
        endWork();
        return;
    }
    const int page = swManage->currentIndex();
    // On the user page only p_userTree is loaded again, so gUnitTree still shows the state before
    // the deletion: that is marked with 2. On the device page the reload replaces gUnitTree
    // itself, marked with 1. A 2 is not lowered again.
    if (kind != SvrItemType::User && iDevTreeChange != 2)
        iDevTreeChange = page == 0 ? 2 : 1;
    // Calls reload and not refreshData, which would refuse because this deletion still holds
    // m_work. The guard passes on to the load and ends with it.
    reload(page);
}

// Finds the group and unit that the device page of the edit form is to select. On entry groupId
// holds the owner's id as getOwner found it, whether that owner is a unit or a group. Without an
// item, or for another owner type, both texts stay as they were.
void getUnitGroupIds(QTreeWidgetItem *item, QString &groupId, QString &unitId, int ownerType)
{
    if (!item)
        return;
    // The owner is a unit, so its id moves over to unitId and its first group is chosen: for unit
    // 3 with groups 8 and 9, "3" comes in and unitId "3", groupId "8" go out. A unit without a
    // group leaves groupId empty.
    if (ownerType == SvrItemType::Unit) {
        unitId = groupId;
        groupId.clear();
        const cJSON *record = getItemRecord(item, gUnitTree);
        const cJSON *children = record ? cJSON_GetObjectItem(record, "child") : nullptr;
        const cJSON *child = nullptr;
        if (!cJSON_IsArray(children))
            return;
        cJSON_ArrayForEach(child, children)
        {
            const cJSON *id = cJSON_GetObjectItem(child, "id");
            if (typeOf(child) == SvrItemType::Group && id) {
                groupId = textOf(id);
                return;
            }
        }
    } else if (ownerType == SvrItemType::Group || ownerType == SvrItemType::Device) {
        // groupId is already the group's id. Groups may be nested, so the way up goes on until the
        // nearest unit is reached.
        for (QTreeWidgetItem *up = item->parent(); up; up = up->parent()) {
            const cJSON *record = getItemRecord(up, gUnitTree);
            const cJSON *id = record ? cJSON_GetObjectItem(record, "id") : nullptr;
            if (typeOf(record) == SvrItemType::Unit && id) {
                unitId = textOf(id);
                return;
            }
        }
    }
}

// Sets p_curRecord to the item's record as a side effect; callers clear it once the form has run.
// Without an item nothing is set at all, so the caller's empty ownerId stays.
void CDlgManage::getOwner(QTreeWidgetItem *item, QString &ownerId, int &ownerType, int &itemType, bool ownSelf)
{
    if (!item)
        return;
    p_curRecord = itemRecord(item);
    itemType = typeOf(p_curRecord);
    // For adding, a selected unit or group is itself the owner of the new record. Users and
    // devices cannot own anything, so their parent is taken below.
    if (ownSelf && p_curRecord && itemType != SvrItemType::User && itemType != SvrItemType::Device) {
        ownerId = textOf(cJSON_GetObjectItem(p_curRecord, "id"));
        ownerType = itemType;
        return;
    }
    // The top item has no parent record and leaves ownerId empty, which on_btnEdit_clicked takes
    // as a reason to stop.
    const cJSON *parent = itemRecord(item->parent());
    if (!parent)
        return;
    ownerId = textOf(cJSON_GetObjectItem(parent, "id"));
    ownerType = typeOf(parent);
}

// The form is made on first use and then kept. It gets the present language here and later ones
// through updateLanguage, and commitEnded is connected once, so one accepted commit leads to one
// call of afterEdit.
CDlgEdit *CDlgManage::editForm()
{
    if (!gDlgEdit) {
        gDlgEdit = new CDlgEdit(this);
        connect(this, &CDlgManage::updateLanguage, gDlgEdit, &CDlgEdit::loadLanguage);
        // The form's save is answered after its run may have returned: the page follows then.
        CDlgEdit *form = gDlgEdit;
        connect(form, &CDlgEdit::commitEnded, this, [this, form](bool sent) {
            if (sent)
                afterEdit(form->iType);
        });
        gDlgEdit->loadLanguage();
    }
    return gDlgEdit;
}

// owner is 0 for the plain add button and 1 for the one that adds an owner. On the user page these
// mean a user or a unit, on the device page a device or a group.
void CDlgManage::add(int owner)
{
    // A form opened over a wait would hand it records a reload is about to free.
    if (CBusyState::busy() || m_work)
        return;
    const bool userPage = swManage->currentIndex() == 0;
    QTreeWidget *tree = userPage ? twUser : twDevice;
    cJSON *root = userPage ? p_userTree : gUnitTree;
    const int kind = userPage ? (owner == 0 ? SvrItemType::User : SvrItemType::Unit)
                              : (owner == 0 ? SvrItemType::Device : SvrItemType::Group);
    QString ownerId;
    int ownerType = 0;
    int itemType = 0;
    QTreeWidgetItem *item = tree->currentItem();
    getOwner(item, ownerId, ownerType, itemType, true);
    qDebug() << "getData ownerID" << ownerId << ownerType << itemType << kind;
    QString extra;
    // The form's device page needs both a group and a unit, so the owner found above is split into
    // the two.
    if (kind == SvrItemType::Device)
        getUnitGroupIds(item, ownerId, extra, ownerType);
    CDlgEdit *form = editForm();
    form->initForm(kind);
    form->loadData(nullptr, root, ownerId, ownerType, kind, extra);
    promptDialog(form);
    p_curRecord = nullptr;
}

void CDlgManage::on_btnAdd_clicked()
{
    add(0);
}

void CDlgManage::on_btnAddOwner_clicked()
{
    add(1);
}

// Here the owner is the parent of the current record, not the record itself, since the form shows
// where the record belongs.
void CDlgManage::on_btnEdit_clicked()
{
    if (CBusyState::busy() || m_work)
        return;
    const bool userPage = swManage->currentIndex() == 0;
    QTreeWidget *tree = userPage ? twUser : twDevice;
    cJSON *root = userPage ? p_userTree : gUnitTree;
    QString ownerId;
    int ownerType = 0;
    int itemType = 0;
    QTreeWidgetItem *item = tree->currentItem();
    getOwner(item, ownerId, ownerType, itemType, false);
    qDebug() << "getData ownerID" << ownerId << ownerType << itemType;
    // No current item, or the logged-in user's own unit, which is not edited here.
    if (ownerId.isEmpty() || !p_curRecord)
        return;
    QString extra;
    // Called with the device type whatever the parent is, so ownerId stays the parent's id and
    // extra receives the nearest unit above.
    if (itemType == SvrItemType::Device)
        getUnitGroupIds(item, ownerId, extra, SvrItemType::Device);
    CDlgEdit *form = editForm();
    // 0x10 marks an existing record and the low four bits carry its kind: a user, kind 2, gives
    // 0x12.
    form->initForm(itemType | 0x10);
    form->loadData(p_curRecord, root, ownerId, ownerType, itemType, extra);
    promptDialog(form);
    p_curRecord = nullptr;
}

// Moves the checked devices only; the current item plays no part. The names collectDevices returns
// are not needed.
void CDlgManage::on_btnMove_clicked()
{
    if (CBusyState::busy() || m_work)
        return;
    QString ids;
    if (twDevice->topLevelItemCount() > 0)
        collectDevices(ids, twDevice->topLevelItem(0), true);
    qDebug() << "move devices" << ids;
    if (ids.isEmpty()) {
        promptInformation(this, gSetting.Prompt,
                          langText(QStringLiteral("PleaseChooseDevice"), QString::fromUtf8("请勾选要移动的设备!")));
        return;
    }
    CDlgEdit *form = editForm();
    // 0x16 is kind 6, a move, with the flag for existing records. There is no single record to
    // load, so the ids go in through the last argument.
    form->initForm(0x16);
    form->loadData(nullptr, gUnitTree, QString(), SvrItemType::Unit, 6, ids);
    promptDialog(form);
    p_curRecord = nullptr;
}

// Runs when the form reports that its record was sent, which may still have been turned down by
// the service: bChanged tells the two apart, and without it nothing is loaded again.
void CDlgManage::afterEdit(int kind)
{
    p_curRecord = nullptr;
    if (!gDlgEdit || !gDlgEdit->bChanged)
        return;
    const int page = swManage->currentIndex();
    refreshData(page);
    // Uses the same marks as deleteEnded. Users do not appear in the device tree, so a change to
    // one leaves the mark alone.
    if (kind != SvrItemType::User && iDevTreeChange != 2)
        iDevTreeChange = page == 0 ? 2 : 1;
}
