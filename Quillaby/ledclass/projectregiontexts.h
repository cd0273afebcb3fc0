#ifndef PROJECTREGIONTEXTS_H
#define PROJECTREGIONTEXTS_H

#include <QPair>
#include <QString>
#include <QVector>

class CFreeNode;

// A project file read with its regions one at a time, for a project that is only exported: the
// document of a hundred thousand regions, read whole, held some 10 kB a region (twice while it
// was read), where the regions' own data is a fraction of that.
//
// load reads the file as CFreeNode::loadFile does (a regular file, MaxFileBytes, no document type,
// MaxDepth) and makes the project's document with every region's element left empty, its start tag
// as written (the region elements are the "Node" children of the root's "Node" children, which
// the screen reads as programs and the programs as regions). While a ProjectRegionTexts is current
// on its thread, CLedProgram::loadFromXml takes each region's whole element from it, read on its
// own from the file's text, in the order the programs read them.
class ProjectRegionTexts
{
public:
    ProjectRegionTexts() = default;
    ~ProjectRegionTexts();
    ProjectRegionTexts(const ProjectRegionTexts &) = delete;
    ProjectRegionTexts &operator=(const ProjectRegionTexts &) = delete;

    // False when CFreeNode::loadFile would refuse the file, and when it is not laid out as the
    // program writes it (a declaration, a byte-order mark, bytes that are not UTF-8): the caller
    // reads it whole then.
    bool load(const QString &path);
    // The document with the regions' elements left empty; null before a load. The caller owns it.
    CFreeNode *takeSkeleton();
    int regionCount() const { return int(m_spans.size()); }

    // Makes this the reader CLedProgram::loadFromXml takes regions from on this thread, until it
    // goes.
    void makeCurrent();
    // The whole element of the region whose empty element (in the skeleton) is hollow, the next
    // one of the current reader; null when there is no current reader, or every region was given,
    // or the element read is not the one of hollow. The caller owns it.
    static CFreeNode *nextRegion(CFreeNode *hollow);

private:
    QString m_text;
    QVector<QPair<int, int>> m_spans;
    int m_next = 0;
    CFreeNode *m_skeleton = nullptr;
    bool m_current = false;
};

#endif // PROJECTREGIONTEXTS_H
