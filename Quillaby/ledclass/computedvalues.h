#ifndef COMPUTEDVALUES_H
#define COMPUTEDVALUES_H

// The values of a project file that the editor computes rather than the operator makes: names of
// copies made for down/, digests, conversion states, rendered resources, measured heights, the
// selection. Each is computed from something the operator made (a file chosen, a size, a font),
// and is written into the file for the signs and older readers, never compared by the edit
// history: a page shown, a size counted, a preview, an export, a send or a save compute them, and
// none of these is an edit.
//
// This file holds the one table of them. Everything that treats a value as computed goes by it:
//   - the history's text holds each value as its blank (leaveOutComputedValues), in every kind,
//     so only the operator's edits change what a step compares;
//   - the values the project held are kept beside it, keyed by what they were computed from
//     (CComputedStore): a project read back from the history's text takes them from there
//     (fillComputedValues), so an undo never loses a copy's name whose source is gone;
//   - a save computes them anew from their sources before it writes them, so the same project
//     and sources give the same bytes whenever the save is made.
// A value the file holds that is in neither this table nor made by the operator is a fault that
// tst_computedvalues names.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

class CFreeNode;
class CLedProgram;

// Where a computed value stands in the program's node.
enum class ComputedAt {
    ProgramNode,   // an attribute of the program's own element
    ProgramKey,    // a key ("Attribute" child) of the program
    ListAttribute, // an attribute of a region's list element ("List" with the row's list name)
    ListItem,      // an attribute of each item of that list
    TableLine,     // an attribute of each line of a table's lines key ("LineList")
};

// What the history's text holds of the value.
enum class HistoryHolds {
    Blank,   // the row's blank: the value is made again after an undo or redo
    Settled, // the value as measured, taken into the history's text without a step (a table's
             // line heights: a table read back needs them to lay out its cells, and measuring
             // them again on every undo would cost as much as drawing the table)
};

struct ComputedValue
{
    int kind;            // -1 for the program itself, else the region kind (LED_Type_Edit)
    ComputedAt at;
    const char *list;    // the list's Name (ListAttribute, ListItem), null otherwise
    const char *name;    // the attribute's or key's name
    const char *blank;   // what the history's text holds in its place
    const char *from;    // what it is computed from
    // Names in the same element (or keys of the same node) whose values, with the stamp of the
    // file the first one names, key the value in the store; null when the store keeps none (the
    // value is made from the project alone).
    const char *keyedBy;
    HistoryHolds history;
};

// Every computed value of the project file, one row each.
const QVector<ComputedValue> &computedValues();

// Whether the table holds the attribute: kind -1 for the program, list empty for a key of the
// program or an attribute of its own element.
bool isComputedValue(int kind, ComputedAt at, const QString &list, const QString &name);

// Puts each computed value of a program node written for the history's text in its blank; the
// values blanked are kept in the store first.
void leaveOutComputedValues(CFreeNode *programNode);
// Fills the blanks of a program node read from the history's text from the store, where the value
// it holds was computed from the same sources as they stand now.
void fillComputedValues(CFreeNode *programNode);

// Whether a program's part of the history's text differs from its file text by computed values:
// its file text is then written anew (with the values computed now) rather than taken from it.
bool programHoldsComputedValues(const CLedProgram *program);

// The values the project held, beside it, keyed by what they were computed from: the row, the
// values of its keyedBy names and the stamp of the source file. Safe from any thread.
class CComputedStore
{
public:
    static CComputedStore &instance();
    void remember(const QString &key, const QString &value);
    // The value kept for the key; null when none is.
    QString lookup(const QString &key) const;
    int size() const;
    void clear();
    // At most this many values are kept; past it the oldest half goes.
    static constexpr int MaxValues = 100000;

private:
    mutable QMutex m_lock;
    QHash<QString, QString> m_values;
    QStringList m_order;
};

#endif // COMPUTEDVALUES_H
