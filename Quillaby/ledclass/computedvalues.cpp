/*
 * Swaps the derived values in a program's node tree for fixed blanks and later puts them back from
 * an in-memory store. One table drives both directions: a single walk visits the program's keys,
 * then its regions' lists and items, and hands what it finds to treat with the pass to run.
 * Blanking files a value under a key built from its inputs and the source file's stamp; filling
 * builds the key again and takes the value only on an exact match. The store is one object shared
 * by the whole process and guarded by a mutex, so a fill can only return what an earlier blanking
 * in the same run put there.
 */
#include "computedvalues.h"

#include "cfreenode.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "filehelpers.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <functional>
#include <memory>

const QVector<ComputedValue> &computedValues()
{
    using A = ComputedAt;
    using H = HistoryHolds;
    // Built once, on the first call. A keyedBy list is split at commas without trimming, so it
    // must hold no spaces. It must also name no value that is itself blanked in the same element:
    // the key would then differ between the two passes and the fill would find nothing.
    static const QVector<ComputedValue> table = {
        // The program.
        {-1, A::ProgramNode, nullptr, "Type", "-1", "the region selected in the program tree", nullptr, H::Blank},
        {-1, A::ProgramKey, nullptr, "bg_graphicMD5", "",
         "bg_graphicName's picture drawn at the program's size as the background mode draws it, stored in down/ under "
         "its digest",
         "bg_graphicName", H::Blank},
        {-1, A::ProgramKey, nullptr, "bg_musicMD5", "",
         "bg_musicName's bytes copied into down/ under their digest, when they are audio the sign plays", "bg_musicName",
         H::Blank},
        // Pictures: the picture the preview shows moves on by itself; each picture's copy is
        // the source drawn at the program's size.
        {LED_Type_Graphic, A::ListAttribute, "GraphicList", "Index", "-1", "the picture the preview shows", nullptr,
         H::Blank},
        {LED_Type_Graphic, A::ListItem, "GraphicList", "FileMD5", "",
         "SrcFile's bytes decoded and stored in down/ at most the program's size, named by their digest", "SrcFile",
         H::Blank},
        // Videos: the conversion for the region's size.
        {LED_Type_Media, A::ListAttribute, "MediaList", "Index", "-1", "the video the preview plays", nullptr, H::Blank},
        {LED_Type_Media, A::ListItem, "MediaList", "SrcMD5", "", "SrcFile's digest", "SrcFile", H::Blank},
        {LED_Type_Media, A::ListItem, "MediaList", "FileMD5", "",
         "the conversion of SrcFile (by its digest) for the region's size, named by its digest", "SrcFile", H::Blank},
        {LED_Type_Media, A::ListItem, "MediaList", "State", "0", "whether that conversion is made (1) or failed (2)",
         "SrcFile", H::Blank},
        // Real-time resources: the picture made of each resource's text or picture file.
        {LED_Type_RealTimeFresh, A::ListItem, "RTResList", "FormatRes", "",
         "Source drawn as a strip of its characters in Family, Size and Color (a text), or Source's picture squeezed "
         "to the region (a picture), stored in down/ under its digest",
         "Source,Type,Family,Size,Color", H::Blank},
        {LED_Type_RealTimeFresh, A::ListItem, "RTResList", "PosInfo", "",
         "where each character of Source starts in that strip, from Source, Family and Size",
         "Source,Type,Family,Size,Color", H::Blank},
        // Tables: each line's height as the table's picture measured it for its cells and fonts.
        {LED_Type_Table, A::TableLine, "LineList", "LineHeight", "",
         "the cells of the line laid out in their fonts at their widths", nullptr, H::Settled},
    };
    return table;
}

bool isComputedValue(int kind, ComputedAt at, const QString &list, const QString &name)
{
    for (const ComputedValue &row : computedValues()) {
        // A row with a null list matches only an empty list argument, so a program's key is not
        // confused with a list attribute of the same name.
        if (row.kind == kind && row.at == at && name == QLatin1String(row.name)
            && (row.list ? list == QLatin1String(row.list) : list.isEmpty()))
            return true;
    }
    return false;
}

namespace {

// Each "Attribute" child of node with the key's name.
QVector<CFreeNode *> keysNamed(CFreeNode *node, const char *name)
{
    // The objects that children() hands out belong to the caller. Those that do not match are
    // deleted here; those returned must be deleted by whoever called.
    QVector<CFreeNode *> found;
    std::unique_ptr<QList<CFreeNode *>> keys(node->children(QStringLiteral("Attribute")));
    for (CFreeNode *key : *keys) {
        if (key->attribute(QStringLiteral("Name")) == QLatin1String(name))
            found.append(key);
        else
            delete key;
    }
    return found;
}

QString keyValue(CFreeNode *node, const QString &name)
{
    std::unique_ptr<QList<CFreeNode *>> keys(node->children(QStringLiteral("Attribute")));
    QString value;
    for (CFreeNode *key : *keys) {
        // The first key of that name with a non-null text wins, but the loop runs on so that the
        // remaining objects are deleted too.
        if (value.isNull() && key->attribute(QStringLiteral("Name")) == name)
            value = key->text();
        delete key;
    }
    // A missing key reads as empty, so it still takes its place in a store key.
    return value.isNull() ? QStringLiteral("") : value;
}

// The store's key of a row's value: the row, the values it is keyed by (read by get) and the
// stamp of the file the first one names. Null for a row the store keeps nothing of.
QString storeKey(const ComputedValue &row, const std::function<QString(const QString &)> &get)
{
    if (!row.keyedBy)
        return QString();
    const QStringList names = QString::fromLatin1(row.keyedBy).split(QLatin1Char(','));
    // The kind and name keep apart rows that share a source: FileMD5 and State of one video both
    // hang on SrcFile. The unit separator stops neighbouring values from running together, so "ab"
    // and "c" do not give the same key as "a" and "bc".
    QString key = QString::number(row.kind) + QLatin1Char('\x1f') + QLatin1String(row.name);
    for (const QString &name : names)
        key += QLatin1Char('\x1f') + get(name);
    const QString source = get(names.first());
    if (!source.isEmpty()) {
        // With the stamp in the key, a source rewritten since the value was kept gives another
        // key, and the outdated value is not found. A relative path is resolved against the
        // current directory.
        const FileStamp stamp = fileStampThroughLinks(QFileInfo(source).absoluteFilePath());
        key += QStringLiteral("\x1f%1:%2:%3:%4:%5").arg(stamp.dev).arg(stamp.ino).arg(stamp.size).arg(stamp.mtimeNs).arg(stamp.ctimeNs);
    }
    return key;
}

enum class Pass { LeaveOut, Fill };

// Puts a value in its blank (keeping it first) or a blank back from the store.
void treat(Pass pass, const ComputedValue &row, const QString &value, const QString &key,
           const std::function<void(const QString &)> &set)
{
    // Settled rows pass through both directions untouched.
    if (row.history != HistoryHolds::Blank)
        return;
    const QString blank = QLatin1String(row.blank);
    if (pass == Pass::LeaveOut) {
        // A value that is blank already must not be remembered, or blanking the same node twice
        // would replace the kept value with the blank.
        if (value == blank)
            return;
        // A null key means that the value is blanked without being kept, and a later fill leaves
        // it blank.
        if (!key.isNull())
            CComputedStore::instance().remember(key, value);
        set(blank);
        return;
    }
    // Only a blank is filled; a value that the node already holds stays as it is.
    if (value != blank || key.isNull())
        return;
    const QString kept = CComputedStore::instance().lookup(key);
    if (!kept.isNull())
        set(kept);
}

void walkProgram(CFreeNode *program, Pass pass)
{
    const QVector<ComputedValue> &table = computedValues();
    for (const ComputedValue &row : table) {
        if (row.kind != -1)
            continue;
        if (row.at == ComputedAt::ProgramNode) {
            // The selection is the tree's: nothing to keep or fill.
            if (pass == Pass::LeaveOut && row.history == HistoryHolds::Blank)
                program->setAttribute(QLatin1String(row.name), QLatin1String(row.blank));
            continue;
        }
        const auto get = [program](const QString &name) { return keyValue(program, name); };
        // One key serves every program key of this name, since it depends on the row's inputs and
        // not on the value being replaced.
        const QString key = storeKey(row, get);
        for (CFreeNode *k : keysNamed(program, row.name)) {
            treat(pass, row, k->text(), key, [k](const QString &v) { k->setText(v); });
            delete k;
        }
    }
    std::unique_ptr<QList<CFreeNode *>> regions(program->children(QStringLiteral("Node")));
    for (CFreeNode *region : *regions) {
        // Owned from here on, so that the early continue below frees the region too.
        const std::unique_ptr<CFreeNode> owned(region);
        bool ok = false;
        // toInt gives 0 for text that is not a number; ok tells that apart from a real 0, so such
        // a region is not matched against the table.
        const int kind = region->attribute(QStringLiteral("Type")).toInt(&ok);
        if (!ok)
            continue;
        // Read at the first row that concerns this region and shared by the rows after it; a
        // region of a kind without list rows never reads its lists.
        std::unique_ptr<QList<CFreeNode *>> lists;
        for (const ComputedValue &row : table) {
            if (row.kind != kind || (row.at != ComputedAt::ListAttribute && row.at != ComputedAt::ListItem))
                continue;
            if (!lists)
                lists.reset(region->children(QStringLiteral("List")));
            for (CFreeNode *list : *lists) {
                if (list->attribute(QStringLiteral("Name")) != QLatin1String(row.list))
                    continue;
                if (row.at == ComputedAt::ListAttribute) {
                    // The null key makes this one-way: the index is blanked and never filled back.
                    treat(pass, row, list->attribute(QLatin1String(row.name)), QString(),
                          [list, &row](const QString &v) { list->setAttribute(QLatin1String(row.name), v); });
                    continue;
                }
                std::unique_ptr<QList<CFreeNode *>> items(list->children(QStringLiteral("Item")));
                for (CFreeNode *item : *items) {
                    const auto get = [item](const QString &name) { return item->attribute(name); };
                    // The key is built from the item's own attributes, so two items naming the
                    // same unchanged source with equal inputs share one kept value.
                    treat(pass, row, item->attribute(QLatin1String(row.name)), storeKey(row, get),
                          [item, &row](const QString &v) { item->setAttribute(QLatin1String(row.name), v); });
                    delete item;
                }
            }
        }
        if (lists)
            qDeleteAll(*lists);
    }
}

} // namespace

void leaveOutComputedValues(CFreeNode *programNode)
{
    if (programNode)
        walkProgram(programNode, Pass::LeaveOut);
}

void fillComputedValues(CFreeNode *programNode)
{
    if (programNode)
        walkProgram(programNode, Pass::Fill);
}

// Errs towards true: a background name alone is enough, even with no digest yet, and a region
// counts by its kind without its values being looked at. A table region does not count, as its
// only row is Settled. The program must not be null.
bool programHoldsComputedValues(const CLedProgram *program)
{
    if (!program->bg_graphicName.isEmpty() || !program->bg_graphicMD5.isEmpty() || !program->bg_musicName.isEmpty()
        || !program->bg_musicMD5.isEmpty())
        return true;
    for (const CLedRegion *r : qAsConst(*program->regions)) {
        for (const ComputedValue &row : computedValues()) {
            if (row.kind == r->type && row.history == HistoryHolds::Blank)
                return true;
        }
    }
    return false;
}

CComputedStore &CComputedStore::instance()
{
    // Created on first use; the language makes that initialisation safe when several threads
    // arrive at once.
    static CComputedStore store;
    return store;
}

void CComputedStore::remember(const QString &key, const QString &value)
{
    QMutexLocker locker(&m_lock);
    auto found = m_values.find(key);
    if (found != m_values.end()) {
        // An existing key keeps its place in m_order, so each key stands there once and the two
        // containers hold the same keys. Age therefore counts from the first insertion, not from
        // the last update or lookup.
        found.value() = value;
        return;
    }
    if (m_values.size() >= MaxValues) {
        // Dropping half at once spares the next insertions from shifting the list each time. At
        // 100000 values the 50000 oldest go, and the new one makes 50001.
        const int drop = m_order.size() / 2;
        for (int i = 0; i < drop; ++i)
            m_values.remove(m_order.at(i));
        m_order.erase(m_order.begin(), m_order.begin() + drop);
    }
    m_values.insert(key, value);
    m_order.append(key);
}

QString CComputedStore::lookup(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    const auto found = m_values.constFind(key);
    // The string is copied out while the lock is held, so the caller's copy outlives a later
    // removal.
    return found == m_values.constEnd() ? QString() : found.value();
}

int CComputedStore::size() const
{
    QMutexLocker locker(&m_lock);
    return m_values.size();
}

void CComputedStore::clear()
{
    // Both containers are emptied under one lock; keys left in m_order would be counted among the
    // oldest half at the next trimming.
    QMutexLocker locker(&m_lock);
    m_values.clear();
    m_order.clear();
}
