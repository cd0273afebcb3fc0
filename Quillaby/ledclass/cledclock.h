#ifndef CLEDCLOCK_H
#define CLEDCLOCK_H

#include "cledregion.h"
#include "cledregionfactory.h"

class CLedClockWidget;
class CLedProgram;

// A clock region (kind 2): an analog dial with hands, or text lines of the lunar date, the date,
// the week day and the time, previewed by a CLedClockWidget.
class CLedClock : public CLedRegion
{
public:
    // Corners inclusive; a rectangle with right < left or bottom < top gives the upper-left quarter.
    CLedClock(QWidget *parent, int x1, int y1, int x2, int y2);

    void saveToXml(CFreeNode *programNode) override;
    void loadFromXml(CFreeNode *node) override;
    // A text-line node (device type 5) when a line is shown, then a dial node (type 4) for an
    // analog clock, each under a region node of its own; the pictures go into down/.
    bool exportForDownLoad(CFreeNode *programNode) override;
    void appendDownFiles(QStringList &files) override;
    bool isEmpty() override;
    qint64 downFilesSize(bool ready) override;

    CLedClockWidget *clockWidget() const;
};

// The maker the project reader and the Add action use for clock regions.
CLedRegionMaker clockRegionMaker();

#endif // CLEDCLOCK_H
