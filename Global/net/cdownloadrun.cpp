// A download to several controllers on the local network with their waits overlapping.
#include "cdownloadrun.h"

#include "waittimes.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

#include "cdmcenter.h"
#include "clocalnet.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "downloadlist.h"
#include "ledframe.h"

CDownLoadRun::CDownLoadRun(CDMCenter *center, const QList<QByteArray> &ids, int type, const QString &file,
                           const QString &project, const QString &listFile, QObject *parent)
    : QObject(parent), m_center(center), m_ids(ids), m_type(type), m_file(file), m_project(project),
      m_listFile(listFile), m_pacer(center)
{
    for (const QByteArray &id : ids)
        m_state.insert(id, Contacting);
    connect(&m_deadlines, &CSerialDeadlines::due, this, &CDownLoadRun::deadline);
    connect(&m_pacer, &CContactPacer::roomAgain, this, &CDownLoadRun::contactMore);
    connect(&m_watch, &QTimer::timeout, this, &CDownLoadRun::watchTick);
}

void CDownLoadRun::start()
{
    // Cancelled before it began (its box closed at once): nothing goes out.
    if (m_ended || m_deadlines.started())
        return;
    m_deadlines.start();
    QPointer<CDownLoadRun> self(this);
    if (!m_center || !gCmdBuilder) {
        for (const QByteArray &id : qAsConst(m_ids))
            m_state.insert(id, NoRoute);
        m_next = int(m_ids.size());
        markEnded();
        for (const QByteArray &id : qAsConst(m_ids)) {
            emit signChanged(QString::fromLatin1(id), int(NoRoute));
            if (!self)
                return;
        }
        emit contactEnded();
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
    m_interfaces = localInterfaces();
    contactMore();
}

void CDownLoadRun::contactMore()
{
    if (m_ended || m_cancelled || !m_deadlines.started())
        return;
    // Those that cannot be reached are told once this round's addresses are out and the deadline
    // armed: the run is whole when a slot hears of them.
    QList<QByteArray> noRoute;
    while (m_next < m_ids.size() && m_pacer.mayContact()) {
        const QByteArray id = m_ids.at(m_next++);
        if (!contact(id))
            noRoute << id;
    }
    if (m_next >= m_ids.size())
        m_pacer.stop();
    armDeadline();
    const bool endedNow = m_next >= m_ids.size() && m_pacer.unanswered() == 0 && markEnded();
    QPointer<CDownLoadRun> self(this);
    for (const QByteArray &id : qAsConst(noRoute)) {
        emit signChanged(QString::fromLatin1(id), int(NoRoute));
        if (!self)
            return;
    }
    if (endedNow)
        emit contactEnded();
}

bool CDownLoadRun::contact(const QByteArray &id)
{
    const CLED_device *device = findDevice(id);
    if (!device || !m_center->updateLocalIpFor(device->addr, m_interfaces)) {
        qDebug() << Q_FUNC_INFO << "no local address next to" << id;
        m_state.insert(id, NoRoute);
        return false;
    }
    // The FTP address is made again only when the local address next to the controller changes.
    if (!m_urlMade || m_urlMadeFor != m_center->strCurIP) {
        m_center->setFtpUrl(m_center->strCurIP);
        m_urlMadeFor = m_center->strCurIP;
        m_urlMade = true;
    }
    const CCmdTask task{device->idText(), m_project, m_joinedFiles};
    const QByteArray payload = gCmdBuilder->packUrl(m_center->baFtpUrl, task);
    if (payload.isEmpty()) {
        m_state.insert(id, NoRoute);
        return false;
    }
    m_center->buildNewSno();
    const quint16 sno = m_center->iSno;
    QByteArray frame = packFrame(payload, sno, true);
    m_urlSno.insert(sno, id);
    m_pacer.contacted();
    m_deadlines.add(sno, gWaitTimes.urlAckWaitMs);
    // Refused by the kernel for the moment, the address is sent again until the controller's
    // deadline, never after it.
    m_center->sendDataWithin(&frame, device->addr, m_center->iDevSendPort, gWaitTimes.urlAckWaitMs);
    return true;
}

void CDownLoadRun::armDeadline()
{
    m_deadlines.arm([this](quint16 sno) { return m_urlSno.contains(sno); });
}

void CDownLoadRun::cancel()
{
    m_cancelled = true;
    m_queue.clear();
    m_fetching.clear();
    m_watch.stop();
    m_pacer.stop();
    if (m_center)
        disconnect(m_center, &CDMCenter::taskProgress, this, &CDownLoadRun::progress);
    m_deadlines.stop();
    expire(true);
}

CDownLoadRun::SignState CDownLoadRun::admit(const QByteArray &id)
{
    if (m_cancelled)
        return Queued;
    if (m_fetchLimit >= 0 && m_fetching.size() >= m_fetchLimit) {
        m_queue << id;
        return Queued;
    }
    const SignState sent = sendTransfer(id);
    if (sent != Accepted)
        return sent;
    m_fetching.insert(QString::fromLatin1(id), gWaitTimes.progressSilenceTicks);
    m_peakFetching = qMax(m_peakFetching, int(m_fetching.size()));
    if (!m_watch.isActive())
        m_watch.start(gWaitTimes.tickMs);
    return Accepted;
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
    // A controller silent as long as the progress box lets one be gives its login back too, but
    // only once the FTP server holds no login from it: a slow controller still fetching keeps its
    // session, and the next one told to fetch would be turned away.
    QStringList silent;
    for (auto it = m_fetching.begin(); it != m_fetching.end(); ++it) {
        if (--it.value() <= 0)
            silent << it.key();
    }
    if (!silent.isEmpty() && m_center && m_center->ftpLoginAddresses) {
        const QList<quint32> listLoggedIn = m_center->ftpLoginAddresses();
        const QSet<quint32> loggedIn(listLoggedIn.begin(), listLoggedIn.end());
        for (auto it = silent.begin(); it != silent.end();) {
            const CLED_device *device = findDevice(it->toLatin1());
            if (device && loggedIn.contains(device->addr.toIPv4Address())) {
                // Asked again at the next tick.
                m_fetching[*it] = 1;
                it = silent.erase(it);
            } else {
                ++it;
            }
        }
    }
    QPointer<CDownLoadRun> self(this);
    for (const QString &id : qAsConst(silent)) {
        qDebug() << Q_FUNC_INFO << id << "silent while fetching and not logged in; its turn goes to the next";
        transferEnded(id);
        if (!self)
            return;
    }
    if (m_fetching.isEmpty() && m_queue.isEmpty())
        m_watch.stop();
}

void CDownLoadRun::transferEnded(const QString &id)
{
    if (!m_fetching.remove(id))
        return;
    // Every turn given is recorded before a word is said.
    QList<QPair<QByteArray, SignState>> told;
    while (!m_cancelled && !m_queue.isEmpty() && (m_fetchLimit < 0 || m_fetching.size() < m_fetchLimit)) {
        const QByteArray next = m_queue.takeFirst();
        const SignState state = admit(next);
        m_state.insert(next, state);
        told << qMakePair(next, state);
    }
    QPointer<CDownLoadRun> self(this);
    for (const auto &t : qAsConst(told)) {
        emit signChanged(QString::fromLatin1(t.first), int(t.second));
        if (!self)
            return;
    }
}

void CDownLoadRun::replyKept(quint16 sno)
{
    const auto it = m_urlSno.find(sno);
    if (it == m_urlSno.end()) {
        // The answer of a controller already settled (no answer in time, or the run cancelled):
        // it gets nothing more in this run.
        const auto late = m_settledSno.constFind(sno);
        if (late != m_settledSno.constEnd() && m_center->takeReply(sno))
            qDebug() << Q_FUNC_INFO << late.value() << "answered the FTP address after it was settled as"
                     << m_state.value(late.value()) << "; ignored";
        return;
    }
    const QByteArray id = it.value();
    CReplyInfo reply;
    if (m_ended || !m_center->takeReply(sno, &reply))
        return;
    m_urlSno.erase(it);
    m_settledSno.insert(sno, id);
    m_pacer.settled();
    SignState settled = Refused;
    if (reply.iErrID != 0)
        qDebug() << Q_FUNC_INFO << id << "refused the FTP address with" << reply.iErrID;
    else
        settled = admit(id);
    const bool last = m_pacer.unanswered() == 0 && m_next >= m_ids.size() && markEnded();
    QPointer<CDownLoadRun> self(this);
    if (!settle(id, settled) || !self)
        return;
    if (last) {
        emit contactEnded();
        return;
    }
    // A controller fewer awaited: the next may be contacted.
    contactMore();
}

CDownLoadRun::SignState CDownLoadRun::sendTransfer(const QByteArray &id)
{
    const CLED_device *device = findDevice(id);
    if (!device || !gCmdBuilder)
        return NoRoute;
    const CCmdTask task{device->idText(), m_project, m_joinedFiles};
    const QByteArray payload = gCmdBuilder->packTx(m_type, m_file, task);
    if (payload.isEmpty())
        return NoRoute;
    m_center->buildNewSno();
    QByteArray frame = packFrame(payload, m_center->iSno, true);
    // Refused by the kernel for the moment, it is sent again for as long as the progress box
    // waits for the controller's first report.
    m_center->sendDataWithin(&frame, device->addr, m_center->iDevSendPort,
                             gWaitTimes.progressSilenceTicks * gWaitTimes.tickMs);
    return Accepted;
}

void CDownLoadRun::deadline()
{
    expire(false);
}

void CDownLoadRun::expire(bool all)
{
    // Everything settled now is taken out and the contact marked ended (when it ends) before a
    // word is said: what the slots of signChanged do (a closing box, a late answer delivered
    // meanwhile) cannot touch what is being walked here.
    if (m_ended)
        return;
    QSet<QByteArray> silent;
    for (quint16 sno : m_deadlines.takeDue(all)) {
        const auto it = m_urlSno.find(sno);
        if (it == m_urlSno.end())
            continue;
        m_settledSno.insert(sno, it.value());
        silent.insert(it.value());
        m_urlSno.erase(it);
        m_pacer.settled();
    }
    if (all) {
        // Not contacted at all: the operator closed the box first.
        while (m_next < m_ids.size())
            silent.insert(m_ids.at(m_next++));
        m_pacer.stop();
    }
    const bool endedNow = m_next >= m_ids.size() && m_pacer.unanswered() == 0 && markEnded();
    if (!endedNow)
        armDeadline();
    // In the order the controllers were addressed.
    QList<QByteArray> ordered;
    if (!silent.isEmpty()) {
        for (const QByteArray &id : qAsConst(m_ids)) {
            if (silent.remove(id))
                ordered << id;
        }
    }
    QPointer<CDownLoadRun> self(this);
    for (const QByteArray &id : qAsConst(ordered)) {
        settle(id, NoAnswer);
        if (!self)
            return;
    }
    if (endedNow) {
        emit contactEnded();
        return;
    }
    // Room for as many controllers as have just been given up on.
    contactMore();
}

bool CDownLoadRun::settle(const QByteArray &id, SignState state)
{
    if (m_state.value(id, Contacting) != Contacting)
        return false;
    m_state.insert(id, state);
    emit signChanged(QString::fromLatin1(id), int(state));
    return true;
}

bool CDownLoadRun::markEnded()
{
    if (m_ended)
        return false;
    m_ended = true;
    m_deadlines.stop();
    m_contactMs = m_deadlines.elapsed();
    return true;
}
