#ifndef CFAKESVRDIRECTORY_H
#define CFAKESVRDIRECTORY_H

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class CFakeSoapService;
struct CSoapRequest;
struct CSoapReply;

// The records of a management service for the fake SOAP service: it answers login for one
// account, and getRecordList by kind (modelId) with the records whose members match the
// condition ({"field":{"value":"x"}} or {"field":{"in":"a,b"}}, values compared as text), a page
// at a time (pageSize 0: all of them). Operations it does not know fall through to the service's
// other scripts.
class CFakeSvrDirectory
{
public:
    QString user = QStringLiteral("ann");
    QString password = QStringLiteral("secret"); // the typed password; the service checks its MD5
    // The login record; its "unit" names the user's unit.
    QJsonObject loginRecord;
    QHash<int, QJsonArray> records;
    // When set, the directory also keeps what it is sent: add, update and batchDevicesMove change
    // the records (answer "1", or "0" for an update of a record it does not hold), checkDeviceIds
    // lists the devices of the range, and login takes a user record's "password" digest when the
    // user has one.
    bool keepEdits = false;

    CFakeSvrDirectory();
    // Answers through the service from now on.
    void install(CFakeSoapService *service);
    // A device server address for the login record.
    void setDeviceServer(const QString &ip, quint16 port);

    void add(int kind, const QJsonObject &record) { records[kind].append(record); }
    // A unit, a group and a device record of the shapes the service keeps.
    void addUnit(int id, int parentId, const QString &name);
    void addGroup(int id, int unitId, int parentId, const QString &name);
    void addDevice(const QString &id, int groupId, const QString &name, int width = 64, int height = 32);

    bool answer(const CSoapRequest &request, CSoapReply &reply);

private:
    bool answerEdit(const CSoapRequest &request, CSoapReply &reply);
};

#endif // CFAKESVRDIRECTORY_H
