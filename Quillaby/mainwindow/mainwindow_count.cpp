// The page of the timing, temperature and humidity regions: the shared group (texts before and
// after the value, fonts, sizes and colours of every piece, row or stack, gap) and each kind's
// own controls. The shared controls write into the region of the kind whose inner page is shown.
#include "mainwindow.h"

#include "cledcountregions.h"
#include "cledcountwidget.h"
#include "cledscreen.h"
#include "mainwindowform.h"
#include "uihelpers.h"

// Finds the widget that a control may write into, or null when there is none. Each slot in this
// file looks its target up here on every call rather than keeping a pointer, so an edit lands in
// the region that is current at that moment.
CLedCountWidget *MainWindow::countTarget(int kind)
{
    // Filling the page changes the controls, and their change signals run the same slots as an
    // operator's edit. Without this test those slots would write half-filled page values back into
    // the region.
    if (bFillingPage)
        return nullptr;
    CLedRegion *region = curRegion();
    // The type must match as well: a control of one kind's page must not write into a current
    // region of another kind.
    if (!region || region->type != kind || !region->itemWidget)
        return nullptr;
    return qobject_cast<CLedCountWidget *>(region->itemWidget);
}

CLedCountWidget *MainWindow::countPageTarget()
{
    // This needs the inner pages to stand in the same order as the type values, starting with
    // timing: index 0 gives LED_Type_Timing, index 1 the value after it. If a page is moved or
    // inserted, the kind no longer matches the region and countTarget() drops the edits silently.
    return countTarget(ui->swMode_Count->currentIndex() + LED_Type_Timing);
}

// ---- filling -------------------------------------------------------------------------------------

void MainWindow::ShowCountParam(CLedCountWidget *widget)
{
    // The limit is set before the texts, because setText() cuts a longer text to the limit in
    // force.
    for (QLineEdit *edit : {ui->ledtAppend_front, ui->ledtAppend_behind})
        edit->setMaxLength(CLedCountWidget::MaxAppendChars);
    ui->ledtAppend_front->setText(widget->AppendFront);
    ui->ledtAppend_behind->setText(widget->AppendBehind);
    ui->cbLine_count->setChecked(widget->IsLine);
    ui->sbInsert_count->setValue(widget->Insert);
    // Selecting a family or size can emit currentIndexChanged, which ends in the slots below.
    // bFillingPage is not raised in this function, so it has to be up around the call; otherwise
    // merely showing a region would, for one, clear its number strips through numberLookChanged().
    selectFontFamily(ui->cbb_font_append_front, widget->frontFont.family());
    selectFontFamily(ui->cbb_font_append_behind, widget->behindFont.family());
    selectFontFamily(ui->cbb_font_number, widget->numberFont.family());
    selectFontFamily(ui->cbb_font_Unit, widget->unitFont.family());
    selectExactText(ui->cbb_sizeAppend_front, QString::number(widget->frontFont.pointSize()));
    selectExactText(ui->cbb_sizeAppend_behind, QString::number(widget->behindFont.pointSize()));
    selectExactText(ui->cbb_sizeNumber, QString::number(widget->numberFont.pointSize()));
    selectExactText(ui->cbb_sizeUnit, QString::number(widget->unitFont.pointSize()));
    setButtonColor(ui->btn_colorAppend_front, widget->frontColor);
    setButtonColor(ui->btn_colorAppend_behind, widget->behindColor);
    setButtonColor(ui->btn_colorNumber, widget->numberColor);
    setButtonColor(ui->btn_colorUnit, widget->unitColor);
}

namespace {

// The list item that lays the count out as the region's format does: its own pattern, else one
// with the same units (how many "0" stand together plays no part, so the default "0天00时00分00秒"
// is the list's "0天0时0分0秒"); -1 when none does, so the list never shows another region's.
int timingFormatIndex(const QComboBox *combo, const QString &format)
{
    const int exact = MainWindow::findFormatPattern(combo, format);
    // An empty format splits into no units and would equal any item whose pattern is empty, so it
    // gets the exact search's answer only.
    if (exact >= 0 || format.isEmpty())
        return exact;
    // Pieces and their order both count: "00:00:00" gives two ":" pieces and so matches "0:0:0"
    // but not "0:0". When several items differ only in their zeros, the first one is taken.
    const QStringList units = format.split(QLatin1Char('0'), Qt::SkipEmptyParts);
    for (int i = 0; i < combo->count(); ++i) {
        if (MainWindow::formatPattern(combo, i).split(QLatin1Char('0'), Qt::SkipEmptyParts) == units)
            return i;
    }
    return -1;
}

// Switches both stacks before looking at the region, so the page appears even when null is
// returned. The inner page also decides which kind countPageTarget() asks for, so it has to be
// right before any shared control is used.
CLedCountWidget *showCountPage(Ui_MainWindow *ui, CLedRegion *region, QWidget *inner)
{
    ui->swElement->setCurrentWidget(ui->pageCount);
    ui->swMode_Count->setCurrentWidget(inner);
    return region ? qobject_cast<CLedCountWidget *>(region->itemWidget) : nullptr;
}

} // namespace

void MainWindow::ShowTimingParam(CLedRegion *region)
{
    // The second cast narrows the shared widget to the timing one; it also gives null for a null
    // result, so one test covers a missing region, a missing widget and a wrong class.
    auto *widget = qobject_cast<CLedTimingWidget *>(showCountPage(ui, region, ui->pageMode_timing));
    if (!widget)
        return;
    ShowCountParam(widget);
    ui->dtTarget->setDateTime(widget->Target);
    // An index of -1 leaves the list without a selection, while the region keeps its own Format.
    ui->cbbFormat_timing->setCurrentIndex(timingFormatIndex(ui->cbbFormat_timing, widget->Format));
    // setChecked() does not emit clicked(), so the buttons and boxes set from here on do not run
    // their clicked slots.
    if (widget->IsReverse)
        ui->rbReverse->setChecked(true);
    else
        ui->rbForword->setChecked(true);
    ui->cbDay->setChecked(widget->ShowDay);
    ui->cbHour->setChecked(widget->ShowHour);
    ui->cbMinute->setChecked(widget->ShowMinute);
    ui->cbSecond->setChecked(widget->ShowSecond);
}

void MainWindow::ShowTempParam(CLedRegion *region)
{
    auto *widget = qobject_cast<CLedTempWidget *>(showCountPage(ui, region, ui->pageMode_temp));
    if (!widget)
        return;
    ShowCountParam(widget);
    if (widget->IsCelsius)
        ui->rbCelsius->setChecked(true);
    else
        ui->rbFahrenheit->setChecked(true);
}

void MainWindow::ShowHumidParam(CLedRegion *region)
{
    // Humidity needs nothing beyond the shared group, so the base class is enough and no narrower
    // cast follows.
    CLedCountWidget *widget = showCountPage(ui, region, ui->pageMode_humid);
    if (widget)
        ShowCountParam(widget);
}

// ---- the shared group ----------------------------------------------------------------------------

void MainWindow::on_cbLine_count_clicked()
{
    if (CLedCountWidget *w = countPageTarget()) {
        w->IsLine = ui->cbLine_count->isChecked();
        w->update();
    }
}

void MainWindow::on_sbInsert_count_editingFinished()
{
    // editingFinished also comes when the box merely loses focus, so the same value may be stored
    // again.
    if (CLedCountWidget *w = countPageTarget()) {
        w->Insert = ui->sbInsert_count->value();
        w->update();
    }
}

void MainWindow::on_ledtAppend_front_editingFinished()
{
    if (CLedCountWidget *w = countPageTarget()) {
        w->AppendFront = ui->ledtAppend_front->text();
        w->updateAppendFront();
    }
}

// The on_object_signal form of these names is what Qt's connectSlotsByName() matches, so renaming
// a control or a slot alone breaks such a connection without a compile error.
void MainWindow::on_cbb_font_append_front_currentIndexChanged(const QString &text)
{
    if (CLedCountWidget *w = countPageTarget()) {
        w->frontFont.setFamily(text);
        w->updateAppendFront();
    }
}

void MainWindow::on_cbb_sizeAppend_front_currentIndexChanged(const QString &text)
{
    CLedCountWidget *w = countPageTarget();
    // toInt() gives 0 for an empty or non-numeric text, and setPointSize() accepts only sizes
    // above zero.
    if (w && text.toInt() > 0) {
        w->frontFont.setPointSize(text.toInt());
        w->updateAppendFront();
    }
}

void MainWindow::on_btn_colorAppend_front_clicked()
{
    // The colour is chosen first and the region looked up afterwards, so the colour goes to the
    // region current once the choice is made. An invalid colour skips the lookup and changes
    // nothing.
    const QColor colour = chooseButtonColor(ui->btn_colorAppend_front);
    CLedCountWidget *w = colour.isValid() ? countPageTarget() : nullptr;
    if (w) {
        w->frontColor = colour;
        w->updateAppendFront();
    }
}

void MainWindow::on_ledtAppend_behind_editingFinished()
{
    if (CLedCountWidget *w = countPageTarget()) {
        w->AppendBehind = ui->ledtAppend_behind->text();
        w->updateAppendBehind();
    }
}

void MainWindow::on_cbb_font_append_behind_currentIndexChanged(const QString &text)
{
    if (CLedCountWidget *w = countPageTarget()) {
        w->behindFont.setFamily(text);
        w->updateAppendBehind();
    }
}

void MainWindow::on_cbb_sizeAppend_behind_currentIndexChanged(const QString &text)
{
    CLedCountWidget *w = countPageTarget();
    if (w && text.toInt() > 0) {
        w->behindFont.setPointSize(text.toInt());
        w->updateAppendBehind();
    }
}

void MainWindow::on_btn_colorAppend_behind_clicked()
{
    const QColor colour = chooseButtonColor(ui->btn_colorAppend_behind);
    CLedCountWidget *w = colour.isValid() ? countPageTarget() : nullptr;
    if (w) {
        w->behindColor = colour;
        w->updateAppendBehind();
    }
}

// The number strips are drawn again at the next export once the number's look changed.
static void numberLookChanged(CLedCountWidget *w)
{
    // Font, size and colour of the number all end here. Any further setting that alters how the
    // digits look must do so too, or the next export would reuse strips in the old look.
    w->numberFile.clear();
    w->numberAppendFile.clear();
    w->update();
}

void MainWindow::on_cbb_font_number_currentIndexChanged(const QString &text)
{
    if (CLedCountWidget *w = countPageTarget()) {
        w->numberFont.setFamily(text);
        numberLookChanged(w);
    }
}

void MainWindow::on_cbb_sizeNumber_currentIndexChanged(const QString &text)
{
    CLedCountWidget *w = countPageTarget();
    if (w && text.toInt() > 0) {
        w->numberFont.setPointSize(text.toInt());
        numberLookChanged(w);
    }
}

void MainWindow::on_btn_colorNumber_clicked()
{
    const QColor colour = chooseButtonColor(ui->btn_colorNumber);
    CLedCountWidget *w = colour.isValid() ? countPageTarget() : nullptr;
    if (w) {
        w->numberColor = colour;
        numberLookChanged(w);
    }
}

void MainWindow::on_cbb_font_Unit_currentIndexChanged(const QString &text)
{
    if (CLedCountWidget *w = countPageTarget()) {
        w->unitFont.setFamily(text);
        // The unit's font, size and colour go through updateFormat(), the same call used when the
        // format, the shown parts or the temperature scale change.
        w->updateFormat();
    }
}

void MainWindow::on_cbb_sizeUnit_currentIndexChanged(const QString &text)
{
    CLedCountWidget *w = countPageTarget();
    if (w && text.toInt() > 0) {
        w->unitFont.setPointSize(text.toInt());
        w->updateFormat();
    }
}

void MainWindow::on_btn_colorUnit_clicked()
{
    const QColor colour = chooseButtonColor(ui->btn_colorUnit);
    CLedCountWidget *w = colour.isValid() ? countPageTarget() : nullptr;
    if (w) {
        w->unitColor = colour;
        w->updateFormat();
    }
}

// ---- timing and temperature ----------------------------------------------------------------------

// Also reached by every step of the arrows and the wheel (the constructor's connection), which end
// no editing: the preview follows the target as the operator turns it.
void MainWindow::on_dtTarget_editingFinished()
{
    auto *w = qobject_cast<CLedTimingWidget *>(countTarget(LED_Type_Timing));
    // A typed change can arrive step by step and once more when editing ends; comparing first
    // spares the repaint for a value already stored.
    if (!w || w->Target == ui->dtTarget->dateTime())
        return;
    w->Target = ui->dtTarget->dateTime();
    w->update();
}

void MainWindow::on_cbbFormat_timing_currentIndexChanged(const QString &)
{
    // The pattern is looked up by index and the text passed by the signal is ignored, since the
    // stored Format must be a pattern and not the item's caption. An empty pattern leaves the
    // region's Format as it was.
    const QString pattern = formatPattern(ui->cbbFormat_timing, ui->cbbFormat_timing->currentIndex());
    if (pattern.isEmpty())
        return;
    if (auto *w = qobject_cast<CLedTimingWidget *>(countTarget(LED_Type_Timing))) {
        w->Format = pattern;
        w->updateFormat();
    }
}

void MainWindow::on_rbReverse_clicked()
{
    // Reads the button's state instead of assuming true, so a call made while the other direction
    // is checked stores false.
    if (auto *w = qobject_cast<CLedTimingWidget *>(countTarget(LED_Type_Timing)))
        w->IsReverse = ui->rbReverse->isChecked();
}

void MainWindow::on_cbDay_clicked()
{
    if (auto *w = qobject_cast<CLedTimingWidget *>(countTarget(LED_Type_Timing))) {
        // All four flags are copied whichever box was clicked, so the outcome does not depend on
        // the sender and the format is rebuilt once.
        w->ShowDay = ui->cbDay->isChecked();
        w->ShowHour = ui->cbHour->isChecked();
        w->ShowMinute = ui->cbMinute->isChecked();
        w->ShowSecond = ui->cbSecond->isChecked();
        w->updateFormat();
    }
}

void MainWindow::on_rbCelsius_clicked()
{
    if (auto *w = qobject_cast<CLedTempWidget *>(countTarget(LED_Type_Temp))) {
        w->IsCelsius = ui->rbCelsius->isChecked();
        w->updateFormat();
    }
}
