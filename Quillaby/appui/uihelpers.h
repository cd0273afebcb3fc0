#ifndef UIHELPERS_H
#define UIHELPERS_H

// The event-pumping wait lives in the core; it is declared here too for the widgets that use both.
#include "eventwait.h"

class QTreeWidgetItem;

// Number of ancestors of a tree item: 0 for a top-level item.
int getItemLevel(QTreeWidgetItem *item);

#endif // UIHELPERS_H
