#ifndef SVRUPLOADROAD_H
#define SVRUPLOADROAD_H

// What sending a screen in server mode needs of the upload to the server's FTP store. The device
// centre's upload fills these operations in; while they are empty, server mode has no road to the
// store and the Send action reports that the project could not be put on the server.
// The operations that ask the management service return at once: their done runs from the event
// loop once the answer is in (never inside the call), and not at all once context is gone.

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

struct CSvrUploadRoad
{
    // recorded: the service already records the export; target is then its fetch target
    // (folder URL, ",", server-side list file).
    using ListInfoDone = std::function<void(bool recorded, const QString &target)>;
    // ok: the service named the store folder of the server-side list (folderUrl) and gave one
    // entry "name,url,exists" per file of the export; the upload of what the store lacks is
    // prepared then.
    using FileListDone = std::function<void(bool ok, const QString &folderUrl, const QStringList &entries)>;

    // Asks the service whether it records the export of this list file.
    std::function<void(QString listFile, QObject *context, ListInfoDone done)> getFileListInfo_svr;
    // True when an upload of this export (screen ID, list file) was started in this run and is
    // still running or has succeeded; gives its fetch target, the serial of its Upload task and
    // whether it still runs (the devices then wait for it). Asks nobody.
    std::function<bool(QString, QString, QString &, quint16 *, bool *)> findUploadTask;
    // Asks the service which of the files (joined by ",") its store lacks and prepares their upload.
    std::function<void(QString files, QObject *context, FileListDone done)> uploadFileList;
    // Queues and starts the prepared upload with the server-side list file (folder URL, its name,
    // the export's list file, screen ID, screen Name, total size or 0); the Upload task's serial.
    std::function<quint16(QString, QString, QString, QString, QString, qint64)> upload;
};

extern CSvrUploadRoad gSvrUploadRoad;

// started: the upload was started, with the fetch target for the devices and the serial to queue
// behind.
using SvrUploadDone = std::function<void(bool started, const QString &target, quint16 uploadSno)>;

// Puts what the store lacks of the export named by listFile (in down/) on the server. Returns at
// once; done runs from the event loop, and not at all once context is gone. The upload starts
// only when stillWanted() (asked once the service's answer is in) says so: a project deleted
// meanwhile puts nothing on the server, and done(false) follows.
void uploadProject_svr(QString listFile, QString projectId, QString projectName, QObject *context,
                       std::function<bool()> stillWanted, SvrUploadDone done);

#endif // SVRUPLOADROAD_H
