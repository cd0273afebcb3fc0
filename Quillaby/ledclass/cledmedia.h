#ifndef CLEDMEDIA_H
#define CLEDMEDIA_H

#include "cledregion.h"
#include "cledregionfactory.h"

class CLedMediaWidget;

// A media region: a play list of videos in one rectangle of the sign. The sign is sent each video
// converted for the region's size; the preview plays the sources.
class CLedMedia : public CLedRegion
{
public:
    // Corners inclusive; a rectangle with right < left or bottom < top gives the upper-left quarter.
    CLedMedia(QWidget *parent, int x1, int y1, int x2, int y2);
    ~CLedMedia() override;

    void saveToXml(CFreeNode *programNode) override;
    void loadFromXml(CFreeNode *node) override;
    // One controller node per item: the converted file's name ("Path", empty while not converted)
    // and its volume. Readiness is checked before sending, not here.
    bool exportForDownLoad(CFreeNode *programNode) override;
    void appendDownFiles(QStringList &files) override;
    bool isEmpty() override;
    qint64 downFilesSize(bool ready) override;

    CLedMediaWidget *mediaWidget() const;
};

// The maker the project reader and the Add action use for media regions.
CLedRegionMaker mediaRegionMaker();

#endif // CLEDMEDIA_H
