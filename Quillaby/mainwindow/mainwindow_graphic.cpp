// The picture page: the list of a picture region's pictures in play order, the preview of the
// selected one, adding, deleting and moving pictures, and the selected picture's effects.
#include "mainwindow.h"

#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "language.h"
#include "mainwindowform.h"
#include "picturereader.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidgetItem>
#include <QMovie>
#include <QPixmap>

namespace {

QListWidgetItem *pictureItem(const CLedGraphicInfo *picture)
{
    const QString path = picture->filePath();
    auto *item = new QListWidgetItem(QFileInfo(path).fileName());
    item->setToolTip(path);
    return item;
}

// An empty list says how to fill it, in the preview's place.
void showNoGraphic(QLabel *preview)
{
    preview->setWordWrap(true);
    preview->setAlignment(Qt::AlignCenter);
    preview->setText(langText(QStringLiteral("NoGraphic"), QStringLiteral("No picture yet: add one with +")));
}

} // namespace

CLedGraphicWidget *MainWindow::graphicTarget()
{
    if (bFillingPage)
        return nullptr;
    CLedRegion *region = curRegion();
    if (!region || region->type != LED_Type_Graphic)
        return nullptr;
    return qobject_cast<CLedGraphicWidget *>(region->itemWidget);
}

void MainWindow::clearGraphicPreview()
{
    if (QMovie *movie = ui->lbGraphicShow->movie()) {
        movie->stop();
        movie->deleteLater();
    }
    ui->lbGraphicShow->clear();
    ui->lbGraphicShow->setProperty("graphicPath", QVariant());
}

void MainWindow::ShowGraphicParam(CLedRegion *region)
{
    ui->swElement->setCurrentWidget(ui->pageGraphic);
    auto *widget = region ? qobject_cast<CLedGraphicWidget *>(region->itemWidget) : nullptr;
    if (!widget)
        return;
    ui->gbEffective_Graphic->setChecked(widget->effective);
    // Nothing of the region shown before stays: its picture, or a GIF's disabled effects.
    ui->gbEffective_Graphic->setEnabled(true);
    ui->listWidgetGraphic->clear();
    clearGraphicPreview();
    if (widget->graphicList->isEmpty())
        showNoGraphic(ui->lbGraphicShow);
    for (int i = 0; i < widget->graphicList->size(); ++i) {
        CLedGraphicInfo *picture = widget->graphicList->at(i);
        ui->listWidgetGraphic->addItem(pictureItem(picture));
        if (i == widget->curGraphicIndex()) {
            ui->listWidgetGraphic->setCurrentRow(i);
            ShowGraphicInfoParam(picture);
        }
    }
    connect(widget, &CLedGraphicWidget::playChanged, this, &MainWindow::setListGraphicIndex, Qt::UniqueConnection);
}

void MainWindow::ShowGraphicInfoParam(CLedGraphicInfo *picture)
{
    if (!picture)
        return;
    const QString path = picture->filePath();
    // Only a regular file is read: opening a pipe that a project names would wait for a writer.
    if (!QFileInfo(path).isFile())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Can`t open this file:" << QStringLiteral("\"%1\"").arg(path);
        return;
    }
    // A GIF too large to play on the window's thread previews as its first frame (see the region).
    const bool gif = file.read(3) == "GIF" && !isSlowPicture(probePicture(path));
    file.close();

    ui->gbEffective_Graphic->setEnabled(!gif);
    clearGraphicPreview();
    if (gif) {
        const PictureInfo info = probePicture(path);
        if (info.status == PictureStatus::TooLarge) {
            // Its frames would be as large as its header declares: it is not played.
            noteRefusedPicture(path, info.size);
        } else {
            // Owned by the label so that it goes with the window; each new selection deletes it.
            auto *movie = new QMovie(path, QByteArrayLiteral("gif"), ui->lbGraphicShow);
            movie->setCacheMode(QMovie::CacheNone);
            movie->setScaledSize(ui->lbGraphicShow->size());
            ui->lbGraphicShow->setMovie(movie);
            movie->start();
        }
    } else {
        // The label scales what it shows to itself: the picture is read at most its size (a
        // slow one on a worker thread, shown if it is still the one selected).
        QLabel *label = ui->lbGraphicShow;
        label->setProperty("graphicPath", path);
        readPictureFor(label, path, label->size(), [label, path](const QImage &image, const PictureInfo &) {
            if (label->property("graphicPath").toString() == path && !label->movie())
                label->setPixmap(QPixmap::fromImage(image));
        });
    }
    selectComboData(ui->cbbEffective_In_Graphic, picture->PlayEffect);
    selectComboData(ui->cbbEffective_Out_Graphic, picture->ClearEffect);
    ui->sbTime_In_Graphic->setValue(picture->PlayInterval);
    ui->sbTime_Out_Graphic->setValue(picture->ClearInterval);
    ui->sbTime_Stay_Graphic->setValue(picture->RemainInterval);
}

void MainWindow::on_listWidgetGraphic_currentRowChanged(int row)
{
    if (QMovie *movie = ui->lbGraphicShow->movie()) {
        movie->stop();
        movie->deleteLater();
    }
    CLedGraphicWidget *widget = graphicTarget();
    if (!widget)
        return;
    const int count = widget->graphicList->size();
    if (row >= count)
        row = count - 1;
    widget->setCurGraphic(row);
    if (row < 0)
        clearGraphicPreview();
    else
        ShowGraphicInfoParam(widget->graphicList->at(row));
}

void MainWindow::setListGraphicIndex(int index)
{
    ui->listWidgetGraphic->setCurrentRow(index);
}

void MainWindow::on_btAdd_graphic_clicked()
{
    CLedGraphicWidget *widget = graphicTarget();
    if (!widget)
        return;
    const QString path = promptOpenFile(this, langText(QStringLiteral("OpenFile"), QStringLiteral("OpenFile...")),
                                        dialogFolder(widget->curGraphicFile()),
                                        langText(QStringLiteral("GraphicFiles"), QStringLiteral("Graphic Files")) + gSetting.SuffixPic);
    if (path.isEmpty())
        return;
    rememberFolder(path);
    auto *picture = new CLedGraphicInfo(path);
    widget->graphicList->append(picture);
    QListWidgetItem *item = pictureItem(picture);
    ui->listWidgetGraphic->addItem(item);
    ui->listWidgetGraphic->setCurrentItem(item);
}

void MainWindow::on_btDelete_graphic_clicked()
{
    CLedGraphicWidget *widget = graphicTarget();
    if (!widget || !ui->listWidgetGraphic->currentItem())
        return;
    const int row = ui->listWidgetGraphic->currentRow();
    QListWidget *list = ui->listWidgetGraphic;
    disconnect(list, SIGNAL(currentRowChanged(int)), this, SLOT(on_listWidgetGraphic_currentRowChanged(int)));
    widget->removeGraphic(row);
    widget->setCurGraphic(row);
    delete list->takeItem(row);
    if (list->count() == 0) {
        clearGraphicPreview();
        showNoGraphic(ui->lbGraphicShow);
    } else {
        const int n = widget->curGraphicIndex();
        setListGraphicIndex(n);
        on_listWidgetGraphic_currentRowChanged(n);
    }
    connect(list, SIGNAL(currentRowChanged(int)), this, SLOT(on_listWidgetGraphic_currentRowChanged(int)));
}

void MainWindow::moveGraphic(bool up)
{
    CLedGraphicWidget *widget = graphicTarget();
    if (!widget)
        return;
    QListWidget *list = ui->listWidgetGraphic;
    const int r = list->currentRow();
    if (up ? r <= 0 : (r < 0 || r >= list->count() - 1))
        return;
    const int target = up ? r - 1 : r + 1;
    if (up)
        widget->moveGraphicUp(r);
    else
        widget->moveGraphicDown(r);
    disconnect(list, SIGNAL(currentRowChanged(int)), this, SLOT(on_listWidgetGraphic_currentRowChanged(int)));
    QListWidgetItem *item = list->takeItem(r);
    list->insertItem(target, item);
    list->setCurrentItem(item);
    connect(list, SIGNAL(currentRowChanged(int)), this, SLOT(on_listWidgetGraphic_currentRowChanged(int)));
    // The moved picture stays the one selected and shown in the effect controls, so it becomes
    // the current picture too: the next effect edit is meant for it, not for the picture that
    // took its old place.
    widget->setCurGraphic(target);
}

void MainWindow::on_btMoveUp_graphic_clicked()
{
    moveGraphic(true);
}

void MainWindow::on_btMoveDown_graphic_clicked()
{
    moveGraphic(false);
}

void MainWindow::on_gbEffective_Graphic_clicked(bool checked)
{
    if (CLedGraphicWidget *widget = graphicTarget())
        widget->setEffective(checked);
}
