#include "uihelpers.h"

#include <QTreeWidgetItem>

int getItemLevel(QTreeWidgetItem *item)
{
    int level = 0;
    for (QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}
