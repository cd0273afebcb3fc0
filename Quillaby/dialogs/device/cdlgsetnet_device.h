#ifndef CDLGSETNET_DEVICE_H
#define CDLGSETNET_DEVICE_H

#include <QDialog>
#include <QPointer>
#include <QString>

#include "devicesettingsend.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// How a controller uses Wi-Fi: not at all ("0"), joining a wireless network ("1,user,password") or
// acting as a hotspot ("2,user,password"). OK sends the choice to the selected devices, Save keeps
// it in the default record for the USB export, Get (hidden) asks the current device.
class CDlgSetNet_device : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgSetNet_device(QWidget *parent = nullptr);
    ~CDlgSetNet_device() override;

    // Opens a dialog of its own for the current device record, modal, and releases it afterwards.
    static void run();

    // The texts of the language file; not a slot, the dialog never reloads them while open.
    void loadLanguage();
    // Fills the widgets from the current device record.
    void showWifi();
    // The Wi-Fi text of the widgets.
    QString wifiText() const;
    // Whether the input may be used; shows at most one message.
    bool checkInput();

    QCheckBox *cbUseWifi = nullptr;
    QGroupBox *gbWifi = nullptr;
    QLabel *lbUser = nullptr;
    QLineEdit *ledtUser = nullptr;
    QLabel *lbPassword = nullptr;
    QLineEdit *ledtPassword = nullptr;
    QRadioButton *rbLinkWifi = nullptr;
    QRadioButton *rbAsWifi = nullptr;
    QPushButton *btnGet = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lbNotify = nullptr;

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_btnGet_clicked();
    void on_btnSave_clicked();

private:
    // A send is under way (its replies are awaited): further clicks start nothing.
    // The exchange with the signs under way (its buttons are disabled meanwhile).
    QPointer<CSendExchange> m_exchange;
};

#endif // CDLGSETNET_DEVICE_H
