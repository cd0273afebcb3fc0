// A download to several controllers on the local network with their waits overlapping.
#include "cdownloadrun.h"

#include "waittimes.h"

#include <QDebug>

#include "cdmcenter.h"
#include "clocalnet.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "downloadlist.h"
#include "ledframe.h"

CDownLoadRun::CDownLoadRun(CDMCenter *center, const QList<QByteArray> &ids, int type, const QString &file,
                           const QString &project, const QString &listFile, QObject *parent)
    : QObject(parent), m_center(center), m_ids(ids), m_type(type), m_file(file), m_project(project),
      m_listFile(listFile)
{
    for (const QByteArray &id : ids)
        m_state.insert(id, Contacting);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &CDownLoadRun::deadline);
    connect(&m_watch, &QTimer::timeout, this, &CDownLoadRun::watchTick);
}

void CDownLoadRun::start()
{
    // Cancelled before it began (its box closed at once): nothing goes out.
    if (m_ended || m_clock.isValid())
        return;
    m_clock.start();
    if (!m_center || !gCmdBuilder) {
        for (const QByteArray &id : qAsConst(m_ids))
            settle(id, NoRoute);
        endContact();
        return;
    }
    // The list is read once: every controller is told the same files.
    if (!m_listFile.isEmpty()) {
        qint64 size = 0;
        loadDownLoadList(QStringLiteral("down/") + m_listFile, m_joinedFiles, &size);
    }
    connect(m_center, &CDMCenter::replyKept, this, &CDownLoadRun::replyKept, Qt::UniqueConnection);
    connect(m_center, &CDMCenter::taskProgress, this, &CDownLoadRun::progress, Qt::UniqueConnection);
    // Room for at least one: a server that is full now still frees a login sooner or later, and a
    // controller turned away all the same is named by the refusal notice.
    m_fetchLimit = m_center->ftpLoginRoom ? m_center->ftpLoginRoom() : -1;
    if (m_fetchLimit == 0)
        m_fetchLimit = 1;
    CLED_device *before = m_center->p_curDevice;
    const QByteArray beforeId = before ? before->baId : QByteArray();
    const QMap<QString, CLocalIf> interfaces = localInterfaces();
    for (const QByteArray &id : qAsConst(m_ids)) {
        CLED_device *device = findDevice(id);
        m_center->setCurDevice(device);
        if (!device || !m_center->updateLocalIpFrom(interfaces)) {
            qDebug() << Q_FUNC_INFO << "no local address next to" << id;
            settle(id, NoRoute);
            continue;
        }
        m_center->setFtpUrl(m_center->strCurIP);
        const QByteArray payload = gCmdBuilder->packUrl(m_center->baFtpUrl);
        if (payload.isEmpty()) {
            settle(id, NoRoute);
            continue;
        }
        m_center->buildNewSno();
        const quint16 sno = m_center->iSno;
        QByteArray frame = packFrame(payload, sno, true);
        m_urlSno.insert(sno, id);
        ++m_waiting;
        m_center->sendData(&frame, device->addr, m_center->iDevSendPort);
    }
    if (CLED_device *back = findDevice(beforeId))
        m_center->setCurDevice(back);
    if (m_waiting == 0) {
        endContact();
        return;
    }
    // No event ran while the addresses went out: every acknowledgement is still to come.
    if (m_waiting > 0)
        m_deadline.start(gWaitTimes.urlAckWaitMs);
}

void CDownLoadRun::cancel()
{
    m_cancelled = true;
    m_deadline.stop();
    deadline();
    m_queue.clear();
    m_fetching.clear();
    m_watch.stop();
    if (m_center)
        disconnect(m_center, &CDMCenter::taskProgress, this, &CDownLoadRun::progress);
}

void CDownLoadRun::admit(const QByteArray &id)
{
    if (m_fetchLimit >= 0 && m_fetching.size() >= m_fetchLimit) {
        m_queue << id;
        settle(id, Queued);
        return;
    }
    sendTransfer(id);
    if (m_state.value(id) != Accepted)
        return;
    m_fetching.insert(QString::fromLatin1(id), gWaitTimes.progressSilenceTicks);
    m_peakFetching = qMax(m_peakFetching, int(m_fetching.size()));
    if (!m_watch.isActive())
        m_watch.start(gWaitTimes.tickMs);
}

void CDownLoadRun::progress(int value, QString id)
{
    const auto it = m_fetching.find(id);
    if (it == m_fetching.end())
        return;
    if (value >= 100 || value < 0)
        transferEnded(id);
    else
        it.value() = gWaitTimes.progressSilenceTicks;
}

void CDownLoadRun::watchTick()
{
    // A controller silent as long as the progress box lets one be gives its login back too.
    QStringList silent;
    for (auto it = m_fetching.begin(); it != m_fetching.end(); ++it) {
        if (--it.value() <= 0)
            silent << it.key();
    }
    for (const QString &id : qAsConst(silent))
        transferEnded(id);
    if (m_fetching.isEmpty() && m_queue.isEmpty())
        m_watch.stop();
}

void CDownLoadRun::transferEnded(const QString &id)
{
    m_fetching.remove(id);
    while (!m_cancelled && !m_queue.isEmpty() && (m_fetchLimit < 0 || m_fetching.size() < m_fetchLimit))
        admit(m_queue.takeFirst());
}

void CDownLoadRun::replyKept(quint16 sno)
{
    const auto it = m_urlSno.constFind(sno);
    if (it == m_urlSno.constEnd() || m_ended)
        return;
    const QByteArray id = it.value();
    CReplyInfo reply;
    if (!m_center->takeReply(sno, &reply))
        return;
    m_urlSno.remove(sno);
    --m_waiting;
    if (reply.iErrID != 0) {
        qDebug() << Q_FUNC_INFO << id << "refused the FTP address with" << reply.iErrID;
        settle(id, Refused);
    } else {
        admit(id);
    }
    if (m_waiting == 0)
        endContact();
}

void CDownLoadRun::sendTransfer(const QByteArray &id)
{
    CLED_device *device = findDevice(id);
    if (!device || !gCmdBuilder) {
        settle(id, NoRoute);
        return;
    }
    CLED_device *before = m_center->p_curDevice;
    const QByteArray beforeId = before ? before->baId : QByteArray();
    m_center->setCurDevice(device);
    gCmdBuilder->setProject(m_project, m_joinedFiles);
    const QByteArray payload = gCmdBuilder->packTx(m_type, m_file);
    if (payload.isEmpty()) {
        gCmdBuilder->clearTask();
        settle(id, NoRoute);
        return;
    }
    m_center->buildNewSno();
    QByteArray frame = packFrame(payload, m_center->iSno, true);
    m_center->sendData(&frame, device->addr, m_center->iDevSendPort);
    gCmdBuilder->clearTask();
    if (CLED_device *back = findDevice(beforeId))
        m_center->setCurDevice(back);
    settle(id, Accepted);
}

void CDownLoadRun::deadline()
{
    if (m_ended)
        return;
    for (auto it = m_urlSno.constBegin(); it != m_urlSno.constEnd(); ++it)
        settle(it.value(), NoAnswer);
    m_urlSno.clear();
    m_waiting = 0;
    endContact();
}

void CDownLoadRun::settle(const QByteArray &id, SignState state)
{
    m_state.insert(id, state);
    emit signChanged(QString::fromLatin1(id), int(state));
}

void CDownLoadRun::endContact()
{
    if (m_ended)
        return;
    m_ended = true;
    m_deadline.stop();
    m_contactMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    if (m_center)
        disconnect(m_center, &CDMCenter::replyKept, this, &CDownLoadRun::replyKept);
    emit contactEnded();
}
