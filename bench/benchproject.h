#pragma once
// A project file of many programs for the benches that drive the main window.

#include "appglobals.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "mainwindow.h"

#include "cledclock.h"
#include "cledclockwidget.h"
#include "cledgraphic.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"

#include "../tests/support/gifbytes.h"
#include "../tests/support/manyprograms.h"

#include <QDir>
#include <QFile>

#include <QString>
#include <QTimer>

#include <memory>

// A clock region shown as a digital clock with every one of its lines.
inline void benchClockOfLines(CLedRegion *region)
{
    if (CLedClockWidget *clock = static_cast<CLedClock *>(region)->clockWidget()) {
        clock->setAnalog(false);
        for (CLedClockTextItem *item : clock->textItems)
            item->Show = true;
        clock->updateTextLayout();
    }
}

// A project file of n programs (big<n>.led in the current folder), each a copy of one program of a
// text, a clock and a temperature region on a 256 x 64 screen made in the window.
inline QString benchThreeRegionProject(int n)
{
    auto w = std::make_unique<MainWindow>(nullptr);
    w->p_startTimer->stop();
    w->openProject(QString());
    gScreenList->last()->setScreenSize(256, 64);
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    w->AddNewItem(LED_Type_Clock);
    w->AddNewItem(LED_Type_Temp);
    QString path = QStringLiteral("template.led");
    gScreenList->last()->saveProject(path);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
    return writeManyPrograms(path, n, QStringLiteral("big%1.led").arg(n));
}

// A project file of n programs (playing<n>.led in the current folder), each a copy of one program
// of the regions that play on their own on a 256 x 64 screen made in the window: an analog clock,
// a clock of four lines (the lunar date among them), a count-down and a picture region playing a
// GIF of 20 frames a second.
inline QString benchPlayingProject(int n)
{
    QFile gif(QStringLiteral("anim.gif"));
    if (!gif.open(QIODevice::WriteOnly) || gif.write(animatedGifBytes(40, 5, 32, 16)) < 0)
        return QString();
    gif.close();
    auto w = std::make_unique<MainWindow>(nullptr);
    w->p_startTimer->stop();
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(256, 64);
    w->addProgram();
    const auto added = [screen] { return screen->curProgram()->regions->last(); };
    w->AddNewItem(LED_Type_Clock);
    w->AddNewItem(LED_Type_Clock);
    benchClockOfLines(added());
    w->AddNewItem(LED_Type_Timing);
    w->AddNewItem(LED_Type_Graphic);
    if (CLedGraphicWidget *pictures = static_cast<CLedGraphic *>(added())->graphicWidget()) {
        pictures->addGraphic(QDir::current().absoluteFilePath(gif.fileName()));
        pictures->setCurGraphic(0);
    }
    QString path = QStringLiteral("playing.led");
    screen->saveProject(path);
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
    return writeManyPrograms(path, n, QStringLiteral("playing%1.led").arg(n));
}
