/*
 * Marks the records of a JSON tree for display, storing the outcome in the tree itself. filterTree
 * walks depth first, asks doFilter about records of the wanted kind and calls setShowFlag once the
 * children are done. A match travels down as parentMatched and up as the return value, so its
 * descendants and its ancestors both stay visible.
 */
#include "recordfilter.h"

#include <QDebug>
#include <QStringList>

#include <cjson/cJSON.h>

bool doFilter(cJSON *record, const QString &filter)
{
    QStringList terms = filter.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // A filter without a comma has no term and matches nothing.
    if (terms.size() < 2 || !record)
        return false;
    const QString name = terms.takeFirst();
    const cJSON *member = cJSON_GetObjectItem(record, name.toUtf8().constData());
    if (!member)
        return false;
    if (cJSON_IsNumber(member)) {
        // The whole number, never a prefix of it: 12 does not find 123.
        const QString value = QString::number(static_cast<qint64>(member->valuedouble));
        return terms.contains(value);
    }
    if (cJSON_IsString(member) && member->valuestring) {
        const QString text = QString::fromUtf8(member->valuestring);
        bool hit = false;
        for (const QString &term : qAsConst(terms)) {
            if (text.contains(term, Qt::CaseSensitive)) {
                hit = true;
                break;
            }
        }
        qDebug() << "doFilter" << text << filter << (hit ? "true" : "false");
        return hit;
    }
    return false;
}

void setShowFlag(cJSON *record, bool show)
{
    if (!record)
        return;
    cJSON *flag = cJSON_GetObjectItemCaseSensitive(record, "show");
    if (cJSON_IsNumber(flag))
        cJSON_SetNumberValue(flag, show ? 1 : 0);
    else {
        // A "show" of another type goes first, as adding would leave two members of that name.
        if (flag)
            cJSON_DeleteItemFromObjectCaseSensitive(record, "show");
        cJSON_AddNumberToObject(record, "show", show ? 1 : 0);
    }
}

bool filterTree(cJSON *record, quint8 kind, const QString &filter, bool parentMatched)
{
    const cJSON *type = record ? cJSON_GetObjectItem(record, "type") : nullptr;
    if (!type)
        return false;
    bool show = false;
    bool result = false;
    if (filter.isEmpty() || parentMatched) {
        show = true;
        result = true;
    } else if (cJSON_IsNumber(type) && type->valueint == kind) {
        result = doFilter(record, filter);
        show = result;
    }
    const cJSON *children = cJSON_GetObjectItem(record, "child");
    bool visited = false;
    cJSON *child = nullptr;
    if (cJSON_IsArray(children)) {
        cJSON_ArrayForEach(child, children)
        {
            // The |= does not short-circuit: siblings after a match are still visited and get
            // their own flags.
            result |= filterTree(child, kind, filter, show);
            visited = true;
        }
    }
    // A record that did not match itself is shown when something below it did.
    if (visited)
        show = result;
    setShowFlag(record, show);
    return result;
}
