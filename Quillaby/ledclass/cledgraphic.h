#ifndef CLEDGRAPHIC_H
#define CLEDGRAPHIC_H

#include "cledregion.h"
#include "cledregionfactory.h"

class CLedGraphicWidget;

// A picture region: a play list of pictures and GIFs shown one after another in its rectangle,
// each still picture with its own effects and times. Its widget holds the list.
class CLedGraphic : public CLedRegion
{
public:
    CLedGraphic(QWidget *parent, int x1, int y1, int x2, int y2);

    // The region node, then the list of pictures.
    void saveToXml(CFreeNode *programNode) override;
    void loadFromXml(CFreeNode *node) override;
    // One controller node per picture that has a file in down/: pictures larger than the screen
    // are squeezed to it, GIFs copied unchanged. A region left with no such picture is not written
    // at all. False when a picture could not be written.
    bool exportForDownLoad(CFreeNode *programNode) override;
    // The names of the pictures' files in down/; a picture without one adds nothing.
    void appendDownFiles(QStringList &files) override;
    // No picture, or none of them with a file left (neither its source nor its copy in down/).
    bool isEmpty() override;
    LeftOutWhy leftOutWhy() override;
    // Every picture without a file in down/ after the export: gone, no picture, too large or
    // damaged.
    QVector<LeftOutFile> leftOutFiles() override;
    qint64 downFilesSize(bool ready) override;

    CLedGraphicWidget *graphicWidget() const;
    // The size its pictures are stored at for the controller: at most the screen's, the size of
    // the program area the region lies on.
    QSize downBound() const;
};

// The maker the project reader and the Add action use for picture regions.
CLedRegionMaker graphicRegionMaker();

#endif // CLEDGRAPHIC_H
