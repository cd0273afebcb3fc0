// The text page: the rich-text editor shared by every text region, the page buttons, and the
// continuous-movement controls (direction, speed, and the gap in pixels or in percent of the
// region's width).
#include "mainwindow.h"

#include "cledregion.h"
#include "cledscreen.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "cmyrichedit.h"
#include "ledrichtext.h"
#include "mainwindowform.h"
#include "settinginfo.h"

#include <QAction>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

CLedTextWidget *textWidgetOf(CLedRegion *region)
{
    if (!region || region->type != LED_Type_Text || !region->itemWidget)
        return nullptr;
    return qobject_cast<CLedTextWidget *>(region->itemWidget);
}

// The gap as a percentage of the region's width, rounded half up.
int intervalPercent(int pixels, int width)
{
    return width > 0 ? int(pixels * 100.0 / width + 0.5) : 0;
}

int intervalPixels(int percent, int width)
{
    return int(percent * width / 100.0 + 0.5);
}

} // namespace

void MainWindow::initTextPage()
{
    // Texts made on Windows desktops name Windows fonts; map them onto installed ones so
    // that the preview and the exported pictures look the same on every machine.
    pinTextFontSubstitutions();
    p_richEdit = new CMyRichEdit(ui->gbEditor, QStringLiteral(":/resTextEdit/images/textEdit/"),
                                 Qt::FramelessWindowHint);
    // In a layout below the box's title, so the editor follows the window's width.
    auto *layout = new QVBoxLayout(ui->gbEditor);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(p_richEdit);
    p_richEdit->layout()->setContentsMargins(0, 0, 0, 0);
    p_richEdit->layout()->setSpacing(0);
    QTextEdit *edit = p_richEdit->textEdit;
    // Named as a page control: keys typed in the text are one run of typing, recorded as one step
    // when they rest or the operator turns to anything else, not a step per key.
    edit->setObjectName(QStringLiteral("tedtRegionText"));
    edit->setTextColor(QColor(255, 0, 0));
    edit->setFontFamily(gSetting.Language == QLatin1String("chinese") ? QStringLiteral("宋体")
                                                                        : QStringLiteral("Tahoma"));
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    connect(edit, SIGNAL(textChanged()), this, SLOT(EditChange()));
    connect(p_richEdit->actionPagePrevious, SIGNAL(triggered()), this, SLOT(PagePreview()));
    connect(p_richEdit->actionPageNext, SIGNAL(triggered()), this, SLOT(PageNext()));
    // The speed's caption stands by its list however wide the effects box grows.
    ui->lbContinuous_Speed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(ui->rbContinuous_ToTop, SIGNAL(clicked()), this, SLOT(on_rbContinuous_ToLeft_clicked()));
    connect(ui->rbContinuous_ToRight, SIGNAL(clicked()), this, SLOT(on_rbContinuous_ToLeft_clicked()));
    connect(this, SIGNAL(updateLanguage()), p_richEdit, SLOT(loadLanguage()));
    p_richEdit->loadLanguage();
    p_richEdit->show();
}

CLedTextWidget *MainWindow::textTarget()
{
    if (bFillingPage)
        return nullptr;
    return textWidgetOf(curRegion());
}

void MainWindow::ShowTextParam(CLedRegion *region)
{
    ui->swElement->setCurrentWidget(ui->pageText);
    CLedTextWidget *widget = textWidgetOf(region);
    if (!widget)
        return;
    ui->cbContinuousMove->setChecked(widget->isContinue());
    ui->swEffective->setCurrentWidget(widget->isContinue() ? ui->pageContinue : ui->pageNormal);
    switch (widget->continueEffect()) {
    case 0:
        ui->rbContinuous_ToLeft->setChecked(true);
        break;
    case 1:
        ui->rbContinuous_ToTop->setChecked(true);
        break;
    case 2:
        ui->rbContinuous_ToRight->setChecked(true);
        break;
    default:
        break;
    }
    ui->sbContinueInterval->setValue(widget->continueInterval());
    ui->hSliderInterval->setValue(intervalPercent(widget->continueInterval(), widget->width()));
    ui->lbInterval100->setText(QString::number(ui->hSliderInterval->value()) + QLatin1Char('%'));
    ui->cbbContinuous_Speed->setCurrentIndex(widget->continueSpeed() - 1);
    showEffectControls(LED_Type_Text, widget);

    if (p_richEdit) {
        p_richEdit->fileName = widget->m_TextFile;
        // A file of megabytes is measured on a worker: selecting the region does not wait for it.
        p_richEdit->startLoad(widget->m_TextFile);
        p_richEdit->setVAlignment(widget->vAlign());
        p_richEdit->setPageInfo(widget->pageCount(), 0);
        // A large text's preview may render later, once its picture made ahead is in.
        connect(widget, &CLedTextWidget::contentRendered, this, &MainWindow::textRegionRendered, Qt::UniqueConnection);
    }
    ui->pageText->repaint();
}

void MainWindow::EditChange()
{
    if (!p_richEdit)
        return;
    // Filling the page only shows what the file holds: written again in the editor's own form, a
    // text kept in another form would change without any edit (and the edit history would take
    // the selection for a change). Every edit is saved at once.
    // Nor does the editor putting in a region's file it measured on a worker.
    if (bFillingPage || p_richEdit->bLoading)
        return;
    // Only the text region shown takes the edit: with its project closed the editor still names
    // that region's file, which an edit would otherwise rewrite behind the closed project.
    CLedTextWidget *widget = textTarget();
    if (!widget)
        return;
    if (p_richEdit->saveToFile(p_richEdit->fileName)) {
        // The edit history takes the file as this editor wrote it, not as one that may change
        // again within its clock's tick.
        if (CLedRegion *region = curRegion(); region && region->type == LED_Type_Text && region->itemWidget == widget)
            static_cast<CLedText *>(region)->textFileSaved();
    }
    widget->setVAlign(p_richEdit->vAlignment());
    widget->reformat(false);
    p_richEdit->setPageInfo(widget->pageCount(), 0);
}

void MainWindow::textRegionRendered()
{
    auto *widget = qobject_cast<CLedTextWidget *>(sender());
    if (p_richEdit && widget && widget == textWidgetOf(curRegion()))
        p_richEdit->setPageInfo(widget->pageCount(), 0);
}

void MainWindow::PagePreview()
{
    CLedTextWidget *widget = textTarget();
    if (!widget || widget->pageCount() < 2)
        return;
    const int shown = widget->curRectIndex();
    if (shown > 0)
        widget->setCurRectIndex(shown - 1);
}

void MainWindow::PageNext()
{
    CLedTextWidget *widget = textTarget();
    if (!widget || widget->pageCount() < 2)
        return;
    const int shown = widget->curRectIndex();
    if (shown < widget->pageCount() - 1)
        widget->setCurRectIndex(shown + 1);
}

void MainWindow::on_cbContinuousMove_clicked()
{
    if (bFillingPage)
        return;
    const bool on = ui->cbContinuousMove->isChecked();
    ui->swEffective->setCurrentWidget(on ? ui->pageContinue : ui->pageNormal);
    CLedTextWidget *widget = textTarget();
    if (!widget)
        return;
    widget->setContinue(on);
    if (p_richEdit)
        p_richEdit->setPageInfo(widget->pageCount(), 0);
}

void MainWindow::on_rbContinuous_ToLeft_clicked()
{
    CLedTextWidget *widget = textTarget();
    if (!widget)
        return;
    int direction = 2;
    if (ui->rbContinuous_ToLeft->isChecked())
        direction = 0;
    else if (ui->rbContinuous_ToTop->isChecked())
        direction = 1;
    widget->setContinueEffect(direction);
}

void MainWindow::on_cbbContinuous_Speed_currentIndexChanged(const QString &text)
{
    CLedTextWidget *widget = textTarget();
    if (!widget)
        return;
    bool ok = false;
    const int speed = text.toInt(&ok, 10);
    if (ok)
        widget->setContinueSpeed(speed);
}

void MainWindow::on_sbContinueInterval_editingFinished()
{
    CLedTextWidget *widget = textTarget();
    if (!widget)
        return;
    const int width = widget->width();
    if (ui->sbContinueInterval->value() > width)
        ui->sbContinueInterval->setValue(width);
    // The slider only follows: the pixels entered are what is stored, not the pixels its rounded
    // percentage would give back (37 of 300 stays 37, not 36).
    {
        const QSignalBlocker block(ui->hSliderInterval);
        ui->hSliderInterval->setValue(intervalPercent(ui->sbContinueInterval->value(), width));
    }
    ui->lbInterval100->setText(QString::number(ui->hSliderInterval->value()) + QLatin1Char('%'));
    widget->setContinueInterval(ui->sbContinueInterval->value());
}

void MainWindow::on_hSliderInterval_valueChanged(int value)
{
    ui->lbInterval100->setText(QString::number(value) + QLatin1Char('%'));
    CLedTextWidget *widget = textTarget();
    if (!widget)
        return;
    ui->sbContinueInterval->setValue(intervalPixels(value, widget->width()));
    widget->setContinueInterval(ui->sbContinueInterval->value());
}
