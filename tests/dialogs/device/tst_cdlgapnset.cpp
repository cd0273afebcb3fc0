// The APN dialog: the form filled from a record, the carrier defaults, the checks before storing
// or sending, the send to fake controllers in id order with one summary, the query and the
// screenshots.

#include "devicesendfixture.h"

#include "cdlgapnset.h"

// Drives a CDlgAPNSet through its widgets and checks what comes out: form fields, device records,
// frames at the fake controllers and box texts. Each test sets up records and controller answers
// first, then lets open() fill the form, since showing the form reads that state. Clicks that send
// or query finish in the event loop, so these tests wait for the box and flush the controllers
// before comparing frames. The device map, the default record, the current device and the language
// texts are global and are reset between cases.
class tst_CDlgAPNSet : public QObject, public DeviceSendFixture
{
    Q_OBJECT
private slots:
    // Qt Test finds these four by name. The first two run once around the suite, init and cleanup
    // around every data row, so no row sees another's records or boxes.
    void initTestCase() { setUpSuite(); }
    void cleanupTestCase() { tearDownSuite(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void showApn_data();
    void showApn();
    void carrierClicks();
    void refused_data();
    void refused();
    void setSendsToEverySelectedInIdOrder();
    void saveStoresIntoTheDefaultRecord();
    void getRefillsFromTheReportedText_data();
    void getRefillsFromTheReportedText();
    void screenshots_data();
    void screenshots();

private:
    // The dialog has no parent, so the caller owns it; the tests hold it in a QScopedPointer,
    // which frees it even when a failed check returns early.
    CDlgAPNSet *open()
    {
        auto *dlg = new CDlgAPNSet(nullptr);
        dlg->loadLanguage();
        dlg->showApn();
        dlg->show();
        return dlg;
    }
    QString checkedRadio(CDlgAPNSet *dlg) const
    {
        // With no button checked the result is an empty string, which matches no expected radio
        // name.
        QAbstractButton *b = dlg->bgCarrier->checkedButton();
        return b ? b->objectName() : QString();
    }
};

void tst_CDlgAPNSet::showApn_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("userEnabled");

    // Only text with exactly three comma-separated fields fills the form. "WCDMA:3GNET" has one,
    // so the form's defaults are what shows here.
    QTest::newRow("new record: one field, the form's defaults")
        << "WCDMA:3GNET" << "rbCUCC" << QStringList{"WCDMA:3GNET", "", ""} << true;
    QTest::newRow("carrier code") << "CMCC,mob,pw" << "rbCMCC" << QStringList{"CMCC", "mob", "pw"} << true;
    // The radio is chosen by carrier code, not by APN text: "EVDO:CTNET" is what a click on CTCC
    // fills in, yet loaded from a record it selects "other".
    QTest::newRow("an APN of its own") << "EVDO:CTNET,u1,p1" << "rbCC_other" << QStringList{"EVDO:CTNET", "u1", "p1"} << true;
    QTest::newRow("codes are case-sensitive") << "cucc,,"  << "rbCC_other" << QStringList{"cucc", "", ""} << true;
    // The text splits into four fields, so even the valid code CTCC is not taken over.
    QTest::newRow("a comma inside a field leaves the form") << "CTCC,user,pass,word" << "rbCUCC"
                                                            << QStringList{"WCDMA:3GNET", "", ""} << true;
}

void tst_CDlgAPNSet::showApn()
{
    QFETCH(QString, stored);
    QFETCH(QString, radio);
    QFETCH(QStringList, fields);
    QFETCH(bool, userEnabled);
    addDevices(true, false, false);
    findDevice("A1")->strApn = stored;
    gDMCenter->setCurDevice(findDevice("A1"));
    QScopedPointer<CDlgAPNSet> dlg(open());
    QCOMPARE(checkedRadio(dlg.data()), radio);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE((QStringList{dlg->ledtAPN->text(), dlg->ledtUser->text(), dlg->ledtPwd->text()}), fields);
    QCOMPARE(dlg->ledtUser->isEnabled(), userEnabled);
    QCOMPARE(dlg->ledtPwd->isEnabled(), userEnabled);
}

void tst_CDlgAPNSet::carrierClicks()
{
    QScopedPointer<CDlgAPNSet> dlg(open());
    dlg->rbCTCC->click();
    QCOMPARE(dlg->ledtAPN->text(), QStringLiteral("EVDO:CTNET"));
    dlg->rbCMCC->click();
    // A click on CMCC empties the APN, whereas loading a record with the code CMCC shows that code
    // in the field.
    QCOMPARE(dlg->ledtAPN->text(), QString());
    dlg->rbCUCC->click();
    QCOMPARE(dlg->ledtAPN->text(), QStringLiteral("WCDMA:3GNET"));
    dlg->rbCC_other->click();
    QCOMPARE(dlg->ledtAPN->text(), QString());
    dlg->ledtAPN->setText(QStringLiteral("private.apn"));
    dlg->ledtUser->setText(QStringLiteral("u"));
    dlg->ledtPwd->setText(QStringLiteral("p"));
    // Leaving "other" disables the user fields but keeps their text, and the APN text carries it.
    dlg->rbCTCC->click();
    QVERIFY(!dlg->ledtUser->isEnabled());
    QVERIFY(!dlg->ledtPwd->isEnabled());
    QString text;
    QVERIFY(dlg->apnText(text));
    QCOMPARE(text, QStringLiteral("EVDO:CTNET,u,p"));
}

void tst_CDlgAPNSet::refused_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty APN") << QStringList{"", "u", "p"} << "APN不能为空!";
    // The comma separates the stored fields: "a,b", "u" and "p" would join to "a,b,u,p", four
    // fields that the form could not load again.
    QTest::newRow("comma in the APN") << QStringList{"a,b", "u", "p"} << "输入内容不能包含逗号\",\"!";
    QTest::newRow("comma in the user") << QStringList{"apn", "u,", "p"} << "输入内容不能包含逗号\",\"!";
    QTest::newRow("comma in the password") << QStringList{"apn", "u", ",p"} << "输入内容不能包含逗号\",\"!";
}

void tst_CDlgAPNSet::refused()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    addDevices(true, true, false);
    gDMCenter->setCurDevice(findDevice("B2"));
    QScopedPointer<CDlgAPNSet> dlg(open());
    // The click comes before the texts, because choosing "other" clears the APN field.
    dlg->rbCC_other->click();
    dlg->ledtAPN->setText(fields[0]);
    dlg->ledtUser->setText(fields[1]);
    dlg->ledtPwd->setText(fields[2]);
    dlg->btnSaveAPN->click();
    dlg->btnSetAPN->click();
    // Flushing first gives a frame sent by mistake time to arrive, so the empty list below means
    // something.
    flushControllers();
    // Two equal messages, one from the save button and one from the set button.
    QCOMPARE(boxes, (QStringList{message, message}));
    QCOMPARE(framesBySerial(), QStringList());
    QCOMPARE(gDefaultDevice.strApn, QStringLiteral("WCDMA:3GNET"));
    for (const char *id : {"A1", "B2", "C3"})
        QCOMPARE(findDevice(id)->strApn, QStringLiteral("WCDMA:3GNET"));
    QCOMPARE(gDMCenter->p_curDevice, findDevice("B2"));
    QVERIFY(dlg->isVisible());
}

void tst_CDlgAPNSet::setSendsToEverySelectedInIdOrder()
{
    addDevices(true, true, true);
    // D4 is current but not selected, and shares C3's address. A send that followed the current
    // device would show up as a fourth frame.
    add("D4", "Idle", "127.0.0.3", false);
    // Code "3" makes the third controller refuse, which gives the "Dock:Fail" line in the summary.
    controllers[2]->answers["apn"].code = "3";
    gDMCenter->setCurDevice(findDevice("D4"));
    QScopedPointer<CDlgAPNSet> dlg(open());
    dlg->rbCTCC->click();
    dlg->ledtUser->setText(QStringLiteral("card"));
    dlg->ledtPwd->setText(QStringLiteral("pin"));
    dlg->btnSetAPN->click();
    // Open, its buttons closed, until the summary has been seen.
    QVERIFY(dlg->isVisible());
    // Checked straight after the click, before the event loop can deliver any reply.
    QVERIFY(!dlg->btnSetAPN->isEnabled());
    QVERIFY(waitForBoxes(1));
    flushControllers();
    const QString payload = QStringLiteral(R"({"cmd":{"apn":"EVDO:CTNET,card,pin"}})");
    // Frames are sorted by serial, so this order shows that A1, B2 and C3 were served by id
    // although C3 was added first.
    QCOMPARE(framesBySerial(), (QStringList{"127.0.0.1 " + payload, "127.0.0.2 " + payload, "127.0.0.3 " + payload}));
    QCOMPARE(boxes, QStringList{dlg->windowTitle() + "\nHall:Succ\nYard:Succ\nDock:Fail\n"});
    // C3 keeps the new text too, although its controller refused it.
    for (const char *id : {"A1", "B2", "C3"})
        QCOMPARE(findDevice(id)->strApn, QStringLiteral("EVDO:CTNET,card,pin"));
    QCOMPARE(findDevice("D4")->strApn, QStringLiteral("WCDMA:3GNET"));
    QCOMPARE(gDMCenter->p_curDevice, findDevice("D4"));
    QVERIFY(!dlg->isVisible());
}

void tst_CDlgAPNSet::saveStoresIntoTheDefaultRecord()
{
    addDevices(true, false, false);
    gDMCenter->setCurDevice(findDevice("A1"));
    QScopedPointer<CDlgAPNSet> dlg(open());
    dlg->ledtUser->setText(QStringLiteral("card"));
    dlg->btnSaveAPN->click();
    // The empty password still leaves its comma, so the stored text has three fields and can be
    // loaded again.
    QCOMPARE(gDefaultDevice.strApn, QStringLiteral("WCDMA:3GNET,card,"));
    QCOMPARE(findDevice("A1")->strApn, QStringLiteral("WCDMA:3GNET"));
    QCOMPARE(gDMCenter->p_curDevice, findDevice("A1"));
    flushControllers();
    QCOMPARE(framesBySerial(), QStringList());
    QCOMPARE(boxes, QStringList());
    QVERIFY(dlg->isVisible());
}

void tst_CDlgAPNSet::getRefillsFromTheReportedText_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("apn");

    QTest::newRow("answered") << QByteArray("ok") << "Succ" << "CMCC";
    // A refused query keeps the form as it was.
    QTest::newRow("refused") << QByteArray("2") << "Fail" << "WCDMA:3GNET";
}

void tst_CDlgAPNSet::getRefillsFromTheReportedText()
{
    QFETCH(QByteArray, code);
    QFETCH(QString, status);
    QFETCH(QString, apn);
    addDevices(false, true, false);
    gDMCenter->setCurDevice(findDevice("B2"));
    controllers[1]->answers["get:apn"].code = code;
    // The refused row's answer carries this text as well, so that row shows the code decides, not
    // the presence of an APN.
    controllers[1]->answers["get:apn"].extra = R"("apn":"CMCC,mob,pw")";
    QScopedPointer<CDlgAPNSet> dlg(open());
    dlg->btnGetAPN->click();
    QVERIFY(waitForBoxes(1));
    flushControllers();
    QCOMPARE(framesBySerial(), QStringList{R"(127.0.0.2 {"cmd":{"get":"apn"}})"});
    QCOMPARE(boxes, QStringList{status + ":" + dlg->btnGetAPN->text()});
    QCOMPARE(dlg->ledtAPN->text(), apn);
    QVERIFY(dlg->isVisible());
}

void tst_CDlgAPNSet::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

void tst_CDlgAPNSet::screenshots()
{
    QFETCH(QString, language);
    // Must come before open(), which takes the captions from the loaded language.
    loadShippedLanguage(language);
    QScopedPointer<CDlgAPNSet> dlg(open());
    QCOMPARE(dlg->windowTitle(), dlg->btnSetAPN->text());
    // In English the caption must differ from the Chinese one; the Chinese row passes by the
    // second condition.
    QVERIFY(dlg->rbCTCC->text() != QString::fromUtf8("中国电信") || language == "chinese");
    screenshot(dlg.data(), "cdlgapnset-" + language);
    // A failed check inside screenshot() returns only from that helper, so the shared language
    // texts are still cleared here.
    dropLanguage();
}

QTEST_MAIN(tst_CDlgAPNSet)
#include "tst_cdlgapnset.moc"
