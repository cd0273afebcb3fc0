#include "cledmediawidget.h"

#include "cledregion.h"

#include "cformatthread.h"
#include "cfreenode.h"
#include "cledmediainfo.h"
#include "leddownfolder.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

#include <memory>

CLedMediaWidget::CLedMediaWidget(QWidget *parent, const QRect &region, bool *resizable)
    : CVLC_SDLPlayer(parent)
    , regionResizable(resizable)
{
    resize(region.width(), region.height());
    move(region.x(), region.y());
    // The other regions of the program stay visible above the video.
    lower();
    connect(this, &CVLC_SDLPlayer::finished, this, &CLedMediaWidget::playNext);
}

CLedMediaWidget::~CLedMediaWidget()
{
    clearMedia();
}

namespace {

// An item leaves its list: a worker that holds it deletes it, otherwise it goes here.
void releaseItem(CLedMediaInfo *item)
{
    if (item->isQueued())
        CFormatThread::withdraw(item);
    else
        delete item;
}

} // namespace

void CLedMediaWidget::clearMedia()
{
    const QList<CLedMediaInfo *> items = mediaList;
    mediaList.clear();
    for (CLedMediaInfo *item : items)
        releaseItem(item);
}

CLedMediaInfo *CLedMediaWidget::addMedia(const QString &path)
{
    auto *item = new CLedMediaInfo(this, path);
    mediaList.append(item);
    return item;
}

void CLedMediaWidget::removeMedia(int index)
{
    if (index < 0 || index >= mediaList.size())
        return;
    releaseItem(mediaList.takeAt(index));
}

void CLedMediaWidget::moveMediaUp(int index)
{
    if (index <= 0 || index >= mediaList.size())
        return;
    mediaList.move(index, index - 1);
}

void CLedMediaWidget::moveMediaDown(int index)
{
    if (index < 0 || index >= mediaList.size() - 1)
        return;
    mediaList.move(index, index + 1);
}

int CLedMediaWidget::advanceIndex() const
{
    const int next = curIndex + 1;
    return next >= mediaList.size() ? 0 : next;
}

QString CLedMediaWidget::curMediaFile() const
{
    if (mediaList.isEmpty())
        return QString();
    if (curIndex < 0 || curIndex >= mediaList.size())
        return mediaList.first()->SrcFile;
    return mediaList.at(curIndex)->SrcFile;
}

bool CLedMediaWidget::setCurMedia(int n)
{
    if (n == curIndex)
        return false;
    if (mediaList.isEmpty())
        curIndex = -1;
    else if (n >= mediaList.size())
        curIndex = 0;
    else
        curIndex = n;
    if (regionResizable)
        *regionResizable = mediaList.isEmpty();
    return showCurMedia();
}

bool CLedMediaWidget::showCurMedia()
{
    CVLC_SDLPlayer::stop();
    if (mediaList.isEmpty() || curIndex < 0) {
        qDebug() << "showCurMedia() false";
        return false;
    }
    if (curIndex >= mediaList.size())
        curIndex = mediaList.size() - 1;
    const QString src = mediaList.at(curIndex)->SrcFile;
    if (src.isEmpty())
        return false;
    setMediaFile(src);
    playCurMedia();
    return true;
}

void CLedMediaWidget::playCurMedia()
{
    play();
    if (curIndex >= 0 && curIndex < mediaList.size())
        setVolume(mediaList.at(curIndex)->Volume);
}

bool CLedMediaWidget::allFormatted() const
{
    for (const CLedMediaInfo *item : mediaList) {
        if (!item->isFormatted())
            return false;
        // A converted file that left down/ since is nothing a sign could fetch.
        if (!QFileInfo(gDownDir + item->fileMd5()).isFile())
            return false;
    }
    return true;
}

QStringList CLedMediaWidget::failedMedia() const
{
    QStringList sources;
    for (const CLedMediaInfo *item : mediaList) {
        // State 2 stays until the item is added anew; a queued item is being converted again.
        if (item->state() == 2 && !item->isQueued())
            sources << item->srcFile();
    }
    return sources;
}

void CLedMediaWidget::playNext()
{
    setCurMedia(curIndex + 1);
    emit refreshCurMedia(curIndex);
}

void CLedMediaWidget::resizeEvent(QResizeEvent *)
{
}

void CLedMediaWidget::saveList(CFreeNode *regionNode)
{
    std::unique_ptr<CFreeNode> list(regionNode->addChild(QStringLiteral("List")));
    list->setAttribute(QStringLiteral("Name"), QStringLiteral("MediaList"));
    // The video the preview plays moves on by itself and a reader starts at none: the file and the
    // edit history keep the list's start, so that an unchanged region saves the same bytes.
    list->setAttribute(QStringLiteral("Index"), mediaList.isEmpty() ? QStringLiteral("-1") : QStringLiteral("0"));
    // What the conversion works out after the video was added (the source's digest, the
    // converted file and its state) is computed (computedvalues.h): the history's text leaves it
    // out, and a reader finds it again (CLedMediaInfo::load).
    for (CLedMediaInfo *item : qAsConst(mediaList)) {
        std::unique_ptr<CFreeNode> node(list->addChild(QStringLiteral("Item")));
        item->save(node.get());
    }
}

void CLedMediaWidget::findConversions()
{
    for (CLedMediaInfo *item : qAsConst(mediaList)) {
        if (!item->isQueued())
            item->findFormatted();
    }
}

void CLedMediaWidget::loadList(CFreeNode *listNode)
{
    clearMedia();
    const int count = listNode->childCount();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CFreeNode> node(listNode->childAt(i));
        if (!node)
            continue;
        auto *item = new CLedMediaInfo(this, QString());
        item->load(node.get());
        mediaList.append(item);
    }
}
