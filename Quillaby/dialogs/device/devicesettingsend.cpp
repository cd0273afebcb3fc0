#include "devicesettingsend.h"

#include "cdmcenter.h"
#include "cled_device.h"
#include "devicewaits.h"
#include "appglobals.h"
#include "cfreenode.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <memory>

#include <QPointer>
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

int sendSettingToSelected(QWidget *parent, const std::function<void(CLED_device *)> &store,
                          const std::function<int()> &send, const QString &title, int timeoutMs)
{
    if (!gDMCenter)
        return 0;
    const QList<QByteArray> ids = selectedDeviceIds();
    // Every record takes the setting before anything goes out.
    for (const QByteArray &id : ids) {
        if (CLED_device *device = findDevice(id))
            store(device);
    }
    QList<RevInfo *> list;
    {
        CCurDeviceKeeper keeper;
        for (const QByteArray &id : ids) {
            CLED_device *device = findDevice(id);
            if (!device)
                continue;
            gDMCenter->setCurDevice(device);
            const int sno = send();
            auto *entry = new RevInfo;
            entry->strDevId = QString::fromLatin1(id);
            if (sno < 0) {
                // Nothing went out to this device: reported as failed, never awaited.
                entry->iRes = 0xFFFF;
            } else {
                entry->iSno = quint16(sno);
            }
            list << entry;
        }
        dealRevInfoList(parent, &list, title, timeoutMs);
    }
    const int sent = list.size();
    qDeleteAll(list);
    return sent;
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

CSendLock::CSendLock(bool *running, const QList<QWidget *> &widgets)
    : m_running(running)
{
    if (*m_running)
        return;
    m_acquired = true;
    *m_running = true;
    for (QWidget *w : widgets) {
        if (!w)
            continue;
        m_widgets << w;
        m_enabled << w->isEnabled();
        w->setEnabled(false);
    }
}

CSendLock::~CSendLock()
{
    if (!m_acquired)
        return;
    for (int i = 0; i < m_widgets.size(); ++i) {
        if (m_widgets[i])
            m_widgets[i]->setEnabled(m_enabled[i]);
    }
    *m_running = false;
}

QString promptMessage(const char *key, const char *builtIn)
{
    return promptText(key, QString::fromUtf8(builtIn));
}

void showPromptMessage(QWidget *parent, const char *key, const char *builtIn)
{
    promptInformation(parent, gSetting.Prompt, promptMessage(key, builtIn));
}
