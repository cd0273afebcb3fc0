// The table page: the workbook import, the table's place in the region, upward movement or the
// effects, and the eleven table-wide overrides, each switched by its check box with the value of
// its partner widget.
#include "mainwindow.h"
#include "filekind.h"

#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "cdlgtableinfo.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "colorhelpers.h"
#include "language.h"
#include "mainwindowform.h"
#include "uihelpers.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QFileInfo>
#include <QStatusBar>

#include <utility>

namespace {

// How long the status bar says what an import left out of a large sheet.
constexpr int SheetPartShownMs = 20000;

} // namespace

CLedTableWidget *MainWindow::tableTarget()
{
    if (bFillingPage)
        return nullptr;
    CLedRegion *region = curRegion();
    if (!region || region->type != LED_Type_Table || !region->itemWidget)
        return nullptr;
    return qobject_cast<CLedTableWidget *>(region->itemWidget);
}

void MainWindow::ShowTableParam(CLedRegion *region)
{
    ui->btnEdit_table->hide();
    ui->swElement->setCurrentWidget(ui->pageTable);
    auto *table = region ? qobject_cast<CLedTableWidget *>(region->itemWidget) : nullptr;
    if (!table)
        return;
    // The workbook's name whole and its folder shortened in the middle, the whole path as the tip,
    // as the background fields show theirs.
    showPath(ui->ledtFilePath_table, table->m_TextFile);
    ui->cbbAlign_h_table->setCurrentIndex(table->hAlignIndex());
    ui->cbbAlign_v_table->setCurrentIndex(table->vAlignIndex());
    ui->cbContinue_up->setChecked(table->isContinue());
    ui->sbSpeed_table->setValue(table->continueSpeed());
    ui->sbInterval_table->setMaximum(table->height());
    ui->sbInterval_table->setValue(table->continueInterval());
    ui->ledtPages_table->setText(QString::number(table->pageCount()));

    const CLedTableFormat *f = table->p_tableData->TableFormat;
    ui->cbColor_border->setChecked(f->FBorderColor_Checked);
    setButtonColor(ui->btn_color_border, intToColor(f->FBorderColor));
    ui->cbWidth_border->setChecked(f->FBorderWeight_Checked);
    ui->sbWidth_border->setValue(f->FBorderWeight);
    ui->cbBgColor->setChecked(f->FBgColor_Checked);
    setButtonColor(ui->btnColor_bg, intToColor(f->FBgColor));
    ui->cbWidth_cell->setChecked(f->FCellWidth_Checked);
    ui->sbWidth_cell->setValue(f->FCellWidth);
    ui->cbHeight_cell->setChecked(f->FCellHeight_Checked);
    ui->sbHeight_cell->setValue(f->FCellHeight);
    ui->cbAlign_h_cell->setChecked(f->FCellAlignH_Checked);
    ui->cbbAlign_h->setCurrentIndex(table->cellAlignHIndex());
    ui->cbAlign_v_cell->setChecked(f->FCellAlignV_Checked);
    ui->cbbAlign_v->setCurrentIndex(table->cellAlignVIndex());
    ui->cbColor_text->setChecked(f->FFontColor_Checked);
    setButtonColor(ui->btn_color_text, intToColor(f->FFontColor));
    ui->cbSize_text->setChecked(f->FFontSize_Checked);
    ui->sbSize_text->setValue(f->FFontSize);
    ui->cbFont_text->setChecked(f->FFontFamily_Checked);
    selectFontFamily(ui->fcb_text, f->FFontFamily);
    ui->cbStyle_text->setChecked(f->FFontStyle_Checked);
    ui->cbBold->setChecked(f->FFontStyle & 1);
    ui->cbItalics->setChecked(f->FFontStyle & 2);
    ui->cbUnderline->setChecked(f->FFontStyle & 4);
}

void MainWindow::on_btnEdit_table_clicked()
{
}

void MainWindow::on_btnOpen_table_clicked()
{
    CLedTableWidget *table = tableTarget();
    if (!table)
        return;
    // Upper-case extensions too: workbooks copied from other systems often carry them.
    const QString path = promptOpenFile(this, langText(QStringLiteral("OpenFile"), QStringLiteral("OpenFile...")),
                                        dialogFolder(table->m_TextFile),
                                        langText(QStringLiteral("ExcelFiles"), QStringLiteral("Excel Files")) + QStringLiteral("(*.xls *.xlsx *.XLS *.XLSX)"));
    // A name that stands for something else than a file (a loop of links too) is read, and said
    // as what it is; nothing at all under the name is nothing to read.
    if (path.isEmpty() || fileKindOf(path) == FileKind::Missing)
        return;
    rememberFolder(path);
    startTableLoad(table, path);
}

void MainWindow::startTableLoad(CLedTableWidget *table, const QString &path)
{
    // A newer choice replaces a read under way rather than waiting for it or being refused: a
    // converted .xls may take two minutes, and the operator who chose the wrong file goes on with
    // the right one at once. Only one sheet chooser can then come.
    if (m_tableLoad && m_tableLoad != table)
        m_tableLoad->abandonLoad();
    for (const QMetaObject::Connection &c : qAsConst(m_tableLoadConnections))
        disconnect(c);
    m_tableLoadConnections.clear();
    m_tableLoad = table;
    m_tableLoadProgram = curProgram();
    // Connections to the table go with it: a region deleted while its workbook is read takes its
    // import along, and only the status bar is left to clear.
    m_tableLoadConnections << connect(table, &CLedTableWidget::tableReading, this, &MainWindow::showTableReading)
                           << connect(table, &CLedTableWidget::tableLoaded, this,
                                      [this, table](quint8 result, const QString &file) { tableLoaded(table, result, file); })
                           << connect(table, &QObject::destroyed, this, [this] { showTableReading(false); });
    table->loadTable(path);
}

void MainWindow::showTableReading(bool reading)
{
    // The window stays free meanwhile; the status bar says what it is doing.
    const QString text = langText(QStringLiteral("WorkbookBeingRead"), QStringLiteral("WorkbookBeingRead!"));
    if (reading)
        statusBar()->showMessage(text);
    else if (statusBar()->currentMessage() == text)
        statusBar()->clearMessage();
}

void MainWindow::tableLoaded(CLedTableWidget *table, quint8 result, const QString &path)
{
    for (const QMetaObject::Connection &c : qAsConst(m_tableLoadConnections))
        disconnect(c);
    m_tableLoadConnections.clear();
    m_tableLoad = nullptr;
    const QPointer<CLedProgram> program = std::exchange(m_tableLoadProgram, nullptr);
    if (result == CLedTableData::Imported) {
        if (tableTarget() == table)
            showPath(ui->ledtFilePath_table, path);
        // A sheet larger than a table takes: what was left out is said, not only in the chooser
        // (a block the operator made smaller is as chosen).
        const CLedSheetChoice taken = table->lastImport();
        if (taken.sheetRows > CLedTableData::maxImportRows || taken.sheetColumns > CDlgTableInfo::MaxColumns)
            statusBar()->showMessage(langText(QStringLiteral("SheetPartImported"),
                                              QStringLiteral("Imported %1 of the sheet's %2 rows and %3 of its %4 columns."))
                                         .arg(taken.rows)
                                         .arg(taken.sheetRows)
                                         .arg(taken.columns)
                                         .arg(taken.sheetColumns),
                                     SheetPartShownMs);
        // The import is a step of the history of its project; the program's kept part of the
        // history text no longer holds the table.
        if (program) {
            program->historyText.clear();
            if (program->screen == curScreen())
                recordChange(QString(), true);
        }
    } else if (result == CLedTableData::NoReader) {
        promptCritical(this, QStringLiteral("Error info"), QStringLiteral("EXCEL object lost!"));
    } else if (result == CLedTableData::Unreadable) {
        promptCritical(this, langText(QStringLiteral("Prompt"), QStringLiteral("Prompt")),
                     langText(QStringLiteral("TableReadError"), QStringLiteral("TableReadError!")) + QStringLiteral(": ")
                         + table->p_tableData->lastError());
    }
}

void MainWindow::on_cbContinue_up_toggled(bool checked)
{
    ui->lbSpeed_table->setEnabled(checked);
    ui->sbSpeed_table->setEnabled(checked);
    ui->lbInterval_table->setEnabled(checked);
    ui->sbInterval_table->setEnabled(checked);
    ui->lbCount_page->setEnabled(!checked);
    ui->ledtPages_table->setEnabled(!checked);
    ui->gbEffective_table->setEnabled(!checked);
}

void MainWindow::on_cbbAlign_h_table_currentIndexChanged(int index)
{
    if (CLedTableWidget *table = tableTarget()) {
        table->setHAlignIndex(index);
        table->getCurPixmap();
        table->update();
    }
}

void MainWindow::on_cbbAlign_v_table_currentIndexChanged(int index)
{
    if (CLedTableWidget *table = tableTarget()) {
        table->setVAlignIndex(index);
        table->getCurPixmap();
        table->update();
    }
}

void MainWindow::on_cbContinue_up_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setContinue(on);
}

void MainWindow::on_sbSpeed_table_editingFinished()
{
    if (CLedTableWidget *table = tableTarget())
        table->setContinueSpeed(ui->sbSpeed_table->value());
}

void MainWindow::on_sbInterval_table_editingFinished()
{
    if (CLedTableWidget *table = tableTarget())
        table->setContinueInterval(ui->sbInterval_table->value());
}

// ---- overrides ---------------------------------------------------------------------------------

void MainWindow::on_cbColor_border_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setBorderColorChecked(on, buttonColor(ui->btn_color_border));
}

void MainWindow::on_btn_color_border_clicked()
{
    CLedTableWidget *table = tableTarget();
    if (!table)
        return;
    const QColor colour = chooseButtonColor(ui->btn_color_border);
    if (colour.isValid())
        table->setBorderColor(colour);
}

void MainWindow::on_cbWidth_border_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setBorderWeightChecked(on, ui->sbWidth_border->value());
}

void MainWindow::on_sbWidth_border_editingFinished()
{
    if (CLedTableWidget *table = tableTarget())
        table->setBorderWeight(ui->sbWidth_border->value());
}

void MainWindow::on_cbBgColor_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setBgColorChecked(on, buttonColor(ui->btnColor_bg));
}

void MainWindow::on_btnColor_bg_clicked()
{
    CLedTableWidget *table = tableTarget();
    if (!table)
        return;
    const QColor colour = chooseButtonColor(ui->btnColor_bg);
    if (colour.isValid())
        table->setBgColor(colour);
}

void MainWindow::on_cbWidth_cell_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setCellWidthChecked(on, ui->sbWidth_cell->value());
}

void MainWindow::on_sbWidth_cell_editingFinished()
{
    if (CLedTableWidget *table = tableTarget())
        table->setCellWidth(ui->sbWidth_cell->value());
}

void MainWindow::on_cbHeight_cell_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setCellHeightChecked(on, ui->sbHeight_cell->value());
}

void MainWindow::on_sbHeight_cell_editingFinished()
{
    if (CLedTableWidget *table = tableTarget())
        table->setCellHeight(ui->sbHeight_cell->value());
}

void MainWindow::on_cbAlign_h_cell_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setCellAlignHChecked(on, ui->cbbAlign_h->currentIndex());
}

void MainWindow::on_cbbAlign_h_currentIndexChanged(int index)
{
    if (CLedTableWidget *table = tableTarget())
        table->setCellAlignH(index);
}

void MainWindow::on_cbAlign_v_cell_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setCellAlignVChecked(on, ui->cbbAlign_v->currentIndex());
}

void MainWindow::on_cbbAlign_v_currentIndexChanged(int index)
{
    if (CLedTableWidget *table = tableTarget())
        table->setCellAlignV(index);
}

void MainWindow::on_cbColor_text_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setFontColorChecked(on, buttonColor(ui->btn_color_text));
}

void MainWindow::on_btn_color_text_clicked()
{
    CLedTableWidget *table = tableTarget();
    if (!table)
        return;
    const QColor colour = chooseButtonColor(ui->btn_color_text);
    if (colour.isValid())
        table->setFontColor(colour);
}

void MainWindow::on_cbSize_text_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setFontSizeChecked(on, ui->sbSize_text->value());
}

void MainWindow::on_sbSize_text_editingFinished()
{
    if (CLedTableWidget *table = tableTarget())
        table->setFontSize(ui->sbSize_text->value());
}

void MainWindow::on_cbFont_text_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setFontFamilyChecked(on, ui->fcb_text->currentText());
}

void MainWindow::on_fcb_text_currentIndexChanged(const QString &text)
{
    if (CLedTableWidget *table = tableTarget())
        table->setFontFamily(text);
}

void MainWindow::on_cbStyle_text_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setFontStyleChecked(on, ui->cbBold->isChecked(), ui->cbItalics->isChecked(),
                                   ui->cbUnderline->isChecked());
}

void MainWindow::on_cbBold_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setFontBold(on);
}

void MainWindow::on_cbItalics_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setFontItalic(on);
}

void MainWindow::on_cbUnderline_clicked(bool on)
{
    if (CLedTableWidget *table = tableTarget())
        table->setFontUnderline(on);
}
