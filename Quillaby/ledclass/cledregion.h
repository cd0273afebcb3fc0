#ifndef CLEDREGION_H
#define CLEDREGION_H

#include "filekind.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

class CFreeNode;
class QWidget;

// Region kinds; also the Type of a region's project node.
enum LED_Type_Edit {
    LED_Type_Media = 0,
    LED_Type_Text = 1,
    LED_Type_Clock = 2,
    LED_Type_Graphic = 3,
    LED_Type_Timing = 4,
    LED_Type_Temp = 5,
    LED_Type_Humid = 6,
    LED_Type_Table = 7,
    LED_Type_RealTimeFresh = 8
};

// Why an export leaves a program's background music or a region out for having nothing to play,
// when the operator is told so: what was put in is gone or cannot be played or shown. None:
// nothing to tell (it goes out, or a region holds nothing the operator put in, as one just added
// or a text whose words were all deleted).
enum class LeftOutWhy {
    None,
    MusicMissing,
    MusicNotAudio,
    PicturesGone,
    NotPictures,
    TextFileMissing,
    NoTablePicture,
    // One file of a region left out (see LeftOutFile).
    PictureMissing,
    PictureNotAPicture,
    PictureTooLarge,
    PictureDamaged
};

// One file of a region that an export leaves out, named by its file name, and why; for a file
// that is not there, what stands under its name instead (a folder, a pipe, nothing, ...).
struct LeftOutFile
{
    LeftOutWhy why;
    QString file;
    FileKind kind = FileKind::Missing;
};

// A rectangle of a program with content of one kind and the preview widget that shows it.
// The kind's constructor sets type, name and itemWidget.
class CLedRegion
{
public:
    // A rectangle with right < left or bottom < top gives the upper-left quarter of parent.
    CLedRegion(QWidget *parent, int x1, int y1, int x2, int y2);
    virtual ~CLedRegion();

    virtual void saveToXml(CFreeNode *programNode) = 0;
    virtual void loadFromXml(CFreeNode *node) = 0;
    // Writes the controller nodes and renders the files; false when they could not be written.
    virtual bool exportForDownLoad(CFreeNode *programNode) = 0;
    virtual void appendDownFiles(QStringList &files) = 0;
    virtual void showItem();
    virtual bool isEmpty();
    virtual qint64 downFilesSize(bool ready) = 0;
    // Computes the region's computed values (computedvalues.h) from their sources as they are
    // now, before a save writes them; most kinds have none, or make them as they write.
    virtual void computeValuesForFile() {}
    // Asked of a region the export has just left out (empty, or nothing of it written): why, as
    // the files are after that export.
    virtual LeftOutWhy leftOutWhy();
    // Asked of a region the export has just written: the files the operator put in that it left
    // out all the same, in the region's order (none for most kinds).
    virtual QVector<LeftOutFile> leftOutFiles();

    void setRect(int x1, int y1, int x2, int y2);
    // Copies the widget's geometry into rect; the canvas moves the widget directly.
    QRect rectFromWidget();
    int width() const;
    int height() const;
    QPoint pos() const;
    // The preview's opacity; a media widget has none and is always opaque.
    float opacity() const;
    // Stored for the next repaint; changes nothing for a media region.
    void setOpacity(float value);
    void updateWidget();

    // Appends the region's base node (Level 2, Type = kind, then Width, Height, X_Coor, Y_Coor,
    // Alpha and Name) to a program node and returns a new wrapper on it for the kind's own keys;
    // the caller deletes the wrapper. Every kind's saveToXml and exportForDownLoad begin with it.
    CFreeNode *saveBaseNode(CFreeNode *programNode);
    // Reads the base keys of a region node; every kind's loadFromXml begins with it.
    void loadBaseNode(CFreeNode *node);
    // The program reader keeps a copy of the region's node as it was read, and the program writer
    // puts back into the node the kind has just written whatever of the copy was not written again:
    // keys of a newer version, or all of a kind that has no class of its own here. So a project
    // never loses what this version does not understand, and a kind's class needs nothing for it.
    void keepProjectNode(CFreeNode *node);
    void restoreProjectNode(CFreeNode *node);

    // Set while the project's edit-history text is written (CLedScreen::historyXml) or an undo or
    // redo reads the project back from it: a region then writes beside its keys what its own files
    // hold that an undo must give back (a text region's text), and reading such a node puts that
    // back into the files. A project file never holds it, and reading one never writes a file.
    static bool inHistory;
    class HistoryScope
    {
    public:
        HistoryScope() : m_was(inHistory) { inHistory = true; }
        ~HistoryScope() { inHistory = m_was; }
        HistoryScope(const HistoryScope &) = delete;
        HistoryScope &operator=(const HistoryScope &) = delete;

    private:
        bool m_was;
    };

    QRect rect;
    int type = -1;
    QString name = QStringLiteral("Item");
    bool resizable = true;
    quint8 dragging = 0;
    quint8 dragHandle = 18;
    QPoint dragOffset;
    QWidget *parentWidget = nullptr;
    QWidget *itemWidget = nullptr;
    // Set by a program that deletes its regions as it goes itself: the widget, its child, then goes
    // with it at once rather than from the event loop. Each object with a deletion pending searches
    // every pending event as it goes, so thousands of regions took the square of their number.
    bool widgetGoesWithProgram = false;

private:
    CFreeNode *keptNode = nullptr;
    Q_DISABLE_COPY(CLedRegion)
};

#endif // CLEDREGION_H
