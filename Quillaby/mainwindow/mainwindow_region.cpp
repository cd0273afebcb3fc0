// The region page: its common group (position, size, transparency), the page of the region's kind,
// the effect controls shared by the text, picture and table pages, and the page helpers.
#include "mainwindow.h"

#include "cledanimateitem.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "ledsizecache.h"
#include "mainwindowform.h"

#include <QComboBox>
#include <QDebug>
#include <QPalette>
#include <QRegularExpression>

// ---- helpers -----------------------------------------------------------------------------------

void MainWindow::fillNumberCombo(QComboBox *combo, int from, int to, int step)
{
    combo->clear();
    if (step <= 0)
        return;
    for (int v = from; v <= to; v += step)
        combo->addItem(QString::number(v));
}

void MainWindow::fillBackground(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setBrush(widget->backgroundRole(), QBrush(colour));
    widget->setPalette(palette);
}

void MainWindow::selectComboData(QComboBox *combo, int value)
{
    for (int i = 0; i < combo->count(); ++i) {
        bool ok = false;
        const int data = combo->itemData(i, Qt::UserRole).toInt(&ok);
        if (ok && data == value) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // Keeping the current item would show the previous region's value for this one, and a later
    // edit of another control could not tell the difference.
    combo->setCurrentIndex(-1);
}

void MainWindow::setButtonColor(QWidget *button, const QColor &colour)
{
    button->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);")
                              .arg(colour.red())
                              .arg(colour.green())
                              .arg(colour.blue()));
    // The palette carries the colour too, so it reads back the same whichever way it was set.
    QPalette palette = button->palette();
    palette.setBrush(button->backgroundRole(), QBrush(colour));
    button->setPalette(palette);
}

QColor MainWindow::buttonColor(QWidget *button)
{
    return button->palette().color(QPalette::Current, button->backgroundRole());
}

// ---- filling the page --------------------------------------------------------------------------

void MainWindow::ShowElementParam(CLedRegion *region)
{
    // The media table follows only the region it shows.
    followMediaPlayer(nullptr);
    if (!region)
        return;
    try {
        const QPoint p = region->pos();
        ui->sbPosX->setValue(p.x());
        ui->sbPosY->setValue(p.y());
        ui->sbElementWidth->setValue(region->width());
        ui->sbElementHeight->setValue(region->height());

        // Rounded, not truncated: an opacity set to 0.29 is held in single precision just below
        // 0.29, and truncating it would show 28 and store 0.28 at the next edit.
        const double percent = double(region->opacity()) * 100.0;
        ui->hSliderElementTransparency->setValue(qRound(percent));
        ui->lbElementTransparency100->setText(QString::number(percent, 'g', 6) + QLatin1Char('%'));

        const bool media = region->type == LED_Type_Media;
        ui->hSliderElementTransparency->setVisible(!media);
        ui->lbElementTransparency->setVisible(!media);
        ui->lbElementTransparency100->setVisible(!media);
        ui->cbAdapt->setVisible(false);

        ui->swProgram->setCurrentWidget(ui->pageElementParam);
        ui->sbElementWidth->setEnabled(true);
        ui->sbElementHeight->setEnabled(true);

        // The kind's page; each kind's own fill operation sets its controls from the region.
        switch (region->type) {
        case LED_Type_Media:
            ShowMediaParam(region);
            break;
        case LED_Type_Text:
            ShowTextParam(region);
            break;
        case LED_Type_Clock:
            ShowClockParam(region);
            break;
        case LED_Type_Graphic:
            ShowGraphicParam(region);
            break;
        case LED_Type_Timing:
            ShowTimingParam(region);
            break;
        case LED_Type_Temp:
            ShowTempParam(region);
            break;
        case LED_Type_Humid:
            ShowHumidParam(region);
            break;
        case LED_Type_Table:
            ShowTableParam(region);
            break;
        case LED_Type_RealTimeFresh:
            ShowRTFreshParam(region);
            break;
        default:
            break;
        }
        // A picture region's page shows the effects of its current picture, set by its own fill.
        if (CLedAnimateItem *item = dynamic_cast<CLedAnimateItem *>(region->itemWidget)) {
            if (!qobject_cast<CLedGraphicWidget *>(item))
                showEffectControls(region->type, item);
        }

        showSizeInfo(cachedDownFilesSize(region), region->name);
    } catch (...) {
        qDebug() << "ShowElementParam err!!!!!!!!!!!!!";
    }
}

namespace {

struct EffectControls
{
    QComboBox *in;
    QSpinBox *timeIn;
    QComboBox *out;
    QSpinBox *timeOut;
    QSpinBox *timeStay;
};

bool effectControls(Ui_MainWindow *ui, int kind, EffectControls &c)
{
    switch (kind) {
    case LED_Type_Text:
        c = {ui->cbbEffective_In, ui->sbTime_In, ui->cbbEffective_Out, ui->sbTime_Out, ui->sbTime_Stay};
        return true;
    case LED_Type_Graphic:
        c = {ui->cbbEffective_In_Graphic, ui->sbTime_In_Graphic, ui->cbbEffective_Out_Graphic,
             ui->sbTime_Out_Graphic, ui->sbTime_Stay_Graphic};
        return true;
    case LED_Type_Table:
        c = {ui->cbbEffective_In_table, ui->sbTime_In_table, ui->cbbEffective_Out_table, ui->sbTime_Out_table,
             ui->sbTime_Stay_table};
        return true;
    default:
        return false;
    }
}

} // namespace

void MainWindow::showEffectControls(int kind, CLedAnimateItem *item)
{
    EffectControls c;
    if (!item || !effectControls(ui, kind, c))
        return;
    selectComboData(c.in, item->effectIn());
    selectComboData(c.out, item->effectOut());
    c.timeIn->setValue(item->timeIn());
    c.timeOut->setValue(item->timeOut());
    c.timeStay->setValue(item->timeStay());
}

// ---- the canvas ---------------------------------------------------------------------------------

void MainWindow::ItemRectChanged()
{
    CLedRegion *region = curRegion();
    if (!region || !region->itemWidget)
        return;
    const QRect geometry = region->itemWidget->geometry();
    ui->sbPosX->setValue(geometry.x());
    ui->sbPosY->setValue(geometry.y());
    ui->sbElementWidth->setValue(geometry.width());
    ui->sbElementHeight->setValue(geometry.height());
}

// ---- the common group ---------------------------------------------------------------------------

namespace {

// The current region with a widget inside a parent, its rectangle refreshed from the widget.
CLedRegion *editableRegion(bool filling)
{
    if (filling)
        return nullptr;
    CLedRegion *region = curRegion();
    if (!region || !region->itemWidget || !region->itemWidget->parentWidget())
        return nullptr;
    region->rectFromWidget();
    return region;
}

} // namespace

void MainWindow::on_sbPosX_editingFinished()
{
    CLedRegion *region = editableRegion(bFillingPage);
    if (!region)
        return;
    const int screenWidth = region->itemWidget->parentWidget()->width();
    int x = ui->sbPosX->value();
    if (x + region->width() > screenWidth)
        x = screenWidth - region->width();
    if (x < 0)
        x = 0;
    ui->sbPosX->setValue(x);
    region->itemWidget->move(x, region->pos().y());
    region->rectFromWidget();
}

void MainWindow::on_sbPosY_editingFinished()
{
    CLedRegion *region = editableRegion(bFillingPage);
    if (!region)
        return;
    const int screenHeight = region->itemWidget->parentWidget()->height();
    int y = ui->sbPosY->value();
    if (y + region->height() > screenHeight)
        y = screenHeight - region->height();
    if (y < 0)
        y = 0;
    ui->sbPosY->setValue(y);
    region->itemWidget->move(region->pos().x(), y);
    region->rectFromWidget();
}

void MainWindow::on_sbElementWidth_editingFinished()
{
    CLedRegion *region = editableRegion(bFillingPage);
    if (!region)
        return;
    const int screenWidth = region->itemWidget->parentWidget()->width();
    int w = ui->sbElementWidth->value();
    if (region->pos().x() + w > screenWidth)
        w = screenWidth - region->pos().x();
    ui->sbElementWidth->setValue(w);
    region->itemWidget->resize(w, region->height());
    region->rectFromWidget();
}

void MainWindow::on_sbElementHeight_editingFinished()
{
    CLedRegion *region = editableRegion(bFillingPage);
    if (!region)
        return;
    const int screenHeight = region->itemWidget->parentWidget()->height();
    int h = ui->sbElementHeight->value();
    if (region->pos().y() + h > screenHeight)
        h = screenHeight - region->pos().y();
    ui->sbElementHeight->setValue(h);
    region->itemWidget->resize(region->width(), h);
    region->rectFromWidget();
}

void MainWindow::on_hSliderElementTransparency_valueChanged(int value)
{
    if (bFillingPage)
        return;
    CLedRegion *region = curRegion();
    if (!region)
        return;
    region->setOpacity(float(value / 100.0));
    region->updateWidget();
    ui->lbElementTransparency100->setText(QString::number(value) + QLatin1Char('%'));
}

// ---- the effect controls ------------------------------------------------------------------------

CLedAnimateItem *MainWindow::effectTarget(int kind)
{
    if (bFillingPage)
        return nullptr;
    CLedRegion *region = curRegion();
    if (!region || region->type != kind || !region->itemWidget)
        return nullptr;
    return dynamic_cast<CLedAnimateItem *>(region->itemWidget);
}

namespace {

// The effect number an index of an effect combo stands for; false for no item.
bool effectAt(QComboBox *combo, int index, int &number)
{
    if (index < 0 || index >= combo->count())
        return false;
    bool ok = false;
    number = combo->itemData(index, Qt::UserRole).toInt(&ok);
    return ok;
}

} // namespace

#define KARV_EFFECT_SLOTS(Suffix, kind)                                                                  \
    void MainWindow::on_cbbEffective_In##Suffix##_currentIndexChanged(int index)                         \
    {                                                                                                    \
        int number = 0;                                                                                  \
        if (CLedAnimateItem *item = effectTarget(kind))                                                  \
            if (effectAt(ui->cbbEffective_In##Suffix, index, number))                                    \
                item->setEffectIn(number);                                                               \
    }                                                                                                    \
    void MainWindow::on_cbbEffective_Out##Suffix##_currentIndexChanged(int index)                        \
    {                                                                                                    \
        int number = 0;                                                                                  \
        if (CLedAnimateItem *item = effectTarget(kind))                                                  \
            if (effectAt(ui->cbbEffective_Out##Suffix, index, number))                                   \
                item->setEffectOut(number);                                                              \
    }                                                                                                    \
    void MainWindow::on_sbTime_In##Suffix##_editingFinished()                                            \
    {                                                                                                    \
        if (CLedAnimateItem *item = effectTarget(kind))                                                  \
            item->setTimeIn(ui->sbTime_In##Suffix->value());                                             \
    }                                                                                                    \
    void MainWindow::on_sbTime_Out##Suffix##_editingFinished()                                           \
    {                                                                                                    \
        if (CLedAnimateItem *item = effectTarget(kind))                                                  \
            item->setTimeOut(ui->sbTime_Out##Suffix->value());                                           \
    }                                                                                                    \
    void MainWindow::on_sbTime_Stay##Suffix##_editingFinished()                                          \
    {                                                                                                    \
        if (CLedAnimateItem *item = effectTarget(kind))                                                  \
            item->setTimeStay(ui->sbTime_Stay##Suffix->value());                                         \
    }                                                                                                    \
    void MainWindow::on_btNoEffective##Suffix##_clicked()                                                \
    {                                                                                                    \
        if (!effectTarget(kind))                                                                         \
            return;                                                                                      \
        ui->cbbEffective_In##Suffix->setCurrentIndex(1);                                                 \
        ui->cbbEffective_Out##Suffix->setCurrentIndex(1);                                                \
    }                                                                                                    \
    void MainWindow::on_btEffectiveRandom##Suffix##_clicked()                                            \
    {                                                                                                    \
        if (!effectTarget(kind))                                                                         \
            return;                                                                                      \
        ui->cbbEffective_In##Suffix->setCurrentIndex(0);                                                 \
        ui->cbbEffective_Out##Suffix->setCurrentIndex(0);                                                \
    }

KARV_EFFECT_SLOTS(, LED_Type_Text)
KARV_EFFECT_SLOTS(_Graphic, LED_Type_Graphic)
KARV_EFFECT_SLOTS(_table, LED_Type_Table)

#undef KARV_EFFECT_SLOTS
