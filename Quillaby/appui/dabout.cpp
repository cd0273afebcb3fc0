/*
 * Builds a fixed-size modal box by hand, fills its labels from gSetting and the logo picture, and
 * closes it from its one button. The constructor leaves Chinese captions in place; loadLanguage()
 * swaps them for what langText() returns and reads gSetting again, so a later change of either
 * shows only after that call.
 */
#include "dabout.h"

#include "language.h"
#include "settinginfo.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>

namespace {

QString infoLine()
{
    return gSetting.Title + QStringLiteral(" V") + gSetting.Version;
}

} // namespace

dAbout::dAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dAbout"));
    setWindowTitle(QStringLiteral("Dialog"));
    setMinimumSize(320, 200);
    setMaximumSize(320, 200);
    resize(320, 200);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    lbIcon = new QLabel(this);
    lbIcon->setObjectName(QStringLiteral("lbIcon"));
    lbIcon->setGeometry(32, 32, 64, 64);

    lbInfo = new QLabel(this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setGeometry(130, 32, 160, 64);
    QFont font(QString::fromUtf8("宋体"));
    font.setPointSize(12);
    lbInfo->setFont(font);
    lbInfo->setAlignment(Qt::AlignCenter);
    lbInfo->setWordWrap(true);
    lbInfo->setText(QStringLiteral("info about this software"));

    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(120, 160, 75, 23);
    btnOK->setText(QStringLiteral("OK"));

    // Connects btnOK's clicked() to on_btnOK_clicked() by matching object names, so the button
    // must exist and carry its name before this runs; renaming either side breaks the link.
    QMetaObject::connectSlotsByName(this);

    setModal(true);
    setWindowTitle(QString::fromUtf8("关于"));

    // A missing logo leaves the icon label empty.
    const QPixmap logo(QStringLiteral("images/logo.png"));
    if (!logo.isNull()) {
        // The logo is painted as the label's background brush, scaled to the label's 64 x 64 so
        // that it does not tile; the brush shows only with autoFillBackground on.
        QPalette palette = lbIcon->palette();
        palette.setBrush(QPalette::All, lbIcon->backgroundRole(),
                         QBrush(logo.scaled(lbIcon->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        lbIcon->setPalette(palette);
        lbIcon->setAutoFillBackground(true);
    }
    lbInfo->setText(infoLine());
    btnOK->setText(QString::fromUtf8("确定"));
}

dAbout::~dAbout() = default;

void dAbout::loadLanguage()
{
    setWindowTitle(langText(QStringLiteral("About"), QStringLiteral("About")));
    btnOK->setText(langText(QStringLiteral("OK"), QStringLiteral("OK")));
    lbInfo->setText(infoLine());
}

void dAbout::on_btnOK_clicked()
{
    close();
}
