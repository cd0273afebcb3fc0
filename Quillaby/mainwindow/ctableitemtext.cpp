/*
 * A label whose slot replaces its text with the string it receives.
 */
#include "ctableitemtext.h"

CTableItemText::CTableItemText(QWidget *parent)
    : QLabel(parent)
{
}

void CTableItemText::textChange(QString AstrText)
{
    setText(AstrText);
}
