#include "uihelpers.h"

#include <QComboBox>
#include <QLineEdit>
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
