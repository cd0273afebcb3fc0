#ifndef CJSONBUILDER_H
#define CJSONBUILDER_H

// CJsonBuilder collects the members of one JSON object by name and writes them into a cJSON
// object in a fixed order, so that one command always gives one text:
//   by kind: texts, integer arrays, integers, objects, object lists;
//   within a kind: by the key order of the command set (jsonKeyOrder()), then names outside
//   that order by their bytes.
// A member is identified by its name: setting a name again replaces the value of that kind.
// The builder owns every value it holds (integer arrays are copied), so a builder can outlive
// whatever it was filled from.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

struct cJSON;

class CJsonKey
{
public:
    CJsonKey(const char *name);
    CJsonKey(const QByteArray &name);
    CJsonKey(const QString &name);

    const QByteArray &name() const { return m_name; }
    // Position of the name in the command key order; names outside it rank after all of them.
    int rank() const { return m_rank; }

    bool operator<(const CJsonKey &other) const
    {
        return m_rank != other.m_rank ? m_rank < other.m_rank : m_name < other.m_name;
    }
    bool operator==(const CJsonKey &other) const { return m_name == other.m_name; }

private:
    QByteArray m_name;
    int m_rank;
};

// The member names of the device command set in their fixed order.
const QList<QByteArray> &jsonKeyOrder();

class CJsonBuilder
{
public:
    CJsonBuilder() = default;
    CJsonBuilder(const CJsonBuilder &) = default;
    CJsonBuilder &operator=(const CJsonBuilder &) = default;
    ~CJsonBuilder() = default;

    void setInt(const CJsonKey &key, int value);
    // The values are copied.
    void setIntArray(const CJsonKey &key, const QVector<int> &values);
    // Copies a counted array laid out as [n, value 1, ..., value n]; a null pointer or a negative
    // count sets an empty array.
    void setIntArray(const CJsonKey &key, const int *counted);
    void setString(const CJsonKey &key, const QString &value);
    void setObject(const CJsonKey &key, const CJsonBuilder &value);
    void setObjectList(const CJsonKey &key, const QList<CJsonBuilder> &value);

    // True when there is no integer, integer-array, text or object member (object lists are not
    // looked at).
    bool isEmpty() const;
    void clear();

    // Adds every member to the parent item. utf8 selects the encoding of this object's own text
    // members (false: the local 8-bit encoding); nested objects are always written in UTF-8.
    void toJson(cJSON *parent, bool utf8) const;

private:
    QMap<CJsonKey, int> m_ints;
    QMap<CJsonKey, QVector<int>> m_intArrays;
    QMap<CJsonKey, QString> m_strings;
    QMap<CJsonKey, CJsonBuilder> m_objects;
    QMap<CJsonKey, QList<CJsonBuilder>> m_objectLists;
};

#endif // CJSONBUILDER_H
