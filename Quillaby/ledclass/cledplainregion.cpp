/*
 * Supplies the fallback region, which writes just its base node and, for the controller, one bare
 * content node, and fills the table of region makers. installPlainRegionKinds walks the range of
 * kinds and gives those still without a maker either their own class's maker or one that builds
 * the fallback. A maker runs later, when a region is wanted, and receives the program as its
 * argument.
 */
#include "cledplainregion.h"

#include "cfreenode.h"
#include "cledmedia.h"
#include "cledbaseitem.h"
#include "cledclock.h"
#include "cledcountregions.h"
#include "cledgraphic.h"
#include "cledprogram.h"
#include "cledrealtime.h"
#include "cledregionfactory.h"
#include "cledtable.h"
#include "cledtext.h"
#include "leddownload.h"

CLedPlainRegion::CLedPlainRegion(CLedProgram *program, int kind, int x1, int y1, int x2, int y2)
    : CLedRegion(program, x1, y1, x2, y2)
{
    type = kind;
    itemWidget = new CLedBaseItem(program, rect);
}

void CLedPlainRegion::saveToXml(CFreeNode *programNode)
{
    // The returned node object belongs to the caller; nothing more is added to it here, so it is
    // deleted at once.
    delete saveBaseNode(programNode);
}

void CLedPlainRegion::loadFromXml(CFreeNode *node)
{
    loadBaseNode(node);
}

bool CLedPlainRegion::exportForDownLoad(CFreeNode *programNode)
{
    CFreeNode *node = saveBaseNode(programNode);
    CFreeNode *content = node->addChild(QStringLiteral("Node"));
    content->setAttribute(QStringLiteral("Level"), QStringLiteral("3"));
    content->setAttribute(QStringLiteral("Type"), QString::number(deviceTypeCode(type)));
    delete content;
    delete node;
    return true;
}

// Adds no names, in step with downFilesSize returning 0: the region has no files to send.
void CLedPlainRegion::appendDownFiles(QStringList &)
{
}

qint64 CLedPlainRegion::downFilesSize(bool)
{
    return 0;
}

void installPlainRegionKinds()
{
    // Relies on the kinds being consecutive integers from LED_Type_Media to
    // LED_Type_RealTimeFresh; a kind numbered outside that range gets no maker here.
    for (int kind = LED_Type_Media; kind <= LED_Type_RealTimeFresh; ++kind) {
        if (hasRegionMaker(kind))
            continue;
        // Kinds with a class of their own.
        if (kind == LED_Type_Text) {
            setRegionMaker(kind, textRegionMaker());
            continue;
        }
        if (kind == LED_Type_Table) {
            setRegionMaker(kind, tableRegionMaker());
            continue;
        }
        if (kind == LED_Type_Graphic) {
            setRegionMaker(kind, graphicRegionMaker());
            continue;
        }
        if (kind == LED_Type_Clock) {
            setRegionMaker(kind, clockRegionMaker());
            continue;
        }
        if (kind == LED_Type_Timing) {
            setRegionMaker(kind, timingRegionMaker());
            continue;
        }
        if (kind == LED_Type_Temp) {
            setRegionMaker(kind, tempRegionMaker());
            continue;
        }
        if (kind == LED_Type_Humid) {
            setRegionMaker(kind, humidRegionMaker());
            continue;
        }
        if (kind == LED_Type_Media) {
            setRegionMaker(kind, mediaRegionMaker());
            continue;
        }
        if (kind == LED_Type_RealTimeFresh) {
            setRegionMaker(kind, realTimeRegionMaker());
            continue;
        }
        // kind is captured by value, since the loop variable has moved on or gone by the time the
        // maker is called. The corners 0, 0, -1, -1 put right below left, which selects the
        // default quarter rectangle.
        setRegionMaker(kind, [kind](CLedProgram *program) -> CLedRegion * {
            return new CLedPlainRegion(program, kind, 0, 0, -1, -1);
        });
    }
}
