#include "cledscreen.h"

#include "cfreenode.h"
#include "cledlinkdevice.h"
#include "cledplayback.h"
#include "cledprogram.h"
#include "cledscreencontrol.h"
#include "timeperiod.h"

#include <QGraphicsProxyWidget>
#include <QPalette>
#include <QUuid>

#include <vector>

QList<CLedScreen *> *gScreenList = new QList<CLedScreen *>;
int gCurScreenIndex = -1;

namespace {

std::function<void(CLedScreen *)> gLinkSelection;

void stopPlayer()
{
    CLedPlayback::current()->stop();
}

bool validScreenIndex(int i)
{
    return gScreenList && i >= 0 && i < gScreenList->size();
}

} // namespace

QString newId()
{
    return QUuid::createUuid().toString();
}

void setLinkSelection(std::function<void(CLedScreen *)> select)
{
    gLinkSelection = std::move(select);
}

CLedScreen *findScreen(const QString &id)
{
    if (!gScreenList || id.isEmpty())
        return nullptr;
    for (CLedScreen *screen : qAsConst(*gScreenList)) {
        if (screen->ID == id)
            return screen;
    }
    return nullptr;
}

CLedScreen *setCurScreen(int n)
{
    if (!gScreenList || gScreenList->isEmpty())
        return nullptr;
    const int i = (n >= 0 && n < gScreenList->size()) ? n : 0;
    CLedScreen *screen = gScreenList->at(i);
    if (i != gCurScreenIndex) {
        if (validScreenIndex(gCurScreenIndex)) {
            CLedScreen *old = gScreenList->at(gCurScreenIndex);
            // Background music of a screen without video keeps playing on purpose.
            if (old->hasMediaRegion())
                stopPlayer();
            old->hide();
        }
        gCurScreenIndex = i;
        screen->setVisible(true);
        screen->setCurProgram(-1);
    }
    screen->show();
    if (gLinkSelection)
        gLinkSelection(screen);
    return screen;
}

CLedScreen *curScreen()
{
    if (!gScreenList || gScreenList->isEmpty())
        return nullptr;
    if (validScreenIndex(gCurScreenIndex))
        return gScreenList->at(gCurScreenIndex);
    return setCurScreen(0);
}

CLedProgram *curProgram()
{
    CLedScreen *screen = curScreen();
    return screen ? screen->curProgram() : nullptr;
}

CLedRegion *curRegion()
{
    CLedProgram *program = curProgram();
    return program ? program->curRegion() : nullptr;
}

CLedScreen::CLedScreen(QWidget *parent, quint16 width, quint16 height)
    : QWidget(parent),
      ID(newId()),
      periods(new QList<TimePeriod *>),
      linkDevices(new QMap<QByteArray, CLedLinkDevice *>),
      programs(new QList<CLedProgram *>),
      Width(width),
      Height(height)
{
    resize(Width * zoom + 10, Height * zoom + 10);
    centerInParent();
    displayArea = new QWidget(this);
    displayArea->setGeometry(5, 5, Width * zoom, Height * zoom);
    displayArea->setAutoFillBackground(true);
    restArea = new QWidget;
    paintDisplayAreaBlack();
    // Created last so that it lies above the display area and gets the canvas's mouse events.
    control = new CLedScreenControl(this);
}

CLedScreen::~CLedScreen()
{
    // A screen the canvas shows leaves it while it is whole: hidden later, by the base class,
    // the canvas would look for the next focus among children already gone.
    if (graphicsProxyWidget())
        hide();
    control->deleteLater();
    clearLinkDevices();
    delete linkDevices;
    while (!programs->isEmpty())
        delete programs->takeFirst();
    delete programs;
    qDeleteAll(*periods);
    delete periods;
    delete keptNode;
    delete keptScreenNode;
    displayArea->deleteLater();
    // A program taken out of the list and left to be deleted later may still lie here.
    delete restArea;
}

void CLedScreen::paintDisplayAreaBlack()
{
    QPalette pal = displayArea->palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        pal.setColor(QPalette::ColorGroup(g), displayArea->backgroundRole(), Qt::black);
    displayArea->setPalette(pal);
    restArea->setPalette(pal);
}

CLedProgram *CLedScreen::curProgram()
{
    if (curProgramIndex < 0 || curProgramIndex >= programs->size())
        return nullptr;
    return programs->at(curProgramIndex);
}

CLedProgram *CLedScreen::setCurProgram(int n)
{
    if (n < 0 || n >= programs->size()) {
        // Only hides: whatever plays goes on.
        if (CLedProgram *old = curProgram()) {
            old->historyText.clear();
            old->hide();
        }
        curProgramIndex = -1;
        return nullptr;
    }
    if (n == curProgramIndex)
        return programs->at(n);

    if (CLedProgram *old = curProgram()) {
        // The program edited until now is written anew for the edit history's next text.
        old->historyText.clear();
        if (old->hasMediaRegion())
            stopPlayer();
        else if (old->bg_musicPlay)
            stopPlayer();
        old->hide();
    }
    curProgramIndex = n;
    CLedProgram *program = programs->at(n);
    program->show();
    // A program with a video never plays background music.
    if (program->hasMediaRegion())
        program->playMedia();
    else if (program->bg_musicPlay)
        program->playBgMusic();
    return program;
}

bool CLedScreen::sortPrograms()
{
    CLedProgram *current = curProgram();
    bool changed = false;
    // Stable insertion sort: equal numbers keep their order.
    for (int i = 1; i < programs->size(); ++i) {
        for (int j = i; j > 0 && programs->at(j)->No < programs->at(j - 1)->No; --j) {
            programs->swapItemsAt(j, j - 1);
            changed = true;
        }
    }
    if (current)
        curProgramIndex = programs->indexOf(current);
    return changed;
}

int CLedScreen::nextProgramNo()
{
    // One pass over the programs: every program a project file makes asks for a number, and a
    // search per candidate number made opening thousands of programs take cubic time.
    const int n = programs->size();
    std::vector<bool> used(size_t(n) + 1, false);
    for (CLedProgram *p : *programs) {
        if (p->No >= 1 && p->No <= n)
            used[size_t(p->No)] = true;
    }
    for (int i = 1; i <= n; ++i) {
        if (!used[size_t(i)])
            return i;
    }
    return n + 1;
}

void CLedScreen::setSendAll(bool on)
{
    for (CLedProgram *p : *programs)
        p->checked = on;
    SendAll = on;
}

bool CLedScreen::hasCheckedProgram()
{
    for (CLedProgram *p : *programs) {
        if (p->checked)
            return true;
    }
    return false;
}

bool CLedScreen::isEmpty()
{
    for (CLedProgram *p : *programs) {
        if (p->checked && !p->isEmpty())
            return false;
    }
    return true;
}

bool CLedScreen::hasMediaRegion()
{
    for (CLedProgram *p : *programs) {
        if (p->hasMediaRegion())
            return true;
    }
    return false;
}

void CLedScreen::setScreenSize(int width, int height)
{
    if (width == Width && height == Height)
        return;
    stopPlayer();
    Width = quint16(width);
    Height = quint16(height);
    resize(Width * zoom + 10, Height * zoom + 10);
    displayArea->resize(Width * zoom, Height * zoom);
    paintDisplayAreaBlack();
    control->resize(displayArea->size());
    centerInParent();
    for (CLedLinkDevice *d : *linkDevices)
        d->sizeMatches = d->Width == Width && d->Height == Height;
    // A program no region of which the new size moves or cuts reads as before (a larger screen
    // changes none): its part of the history text stays, so the undo of a smaller screen writes
    // no program anew for the size it goes back to.
    for (CLedProgram *p : *programs) {
        if (p->fitToScreen())
            p->historyText.clear();
    }
    // The video restarts at the new size; background music stopped above stays off.
    CLedProgram *current = curProgram();
    if (current && current->hasMediaRegion())
        current->playMedia();
}

bool CLedScreen::restoreHistoryXml(const QString &xml)
{
    CFreeNode root(QStringLiteral("Node"));
    if (!root.setContent(xml))
        return false;
    // The regions about to go may be playing: nothing plays into a widget that is deleted.
    stopPlayer();
    // The signs linked now stay linked (the text holds none).
    QMap<QByteArray, CLedLinkDevice *> *links = linkDevices;
    linkDevices = new QMap<QByteArray, CLedLinkDevice *>;
    const bool read = loadFromXml(&root);
    clearLinkDevices();
    delete linkDevices;
    linkDevices = links;
    for (CLedLinkDevice *d : *linkDevices)
        d->sizeMatches = d->Width == Width && d->Height == Height;
    return read;
}

void CLedScreen::centerInParent()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    move(qMax(0, (parent->width() - width()) / 2), qMax(0, (parent->height() - height()) / 2));
}

CLedLinkDevice *CLedScreen::findLinkDevice(const QString &id)
{
    return linkDevices->value(id.toLatin1(), nullptr);
}

CLedProgram *CLedScreen::findProgram(const QString &id)
{
    if (id.isEmpty())
        return nullptr;
    for (CLedProgram *program : qAsConst(*programs)) {
        if (program->ID == id)
            return program;
    }
    return nullptr;
}

void CLedScreen::clearLinkDevices()
{
    qDeleteAll(*linkDevices);
    linkDevices->clear();
}
