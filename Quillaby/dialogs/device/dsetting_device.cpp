// The device, network and advanced pages of the device settings dialog, and the three patterns
// every device page shares: get (read back from the current device), save (into the default
// record, for the USB export) and set (into every selected record, then sent to each).
#include "dsetting.h"
#include "fixedtext.h"
#include "ui_dsetting.h"

#include "cdlgcheck.h"
#include "cdmcenter.h"
#include "cled_device.h"
#include "devicesettingsend.h"
#include "devicewaits.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QDate>
#include <QDebug>

#include <cctype>
#include <cmath>

namespace {

// Moves values between the dialog's widgets and one device record, and exchanges those values with
// the devices. The show methods fill the widgets from the record that current() returns, and the
// update methods write the widgets back into it. That choice runs through everything here: with no
// current device the default record takes its place, so changing the current device redirects an
// update. Button slots mostly hand an update and a send function to the shared patterns, which
// allow one exchange at a time through m_exchange. Work that outlasts a wait finds its record
// again by id instead of holding a pointer.
CLED_device *current()
{
    return gDMCenter && gDMCenter->p_curDevice ? gDMCenter->p_curDevice : &gDefaultDevice;
}

// The id by which a record is found again after a wait (a search frees the records); empty for
// the default record.
QByteArray keyOf(CLED_device *device)
{
    // The lookup must return this very record. A record that is not listed, or whose id leads to
    // another one, gets the empty key too, so a later lookup cannot land on the wrong device.
    return device && device != &gDefaultDevice && findDevice(device->baId) == device ? device->baId : QByteArray();
}

// An empty key, or one whose record has gone meanwhile, clears the current device, and current()
// then falls back to the default record.
void makeCurrent(const QByteArray &key)
{
    if (gDMCenter)
        gDMCenter->setCurDevice(key.isEmpty() ? nullptr : findDevice(key));
}


} // namespace

// Accepts an id as six raw bytes or as 12 hex digits and gives the raw bytes; any other form gives
// an empty array, which callers detect by testing for size 6.
QByteArray dSetting::idBytes(const QByteArray &id)
{
    if (id.size() == 6)
        return id;
    if (id.size() == 12) {
        for (char c : id) {
            // fromHex() skips characters that are not hex digits, which would give a shorter id
            // without any error, so they are refused first. The cast is needed because isxdigit()
            // is undefined for negative char values.
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return QByteArray();
        }
        return QByteArray::fromHex(id);
    }
    return QByteArray();
}

// Packs type, year since 2000, month, day and a 16-bit serial, high byte first, into 12 upper-case
// hex digits. Type 0xC0, 9 May 2024 and serial 300 give C0180509012C, as 24 is 0x18 and 300 is
// 0x012C.
QByteArray dSetting::makeId(int type, const QDate &date, int serial)
{
    QByteArray raw(6, '\0');
    raw[0] = char(type);
    raw[1] = char(date.year() - 2000);
    raw[2] = char(date.month());
    raw[3] = char(date.day());
    raw[4] = char((serial >> 8) & 0xff);
    raw[5] = char(serial & 0xff);
    return raw.toHex().toUpper();
}

void dSetting::showNetType(bool canSetId)
{
    // Hiding this box also keeps showDeviceParam() from filling the type and number fields inside
    // it.
    ui->gbSetID->setVisible(canSetId);
    if (gDMCenter && gDMCenter->bLinkSvr) {
        ui->rbSvr->setChecked(true);
        ui->ledtIP->setText(gDMCenter->getCurNetAddr());
    } else {
        ui->rbLocal->setChecked(true);
    }
}

void dSetting::showDeviceParam()
{
    CLED_device *device = current();
    const CLED_param &p = device->param;
    ui->ledtDeviceName->setText(device->nameText());
    ui->ledtDeviceModel->setText(utf8UpToNul(device->baVersion));
    // The corners are inclusive, hence the 1 added: x1 = 0 and x2 = 63 make a width of 64.
    ui->sbWidth->setValue(int(p.x2) - int(p.x1) + 1);
    ui->sbHeight->setValue(int(p.y2) - int(p.y1) + 1);
    ui->cboPolarityData->setCurrentIndex(p.iPolarityData);
    ui->cboPolarityOE->setCurrentIndex(p.iPolarityOE);
    // The wizard has its own pair of polarity boxes. They are kept equal to the page's pair, since
    // updateDeviceParam() reads whichever pair belongs to the page showing.
    ui->cboStatus_data->setCurrentIndex(ui->cboPolarityData->currentIndex());
    ui->cboStatus_OE->setCurrentIndex(ui->cboPolarityOE->currentIndex());
    ui->sbWidthModule->setValue(p.iModuleWidth);
    ui->cboRGB_A->setCurrentIndex(p.iRgbA);
    ui->cboRGB_B->setCurrentIndex(p.iRgbB);
    ui->cboRGB_C->setCurrentIndex(p.iRgbC);

    int height = p.iScanInfo >> 4;
    // Four bits hold at most 15, so 16 lines per scan are stored as 0.
    if (height == 0)
        height = 16;
    int lines = p.iScanInfo & 0x0f;
    int k = 0;
    // Turns the scan count into its power of two and multiplies the lines per scan back up to the
    // group height. For 0x84 the height starts at 8 and the count at 4; two rounds give height 32
    // and index 2.
    while (lines > 1) {
        lines /= 2;
        height *= 2;
        ++k;
    }
    ui->sbStatus_RGBGroupH->setValue(height);
    ui->cboStatus_RGBGroup_scan->setCurrentIndex(k);
    // Refills the scan list for the height just set and, starting from the selected index, settles
    // on a scan the record can hold.
    limitScanChoices();

    ui->cboGray->setCurrentIndex(p.iGray);
    // The record keeps gamma in tenths: 28 shows as 2.8.
    ui->dsbGamma->setValue(p.iGamma / 10.0);
    ui->sbHeart->setValue(device->iHeart);
    ui->cboTimePeriod->setCurrentIndex(p.iClock);
    ui->sbBlank->setValue(p.iBlank);
    ui->sbLineFeed->setValue(p.iLineFeed);
    ui->sbClockDuty->setValue(p.iDuty);
    // One byte carries two settings: the low four bits are the list index and bit 4 is the check
    // box. 0x13 gives index 3 with the box checked.
    ui->cboPieType->setCurrentIndex(p.iChip & 0x0f);
    ui->cbPie138->setChecked(p.iChip & 0x10);

    const QByteArray id = idBytes(device->baId);
    if (ui->gbSetID->isVisible() && id.size() == 6) {
        // The type is looked up by its text, two upper-case hex digits; a type not in the list
        // leaves the selection as it was.
        const int type = ui->cboType->findText(QString::asprintf("%02X", quint8(id[0])));
        if (type >= 0)
            ui->cboType->setCurrentIndex(type);
        ui->sbNo->setValue(quint8(id[4]) * 256 + quint8(id[5]));
    }
}

// The counterpart of showDeviceParam(), and the two must agree on each packed field. It writes to
// current() and takes no record, so the wanted record has to be current before the call.
void dSetting::updateDeviceParam()
{
    CLED_device *device = current();
    CLED_param &p = device->param;
    // The left edge stays and the right edge moves: x1 = 16 with width 64 gives x2 = 79.
    p.x2 = quint16(p.x1 + ui->sbWidth->value() - 1);
    p.y2 = quint16(p.y1 + ui->sbHeight->value() - 1);
    // The wizard's answers count while the wizard shows.
    const bool wizard = ui->swSet->currentWidget() == ui->pageSetIntelligent;
    // A combo box with nothing selected reports -1, which would turn into 255 in the byte; qMax
    // makes it the first entry instead.
    p.iPolarityData = quint8(qMax(0, (wizard ? ui->cboStatus_data : ui->cboPolarityData)->currentIndex()));
    p.iPolarityOE = quint8(qMax(0, (wizard ? ui->cboStatus_OE : ui->cboPolarityOE)->currentIndex()));
    p.iModuleWidth = quint8(ui->sbWidthModule->value());
    device->setRgbOrder(qMax(0, ui->cboRGB_A->currentIndex()), 1);
    device->setRgbOrder(qMax(0, ui->cboRGB_B->currentIndex()), 2);
    device->setRgbOrder(qMax(0, ui->cboRGB_C->currentIndex()), 3);
    const int height = ui->sbStatus_RGBGroupH->value();
    // The pair is corrected before packing. Height 32 with index 0 would need 32 lines per scan,
    // above the limit of 16, so index 1 is stored.
    device->setScanInfo(height, encodableScanIndex(height, ui->cboStatus_RGBGroup_scan->currentIndex()));
    const int chip = qMax(0, ui->cboPieType->currentIndex());
    p.iChip = quint8(ui->cbPie138->isChecked() ? chip + 16 : chip);
    p.iGray = quint8(qMax(0, ui->cboGray->currentIndex()));
    // Rounded, not truncated: a product that lands just below a whole number would otherwise lose
    // a tenth.
    p.iGamma = quint8(std::lround(ui->dsbGamma->value() * 10.0));
    p.iClock = quint8(qMax(0, ui->cboTimePeriod->currentIndex()));
    p.iBlank = quint8(ui->sbBlank->value());
    p.iLineFeed = quint8(ui->sbLineFeed->value());
    p.iDuty = quint8(ui->sbClockDuty->value());
}

// The widgets go into current() but the gamma table is built for the record passed in, so the two
// must be the same record.
void dSetting::updateAdvanced(CLED_device *device)
{
    updateDeviceParam();
    device->buildGammaTable();
}

// ---- the three patterns

QList<QWidget *> dSetting::exchangeButtons() const
{
    // The list spans several pages because they share one m_exchange. The loaded-parameters
    // exchange adds its own two buttons to it.
    return {ui->btnGetDevice, ui->btnGet_advanced, ui->btnGetHeart, ui->btnSetDevice, ui->btnSet_advanced,
            ui->btnSetHeart, ui->btnSetNet, ui->btnSetName, ui->btnSetID, ui->btnGetPeriodPower,
            ui->btnSetPeriodPower, ui->btnGetLight, ui->btnSetLight};
}

// Sends first, then waits for the reply and runs fill after a success alone, so a failed read
// leaves the widgets as they are. send is a plain function pointer, so the lambdas passed for it
// cannot capture anything.
void dSetting::getPattern(int (*send)(), const QString &caption, const std::function<void()> &fill)
{
    // Tested before send(), so a click during a running exchange puts no second command on its
    // way.
    if (CSendExchange::running(m_exchange) || !checkDeviceSelected(this))
        return;
    const int sno = send();
    if (sno < 0) {
        promptInformation(this, gSetting.Prompt, langText(QStringLiteral("Fail"), QStringLiteral("Fail")) + QLatin1Char(':') + caption);
        return;
    }
    // Started after the command has been accepted, so the failure path above has no exchange to
    // finish.
    CSendExchange *exchange = CSendExchange::start(this, m_exchange, exchangeButtons());
    if (!exchange)
        return;
    // The reply handler has written the answer into the record by the time the box shows.
    dealRevInfo(exchange, this, quint16(sno), caption, 2000, true, [exchange, fill](bool ok) {
        if (ok)
            fill();
        exchange->finish();
    });
}

void dSetting::savePattern(const std::function<void()> &update)
{
    const QByteArray before = keyOf(current());
    // With no current device, current() yields the default record, and that is where update()
    // writes. The earlier device is restored afterwards by its key.
    if (gDMCenter)
        gDMCenter->setCurDevice(nullptr);
    update();
    makeCurrent(before);
}

// Makes no check of the selection itself; setPattern(), on_btnSetHeart_clicked() and
// on_btnSetNet_clicked() do so before calling it.
void dSetting::sendToSelected(const std::function<void(CLED_device *)> &update, const SettingSend &send,
                              const QString &caption, int timeoutMs)
{
    CSendExchange *exchange = CSendExchange::start(this, m_exchange, exchangeButtons());
    if (!exchange)
        return;
    sendSettingToSelected(exchange, this, update, send, caption, timeoutMs, [exchange] { exchange->finish(); });
}

void dSetting::setPattern(const std::function<void(CLED_device *)> &update, const SettingSend &send,
                          const QString &caption, int timeoutMs)
{
    // State 1 means nothing is selected, 2 that a server device is among the selection, and 0 lets
    // the sending go ahead. State 2 returns before any record is changed.
    const int state = gDMCenter ? gDMCenter->checkSelDevice() : 1;
    if (state == 1) {
        promptInformation(this, gSetting.Prompt, gSettingTexts.ReadonlyAsNoDeviceSelected);
        // With nothing to send to, the entered values are still kept in the current or default
        // record.
        update(current());
        return;
    }
    if (state == 2) {
        promptInformation(this, gSetting.Prompt, langMessage("HasSelectedSvrDev"));
        return;
    }
    sendToSelected(update, send, caption, timeoutMs);
}

// ---- device page

void dSetting::on_btnGetDevice_clicked()
{
    getPattern([] { return gDMCenter->sendCmdGetDevParam(gDMCenter->p_curDevice); }, ui->btnGetDevice->text(),
               [this] { showDeviceParam(); });
}

void dSetting::on_btnGet_advanced_clicked()
{
    // Both pages show the same parameters, so one read fills them together.
    on_btnGetDevice_clicked();
}

void dSetting::on_btnGetHeart_clicked()
{
    getPattern([] { return gDMCenter->sendCmdGetHeart(); }, ui->btnGetHeart->text(),
               [this] { ui->sbHeart->setValue(current()->iHeart); });
}

void dSetting::on_btnSaveDevice_clicked()
{
    savePattern([this] { updateDeviceParam(); });
    close();
}

void dSetting::on_btnSave_advanced_clicked()
{
    // current() is evaluated inside the lambda, after savePattern() has cleared the current
    // device, and so gives the default record. Taken beforehand it could be the selected device's
    // record.
    savePattern([this] { updateAdvanced(current()); });
}

void dSetting::on_btnSetDevice_clicked()
{
    setPattern([this](CLED_device *) { updateDeviceParam(); }, sendNow([] { return gDMCenter->sendCmdSetDevParam(); }),
               ui->btnSetDevice->text(), 3000);
}

void dSetting::on_btnSet_advanced_clicked()
{
    // Each device's outcome is told by its gamma table's reply (or by its refusal of the
    // parameters), known only once the gamma table has followed the parameters.
    const SettingSend send = [](QObject *context, const std::function<void(int)> &sent) {
        // A negative return is passed on as an outcome of -1, so this device's failure is reported
        // to whoever waits for it.
        if (gDMCenter->sendCmdSetDevParamEx(true, context, sent) < 0)
            sent(-1);
    };
    setPattern([this](CLED_device *device) { updateAdvanced(device); }, send, ui->btnSet_advanced->text(), 5000);
}

void dSetting::on_btnSetHeart_clicked()
{
    // Read once and captured by value, so the selected records all get the same number even if the
    // field changes during the exchange.
    const int heart = ui->sbHeart->value();
    current()->iHeart = quint16(heart);
    // The value is already stored in the current record; without a sendable selection the slot
    // ends here without a prompt.
    if (!gDMCenter || gDMCenter->checkSelDevice() != 0)
        return;
    sendToSelected([heart](CLED_device *device) { device->iHeart = quint16(heart); },
                   sendNow([] { return gDMCenter->sendCmdSetHeart(); }), ui->btnSetHeart->text(), 3000);
}

void dSetting::on_btnSetNet_clicked()
{
    const QString type = ui->rbLocal->isChecked() ? QStringLiteral("LOCAL") : QStringLiteral("SERVER");
    if (ui->rbSvr->isChecked() && ui->ledtIP->text().isEmpty() && gDMCenter)
        ui->ledtIP->setText(gDMCenter->strWebIP);
    // The record holds one text, LOCAL or SERVER, then a comma and the content of the address
    // field.
    const QByteArray text = (type + QLatin1Char(',') + ui->ledtIP->text()).toUtf8();
    current()->baNetType = text;
    if (!gDMCenter || !gDMCenter->hasSelDevice())
        return;
    if (promptQuestion(this, gSetting.Prompt, gSettingTexts.PleaseSureAlter) != 0)
        return;
    sendToSelected([text](CLED_device *device) { device->baNetType = text; },
                   sendNow([] { return gDMCenter->sendCmdSetNet(); }), ui->btnSetNet->text(), 3000);
}

void dSetting::on_btnSetName_clicked()
{
    if (CSendExchange::running(m_exchange))
        return;
    CLED_device *device = current();
    const QByteArray key = keyOf(device);
    const QString oldName = device->nameText();
    const QString newName = ui->ledtDeviceName->text();
    // The send call below takes no name, so the new one is put into the record first; keepOld
    // undoes this if the device does not take it.
    device->baName = newName.toUtf8();
    if (!checkDeviceSelected(this))
        return;
    const int sno = gDMCenter->sendCmdSetAlias();
    // The device kept its old name: so do the field and the record (found again by its id).
    const auto keepOld = [this, key, oldName] {
        ui->ledtDeviceName->setText(oldName);
        CLED_device *again = key.isEmpty() ? &gDefaultDevice : findDevice(key);
        if (again)
            again->baName = oldName.toUtf8();
    };
    if (sno < 0) {
        keepOld();
        return;
    }
    CSendExchange *exchange = CSendExchange::start(this, m_exchange, exchangeButtons());
    if (!exchange)
        return;
    dealRevInfo(exchange, this, quint16(sno), ui->btnSetName->text(), 2000, false, [exchange, keepOld](bool done) {
        if (!done)
            keepOld();
        exchange->finish();
    });
}

void dSetting::on_btnSetID_clicked()
{
    if (CSendExchange::running(m_exchange))
        return;
    CLED_device *device = current();
    const QByteArray oldKey = keyOf(device);

    // The date the id was first given stays; only an id without a valid date takes today's.
    QDate date = QDate::currentDate();
    const QByteArray old = idBytes(device->baId);
    if (old.size() == 6) {
        // The three bytes after the type are year, month and day. A year byte of 24 gives 2024,
        // while a month of 0 makes the date invalid and today's is used.
        const QDate kept(2000 + qint8(old[1]), qint8(old[2]), qint8(old[3]));
        if (kept.isValid())
            date = kept;
    }
    bool ok = false;
    const int type = ui->cboType->currentText().toInt(&ok, 16);
    // A type text that does not parse as hex falls back to 0xC0.
    const QByteArray id = makeId(ok ? type : 0xC0, date, ui->sbNo->value());
    if (id == device->baId)
        return;
    // Two records under one id would lose one of them from the device list.
    if (!oldKey.isEmpty() && findDevice(id)) {
        promptInformation(this, gSetting.Prompt, langMessage("IdInUse"));
        return;
    }
    device->baId = id;
    // Settled once, since it decides both whether the command goes out and whether a reply is
    // awaited further down.
    const bool send = gDMCenter && gDMCenter->checkSelDevice() == 0;
    // The command goes out still addressed by the old id (the device server knows that one).
    const int sno = send ? gDMCenter->sendCmdSetID() : -1;
    // The record is listed under its new id at once, so it is found again by it.
    if (!oldKey.isEmpty() && gDeviceMap) {
        CLED_device *listed = gDeviceMap->value(oldKey, nullptr);
        // The entry is moved to its new key just when the map still holds this same record under
        // the old one and the new key is free, so no other entry is overwritten.
        if (listed && listed == device && !gDeviceMap->contains(id)) {
            gDeviceMap->remove(oldKey);
            gDeviceMap->insert(id, listed);
            if (gDMCenter && gDMCenter->p_curDevice == listed)
                gDMCenter->setCurDevice(listed);
        }
    }
    if (!send)
        return;
    if (sno < 0) {
        promptInformation(this, gSetting.Prompt, langText(QStringLiteral("Fail"), QStringLiteral("Fail")) + QLatin1Char(':') + ui->btnSetID->text());
        return;
    }
    CSendExchange *exchange = CSendExchange::start(this, m_exchange, exchangeButtons());
    if (exchange)
        dealRevInfo(exchange, this, quint16(sno), ui->btnSetID->text(), 2000, false, [exchange](bool) { exchange->finish(); });
}

void dSetting::on_btnSetAdvanced_clicked()
{
    // Once the code has been accepted, later clicks go straight to the page.
    if (!bAdvancedOpen) {
        // The prompt says itself when the code is wrong; it opens again at the next click.
        auto *check = new CDlgCheck;
        check->loadLanguage();
        check->setPassword(CDlgCheck::expectedCode(CDlgCheck::AdvancedCode));
        promptDialog(check);
        bAdvancedOpen = check->bAccepted;
        // Deleted after bAccepted has been read, and through the event loop, not at once.
        check->deleteLater();
        if (!bAdvancedOpen)
            return;
    }
    ui->swSet->setCurrentWidget(ui->pageSetAdvanced);
}

void dSetting::on_btnBack_advanced_clicked()
{
    setWindowTitle(langText(QStringLiteral("DeviceSet"), QStringLiteral("DeviceSet")));
    ui->swSet->setCurrentWidget(ui->pageSetScreen);
}

void dSetting::on_btnLinkModel_clicked()
{
    // The opener is a replaceable hook; while none is set, the click does nothing.
    if (openWifiDialog)
        openWifiDialog(this);
}

void dSetting::on_btnAPN_clicked()
{
    if (openApnDialog)
        openApnDialog(this);
}
