#include "cdlgupgrade.h"

#include "appglobals.h"
#include "cfreenode.h"
#include "cremovabledrives.h"
#include "language.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

QString gNoUpgradeFileText = QString::fromUtf8("当前无升级文件!");

namespace {

template <typename T>
T *place(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

} // namespace

CDlgUpgrade::CDlgUpgrade(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgUpgrade"));
    resize(350, 280);
    setMinimumSize(350, 280);
    setMaximumSize(350, 280);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lbChoseFile = place<QLabel>(this, "lbChoseFile", 20, 10, 311, 16);
    lbChoseFile->setText(QString::fromUtf8("请选择升级文件:"));
    lwUpgradeFile = place<QListWidget>(this, "lwUpgradeFile", 10, 30, 321, 141);
    rbDirect = place<QRadioButton>(this, "rbDirect", 20, 180, 121, 16);
    rbDirect->setText(QString::fromUtf8("直接升级"));
    rbUSB = place<QRadioButton>(this, "rbUSB", 20, 210, 121, 16);
    rbUSB->setText(QString::fromUtf8("U盘升级"));
    cbbUSB = place<QComboBox>(this, "cbbUSB", 150, 210, 171, 22);
    cbbUSB->setContextMenuPolicy(Qt::NoContextMenu);
    btnUpgrade = place<QPushButton>(this, "btnUpgrade", 60, 240, 75, 23);
    btnUpgrade->setText(QString::fromUtf8("升级"));
    btnExit = place<QPushButton>(this, "btnExit", 190, 240, 75, 23);
    btnExit->setText(QString::fromUtf8("退出"));
    QMetaObject::connectSlotsByName(this);

    setWindowTitle(QString::fromUtf8("升级"));
    rbDirect->setChecked(true);
    cbbUSB->setEnabled(false);
    connect(rbUSB, SIGNAL(toggled(bool)), cbbUSB, SLOT(setEnabled(bool)));
}

CDlgUpgrade::~CDlgUpgrade() = default;

void CDlgUpgrade::refreshList()
{
    refreshUpgradeFiles();
    refreshUsbList();
}

void CDlgUpgrade::refreshUpgradeFiles()
{
    lwUpgradeFile->clear();
    QDir dir(QDir::currentPath() + QStringLiteral("/upgrade"));
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.dvt")}, QDir::Files | QDir::NoDotAndDotDot,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        auto *item = new QListWidgetItem(file.fileName(), lwUpgradeFile);
        item->setData(Qt::ToolTipRole, file.absoluteFilePath());
    }
    if (lwUpgradeFile->count() > 0)
        lwUpgradeFile->setCurrentRow(0);
}

void CDlgUpgrade::refreshUsbList()
{
    cbbUSB->clear();
    // A drive is named by its mount folder, in the parentheses where a drive letter would stand.
    for (const CRemovableDrive &drive : listRemovableDrives())
        cbbUSB->addItem(QLatin1Char('(') + drive.rootPath + QLatin1Char(')'));
    if (cbbUSB->count() > 0) {
        cbbUSB->setEditable(false);
        cbbUSB->setCurrentIndex(0);
    } else {
        cbbUSB->setEditable(true);
        cbbUSB->setEditText(langText(QStringLiteral("FindNoUSB"), QStringLiteral("FindNoUSB!")));
    }
}

void CDlgUpgrade::loadLanguage()
{
    if (!gLanguageDoc)
        return;
    std::unique_ptr<CFreeNode> element(gLanguageDoc->findPath(objectName()));
    applyLanguage(this, element.get());
    if (element && element->hasAttribute(QStringLiteral("text")))
        setWindowTitle(element->attribute(QStringLiteral("text")));
    std::unique_ptr<CFreeNode> text(gLanguageDoc->findPath(QStringLiteral("Prompt/NoUpgradeFile")));
    if (text)
        gNoUpgradeFileText = text->text();
}

void CDlgUpgrade::on_btnExit_clicked()
{
    close();
}
