// The project file: a screen with its programs and the base of their regions as one XML document
// ("work/" + ID + ".led" unless the operator chose a path), and the stand-alone copy of a program.

#include "cfreenode.h"
#include "cledlinkdevice.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledregionfactory.h"
#include "cledscreen.h"
#include "colorhelpers.h"
#include "fixedtext.h"
#include "leddownfolder.h"
#include "ledxmlnodes.h"
#include "timeperiod.h"

#include <QDebug>
#include <QFileInfo>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace {

// The largest side the screen page lets the operator enter.
constexpr int MaxScreenSide = 8096;

int clampSide(int value)
{
    return qBound(1, value, MaxScreenSide);
}

// What the readers below take from each node (keys as CFreeNode::restoreUnknown names them): a
// kept child with one of these keys that was not written again was removed by the operator and
// stays removed. Program and region nodes ("Node") are kept by their own readers.
const QStringList &screenKeys()
{
    static const QStringList keys = {
        QStringLiteral("Attribute:Name"), QStringLiteral("Attribute:DeviceModel"),
        QStringLiteral("Attribute:Width"), QStringLiteral("Attribute:Height"),
        QStringLiteral("Attribute:OEPolar"), QStringLiteral("Attribute:DataPolar"),
        QStringLiteral("Attribute:SendAll"), QStringLiteral("Attribute:time_swicht"),
        QStringLiteral("List:DevList"), QStringLiteral("Node"),
    };
    return keys;
}

const QStringList &programKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const char *name : {"Name", "ID", "No", "playMode", "playCount", "playTime", "usePeriod", "dateBegin",
                                 "dateEnd", "week", "bgModel", "bgAlpha", "bgColor", "bg_graphicName", "bg_graphicMD5",
                                 "bg_musicPlay", "bg_musicName", "bg_musicMD5", "bg_musicVolume"})
            k << QStringLiteral("Attribute:") + QLatin1String(name);
        k << QStringLiteral("List:PeriodList") << QStringLiteral("Node");
        return k;
    }();
    return keys;
}

const QStringList &regionBaseKeys()
{
    static const QStringList keys = {
        QStringLiteral("Attribute:Width"), QStringLiteral("Attribute:Height"), QStringLiteral("Attribute:X_Coor"),
        QStringLiteral("Attribute:Y_Coor"), QStringLiteral("Attribute:Alpha"), QStringLiteral("Attribute:Name"),
    };
    return keys;
}

// The screen's device list: the list named "DevList", or in a file without one its first list
// whatever its name. The caller owns the wrapper; null when the screen has no list.
CFreeNode *deviceList(CFreeNode *screenNode)
{
    std::unique_ptr<QList<CFreeNode *>> lists(screenNode->children(QStringLiteral("List")));
    CFreeNode *found = nullptr;
    for (CFreeNode *list : *lists) {
        if (!found && list->attribute(QStringLiteral("Name")) == QLatin1String("DevList"))
            found = list;
        else
            delete list;
    }
    if (found || lists->isEmpty())
        return found;
    return screenNode->findPath(QStringLiteral("List"));
}

} // namespace

void CLedScreen::writeProjectNode(CFreeNode *root)
{
    root->setAttribute(QStringLiteral("Level"), QStringLiteral("0"));
    root->setAttribute(QStringLiteral("Type"), QStringLiteral("0"));
    root->setAttribute(QStringLiteral("ID"), ID);
    addKey(root, QStringLiteral("Name"), Name);
    addKey(root, QStringLiteral("DeviceModel"), DeviceModel);
    addKey(root, QStringLiteral("Width"), qint64(Width));
    addKey(root, QStringLiteral("Height"), qint64(Height));
    addKey(root, QStringLiteral("OEPolar"), qint64(OEPolar));
    addKey(root, QStringLiteral("DataPolar"), qint64(DataPolar));
    addKey(root, QStringLiteral("SendAll"), flagText(SendAll));
    for (const TimePeriod *p : *periods)
        addKey(root, QStringLiteral("time_swicht"), p->toString());

    std::unique_ptr<CFreeNode> list(root->addChild(QStringLiteral("List")));
    list->setAttribute(QStringLiteral("Name"), QStringLiteral("DevList"));
    list->setAttribute(QStringLiteral("Index"), QStringLiteral("-1"));
    for (const CLedLinkDevice *d : *linkDevices) {
        std::unique_ptr<CFreeNode> item(list->addChild(QStringLiteral("Item")));
        item->setAttribute(QStringLiteral("ID"), latin1UpToNul(d->ID));
        item->setAttribute(QStringLiteral("Name"), d->Name);
        item->setAttribute(QStringLiteral("IP"), d->IP);
        item->setAttribute(QStringLiteral("Width"), QString::number(d->Width));
        item->setAttribute(QStringLiteral("Height"), QString::number(d->Height));
    }

    for (CLedProgram *p : *programs)
        p->saveToXml(root);
    // The list just written replaces the list the reader took, in its place: kept under another
    // name, the old list would come back in front of the new one and be read again next time.
    std::unique_ptr<CFreeNode> kept(keptNode ? keptNode->cloneElement() : nullptr);
    if (kept) {
        std::unique_ptr<CFreeNode> devices(deviceList(kept.get()));
        if (devices)
            devices->setAttribute(QStringLiteral("Name"), QStringLiteral("DevList"));
    }
    root->restoreUnknown(kept.get(), screenKeys());
}

QString CLedScreen::historyXml()
{
    CFreeNode root(QStringLiteral("Node"));
    writeProjectNode(&root);
    // Which signs show the project is chosen in the device list, and what is sent in the send
    // and export dialogs (SendAll, which the size shown also sets): neither is edited here, and an
    // undo must not tick or untick signs or programs.
    if (std::unique_ptr<CFreeNode> devices{deviceList(&root)})
        root.removeChild(devices.get());
    {
        std::unique_ptr<QList<CFreeNode *>> keys(root.children(QStringLiteral("Attribute")));
        for (CFreeNode *key : *keys) {
            if (key->attribute(QStringLiteral("Name")) == QLatin1String("SendAll"))
                root.removeChild(key);
            delete key;
        }
    }
    // A program node's Type holds its selected region, which is no change either.
    std::unique_ptr<QList<CFreeNode *>> nodes(root.children(QStringLiteral("Node")));
    for (CFreeNode *node : *nodes) {
        node->setAttribute(QStringLiteral("Type"), QStringLiteral("-1"));
        delete node;
    }
    return root.toString();
}

bool isBracedUuid(const QString &id)
{
    return id.size() == 38 && id.startsWith(QLatin1Char('{')) && id.endsWith(QLatin1Char('}'))
           && !QUuid(id).isNull();
}

CLedScreen *readProjectFile(const QString &path, QWidget *parent, quint16 width, quint16 height)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    CFreeNode doc(QStringLiteral("Node"));
    if (!doc.loadFile(path))
        return nullptr;
    if (!isBracedUuid(doc.attribute(QStringLiteral("ID"))))
        doc.setAttribute(QStringLiteral("ID"), newId());
    auto screen = std::make_unique<CLedScreen>(parent, width, height);
    if (!screen->loadFromXml(&doc))
        return nullptr;
    screen->setProperty(ScreenFileProperty, QFileInfo(path).absoluteFilePath());
    return screen.release();
}

bool CLedScreen::saveProject(QString &path)
{
    // The file is named by the ID, never by the Name; an ID that is no plain file name would put
    // the project elsewhere.
    if (!isBareFileName(ID)) {
        qDebug() << "saveProject: the project has no usable ID" << ID;
        return false;
    }
    const bool standard = path.isEmpty();
    if (standard)
        path = QStringLiteral("work/") + ID + QStringLiteral(".led");
    sortPrograms();

    CFreeNode root(QStringLiteral("Node"));
    writeProjectNode(&root);

    // An unchanged project (a send or an export saves it first) is not written and synced again.
    if (!root.saveFileIfChanged(path)) {
        qDebug() << "saveProject: cannot write" << path;
        return false;
    }
    if (standard)
        setProperty(ScreenFileProperty, QFileInfo(path).absoluteFilePath());
    return true;
}

bool CLedScreen::loadFromXml(CFreeNode *root)
{
    if (!root || !root->isValid() || root->tagName() != QLatin1String("Node"))
        return false;
    const QString id = root->attribute(QStringLiteral("ID"));
    if (!isBareFileName(id)) {
        qDebug() << "loadFromXml: not a project, its ID is" << id;
        return false;
    }
    ID = id;
    delete keptNode;
    keptNode = root->cloneElement();

    qDeleteAll(*periods);
    periods->clear();
    int w = Width, h = Height;
    for (const auto &kv : keysOf(root)) {
        const QString &key = kv.first;
        const QString &value = kv.second;
        if (key == QLatin1String("Name"))
            Name = value;
        else if (key == QLatin1String("DeviceModel"))
            DeviceModel = value;
        else if (key == QLatin1String("Width"))
            w = clampSide(readInt(value));
        else if (key == QLatin1String("Height"))
            h = clampSide(readInt(value));
        else if (key == QLatin1String("OEPolar"))
            OEPolar = quint8(readInt(value) & 0xFF);
        else if (key == QLatin1String("DataPolar"))
            DataPolar = quint8(readInt(value) & 0xFF);
        else if (key == QLatin1String("SendAll"))
            SendAll = readFlag(value);
        else if (key == QLatin1String("time_swicht"))
            periods->append(new TimePeriod(value));
    }
    setScreenSize(w, h);

    clearLinkDevices();
    // A list of another name before "DevList" (from a later version) is not taken for it.
    if (std::unique_ptr<CFreeNode> list{deviceList(root)}) {
        for (int i = 0, n = list->childCount(); i < n; ++i) {
            std::unique_ptr<CFreeNode> item(list->childAt(i));
            auto *d = new CLedLinkDevice;
            d->ID = item->attribute(QStringLiteral("ID")).toLatin1();
            d->Name = item->attribute(QStringLiteral("Name"));
            d->IP = item->attribute(QStringLiteral("IP"));
            d->Width = readInt(item->attribute(QStringLiteral("Width")));
            d->Height = readInt(item->attribute(QStringLiteral("Height")));
            d->sizeMatches = d->Width == Width && d->Height == Height;
            // A later entry with the same ID replaces the earlier one.
            delete linkDevices->take(d->ID);
            linkDevices->insert(d->ID, d);
        }
    }

    setCurProgram(-1);
    while (!programs->isEmpty())
        delete programs->takeFirst();
    curProgramIndex = -1;
    std::unique_ptr<QList<CFreeNode *>> nodes(root->children(QStringLiteral("Node")));
    for (CFreeNode *node : *nodes) {
        auto *program = new CLedProgram(this);
        program->loadFromXml(node);
        programs->append(program);
        delete node;
    }
    return true;
}

void CLedProgram::saveToXml(CFreeNode *parent)
{
    std::unique_ptr<CFreeNode> node(addStructureNode(parent, 1, curRegionIndex));
    CFreeNode *n = node.get();
    addKey(n, QStringLiteral("Name"), Name);
    addKey(n, QStringLiteral("ID"), ID);
    addKey(n, QStringLiteral("No"), qint64(No));
    addKey(n, QStringLiteral("playMode"), qint64(playMode));
    addKey(n, QStringLiteral("playCount"), qint64(playCount));
    addKey(n, QStringLiteral("playTime"), playTimeText(playTime));
    addKey(n, QStringLiteral("usePeriod"), flagText(usePeriod));
    addKey(n, QStringLiteral("dateBegin"), dateText(dateBegin));
    addKey(n, QStringLiteral("dateEnd"), dateText(dateEnd));
    addKey(n, QStringLiteral("week"), weekText(week));
    addKey(n, QStringLiteral("bgModel"), qint64(bgModel));
    addKey(n, QStringLiteral("bgAlpha"), percentText(bgAlpha));
    addKey(n, QStringLiteral("bgColor"), colorToString(bgColor));
    addKey(n, QStringLiteral("bg_graphicName"), bg_graphicName);
    addKey(n, QStringLiteral("bg_graphicMD5"), bg_graphicMD5);
    addKey(n, QStringLiteral("bg_musicPlay"), flagText(bg_musicPlay));
    addKey(n, QStringLiteral("bg_musicName"), bg_musicName);
    addKey(n, QStringLiteral("bg_musicMD5"), bg_musicMD5);
    addKey(n, QStringLiteral("bg_musicVolume"), qint64(bg_musicVolume));

    std::unique_ptr<CFreeNode> list(n->addChild(QStringLiteral("List")));
    list->setAttribute(QStringLiteral("Name"), QStringLiteral("PeriodList"));
    for (const TimePeriod *p : *PeriodList) {
        std::unique_ptr<CFreeNode> item(list->addChild(QStringLiteral("Item")));
        item->setText(p->toString());
    }

    writeKeptRegionNodes(n, nullptr, false);
    for (CLedRegion *r : *regions) {
        const int before = n->childCount();
        r->saveToXml(n);
        if (n->childCount() == before + 1) {
            std::unique_ptr<CFreeNode> written(n->childAt(before));
            r->restoreProjectNode(written.get());
        }
        writeKeptRegionNodes(n, r, false);
    }
    writeKeptRegionNodes(n, nullptr, true);
    n->restoreUnknown(keptNode, programKeys());
}

void CLedProgram::clearKeptNodes()
{
    delete keptNode;
    keptNode = nullptr;
    for (const auto &kept : qAsConst(keptRegionNodes))
        delete kept.second;
    keptRegionNodes.clear();
}

// Appends the kept region nodes that followed the region after; with orphans, those whose region
// is gone, which end the program.
void CLedProgram::writeKeptRegionNodes(CFreeNode *node, const CLedRegion *after, bool orphans)
{
    for (const auto &kept : qAsConst(keptRegionNodes)) {
        const bool mine = orphans ? kept.first && !regions->contains(const_cast<CLedRegion *>(kept.first))
                                  : kept.first == after;
        if (!mine)
            continue;
        delete node->appendChild(kept.second); // a copy: the kept node is in a document of its own
    }
}

void CLedProgram::loadFromXml(CFreeNode *node)
{
    clearKeptNodes();
    keptNode = node->cloneElement();
    qDeleteAll(*PeriodList);
    PeriodList->clear();
    for (const auto &kv : keysOf(node)) {
        const QString &key = kv.first;
        const QString &value = kv.second;
        if (key == QLatin1String("Name")) {
            Name = value;
        } else if (key == QLatin1String("ID")) {
            ID = value;
        } else if (key == QLatin1String("No")) {
            No = readInt(value);
        } else if (key == QLatin1String("playMode")) {
            playMode = quint8(readInt(value) & 0xFF);
        } else if (key == QLatin1String("playCount")) {
            playCount = quint8(readInt(value) & 0xFF);
        } else if (key == QLatin1String("playTime")) {
            const QTime t = readPlayTime(value);
            if (t.isValid())
                playTime = t;
            else
                qDebug() << "loadFromXml: play time out of range kept as it was:" << value;
        } else if (key == QLatin1String("usePeriod")) {
            usePeriod = readFlag(value);
        } else if (key == QLatin1String("dateBegin")) {
            dateBegin = readDate(value);
        } else if (key == QLatin1String("dateEnd")) {
            dateEnd = readDate(value);
        } else if (key == QLatin1String("week")) {
            week = readWeek(value);
        } else if (key == QLatin1String("bgModel")) {
            bgModel = quint8(readInt(value) & 0xFF);
        } else if (key == QLatin1String("bgAlpha")) {
            bgAlpha = float(readPercent(value));
        } else if (key == QLatin1String("bgColor")) {
            bgColor = stringToColor(value);
        } else if (key == QLatin1String("bg_graphicName")) {
            bg_graphicName = value;
        } else if (key == QLatin1String("bg_graphicMD5")) {
            bg_graphicMD5 = bareFileName(value, "bg_graphicMD5");
        } else if (key == QLatin1String("bg_musicPlay")) {
            bg_musicPlay = readFlag(value);
        } else if (key == QLatin1String("bg_musicName")) {
            bg_musicName = value;
        } else if (key == QLatin1String("bg_musicMD5")) {
            bg_musicMD5 = bareFileName(value, "bg_musicMD5");
        } else if (key == QLatin1String("bg_musicVolume")) {
            bg_musicVolume = quint8(readInt(value) & 0xFF);
        }
    }

    if (std::unique_ptr<CFreeNode> list{node->findPath(QStringLiteral("List"))}) {
        for (int i = 0, n = list->childCount(); i < n; ++i) {
            std::unique_ptr<CFreeNode> item(list->childAt(i));
            PeriodList->append(new TimePeriod(item->text()));
        }
    }

    refreshBackground(QString());

    while (!regions->isEmpty())
        delete regions->takeFirst();
    curRegionIndex = -1;
    std::unique_ptr<QList<CFreeNode *>> nodes(node->children(QStringLiteral("Node")));
    for (CFreeNode *child : *nodes) {
        bool ok = false;
        const int kind = child->attribute(QStringLiteral("Type")).toInt(&ok, 10);
        CLedRegion *region = ok ? createRegion(kind, this) : nullptr;
        if (region) {
            region->keepProjectNode(child);
            region->loadFromXml(child);
            regions->append(region);
        } else {
            // Kept as it is, in its place, for a version that knows the kind.
            qDebug() << "loadFromXml: region of unknown kind kept unread, kind" << child->attribute(QStringLiteral("Type"));
            keptRegionNodes.append(qMakePair(regions->isEmpty() ? nullptr : regions->last(), child->cloneElement()));
        }
        delete child;
    }
}

CFreeNode *CLedProgram::copyToXml()
{
    auto *root = new CFreeNode(QStringLiteral("Node"));
    addKey(root, QStringLiteral("Width"), qint64(screen->Width));
    addKey(root, QStringLiteral("Height"), qint64(screen->Height));
    saveToXml(root);
    return root;
}

CFreeNode *CLedRegion::saveBaseNode(CFreeNode *programNode)
{
    CFreeNode *node = addStructureNode(programNode, 2, type);
    const QRect r = rectFromWidget();
    addKey(node, QStringLiteral("Width"), qint64(r.right() - r.left() + 1));
    addKey(node, QStringLiteral("Height"), qint64(r.bottom() - r.top() + 1));
    addKey(node, QStringLiteral("X_Coor"), qint64(r.left()));
    addKey(node, QStringLiteral("Y_Coor"), qint64(r.top()));
    addKey(node, QStringLiteral("Alpha"),
           type == LED_Type_Media ? QStringLiteral("100") : percentText(opacity()));
    addKey(node, QStringLiteral("Name"), name);
    return node;
}

void CLedRegion::keepProjectNode(CFreeNode *node)
{
    delete keptNode;
    keptNode = node ? node->cloneElement() : nullptr;
}

void CLedRegion::restoreProjectNode(CFreeNode *node)
{
    if (node)
        node->restoreUnknown(keptNode, regionBaseKeys());
}

void CLedRegion::loadBaseNode(CFreeNode *node)
{
    int x = 0, y = 0, w = 0, h = 0;
    for (const auto &kv : keysOf(node)) {
        const QString &key = kv.first;
        const QString &value = kv.second;
        if (key == QLatin1String("Name"))
            name = value;
        else if (key == QLatin1String("Width"))
            w = readInt(value);
        else if (key == QLatin1String("Height"))
            h = readInt(value);
        else if (key == QLatin1String("X_Coor"))
            x = readInt(value);
        else if (key == QLatin1String("Y_Coor"))
            y = readInt(value);
        else if (key == QLatin1String("Alpha") && type > LED_Type_Media)
            setOpacity(float(readPercent(value)));
    }
    setRect(x, y, x + w - 1, y + h - 1);
}
