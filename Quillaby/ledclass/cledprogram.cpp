#include "cledprogram.h"

#include "cfreenode.h"
#include "cledmedia.h"
#include "cledmediawidget.h"
#include "cledplayback.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "cledscreencontrol.h"
#include "timeperiod.h"

#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

CLedProgram::CLedProgram(CLedScreen *s)
    : QWidget(s->restArea),
      ID(newId()),
      No(s->nextProgramNo()),
      PeriodList(new QList<TimePeriod *>),
      screen(s),
      regions(new QList<CLedRegion *>),
      checked(s->SendAll)
{
    setGeometry(0, 0, s->Width * zoom, s->Height * zoom);
    hide();
}

void CLedProgram::setVisible(bool visible)
{
    // Shown, the program lies in the display area, which the canvas draws; hidden, it waits
    // beside it, out of the drawn tree. A region resized meanwhile gets its resize event once
    // shown (each region's export goes by its size itself).
    if (visible && screen && parentWidget() != screen->displayArea)
        setParent(screen->displayArea);
    QWidget::setVisible(visible);
    if (!visible && screen && parentWidget() == screen->displayArea)
        setParent(screen->restArea);
}

CLedProgram::~CLedProgram()
{
    delete bgPixmap;
    while (!regions->isEmpty()) {
        CLedRegion *r = regions->takeFirst();
        // Its widget is a child of this program, deleted with it below.
        r->widgetGoesWithProgram = r->itemWidget && r->itemWidget->parent() == this;
        delete r;
    }
    delete regions;
    qDeleteAll(*PeriodList);
    delete PeriodList;
    clearKeptNodes();
}

CLedRegion *CLedProgram::curRegion()
{
    if (curRegionIndex < 0 || curRegionIndex >= regions->size())
        return nullptr;
    return regions->at(curRegionIndex);
}

CLedRegion *CLedProgram::setCurRegion(int n)
{
    if (n < 0 || n >= regions->size())
        return nullptr;
    if (n == curRegionIndex)
        return regions->at(n);
    curRegionIndex = n;
    if (screen && screen->control)
        screen->control->update(); // the overlay draws the selection frame
    return regions->at(n);
}

bool CLedProgram::isEmpty()
{
    for (CLedRegion *r : *regions) {
        if (!r->isEmpty())
            return false;
    }
    return true;
}

bool CLedProgram::hasMediaRegion()
{
    for (CLedRegion *r : *regions) {
        if (r->type == LED_Type_Media) {
            if (bg_musicPlay)
                historyText.clear();
            bg_musicPlay = false;
            return true;
        }
    }
    return false;
}

bool CLedProgram::hasOverlappingPeriod(const TimePeriod &p)
{
    for (const TimePeriod *q : *PeriodList) {
        if (q->overlaps(p))
            return true;
    }
    return false;
}

void CLedProgram::raiseRegionWidgets()
{
    for (CLedRegion *r : *regions) {
        if (r->type != LED_Type_Media && r->itemWidget)
            r->itemWidget->raise();
    }
}

void CLedProgram::setBgMusicVolume(int volume)
{
    bg_musicVolume = quint8(volume & 0xFF);
    if (bg_musicPlay)
        CLedPlayback::current()->setVolume_music(bg_musicVolume);
}

void CLedProgram::playMedia()
{
    for (CLedRegion *r : *regions) {
        if (r->type != LED_Type_Media)
            continue;
        auto *list = dynamic_cast<CLedMediaPlaylist *>(r->itemWidget);
        if (!list || list->mediaCount() == 0)
            return;
        if (list->currentMedia() < 0)
            list->setCurMedia(0);
        else
            list->playCurMedia();
        return;
    }
}

bool CLedProgram::fitToScreen()
{
    const int W = screen->Width * zoom;
    const int H = screen->Height * zoom;
    resize(W, H);
    bool changed = false;
    for (CLedRegion *r : *regions) {
        if (!r->itemWidget)
            continue;
        const QRect rc = r->rectFromWidget();
        // The real-time region covers its whole program, as a reader makes it (its size is its
        // program's): it follows a larger screen too, so that the project saved now reads back
        // as it is.
        if (r->type == LED_Type_RealTimeFresh) {
            if (rc != QRect(0, 0, W, H)) {
                r->itemWidget->setGeometry(0, 0, W, H);
                changed = true;
            }
            continue;
        }
        int x = rc.left(), y = rc.top(), w = rc.width(), h = rc.height();
        bool moved = false, sized = false;
        if (rc.right() > W - 1) {
            if (w > W) {
                x = 0;
                w = W;
                sized = true;
            } else {
                x = W - w;
            }
            moved = true;
        }
        if (rc.bottom() > H - 1) {
            if (h > H) {
                y = 0;
                h = H;
                sized = true;
            } else {
                y = H - h;
            }
            moved = true;
        }
        if (!moved)
            continue;
        changed = true;
        r->itemWidget->move(x, y);
        if (!sized)
            continue;
        r->itemWidget->resize(w, h);
        // Videos are converted for their region's size: a region cut to the screen needs its own.
        if (r->type == LED_Type_Media) {
            if (CLedMediaWidget *videos = static_cast<CLedMedia *>(r)->mediaWidget())
                videos->findConversions();
        }
    }
    return changed;
}

void CLedProgram::playBgMusic()
{
    // Only the operator's file plays; its copy in the download folder never does, and neither does
    // a pipe or a device named as the music, which counts as missing.
    if (!bg_musicPlay || bg_musicName.isEmpty() || !QFileInfo(bg_musicName).isFile())
        return;
    CLedPlayback *p = CLedPlayback::current();
    p->playMusic(bg_musicName);
    p->setVolume_music(bg_musicVolume);
    // playMusic made a fresh timer, so this is the only connection to it.
    if (QTimer *timer = p->statusTimer())
        connect(timer, &QTimer::timeout, this, &CLedProgram::replayMusic);
}

void CLedProgram::replayMusic()
{
    CLedPlayback *p = CLedPlayback::current();
    if (!p->isEnded())
        return;
    p->stopStatusTimer();
    playBgMusic();
}
