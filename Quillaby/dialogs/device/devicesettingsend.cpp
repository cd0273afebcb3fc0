#include "devicesettingsend.h"

#include "cdmcenter.h"
#include "cled_device.h"
#include "devicewaits.h"
#include "appglobals.h"
#include "cfreenode.h"
#include "language.h"
#include "promptbox.h"
#include "sendcounts.h"
#include "settinginfo.h"

#include <memory>

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QWidget>

QList<QByteArray> selectedDeviceIds()
{
    QList<QByteArray> ids;
    if (!gDeviceMap)
        return ids;
    // The map is ordered by id, byte by byte.
    for (auto it = gDeviceMap->constBegin(); it != gDeviceMap->constEnd(); ++it) {
        if (it.value() && it.value()->bSelected)
            ids << it.key();
    }
    return ids;
}

SettingSend sendNow(const std::function<int()> &send)
{
    return [send](QObject *, const std::function<void(int)> &sent) { sent(send ? send() : -1); };
}

int sendSettingToSelected(QObject *context, QWidget *parent, const std::function<void(CLED_device *)> &store,
                          const SettingSend &send, const QString &title, int timeoutMs, std::function<void()> done)
{
    if (!gDMCenter)
        return 0;
    const QList<QByteArray> ids = selectedDeviceIds();
    // Every record takes the setting before anything goes out.
    {
        CCurDeviceKeeper keeper;
        for (const QByteArray &id : ids) {
            if (CLED_device *device = findDevice(id)) {
                gDMCenter->setCurDevice(device);
                store(device);
            }
        }
    }
    QList<QByteArray> present;
    for (const QByteArray &id : ids) {
        if (findDevice(id))
            present << id;
    }
    // Paced as a Send is, each device awaited from its own command; the summary waits for the last.
    dealPacedCommand(
        context, parent, present,
        [send, context](const QByteArray &id, const CPacedCommand::Sent &sent) {
            const int found = gDMCenter->sendToRecord(id, false, [&send, context, &sent] {
                if (send)
                    send(context, sent);
                else
                    sent(-1);
                return 0;
            });
            // The record left the list before its turn: nothing went out to it.
            if (found < 0)
                sent(-1);
        },
        title, timeoutMs, true,
        [](const CPacedCommand &run) {
            const QString refused = sendRefusalWarning(run.refusals(), gDMCenter ? gDMCenter->sendBufferBytes() : 0);
            if (!refused.isEmpty())
                qDebug().noquote() << "sendSettingToSelected:" << refused;
        },
        [done](const QList<RevInfo> &) {
            if (done)
                done();
        });
    return int(present.size());
}

CCurDeviceKeeper::CCurDeviceKeeper()
{
    CLED_device *cur = gDMCenter ? gDMCenter->p_curDevice : nullptr;
    m_wasDefault = !cur || cur == &gDefaultDevice;
    if (!m_wasDefault)
        m_id = cur->baId;
}

CCurDeviceKeeper::~CCurDeviceKeeper()
{
    if (!gDMCenter)
        return;
    gDMCenter->setCurDevice(m_wasDefault ? nullptr : findDevice(m_id));
}

CSendExchange::CSendExchange(QWidget *dialog)
    : QObject(dialog)
{
}

CSendExchange *CSendExchange::start(QWidget *dialog, QPointer<CSendExchange> &slot, const QList<QWidget *> &buttons)
{
    if (running(slot))
        return nullptr;
    auto *exchange = new CSendExchange(dialog);
    for (QWidget *w : buttons) {
        if (!w)
            continue;
        exchange->m_widgets << w;
        exchange->m_enabled << w->isEnabled();
        w->setEnabled(false);
    }
    slot = exchange;
    return exchange;
}

bool CSendExchange::running(const QPointer<CSendExchange> &slot)
{
    return slot && !slot->m_finished;
}

void CSendExchange::drop(QPointer<CSendExchange> &slot)
{
    // A child of this exchange may be the caller's own caller (a continuation that closes the
    // dialog): it touches nothing of itself after its continuation returns.
    delete slot.data();
    slot = nullptr;
}

void CSendExchange::finish()
{
    if (m_finished)
        return;
    release();
    deleteLater();
}

void CSendExchange::release()
{
    m_finished = true;
    for (int i = 0; i < m_widgets.size(); ++i) {
        if (m_widgets[i])
            m_widgets[i]->setEnabled(m_enabled[i]);
    }
    m_widgets.clear();
}

CSendExchange::~CSendExchange()
{
    // Dropped while it ran (the dialog closed): the buttons come back for the next opening.
    if (!m_finished)
        release();
}

CFrameSequence::CFrameSequence(QObject *owner)
    : QObject(owner)
{
}

CFrameSequence *CFrameSequence::ongoing(QObject *owner, QPointer<CFrameSequence> &slot)
{
    if (!slot || slot->m_over)
        slot = new CFrameSequence(owner);
    return slot;
}

void CFrameSequence::append(const Step &step)
{
    m_steps << step;
    if (!m_running)
        runNext();
}

void CFrameSequence::pause(int ms)
{
    append([this, ms](const std::function<void()> &next) { QTimer::singleShot(ms, this, next); });
}

void CFrameSequence::runNext()
{
    if (m_steps.isEmpty()) {
        // Over once nothing more has been appended by the time the event loop comes back: the
        // caller that queued a step done at once is still appending the rest.
        m_running = false;
        QTimer::singleShot(0, this, [this] {
            if (m_running || !m_steps.isEmpty() || m_over)
                return;
            m_over = true;
            deleteLater();
        });
        return;
    }
    m_running = true;
    const Step step = m_steps.takeFirst();
    const QPointer<CFrameSequence> self(this);
    // next runs at most once; a step that calls it at once runs the following step before it
    // returns.
    auto called = std::make_shared<bool>(false);
    step([self, called] {
        if (*called || !self)
            return;
        *called = true;
        self->runNext();
    });
}

QString promptMessage(const char *key, const char *builtIn)
{
    return promptText(key, QString::fromUtf8(builtIn));
}

void showPromptMessage(QWidget *parent, const char *key, const char *builtIn)
{
    promptInformation(parent, gSetting.Prompt, promptMessage(key, builtIn));
}
