/*
 * Turns the service's answer texts into strings, numbers and record maps, and builds condition
 * texts and FTP addresses. The JSON readers parse into a cJSON tree held by a JsonHolder, find
 * members with member() and convert them with the jsonText, jsonLatin1 and jsonInt functions,
 * which turn a missing or wrongly typed item into an empty text or 0. Results are copied out
 * before the holder frees the tree. The record lists merge into the caller's map, so repeated
 * calls add up.
 */
#include "svrreplies.h"

#include "ledframe.h"

#include <QDebug>
#include <QUrl>

#include <cjson/cJSON.h>

#include <cmath>
#include <limits>

// A null text ends like one that does not parse, in a null tree, so the readers need only one test
// on the root.
cJSON *parseJsonText(const char *text)
{
    return text ? cJSON_Parse(text) : nullptr;
}

// The type check also covers a null item, so the result of a failed member() lookup can be passed
// in directly.
QString jsonText(const cJSON *item)
{
    return cJSON_IsString(item) && item->valuestring ? QString::fromUtf8(item->valuestring) : QString();
}

namespace {

// Reads each byte as one character, unlike jsonText: the two UTF-8 bytes of "é" come out as two
// characters. The server and resource lists use this form.
QString jsonLatin1(const cJSON *item)
{
    return cJSON_IsString(item) && item->valuestring ? QString::fromLatin1(item->valuestring) : QString();
}

// Gives null for anything but an object, so lookups can be chained. The item still belongs to the
// tree and must not be freed or kept beyond it.
cJSON *member(const cJSON *object, const char *name)
{
    return cJSON_IsObject(object) ? cJSON_GetObjectItem(object, name) : nullptr;
}

// The records of a list answer: the elements of an array, or an object as the only one.
QList<const cJSON *> records(const cJSON *root)
{
    QList<const cJSON *> out;
    if (cJSON_IsArray(root)) {
        for (const cJSON *e = root->child; e; e = e->next)
            out.append(e);
    } else if (cJSON_IsObject(root)) {
        // A root that is neither array nor object, such as a bare number, leaves the list empty
        // and the readers' loops do not run.
        out.append(root);
    }
    return out;
}

// Frees the parsed answer on every way out.
struct JsonHolder
{
    cJSON *root;
    explicit JsonHolder(const char *text) : root(parseJsonText(text)) {}
    ~JsonHolder() { cJSON_Delete(root); }
    // A copy would hold the same root, and the tree would be freed twice.
    JsonHolder(const JsonHolder &) = delete;
    JsonHolder &operator=(const JsonHolder &) = delete;
};

} // namespace

int jsonInt(const cJSON *item)
{
    return cJSON_IsNumber(item) ? item->valueint : 0;
}

qint64 jsonInt64(const cJSON *item)
{
    // Works from the double, since valueint has only the range of an int. NaN has no integer value
    // and counts as 0.
    if (!cJSON_IsNumber(item) || std::isnan(item->valuedouble))
        return 0;
    const double d = item->valuedouble;
    // Converting a double outside the range of qint64 is undefined, so values are clamped just
    // inside the limit of about 9.223e18.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

void soapResultText(QString &s)
{
    // Tested before the number; the prefix is matched with regard to case.
    if (s.left(4) == QLatin1String("soap")) {
        s = QStringLiteral("errLink!");
        return;
    }
    bool ok = false;
    // The whole text must be a number: "9004" is replaced, "9004 x" stays.
    const int code = s.toInt(&ok);
    if (!ok)
        return;
    static const QMap<int, QString> texts = {
        {1, QStringLiteral("succ!")},
        {-1, QStringLiteral("fail!")},
        {9001, QStringLiteral("参数错误!")},
        {9002, QStringLiteral("更新失败!")},
        {9003, QStringLiteral("获取用户信息失败!")},
        {9004, QStringLiteral("用户不存在!")},
        {9005, QStringLiteral("文件没有找到!")},
        {9006, QStringLiteral("用户不可用!")},
        {9007, QStringLiteral("文件不存在!")},
        {9008, QStringLiteral("文件没有找到!")},
        {9009, QStringLiteral("保存失败!")},
        {9010, QStringLiteral("用户已存在!")},
        {9011, QStringLiteral("模块不存在!")},
        {9012, QStringLiteral("session 过期!")},
        {9013, QStringLiteral("存储过程执行失败!")},
        {9014, QStringLiteral("MD5不一致!")},
        {9015, QStringLiteral("无此操作!")},
        {9016, QStringLiteral("删除失败!")},
    };
    const auto it = texts.constFind(code);
    // A code without an entry, such as 0 or 9100, stays in s as its digits.
    if (it != texts.constEnd())
        s = *it;
}

int readLoginAnswer(const char *text, QString &uuid, QString &svrIP, quint16 &svrPort, QString &userId,
                    QString &unitId, bool &fullRight)
{
    bool isNumber = false;
    // The number is tried first because a bare number is also valid JSON and would end below as an
    // object without "uuid". Null becomes an empty text, which is no number, and goes on to give
    // -1.
    const qlonglong code = QString::fromUtf8(text ? text : "").toLongLong(&isNumber);
    if (isNumber) {
        // Kept in an int: a code too large for one reads as a refusal, never as success.
        const qlonglong a = code < 0 ? -code : code;
        // "-9004" gives 9004 and "3000000000" gives 2.
        return a > std::numeric_limits<int>::max() || a < 0 ? 2 : int(a);
    }
    JsonHolder json(text);
    if (!json.root)
        return -1;
    const cJSON *m = member(json.root, "uuid");
    if (!m)
        return 2;
    uuid = jsonText(m);
    if (!(m = member(json.root, "userId")))
        return 2;
    userId = jsonText(m);
    const cJSON *unit = member(json.root, "unit");
    if (!unit || !(m = member(unit, "id")))
        return 2;
    // The id is read as a number and handed on as decimal text: 12 becomes "12".
    unitId = QString::number(jsonInt(m));
    const cJSON *servers = member(json.root, "servers");
    if (!servers)
        return 2;
    // Of several servers only the first is used; an empty array has no child and gives 2.
    const cJSON *server = cJSON_IsArray(servers) ? servers->child : servers;
    if (!server || !(m = member(server, "ip")))
        return 2;
    svrIP = jsonText(m);
    // A port outside 1 to 65535 names no device server: cut to 16 bits it would send the link to
    // another port without a word.
    if (!(m = member(server, "pPort")) || !cJSON_IsNumber(m) || m->valuedouble < 1 || m->valuedouble > 65535)
        return 2;
    // The range was checked on the double, so the cast loses no high bits; a fraction is cut off,
    // 8080.5 giving 8080.
    svrPort = quint16(jsonInt(m));
    const cJSON *right = member(json.root, "jurisdiction");
    if (!right || !(m = member(right, "groupType")))
        return 2;
    fullRight = jsonInt(m) == 0;
    return 0;
}

bool readRecordItem(const char *text, const QString &key, QString &out, int kind)
{
    JsonHolder json(text);
    if (!json.root)
        return false;
    const cJSON *m = member(json.root, key.toLatin1().constData());
    if (!m)
        return false;
    // Another kind leaves out alone but still returns true, so it only tests that the member
    // exists.
    if (kind == 0)
        out = jsonText(m);
    else if (kind == 1)
        out = QString::number(jsonInt(m));
    return true;
}

namespace {
// Adding an item hands it to its parent, so deleting root frees the inner object and its string as
// well.
void addCondition(cJSON *root, const QString &field, const QString &op, const QString &value)
{
    cJSON *inner = cJSON_CreateObject();
    cJSON_AddItemToObject(inner, op.toUtf8().constData(), cJSON_CreateString(value.toUtf8().constData()));
    cJSON_AddItemToObject(root, field.toUtf8().constData(), inner);
}
} // namespace

QString makeConditionText(const QString &field, const QString &op, const QString &value)
{
    cJSON *root = cJSON_CreateObject();
    addCondition(root, field, op, value);
    // The text must be made before the tree is deleted.
    const QString out = jsonToString(root);
    cJSON_Delete(root);
    return out;
}

QString makeConditionText2(const QString &op, const QString &key1, const QString &value1,
                           const QString &key2, const QString &value2)
{
    cJSON *root = cJSON_CreateObject();
    addCondition(root, key1, op, value1);
    addCondition(root, key2, op, value2);
    const QString out = jsonToString(root);
    cJSON_Delete(root);
    return out;
}

// Encoding keeps a "@" or ":" in the account from ending it early: "p@ss" becomes "p%40ss". The ip
// and path go in unchanged, so a path "/up" gives a double slash after the port.
QString composeFtpUrl(const QString &user, const QString &password, const QString &ip, quint16 port,
                      const QString &path)
{
    return QStringLiteral("ftp://") + QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char(':')
        + QString::fromLatin1(QUrl::toPercentEncoding(password)) + QLatin1Char('@') + ip + QLatin1Char(':')
        + QString::number(port) + QLatin1Char('/') + path;
}

bool readFtpSvrList(const char *text, QMap<QString, CFtpSvrInfo *> *map)
{
    JsonHolder json(text);
    if (!json.root || !map)
        return false;
    // The address of a record that lacks part of it is completed from the record before it; its
    // account never is: a password belongs to one server only.
    QString ip, path;
    // Holds until a record brings a valid port of its own; 21 is the standard FTP port.
    quint16 port = 21;
    for (const cJSON *e : records(json.root)) {
        CFtpSvrInfo rec;
        rec.id = jsonLatin1(member(e, "id"));
        if (const cJSON *m = member(e, "ip"))
            ip = jsonLatin1(m);
        const QString user = jsonLatin1(member(e, "userName"));
        const QString password = jsonLatin1(member(e, "password"));
        if (const cJSON *m = member(e, "path"))
            path = jsonLatin1(m);
        // A port that is no number from 1 to 65535 is as good as none: cut to 16 bits it would
        // send the upload to another port.
        if (const cJSON *m = member(e, "port")) {
            if (cJSON_IsNumber(m) && m->valuedouble >= 1 && m->valuedouble <= 65535)
                port = quint16(jsonInt(m));
            else
                qDebug() << "FTP server" << rec.id << "with no port of 1 to 65535: the one before is kept";
        }
        rec.maxSize = jsonInt64(member(e, "maxSize"));
        rec.resSize = jsonInt64(member(e, "resSize"));
        rec.resCount = jsonInt(member(e, "resCount"));
        rec.url = composeFtpUrl(user, password, ip, port, path);
        // Dropped only after its ip, path and port were taken over, so a record without an id
        // still passes its address on to the next one.
        if (rec.id.isEmpty())
            continue;
        // A new key gets a null pointer, which marks it as new. A known record is overwritten in
        // place, so pointers to it stay valid; the objects are left to the map's owner to delete.
        CFtpSvrInfo *&slot = (*map)[rec.id];
        if (slot)
            *slot = rec;
        else
            slot = new CFtpSvrInfo(rec);
    }
    // Judges the map, not this answer: entries from an earlier call make it true even when no
    // record was read.
    return !map->isEmpty();
}

bool readResList(const char *text, QMap<QString, CResInfo *> *map)
{
    JsonHolder json(text);
    if (!json.root || !map)
        return false;
    for (const cJSON *e : records(json.root)) {
        CResInfo rec;
        rec.id = jsonLatin1(member(e, "id"));
        rec.ftpSvrId = jsonLatin1(member(e, "ftpSvrId"));
        rec.filePath = jsonLatin1(member(e, "filePath"));
        rec.size = jsonInt64(member(e, "size"));
        rec.programCount = jsonInt(member(e, "programCount"));
        // There is no check for an empty id here: records without one share the key "" and the
        // last one stays.
        CResInfo *&slot = (*map)[rec.id];
        if (slot)
            *slot = rec;
        else
            slot = new CResInfo(rec);
    }
    return true;
}

bool readUserList(const char *text, QMap<int, QString> *map)
{
    if (!map)
        return false;
    JsonHolder json(text);
    if (!json.root)
        return false;
    for (const cJSON *e : records(json.root)) {
        const cJSON *id = member(e, "id");
        const cJSON *name = member(e, "userName");
        if (!id || !name)
            continue;
        // A repeated id replaces the earlier name.
        map->insert(jsonInt(id), jsonText(name));
    }
    return true;
}

bool readFtpUrlList(const char *text, QString &xmlPath, QStringList *files)
{
    if (files)
        files->clear();
    JsonHolder json(text);
    if (!json.root)
        return false;
    // Array elements or object members alike.
    for (const cJSON *e = json.root->child; e; e = e->next) {
        const cJSON *name = member(e, "fileName");
        if (!name)
            continue;
        const QString fileName = jsonText(name);
        if (fileName == QLatin1String("xml")) {
            // Without a "filePath" the caller's xmlPath keeps its value; of several "xml" entries
            // the last one with a path counts.
            if (const cJSON *p = member(e, "filePath"))
                xmlPath = jsonText(p);
            continue;
        }
        // With null files only xmlPath is collected. A "fileExist" that is not a JSON string
        // leaves the third field empty, as in "a.png,/up/a.png,".
        if (files)
            files->append(fileName + QLatin1Char(',') + jsonText(member(e, "filePath")) + QLatin1Char(',')
                          + jsonText(member(e, "fileExist")));
    }
    return true;
}
