/*
 * Collects the members of a JSON object by kind (strings, integer arrays, integers, nested
 * builders, lists of builders) and writes them into a cJSON object on request. The setters only
 * store values; toJson() creates the cJSON items and walks nested builders recursively. Each key
 * works out its rank from one fixed list of names when it is constructed. The kinds are written
 * one after another, so whatever order the keys have applies within a kind, not across the whole
 * object.
 */
#include "cjsonbuilder.h"

#include <QHash>

#include <cjson/cJSON.h>

namespace {

const QList<QByteArray> &keyOrder()
{
    static const QList<QByteArray> order = {
        "cmd", "ack", "deviceIds", "taskContent", "status", "creator", "source", "unitIds",
        "projectName", "files", "cmdGroup", "plinfo", "gamma", "setAlias", "setID", "netType",
        "playModel", "wifi", "apn", "heart", "Bright", "pltmr", "time", "del", "reboot", "step",
        "plscan", "get", "type", "url", "txUpgrade", "txInsert", "txStart", "pid", "rid", "x", "y",
        "w", "h", "cid", "rtfresh", "clear", "text", "align", "freshItem"};
    return order;
}

// The rank is the name's position in the list: "cmd" gets 0, "ack" 1. A name not listed gets the
// list's size, 45, so all unlisted names share one rank behind the listed ones. The table is built
// on the first call, which lets a key be constructed during static initialisation too.
int rankOf(const QByteArray &name)
{
    static const QHash<QByteArray, int> ranks = [] {
        QHash<QByteArray, int> h;
        const QList<QByteArray> &order = keyOrder();
        for (int i = 0; i < order.size(); ++i)
            h.insert(order.at(i), i);
        return h;
    }();
    return ranks.value(name, int(keyOrder().size()));
}

// Appends the item under the name; an item that could not be created is left out.
void addMember(cJSON *parent, const QByteArray &name, cJSON *item)
{
    if (item)
        cJSON_AddItemToObject(parent, name.constData(), item);
}

} // namespace

// The rank is computed from m_name, not from the argument, so the class must declare m_name before
// m_rank: members are initialised in declaration order.
CJsonKey::CJsonKey(const char *name)
    : m_name(name), m_rank(rankOf(m_name))
{
}

CJsonKey::CJsonKey(const QByteArray &name)
    : m_name(name), m_rank(rankOf(m_name))
{
}

CJsonKey::CJsonKey(const QString &name)
    : m_name(name.toUtf8()), m_rank(rankOf(m_name))
{
}

const QList<QByteArray> &jsonKeyOrder()
{
    return keyOrder();
}

void CJsonBuilder::setInt(const CJsonKey &key, int value)
{
    m_ints.insert(key, value);
}

void CJsonBuilder::setIntArray(const CJsonKey &key, const QVector<int> &values)
{
    m_intArrays.insert(key, values);
}

// The first element is the count and the values follow it: {3, 7, 8, 9} stores 7, 8, 9. A null
// pointer or a count of 0 or less stores an empty array, which toJson() still writes as [].
void CJsonBuilder::setIntArray(const CJsonKey &key, const int *counted)
{
    QVector<int> values;
    if (counted && counted[0] > 0) {
        values.reserve(counted[0]);
        for (int i = 1; i <= counted[0]; ++i)
            values.append(counted[i]);
    }
    m_intArrays.insert(key, values);
}

void CJsonBuilder::setString(const CJsonKey &key, const QString &value)
{
    m_strings.insert(key, value);
}

void CJsonBuilder::setObject(const CJsonKey &key, const CJsonBuilder &value)
{
    m_objects.insert(key, value);
}

void CJsonBuilder::setObjectList(const CJsonKey &key, const QList<CJsonBuilder> &value)
{
    m_objectLists.insert(key, value);
}

bool CJsonBuilder::isEmpty() const
{
    return m_ints.isEmpty() && m_intArrays.isEmpty() && m_strings.isEmpty() && m_objects.isEmpty();
}

void CJsonBuilder::clear()
{
    m_ints.clear();
    m_intArrays.clear();
    m_strings.clear();
    m_objects.clear();
    m_objectLists.clear();
}

// The caller keeps ownership of the parent, which takes over the items added. A name set under two
// kinds is written twice, as cJSON doesn't look for duplicates. The utf8 flag governs this
// builder's own strings; nested builders are written as UTF-8.
void CJsonBuilder::toJson(cJSON *parent, bool utf8) const
{
    if (!parent)
        return;
    for (auto it = m_strings.cbegin(); it != m_strings.cend(); ++it) {
        const QByteArray bytes = utf8 ? it.value().toUtf8() : it.value().toLocal8Bit();
        // A C string ends at its first NUL: an embedded NUL ends the text there.
        addMember(parent, it.key().name(), cJSON_CreateString(bytes.constData()));
    }
    for (auto it = m_intArrays.cbegin(); it != m_intArrays.cend(); ++it) {
        const QVector<int> &v = it.value();
        // cJSON refuses a null array pointer, which an empty vector may have.
        cJSON *item = v.isEmpty() ? cJSON_CreateArray() : cJSON_CreateIntArray(v.constData(), v.size());
        addMember(parent, it.key().name(), item);
    }
    for (auto it = m_ints.cbegin(); it != m_ints.cend(); ++it)
        addMember(parent, it.key().name(), cJSON_CreateNumber(double(it.value())));
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
        cJSON *item = cJSON_CreateObject();
        if (item)
            it.value().toJson(item, true);
        addMember(parent, it.key().name(), item);
    }
    for (auto it = m_objectLists.cbegin(); it != m_objectLists.cend(); ++it) {
        cJSON *array = cJSON_CreateArray();
        if (!array)
            continue;
        for (const CJsonBuilder &b : it.value()) {
            cJSON *item = cJSON_CreateObject();
            if (!item)
                continue;
            b.toJson(item, true);
            cJSON_AddItemToArray(array, item);
        }
        addMember(parent, it.key().name(), array);
    }
}
