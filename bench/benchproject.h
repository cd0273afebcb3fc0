#pragma once
// A project file of many programs for the benches that drive the main window.

#include "appglobals.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "mainwindow.h"

#include "../tests/support/manyprograms.h"

#include <QString>
#include <QTimer>

#include <memory>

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
