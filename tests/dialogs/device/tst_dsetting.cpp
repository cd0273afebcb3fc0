/*
 * Drives the device settings dialog through its widgets and slots, then checks three places: the
 * device records, the page, and the commands a fake controller received. init builds a new dialog
 * after the lab has started, and cleanup deletes it before the lab stops, so each data row begins
 * with fresh state. The lab base supplies m_c, the fake controllers m_ctl and m_ctl2, and the
 * recorded message texts in m_boxes and m_questions. Tests with no current device read and write
 * gDefaultDevice; the others add records and make one current. Answers arrive through the event
 * loop, so tests wait for a message box or the controller's sentinel before they look at the
 * results.
 */
#include <QtTest>

#include "dsettinglab.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "cdlgcheck.h"
#include "dsetting.h"
#include "language.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "dsettingform.h"

#include <QStandardItemModel>
#include <QStyleOptionComboBox>

#include <cmath>
#include <cstring>
#include <memory>

// The device settings dialog against the device centre's real senders and receive side, with a
// fake controller on loopback answering the commands.
class tst_DSetting : public QObject, public DSettingLab
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formDefaults_data();
    void formDefaults();
    void formLimits();
    void scanInfoShown_data();
    void scanInfoShown();
    void scanChoicesReadBack();
    void gamma_data();
    void gamma();
    void setId_data();
    void setId();
    void setIdRefusesAnIdInUse();
    void nameChange_data();
    void nameChange();
    void framesOfEachButton_data();
    void framesOfEachButton();
    void rejectedIsFailedNotTimedOut();
    void inputDuringAnExchange_data();
    void inputDuringAnExchange();
    void nothingSelectedStoresOnly();
    void saveGoesToTheDefaultRecord();
    void setNet_data();
    void setNet();
    void powerTable_data();
    void powerTable();
    void addPeriod_data();
    void addPeriod();
    void brightness_data();
    void brightness();
    void advancedPassword();
    void pageRules();
    void languageTexts();
    void screenshots();

private:
    // Names of the commands m_ctl has received, in order of arrival. Frames on the second port are
    // not included; they are counted through m_ctl2.
    QStringList commands() const;

    // Owned by the test: created in init and deleted in cleanup, so no page state carries over
    // from one data row to the next.
    dSetting *m_dlg = nullptr;
    // One entry for each password prompt the hook answered. Its size therefore tells whether a
    // click on the advanced button asked at all.
    QStringList m_passwordsAsked;
    // The password the prompt hook will enter next. A test sets it before clicking, because the
    // prompt is answered inside that click.
    QString m_typed;
};

QStringList tst_DSetting::commands() const
{
    // The list is rebuilt from the received frames at each call, so a test that needs one
    // consistent picture keeps the result in a local.
    QStringList out;
    for (const CFakeController::Received &r : m_ctl->received)
        out << QString::fromLatin1(r.command);
    return out;
}

void tst_DSetting::initTestCase()
{
    QVERIFY(setUpLab());
    // The advanced page's password prompt is answered with m_typed.
    gPromptDialog = [this](QDialog *dialog) {
        // The hook sees whatever dialog the code prompts with, and the cast keeps it to the
        // password check. Any other dialog is answered with Rejected and left untouched.
        if (auto *check = qobject_cast<CDlgCheck *>(dialog)) {
            m_passwordsAsked << m_typed;
            check->ledtPassword->setText(m_typed);
            check->btnOK->click();
            // A wrong password leaves bAccepted false after OK, and the prompt is then ended
            // through Cancel, as an operator who gives up would do.
            if (!check->bAccepted)
                check->btnCancel->click();
        }
        // Rejected is returned even after a correct password. What advancedPassword expects to
        // open therefore cannot hang on this return value.
        return int(QDialog::Rejected);
    };
}

void tst_DSetting::init()
{
    // The lab has to run before the dialog is built, and a failed start ends the test here, before
    // a dialog exists. cleanup undoes the two steps in reverse.
    QVERIFY(startLab());
    m_dlg = new dSetting;
    m_passwordsAsked.clear();
    m_typed.clear();
}

void tst_DSetting::cleanup()
{
    // Deleting the dialog first means it never outlives the lab it works with. The pointer is
    // cleared so that a later init which fails early leaves nothing to delete twice.
    delete m_dlg;
    m_dlg = nullptr;
    stopLab();
}

void tst_DSetting::formDefaults_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    // Each row names a widget by its object name and one of its Qt properties, so a new default
    // can be checked with one line. The QVariant must have the property's own type, because
    // formDefaults compares the variants directly except for doubles.
    const auto row = [](const char *name, const char *object, const char *property, const QVariant &value) {
        QTest::newRow(name) << QString::fromLatin1(object) << QByteArray(property) << value;
    };
    row("page 0 shown", "swSet", "currentIndex", 0);
    row("wizard on its routing step", "swSetIntelligent", "currentIndex", 6);
    row("width", "sbWidth", "value", 1);
    row("height", "sbHeight", "value", 1);
    row("serial number", "sbNo", "value", 1);
    row("heartbeat", "sbHeart", "value", 30);
    row("project width", "sbProjectWidth", "value", 256);
    row("project height", "sbProjectHeight", "value", 256);
    row("server checked", "rbSvr", "checked", true);
    row("immediate power unchecked after construction", "rbPower", "checked", false);
    row("timetable power checked", "rbPowerTiming", "checked", true);
    row("switch on checked", "rbPower_open", "checked", true);
    row("power on time", "tedtTimeOpen", "time", QTime(0, 0));
    row("power off time", "tedtTimeClose", "time", QTime(23, 59));
    row("timed brightness chosen", "rbLightPeriod", "checked", true);
    row("fixed slider disabled", "hsLightFixed", "enabled", false);
    row("fixed slider at most 7", "hsLightFixed", "maximum", 7);
    row("timed rows ticked", "cbLight_time3", "checked", true);
    row("timed slider at most 7", "hsLightTime4", "maximum", 7);
    row("mirror read-only", "sb_Light1", "readOnly", true);
    row("module width", "sbWidthModule", "value", 32);
    row("group height", "sbStatus_RGBGroupH", "value", 8);
    row("state A red", "cboRGB_A", "currentIndex", 1);
    row("state B green", "cboRGB_B", "currentIndex", 2);
    row("state C blue", "cboRGB_C", "currentIndex", 3);
    row("gray 4096", "cboGray", "currentText", QStringLiteral("4096"));
    row("gamma", "dsbGamma", "value", 2.2);
    row("duty disabled", "sbClockDuty", "enabled", false);
    row("duty", "sbClockDuty", "value", 50);
    row("blanking", "sbBlank", "value", 34);
    row("line change", "sbLineFeed", "value", 5);
    row("clock periods", "cboTimePeriod", "count", 14);
    row("first clock period", "cboTimePeriod", "currentText", QStringLiteral("5.0"));
    row("id types", "cboType", "count", 2);
    row("chip", "cboPieType", "currentIndex", 0);
    // A child of a hidden window always reports visible as false, so this row means something only
    // because formDefaults shows the dialog first.
    row("import button hidden", "btnSetByLoad", "visible", false);
    row("auto fill", "cbAutoFill", "checked", true);
    row("routing table empty", "twModubleRouting", "rowCount", 0);
}

void tst_DSetting::formDefaults()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    // Shown first because the visible property of a child depends on its window being shown.
    m_dlg->show();
    QObject *o = m_dlg->findChild<QObject *>(object);
    QVERIFY(o);
    const QVariant actual = o->property(property.constData());
    // Doubles go through the double overload of QCOMPARE, which allows for rounding. The gamma of
    // 2.2 is such a row.
    if (expected.type() == QVariant::Double)
        QCOMPARE(actual.toDouble(), expected.toDouble());
    else
        QCOMPARE(actual, expected);
}

void tst_DSetting::formLimits()
{
    Ui_dSetting *ui = m_dlg->ui;
    QCOMPARE(m_dlg->minimumSize(), QSize(400, 320));
    QCOMPARE(m_dlg->maximumSize(), QSize(1000, 800));
    QVERIFY(m_dlg->isModal());
    // The heartbeat box moves in steps of 30 from its default 30, so four steps give 60, 90, 120
    // and 150.
    QStringList steps;
    for (int i = 0; i < 4; ++i) {
        ui->sbHeart->stepUp();
        steps << QString::number(ui->sbHeart->value());
    }
    QCOMPARE(steps, QStringList({"60", "90", "120", "150"}));
    // A value above the maximum is clamped by the spin box, not refused: 8192 becomes 8096.
    ui->sbProjectWidth->setValue(8192);
    QCOMPARE(ui->sbProjectWidth->value(), 8096);
    QCOMPARE(ui->cboTimePeriod->itemText(13), QStringLiteral("25.0"));
    QCOMPARE(ui->cboType->itemText(1), QStringLiteral("C1"));
    // The dialog's slots are tied to its buttons by name.
    QSignalSpy closed(m_dlg, &QDialog::finished);
    // iProjectWidth and iProjectHeight hold the accepted size. Cancel must leave 384 there
    // although the box already shows 100, and OK must take over the 100 while the height stays
    // 256.
    m_dlg->setProjectSize(384, 256);
    ui->sbProjectWidth->setValue(100);
    ui->btnCancel->click();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(m_dlg->iProjectWidth, 384);
    ui->sbProjectWidth->setValue(100);
    ui->btnOK->click();
    QCOMPARE(m_dlg->iProjectWidth, 100);
    QCOMPARE(m_dlg->iProjectHeight, 256);
}

void tst_DSetting::scanInfoShown_data()
{
    QTest::addColumn<int>("scanInfo");
    QTest::addColumn<int>("groupHeight");
    QTest::addColumn<int>("scanIndex");
    // The high nibble is the lines of one scan and the low nibble the number of scans; the group
    // height is their product. 0x42 gives 4 * 2 = 8 lines, and the combo index is 0, 1 or 2 for 1,
    // 2 or 4 scans.
    QTest::newRow("0x81: 8 lines, one scan") << 0x81 << 8 << 0;
    QTest::newRow("0x42: 8 lines, two scans") << 0x42 << 8 << 1;
    // A nibble cannot hold 16, so 0 stands for it: 0x01 is 16 * 1 = 16 lines.
    QTest::newRow("0x01: high nibble 0 is 16") << 0x01 << 16 << 0;
    QTest::newRow("0x14: one line per group, four scans") << 0x14 << 4 << 2;
}

void tst_DSetting::scanInfoShown()
{
    QFETCH(int, scanInfo);
    QFETCH(int, groupHeight);
    QFETCH(int, scanIndex);
    // With no current device the dialog shows gDefaultDevice, so the byte is planted there and no
    // record or controller is involved.
    gDefaultDevice.param.iScanInfo = quint8(scanInfo);
    m_c->setCurDevice(nullptr);
    m_dlg->showDeviceParam();
    QCOMPARE(m_dlg->ui->sbStatus_RGBGroupH->value(), groupHeight);
    QCOMPARE(m_dlg->ui->cboStatus_RGBGroup_scan->currentIndex(), scanIndex);
}

// Every combination the wizard offers is stored so that it reads back unchanged; the ones that
// cannot be stored are not offered.
void tst_DSetting::scanChoicesReadBack()
{
    Ui_dSetting *ui = m_dlg->ui;
    m_c->setCurDevice(nullptr);
    // The combo disables entries it cannot store, and the enabled state belongs to the items of
    // its standard item model, not to the combo itself.
    auto *model = qobject_cast<QStandardItemModel *>(ui->cboStatus_RGBGroup_scan->model());
    QVERIFY(model);
    int offered = 0;
    // Heights 4 to 32 in steps of 4 against 1, 2 and 4 scans, written as a shift: k = 1 halves the
    // height and k = 2 quarters it.
    for (int height = 4; height <= 32; height += 4) {
        for (int k = 0; k < 3; ++k) {
            ui->sbStatus_RGBGroupH->setValue(height);
            const bool enabled = model->item(k)->isEnabled();
            // The lines of one scan have to fit a nibble in which 0 means 16. Height 20 with one
            // scan needs 20 and is disabled; with two scans it needs 10 and is offered.
            QCOMPARE(enabled, (height >> k) <= 16);
            if (!enabled)
                continue;
            ++offered;
            ui->cboStatus_RGBGroup_scan->setCurrentIndex(k);
            m_dlg->updateDeviceParam();
            // Parking the controls on 4 lines and index 2 keeps values left from the store step
            // from passing as values read back.
            ui->sbStatus_RGBGroupH->setValue(4);
            ui->cboStatus_RGBGroup_scan->setCurrentIndex(2);
            m_dlg->showDeviceParam();
            QVERIFY2(ui->sbStatus_RGBGroupH->value() == height && ui->cboStatus_RGBGroup_scan->currentIndex() == k,
                     qPrintable(QStringLiteral("%1 lines, scan %2 read back as %3, %4")
                                    .arg(height).arg(k).arg(ui->sbStatus_RGBGroupH->value())
                                    .arg(ui->cboStatus_RGBGroup_scan->currentIndex())));
        }
    }
    // Eight heights times three scans makes 24. Heights 20, 24, 28 and 32 are impossible with one
    // scan, which leaves 20; 32 with two scans still fits, at 16 each.
    QCOMPARE(offered, 8 * 3 - 4);
    // Raising the height past what one scan stores moves the choice to two scans.
    ui->sbStatus_RGBGroupH->setValue(16);
    // Index 0 is allowed at 16 lines. At 24 one scan would need 24 lines, while two need 12, so
    // the choice moves to index 1.
    ui->cboStatus_RGBGroup_scan->setCurrentIndex(0);
    ui->sbStatus_RGBGroupH->setValue(24);
    QCOMPARE(ui->cboStatus_RGBGroup_scan->currentIndex(), 1);
}

void tst_DSetting::gamma_data()
{
    QTest::addColumn<double>("shown");
    QTest::addColumn<int>("stored");
    // The record keeps gamma as a whole number of tenths. Neither 2.2 nor 2.3 has an exact binary
    // form, so these rows pin the conversion: 2.3 has to give 23 and come back as 2.3.
    QTest::newRow("2.2") << 2.2 << 22;
    QTest::newRow("2.3") << 2.3 << 23;
    QTest::newRow("1.0") << 1.0 << 10;
    QTest::newRow("8.0") << 8.0 << 80;
}

void tst_DSetting::gamma()
{
    QFETCH(double, shown);
    QFETCH(int, stored);
    m_c->setCurDevice(nullptr);
    m_dlg->ui->dsbGamma->setValue(shown);
    m_dlg->updateDeviceParam();
    QCOMPARE(int(gDefaultDevice.param.iGamma), stored);
    // 5.0 is in none of the rows, so the value compared below must have been put back by
    // showDeviceParam.
    m_dlg->ui->dsbGamma->setValue(5.0);
    m_dlg->showDeviceParam();
    QCOMPARE(m_dlg->ui->dsbGamma->value(), shown);
}

void tst_DSetting::setId_data()
{
    QTest::addColumn<QByteArray>("oldId");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QByteArray>("expected");   // "today" stands for today's date
    // An id is two digits of type, six of date and four of serial number, the serial in
    // hexadecimal. Type C1 and serial 258 = 0x0102 on the date 180506 give C11805060102.
    QTest::newRow("12 digits keep their date") << QByteArray("C01805060007") << "C1" << 258 << QByteArray("C11805060102");
    // The length is passed because the id contains a zero byte, at which the one-argument
    // constructor would stop after four bytes. The day byte 0x1C is 28, a valid day in February,
    // so the date stays; 65535 becomes FFFF.
    QTest::newRow("6 raw bytes keep their date") << QByteArray("\xC0\x17\x02\x1C\x00\x01", 6) << "C0" << 65535
                                                 << QByteArray("C017021CFFFF");
    // The day byte 0x1E is 30, which February does not have, so the old date is dropped and
    // today's is used. The next row states the same case in text form.
    QTest::newRow("6 bytes without a date: today") << QByteArray("\xC0\x17\x02\x1E\x00\x01", 6) << "C1" << 1
                                                   << QByteArray("today");
    QTest::newRow("12 digits, 30 February: today") << QByteArray("C017021E0001") << "C0" << 2 << QByteArray("today");
    // Twelve characters alone do not make an id readable: a non-hexadecimal one also falls back to
    // today's date.
    QTest::newRow("12 characters not hexadecimal: today") << QByteArray("ZZ1805060102") << "C0" << 3 << QByteArray("today");
}

void tst_DSetting::setId()
{
    QFETCH(QByteArray, oldId);
    QFETCH(QString, type);
    QFETCH(int, serial);
    QFETCH(QByteArray, expected);
    // The placeholder is resolved with the dialog's own makeId, so these rows test which date is
    // chosen. The id's layout is pinned by the rows with literal ids.
    if (expected == "today")
        expected = dSetting::makeId(type.toInt(nullptr, 16), QDate::currentDate(), serial);
    CLED_device *d = addDevice(oldId, "Hall");
    m_c->setCurDevice(d);
    m_dlg->ui->cboType->setCurrentText(type);
    m_dlg->ui->sbNo->setValue(serial);
    m_dlg->on_btnSetID_clicked();
    QCOMPARE(d->baId, expected);
    // The device list finds the record by its new id only.
    QCOMPARE(findDevice(expected), d);
    QVERIFY(!gDeviceMap->contains(oldId));
    // The record is filed under another key but stays the same object, so pointers to it, such as
    // the current device, remain valid.
    QCOMPARE(m_c->p_curDevice, d);
    QVERIFY(m_ctl->waitForSentinel());
    QCOMPARE(commands(), QStringList{QStringLiteral("setID")});
    // The message appears when the controller has answered, which needs the event loop; hence a
    // wait and not a plain comparison.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 5000);
    QVERIFY(m_boxes.first().startsWith(langText(QStringLiteral("Succ"), QStringLiteral("Succ"))));
}

void tst_DSetting::setIdRefusesAnIdInUse()
{
    CLED_device *d = addDevice("C01805060007", "Hall");
    // Added as not selected, so the search for an id in use has to look at all known devices and
    // not just the selected ones.
    CLED_device *other = addDevice("C01805060008", "Gate", false);
    m_c->setCurDevice(d);
    m_dlg->ui->cboType->setCurrentText(QStringLiteral("C0"));
    // Type C0 and serial 8 with the date kept from the old id give C01805060008, which is Gate's
    // id.
    m_dlg->ui->sbNo->setValue(8);
    m_dlg->on_btnSetID_clicked();
    QCOMPARE(d->baId, QByteArray("C01805060007"));
    QCOMPARE(findDevice("C01805060008"), other);
    QCOMPARE(findDevice("C01805060007"), d);
    // The refusal is decided before anything is sent, so its message is there as soon as the slot
    // returns and no waiting is needed.
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_ctl->waitForSentinel());
    QVERIFY(m_ctl->received.isEmpty());
}

void tst_DSetting::nameChange_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("kept");
    // The answer code decides what is kept: ok leaves the new name in place, while any refusal,
    // here 5, must bring back the old one in both the edit field and the record.
    QTest::newRow("taken") << QByteArray("ok") << QStringLiteral("Lobby");
    QTest::newRow("refused: rolled back") << QByteArray("5") << QStringLiteral("Hall");
}

void tst_DSetting::nameChange()
{
    QFETCH(QByteArray, code);
    QFETCH(QString, kept);
    CFakeController::Answer answer;
    answer.code = code;
    // Answers are looked up by command name, so this one affects setAlias alone. It has to be in
    // place before the click that sends the command.
    m_ctl->answers.insert("setAlias", answer);
    CLED_device *d = addDevice("C01805060007", "Hall");
    m_c->setCurDevice(d);
    m_dlg->showDeviceParam();
    QCOMPARE(m_dlg->ui->ledtDeviceName->text(), QStringLiteral("Hall"));
    m_dlg->ui->ledtDeviceName->setText(QStringLiteral("Lobby"));
    m_dlg->on_btnSetName_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 5000);
    QCOMPARE(commands(), QStringList{QStringLiteral("setAlias")});
    // The new name goes out in both rows. The refused row differs only in what the page and the
    // record hold after the answer.
    QCOMPARE(CFakeController::cmdText(m_ctl->received.first().payload, "setAlias"), QStringLiteral("Lobby"));
    QCOMPARE(m_dlg->ui->ledtDeviceName->text(), kept);
    QCOMPARE(QString::fromUtf8(d->baName), kept);
}

void tst_DSetting::framesOfEachButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("expected");   // commands the controller receives, in order
    QTest::addColumn<int>("secondPort");         // frames the controllers' second port receives
    // Reading buttons ask one device, so a single frame is expected although two are selected.
    // Setting buttons send a frame to each selected device.
    QTest::newRow("read screen parameters") << "btnGetDevice" << QStringList{"get:plinfo"} << 0;
    QTest::newRow("read on the advanced page") << "btnGet_advanced" << QStringList{"get:plinfo"} << 0;
    QTest::newRow("read heartbeat") << "btnGetHeart" << QStringList{"get:heart"} << 0;
    QTest::newRow("screen size to both") << "btnSetDevice" << QStringList{"plinfo", "plinfo"} << 0;
    // Each device's gamma table follows its own parameters' answer.
    QTest::newRow("advanced with gamma to both")
        << "btnSet_advanced" << QStringList{"plinfo", "plinfo", "gamma", "gamma"} << 0;
    QTest::newRow("heartbeat to both") << "btnSetHeart" << QStringList{"heart", "heart"} << 0;
    // The two network type frames arrive on the first port as well as on the second: two in
    // expected and two in secondPort.
    QTest::newRow("network type on both ports") << "btnSetNet" << QStringList{"netType", "netType"} << 2;
    QTest::newRow("read power timetable") << "btnGetPeriodPower" << QStringList{"get:pltmr"} << 0;
    QTest::newRow("power timetable to both") << "btnSetPeriodPower" << QStringList{"pltmr", "pltmr"} << 0;
    QTest::newRow("read brightness") << "btnGetLight" << QStringList{"get:Bright"} << 0;
    QTest::newRow("brightness to both") << "btnSetLight" << QStringList{"Bright", "Bright"} << 0;
}

// Each button against two selected devices: the frames sent and one message naming each device.
void tst_DSetting::framesOfEachButton()
{
    QFETCH(QString, button);
    QFETCH(QStringList, expected);
    QFETCH(int, secondPort);
    CLED_device *a = addDevice("C01805060001", "North");
    addDevice("C01805060002", "South");
    m_c->setCurDevice(a);
    // Fills the page from the record first. Called later, it would overwrite the values entered
    // below.
    m_dlg->showDeviceParam();
    // The values entered here differ from the form's defaults, for example heartbeat 90 against 30
    // and local against server. Finding them in a record afterwards shows that the button stored
    // the page.
    m_dlg->ui->sbWidth->setValue(128);
    m_dlg->ui->sbHeart->setValue(90);
    m_dlg->ui->rbLocal->setChecked(true);
    m_dlg->ui->rbPower->setChecked(true);
    m_dlg->ui->rbPower_open->setChecked(true);
    // The page is on timed brightness by default, so with all four rows unticked the stored table
    // is a single zero byte.
    for (QCheckBox *row : {m_dlg->ui->cbLight_time1, m_dlg->ui->cbLight_time2, m_dlg->ui->cbLight_time3, m_dlg->ui->cbLight_time4})
        row->setChecked(false);
    auto *b = m_dlg->findChild<QPushButton *>(button);
    QVERIFY(b);
    b->click();
    // The button is closed to a second click until its message has been seen.
    QVERIFY(!b->isEnabled());
    // The message comes once, after the last device has answered, and not once per device.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 10000);
    QVERIFY(b->isEnabled());
    QVERIFY(m_ctl->waitForSentinel());
    QCOMPARE(commands(), expected);
    QVERIFY(m_ctl2->waitForSentinel());
    // Only the network type button expects anything here; for the other buttons this makes sure
    // the second port stays silent.
    QCOMPARE(m_ctl2->received.size(), secondPort);
    QVERIFY2(!m_boxes.first().contains(langText(QStringLiteral("TimeOut"), QStringLiteral("TimeOut"))), qPrintable(m_boxes.first()));
    // More than one expected frame marks a button that sets something. The reading buttons change
    // nothing that the checks below cover.
    if (expected.size() > 1) {
        QVERIFY(m_boxes.first().contains(QStringLiteral("North:")));
        QVERIFY(m_boxes.first().contains(QStringLiteral("South:")));
        // The page went into every selected record.
        for (CLED_device *d : *gDeviceMap) {
            // Immediate power on is stored as count 0 followed by state 1, hence 0001. The last
            // branch covers the screen size and advanced buttons: x1 and x2 are inclusive, so the
            // width is x2 - x1 + 1.
            if (button == QLatin1String("btnSetHeart"))
                QCOMPARE(int(d->iHeart), 90);
            else if (button == QLatin1String("btnSetNet"))
                QCOMPARE(d->baNetType, QByteArray("LOCAL,"));
            else if (button == QLatin1String("btnSetPeriodPower"))
                QCOMPARE(d->param.baPower, QByteArray::fromHex("0001"));
            else if (button == QLatin1String("btnSetLight"))
                QCOMPARE(d->param.baBright, QByteArray::fromHex("00"));
            else
                QCOMPARE(int(d->param.x2 - d->param.x1 + 1), 128);
        }
    }
    // Going through all selected devices must not leave another one as the current device.
    QCOMPARE(m_c->p_curDevice, a);
}

void tst_DSetting::rejectedIsFailedNotTimedOut()
{
    CFakeController::Answer refused;
    // An answer with an error code is still an answer, so the message has to name the device with
    // the failure text.
    refused.code = "3";
    m_ctl->answers.insert("plinfo", refused);
    addDevice("C01805060001", "North");
    m_dlg->on_btnSetDevice_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 5000);
    const QString fail = langText(QStringLiteral("Fail"), QStringLiteral("Fail"));
    QVERIFY2(m_boxes.first().contains(QStringLiteral("North:") + fail), qPrintable(m_boxes.first()));
}

void tst_DSetting::inputDuringAnExchange_data()
{
    // One exchange with the sign waits for its late answer; meanwhile the operator edits the page
    // and clicks another button. Afterwards the record (found by the id the sign has) must hold
    // what the sign holds: the page and the device list show it as the sign's.
    QTest::addColumn<QString>("exchange"); // the button that starts the waiting exchange
    QTest::addColumn<QString>("input");    // the button clicked while it waits
    QTest::newRow("heartbeat being read; heartbeat sent") << "btnGetHeart" << "btnSetHeart";
    QTest::newRow("name being set (refused); id sent") << "btnSetName" << "btnSetID";
}

void tst_DSetting::inputDuringAnExchange()
{
    QFETCH(QString, exchange);
    QFETCH(QString, input);
    const QByteArray oldId("C01805060007");
    CLED_device *d = addDevice(oldId, "Hall");
    // Matches the value the controller reports below, so record and sign agree before the exchange
    // starts.
    d->iHeart = 30;
    m_c->setCurDevice(d);
    // The sign answers its reads and refuses the name, each half a second late.
    CFakeController::Answer heart;
    // The delay opens a window for the operator's input: the timer below fires at 150 ms, well
    // before the answer at 500 ms.
    heart.delayMs = 500;
    // Raw text of one JSON member, placed in the answer as the value that the read returns.
    heart.extra = R"("heart":30)";
    m_ctl->answers.insert("get:heart", heart);
    CFakeController::Answer alias;
    alias.delayMs = 500;
    alias.code = "5";
    m_ctl->answers.insert("setAlias", alias);
    // Both buttons have to be on screen, because QTest::mouseClick acts on visible widgets. This
    // call and page 0 bring up the id group as well.
    m_dlg->showNetType(true);
    m_dlg->showPage(0);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    Ui_dSetting *ui = m_dlg->ui;
    ui->ledtDeviceName->setText(QStringLiteral("Lobby"));
    auto *first = m_dlg->findChild<QPushButton *>(exchange);
    auto *second = m_dlg->findChild<QPushButton *>(input);
    QVERIFY(first && second && first->isVisible() && second->isVisible());

    // The lambda captures locals by reference, so the function must not finish before it has run;
    // the wait on clicked further down ensures that. Using m_dlg as context drops the timer if the
    // dialog goes away first.
    bool clicked = false;
    // Armed before the first click, so it fires even if that click's handler runs an event loop of
    // its own until the answer comes.
    QTimer::singleShot(150, m_dlg, [&] {
        clicked = true;
        if (input == QLatin1String("btnSetHeart")) {
            ui->sbHeart->setValue(90);
        } else {
            ui->cboType->setCurrentText(QStringLiteral("C0"));
            ui->sbNo->setValue(9);
        }
        // A mouse click, unlike a direct slot call, is ignored by a disabled button, which is the
        // behaviour under test.
        QTest::mouseClick(second, Qt::LeftButton);
    });
    QTest::mouseClick(first, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(clicked, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 5000);
    QVERIFY(m_ctl->waitForSentinel());

    // What the sign holds: the id and heartbeat last sent and taken, else its own; the name it kept.
    const QStringList sent = commands();
    // The expected id is worked out from the frames really sent, so the record is compared with
    // what the sign holds and not with what the page last showed.
    const QByteArray signId = sent.contains(QStringLiteral("setID")) ? dSetting::makeId(0xC0, QDate(2018, 5, 6), 9) : oldId;
    // When only the read went out, the sign still has 30. The 90 typed during the wait must then
    // have been replaced on the page by the answer.
    const int signHeart = sent.contains(QStringLiteral("heart")) ? 90 : 30;
    CLED_device *record = findDevice(signId);
    QVERIFY2(record == d, qPrintable(sent.join(QLatin1Char(' ')) + QStringLiteral(", the record's id ")
                                     + QString::fromLatin1(d->baId)));
    QCOMPARE(QString::fromUtf8(record->baName), QStringLiteral("Hall"));
    QCOMPARE(int(record->iHeart), signHeart);
    // A read shows what it read.
    if (exchange == QLatin1String("btnGetHeart"))
        QCOMPARE(ui->sbHeart->value(), signHeart);
    // The second button was not open to a click while the first exchange waited.
    QCOMPARE(sent.first(), exchange == QLatin1String("btnGetHeart") ? QStringLiteral("get:heart") : QStringLiteral("setAlias"));
    // Exactly one command in total: the second click left no frame behind, neither at once nor
    // queued until the first exchange was over.
    QCOMPARE(sent.size(), 1);
    QVERIFY(second->isEnabled());
    QVERIFY(first->isEnabled());
}

void tst_DSetting::nothingSelectedStoresOnly()
{
    // The device exists but is not selected, so the commands find no target and the values go to
    // the default record.
    addDevice("C01805060001", "North", false);
    m_c->setCurDevice(nullptr);
    // Zeroed so that a filled entry at the end proves the table was calculated during this click,
    // although nothing was sent.
    std::memset(gDefaultDevice.param.gammaTable, 0, sizeof gDefaultDevice.param.gammaTable);
    gDefaultDevice.param.iBitsB = 8;
    m_dlg->ui->sbBlank->setValue(12);
    m_dlg->ui->cboGray->setCurrentIndex(8);
    m_dlg->on_btnSet_advanced_clicked();
    // Comparing the whole list also asserts that there was one message and no more.
    QCOMPARE(m_boxes, QStringList{gSettingTexts.ReadonlyAsNoDeviceSelected});
    QCOMPARE(int(gDefaultDevice.param.iBlank), 12);
    QCOMPARE(int(gDefaultDevice.param.iGray), 8);
    // The last entry with the form's default gamma 2.2: 256 * (255 / 256)^2.2 is about 253.8, cut
    // to 253.
    QCOMPARE(int(gDefaultDevice.param.gammaTable[255]), int(256 * std::pow(255.0 / 256.0, 2.2)));
    QVERIFY(m_ctl->waitForSentinel());
    QVERIFY(m_ctl->received.isEmpty());
    // The id, heartbeat and network commands stop silently with the value kept.
    m_boxes.clear();
    m_dlg->ui->sbHeart->setValue(120);
    m_dlg->on_btnSetHeart_clicked();
    QCOMPARE(int(gDefaultDevice.iHeart), 120);
    QVERIFY(m_boxes.isEmpty());
}

void tst_DSetting::saveGoesToTheDefaultRecord()
{
    CLED_device *a = addDevice("C01805060001", "North");
    m_c->setCurDevice(a);
    m_dlg->show();
    // A width of 200 differs from that of the added record, whose x2 is 63, so the checks below
    // can tell which of the two records was written.
    m_dlg->ui->sbWidth->setValue(200);
    m_dlg->on_btnSaveDevice_clicked();
    QCOMPARE(int(gDefaultDevice.param.x2 - gDefaultDevice.param.x1 + 1), 200);
    QCOMPARE(int(a->param.x2), 63);
    // The values go to the default record while a device is current, and that device must still be
    // current afterwards.
    QCOMPARE(m_c->p_curDevice, a);
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(m_ctl->waitForSentinel());
    QVERIFY(m_ctl->received.isEmpty());
}

void tst_DSetting::setNet_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("questions");
    // An empty address is replaced by m_c->strWebIP when the server mode is stored. In local mode
    // nothing follows the comma.
    QTest::newRow("server, empty address: the service host") << true << "" << true << QByteArray("SERVER,svc.example") << 1;
    QTest::newRow("server with an address") << true << "198.18.0.9" << true << QByteArray("SERVER,198.18.0.9") << 1;
    QTest::newRow("local") << false << "" << true << QByteArray("LOCAL,") << 1;
    // The record is current but not selected: it still takes the new value, yet no question is
    // asked and no frame leaves.
    QTest::newRow("nothing selected: stored, not asked") << true << "" << false << QByteArray("SERVER,svc.example") << 0;
}

void tst_DSetting::setNet()
{
    QFETCH(bool, server);
    QFETCH(QString, address);
    QFETCH(bool, selected);
    QFETCH(QByteArray, stored);
    QFETCH(int, questions);
    m_c->strWebIP = QStringLiteral("svc.example");
    CLED_device *a = addDevice("C01805060001", "North", selected);
    m_c->setCurDevice(a);
    (server ? m_dlg->ui->rbSvr : m_dlg->ui->rbLocal)->setChecked(true);
    m_dlg->ui->ledtIP->setText(address);
    m_dlg->on_btnSetNet_clicked();
    QCOMPARE(a->baNetType, stored);
    QCOMPARE(m_questions.size(), questions);
    QVERIFY(m_ctl->waitForSentinel());
    // One selected device means one question and one frame, so the same number serves for both
    // checks.
    QCOMPARE(m_ctl->received.size(), questions);
    if (questions)
        QCOMPARE(CFakeController::cmdText(m_ctl->received.first().payload, "netType"), QString::fromUtf8(stored));
}

void tst_DSetting::powerTable_data()
{
    QTest::addColumn<QStringList>("periods");
    QTest::addColumn<bool>("timetable");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("shown");
    // The first byte counts the switching entries, then each has hour, minute and 1 for on or 0
    // for off, in order of time. Here that is 4 entries: 06:00 off, 08:00 on, 12:00 off and 22:00
    // on.
    QTest::newRow("two periods, one past midnight")
        << QStringList{"22:00-06:00", "08:00-12:00"} << true << true << QByteArray::fromHex("040600000800010c0000160001")
        << QStringList{"08:00-12:00", "22:00-06:00"};
    QTest::newRow("one period past midnight")
        << QStringList{"22:00-06:00"} << true << false << QByteArray::fromHex("02060000160001") << QStringList{"22:00-06:00"};
    // Entered out of order and with minutes: 07:30 is 07 1e and 13:05 is 0d 05. The bytes and the
    // list shown both follow the time of day.
    QTest::newRow("two periods in the day")
        << QStringList{"13:05-14:00", "07:00-07:30"} << true << false << QByteArray::fromHex("04070001071e000d05010e0000")
        << QStringList{"07:00-07:30", "13:05-14:00"};
    // Without periods the count is 0 and one byte of state follows. These are the same bytes as
    // for immediate switching, so the page cannot show a timetable again from them.
    QTest::newRow("empty timetable, on") << QStringList() << true << true << QByteArray::fromHex("0001") << QStringList();
    QTest::newRow("empty timetable, off") << QStringList() << true << false << QByteArray::fromHex("0000") << QStringList();
    // Immediate switching stores no periods, and filling the page from such bytes must leave the
    // existing list alone.
    QTest::newRow("now, off; the list stays") << QStringList{"08:00-09:00"} << false << false << QByteArray::fromHex("0000")
                                              << QStringList{"08:00-09:00"};
}

// What the page writes into the record, and what it shows when filled from those bytes.
void tst_DSetting::powerTable()
{
    QFETCH(QStringList, periods);
    QFETCH(bool, timetable);
    QFETCH(bool, on);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, shown);
    Ui_dSetting *ui = m_dlg->ui;
    m_c->setCurDevice(nullptr);
    ui->lstPeriodPower->addItems(periods);
    (timetable ? ui->rbPowerTiming : ui->rbPower)->setChecked(true);
    (on ? ui->rbPower_open : ui->rbPower_close)->setChecked(true);
    m_dlg->updatePeriodPower();
    QCOMPARE(gDefaultDevice.param.baPower.toHex(), bytes.toHex());
    // For an off row this checks the switch-on button, so showing off again has to come from the
    // stored state byte.
    ui->rbPower_open->setChecked(!on);
    // Showing the power page fills it from the current record, here the default one.
    m_dlg->showPage(1);
    QStringList list;
    for (int i = 0; i < ui->lstPeriodPower->count(); ++i)
        list << ui->lstPeriodPower->item(i)->text();
    QCOMPARE(list, shown);
    // An empty timetable reads back as immediate switching, because its count byte is 0.
    const bool asTimetable = timetable && !periods.isEmpty();
    QCOMPARE(ui->rbPowerTiming->isChecked(), asTimetable);
    if (!asTimetable)
        QCOMPARE(ui->rbPower_open->isChecked(), on);
}

void tst_DSetting::addPeriod_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QTime>("begin");
    QTest::addColumn<QTime>("end");
    QTest::addColumn<QString>("refusal");   // the message key, empty when added
    QStringList full;
    // Fifteen half-hour periods, 00:00-00:30 up to 14:00-14:30, fill the list. The new period
    // 20:00-21:00 clashes with none of them, so the limit alone can refuse it.
    for (int h = 0; h < 15; ++h)
        full << QStringLiteral("%1:00-%1:30").arg(h, 2, 10, QLatin1Char('0'));
    QTest::newRow("a 16th period") << full << QTime(20, 0) << QTime(21, 0) << "FullPeriod";
    QTest::newRow("the same period") << QStringList{"08:00-09:00"} << QTime(8, 0) << QTime(9, 0) << "ExistPeriod";
    // The end minute belongs to a period, so one that begins at 09:00 overlaps one that ends then.
    // The row with 09:01 is the nearest start that is accepted.
    QTest::newRow("touching at 09:00") << QStringList{"08:00-09:00"} << QTime(9, 0) << QTime(10, 0) << "OverlapPeriod";
    // 22:00-06:00 runs on into the next morning, so 05:00 lies inside it although 5 is less than
    // 22.
    QTest::newRow("past midnight into the morning") << QStringList{"22:00-06:00"} << QTime(5, 0) << QTime(7, 0) << "OverlapPeriod";
    QTest::newRow("one minute apart") << QStringList{"08:00-09:00"} << QTime(9, 1) << QTime(10, 0) << "";
    // Equal times are refused as empty and not taken as a whole day.
    QTest::newRow("begin equals end") << QStringList() << QTime(7, 0) << QTime(7, 0) << "EmptyPeriod";
}

void tst_DSetting::addPeriod()
{
    QFETCH(QStringList, list);
    QFETCH(QTime, begin);
    QFETCH(QTime, end);
    QFETCH(QString, refusal);
    Ui_dSetting *ui = m_dlg->ui;
    ui->lstPeriodPower->addItems(list);
    // The power on time is the beginning of the period and the power off time its end.
    ui->tedtTimeOpen->setTime(begin);
    ui->tedtTimeClose->setTime(end);
    ui->btnAdd_periodPower->click();
    if (refusal.isEmpty()) {
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(ui->lstPeriodPower->count(), list.size() + 1);
        // A new period is appended, not sorted in, so it stands at the old size of the list. The
        // order by time appears when the table is stored and shown again.
        QCOMPARE(ui->lstPeriodPower->item(list.size())->text(), begin.toString("hh:mm") + "-" + end.toString("hh:mm"));
    } else {
        // The fallback text is the message key with an exclamation mark. A refused period must
        // leave the list as it was.
        QCOMPARE(m_boxes, QStringList{langText(refusal, refusal + QLatin1Char('!'))});
        QCOMPARE(ui->lstPeriodPower->count(), list.size());
    }
    // Deleting takes the current entry only.
    if (ui->lstPeriodPower->count() > 0) {
        const int before = ui->lstPeriodPower->count();
        ui->lstPeriodPower->setCurrentRow(0);
        ui->btnDelete_periodPower->click();
        QCOMPARE(ui->lstPeriodPower->count(), before - 1);
    }
}

void tst_DSetting::brightness_data()
{
    QTest::addColumn<QList<int>>("rows");     // per row: checked, hour, minute, level; then fixed level
    QTest::addColumn<bool>("timed");
    QTest::addColumn<QByteArray>("bytes");
    // The first byte counts the entries, then each has hour, minute and level, in order of time.
    // Row 3 at 07:30 with level 5 gives 07 1e 05 and comes before row 1 at 18:00 with level 2, 12
    // 00 02.
    QTest::newRow("rows 3 and 1, in the order of the day")
        << QList<int>{1, 18, 0, 2, 0, 0, 0, 7, 1, 7, 30, 5, 0, 0, 0, 7, 3} << true << QByteArray::fromHex("02071e05120002");
    QTest::newRow("four rows")
        << QList<int>{1, 6, 0, 1, 1, 9, 0, 4, 1, 18, 0, 7, 1, 23, 59, 2, 3} << true << QByteArray::fromHex("04060001090004120007173b02");
    // Timed without rows is the single byte 00, while a fixed level is 00 followed by the level.
    // Only the length tells the two apart.
    QTest::newRow("timed without a row") << QList<int>{0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7, 3} << true << QByteArray::fromHex("00");
    QTest::newRow("fixed 6") << QList<int>{0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7, 6} << false << QByteArray::fromHex("0006");
}

void tst_DSetting::brightness()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, timed);
    QFETCH(QByteArray, bytes);
    Ui_dSetting *ui = m_dlg->ui;
    const QList<QCheckBox *> boxes = {ui->cbLight_time1, ui->cbLight_time2, ui->cbLight_time3, ui->cbLight_time4};
    const QList<QTimeEdit *> times = {ui->tedtLightTime1, ui->tedtLightTime2, ui->tedtLightTime3, ui->tedtLightTime4};
    const QList<QSlider *> sliders = {ui->hsLightTime1, ui->hsLightTime2, ui->hsLightTime3, ui->hsLightTime4};
    const QList<QSpinBox *> mirrors = {ui->sb_Light1, ui->sb_Light2, ui->sb_Light3, ui->sb_Light4};
    // Each row takes four numbers: row index 2 uses rows[8] to rows[11]. The fixed level comes
    // last, at rows[16].
    for (int n = 0; n < 4; ++n) {
        boxes[n]->setChecked(rows[4 * n]);
        times[n]->setTime(QTime(rows[4 * n + 1], rows[4 * n + 2]));
        sliders[n]->setValue(rows[4 * n + 3]);
    }
    ui->hsLightFixed->setValue(rows[16]);
    (timed ? ui->rbLightPeriod : ui->rbLightFixed)->setChecked(true);
    m_c->setCurDevice(nullptr);
    m_dlg->updateLight();
    QCOMPARE(gDefaultDevice.param.baBright.toHex(), bytes.toHex());
    // Shown again: the entries fill the rows from the first, in the order of the day.
    m_dlg->showPage(2);
    // A timed table without entries starts with 0 and is shown as fixed brightness, so a count
    // above 0 is needed for the timed choice to return.
    QCOMPARE(ui->rbLightPeriod->isChecked(), timed && bytes.at(0) != 0);
    const int count = timed ? bytes.at(0) : 0;
    for (int n = 0; n < 4; ++n) {
        // Rows past the stored entries must be unticked. Ticks on rows 1 and 3 come back on rows 1
        // and 2, because the gaps are not stored.
        QCOMPARE(boxes[n]->isChecked(), n < count);
        if (n < count) {
            // Entry n begins at byte 1 + 3 * n, after the count: for n = 1 the hour, minute and
            // level are bytes 4, 5 and 6.
            QCOMPARE(times[n]->time(), QTime(bytes.at(1 + 3 * n), bytes.at(2 + 3 * n)));
            QCOMPARE(sliders[n]->value(), int(bytes.at(3 + 3 * n)));
            QCOMPARE(mirrors[n]->value(), int(bytes.at(3 + 3 * n)));
        }
    }
    if (!timed)
        QCOMPARE(ui->sb_LightFixed->value(), rows[16]);
    // A table of one byte 0 alone shows the fixed level at its least.
    gDefaultDevice.param.baBright = QByteArray(1, '\0');
    m_dlg->showLight();
    QVERIFY(ui->rbLightFixed->isChecked());
    QCOMPARE(ui->hsLightFixed->value(), 1);
}

void tst_DSetting::advancedPassword()
{
    m_c->strAdvancedPwd = QStringLiteral("4711");
    m_dlg->showPage(0);
    // The hook enters whatever m_typed holds, so the wrong password is set first and must leave
    // both the page and bAdvancedOpen unchanged.
    m_typed = QStringLiteral("1234");
    m_dlg->ui->btnSetAdvanced->click();
    QCOMPARE(m_dlg->ui->swSet->currentWidget(), m_dlg->ui->pageSetScreen);
    QVERIFY(!m_dlg->bAdvancedOpen);
    m_typed = QStringLiteral("4711");
    m_dlg->ui->btnSetAdvanced->click();
    QCOMPARE(m_dlg->ui->swSet->currentWidget(), m_dlg->ui->pageSetAdvanced);
    QCOMPARE(m_passwordsAsked, QStringList({"1234", "4711"}));
    m_dlg->ui->btnBack_advanced->click();
    QCOMPARE(m_dlg->ui->swSet->currentWidget(), m_dlg->ui->pageSetScreen);
    // Accepted once, the page opens without asking again.
    m_typed.clear();
    // With m_typed empty a new prompt would fail, and it would add a third entry to
    // m_passwordsAsked.
    m_dlg->ui->btnSetAdvanced->click();
    QCOMPARE(m_dlg->ui->swSet->currentWidget(), m_dlg->ui->pageSetAdvanced);
    QCOMPARE(m_passwordsAsked.size(), 2);
}

void tst_DSetting::pageRules()
{
    Ui_dSetting *ui = m_dlg->ui;
    // The wizard button depends on bLinkSvr and is set again when the page is shown, which is why
    // showPage follows each change of the flag.
    m_c->bLinkSvr = true;
    m_dlg->showPage(4);
    QVERIFY(!ui->btnDeviceIntelligent->isEnabled());
    QCOMPARE(m_dlg->windowTitle(), langText(QStringLiteral("AdvanceSet"), QStringLiteral("AdvanceSet")));
    m_c->bLinkSvr = false;
    m_dlg->showPage(4);
    QVERIFY(ui->btnDeviceIntelligent->isEnabled());
    // An index without a page is ignored, so the page shown before stays.
    m_dlg->showPage(9);
    QCOMPARE(ui->swSet->currentIndex(), 4);
    // Marks parameters as loaded and opens the import button, so that both can be seen to be reset
    // on return to page 0.
    m_dlg->bParamLoaded = true;
    ui->btnSetByLoad->setEnabled(true);
    m_dlg->showPage(0);
    QVERIFY(!m_dlg->bParamLoaded);
    QVERIFY(!ui->btnSetByLoad->isEnabled());
    // An enlarged dialog comes back to 400 x 320; one of that size stays where it is.
    m_dlg->setMaximumSize(1000, 800);
    // Possible only because the maximum was raised just before; otherwise resize would be held to
    // the current limit.
    m_dlg->resize(800, 600);
    m_dlg->showPage(5);
    QCOMPARE(m_dlg->size(), QSize(400, 320));
    m_dlg->move(7, 9);
    m_dlg->showPage(1);
    QCOMPARE(m_dlg->pos(), QPoint(7, 9));
    // showNetType: the id group by the setting, the mode's radio button and address.
    CLED_device *a = addDevice("C01805060001", "North");
    a->baNetType = "SERVER,198.18.0.7";
    m_c->setCurDevice(a);
    m_dlg->show();
    // The dialog is already shown, so isVisible speaks for the group itself. Mode and address come
    // from the record's text, split at the comma.
    m_c->bLinkSvr = true;
    m_dlg->showNetType(false);
    QVERIFY(!ui->gbSetID->isVisible());
    QVERIFY(ui->rbSvr->isChecked());
    QCOMPARE(ui->ledtIP->text(), QStringLiteral("198.18.0.7"));
    m_c->bLinkSvr = false;
    // Local is now checked although the record still says SERVER. Type C0 and number 1 are taken
    // from the current device's id, C01805060001.
    m_dlg->showNetType(true);
    m_dlg->showPage(0);
    QVERIFY(ui->gbSetID->isVisible());
    QVERIFY(ui->rbLocal->isChecked());
    QCOMPARE(ui->cboType->currentText(), QStringLiteral("C0"));
    QCOMPARE(ui->sbNo->value(), 1);
}

void tst_DSetting::languageTexts()
{
    Ui_dSetting *ui = m_dlg->ui;
    // Without a language: the fallbacks.
    m_dlg->loadLanguage();
    QCOMPARE(ui->lbWidth->text(), QStringLiteral("W"));
    QCOMPARE(ui->btnSet_advanced->text(), QStringLiteral("Set"));
    // loadLanguage refills the lists, so the count shows that entries are replaced and not added a
    // second time.
    QCOMPARE(ui->cboPolarityData->count(), 2);
    QCOMPARE(ui->cboRGB_B->currentIndex(), 2);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
    // Has to come before the dialog's loadLanguage, which takes some of its texts from
    // gSettingTexts, such as the one for cbAuto_OE.
    loadGlobalText();
    QSignalSpy updated(m_dlg, &dSetting::updateLanguage);
    m_dlg->loadLanguage();
    QCOMPARE(updated.count(), 1);
    QCOMPARE(ui->gbAdvanced->title(), ui->btnSetAdvanced->text());
    QCOMPARE(ui->btnSetAdvanced->text(), QStringLiteral("Advanced"));
    QCOMPARE(ui->cbAuto_OE->text(), gSettingTexts.Auto);
    QCOMPARE(ui->cboRGB_A->itemText(1), QStringLiteral("Red"));
    // The lists' texts change, the choices stay.
    QCOMPARE(ui->cboRGB_A->currentIndex(), 1);
    QCOMPARE(ui->cboRGB_C->currentIndex(), 3);
    QVERIFY(ui->tedtDeviceInfo->toPlainText().contains(QStringLiteral("384")));
    // Switches straight from one loaded language to another, so texts already set must be replaced
    // as well as the fallbacks.
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/chinese.xml")));
    loadGlobalText();
    m_dlg->loadLanguage();
    QCOMPARE(gSettingTexts.LinesBright, QStringLiteral("亮了几行?"));
    QCOMPARE(ui->cboRGB_A->itemText(1), QStringLiteral("红"));
}

void tst_DSetting::screenshots()
{
    const QString artifacts = QStringLiteral(KARVELLO_ARTIFACTS "/dsetting");
    QDir().mkpath(artifacts);
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    // A fixed family and pixel size keep the text widths measured below from depending on the
    // desktop's default font.
    font.setPixelSize(12);
    QApplication::setFont(font);
    CLED_device *a = addDevice("C01805060001", "North");
    a->baVersion = "KV-310 V2.0";
    m_c->setCurDevice(a);
    const QStringList pageNames = {"device", "power", "brightness", "wizard", "advanced", "project"};
    for (const QString &language : {QStringLiteral("english"), QStringLiteral("chinese")}) {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
        loadGlobalText();
        // A dialog of its own for each language, so that no text or size from the previous
        // language affects the measurements.
        dSetting dlg;
        dlg.loadLanguage();
        dlg.show();
        dlg.showNetType(true);
        // The pages follow the order of pageNames. Page 3 is the wizard and yields six pictures,
        // numbered 0 to 5; the others yield one each.
        for (int page = 0; page < 6; ++page) {
          // The wizard's steps 0 to 5 one by one (the routing step is looked at by the wizard's suite).
          for (int step = 0; step < (page == 3 ? 6 : 1); ++step) {
            dlg.showPage(page);
            QString name = pageNames[page];
            if (page == 3) {
                dlg.ui->swSetIntelligent->setCurrentIndex(step);
                name += QString::number(step);
            }
            // Lets pending layout and paint events run, since the picture and the widths read
            // below depend on them.
            QTest::qWait(20);
            const QString file = artifacts + QLatin1Char('/') + name + QLatin1Char('_') + language + QStringLiteral(".png");
            QVERIFY(dlg.grab().save(file));
            // For the wizard the step's own page is searched, so that labels of its hidden steps
            // are not measured.
            QWidget *shown = page == 3 ? dlg.ui->swSetIntelligent->currentWidget() : dlg.ui->swSet->currentWidget();
            for (QLabel *l : shown->findChildren<QLabel *>()) {
                // Visibility is judged relative to the page, which skips widgets the page hides
                // itself. The image label is left out because the checks below are about text.
                if (!l->isVisibleTo(shown) || l == dlg.ui->lbDeviceImage)
                    continue;
                QVERIFY2(!l->text().isEmpty(), qPrintable(language + ": " + l->objectName()));
                QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(),
                         qPrintable(language + ": " + l->objectName() + " " + l->text()));
            }
            for (QComboBox *c : shown->findChildren<QComboBox *>()) {
                if (!c->isVisibleTo(shown))
                    continue;
                // The style knows how much of the box the arrow and frame take. The edit field's
                // rectangle is the room really left for an item, and every item is checked, not
                // just the current one.
                QStyleOptionComboBox option;
                option.initFrom(c);
                const QRect text = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
                for (int i = 0; i < c->count(); ++i)
                    QVERIFY2(c->fontMetrics().horizontalAdvance(c->itemText(i)) <= text.width(),
                             qPrintable(language + ": " + c->objectName() + " " + c->itemText(i)));
            }
            for (QAbstractButton *b : shown->findChildren<QAbstractButton *>()) {
                if (!b->isVisibleTo(shown) || b->text().isEmpty())
                    continue;
                // Check boxes and radio buttons need room for their mark as well.
                const int needed = qobject_cast<QPushButton *>(b) ? b->fontMetrics().horizontalAdvance(b->text()) + 4 : b->sizeHint().width();
                // Push buttons need the text plus 4 pixels. The other buttons use their size hint,
                // which includes the indicator and its spacing.
                QVERIFY2(needed <= b->width(),
                         qPrintable(language + ": " + b->objectName() + " " + b->text()));
            }
          }
        }
    }
    // The language document is global, so English is loaded again in place of the last language
    // used in the loop.
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
}

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_DSetting)
#include "tst_dsetting.moc"
