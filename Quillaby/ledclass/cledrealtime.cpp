/*
 * Implements a program region that shows text and pictures inside rectangles, from three lists:
 * resources, rectangles and tasks that pair the two. A task names its resource and rectangle by
 * list position, so removing or moving an entry must also renumber the tasks. A text resource is
 * first rendered to a file in gDownDir, and its tasks cut their pixmaps from that file; picture
 * tasks read the source picture directly. Painting uses only the pixmaps cached in the tasks, so
 * these must be refreshed after a change to any of the lists. The download export writes resources
 * and rectangles with their positions as ids, and makes missing rendered files first.
 */
#include "cledrealtime.h"

#include "cfreenode.h"
#include "cledprogram.h"
#include "colorhelpers.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "ledxmlnodes.h"
#include "picturereader.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <memory>

namespace {

const QString ResListName = QStringLiteral("RTResList");
const QString RectListName = QStringLiteral("RTRectList");
const QString TaskListName = QStringLiteral("RTTaskList");

// The callers hold the returned node in a unique_ptr, so it is theirs to delete once the list is
// filled.
CFreeNode *addList(CFreeNode *regionNode, const QString &name)
{
    CFreeNode *list = regionNode->addChild(QStringLiteral("List"));
    list->setAttribute(QStringLiteral("Name"), name);
    return list;
}

// Only the exact text "1" reads as true; any other value, an empty one included, reads as false.
bool flagAttr(CFreeNode *item, const char *key)
{
    return item->attribute(QLatin1String(key)) == QLatin1String("1");
}

// Moves the entry at n one place (delta -1 or +1) within list; false when it cannot move.
template <typename T> bool moveEntry(QList<T> &list, int n, int delta)
{
    const int to = n + delta;
    // Both ends are checked because swapItemsAt needs two valid positions: moving entry 0 up gives
    // to = -1 and is refused.
    if (n < 0 || n >= list.size() || to < 0 || to >= list.size())
        return false;
    list.swapItemsAt(n, to);
    return true;
}

} // namespace

// ---------------------------------------------------------------- CLedRealTimeItem

CLedRealTimeItem::CLedRealTimeItem()
    : font(QStringLiteral("Tahoma"), 12)
{
}

CLedRealTimeItem::~CLedRealTimeItem()
{
    delete PosInfo;
}

// A text resource is shown by its own text, types 1 and 2 by the file name without its folder, and
// any other type gets an empty name.
QString CLedRealTimeItem::displayName() const
{
    if (Type == 0)
        return Source;
    if (Type == 1 || Type == 2)
        return QFileInfo(Source).fileName();
    return QString();
}

// The two parts are joined with nothing between them, so gDownDir has to end in a separator.
QString CLedRealTimeItem::formatResPath() const
{
    return gDownDir + FormatRes;
}

// Makes the file in gDownDir and stores its name in FormatRes. Text is always rendered anew and
// ignores the two bounds; type 1 is read from Source within them; other types are left untouched.
// Task pixmaps are not rebuilt here.
void CLedRealTimeItem::formatRes(int maxWidth, int maxHeight)
{
    if (Type == 0) {
        FormatRes.clear();
        std::unique_ptr<QPixmap> picture(render());
        FormatRes = savePixmapToDown(picture.get(), gDownDir);
        return;
    }
    if (Type != 1)
        return;
    // When no digest of Source can be had, the earlier copy stays in use as long as its file still
    // exists; otherwise the name is dropped so that it does not point at nothing.
    if (getFileMd5(Source).isEmpty()) {
        if (!FormatRes.isEmpty() && !QFile::exists(formatResPath()))
            FormatRes.clear();
        return;
    }
    // Cleared before reading, so a picture that cannot be read leaves an empty name and not the
    // old one. formatResources relies on this to notice a failure.
    FormatRes.clear();
    // Squeezed to the bound while it is read; one that declares more than the picture bound is
    // refused from its header.
    const QImage image = readPicture(Source, QSize(maxWidth, maxHeight));
    if (image.isNull())
        return;
    const QPixmap picture = QPixmap::fromImage(image);
    FormatRes = savePixmapToDown(&picture, gDownDir);
}

// The caller owns the returned pixmap. PosInfo is created on first use and handed to the text
// drawing, so that charWidth and charLeft can later find each character in the strip.
QPixmap *CLedRealTimeItem::render()
{
    if (!PosInfo)
        PosInfo = new QList<int>;
    return textToPositionedStrip(Source, font, color, PosInfo);
}

// Returns a new pixmap owned by the caller, or null unless this is text whose rendered file exists
// and can be read. With part set, it assembles partText from characters cut out of the rendered
// strip: with Source "0123", PosInfo 8,16,24,32 and partText "31", the indexes are 3 and 1, the
// width is 16, and the pieces at 24 and 8 are drawn at x 0 and 8.
QPixmap *CLedRealTimeItem::textPixmap(bool part, const QString &partText) const
{
    if (Type != 0 || FormatRes.isEmpty() || !QFile::exists(formatResPath()))
        return nullptr;
    const QPixmap loaded = QPixmap::fromImage(readPicture(formatResPath(), QSize()));
    if (loaded.isNull())
        return nullptr;
    if (!part)
        return new QPixmap(loaded);
    QList<int> indexes;
    int width = 0;
    for (const QChar c : partText) {
        // indexOf finds the first occurrence, so a character repeated in Source is cut from its
        // first place. The indexes are kept because the total width must be known before the
        // pixmap can be created.
        const int n = Source.indexOf(c);
        indexes.append(n);
        width += charWidth(n);
    }
    auto *result = new QPixmap(qMax(width, 0), loaded.height());
    result->fill(Qt::transparent);
    // A pixmap of zero width is null and cannot be painted on, so an empty partText returns before
    // any painter is opened.
    if (width > 0) {
        QPainter painter(result);
        int x = 0;
        for (const int n : indexes) {
            const int w = charWidth(n);
            painter.drawPixmap(x, 0, loaded, charLeft(n), 0, w, loaded.height());
            x += w;
        }
    }
    return result;
}

// PosInfo holds the running right edge of each character, so a width is the difference of two
// neighbours: with 10,25,33 character 1 is 25 - 10 = 15 wide. Character 0 has no left neighbour
// and its edge is its width, 10; an index out of range gets that same value. No positions give 0.
int CLedRealTimeItem::charWidth(int n) const
{
    if (!PosInfo || PosInfo->isEmpty())
        return 0;
    const int c = PosInfo->size();
    if (n > 0 && n < c)
        return PosInfo->at(n) - PosInfo->at(n - 1);
    return PosInfo->at(0);
}

// The left edge is the right edge of the character before: with 10,25,33 character 2 starts at 25.
// Character 0 and indexes out of range start at 0.
int CLedRealTimeItem::charLeft(int n) const
{
    if (!PosInfo || n <= 0 || n >= PosInfo->size())
        return 0;
    return PosInfo->at(n - 1);
}

QString CLedRealTimeItem::posInfoText() const
{
    if (!PosInfo)
        return QString();
    QStringList parts;
    for (const int v : *PosInfo)
        parts.append(QString::number(v));
    return parts.join(QLatin1Char(','));
}

// Reads back what posInfoText writes and replaces the earlier positions. Empty text must return
// early, because splitting it would give one empty part and so a false position 0.
void CLedRealTimeItem::setPosInfo(const QString &text)
{
    if (!PosInfo)
        PosInfo = new QList<int>;
    PosInfo->clear();
    if (text.isEmpty())
        return;
    // Empty parts are kept so that later positions stay at the index of their character; a part
    // that is not a number becomes 0.
    for (const QString &part : text.split(QLatin1Char(','), Qt::KeepEmptyParts))
        PosInfo->append(part.toInt());
}

// Font, colour and positions are written for text only, and loadFromXml reads them under the same
// condition.
void CLedRealTimeItem::saveToXml(CFreeNode *item) const
{
    item->setAttribute(QStringLiteral("Type"), QString::number(Type));
    if (Type == 0) {
        item->setAttribute(QStringLiteral("Family"), font.family());
        item->setAttribute(QStringLiteral("Size"), QString::number(font.pointSize()));
        item->setAttribute(QStringLiteral("Color"), colorToString(color));
        item->setAttribute(QStringLiteral("PosInfo"), posInfoText());
    }
    item->setAttribute(QStringLiteral("Source"), Source);
    item->setAttribute(QStringLiteral("FormatRes"), FormatRes);
}

void CLedRealTimeItem::loadFromXml(CFreeNode *item)
{
    Type = quint8(readInt(item->attribute(QStringLiteral("Type"))));
    Source = item->attribute(QStringLiteral("Source"));
    if (Type == 0) {
        font.setFamily(item->attribute(QStringLiteral("Family")));
        // A size of 0 leaves the font at the size it already has, since setPointSize needs a value
        // above zero.
        if (const int size = readFontSize(item->attribute(QStringLiteral("Size"))))
            font.setPointSize(size);
        color = stringToColor(item->attribute(QStringLiteral("Color")));
        setPosInfo(item->attribute(QStringLiteral("PosInfo")));
    }
    // The rendered file lies in down/; a name with a folder part could reach outside it.
    FormatRes = bareFileName(item->attribute(QStringLiteral("FormatRes")), "real-time resource");
}

// The id is the resource's position in its list. The file name goes on the level3 node itself, the
// details on a node beneath it, and only text carries its characters and positions along.
void CLedRealTimeItem::exportForDownLoad(CFreeNode *level3, int id) const
{
    // With no FormatRes the path is the folder alone; as that ends in a separator, fileName() is
    // empty and the resource is left out.
    const QString file = QFileInfo(formatResPath()).fileName();
    if (file.isEmpty())
        return;
    addKey(level3, QStringLiteral("MaterialPath"), file);
    std::unique_ptr<CFreeNode> node(addStructureNode(level3, 4, 0));
    addKey(node.get(), QStringLiteral("Id"), id);
    addKey(node.get(), QStringLiteral("Path"), FormatRes);
    if (Type == 0) {
        addKey(node.get(), QStringLiteral("Text"), Source);
        addKey(node.get(), QStringLiteral("PosInfo"), posInfoText());
    }
}

// ---------------------------------------------------------------- CLedRealTimeTask

CLedRealTimeTask::CLedRealTimeTask() = default;

CLedRealTimeTask::~CLedRealTimeTask()
{
    delete pixmap;
}

// Packs both alignments into one byte, horizontal in the low four bits and vertical in the high
// four: h = 2 and v = 1 give 1 * 16 + 2 = 18. 255 stands for no alignment and cannot clash, as the
// largest packed value is 34. An index outside 0 to 2 counts as 0.
void CLedRealTimeTask::setAlign(bool none, int h, int v)
{
    if (none) {
        Align = 255;
        return;
    }
    if (h < 0 || h > 2)
        h = 0;
    Align = quint8(h);
    if (v >= 0 && v <= 2)
        Align = quint8(v * 16 + h);
}

void CLedRealTimeTask::saveToXml(CFreeNode *item) const
{
    item->setAttribute(QStringLiteral("RectId"), QString::number(RectId));
    item->setAttribute(QStringLiteral("ResId"), QString::number(ResId));
    item->setAttribute(QStringLiteral("IsClear"), flagText(IsClear));
    item->setAttribute(QStringLiteral("IsRectReset"), flagText(IsRectReset));
    item->setAttribute(QStringLiteral("IsPart"), flagText(IsPart));
    item->setAttribute(QStringLiteral("PartText"), PartText);
    item->setAttribute(QStringLiteral("Align"), QString::number(Align));
}

void CLedRealTimeTask::loadFromXml(CFreeNode *item)
{
    RectId = readInt(item->attribute(QStringLiteral("RectId")));
    ResId = readInt(item->attribute(QStringLiteral("ResId")));
    Align = quint8(readInt(item->attribute(QStringLiteral("Align"))) & 0xff);
    IsClear = flagAttr(item, "IsClear");
    IsRectReset = flagAttr(item, "IsRectReset");
    IsPart = flagAttr(item, "IsPart");
    PartText = item->attribute(QStringLiteral("PartText"));
}

// Returns a new pixmap owned by the caller, or null when there is no resource or its picture
// cannot be had. Without alignment the source comes back at its own size; otherwise it is placed
// unscaled on a transparent pixmap of the rectangle's size.
QPixmap *CLedRealTimeTask::buildPixmap(const QRect *rect, const CLedRealTimeItem *res) const
{
    if (!res)
        return nullptr;
    QPixmap *source = nullptr;
    // Anything but text is read from Source, so it does not depend on formatRes having run; text
    // does, because textPixmap loads the rendered file.
    if (res->Type != 0) {
        const QImage file = readPicture(res->Source, QSize());
        if (!file.isNull())
            source = new QPixmap(QPixmap::fromImage(file));
    } else {
        source = res->textPixmap(IsPart, PartText);
    }
    if (!source || Align == 255 || !rect)
        return source;
    const int w = rect->width();
    const int h = rect->height();
    // At least 1 by 1, since a pixmap with a zero side is null and could not be painted on.
    auto *result = new QPixmap(qMax(w, 1), qMax(h, 1));
    result->fill(Qt::transparent);
    // Undoes the packing of setAlign. For a 100 by 40 rectangle, a 60 by 20 source and Align 18,
    // hIndex is 2 and x = 100 - 60 = 40, vIndex is 1 and y = (40 - 20) / 2 = 10. A source larger
    // than the rectangle gets a negative offset and is cut off.
    const int hIndex = Align & 0x0f;
    const int vIndex = Align >> 4;
    int x = 0;
    if (hIndex == 1)
        x = (w - source->width()) / 2;
    else if (hIndex == 2)
        x = w - source->width();
    int y = 0;
    if (vIndex == 1)
        y = (h - source->height()) / 2;
    else if (vIndex == 2)
        y = h - source->height();
    {
        // The inner scope ends the painter before result is handed out, as a pixmap should not be
        // passed on while it is still being painted.
        QPainter painter(result);
        painter.drawPixmap(x, y, *source);
    }
    delete source;
    return result;
}

// ---------------------------------------------------------------- CLedRealTimeFreshWidget

CLedRealTimeFreshWidget::CLedRealTimeFreshWidget(QWidget *parent, const QRect &rect)
    : CLedBaseItem(parent, rect)
{
}

// The three lists hold plain pointers that this widget owns, so their entries have to be deleted
// here.
CLedRealTimeFreshWidget::~CLedRealTimeFreshWidget()
{
    clearResources();
    clearRects();
    clearTasks();
}

// Tasks keep their ResId; until the list is filled again resourceAt gives null for them.
void CLedRealTimeFreshWidget::clearResources()
{
    qDeleteAll(RTResList);
    RTResList.clear();
}

void CLedRealTimeFreshWidget::clearRects()
{
    qDeleteAll(RTRectList);
    RTRectList.clear();
}

void CLedRealTimeFreshWidget::clearTasks()
{
    qDeleteAll(RTTaskList);
    RTTaskList.clear();
}

CLedRealTimeItem *CLedRealTimeFreshWidget::resourceAt(int n) const
{
    return n >= 0 && n < RTResList.size() ? RTResList.at(n) : nullptr;
}

// Tasks may hold an id that no list entry matches, for instance from a loaded project, so lookups
// by position return null instead of failing. The pointer stays owned by the list.
QRect *CLedRealTimeFreshWidget::rectAt(int n) const
{
    return n >= 0 && n < RTRectList.size() ? RTRectList.at(n) : nullptr;
}

CLedRealTimeTask *CLedRealTimeFreshWidget::taskAt(int n) const
{
    return n >= 0 && n < RTTaskList.size() ? RTTaskList.at(n) : nullptr;
}

// Several tasks may name the same rectangle; the first in list order is returned, or null if there
// is none.
CLedRealTimeTask *CLedRealTimeFreshWidget::findTaskByRect(int rectId) const
{
    for (CLedRealTimeTask *task : RTTaskList) {
        if (task->RectId == rectId)
            return task;
    }
    return nullptr;
}

// The new entry goes to the end, so positions held by tasks stay right. Nothing is rendered yet:
// FormatRes is made later by formatRes.
void CLedRealTimeFreshWidget::addResource(const QFont &font, const QColor &color, const QString &text)
{
    auto *res = new CLedRealTimeItem;
    res->font = font;
    res->color = color;
    res->Source = text;
    RTResList.append(res);
}

// Takes ownership of rect, which must be on the heap because the list deletes it. Null is ignored.
void CLedRealTimeFreshWidget::addRect(QRect *rect)
{
    if (rect)
        RTRectList.append(rect);
}

// Returns how many tasks went with the resource. Removing resource 1 while tasks name 0, 1 and 3
// leaves tasks naming 0 and 2, and returns 1. A task with IsClear set is kept even if it named the
// removed resource.
int CLedRealTimeFreshWidget::removeResource(int n)
{
    if (n < 0 || n >= RTResList.size())
        return 0;
    delete RTResList.takeAt(n);
    int dropped = 0;
    // Runs from the end so that taking an entry out does not shift those still to be visited.
    for (int i = RTTaskList.size() - 1; i >= 0; --i) {
        CLedRealTimeTask *task = RTTaskList.at(i);
        if (task->ResId == n && !task->IsClear) {
            delete RTTaskList.takeAt(i);
            ++dropped;
        } else if (task->ResId > n) {
            --task->ResId;
        }
    }
    return dropped;
}

// Works like removeResource, except that a task naming the removed rectangle is dropped whatever
// its flags are.
int CLedRealTimeFreshWidget::removeRect(int n)
{
    if (n < 0 || n >= RTRectList.size())
        return 0;
    delete RTRectList.takeAt(n);
    int dropped = 0;
    for (int i = RTTaskList.size() - 1; i >= 0; --i) {
        CLedRealTimeTask *task = RTTaskList.at(i);
        if (task->RectId == n) {
            delete RTTaskList.takeAt(i);
            ++dropped;
        } else if (task->RectId > n) {
            --task->RectId;
        }
    }
    return dropped;
}

namespace {

// The entries at a and b changed places: the tasks naming either follow it.
void swapIds(const QList<CLedRealTimeTask *> &tasks, int CLedRealTimeTask::*id, int a, int b)
{
    for (CLedRealTimeTask *task : tasks) {
        // The else matters: with two separate tests an id changed from a to b would be changed
        // straight back.
        if (task->*id == a)
            task->*id = b;
        else if (task->*id == b)
            task->*id = a;
    }
}

} // namespace

// The ids are swapped only if the entry really moved; otherwise tasks would point at the wrong
// resource. The task pixmaps stay valid, as each task still names the same resource.
void CLedRealTimeFreshWidget::moveResourceUp(int n)
{
    if (moveEntry(RTResList, n, -1))
        swapIds(RTTaskList, &CLedRealTimeTask::ResId, n, n - 1);
}

void CLedRealTimeFreshWidget::moveResourceDown(int n)
{
    if (moveEntry(RTResList, n, 1))
        swapIds(RTTaskList, &CLedRealTimeTask::ResId, n, n + 1);
}

void CLedRealTimeFreshWidget::moveRectUp(int n)
{
    if (moveEntry(RTRectList, n, -1))
        swapIds(RTTaskList, &CLedRealTimeTask::RectId, n, n - 1);
}

void CLedRealTimeFreshWidget::moveRectDown(int n)
{
    if (moveEntry(RTRectList, n, 1))
        swapIds(RTTaskList, &CLedRealTimeTask::RectId, n, n + 1);
}

// No ids need adjusting, because nothing else here refers to a task by its position.
bool CLedRealTimeFreshWidget::removeTask(int n)
{
    if (n < 0 || n >= RTTaskList.size())
        return false;
    delete RTTaskList.takeAt(n);
    return true;
}

// Rebuilds the cached pixmap of one task, or of the whole list when task is null.
void CLedRealTimeFreshWidget::refreshTaskPixmap(CLedRealTimeTask *task)
{
    if (!task) {
        for (CLedRealTimeTask *each : RTTaskList)
            refreshTaskPixmap(each);
        return;
    }
    delete task->pixmap;
    // Reset at once, so that a missing resource or an invalid rectangle leaves null, which
    // paintEvent skips, and not a deleted pointer.
    task->pixmap = nullptr;
    const QRect *rect = rectAt(task->RectId);
    const CLedRealTimeItem *res = resourceAt(task->ResId);
    if (rect && rect->isValid() && res)
        task->pixmap = task->buildPixmap(rect, res);
}

void CLedRealTimeFreshWidget::fitToParent()
{
    if (QWidget *parent = parentWidget())
        resize(parent->width(), parent->height());
}

// The widget takes its parent's size first, because its width and height are the bounds that
// formatRes applies to pictures.
void CLedRealTimeFreshWidget::formatAll()
{
    fitToParent();
    for (CLedRealTimeItem *res : RTResList)
        res->formatRes(width(), height());
}

void CLedRealTimeFreshWidget::saveResources(CFreeNode *regionNode) const
{
    std::unique_ptr<CFreeNode> list(addList(regionNode, ResListName));
    for (const CLedRealTimeItem *res : RTResList) {
        std::unique_ptr<CFreeNode> item(list->addChild(QStringLiteral("Item")));
        res->saveToXml(item.get());
    }
}

void CLedRealTimeFreshWidget::saveRects(CFreeNode *regionNode) const
{
    std::unique_ptr<CFreeNode> list(addList(regionNode, RectListName));
    for (const QRect *rect : RTRectList) {
        std::unique_ptr<CFreeNode> item(list->addChild(QStringLiteral("Item")));
        item->setAttribute(QStringLiteral("X"), QString::number(rect->left()));
        item->setAttribute(QStringLiteral("Y"), QString::number(rect->top()));
        // QRect::width() counts both edges, so loadAttributes has to subtract 1 again when it
        // computes the right edge.
        item->setAttribute(QStringLiteral("W"), QString::number(rect->width()));
        item->setAttribute(QStringLiteral("H"), QString::number(rect->height()));
    }
}

void CLedRealTimeFreshWidget::saveTasks(CFreeNode *regionNode) const
{
    std::unique_ptr<CFreeNode> list(addList(regionNode, TaskListName));
    for (const CLedRealTimeTask *task : RTTaskList) {
        std::unique_ptr<CFreeNode> item(list->addChild(QStringLiteral("Item")));
        task->saveToXml(item.get());
    }
}

void CLedRealTimeFreshWidget::saveAttributes(CFreeNode *regionNode) const
{
    saveResources(regionNode);
    saveRects(regionNode);
    saveTasks(regionNode);
}

// Replaces each list that the node contains and leaves a list that is absent as it was. The lists
// are told apart by their Name attribute, so they may come in any order.
void CLedRealTimeFreshWidget::loadAttributes(CFreeNode *regionNode)
{
    std::unique_ptr<QList<CFreeNode *>> lists(regionNode->children(QStringLiteral("List")));
    for (CFreeNode *list : *lists) {
        const QString name = list->attribute(QStringLiteral("Name"));
        const int count = list->childCount();
        if (name == ResListName) {
            clearResources();
            for (int i = 0; i < count; ++i) {
                std::unique_ptr<CFreeNode> item(list->childAt(i));
                auto *res = new CLedRealTimeItem;
                res->loadFromXml(item.get());
                RTResList.append(res);
            }
        } else if (name == RectListName) {
            clearRects();
            for (int i = 0; i < count; ++i) {
                std::unique_ptr<CFreeNode> item(list->childAt(i));
                auto *rect = new QRect(0, 0, 0, 0);
                const int x = readInt(item->attribute(QStringLiteral("X")));
                const int y = readInt(item->attribute(QStringLiteral("Y")));
                // QRect stores its last column and row, not its size: X = 10 and W = 50 give a
                // right edge of 59, and width() is 50 again.
                rect->setCoords(x, y, x + readInt(item->attribute(QStringLiteral("W"))) - 1,
                                y + readInt(item->attribute(QStringLiteral("H"))) - 1);
                RTRectList.append(rect);
            }
        } else if (name == TaskListName) {
            clearTasks();
            for (int i = 0; i < count; ++i) {
                std::unique_ptr<CFreeNode> item(list->childAt(i));
                auto *task = new CLedRealTimeTask;
                task->loadFromXml(item.get());
                RTTaskList.append(task);
            }
        }
    }
    // The unique_ptr frees only the QList, so the nodes in it are deleted separately.
    qDeleteAll(*lists);
    // Left until last because a task pixmap needs both its rectangle and its resource, and these
    // lists may follow the task list.
    refreshTaskPixmap(nullptr);
}

void CLedRealTimeFreshWidget::exportResources(CFreeNode *level3) const
{
    for (int i = 0; i < RTResList.size(); ++i)
        RTResList.at(i)->exportForDownLoad(level3, i);
}

// The id is the list position, the same number that tasks use as RectId.
void CLedRealTimeFreshWidget::exportRects(CFreeNode *level3) const
{
    for (int i = 0; i < RTRectList.size(); ++i) {
        const QRect *rect = RTRectList.at(i);
        std::unique_ptr<CFreeNode> node(addStructureNode(level3, 4, 1));
        addKey(node.get(), QStringLiteral("Id"), i);
        addKey(node.get(), QStringLiteral("X"), rect->left());
        addKey(node.get(), QStringLiteral("Y"), rect->top());
        addKey(node.get(), QStringLiteral("W"), rect->width());
        addKey(node.get(), QStringLiteral("H"), rect->height());
    }
}

// Tasks are drawn in list order, so later ones cover earlier ones where rectangles overlap. Each
// pixmap is scaled to its rectangle: an aligned one already has that size, while one without
// alignment is stretched to fill it.
void CLedRealTimeFreshWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_Opacity);
    for (const CLedRealTimeTask *task : RTTaskList) {
        if (!task->pixmap || task->pixmap->isNull())
            continue;
        const QRect *rect = rectAt(task->RectId);
        if (!rect || !rect->isValid())
            continue;
        painter.drawPixmap(*rect, *task->pixmap);
    }
}

// ---------------------------------------------------------------- CLedRealTimeFresh

namespace {

QRect wholeParent(QWidget *parent)
{
    return parent ? QRect(0, 0, parent->width(), parent->height()) : QRect(0, 0, 0, 0);
}

} // namespace

// Covers the whole parent at its present size. right() and bottom() are the last column and row,
// so a parent 128 wide passes 127.
CLedRealTimeFresh::CLedRealTimeFresh(QWidget *parent)
    : CLedRegion(parent, 0, 0, wholeParent(parent).right(), wholeParent(parent).bottom())
{
    name = QStringLiteral("RealTimeFresh");
    type = LED_Type_RealTimeFresh;
    resizable = false;
    itemWidget = new CLedRealTimeFreshWidget(parent, rect);
}

CLedRealTimeFresh::~CLedRealTimeFresh() = default;

// Gives null if itemWidget is absent or of another class, which is why the callers test the
// result.
CLedRealTimeFreshWidget *CLedRealTimeFresh::freshWidget() const
{
    return qobject_cast<CLedRealTimeFreshWidget *>(itemWidget);
}

void CLedRealTimeFresh::saveToXml(CFreeNode *programNode)
{
    std::unique_ptr<CFreeNode> node(saveBaseNode(programNode));
    if (CLedRealTimeFreshWidget *widget = freshWidget())
        widget->saveAttributes(node.get());
}

void CLedRealTimeFresh::loadFromXml(CFreeNode *node)
{
    loadBaseNode(node);
    if (CLedRealTimeFreshWidget *widget = freshWidget())
        widget->loadAttributes(node);
}

bool CLedRealTimeFresh::exportForDownLoad(CFreeNode *programNode)
{
    // A resource's picture is made from its text or file: one the project names that is not
    // whole in down/ (a project saved on another machine or in another working folder, or a
    // picture never made) is made now, as the size count makes it.
    formatResources(true);
    // Has to follow the formatting above, as the export writes the FormatRes names set there.
    std::unique_ptr<CFreeNode> node(saveBaseNode(programNode));
    std::unique_ptr<CFreeNode> level3(addStructureNode(node.get(), 3, 9));
    if (CLedRealTimeFreshWidget *widget = freshWidget()) {
        widget->exportResources(level3.get());
        widget->exportRects(level3.get());
    }
    return true;
}

void CLedRealTimeFresh::appendDownFiles(QStringList &files)
{
    CLedRealTimeFreshWidget *widget = freshWidget();
    if (!widget)
        return;
    for (const CLedRealTimeItem *res : widget->RTResList)
        files.append(QFileInfo(res->formatResPath()).fileName());
}

// Only resources count: a region with rectangles or tasks but no resource is still empty.
bool CLedRealTimeFresh::isEmpty()
{
    CLedRealTimeFreshWidget *widget = freshWidget();
    return !widget || widget->RTResList.isEmpty();
}

// With ready false every resource is formatted again before it is counted, so the call changes
// files and FormatRes; with ready true it only adds up the sizes of the files already named. A
// missing file adds 0.
qint64 CLedRealTimeFresh::downFilesSize(bool ready)
{
    CLedRealTimeFreshWidget *widget = freshWidget();
    if (!widget)
        return 0;
    qint64 total = 0;
    for (CLedRealTimeItem *res : widget->RTResList) {
        if (!ready)
            res->formatRes(widget->width(), widget->height());
        if (!res->FormatRes.isEmpty())
            total += QFileInfo(res->formatResPath()).size();
    }
    return total;
}

// With missingOnly set, resources whose file is already whole are skipped; otherwise each one that
// can be made is made again.
void CLedRealTimeFresh::formatResources(bool missingOnly)
{
    CLedRealTimeFreshWidget *widget = freshWidget();
    if (!widget)
        return;
    for (CLedRealTimeItem *res : widget->RTResList) {
        if (missingOnly && !res->FormatRes.isEmpty() && isWholeDownFile(gDownDir, res->FormatRes))
            continue;
        // A picture whose file is gone keeps the name of the copy it had; so does a resource
        // from which nothing can be made.
        if (res->Type == 1 && !QFileInfo(res->Source).isFile())
            continue;
        // Taken beforehand because formatRes may empty the name before it knows whether a new file
        // can be made.
        const QString held = res->FormatRes;
        res->formatRes(widget->width(), widget->height());
        if (res->FormatRes.isEmpty())
            res->FormatRes = held;
    }
}

void CLedRealTimeFresh::computeValuesForFile()
{
    formatResources(false);
}

// The program is passed as the parent widget, so the new region takes the size the program has
// when the maker is called.
CLedRegionMaker realTimeRegionMaker()
{
    return [](CLedProgram *program) -> CLedRegion * { return new CLedRealTimeFresh(program); };
}
