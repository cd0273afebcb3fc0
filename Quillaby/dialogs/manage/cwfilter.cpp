#include "cwfilter.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

CWFilter::CWFilter(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CWFilter"));
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    p_cbbKey = new QComboBox(this);
    p_cbbKey->setMinimumWidth(90);
    p_cbbKey->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    p_ledtFilter = new QLineEdit(this);
    p_ledtFilter->setMinimumWidth(160);
    p_btnHide = new QPushButton(QStringLiteral("x"), this);
    p_btnHide->setFixedWidth(24);
    layout->addWidget(p_cbbKey);
    layout->addWidget(p_ledtFilter);
    layout->addWidget(p_btnHide);
    connect(p_cbbKey, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CWFilter::currentIndexChanged);
    connect(p_ledtFilter, &QLineEdit::textChanged, this, &CWFilter::textChanged);
    connect(p_btnHide, &QPushButton::clicked, this, &CWFilter::hideClicked);
    adjustSize();
}

void CWFilter::currentIndexChanged(int)
{
    // Text typed for one key means nothing for another.
    p_ledtFilter->clear();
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
