/*
 * Offers the PC's network interfaces and the two connection modes, and keeps the user's pick in
 * public fields for the caller. Call setData before each showing: it refills the combo and clears
 * the previous answer. Only the OK handler then sets bAccepted.
 */
#include "cdlgsetnet.h"
#include "ui_cdlgsetnet.h"

#include "appglobals.h"
#include "cfreenode.h"
#include "language.h"

#include <memory>

CDlgSetNet::CDlgSetNet(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::CDlgSetNet)
{
    // loadLanguage looks the dialog's texts up under this name.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CDlgSetNet"));
    ui->setupUi(this);
    strInterface.clear();
    bDirect = false;
    bAccepted = false;
}

CDlgSetNet::~CDlgSetNet()
{
    delete ui;
}

void CDlgSetNet::setData(const QMap<QString, QString> *interfaces, const QString &current, bool direct)
{
    bAccepted = false;
    ui->cboListIP->clear();
    int index = -1;
    if (interfaces) {
        for (auto it = interfaces->constBegin(); it != interfaces->constEnd(); ++it) {
            if (index < 0 && it.key() == current)
                index = ui->cboListIP->count();
            ui->cboListIP->addItem(it.key() + QStringLiteral(": ") + it.value(), it.key());
        }
    }
    // The interface in use stays chosen while it is there; one that has gone gives the first.
    if (index < 0 && ui->cboListIP->count() > 0)
        index = 0;
    ui->cboListIP->setCurrentIndex(index);
    strInterface.clear();
    bDirect = direct;
    ui->rbModel_Direct->setChecked(direct);
    ui->rbModel_LocalNet->setChecked(!direct);
}

void CDlgSetNet::loadLanguage()
{
    std::unique_ptr<CFreeNode> element(gLanguageDoc ? gLanguageDoc->findPath(objectName()) : nullptr);
    applyLanguage(this, element.get());
    if (element && element->hasAttribute(QStringLiteral("text")))
        setWindowTitle(element->attribute(QStringLiteral("text")));
    // Set after applyLanguage, so these captions replace whatever it gave the three buttons.
    ui->btnOK->setText(langText(QStringLiteral("OK"), QStringLiteral("OK")));
    ui->rbModel_Direct->setText(langText(QStringLiteral("Direct"), QStringLiteral("Direct")));
    ui->rbModel_LocalNet->setText(langText(QStringLiteral("Local"), QStringLiteral("Local")));
}

void CDlgSetNet::on_btnOK_clicked()
{
    bAccepted = true;
    // The results are written before accept() ends the dialog; without a current item the name
    // stays empty.
    strInterface.clear();
    if (ui->cboListIP->currentIndex() >= 0)
        strInterface = ui->cboListIP->currentData().toString();
    bDirect = ui->rbModel_Direct->isChecked();
    accept();
}
