/*
 * Parses a payload with cJSON and copies the wanted parts into plain Qt values, so the result
 * holds no pointer into the tree, which is freed before returning. readReply() checks the size,
 * parses, chooses the object to search and passes it to readSections(), which has readItem()
 * convert the members of each section it accepts. ackCmdCode() stands apart and turns a text into
 * a result code. No state is kept between calls.
 */
#include "ledreply.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <climits>

namespace {

int integerValue(const cJSON *item)
{
    if (cJSON_IsTrue(item))
        return 1;
    if (!cJSON_IsNumber(item))
        return 0;
    const double d = item->valuedouble;
    if (std::isnan(d))
        return 0;
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined: 3e9 gives INT_MAX, while -2.7 reaches the cast and becomes -2.
    if (d >= double(INT_MAX))
        return INT_MAX;
    if (d <= double(INT_MIN))
        return INT_MIN;
    return int(d);
}

LedReplyItem readItem(const cJSON *item, const LedReplyLimits &limits)
{
    LedReplyItem out;
    out.name = QByteArray(item->string ? item->string : "");
    out.intValue = integerValue(item);
    if (cJSON_IsNull(item)) {
        out.type = LedReplyItem::Null;
    } else if (cJSON_IsFalse(item)) {
        out.type = LedReplyItem::False;
    } else if (cJSON_IsTrue(item)) {
        out.type = LedReplyItem::True;
    } else if (cJSON_IsNumber(item)) {
        out.type = LedReplyItem::Number;
    } else if (cJSON_IsString(item)) {
        out.type = LedReplyItem::Text;
        out.text = QByteArray(item->valuestring ? item->valuestring : "");
    } else if (cJSON_IsArray(item)) {
        out.type = LedReplyItem::Array;
        for (const cJSON *e = item->child; e; e = e->next) {
            // Elements past the limit are still counted: with a limit of 512, an array of 600
            // keeps 512 values and an arraySize of 600.
            if (out.arraySize < limits.maxArrayValues)
                out.values.append(integerValue(e));
            if (out.arraySize < INT_MAX)
                ++out.arraySize;
        }
    } else if (cJSON_IsObject(item)) {
        out.type = LedReplyItem::Object;
    }
    return out;
}

void readSections(const cJSON *object, LedReply &out, const LedReplyLimits &limits)
{
    for (const cJSON *m = object->child; m; m = m->next) {
        if (!m->string || !cJSON_IsObject(m))
            continue;
        LedReplySection section;
        if (qstrcmp(m->string, "ack") == 0)
            section.kind = LedReplySection::Ack;
        else if (qstrcmp(m->string, "cmd") == 0)
            section.kind = LedReplySection::Cmd;
        else
            continue;
        // Tested only when a further section turns up, so exactly maxSections of them do not set
        // the flag.
        if (out.sections.size() >= limits.maxSections) {
            out.truncated = true;
            return;
        }
        for (const cJSON *i = m->child; i; i = i->next) {
            if (section.items.size() >= limits.maxMembers) {
                section.truncated = true;
                // Leaves the member loop only: the shortened section is still appended and later
                // ones are read.
                break;
            }
            section.items.append(readItem(i, limits));
        }
        out.sections.append(section);
    }
}

} // namespace

LedReplyStatus readReply(const char *data, qsizetype size, bool serverMode, LedReply &out,
                         const LedReplyLimits &limits)
{
    // Cleared first, so an early return leaves nothing from a previous call.
    out = LedReply();
    if (!data || size <= 0)
        return LedReplyStatus::Empty;
    if (size > limits.maxBytes)
        return LedReplyStatus::TooLarge;
    cJSON *root = cJSON_ParseWithLength(data, size_t(size));
    if (!root)
        return LedReplyStatus::NotJson;
    LedReplyStatus status = LedReplyStatus::Ok;
    if (!cJSON_IsObject(root)) {
        status = LedReplyStatus::NotObject;
    } else if (serverMode) {
        const cJSON *ids = cJSON_GetObjectItemCaseSensitive(root, "deviceIds");
        if (cJSON_IsString(ids) && ids->valuestring) {
            out.hasDeviceIds = true;
            out.deviceIds = QByteArray(ids->valuestring);
        }
        const cJSON *result = cJSON_GetObjectItemCaseSensitive(root, "result");
        if (cJSON_IsObject(result))
            readSections(result, out, limits);
        else
            status = LedReplyStatus::NoResult;
    } else {
        readSections(root, out, limits);
    }
    cJSON_Delete(root);
    return status;
}

quint16 ackCmdCode(const QByteArray &text)
{
    if (text == "ok")
        return 0;
    if (text == "exec")
        return 0x8000;
    if (text == "error")
        return 1;
    const bool negative = text.startsWith('-');
    const QByteArray digits = (negative || text.startsWith('+')) ? text.mid(1) : text;
    bool isNumber = !digits.isEmpty();
    quint64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            isNumber = false;
            break;
        }
        // Masking at each digit keeps the value below 65536, so a text of any length cannot
        // overflow; 65537 ends as 1.
        value = (value * 10 + quint64(c - '0')) & 0xffff;
    }
    if (!isNumber)
        return 128;
    // A negative number wraps modulo 65536: "-1" gives 65535, and "-0" gives 0x10000, which
    // narrows to 0.
    return negative ? quint16(0x10000 - value) : quint16(value);
}
