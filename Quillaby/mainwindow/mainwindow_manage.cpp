// The management dialog, opened on its user or device page; afterwards the window's device tree
// follows what the dialog changed.
#include "mainwindow.h"

#include "busyguard.h"
#include "cdlgmanage.h"
#include "cdlgupdatewait.h"
#include "promptbox.h"

#include <QDebug>

#include <memory>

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
    // The device page shows the tree the device centre holds: nothing is fetched.
    dialog->setManageMode(mode);
    if (!dialog->waiting()) {
        runManage(dialog);
        return;
    }
    // The user page's first opening asks the service for the units and users: the operator sees a
    // wait box and the window takes no input until the dialog opens with them.
    auto *box = new CDlgUpdateWait(this, QString(), 400, 20);
    setEnabled(false);
    box->show();
    auto loaded = std::make_shared<QMetaObject::Connection>();
    *loaded = connect(dialog, &CDlgManage::pageLoaded, this, [this, dialog, box, loaded] {
        disconnect(*loaded);
        box->close();
        box->deleteLater();
        setEnabled(true);
        runManage(dialog);
    });
}

void MainWindow::runManage(CDlgManage *dialog)
{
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
