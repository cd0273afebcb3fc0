#ifndef CDLGLOGIN_H
#define CDLGLOGIN_H

#include <QDialog>
#include <QMap>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;

// The message for an empty user name or password (key "EmptyNameOrPwd" of "Prompt").
extern QString gEmptyNameOrPwdText;
// The message for a login result that has no message of its own (key "LoginFailed" of "Prompt").
extern QString gLoginFailedText;

// The login dialog: server login (user and password) or the local network. The login button hands
// the choice to the device centre and starts its network; the dialog is busy until the centre
// reports the result through finishLogin, then shows the result's message and closes (Accepted)
// or stays for another try. Results of network starts it did not make itself pass it by. It keeps the remembered users in "user.tmp" (rememberedusers.h).
class CDlgLogin : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgLogin(QWidget *parent = nullptr);
    ~CDlgLogin() override;

    void setBusy(bool busy);
    bool isBusy() const;
    // Reads user.tmp of the working folder (the constructor does).
    void loadUser();
    // Writes user.tmp in server mode when users are remembered; otherwise leaves it as it is.
    void saveUser();

    // The remembered users: name to the digest of the password ("" when none is remembered).
    QMap<QString, QString> *p_mapUser = nullptr;
    QMovie *p_movie = nullptr;

    QLabel *lbTitle = nullptr;
    QLabel *lbIcon = nullptr;
    QLabel *lbLoginType = nullptr;
    QComboBox *cbbLoginType = nullptr;
    QGroupBox *groupBox = nullptr;
    QLabel *lbUser = nullptr;
    QComboBox *cbbUser = nullptr;
    QLabel *lbPwd = nullptr;
    QLineEdit *ledtPwd = nullptr;
    QCheckBox *cbRemember = nullptr;
    QPushButton *btnLogin = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lbProgress = nullptr;

public slots:
    void finish(ushort AiRes);
    void loadLanguage();
    void on_cbbLoginType_currentIndexChanged(int index);
    void on_btnLogin_clicked();
    void on_cbbUser_currentTextChanged(const QString &text);
    void on_btnCancel_clicked();
    // Escape and the window's close button, like Cancel, do nothing while a login runs: its
    // outcome would otherwise come to a dialog the operator had already dismissed.
    void reject() override;

private:
    void onPasswordEdited();
    void fitToTexts();

    // The digest of the remembered user shown in the password box while the operator has not
    // typed over it: the login then sends the digest, the password itself being unknown.
    QString m_strShownDigest;
    // The user to remember once the login under way succeeds: name and digest ("" for none).
    bool m_bPending = false;
    QString m_strPendingUser;
    QString m_strPendingDigest;
    bool m_bLoggingIn = false;
    // The network start of this dialog's login has not reported yet.
    bool m_bAwaitingResult = false;
};

// The one login dialog, without parent, shared by the start-up and the re-login action.
extern CDlgLogin *gDlgLogin;

#endif // CDLGLOGIN_H
