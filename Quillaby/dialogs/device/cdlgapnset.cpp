/*
 * Edits and transfers an access point setting that is held as one text of three comma-separated
 * fields. showApn splits the current device's text into the form, and apnText checks the form and
 * joins it again, so the two must agree on the field order. The three button slots share
 * m_exchange: each returns at once while an exchange is running, and Get and Set start one that
 * their callbacks finish. run() creates the dialog, loads its texts, fills it from the device and
 * disposes of it after the prompt.
 */
#include "cdlgapnset.h"

#include "appglobals.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "devicesettingsend.h"
#include "devicewaits.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

// Built-in text until loadLanguage finds a translation. Being global, a loaded text also serves
// dialogs opened later, and a language file without the entry leaves the last one in place.
QString gApnEmptyText = QString::fromUtf8("APN不能为空!");

namespace {

constexpr int SendWaitMs = 3000;
constexpr int QueryWaitMs = 2000;

// The carriers: button id, the APN a click puts in, and the code that selects the radio when a
// stored text is shown (the last one takes every other code).
struct Carrier
{
    int id;
    const char *apn;
    const char *code;
};
// The ids must equal those given to addButton in the constructor: APNChanged looks up a clicked id
// here, and showApn turns an id back into its radio. A click on id 0 puts in "EVDO:CTNET"; ids 2
// and 3 empty the field.
const Carrier Carriers[] = {
    {0, "EVDO:CTNET", "CTCC"},
    {1, "WCDMA:3GNET", "CUCC"},
    {2, "", "CMCC"},
    {3, "", nullptr},
};

// For widget types whose constructor takes a text and a parent. The object name matters beyond
// styling, as connectSlotsByName finds the buttons by it.
template <typename T>
T *named(QWidget *parent, const char *name, const char *text)
{
    auto *widget = new T(QString::fromUtf8(text), parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

CDlgAPNSet::CDlgAPNSet(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgAPNSet"));
    resize(306, 160);
    setWindowTitle(QStringLiteral("Dialog"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    rbCTCC = named<QRadioButton>(this, "rbCTCC", "中国电信");
    rbCUCC = named<QRadioButton>(this, "rbCUCC", "中国联通");
    rbCMCC = named<QRadioButton>(this, "rbCMCC", "中国移动");
    rbCC_other = named<QRadioButton>(this, "rbCC_other", "其他");
    rbCUCC->setChecked(true);
    lbAPN = named<QLabel>(this, "lbAPN", "APN");
    lbUser = named<QLabel>(this, "lbUser", "账号");
    lbPwd = named<QLabel>(this, "lbPwd", "密码");
    for (QLabel *label : {lbAPN, lbUser, lbPwd}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setLayoutDirection(Qt::LeftToRight);
    }
    ledtAPN = lineEdit(this, "ledtAPN");
    ledtUser = lineEdit(this, "ledtUser");
    ledtPwd = lineEdit(this, "ledtPwd");
    ledtPwd->setEchoMode(QLineEdit::Password);
    btnGetAPN = named<QPushButton>(this, "btnGetAPN", "获取APN");
    btnSaveAPN = named<QPushButton>(this, "btnSaveAPN", "保存APN");
    btnSetAPN = named<QPushButton>(this, "btnSetAPN", "设置APN");
    grid->addWidget(rbCTCC, 0, 0);
    grid->addWidget(lbAPN, 0, 1);
    grid->addWidget(ledtAPN, 0, 2, 1, 2);
    grid->addWidget(rbCUCC, 1, 0);
    grid->addWidget(lbUser, 1, 1);
    grid->addWidget(ledtUser, 1, 2, 1, 2);
    grid->addWidget(rbCMCC, 2, 0);
    grid->addWidget(lbPwd, 2, 1);
    grid->addWidget(ledtPwd, 2, 2, 1, 2);
    grid->addWidget(rbCC_other, 3, 0);
    grid->addWidget(btnGetAPN, 3, 1);
    grid->addWidget(btnSaveAPN, 3, 2);
    grid->addWidget(btnSetAPN, 3, 3);
    // Must follow the creation of the named buttons: it connects on_btnGetAPN_clicked and its
    // siblings by object name, so a renamed button or slot loses its connection without a compile
    // error.
    QMetaObject::connectSlotsByName(this);

    bgCarrier = new QButtonGroup(this);
    bgCarrier->addButton(rbCTCC, 0);
    bgCarrier->addButton(rbCUCC, 1);
    bgCarrier->addButton(rbCMCC, 2);
    bgCarrier->addButton(rbCC_other, 3);
    // Checking a radio from code does not emit idClicked, so the APN of the carrier preselected
    // above is put in by hand. Keep it equal to the entry with id 1 in Carriers.
    ledtAPN->setText(QStringLiteral("WCDMA:3GNET"));
    connect(bgCarrier, &QButtonGroup::idClicked, this, &CDlgAPNSet::APNChanged);
    // Unlike idClicked, toggled also fires when showApn changes the radio from code, so the user
    // name and password fields follow that selection too.
    connect(rbCC_other, &QRadioButton::toggled, ledtUser, &QWidget::setEnabled);
    connect(rbCC_other, &QRadioButton::toggled, ledtPwd, &QWidget::setEnabled);
}

CDlgAPNSet::~CDlgAPNSet() = default;

void CDlgAPNSet::run()
{
    auto *dlg = new CDlgAPNSet(nullptr);
    dlg->loadLanguage();
    dlg->showApn();
    promptDialog(dlg);
    dlg->deleteLater();
}

void CDlgAPNSet::loadLanguage()
{
    if (!gLanguageDoc)
        return;
    std::unique_ptr<CFreeNode> element(gLanguageDoc->findPath(objectName()));
    applyLanguage(this, element.get());
    // Comes after applyLanguage so that the title takes the button's text as it stands then.
    // on_btnSetAPN_clicked passes this title on with the send.
    setWindowTitle(btnSetAPN->text());
    std::unique_ptr<CFreeNode> message(gLanguageDoc->findPath(QStringLiteral("Prompt/APNEmpty")));
    if (message)
        gApnEmptyText = message->text();
}

void CDlgAPNSet::APNChanged(int AiValue)
{
    for (const Carrier &c : Carriers) {
        if (c.id == AiValue) {
            ledtAPN->setText(QString::fromUtf8(c.apn));
            return;
        }
    }
    ledtAPN->clear();
}

// Leaves out untouched when it returns false. User name and password may be empty: "WCDMA:3GNET"
// with both blank gives "WCDMA:3GNET,,", which showApn splits into three parts again.
bool CDlgAPNSet::apnText(QString &out)
{
    if (ledtAPN->text().isEmpty()) {
        promptInformation(this, gSetting.Prompt, gApnEmptyText);
        return false;
    }
    // The three fields are joined by commas: a comma inside one would shift the others.
    const QStringList fields{ledtAPN->text(), ledtUser->text(), ledtPwd->text()};
    for (const QString &field : fields) {
        if (field.contains(QLatin1Char(','))) {
            showPromptMessage(this, "NoCommaInField", "输入内容不能包含逗号\",\"!");
            return false;
        }
    }
    out = fields.join(QLatin1Char(','));
    return true;
}

void CDlgAPNSet::showApn()
{
    const CLED_device *device = gDMCenter ? gDMCenter->p_curDevice : nullptr;
    if (!device)
        return;
    // Empty parts are kept so that blank fields still count. An empty text gives one part, not
    // three, and the form then stays as it was.
    const QStringList parts = device->strApn.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return;
    QAbstractButton *radio = rbCC_other;
    for (const Carrier &c : Carriers) {
        if (c.code && parts[0] == QLatin1String(c.code)) {
            radio = bgCarrier->button(c.id);
            break;
        }
    }
    // Does not run APNChanged, which listens to clicks only, so the carrier's default cannot
    // replace the stored APN set next.
    radio->setChecked(true);
    ledtAPN->setText(parts[0]);
    ledtUser->setText(parts[1]);
    ledtPwd->setText(parts[2]);
}

void CDlgAPNSet::on_btnGetAPN_clicked()
{
    if (CSendExchange::running(m_exchange) || !checkDeviceSelected(this))
        return;
    // The command goes out before the exchange starts, so a failed send (a negative number)
    // returns with no exchange to finish. The number is handed to dealRevInfo below.
    const int sno = gDMCenter->sendCmdGetAPN();
    if (sno < 0) {
        showPromptMessage(this, "CommandNotSent", "指令未能发送！");
        return;
    }
    CSendExchange *exchange = CSendExchange::start(this, m_exchange, {btnGetAPN, btnSaveAPN, btnSetAPN});
    if (!exchange)
        return;
    // The reply handler writes the reported text into the record; show what it holds then.
    dealRevInfo(exchange, this, quint16(sno), btnGetAPN->text(), QueryWaitMs, true, [this, exchange](bool ok) {
        // Without success the fields keep what the operator had typed; the exchange is finished
        // either way.
        if (ok)
            showApn();
        exchange->finish();
    });
}

void CDlgAPNSet::on_btnSaveAPN_clicked()
{
    QString text;
    // The running check stands first, so a press during an exchange brings up no message about the
    // fields.
    if (CSendExchange::running(m_exchange) || !apnText(text))
        return;
    // The USB export writes its APN command from the default record; the current one stays.
    gDefaultDevice.strApn = text;
}

void CDlgAPNSet::on_btnSetAPN_clicked()
{
    if (CSendExchange::running(m_exchange) || !checkDeviceSelected(this))
        return;
    QString text;
    // The text is checked before the exchange starts, so input that cannot be used leaves no
    // exchange open. The lambda below holds its own copy of the text and writes it into the device
    // record it is given; the send call itself takes no text.
    if (!apnText(text))
        return;
    CSendExchange *exchange = CSendExchange::start(this, m_exchange, {btnGetAPN, btnSaveAPN, btnSetAPN});
    if (!exchange)
        return;
    // The dialog closes once the summary has been seen.
    sendSettingToSelected(exchange, this, [text](CLED_device *device) { device->strApn = text; },
                          sendNow([] { return gDMCenter->sendCmdSetAPN(); }), windowTitle(), SendWaitMs,
                          [this, exchange] {
                              exchange->finish();
                              close();
                          });
}
