#ifndef SVRUPLOADROAD_H
#define SVRUPLOADROAD_H

// What sending a screen in server mode needs of the upload to the server's FTP store. The device
// centre's upload fills these operations in; while they are empty, server mode has no road to the
// store and the Send action reports that the project could not be put on the server.

#include <QString>
#include <QStringList>
#include <functional>

struct CSvrUploadRoad
{
    // True when the service already records the export of this list file; the fetch target
    // (folder URL, ",", server-side list file) comes back through the second argument.
    std::function<bool(QString, QString &)> getFileListInfo_svr;
    // True when an upload of this export (screen ID, list file) was started in this run and is
    // still running or has succeeded; gives its fetch target, the serial of its Upload task and
    // whether it still runs (the devices then wait for it).
    std::function<bool(QString, QString, QString &, quint16 *, bool *)> findUploadTask;
    // Asks the service which of the files (joined by ",") its store lacks and prepares their
    // upload; gives the folder URL and one entry per file: "name,url,exists".
    std::function<bool(QString, QString &, QStringList &)> uploadFileList;
    // Queues and starts the prepared upload with the server-side list file (folder URL, its name,
    // the export's list file, screen ID, screen Name, total size or 0); the Upload task's serial.
    std::function<quint16(QString, QString, QString, QString, QString, qint64)> upload;
};

extern CSvrUploadRoad gSvrUploadRoad;

// Puts what the store lacks of the export named by listFile (in down/) on the server; true when
// the upload was started, with the fetch target for the devices and the serial to queue behind.
bool uploadProject_svr(QString listFile, QString projectId, QString projectName, QString &target,
                       quint16 *uploadSno);

#endif // SVRUPLOADROAD_H
