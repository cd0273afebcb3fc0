#include "uihelpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeWidgetItem>

int getItemLevel(QTreeWidgetItem *item)
{
    int level = 0;
    for (QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

void selectExactText(QComboBox *combo, const QString &text)
{
    int found = -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            found = i;
            break;
        }
    }
    combo->setCurrentIndex(found);
    if (found < 0 && combo->isEditable())
        combo->setEditText(text);
    // A long name shows its start, not its end.
    if (QLineEdit *line = combo->lineEdit())
        line->setCursorPosition(0);
}

int comboWidthForItems(const QComboBox *combo)
{
    const QFontMetrics fm = combo->fontMetrics();
    int text = 0;
    for (int i = 0; i < combo->count(); ++i) {
        const int icon = combo->itemIcon(i).isNull() ? 0 : combo->iconSize().width() + 4;
        text = qMax(text, fm.horizontalAdvance(combo->itemText(i)) + icon);
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.rect = QRect(QPoint(0, 0), combo->sizeHint());
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // The label is drawn a pixel in from either side of the field; an editable list's line keeps
    // two pixels on either side and one for the cursor.
    const int room = text + (combo->isEditable() ? 5 : 2);
    return room + option.rect.width() - field.width();
}

void fitComboToItems(QComboBox *combo)
{
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumWidth(qMax(combo->sizeHint().width(), comboWidthForItems(combo)));
}
