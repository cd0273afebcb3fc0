#ifndef FTPCLIENT_H
#define FTPCLIENT_H

// The FTP client of server mode: a queue of transfer jobs to and from an FTP store, run one job at
// a time on one logged-in connection that the files of a job (and later jobs to the same server)
// share. It runs in the thread that made it, driven by the event loop (libcurl's multi interface
// on socket notifiers), and reports each job's progress in percent and its end by two signals.

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QSocketNotifier;
class QTimer;

// One file of a job.
struct CLoadInfo
{
    CLoadInfo() = default;
    CLoadInfo(const QString &url, const QString &file, const QString &remoteDir, const QString &localDir)
        : strUrl(url), strFile(file), strRemoteDir(remoteDir), strLocalDir(localDir)
    {
    }
    QString strUrl;       // ftp://user:password@host:port/path/ of the server and its base folder
    QString strFile;      // the file's path under the local base folder and the remote folder ("/" allowed)
    QString strRemoteDir; // folder entered after the URL's path; may be empty
    QString strLocalDir;  // local base folder, e.g. "down/"
};

// One job: the files of one task, transferred in list order. The job owns its items.
struct CLoadInfo_list
{
    ~CLoadInfo_list() { qDeleteAll(lstInfo); }
    quint16 iSno = 0;        // the task serial that the job's signals carry
    bool bDownload = false;  // true: get files from the server; false: put files to it
    qint64 iTotal = 0;       // bytes of the whole job; 0: the client adds the local files up
    quint8 iFlag = 0;        // for whoever prepared the job; the client does not use it
    QList<CLoadInfo *> lstInfo;
};

// Splits a path at its last "/": without one the folder is empty and the name is the whole path.
void splitFilePath(const QString &path, QString &folder, QString &name);

// True for a relative path that stays below its base folder: no empty path, no leading "/", no
// ".." segment, no backslash and no control character.
bool isSafeRelativePath(const QString &path);

class ftpClient : public QObject
{
    Q_OBJECT
public:
    explicit ftpClient(QObject *parent = nullptr);
    ~ftpClient() override;

    // Jobs waiting. The owner appends a job and calls run(); the client owns a job from then on
    // and frees it when it has ended.
    QList<CLoadInfo_list *> lstTask;

    // Starts the first waiting job when no job runs. Nothing is reported from inside this call:
    // the job's signals come from the event loop, so the caller can finish its own bookkeeping
    // (queue what waits for the job) before the job can end.
    void run();

    bool isBusy() const { return m_busy; }
    // Serial of the running job (0 when idle).
    quint16 currentSno() const { return m_busy ? m_sno : 0; }

    // Bytes of the local files of an upload job (base folder + path; a missing file counts 0);
    // 0 for a download job.
    static qint64 getLoadFileSize(const CLoadInfo_list *job);

signals:
    // The job with serial AiID ended: errID 0 success, 1 failure. Exactly once per job.
    void finish(ushort errID, ushort AiID);
    // Progress of the running job in percent, with its serial as decimal text.
    void pbChange(int value, QString AiSno);

private:
    struct Sockets
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    void startNextFile();
    bool startFile(CLoadInfo *item);
    void fileDone(int curlCode);
    void failJob(const char *why);
    void endJob(bool ok);
    void closeFile(bool removePartial);
    void resetConnection();
    void afterCurl();
    void reportProgress(bool final);
    void armWatchdog(int ms);

    // libcurl's callbacks reach the members through this.
    friend struct FtpCurlGlue;
    void pump();
    void rewatch();

    void *m_multi = nullptr; // CURLM
    void *m_easy = nullptr;  // CURL, kept between files and jobs so that its connection is reused
    QHash<int, Sockets> m_sockets;
    QTimer *m_curlTimer = nullptr;
    QTimer *m_timer = nullptr; // the watchdog of the login and of stalled transfers
    bool m_inCurl = false;
    bool m_transferRunning = false;

    // The running job.
    CLoadInfo_list *m_job = nullptr;
    bool m_busy = false;
    bool m_download = false;
    quint16 m_sno = 0;
    qint64 m_jobTotal = 0;
    qint64 m_jobDone = 0;
    int m_lastPercent = -1;

    // The running file.
    QUrl m_url;
    QFile m_file;
    QString m_localPath;
    qint64 m_fileTotal = 0;
    qint64 m_fileDone = 0;
    qint64 m_fileRead = 0;
    bool m_greeted = false;  // the server greeted this file's transfer: a new connection
    bool m_loggedIn = false; // the connection of this file's transfer is logged in
    QElapsedTimer m_activity; // since bytes last moved or the server last answered
};

#endif // FTPCLIENT_H
