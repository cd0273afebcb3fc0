/*
 * Turns loosely typed JSON members into Qt values; cJSON's type checks accept null, so the result
 * of a failed lookup can be passed straight in.
 */
#include "recordfields.h"

#include <cjson/cJSON.h>

QString textOf(const cJSON *member)
{
    if (cJSON_IsString(member) && member->valuestring)
        return QString::fromUtf8(member->valuestring);
    // valuedouble keeps whole numbers beyond int's range, which valueint would clamp.
    if (cJSON_IsNumber(member))
        return QString::number(static_cast<qint64>(member->valuedouble));
    return QString();
}

int intOf(const cJSON *member)
{
    if (cJSON_IsNumber(member))
        return member->valueint;
    if (cJSON_IsString(member) && member->valuestring)
        return QString::fromUtf8(member->valuestring).trimmed().toInt();
    return 0;
}

int typeOf(const cJSON *record)
{
    return cJSON_IsObject(record) ? intOf(cJSON_GetObjectItem(record, "type")) : 0;
}
