/*
 * Keeps a media region's play list entirely in its CLedMediaWidget; the region itself only
 * translates that list to and from project XML, controller nodes and download file names. Project
 * saving and loading hand the "List" element to the widget, while the export methods walk
 * mediaList directly. Converted names are read through fileMd5(), whose lock matters because the
 * conversion worker may be writing them.
 */
#include "cledmedia.h"

#include "cfreenode.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "cledprogram.h"
#include "cledregionfactory.h"
#include "leddownfolder.h"
#include "leddownload.h"
#include "ledxmlnodes.h"

#include <QFileInfo>

#include <memory>

CLedMedia::CLedMedia(QWidget *parent, int x1, int y1, int x2, int y2)
    : CLedRegion(parent, x1, y1, x2, y2)
{
    name = QStringLiteral("Media");
    type = LED_Type_Media;
    // The base constructor has already settled rect, and the widget keeps the address of resizable
    // to write to it later.
    itemWidget = new CLedMediaWidget(parent, rect, &resizable);
}

CLedMedia::~CLedMedia()
{
    // The widget goes later than the region: it must not write into the region's flag.
    if (CLedMediaWidget *widget = mediaWidget())
        widget->regionResizable = nullptr;
}

CLedMediaWidget *CLedMedia::mediaWidget() const
{
    // Gives null when itemWidget is missing or of another class, so callers test the result.
    return qobject_cast<CLedMediaWidget *>(itemWidget);
}

void CLedMedia::saveToXml(CFreeNode *programNode)
{
    std::unique_ptr<CFreeNode> node(saveBaseNode(programNode));
    if (CLedMediaWidget *widget = mediaWidget())
        widget->saveList(node.get());
}

void CLedMedia::loadFromXml(CFreeNode *node)
{
    // The base node is read before the list because every loaded item looks up its conversion by
    // the widget's size.
    loadBaseNode(node);
    std::unique_ptr<CFreeNode> list(node->findPath(QStringLiteral("List")));
    CLedMediaWidget *widget = mediaWidget();
    // Without a "List" child the present play list stays; loadList would clear it first.
    if (list && widget)
        widget->loadList(list.get());
}

bool CLedMedia::exportForDownLoad(CFreeNode *programNode)
{
    std::unique_ptr<CFreeNode> node(saveBaseNode(programNode));
    CLedMediaWidget *widget = mediaWidget();
    if (!widget)
        return true;
    for (CLedMediaInfo *item : qAsConst(widget->mediaList)) {
        std::unique_ptr<CFreeNode> content(node->addChild(QStringLiteral("Node")));
        content->setAttribute(QStringLiteral("Level"), QStringLiteral("3"));
        content->setAttribute(QStringLiteral("Type"), QString::number(deviceTypeCode(LED_Type_Media)));
        addKey(content.get(), QStringLiteral("Path"), QFileInfo(gDownDir + item->fileMd5()).fileName());
        addKey(content.get(), QStringLiteral("SoundVolume"), qint64(item->Volume));
    }
    return true;
}

void CLedMedia::appendDownFiles(QStringList &files)
{
    if (CLedMediaWidget *widget = mediaWidget()) {
        for (CLedMediaInfo *item : qAsConst(widget->mediaList))
            files << QFileInfo(gDownDir + item->fileMd5()).fileName();
    }
}

bool CLedMedia::isEmpty()
{
    CLedMediaWidget *widget = mediaWidget();
    return !widget || widget->mediaList.isEmpty();
}

qint64 CLedMedia::downFilesSize(bool)
{
    qint64 total = 0;
    if (CLedMediaWidget *widget = mediaWidget()) {
        for (CLedMediaInfo *item : qAsConst(widget->mediaList)) {
            const QString name = item->fileMd5();
            // An unconverted item has no file name yet and adds nothing to the total.
            if (!name.isEmpty())
                addDownFileSize(name, total);
        }
    }
    return total;
}

CLedRegionMaker mediaRegionMaker()
{
    return [](CLedProgram *program) -> CLedRegion * { return new CLedMedia(program, 0, 0, -1, -1); };
}
