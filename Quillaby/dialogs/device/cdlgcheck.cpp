/*
 * Asks for an access code and reports whether the typed text matched it. askPassword picks the
 * code through expectedCode, stores it with setPassword and runs the dialog; the OK slot compares
 * and records the outcome in bAccepted, which is read once the prompt returns. A wrong code keeps
 * the dialog open for another try.
 */
#include "cdlgcheck.h"

#include "appglobals.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "language.h"
#include "promptbox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <memory>

namespace {

template <typename T>
T *place(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("CDlgCheck", text);
}

} // namespace

CDlgCheck::CDlgCheck(QWidget *parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CDlgCheck"));
    resize(300, 128);
    setWindowTitle(tr("Dialog"));

    ledtPassword = place<QLineEdit>(this, "ledtPassword", 100, 24, 161, 20);
    ledtPassword->setEchoMode(QLineEdit::Password);
    ledtPassword->setContextMenuPolicy(Qt::NoContextMenu);
    btnOK = place<QPushButton>(this, "btnOK", 100, 80, 75, 23);
    btnOK->setText(tr("\xe7\xa1\xae\xe5\xae\x9a")); // 确定
    // Enter in the password field presses OK.
    btnOK->setDefault(true);
    btnCancel = place<QPushButton>(this, "btnCancel", 200, 80, 75, 23);
    btnCancel->setText(tr("\xe5\x8f\x96\xe6\xb6\x88")); // 取消
    lbErr = place<QLabel>(this, "lbErr", 100, 50, 171, 16);
    lbErr->setFont(QFont(QStringLiteral("Tahoma")));
    lbErr->setText(tr("\xe5\xaf\x86\xe7\xa0\x81\xe9\x94\x99\xe8\xaf\xaf!")); // 密码错误!
    lbShow = place<QLabel>(this, "lbShow", 10, 10, 71, 61);
    lbShow->setPixmap(QPixmap(QStringLiteral(":/png48/images/48/safe.png")));
    lbShow->setScaledContents(true);
    QMetaObject::connectSlotsByName(this);

    setWindowTitle(QStringLiteral("password"));
    // A dialog whose caller never calls setPassword expects the default code.
    strPassword = expectedCode(DefaultCode);
    bAccepted = false;
    lbErr->hide();
    lbErr->setStyleSheet(QStringLiteral("color:red"));
}

QString CDlgCheck::expectedCode(Code which)
{
    switch (which) {
    case DhcpCode:
        return gDMCenter ? gDMCenter->strDhcpCode : QLatin1String(DMDefaults::DhcpAccessCode);
    case AdvancedCode:
        return gDMCenter ? gDMCenter->strAdvancedPwd : QLatin1String(DMDefaults::AdvancedPwd);
    // Leaves the switch for the shared return below, which also covers a value outside the enum.
    case DefaultCode:
        break;
    }
    return gDMCenter ? gDMCenter->strAccessCode : QLatin1String(DMDefaults::AccessCode);
}

bool CDlgCheck::askPassword(Code which, QWidget *parent)
{
    auto *dlg = new CDlgCheck(parent);
    dlg->loadLanguage();
    dlg->setPassword(expectedCode(which));
    promptDialog(dlg);
    // The outcome comes from this flag, not from the dialog's result: OK and Cancel both end in
    // close(), which does not mark a QDialog as accepted.
    const bool accepted = dlg->bAccepted;
    dlg->deleteLater();
    return accepted;
}

void CDlgCheck::setPassword(const QString &code)
{
    strPassword = code;
}

void CDlgCheck::loadLanguage()
{
    std::unique_ptr<CFreeNode> element(gLanguageDoc ? gLanguageDoc->findPath(objectName()) : nullptr);
    applyLanguage(this, element.get());
    // The same text labels password fields elsewhere, where it ends in a colon.
    QString title = langText(QStringLiteral("Password"), QStringLiteral("Password")).trimmed();
    // Strips the ASCII and the full-width colon, repeated ones too: "Password:" becomes
    // "Password".
    while (title.endsWith(QLatin1Char(':')) || title.endsWith(QChar(0xFF1A)))
        title.chop(1);
    setWindowTitle(title);
    // An empty field next to a lock says little on its own: the field names itself until typed in.
    ledtPassword->setPlaceholderText(windowTitle());
    // Set after applyLanguage, so the shared OK and Cancel texts win over any it gave these
    // buttons.
    btnOK->setText(langText(QStringLiteral("OK"), QStringLiteral("OK")));
    btnCancel->setText(langText(QStringLiteral("Cancel"), QStringLiteral("Cancel")));
}

void CDlgCheck::on_btnOK_clicked()
{
    // Exact comparison: a code differing only in case or surrounding spaces is a wrong code.
    bAccepted = ledtPassword->text() == strPassword;
    lbErr->setVisible(!bAccepted);
    if (bAccepted) {
        close();
        return;
    }
    // Emptied and focused again, so the next try starts from a blank field while the error label
    // stays visible.
    ledtPassword->clear();
    ledtPassword->setFocus();
}

void CDlgCheck::on_btnCancel_clicked()
{
    // bAccepted is still false here, so askPassword reports a refusal.
    close();
}
