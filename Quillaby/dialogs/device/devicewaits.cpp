#include "devicewaits.h"

#include "waittimes.h"

#include "cdmcenter.h"
#include "cled_device.h"
#include "ctransdevice.h"
#include "devicetreehelpers.h"
#include "language.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "uihelpers.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

bool serverMode()
{
    return gDMCenter && gDMCenter->bLinkSvr;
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

void waitRevInfo(QObject *context, quint16 sno, int timeoutMs, std::function<void(int)> done)
{
    const int deadline = timeoutMs + (serverMode() ? gWaitTimes.svrExtraWaitMs : 0);
    CReplyWatch::watch(context, {sno}, deadline, [sno, done = std::move(done)](const QMap<quint16, int> &codes) {
        if (done)
            done(codes.value(sno, -1));
    });
}

namespace {

// Shows the box, then runs done only when context outlived the box (a modal box runs the event
// loop, and the dialog that owns context may be closed and deleted behind it).
template<typename Done, typename... Args>
void showThen(QObject *context, QWidget *parent, const QString &title, const QString &text, const Done &done,
              const Args &...args)
{
    const QPointer<QObject> alive(context);
    promptInformation(parent, title, text);
    if ((!context || alive) && done)
        done(args...);
}

// Server mode: whether the command's frame reached the link, told to done from the event loop. A
// link being opened is awaited: the frame went once it is up, and was dropped (its task failed
// with it) when the attempt failed, so the box then says what the command's row says. The wait is
// a child of context (of the centre without one) and goes with it.
void whenLinkDecided(QObject *context, std::function<void(bool linked)> done)
{
    const bool opening = gDMCenter && !gDMCenter->bLinked && gDMCenter->linkReady();
    if (!opening) {
        const bool linked = gDMCenter && gDMCenter->linkReady();
        CReplyWatch::watch(context, {}, 0, [linked, done](const QMap<quint16, int> &) { done(linked); });
        return;
    }
    auto *watch = new QObject(context ? context : static_cast<QObject *>(gDMCenter));
    auto decided = std::make_shared<bool>(false);
    const auto decide = [watch, decided, done](bool linked) {
        if (*decided)
            return;
        *decided = true;
        if (gDMCenter)
            QObject::disconnect(gDMCenter, nullptr, watch, nullptr);
        // The link's news comes inside the transport's socket signals: the box follows once they
        // have returned.
        QTimer::singleShot(0, watch, [watch, done, linked] {
            watch->deleteLater();
            done(linked);
        });
    };
    QObject::connect(gDMCenter, &CDMCenter::connectChange, watch, [decide] {
        if (gDMCenter && gDMCenter->bLinked)
            decide(true);
    });
    QObject::connect(gDMCenter, &CDMCenter::linkFailed, watch, [decide] { decide(false); });
    // Should neither come (the link replaced meanwhile), the link is taken as it stands then.
    const int limit = (gDMCenter->p_transDevice ? gDMCenter->p_transDevice->iConnectTimeoutMs : 0) + 1000;
    QTimer::singleShot(limit, watch, [decide] { decide(gDMCenter && gDMCenter->bLinked); });
}

// The box of a command to several devices: the title, then each device's name and result.
void showResults(QObject *context, QWidget *parent, const QList<RevInfo> &results, const QString &title,
                 const std::function<void(const QList<RevInfo> &)> &done)
{
    QString text = title + QLatin1Char('\n');
    for (const RevInfo &entry : results)
        text += getDeviceName(entry.strDevId) + QLatin1Char(':') + statusWord(entry.iRes) + QLatin1Char('\n');
    showThen(context, parent, gSetting.Prompt, text, done, results);
}

} // namespace

void dealRevInfo(QObject *context, QWidget *parent, quint16 sno, const QString &title, int timeoutMs, bool wait,
                 std::function<void(bool)> done)
{
    const QPointer<QWidget> box(parent);
    if (serverMode() && !wait) {
        // No reply to await, only the link; the box is shown from the event loop, as every outcome is.
        whenLinkDecided(context, [context, box, title, done](bool linked) {
            // Nothing reached the device server when the link is down: the command was not sent.
            showThen(context, box.data(), title, linked ? langWord("Sended") : DevSvrDisconnected, done, linked);
        });
        return;
    }
    waitRevInfo(context, sno, timeoutMs, [context, box, sno, title, done](int code) {
        if (code >= 0)
            qDebug() << "dealRevInfo" << sno << code;
        showThen(context, box.data(), gSetting.Prompt, statusWord(code) + QLatin1Char(':') + title, done, code == 0);
    });
}

void dealRevInfoList(QObject *context, QWidget *parent, const QList<RevInfo> &list, const QString &title,
                     int timeoutMs, std::function<void(const QList<RevInfo> &)> done)
{
    const QPointer<QWidget> box(parent);
    if (list.isEmpty()) {
        CReplyWatch::watch(context, {}, 0, [list, done](const QMap<quint16, int> &) {
            if (done)
                done(list);
        });
        return;
    }
    if (serverMode()) {
        whenLinkDecided(context, [context, box, list, title, done](bool linked) {
            showThen(context, box.data(), title, linked ? langWord("Sended") : DevSvrDisconnected, done, list);
        });
        return;
    }
    // Entries that share a serial share its reply; an entry that already has a result is not
    // awaited.
    QList<quint16> snos;
    for (const RevInfo &entry : list) {
        if (entry.iRes == -1 && !snos.contains(entry.iSno))
            snos << entry.iSno;
    }
    CReplyWatch::watch(context, snos, timeoutMs, [context, box, list, title, done](const QMap<quint16, int> &codes) {
        QList<RevInfo> results = list;
        for (RevInfo &entry : results) {
            if (entry.iRes == -1)
                entry.iRes = codes.value(entry.iSno, -1);
        }
        showResults(context, box.data(), results, title, done);
    });
}

void dealPacedCommand(QObject *context, QWidget *parent, const QList<QByteArray> &ids, const CPacedCommand::Send &send,
                      const QString &title, int timeoutMs, bool report,
                      std::function<void(const CPacedCommand &run)> settled,
                      std::function<void(const QList<RevInfo> &list)> done)
{
    const QPointer<QWidget> box(parent);
    const bool server = serverMode();
    // The device server takes the commands on its link and answers none of them here.
    auto *run = new CPacedCommand(gDMCenter, ids, send, server ? 0 : timeoutMs, context);
    QObject::connect(run, &CPacedCommand::ended, run, [run, context, box, title, timeoutMs, report, server, settled,
                                                        done] {
        run->deleteLater();
        QList<RevInfo> results;
        for (const QByteArray &id : run->ids()) {
            RevInfo entry;
            // The name is read by this id when the box is made.
            const CLED_device *device = findDevice(id);
            entry.strDevId = device ? device->idText() : QString::fromLatin1(id);
            entry.iRes = run->result(id);
            // In server mode only what never went out has a result.
            if (server && entry.iRes != CPacedCommand::NotSent)
                entry.iRes = -1;
            results << entry;
        }
        if (settled)
            settled(*run);
        if (!report)
            return;
        if (server || results.isEmpty())
            dealRevInfoList(context, box.data(), results, title, timeoutMs, done);
        else
            showResults(context, box.data(), results, title, done);
    });
    run->start();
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
