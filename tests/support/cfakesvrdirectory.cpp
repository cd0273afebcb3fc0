#include "cfakesvrdirectory.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QStringList>

#include "cfakesoapservice.h"

namespace {
QString text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return QString();
}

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
    service->handler = [this](const CSoapRequest &request, CSoapReply &reply) { return answer(request, reply); };
}

void CFakeSvrDirectory::setDeviceServer(const QString &ip, quint16 port)
{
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
    add(5, QJsonObject{{"deviceId", id}, {"groupId", groupId}, {"deviceName", name}, {"width", width},
                       {"height", height}, {"color", 2}, {"cardType", "K3"}, {"version", "1.0"}});
}

bool CFakeSvrDirectory::answer(const CSoapRequest &request, CSoapReply &reply) const
{
    if (request.method == QLatin1String("login")) {
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5).toHex());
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
    const QJsonObject condition =
        QJsonDocument::fromJson(request.arg(QStringLiteral("condition")).toUtf8()).object();
    QJsonArray found;
    for (const QJsonValue &v : records.value(kind)) {
        if (matches(v.toObject(), condition))
            found.append(v);
    }
    const int size = request.arg(QStringLiteral("pageSize")).toInt();
    if (size > 0) {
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
