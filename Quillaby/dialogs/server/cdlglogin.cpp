#include "cdlglogin.h"

#include "appglobals.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "devicewaits.h"
#include "language.h"
#include "languagewidgets.h"
#include "picturereader.h"
#include "promptbox.h"
#include "rememberedusers.h"
#include "settinginfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include <memory>

QString gEmptyNameOrPwdText = QString::fromUtf8("用户名或密码不能为空!");
QString gLoginFailedText = QString::fromUtf8("登录失败！");
CDlgLogin *gDlgLogin = nullptr;

namespace {

const char UserFile[] = "user.tmp";

template <typename T>
T *named(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

void fixHeight(QWidget *w, int height)
{
    w->setMinimumHeight(height);
    w->setMaximumHeight(height);
}

// Results for which dealLoginResult has a message or a question of its own.
bool hasOwnMessage(int result)
{
    switch (result) {
    case 0: case 1: case 2: case -2: case 3: case 4: case 9004: case 9005:
        return true;
    default:
        return false;
    }
}

} // namespace

CDlgLogin::CDlgLogin(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgLogin"));
    setWindowTitle(QStringLiteral("Dialog"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    QMargins margins = grid->contentsMargins();
    margins.setTop(0);
    grid->setContentsMargins(margins);

    lbTitle = named<QLabel>(this, "lbTitle");
    lbTitle->setFixedSize(322, 36);
    QFont titleFont = lbTitle->font();
    titleFont.setPointSize(24);
    lbTitle->setFont(titleFont);
    // As high as its letters reach, descenders included, at the large size.
    lbTitle->setFixedHeight(qMax(36, QFontMetrics(titleFont).height()));
    lbTitle->setLayoutDirection(Qt::LeftToRight);
    lbTitle->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lbTitle->setText(QString::fromUtf8("LED全彩卡控制系统"));
    lbIcon = named<QLabel>(this, "lbIcon");
    lbIcon->setFixedSize(100, 100);
    // The program's icon in the working folder; without one, the logo the first run puts there.
    QPixmap icon(QStringLiteral("main.ico"));
    if (icon.isNull())
        icon.load(QStringLiteral("images/logo.png"));
    lbIcon->setPixmap(icon);
    lbIcon->setScaledContents(true);
    lbLoginType = named<QLabel>(this, "lbLoginType");
    lbLoginType->setText(QString::fromUtf8("登陆类型:"));
    lbLoginType->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fixHeight(lbLoginType, 23);
    cbbLoginType = named<QComboBox>(this, "cbbLoginType");
    cbbLoginType->setContextMenuPolicy(Qt::NoContextMenu);
    fixHeight(cbbLoginType, 23);
    groupBox = named<QGroupBox>(this, "groupBox");
    groupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // At least its usual height; more when the font needs it.
    groupBox->setMinimumHeight(88);
    auto *form = new QFormLayout(groupBox);
    form->setObjectName(QStringLiteral("formLayout"));
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    lbUser = named<QLabel>(groupBox, "lbUser");
    lbUser->setText(QString::fromUtf8("用户"));
    cbbUser = named<QComboBox>(groupBox, "cbbUser");
    cbbUser->setEditable(true);
    cbbUser->setContextMenuPolicy(Qt::NoContextMenu);
    // The box lists the remembered users in name order; a typed name is not added to it.
    cbbUser->setInsertPolicy(QComboBox::NoInsert);
    lbPwd = named<QLabel>(groupBox, "lbPwd");
    lbPwd->setText(QString::fromUtf8("密码"));
    ledtPwd = named<QLineEdit>(groupBox, "ledtPwd");
    ledtPwd->setEchoMode(QLineEdit::Password);
    ledtPwd->setContextMenuPolicy(Qt::NoContextMenu);
    cbRemember = named<QCheckBox>(groupBox, "cbRemember");
    cbRemember->setText(QString::fromUtf8("记住密码"));
    form->addRow(lbUser, cbbUser);
    form->addRow(lbPwd, ledtPwd);
    form->addRow(nullptr, cbRemember);
    btnLogin = named<QPushButton>(this, "btnLogin");
    btnLogin->setText(QString::fromUtf8("登录"));
    btnLogin->setFixedSize(75, 23);
    btnCancel = named<QPushButton>(this, "btnCancel");
    btnCancel->setText(QString::fromUtf8("取消"));
    btnCancel->setFixedSize(75, 23);
    lbProgress = named<QLabel>(this, "lbProgress");
    lbProgress->setFixedSize(300, 12);

    grid->addWidget(lbTitle, 0, 0, 1, 4);
    grid->addWidget(lbIcon, 1, 0, 2, 1);
    grid->addWidget(lbLoginType, 1, 1, 1, 1);
    grid->addWidget(cbbLoginType, 1, 2, 1, 2);
    grid->addWidget(groupBox, 2, 1, 1, 3);
    grid->addWidget(btnLogin, 3, 1, 1, 2);
    grid->addWidget(btnCancel, 3, 3, 1, 1);
    grid->addWidget(lbProgress, 4, 0, 1, 4);
    setTabOrder(cbbUser, ledtPwd);
    setTabOrder(ledtPwd, btnLogin);
    setTabOrder(btnLogin, btnCancel);
    setTabOrder(btnCancel, cbbLoginType);
    QMetaObject::connectSlotsByName(this);

    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    QPalette palette = this->palette();
    // The settings file names the picture: it is read through the bounded picture reader.
    palette.setBrush(QPalette::All, backgroundRole(),
                     QBrush(QPixmap::fromImage(readPicture(gSetting.LoginIcon, QSize()))));
    setPalette(palette);
    setAutoFillBackground(true);
    lbTitle->setStyleSheet(QStringLiteral("color:white"));
    // The other captions stand on the same dark picture.
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    cbbLoginType->clear();
    cbbLoginType->addItem(QString::fromUtf8("服务器"));
    cbbLoginType->addItem(QString::fromUtf8("局域网"));

    p_movie = new QMovie(QStringLiteral("images/progress.gif"), QByteArray("gif"));
    p_movie->setCacheMode(QMovie::CacheNone);
    p_movie->setScaledSize(lbProgress->size());
    lbProgress->setMovie(p_movie);
    lbProgress->hide();
    connect(ledtPwd, &QLineEdit::textEdited, this, &CDlgLogin::onPasswordEdited);
    fitToTexts();

    if (gDMCenter)
        connect(gDMCenter, SIGNAL(finishLogin(ushort)), this, SLOT(finish(ushort)));
    p_mapUser = new QMap<QString, QString>;
    loadUser();
}

CDlgLogin::~CDlgLogin()
{
    if (gDMCenter)
        disconnect(gDMCenter, SIGNAL(finishLogin(ushort)), this, SLOT(finish(ushort)));
    saveUser();
    delete p_mapUser;
    p_mapUser = nullptr;
    p_movie->deleteLater();
    if (gDlgLogin == this)
        gDlgLogin = nullptr;
}

void CDlgLogin::setBusy(bool busy)
{
    lbProgress->setVisible(busy);
    btnLogin->setEnabled(!busy);
    cbbLoginType->setEnabled(!busy);
    groupBox->setEnabled(!busy);
    if (busy)
        p_movie->start();
    else
        p_movie->stop();
}

bool CDlgLogin::isBusy() const
{
    return !lbProgress->isHidden();
}

void CDlgLogin::loadLanguage()
{
    std::unique_ptr<CFreeNode> element(gLanguageDoc ? gLanguageDoc->findPath(objectName()) : nullptr);
    applyLanguage(this, element.get());
    lbTitle->setText(gSetting.Title);
    lbUser->setText(langText(QStringLiteral("User"), QStringLiteral("User")));
    lbPwd->setText(langText(QStringLiteral("Password"), QStringLiteral("Password")));
    btnCancel->setText(langText(QStringLiteral("Cancel"), QStringLiteral("Cancel")));
    gEmptyNameOrPwdText = promptText("EmptyNameOrPwd", gEmptyNameOrPwdText);
    gLoginFailedText = promptText("LoginFailed", gLoginFailedText);
    if (gLanguageDoc) {
        std::unique_ptr<CFreeNode> types(gLanguageDoc->findPath(QStringLiteral("Set/WorKType")));
        if (types) {
            QMap<QComboBox *, int> combos{{cbbLoginType, 0}};
            loadComboItems(combos, types.get());
        }
    }
    setWindowTitle(btnLogin->text());
    fitToTexts();
}

// The dialog keeps its fixed size of 340 x 210 unless a language's texts or the font need more.
void CDlgLogin::fitToTexts()
{
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Texts just changed: the layouts must measure them now, not at the next event.
    groupBox->layout()->invalidate();
    groupBox->updateGeometry();
    layout()->invalidate();
    const QSize need = sizeHint().expandedTo(QSize(340, 210));
    setFixedSize(need);
}

void CDlgLogin::on_cbbLoginType_currentIndexChanged(int index)
{
    groupBox->setEnabled(index == 0);
}

void CDlgLogin::on_cbbUser_currentTextChanged(const QString &text)
{
    const auto it = p_mapUser ? p_mapUser->constFind(text) : QMap<QString, QString>::const_iterator();
    m_strShownDigest = (p_mapUser && it != p_mapUser->constEnd()) ? it.value() : QString();
    // The password itself is not known: the box holds a stand-in of its usual length, and the
    // login sends the remembered digest unless the operator types another password.
    ledtPwd->setText(m_strShownDigest.isEmpty() ? QString() : QString(8, QLatin1Char('*')));
    cbRemember->setChecked(!ledtPwd->text().isEmpty());
}

void CDlgLogin::onPasswordEdited()
{
    m_strShownDigest.clear();
}

void CDlgLogin::on_btnLogin_clicked()
{
    // A click while this dialog's network start runs starts nothing.
    if (m_bLoggingIn || isBusy())
        return;
    const int type = cbbLoginType->currentIndex();
    m_bPending = false;
    if (type == 0 && gDMCenter) {
        const QString user = cbbUser->currentText();
        const QString password = ledtPwd->text();
        gDMCenter->strUser = user;
        const bool remembered = !m_strShownDigest.isEmpty();
        gDMCenter->strPwd = remembered ? QString() : password;
        gDMCenter->strPwdDigest = remembered ? m_strShownDigest : QString();
        if (user.isEmpty() || password.isEmpty()) {
            promptInformation(this, gSetting.Prompt, gEmptyNameOrPwdText);
            return;
        }
        // Remembered once the login has succeeded.
        m_bPending = true;
        m_strPendingUser = user;
        m_strPendingDigest = cbRemember->isChecked() ? gDMCenter->loginDigest() : QString();
    }
    m_bLoggingIn = true;
    m_bAwaitingResult = true;
    setBusy(true);
    if (gDMCenter) {
        gDMCenter->setLinkSvr(type == 0);
        // A start that knows its outcome at once (the local network, or the server without a
        // service client) tells it inside this call: the outcome's box runs the event loop, and
        // the dialog may be deleted before the call returns.
        const QPointer<CDlgLogin> self(this);
        gDMCenter->startNetwork();
        if (!self)
            return;
    }
    m_bLoggingIn = false;
    // A server-mode start (it goes on from the service's answers) and a local network start whose
    // FTP server is tried a second time from a timer tell their outcome later: the dialog stays
    // busy and awaits it.
    if (gDMCenter && gDMCenter->networkStartPending())
        return;
    m_bAwaitingResult = false;
    // A network start always reports through finishLogin; should none have come, leave busy.
    if (isBusy())
        setBusy(false);
}

void CDlgLogin::finish(ushort AiRes)
{
    // The centre reports every network start: a search, a network change, the second FTP try of
    // start-up. Only the start this dialog's own login made is its answer; the others belong to
    // whoever started them, before the dialog shows or long after it was closed.
    if (!m_bAwaitingResult)
        return;
    m_bAwaitingResult = false;
    setBusy(false);
    const bool pending = m_bPending;
    m_bPending = false;
    // The outcome's box or question runs the event loop until it is answered: the dialog may go
    // meanwhile, and then nothing of it is touched.
    const QPointer<CDlgLogin> self(this);
    const bool ok = dealLoginResult(int(AiRes), this);
    if (!self)
        return;
    if (!ok && !hasOwnMessage(int(AiRes)))
        promptInformation(this, gSetting.Prompt, gLoginFailedText + QStringLiteral(" (%1)").arg(AiRes));
    if (!ok)
        return;
    if (pending && p_mapUser)
        p_mapUser->insert(m_strPendingUser, m_strPendingDigest);
    accept();
}

void CDlgLogin::on_btnCancel_clicked()
{
    reject();
}

void CDlgLogin::reject()
{
    if (isBusy())
        return;
    QDialog::reject();
}

void CDlgLogin::loadUser()
{
    QMap<QString, QString> users;
    int index = -1;
    if (!RememberedUsers::load(QLatin1String(UserFile), &users, &index))
        return;
    qDebug() << "loadUser";
    *p_mapUser = users;
    cbbUser->clear();
    for (auto it = users.constBegin(); it != users.constEnd(); ++it)
        cbbUser->addItem(it.key());
    cbbUser->setCurrentIndex(index >= 0 && index < cbbUser->count() ? index : -1);
    if (cbbUser->currentIndex() < 0)
        cbbUser->setEditText(QString());
}

void CDlgLogin::saveUser()
{
    const bool server = gDMCenter && gDMCenter->bLinkSvr;
    qDebug() << "saveUser" << (server ? "true" : "false") << (p_mapUser ? p_mapUser->size() : 0);
    if (!server || !p_mapUser || p_mapUser->isEmpty())
        return;
    const int index = p_mapUser->keys().indexOf(cbbUser->currentText());
    qDebug() << "saveUser";
    RememberedUsers::save(QLatin1String(UserFile), *p_mapUser, index);
}
