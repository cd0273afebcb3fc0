#include "languagewidgets.h"

#include <QComboBox>
#include <QTableWidget>
#include <QTreeWidget>

void loadComboItems(QMap<QComboBox *, int> &combos, CFreeNode *listElement)
{
    if (!listElement)
        return;
    for (auto it = combos.begin(); it != combos.end(); ++it) {
        QComboBox *box = it.key();
        it.value() = box->currentIndex() >= 0 ? box->currentData().toInt() : 0;
        box->clear();
    }
    const QList<QPair<QString, int>> entries = languageListEntries(listElement);
    for (int i = 0; i < entries.size(); ++i) {
        for (auto it = combos.begin(); it != combos.end(); ++it) {
            it.key()->addItem(entries.at(i).first, entries.at(i).second);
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
    for (QTableWidget *t : tables)
        t->setHorizontalHeaderLabels(labels);
}

void setTreeHeaders(const QList<QTreeWidget *> &trees, CFreeNode *listElement)
{
    if (!listElement)
        return;
    const QStringList labels = languageListTexts(listElement);
    for (QTreeWidget *t : trees)
        t->setHeaderLabels(labels);
}
