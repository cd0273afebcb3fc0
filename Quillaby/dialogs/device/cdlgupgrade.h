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

// The firmware upgrade dialog: the upgrade files of the folder "upgrade" ("*.dvt"), sent to the
// selected devices over the local network or copied onto a removable drive, from which a
// controller takes it.
//
// Over the network the file is copied into down/ under the MD5 of its bytes, a file list naming
// that one file is written beside it, and each selected device in id order is told to fetch the
// list from the embedded FTP server; a progress box follows the fetches and one result line per
// device is shown. A file that could not be copied whole is never announced. In server mode the
// devices fetch from the server's store, which this dialog does not fill: only the drive is
// offered there.
//
// On a drive the file goes into "DorvLEDUpgrade/" at its root, emptied first; the copy reaches its
// name only complete.
class CDlgUpgrade : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgUpgrade(QWidget *parent = nullptr);
    ~CDlgUpgrade() override;

    // Refills both lists and offers the roads of the current mode; the main window calls it
    // before every opening.
    void refreshList();
    void refreshUpgradeFiles();
    void refreshUsbList();

    // Puts the file into down/ as "<md5 of its bytes>.<its suffix>" and writes the file list of
    // that one file; the list's name, or an empty text when the file could not be read or copied
    // whole, or the list could not be written.
    QString copyToDown(const QString &path);

    QLabel *lbChoseFile = nullptr;
    QListWidget *lwUpgradeFile = nullptr;
    QRadioButton *rbDirect = nullptr;
    QRadioButton *rbUSB = nullptr;
    QComboBox *cbbUSB = nullptr;
    QPushButton *btnUpgrade = nullptr;
    QPushButton *btnExit = nullptr;
    // Over the empty list: says that there is no upgrade file.
    QLabel *lbNoUpgradeFile = nullptr;

public slots:
    void loadLanguage();
    void on_btnUpgrade_clicked();
    void on_btnExit_clicked();

private:
    void upgradeOnDrive(const QString &path);
    void upgradeOverNetwork(const QString &path);
    void showEmptyHint();
};

#endif // CDLGUPGRADE_H
