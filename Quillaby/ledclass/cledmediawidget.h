#ifndef CLEDMEDIAWIDGET_H
#define CLEDMEDIAWIDGET_H

#include "cledplayback.h"
#include "cvlc_sdlplayer.h"

#include <QList>
#include <QRect>

class CFreeNode;
class CLedMediaInfo;

// The preview of a media region: plays its list of videos one after another through the
// program's one shared player and paints the frames into the region's rectangle. It stays below
// the other regions of its program.
class CLedMediaWidget : public CVLC_SDLPlayer, public CLedMediaPlaylist
{
    Q_OBJECT
public:
    // region: the region's rectangle; resizable: the region's flag, false while the list has items
    // (conversions are made for the region's size).
    CLedMediaWidget(QWidget *parent, const QRect &region, bool *resizable);
    // Withdraws the items being converted (the worker deletes them) and deletes the others.
    ~CLedMediaWidget() override;

    // List operations; an index outside the list changes nothing. None changes curIndex or the playback.
    CLedMediaInfo *addMedia(const QString &path);
    void removeMedia(int index);
    void moveMediaUp(int index);
    void moveMediaDown(int index);
    // Empties the list as the destructor does.
    void clearMedia();

    // curIndex + 1, or 0 past the end.
    int advanceIndex() const;
    // The current item's source, the first item's when curIndex is outside the list, else empty.
    QString curMediaFile() const;

    // CLedMediaPlaylist.
    int mediaCount() const override { return mediaList.size(); }
    int currentMedia() const override { return curIndex; }
    // Makes item n current and plays it: false (nothing happens) when n is already current.
    // A negative n leaves no current item and stops the player.
    bool setCurMedia(int n) override;
    void playCurMedia() override;
    bool allFormatted() const override;
    QStringList failedMedia() const override;

    // Stops the player and plays the current item's source; false when there is nothing to play.
    bool showCurMedia();

    void saveList(CFreeNode *regionNode);
    void loadList(CFreeNode *listNode);
    // Looks every item that is not being converted up again for the region's size as it is now:
    // after the region was cut to a smaller screen, a conversion made for its old size is not
    // the one the sign gets, and the item is converted again for its new size.
    void findConversions();

    bool *regionResizable = nullptr;
    bool Adapt = true;
    QList<CLedMediaInfo *> mediaList;
    int curIndex = -1;

signals:
    void refreshCurMedia(int AiIndex);

public slots:
    // The played file ended: the next item (after the last, the first) plays.
    void playNext();

protected:
    // The canvas sets the geometry; the frame is scaled when painted.
    void resizeEvent(QResizeEvent *event) override;
};

#endif // CLEDMEDIAWIDGET_H
