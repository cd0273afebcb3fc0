/*
 * Connects the counting regions to the project file and the sign export: a region writes or reads
 * its base node itself and passes the rest of the work to its CLedCountWidget. On export the
 * widget stores its pictures first and then writes the device node, which names those files.
 * Without such a widget a region still saves and loads its base node, but its export fails and its
 * files count as zero bytes.
 */
#include "cledcountregions.h"

#include "cfreenode.h"
#include "cledcountwidget.h"
#include "cledprogram.h"
#include "leddownload.h"
#include "ledxmlnodes.h"

#include <memory>

CLedCountRegion::CLedCountRegion(QWidget *parent, int x1, int y1, int x2, int y2)
    : CLedRegion(parent, x1, y1, x2, y2)
{
}

CLedCountWidget *CLedCountRegion::countWidget() const
{
    return qobject_cast<CLedCountWidget *>(itemWidget);
}

void CLedCountRegion::saveToXml(CFreeNode *programNode)
{
    std::unique_ptr<CFreeNode> node(saveBaseNode(programNode));
    if (CLedCountWidget *widget = countWidget())
        widget->saveToXml(node.get());
}

void CLedCountRegion::loadFromXml(CFreeNode *node)
{
    loadBaseNode(node);
    if (CLedCountWidget *widget = countWidget())
        widget->loadFromXml(node);
}

bool CLedCountRegion::exportForDownLoad(CFreeNode *programNode)
{
    CLedCountWidget *widget = countWidget();
    if (!widget)
        return false;
    std::unique_ptr<CFreeNode> region(saveBaseNode(programNode));
    std::unique_ptr<CFreeNode> node(addStructureNode(region.get(), 3, deviceTypeCode(type)));
    // The pictures come first, since saveDownAttributes writes the file names set here. A failed
    // store does not stop the node from being written; the caller learns of it from the return
    // value.
    const bool ok = widget->renderDownFiles();
    widget->saveDownAttributes(node.get());
    return ok;
}

void CLedCountRegion::appendDownFiles(QStringList &files)
{
    if (CLedCountWidget *widget = countWidget())
        widget->appendDownFiles(files);
}

qint64 CLedCountRegion::downFilesSize(bool ready)
{
    CLedCountWidget *widget = countWidget();
    if (!widget)
        return 0;
    // The size is read through the names the widget holds, so they have to be set before the sum.
    if (!ready)
        widget->renderDownFiles();
    return widget->downFilesSize();
}

CLedTiming::CLedTiming(QWidget *parent, int x1, int y1, int x2, int y2)
    : CLedCountRegion(parent, x1, y1, x2, y2)
{
    name = QStringLiteral("timing");
    type = LED_Type_Timing;
    auto *widget = new CLedTimingWidget(parent, rect);
    itemWidget = widget;
    // The count changes with the clock; temperature and humidity show a fixed sample and need no
    // ticking.
    widget->setTicking(true);
}

CLedTemp::CLedTemp(QWidget *parent, int x1, int y1, int x2, int y2)
    : CLedCountRegion(parent, x1, y1, x2, y2)
{
    name = QStringLiteral("Temperature");
    type = LED_Type_Temp;
    itemWidget = new CLedTempWidget(parent, rect);
}

CLedHumid::CLedHumid(QWidget *parent, int x1, int y1, int x2, int y2)
    : CLedCountRegion(parent, x1, y1, x2, y2)
{
    name = QStringLiteral("Humid");
    type = LED_Type_Humid;
    itemWidget = new CLedHumidWidget(parent, rect);
}

CLedRegionMaker timingRegionMaker()
{
    return [](CLedProgram *program) -> CLedRegion * { return new CLedTiming(program, 0, 0, -1, -1); };
}

CLedRegionMaker tempRegionMaker()
{
    return [](CLedProgram *program) -> CLedRegion * { return new CLedTemp(program, 0, 0, -1, -1); };
}

CLedRegionMaker humidRegionMaker()
{
    return [](CLedProgram *program) -> CLedRegion * { return new CLedHumid(program, 0, 0, -1, -1); };
}
