#include "cwfilter.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

CWFilter::CWFilter(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("CWFilter"));
    setAutoFillBackground(true);
    // No title and no room kept for one: the row is no taller than its fields.
    setStyleSheet(QStringLiteral("CWFilter { background: palette(window); border: 1px solid palette(mid); margin: 0px; padding: 0px; }"));
    auto *layout = new QHBoxLayout(this);
    // Inside the box's frame, the three side by side with a gap of two pixels.
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(2);
    p_cbbKey = new QComboBox(this);
    p_cbbKey->setMinimumWidth(90);
    p_cbbKey->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    p_ledtText = new QLineEdit(this);
    p_ledtText->setMinimumWidth(160);
    p_btnHide = new QPushButton(this);
    p_btnHide->setIcon(QIcon(QStringLiteral(":/png48/images/48/del.png")));
    p_btnHide->setFixedSize(22, 22);
    layout->addWidget(p_cbbKey);
    layout->addWidget(p_ledtText);
    layout->addWidget(p_btnHide);
    connect(p_cbbKey, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CWFilter::currentIndexChanged);
    connect(p_ledtText, &QLineEdit::textChanged, this, &CWFilter::textChanged);
    connect(p_btnHide, &QPushButton::clicked, this, &CWFilter::hideClicked);
    adjustSize();
}

void CWFilter::currentIndexChanged(int)
{
    // Text typed for one key means nothing for another.
    p_ledtText->clear();
}

void CWFilter::textChanged(QString AstrFilter)
{
    qDebug() << "textChanged" << AstrFilter << p_cbbKey->currentIndex();
    if (p_cbbKey->currentIndex() < 0)
        return;
    const int key = p_cbbKey->currentData().toInt();
    qDebug() << "textChanged" << key << AstrFilter;
    emit filterChanged(key, AstrFilter);
}

void CWFilter::hideClicked()
{
    hide();
    emit filterChanged(0, QString());
}
