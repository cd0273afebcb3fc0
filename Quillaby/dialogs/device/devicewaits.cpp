#include "devicewaits.h"

#include "waittimes.h"

#include "busyguard.h"
#include "cdmcenter.h"
#include "devicetreehelpers.h"
#include "language.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "uihelpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>

namespace {

constexpr int PollMs = 50;

bool serverMode()
{
    return gDMCenter && gDMCenter->bLinkSvr;
}

// Lets the event loop run for at most PollMs, or until the deadline. The thread sleeps while no
// event is pending instead of spinning.
void pollOnce(const QElapsedTimer &clock, qint64 deadlineMs)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, PollMs);
    const qint64 left = deadlineMs - clock.elapsed();
    if (left > 0)
        delayMSec(int(qMin<qint64>(left, 10)));
}

// Takes the kept reply of sno: true with its code when there is one.
bool takeCode(quint16 sno, int *code)
{
    CReplyInfo info;
    if (!gDMCenter || !gDMCenter->takeReply(sno, &info))
        return false;
    *code = info.iErrID;
    return true;
}

QString statusWord(int result)
{
    if (result < 0)
        return langWord("TimeOut");
    return result == 0 ? langWord("Succ") : langWord("Fail");
}

} // namespace

CReplyWatch *CReplyWatch::watch(QObject *context, const QList<quint16> &snos, int timeoutMs, Done done)
{
    auto *w = new CReplyWatch(context, snos, std::move(done));
    // Replies already kept count at once, but are told from the event loop as the others are.
    for (quint16 sno : snos)
        w->take(sno);
    if (w->m_waiting.isEmpty() || !gDMCenter) {
        QTimer::singleShot(0, w, &CReplyWatch::finish);
        return w;
    }
    connect(gDMCenter, &CDMCenter::replyKept, w, &CReplyWatch::take);
    w->m_deadline.start(qMax(0, timeoutMs));
    return w;
}

CReplyWatch::CReplyWatch(QObject *context, const QList<quint16> &snos, Done done)
    : QObject(context), m_done(std::move(done))
{
    for (quint16 sno : snos) {
        m_waiting.insert(sno);
        m_codes.insert(sno, -1);
    }
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &CReplyWatch::finish);
}

void CReplyWatch::take(quint16 sno)
{
    int code = -1;
    if (m_finished || !m_waiting.contains(sno) || !takeCode(sno, &code))
        return;
    m_waiting.remove(sno);
    m_codes.insert(sno, code);
    if (m_waiting.isEmpty() && m_deadline.isActive()) {
        // Not from inside the reply's own signal: done may run a modal box, and the socket that
        // delivered this reply would hear nothing more until its handler returned.
        m_deadline.stop();
        QTimer::singleShot(0, this, &CReplyWatch::finish);
    }
}

void CReplyWatch::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    if (gDMCenter)
        disconnect(gDMCenter, nullptr, this, nullptr);
    // Taken out first: done may start another watch or delete the context.
    const Done done = std::move(m_done);
    const QMap<quint16, int> codes = m_codes;
    deleteLater();
    if (done)
        done(codes);
}

int waitRevInfo(quint16 sno, int timeoutMs)
{
    CBusyGuard busy;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(timeoutMs) + (serverMode() ? gWaitTimes.svrExtraWaitMs : 0);
    int code = -1;
    while (clock.elapsed() < deadline) {
        if (takeCode(sno, &code))
            return code;
        pollOnce(clock, deadline);
    }
    // A reply that came with the last events still counts.
    return takeCode(sno, &code) ? code : -1;
}

bool dealRevInfo(QWidget *parent, quint16 sno, const QString &title, int timeoutMs, bool wait)
{
    if (serverMode() && !wait) {
        if (gDMCenter->linkReady()) {
            promptInformation(parent, title, langWord("Sended"));
            return true;
        }
        // Nothing reached the device server: the command was not sent.
        promptInformation(parent, title, DevSvrDisconnected);
        return false;
    }
    const int code = waitRevInfo(sno, timeoutMs);
    if (code >= 0)
        qDebug() << "dealRevInfo" << sno << code;
    promptInformation(parent, gSetting.Prompt, statusWord(code) + QLatin1Char(':') + title);
    return code == 0;
}

void dealRevInfoList(QWidget *parent, QList<RevInfo *> *list, const QString &title, int timeoutMs)
{
    if (!list || list->isEmpty())
        return;
    if (serverMode()) {
        promptInformation(parent, title, gDMCenter->linkReady() ? langWord("Sended") : DevSvrDisconnected);
        return;
    }
    CBusyGuard busy;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = timeoutMs;
    for (;;) {
        bool pending = false;
        for (RevInfo *entry : qAsConst(*list)) {
            if (!entry || entry->iRes != -1)
                continue;
            int code = -1;
            if (takeCode(entry->iSno, &code)) {
                // Entries that share a serial share its reply.
                for (RevInfo *other : qAsConst(*list)) {
                    if (other && other->iRes == -1 && other->iSno == entry->iSno)
                        other->iRes = code;
                }
            } else {
                pending = true;
            }
        }
        if (!pending || clock.elapsed() >= deadline)
            break;
        pollOnce(clock, deadline);
    }
    QString text = title + QLatin1Char('\n');
    for (RevInfo *entry : qAsConst(*list)) {
        if (!entry)
            continue;
        text += getDeviceName(entry->strDevId) + QLatin1Char(':') + statusWord(entry->iRes) + QLatin1Char('\n');
    }
    promptInformation(parent, gSetting.Prompt, text);
}

bool checkDeviceSelected(QWidget *parent)
{
    const int answer = gDMCenter ? gDMCenter->checkSelDevice() : 1;
    if (answer == 1) {
        promptInformation(parent, gSetting.Prompt, langMessage("PleaseChooseDevice"));
        return false;
    }
    if (answer == 2) {
        promptInformation(parent, gSetting.Prompt, langMessage("HasSelectedSvrDev"));
        return false;
    }
    return true;
}

bool dealLoginResult(int result, QWidget *parent)
{
    switch (result) {
    case 0:
        return true;
    case 1:
        return promptQuestion(parent, gSetting.Prompt, IsContinueAsLocalNetErr) == 0;
    case 2:
    case -2:
        promptInformation(parent, gSetting.Prompt, serverMode() ? CheckAsLinkDBFailed : FtpSvrFailed);
        return false;
    case 3:
        return promptQuestion(parent, gSetting.Prompt, IsContinueAsLinkFailedToDevicesSvr) == 0;
    case 4:
        return promptQuestion(parent, gSetting.Prompt, IsContinueAsGetNoResSvr) == 0;
    case 9004:
        promptInformation(parent, gSetting.Prompt, UserUnexist);
        return false;
    case 9005:
        promptInformation(parent, gSetting.Prompt, PasswordError);
        return false;
    default:
        return false;
    }
}
