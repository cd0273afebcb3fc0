#ifndef CSVRRECORDS_H
#define CSVRRECORDS_H

// Records of the management service that the device centre keeps: its FTP servers and its
// resources, the record kinds (modelId) of the service's record operations, and whom a request
// to the service is for.

#include <QString>
#include <QtGlobal>

namespace SvrModels {
enum CSvrModel : int {
    Unit = 1,
    User = 2,
    Group = 3,
    Device = 5,
    FtpSvr = 6,
    Program = 10,
    Resource = 12,
    Task = 16
};
}
using CSvrModel = SvrModels::CSvrModel;

// Whom a request to the management service is for: the operator, who waits for its answer (the
// window keeps out of the way until it is in), or work the program does on its own that nobody
// waits for (an upload's program record), which must never keep the operator waiting.
enum class SvrRequestKind : quint8 { Operator, Background };

// One FTP server of the service's store. url is "ftp://user:password@ip:port/path" with the user
// name and password percent-encoded, so any character of them leaves the address readable; it
// carries the password: never log or show it as it is (urlWithoutPassword, ctaskinfo.h).
struct CFtpSvrInfo
{
    QString id;
    QString url;
    int resCount = 0;
    qint64 resSize = 0;
    qint64 maxSize = 0;
};

// One resource (a file in a store) of the service.
struct CResInfo
{
    QString id;
    QString ftpSvrId;
    QString filePath;
    qint64 size = 0;
    int programCount = 0;
};

#endif // CSVRRECORDS_H
