#ifndef CLEDREALTIME_H
#define CLEDREALTIME_H

#include "cledbaseitem.h"
#include "cledregion.h"
#include "cledregionfactory.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

class CFreeNode;
class QPixmap;

// One piece of content the operator can push into a rectangle of a real-time region while the
// sign plays: a line of text rendered to a picture, or a picture file. Its id on the sign is its
// position in the region's resource list.
class CLedRealTimeItem
{
public:
    CLedRealTimeItem();
    ~CLedRealTimeItem();

    // Source for a text, the file name of Source for a file (kinds 1 and 2), empty otherwise.
    QString displayName() const;
    QString formatResPath() const;
    // Renders the resource into down/ and keeps the file's name in FormatRes. A picture larger
    // than maxWidth x maxHeight is scaled to exactly that size; a text ignores both.
    void formatRes(int maxWidth, int maxHeight);
    // Rebuilds PosInfo and returns the text picture (null for an empty text); caller owns it.
    QPixmap *render();
    // The rendered text picture, whole or made of the strips of partText's characters (a
    // character missing from Source shows the first character's strip). Null for a file resource
    // or when nothing rendered is there. Caller owns it.
    QPixmap *textPixmap(bool part, const QString &partText) const;
    int charWidth(int n) const;
    int charLeft(int n) const;
    QString posInfoText() const;
    void setPosInfo(const QString &text);

    void saveToXml(CFreeNode *item) const;
    void loadFromXml(CFreeNode *item);
    // The MaterialPath key and the resource node of the export, under the content node; nothing
    // when the resource has no rendered file.
    void exportForDownLoad(CFreeNode *level3, int id) const;

    QString Source;
    quint8 Type = 0; // 0 text, 1 picture file, 2 another file kind
    QString FormatRes;
    QFont font;
    QColor color = QColor(255, 0, 0, 255);
    // Right edge of character i of the rendered text (the metrics' width of the first i + 1
    // characters, widened where a character's ink needs it, textToPositionedStrip); null until
    // the first rendering or reading.
    QList<int> *PosInfo = nullptr;

private:
    Q_DISABLE_COPY(CLedRealTimeItem)
};

// Which resource is shown in which rectangle, stretched or aligned, whole or only some of its
// characters, or the rectangle cleared. Ids are list positions of the region.
class CLedRealTimeTask
{
public:
    CLedRealTimeTask();
    ~CLedRealTimeTask();

    bool isAlignNone() const { return Align == 255; }
    int alignH() const { return isAlignNone() ? 0 : (Align & 0x0f); }
    int alignV() const { return isAlignNone() ? 0 : (Align >> 4); }
    quint8 align() const { return Align; }
    // none: 255 (stretched). Otherwise vertical index * 16 + horizontal index; an index outside
    // 0..2 counts as 0.
    void setAlign(bool none, int h, int v);

    void saveToXml(CFreeNode *item) const;
    void loadFromXml(CFreeNode *item);
    // The preview of the task in rect (caller owns it); null when the resource has no picture.
    QPixmap *buildPixmap(const QRect *rect, const CLedRealTimeItem *res) const;

    int RectId = 0;
    int ResId = 0;
    bool IsClear = false;
    bool IsRectReset = true;
    bool IsPart = false;
    QString PartText;
    int PlayTime = 0; // seconds, 0 none; kept in memory for sending only
    QPixmap *pixmap = nullptr;
    quint8 Align = 255;

private:
    Q_DISABLE_COPY(CLedRealTimeTask)
};

// The preview of a real-time region: the resources, the rectangles (inclusive corners in program
// pixels) and the tasks, each task's picture drawn into its rectangle.
class CLedRealTimeFreshWidget : public CLedBaseItem
{
    Q_OBJECT
public:
    CLedRealTimeFreshWidget(QWidget *parent, const QRect &rect);
    ~CLedRealTimeFreshWidget() override;

    CLedRealTimeItem *resourceAt(int n) const;
    QRect *rectAt(int n) const;
    CLedRealTimeTask *taskAt(int n) const;
    CLedRealTimeTask *findTaskByRect(int rectId) const;

    void addResource(const QFont &font, const QColor &color, const QString &text);
    void addRect(QRect *rect);
    // Tasks follow what they name: the ids of the tasks after a removed entry go down by one, and
    // the tasks that needed the removed entry are deleted (a clearing task needs no resource).
    // The removals return how many tasks were deleted; moves keep every task on its entry.
    // A position outside the list changes nothing.
    int removeResource(int n);
    int removeRect(int n);
    void moveResourceUp(int n);
    void moveResourceDown(int n);
    void moveRectUp(int n);
    void moveRectDown(int n);
    // Deletes the task at n; false for a position outside the list.
    bool removeTask(int n);

    // Rebuilds the picture of task, or of every task when task is null.
    void refreshTaskPixmap(CLedRealTimeTask *task);
    void fitToParent();
    void formatAll();

    void saveAttributes(CFreeNode *regionNode) const;
    void loadAttributes(CFreeNode *regionNode);
    void exportResources(CFreeNode *level3) const;
    void exportRects(CFreeNode *level3) const;

    QList<CLedRealTimeItem *> RTResList;
    QList<QRect *> RTRectList;
    QList<CLedRealTimeTask *> RTTaskList;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void clearResources();
    void clearRects();
    void clearTasks();
    void saveResources(CFreeNode *regionNode) const;
    void saveRects(CFreeNode *regionNode) const;
    void saveTasks(CFreeNode *regionNode) const;
};

// A real-time refresh region (kind 8): covers its whole program and is neither resized nor moved
// off it. Its resources and rectangles go to the sign with the program; the tasks are sent while
// the sign plays.
class CLedRealTimeFresh : public CLedRegion
{
public:
    explicit CLedRealTimeFresh(QWidget *parent);
    ~CLedRealTimeFresh() override;

    void saveToXml(CFreeNode *programNode) override;
    void loadFromXml(CFreeNode *node) override;
    // The region node with a content node of device type 9 holding the rendered resources and the
    // rectangles; a resource whose picture is not whole in down/ is rendered first.
    bool exportForDownLoad(CFreeNode *programNode) override;
    void appendDownFiles(QStringList &files) override;
    // No resource: rectangles and tasks alone show nothing.
    bool isEmpty() override;
    qint64 downFilesSize(bool ready) override;
    // Each resource's picture, as downFilesSize(false) makes it.
    void computeValuesForFile() override;
    // Makes each resource's picture (only those not whole in down/ when missingOnly), keeping the
    // name held where nothing can be made.
    void formatResources(bool missingOnly);

    CLedRealTimeFreshWidget *freshWidget() const;
};

// The maker the project reader and the Add action use for real-time regions.
CLedRegionMaker realTimeRegionMaker();

#endif // CLEDREALTIME_H
