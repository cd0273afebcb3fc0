// The region page: its common group (position, size, transparency), the page of the region's kind,
// the effect controls shared by the text, picture and table pages, and the page helpers.
#include "mainwindow.h"

#include "cledanimateitem.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "effectcombo.h"
#include "ledsizecache.h"
#include "mainwindowform.h"

#include <QComboBox>
#include <QDebug>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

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
        // A region that covers its program (the real-time region) keeps its size, whatever page
        // showed before; the media page may disable the fields again.
        ui->sbElementWidth->setEnabled(region->resizable);
        ui->sbElementHeight->setEnabled(region->resizable);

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

        showItemSize(region);
    } catch (...) {
        qDebug() << "ShowElementParam err!!!!!!!!!!!!!";
    }
}

namespace {

// The effect controls of one region page.
struct EffectPage
{
    int kind;
    QComboBox *in;
    QSpinBox *timeIn;
    QComboBox *out;
    QSpinBox *timeOut;
    QSpinBox *timeStay;
    QPushButton *none;
    QPushButton *random;
};

// The three pages whose regions play entry and exit effects.
QList<EffectPage> effectPages(Ui_MainWindow *ui)
{
    return {
        {LED_Type_Text, ui->cbbEffective_In, ui->sbTime_In, ui->cbbEffective_Out, ui->sbTime_Out, ui->sbTime_Stay,
         ui->btNoEffective, ui->btEffectiveRandom},
        {LED_Type_Graphic, ui->cbbEffective_In_Graphic, ui->sbTime_In_Graphic, ui->cbbEffective_Out_Graphic,
         ui->sbTime_Out_Graphic, ui->sbTime_Stay_Graphic, ui->btNoEffective_Graphic, ui->btEffectiveRandom_Graphic},
        {LED_Type_Table, ui->cbbEffective_In_table, ui->sbTime_In_table, ui->cbbEffective_Out_table,
         ui->sbTime_Out_table, ui->sbTime_Stay_table, ui->btNoEffective_table, ui->btEffectiveRandom_table},
    };
}

bool effectControls(Ui_MainWindow *ui, int kind, EffectPage &c)
{
    for (const EffectPage &page : effectPages(ui)) {
        if (page.kind == kind) {
            c = page;
            return true;
        }
    }
    return false;
}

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

void MainWindow::showEffectControls(int kind, CLedAnimateItem *item)
{
    EffectPage c;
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
    scheduleSizeInfo();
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
    if (!region->resizable) {
        ui->sbElementWidth->setValue(region->width());
        return;
    }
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
    if (!region->resizable) {
        ui->sbElementHeight->setValue(region->height());
        return;
    }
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

void MainWindow::connectEffectPages()
{
    for (const EffectPage &page : effectPages(ui)) {
        fillEffectCombo(page.in, 0);
        fillEffectCombo(page.out, 1);
        const int kind = page.kind;
        QComboBox *in = page.in;
        QComboBox *out = page.out;
        connect(in, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, kind, in](int index) {
            int number = 0;
            if (CLedAnimateItem *item = effectTarget(kind))
                if (effectAt(in, index, number))
                    item->setEffectIn(number);
        });
        connect(out, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, kind, out](int index) {
            int number = 0;
            if (CLedAnimateItem *item = effectTarget(kind))
                if (effectAt(out, index, number))
                    item->setEffectOut(number);
        });
        const QList<std::pair<QSpinBox *, void (CLedAnimateItem::*)(int)>> times = {
            {page.timeIn, &CLedAnimateItem::setTimeIn},
            {page.timeOut, &CLedAnimateItem::setTimeOut},
            {page.timeStay, &CLedAnimateItem::setTimeStay},
        };
        for (const auto &[box, set] : times) {
            connect(box, &QSpinBox::editingFinished, this, [this, kind, box = box, set = set] {
                if (CLedAnimateItem *item = effectTarget(kind))
                    (item->*set)(box->value());
            });
        }
        // Index 1 is "immediately" in both lists, index 0 "random".
        const QList<std::pair<QPushButton *, int>> buttons = {{page.none, 1}, {page.random, 0}};
        for (const auto &[button, index] : buttons) {
            connect(button, &QPushButton::clicked, this, [this, kind, in, out, index = index] {
                if (!effectTarget(kind))
                    return;
                in->setCurrentIndex(index);
                out->setCurrentIndex(index);
            });
        }
    }
}
