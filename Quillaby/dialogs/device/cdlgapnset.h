#ifndef CDLGAPNSET_H
#define CDLGAPNSET_H

#include <QDialog>
#include <QPointer>
#include <QString>

#include "devicesettingsend.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The message shown for an empty APN (key "APNEmpty" of "Prompt").
extern QString gApnEmptyText;

// The cellular data link of a controller: carrier, access point name, and the access point's user
// name and password, kept as "APN,user,password". Set sends it to the selected devices, Save keeps
// it in the default record for the USB export, Get asks the current device.
class CDlgAPNSet : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgAPNSet(QWidget *parent = nullptr);
    ~CDlgAPNSet() override;

    // Opens a dialog of its own for the current device record, modal, and releases it afterwards.
    static void run();

    // The APN text of the form into out; false (after a message) when it cannot be used.
    bool apnText(QString &out);
    // Fills the form from the current device record's APN text.
    void showApn();

    QButtonGroup *bgCarrier = nullptr;
    QRadioButton *rbCTCC = nullptr;
    QRadioButton *rbCUCC = nullptr;
    QRadioButton *rbCMCC = nullptr;
    QRadioButton *rbCC_other = nullptr;
    QLabel *lbAPN = nullptr;
    QLabel *lbUser = nullptr;
    QLabel *lbPwd = nullptr;
    QLineEdit *ledtAPN = nullptr;
    QLineEdit *ledtUser = nullptr;
    QLineEdit *ledtPwd = nullptr;
    QPushButton *btnGetAPN = nullptr;
    QPushButton *btnSaveAPN = nullptr;
    QPushButton *btnSetAPN = nullptr;

public slots:
    void loadLanguage();
    // The carrier's default APN, when the operator clicks its radio.
    void APNChanged(int AiValue);

private slots:
    void on_btnGetAPN_clicked();
    void on_btnSaveAPN_clicked();
    void on_btnSetAPN_clicked();

private:
    // The exchange with the signs under way (its buttons are disabled meanwhile).
    QPointer<CSendExchange> m_exchange;
};

#endif // CDLGAPNSET_H
