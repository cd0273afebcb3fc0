#ifndef UIHELPERS_H
#define UIHELPERS_H

class QComboBox;
class QString;
class QTreeWidgetItem;

// Number of ancestors of a tree item: 0 for a top-level item.
int getItemLevel(QTreeWidgetItem *item);

// Makes current the entry whose text is exactly text; none when no entry matches. An editable box
// (a font list) then still shows the text in its line, so the page names the font the region keeps
// also where this machine has no such font; its current index stays -1. The line shows the start
// of a long name.
void selectExactText(QComboBox *combo, const QString &text);

// Keeps a list in a layout at least as wide as shows its longest item whole (text and icon), and
// at least its size hint; call it again after the items change (a language's texts). The list also
// recomputes its hint whenever its items change. A list's own hint measures the ink of its texts,
// which falls short of the room full-width characters take.
void fitComboToItems(QComboBox *combo);

// The width at which a list shows its longest item whole (text, icon, frame and arrow).
int comboWidthForItems(const QComboBox *combo);

#endif // UIHELPERS_H
