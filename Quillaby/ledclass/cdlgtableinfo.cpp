/*
 * Builds a small dialog in code and lets the user pick a worksheet and a row and column count.
 * setSheets fills the combo box, whose index change sets the ranges of both spin boxes to the
 * chosen sheet. showLeftOut then compares the sheet's full size with those ranges, so it has to
 * run after they are set. OK copies the widgets' state into the public fields, which the caller
 * reads once the dialog has closed.
 */
#include "cdlgtableinfo.h"

#include "language.h"
#include "uihelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

CDlgTableInfo::CDlgTableInfo(QWidget *parent)
    : QDialog(parent)
{
    lbWorkSheets = new QLabel(QStringLiteral("WorkSheets"), this);
    cbbWorkSheets = new QComboBox(this);
    cbbWorkSheets->setMinimumWidth(160);
    lbRowValid = new QLabel(QStringLiteral("Row Valied"), this);
    sbRowValid = new QSpinBox(this);
    sbRowValid->setMinimum(1);
    lbColValid = new QLabel(QStringLiteral("Col Valied"), this);
    sbColValid = new QSpinBox(this);
    sbColValid->setMinimum(1);
    lbLeftOut = new QLabel(this);
    lbLeftOut->setObjectName(QStringLiteral("lbLeftOut"));
    lbLeftOut->hide();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    // A layout, so the captions of either language and a sheet's row count (up to the million
    // rows a worksheet holds) show whole: the boxes take their size hints, which follow the range.
    auto *grid = new QGridLayout(this);
    grid->addWidget(lbWorkSheets, 0, 0);
    grid->addWidget(cbbWorkSheets, 0, 1, 1, 3);
    grid->addWidget(lbRowValid, 1, 0);
    grid->addWidget(sbRowValid, 1, 1);
    grid->addWidget(lbColValid, 1, 2);
    grid->addWidget(sbColValid, 1, 3);
    grid->addWidget(lbLeftOut, 2, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    grid->addLayout(buttons, 3, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The dialog keeps the size its contents ask for, and follows them when the sheet changes.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    connect(cbbWorkSheets, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CDlgTableInfo::on_cbbWorkSheets_currentIndexChanged);
    connect(btnOK, &QPushButton::clicked, this, &CDlgTableInfo::on_btnOK_clicked);
}

CDlgTableInfo::~CDlgTableInfo() = default;

void CDlgTableInfo::setSheets(const QList<CLedSheetInfo *> &sheets)
{
    setResult(0);
    // Clearing reports index -1, which the slot ignores. Adding the first sheet to the empty box
    // then selects it, so the slot already runs inside the loop below.
    cbbWorkSheets->clear();
    for (CLedSheetInfo *sheet : sheets)
        cbbWorkSheets->addItem(QIcon(), sheet->name, QVariant::fromValue(sheet));
    // A sheet's name shows whole, however long the workbook made it.
    fitComboToItems(cbbWorkSheets);
    // Keeps the constructor's floor of 160 if the fitted width is smaller.
    cbbWorkSheets->setMinimumWidth(qMax(cbbWorkSheets->minimumWidth(), 160));
    if (cbbWorkSheets->count() > 0)
        cbbWorkSheets->setCurrentIndex(0);
}

void CDlgTableInfo::on_cbbWorkSheets_currentIndexChanged(int index)
{
    if (index == -1)
        return;
    auto *sheet = cbbWorkSheets->itemData(index, Qt::UserRole).value<CLedSheetInfo *>();
    if (!sheet)
        return;
    // The maxima go first because a spin box clamps its value to its range. A sheet of 500 used
    // rows and 40 used columns gives 500 and, with MaxColumns at 32, 32 columns; both boxes start
    // at these largest values.
    sbRowValid->setMaximum(sheet->usedRows);
    sbColValid->setMaximum(qMin(sheet->usedColumns, MaxColumns));
    sbRowValid->setValue(sbRowValid->maximum());
    sbColValid->setValue(sbColValid->maximum());
    showLeftOut();
}

void CDlgTableInfo::showLeftOut()
{
    auto *sheet = cbbWorkSheets->currentData(Qt::UserRole).value<CLedSheetInfo *>();
    // A sheet larger than a table takes would otherwise lose its rest without a word.
    const int rows = sheet ? qMax(sheet->sheetRows, sheet->usedRows) : 0;
    const int columns = sheet ? qMax(sheet->sheetColumns, sheet->usedColumns) : 0;
    // Compared with the maxima, not the values, so choosing fewer rows by hand brings up no
    // notice. With 20 used rows, 40 used columns and both sheet sizes 0, rows is 20 and columns
    // 40; 40 exceeds 32, so the notice shows.
    const bool cut = rows > sbRowValid->maximum() || columns > sbColValid->maximum();
    if (cut)
        lbLeftOut->setText(langText(QStringLiteral("SheetLargerThanTable"),
                                        QStringLiteral("Of the sheet's %1 rows and %2 columns a table takes at most "
                                                       "%3 and %4."))
                               .arg(rows)
                               .arg(columns)
                               .arg(sbRowValid->maximum())
                               .arg(sbColValid->maximum()));
    lbLeftOut->setVisible(cut);
}

void CDlgTableInfo::on_btnOK_clicked()
{
    // Taken before done() closes the dialog. With no sheets listed the index is -1 even after OK.
    sheetIndex = cbbWorkSheets->currentIndex();
    rowCount = sbRowValid->value();
    colCount = sbColValid->value();
    setResult(1);
    done(1);
}

void CDlgTableInfo::loadLanguage()
{
    lbWorkSheets->setText(langText(QStringLiteral("WorkSheets"), QStringLiteral("WorkSheets")));
    setWindowTitle(lbWorkSheets->text());
    lbRowValid->setText(langText(QStringLiteral("RowVailed"), QStringLiteral("RowVailed")));
    lbColValid->setText(langText(QStringLiteral("CowVailed"), QStringLiteral("CowVailed")));
    btnOK->setText(langText(QStringLiteral("OK"), QStringLiteral("OK")));
    // The notice is composed text, so it is built again to appear in the language just loaded.
    showLeftOut();
}
