#ifndef TESTS_BASEREGION_H
#define TESTS_BASEREGION_H

// A region with nothing but the base keys, standing in for a region kind in the project file and
// export suites. Its export writes the base node and one content node of the kind's device type,
// and names the files it was given.

#include "cfreenode.h"
#include "cledbaseitem.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledregionfactory.h"
#include "leddownfolder.h"
#include "leddownload.h"

#include <QStringList>

class BaseRegion : public CLedRegion
{
public:
    BaseRegion(QWidget *parent, int x1, int y1, int x2, int y2, int kind = LED_Type_Text)
        : CLedRegion(parent, x1, y1, x2, y2)
    {
        type = kind;
        name = QStringLiteral("Base");
        itemWidget = new CLedBaseItem(parent, rect);
    }

    void saveToXml(CFreeNode *programNode) override { delete saveBaseNode(programNode); }
    void loadFromXml(CFreeNode *node) override { loadBaseNode(node); }
    bool exportForDownLoad(CFreeNode *programNode) override
    {
        CFreeNode *node = saveBaseNode(programNode);
        CFreeNode *content = node->addChild(QStringLiteral("Node"));
        content->setAttribute(QStringLiteral("Level"), QStringLiteral("3"));
        content->setAttribute(QStringLiteral("Type"), QString::number(deviceTypeCode(type)));
        delete content;
        delete node;
        return exportSucceeds;
    }
    void appendDownFiles(QStringList &list) override { list << files; }
    bool isEmpty() override { return empty; }
    qint64 downFilesSize(bool) override
    {
        qint64 total = 0;
        for (const QString &f : files)
            addDownFileSize(f, total);
        return total;
    }

    QStringList files;
    bool empty = false;
    bool exportSucceeds = true;
};

// Installs BaseRegion as the class of every region kind for the project reader.
inline void installBaseRegionKinds()
{
    for (int kind = 0; kind <= LED_Type_RealTimeFresh; ++kind) {
        setRegionMaker(kind, [kind](CLedProgram *program) -> CLedRegion * {
            return new BaseRegion(program, 0, 0, -1, -1, kind);
        });
    }
}

#endif // TESTS_BASEREGION_H
