// Renaming in the program tree: Rename in the tree's context menu, F2 or a double click edit the
// name of the current project, program or region in place. A region keeps the name it was made
// with in the language of that moment until it is renamed here.
#include "mainwindow.h"

#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "mainwindowform.h"
#include "uihelpers.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>

namespace {

// The tree's editor hands the name typed to the window instead of writing it into the item: the
// window gives it to the object, and the item shows what the object then holds.
class RenameDelegate : public QStyledItemDelegate
{
public:
    RenameDelegate(QObject *parent, std::function<void(const QModelIndex &, const QString &)> renamed)
        : QStyledItemDelegate(parent)
        , m_renamed(std::move(renamed))
    {
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            m_renamed(index, line->text());
    }

private:
    std::function<void(const QModelIndex &, const QString &)> m_renamed;
};

} // namespace

void MainWindow::installTreeRename()
{
    QTreeWidget *tree = ui->twProgram;
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // F2 in the tree, and named beside Rename in its menu.
    ui->actionRename->setShortcut(QKeySequence(Qt::Key_F2));
    ui->actionRename->setShortcutContext(Qt::WidgetShortcut);
    tree->addAction(ui->actionRename);
    tree->setItemDelegate(new RenameDelegate(tree, [this](const QModelIndex &index, const QString &text) {
        // Only the current item is edited (F2, a double click and Rename all act on it); an
        // index of another item is a tree rebuilt under the editor, and changes nothing.
        if (index == ui->twProgram->currentIndex())
            renameCurrentItem(text);
    }));
}

void MainWindow::on_actionRename_triggered()
{
    QTreeWidget *tree = ui->twProgram;
    QTreeWidgetItem *item = tree->currentItem();
    if (!item || bFillingPage)
        return;
    tree->setFocus(Qt::OtherFocusReason);
    tree->scrollToItem(item);
    tree->editItem(item, 0);
}

void MainWindow::renameCurrentItem(const QString &typed)
{
    QTreeWidgetItem *item = ui->twProgram->currentItem();
    const QString text = typed.trimmed();
    if (!item || text.isEmpty() || bFillingPage)
        return;
    switch (getItemLevel(item)) {
    case 0:
        // The project page's name field does the rest: the tree, the status bar.
        if (CLedScreen *screen = curScreen()) {
            if (screen->Name == text)
                return;
            ui->ledtName_project->setText(text);
            on_ledtName_project_editingFinished();
            showTextStart(ui->ledtName_project);
        }
        break;
    case 1:
        if (CLedProgram *program = curProgram()) {
            if (program->Name == text)
                return;
            ui->ledtProgram_name->setText(text);
            on_ledtProgram_name_editingFinished();
            showTextStart(ui->ledtProgram_name);
            refreshSizeInfo();
        }
        break;
    case 2:
        if (CLedRegion *region = curRegion()) {
            if (region->name == text)
                return;
            region->name = text;
            item->setText(0, text);
            // The status bar names the region beside its size.
            refreshSizeInfo();
        }
        break;
    default:
        break;
    }
}
