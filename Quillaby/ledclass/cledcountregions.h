#ifndef CLEDCOUNTREGIONS_H
#define CLEDCOUNTREGIONS_H

#include "cledregion.h"
#include "cledregionfactory.h"

class CLedCountWidget;

// What the timing, temperature and humidity regions share: their keys, device node and files all
// come from their CLedCountWidget.
class CLedCountRegion : public CLedRegion
{
public:
    void saveToXml(CFreeNode *programNode) override;
    void loadFromXml(CFreeNode *node) override;
    // The region node with one content node of the kind's device type (6, 7, 8) holding where the
    // pieces stand and the pictures of the texts and glyph strips.
    bool exportForDownLoad(CFreeNode *programNode) override;
    void appendDownFiles(QStringList &files) override;
    qint64 downFilesSize(bool ready) override;

    CLedCountWidget *countWidget() const;

protected:
    CLedCountRegion(QWidget *parent, int x1, int y1, int x2, int y2);
};

// A count-down to, or count-up from, a target date and time (kind 4).
class CLedTiming : public CLedCountRegion
{
public:
    CLedTiming(QWidget *parent, int x1, int y1, int x2, int y2);
};

// The controller's temperature (kind 5).
class CLedTemp : public CLedCountRegion
{
public:
    CLedTemp(QWidget *parent, int x1, int y1, int x2, int y2);
};

// The controller's humidity (kind 6).
class CLedHumid : public CLedCountRegion
{
public:
    CLedHumid(QWidget *parent, int x1, int y1, int x2, int y2);
};

// The makers the project reader and the Add action use for the three kinds.
CLedRegionMaker timingRegionMaker();
CLedRegionMaker tempRegionMaker();
CLedRegionMaker humidRegionMaker();

#endif // CLEDCOUNTREGIONS_H
