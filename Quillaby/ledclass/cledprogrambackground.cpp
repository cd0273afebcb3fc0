// A program's background, painted under its regions at bgAlpha, and its background music, which
// plays through the shared player while the program is current.

#include "cledplayback.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "picturereader.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

void CLedProgram::refreshBackground(QString path, bool wait)
{
    const quint64 request = ++m_bgRequest;
    delete bgPixmap;
    bgPixmap = nullptr;
    if (bgModel != 1) {
        auto *pixmap = new QPixmap(size());
        pixmap->fill(bgModel == 0 ? bgColor : QColor(0, 0, 0, 255));
        bgPixmap = pixmap;
        return;
    }
    if (path.isEmpty())
        path = bgPicturePath();
    if (path.isEmpty())
        return;
    // At most the program's size: larger pictures are squeezed to it while they are read,
    // smaller ones are stretched by the paint.
    const auto take = [this, request](const QImage &picture, const PictureInfo &) {
        if (request != m_bgRequest || picture.isNull())
            return;
        delete bgPixmap;
        bgPixmap = new QPixmap(QPixmap::fromImage(picture));
        update();
    };
    if (wait)
        take(readPicture(path, size()), PictureInfo());
    else
        readPictureFor(this, path, size(), take);
}

void CLedProgram::setBackgroundPicture(QString path)
{
    bg_graphicName = path;
    refreshBackground(path);
}

QString CLedProgram::bgPicturePath()
{
    if (bg_graphicName.isEmpty())
        return QString();
    // Only a regular file is the operator's picture: a pipe or a device named instead counts as
    // gone, and the copy of an earlier export shows.
    if (QFileInfo(bg_graphicName).isFile())
        return bg_graphicName;
    if (!bg_graphicMD5.isEmpty() && QFile::exists(gDownDir + bg_graphicMD5))
        return gDownDir + bg_graphicMD5;
    return bg_graphicName;
}

QString CLedProgram::bgMusicPath()
{
    if (!bg_musicName.isEmpty() && QFileInfo(bg_musicName).isFile())
        return bg_musicName;
    if (!bg_musicMD5.isEmpty() && QFile::exists(gDownDir + bg_musicMD5))
        return gDownDir + bg_musicMD5;
    return QString();
}

namespace {

// Music belongs to the program on show: choosing it for another program must not take the shared
// player from the one that is playing.
bool isCurrent(CLedProgram *p)
{
    return p->screen && p->screen->curProgram() == p;
}

} // namespace

void CLedProgram::setBgMusic(QString path)
{
    bg_musicName = path;
    bg_musicMD5.clear();
    if (isCurrent(this))
        playBgMusic();
}

void CLedProgram::setBgMusicPlay(bool on)
{
    if (bg_musicPlay) {
        if (CLedPlayback *p = CLedPlayback::current())
            p->stop();
    }
    bg_musicPlay = on;
    if (on && isCurrent(this))
        playBgMusic();
}

void CLedProgram::paintEvent(QPaintEvent *)
{
    if (!bgPixmap)
        return;
    QPainter painter(this);
    painter.setOpacity(bgAlpha);
    painter.drawPixmap(QRect(0, 0, width(), height()), *bgPixmap);
}
