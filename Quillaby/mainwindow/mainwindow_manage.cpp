// The management dialog, opened on its user or device page; afterwards the window's device tree
// follows what the dialog changed.
#include "mainwindow.h"

#include "busyguard.h"
#include "cdlgmanage.h"
#include "promptbox.h"

namespace {

CDlgManage *manageDialog(MainWindow *window)
{
    if (!gDlgManage) {
        auto *dialog = new CDlgManage(window);
        QObject::connect(window, SIGNAL(updateLanguage()), dialog, SLOT(loadLanguage()));
        dialog->loadLanguage();
        gDlgManage = dialog;
    }
    return static_cast<CDlgManage *>(gDlgManage);
}

} // namespace

void MainWindow::openManage(int mode)
{
    // The dialog reloads the trees the window's device list is built from.
    if (!mayStartWork())
        return;
    CDlgManage *dialog = manageDialog(this);
    dialog->setManageMode(mode);
    promptDialog(dialog);
    if (dialog->iDevTreeChange == 2)
        refreshDevList_svr(false);
    else if (dialog->iDevTreeChange == 1)
        refreshDevList_svr(true);
}

void MainWindow::on_actionManage_user_triggered()
{
    openManage(0);
}

void MainWindow::on_actionManage_device_triggered()
{
    openManage(1);
}
