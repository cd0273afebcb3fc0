// The Wi-Fi dialog: the form filled from a record, the input checks, and the sends to fake
// controllers (joining a network goes to every selected device in id order with one summary, a
// hotspot to the one selected device), the store into the default record and the screenshots.

#include "devicesendfixture.h"

#include "cdlgapnset.h"
#include "cdlgsetnet_device.h"
#include "dsetting.h"

// QObject has to stay the first base class, as moc requires. The fixture adds what the tests
// share: the fake controllers, the device records and the list of message boxes.
class tst_CDlgSetNet_device : public QObject, public DeviceSendFixture
{
    Q_OBJECT
private slots:
    // QTest runs the private slots declared in the test class itself, so the fixture's set-up and
    // tear-down steps are forwarded from here.
    void initTestCase() { setUpSuite(); }
    void cleanupTestCase() { tearDownSuite(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void showWifi_data();
    void showWifi();
    void refusedInput_data();
    void refusedInput();
    void joinSendsToEverySelectedInIdOrder_data();
    void joinSendsToEverySelectedInIdOrder();
    void hotspotGoesToTheOneSelectedDevice();
    void hotspotRefusedWithSeveralSelected();
    void noSecondSendWhileRepliesAreAwaited();
    void saveStoresIntoTheDefaultRecord();
    void getRefillsFromTheReportedText();
    void openedByTheSettingsDialog();
    void screenshots_data();
    void screenshots();

private:
    // A dialog opened as the device settings dialog opens it, on the current record.
    CDlgSetNet_device *open()
    {
        // Created without a parent, so the caller owns it; the tests hold it in a QScopedPointer.
        // It is shown without exec(), which lets the test go on and click its buttons.
        auto *dlg = new CDlgSetNet_device(nullptr);
        dlg->loadLanguage();
        dlg->showWifi();
        dlg->show();
        return dlg;
    }
    // Fills the form as an operator would leave it. setText() is not held to a line edit's
    // validator, so input that typing would not allow can be entered here as well.
    void enter(CDlgSetNet_device *dlg, bool use, bool hotspot, const QString &user, const QString &password)
    {
        dlg->cbUseWifi->setChecked(use);
        (hotspot ? dlg->rbAsWifi : dlg->rbLinkWifi)->setChecked(true);
        dlg->ledtUser->setText(user);
        dlg->ledtPassword->setText(password);
    }
};

// The stored text is "mode,user,password". Mode 0 is off, 1 joins a network and 2 is a hotspot.
void tst_CDlgSetNet_device::showWifi_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("used");
    QTest::addColumn<bool>("hotspot");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    QTest::newRow("new record: off") << "0,," << false << false << "" << "";
    QTest::newRow("join") << "1,office,secret12" << true << false << "office" << "secret12";
    QTest::newRow("hotspot") << "2,sign,secret12" << true << true << "sign" << "secret12";
    // Only 0 and 1 have a meaning of their own when read; another number such as 7 is shown as a
    // hotspot.
    QTest::newRow("unknown mode reads as hotspot") << "7,sign,secret12" << true << true << "sign" << "secret12";
    QTest::newRow("two fields: no password") << "1,office" << true << false << "office" << "";
    // The extra comma makes four fields. The user name is still taken, but the password field is
    // left empty instead of showing only a part, "pass".
    QTest::newRow("a comma in the stored password") << "1,office,pass,word" << true << false << "office" << "";
    QTest::newRow("no number reads as off") << "x,office,secret12" << false << false << "" << "";
}

void tst_CDlgSetNet_device::showWifi()
{
    QFETCH(QString, stored);
    QFETCH(bool, used);
    QFETCH(bool, hotspot);
    QFETCH(QString, user);
    QFETCH(QString, password);
    // The three flags select the records A1, B2 and C3 in that order; all three exist whatever the
    // flags are.
    addDevices(true, false, false);
    CLED_device *device = findDevice("A1");
    device->setWifi(stored);
    // The form is filled from the current record, so this has to come before open().
    gDMCenter->setCurDevice(device);
    QScopedPointer<CDlgSetNet_device> dlg(open());
    QCOMPARE(dlg->cbUseWifi->isChecked(), used);
    QCOMPARE(dlg->gbWifi->isEnabled(), used);
    QCOMPARE(dlg->rbAsWifi->isChecked(), hotspot);
    QCOMPARE(dlg->rbLinkWifi->isChecked(), !hotspot);
    QCOMPARE(dlg->ledtUser->text(), user);
    QCOMPARE(dlg->ledtPassword->text(), password);
    // isHidden() asks for the widget's own flag, not whether it can be seen at the moment. Get
    // stays hidden in this dialog unless it is shown explicitly.
    QVERIFY(dlg->btnGet->isHidden());
    QVERIFY(!dlg->btnSave->isHidden());
}

void tst_CDlgSetNet_device::refusedInput_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");   // empty: accepted

    // The limit itself: 8 characters pass, 7 in the next row do not.
    QTest::newRow("password of 8 passes") << "office" << "12345678" << "";
    QTest::newRow("password of 7 refused") << "office" << "1234567" << "密码长度不能少于8";
    QTest::newRow("empty user name") << "" << "12345678" << "用户名不能为空!";
    // Nine characters long, so the comma and not the length causes the refusal. A comma would
    // break the stored text into too many fields.
    QTest::newRow("comma in the password") << "office" << "1234,5678" << "输入内容不能包含逗号\",\"!";
    QTest::newRow("character outside Latin-1") << "office" << QString::fromUtf8("密码12345678") << "密码只能包含西文字符！";
}

void tst_CDlgSetNet_device::refusedInput()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    addDevices(true, true, false);
    QScopedPointer<CDlgSetNet_device> dlg(open());
    enter(dlg.data(), true, false, user, password);
    // OK and Save are both clicked with the same input, since both run the input checks.
    dlg->btnOK->click();
    // An accepted send runs until its summary: Save waits for it.
    if (message.isEmpty())
        QVERIFY(waitForBoxes(1));
    dlg->btnSave->click();
    flushControllers();
    if (message.isEmpty()) {
        // OK has written the records of the selected devices and Save the default record; both
        // must hold the same bytes.
        QCOMPARE(gDefaultDevice.baWifi, ("1,office," + password).toLatin1());
        QCOMPARE(findDevice("A1")->baWifi, gDefaultDevice.baWifi);
        // One frame for each of the two selected devices. Save adds none.
        QCOMPARE(framesBySerial().size(), 2);
        return;
    }
    // Both buttons refuse with the message; nothing is stored or sent and the dialog stays open.
    QCOMPARE(boxes, (QStringList{message, message}));
    QCOMPARE(framesBySerial(), QStringList());
    QCOMPARE(findDevice("A1")->baWifi, QByteArray("0,,"));
    QCOMPARE(gDefaultDevice.baWifi, QByteArray("0,,"));
    QVERIFY(dlg->isVisible());
    // A user name field takes letters and digits only.
    dlg->ledtUser->clear();
    // Typed key by key, unlike enter(): the comma and the space are dropped, so "ab,c d1" arrives
    // as "abcd1".
    QTest::keyClicks(dlg->ledtUser, "ab,c d1");
    QCOMPARE(dlg->ledtUser->text(), QStringLiteral("abcd1"));
}

void tst_CDlgSetNet_device::joinSendsToEverySelectedInIdOrder_data()
{
    QTest::addColumn<bool>("use");
    QTest::addColumn<bool>("yardSilent");
    QTest::addColumn<QString>("sent");

    QTest::newRow("join, all answer") << true << false << "1,office,secret12";
    QTest::newRow("join, one silent") << true << true << "1,office,secret12";
    // Off needs neither user name nor password.
    QTest::newRow("off") << false << false << "0";
}

void tst_CDlgSetNet_device::joinSendsToEverySelectedInIdOrder()
{
    QFETCH(bool, use);
    QFETCH(bool, yardSilent);
    QFETCH(QString, sent);
    addDevices(true, true, true);
    // Not selected, but with the address of the third controller: a command sent to it by mistake
    // would show up there as an additional frame.
    add("D4", "Idle", "127.0.0.3", false);
    // Has to be set before the send. The controller still receives the frame and only leaves out
    // its answer.
    controllers[1]->answers["wifi"].silent = yardSilent;
    // The current record is neither the first nor the last of the selected ones, so a send that
    // moved it along would be noticed at the end.
    gDMCenter->setCurDevice(findDevice("B2"));
    QScopedPointer<CDlgSetNet_device> dlg(open());
    enter(dlg.data(), use, false, use ? "office" : "", use ? "secret12" : "");
    QStringList heldAtFirstFrame;
    // Runs when the first controller gets its frame and notes what the three selected records hold
    // at that moment.
    const QMetaObject::Connection seen = QObject::connect(controllers[0], &CFakeController::frameReceived, [&] {
        for (const char *id : {"A1", "B2", "C3"})
            heldAtFirstFrame << QString::fromLatin1(findDevice(id)->baWifi);
    });
    dlg->btnOK->click();
    QVERIFY(waitForBoxes(1));
    // The lambda holds local variables by reference, so the connection must not outlive them.
    QObject::disconnect(seen);
    // When the first command arrived, every selected record held the new text already.
    QCOMPARE(heldAtFirstFrame, (QStringList{sent, sent, sent}));
    flushControllers();
    const QString payload = QStringLiteral(R"({"cmd":{"wifi":"%1"}})").arg(sent);
    // The silent device is in the list too, and the one after it is served as usual: a missing
    // answer does not end the round.
    QCOMPARE(framesBySerial(), (QStringList{"127.0.0.1 " + payload, "127.0.0.2 " + payload, "127.0.0.3 " + payload}));
    QCOMPARE(boxes.size(), 1);
    const QString title = dlg->windowTitle();
    // One line per device in id order. With Yard silent the text reads Hall:Succ, Yard:TimeOut,
    // Dock:Succ below the dialog's title.
    QCOMPARE(boxes[0], title + "\nHall:Succ\nYard:" + (yardSilent ? "TimeOut" : "Succ") + "\nDock:Succ\n");
    QCOMPARE(findDevice("D4")->baWifi, QByteArray("0,,"));
    QCOMPARE(gDMCenter->p_curDevice, findDevice("B2"));
    // The dialog closes after the summary, even when one device did not answer.
    QVERIFY(!dlg->isVisible());
}

void tst_CDlgSetNet_device::hotspotGoesToTheOneSelectedDevice()
{
    addDevices(false, true, false);
    // The current record is another one than the selected device.
    gDMCenter->setCurDevice(findDevice("C3"));
    QScopedPointer<CDlgSetNet_device> dlg(open());
    enter(dlg.data(), true, true, "sign", "secret12");
    dlg->btnOK->click();
    QVERIFY(waitForBoxes(1));
    flushControllers();
    QCOMPARE(framesBySerial(), QStringList{R"(127.0.0.2 {"cmd":{"wifi":"2,sign,secret12"}})"});
    QCOMPARE(findDevice("B2")->baWifi, QByteArray("2,sign,secret12"));
    QCOMPARE(findDevice("C3")->baWifi, QByteArray("0,,"));
    // A send to one device reports "Succ:" with the title, not the list with a line per device
    // that joining gives.
    QCOMPARE(boxes, QStringList{"Succ:" + dlg->windowTitle()});
    QCOMPARE(gDMCenter->p_curDevice, findDevice("C3"));
    QVERIFY(!dlg->isVisible());
}

void tst_CDlgSetNet_device::hotspotRefusedWithSeveralSelected()
{
    addDevices(true, true, false);
    QScopedPointer<CDlgSetNet_device> dlg(open());
    enter(dlg.data(), true, true, "sign", "secret12");
    dlg->btnOK->click();
    flushControllers();
    QCOMPARE(framesBySerial(), QStringList());
    QCOMPARE(boxes, QStringList{QString::fromUtf8("热点模式一次只能设置一台设备，请只选中一台设备！")});
    // The refusal comes before a record is written, so the device still holds the text of a new
    // record.
    QCOMPARE(findDevice("A1")->baWifi, QByteArray("0,,"));
    QVERIFY(dlg->isVisible());
    // Nothing selected at all: the selection message, nothing sent.
    findDevice("A1")->bSelected = false;
    findDevice("B2")->bSelected = false;
    boxes.clear();
    dlg->btnOK->click();
    QCOMPARE(boxes, QStringList{"PleaseChooseDevice!"});
}

void tst_CDlgSetNet_device::noSecondSendWhileRepliesAreAwaited()
{
    addDevices(true, true, true);
    QScopedPointer<CDlgSetNet_device> dlg(open());
    enter(dlg.data(), true, false, "office", "secret12");
    // The operator presses again while the dialog waits: when the last device has the frame and
    // has not answered yet.
    bool buttonsEnabled = true;
    int pressed = 0;
    // The connection is kept in a variable that the lambda uses to cut itself off, so the second
    // press happens once even if more frames arrive.
    QMetaObject::Connection again = connect(controllers.last(), &CFakeController::frameReceived, dlg.data(), [&] {
        QObject::disconnect(again);
        ++pressed;
        buttonsEnabled = dlg->btnOK->isEnabled() || dlg->btnSave->isEnabled();
        // click() does nothing on a disabled button. The call of the slot by name below goes past
        // the button and tests that the handler itself refuses a second run.
        dlg->btnOK->click();
        QMetaObject::invokeMethod(dlg.data(), "on_btnOK_clicked");
    });
    dlg->btnOK->click();
    QTRY_COMPARE_WITH_TIMEOUT(pressed, 1, 5000);
    QVERIFY(waitForBoxes(1));
    flushControllers();
    QVERIFY(!buttonsEnabled);
    // Three devices, three frames: a second run would have sent more and brought up a second
    // summary.
    QCOMPARE(framesBySerial().size(), 3);
    QCOMPARE(boxes.size(), 1);
    // The lock ends with the send, so the operator can try again.
    QVERIFY(dlg->btnOK->isEnabled());
}

void tst_CDlgSetNet_device::saveStoresIntoTheDefaultRecord()
{
    addDevices(true, false, false);
    gDMCenter->setCurDevice(findDevice("A1"));
    QScopedPointer<CDlgSetNet_device> dlg(open());
    enter(dlg.data(), true, true, "sign", "secret12");
    dlg->btnSave->click();
    // Save writes the default record only; the current record A1 is checked further down to be
    // still "0,,".
    QCOMPARE(gDefaultDevice.baWifi, QByteArray("2,sign,secret12"));
    dlg->cbUseWifi->setChecked(false);
    dlg->btnSave->click();
    // Switched off, the text is a single "0" without user name or password, although both fields
    // were filled in before.
    QCOMPARE(gDefaultDevice.baWifi, QByteArray("0"));
    // No message, nothing sent, the current record and the dialog stay.
    flushControllers();
    QCOMPARE(boxes, QStringList());
    QCOMPARE(framesBySerial(), QStringList());
    QCOMPARE(gDMCenter->p_curDevice, findDevice("A1"));
    QCOMPARE(findDevice("A1")->baWifi, QByteArray("0,,"));
    QVERIFY(dlg->isVisible());
}

void tst_CDlgSetNet_device::getRefillsFromTheReportedText()
{
    addDevices(true, false, false);
    gDMCenter->setCurDevice(findDevice("A1"));
    // Adds this field to the controller's answer to the get command, so the form has a text to
    // read that differs from the record's "0,,".
    controllers[0]->answers["get:wifi"].extra = R"("wifi":"1,depot,reported9")";
    QScopedPointer<CDlgSetNet_device> dlg(open());
    dlg->btnGet->show();
    dlg->btnGet->click();
    QVERIFY(waitForBoxes(1));
    QCOMPARE(boxes, QStringList{"Succ:" + dlg->btnGet->text()});
    // "1,depot,reported9" splits into mode 1, which switches Wi-Fi on, the user name and the
    // password; the form was off and empty before.
    QVERIFY(dlg->cbUseWifi->isChecked());
    QCOMPARE(dlg->ledtUser->text(), QStringLiteral("depot"));
    QCOMPARE(dlg->ledtPassword->text(), QStringLiteral("reported9"));
    QVERIFY(dlg->isVisible());
}

void tst_CDlgSetNet_device::openedByTheSettingsDialog()
{
    // The device settings dialog's two buttons open a modal dialog of their own on the current
    // record, without a parent.
    addDevices(true, false, false);
    findDevice("A1")->setWifi(QStringLiteral("1,office,secret12"));
    // The user name is the middle field here, so "mob" is what the APN dialog must show.
    findDevice("A1")->strApn = QStringLiteral("CMCC,mob,pw");
    gDMCenter->setCurDevice(findDevice("A1"));
    QStringList seen;
    const auto savedDialog = gPromptDialog;
    // Stands in for the modal run: it notes the user name the dialog was filled with, adds
    // "+parent" if it has one, and rejects it so that the call returns at once.
    gPromptDialog = [&seen](QDialog *d) {
        if (auto *wifi = qobject_cast<CDlgSetNet_device *>(d))
            seen << wifi->ledtUser->text() + (wifi->parent() ? "+parent" : "");
        if (auto *apn = qobject_cast<CDlgAPNSet *>(d))
            seen << apn->ledtUser->text() + (apn->parent() ? "+parent" : "");
        d->reject();
        return d->result();
    };
    dSetting::openWifiDialog(nullptr);
    dSetting::openApnDialog(nullptr);
    // Put back before the test ends, because the replacement refers to the local list.
    gPromptDialog = savedDialog;
    QCOMPARE(seen, (QStringList{"office", "mob"}));
}

void tst_CDlgSetNet_device::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

void tst_CDlgSetNet_device::screenshots()
{
    QFETCH(QString, language);
    // Loaded before open(), which has the dialog take up its texts on creation.
    loadShippedLanguage(language);
    addDevices(true, false, false);
    findDevice("A1")->setWifi(QStringLiteral("2,sign,secret12"));
    gDMCenter->setCurDevice(findDevice("A1"));
    QScopedPointer<CDlgSetNet_device> dlg(open());
    QCOMPARE(dlg->btnSave->text(), langText("Save", "?"));
    // "Dialog" is the title Qt Designer gives a new form, so finding it would mean that no title
    // was set from the language file.
    QVERIFY(dlg->windowTitle() != QLatin1String("Dialog"));
    screenshot(dlg.data(), "cdlgsetnet_device-" + language);
    dropLanguage();
}

QTEST_MAIN(tst_CDlgSetNet_device)
#include "tst_cdlgsetnet_device.moc"
