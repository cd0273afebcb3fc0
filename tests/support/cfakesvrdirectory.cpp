/*
 * Answers management-service requests out of JSON records held in memory. install() hooks answer()
 * into the fake service, which calls it for a request that has no queued reply. answer() offers
 * the request to answerEdit() first when keepEdits is set, then handles login and getRecordList
 * itself; false hands the request back to the service. The add helpers, the edits and the listing
 * share the records hash, keyed by the number a request sends as modelId, so an edit shows in the
 * next listing.
 */
#include "cfakesvrdirectory.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QStringList>

#include "cfakesoapservice.h"

namespace {
// Brings strings and numbers to one form, so that 7 and "7" compare equal. A fraction is cut off
// (2.9 gives "2"); a missing member, null, a boolean, an array or an object gives an empty text.
QString text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return QString();
}

// The tests are joined by "and", so an empty condition matches every record. With
// {"pId":{"in":"1,2"}} a record whose pId is 2 or "2" passes and one with 12 fails, since whole
// list entries are compared. The condition's own values must be JSON strings, as a number there
// reads as empty.
bool matches(const QJsonObject &record, const QJsonObject &condition)
{
    for (auto it = condition.constBegin(); it != condition.constEnd(); ++it) {
        const QJsonObject test = it.value().toObject();
        const QString have = text(record.value(it.key()));
        if (test.contains(QLatin1String("value")) && have != test.value(QLatin1String("value")).toString())
            return false;
        if (test.contains(QLatin1String("in"))
            && !test.value(QLatin1String("in")).toString().split(QLatin1Char(',')).contains(have))
            return false;
    }
    return true;
}
} // namespace

CFakeSvrDirectory::CFakeSvrDirectory()
{
    loginRecord = QJsonObject{{"uuid", "S-1"},
                              {"userId", "7"},
                              {"unit", QJsonObject{{"id", 1}}},
                              {"servers", QJsonArray{QJsonObject{{"ip", "127.0.0.1"}, {"pPort", 8099}}}},
                              {"jurisdiction", QJsonObject{{"groupType", 0}}}};
}

void CFakeSvrDirectory::install(CFakeSoapService *service)
{
    // The handler captures this object without owning it, so the directory must outlive the
    // service's use of it. A handler set before is replaced.
    service->handler = [this](const CSoapRequest &request, CSoapReply &reply) { return answer(request, reply); };
}

void CFakeSvrDirectory::setDeviceServer(const QString &ip, quint16 port)
{
    // Replaces the whole list, so the login record then names just this one server.
    loginRecord.insert(QStringLiteral("servers"), QJsonArray{QJsonObject{{"ip", ip}, {"pPort", port}}});
}

void CFakeSvrDirectory::addUnit(int id, int parentId, const QString &name)
{
    add(1, QJsonObject{{"id", id}, {"pId", parentId}, {"unitName", name}});
}

void CFakeSvrDirectory::addGroup(int id, int unitId, int parentId, const QString &name)
{
    add(3, QJsonObject{{"id", id}, {"unitId", unitId}, {"pId", parentId}, {"groupName", name}});
}

void CFakeSvrDirectory::addDevice(const QString &id, int groupId, const QString &name, int width, int height)
{
    // Kind 5 records are identified by "deviceId" and have no "id" member, unlike kinds 1 and 3;
    // idKey() covers the difference for updates.
    add(5, QJsonObject{{"deviceId", id}, {"groupId", groupId}, {"deviceName", name}, {"width", width},
                       {"height", height}, {"color", 2}, {"cardType", "K3"}, {"version", "1.0"}});
}

namespace {
// The member that holds a record's id, by kind.
QString idKey(int kind)
{
    return kind == 5 ? QStringLiteral("deviceId") : QStringLiteral("id");
}
} // namespace

// Returns true once the reply is filled, even if nothing changed, and false for another operation,
// so that answer() goes on to login and getRecordList.
bool CFakeSvrDirectory::answerEdit(const CSoapRequest &request, CSoapReply &reply)
{
    const QString &method = request.method;
    const int kind = request.arg(QStringLiteral("modelId")).toInt();
    if (method == QLatin1String("add")) {
        QJsonObject record = QJsonDocument::fromJson(request.arg(QStringLiteral("jsonInfo")).toUtf8()).object();
        if (kind == 5) {
            // A range comes as the eight-digit prefix with its first and last number.
            const QString id = record.value(QStringLiteral("deviceId")).toString();
            const int first = record.value(QStringLiteral("minId")).toInt();
            const int last = record.value(QStringLiteral("maxId")).toInt();
            if (id.size() == 8) {
                for (int n = first; n <= last; ++n) {
                    // The number becomes four upper-case hex digits: prefix "00000001" with minId
                    // 9 and maxId 11 adds 000000010009, 00000001000A and 00000001000B. A minId
                    // above maxId adds nothing.
                    record.insert(QStringLiteral("deviceId"), id + QStringLiteral("%1").arg(n, 4, 16, QLatin1Char('0')).toUpper());
                    records[kind].append(record);
                }
            } else {
                // An id of another length is taken as one complete device id and stored as it
                // came.
                records[kind].append(record);
            }
        } else {
            // The new id is one above the highest numeric id of this kind: 1 and 4 give 5, an
            // empty list gives 1. It overwrites an id the request brought.
            int next = 1;
            for (const QJsonValue &v : records.value(kind))
                next = qMax(next, v.toObject().value(QStringLiteral("id")).toInt() + 1);
            record.insert(QStringLiteral("id"), next);
            records[kind].append(record);
        }
        reply = CSoapReply::ret(QStringLiteral("1"));
        return true;
    }
    if (method == QLatin1String("update")) {
        const QJsonObject change = QJsonDocument::fromJson(request.arg(QStringLiteral("jsonInfo")).toUtf8()).object();
        // A reference, not a copy: the edited record has to land in the stored array.
        QJsonArray &list = records[kind];
        for (int i = 0; i < list.size(); ++i) {
            QJsonObject record = list.at(i).toObject();
            // The change names its record by "id" for every kind, while a stored device has it
            // under "deviceId". Comparing as text lets 3 match "3".
            if (text(record.value(idKey(kind))) != text(change.value(QStringLiteral("id"))))
                continue;
            // Merges the change into the record, so members it doesn't mention keep their values.
            // "id" is left out because here it only selects the record.
            for (auto it = change.constBegin(); it != change.constEnd(); ++it) {
                if (it.key() != QLatin1String("id"))
                    record.insert(it.key(), it.value());
            }
            // at() gave a copy, so the record must be written back or the change is lost.
            list[i] = record;
            reply = CSoapReply::ret(QStringLiteral("1"));
            return true;
        }
        reply = CSoapReply::ret(QStringLiteral("0"));
        return true;
    }
    if (method == QLatin1String("batchDevicesMove")) {
        const QJsonObject move = QJsonDocument::fromJson(request.arg(QStringLiteral("json")).toUtf8()).object();
        const QStringList ids = move.value(QStringLiteral("deviceIds")).toString().split(QLatin1Char(','));
        QJsonArray &list = records[5];
        for (int i = 0; i < list.size(); ++i) {
            QJsonObject record = list.at(i).toObject();
            if (ids.contains(record.value(QStringLiteral("deviceId")).toString())) {
                // The group id keeps the JSON type it came with; conditions still match it, since
                // matches() compares text.
                record.insert(QStringLiteral("groupId"), move.value(QStringLiteral("groupId")));
                list[i] = record;
            }
        }
        // The answer is "1" even when none of the ids was found.
        reply = CSoapReply::ret(QStringLiteral("1"));
        return true;
    }
    if (method == QLatin1String("checkDeviceIds")) {
        const QJsonObject range = QJsonDocument::fromJson(request.arg(QStringLiteral("idJson")).toUtf8()).object();
        const QString low = range.value(QStringLiteral("minDeviceId")).toString();
        const QString high = range.value(QStringLiteral("maxDeviceId")).toString();
        QJsonArray taken;
        for (const QJsonValue &v : records.value(5)) {
            const QString id = v.toObject().value(QStringLiteral("deviceId")).toString();
            // Text order equals numeric order only for ids of equal length, hence the size test
            // first. From 000000010009 to 00000001000F, 00000001000a is taken: case is ignored and
            // digits sort before letters. Both ends belong to the range.
            if (id.size() == low.size() && id.compare(low, Qt::CaseInsensitive) >= 0
                && id.compare(high, Qt::CaseInsensitive) <= 0)
                taken.append(id);
        }
        // With no device in the range the answer is an array holding one empty string, not an
        // empty array.
        if (taken.isEmpty())
            taken.append(QString());
        reply = CSoapReply::ret(QString::fromUtf8(QJsonDocument(taken).toJson(QJsonDocument::Compact)));
        return true;
    }
    return false;
}

bool CFakeSvrDirectory::answer(const CSoapRequest &request, CSoapReply &reply)
{
    if (keepEdits && answerEdit(request, reply))
        return true;
    if (request.method == QLatin1String("login")) {
        // toHex() writes lower-case digits and the comparison below is exact, so a client has to
        // send its digest in lower case.
        QString digest = QString::fromLatin1(
            QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
        if (keepEdits) {
            // A stored user record can replace the digest, the last one of that name winning, but
            // it doesn't admit another account: the name is still checked against user.
            for (const QJsonValue &v : records.value(2)) {
                const QJsonObject record = v.toObject();
                if (record.value(QStringLiteral("userName")).toString() == request.arg(QStringLiteral("userName"))
                    && record.contains(QStringLiteral("password")))
                    digest = record.value(QStringLiteral("password")).toString();
            }
        }
        if (request.arg(QStringLiteral("userName")) != user)
            reply = CSoapReply::ret(QStringLiteral("9004"));
        else if (request.arg(QStringLiteral("password")) != digest)
            reply = CSoapReply::ret(QStringLiteral("9005"));
        else
            reply = CSoapReply::ret(QString::fromUtf8(QJsonDocument(loginRecord).toJson(QJsonDocument::Compact)));
        return true;
    }
    if (request.method != QLatin1String("getRecordList"))
        return false;
    const int kind = request.arg(QStringLiteral("modelId")).toInt();
    // A missing or unparsable condition becomes an empty object, which selects all records of the
    // kind.
    const QJsonObject condition =
        QJsonDocument::fromJson(request.arg(QStringLiteral("condition")).toUtf8()).object();
    QJsonArray found;
    for (const QJsonValue &v : records.value(kind)) {
        if (matches(v.toObject(), condition))
            found.append(v);
    }
    const int size = request.arg(QStringLiteral("pageSize")).toInt();
    if (size > 0) {
        // Pages count from 1, and a missing or zero pageIndex means the first. With 25 matches and
        // pageSize 10, page 3 covers indexes 20 to 24; a page past the end is an empty array.
        const int page = qMax(1, request.arg(QStringLiteral("pageIndex")).toInt());
        QJsonArray slice;
        for (int i = (page - 1) * size; i < found.size() && i < page * size; ++i)
            slice.append(found.at(i));
        found = slice;
    }
    // A single unit asked by id comes as the record itself, as the service sends it.
    if (kind == 1 && size == 1 && found.size() == 1 && condition.contains(QLatin1String("id")))
        reply = CSoapReply::ret(QString::fromUtf8(QJsonDocument(found.at(0).toObject()).toJson(QJsonDocument::Compact)));
    else
        reply = CSoapReply::ret(QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact)));
    return true;
}
