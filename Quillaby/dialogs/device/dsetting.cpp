#include "dsetting.h"

#include "appglobals.h"
#include "cfreenode.h"
#include "language.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

QWidget *addPage(QStackedWidget *stack, const char *name)
{
    auto *page = new QWidget(stack);
    page->setObjectName(QLatin1String(name));
    stack->addWidget(page);
    return page;
}

QSpinBox *sizeSpinBox(QWidget *parent, const char *name)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(1, 8096);
    return box;
}

} // namespace

dSetting::dSetting(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dSetting"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    swSet = new QStackedWidget(this);
    swSet->setObjectName(QStringLiteral("swSet"));
    layout->addWidget(swSet);
    pageSetScreen = addPage(swSet, "pageSetScreen");
    pageSetPower = addPage(swSet, "pageSetPower");
    pageSetLight = addPage(swSet, "pageSetLight");
    pageSetIntelligent = addPage(swSet, "pageSetIntelligent");
    pageSetAdvanced = addPage(swSet, "pageSetAdvanced");
    pageSetProgram = addPage(swSet, "pageSetProgram");

    auto *grid = new QGridLayout(pageSetProgram);
    lbProjectWidth = new QLabel(QStringLiteral("宽"), pageSetProgram);
    lbProjectWidth->setObjectName(QStringLiteral("lbProjectWidth"));
    lbProjectHeight = new QLabel(QStringLiteral("高"), pageSetProgram);
    lbProjectHeight->setObjectName(QStringLiteral("lbProjectHeight"));
    sbProjectWidth = sizeSpinBox(pageSetProgram, "sbProjectWidth");
    sbProjectHeight = sizeSpinBox(pageSetProgram, "sbProjectHeight");
    grid->addWidget(lbProjectWidth, 0, 0);
    grid->addWidget(sbProjectWidth, 0, 1);
    grid->addWidget(lbProjectHeight, 1, 0);
    grid->addWidget(sbProjectHeight, 1, 1);
    auto *buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("确定"), pageSetProgram);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), pageSetProgram);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(btnOK, &QPushButton::clicked, this, &dSetting::on_btnOK_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    iProjectWidth = 128;
    iProjectHeight = 128;
}

dSetting::~dSetting() = default;

void dSetting::showPage(int page)
{
    // The smart-set wizard's routing step enlarges the dialog; every other page is shown at most
    // 400 x 320, centred on the desktop.
    if (width() > 400 || height() > 320) {
        setMaximumSize(400, 320);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect desktop = screen->geometry();
            move((desktop.width() - 400) / 2, (desktop.height() - 320) / 2);
        }
        resize(400, 320);
    }
    static const char *const titles[] = {"DeviceSet", "PowerSet", "BrightSet", "SmartSet", "AdvanceSet", "ProjectSet"};
    if (page < 0 || page > 5)
        return;
    const QString key = QLatin1String(titles[page]);
    setWindowTitle(langText(key, key));
    if (page == 5)
        showProjectSize();
    swSet->setCurrentIndex(page);
}

void dSetting::setProjectSize(int width, int height)
{
    iProjectWidth = width;
    iProjectHeight = height;
    showProjectSize();
}

void dSetting::showProjectSize()
{
    sbProjectWidth->setValue(iProjectWidth);
    sbProjectHeight->setValue(iProjectHeight);
}

void dSetting::on_btnOK_clicked()
{
    iProjectWidth = sbProjectWidth->value();
    iProjectHeight = sbProjectHeight->value();
    accept();
}

void dSetting::loadLanguage()
{
    if (gLanguageDoc) {
        std::unique_ptr<CFreeNode> element(gLanguageDoc->findPath(objectName()));
        applyLanguage(this, element.get());
    }
    lbProjectWidth->setText(langText(QStringLiteral("Width"), QStringLiteral("W")));
    lbProjectHeight->setText(langText(QStringLiteral("Height"), QStringLiteral("H")));
    btnOK->setText(langText(QStringLiteral("OK"), QStringLiteral("OK")));
    btnCancel->setText(langText(QStringLiteral("Cancel"), QStringLiteral("Cancel")));
    emit updateLanguage();
}
