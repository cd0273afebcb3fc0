#ifndef CLEDPLAINREGION_H
#define CLEDPLAINREGION_H

#include "cledregion.h"

class CLedProgram;

// A region of any kind that carries only what every region has: kind, name, rectangle and
// opacity, with an empty preview. It stands for a kind until that kind's own class is installed,
// so that a new region of it already lives in the tree, on the canvas, in the project file and in
// the export (its base node and an empty content node of the kind's device type).
class CLedPlainRegion : public CLedRegion
{
public:
    // Corners inclusive; a rectangle with right < left or bottom < top gives the upper-left quarter.
    CLedPlainRegion(CLedProgram *program, int kind, int x1, int y1, int x2, int y2);

    void saveToXml(CFreeNode *programNode) override;
    void loadFromXml(CFreeNode *node) override;
    bool exportForDownLoad(CFreeNode *programNode) override;
    void appendDownFiles(QStringList &files) override;
    qint64 downFilesSize(bool ready) override;
};

// Installs the class of every region kind that has none yet: the kind's own class where there is
// one, CLedPlainRegion for the others. Kinds with a maker already keep it.
void installPlainRegionKinds();

#endif // CLEDPLAINREGION_H
