// From the program tree's current item to the model's current screen, program and region, and
// from a region picked on the canvas back to the tree. The property pages fill themselves from
// the selected object; here the matching page is brought up.
#include "mainwindow.h"

#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "mainwindowform.h"
#include "uihelpers.h"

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
            break;
        default:
            break;
        }
    }
    if (!current) {
        gCurScreenIndex = -1;
        return;
    }
    Q_UNUSED(previousScreen);
    bFillingPage = true;
    switch (getItemLevel(current)) {
    case 0:
        if (setCurScreen(topIndex(tree, current)))
            ui->swProgram->setCurrentWidget(ui->pageScreenParam);
        break;
    case 1:
        if (CLedScreen *screen = setCurScreen(topIndex(tree, current->parent()))) {
            if (screen->setCurProgram(childIndex(current)))
                ui->swProgram->setCurrentWidget(ui->pagePragramParam);
        }
        break;
    case 2:
        if (CLedScreen *screen = setCurScreen(topIndex(tree, current->parent()->parent()))) {
            if (CLedProgram *program = screen->setCurProgram(childIndex(current->parent()))) {
                if (program->setCurRegion(childIndex(current)))
                    ui->swProgram->setCurrentWidget(ui->pageElementParam);
            }
        }
        break;
    default:
        break;
    }
    bFillingPage = false;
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
    tree->setCurrentItem(programItem->child(program->curRegionIndex));
}

void MainWindow::ItemRectChanged()
{
    CLedRegion *region = curRegion();
    if (!region || !region->itemWidget)
        return;
    const QRect geometry = region->itemWidget->geometry();
    ui->sbPosX->setValue(geometry.x());
    ui->sbPosY->setValue(geometry.y());
    ui->sbElementWidth->setValue(geometry.width());
    ui->sbElementHeight->setValue(geometry.height());
}
