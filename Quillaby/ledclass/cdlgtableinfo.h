#ifndef CDLGTABLEINFO_H
#define CDLGTABLEINFO_H

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// One worksheet of a workbook being imported: its name and the rows and columns of its used range
// an import offers (usedRows, usedColumns), and all of them (sheetRows, sheetColumns; 0 when the
// offer is the whole range).
struct CLedSheetInfo
{
    QString name;
    int usedRows = 0;
    int usedColumns = 0;
    int sheetRows = 0;
    int sheetColumns = 0;
};

// Asks which worksheet to import and how many of its used rows and columns to take.
class CDlgTableInfo : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgTableInfo(QWidget *parent = nullptr);
    ~CDlgTableInfo() override;

    // The most columns the dialog offers (a sign's table is narrow; the import builds up to 100).
    static constexpr int MaxColumns = 32;

    // The records stay the caller's; the dialog keeps pointers to them while it runs.
    void setSheets(const QList<CLedSheetInfo *> &sheets);

    // The choice made by OK; sheetIndex stays -1 when the dialog was left another way.
    int sheetIndex = -1;
    int rowCount = 0;
    int colCount = 0;
    QLabel *lbWorkSheets;
    QLabel *lbRowValid;
    QLabel *lbColValid;
    QComboBox *cbbWorkSheets;
    QSpinBox *sbRowValid;
    QSpinBox *sbColValid;
    // Says how much of a sheet larger than the offer is left out; hidden otherwise.
    QLabel *lbLeftOut;
    QPushButton *btnOK;

private:
    void showLeftOut();

public slots:
    void on_btnOK_clicked();
    void on_cbbWorkSheets_currentIndexChanged(int index);
    void loadLanguage();
};

Q_DECLARE_METATYPE(CLedSheetInfo *)

#endif // CDLGTABLEINFO_H
