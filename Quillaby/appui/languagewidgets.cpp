/*
 * Puts the texts of a language list into combo boxes and into table and tree headers. Each
 * function leaves its widgets untouched when the list element is null.
 */
#include "languagewidgets.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>

void loadComboItems(QMap<QComboBox *, int> &combos, CFreeNode *listElement)
{
    if (!listElement)
        return;
    for (auto it = combos.begin(); it != combos.end(); ++it) {
        QComboBox *box = it.key();
        // The choice must be saved before clear() drops it; a box with nothing selected is saved
        // as 0.
        it.value() = box->currentIndex() >= 0 ? box->currentData().toInt() : 0;
        box->clear();
    }
    const QList<QPair<QString, int>> entries = languageListEntries(listElement);
    for (int i = 0; i < entries.size(); ++i) {
        for (auto it = combos.begin(); it != combos.end(); ++it) {
            it.key()->addItem(entries.at(i).first, entries.at(i).second);
            // With entry values 5 and 7 and a saved 7, index 1 is selected. If several entries
            // share the value, the last one wins.
            if (entries.at(i).second == it.value())
                it.key()->setCurrentIndex(i);
        }
    }
}

void setTableHeaders(const QList<QTableWidget *> &tables, CFreeNode *listElement)
{
    if (!listElement)
        return;
    const QStringList labels = languageListTexts(listElement);
    for (QTableWidget *t : tables) {
        t->setHorizontalHeaderLabels(labels);
        // A column set narrow for one language's words is widened to show another's whole; a
        // wider column is left as the operator or the window made it.
        QHeaderView *header = t->horizontalHeader();
        for (int c = 0; c < t->columnCount(); ++c) {
            // The hint is measured from the labels just set, so this loop has to follow
            // setHorizontalHeaderLabels(). A hint of 90 widens a 60 pixel column to 90 and leaves
            // one of 120 alone.
            const int need = header->sectionSizeHint(c);
            if (!header->isSectionHidden(c) && header->sectionSize(c) < need)
                header->resizeSection(c, need);
        }
    }
}

void setTreeHeaders(const QList<QTreeWidget *> &trees, CFreeNode *listElement)
{
    if (!listElement)
        return;
    const QStringList labels = languageListTexts(listElement);
    for (QTreeWidget *t : trees)
        t->setHeaderLabels(labels);
}
