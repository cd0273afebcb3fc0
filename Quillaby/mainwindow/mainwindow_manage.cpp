// The management dialog, opened on its user or device page; afterwards the window's device tree
// follows what the dialog changed.
#include "mainwindow.h"

#include "busyguard.h"
#include "cdlgmanage.h"
#include "cdlgupdatewait.h"
#include "promptbox.h"

#include <QDebug>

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
    if (mode == 0) {
        // The user page asks the service for the units and users (up to the SOAP wait per call)
        // the first time: the operator sees a wait box, and the window takes no input meanwhile.
        auto *box = new CDlgUpdateWait(this, QString(), 400, 20);
        setEnabled(false);
        box->show();
        dialog->setManageMode(0);
        box->close();
        box->deleteLater();
        setEnabled(true);
    } else {
        // The device page shows the tree the device centre holds: nothing is fetched.
        dialog->setManageMode(mode);
    }
    promptDialog(dialog);
    qDebug() << "after manage" << dialog->iDevTreeChange;
    if (dialog->iDevTreeChange == 1)
        refreshDevList_svr(true);
    else if (dialog->iDevTreeChange != 0)
        refreshDevList_svr(false);
}

void MainWindow::on_actionManage_user_triggered()
{
    openManage(0);
}

void MainWindow::on_actionManage_device_triggered()
{
    openManage(1);
}
