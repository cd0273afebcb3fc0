#ifndef UIHELPERS_H
#define UIHELPERS_H

class QTreeWidgetItem;

// Number of ancestors of a tree item: 0 for a top-level item.
int getItemLevel(QTreeWidgetItem *item);

// Returns after msec milliseconds (monotonic clock), delivering events meanwhile: slots, timers and
// network replies run during the delay, so the caller's state may change underneath it.
void delayMSec(int msec);

#endif // UIHELPERS_H
