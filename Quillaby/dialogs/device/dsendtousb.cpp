#include "dsendtousb.h"

#include "appglobals.h"
#include "busyguard.h"
#include "cdmcenter.h"
#include "driveroot.h"
#include "emptyhint.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "cremovabledrives.h"
#include "filehelpers.h"
#include "language.h"
#include "leddownfolder.h"
#include "ledprojectsize.h"
#include "nextturn.h"
#include "pictureprep.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "uihelpers.h"
#include "waittimes.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QFutureWatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>

QString gSaveToUSBText = QString::fromUtf8("保存到USB");

namespace {

template <typename T>
T *named(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    if (!text.isEmpty())
        w->setProperty("text", text);
    return w;
}

QString regionIcon(int kind)
{
    switch (kind) {
    case LED_Type_Media: return QStringLiteral(":/png48/images/48/media.png");
    case LED_Type_Text: return QStringLiteral(":/png48/images/48/text.png");
    case LED_Type_Clock: return QStringLiteral(":/png48/images/48/clock.png");
    case LED_Type_Graphic: return QStringLiteral(":/png48/images/48/pic.png");
    case LED_Type_Timing: return QStringLiteral(":/png48/images/48/timing.png");
    case LED_Type_Temp: return QStringLiteral(":/png48/images/48/temp.png");
    case LED_Type_Humid: return QStringLiteral(":/png48/images/48/humid.png");
    case LED_Type_Table: return QStringLiteral(":/png48/images/48/table.png");
    default: return QStringLiteral(":/png48/images/48/soundtext.png");
    }
}

// Why writing into root failed, as the operator can mend it: the root of the file system or a
// folder that is gone (the stick was pulled) is no drive; a read-only drive or folder cannot be
// written; a drive with less room than the file it was given is full. Otherwise the general text.
QString failureText(const QString &root, qint64 need)
{
    const QString general = langText(QStringLiteral("FailedSavePleaseCheck"), QStringLiteral("FailedSavePleaseCheck"));
    if (root.isEmpty())
        return general;
    const QFileInfo folder(root);
    const QString shown = QDir::toNativeSeparators(root);
    if (QDir::cleanPath(root) == QLatin1String("/") || !folder.isDir())
        return langText(QStringLiteral("FailedSaveNotDrive"), general).arg(shown);
    const QStorageInfo storage(root);
    const QFileInfo target(root + QStringLiteral("DorvLed"));
    if (storage.isReadOnly() || !folder.isWritable() || (target.isDir() && !target.isWritable()))
        return langText(QStringLiteral("FailedSaveReadOnly"), general).arg(shown);
    if (storage.isValid() && storage.bytesAvailable() < qMax<qint64>(need, 64 * 1024))
        return langText(QStringLiteral("FailedSaveNoRoom"), general).arg(shown);
    return general;
}

// The export into root failed; need: the bytes it asked of the drive last (the file it copied last,
// or the whole export when it could not fit). extra, when given, follows the reason on a line of
// its own.
void failed(QWidget *parent, const QString &root, qint64 need, const QString &extra = QString())
{
    const QString text = failureText(root, need);
    promptInformation(parent, gSaveToUSBText, extra.isEmpty() ? text : text + QLatin1Char('\n') + extra);
}

// While the command file is written the device centre writes its frames into it, and they carry
// no server envelope; both are given back however the writing ends.
class CommandFileScope
{
public:
    explicit CommandFileScope(QDataStream *stream)
    {
        gDMCenter->p_outStream = stream;
        if (gCmdBuilder) {
            m_server = gCmdBuilder->bServer;
            gCmdBuilder->bServer = false;
        }
    }
    ~CommandFileScope()
    {
        gDMCenter->p_outStream = nullptr;
        if (gCmdBuilder)
            gCmdBuilder->bServer = m_server;
    }

private:
    bool m_server = false;
};

// The digest a download file is named by: its name without the suffix, when that is an MD5.
QString digestOfName(const QString &name)
{
    const QString base = name.section(QLatin1Char('.'), 0, 0);
    if (base.size() != 32)
        return QString();
    for (const QChar c : base) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return QString();
    }
    return base;
}

// The lower-case hex MD5 of the file at path; empty when it cannot be read to its end, or when stop
// (looked at before every megabyte) ended the read: a file of gigabytes on a slow stick does not
// hold a copy that was stopped.
QString md5HexOf(const QString &path, const std::atomic<bool> *stop)
{
    Md5Hasher hash;
    bool written = true;
    if (!streamFile(path, -1, &hash, written, stop))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// Whether the file at target holds the bytes whose digest is md5: a file this program wrote or
// checked and that is unchanged since is trusted without reading it, so an unchanged re-export
// costs a look at each file, not a read of the stick. A read that stop ended tells nothing: false.
bool holdsBytes(const QString &target, qint64 size, const QString &md5, const std::atomic<bool> *stop)
{
    const QFileInfo have(target);
    if (have.isSymLink() || !have.isFile() || have.size() != size)
        return false;
    if (knownFileDigest(target) == md5)
        return true;
    if (md5HexOf(target, stop) != md5)
        return false;
    rememberFileDigest(target, md5);
    return true;
}

// Copies src to target unless target holds the same bytes already; one that differs (size or
// content), a folder or a symbolic link under that name is replaced, a link as a link and never
// followed. The bytes reach the target's name only complete, so a drive that fills up or goes away
// leaves no cut file behind, and neither does a copy that stop ends. need receives the size of
// src. False when the copy could not be made or was stopped. Runs on the copying thread: it
// uses nothing but its arguments and the digest records, which are safe from any thread.
bool copyToTarget(const QString &src, const QString &target, const QString &name, qint64 &need,
                  const std::atomic<bool> *stop)
{
    const QFileInfo source(src);
    if (!source.isFile())
        return false;
    need = source.size();
    QString md5 = digestOfName(name);
    if (md5.isEmpty())
        md5 = md5HexOf(src, stop);
    if (md5.isEmpty())
        return false;
    if (holdsBytes(target, source.size(), md5, stop))
        return true;
    // Stopped while the file there was read: it may be the previous export's, and it stays.
    if (stop && stop->load())
        return false;
    const QFileInfo have(target);
    if (have.exists() || have.isSymLink()) {
        if (have.isDir() && !have.isSymLink())
            deleteDir(target, QString());
        else
            QFile::remove(target);
        if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
            return false;
    }
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Straight from the download copy to the stick's file: the kernel moves the bytes.
    bool written = true;
    if (!streamFile(src, out.handle(), nullptr, written, stop) || !written) {
        out.cancelWriting();
        return false;
    }
    if (!commitSaveFile(out))
        return false;
    // The download copy was named by its content when it was made; the stick's file now holds it.
    rememberFileDigest(target, md5);
    return true;
}

// Removes every entry of folder whose name is not in keep: files, folders (never followed through
// a link) and links alike, hidden ones too. False when one of them stays.
bool removeUnlisted(const QString &folder, const QSet<QString> &keep)
{
    bool ok = true;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (keep.contains(entry))
            continue;
        const QString path = folder + entry;
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            removeUnlisted(path + QLatin1Char('/'), QSet<QString>());
            QDir(folder).rmdir(entry);
        } else {
            QFile::remove(path);
        }
        const QFileInfo after(path);
        if (after.exists() || after.isSymLink())
            ok = false;
    }
    return ok;
}

// The names of every entry of folder, hidden ones too.
QSet<QString> folderEntries(const QString &folder)
{
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot);
    return QSet<QString>(entries.cbegin(), entries.cend());
}

// Whether an export fits on the stick, and how.
struct UsbRoom
{
    bool fits = false;
    bool besideOld = false; // it fits while the previous export stays in place
    qint64 needed = 0;
    qint64 available = 0;
    qint64 freeable = 0; // held by files of the previous export that the new one does not use
};

// The room the new files take: each listed file not on the stick yet with its size (a file of a
// different size is written again beside the one it replaces), and the new command file, which is
// written beside the old one. Sizes are counted in whole blocks of the stick's file system.
UsbRoom roomFor(const QString &folder, const QStringList &names, qint64 commandBytes,
                const QSet<QString> &before, const QSet<QString> &keep)
{
    UsbRoom room;
    // Made afresh here, so it tells the room of this moment (no refresh needed).
    const QStorageInfo storage(folder);
    const qint64 block = storage.blockSize() > 0 ? storage.blockSize() : 4096;
    const auto onDisk = [block](qint64 bytes) { return (bytes + block - 1) / block * block; };
    room.needed = onDisk(commandBytes);
    for (const QString &name : names) {
        const QFileInfo source(gDownDir + name);
        const QFileInfo there(folder + name);
        if (there.isFile() && !there.isSymLink() && there.size() == source.size())
            continue;
        room.needed += onDisk(source.size());
    }
    room.available = storage.isValid() ? storage.bytesAvailable() : -1;
    for (const QString &entry : before) {
        const QFileInfo info(folder + entry);
        if (!keep.contains(entry) && info.isFile() && !info.isSymLink())
            room.freeable += onDisk(info.size());
    }
    // The old command file goes too when the previous export has to make way.
    const QFileInfo oldCommands(folder + QStringLiteral("usbCmd.ud"));
    if (oldCommands.isFile() && !oldCommands.isSymLink())
        room.freeable += onDisk(oldCommands.size());
    // A stick whose room cannot be told is written and its failures caught as they come.
    if (room.available < 0) {
        room.fits = room.besideOld = true;
        return room;
    }
    room.besideOld = room.needed <= room.available;
    room.fits = room.besideOld || room.needed <= room.available + room.freeable;
    return room;
}

// Writes bytes to path in one piece: the old file under that name stays until the new one is
// complete on the disk.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    const QFileInfo have(path);
    // A link would be written through, a folder not at all.
    if (have.isSymLink()) {
        QFile::remove(path);
    } else if (have.isDir()) {
        removeUnlisted(path + QLatin1Char('/'), QSet<QString>());
        QDir().rmdir(path);
    }
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return commitSaveFile(out);
}

const QString kCommandName = QStringLiteral("usbCmd.ud");

} // namespace

// What the copy of an export is given, all of it by value: the thread that copies shares nothing
// with the window's but the files.
struct UsbCopyPlan
{
    QString root;      // the chosen drive or folder, ending in "/"
    QString folder;    // root + "DorvLed/"
    QString sourceDir; // the download folder the files come from
    QStringList names; // the export's files, in the order they are copied
    QByteArray commands;
    QSet<QString> before; // the folder's entries before the export
    QSet<QString> keep;   // the entries of the new export, the command file among them
    bool previousRemoved = false; // the previous export made way before the copy
};

struct UsbCopyResult
{
    enum Outcome { Done, Failed, Stopped };
    Outcome outcome = Failed;
    qint64 need = 0; // the size of the file copied last (what the failure message weighs)
};

namespace {

// The files, then the command file, then what the new list no longer names: the part of an
// export that only moves bytes. stop (when given) ends it between files and within a large one;
// once the command file is written the export is complete and a stop comes too late.
UsbCopyResult copyExport(const UsbCopyPlan &plan, const std::atomic<bool> *stop)
{
    UsbCopyResult result;
    const auto stopped = [stop] { return stop && stop->load(); };
    for (const QString &name : plan.names) {
        if (stopped())
            return {UsbCopyResult::Stopped, result.need};
        if (dSendToUsb::beforeFileCopy)
            dSendToUsb::beforeFileCopy(name);
        if (stopped())
            return {UsbCopyResult::Stopped, result.need};
        if (!copyToTarget(plan.sourceDir + name, plan.folder + name, name, result.need, stop)) {
            if (stopped())
                return {UsbCopyResult::Stopped, result.need};
            qDebug() << "dSendToUsb: cannot copy" << name << "to" << plan.folder;
            return result;
        }
    }
    if (stopped())
        return {UsbCopyResult::Stopped, result.need};
    if (!writeWhole(plan.folder + kCommandName, plan.commands))
        return result;
    // The new export is complete; what only the previous one used can go now.
    if (!removeUnlisted(plan.folder, plan.keep))
        qDebug() << "dSendToUsb: leftovers of an earlier export stay in" << plan.folder;
    result.outcome = UsbCopyResult::Done;
    return result;
}

} // namespace

namespace {

// The stick's copies run on a thread of their own: the shared pool may be full of picture work,
// which would hold the copy back for nothing.
QThreadPool *copyPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return pool;
}

} // namespace

struct dSendToUsb::SaveCopy
{
    UsbCopyPlan plan;
    QString leftOut;
    // Shared with the copying thread, which may outlast nothing of the dialog but this flag.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    QFuture<UsbCopyResult> future;
    QFutureWatcher<UsbCopyResult> *watcher = nullptr;
};

struct dSendToUsb::SaveExport
{
    UsbCopyPlan plan;
    QString leftOut;
    std::optional<ExportScope> exporting;
    std::unique_ptr<DownExportRun> run;
};

std::function<void(const QString &name)> dSendToUsb::beforeFileCopy;

dSendToUsb::dSendToUsb(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dSendToUsb"));
    resize(318, 418);
    setModal(true);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    twProgram = named<QTreeWidget>(this, "twProgram");
    twProgram->setColumnCount(1);
    twProgram->headerItem()->setText(0, QStringLiteral("1"));
    twProgram->setHeaderHidden(true);
    twProgram->setContextMenuPolicy(Qt::NoContextMenu);
    grid->addWidget(twProgram, 0, 0, 1, 5);

    cbPlayModel = named<QCheckBox>(this, "cbPlayModel", QString::fromUtf8("使用USB/SD播放"));
    grid->addWidget(cbPlayModel, 1, 0, 1, 2);
    gbPlayModel = named<QGroupBox>(this, "gbPlayModel");
    gbPlayModel->setEnabled(false);
    auto *row = new QHBoxLayout(gbPlayModel);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    rbUSB = named<QRadioButton>(gbPlayModel, "rbUSB", QStringLiteral("USB"));
    rbUSB->setChecked(true);
    rbSD = named<QRadioButton>(gbPlayModel, "rbSD", QStringLiteral("SD"));
    row->addWidget(rbUSB);
    row->addWidget(rbSD);
    grid->addWidget(gbPlayModel, 1, 3, 1, 2);

    lbUSBChose = named<QLabel>(this, "lbUSBChose", QString::fromUtf8("请选择U盘"));
    grid->addWidget(lbUSBChose, 2, 0, 1, 1);
    cboUSB = named<QComboBox>(this, "cboUSB");
    cboUSB->setContextMenuPolicy(Qt::NoContextMenu);
    grid->addWidget(cboUSB, 2, 2, 1, 2);

    cbTrans_model = named<QCheckBox>(this, "cbTrans_model", QString::fromUtf8("通信模式"));
    grid->addWidget(cbTrans_model, 3, 0, 1, 2);
    cbClear = named<QCheckBox>(this, "cbClear", QString::fromUtf8("清屏"));
    grid->addWidget(cbClear, 3, 2, 1, 1);
    cbLight = named<QCheckBox>(this, "cbLight", QString::fromUtf8("亮度"));
    grid->addWidget(cbLight, 3, 4, 1, 1);
    cbPower = named<QCheckBox>(this, "cbPower", QString::fromUtf8("定时开关机"));
    grid->addWidget(cbPower, 4, 0, 1, 2);
    cbSetScreen = named<QCheckBox>(this, "cbSetScreen", QString::fromUtf8("屏参"));
    grid->addWidget(cbSetScreen, 4, 2, 1, 1);
    cbTiming = named<QCheckBox>(this, "cbTiming", QString::fromUtf8("校时"));
    grid->addWidget(cbTiming, 4, 4, 1, 1);
    cbSmart = named<QCheckBox>(this, "cbSmart", QString::fromUtf8("智能设置"));
    grid->addWidget(cbSmart, 5, 0, 1, 2);
    cbAPN = named<QCheckBox>(this, "cbAPN", QStringLiteral("APN"));
    grid->addWidget(cbAPN, 5, 2, 1, 1);
    cbWifi = named<QCheckBox>(this, "cbWifi", QStringLiteral("wifi"));
    grid->addWidget(cbWifi, 5, 4, 1, 1);

    btnSave = named<QPushButton>(this, "btnSave", QString::fromUtf8("保存"));
    btnCancel = named<QPushButton>(this, "btnCancel", QString::fromUtf8("取消"));
    for (QPushButton *b : {btnSave, btnCancel}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setMinimumSize(64, 0);
        b->setMaximumSize(64, 16777215);
    }
    grid->addWidget(btnSave, 6, 1, 1, 1);
    grid->addWidget(btnCancel, 6, 3, 1, 1);
    lbShow_size = named<QLabel>(this, "lbShow_size", QStringLiteral("0k"));
    // The whole width: the line also says what Save waits for.
    lbShow_size->setWordWrap(true);
    grid->addWidget(lbShow_size, 7, 0, 1, 5);

    QMetaObject::connectSlotsByName(this);
    setWindowTitle(QStringLiteral("USB"));
    connect(cbPlayModel, &QCheckBox::toggled, gbPlayModel, &QGroupBox::setEnabled);
    // A stick plugged in or pulled out while the dialog is open shows at once.
    m_mounts = new CMountWatcher(this);
    connect(m_mounts, &CMountWatcher::mountsChanged, this, &dSendToUsb::refreshUsbList);
    refreshUsbList();
}

dSendToUsb::~dSendToUsb()
{
    // An export still running is dropped, and what it added goes.
    if (m_export)
        removeUnlisted(m_export->plan.folder, m_export->plan.before);
    // A copy still running is stopped and waited for (a megabyte at most), and what it added goes.
    if (m_copy) {
        m_copy->stop->store(true);
        delete m_copy->watcher;
        m_copy->future.waitForFinished();
        const UsbCopyResult result = m_copy->future.result();
        if (result.outcome != UsbCopyResult::Done) {
            removeUnlisted(m_copy->plan.folder, m_copy->plan.before);
            // No window is left to tell it in; the log at least never reads as saved.
            if (m_copy->plan.previousRemoved)
                qWarning() << "dSendToUsb: the previous export on" << m_copy->plan.folder
                           << "was removed and this export was not copied: the stick holds no export";
        }
    }
}

void dSendToUsb::closeEvent(QCloseEvent *event)
{
    dropWaits();
    QDialog::closeEvent(event);
}

void dSendToUsb::hideEvent(QHideEvent *event)
{
    dropWaits();
    QDialog::hideEvent(event);
}

void dSendToUsb::dropWaits()
{
    ++m_sizeTicket;
    // An export under way is dropped: what it added to the stick goes, the previous export stays.
    if (m_export) {
        removeUnlisted(m_export->plan.folder, m_export->plan.before);
        m_export.reset();
    }
    // A copy under way is told to stop; its end takes back what it added and lets the busy state go.
    if (m_copy) {
        m_copy->stop->store(true);
        return;
    }
    if (m_saving) {
        ++m_saveTicket;
        endSaveWait();
    }
}

void dSendToUsb::loadLanguage()
{
    if (gLanguageDoc) {
        std::unique_ptr<CFreeNode> element(gLanguageDoc->findPath(objectName()));
        applyLanguage(this, element.get());
        if (element && element->hasAttribute(QStringLiteral("text")))
            setWindowTitle(element->attribute(QStringLiteral("text")));
    }
    const struct
    {
        QWidget *widget;
        const char *key;
    } texts[] = {{cbSetScreen, "DeviceSet"}, {cbClear, "ScreenClear"}, {cbLight, "BrightSet"},
                 {cbPower, "PowerSet"},      {cbSmart, "SmartSet"},     {cbWifi, "SetWifi"},
                 {cbAPN, "SetAPN"},          {btnSave, "OK"},           {btnCancel, "Cancel"}};
    for (const auto &t : texts)
        t.widget->setProperty("text", langText(QLatin1String(t.key), QLatin1String(t.key)));
    CEmptyHint::set(twProgram, langText(QStringLiteral("EmptyProjects"), QString::fromUtf8("没有打开的项目：文件，新建节目组")));
    if (gLanguageDoc) {
        std::unique_ptr<CFreeNode> save(gLanguageDoc->findPath(QStringLiteral("Prompt/SaveToUSB")));
        if (save)
            gSaveToUSBText = save->text();
    }
}

void dSendToUsb::refreshList()
{
    refreshProgramTree();
    refreshUsbList();
}

void dSendToUsb::refreshUsbList()
{
    cboUSB->clear();
    // The drive's mount folder is kept with its item: it is where the export writes.
    for (const CRemovableDrive &drive : listRemovableDrives()) {
        cboUSB->addItem(langText(QStringLiteral("RemovableDisk"), QStringLiteral("RemovableDisk!")) + QLatin1Char('(')
                            + drive.name + QLatin1Char(')'),
                        drive.rootPath);
    }
    if (cboUSB->count() > 0) {
        cboUSB->setEditable(false);
        cboUSB->setCurrentIndex(0);
    } else {
        cboUSB->setEditable(true);
        // The line only shows the message: Tab stops at the box, not a second time at its line
        // after the last button.
        if (QLineEdit *line = cboUSB->lineEdit())
            line->setFocusPolicy(Qt::NoFocus);
        cboUSB->setEditText(langText(QStringLiteral("FindNoUSB"), QStringLiteral("FindNoUSB!")));
    }
}

void dSendToUsb::refreshProgramTree()
{
    CLedScreen *screen = curScreen();
    disconnect(twProgram, &QTreeWidget::itemChanged, this, &dSendToUsb::twProgramCheckedChange);
    // With every project closed the list is empty (the device commands still go onto the stick),
    // not the programs of the project closed last.
    twProgram->clear();
    if (!screen) {
        lbShow_size->clear();
        return;
    }
    auto *top = new QTreeWidgetItem(twProgram, {screen->Name});
    top->setIcon(0, QIcon(QStringLiteral(":/png48/images/48/programs.png")));
    top->setCheckState(0, Qt::Checked);
    screen->setSendAll(true);
    for (CLedProgram *program : *screen->programs) {
        auto *item = new QTreeWidgetItem(top, {program->Name});
        item->setIcon(0, QIcon(QStringLiteral(":/png48/images/48/program.png")));
        item->setCheckState(0, Qt::Checked);
        for (CLedRegion *region : *program->regions) {
            auto *r = new QTreeWidgetItem(item, {region->name});
            r->setIcon(0, QIcon(regionIcon(region->type)));
        }
    }
    top->setExpanded(true);
    connect(twProgram, &QTreeWidget::itemChanged, this, &dSendToUsb::twProgramCheckedChange);
}

void dSendToUsb::twProgramCheckedChange(QTreeWidgetItem *item, int)
{
    CLedScreen *screen = curScreen();
    if (!screen || !item)
        return;
    disconnect(twProgram, &QTreeWidget::itemChanged, this, &dSendToUsb::twProgramCheckedChange);
    if (QTreeWidgetItem *parent = item->parent()) {
        parent->setCheckState(0, Qt::Checked);
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->checkState(0) == Qt::Unchecked) {
                parent->setCheckState(0, Qt::Unchecked);
                break;
            }
        }
        const int index = parent->indexOfChild(item);
        if (index >= 0 && index < screen->programs->size())
            screen->programs->at(index)->checked = item->checkState(0) == Qt::Checked;
    } else {
        const Qt::CheckState state = item->checkState(0);
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setCheckState(0, state);
        screen->setSendAll(state == Qt::Checked);
    }
    connect(twProgram, &QTreeWidget::itemChanged, this, &dSendToUsb::twProgramCheckedChange);
}

void dSendToUsb::on_twProgram_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    // A size still waited for is of the item selected before.
    const quint64 ticket = ++m_sizeTicket;
    CLedScreen *screen = curScreen();
    if (!current || !screen)
        return;
    switch (getItemLevel(current)) {
    case 0:
        showScreenSize(ticket);
        break;
    case 1: {
        const int i = current->parent()->indexOfChild(current);
        if (i >= 0 && i < screen->programs->size()) {
            CLedProgram *program = screen->programs->at(i);
            showSize(program->downFilesSize(true), program->Name);
        }
        break;
    }
    case 2: {
        QTreeWidgetItem *programItem = current->parent();
        const int p = programItem->parent() ? programItem->parent()->indexOfChild(programItem) : -1;
        const int r = programItem->indexOfChild(current);
        if (p >= 0 && p < screen->programs->size() && r >= 0 && r < screen->programs->at(p)->regions->size()) {
            CLedRegion *region = screen->programs->at(p)->regions->at(r);
            showSize(region->downFilesSize(true), region->name);
        }
        break;
    }
    default:
        break;
    }
}

QString dSendToUsb::sizeText(qint64 size)
{
    if (size > 1023)
        return QString::number(qint64(double(size) / 1024.0 + 0.5)) + QLatin1Char('K');
    return QString::number(size) + QLatin1Char('B');
}

void dSendToUsb::showScreenSize(quint64 ticket)
{
    CLedScreen *screen = curScreen();
    if (!screen)
        return;
    // The size is that of an export, which would make the pictures not made yet on the window's
    // thread: they are made off it first, and the size follows.
    CPicturePrep *prep = CPicturePrep::instance();
    if (prep->prepareScreen(screen) > 0) {
        setSizeLine(screen->Name + QStringLiteral(": ")
                    + langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…")));
        prep->whenDone(this, [this, ticket] {
            if (ticket == m_sizeTicket)
                showScreenSize(ticket);
        });
        return;
    }
    showSize(screen->getDownLoadSize(true), screen->Name);
}

void dSendToUsb::showSize(qint64 size, const QString &name)
{
    setSizeLine(name + QStringLiteral(": ") + sizeText(size));
}

void dSendToUsb::setSizeLine(const QString &text)
{
    m_sizeLine = text;
    if (!m_saving)
        lbShow_size->setText(text);
}

void dSendToUsb::endSaveWait()
{
    m_saving.reset();
    btnSave->setEnabled(true);
    twProgram->setEnabled(true);
    lbShow_size->setText(m_sizeLine);
}

void dSendToUsb::on_btnCancel_clicked()
{
    close();
}

void dSendToUsb::on_btnSave_clicked()
{
    // One export at a time: a Save while the last one waits for its pictures is not a second one.
    if (m_saving)
        return;
    const QString root = chooseDriveRoot(this, cboUSB);
    if (root.isEmpty())
        return;
    // A photograph of the largest screen takes seconds to decode, scale and encode: the pictures
    // not made yet are made off the window's thread, and the export goes on from the event loop
    // once they are, with the command boxes as they are then. Meanwhile Save is off and so is the
    // tree, whose checks choose the programs being waited for.
    CLedScreen *screen = curScreen();
    CPicturePrep *prep = CPicturePrep::instance();
    if (!screen || !screen->hasCheckedProgram() || prep->prepareScreen(screen) == 0) {
        saveTo(root);
        return;
    }
    m_saving = std::make_unique<CBusyGuard>(BusyWork::UsbExport);
    btnSave->setEnabled(false);
    twProgram->setEnabled(false);
    lbShow_size->setText(langText(QStringLiteral("PicturesBeingMadeUsb"), QStringLiteral("PicturesBeingMadeUsb!")));
    const quint64 ticket = ++m_saveTicket;
    prep->whenDone(this, [this, ticket, root] {
        // Cancelled or closed meanwhile: the operator dropped this export.
        if (ticket != m_saveTicket)
            return;
        endSaveWait();
        saveTo(root);
    });
}

void dSendToUsb::saveTo(const QString &root)
{
    auto saving = std::make_unique<SaveExport>();
    CLedScreen *screen = nullptr;
    if (!beginExport(root, saving->plan, saving->exporting, screen))
        return;
    if (!screen) {
        if (endExport(QString(), nullptr, saving->plan, saving->exporting))
            startCopy(std::move(saving));
        return;
    }
    // A project of many programs is exported a few at a time between the window's events, with
    // Save and the tree off as while the pictures were made; one of a slice's programs at once.
    saving->run = std::make_unique<DownExportRun>(screen, saving->plan.folder);
    m_export = std::move(saving);
    if (screen->programs->size() > DownExportRun::ChunkPrograms) {
        m_saving = std::make_unique<CBusyGuard>(BusyWork::UsbExport);
        btnSave->setEnabled(false);
        twProgram->setEnabled(false);
        lbShow_size->setText(
            langText(QStringLiteral("ProgramsBeingExportedUsb"), QStringLiteral("ProgramsBeingExportedUsb!")));
    }
    continueExport();
}

void dSendToUsb::continueExport()
{
    if (!m_export)
        return;
    CLedScreen *screen = m_export->run->screen();
    const bool whole = screen && screen->programs->size() <= DownExportRun::ChunkPrograms;
    ++m_exportTurns;
    if (!m_export->run->step(whole ? std::numeric_limits<int>::max() : gWaitTimes.exportSliceMs)) {
        const quint64 ticket = m_saveTicket;
        // Each slice a turn between the window's timers, never two back to back.
        startNextTurn(this, [this, ticket] {
            if (ticket == m_saveTicket)
                continueExport();
        });
        return;
    }
    std::unique_ptr<SaveExport> saving = std::move(m_export);
    if (m_saving)
        endSaveWait();
    // The project went while it was exported (the window holds it while the dialog is open): what
    // the export added goes, and the operator is told that nothing was saved.
    if (!screen) {
        failExport(saving->plan, saving->exporting);
        return;
    }
    // The stick plays without the music and the regions the export left out: the operator hears
    // of them with the result.
    saving->leftOut = screen->leftOutText();
    if (endExport(saving->run->list(), screen, saving->plan, saving->exporting))
        startCopy(std::move(saving));
}

void dSendToUsb::startCopy(std::unique_ptr<SaveExport> saving)
{
    auto copy = std::make_unique<SaveCopy>();
    copy->plan = std::move(saving->plan);
    copy->leftOut = saving->leftOut;
    saving.reset();
    // A large video or the largest picture takes seconds onto a real stick: the bytes move off the
    // window's thread, with Save and the tree off as while the pictures were made.
    m_saving = std::make_unique<CBusyGuard>(BusyWork::UsbExport);
    btnSave->setEnabled(false);
    twProgram->setEnabled(false);
    lbShow_size->setText(langText(QStringLiteral("UsbFilesBeingCopied"), QStringLiteral("UsbFilesBeingCopied!")));
    copy->watcher = new QFutureWatcher<UsbCopyResult>(this);
    connect(copy->watcher, &QFutureWatcher<UsbCopyResult>::finished, this, &dSendToUsb::copyEnded);
    const std::shared_ptr<std::atomic<bool>> stop = copy->stop;
    copy->future = QtConcurrent::run(copyPool(), [plan = copy->plan, stop]() { return copyExport(plan, stop.get()); });
    copy->watcher->setFuture(copy->future);
    m_copy = std::move(copy);
}

void dSendToUsb::copyEnded()
{
    if (!m_copy)
        return;
    const std::unique_ptr<SaveCopy> copy = std::move(m_copy);
    copy->watcher->deleteLater();
    const UsbCopyResult result = copy->future.result();
    endSaveWait();
    if (!finishExport(copy->plan, result))
        return;
    // Complete, even when the operator left the dialog too late to stop it: the stick holds it.
    QString text = langText(QStringLiteral("SaveSucc"), QStringLiteral("SaveSucc!"));
    if (!copy->leftOut.isEmpty())
        text += QLatin1Char('\n') + copy->leftOut;
    // The box runs the event loop until it is read: the dialog may go meanwhile, with the window.
    const QPointer<dSendToUsb> self(this);
    promptInformation(this, gSaveToUSBText, text);
    if (self)
        close();
}

bool dSendToUsb::finishExport(const UsbCopyPlan &plan, const UsbCopyResult &result)
{
    if (result.outcome == UsbCopyResult::Done)
        return true;
    // What the export added goes; the previous export is there as it was unless it made way.
    removeUnlisted(plan.folder, plan.before);
    if (result.outcome == UsbCopyResult::Stopped) {
        qDebug() << "dSendToUsb: the copy onto" << plan.folder << "was stopped"
                 << (plan.previousRemoved ? "after the previous export made way" : "");
        // The operator stopped the export, but agreed to the removal only to make way for it: the
        // stick holding neither export is not what leaving the dialog says, so it is told.
        if (plan.previousRemoved)
            promptInformation(this, gSaveToUSBText,
                              langText(QStringLiteral("UsbPreviousRemovedNotCopied"),
                                       QStringLiteral("UsbPreviousRemovedNotCopied!")));
        return false;
    }
    failed(this, plan.root, result.need,
           plan.previousRemoved ? langText(QStringLiteral("UsbPreviousRemoved"), QStringLiteral("UsbPreviousRemoved!"))
                                : QString());
    return false;
}

bool dSendToUsb::writeCommands(QByteArray &bytes)
{
    bytes.clear();
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&buffer);
    {
        CommandFileScope scope(&stream);
        CLED_device *record = gDMCenter->p_curDevice;
        if (record)
            record->iPlayModel = !cbPlayModel->isChecked() ? 0 : (rbUSB->isChecked() ? 1 : 2);
        gDMCenter->writeCmdPlayModel();
        if (cbSmart->isChecked())
            gDMCenter->writeCmdScanGroup();
        if (cbSetScreen->isChecked())
            gDMCenter->writeCmdDevParam();
        if (cbTiming->isChecked())
            gDMCenter->writeCmdTiming(QDateTime::currentDateTime());
        if (cbClear->isChecked())
            gDMCenter->writeCmdClearScreen();
        if (cbPower->isChecked())
            gDMCenter->writeCmdPower();
        if (cbLight->isChecked())
            gDMCenter->writeCmdBright();
        if (cbTrans_model->isChecked())
            gDMCenter->writeCmdNetType();
        if (cbWifi->isChecked())
            gDMCenter->writeCmdWifi();
        if (cbAPN->isChecked())
            gDMCenter->writeCmdAPN();
    }
    return stream.status() == QDataStream::Ok;
}

bool dSendToUsb::exportTo(const QString &root, QString *leftOut)
{
    UsbCopyPlan plan;
    if (!prepareExport(root, leftOut, plan))
        return false;
    return finishExport(plan, copyExport(plan, nullptr));
}

bool dSendToUsb::prepareExport(const QString &root, QString *leftOut, UsbCopyPlan &plan)
{
    if (leftOut)
        leftOut->clear();
    std::optional<ExportScope> exporting;
    CLedScreen *screen = nullptr;
    if (!beginExport(root, plan, exporting, screen))
        return false;
    // Music read for down/ goes onto the stick in the same pass, and is then found there.
    const QString list = screen ? screen->formatForDownLoad(plan.folder) : QString();
    if (screen && leftOut)
        *leftOut = screen->leftOutText();
    return endExport(list, screen, plan, exporting);
}

bool dSendToUsb::failExport(const UsbCopyPlan &plan, std::optional<ExportScope> &exporting, qint64 need)
{
    removeUnlisted(plan.folder, plan.before);
    exporting.reset();
    failed(this, plan.root, need);
    return false;
}

bool dSendToUsb::beginExport(const QString &root, UsbCopyPlan &plan, std::optional<ExportScope> &exporting,
                             CLedScreen *&screen)
{
    screen = nullptr;
    const QString folderPath = root + QStringLiteral("DorvLed");
    const QString folder = folderPath + QLatin1Char('/');
    plan.root = root;
    plan.folder = folder;
    // Made absolute here: the copying thread must not depend on the process's current folder.
    plan.sourceDir = QDir(gDownDir).absolutePath() + QLatin1Char('/');
    if (root == QLatin1String("/")) {
        failed(this, root, 0);
        return false;
    }
    // A link in the folder's place would carry the export somewhere else on the system.
    if (QFileInfo(folderPath).isSymLink())
        QFile::remove(folderPath);
    if (!QFileInfo(folderPath).isDir() && !QDir(root).mkdir(QStringLiteral("DorvLed"))) {
        failed(this, root, 0);
        return false;
    }
    // What the export keeps while it runs (copy buffers, what it found about files) goes before a
    // failure message waits for the operator, and before the copy: the copy needs none of it, and
    // the window goes on while it runs.
    exporting.emplace();
    // The previous export stays whole until the new one is complete: the new files are added next
    // to it, its command file is replaced only once every new file is there, and only then does
    // what the new list no longer names go. A failure on the way takes back what was added.
    plan.before = folderEntries(folder);
    // The frames are built now, in the order and with the serials of this moment; they reach the
    // stick last.
    if (!writeCommands(plan.commands))
        return failExport(plan, exporting);

    CLedScreen *current = curScreen();
    if (current && current->hasCheckedProgram()) {
        if (savesProject) {
            // Written by the project files' writer thread, as the Send's save is: the temporary
            // file, its sync and the rename of a large project held the window. A later save or
            // read of the file waits for it.
            QString projectPath;
            const bool recorded = recordedScreen == current;
            current->saveProjectOffThread(projectPath, recorded, this, {});
            // The export from here on may change what the programs write.
            recordedScreen = nullptr;
        }
        // Rendered next (endExport's readiness test asks whether the copies in down/ are there,
        // and the render is what makes them: music is copied, videos are only converted by their
        // worker).
        screen = current;
    }
    return true;
}

bool dSendToUsb::endExport(const QString &list, CLedScreen *screen, UsbCopyPlan &plan,
                           std::optional<ExportScope> &exporting)
{
    const QString &folder = plan.folder;
    QStringList &names = plan.names;
    if (screen) {
        if (!screen->checkFilesReady(true)) {
            removeUnlisted(folder, plan.before);
            exporting.reset();
            promptInformation(this, gSetting.Prompt, screen->filesNotReadyText(true));
            return false;
        }
        CFreeNode doc(QStringLiteral("Node"));
        // Without a readable file list the stick would get commands but no programs.
        if (list.isEmpty() || !doc.loadFile(gDownDir + list))
            return failExport(plan, exporting);
        bool listed = true;
        {
            // A set beside the list: a list searched for each of many thousand names takes their square.
            QSet<QString> named(names.cbegin(), names.cend());
            std::unique_ptr<QList<CFreeNode *>> entries(doc.children(QStringLiteral("Attribute")));
            for (CFreeNode *entry : *entries) {
                if (entry->attribute(QStringLiteral("Name")) == QLatin1String("Path")) {
                    const QString name = bareFileName(entry->text(), "USB export file");
                    if (name.isEmpty() || name == kCommandName)
                        listed = false;
                    else if (!named.contains(name)) {
                        named.insert(name);
                        names << name;
                    }
                }
                delete entry;
            }
        }
        if (!listed)
            return failExport(plan, exporting);
    }

    plan.keep = QSet<QString>(names.cbegin(), names.cend());
    plan.keep.insert(kCommandName);
    const UsbRoom room = roomFor(folder, names, plan.commands.size(), plan.before, plan.keep);
    if (!room.fits) {
        qDebug() << "dSendToUsb: no room on" << folder << "for the export:" << room.needed << "bytes needed,"
                 << room.available << "free," << room.freeable << "held by the previous export";
        // The message says the stick is full only when it holds less than was asked of it.
        return failExport(plan, exporting, room.needed);
    }
    exporting.reset();
    if (!room.besideOld) {
        // Both exports do not fit at once: the previous one can only make way, and the operator
        // decides that before anything of it goes. Declined, the stick keeps it as it was.
        if (promptQuestion(this, gSaveToUSBText,
                           langText(QStringLiteral("UsbReplacePrevious"), QStringLiteral("UsbReplacePrevious!")))
            != 0) {
            removeUnlisted(folder, plan.before);
            return false;
        }
        // Its command file first, so the stick never describes files it no longer holds.
        QFile::remove(folder + kCommandName);
        removeUnlisted(folder, plan.keep);
        plan.previousRemoved = !QFile::exists(folder + kCommandName);
    }
    return true;
}
