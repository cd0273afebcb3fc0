// From the program tree's current item to the model's current screen, program and region and the
// page that shows it, and from a region picked on the canvas back to the tree.
#include "mainwindow.h"

#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "mainwindowform.h"
#include "projecthistory.h"
#include "uihelpers.h"

#include <QTimer>
#include <QTreeWidgetItem>

namespace {

int topIndex(QTreeWidget *tree, QTreeWidgetItem *item)
{
    return tree->indexOfTopLevelItem(item);
}

int childIndex(QTreeWidgetItem *item)
{
    return item->parent() ? item->parent()->indexOfChild(item) : -1;
}

} // namespace

void MainWindow::on_twProgram_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    QTreeWidget *tree = ui->twProgram;
    // What was changed in the project being left is a step of its own history. Within a project
    // the operator's input that changed the selection records the change once it is handled.
    auto topOf = [](QTreeWidgetItem *item) {
        while (item && item->parent())
            item = item->parent();
        return item;
    };
    // An action's change still to be recorded may reach any program; otherwise the programs the
    // canvas showed hold all of it.
    if (previous && current && topOf(previous) != topOf(current))
        recordChange(QString(), !m_wideChange);
    // Leaving a media region: its playback no longer moves the media table.
    followMediaPlayer(nullptr);
    // The previous item's screen is made current first, so that leaving it and entering the new
    // one happen in that order.
    CLedScreen *previousScreen = nullptr;
    if (previous) {
        switch (getItemLevel(previous)) {
        case 0:
            previousScreen = setCurScreen(topIndex(tree, previous));
            break;
        case 1:
            previousScreen = setCurScreen(topIndex(tree, previous->parent()));
            break;
        case 2:
            previousScreen = setCurScreen(topIndex(tree, previous->parent()->parent()));
            if (previousScreen) {
                CLedProgram *program = previousScreen->setCurProgram(childIndex(previous->parent()));
                CLedRegion *region = program ? program->setCurRegion(childIndex(previous)) : nullptr;
                // The page stops following a picture region it no longer shows.
                if (region && region->type == LED_Type_Graphic) {
                    if (auto *graphic = qobject_cast<CLedGraphicWidget *>(region->itemWidget))
                        disconnect(graphic, &CLedGraphicWidget::playChanged, this, &MainWindow::setListGraphicIndex);
                }
            }
            break;
        default:
            break;
        }
    }
    if (!current) {
        gCurScreenIndex = -1;
        refreshOpenProjects();
        return;
    }
    bFillingPage = true;
    CLedScreen *screen = nullptr;
    switch (getItemLevel(current)) {
    case 0:
        screen = setCurScreen(topIndex(tree, current));
        ShowScreenParam(screen);
        break;
    case 1:
        screen = setCurScreen(topIndex(tree, current->parent()));
        if (screen)
            ShowProgramParam(screen->setCurProgram(childIndex(current)));
        break;
    case 2:
        screen = setCurScreen(topIndex(tree, current->parent()->parent()));
        if (screen) {
            if (CLedProgram *program = screen->setCurProgram(childIndex(current->parent())))
                ShowElementParam(program->setCurRegion(childIndex(current)));
        }
        break;
    default:
        break;
    }
    if (screen != previousScreen || !screen)
        refreshDevcieListChecked();
    bFillingPage = false;
    // Undo and redo speak of the project now current: a new project has nothing to undo, and
    // another project's steps are never reached from it.
    refreshEditActions();
}

void MainWindow::ItemChanged()
{
    QTreeWidget *tree = ui->twProgram;
    if (gCurScreenIndex >= tree->topLevelItemCount())
        return;
    CLedScreen *screen = curScreen();
    CLedProgram *program = screen ? screen->curProgram() : nullptr;
    if (!program)
        return;
    QTreeWidgetItem *project = tree->topLevelItem(gCurScreenIndex);
    if (!project || screen->curProgramIndex < 0 || screen->curProgramIndex >= project->childCount())
        return;
    QTreeWidgetItem *programItem = project->child(screen->curProgramIndex);
    if (program->curRegionIndex < 0 || program->curRegionIndex >= programItem->childCount())
        return;
    // A region picked on the canvas is dragged by the same press: the drag's step belongs to it,
    // and its undo selects it. Whatever was done before still belongs to the selection before.
    if (m_typing || m_recordTimer->isActive())
        recordPending();
    tree->setCurrentItem(programItem->child(program->curRegionIndex));
    CProjectHistory *h = history(screen);
    if (h && !m_typing && !m_recordTimer->isActive())
        h->settledPlace = currentPlace();
}
