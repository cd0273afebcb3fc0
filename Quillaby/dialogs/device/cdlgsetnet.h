#ifndef CDLGSETNET_H
#define CDLGSETNET_H

#include <QDialog>
#include <QMap>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The connection-mode dialog of the local network: which of the PC's interfaces the program talks
// through, and whether a controller is cabled directly to the PC (direct-cable mode) or reached
// through the local network. The caller reads the choice after exec(); nothing changes unless OK
// was pressed.
class CDlgSetNet : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgSetNet(QWidget *parent = nullptr);

    // One combo item per interface ("name: address", the name as item data); the current interface
    // is selected (else the first), and the mode buttons show the direct-cable flag.
    void setData(const QMap<QString, QString> &interfaces, const QString &current, bool direct);

    // The choice, valid after OK: the interface name (empty when the combo had no item) and the mode.
    bool bAccepted = false;
    QString strLocalIP;
    bool bNetDirect = false;

    QComboBox *cboLocalIP = nullptr;
    QRadioButton *rbLocal = nullptr;
    QRadioButton *rbDirect = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void loadLanguage();

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    QLabel *lbLocalIP = nullptr;
};

#endif // CDLGSETNET_H
