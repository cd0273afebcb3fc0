// The clock page: analog face or text lines, hand and mark colours, the dial picture list, and the
// four text lines with their format, font, size, colour, visibility and order.
#include "mainwindow.h"

#include "cledclock.h"
#include "cledclockwidget.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "language.h"
#include "mainwindowform.h"
#include "picturereader.h"
#include "uihelpers.h"
#include "promptbox.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QListWidgetItem>

namespace {

// The page's controls of one text line, in the order lunar, date, week, time.
struct ClockLineControls
{
    // clockLine() fills these fields by position from a braced list, and format, size and font
    // share one type. A field moved here without the same move in each of its four lists still
    // compiles but pairs a line with the wrong box.
    QCheckBox *show;
    QComboBox *format;
    QComboBox *size;
    QComboBox *font;
    QPushButton *colour;
    QSpinBox *order;
};

// The line number is one index used throughout the page: here, in clock->textItems, as an entry of
// clock->itemOrder, and as the literals 0 to 3 that the slots below pass. Whatever is not 0, 1 or
// 2 gets the time controls, so callers must pass a valid line.
ClockLineControls clockLine(Ui_MainWindow *ui, int line)
{
    switch (line) {
    case 0:
        return {ui->cbLunar, ui->cbbFormatLunar, ui->cbb_sizeLunar, ui->cbb_font_lunar, ui->btn_colorLunar,
                ui->sb_clockSort_lunar};
    case 1:
        return {ui->cbClockDate, ui->cbbFormatDate, ui->cbb_sizeClockDate, ui->cbb_font_date, ui->btn_colorDate,
                ui->sb_clockSort_date};
    case 2:
        return {ui->cbClockWeek, ui->cbbFormatWeek, ui->cbb_sizeClockWeek, ui->cbb_font_week, ui->btn_colorWeek,
                ui->sb_clockSort_week};
    default:
        return {ui->cbClockTime, ui->cbbFormatTime, ui->cbb_sizeClockTime, ui->cbb_font_time, ui->btn_colorTime,
                ui->sb_clockSort_time};
    }
}

} // namespace

// Slots that write to the region go through here first and give up on null. The region is looked
// up anew for each event and its pointer is not kept between events, so a change of selection
// needs no bookkeeping on this page.
CLedClockWidget *MainWindow::clockTarget()
{
    // Setting a control from code emits the same change signals as the user's input. Returning
    // null while the page is being filled keeps those slots from writing half-filled values back
    // to the region.
    if (bFillingPage)
        return nullptr;
    CLedRegion *region = curRegion();
    if (!region || region->type != LED_Type_Clock || !region->itemWidget)
        return nullptr;
    // The cast yields null when the item widget is of another class, so the type field alone is
    // not relied on.
    return qobject_cast<CLedClockWidget *>(region->itemWidget);
}

// An invalid colour leaves the button as it was and is still returned, so callers must test
// isValid() before storing it. The button takes a valid colour even when no clock region is
// current.
QColor MainWindow::chooseButtonColor(QPushButton *button)
{
    const QColor colour = promptColor(this, buttonColor(button));
    if (colour.isValid())
        setButtonColor(button, colour);
    return colour;
}

// ---- filling the page --------------------------------------------------------------------------

void MainWindow::ShowClockParam(CLedRegion *region)
{
    ui->swElement->setCurrentWidget(ui->pageClock);
    // This computer's offset may have changed since (summer time).
    showSignClockZone();
    // Both a missing region and a widget that is not a clock end in null. The page has been
    // switched and the zone shown by then, and the remaining controls keep what they had.
    auto *clock = region ? qobject_cast<CLedClockWidget *>(region->itemWidget) : nullptr;
    if (!clock)
        return;

    if (clock->IsAnalog) {
        ui->rbClockAnalog->setChecked(true);
        setButtonColor(ui->btn_colorHour, clock->ColorHour);
        setButtonColor(ui->btn_colorMinute, clock->ColorMinute);
        setButtonColor(ui->btn_colorSecond, clock->ColorSecond);
        if (clock->BGIsPixmap) {
            ui->rbClockPixmap->setChecked(true);
            ui->swClockTicks->setCurrentWidget(ui->pageClockPixmap);
            if (ui->lstBGGraphic->count() == 0)
                ui->lstBGGraphic->setCurrentItem(fillClockBgList(clock->AnalogPixmap));
        } else {
            ui->rbClockTicks->setChecked(true);
            ui->swClockTicks->setCurrentWidget(ui->pageClockTicks);
        }
        // The mark colours, font and types are filled for a picture face too, so a switch to the
        // drawn marks shows this region's values at once.
        setButtonColor(ui->btn_colorScaleHour, clock->ColorScaleHour);
        setButtonColor(ui->btn_colorScaleMinute, clock->ColorScaleMinute);
        selectFontFamily(ui->cbb_font_scaleNumber, clock->FontFamilyScale);
        selectExactText(ui->cbb_sizeScaleNumber, QString::number(clock->SizeScale));
        ui->cbbScaleTypeHour->setCurrentIndex(clock->TypeScaleHour);
        // The numeral controls follow the mark type even when the index did not change.
        emit ui->cbbScaleTypeHour->currentIndexChanged(ui->cbbScaleTypeHour->currentIndex());
        ui->cbbScaleTypeMinute->setCurrentIndex(clock->TypeScaleMinute);
    } else {
        ui->rbClockText->setChecked(true);
    }
    // setChecked() emits toggled() only when the state changes. Two analog clocks shown one after
    // the other would give no signal, so both are emitted by hand and whatever depends on the face
    // is brought up to date for each region.
    emit ui->rbClockAnalog->toggled(ui->rbClockAnalog->isChecked());
    emit ui->rbClockText->toggled(ui->rbClockText->isChecked());

    // The values match those on_rbClockAlignBottom_clicked() stores: 64 for bottom, 128 for
    // centre. Anything else, including its 32, shows as top.
    if (clock->AlignText == 64)
        ui->rbClockAlignBottom->setChecked(true);
    else if (clock->AlignText == 128)
        ui->rbClockAlignCenter->setChecked(true);
    else
        ui->rbClockAlignTop->setChecked(true);

    for (int line = 0; line < CLedClockWidget::ItemCount; ++line) {
        const ClockLineControls c = clockLine(ui, line);
        CLedClockTextItem *item = clock->textItems[line];
        // setChecked() emits toggled() but not clicked(), so clockLineShown(), which hangs on
        // clicked(), does not run from here.
        c.show->setChecked(item->Show);
        // The lunar line has no list of its own formats; the others show the item of the region's
        // pattern, or none: showing a region never changes what it keeps.
        if (line == CLedClockWidget::ItemLunar)
            selectExactText(c.format, item->Format);
        else
            c.format->setCurrentIndex(findFormatPattern(c.format, item->Format));
        selectExactText(c.size, QString::number(item->font.pixelSize()));
        selectFontFamily(c.font, item->font.family());
        setButtonColor(c.colour, item->Color);
        showClockOrder(line, clock);
    }

    ui->cbClockLine->setChecked(clock->IsLine);
    // The maximum goes first because a spin box clamps its value to the range in force. With an
    // old maximum of 10, a spacing of 20 set first would be cut to 10 and stay there after the
    // maximum was raised.
    ui->sbClockTextInsert->setMaximum(clock->maxSpace);
    ui->sbClockTextInsert->setValue(clock->space);

    // Emitted by hand for the same reason as the face buttons: a box that already had the right
    // state gave no signal. This is a second loop, so it starts only when each line's controls
    // hold the new region's values.
    for (int line = 0; line < CLedClockWidget::ItemCount; ++line) {
        QCheckBox *show = clockLine(ui, line).show;
        emit show->toggled(show->isChecked());
    }
}

// Appends to the list without clearing it, so callers run it only while the list is empty; a
// second run would show each picture twice. The result is the item to make current, or null when
// the current picture is not in the folder.
QListWidgetItem *MainWindow::fillClockBgList(const QString &current)
{
    QListWidget *list = ui->lstBGGraphic;
    list->setIconSize(QSize(56, 56));
    list->setResizeMode(QListView::Adjust);
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Static);
    list->setSpacing(8);

    // The folder is taken from the working directory of the process, not from where the program is
    // installed, so a changed working directory changes which pictures are offered.
    const QDir folder(QDir::currentPath() + QStringLiteral("/images/clock"));
    const QStringList filters = {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.bmp"),
                                 QStringLiteral("*.gif"), QStringLiteral("*.jpeg"), QStringLiteral("*.tiff")};
    // Only the file name is compared, so a region whose stored path points to another folder still
    // finds the picture of the same name here. An empty path gives an empty name, which the loop
    // never matches.
    const QString currentName = QFileInfo(current).fileName();
    QListWidgetItem *found = nullptr;
    for (const QFileInfo &entry : folder.entryInfoList(filters, QDir::AllEntries | QDir::NoDotAndDotDot,
                                                       QDir::Name | QDir::IgnoreCase)) {
        const QString path = entry.absoluteFilePath();
        // The folder's pictures are whatever was put there: each is read at most the icon's size
        // and refused above the picture bound.
        QPixmap picture = QPixmap::fromImage(readPicture(path, QSize(56, 56)));
        // A picture that keeps its proportions may arrive smaller than the icon: one of 56 by 28
        // is stretched to 56 by 56 so that the grid stays even. A picture that could not be read
        // stays null and its entry gets an empty icon.
        if (!picture.isNull() && picture.size() != QSize(56, 56))
            picture = picture.scaled(56, 56, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        auto *item = new QListWidgetItem(QIcon(picture), QString());
        // The tool tip is also where the item keeps its path: on_lstBGGraphic_currentItemChanged()
        // stores it in the region as the dial picture. Changing this text for display would change
        // what is stored.
        item->setToolTip(path);
        item->setSizeHint(QSize(56, 56));
        list->addItem(item);
        if (!currentName.isEmpty() && entry.fileName() == currentName)
            found = item;
    }
    return found;
}

// Positions are counted from 1 on the page and from 0 in itemOrder. With the order 3, 1, 2, 0 the
// time line (3) shows 1 and the lunar line (0) shows 4.
void MainWindow::showClockOrder(int line, CLedClockWidget *clock)
{
    // clockLineOrder() passes an entry of itemOrder as the line, so the range is checked here
    // before it picks the controls.
    if (line < 0 || line >= CLedClockWidget::ItemCount || !clock)
        return;
    clockLine(ui, line).order->setValue(clock->itemOrder.indexOf(line) + 1);
}

void MainWindow::showSignClockZone()
{
    // No zone belongs to a clock region: the sign draws its clock from its own time, which the
    // time synchronisation sets from this computer's and, in server mode, the sign's record keeps
    // a zone for. An enabled list would offer a choice that nothing keeps, and its first entry
    // read as a sign twelve hours behind.
    QComboBox *zones = ui->cbbTimeZone;
    zones->setEnabled(false);
    // The offset is in seconds and negative west of UTC, so the sign is written separately and the
    // parts come from the absolute value. For -12600, 12600 / 3600 gives 3 and the remainder 1800
    // / 60 gives 30: "UTC-03:30". A zero offset stays plain "UTC".
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    QString zone = QStringLiteral("UTC");
    if (offset != 0)
        zone += QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', qAbs(offset) / 3600, qAbs(offset) % 3600 / 60);
    int index = zones->findText(zone);
    if (index < 0) {
        // An offset of half or three quarters of an hour is in no list of whole hours.
        zones->addItem(zone, -1);
        // The entry stays in the list, so the next call with the same offset finds it by its text
        // and adds no second one.
        index = zones->count() - 1;
    }
    // The choice only displays this computer's offset, so the list's signals are held back until
    // the function returns and no slot takes it for the user's.
    const QSignalBlocker blocker(zones);
    zones->setCurrentIndex(index);
    zones->setToolTip(langText(QStringLiteral("ClockZoneTip"),
                               QStringLiteral("The sign's clock shows the sign's own time, which no region sets: %1 sets "
                                              "it from this computer's time (%2, the time the preview shows), and in "
                                              "server mode each sign's record under %3 keeps its time zone."))
                          .arg(menuPath(ui->menu_O, ui->actionTiming), zone, menuPath(ui->menu_M, ui->actionManage_device)));
    // The lunar line is written as the calendar names the day: its list offers no form to choose.
    ui->cbbFormatLunar->setEnabled(false);
    ui->cbbFormatLunar->setToolTip(langText(QStringLiteral("ClockLunarFormatTip"), QStringLiteral("ClockLunarFormatTip")));
}

// Sets the week line's names to those of the interface language. The clock is left unchanged if
// the region has no clock widget, the language file names no locale, or the format list lacks the
// resulting set.
void MainWindow::giveClockWindowsWeekDays(CLedRegion *region)
{
    auto *clock = region ? qobject_cast<CLedClockWidget *>(region->itemWidget) : nullptr;
    // The language file names its locale; without one the clock keeps its own default.
    const QString localeName = langText(QStringLiteral("Locale"), QString());
    if (!clock || localeName.isEmpty())
        return;
    const QLocale locale(localeName);
    // QLocale numbers the days from 1 for Monday to 7 for Sunday, while the pattern starts with
    // Sunday. Day 7 therefore goes first and 1 to 6 follow: "Sunday,Monday," and so on to
    // "Saturday" for an English locale.
    QStringList days{locale.dayName(7)};
    for (int day = 1; day <= 6; ++day)
        days << locale.dayName(day);
    const QString pattern = days.join(QLatin1Char(','));
    // Only a set the list offers: the page shows the clock's set as one of its entries.
    if (findFormatPattern(ui->cbbFormatWeek, pattern) >= 0)
        clock->setItemFormat(CLedClockWidget::ItemWeek, pattern);
}

// ---- face --------------------------------------------------------------------------------------

void MainWindow::on_rbClockAnalog_clicked()
{
    // The time line can be switched by hand only while the face is not analog.
    ui->cbClockTime->setEnabled(!ui->rbClockAnalog->isChecked());
    CLedClockWidget *clock = clockTarget();
    if (!clock)
        return;
    clock->setAnalog(ui->rbClockAnalog->isChecked());
    // Read back after setAnalog() so that the box shows what the widget now holds. setChecked()
    // emits no clicked(), so this does not lead into clockLineShown().
    ui->cbClockTime->setChecked(clock->textItems[CLedClockWidget::ItemTime]->Show);
}

// The state is read from the radio buttons rather than assumed from the click, so the same code
// serves the change in either direction.
void MainWindow::on_rbClockTicks_clicked()
{
    ui->swClockTicks->setCurrentWidget(ui->rbClockTicks->isChecked() ? ui->pageClockTicks : ui->pageClockPixmap);
    CLedClockWidget *clock = clockTarget();
    if (!clock)
        return;
    clock->BGIsPixmap = ui->rbClockPixmap->isChecked();
    clock->refreshDialPlate();
    // The pictures are read only when a picture face is first needed. Outside page filling, making
    // the found item current also runs on_lstBGGraphic_currentItemChanged(), which stores that
    // item's path. A null item leaves the region's picture as it is.
    if (clock->BGIsPixmap && ui->lstBGGraphic->count() == 0)
        ui->lstBGGraphic->setCurrentItem(fillClockBgList(clock->AnalogPixmap));
}

void MainWindow::on_btn_colorHour_clicked()
{
    const QColor colour = chooseButtonColor(ui->btn_colorHour);
    // The region is looked up after the colour prompt has returned, so no clock pointer is held
    // while it is open. The other colour slots keep the same order.
    CLedClockWidget *clock = colour.isValid() ? clockTarget() : nullptr;
    if (clock)
        clock->ColorHour = colour;
}

void MainWindow::on_btn_colorMinute_clicked()
{
    const QColor colour = chooseButtonColor(ui->btn_colorMinute);
    CLedClockWidget *clock = colour.isValid() ? clockTarget() : nullptr;
    if (clock)
        clock->ColorMinute = colour;
}

void MainWindow::on_btn_colorSecond_clicked()
{
    const QColor colour = chooseButtonColor(ui->btn_colorSecond);
    CLedClockWidget *clock = colour.isValid() ? clockTarget() : nullptr;
    if (clock)
        clock->ColorSecond = colour;
}

void MainWindow::on_btn_colorScaleHour_clicked()
{
    const QColor colour = chooseButtonColor(ui->btn_colorScaleHour);
    CLedClockWidget *clock = colour.isValid() ? clockTarget() : nullptr;
    // Unlike the hand colours, the mark colours need refreshDialPlate() to take effect on the
    // plate. An unchanged colour skips that work.
    if (clock && colour != clock->ColorScaleHour) {
        clock->ColorScaleHour = colour;
        clock->refreshDialPlate();
    }
}

void MainWindow::on_btn_colorScaleMinute_clicked()
{
    const QColor colour = chooseButtonColor(ui->btn_colorScaleMinute);
    CLedClockWidget *clock = colour.isValid() ? clockTarget() : nullptr;
    if (clock && colour != clock->ColorScaleMinute) {
        clock->ColorScaleMinute = colour;
        clock->refreshDialPlate();
    }
}

void MainWindow::on_cbbScaleTypeHour_currentIndexChanged(int index)
{
    // Types 0 to 2 have no numerals and 3 upwards do. The controls are switched before
    // clockTarget() is asked, so the signal ShowClockParam() emits by hand still updates them
    // while the slot leaves the region alone.
    const bool numerals = index > 2;
    ui->lbScaleNumber->setEnabled(numerals);
    ui->cbb_font_scaleNumber->setEnabled(numerals);
    ui->cbb_sizeScaleNumber->setEnabled(numerals);
    CLedClockWidget *clock = clockTarget();
    if (!clock || index < 0 || index == clock->TypeScaleHour)
        return;
    clock->TypeScaleHour = index;
    clock->refreshDialPlate();
}

void MainWindow::on_cbbScaleTypeMinute_currentIndexChanged(int index)
{
    CLedClockWidget *clock = clockTarget();
    if (!clock || index < 0 || index == clock->TypeScaleMinute)
        return;
    clock->TypeScaleMinute = index;
    clock->refreshDialPlate();
}

void MainWindow::on_cbb_font_scaleNumber_currentIndexChanged(const QString &text)
{
    CLedClockWidget *clock = clockTarget();
    if (!clock || text == clock->FontFamilyScale)
        return;
    clock->FontFamilyScale = text;
    clock->refreshDialPlate();
}

void MainWindow::on_cbb_sizeScaleNumber_currentIndexChanged(const QString &text)
{
    CLedClockWidget *clock = clockTarget();
    if (!clock)
        return;
    const int size = text.toInt();
    if (size == clock->SizeScale)
        return;
    clock->SizeScale = size;
    clock->refreshDialPlate();
}

void MainWindow::on_lstBGGraphic_currentItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
    // The current item is null when the list loses its selection, for instance through
    // setCurrentItem() with null; the region then keeps its picture.
    if (!current)
        return;
    CLedClockWidget *clock = clockTarget();
    if (!clock)
        return;
    clock->AnalogPixmap = current->toolTip();
    clock->refreshDialPlate();
}

// ---- text lines --------------------------------------------------------------------------------

void MainWindow::on_rbClockAlignBottom_clicked()
{
    CLedClockWidget *clock = clockTarget();
    if (!clock)
        return;
    // Bottom is tested first, then centre, and top is what remains. ShowClockParam() reads the
    // same three values back, so both places must change together.
    const int align = ui->rbClockAlignBottom->isChecked() ? 64 : ui->rbClockAlignCenter->isChecked() ? 128 : 32;
    if (align == clock->AlignText)
        return;
    clock->AlignText = align;
    clock->updateTextLayout();
}

void MainWindow::clockLineShown(int line)
{
    CLedClockWidget *clock = clockTarget();
    if (!clock)
        return;
    clock->textItems[line]->Show = clockLine(ui, line).show->isChecked();
    clock->updateTextLayout();
}

void MainWindow::on_cbLunar_clicked() { clockLineShown(0); }
void MainWindow::on_cbClockDate_clicked() { clockLineShown(1); }
void MainWindow::on_cbClockWeek_clicked() { clockLineShown(2); }
void MainWindow::on_cbClockTime_clicked() { clockLineShown(3); }

void MainWindow::clockLineFormat(int line, const QString &text)
{
    if (text.isEmpty())
        return;
    if (CLedClockWidget *clock = clockTarget())
        clock->setItemFormat(line, text);
}

// The lists' items are named in the operator's language; the region takes the item's pattern.
void MainWindow::on_cbbFormatDate_currentIndexChanged(const QString &)
{
    clockLineFormat(1, formatPattern(ui->cbbFormatDate, ui->cbbFormatDate->currentIndex()));
}

void MainWindow::on_cbbFormatWeek_currentIndexChanged(const QString &)
{
    clockLineFormat(2, formatPattern(ui->cbbFormatWeek, ui->cbbFormatWeek->currentIndex()));
}

void MainWindow::on_cbbFormatTime_currentIndexChanged(const QString &)
{
    clockLineFormat(3, formatPattern(ui->cbbFormatTime, ui->cbbFormatTime->currentIndex()));
}

// The sizes are pixels: ShowClockParam() selects the entry from the font's pixelSize().
void MainWindow::clockLineSize(int line, const QString &text)
{
    if (CLedClockWidget *clock = clockTarget())
        clock->setItemFontSize(line, text.toInt());
}

void MainWindow::on_cbb_sizeLunar_currentIndexChanged(const QString &text) { clockLineSize(0, text); }
void MainWindow::on_cbb_sizeClockDate_currentIndexChanged(const QString &text) { clockLineSize(1, text); }
void MainWindow::on_cbb_sizeClockWeek_currentIndexChanged(const QString &text) { clockLineSize(2, text); }
void MainWindow::on_cbb_sizeClockTime_currentIndexChanged(const QString &text) { clockLineSize(3, text); }

void MainWindow::clockLineFont(int line, const QString &family)
{
    if (CLedClockWidget *clock = clockTarget())
        clock->setItemFontFamily(line, family);
}

void MainWindow::on_cbb_font_lunar_currentIndexChanged(const QString &text) { clockLineFont(0, text); }
void MainWindow::on_cbb_font_date_currentIndexChanged(const QString &text) { clockLineFont(1, text); }
void MainWindow::on_cbb_font_week_currentIndexChanged(const QString &text) { clockLineFont(2, text); }
void MainWindow::on_cbb_font_time_currentIndexChanged(const QString &text) { clockLineFont(3, text); }

void MainWindow::clockLineColour(int line)
{
    const QColor colour = chooseButtonColor(clockLine(ui, line).colour);
    CLedClockWidget *clock = colour.isValid() ? clockTarget() : nullptr;
    if (clock)
        clock->setItemColor(line, colour);
}

void MainWindow::on_btn_colorLunar_clicked() { clockLineColour(0); }
void MainWindow::on_btn_colorDate_clicked() { clockLineColour(1); }
void MainWindow::on_btn_colorWeek_clicked() { clockLineColour(2); }
void MainWindow::on_btn_colorTime_clicked() { clockLineColour(3); }

// Run after each change that may move the limit or the spacing, so the box shows the widget's
// values rather than the typed one. setValue() emits no editingFinished(), so the slot below is
// not entered again.
void MainWindow::readClockSpacing(CLedClockWidget *clock)
{
    ui->sbClockTextInsert->setMaximum(clock->maxSpace);
    ui->sbClockTextInsert->setValue(clock->space);
}

void MainWindow::on_sbClockTextInsert_editingFinished()
{
    CLedClockWidget *clock = clockTarget();
    if (!clock)
        return;
    clock->setTextInsert(ui->sbClockTextInsert->value());
    readClockSpacing(clock);
}

void MainWindow::on_cbClockLine_clicked()
{
    CLedClockWidget *clock = clockTarget();
    if (!clock)
        return;
    if (ui->cbClockLine->isChecked() != clock->IsLine) {
        clock->IsLine = ui->cbClockLine->isChecked();
        clock->updateTextLayout();
    }
    readClockSpacing(clock);
}

// Moving a line swaps it with the one at the wanted place; the others stay. With the order 0, 1,
// 2, 3, setting the time line (3) to 1 gives i = 3, swaps places 0 and 3 and leaves 3, 1, 2, 0.
// Place i then holds the lunar line, whose box changes to 4.
void MainWindow::clockLineOrder(int line)
{
    CLedClockWidget *clock = clockTarget();
    if (!clock)
        return;
    const int value = clockLine(ui, line).order->value();
    const int i = clock->itemOrder.indexOf(line);
    // swapItemsAt() needs two valid indexes, so a line missing from the order and a value outside
    // 1 to ItemCount are both turned away.
    if (i < 0 || value < 1 || value > CLedClockWidget::ItemCount)
        return;
    // editingFinished() also comes when the box merely loses the focus, so the value is often the
    // old place; no swap is needed then, and the line at place i is still this one.
    if (value != i + 1)
        clock->itemOrder.swapItemsAt(value - 1, i);
    clock->updateTextLayout();
    // The line that took the old place shows its new position.
    showClockOrder(clock->itemOrder.at(i), clock);
}

void MainWindow::on_sb_clockSort_lunar_editingFinished() { clockLineOrder(0); }
void MainWindow::on_sb_clockSort_date_editingFinished() { clockLineOrder(1); }
void MainWindow::on_sb_clockSort_week_editingFinished() { clockLineOrder(2); }
void MainWindow::on_sb_clockSort_time_editingFinished() { clockLineOrder(3); }
