// The screen page's link table: one row per device linked to the current screen, with its name,
// whether its size matches the screen's, its size, id and address. Rows are found by the id column.
#include "mainwindow.h"

#include "cledlinkdevice.h"
#include "cledscreen.h"
#include "fixedtext.h"
#include "language.h"
#include "mainwindowform.h"

#include <QHeaderView>

namespace {

constexpr int LinkColumns = 6;
constexpr int IdColumn = 4;


QStringList linkRowTexts(const CLedLinkDevice *entry)
{
    return {entry->Name,
            MainWindow::sizeMatchText(entry->sizeMatches),
            QString::number(entry->Width),
            QString::number(entry->Height),
            latin1UpToNul(entry->ID),
            entry->IP};
}

} // namespace

QString MainWindow::sizeMatchText(bool matches)
{
    return matches ? langText(QStringLiteral("Yes"), QStringLiteral("是")) : langText(QStringLiteral("No"), QStringLiteral("否"));
}

void MainWindow::setLinkTableRow(CLedLinkDevice *entry, int row)
{
    if (!entry || !entry->linked)
        return;
    QTableWidget *table = ui->tableLinkDevice;
    const QStringList texts = linkRowTexts(entry);
    if (row < 0 || row >= table->rowCount()) {
        row = table->rowCount();
        table->insertRow(row);
        // Rows are 20 pixels high, below what some styles give a header section at least.
    table->verticalHeader()->setMinimumSectionSize(qMin(table->verticalHeader()->minimumSectionSize(), 20));
    table->setRowHeight(row, 20);
        for (int c = 0; c < LinkColumns; ++c) {
            auto *item = new QTableWidgetItem(texts.at(c));
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            table->setItem(row, c, item);
        }
        return;
    }
    for (int c = 0; c < LinkColumns; ++c) {
        if (QTableWidgetItem *item = table->item(row, c)) {
            item->setText(texts.at(c));
        } else {
            item = new QTableWidgetItem(texts.at(c));
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            table->setItem(row, c, item);
        }
    }
}

void MainWindow::refreshTableLinkDevice(QString id)
{
    CLedScreen *screen = curScreen();
    if (!screen)
        return;
    QTableWidget *table = ui->tableLinkDevice;
    if (id.isEmpty()) {
        for (int row = table->rowCount() - 1; row >= 0; --row)
            table->removeRow(row);
        if (screen->linkDevices)
            for (CLedLinkDevice *entry : *screen->linkDevices)
                setLinkTableRow(entry, -1);
        return;
    }
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem *item = table->item(r, IdColumn);
        if (item && item->text() == id) {
            row = r;
            break;
        }
    }
    if (CLedLinkDevice *entry = screen->findLinkDevice(id)) {
        // An entry that is no longer linked keeps no row.
        if (!entry->linked) {
            if (row >= 0)
                table->removeRow(row);
            return;
        }
        setLinkTableRow(entry, row);
    } else if (row >= 0) {
        table->removeRow(row);
    }
}
