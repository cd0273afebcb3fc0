#ifndef CDLGCHECK_H
#define CDLGCHECK_H

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The password prompt in front of a guarded action (the DHCP server, the advanced page of the
// device settings). It asks for an access code until the right one is typed or the operator gives
// up; the typed text is compared exactly (case counts, nothing trimmed) and is never logged nor
// shown (password echo, no context menu to copy it out).
//
// Simplest use, with one of the codes the device centre reads from the settings file:
//
//     if (!CDlgCheck::askPassword(CDlgCheck::DhcpCode))
//         return;                       // cancelled: do nothing
//
// askPassword makes a prompt without parent, loads its texts, sets the expected code, runs it
// through promptDialog and disposes of it. A caller that needs the dialog itself does the same by
// hand: new CDlgCheck, loadLanguage(), setPassword(code), promptDialog(dlg), read bAccepted,
// deleteLater().
//
// Tests answer the prompt through gPromptDialog: type into ledtPassword and click btnOK (or
// btnCancel) instead of running the modal loop, e.g.
//     gPromptDialog = [](QDialog *d) {
//         if (auto *dlg = qobject_cast<CDlgCheck *>(d)) {
//             dlg->ledtPassword->setText(gDMCenter->strDhcpCode);
//             dlg->btnOK->click();
//         }
//         return int(QDialog::Rejected);
//     };
class CDlgCheck : public QDialog
{
    Q_OBJECT
public:
    // Which setting of the device centre holds the code the prompt expects.
    enum Code {
        DefaultCode,  // AccessCode (default 90817263)
        DhcpCode,     // DhcpAccessCode, the DHCP server
        AdvancedCode, // AdvancedPwd, the advanced page of the device settings
    };

    explicit CDlgCheck(QWidget *parent = nullptr);

    // The code of that setting (its built-in default while no device centre exists).
    static QString expectedCode(Code which);

    // Asks for the code of that setting; true only when the operator typed it.
    static bool askPassword(Code which, QWidget *parent = nullptr);

    // Makes code the expected one.
    void setPassword(const QString &code);

    // Whether the last press of OK found the typed text equal to the expected code.
    bool bAccepted = false;

    QLineEdit *ledtPassword = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lbErr = nullptr;
    QLabel *lbShow = nullptr;

public slots:
    void loadLanguage();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    QString strPassword;
};

#endif // CDLGCHECK_H
