#include "cledgraphicwidget.h"

#include "cfreenode.h"
#include "cledbaseanimate.h"
#include "cledgraphicinfo.h"
#include "cledregion.h"
#include "leddownfolder.h"
#include "pictureprep.h"
#include "picturereader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// A GIF frame that carries no delay of its own is held this long before the list moves on, so a
// list of one-frame GIFs does not reload its files as fast as the event loop turns.
constexpr int MinLastFrameMs = 100;

} // namespace

CLedGraphicWidget::CLedGraphicWidget(QWidget *parent, const QRect &rect)
    : CLedAnimateItem(parent, rect)
    , graphicList(new QList<CLedGraphicInfo *>)
{
    p_timer->setInterval(25);
    connect(p_timer, &QTimer::timeout, this, &CLedAnimateItem::run);
}

CLedGraphicWidget::~CLedGraphicWidget()
{
    delete movie;
    movie = nullptr;
    qDeleteAll(*graphicList);
    delete graphicList;
}

CLedGraphicInfo *CLedGraphicWidget::current() const
{
    if (curIndex < 0 || curIndex >= graphicList->size())
        return nullptr;
    return graphicList->at(curIndex);
}

void CLedGraphicWidget::addGraphic(const QString &path)
{
    auto *info = new CLedGraphicInfo;
    info->setSrcFile(path);
    graphicList->append(info);
}

void CLedGraphicWidget::removeGraphic(int index)
{
    if (index < 0 || index >= graphicList->size())
        return;
    delete graphicList->takeAt(index);
}

void CLedGraphicWidget::moveGraphicUp(int index)
{
    if (index <= 0 || index >= graphicList->size())
        return;
    graphicList->move(index, index - 1);
}

void CLedGraphicWidget::moveGraphicDown(int index)
{
    if (index < 0 || index >= graphicList->size() - 1)
        return;
    graphicList->move(index, index + 1);
}

QString CLedGraphicWidget::curGraphicFile() const
{
    if (graphicList->isEmpty())
        return QString();
    const CLedGraphicInfo *info = current();
    return info ? info->SrcFile : graphicList->first()->SrcFile;
}

void CLedGraphicWidget::setCurGraphic(int n)
{
    if (graphicList->isEmpty())
        curIndex = -1;
    else if (n >= 0 && n < graphicList->size())
        curIndex = n;
    else
        curIndex = 0;
    keepPreviousPage();
    showCurGraphic();
}

void CLedGraphicWidget::reshowCurGraphic()
{
    keepPreviousPage();
    showCurGraphic();
}

void CLedGraphicWidget::releaseMovie()
{
    if (!movie)
        return;
    movie->stop();
    m_EndWhenShown = false;
    // Deferred: the movie may be the sender of the signal that led here.
    movie->deleteLater();
    movie = nullptr;
}

bool CLedGraphicWidget::showCurGraphic()
{
    ++m_showCount;
    clear();
    if (graphicList->isEmpty()) {
        releaseMovie();
        clearPixmaps();
        isGif = false;
        curIndex = -1;
        update();
        return false;
    }
    if (curIndex >= graphicList->size())
        curIndex = graphicList->size() - 1;
    if (curIndex < 0)
        curIndex = 0;
    CLedGraphicInfo *info = graphicList->at(curIndex);
    const QString path = info->filePath();
    // Only a regular file is read: opening a pipe that a project names would wait for a writer.
    if (!QFileInfo(path).isFile()) {
        qDebug() << QStringLiteral("\"%1\"").arg(path) << "this file not exists";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Can`t open this file:" << QStringLiteral("\"%1\"").arg(path);
        return false;
    }
    releaseMovie();
    isGif = file.read(3) == "GIF";
    file.close();
    // A movie decodes every frame at the GIF's full size on this thread: one that large shows its
    // first frame as a still picture instead (read off this thread), so the window keeps answering.
    if (isGif && isSlowPicture(probePicture(path)))
        isGif = false;

    if (!isGif) {
        // The effect objects are made anew for every picture.
        applyGraphicEffects(info);
        if (!p_curPixmap)
            p_curPixmap = new QPixmap;
        *p_curPixmap = QPixmap();
        // Read once at most the region's size (a slow one on a worker thread; it shows when it
        // is done, if this picture is still the one on show), then stretched to the region.
        const quint64 shown = m_showCount;
        readPictureFor(this, path, size(), [this, shown](const QImage &picture, const PictureInfo &) {
            if (shown != m_showCount || !p_curPixmap || picture.isNull())
                return;
            *p_curPixmap = picture.size() == size()
                ? QPixmap::fromImage(picture)
                : QPixmap::fromImage(picture).scaled(width(), height(), Qt::IgnoreAspectRatio,
                                                     Qt::FastTransformation);
            update();
        });
        m_Phase = PhaseIn;
        m_Tick = 0;
        setTicking(true);
    } else {
        if (isTicking()) {
            m_Phase = PhaseIn;
            m_Tick = 0;
            setTicking(false);
        }
        SetGif(path);
    }
    update();
    return true;
}

void CLedGraphicWidget::SetGif(const QString &path)
{
    releaseMovie();
    // Every frame of a GIF is as large as its header declares: one above the bound never plays.
    const PictureInfo info = probePicture(path);
    if (info.status == PictureStatus::TooLarge) {
        noteRefusedPicture(path, info.size);
        return;
    }
    movie = new QMovie(path, QByteArrayLiteral("gif"), this);
    ++m_movieSerial;
    if (!movie->isValid())
        qDebug() << "file open failed!" << path;
    movie->setCacheMode(QMovie::CacheAll);
    movie->setScaledSize(size());
    // Each frame is drawn in the canvas's next frame, with the other previews' changes (the
    // label's own movie drew each frame of each GIF on its own).
    connect(movie, &QMovie::frameChanged, this, &CLedGraphicWidget::frameChanged);
    // Its first frame is read either way; a hidden region's movie waits for it to be shown.
    movie->start();
    if (!isPlayingShown())
        movie->setPaused(true);
}

void CLedGraphicWidget::setEffective(bool on)
{
    if (!p_timer || effective == on)
        return;
    effective = on;
    if (on)
        disconnect(p_timer, &QTimer::timeout, this, &CLedAnimateItem::run);
    else
        connect(p_timer, &QTimer::timeout, this, &CLedAnimateItem::run);
}

void CLedGraphicWidget::applyGraphicEffects(CLedGraphicInfo *info)
{
    if (!info)
        return;
    const int playEffect = info->PlayEffect;
    const int playInterval = info->PlayInterval;
    const int remainInterval = info->RemainInterval;
    const int clearEffect = info->ClearEffect;
    const int clearInterval = info->ClearInterval;
    setEffectIn(playEffect);
    setTimeIn(playInterval);
    setTimeStay(remainInterval);
    setEffectOut(clearEffect);
    setTimeOut(clearInterval);
}

void CLedGraphicWidget::setEffectIn(int number)
{
    CLedGraphicInfo *info = current();
    if (!info)
        return;
    info->PlayEffect = number;
    CLedAnimateItem::setEffectIn(number);
}

void CLedGraphicWidget::setTimeIn(int units)
{
    CLedGraphicInfo *info = current();
    if (!info)
        return;
    info->PlayInterval = units;
    CLedAnimateItem::setTimeIn(units);
}

void CLedGraphicWidget::setTimeStay(int units)
{
    CLedGraphicInfo *info = current();
    if (!info)
        return;
    info->RemainInterval = units;
    CLedAnimateItem::setTimeStay(units);
}

void CLedGraphicWidget::setEffectOut(int number)
{
    CLedGraphicInfo *info = current();
    if (!info)
        return;
    info->ClearEffect = number;
    CLedAnimateItem::setEffectOut(number);
}

void CLedGraphicWidget::setTimeOut(int units)
{
    CLedGraphicInfo *info = current();
    if (!info)
        return;
    info->ClearInterval = units;
    CLedAnimateItem::setTimeOut(units);
}

void CLedGraphicWidget::refreshContent()
{
    int next = curIndex + 1;
    if (next >= graphicList->size())
        next = 0;
    curIndex = graphicList->isEmpty() ? -1 : next;
    const quint64 shown = m_showCount;
    emit playChanged(curIndex);
    // The picture page follows the preview by selecting this picture, which shows it already;
    // showing it twice would also keep it as the page under its own in-effect.
    if (m_showCount != shown)
        return;
    keepPreviousPage();
    showCurGraphic();
}

int CLedGraphicWidget::pageCount()
{
    return graphicList->size();
}

void CLedGraphicWidget::frameChanged(int)
{
    repaintPreview();
    if (!movie || movie->frameCount() <= 0 || movie->currentFrameNumber() != movie->frameCount() - 1)
        return;
    endAfterLastFrame();
}

void CLedGraphicWidget::endAfterLastFrame()
{
    // The last frame stays for its own delay before the next picture; moving on at once from
    // inside the movie's signal would also start the next movie inside it, and a one-frame GIF
    // would then recurse without end. Hidden meanwhile, the region moves on once shown again.
    const quint64 serial = m_movieSerial;
    QTimer::singleShot(qMax(movie->nextFrameDelay(), MinLastFrameMs), this, [this, serial]() {
        if (!movie || serial != m_movieSerial)
            return;
        if (isPlayingShown())
            refreshContent();
        else
            m_EndWhenShown = true;
    });
}

void CLedGraphicWidget::playShown()
{
    if (!movie)
        return;
    if (movie->state() == QMovie::Paused)
        movie->setPaused(false);
    if (std::exchange(m_EndWhenShown, false))
        endAfterLastFrame();
}

void CLedGraphicWidget::playHidden()
{
    if (movie && movie->state() == QMovie::Running)
        movie->setPaused(true);
}

CLedAnimateItem::RestingFrame CLedGraphicWidget::restingFrame() const
{
    return isGif ? RestingFrame() : CLedAnimateItem::restingFrame();
}

void CLedGraphicWidget::resizeEvent(QResizeEvent *event)
{
    CLedAnimateItem::resizeEvent(event);
    if (movie)
        movie->setScaledSize(size());
}

void CLedGraphicWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setOpacity(m_Opacity);
    const int w = width();
    const int h = height();
    if (isGif) {
        if (movie)
            painter.drawPixmap(0, 0, movie->currentPixmap());
        noteDrawn(nullptr);
        return;
    }
    noteDrawn(event);
    if (!p_curPixmap)
        return;
    switch (m_Phase) {
    case PhaseIn:
        if (p_effectIn)
            p_effectIn->draw(&painter, 0, 0, w - 1, h - 1, p_curPixmap, progressIn(), p_prevPixmap);
        break;
    case PhaseStay:
        // Unscaled: the picture was scaled to the widget when it was shown.
        drawPixmapPart(&painter, p_curPixmap, 0, 0, w, h, 0, 0, w, h);
        break;
    case PhaseOut:
        if (p_effectOut)
            p_effectOut->draw(&painter, 0, 0, w - 1, h - 1, p_curPixmap, progressOut(), p_prevPixmap);
        break;
    default:
        break;
    }
}

void CLedGraphicWidget::saveList(CFreeNode *regionNode)
{
    std::unique_ptr<CFreeNode> list(regionNode->addChild(QStringLiteral("List")));
    list->setAttribute(QStringLiteral("Name"), QStringLiteral("GraphicList"));
    // The file does not keep the picture the preview shows: it moves on as the preview plays,
    // and a reader starts at the first. The file names each picture's copy the export sends,
    // made at the program's size whatever made one last (a size count, a send, a reader), so
    // that an unchanged project saves the same bytes; the history's text holds neither
    // (computedvalues.h), and nothing is made for it.
    const bool history = CLedRegion::inHistory;
    list->setAttribute(QStringLiteral("Index"), graphicList->isEmpty() ? QStringLiteral("-1") : QStringLiteral("0"));
    const QSize bound = downBound();
    for (CLedGraphicInfo *info : qAsConst(*graphicList)) {
        if (!history && info->madeFor != bound && bound.isValid()) {
            // A picture slow to decode that is not made yet keeps the copy it names; the export
            // makes it (a save never waits for it).
            if (!isSlowPicture(probePicture(info->SrcFile)) || !preparedPictureOf(info->SrcFile, bound, gDownDir).isEmpty())
                info->prepareDownFile(bound.width(), bound.height());
        }
        std::unique_ptr<CFreeNode> item(list->addChild(QStringLiteral("Item")));
        info->save(item.get());
    }
}

QSize CLedGraphicWidget::downBound() const
{
    // The program's area the region lies in: the export stores every picture at most that large.
    return parentWidget() ? parentWidget()->size() : size();
}

void CLedGraphicWidget::loadList(CFreeNode *listNode)
{
    qDeleteAll(*graphicList);
    graphicList->clear();
    for (int i = 0, n = listNode->childCount(); i < n; ++i) {
        std::unique_ptr<CFreeNode> item(listNode->childAt(i));
        if (!item)
            break;
        auto *info = new CLedGraphicInfo;
        info->load(item.get());
        // A picture that takes long to decode is prepared by the export instead, so opening a
        // project never waits for it; the copy the project names stays meanwhile.
        // Made at the size the export stores it, so that the name read is the one a save writes.
        if (!isSlowPicture(probePicture(info->SrcFile))) {
            const QSize bound = downBound();
            info->prepareDownFile(bound.width(), bound.height());
        }
        graphicList->append(info);
    }
    // A loaded region starts at its first picture, whatever was current when it was saved.
    setCurGraphic(0);
}
