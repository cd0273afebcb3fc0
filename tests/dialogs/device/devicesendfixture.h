#ifndef TESTS_DEVICESENDFIXTURE_H
#define TESTS_DEVICESENDFIXTURE_H

// What the Wi-Fi and APN dialog suites share: a device centre on the local network, three fake
// controllers on 127.0.0.1, .2 and .3 (one port), device records for them, the boxes the operator
// would see, and screenshots in both languages.

#include <QtTest>
#include <QtWidgets>

#include "appglobals.h"
#include "cdmcenter.h"
#include "cfakecontroller.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "ctransdevice.h"
#include "language.h"
#include "loopturn.h"
#include "promptbox.h"
#include "settinginfo.h"

class DeviceSendFixture
{
public:
    // Three controllers; the records are added with ids out of order, so id order is visible.
    QList<CFakeController *> controllers;
    QStringList boxes;
    // Datagrams the centre has dealt with (the controllers' answers), since the suite began.
    int dealt = 0;

    void setUpSuite()
    {
        initGlobals();
        gSetting.Prompt = QStringLiteral("Prompt");
        gSetting.OK = QStringLiteral("OK");
        gSetting.Cancel = QStringLiteral("Cancel");
        gDMCenter = new CDMCenter;
        quint16 port = 0;
        for (const char *addr : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
            auto *c = new CFakeController;
            QVERIFY(c->start(QHostAddress(QLatin1String(addr)), port));
            port = c->port();
            controllers << c;
        }
        gDMCenter->ftpStart = [] { return true; };
        gDMCenter->setLinkSvr(false);
        gDMCenter->strCurIP = QStringLiteral("127.0.0.1");
        gDMCenter->iDevListenPort = 0;
        gDMCenter->iDevSendPort = port;
        QCOMPARE(gDMCenter->startNetwork(), ushort(0));
        QVERIFY(gDMCenter->p_transDevice);
        QObject::connect(gDMCenter->p_transDevice, &CTransDevice::dealData, gDMCenter,
                         [this](QByteArray *, QHostAddress, ushort) { ++dealt; });
        gPromptInformation = [this](QWidget *, const QString &, const QString &text) { boxes << text; };
    }

    void tearDownSuite()
    {
        clearDeviceList();
        delete gDMCenter;
        gDMCenter = nullptr;
        qDeleteAll(controllers);
        controllers.clear();
        freeGlobals();
    }

    void setUpCase()
    {
        boxes.clear();
        for (CFakeController *c : qAsConst(controllers)) {
            c->received.clear();
            c->answers.clear();
            c->defaultAnswer = CFakeController::Answer();
        }
        clearDeviceList();
        gDefaultDevice.setWifi(QStringLiteral("0,,"));
        gDefaultDevice.strApn = QStringLiteral("WCDMA:3GNET");
    }

    void tearDownCase()
    {
        // Late replies of this case must not answer the next case's serials.
        for (CFakeController *c : qAsConst(controllers))
            QVERIFY(c->waitForSentinel());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearDeviceList();
    }

    // Records "C3" (127.0.0.3, "Dock"), "A1" (127.0.0.1, "Hall") and "B2" (127.0.0.2, "Yard"),
    // added in that order; selected as given (ids A1, B2, C3).
    void addDevices(bool a1, bool b2, bool c3)
    {
        add("C3", "Dock", "127.0.0.3", c3);
        add("A1", "Hall", "127.0.0.1", a1);
        add("B2", "Yard", "127.0.0.2", b2);
    }

    CLED_device *add(const QByteArray &id, const QByteArray &name, const char *addr, bool selected)
    {
        auto *d = new CLED_device;
        d->baId = id;
        d->baName = name;
        d->addr = QHostAddress(QLatin1String(addr));
        d->bSelected = selected;
        d->bOnline = true;
        d->baNetType = "LOCAL,";
        gDeviceMap->insert(id, d);
        return d;
    }

    // Every frame the controllers received, ordered by serial: "<address> <payload>".
    QStringList framesBySerial() const
    {
        QMap<quint16, QString> bySerial;
        for (int i = 0; i < controllers.size(); ++i) {
            for (const CFakeController::Received &r : controllers[i]->received)
                bySerial.insert(r.serial, QStringLiteral("127.0.0.%1 ").arg(i + 1) + QString::fromUtf8(r.payload));
        }
        return bySerial.values();
    }

    // Waits until n boxes have been shown: the outcomes come from the event loop, after the click.
    bool waitForBoxes(int n, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this, n] { return boxes.size() >= n; }, timeoutMs) && boxes.size() == n;
    }

    // Waits until every frame sent so far has reached the controllers.
    void flushControllers()
    {
        for (CFakeController *c : qAsConst(controllers))
            QVERIFY(c->waitForSentinel());
    }

    // Waits until every frame sent to the controllers has arrived, every answer they decided on
    // has gone out and the centre has dealt with as many, and then for the event loop's next turn:
    // whatever those answers set off (a box, a further command) has come by then, on a loaded
    // machine too.
    void settleAnswers()
    {
        flushControllers();
        int sent = 0;
        for (CFakeController *c : qAsConst(controllers)) {
            QTRY_COMPARE_WITH_TIMEOUT(c->answersSent, c->answersDue, 30000);
            sent += c->answersSent;
        }
        QTRY_VERIFY_WITH_TIMEOUT(dealt >= sent, 30000);
        const LoopTurnWatch turn;
        QTRY_VERIFY(turn.turned());
    }

    // Loads a shipped language file into the language document and the text map.
    static void loadShippedLanguage(const QString &language)
    {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml"));
        loadGlobalText();
    }

    static void dropLanguage()
    {
        gLanguageDoc->setContent(QStringLiteral("<Language/>"));
        gTextMap->clear();
    }

    // Saves the dialog's picture into build/artifacts/dialogs and checks that no label, button or
    // check box shows less than its text needs.
    static void screenshot(QWidget *dialog, const QString &name)
    {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QString dir = QStringLiteral(KARVELLO_BINARY_DIR "/artifacts/dialogs");
        QDir().mkpath(dir);
        QVERIFY(dialog->grab().save(dir + "/" + name + ".png"));
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
            if (!b->isVisible())
                continue;
            // A push button's size hint has a style minimum; its text needs its advance and a margin.
            const int need = qobject_cast<QPushButton *>(b)
                ? b->fontMetrics().horizontalAdvance(b->text()) + 8 : b->sizeHint().width();
            QVERIFY2(b->width() >= need, qPrintable(b->objectName() + ": " + b->text()));
        }
        for (QLabel *l : dialog->findChildren<QLabel *>()) {
            if (!l->isVisible() || l->text().isEmpty())
                continue;
            const int need = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
            QVERIFY2(l->height() >= need, qPrintable(l->objectName() + ": " + l->text()));
            if (!l->wordWrap())
                QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->objectName() + ": " + l->text()));
        }
        dialog->hide();
    }
};

#endif // TESTS_DEVICESENDFIXTURE_H
