#ifndef LANGUAGEWIDGETS_H
#define LANGUAGEWIDGETS_H

#include <QList>
#include <QMap>

#include "language.h"

class CFreeNode;
class QComboBox;
class QTableWidget;
class QTreeWidget;

// Refills every combo box of the map with the list's entries (text, attribute "Value" as the item
// data, 0 when absent) and keeps each box's choice by value. The map's values are scratch space.
void loadComboItems(QMap<QComboBox *, int> &combos, CFreeNode *listElement);

// The texts of the list's children, in order, become the header labels of every widget.
void setTableHeaders(const QList<QTableWidget *> &tables, CFreeNode *listElement);
void setTreeHeaders(const QList<QTreeWidget *> &trees, CFreeNode *listElement);

#endif // LANGUAGEWIDGETS_H
