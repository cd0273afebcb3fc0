#include "cdmcenter.h"
#include "passworddigest.h"
#include "ftpclient.h"

#include "waittimes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <climits>

#include "busyguard.h"
#include "cinisettings.h"
#include "cjsonbuilder.h"
#include "cled_device.h"
#include "debuglines.h"
#include "cledcmdbuilder.h"
#include "cleddatadeal.h"
#include "csvrrecords.h"
#include "csvrsession.h"
#include "ctaskbook.h"
#include "ctaskinfo.h"
#include "ctransdevice.h"
#include "ledframe.h"
#include "nethelpers.h"
#include "tallowd.h"

#include <cjson/cJSON.h>

namespace DMDefaults {
const char WebIP[] = "127.0.0.1";
const char WebPost[] = "/KV310WebService/IKv310";
const char WebPath[] = "http://127.0.0.1:8080/KV310/";
const char WebUser[] = "xxoRw_Wsxlqc";
const char WebPwd[] = "zxbPi#7377";
const char FtpPwd[] = "804731";
const char DhcpAccessCode[] = "804731";
const char AdvancedPwd[] = "507392";
const char AccessCode[] = "90817263";
}

CDMCenter *gDMCenter = nullptr;
quint16 DevSvrPort = DMDefaults::DevSvrPort;

namespace {

// A port setting: a number from 1 to 65535; anything else keeps the default.
quint16 readPort(CIniSettings *settings, const QString &key, quint16 def)
{
    if (!settings->contains(key))
        return def;
    bool ok = false;
    const qlonglong n = settings->text(key).trimmed().toLongLong(&ok);
    if (!ok || n < 1 || n > 65535) {
        qDebug() << Q_FUNC_INFO << key << "out of range, using" << def;
        return def;
    }
    return quint16(n);
}

// The send buffer: 0 (the system's default) up to 256 MB; anything else keeps the default.
int readSendBuffer(CIniSettings *settings, const QString &key)
{
    if (!settings->contains(key))
        return DMDefaults::SendBuffer;
    bool ok = false;
    const qlonglong n = settings->text(key).trimmed().toLongLong(&ok);
    if (!ok || n < 0 || n > 256LL * 1024 * 1024) {
        qDebug() << Q_FUNC_INFO << key << "out of range, using" << DMDefaults::SendBuffer;
        return DMDefaults::SendBuffer;
    }
    return int(n);
}

bool readFlag(CIniSettings *settings, const QString &key, bool def)
{
    return settings->flag(key, def);
}

QString readText(CIniSettings *settings, const QString &key, const QString &def)
{
    return settings->contains(key) ? settings->text(key) : def;
}

} // namespace

CDMCenter::CDMCenter(QObject *parent)
    : QObject(parent)
{
    // The device list and the command builder are program-wide: the centre that makes them owns
    // them, and a second centre (a test may make one) uses them without ever freeing them.
    if (!gDeviceMap) {
        gDeviceMap = new QMap<QByteArray, CLED_device *>;
        m_ownsDeviceMap = true;
    }
    if (!gCmdBuilder) {
        gCmdBuilder = new CLedCmdBuilder;
        m_ownsCmdBuilder = true;
    }
    p_dataDeal = new CLedDataDeal(nullptr);
    connect(p_dataDeal, &CLedDataDeal::updateDevice, this, &CDMCenter::updateDevice);
    connect(p_dataDeal, &CLedDataDeal::updateProgress_dealCmd, this, &CDMCenter::deviceProgress);
    connect(p_dataDeal, &CLedDataDeal::updateRes_dealRev, this, &CDMCenter::deviceReply);
    connect(p_dataDeal, &CLedDataDeal::ackBack, this, &CDMCenter::ackBack);
    connect(p_dataDeal, &CLedDataDeal::revReply, this, &CDMCenter::recordReply);

    bLinkSvr = false;
    iDevListenPort = DMDefaults::DevListenPort;
    iDevSendPort = DMDefaults::DevSendPort;
    bNetDirect = false;
    p_curDevice = &gDefaultDevice;
    iSno = 0;
    if (!gDMCenter)
        DevSvrPort = DMDefaults::DevSvrPort;
    lstTask = new QMap<int, CTaskInfo *>;
    p_lstTaskSend = new QMap<quint16, QList<QByteArray> *>;
    bFtpStarted = false;
    bLinked = false;
    strCurIP = QLatin1String("");
    strLocalIP = QLatin1String("");
    ftpStart = [this]() { return startFtpServer("Tallowd.conf", "Tallowd.log", iFtpPort ? int(iFtpPort) : -1); };
    ftpStop = []() { stopFtpServer(); };
    ftpListenPort = []() { return quint16(ftpServerPort()); };
    ftpLoginRoom = []() { return int(qBound(-1L, ftpServerLoginRoom(), long(INT_MAX))); };
    ftpLoginAddresses = []() {
        const std::vector<uint32_t> all = ftpServerLoginAddresses();
        return QList<quint32>(all.begin(), all.end());
    };
    baEncodeKey = QByteArray(kLedDefaultEncodeKey);
    baFallbackKey = QByteArray(kLedDefaultFallbackKey);
    if (!gDMCenter) {
        gDMCenter = this;
        // The engine's threads hand a refusal to the GUI thread, where the centre of that moment
        // (if any) names the device.
        setFtpRefusalListener([](uint32_t ipv4, const std::string &) {
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [ipv4]() {
                    if (gDMCenter)
                        gDMCenter->noteFtpRefusal(ipv4);
                }, Qt::QueuedConnection);
        });
    }
}

CDMCenter::~CDMCenter()
{
    // The FTP client first: its connection closes and it reports nothing more.
    if (p_ftpClient) {
        disconnect(p_ftpClient, nullptr, this, nullptr);
        delete p_ftpClient;
        p_ftpClient = nullptr;
    }
    delete p_ftpTask;
    p_ftpTask = nullptr;
    if (p_lstTaskSend) {
        qDeleteAll(*p_lstTaskSend);
        delete p_lstTaskSend;
        p_lstTaskSend = nullptr;
    }
    if (lstTask) {
        // The task table may still hold rows connected to them.
        for (CTaskInfo *task : qAsConst(*lstTask))
            task->deleteLater();
        delete lstTask;
        lstTask = nullptr;
    }
    if (p_transDevice) {
        disconnect(p_transDevice, nullptr, this, nullptr);
        disconnect(p_transDevice, nullptr, p_dataDeal, nullptr);
        // Closed here, not later: the sockets must not outlive the centre.
        delete p_transDevice;
        p_transDevice = nullptr;
    }
    // The session owns the service client.
    delete p_svrSession;
    p_svrSession = nullptr;
    p_soapTrans = nullptr;
    if (p_mapFtpSvr) {
        qDeleteAll(*p_mapFtpSvr);
        delete p_mapFtpSvr;
        p_mapFtpSvr = nullptr;
    }
    if (p_lstRes) {
        qDeleteAll(*p_lstRes);
        delete p_lstRes;
        p_lstRes = nullptr;
    }
    disconnect(p_dataDeal, nullptr, this, nullptr);
    delete p_dataDeal;
    p_dataDeal = nullptr;
    if (m_ownsDeviceMap) {
        clearUnitTree();
        delete gDeviceMap;
        gDeviceMap = nullptr;
    }
    if (m_ownsCmdBuilder) {
        delete gCmdBuilder;
        gCmdBuilder = nullptr;
    }
    if (bFtpStarted && ftpStop)
        ftpStop();
    bFtpStarted = false;
    if (gDMCenter == this)
        gDMCenter = nullptr;
}

void CDMCenter::loadSetting(CIniSettings *settings)
{
    if (!settings)
        return;
    const QString g = QStringLiteral("setting/");
    setLinkSvr(readFlag(settings, g + QLatin1String("LinkSvr"), true));
    bNetDirect = readFlag(settings, g + QLatin1String("IsNetDirect"), false);
    strLocalIP = readText(settings, g + QLatin1String("LocalIP"), QString());
    iDevListenPort = readPort(settings, g + QLatin1String("DevListenPort"), DMDefaults::DevListenPort);
    iDevSendPort = readPort(settings, g + QLatin1String("DevSendPort"), DMDefaults::DevSendPort);
    DevSvrPort = readPort(settings, g + QLatin1String("DevSvrPort"), DMDefaults::DevSvrPort);
    strWebIP = readText(settings, g + QLatin1String("WebIP"), QLatin1String(DMDefaults::WebIP));
    iWebPort = readPort(settings, g + QLatin1String("WebPort"), DMDefaults::WebPort);
    strWebPost = readText(settings, g + QLatin1String("WebPost"), QLatin1String(DMDefaults::WebPost));
    strWebPath = readText(settings, g + QLatin1String("WebPath"), QLatin1String(DMDefaults::WebPath));
    strWebUser = readText(settings, g + QLatin1String("WebUser"), QLatin1String(DMDefaults::WebUser));
    strWebPwd = readText(settings, g + QLatin1String("WebPwd"), QLatin1String(DMDefaults::WebPwd));
    strSvrIP = readText(settings, g + QLatin1String("SvrIP"), QString());
    iSvrPort = readPort(settings, g + QLatin1String("SvrPort"), DMDefaults::SvrPort);
    bCanSetID = readFlag(settings, QStringLiteral("Setting/CanSetID"), false);
    strFtpPwd = readText(settings, g + QLatin1String("FtpPwd"), QLatin1String(DMDefaults::FtpPwd));
    strDhcpCode = readText(settings, g + QLatin1String("DhcpAccessCode"), QLatin1String(DMDefaults::DhcpAccessCode));
    strAdvancedPwd = readText(settings, g + QLatin1String("AdvancedPwd"), QLatin1String(DMDefaults::AdvancedPwd));
    strAccessCode = readText(settings, g + QLatin1String("AccessCode"), QLatin1String(DMDefaults::AccessCode));
    iFtpPort = settings->contains(g + QLatin1String("FtpPort")) ? readPort(settings, g + QLatin1String("FtpPort"), DMDefaults::FtpPort) : 0;
    iSendBuffer = readSendBuffer(settings, g + QLatin1String("SendBuffer"));
    baFallbackKey = readText(settings, g + QLatin1String("FallbackKey"), QLatin1String(kLedDefaultFallbackKey)).toLatin1();
    baEncodeKey = readText(settings, g + QLatin1String("EncodeKey"), QLatin1String(kLedDefaultEncodeKey)).toLatin1();
    if (!setFallbackKey(baFallbackKey.constData()))
        qDebug() << Q_FUNC_INFO << "FallbackKey is not eight digits, keeping the built-in one";
    if (!setEncodeKey(baEncodeKey.constData()))
        qDebug() << Q_FUNC_INFO << "EncodeKey is not eight digits, using the fallback key";
    initLocalIp();
}

void CDMCenter::saveSetting(CIniSettings *settings)
{
    if (!settings)
        return;
    settings->beginGroup(QStringLiteral("Setting"));
    settings->setValue(QStringLiteral("LinkSvr"), bLinkSvr ? 1 : 0);
    settings->setValue(QStringLiteral("IsNetDirect"), bNetDirect ? 1 : 0);
    settings->setValue(QStringLiteral("LocalIP"), strLocalIP);
    settings->setValue(QStringLiteral("DevListenPort"), iDevListenPort);
    settings->setValue(QStringLiteral("DevSendPort"), iDevSendPort);
    settings->setValue(QStringLiteral("WebIP"), strWebIP);
    settings->setValue(QStringLiteral("WebPort"), iWebPort);
    settings->setValue(QStringLiteral("WebPost"), strWebPost);
    settings->setValue(QStringLiteral("WebPath"), strWebPath);
    settings->setValue(QStringLiteral("SvrIP"), strSvrIP);
    settings->setValue(QStringLiteral("SvrPort"), iSvrPort);
    settings->endGroup();
}

void CDMCenter::setLinkSvr(bool AbLinkSvr)
{
    bLinkSvr = AbLinkSvr;
    if (p_transDevice)
        p_transDevice->bServer = AbLinkSvr;
    if (p_dataDeal)
        p_dataDeal->bServer = AbLinkSvr;
    if (gCmdBuilder)
        gCmdBuilder->bServer = AbLinkSvr;
}

bool CDMCenter::createTransport()
{
    if (!p_transDevice) {
        p_transDevice = new CTransDevice(nullptr);
        p_transDevice->bServer = bLinkSvr;
        connect(p_transDevice, &CTransDevice::dealData, p_dataDeal,
                QOverload<QByteArray *, QHostAddress, ushort>::of(&CLedDataDeal::dealData));
        connect(p_transDevice, &CTransDevice::connected, this, &CDMCenter::connected);
        connect(p_transDevice, &CTransDevice::disconnected, this, &CDMCenter::disconnected);
        connect(p_transDevice, &CTransDevice::linkFailed, this, &CDMCenter::linkLost);
    }
    p_transDevice->bServer = bLinkSvr;
    p_transDevice->iSendBufferAsk = qMax(0, iSendBuffer);
    if (bLinkSvr)
        return p_transDevice->initSocket(strSvrIP, iSvrPort);
    return p_transDevice->initSocket(strCurIP, iDevListenPort);
}

bool CDMCenter::startDHCP()
{
    return p_transDevice && p_transDevice->startDHCP();
}

ushort CDMCenter::startNetwork()
{
    qDebug() << "~~~startNetwork";
    bLinked = false;
    // This start makes its own tries: a second FTP try or the steps of a server-mode start an
    // earlier start left pending are not wanted any more.
    m_ftpRetryPending = false;
    // The busy state of a dropped server-mode start goes once this start has taken its own, so
    // it does not blink in between.
    std::shared_ptr<CBusyGuard> earlierBusy = std::move(m_svrStartBusy);
    dropSvrStart();
    const ushort result = bLinkSvr ? startNetworkSvr() : startNetworkLan();
    earlierBusy.reset();
    // A start whose second FTP try, or whose service and link, it waits for tells its outcome
    // when they are in.
    if (!networkStartPending())
        emit finishLogin(result);
    return result;
}

QString CDMCenter::loginDigest() const
{
    if (!strPwdDigest.isEmpty())
        return strPwdDigest;
    return passwordDigest(strPwd);
}

bool CDMCenter::tryStartFtp()
{
    bFtpStarted = ftpStart && ftpStart();
    if (bFtpStarted)
        qDebug() << "TALLOW start!";
    return bFtpStarted;
}

ushort CDMCenter::startNetworkLan()
{
    if (!bFtpStarted && !tryStartFtp()) {
        if (gWaitTimes.ftpRetryMs > 0) {
            retryFtpLater();
            return NetworkStartPending;
        }
        // No pause is wanted between the tries: the second one follows at once.
        if (!tryStartFtp()) {
            qDebug() << "TALLOW failed!";
            return 2;
        }
    }
    return createTransport() ? 0 : 1;
}

void CDMCenter::retryFtpLater()
{
    // A port still held by the server of a program just ended is often free a moment later. The
    // pause runs on a timer of the centre, so no caller's objects are held across it and nothing
    // of it runs once the centre is gone; a later start drops it (each arming has its number).
    m_ftpRetryPending = true;
    const quint64 no = ++m_ftpRetryNo;
    QTimer::singleShot(gWaitTimes.ftpRetryMs, this, [this, no]() {
        if (!m_ftpRetryPending || no != m_ftpRetryNo)
            return;
        m_ftpRetryPending = false;
        if (!bFtpStarted && !tryStartFtp()) {
            qDebug() << "TALLOW failed!";
            emit finishLogin(2);
            return;
        }
        emit finishLogin(createTransport() ? 0 : 1);
    });
}

void CDMCenter::startNetworkAtStart()
{
    startNetwork();
}

ushort CDMCenter::startNetworkSvr()
{
    strUnitTree.clear();
    if (!p_svrSession && svrSessionFactory) {
        p_svrSession = svrSessionFactory(this);
        if (p_svrSession)
            p_svrSession->setWebServer(strWebIP, iWebPort, strWebPost, strWebPath, strWebUser, strWebPwd);
    }
    clearUnitTree();
    if (!p_svrSession) {
        qDebug() << Q_FUNC_INFO << "no management-service client";
        return 2;
    }
    // Log-in, the unit, the link, the FTP servers: each step goes on from the one before's answer.
    // The window stays out of the way (the busy state) until the outcome is told.
    const quint64 no = ++m_svrStartNo;
    m_svrStartPending = true;
    m_svrStartBusy = std::make_shared<CBusyGuard>();
    p_svrSession->login(this, [this, no](int result) {
        if (!svrStartCurrent(no))
            return;
        const quint16 login = quint16(result);
        if (login != 0) {
            endSvrStart(no, login < 9000 ? 2 : login);
            return;
        }
        svrStartUnit(no);
    });
    return NetworkStartPending;
}

bool CDMCenter::svrStartCurrent(quint64 no) const
{
    return m_svrStartPending && no == m_svrStartNo && p_svrSession;
}

void CDMCenter::svrStartUnit(quint64 no)
{
    clearUnitTree();
    p_svrSession->getUnit(this, [this, no](bool, cJSON *tree) {
        if (!svrStartCurrent(no)) {
            cJSON_Delete(tree);
            return;
        }
        // Whatever came is kept, as the unit tree's root and its text.
        clearUnitTree();
        gUnitTree = tree;
        strUnitTree = gUnitTree ? jsonToString(gUnitTree) : QString();
        svrStartLink(no);
    });
}

void CDMCenter::svrStartLink(quint64 no)
{
    // The link opens in the background; its outcome comes as connected or linkFailed (a refused
    // attempt, or one that ran out of the transport's connect time). Only an attempt that failed
    // at once is known here.
    if (!createTransport()) {
        endSvrStart(no, 3);
        return;
    }
    m_svrLinkWaiting = true;
    const auto decided = [this, no](bool up) {
        if (!m_svrLinkWaiting || !svrStartCurrent(no))
            return;
        stopSvrLinkWait();
        if (!up) {
            endSvrStart(no, 3);
            return;
        }
        svrStartFtp(no);
    };
    m_svrLinkUp = connect(p_transDevice, &CTransDevice::connected, this, [decided] { decided(true); });
    m_svrLinkDown = connect(p_transDevice, &CTransDevice::linkFailed, this, [decided] { decided(false); });
    // Should neither come (the socket replaced meanwhile), the link is taken as it stands then:
    // one still opening counts as open, as for any sender.
    QTimer::singleShot(p_transDevice->iConnectTimeoutMs + 1000, this, [this, decided] { decided(linkReady()); });
}

void CDMCenter::stopSvrLinkWait()
{
    m_svrLinkWaiting = false;
    disconnect(m_svrLinkUp);
    disconnect(m_svrLinkDown);
}

void CDMCenter::svrStartFtp(quint64 no)
{
    p_svrSession->updateFtpSvr(this, [this, no](bool ok) {
        if (!svrStartCurrent(no))
            return;
        endSvrStart(no, ok ? 0 : 4);
    });
}

void CDMCenter::endSvrStart(quint64 no, ushort result)
{
    // Told from the event loop once the service client has let its own busy state go, so that
    // those told may start work at once.
    QMetaObject::invokeMethod(this, [this, no, result] {
        if (!svrStartCurrent(no))
            return;
        m_svrStartPending = false;
        m_svrStartBusy.reset();
        emit finishLogin(result);
    }, Qt::QueuedConnection);
}

void CDMCenter::dropSvrStart()
{
    ++m_svrStartNo;
    m_svrStartPending = false;
    stopSvrLinkWait();
    m_svrStartBusy.reset();
}

void CDMCenter::connected()
{
    qDebug() << "----CDMCenter connected()!";
    bLinked = true;
    emit connectChange();
}

void CDMCenter::disconnected()
{
    qDebug() << "----CDMCenter disconnected()!";
    bLinked = false;
    emit connectChange();
}

namespace {
// The code with which a task whose frame never reached the device server fails.
constexpr ushort kLinkFailedCode = 0xFFFF;
}

void CDMCenter::linkLost(QList<QByteArray> dropped)
{
    qDebug() << "----CDMCenter link failed," << dropped.size() << "frames not sent";
    bLinked = false;
    // A command that became a task while its frame waited for the link never left: its task
    // fails now rather than wait for a reply that cannot come, and what was to follow it goes too.
    for (const QByteArray &frame : qAsConst(dropped)) {
        LedFrame f;
        qsizetype pos = 0;
        if (readFrame(frame.constData(), frame.size(), pos, f) != LedFrameStatus::Frame)
            continue;
        takeTaskSend(p_lstTaskSend, f.serial);
        CTaskInfo *task = lstTask ? lstTask->value(f.serial, nullptr) : nullptr;
        if (task && task->iState == TaskStates::Sending && task->iType != TaskTypes::Upload)
            task->dealReply(kLinkFailedCode);
    }
    emit connectChange();
    emit linkFailed();
}

bool CDMCenter::linkReady() const
{
    if (bLinked)
        return true;
    return bLinkSvr && p_transDevice && p_transDevice->isConnecting() && p_transDevice->takesFrames();
}

void CDMCenter::initLocalIp()
{
    const QMap<QString, CLocalIf> ifs = localInterfaces();
    if (ifs.isEmpty())
        return;
    if (!strLocalIP.isEmpty()) {
        const auto it = ifs.constFind(strLocalIP);
        strCurIP = it == ifs.constEnd() ? QString() : it->ip.toString();
        return;
    }
    strLocalIP = ifs.constBegin()->strName;
    strCurIP = ifs.constBegin()->ip.toString();
}

bool CDMCenter::updateLocalIp()
{
    return updateLocalIpFrom(localInterfaces());
}

bool CDMCenter::updateLocalIpFrom(const QMap<QString, CLocalIf> &ifs)
{
    return updateLocalIpFor(p_curDevice ? p_curDevice->addr : QHostAddress(), ifs);
}

bool CDMCenter::updateLocalIpFor(const QHostAddress &devAddr, const QMap<QString, CLocalIf> &ifs)
{
    if (!strCurIP.isEmpty() && isSameSubnet(QHostAddress(strCurIP), devAddr, ifs))
        return true;
    for (const CLocalIf &one : ifs) {
        if (isSameSubnet(one.ip, devAddr, ifs)) {
            strCurIP = one.ip.toString();
            strLocalIP = one.strName;
            return true;
        }
    }
    return false;
}

bool CDMCenter::checkNetDirectIp()
{
    if (!bNetDirect)
        return true;
    return !isInvalidIp(strCurIP);
}

QHostAddress CDMCenter::broadcastAddr() const
{
    const QMap<QString, CLocalIf> ifs = localInterfaces();
    const QHostAddress cur(strCurIP);
    for (const CLocalIf &one : ifs) {
        if (one.ip == cur)
            return one.broadcast;
    }
    return QHostAddress(QHostAddress::Broadcast);
}

int CDMCenter::interfaceIndex() const
{
    const QMap<QString, CLocalIf> ifs = localInterfaces();
    const QHostAddress cur(strCurIP);
    for (const CLocalIf &one : ifs) {
        if (one.ip == cur)
            return one.iIndex;
    }
    return 0;
}

void CDMCenter::setFtpUrl(QString AstrIp)
{
    baFtpUrl = (QStringLiteral("ftp://test:") + strFtpPwd + QLatin1Char('@') + AstrIp + QLatin1Char(':')
                + QString::number(ftpPortInUse()) + QLatin1Char('/')).toLatin1();
    qDebug() << Q_FUNC_INFO << urlWithoutPassword(QString::fromLatin1(baFtpUrl));
}

quint16 CDMCenter::ftpPortInUse() const
{
    const quint16 listening = (bFtpStarted && ftpListenPort) ? ftpListenPort() : 0;
    if (listening)
        return listening;
    return iFtpPort ? iFtpPort : DMDefaults::FtpPort;
}

void CDMCenter::sendData(QByteArray *revData, QHostAddress addr, ushort port)
{
    sendDataWithin(revData, addr, port, -1);
}

void CDMCenter::sendDataWithin(QByteArray *revData, QHostAddress addr, ushort port, int keepMs)
{
    if (!revData)
        return;
    // One line for each datagram: a send to many signs writes thousands of them.
    if (debugLinesWanted()) {
        QString line = QLatin1String("send: \"") + addr.toString() + QLatin1String("\" ") + QString::number(port)
                       + QLatin1Char(' ') + QString::number(revData->size());
        LedFrame frame;
        qsizetype pos = 0;
        if (readFrame(revData->constData(), revData->size(), pos, frame) == LedFrameStatus::Frame)
            line += QLatin1String(" src: ") + QString::number(frame.serial)
                    + QLatin1String(frame.encoded ? " true" : " false");
        qDebug().noquote() << line;
    }
    if (!p_transDevice)
        return;
    if (keepMs < 0)
        p_transDevice->sendData(revData, addr, port);
    else
        p_transDevice->sendDataWithin(*revData, addr, port, keepMs);
}

CSendCounts CDMCenter::sendCounts() const
{
    return p_transDevice ? p_transDevice->sendCounts() : CSendCounts();
}

int CDMCenter::sendBufferBytes() const
{
    return p_transDevice ? p_transDevice->sendBufferBytes() : 0;
}

void CDMCenter::ackBack(ushort AerrID, ushort ASno, QHostAddress Addr, ushort port, bool AbEncode)
{
    if (!gCmdBuilder)
        return;
    QByteArray frame = packFrame(gCmdBuilder->packAck(AerrID), ASno, AbEncode);
    sendData(&frame, Addr, port);
}

void CDMCenter::recordReply(ushort AerrID, ushort ASno, QString AstrID)
{
    CReplyInfo info;
    info.iErrID = bLinkSvr ? AerrID : quint16(AerrID & 0x7FFF);
    info.strDevId = AstrID;
    m_replies.record(ASno, info);
    emit replyKept(ASno);
}

bool CDMCenter::hasReply(quint16 sno) const
{
    return m_replies.contains(sno);
}

bool CDMCenter::takeReply(quint16 sno, CReplyInfo *info)
{
    return m_replies.take(sno, info);
}

void CDMCenter::forgetReply(quint16 sno)
{
    m_replies.take(sno, nullptr);
}
