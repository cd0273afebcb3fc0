/*
 * Builds the Wi-Fi form in code and moves its settings between the widgets and the device records
 * as one comma-separated text. run() creates the dialog, translates it, fills it from the current
 * record and shows it. OK writes the text into the selected records and sends it, while Save only
 * changes the default record. OK and Get share m_exchange, so one waits for the other to end, and
 * Save is refused meanwhile. checkInput has to pass before wifiText is used, because wifiText
 * joins the fields unchecked.
 */
#include "cdlgsetnet_device.h"

#include "appglobals.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "devicesettingsend.h"
#include "devicewaits.h"
#include "language.h"
#include "promptbox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <memory>

namespace {

constexpr int DialogWidth = 314;
constexpr int DialogHeight = 201;
constexpr int SendWaitMs = 3000;
// Used where a single reply is awaited: the hotspot command and Get. The send to several devices
// uses SendWaitMs.
constexpr int OneDeviceWaitMs = 2000;

// Creates a text-bearing widget and gives it the object name by which connectSlotsByName and the
// language lookup can find it. The text is decoded as UTF-8.
template <typename T>
T *named(QWidget *parent, const char *name, const char *text)
{
    auto *widget = new T(QString::fromUtf8(text), parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Characters the device record keeps as Latin-1: anything else would reach the sign as "?".
bool isLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

} // namespace

CDlgSetNet_device::CDlgSetNet_device(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgSetNet_device"));
    // Laid out rather than placed: the texts of other languages and larger fonts need room.
    setMinimumWidth(DialogWidth);
    auto *column = new QVBoxLayout(this);
    cbUseWifi = named<QCheckBox>(this, "cbUseWifi", "使用wifi");
    gbWifi = new QGroupBox(QStringLiteral("wifi"), this);
    gbWifi->setObjectName(QStringLiteral("gbWifi"));
    auto *formLayout = new QFormLayout(gbWifi);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    lbUser = named<QLabel>(gbWifi, "lbUser", "用户名");
    ledtUser = new QLineEdit(gbWifi);
    ledtUser->setObjectName(QStringLiteral("ledtUser"));
    ledtUser->setContextMenuPolicy(Qt::NoContextMenu);
    lbPassword = named<QLabel>(gbWifi, "lbPassword", "密码(不少于8位)");
    ledtPassword = new QLineEdit(gbWifi);
    ledtPassword->setObjectName(QStringLiteral("ledtPassword"));
    ledtPassword->setContextMenuPolicy(Qt::NoContextMenu);
    ledtPassword->setEchoMode(QLineEdit::Password);
    rbLinkWifi = named<QRadioButton>(gbWifi, "rbLinkWifi", "连接无线网络");
    // Both radio buttons have gbWifi as parent, which makes them exclusive. With one checked from
    // the start, "not rbLinkWifi" can be read as "hotspot".
    rbLinkWifi->setChecked(true);
    rbAsWifi = named<QRadioButton>(gbWifi, "rbAsWifi", "作为无线热点");
    formLayout->addRow(lbUser, ledtUser);
    formLayout->addRow(lbPassword, ledtPassword);
    formLayout->addRow(rbLinkWifi, rbAsWifi);

    btnGet = named<QPushButton>(this, "btnGet", "获取");
    btnSave = named<QPushButton>(this, "btnSave", "保存");
    btnOK = named<QPushButton>(this, "btnOK", "确定");
    btnCancel = named<QPushButton>(this, "btnCancel", "退出");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnGet);
    buttons->addWidget(btnSave);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    lbNotify = named<QLabel>(this, "lbNotify", "注意:设置成功后请重启设备并选择对应网卡!");
    lbNotify->setWordWrap(true);
    column->addWidget(cbUseWifi);
    column->addWidget(gbWifi);
    column->addLayout(buttons);
    column->addWidget(lbNotify);
    // Connects the on_<name>_clicked slots by object name, so the buttons must already exist and
    // be named here.
    QMetaObject::connectSlotsByName(this);

    setWindowTitle(QString::fromUtf8("wifi设置"));
    connect(cbUseWifi, &QCheckBox::toggled, gbWifi, &QWidget::setEnabled);
    // Disabled by hand: the box starts unchecked, so setChecked(false) below changes nothing and
    // emits no toggled signal.
    gbWifi->setEnabled(false);
    // Letters and digits only: a comma would split the text that the record keeps and sends.
    ledtUser->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), ledtUser));
    cbUseWifi->setChecked(false);
    btnGet->hide();
    btnSave->show();
    resize(DialogWidth, qMax(DialogHeight, sizeHint().height()));
}

CDlgSetNet_device::~CDlgSetNet_device() = default;

void CDlgSetNet_device::run()
{
    auto *dlg = new CDlgSetNet_device(nullptr);
    dlg->loadLanguage();
    dlg->showWifi();
    promptDialog(dlg);
    // The dialog has no parent to free it. Its destruction also takes any exchange still under
    // way, which is its child.
    dlg->deleteLater();
}

void CDlgSetNet_device::loadLanguage()
{
    std::unique_ptr<CFreeNode> element(gLanguageDoc ? gLanguageDoc->findPath(objectName()) : nullptr);
    // Without an element the window title keeps its built-in text; the five captions below come
    // from langWord either way.
    if (element) {
        applyLanguage(this, element.get());
        if (element->hasAttribute(QStringLiteral("text")))
            setWindowTitle(element->attribute(QStringLiteral("text")));
    }
    btnOK->setText(langWord("OK"));
    btnCancel->setText(langWord("Cancel"));
    btnGet->setText(langWord("Get"));
    lbUser->setText(langWord("User"));
    btnSave->setText(langWord("Save"));
    // The window grows when a language needs more room than the built-in texts.
    resize(qMax(width(), sizeHint().width()), qMax(height(), heightForWidth(qMax(width(), sizeHint().width()))));
}

void CDlgSetNet_device::showWifi()
{
    const CLED_device *device = gDMCenter ? gDMCenter->p_curDevice : nullptr;
    if (!device)
        return;
    const int mode = device->wifiEnabled();
    // Checking the box also enables gbWifi through the toggled connection.
    cbUseWifi->setChecked(mode != 0);
    // With Wi-Fi off, the name, password and radio buttons keep what they showed before.
    if (mode == 0)
        return;
    // 1 means joining a network; any other non-zero mode is shown as a hotspot.
    if (mode == 1)
        rbLinkWifi->setChecked(true);
    else
        rbAsWifi->setChecked(true);
    ledtUser->setText(device->wifiName());
    ledtPassword->setText(device->wifiPassword());
}

// Gives "0" when Wi-Fi is off, whatever the fields hold. Otherwise it is mode, user and password:
// user "shop1" with password "abcd1234" gives "1,shop1,abcd1234" for joining and
// "2,shop1,abcd1234" for a hotspot. Nothing is escaped.
QString CDlgSetNet_device::wifiText() const
{
    if (!cbUseWifi->isChecked())
        return QStringLiteral("0");
    return (rbLinkWifi->isChecked() ? QStringLiteral("1") : QStringLiteral("2")) + QLatin1Char(',') + ledtUser->text()
        + QLatin1Char(',') + ledtPassword->text();
}

bool CDlgSetNet_device::checkInput()
{
    // With Wi-Fi off the fields are not part of the text, so their contents do not matter.
    if (!cbUseWifi->isChecked())
        return true;
    if (ledtUser->text().isEmpty()) {
        showPromptMessage(this, "WifiUserEmpty", "用户名不能为空!");
        return false;
    }
    const QString password = ledtPassword->text();
    // Seven characters are refused, eight pass.
    if (password.size() < 8) {
        showPromptMessage(this, "WifiPasswordShort", "密码长度不能少于8");
        return false;
    }
    // The fields are joined by commas: one more would shift the password out of its place.
    if (password.contains(QLatin1Char(','))) {
        showPromptMessage(this, "NoCommaInField", "输入内容不能包含逗号\",\"!");
        return false;
    }
    if (!isLatin1(password)) {
        showPromptMessage(this, "WifiPasswordChars", "密码只能包含西文字符！");
        return false;
    }
    return true;
}

void CDlgSetNet_device::on_btnOK_clicked()
{
    // Tested from left to right: during an exchange no message appears, and the input is checked
    // only once a device is selected.
    if (CSendExchange::running(m_exchange) || !checkDeviceSelected(this) || !checkInput())
        return;
    // Taken once, before any sending, so that each device gets the same text even if the fields
    // are edited meanwhile.
    const QString text = wifiText();
    // Disabled while an exchange runs. btnCancel is left out, so the dialog can still be closed
    // during the wait.
    const QList<QWidget *> buttons{btnOK, btnSave, btnGet};
    if (cbUseWifi->isChecked() && rbAsWifi->isChecked()) {
        // A hotspot is one device's own network: it is set on exactly one device, the one selected.
        const QList<QByteArray> ids = selectedDeviceIds();
        // No selection, several devices or an id no longer in the list all end in a null device,
        // and then no record has been changed.
        CLED_device *device = ids.size() == 1 ? findDevice(ids.first()) : nullptr;
        if (!device) {
            showPromptMessage(this, "WifiHotspotOneDevice", "热点模式一次只能设置一台设备，请只选中一台设备！");
            return;
        }
        // The send command takes no text of its own, so the record is given the setting first.
        device->setWifi(text);
        const int sno = gDMCenter->sendToRecord(device->baId, false, [] { return gDMCenter->sendCmdSetWifi(); });
        // A negative number means that nothing went out, so there is no reply to wait for.
        if (sno < 0) {
            showPromptMessage(this, "CommandNotSent", "指令未能发送！");
            close();
            return;
        }
        CSendExchange *exchange = CSendExchange::start(this, m_exchange, buttons);
        // start returns null only when m_exchange already holds a running exchange.
        if (!exchange)
            return;
        // The result flag is ignored: the dialog closes after success and failure alike. finish()
        // restores the buttons and defers the exchange's deletion, so it may be called from within
        // this callback.
        dealRevInfo(exchange, this, quint16(sno), windowTitle(), OneDeviceWaitMs, false, [this, exchange](bool) {
            exchange->finish();
            close();
        });
        return;
    }
    CSendExchange *exchange = CSendExchange::start(this, m_exchange, buttons);
    if (!exchange)
        return;
    // The dialog closes once the summary has been seen.
    sendSettingToSelected(exchange, this, [text](CLED_device *device) { device->setWifi(text); },
                          sendNow([] { return gDMCenter->sendCmdSetWifi(); }), windowTitle(), SendWaitMs,
                          [this, exchange] {
                              exchange->finish();
                              close();
                          });
}

void CDlgSetNet_device::on_btnCancel_clicked()
{
    close();
}

void CDlgSetNet_device::on_btnGet_clicked()
{
    if (CSendExchange::running(m_exchange) || !checkDeviceSelected(this))
        return;
    // Sent before the exchange starts, so a failed send returns with the buttons untouched.
    const int sno = gDMCenter->sendCmdGetWifi();
    if (sno < 0) {
        showPromptMessage(this, "CommandNotSent", "指令未能发送！");
        return;
    }
    CSendExchange *exchange = CSendExchange::start(this, m_exchange, {btnOK, btnSave, btnGet});
    if (!exchange)
        return;
    // The reply handler writes the reported text into the record; show what it holds then.
    dealRevInfo(exchange, this, quint16(sno), btnGet->text(), OneDeviceWaitMs, true, [this, exchange](bool ok) {
        // Without a good reply the widgets keep their contents. The exchange is finished in both
        // cases, which gives the buttons back, and the dialog stays open.
        if (ok)
            showWifi();
        exchange->finish();
    });
}

void CDlgSetNet_device::on_btnSave_clicked()
{
    // No device need be selected, since nothing is sent.
    if (CSendExchange::running(m_exchange) || !checkInput())
        return;
    // The USB export writes its Wi-Fi command from the default record; the current one stays.
    gDefaultDevice.setWifi(wifiText());
}
