#ifndef CDMCENTER_H
#define CDMCENTER_H

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "clocalnet.h"
#include "creplybook.h"
#include "csvrrecords.h"
#include "sendcounts.h"

class QDataStream;
class QTimer;
class CIniSettings;
class CLED_device;
class CLedDataDeal;
class CTransDevice;
class CTaskInfo;
class CSvrSession;
class CBusyGuard;
class ftpClient;
struct CLoadInfo_list;
class CSoapTrans;
struct CFreshItem;
struct cJSON;

// Default values of the device centre's settings.
namespace DMDefaults {
constexpr quint16 DevListenPort = 55555;
constexpr quint16 DevSendPort = 44444;
constexpr quint16 DevSvrPort = 8090;
constexpr quint16 WebPort = 8080;
constexpr quint16 SvrPort = 8099;
constexpr quint16 FtpPort = 21;
// Bytes asked for the UDP socket's send buffer (setting SendBuffer; 0: the system's default).
constexpr int SendBuffer = 4 * 1024 * 1024;
extern const char WebIP[];
extern const char WebPost[];
extern const char WebPath[];
extern const char WebUser[];
extern const char WebPwd[];
extern const char FtpPwd[];
extern const char DhcpAccessCode[];
extern const char AdvancedPwd[];
// The code the password prompt expects when its caller names none.
extern const char AccessCode[];
}

// The device centre: network settings, the transport, the receive side, the device list and the
// network start in LAN mode (UDP to the controllers, embedded FTP server) or server mode (log-in to
// the management service, TCP to the device server).
class CDMCenter : public QObject
{
    Q_OBJECT
public:
    explicit CDMCenter(QObject *parent = nullptr);
    ~CDMCenter() override;

    bool bFtpStarted = false;
    quint16 iSno = 0;
    quint16 iLastSno = 0;
    quint16 iLastErrID = 0;
    QMap<int, CTaskInfo *> *lstTask = nullptr;
    QDataStream *p_outStream = nullptr;
    QString strLocalIP;
    QString strCurIP;
    quint16 iDevListenPort = DMDefaults::DevListenPort;
    quint16 iDevSendPort = DMDefaults::DevSendPort;
    bool bNetDirect = false;
    QString strWebIP;
    quint16 iWebPort = DMDefaults::WebPort;
    QString strWebPost;
    QString strWebPath;
    QString strWebUser;
    QString strWebPwd;
    QString strUser;
    QString strPwd;
    QString strSvrIP;
    quint16 iSvrPort = DMDefaults::SvrPort;
    bool bCanSetID = false;
    bool bLinked = false;
    bool bLinkSvr = false;
    QByteArray baFtpUrl;
    CLED_device *p_curDevice = nullptr;
    CTransDevice *p_transDevice = nullptr;
    CLedDataDeal *p_dataDeal = nullptr;
    // The management service: the session the start-up's factory made (it owns the client), and
    // the client itself, which the server operations below use.
    CSvrSession *p_svrSession = nullptr;
    CSoapTrans *p_soapTrans = nullptr;
    QMap<quint16, QList<QByteArray> *> *p_lstTaskSend = nullptr;
    QString strUnitID;
    // The service's FTP servers and resources by id; created by their first reload, owned here.
    QMap<QString, CFtpSvrInfo *> *p_mapFtpSvr = nullptr;
    QMap<QString, CResInfo *> *p_lstRes = nullptr;
    QString strUnitTree;
    QString strFtpPwd;
    QString strDhcpCode;
    QString strAdvancedPwd;
    // Setting AccessCode: what the password prompt expects when its caller sets no code of its own.
    QString strAccessCode = QLatin1String(DMDefaults::AccessCode);
    // Setting FtpPort: the embedded FTP server listens there instead of the port of Tallowd.conf;
    // 0 (no such key) keeps the file's port.
    quint16 iFtpPort = 0;
    // Setting SendBuffer: bytes asked for the send buffer of the UDP socket to the signs (see
    // CTransDevice::iSendBufferAsk); 0 leaves the system's default. Read when the transport opens.
    int iSendBuffer = DMDefaults::SendBuffer;
    // What became of the datagrams sent on the local network since the transport was made (all
    // zero without one); a search or a send reports the difference over its own span.
    CSendCounts sendCounts() const;
    // The UDP socket's send buffer in bytes (0 without one).
    int sendBufferBytes() const;
    // The MD5 hex digest the server login sends in place of the password: set by the login dialog
    // for a remembered user, whose password itself is never kept. Empty: the digest of strPwd.
    QString strPwdDigest;
    QString loginDigest() const;
    // Scramble key of the frames and its fallback (settings EncodeKey and FallbackKey).
    QByteArray baEncodeKey;
    QByteArray baFallbackKey;

    // Settings.
    void loadSetting(CIniSettings *settings);
    void saveSetting(CIniSettings *settings);
    void setLinkSvr(bool AbLinkSvr);

    // Network.
    bool createTransport();
    // What a sender reads right after sending: in server mode a frame was taken when the link is up
    // (bLinked) or being opened after no failed attempt, when it waits for the link and leaves once
    // it is up; an attempt that fails after all is told by linkFailed (and connectChange). After a
    // failed attempt frames are refused until the link is up again. In LAN mode it is bLinked.
    bool linkReady() const;
    void initLocalIp();
    bool checkNetDirectIp();
    // Directed broadcast of the interface in use (255.255.255.255 when none is known).
    QHostAddress broadcastAddr() const;
    // Index of the interface in use (0 when none is known).
    int interfaceIndex() const;
    // updateLocalIp with the interfaces already listed (listing them takes a while: a send to
    // many devices lists them once).
    bool updateLocalIpFrom(const QMap<QString, CLocalIf> &ifs);
    // The same for a device's address given by the caller, whatever device is current.
    bool updateLocalIpFor(const QHostAddress &devAddr, const QMap<QString, CLocalIf> &ifs);

    // Replies by serial. The waits for a reply read them here; a reply stays until it is taken
    // or its serial is handed out again.
    bool hasReply(quint16 sno) const;
    bool takeReply(quint16 sno, CReplyInfo *info = nullptr);
    void forgetReply(quint16 sno);
    static const int MaxKeptReplies = 1024;
    // What startNetwork gives while its outcome is still to come: no result yet.
    static constexpr ushort NetworkStartPending = 0xFFFE;
    // A network start waits (a LAN start for its second FTP try, a server-mode start for the
    // service's answers and the link); its finishLogin is still to come.
    bool networkStartPending() const { return m_ftpRetryPending || m_svrStartPending; }

    // Device list and selection.
    void selectDefaultDevice();
    void setCurDevice(CLED_device *device);
    bool setCurDeviceById(const QString &id);
    void clearDevOnline();
    int countSelDevices();
    bool hasSelDevice();
    bool hasSelSvrDevice();
    void setCurFirstSelDevice();
    int checkSelDevice();
    QString getCurNetAddr();
    void clearScanTable();
    void setScanEntry(int index, int value);
    // Replays the parameter file read from p_outStream into the default record and the selected
    // records. False, with every record left as it was, when the bytes are not a complete
    // parameter file (see isParamFileData).
    bool loadParamStream();
    // Whether bytes are exactly a parameter file: a "plscan" frame of 512 values, then a "plinfo"
    // frame of 18 values, and nothing else.
    static bool isParamFileData(const QByteArray &bytes);

    // Serials and tasks.
    // The next serial into iSno, past the serials that tasks hold; a reply kept from the serial's
    // earlier use is forgotten.
    void buildNewSno();
    // Registers a task under iSno and announces it through the signal of the same name (connect
    // to that with QOverload<CTaskInfo *>::of(&CDMCenter::addTask)). The texts come in the order
    // content, strPara3, strPara1, strPara2.
    void addTask(quint8 type, QString target, int state, QByteArray *payload, QString content,
                 QString para3, QString para1, QString para2);
    void addTaskSend(quint16 sno, QByteArray frame);
    // The task of the serial written in decimal in the text; null for text that is no serial.
    CTaskInfo *findTask(QString sno);
    // A kept reply, left in place for the caller's own wait.
    bool peekReply(quint16 sno, CReplyInfo *info = nullptr) const;
    // A device that a send to several devices left still fetching when its progress box closed
    // (it went silent, or the operator closed the box): a Send task in state Sending stands for
    // it in the task table, and its later progress, txOK or txErr still ends that task. A task
    // that hears nothing for gWaitTimes.lateTransferSilenceMs after its last report (or after it
    // was made) ends as failed and timed out; so does the one a new send to the device replaces.
    void watchLateTransfer(const QString &AstrID, const QString &AstrProject);
    void forgetLateTransfer(const QString &AstrID);
    // The embedded FTP server refused a client at this IPv4 address (host order): ftpRefused for
    // every listed device there.
    void noteFtpRefusal(quint32 AiIpv4);
    // Called when an Upload task ends with success: the server upload installs its completion here.
    std::function<void(CTaskInfo *)> uploadFinished;

    // Command senders. Each returns the serial of the last frame it sent, or -1 when it sent
    // nothing (the builder refused the command, or there was no device to send to): a serial is
    // never confused with a refusal.
    int sendCmd(QByteArray payload, bool task, quint8 type);
    int sendCmdDual(QByteArray payload, bool task, quint8 type);
    int writeCmd(QByteArray payload);
    int resendCmd(QByteArray payload);
    // The discovery query, to every controller on the link. It never waits: the answers fill the
    // device map as they come, and the caller listens for as long as it wants from a timer of its
    // own (a window that waited here would hold its objects while clicks and replies change them).
    int searchDevice();
    int sendCmdGetDevInfo(QByteArray id);
    int sendCmdGetDevParam(CLED_device *device);
    int sendCmdSetDevParam();
    int sendCmdPowerSwitch(bool on);
    int sendCmdClearScreen();
    int sendCmdTiming(QDateTime time);
    // Screen parameters to the current device; the result is their serial (-1: nothing went out).
    // With gamma the gamma table follows from the event loop, nothing waits inside the call: once
    // the device took the parameters (code 0), or after gWaitTimes.paramWaitMs without a final
    // answer, it goes to the same record, found again by its id whatever is current by then. A
    // device that refuses the parameters gets no gamma table. done (when given, and only when the
    // parameters went out) runs then with the serial whose reply tells the outcome: the gamma
    // table's, the parameters' own after a refusal (their kept reply carries the device's code), or
    // -1 when the record left the list meanwhile. The follow-up belongs to context (the centre when
    // null): once context is gone nothing more is sent and done never runs.
    int sendCmdSetDevParamEx(bool gamma, QObject *context = nullptr, std::function<void(int sno)> done = {});
    // Sends with the listed record of that id current for the call (the default record when
    // defaultRecord), then makes the record that was current before current again. -1, and nothing
    // sent, when the id is no longer listed. For frames that go out from the event loop, long after
    // the record was chosen: they reach that record's device, never whichever is current by then.
    int sendToRecord(const QByteArray &id, bool defaultRecord, const std::function<int()> &send);
    int sendCmdSetScan();
    int sendCmdStep(int a, int b);
    int sendCmdSetAlias();
    int sendCmdSetID();
    int sendCmdSetHeart();
    int sendCmdGetHeart();
    int sendCmdGetPower();
    int sendCmdSetPower();
    int sendCmdGetBright();
    int sendCmdSetBright();
    int sendCmdSetWifi();
    int sendCmdGetWifi();
    int sendCmdGetOnlineDevices();
    int sendCmdRtFresh(int pid, int rid, QRect rect, int cid, int time);
    int sendCmdRtFreshItems(int pid, QList<CFreshItem *> items);
    int sendCmdGetAPN();
    int sendCmdSetAPN();
    int sendCmdSetNet();
    int sendCmdReboot();
    // Writers: the same frames into p_outStream (a command file is frames one after another).
    int writeCmdPlayModel();
    int writeCmdDevParam();
    int writeCmdTiming(QDateTime time);
    int writeCmdClearScreen();
    int writeCmdPower();
    int writeCmdBright();
    int writeCmdScan();
    int writeCmdDevParamEx(bool gamma);
    int writeCmdSmartSet();
    int writeCmdNetType();
    int writeCmdPowerSwitch(bool on);
    int writeCmdScanGroup();
    int writeCmdWifi();
    int writeCmdAPN();
    // Where discovery goes; null (the default): the directed broadcast of the interface in use and
    // the limited broadcast 255.255.255.255 out of that interface, which also reaches a sign whose
    // address lies outside the PC's subnet (a factory address on a direct cable).
    QHostAddress addrSearch;

    // Download of programs and upgrades (see docs/device-protocol.md on sending a screen), in
    // server mode: on the local network it sends nothing and returns false, as sends there go
    // through CDownLoadRun.
    bool sendCmdDownLoad(int AiType, QString AstrFile, QString AstrProject, QString AstrProjectID,
                         QString AstrListFile, bool AbQueued, quint16 AiWaitSno);
    // The server road of sendCmdDownLoad for the listed device of that id, handed to the command
    // builder with the task: neither the current device nor the builder's envelope changes, so a
    // send to several devices leaves nothing of one device behind for the next (or for whatever
    // else is current meanwhile). False as sendCmdDownLoad, and for an id no longer listed.
    bool sendCmdDownLoadSvr(const QByteArray &AbaDeviceId, int AiType, QString AstrFile, QString AstrProject,
                            QString AstrProjectID, QString AstrListFile, bool AbQueued, quint16 AiWaitSno);

    // Upload of a screen's files to the server's FTP store. The FTP client is made on first use
    // and reports to updateRes_dealTask and taskPbChange; p_ftpTask is the job being prepared,
    // which upload() hands to the client's queue.
    ftpClient *p_ftpClient = nullptr;
    CLoadInfo_list *p_ftpTask = nullptr;
    void ensureFtpClient();
    // A new empty job as p_ftpTask (one prepared earlier and never queued is dropped).
    void prepareUploadJob();
    // An Upload task of this run for the screen ID and the export's list file that is still
    // running or has succeeded (a failed one is never taken): its serial, whether it still runs,
    // and the fetch target "<folder URL>,<server-side list file>".
    bool findUploadTask(QString AstrID, QString AstrListFile, QString &AstrTarget, quint16 *AiSno,
                        bool *AbRunning = nullptr);
    // Adds the server-side list file to the prepared job, records the Upload task (type 96) and
    // queues the job; the task's serial. Nothing is reported from inside this call.
    quint16 upload(QString AstrUrl, QString AstrFile, QString AstrListFile, QString AstrID, QString AstrName,
                   qint64 AiSize);
    // The parts that ask the management service (karv_webserver defines them). Each returns at
    // once: done runs from the event loop when the answers are in, and not at all once context is
    // gone. recorded: the service records the export of this list file; the fetch target
    // "<folder URL>,<server-side list file>" comes with it.
    using ListInfoDone = std::function<void(bool recorded, const QString &target)>;
    void getFileListInfo_svr(QString AstrFile, QObject *context, ListInfoDone done);
    // Asks the service which of the export's files (joined by ",") its store lacks and prepares
    // their job when the answer is in; ok with the folder URL of the server-side list and one entry
    // "name,url,exists" per file of this export. Names the export does not hold are dropped.
    using FileListDone = std::function<void(bool ok, const QString &url, const QStringList &files)>;
    void uploadFileList(QString AstrFiles, QObject *context, FileListDone done);
    // Records the uploaded export as the screen's program record (added, or updated with the
    // files added and deleted). Installed as uploadFinished. Returns at once: the records are
    // written one after another in the order their uploads ended, each asked for once its
    // predecessor is written. Nobody waits for them: their requests are background requests,
    // which queue with the operator's but never make the program busy.
    void afterUpload(CTaskInfo *task);
    void updateUnitIDs();
    void clearFtpSvrMap();
    QString getFtpSvrId(const QString &url);
    void clearResList();

    // Server operations on the management service (karv_webserver defines them: callers link it).
    // Each queues its requests with the service client, logging in first when no session is open,
    // and returns at once; done runs from the event loop when the answers are in, and not at all
    // once context is gone. Nothing waits inside them.
    using SvrDone = std::function<void(bool ok)>;
    // Runs go at once when a session is open, else after a log-in (whatever its outcome: a request
    // without a session gets the service's own refusal). kind: whom the log-in is for (see
    // CSoapTrans::request), the same as for the requests that go asks.
    void withSession(QObject *context, std::function<void()> go, SvrRequestKind kind = SvrRequestKind::Operator);
    // Opens a session for strUser/strPwd (the password goes out as its MD5 digest): 0 with a
    // session, -1 for an empty answer or one that is neither a number nor JSON, 1 a fault, 2 a
    // time-out or an incomplete answer, else the service's code (9004 no such user, 9005 wrong
    // password).
    void login(QObject *context, std::function<void(int result)> done,
               SvrRequestKind kind = SvrRequestKind::Operator);
    // The logged-in user's unit as a tree node: done(true when the record was complete, the node
    // read from the answer or null); the receiver owns the node.
    void getUnit(QObject *context, std::function<void(bool ok, cJSON *tree)> done);
    // Reloads the service's FTP servers into p_mapFtpSvr when the answer is in (until then the
    // ones loaded before stay): done(true when at least one was stored).
    void updateFtpSvr(QObject *context, SvrDone done);
    // Reloads the service's resources into p_lstRes the same way: done(true when the answer was
    // read as a list).
    void updateResInfo(QObject *context, SvrDone done);
    // One level's records of that kind as children of node, page after page; node must live until
    // done (the tree loads below own theirs).
    void getChildRecords(cJSON *node, int kind, const QString &field, QObject *context, SvrDone done);
    // A whole tree below root, each unit and group asked about once (see TreeWalk). The load owns
    // root meanwhile and hands it to done, loaded as far as it got (ok false: a level failed); the
    // receiver owns it then. When context goes first the load ends and deletes it.
    using TreeDone = std::function<void(bool ok, cJSON *tree)>;
    void loadDevTree(cJSON *root, QObject *context, TreeDone done);
    void loadUserTree(cJSON *root, QObject *context, TreeDone done);
    // Rebuilds the unit tree from strUnitTree and loads its groups and devices into a tree of its
    // own, which becomes gUnitTree when the load ends (also when a level failed, with what came
    // before it); ok false when a level could not be loaded.
    void updateDevTree_svr(QObject *context, SvrDone done);
    // The records of the management dialogs, answered the same way. The name check: 1 the
    // service holds a unit (kind 1) or user (kind 2) of that name, 0 none, -1 not known (no
    // answer, or an error code).
    void listHasItemName(const QString &name, quint8 kind, QObject *context, std::function<void(int found)> done);
    // The service's answer as text: for the id check the taken ids of the range as a JSON list
    // ([""] when none is taken; "-1" for a range that is not hexadecimal, which is never sent);
    // for a write "1" when it went through. updateData sends record as it stands at the call:
    // the caller may free it at once. A new record is added, kind 6 of an existing one is a move
    // of devices (the record holds "deviceIds"), any other kind an update.
    using TextDone = std::function<void(const QString &answer)>;
    void checkDeviceIds(const QString &minId, const QString &maxId, QObject *context, TextDone done);
    void updateData(const cJSON *record, int kind, bool isNew, QObject *context, TextDone done);
    // Deletes the records of the comma-separated ids; ok when the service answered "1".
    void deleteData(const QString &ids, int kind, const QString &p1, QObject *context, SvrDone done);
    // The users of the units (a comma-separated id list) by id; ok false when the service's answer
    // lists no records (a fault, no answer in time, an error code). Returns at once (see above).
    using UsersDone = std::function<void(bool ok, const QMap<int, QString> &users)>;
    void getAllUserByUnitIDs(QString unitIds, QObject *context, UsersDone done);
    // The task records of the condition (its "%1" stands for the creator) of kind filter (see
    // CSoapTrans::parseData_task) by record id: those of creatorId, named creatorName, or with no
    // creatorId those of every user of the session's units, one request per user. ok false when a
    // request failed (the tasks then hold what came before). The tasks are the query's: they are
    // deleted when done returns. Returns at once (see above).
    using HistoryDone = std::function<void(bool ok, const QMap<int, CTaskInfo *> &tasks)>;
    void getTaskHistory_svr(quint8 filter, QString condition, QString creatorId, QString creatorName,
                            QObject *context, HistoryDone done);
    // Pages one level may take (500 records a page) before its load gives up.
    static const int MaxRecordPages = 200;
    // Levels a tree load descends at most.
    static const int MaxTreeDepth = 64;
    // Units and groups one tree load asks about at most.
    static const int MaxTreeRecords = 20000;

    // The port the controllers are told to fetch their files from: the one the embedded FTP server
    // listens on, else FtpPort, else 21.
    quint16 ftpPortInUse() const;

    // Hooks that tests replace: the embedded FTP server engine (Tallowd.conf and Tallowd.log of the
    // working folder) and the factory of the management-service client.
    std::function<bool()> ftpStart;
    std::function<void()> ftpStop;
    std::function<quint16()> ftpListenPort;
    // Logins the embedded FTP server would still accept now; -1: no limit (or no server).
    std::function<int()> ftpLoginRoom;
    // The IPv4 addresses the embedded FTP server has logged in now (one per session).
    std::function<QList<quint32>()> ftpLoginAddresses;
    std::function<CSvrSession *(CDMCenter *)> svrSessionFactory;

signals:
    void connectChange();
    void finishLogin(ushort AiRes);
    void updateDevice(QString AstrID);
    void taskProgress(int value, QString AiID);
    void addTask(CTaskInfo *task);
    // A reply was kept under this serial (recordReply): what the reply waits wake on.
    void replyKept(quint16 sno);
    // The embedded FTP server turned this device away by one of its limits (its login, or its
    // connection); reported in the GUI thread.
    void ftpRefused(QString AstrID);
    // Server mode: the link to the device server could not be opened; the frames that waited for
    // it were dropped.
    void linkFailed();

public slots:
    // Starts the network of the mode and tells the outcome by finishLogin. In local network mode
    // an FTP server that cannot start at once (its port is taken, or needs rights this user lacks)
    // is tried again after ftpRetryMs from a timer instead of a wait: the call then returns
    // NetworkStartPending and the outcome comes by finishLogin once that try has run (with no
    // pause set, the second try follows at once). In server mode the start always returns
    // NetworkStartPending (unless there is no service client: 2) and goes on from the answers:
    // log-in, the unit, the link to the device server, the FTP servers; finishLogin tells 0, or
    // the first failure (2 or the service's code, 3, 4). The busy state is held until then. A
    // start while another's outcome is pending makes its own tries and the pending one is dropped
    // (it tells nothing).
    ushort startNetwork();
    // The network start of start-up: startNetwork, whose result is told by finishLogin only.
    void startNetworkAtStart();
    // Starts the DHCP server on the address in use through the transport; false without one.
    bool startDHCP();
    void connected();
    void disconnected();
    // The link could not be opened: the tasks of the frames that waited for it fail.
    void linkLost(QList<QByteArray> dropped);
    void setFtpUrl(QString AstrIp);
    bool updateLocalIp();
    void ackBack(ushort AerrID, ushort ASno, QHostAddress Addr, ushort port, bool AbEncode);
    void sendData(QByteArray *revData, QHostAddress addr, ushort port);
    // sendData for a datagram that may be tried again for keepMs at most when the kernel refuses it
    // for the moment (its sign's own deadline; sendData gives it the transport's default).
    void sendDataWithin(QByteArray *revData, QHostAddress addr, ushort port, int keepMs);
    void updateRes_dealTask(ushort AerrID, ushort ASno);
    void taskPbChange(int AiValue, QString AstrID);
    // What the signs and the device server report: updateRes_dealTask and taskPbChange, except
    // that in server mode nothing of theirs reaches an Upload task. Its files go to the FTP store,
    // never through the device server, and only the FTP client's report ends it: a device reply
    // under its serial answers an earlier frame that carried the serial (or none at all), and must
    // neither release the sends queued behind the upload nor end or advance it.
    void deviceReply(ushort AerrID, ushort ASno);
    void deviceProgress(int AiValue, QString AstrID);
    void recordReply(ushort AerrID, ushort ASno, QString AstrID);

private:
    ushort startNetworkLan();
    // The FTP server start of local network mode, once; logs "TALLOW start!" when it starts.
    bool tryStartFtp();
    // Arms the second FTP start of a LAN network start on the centre's timer.
    void retryFtpLater();
    // A second FTP start is pending on that timer, armed under this number.
    bool m_ftpRetryPending = false;
    quint64 m_ftpRetryNo = 0;
    ushort startNetworkSvr();
    // The steps of a server-mode start, each going on from the one before's answer; a step of a
    // start that was dropped does nothing.
    bool svrStartCurrent(quint64 no) const;
    void svrStartUnit(quint64 no);
    void svrStartLink(quint64 no);
    void svrStartFtp(quint64 no);
    void stopSvrLinkWait();
    // Tells the outcome from the event loop.
    void endSvrStart(quint64 no, ushort result);
    void dropSvrStart();
    // The server-mode start under way: its number, whether its outcome is still to come, the busy
    // state it holds until then, and its wait for the link's outcome.
    quint64 m_svrStartNo = 0;
    bool m_svrStartPending = false;
    std::shared_ptr<CBusyGuard> m_svrStartBusy;
    bool m_svrLinkWaiting = false;
    QMetaObject::Connection m_svrLinkUp;
    QMetaObject::Connection m_svrLinkDown;
    // Ends the Send tasks of frames that waited for an upload that failed.
    void failQueuedSends(const QList<QByteArray> &frames, ushort AerrID);
    // The records of one load already asked about, by kind and id: a record the service lists
    // again (under its own descendant, or twice) is left out, so a load asks about each once.
    struct TreeWalk;
    // Asks for every record of the model; when the answer is in, clear empties what was loaded
    // before and take reads the answer (done gets its result). Without a client: cleared, false.
    void reloadAll(int model, QObject *context, const std::function<void()> &clear,
                   const std::function<bool(const QByteArray &)> &take, SvrDone done);
    class TreeLoad;
    void loadTree(cJSON *root, bool users, QObject *context, TreeDone done);
    // run from the event loop (on context's thread, dropped with it; on the centre's without one).
    void later(QObject *context, std::function<void()> run);
    // Counts the unit tree's loads: only the last one's tree is taken.
    quint64 m_unitTreeLoadNo = 0;
    // The log-in answer read into the session's values; the log-in's result.
    int takeLoginAnswer(const QByteArray &answer);
    // The program records of uploads that ended, oldest first, and whether one is being written.
    struct UploadRecord
    {
        QString screenId;     // the task's strPara1
        QString screenName;   // strContent
        QString folderUrl;    // strTarget
        QString serverList;   // strPara2
        QString listFile;     // strPara3
    };
    QList<UploadRecord> m_uploadsToRecord;
    bool m_recordingUpload = false;
    // Writes the oldest waiting record, then the next.
    void recordNextUpload();

    void lateTransferProgress(int AiValue, const QString &AstrID);
    // Ends the watched tasks whose silence has lasted its bound and arms the timer for the next.
    void expireLateTransfers();
    qint64 lateDueMs() const;
    void armLateWatch();

    CReplyBook m_replies{MaxKeptReplies};
    // Devices watched after their progress box closed: id -> their Send task's serial and when
    // its silence runs out.
    struct LateTransfer
    {
        int sno = 0;
        qint64 dueMs = 0;   // on m_lateClock
    };
    QMap<QString, LateTransfer> m_lateTransfers;
    QTimer *m_lateWatch = nullptr;
    QElapsedTimer m_lateClock;
    // This centre made the program-wide device list (and the command builder) and frees them.
    bool m_ownsDeviceMap = false;
    bool m_ownsCmdBuilder = false;
};

// The one device centre, created by the start-up before anything uses it.
extern CDMCenter *gDMCenter;

// Program-wide value: the controllers' second UDP port; replies from it come from server devices.
extern quint16 DevSvrPort;

// Device list, keyed by device id (ascending id order); it owns its records.
extern QMap<QByteArray, CLED_device *> *gDeviceMap;
// Unit tree of the logged-in user (server mode).
extern cJSON *gUnitTree;

CLED_device *findDevice(const QByteArray &id);
CLED_device *findDeviceByAddr(const QHostAddress &addr, quint16 port);
// To be called when a listed device is given another address.
void forgetDeviceAddresses();
// To be called right after `device` was added to the list (listedNow) or given another address,
// when nothing else in the list changed: the lookups by address take it in without a walk over the
// whole list. A search of a thousand signs lists one with each answer.
void noteDeviceAddress(const CLED_device *device, bool listedNow);
void clearDeviceList();
void clearUnitTree();
// Appends the ids of the unit nodes of a tree (depth first, children in order) to a comma-separated
// text; group, user and device nodes end their branch. Defined with the server operations.
void collectUnitIds(cJSON *node, QString &ids);

#endif
