// The media page: the play list of a media region, one row per video with its conversion for the
// sign, its volume and its length; the conversion worker behind it.
#include "mainwindow.h"

#include "appglobals.h"
#include "cformatthread.h"
#include "cledmedia.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "ctableitemprogressbar.h"
#include "cvlc_sdlplayer.h"
#include "language.h"
#include "mainwindowform.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QDebug>
#include <QFileInfo>
#include <QHeaderView>
#include <QMutexLocker>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>

namespace {

constexpr int MediaRowHeight = 20;

} // namespace

CFormatThread *MainWindow::formatThread()
{
    if (!p_formatThread) {
        if (!gSetting.Encoder.isEmpty())
            CFormatThread::encoderProgram = gSetting.Encoder;
        p_formatThread = new CFormatThread;
    }
    return qobject_cast<CFormatThread *>(p_formatThread);
}

void MainWindow::queueConversion(CLedMediaInfo *item)
{
    // The converted file is what the size counts. One connection however often the item is offered.
    connect(item, &CLedMediaInfo::formatResult, this, &MainWindow::scheduleSizeInfo, Qt::UniqueConnection);
    // A converted video changes what the project's size counts, though not its text.
    connect(item, &CLedMediaInfo::formatResult, this, &MainWindow::forgetProjectSize, Qt::UniqueConnection);
    if (CFormatThread *worker = formatThread()) {
        if (!worker->inQueue(item) && !item->isQueued())
            worker->enqueue(item);
    }
}

void MainWindow::queueConversions(CLedScreen *screen)
{
    // Every video waiting for a conversion that nobody queued, wherever it is: a region never
    // shown on the media page (a project opened and sent at once, a second media region of a
    // project file) would otherwise wait for ever. Failed ones wait for being added anew.
    if (!screen)
        return;
    for (CLedMediaInfo *item : CFormatThread::unqueuedVideos(screen, false))
        queueConversion(item);
}

CLedMediaWidget *MainWindow::currentMediaWidget() const
{
    if (bFillingPage)
        return nullptr;
    CLedRegion *region = curRegion();
    if (!region || region->type != LED_Type_Media)
        return nullptr;
    return qobject_cast<CLedMediaWidget *>(region->itemWidget);
}

void MainWindow::followMediaPlayer(CLedMediaWidget *widget)
{
    if (m_mediaFollow)
        disconnect(m_mediaFollow);
    m_mediaFollow = QMetaObject::Connection();
    if (widget)
        m_mediaFollow = connect(widget, &CLedMediaWidget::refreshCurMedia, this, &MainWindow::refreshTableMedia_curIndex);
}

void MainWindow::ShowMediaParam(CLedRegion *region)
{
    try {
        ui->swElement->setCurrentWidget(ui->pageMedia);
        auto *widget = region ? qobject_cast<CLedMediaWidget *>(region->itemWidget) : nullptr;
        if (!widget)
            return;
        ui->cbAdapt->setChecked(widget->Adapt);
        for (int r = ui->tableMedia->rowCount() - 1; r >= 0; --r)
            ui->tableMedia->removeRow(r);
        for (int i = 0; i < widget->mediaList.size(); ++i) {
            addMediaRow(widget->mediaList.at(i), i);
            if (i == widget->curIndex)
                ui->tableMedia->setCurrentCell(i, 0);
        }
        // Conversions are made for the region's size: it is fixed while the list has items.
        const bool empty = widget->mediaList.isEmpty();
        ui->sbElementWidth->setEnabled(empty);
        ui->sbElementHeight->setEnabled(empty);
        followMediaPlayer(widget);
    } catch (...) {
        qDebug() << "ShowMediaParam err!!!!!!!!!";
    }
}

void MainWindow::addMediaRow(CLedMediaInfo *item, int row)
{
    QTableWidget *table = ui->tableMedia;
    const bool isNew = row < 0;
    if (row < 0 || row >= table->rowCount())
        row = table->rowCount();
    table->insertRow(row);
    // The style's least row height may be more than the row's.
    if (table->verticalHeader()->minimumSectionSize() > MediaRowHeight)
        table->verticalHeader()->setMinimumSectionSize(MediaRowHeight);
    table->setRowHeight(row, MediaRowHeight);

    auto *nameItem = new QTableWidgetItem(QFileInfo(item->SrcFile).fileName());
    nameItem->setToolTip(item->SrcFile);
    table->setItem(row, 0, nameItem);

    auto *cell = new CTableItemProgressBar(200, MediaRowHeight, false);
    if (isNew)
        item->findFormatted();
    if (item->needFormat()) {
        connect(item, &CLedMediaInfo::formatProcess, cell, &CTableItemProgressBar::progressChange);
        connect(item, &CLedMediaInfo::formatResult, cell, &CTableItemProgressBar::showResult);
        // An item already queued, or being converted, keeps its place; the new cell follows it.
        queueConversion(item);
    } else {
        cell->showResult(item->isFormatted());
    }
    table->setCellWidget(row, 1, cell);

    auto *slider = new QSlider(Qt::Horizontal);
    slider->resize(100, MediaRowHeight);
    // The whole volume range, 100 included: a new item's 100 shows as the maximum it is.
    slider->setRange(0, 100);
    slider->setValue(item->Volume);
    connect(slider, &QSlider::valueChanged, item, &CLedMediaInfo::setVolume);
    table->setCellWidget(row, 2, slider);

    const QString length = item->duration().toString(QStringLiteral("HH:mm:ss"));
    table->setItem(row, 3, new QTableWidgetItem(length));
    // The length column is narrow: it grows rather than cut the time short in a wider font.
    const int lengthWidth = table->fontMetrics().horizontalAdvance(length) + 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    if (table->columnWidth(3) < lengthWidth)
        table->setColumnWidth(3, lengthWidth);
}

void MainWindow::on_btAdd_media_clicked()
{
    CLedMediaWidget *widget = currentMediaWidget();
    if (!widget)
        return;
    const QString path = promptOpenFile(this, langText(QStringLiteral("OpenFile"), QStringLiteral("OpenFile...")),
                                        dialogFolder(widget->curMediaFile()),
                                        langText(QStringLiteral("MediaFiles"), QStringLiteral("Media Files")) + gSetting.SuffixMedia);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    rememberFolder(path);
    // The source's digest is taken by the conversion worker: a large video read here would hold
    // the window up.
    CLedMediaInfo *item = widget->addMedia(path);
    addMediaRow(item, -1);
    const int last = ui->tableMedia->rowCount() - 1;
    ui->tableMedia->setCurrentCell(last, 0);
}

void MainWindow::on_btDelete_media_clicked()
{
    CLedMediaWidget *widget = currentMediaWidget();
    if (!widget || ui->tableMedia->rowCount() == 0)
        return;
    const int row = ui->tableMedia->currentRow();
    if (row < 0)
        return;
    // An item being converted is withdrawn (its encoder ends and the worker deletes it); any other
    // goes at once. The converted file and its record stay for later use.
    widget->removeMedia(row);
    if (widget->mediaList.isEmpty())
        CVLC_SDLPlayer::stop();
    ui->tableMedia->removeRow(row);
    const int rows = ui->tableMedia->rowCount();
    if (rows > 0)
        ui->tableMedia->setCurrentCell(qMin(row, rows - 1), 0);
}

void MainWindow::moveMediaRow(CLedMediaWidget *widget, int from, int to)
{
    // The other item's row is rebuilt on the far side of the moved one, which keeps its row and
    // stays current. Inserting a row before the current one moves the current row without a
    // signal, so the table is set explicitly and the playback follows its item without a restart.
    {
        const QSignalBlocker blocker(ui->tableMedia);
        ui->tableMedia->removeRow(to);
        addMediaRow(widget->mediaList.at(from), from);
        ui->tableMedia->setCurrentCell(to, 0);
    }
    if (widget->curIndex == from)
        widget->curIndex = to;
    else if (widget->curIndex == to)
        widget->curIndex = from;
}

void MainWindow::on_btMoveUp_media_clicked()
{
    CLedMediaWidget *widget = currentMediaWidget();
    if (!widget || ui->tableMedia->rowCount() == 0)
        return;
    const int r = ui->tableMedia->currentRow();
    if (r <= 0 || r >= widget->mediaList.size())
        return;
    widget->moveMediaUp(r);
    moveMediaRow(widget, r, r - 1);
}

void MainWindow::on_btMoveDown_media_clicked()
{
    CLedMediaWidget *widget = currentMediaWidget();
    if (!widget || ui->tableMedia->rowCount() == 0)
        return;
    const int r = ui->tableMedia->currentRow();
    if (r < 0 || r >= widget->mediaList.size() - 1)
        return;
    widget->moveMediaDown(r);
    moveMediaRow(widget, r, r + 1);
}

void MainWindow::on_tableMedia_currentCellChanged(int currentRow, int, int previousRow, int)
{
    CLedMediaWidget *widget = currentMediaWidget();
    if (!widget)
        return;
    const bool empty = widget->mediaList.isEmpty();
    ui->sbElementWidth->setEnabled(empty);
    ui->sbElementHeight->setEnabled(empty);
    ui->cbAdapt->setEnabled(empty);
    if (currentRow != previousRow)
        widget->setCurMedia(currentRow);
}

void MainWindow::refreshTableMedia_curIndex(int index)
{
    // The player moved on by itself: the row follows without playing the file again.
    const QSignalBlocker blocker(ui->tableMedia);
    if (index >= 0 && index < ui->tableMedia->rowCount())
        ui->tableMedia->setCurrentCell(index, 0);
}

void MainWindow::on_cbAdapt_clicked()
{
    if (CLedMediaWidget *widget = currentMediaWidget())
        widget->Adapt = ui->cbAdapt->isChecked();
}
