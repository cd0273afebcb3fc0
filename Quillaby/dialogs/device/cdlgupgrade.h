#ifndef CDLGUPGRADE_H
#define CDLGUPGRADE_H

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

// The text shown when the upgrade folder holds no upgrade file (key "NoUpgradeFile" of "Prompt").
extern QString gNoUpgradeFileText;

// The firmware upgrade dialog: the upgrade files of the folder "upgrade" ("*.dvt") and the removable
// drives, chosen between sending to the selected devices and copying onto a stick.
class CDlgUpgrade : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgUpgrade(QWidget *parent = nullptr);
    ~CDlgUpgrade() override;

    // Refills both lists; the main window calls it before every opening.
    void refreshList();
    void refreshUpgradeFiles();
    void refreshUsbList();

    QLabel *lbChoseFile = nullptr;
    QListWidget *lwUpgradeFile = nullptr;
    QRadioButton *rbDirect = nullptr;
    QRadioButton *rbUSB = nullptr;
    QComboBox *cbbUSB = nullptr;
    QPushButton *btnUpgrade = nullptr;
    QPushButton *btnExit = nullptr;

public slots:
    void loadLanguage();
    void on_btnExit_clicked();
};

#endif // CDLGUPGRADE_H
