#ifndef DSETTINGLAB_H
#define DSETTINGLAB_H

#include "appglobals.h"
#include "cdmcenter.h"
#include "cfakecontroller.h"
#include "cled_device.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

// What the settings dialog's suites share: a working folder of their own, a device centre on
// loopback whose two device ports are fake controllers, and prompt boxes that record what the
// operator would see and answer with m_answer.
class DSettingLab
{
protected:
    // Once per suite: the working folder, the globals and the prompt hooks.
    bool setUpLab()
    {
        if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()) || !initGlobals())
            return false;
        gSetting.Prompt = QStringLiteral("Prompt");
        gSetting.OK = QStringLiteral("OK");
        gSetting.Cancel = QStringLiteral("Cancel");
        gPromptInformation = [this](QWidget *, const QString &, const QString &text) { m_boxes << text; };
        gPromptQuestion = [this](QWidget *, const QString &, const QString &text, const QStringList &) {
            m_questions << text;
            return m_answer;
        };
        return true;
    }

    // Per test: a fresh centre started on the local network towards the two controllers.
    bool startLab()
    {
        m_boxes.clear();
        m_questions.clear();
        m_answer = 0;
        m_c = new CDMCenter;
        m_c->ftpStart = [] { return true; };
        m_ctl = new CFakeController;
        m_ctl2 = new CFakeController;
        if (!m_ctl->start() || !m_ctl2->start())
            return false;
        m_c->setLinkSvr(false);
        m_c->strCurIP = QStringLiteral("127.0.0.1");
        m_c->iDevListenPort = 0;
        m_c->iDevSendPort = m_ctl->port();
        DevSvrPort = m_ctl2->port();
        return m_c->startNetwork() == 0;
    }

    void stopLab()
    {
        delete m_c;
        m_c = nullptr;
        delete m_ctl;
        m_ctl = nullptr;
        delete m_ctl2;
        m_ctl2 = nullptr;
    }

    // A listed device on loopback with a 64 x 32 screen.
    CLED_device *addDevice(const QByteArray &id, const QByteArray &name = "North", bool selected = true)
    {
        auto *d = new CLED_device;
        d->baId = id;
        d->baName = name;
        d->addr = QHostAddress(QHostAddress::LocalHost);
        d->bSelected = selected;
        d->param.x2 = 63;
        d->param.y2 = 31;
        gDeviceMap->insert(id, d);
        return d;
    }

    QTemporaryDir m_dir;
    CDMCenter *m_c = nullptr;
    CFakeController *m_ctl = nullptr;      // the controllers' command port
    CFakeController *m_ctl2 = nullptr;     // their second port
    QStringList m_boxes;
    QStringList m_questions;
    int m_answer = 0;
};

#endif // DSETTINGLAB_H
