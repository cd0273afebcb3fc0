#include "usbexport.h"

#include "appthreads.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "cledscreen.h"
#include "filehelpers.h"
#include "language.h"
#include "leddownfolder.h"
#include "ledprojectsize.h"

#include <QBuffer>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Why writing into root failed, as the operator can mend it: the root of the file system or a
// folder that is gone (the stick was pulled) is no drive; a read-only drive or folder cannot be
// written; a drive with less room than the file it was given is full. Otherwise the general text.
UsbExportMessage failureMessage(const QString &root, qint64 need)
{
    const QString general = langText(QStringLiteral("FailedSavePleaseCheck"), QStringLiteral("FailedSavePleaseCheck"));
    if (root.isEmpty())
        return {false, general, UsbExportMessage::General};
    const QFileInfo folder(root);
    const QString shown = QDir::toNativeSeparators(root);
    if (QDir::cleanPath(root) == QLatin1String("/") || !folder.isDir())
        return {false, langText(QStringLiteral("FailedSaveNotDrive"), general).arg(shown), UsbExportMessage::NotADrive};
    const QStorageInfo storage(root);
    const QFileInfo target(root + QStringLiteral("DorvLed"));
    if (storage.isReadOnly() || !folder.isWritable() || (target.isDir() && !target.isWritable()))
        return {false, langText(QStringLiteral("FailedSaveReadOnly"), general).arg(shown), UsbExportMessage::ReadOnly};
    if (storage.isValid() && storage.bytesAvailable() < qMax<qint64>(need, 64 * 1024))
        return {false, langText(QStringLiteral("FailedSaveNoRoom"), general).arg(shown), UsbExportMessage::NoRoom};
    return {false, general, UsbExportMessage::General};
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
// followed. The bytes reach the target's name only complete and only when they are the bytes the
// name stands for (copyVerified), so a drive that fills up or goes away leaves no cut file behind,
// and neither does a copy that stop ends. need receives the size of src. False when the copy could
// not be made or was stopped. Runs on the copying thread: it uses nothing but its arguments and
// the digest records, which are safe from any thread.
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
    // The stick's file must hold what its name says: a download copy changed or damaged since it
    // was named never reaches the stick under that name.
    return copyVerified(src, target, md5, stop);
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
        CUsbExport::beforeFileCopy(name);
        if (stopped())
            return {UsbCopyResult::Stopped, result.need};
        if (!copyToTarget(plan.sourceDir + name, plan.folder + name, name, result.need, stop)) {
            if (stopped())
                return {UsbCopyResult::Stopped, result.need};
            qDebug() << "CUsbExport: cannot copy" << name << "to" << plan.folder;
            return result;
        }
    }
    if (stopped())
        return {UsbCopyResult::Stopped, result.need};
    if (!writeWhole(plan.folder + kCommandName, plan.commands))
        return result;
    // The new export is complete; what only the previous one used can go now.
    if (!removeUnlisted(plan.folder, plan.keep))
        qDebug() << "CUsbExport: leftovers of an earlier export stay in" << plan.folder;
    result.outcome = UsbCopyResult::Done;
    return result;
}

// The stick's copies run on a thread of their own: a pool shared with picture work could be full
// of it, which would hold the copy back for nothing.
CWorkerPool gCopyPool(1);

} // namespace

CTestHook<const QString &> CUsbExport::beforeFileCopy;

CUsbExport::CUsbExport(const QString &root, const UsbCommandChoice &commands, QObject *parent)
    : QObject(parent), m_commands(commands)
{
    m_plan.root = root;
    m_plan.folder = root + QStringLiteral("DorvLed/");
    // Made absolute here: the copying thread must not depend on the process's current folder.
    m_plan.sourceDir = QDir(gDownDir).absolutePath() + QLatin1Char('/');
}

CUsbExport::~CUsbExport()
{
    m_run.reset();
    m_scope.reset();
    // A copy still running is stopped and waited for (a megabyte at most); what it added goes.
    if (m_watcher) {
        m_stop->store(true);
        delete m_watcher;
        m_watcher = nullptr;
        m_future.waitForFinished();
        if (m_future.result().outcome != UsbCopyResult::Done) {
            takeBack();
            // Nobody is left to tell it; the log at least never reads as saved.
            if (m_plan.previousRemoved)
                qWarning() << "CUsbExport: the previous export on" << m_plan.folder
                           << "was removed and this export was not copied: the stick holds no export";
        }
        return;
    }
    // An export let go before its copy: what it added goes, the previous export stays.
    if (!m_complete)
        takeBack();
}

void CUsbExport::takeBack()
{
    // Once only: a later export into the same folder may have added files of its own since.
    if (m_added)
        removeUnlisted(m_plan.folder, m_plan.before);
    m_added = false;
    // A folder this export made is not left behind empty (it goes only when nothing else is in it).
    if (m_madeFolder)
        QDir(m_plan.root).rmdir(QStringLiteral("DorvLed"));
    m_madeFolder = false;
}

bool CUsbExport::fail(qint64 need)
{
    takeBack();
    m_scope.reset();
    m_run.reset();
    m_message = failureMessage(m_plan.root, need);
    return false;
}

bool CUsbExport::begin(bool saveProject, bool historyTexts)
{
    const QString folderPath = m_plan.root + QStringLiteral("DorvLed");
    if (m_plan.root == QLatin1String("/"))
        return fail();
    // A link in the folder's place would carry the export somewhere else on the system.
    if (QFileInfo(folderPath).isSymLink())
        QFile::remove(folderPath);
    if (!QFileInfo(folderPath).isDir()) {
        if (!QDir(m_plan.root).mkdir(QStringLiteral("DorvLed")))
            return fail();
        m_madeFolder = true;
    }
    m_scope = std::make_unique<ExportScope>();
    // The previous export stays whole until the new one is complete: the new files are added next
    // to it, its command file is replaced only once every new file is there, and only then does
    // what the new list no longer names go. A failure on the way takes back what was added.
    m_plan.before = folderEntries(m_plan.folder);
    m_added = true;

    // The frames, built now, carry no server envelope: a stick is read by the sign itself.
    QBuffer buffer(&m_plan.commands);
    if (!buffer.open(QIODevice::WriteOnly))
        return fail();
    QDataStream stream(&buffer);
    {
        CommandFileScope scope(&stream);
        if (CLED_device *record = gDMCenter->p_curDevice)
            record->iPlayModel = m_commands.playModel;
        gDMCenter->writeCmdPlayModel();
        if (m_commands.smart)
            gDMCenter->writeCmdScanGroup();
        if (m_commands.setScreen)
            gDMCenter->writeCmdDevParam();
        if (m_commands.timing)
            gDMCenter->writeCmdTiming(QDateTime::currentDateTime());
        if (m_commands.clear)
            gDMCenter->writeCmdClearScreen();
        if (m_commands.power)
            gDMCenter->writeCmdPower();
        if (m_commands.light)
            gDMCenter->writeCmdBright();
        if (m_commands.transModel)
            gDMCenter->writeCmdNetType();
        if (m_commands.wifi)
            gDMCenter->writeCmdWifi();
        if (m_commands.apn)
            gDMCenter->writeCmdAPN();
    }
    if (stream.status() != QDataStream::Ok)
        return fail();

    CLedScreen *current = curScreen();
    if (current && current->hasCheckedProgram()) {
        if (saveProject) {
            // Written by the project files' writer thread, as the Send's save is: the temporary
            // file, its sync and the rename of a large project held the window. A later save or
            // read of the file waits for it.
            QString projectPath;
            current->saveProjectOffThread(projectPath, historyTexts, this, {});
        }
        m_programs = true;
        // Rendered next (end's readiness test asks whether the copies in down/ are there, and the
        // render is what makes them: music is copied, videos are only converted by their worker).
        m_screen = current;
    }
    return true;
}

CLedScreen *CUsbExport::screen() const
{
    return m_screen;
}

bool CUsbExport::renderSlice(int budgetMs)
{
    if (!m_screen)
        return true;
    // Music read for down/ goes onto the stick in the same pass, and is then found there.
    if (!m_run)
        m_run = std::make_unique<DownExportRun>(m_screen, m_plan.folder);
    if (!m_run->step(budgetMs))
        return false;
    m_list = m_run->list();
    m_run.reset();
    if (m_screen)
        m_leftOut = m_screen->leftOutText();
    return true;
}

void CUsbExport::renderAll()
{
    if (!m_screen)
        return;
    m_list = m_screen->formatForDownLoad(m_plan.folder);
    m_leftOut = m_screen->leftOutText();
}

bool CUsbExport::end()
{
    const QString &folder = m_plan.folder;
    QStringList &names = m_plan.names;
    names.clear();
    m_replaces = false;
    if (!m_added)
        return fail();
    if (m_screen) {
        CLedScreen *screen = m_screen;
        if (!screen->checkFilesReady(true)) {
            takeBack();
            m_scope.reset();
            m_message = {true, screen->filesNotReadyText(true), UsbExportMessage::NotReady};
            return false;
        }
        CFreeNode doc(QStringLiteral("Node"));
        // Without a readable file list the stick would get commands but no programs.
        if (m_list.isEmpty() || !doc.loadFile(gDownDir + m_list))
            return fail();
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
            return fail();
    } else if (m_programs) {
        // The project went while it was rendered (the window holds it while the dialog is open):
        // nothing was saved.
        return fail();
    }

    m_plan.keep = QSet<QString>(names.cbegin(), names.cend());
    m_plan.keep.insert(kCommandName);
    const UsbRoom room = roomFor(folder, names, m_plan.commands.size(), m_plan.before, m_plan.keep);
    if (!room.fits) {
        qDebug() << "CUsbExport: no room on" << folder << "for the export:" << room.needed << "bytes needed,"
                 << room.available << "free," << room.freeable << "held by the previous export";
        // The message says the stick is full only when it holds less than was asked of it.
        return fail(room.needed);
    }
    m_scope.reset();
    // Both exports do not fit at once: the previous one can only make way, and the caller decides
    // that before anything of it goes.
    m_replaces = !room.besideOld;
    return true;
}

void CUsbExport::makeWay()
{
    const QString &folder = m_plan.folder;
    // Its command file first, so the stick never describes files it no longer holds.
    QFile::remove(folder + kCommandName);
    removeUnlisted(folder, m_plan.keep);
    m_plan.previousRemoved = !QFile::exists(folder + kCommandName);
    m_replaces = false;
}

void CUsbExport::startCopy()
{
    if (m_watcher)
        return;
    m_watcher = new QFutureWatcher<UsbCopyResult>(this);
    connect(m_watcher, &QFutureWatcher<UsbCopyResult>::finished, this, &CUsbExport::copyEnded);
    const std::shared_ptr<std::atomic<bool>> stop = m_stop;
    QThreadPool *pool = gCopyPool.pool();
    // Without the application (it is ending) nothing is copied any more.
    m_future = pool ? QtConcurrent::run(pool, [plan = m_plan, stop]() { return copyExport(plan, stop.get()); })
                    : finishedFuture(UsbCopyResult{UsbCopyResult::Stopped, 0});
    m_watcher->setFuture(m_future);
}

bool CUsbExport::copying() const
{
    return m_watcher != nullptr;
}

void CUsbExport::stop()
{
    m_stop->store(true);
}

bool CUsbExport::finish()
{
    if (!m_watcher)
        return m_complete;
    m_watcher->deleteLater();
    m_watcher = nullptr;
    return settle(m_future.result());
}

bool CUsbExport::copyHere()
{
    if (m_watcher)
        return false;
    return settle(copyExport(m_plan, nullptr));
}

void CUsbExport::letGo()
{
    if (m_watcher || m_complete)
        return;
    takeBack();
}

bool CUsbExport::settle(const UsbCopyResult &result)
{
    m_complete = result.outcome == UsbCopyResult::Done;
    if (m_complete)
        return true;
    // What the export added goes; the previous export is there as it was unless it made way.
    takeBack();
    m_message = UsbExportMessage();
    if (result.outcome == UsbCopyResult::Stopped) {
        qDebug() << "CUsbExport: the copy onto" << m_plan.folder << "was stopped"
                 << (m_plan.previousRemoved ? "after the previous export made way" : "");
        // The operator stopped the export, but agreed to the removal only to make way for it: the
        // stick holding neither export is not what leaving the export says, so it is told.
        if (m_plan.previousRemoved)
            m_message.text = langText(QStringLiteral("UsbPreviousRemovedNotCopied"),
                                      QStringLiteral("UsbPreviousRemovedNotCopied!"));
        return false;
    }
    m_message = failureMessage(m_plan.root, result.need);
    if (m_plan.previousRemoved)
        m_message.text += QLatin1Char('\n')
            + langText(QStringLiteral("UsbPreviousRemoved"), QStringLiteral("UsbPreviousRemoved!"));
    return false;
}
