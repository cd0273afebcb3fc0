#include "cdlgtableinfo.h"

#include "language.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

template <typename T>
T *placed(T *widget, int x, int y, int w, int h)
{
    widget->setFixedSize(w, h);
    widget->move(x, y);
    return widget;
}

} // namespace

CDlgTableInfo::CDlgTableInfo(QWidget *parent)
    : QDialog(parent)
{
    setFixedSize(256, 100);
    lbWorkSheets = placed(new QLabel(QStringLiteral("WorkSheets"), this), 10, 8, 64, 16);
    cbbWorkSheets = placed(new QComboBox(this), 80, 8, 160, 20);
    lbRowValid = placed(new QLabel(QStringLiteral("Row Valied"), this), 10, 40, 64, 16);
    sbRowValid = placed(new QSpinBox(this), 80, 40, 40, 20);
    sbRowValid->setMinimum(1);
    lbColValid = placed(new QLabel(QStringLiteral("Col Valied"), this), 130, 40, 64, 16);
    sbColValid = placed(new QSpinBox(this), 200, 40, 40, 20);
    sbColValid->setMinimum(1);
    btnOK = placed(new QPushButton(QStringLiteral("OK"), this), 170, 70, 75, 23);
    connect(cbbWorkSheets, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CDlgTableInfo::on_cbbWorkSheets_currentIndexChanged);
    connect(btnOK, &QPushButton::clicked, this, &CDlgTableInfo::on_btnOK_clicked);
}

CDlgTableInfo::~CDlgTableInfo() = default;

void CDlgTableInfo::setSheets(const QList<CLedSheetInfo *> &sheets)
{
    setResult(0);
    cbbWorkSheets->clear();
    for (CLedSheetInfo *sheet : sheets)
        cbbWorkSheets->addItem(QIcon(), sheet->name, QVariant::fromValue(sheet));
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
    sbRowValid->setMaximum(sheet->usedRows);
    sbColValid->setMaximum(qMin(sheet->usedColumns, 32));
    sbRowValid->setValue(sbRowValid->maximum());
    sbColValid->setValue(sbColValid->maximum());
}

void CDlgTableInfo::on_btnOK_clicked()
{
    sheetIndex = cbbWorkSheets->currentIndex();
    rowCount = sbRowValid->value();
    colCount = sbColValid->value();
    setResult(1);
    done(1);
}

void CDlgTableInfo::loadLanguage()
{
    lbWorkSheets->setText(langText(QStringLiteral("WorkSheets"), QStringLiteral("WorkSheets")));
    lbRowValid->setText(langText(QStringLiteral("RowVailed"), QStringLiteral("RowVailed")));
    lbColValid->setText(langText(QStringLiteral("CowVailed"), QStringLiteral("CowVailed")));
    btnOK->setText(langText(QStringLiteral("OK"), QStringLiteral("OK")));
}
