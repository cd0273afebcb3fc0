#ifndef CLEDGRAPHICWIDGET_H
#define CLEDGRAPHICWIDGET_H

#include "cledanimateitem.h"

#include <QList>

class CFreeNode;
class CLedGraphicInfo;
class QMovie;

// The preview of a picture region: its play list shown one picture after another, each still
// picture with its own effects and times on the 25 ms page cycle, each GIF played frame by frame
// through a QMovie with the cycle's timer stopped. After the last picture the list starts again.
// Both play only while the region is shown.
class CLedGraphicWidget : public CLedAnimateItem
{
    Q_OBJECT
public:
    CLedGraphicWidget(QWidget *parent, const QRect &rect);
    ~CLedGraphicWidget() override;

    // List edits; none changes the current picture or the display (the caller then chooses with
    // setCurGraphic). An index outside the list changes nothing; the first picture moved up and
    // the last moved down stay where they are.
    void addGraphic(const QString &path);
    void removeGraphic(int index);
    void moveGraphicUp(int index);
    void moveGraphicDown(int index);

    int curGraphicIndex() const { return curIndex; }
    // The current picture's source, the first one's when there is no current picture, empty for
    // an empty list.
    QString curGraphicFile() const;
    // -1 for an empty list, n when it is an index of the list, 0 otherwise; then shows it.
    void setCurGraphic(int n);
    // Shows the current picture again from its file.
    void reshowCurGraphic();
    // Loads and shows the current picture; false when there is none or its file cannot be read.
    bool showCurGraphic();
    // Plays a GIF file through a new movie scaled to the widget.
    void SetGif(const QString &path);
    // On: the page cycle stops where it is (a GIF keeps playing). Off: it runs again.
    void setEffective(bool on);
    bool isEffective() const { return effective; }
    void applyGraphicEffects(CLedGraphicInfo *info);

    // The effect setters act on the current picture and change nothing without one.
    void setEffectIn(int number) override;
    void setTimeIn(int units) override;
    void setTimeStay(int units) override;
    void setEffectOut(int number) override;
    void setTimeOut(int units) override;

    // The next picture (the first after the last); tells playChanged.
    void refreshContent() override;
    int pageCount() override;

    // The project keys: a "List" child of the region node with one "Item" per picture, and back
    // (every picture is prepared for down/ at the size the export stores it, downBound; the first
    // becomes current).
    void saveList(CFreeNode *regionNode);
    void loadList(CFreeNode *listNode);
    // The size the export stores the pictures at most: the program's area.
    QSize downBound() const;

    QMovie *movie = nullptr;
    QList<CLedGraphicInfo *> *graphicList;
    bool isGif = false;
    int curIndex = -1;
    bool effective = false;

signals:
    void playChanged(int AiIndex);

public slots:
    void frameChanged(int);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // A GIF is paused while the region is hidden and plays on from its frame once shown.
    void playShown() override;
    void playHidden() override;
    // A GIF plays frame by frame: never at rest.
    RestingFrame restingFrame() const override;

private:
    void endAfterLastFrame();
    // The movie's last frame ended while the region was hidden.
    bool m_EndWhenShown = false;
    CLedGraphicInfo *current() const;
    void releaseMovie();
    // Counts the movies made, so that a GIF's deferred end is taken only by the movie it was
    // meant for.
    quint64 m_movieSerial = 0;
    // Counts the calls of showCurGraphic.
    quint64 m_showCount = 0;
};

#endif // CLEDGRAPHICWIDGET_H
