// The device side's status-bar words: the connection text and the count of selected devices.
#include "mainwindow.h"

#include "cdmcenter.h"
#include "language.h"
#include "messagetexts.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "cled_device.h"
#include "mainwindowform.h"

void MainWindow::connectChange()
{
    if (!gDMCenter) {
        lbStatusLink->clear();
        return;
    }
    // The link is up: the wait box's request has left, and a later failed attempt is not its.
    if (gDMCenter->bLinked)
        m_svrListOnLink = false;
    QString text;
    if (gDMCenter->bLinkSvr) {
        text = langWord("Server") + QLatin1Char(':') + gDMCenter->strSvrIP + QStringLiteral("  ")
               + (gDMCenter->bLinked ? langWord("Connected") : langWord("Disconnected"));
    } else {
        text = (gDMCenter->bNetDirect ? langWord("Direct") : langWord("Local")) + QLatin1Char(':') + gDMCenter->strLocalIP;
    }
    lbStatusLink->setText(text);
}

void MainWindow::setStatusInfo(const std::function<QString()> &make)
{
    m_statusInfo = make;
    // A tip belongs to the text it was given with.
    lbStatusInfo->setToolTip(QString());
    if (make)
        lbStatusInfo->setText(make());
    else
        lbStatusInfo->clear();
}

void MainWindow::refreshSelectedCount()
{
    if (!gDMCenter)
        return;
    lbStatusSelected->setText(CountOfSelectedDev + QString::number(gDMCenter->countSelDevices()));
}
