#ifndef CLEDTABLE_H
#define CLEDTABLE_H

#include "cledregionfactory.h"
#include "cledtext.h"
#include "cledtextwidget.h"

#include <QColor>

class CLedTableData;

// Preview of a table region: the imported table rendered as one rich-text picture, cut into pages
// of whole lines at most 128 pixels high, shown page by page with effects or moving upwards as a
// whole. The table is kept in the project, so a project reopens without the workbook; the
// workbook's path only tells whether something was imported and names the export picture.
class CLedTableWidget : public CLedTextWidget
{
    Q_OBJECT
public:
    CLedTableWidget(QWidget *parent, const QRect &rect);
    ~CLedTableWidget() override;

    void saveAttributes(CFreeNode *regionNode) override;
    void loadAttributes(const QList<CFreeNode *> &attributes) override;
    // A table's key only names the workbook it came from, wherever it lies: nothing reads or
    // writes that file again, and empty means never imported.
    QString textFileFromKey(const QString &value) const override;
    void formatGraphic() override;

    // Imports a worksheet of the workbook (CLedTableData::loadExcel's results); only a successful
    // import changes the path and the picture.
    quint8 loadTable(const QString &path);

    // Index of the table-wide cell alignment for the page's combo boxes: 0 left or top, 2 right
    // or bottom, 1 anything else.
    int cellAlignHIndex() const;
    int cellAlignVIndex() const;

    // The overrides: a flag setter switches the override and, when it switches it on, takes the
    // value; a value setter stores the value and re-renders only while the override is on.
    void setBorderColorChecked(bool on, const QColor &color);
    void setBorderColor(const QColor &color);
    void setBorderWeightChecked(bool on, int weight);
    void setBorderWeight(int weight);
    void setBgColorChecked(bool on, const QColor &color);
    void setBgColor(const QColor &color);
    void setCellWidthChecked(bool on, int width);
    void setCellWidth(int width);
    void setCellHeightChecked(bool on, int height);
    void setCellHeight(int height);
    void setCellAlignHChecked(bool on, int index);
    void setCellAlignH(int index);
    void setCellAlignVChecked(bool on, int index);
    void setCellAlignV(int index);
    void setFontColorChecked(bool on, const QColor &color);
    void setFontColor(const QColor &color);
    void setFontSizeChecked(bool on, int size);
    void setFontSize(int size);
    void setFontFamilyChecked(bool on, const QString &family);
    void setFontFamily(const QString &family);
    void setFontStyleChecked(bool on, bool bold, bool italic, bool underline);
    void setFontBold(bool on);
    void setFontItalic(bool on);
    void setFontUnderline(bool on);

    CLedTableData *p_tableData;

private:
    void saveTableAttributes(CFreeNode *regionNode);
    void loadTableAttributes(const QList<CFreeNode *> &attributes);
    template <typename T>
    void switchOverride(bool &checked, T &value, bool on, const T &newValue);
    template <typename T>
    void storeOverride(bool checked, T &value, const T &newValue);
    void setFontStyleBit(quint8 bit, bool on);
};

// A table region: a CLedTableWidget over the region's rectangle, saved, exported and sized like a
// text region (the controller gets the same kind of node and picture).
class CLedTable : public CLedText
{
public:
    CLedTable(QWidget *parent, int x1, int y1, int x2, int y2);
    ~CLedTable() override;

    CLedTableWidget *tableWidget() const;
};

CLedRegionMaker tableRegionMaker();

#endif // CLEDTABLE_H
