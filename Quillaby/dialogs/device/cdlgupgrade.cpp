#include "cdlgupgrade.h"

#include "appglobals.h"
#include "busyguard.h"
#include "cdlgprogress.h"
#include "cdownloadrun.h"
#include "cdmcenter.h"
#include "driveroot.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "cremovabledrives.h"
#include "devicetreehelpers.h"
#include "devicewaits.h"
#include "downloadlist.h"
#include "filehelpers.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <memory>

QString gNoUpgradeFileText = QString::fromUtf8("当前无升级文件!");

namespace {

// The firmware sent to the devices is a download of this type.
constexpr int UpgradeDownload = 1;
// The folder at the root of a drive from which a controller takes its firmware.
const char UpgradeFolder[] = "DorvLEDUpgrade";

template <typename T>
T *place(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// Empties the folder: files, links (never followed) and subfolders, hidden ones too, so that the
// controller finds nothing but the new file. False when something stays.
bool emptyFolder(const QString &folder)
{
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            dir.remove(entry.fileName());
    }
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

CDlgUpgrade::CDlgUpgrade(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgUpgrade"));
    resize(350, 280);
    setMinimumSize(350, 280);
    setMaximumSize(350, 280);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWindowTitle(QStringLiteral("Dialog"));
    // Tall enough for the Chinese font, still above the list.
    lbChoseFile = place<QLabel>(this, "lbChoseFile", 20, 7, 311, 23);
    lbChoseFile->setText(QString::fromUtf8("请选择升级文件:"));
    lwUpgradeFile = place<QListWidget>(this, "lwUpgradeFile", 10, 30, 321, 141);
    rbDirect = place<QRadioButton>(this, "rbDirect", 20, 180, 121, 16);
    rbDirect->setText(QString::fromUtf8("直接升级"));
    rbUSB = place<QRadioButton>(this, "rbUSB", 20, 210, 121, 16);
    rbUSB->setText(QString::fromUtf8("U盘升级"));
    cbbUSB = place<QComboBox>(this, "cbbUSB", 150, 210, 171, 22);
    cbbUSB->setContextMenuPolicy(Qt::NoContextMenu);
    btnUpgrade = place<QPushButton>(this, "btnUpgrade", 50, 240, 95, 27);
    btnUpgrade->setText(QString::fromUtf8("升级"));
    btnExit = place<QPushButton>(this, "btnExit", 190, 240, 95, 27);
    btnExit->setText(QString::fromUtf8("退出"));
    // An empty list would say nothing on its own.
    lbNoUpgradeFile = new QLabel(lwUpgradeFile->viewport());
    lbNoUpgradeFile->setAlignment(Qt::AlignCenter);
    lbNoUpgradeFile->setWordWrap(true);
    lbNoUpgradeFile->setEnabled(false);
    QMetaObject::connectSlotsByName(this);

    setWindowTitle(QString::fromUtf8("升级"));
    rbDirect->setChecked(true);
    cbbUSB->setEnabled(false);
    connect(rbUSB, SIGNAL(toggled(bool)), cbbUSB, SLOT(setEnabled(bool)));
    showEmptyHint();
}

CDlgUpgrade::~CDlgUpgrade() = default;

void CDlgUpgrade::refreshList()
{
    refreshUpgradeFiles();
    refreshUsbList();
    // In server mode the devices fetch from the server's store, where nothing puts the firmware:
    // the network road would only time out, so the drive is the one road offered.
    const bool server = gDMCenter && gDMCenter->bLinkSvr;
    rbDirect->setEnabled(!server);
    if (server)
        rbUSB->setChecked(true);
}

void CDlgUpgrade::refreshUpgradeFiles()
{
    lwUpgradeFile->clear();
    QDir dir(QDir::currentPath() + QStringLiteral("/upgrade"));
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.dvt")}, QDir::Files | QDir::NoDotAndDotDot,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        auto *item = new QListWidgetItem(file.fileName(), lwUpgradeFile);
        item->setData(Qt::ToolTipRole, file.absoluteFilePath());
    }
    if (lwUpgradeFile->count() > 0)
        lwUpgradeFile->setCurrentRow(0);
    showEmptyHint();
}

void CDlgUpgrade::refreshUsbList()
{
    cbbUSB->clear();
    // A drive is named in the parentheses where a drive letter would stand; its mount folder is
    // the item's data.
    for (const CRemovableDrive &drive : listRemovableDrives())
        cbbUSB->addItem(QLatin1Char('(') + drive.name + QLatin1Char(')'), drive.rootPath);
    if (cbbUSB->count() > 0) {
        cbbUSB->setEditable(false);
        cbbUSB->setCurrentIndex(0);
    } else {
        cbbUSB->setEditable(true);
        // The line only shows the message: Tab stops at the box, not a second time at its line
        // after the last button.
        if (QLineEdit *line = cbbUSB->lineEdit())
            line->setFocusPolicy(Qt::NoFocus);
        cbbUSB->setEditText(langText(QStringLiteral("FindNoUSB"), QStringLiteral("FindNoUSB!")));
        // Shown from its start, not scrolled to the end.
        if (cbbUSB->lineEdit())
            cbbUSB->lineEdit()->setCursorPosition(0);
    }
}

void CDlgUpgrade::showEmptyHint()
{
    lbNoUpgradeFile->setText(gNoUpgradeFileText);
    // The list's inside, known before it is first shown.
    lbNoUpgradeFile->setGeometry(QRect(QPoint(0, 0), lwUpgradeFile->contentsRect().size()).adjusted(4, 4, -4, -4));
    lbNoUpgradeFile->setVisible(lwUpgradeFile->count() == 0);
}

void CDlgUpgrade::loadLanguage()
{
    if (!gLanguageDoc)
        return;
    std::unique_ptr<CFreeNode> element(gLanguageDoc->findPath(objectName()));
    applyLanguage(this, element.get());
    if (element && element->hasAttribute(QStringLiteral("text")))
        setWindowTitle(element->attribute(QStringLiteral("text")));
    std::unique_ptr<CFreeNode> text(gLanguageDoc->findPath(QStringLiteral("Prompt/NoUpgradeFile")));
    if (text)
        gNoUpgradeFileText = text->text();
    showEmptyHint();
}

void CDlgUpgrade::on_btnExit_clicked()
{
    close();
}

QString CDlgUpgrade::copyToDown(const QString &path)
{
    const QString md5 = QString::fromLatin1(getFileMd5(path).toHex());
    if (md5.isEmpty()) {
        qDebug() << "CDlgUpgrade: cannot read" << path;
        return QString();
    }
    const QString name = md5 + QLatin1Char('.') + QFileInfo(path).suffix();
    const QString target = QStringLiteral("down/") + name;
    QDir().mkpath(QStringLiteral("down"));
    // A copy already there is used when it holds these bytes; a damaged one is replaced.
    const QFileInfo have(target);
    const bool whole = have.isFile() && !have.isSymLink()
                       && (knownFileDigest(target) == md5 || QString::fromLatin1(getFileMd5(target).toHex()) == md5);
    if (!whole) {
        if ((have.exists() || have.isSymLink()) && !(have.isDir() && !have.isSymLink()))
            QFile::remove(target);
        if (!copyVerified(path, target, md5)) {
            qDebug() << "CDlgUpgrade: cannot copy" << path << "to" << target;
            return QString();
        }
    }
    rememberFileDigest(target, md5);
    QStringList entries{name};
    return saveForDownLoad(&entries, QStringLiteral("down/"));
}

void CDlgUpgrade::on_btnUpgrade_clicked()
{
    if (lwUpgradeFile->count() == 0) {
        promptInformation(this, gSetting.Prompt, gNoUpgradeFileText);
        return;
    }
    QListWidgetItem *item = lwUpgradeFile->currentItem();
    const QString path = item ? item->data(Qt::ToolTipRole).toString() : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        promptInformation(this, gSetting.Prompt, langText(QStringLiteral("FileNoExist"), QStringLiteral("FileNoExist")));
        return;
    }
    if (rbDirect->isChecked() && rbDirect->isEnabled())
        upgradeOverNetwork(path);
    else
        upgradeOnDrive(path);
}

void CDlgUpgrade::upgradeOnDrive(const QString &path)
{
    const QString root = chooseDriveRoot(this, cbbUSB);
    if (root.isEmpty())
        return;
    const QString title = windowTitle() + QStringLiteral("-USB");
    const QString failed = langText(QStringLiteral("FailedSavePleaseCheck"), QStringLiteral("FailedSavePleaseCheck!"));

    const QString folder = root + QLatin1String(UpgradeFolder);
    const QFileInfo info(folder);
    // A link of that name is replaced by a folder, never followed onto what it points at.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        QFile::remove(folder);
    bool ready = QFileInfo(folder).isDir() ? emptyFolder(folder) : QDir(root).mkdir(QLatin1String(UpgradeFolder));
    if (!ready) {
        promptInformation(this, title, failed);
        return;
    }
    // A controller takes whatever file it finds there: the copy is whole or not made.
    if (copyVerified(path, folder + QLatin1Char('/') + QFileInfo(path).fileName()))
        promptInformation(this, title, langText(QStringLiteral("SaveSucc"), QStringLiteral("SaveSucc!")));
    else
        promptInformation(this, title, failed);
}

void CDlgUpgrade::upgradeOverNetwork(const QString &path)
{
    if (!gDMCenter || !gDeviceMap || gDMCenter->bLinkSvr)
        return;
    if (!checkDeviceSelected(this))
        return;
    const QString list = copyToDown(path);
    if (list.isEmpty()) {
        // Nothing is announced: a controller told to fetch a file that is not there (or only
        // partly) would fail, or worse, flash a cut firmware.
        promptInformation(this, gSetting.Prompt,
                          langText(QStringLiteral("UpgradeCopyFailed"), QStringLiteral("UpgradeCopyFailed!")));
        return;
    }

    // Every selected device at once, as a send of a screen: the addresses go out together, each
    // device is told to fetch on its own acknowledgement (while the FTP server has a login for it),
    // and the box follows them all.
    QList<QByteArray> keys;
    QStringList ids;
    QStringList names;
    for (CLED_device *device : qAsConst(*gDeviceMap)) {
        if (!device->bSelected)
            continue;
        keys << device->baId;
        ids << device->idText();
        names << device->nameText();
    }
    QString refused;
    if (!ids.isEmpty()) {
        CDownLoadRun run(gDMCenter, keys, UpgradeDownload, list, QString(), QString());
        auto *box = new CDlgProgress(this, &ids, 400, 20);
        const QPointer<CDlgProgress> alive(box);
        box->runSend(&run, gDMCenter);
        // The box went with this dialog while it showed: there is no one left to tell.
        if (!alive)
            return;
        const QString fail = box->iTimeCount <= 0 ? langText(QStringLiteral("TimeOut"), QStringLiteral("TimeOut"))
                                                  : langText(QStringLiteral("SendFailed"), QStringLiteral("SendFailed"));
        const QString noAnswer =
            langText(QStringLiteral("TimeOutOrOtherRev"), QString::fromUtf8(":发送超时或正在接收其他节目!\n"));
        QStringList results;
        for (int i = 0; i < ids.size(); ++i) {
            const CDlgProgress::EntryState state = box->entryState(i);
            const QString name = findDevice(keys.at(i)) ? getDeviceName(ids.at(i)) : names.at(i);
            // A device that never took the address is named with the others that did not, after them.
            if (state == CDlgProgress::NoAnswer || state == CDlgProgress::Refused || state == CDlgProgress::Contacting) {
                refused += name + noAnswer;
                continue;
            }
            // The status is "<name>:<last value>"; the name may hold a colon of its own.
            bool isNumber = false;
            const int value = box->lstStatus.value(i).section(QLatin1Char(':'), -1).toInt(&isNumber);
            QString result = fail;
            if (isNumber && value >= 100)
                result = langText(QStringLiteral("SendSucc"), QStringLiteral("SendSucc"));
            else if (isNumber && value == -2)
                result = langText(QStringLiteral("FullDisk"), QStringLiteral("FullDisk!"));
            else if (state == CDlgProgress::FtpRefused)
                result = CDlgProgress::stateText(CDlgProgress::FtpRefused, 0);
            results << name + QLatin1Char(':') + result;
        }
        delete box;
        ids = results;
    }
    if (!refused.isEmpty())
        ids << refused;
    else if (ids.isEmpty())
        ids << langText(QStringLiteral("SendFailed"), QStringLiteral("SendFailed"));

    QString text;
    for (const QString &line : qAsConst(ids))
        text += line + QLatin1Char('\n');
    promptInformation(this, gSetting.Prompt, text);
}
