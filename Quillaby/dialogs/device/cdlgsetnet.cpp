#include "cdlgsetnet.h"

#include "appglobals.h"
#include "cfreenode.h"
#include "language.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

CDlgSetNet::CDlgSetNet(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgSetNet"));
    setWindowTitle(QString::fromUtf8("连接方式"));
    lbLocalIP = new QLabel(QString::fromUtf8("本机地址"), this);
    lbLocalIP->setObjectName(QStringLiteral("lbLocalIP"));
    cboLocalIP = new QComboBox(this);
    cboLocalIP->setObjectName(QStringLiteral("cboLocalIP"));
    rbLocal = new QRadioButton(QString::fromUtf8("局域网"), this);
    rbLocal->setObjectName(QStringLiteral("rbLocal"));
    rbDirect = new QRadioButton(QString::fromUtf8("直连"), this);
    rbDirect->setObjectName(QStringLiteral("rbDirect"));
    rbLocal->setChecked(true);
    btnOK = new QPushButton(QString::fromUtf8("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(lbLocalIP, 0, 0);
    grid->addWidget(cboLocalIP, 0, 1, 1, 2);
    grid->addWidget(rbLocal, 1, 1);
    grid->addWidget(rbDirect, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    QMetaObject::connectSlotsByName(this);
}

void CDlgSetNet::setData(const QMap<QString, QString> &interfaces, const QString &current, bool direct)
{
    cboLocalIP->clear();
    for (auto it = interfaces.constBegin(); it != interfaces.constEnd(); ++it)
        cboLocalIP->addItem(it.key() + QStringLiteral(": ") + it.value(), it.key());
    const int index = cboLocalIP->findData(current);
    cboLocalIP->setCurrentIndex(index >= 0 ? index : (cboLocalIP->count() > 0 ? 0 : -1));
    rbDirect->setChecked(direct);
    rbLocal->setChecked(!direct);
}

void CDlgSetNet::loadLanguage()
{
    std::unique_ptr<CFreeNode> element(gLanguageDoc ? gLanguageDoc->findPath(objectName()) : nullptr);
    applyLanguage(this, element.get());
    if (element && element->hasAttribute(QStringLiteral("text")))
        setWindowTitle(element->attribute(QStringLiteral("text")));
}

void CDlgSetNet::on_btnOK_clicked()
{
    strLocalIP = cboLocalIP->count() > 0 ? cboLocalIP->currentData().toString() : QString();
    bNetDirect = rbDirect->isChecked();
    bAccepted = true;
    accept();
}

void CDlgSetNet::on_btnCancel_clicked()
{
    bAccepted = false;
    reject();
}
