// The task table: one row per task that the device centre makes in server mode (and per local
// send still unfinished when its progress box closed), newest first, whose
// cells follow the task's signals; clearing rows and sending a row's task again.
#include "mainwindow.h"

#include "cdmcenter.h"
#include "cled_device.h"
#include "ctableitemprogressbar.h"
#include "ctableitemstate.h"
#include "ctableitemtext.h"
#include "ctaskinfo.h"
#include "mainwindowform.h"

#include <QHeaderView>

#include <QDateTime>
#include <QDebug>
#include <QProgressBar>

namespace {

// Column 0 keeps how its row finds the task again: by serial, checked against the task's type and
// creation time, since a serial is handed out again once its task has left the device centre.
constexpr int TaskSnoRole = Qt::UserRole;
constexpr int TaskTypeRole = Qt::UserRole + 1;
constexpr int TaskCreatedRole = Qt::UserRole + 2;

QTableWidgetItem *textItem(const QString &text)
{
    return new QTableWidgetItem(text);
}

} // namespace

void MainWindow::addTaskInfo(CTaskInfo *ApTask)
{
    if (!ApTask || !gDMCenter)
        return;
    // On the local network the only tasks are the sends whose progress box closed before the
    // device had finished: their row takes the result that comes later.
    if (!gDMCenter->bLinkSvr && ApTask->iType != TaskTypes::Send)
        return;
    insertTaskRow(ApTask, -1);
}

void MainWindow::insertTaskRow(CTaskInfo *ApTask, int row)
{
    if (!ApTask)
        return;
    QTableWidget *table = ui->twTask_run;
    if (row < 0 || row >= table->rowCount())
        row = 0;
    table->insertRow(row);
    // Rows are 20 pixels high, below what some styles give a header section at least.
    table->verticalHeader()->setMinimumSectionSize(qMin(table->verticalHeader()->minimumSectionSize(), 20));
    table->setRowHeight(row, 20);

    QTableWidgetItem *caption = textItem(ApTask->getTypeText());
    caption->setData(TaskSnoRole, int(ApTask->iSno));
    caption->setData(TaskTypeRole, int(ApTask->iType));
    caption->setData(TaskCreatedRole, ApTask->dtCreate);
    table->setItem(row, 0, caption);
    table->setItem(row, 1, textItem(ApTask->getTarget()));

    auto *state = new CTableItemState;
    state->stateChange(ApTask->iState);
    connect(ApTask, SIGNAL(stateChange(int)), state, SLOT(stateChange(int)));
    table->setCellWidget(row, 2, state);

    table->setItem(row, 4, textItem(ApTask->strCreator));
    table->setItem(row, 5, textItem(ApTask->dtCreate.toString(Qt::SystemLocaleDate)));

    auto *dealTime = new CTableItemText;
    if (ApTask->dtDeal.isValid())
        dealTime->setText(ApTask->dtDeal.toString(Qt::SystemLocaleDate));
    connect(ApTask, SIGNAL(dealTimeChange(QString)), dealTime, SLOT(textChange(QString)));
    table->setCellWidget(row, 6, dealTime);

    if (ApTask->iType >= TaskTypes::Upgrade) {
        auto *progress = new CTableItemProgressBar(200, 20, true);
        connect(ApTask, SIGNAL(taskProcess(int)), progress, SLOT(progressChange(int)));
        connect(ApTask, SIGNAL(taskResult(bool)), progress, SLOT(showResult(bool)));
        connect(ApTask, SIGNAL(taskTimedOut()), progress, SLOT(showTimeOut()));
        connect(state, SIGNAL(sendProgress(int)), progress, SLOT(progressChange(int)));
        progress->p_progressBar->setVisible(ApTask->iState == TaskStates::Sending);
        progress->setTask(ApTask);
        if (ApTask->iState == TaskStates::Succ)
            progress->showResult(true);
        else if (ApTask->iState == TaskStates::Fail)
            progress->showResult(false);
        table->setCellWidget(row, 3, progress);
    } else {
        table->setItem(row, 3, textItem(ApTask->strText));
    }
}

CTaskInfo *MainWindow::taskOfRow(int row) const
{
    if (!gDMCenter || !gDMCenter->lstTask || row < 0)
        return nullptr;
    QTableWidgetItem *caption = ui->twTask_run->item(row, 0);
    if (!caption || !caption->data(TaskSnoRole).isValid())
        return nullptr;
    CTaskInfo *task = gDMCenter->lstTask->value(caption->data(TaskSnoRole).toInt(), nullptr);
    if (!task || int(task->iType) != caption->data(TaskTypeRole).toInt()
        || task->dtCreate != caption->data(TaskCreatedRole).toDateTime())
        return nullptr;
    return task;
}

void MainWindow::on_actionClear_task_triggered()
{
    const int row = ui->twTask_run->currentRow();
    if (row < 0)
        return;
    ui->twTask_run->removeRow(row);
}

void MainWindow::on_actionClearAll_task_triggered()
{
    for (int row = ui->twTask_run->rowCount() - 1; row >= 0; --row)
        ui->twTask_run->removeRow(row);
}

void MainWindow::on_actionResend_triggered()
{
    CTaskInfo *task = taskOfRow(ui->twTask_run->currentRow());
    if (!task)
        return;
    switch (task->iType) {
    case TaskTypes::Timing: {
        CLED_device *previous = gDMCenter->p_curDevice;
        gDMCenter->setCurDeviceById(task->strTarget);
        gDMCenter->sendCmdTiming(QDateTime::currentDateTime());
        gDMCenter->setCurDevice(previous);
        break;
    }
    case TaskTypes::Upload:
    case TaskTypes::Send:
        // A transfer cannot be sent again from its row (its files and queue belong to the upload);
        // the task stays, so that its row keeps following it to its end.
        qDebug() << Q_FUNC_INFO << "a transfer is not sent again" << task->iSno;
        return;
    default:
        gDMCenter->resendCmd(task->baFrame);
        break;
    }
    gDMCenter->lstTask->remove(task->iSno);
    task->deleteLater();
}
