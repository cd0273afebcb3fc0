/*
 * Wraps a clock preview widget as a program region; saving and loading handle the region's base
 * node first, then hand the same node to the widget.
 */
#include "cledclock.h"

#include "cfreenode.h"
#include "cledclockwidget.h"
#include "cledprogram.h"
#include "cledregionfactory.h"

CLedClock::CLedClock(QWidget *parent, int x1, int y1, int x2, int y2)
    : CLedRegion(parent, x1, y1, x2, y2)
{
    name = QStringLiteral("Clock");
    type = LED_Type_Clock;
    auto *widget = new CLedClockWidget(parent, rect);
    itemWidget = widget;
    // The timer starts only with the widget's first show event.
    widget->setTicking(true);
}

CLedClockWidget *CLedClock::clockWidget() const
{
    // Null if itemWidget is null or of another class, so each caller checks.
    return qobject_cast<CLedClockWidget *>(itemWidget);
}

void CLedClock::saveToXml(CFreeNode *programNode)
{
    CFreeNode *node = saveBaseNode(programNode);
    if (CLedClockWidget *widget = clockWidget())
        widget->saveAttributes(node);
    delete node;
}

void CLedClock::loadFromXml(CFreeNode *node)
{
    loadBaseNode(node);
    if (CLedClockWidget *widget = clockWidget())
        widget->loadAttributes(node);
}

bool CLedClock::isEmpty()
{
    CLedClockWidget *widget = clockWidget();
    return !widget || widget->isEmpty();
}

CLedRegionMaker clockRegionMaker()
{
    // With inclusive corners, 0 to -1 spans -1 - 0 + 1 = 0 pixels each way.
    return [](CLedProgram *program) -> CLedRegion * { return new CLedClock(program, 0, 0, -1, -1); };
}
