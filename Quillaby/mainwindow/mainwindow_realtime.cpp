// The real-time refresh page: the resources, rectangles and tasks of a real-time region, and
// sending the current task or all tasks to the selected devices while the sign plays.
//
// A task names its rectangle and resource by list position, which is also the id the sign knows
// them by. The page keeps the tasks on the entries they were made for: moving an entry renumbers
// the tasks that name it, deleting one drops the tasks that needed it and tells the operator.
#include "mainwindow.h"

#include "busyguard.h"
#include "cdmcenter.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "cledprogram.h"
#include "cledrealtime.h"
#include "cledscreen.h"
#include "devicewaits.h"
#include "filehelpers.h"
#include "language.h"
#include "mainwindowform.h"
#include "picturereader.h"
#include "uihelpers.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "waittimes.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMovie>

#include <memory>

namespace {

// The sign takes rectangle and resource ids as one byte.
constexpr int MaxRealTimeId = 255;

// Callers use this before they put something new in the label, since setMovie() does not delete
// the movie it replaces. The movie is taken off the label first and deleted later from the event
// loop, so it may still be busy with a frame. A label with a still picture has no movie and is
// left as it is, so callers that want it empty clear it themselves.
void stopLabelMovie(QLabel *label)
{
    if (QMovie *movie = label->movie()) {
        label->setMovie(nullptr);
        movie->deleteLater();
    }
}

// A 64 by 32 picture gives "64x32". A picture that could not be loaded has a null size and gives
// "0x0".
QString infoText(const QSize &size)
{
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

} // namespace

// ---- texts -----------------------------------------------------------------------------------------

QString MainWindow::rectText(const QRect *rect, int id)
{
    if (!rect)
        return QStringLiteral("Rect%1(-)").arg(id);
    // The id is the list position the caller passes in. Rectangle 2 at 0,16 with a size of 64 by
    // 16 reads "Rect2(0,16,64,16)".
    return QStringLiteral("Rect%1(%2,%3,%4,%5)")
        .arg(id)
        .arg(rect->left())
        .arg(rect->top())
        .arg(rect->width())
        .arg(rect->height());
}

QString MainWindow::taskText(const CLedRealTimeTask *task, const QRect *rect)
{
    // A task loaded from a file may name a rectangle that is not there: its place shows "-".
    const QString place = rect ? QStringLiteral("%1,%2,%3,%4")
                                     .arg(rect->left())
                                     .arg(rect->top())
                                     .arg(rect->width())
                                     .arg(rect->height())
                               : QStringLiteral("-");
    // The place and the word go in with one two-string arg() call, and PartText goes in last. A
    // "%1" typed into PartText is therefore shown as typed, as no later arg() is left to fill it.
    // A task that shows resource 2 in rectangle 1 reads "rc:1(0,0,64,32); show res:2; " when its
    // PartText is empty.
    return QStringLiteral("rc:%1(%2); %3 res:%4; %5")
        .arg(task->RectId)
        .arg(place, task->IsClear ? QStringLiteral("clear") : QStringLiteral("show"))
        .arg(task->ResId)
        .arg(task->PartText);
}

// The page's slots start here and give up on null. They do nothing while the page is being filled,
// so values set by the filling code are not written back as if the operator had typed them. Null
// also comes back when the current region is of another type or has no widget.
CLedRealTimeFreshWidget *MainWindow::rtTarget()
{
    if (bFillingPage)
        return nullptr;
    CLedRegion *region = curRegion();
    if (!region || region->type != LED_Type_RealTimeFresh || !region->itemWidget)
        return nullptr;
    return qobject_cast<CLedRealTimeFreshWidget *>(region->itemWidget);
}

// Chooses a row without running the list's currentRowChanged slot. That slot would load the stored
// values into the editors again, where the caller has just read them out.
void MainWindow::setRowQuietly(QListWidget *list, int row)
{
    QSignalBlocker block(list);
    list->setCurrentRow(row);
}

// ---- filling ---------------------------------------------------------------------------------------

void MainWindow::ShowRTFreshParam(CLedRegion *region)
{
    ui->swElement->setCurrentWidget(ui->pageRTFresh);
    auto *widget = region ? qobject_cast<CLedRealTimeFreshWidget *>(region->itemWidget) : nullptr;
    if (!widget)
        return;
    // The text controls stay off until ShowRTResInfoParam meets a text resource, since nothing is
    // chosen after the fill.
    ui->gbText_rt->setEnabled(false);
    ui->ledtSource->setEnabled(false);
    stopLabelMovie(ui->lbShow_res);
    ui->lbShow_res->clear();

    ui->listWidgetRTRes->clear();
    // No entry is current after the fill: the ids say so instead of a number of another region.
    showNoRTChoice(ui->lbID_show);
    ui->lbInfo_show->clear();
    for (const CLedRealTimeItem *res : widget->RTResList) {
        auto *item = new QListWidgetItem(res->displayName());
        item->setToolTip(res->Source);
        ui->listWidgetRTRes->addItem(item);
    }

    // This comes before the limits below, which take the widget's width and height as they stand
    // at that moment.
    widget->fitToParent();
    // The limits are the region's own size. Lowering a maximum also lowers a value above it, and a
    // later setValue() is cut the same way: in a region 64 wide, a stored width of 80 shows as 64.
    for (QSpinBox *box : {ui->sbPosX_rt_edit, ui->sbWidth_rt_edit, ui->sbPosX_rt_task, ui->sbWidth_rt_task})
        box->setMaximum(widget->width());
    for (QSpinBox *box : {ui->sbPosY_rt_edit, ui->sbHeight_rt_edit, ui->sbPosY_rt_task, ui->sbHeight_rt_task})
        box->setMaximum(widget->height());

    // The rectangles come after the limits, and the id label is reset only if the refill left no
    // row current.
    refillRTRects(widget);
    if (ui->listWidgetRTRect->currentRow() < 0)
        showNoRTChoice(ui->lbRectID_show);
    refillRTTasks(widget);
}

void MainWindow::showNoRTChoice(QLabel *id)
{
    id->setText(langText(QStringLiteral("NothingChosen"), QStringLiteral("none")));
}

// Builds the list again from RTRectList, so each text carries the id of its present position. The
// row number is kept, not the entry: after a move or a deletion the same row may hold another
// rectangle, and the caller has to choose the right one.
void MainWindow::refillRTRects(CLedRealTimeFreshWidget *widget)
{
    // clear() and setCurrentRow() would both run the row slot, which changes the id label and the
    // rectangle editor halfway through the refill.
    QSignalBlocker block(ui->listWidgetRTRect);
    const int row = ui->listWidgetRTRect->currentRow();
    ui->listWidgetRTRect->clear();
    for (int i = 0; i < widget->RTRectList.size(); ++i) {
        auto *item = new QListWidgetItem;
        refreshRectItem(item, widget->rectAt(i), i);
        ui->listWidgetRTRect->addItem(item);
    }
    // Row -1 passes this test and leaves nothing chosen. If row 3 was current and only three
    // entries remain, 3 < 3 fails and no row is chosen either.
    if (!bFillingPage && row < ui->listWidgetRTRect->count())
        ui->listWidgetRTRect->setCurrentRow(row);
}

// Builds the task texts again. It must follow every change to rectangle or resource ids, as the
// texts quote both ids and the rectangle's place.
void MainWindow::refillRTTasks(CLedRealTimeFreshWidget *widget)
{
    QSignalBlocker block(ui->listWidgetRTTask);
    const int row = ui->listWidgetRTTask->currentRow();
    ui->listWidgetRTTask->clear();
    for (const CLedRealTimeTask *task : widget->RTTaskList) {
        auto *item = new QListWidgetItem;
        // rectAt() may find nothing for the task's id; taskText() then shows "-" for the place.
        refreshTaskItem(item, task, widget->rectAt(task->RectId));
        ui->listWidgetRTTask->addItem(item);
    }
    if (!bFillingPage && row < ui->listWidgetRTTask->count())
        ui->listWidgetRTTask->setCurrentRow(row);
}

// Loads the chosen resource into the editor and the preview. Type 0 is a text, drawn beforehand to
// the picture at formatResPath(); type 1 is a picture file, played when it is a GIF and shown
// still otherwise. Other types only switch the text controls off.
void MainWindow::ShowRTResInfoParam(CLedRealTimeItem *res)
{
    if (!res)
        return;
    ui->sbElementWidth->setEnabled(false);
    ui->sbElementHeight->setEnabled(false);
    ui->ledtSource->setText(res->Source);
    if (res->Type == 0) {
        ui->gbText_rt->setEnabled(true);
        ui->ledtSource->setEnabled(true);
        setButtonColor(ui->btn_color_res, res->color);
        {
            // Without the blockers, setting these boxes would run their slots, which write the
            // box's value into a text resource and draw it again, although the operator only
            // looked at it.
            QSignalBlocker a(ui->cbb_font_res);
            QSignalBlocker b(ui->cbb_size_res);
            selectFontFamily(ui->cbb_font_res, res->font.family());
            // A size that is not in the list gives -1, so the box shows no size while the resource
            // keeps its own.
            ui->cbb_size_res->setCurrentIndex(
                ui->cbb_size_res->findText(QString::number(res->font.pointSize()), Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
        // The text is not drawn again here, only loaded. Whoever adds or changes a text resource
        // has to call formatRes() first, or the preview shows the earlier picture.
        const QPixmap preview(res->formatResPath());
        ui->lbShow_res->setPixmap(preview);
        ui->lbInfo_show->setText(infoText(preview.size()));
        return;
    }
    ui->gbText_rt->setEnabled(false);
    ui->ledtSource->setEnabled(false);
    if (res->Type != 1)
        return;
    // A pipe or a device named as the picture shows nothing, as a missing file does.
    QFile file(res->Source);
    if (!openRegularFile(file)) {
        qDebug() << "cannot open real-time picture" << QStringLiteral("\"%1\"").arg(res->Source);
        return;
    }
    // The first three bytes decide, not the file's suffix, so a GIF named as a .png still plays. A
    // file shorter than three bytes cannot match and goes on to the still picture.
    const QByteArray head = file.read(3);
    file.close();
    PictureInfo info;
    if (head == "GIF") {
        stopLabelMovie(ui->lbShow_res);
        // The size is looked at before a movie is made, so a GIF that is too large is never
        // started; its size is still shown.
        info = probePicture(res->Source);
        if (info.status == PictureStatus::TooLarge) {
            noteRefusedPicture(res->Source, info.size);
            ui->lbShow_res->clear();
            ui->lbInfo_show->setText(infoText(info.size));
            return;
        }
        // The label is the movie's parent, so a movie still playing goes with the label.
        // stopLabelMovie() ends it earlier when another resource is shown.
        auto *movie = new QMovie(res->Source, "gif", ui->lbShow_res);
        // Decoded frames are not kept, so a long animation does not hold all its frames in memory.
        movie->setCacheMode(QMovie::CacheNone);
        ui->lbShow_res->setMovie(movie);
        movie->start();
        ui->lbInfo_show->clear();
        return;
    }
    const QImage picture = readPicture(res->Source, QSize(), &info);
    ui->lbShow_res->setPixmap(QPixmap::fromImage(picture));
    // A picture refused for its size still tells the size its header declares.
    ui->lbInfo_show->setText(infoText(info.status == PictureStatus::TooLarge ? info.size : QSize(picture.width(), picture.height())));
}

// A null rectangle leaves the boxes as they are, so values already typed stay when no entry is
// chosen. showTaskRect does the same for the task editor's own four boxes.
void MainWindow::showRectValues(const QRect *rect)
{
    if (!rect)
        return;
    ui->sbPosX_rt_edit->setValue(rect->left());
    ui->sbPosY_rt_edit->setValue(rect->top());
    ui->sbWidth_rt_edit->setValue(rect->width());
    ui->sbHeight_rt_edit->setValue(rect->height());
}

void MainWindow::showTaskRect(const QRect *rect)
{
    if (!rect)
        return;
    ui->sbPosX_rt_task->setValue(rect->left());
    ui->sbPosY_rt_task->setValue(rect->top());
    ui->sbWidth_rt_task->setValue(rect->width());
    ui->sbHeight_rt_task->setValue(rect->height());
}

void MainWindow::ShowRTTaskParam(CLedRealTimeTask *task, const QRect *rect)
{
    if (!task)
        return;
    // The rectangle id goes in before the reset box is set. Unticking that box runs
    // on_cbRectReset_toggled, which looks up the rectangle by this id and would otherwise fetch
    // that of the task shown before.
    ui->sbRectID_task->setValue(task->RectId);
    ui->cbRectClear->setChecked(task->IsClear);
    ui->cbRectReset->setChecked(task->IsRectReset);
    showTaskRect(rect);
    ui->sbResID_task->setValue(task->ResId);
    ui->cbPartRes->setChecked(task->IsPart);
    ui->edtTask->setText(task->PartText);
    // The box is the opposite of "no alignment": ticked means the alignment boxes count.
    // readTask() turns it round again when it stores the task.
    ui->cbNo_stretch->setChecked(!task->isAlignNone());
    ui->cbbHorizontal->setCurrentIndex(task->alignH());
    ui->cbbVertical->setCurrentIndex(task->alignV());
    // A time of 0 stands for no play time and shows as an unticked box. A time of 30 ticks the box
    // and shows 30; unticking it later makes readTask() store 0.
    ui->cbPlayTime_rt->setChecked(task->PlayTime > 0);
    ui->sbPlayTime_rt->setValue(task->PlayTime);
}

void MainWindow::refreshRectItem(QListWidgetItem *item, const QRect *rect, int id)
{
    if (!item)
        return;
    const QString text = rectText(rect, id);
    item->setText(text);
    item->setToolTip(text);
}

void MainWindow::refreshTaskItem(QListWidgetItem *item, const CLedRealTimeTask *task, const QRect *rect)
{
    if (!item || !task)
        return;
    const QString text = taskText(task, rect);
    item->setText(text);
    item->setToolTip(text);
}

// Reads one of the page's two sets of position boxes into the rectangle in place, then renews its
// entry text. The flag picks the task editor's boxes or those of the rectangle editor.
void MainWindow::readRect(QRect *rect, QListWidgetItem *item, int id, bool fromTaskEditor)
{
    if (!rect)
        return;
    const int x = (fromTaskEditor ? ui->sbPosX_rt_task : ui->sbPosX_rt_edit)->value();
    const int y = (fromTaskEditor ? ui->sbPosY_rt_task : ui->sbPosY_rt_edit)->value();
    const int w = (fromTaskEditor ? ui->sbWidth_rt_task : ui->sbWidth_rt_edit)->value();
    const int h = (fromTaskEditor ? ui->sbHeight_rt_task : ui->sbHeight_rt_edit)->value();
    // setCoords() takes the last column and row inside the rectangle, hence the -1: x 10 with
    // width 64 ends at 73, and width() gives 64 again. A width of 0 ends one column before x,
    // which QRect counts as empty.
    rect->setCoords(x, y, x + w - 1, y + h - 1);
    refreshRectItem(item, rect, id);
}

// Checks what stands in the task editor, not a stored task, so it has to run before readTask(). An
// id of 255 passes and 256 is refused. A task that only clears needs no resource, so neither the
// limit nor the existence of its resource is checked.
bool MainWindow::checkTask(const QRect *rect, const CLedRealTimeItem *res)
{
    // Ids go to the sign as one byte: a larger id would name another entry there.
    if (ui->sbRectID_task->value() > MaxRealTimeId
        || (!ui->cbRectClear->isChecked() && ui->sbResID_task->value() > MaxRealTimeId)) {
        promptInformation(this, gSetting.Prompt,
                    langText(QStringLiteral("RTIdTooLarge"), QStringLiteral("RTIdTooLarge!")));
        return false;
    }
    if (!rect) {
        promptInformation(this, gSetting.Prompt, QStringLiteral("rect no exist!"));
        return false;
    }
    if (res || ui->cbRectClear->isChecked())
        return true;
    promptInformation(this, gSetting.Prompt, QStringLiteral("res no exist!"));
    return false;
}

// Expects checkTask() to have passed, and writes the editor into the task. With the reset box
// ticked, the task editor's position also goes into the rectangle itself, which other tasks may
// name too.
void MainWindow::readTask(CLedRealTimeTask *task, QListWidgetItem *item, QRect *rect)
{
    task->RectId = ui->sbRectID_task->value();
    task->ResId = ui->sbResID_task->value();
    task->IsClear = ui->cbRectClear->isChecked();
    task->IsPart = ui->cbPartRes->isChecked();
    task->PartText = ui->edtTask->text();
    task->setAlign(!ui->cbNo_stretch->isChecked(), ui->cbbHorizontal->currentIndex(), ui->cbbVertical->currentIndex());
    task->PlayTime = ui->cbPlayTime_rt->isChecked() ? ui->sbPlayTime_rt->value() : 0;
    task->IsRectReset = ui->cbRectReset->isChecked();
    // This needs RectId already stored, and it comes before the task's text is renewed, so that
    // the text shows the rectangle's new place.
    if (task->IsRectReset)
        readRect(rect, ui->listWidgetRTRect->item(task->RectId), task->RectId, true);
    refreshTaskItem(item, task, rect);
}

// ---- resources -------------------------------------------------------------------------------------

void MainWindow::on_btAdd_rt_text_clicked()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    if (!widget)
        return;
    auto *res = new CLedRealTimeItem;
    res->Source = QStringLiteral("res");
    // The text is drawn and the resource appended before its entry becomes current: choosing the
    // entry runs the row slot, which looks the resource up by row and loads the drawn picture.
    res->formatRes(widget->width(), widget->height());
    widget->RTResList.append(res);
    auto *item = new QListWidgetItem(res->Source);
    item->setToolTip(res->Source);
    ui->listWidgetRTRes->addItem(item);
    ui->listWidgetRTRes->setCurrentItem(item);
}

void MainWindow::on_btAdd_rt_pic_clicked()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    if (!widget)
        return;
    const QString path = promptOpenFile(this, langText(QStringLiteral("OpenFile"), QStringLiteral("OpenFile...")),
                                        dialogFolder(QString()),
                                        langText(QStringLiteral("GraphicFiles"), QStringLiteral("Graphic Files")) + gSetting.SuffixPic);
    // No path means no file was chosen, and nothing has been added yet.
    if (path.isEmpty())
        return;
    rememberFolder(path);
    auto *res = new CLedRealTimeItem;
    res->Type = 1;
    res->Source = path;
    widget->RTResList.append(res);
    // The entry shows just the file name, and the tooltip tells the whole path.
    auto *item = new QListWidgetItem(QFileInfo(path).fileName());
    item->setToolTip(path);
    ui->listWidgetRTRes->addItem(item);
    ui->listWidgetRTRes->setCurrentItem(item);
}

// The last step of deleting a resource or a rectangle. The lists are refilled even when no task
// was dropped, because later entries have moved up: after rectangle 1 is deleted, the former
// rectangle 2 is Rect1. The prompt comes last, when page and preview already show the new state.
void MainWindow::reportDroppedTasks(CLedRealTimeFreshWidget *widget, int dropped)
{
    refillRTRects(widget);
    refillRTTasks(widget);
    widget->refreshTaskPixmap(nullptr);
    widget->update();
    if (dropped > 0)
        promptInformation(this, gSetting.Prompt,
                    langText(QStringLiteral("RTTasksDropped"), QStringLiteral("RTTasksDropped!")) + QLatin1Char(' ')
                        + QString::number(dropped));
}

void MainWindow::on_btDelete_rtRes_clicked()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    const int row = ui->listWidgetRTRes->currentRow();
    if (!widget || row < 0 || row >= widget->RTResList.size())
        return;
    int dropped = 0;
    {
        // Signals stay off while RTResList is already one shorter than the list on the page; the
        // row slot would look up entries by rows that do not match yet.
        QSignalBlocker block(ui->listWidgetRTRes);
        dropped = widget->removeResource(row);
        // takeItem() hands the entry over to the caller, so it has to be deleted here.
        delete ui->listWidgetRTRes->takeItem(row);
        stopLabelMovie(ui->lbShow_res);
        ui->lbShow_res->clear();
        // The entry that moved into the gap is chosen, or the new last one: deleting row 2 of
        // three chooses row 1. Deleting the sole entry gives -1, which is no choice.
        ui->listWidgetRTRes->setCurrentRow(qMin(row, ui->listWidgetRTRes->count() - 1));
    }
    // Called by hand, as the blocker held the signal back. The row number may also be the same as
    // before while another resource now stands there.
    on_listWidgetRTRes_currentRowChanged(ui->listWidgetRTRes->currentRow());
    reportDroppedTasks(widget, dropped);
}

// The neighbour's row is checked against both the resources and the page's list, so moving the
// first entry up or the last one down does nothing.
void MainWindow::moveRTRes(int delta)
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    const int row = ui->listWidgetRTRes->currentRow();
    const int to = row + delta;
    if (!widget || row < 0 || to < 0 || to >= widget->RTResList.size() || to >= ui->listWidgetRTRes->count())
        return;
    if (delta < 0)
        widget->moveResourceUp(row);
    else
        widget->moveResourceDown(row);
    // Only the id changes, not the resource shown. The label is therefore set directly instead of
    // through the row slot, which would stop a playing GIF and load it afresh.
    ui->lbID_show->setText(QString::number(to));
    {
        QSignalBlocker block(ui->listWidgetRTRes);
        // The same entry is taken out and put back, so its text and tooltip go along and nothing
        // has to be deleted.
        QListWidgetItem *item = ui->listWidgetRTRes->takeItem(row);
        ui->listWidgetRTRes->insertItem(to, item);
        ui->listWidgetRTRes->setCurrentRow(to);
    }
    // The tasks now name the resource by its new id.
    refillRTTasks(widget);
}

void MainWindow::on_btMoveUp_rtRes_clicked()
{
    moveRTRes(-1);
}

void MainWindow::on_btMoveDown_rtRes_clicked()
{
    moveRTRes(1);
}

void MainWindow::on_listWidgetRTRes_currentRowChanged(int row)
{
    // The movie stops before the target is asked for, so it also ends when the page is being
    // filled and the rest of the slot is skipped.
    stopLabelMovie(ui->lbShow_res);
    CLedRealTimeFreshWidget *widget = rtTarget();
    if (!widget)
        return;
    // Keeps the row within the resources. With none left this gives -1, which leads to the "none"
    // text and an empty preview.
    row = qMin(row, widget->RTResList.size() - 1);
    if (row >= 0)
        ui->lbID_show->setText(QString::number(row));
    else
        showNoRTChoice(ui->lbID_show);
    if (row >= 0) {
        ShowRTResInfoParam(widget->resourceAt(row));
        return;
    }
    ui->lbShow_res->clear();
    ui->lbInfo_show->clear();
}

// Gives null for a picture as well as for no choice, so the slots for text, font, size and colour
// leave pictures alone.
CLedRealTimeItem *MainWindow::currentRTTextRes(CLedRealTimeFreshWidget *widget)
{
    if (!widget)
        return nullptr;
    CLedRealTimeItem *res = widget->resourceAt(ui->listWidgetRTRes->currentRow());
    return res && res->Type == 0 ? res : nullptr;
}

// The text has to be drawn at the region's size first, since the preview is loaded from
// formatResPath() afterwards. Each slot that changes a text resource ends up here.
void MainWindow::renderRTTextRes(CLedRealTimeFreshWidget *widget, CLedRealTimeItem *res)
{
    res->formatRes(widget->width(), widget->height());
    const QPixmap preview(res->formatResPath());
    ui->lbShow_res->setPixmap(preview);
    ui->lbInfo_show->setText(infoText(preview.size()));
}

void MainWindow::on_ledtSource_editingFinished()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    CLedRealTimeItem *res = currentRTTextRes(widget);
    QListWidgetItem *item = ui->listWidgetRTRes->currentItem();
    if (!res || !item)
        return;
    res->Source = ui->ledtSource->text();
    renderRTTextRes(widget, res);
    item->setText(res->Source);
    item->setToolTip(res->Source);
}

void MainWindow::on_cbb_font_res_currentIndexChanged(const QString &text)
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    if (CLedRealTimeItem *res = currentRTTextRes(widget)) {
        res->font.setFamily(text);
        renderRTTextRes(widget, res);
    }
}

void MainWindow::on_cbb_size_res_currentIndexChanged(const QString &text)
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    CLedRealTimeItem *res = currentRTTextRes(widget);
    const int size = text.toInt();
    // An empty or unreadable size text converts to 0 and is passed over, since a font takes only
    // point sizes above 0.
    if (res && size > 0) {
        res->font.setPointSize(size);
        renderRTTextRes(widget, res);
    }
}

void MainWindow::on_btn_color_res_clicked()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    CLedRealTimeItem *res = currentRTTextRes(widget);
    if (!res)
        return;
    const QColor colour = chooseButtonColor(ui->btn_color_res);
    // An invalid colour means none was chosen, so the resource keeps its colour and is not drawn
    // again.
    if (!colour.isValid())
        return;
    res->color = colour;
    renderRTTextRes(widget, res);
}

// ---- rectangles ------------------------------------------------------------------------------------

void MainWindow::on_btAdd_rect_clicked()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    if (!widget)
        return;
    auto *rect = new QRect(0, 0, 0, 0);
    widget->addRect(rect);
    auto *item = new QListWidgetItem;
    ui->listWidgetRTRect->addItem(item);
    // The new row doubles as the rectangle's id, which holds as long as the page's list and
    // RTRectList have the same order and length.
    const int row = ui->listWidgetRTRect->count() - 1;
    readRect(rect, item, row, false);
    setRowQuietly(ui->listWidgetRTRect, row);
    // The new rectangle is the one chosen now: its id shows beside the editor that made it.
    ui->lbRectID_show->setText(QString::number(row));
}

void MainWindow::on_btSave_rect_clicked()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    const int row = ui->listWidgetRTRect->currentRow();
    QRect *rect = widget ? widget->rectAt(row) : nullptr;
    if (!rect)
        return;
    readRect(rect, ui->listWidgetRTRect->item(row), row, false);
    // If the task editor names this rectangle, its boxes must follow. Otherwise saving a task with
    // the reset box ticked would put the old position back into the rectangle.
    if (ui->sbRectID_task->value() == row)
        showTaskRect(rect);
}

void MainWindow::on_btDelete_rect_clicked()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    const int row = ui->listWidgetRTRect->currentRow();
    if (!widget || row < 0 || row >= widget->RTRectList.size())
        return;
    int dropped = 0;
    {
        QSignalBlocker block(ui->listWidgetRTRect);
        dropped = widget->removeRect(row);
        delete ui->listWidgetRTRect->takeItem(row);
        ui->listWidgetRTRect->setCurrentRow(qMin(row, ui->listWidgetRTRect->count() - 1));
    }
    // As with resources, the slot runs once by hand after the blocker is gone, so id and position
    // boxes match the rectangle now in that row.
    on_listWidgetRTRect_currentRowChanged(ui->listWidgetRTRect->currentRow());
    reportDroppedTasks(widget, dropped);
}

void MainWindow::moveRTRect(int delta)
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    const int row = ui->listWidgetRTRect->currentRow();
    const int to = row + delta;
    if (!widget || row < 0 || to < 0 || to >= widget->RTRectList.size() || to >= ui->listWidgetRTRect->count())
        return;
    if (delta < 0)
        widget->moveRectUp(row);
    else
        widget->moveRectDown(row);
    ui->lbRectID_show->setText(QString::number(to));
    // Entry texts carry the ids, which changed for both entries; the tasks now name the
    // rectangles by their new ids.
    refillRTRects(widget);
    // The refill has kept the old row number, where the neighbour now stands. Moving row 2 up
    // leaves row 2 current, and this line puts the choice on row 1, where the moved rectangle
    // went.
    setRowQuietly(ui->listWidgetRTRect, to);
    refillRTTasks(widget);
}

void MainWindow::on_btMoveUp_rt_rect_clicked()
{
    moveRTRect(-1);
}

void MainWindow::on_btMoveDown_rt_rect_clicked()
{
    moveRTRect(1);
}

void MainWindow::on_listWidgetRTRect_currentRowChanged(int row)
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    if (!widget)
        return;
    if (row >= 0 && row < ui->listWidgetRTRect->count())
        ui->lbRectID_show->setText(QString::number(row));
    else
        showNoRTChoice(ui->lbRectID_show);
    showRectValues(widget->rectAt(row));
}

// ---- tasks -----------------------------------------------------------------------------------------

void MainWindow::on_sbRectID_task_editingFinished()
{
    // editingFinished waits until the number is complete: typing 12 does not bring up rectangle 1
    // on the way. An id without a rectangle leaves the position boxes unchanged.
    if (CLedRealTimeFreshWidget *widget = rtTarget())
        showTaskRect(widget->rectAt(ui->sbRectID_task->value()));
}

void MainWindow::on_cbRectReset_toggled(bool checked)
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    // Unticking drops a position typed for the reset and shows the rectangle's stored one again.
    // Ticking changes nothing, so the operator edits from the present values.
    if (widget && !checked)
        showTaskRect(widget->rectAt(ui->sbRectID_task->value()));
}

void MainWindow::on_btAdd_rt_task_clicked()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    if (!widget)
        return;
    QRect *rect = widget->rectAt(ui->sbRectID_task->value());
    CLedRealTimeItem *res = widget->resourceAt(ui->sbResID_task->value());
    // The check comes before a task is made, so a refusal leaves neither an empty task nor an
    // empty entry behind.
    if (!checkTask(rect, res))
        return;
    // Adding keeps one task to a rectangle: if one already names it, the operator is asked, and
    // that task is overwritten instead of a second one being appended.
    CLedRealTimeTask *task = widget->findTaskByRect(ui->sbRectID_task->value());
    QListWidgetItem *item = nullptr;
    if (task) {
        const int answer = promptChoice(this, langText(QStringLiteral("Warning"), QStringLiteral("Warning")),
                                       QStringLiteral("the task with this rect is existed"),
                                       {gSetting.OK, gSetting.Cancel});
        // Only answer 0 goes on, the place of OK in the choices above.
        if (answer != 0)
            return;
        // The entry is found by the task's position, so the page's list must keep the order of
        // RTTaskList.
        item = ui->listWidgetRTTask->item(widget->RTTaskList.indexOf(task));
    } else {
        task = new CLedRealTimeTask;
        widget->RTTaskList.append(task);
        item = new QListWidgetItem;
        ui->listWidgetRTTask->addItem(item);
    }
    readTask(task, item, rect);
    widget->refreshTaskPixmap(task);
    widget->update();
    setRowQuietly(ui->listWidgetRTTask, widget->RTTaskList.indexOf(task));
}

void MainWindow::on_btSave_rt_task_clicked()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    if (!widget)
        return;
    const int row = ui->listWidgetRTTask->currentRow();
    CLedRealTimeTask *task = widget->taskAt(row);
    // With no task chosen, saving works as adding, including the question about a task that
    // already uses the rectangle.
    if (!task) {
        on_btAdd_rt_task_clicked();
        return;
    }
    QRect *rect = widget->rectAt(ui->sbRectID_task->value());
    CLedRealTimeItem *res = widget->resourceAt(ui->sbResID_task->value());
    if (!checkTask(rect, res))
        return;
    readTask(task, ui->listWidgetRTTask->item(row), rect);
    widget->refreshTaskPixmap(task);
    widget->update();
}

void MainWindow::on_btDelete_rt_task_clicked()
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    const int row = ui->listWidgetRTTask->currentRow();
    // The entry leaves the page only after removeTask() has accepted the row, so the two lists
    // stay in step.
    if (!widget || !widget->removeTask(row))
        return;
    {
        QSignalBlocker block(ui->listWidgetRTTask);
        delete ui->listWidgetRTTask->takeItem(row);
        ui->listWidgetRTTask->setCurrentRow(qMin(row, ui->listWidgetRTTask->count() - 1));
    }
    widget->update();
    // Loads the task that is now current. When none is left, the slot finds no task and the editor
    // keeps its last values, ready to be added again.
    on_listWidgetRTTask_currentRowChanged(ui->listWidgetRTTask->currentRow());
}

void MainWindow::on_listWidgetRTTask_currentRowChanged(int row)
{
    CLedRealTimeFreshWidget *widget = rtTarget();
    CLedRealTimeTask *task = widget ? widget->taskAt(row) : nullptr;
    if (task)
        ShowRTTaskParam(task, widget->rectAt(task->RectId));
}

// ---- sending ---------------------------------------------------------------------------------------

QString MainWindow::rtTaskSendProblem(CLedRealTimeFreshWidget *widget, const CLedRealTimeTask *task)
{
    // Refused before anything goes out: the sign would show another entry, or nothing at all.
    if (task->RectId < 0 || task->RectId > MaxRealTimeId || task->ResId < 0
        || (!task->IsClear && task->ResId > MaxRealTimeId))
        return langText(QStringLiteral("RTIdTooLarge"), QStringLiteral("RTIdTooLarge!"));
    // Both senders look up the rectangle without a further null check, relying on this test. A
    // task that only clears may go without a resource. The text of the refused task is added to
    // the message so the operator can find it.
    if (!widget->rectAt(task->RectId) || (!task->IsClear && !widget->resourceAt(task->ResId)) || task->PlayTime < 0)
        return langText(QStringLiteral("RTTaskInvalid"), QStringLiteral("RTTaskInvalid!")) + QLatin1Char(' ')
               + taskText(task, widget->rectAt(task->RectId));
    // An empty text means the task may be sent.
    return QString();
}

// Finds the region to send from and stores the program's position in pid. On null, pid is not
// written, so callers must test the result before using it.
CLedRealTimeFreshWidget *MainWindow::rtSendTarget(int *pid)
{
    if (bFillingPage)
        return nullptr;
    if (!checkDeviceSelected(this))
        return nullptr;
    // The way goes down from the screen rather than through rtTarget(), because the program itself
    // is needed for its position in the list.
    CLedScreen *screen = curScreen();
    CLedProgram *program = screen ? screen->curProgram() : nullptr;
    CLedRegion *region = program ? program->curRegion() : nullptr;
    if (!region || region->type != LED_Type_RealTimeFresh || !region->itemWidget)
        return nullptr;
    auto *widget = qobject_cast<CLedRealTimeFreshWidget *>(region->itemWidget);
    if (!widget || widget->RTTaskList.isEmpty())
        return nullptr;
    *pid = screen->programs->indexOf(program);
    return widget;
}

void MainWindow::sendRTToSelected(const std::function<int()> &send)
{
    sendToSelected(send, ui->actionRTFresh->text(), gWaitTimes.commandReplyWaitMs, true);
}

void MainWindow::on_btnSend_rt_clicked()
{
    int pid = 0;
    CLedRealTimeFreshWidget *widget = rtSendTarget(&pid);
    if (!widget)
        return;
    CLedRealTimeTask *task = widget->taskAt(ui->listWidgetRTTask->currentRow());
    if (!task)
        return;
    const QString problem = rtTaskSendProblem(widget, task);
    if (!problem.isEmpty()) {
        promptInformation(this, gSetting.Prompt, problem);
        return;
    }
    // The rectangle and numbers are copied, and the lambda captures the copies. Editing or
    // deleting the task during the send does not change what goes out.
    const QRect rect = *widget->rectAt(task->RectId);
    const int rid = task->RectId;
    const int cid = task->ResId;
    const int time = task->PlayTime;
    sendRTToSelected([=] { return gDMCenter->sendCmdRtFresh(pid, rid, rect, cid, time); });
}

void MainWindow::on_btnSendAll_rt_clicked()
{
    int pid = 0;
    CLedRealTimeFreshWidget *widget = rtSendTarget(&pid);
    if (!widget)
        return;
    // All tasks are checked before the first item is made, so one bad task stops the whole batch
    // instead of leaving the devices with part of it.
    for (const CLedRealTimeTask *task : widget->RTTaskList) {
        const QString problem = rtTaskSendProblem(widget, task);
        if (!problem.isEmpty()) {
            promptInformation(this, gSetting.Prompt, problem);
            return;
        }
    }
    // The items point at copies of the rectangles: the page stays usable during the wait, and a
    // rectangle deleted meanwhile must not leave an item pointing at freed memory.
    QList<QRect> rects;
    rects.reserve(widget->RTTaskList.size());
    // One copy for each task in the same order, so rects[i] belongs to task i even when two tasks
    // name the same rectangle. The list is complete before addresses into it are taken below, as a
    // later append could move its contents.
    for (const CLedRealTimeTask *task : widget->RTTaskList)
        rects.append(*widget->rectAt(task->RectId));
    QList<CFreshItem *> items;
    for (int i = 0; i < widget->RTTaskList.size(); ++i) {
        const CLedRealTimeTask *task = widget->RTTaskList.at(i);
        auto *item = new CFreshItem;
        // The cast loses nothing, since the check above let only rectangle ids from 0 to 255
        // through.
        item->iRid = quint8(task->RectId);
        item->bClear = task->IsClear;
        // A null pointer means the task does not reset its rectangle.
        item->pRect = task->IsRectReset ? &rects[i] : nullptr;
        item->iCid = quint8(task->ResId);
        item->strText = task->IsPart ? task->PartText : QString();
        item->iAlign = task->align();
        item->iTime = task->PlayTime;
        items.append(item);
    }
    // The lambda refers to pid and items in this function, so it may only be called before
    // sendRTToSelected() returns; the items are deleted straight afterwards.
    sendRTToSelected([&] { return gDMCenter->sendCmdRtFreshItems(pid, items); });
    qDeleteAll(items);
}
