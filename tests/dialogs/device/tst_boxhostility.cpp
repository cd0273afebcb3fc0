// The boxes the Wi-Fi and APN dialogs show with the outcome of an exchange with the signs, shown
// as a real box is: the event loop runs while the operator reads them, and meanwhile the dialog is
// closed or deleted, more replies come, or the same request is made again. The code that showed
// the box goes on only with what is still there, and each outcome is told once.

#include "devicesendfixture.h"

#include "cdlgapnset.h"
#include "cdlgsetnet_device.h"

#include "../../support/hostilebox.h"

class tst_BoxHostility : public QObject, public DeviceSendFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { setUpSuite(); }
    void cleanupTestCase() { tearDownSuite(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void outcomeBoxMeanwhile_data();
    void outcomeBoxMeanwhile();
    void realBoxOfADeletedDialog_data();
    void realBoxOfADeletedDialog();

private:
    // The dialog of site, filled for its request; buttons are those an exchange holds off, start
    // the one that makes the request.
    QDialog *open(const QString &site, QList<QAbstractButton *> &buttons, QAbstractButton *&start);
};

QDialog *tst_BoxHostility::open(const QString &site, QList<QAbstractButton *> &buttons, QAbstractButton *&start)
{
    if (site.startsWith(QLatin1String("wifi"))) {
        auto *dlg = new CDlgSetNet_device(nullptr);
        dlg->loadLanguage();
        dlg->showWifi();
        dlg->show();
        dlg->btnGet->show();
        dlg->cbUseWifi->setChecked(true);
        (site == QLatin1String("wifi hotspot") ? dlg->rbAsWifi : dlg->rbLinkWifi)->setChecked(true);
        dlg->ledtUser->setText(QStringLiteral("office"));
        dlg->ledtPassword->setText(QStringLiteral("secret12"));
        buttons = {dlg->btnOK, dlg->btnSave, dlg->btnGet};
        start = site == QLatin1String("wifi get") ? static_cast<QAbstractButton *>(dlg->btnGet) : dlg->btnOK;
        return dlg;
    }
    auto *dlg = new CDlgAPNSet(nullptr);
    dlg->loadLanguage();
    dlg->showApn();
    dlg->show();
    dlg->rbCC_other->click();
    dlg->ledtAPN->setText(QStringLiteral("private.apn"));
    buttons = {dlg->btnGetAPN, dlg->btnSaveAPN, dlg->btnSetAPN};
    start = site == QLatin1String("apn get") ? dlg->btnGetAPN : dlg->btnSetAPN;
    return dlg;
}

void tst_BoxHostility::outcomeBoxMeanwhile_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("meanwhile");
    for (const char *site : {"wifi get", "wifi join", "wifi hotspot", "apn get", "apn set"}) {
        for (const char *meanwhile : {"dialog closed", "dialog deleted", "replies again", "asked again"})
            QTest::addRow("%s, %s", site, meanwhile) << QString::fromLatin1(site) << QString::fromLatin1(meanwhile);
    }
}

void tst_BoxHostility::outcomeBoxMeanwhile()
{
    QFETCH(QString, site);
    QFETCH(QString, meanwhile);
    const bool toSeveral = site == QLatin1String("wifi join") || site == QLatin1String("apn set");
    addDevices(true, toSeveral, false);
    gDMCenter->setCurDevice(findDevice("A1"));
    if (meanwhile == QLatin1String("replies again")) {
        // Each controller answers three times, the copies 20 ms apart: they come while the box shows.
        for (CFakeController *c : qAsConst(controllers))
            c->defaultAnswer.repeat = 3;
    }

    QList<QAbstractButton *> buttons;
    QAbstractButton *start = nullptr;
    QPointer<QDialog> dialog = open(site, buttons, start);
    const QString startSlot = QString::fromLatin1(
        start->objectName() == QLatin1String("btnGet") ? "on_btnGet_clicked"
        : start->objectName() == QLatin1String("btnOK") ? "on_btnOK_clicked"
        : start->objectName() == QLatin1String("btnGetAPN") ? "on_btnGetAPN_clicked" : "on_btnSetAPN_clicked");

    HostileBoxes boxes([&] {
        if (meanwhile == QLatin1String("dialog closed")) {
            dialog->close();
        } else if (meanwhile == QLatin1String("dialog deleted")) {
            delete dialog.data();
        } else if (meanwhile == QLatin1String("asked again")) {
            // As a second press would: nothing goes out while the first exchange is not over.
            QMetaObject::invokeMethod(dialog.data(), qPrintable(startSlot));
        }
    });
    start->click();
    QVERIFY(QTest::qWaitFor([&] { return !boxes.shown.isEmpty() && boxes.open() == 0; }, 10000));
    // Every answer (the repeated copies too) has been dealt with and the loop has turned after
    // them: no second box comes.
    settleAnswers();
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY2(boxes.shown[0].text.startsWith(QLatin1String("Succ")) || boxes.shown[0].text.contains(QLatin1String("Succ")),
             qPrintable(boxes.shown[0].text));
    // One command to each device it was meant for, none more.
    QCOMPARE(framesBySerial().size(), toSeveral ? 2 : 1);

    if (meanwhile == QLatin1String("dialog deleted")) {
        QVERIFY(!dialog);
        return;
    }
    QVERIFY(dialog);
    // The exchange is over: its buttons are back.
    for (QAbstractButton *b : qAsConst(buttons))
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    if (meanwhile == QLatin1String("dialog closed"))
        QVERIFY(!dialog->isVisible());
    // A send closes the dialog once its outcome has been read; a read leaves it open.
    const bool closes = site != QLatin1String("wifi get") && site != QLatin1String("apn get");
    if (meanwhile != QLatin1String("dialog closed"))
        QCOMPARE(dialog->isVisible(), !closes);
    delete dialog.data();
}

void tst_BoxHostility::realBoxOfADeletedDialog_data()
{
    QTest::addColumn<QString>("site");
    for (const char *site : {"wifi get", "wifi join", "wifi hotspot", "apn get", "apn set"})
        QTest::addRow("%s", site) << QString::fromLatin1(site);
}

// The same with the real box: the dialog it was shown for is deleted while it shows (from the
// event loop, as a reply or a timer would), and the box goes with it. The dialog's code goes on
// with nothing of the dialog, and the box is not deleted a second time.
void tst_BoxHostility::realBoxOfADeletedDialog()
{
    QFETCH(QString, site);
    const bool toSeveral = site == QLatin1String("wifi join") || site == QLatin1String("apn set");
    addDevices(true, toSeveral, false);
    gDMCenter->setCurDevice(findDevice("A1"));
    QList<QAbstractButton *> buttons;
    QAbstractButton *start = nullptr;
    QPointer<QDialog> dialog = open(site, buttons, start);
    const auto information = gPromptInformation;
    gPromptInformation = showInformationBox;
    QString shown;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !dialog || box->parentWidget() != dialog)
            return;
        shown = box->text();
        delete dialog.data();
    });
    poll.start();
    start->click();
    const bool gone = QTest::qWaitFor([&] { return !dialog && !QApplication::activeModalWidget(); }, 10000);
    poll.stop();
    gPromptInformation = information;
    QVERIFY(gone);
    QVERIFY2(shown.contains(QLatin1String("Succ")), qPrintable(shown));
    settleAnswers();
    QCOMPARE(framesBySerial().size(), toSeveral ? 2 : 1);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(tst_BoxHostility)
#include "tst_boxhostility.moc"
