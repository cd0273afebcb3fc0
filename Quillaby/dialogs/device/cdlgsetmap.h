#ifndef CDLGSETMAP_H
#define CDLGSETMAP_H

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <memory>

class CFreeNode;
class Ui_CDlgSetMap;

// The one-line name prompt of the parameter-file map. The entered text is the result; the line
// keeps its content, so the next prompt shows the previous entry.
class CDlgInput : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgInput(QWidget *parent = nullptr);

    QString strText;
    QLineEdit *ledtName;
    QPushButton *btnOK;

public slots:
    void loadLanguage();
    void on_btnOK_clicked();
};

// The named catalogue of parameter files (set/*.mrl), grouped by scan type and kept in
// "set/SetMap.xml": <SetMap><Node Name="scan type"><Item Name="display name">path</Item>...</Node>...
// A file directly in set/ is kept by its bare name, any other by its absolute path. The file is read
// when the dialog is made; every addition is written back at once. OK sets strPath to the chosen
// entry's path; Cancel leaves it as the caller set it.
class CDlgSetMap : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgSetMap(QWidget *parent = nullptr);
    ~CDlgSetMap() override;

    QString strPath;
    Ui_CDlgSetMap *ui;

    void refreshList();

    // The text of an entry for a chosen file: the bare name for a file directly in set/, else the
    // absolute path with "/" separators.
    static QString itemPath(const QString &file);
    // The entry's text for a chosen file that the settings dialog can load: itemPath for a file
    // in set/ (or below it); a file from elsewhere is first copied into set/ and named by its
    // copy's bare name. Empty when it cannot be copied.
    static QString pathInSet(const QString &file);

signals:
    void updateLanguage();

public slots:
    void loadLanguage();
    void currentIndexChanged(int index);
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_btnAdd_clicked();
    void on_btnAdd_scanType_clicked();

private:
    QString nameFromPrompt();
    void save();

    std::unique_ptr<CFreeNode> m_doc;
    CDlgInput *m_input = nullptr;
};

// The map's message when OK finds no entry chosen.
extern QString AddOrChooseValueFile;

#endif // CDLGSETMAP_H
