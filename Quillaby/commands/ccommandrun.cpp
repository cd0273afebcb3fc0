// A command run without a window: export, USB export, search and send on the window's own roads.
#include "ccommandrun.h"

#include "appglobals.h"
#include "appmain.h"
#include "cinisettings.h"
#include "cdlgprogress.h"
#include "cdmcenter.h"
#include "cdownloadrun.h"
#include "cformatthread.h"
#include "cled_device.h"
#include "cledmedia.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "cledprogram.h"
#include "cledplainregion.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "clocalnet.h"
#include "downloadlist.h"
#include "filekind.h"
#include "language.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "messagetexts.h"
#include "picturereader.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "tallowd.h"
#include "usbexport.h"
#include "waittimes.h"
#include "workfolder.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QTextCodec>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QString text(const char *key, const char *fallback)
{
    return langText(QLatin1String(key), QString::fromUtf8(fallback));
}

// The program's arguments as the system gave them, before any decoding (prepareCommandStart).
QList<QByteArray> &rawArguments()
{
    static QList<QByteArray> arguments;
    return arguments;
}

// The first error met writing the result to standard output (0: none). A script reads the result
// there: one it could not get (a full disk, a closed file) must not end as a success.
int gOutputError = 0;

void write(std::FILE *to, const QString &line)
{
    const QByteArray bytes = (line.endsWith(QLatin1Char('\n')) ? line : line + QLatin1Char('\n')).toUtf8();
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to) == size_t(bytes.size());
    const bool flushed = std::fflush(to) == 0;
    if (to == stdout && (!written || !flushed) && !gOutputError)
        gOutputError = errno ? errno : EIO;
}

// The command's status, unless its result could not be written: then standard error says so and
// the status says it too.
int withOutput(int status)
{
    if (!gOutputError)
        return status;
    write(stderr, QStringLiteral("Karvello: ")
                      + text("CmdNoOutput", "the result could not be written to standard output: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(gOutputError))));
    return status == CommandStatus::Ok ? CommandStatus::OutputFailed : status;
}

// What became of one sign, with the stable word of the JSON result and the words of the window's
// result box.
struct Outcome
{
    const char *json;
    const char *key;
    const char *text;
    bool succeeded;
};

Outcome outcomeOf(CDlgProgress::EntryState state)
{
    switch (state) {
    case CDlgProgress::Done:
        return {"succeeded", "ResSucc", "succeeded", true};
    case CDlgProgress::NoAnswer:
    case CDlgProgress::Contacting:
        return {"no answer", "ResNoAnswer", "no answer", false};
    case CDlgProgress::Refused:
        return {"refused", "ResRefused", "refused", false};
    case CDlgProgress::FtpRefused:
        return {"refused by the FTP server", "ResFtpRefused", "refused by the FTP server", false};
    case CDlgProgress::FullDisk:
        return {"disk full", "ResFullDisk", "disk full", false};
    case CDlgProgress::TimedOut:
        return {"timed out", "ResTimedOut", "timed out", false};
    case CDlgProgress::Fetching:
    case CDlgProgress::Failed:
        break;
    }
    return {"failed", "ResFailed", "failed", false};
}

// A sign this computer has no route to was never contacted: neither silent nor refusing.
const Outcome NoRouteOutcome{"no route", "ResNoRoute", "no route from this computer", false};

// A sign named only by its address has no id or name of its own (device null).
QJsonObject signJson(const CLED_device *device, const QString &address)
{
    QJsonObject o;
    o.insert(QStringLiteral("address"), address);
    o.insert(QStringLiteral("id"), device ? device->idText() : QString());
    o.insert(QStringLiteral("name"), device ? device->nameText() : QString());
    return o;
}

// The boxes a road would show go to standard error instead: a command shows no window and asks
// nobody. A question gets its last button (Cancel, No), which never loses anything.
void installCommandPrompts()
{
    auto show = [](QWidget *, const QString &title, const QString &message) {
        write(stderr, title.isEmpty() ? message : title + QStringLiteral(": ") + message);
    };
    gPromptInformation = show;
    gPromptCritical = show;
    gPromptQuestion = [show](QWidget *parent, const QString &title, const QString &message, const QStringList &buttons) {
        show(parent, title, message);
        return qMax(0, int(buttons.size()) - 1);
    };
    gPromptOpenFile = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
    gPromptSaveFile = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
    gPromptFolder = [](QWidget *, const QString &, const QString &) { return QString(); };
    gPromptColor = [](QWidget *, const QColor &) { return QColor(); };
    gPromptMenu = [](QMenu *) {};
    gPromptDialog = [](QDialog *) { return int(QDialog::Rejected); };
}

} // namespace

CCommandRun::CCommandRun(const CCommandLine &line, QObject *parent)
    : QObject(parent), m_line(line)
{
    m_paramWait.setSingleShot(true);
    connect(&m_paramWait, &QTimer::timeout, this, &CCommandRun::paramsEnded);
    connect(&m_progressTick, &QTimer::timeout, this, &CCommandRun::showProgress);
}

CCommandRun::~CCommandRun()
{
    delete m_box;
    delete m_run;
    if (m_screen && gScreenList) {
        gScreenList->removeAll(m_screen.data());
        gCurScreenIndex = gScreenList->isEmpty() ? -1 : 0;
    }
    // The worker first: it may still hold items of the screen's media regions.
    delete m_formatThread;
    delete m_holder;
}

void CCommandRun::say(const QString &line)
{
    write(stdout, line);
}

void CCommandRun::tell(const QString &line)
{
    write(stderr, line);
}

void CCommandRun::fail(int status, const char *error, const QString &message)
{
    if (m_status >= 0)
        return;
    if (!message.isEmpty())
        tell(message);
    if (m_line.json) {
        QJsonObject o;
        o.insert(QStringLiteral("error"), QLatin1String(error));
        o.insert(QStringLiteral("message"), message);
        o.insert(QStringLiteral("status"), status);
        say(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    finish(status);
}

void CCommandRun::finish(int status)
{
    if (m_status >= 0)
        return;
    m_status = status;
    // A picture or text too large for any sign is left out of the export, as in the window, which
    // names it in a box: a command names it on standard error, in the same words.
    const QStringList refused = takeRefusedPictures();
    if (!refused.isEmpty())
        tell(langText(QStringLiteral("PictureTooLarge"), QStringLiteral("PictureTooLarge!")).arg(kMaxPictureSide)
             + QLatin1Char('\n') + printableLines(refused));
    m_progressTick.stop();
    emit finished(status);
}

void CCommandRun::start()
{
    switch (m_line.command) {
    case CCommandLine::Export:
    case CCommandLine::Usb:
    case CCommandLine::Send:
        if (!loadProject())
            return;
        convertMedia([this]() {
            if (m_line.command == CCommandLine::Usb) {
                // The stick gets what a send would: nothing to send fails as the export does.
                if (!refuseEmptyProject())
                    writeUsb();
                return;
            }
            m_list = exportProject();
            if (m_list.isEmpty())
                return;
            if (m_line.command == CCommandLine::Export)
                writeExportFolder();
            else
                startSend();
        });
        return;
    case CCommandLine::Search: {
        int failStatus = CommandStatus::SignFailed;
        if (!startNetwork(false, &failStatus)) {
            fail(failStatus, m_failWord, m_failText);
            return;
        }
        m_searchParams = true;
        search([this]() {
            printSigns();
            finish(CommandStatus::Ok);
        });
        return;
    }
    case CCommandLine::Help:
    case CCommandLine::Version:
    case CCommandLine::None:
        break;
    }
    fail(CommandStatus::BadArguments, "bad arguments", QString());
}

bool CCommandRun::loadProject()
{
    // Every region kind can be read, as when the window opens a project.
    installPlainRegionKinds();
    m_holder = new QWidget;
    const CLED_device *device = (gDMCenter && gDMCenter->p_curDevice) ? gDMCenter->p_curDevice : &gDefaultDevice;
    const int width = qMax(1, int(device->param.x2) - int(device->param.x1) + 1);
    const int height = qMax(1, int(device->param.y2) - int(device->param.y1) + 1);
    // Only exported: nothing is kept for a writer (a command saves no project).
    CLedScreen *screen = readProjectFile(m_line.project, m_holder, quint16(width), quint16(height), true);
    // The regions' preview widgets are never shown: the polish each asked for on its making is
    // dropped in one pass. Left queued, each widget going searched the whole queue for its own,
    // and the last of a hundred thousand regions took minutes to free.
    QCoreApplication::removePostedEvents(nullptr, QEvent::PolishRequest);
    if (!screen) {
        fail(CommandStatus::BadArguments, "unreadable project",
             langText(QStringLiteral("ProjectFailedOpen"), QStringLiteral("ProjectFailedOpen!")) + QLatin1Char('\n')
                 + QDir::toNativeSeparators(m_line.project));
        return false;
    }
    m_screen = screen;
    gScreenList->append(screen);
    setCurScreen(int(gScreenList->size()) - 1);
    // Every program goes, as with the window's Send and the stick export's whole tree.
    screen->setSendAll(true);
    return true;
}

void CCommandRun::convertMedia(std::function<void()> then)
{
    // Videos not yet converted for their region are converted first, by the same worker as in the
    // window; a send or an export goes on once every one has its result.
    m_afterConvert = std::move(then);
    // A converted file gone from down/ counts as still to convert: it is made again here.
    const QList<CLedMediaInfo *> pending = CFormatThread::unqueuedVideos(m_screen, true);
    if (pending.isEmpty()) {
        m_afterConvert();
        return;
    }
    if (!gSetting.Encoder.isEmpty())
        CFormatThread::encoderProgram = gSetting.Encoder;
    m_formatThread = new CFormatThread;
    for (CLedMediaInfo *item : qAsConst(pending)) {
        connect(item, &CLedMediaInfo::formatResult, this, &CCommandRun::mediaConverted);
        if (m_formatThread->enqueue(item))
            m_converting.insert(item);
    }
    if (!m_line.quiet)
        tell(text("CmdConverting", "converting %1 video(s) for the sign").arg(m_converting.size()));
    if (m_converting.isEmpty())
        m_afterConvert();
}

void CCommandRun::mediaConverted(bool)
{
    // Each item's first result counts; the export then says whether every video is ready.
    if (!m_converting.remove(qobject_cast<CLedMediaInfo *>(sender())) || !m_converting.isEmpty())
        return;
    // The export names a video that did not convert (it is not ready).
    QTimer::singleShot(0, this, [this]() { m_afterConvert(); });
}

bool CCommandRun::refuseEmptyProject()
{
    if (!m_screen->isEmpty())
        return false;
    // What makes the programs empty is named too, as the window's Send names it.
    const QString leftOut = m_screen->leftOutOfEmptyText();
    fail(CommandStatus::ExportFailed, "nothing to send",
         langMessage("EmptyProject") + (leftOut.isEmpty() ? QString() : QLatin1Char('\n') + leftOut));
    return true;
}

QString CCommandRun::exportProject()
{
    if (refuseEmptyProject())
        return QString();
    const QString list = m_screen->formatForDownLoad();
    if (list.isEmpty()) {
        fail(CommandStatus::ExportFailed, "export failed",
             langText(QStringLiteral("ExportFailed"), QStringLiteral("ExportFailed!")));
        return QString();
    }
    if (!m_screen->checkFilesReady(false)) {
        // Every conversion has ended by now: what is not ready is named as failed.
        fail(CommandStatus::ExportFailed, "not converted", m_screen->filesNotReadyText(false));
        return QString();
    }
    // Music and regions left out for having nothing to play are named on standard error, in the
    // window's words, and the export goes on as the window's Send does.
    const QString leftOut = m_screen->leftOutText();
    if (!leftOut.isEmpty())
        tell(leftOut);
    return list;
}

void CCommandRun::writeExportFolder()
{
    // The folder gets what down/ holds for this export: every file the list names, then the list.
    QString names;
    qint64 size = 0;
    if (!loadDownLoadList(gDownDir + m_list, names, &size)) {
        fail(CommandStatus::ExportFailed, "export failed",
             langText(QStringLiteral("ExportFailed"), QStringLiteral("ExportFailed!")));
        return;
    }
    m_exportFiles.clear();
    for (const QString &name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString bare = bareFileName(name, "exported file");
        if (bare.isEmpty()) {
            fail(CommandStatus::ExportFailed, "export failed",
                 langText(QStringLiteral("ExportFailed"), QStringLiteral("ExportFailed!")));
            return;
        }
        if (bare != m_list && !m_exportFiles.contains(bare))
            m_exportFiles << bare;
    }
    m_exportFiles << m_list;
    if (!makeTargetFolder(m_line.folder))
        return;
    copyExportFolder();
}

void CCommandRun::copyExportFolder()
{
    QDir target(m_line.folder);
    const QString down = QDir(gDownDir).canonicalPath();
    const bool same = !down.isEmpty() && down == target.canonicalPath();
    if (!same) {
        // One export at a time copies into a folder: another's taking back never removes a file
        // this one kept. The other is not waited for inside a call: this one looks again shortly.
        bool busy = false;
        int error = 0;
        if (!m_folderLock.tryLock(target.path(), &busy, &error)) {
            if (busy) {
                if (!m_toldWaiting && !m_line.quiet)
                    tell(text("CmdFolderBusy", "another export is writing into %1: this one follows it")
                             .arg(QDir::toNativeSeparators(target.path())));
                m_toldWaiting = true;
                QTimer::singleShot(50, this, &CCommandRun::copyExportFolder);
                return;
            }
            takeBackFolders();
            fail(CommandStatus::ExportFailed, "cannot write",
                 text("CmdCopyFailed", "cannot write %1").arg(QDir::toNativeSeparators(target.path())) + QStringLiteral(": ")
                     + QString::fromLocal8Bit(std::strerror(error)));
            return;
        }
        const FolderCopy copy = copyIntoFolder(gDownDir, m_exportFiles, target.path());
        m_folderLock.unlock();
        if (!copy.ok) {
            const QString where = QDir::toNativeSeparators(copy.failedPath);
            takeBackFolders();
            if (copy.error == ENOSPC || copy.error == EDQUOT)
                fail(CommandStatus::ExportFailed, "no room",
                     text("CmdNoRoom", "no room left to write %1 (the device is full): what this export wrote there is taken back, and no list is left")
                         .arg(where));
            else
                fail(CommandStatus::ExportFailed, "cannot write",
                     text("CmdCopyFailed", "cannot write %1").arg(where) + QStringLiteral(": ")
                         + QString::fromLocal8Bit(std::strerror(copy.error)));
            return;
        }
    }
    // The list first, as before: the files in the order the list names them.
    QStringList files{m_list};
    files += m_exportFiles.mid(0, m_exportFiles.size() - 1);
    if (m_line.json) {
        QJsonObject o;
        o.insert(QStringLiteral("list"), m_list);
        o.insert(QStringLiteral("folder"), target.absolutePath());
        o.insert(QStringLiteral("files"), QJsonArray::fromStringList(files));
        say(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    } else {
        say(m_list);
    }
    finish(CommandStatus::Ok);
}

void CCommandRun::writeUsb()
{
    if (!makeTargetFolder(m_line.folder))
        return;
    QDir target(m_line.folder);
    // The stick export with the dialog's defaults (no play model, no device settings) and every
    // program (loadProject ticked them all), in one call. The project file given is exported as it
    // is, and work/ is left alone: the file there of the same ID may be the operator's newer
    // project.
    const QString root = target.absolutePath() + QLatin1Char('/');
    CUsbExport usb(root, UsbCommandChoice());
    bool ok = usb.begin(false, false);
    if (ok) {
        usb.renderAll();
        ok = usb.end();
    }
    // A command asks nobody: an export that fits only in place of the previous one leaves that
    // one as it is, and there is no room for both.
    if (ok && usb.replacesPrevious()) {
        usb.letGo();
        takeBackFolders();
        fail(CommandStatus::ExportFailed, "no room",
             langText(QStringLiteral("UsbReplacePrevious"), QStringLiteral("UsbReplacePrevious!")));
        return;
    }
    if (ok)
        ok = usb.copyHere();
    if (!ok) {
        // The words of --export for the same failure.
        const UsbExportMessage message = usb.message();
        const char *word = "export failed";
        switch (message.failure) {
        case UsbExportMessage::NoRoom:
            word = "no room";
            break;
        case UsbExportMessage::ReadOnly:
        case UsbExportMessage::NotADrive:
            word = "cannot write";
            break;
        case UsbExportMessage::NotReady:
            word = "not converted";
            break;
        case UsbExportMessage::General:
            break;
        }
        usb.letGo();
        takeBackFolders();
        fail(CommandStatus::ExportFailed, word, message.text);
        return;
    }
    const QString leftOut = usb.leftOut();
    if (!leftOut.isEmpty())
        tell(leftOut);
    const QString commandFile = root + QStringLiteral("DorvLed/usbCmd.ud");
    if (m_line.json) {
        QJsonObject o;
        o.insert(QStringLiteral("folder"), root + QStringLiteral("DorvLed"));
        o.insert(QStringLiteral("commandFile"), commandFile);
        say(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    } else {
        say(QDir::toNativeSeparators(commandFile));
    }
    finish(CommandStatus::Ok);
}

bool CCommandRun::makeTargetFolder(const QString &folder)
{
    // The folders about to be made, the deepest last: taken back should the export fail.
    m_madeFolders.clear();
    for (QString at = QDir::cleanPath(QDir(folder).absolutePath()); !QFileInfo::exists(at);) {
        m_madeFolders.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return true;
    takeBackFolders();
    fail(CommandStatus::ExportFailed, "cannot make the folder",
         text("CmdNoFolder", "cannot make the folder %1").arg(QDir::toNativeSeparators(printableName(folder))));
    return false;
}

void CCommandRun::takeBackFolders()
{
    // Only what is still empty goes: a file another export put there meanwhile keeps its folder.
    for (auto it = m_madeFolders.crbegin(); it != m_madeFolders.crend(); ++it)
        QDir().rmdir(*it);
    m_madeFolders.clear();
}

bool CCommandRun::startNetwork(bool withFtp, int *failStatus)
{
    CDMCenter *c = gDMCenter;
    if (!c) {
        *failStatus = CommandStatus::SignFailed;
        m_failWord = "network failed";
        m_failText.clear();
        return false;
    }
    // Signs are reached on the local network, whatever mode the window was left in.
    c->setLinkSvr(false);
    // A port of its own: the window, when it runs, listens on the configured one, and the signs
    // answer the port a command came from.
    c->iDevListenPort = 0;
    if (!m_line.interfaceName.isEmpty()) {
        // Named by the operator: taken even where the automatic choice would pass it over.
        const QNetworkInterface nif = QNetworkInterface::interfaceFromName(m_line.interfaceName);
        QString address;
        for (const QNetworkAddressEntry &entry : nif.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                address = entry.ip().toString();
        }
        if (address.isEmpty()) {
            m_failWord = "no such interface";
            m_failText = text("CmdNoInterface", "no network interface %1 with an IPv4 address").arg(m_line.interfaceName);
            *failStatus = CommandStatus::BadArguments;
            return false;
        }
        c->strLocalIP = m_line.interfaceName;
        c->strCurIP = address;
    } else {
        const QMap<QString, CLocalIf> usable = localInterfaces();
        if (usable.isEmpty()) {
            m_failWord = "no network interface";
            m_failText = NoNICCheck;
            *failStatus = CommandStatus::SignFailed;
            return false;
        }
        if (!usable.contains(c->strLocalIP))
            c->strLocalIP = usable.firstKey();
        c->strCurIP = usable.value(c->strLocalIP).ip.toString();
    }
    if (!withFtp) {
        if (!c->createTransport()) {
            m_failWord = "network failed";
            m_failText = text("CmdNoNetwork", "the network could not be started on %1").arg(c->strCurIP);
            *failStatus = CommandStatus::SignFailed;
            return false;
        }
        return true;
    }
    // The embedded FTP server on its configured port, or, when that is taken (by the window's own
    // server, say), on a free one, which the signs are told.
    c->ftpStart = [this, c]() {
        const int wanted = c->iFtpPort ? int(c->iFtpPort) : -1;
        if (startFtpServer("Tallowd.conf", "Tallowd.log", wanted))
            return true;
        if (!startFtpServer("Tallowd.conf", "Tallowd.log", 0))
            return false;
        tell(ftpPortTakenText(wanted, ftpServerPort()));
        return true;
    };
    // Both ports were tried above: a second round after a pause would find the same.
    gWaitTimes.ftpRetryMs = 0;
    if (c->startNetwork() != 0) {
        m_failWord = "network failed";
        m_failText = text("CmdNoFtp", "the embedded FTP server or the network could not be started (Tallowd.conf in %1)")
                         .arg(QDir::toNativeSeparators(QDir::currentPath()));
        *failStatus = CommandStatus::SignFailed;
        return false;
    }
    return true;
}

void CCommandRun::search(std::function<void()> then)
{
    m_afterSearch = std::move(then);
    noteNetworkBefore();
    // The discovery goes out now; the answers are collected while the wait runs.
    if (gDMCenter->searchDevice() < 0) {
        tell(text("CmdNoSearch", "the search could not be sent"));
        m_afterSearch();
        return;
    }
    const int wait = m_line.waitMs >= 0 ? m_line.waitMs : gWaitTimes.searchWaitMs;
    QTimer::singleShot(wait, this, &CCommandRun::searchListened);
}

void CCommandRun::searchListened()
{
    if (!m_searchParams || !gDeviceMap || gDeviceMap->isEmpty()) {
        m_afterSearch();
        return;
    }
    // Each sign found is asked for its size, as the window asks after a search; the answers are
    // awaited for as long as the search listened, or until every sign has answered.
    connect(gDMCenter, &CDMCenter::replyKept, this, &CCommandRun::paramReply);
    const QList<CLED_device *> found = gDeviceMap->values();
    for (CLED_device *device : found) {
        const int sno = gDMCenter->sendCmdGetDevParam(device);
        if (sno >= 0)
            m_paramSno.insert(quint16(sno), device->baId);
    }
    if (m_paramSno.isEmpty()) {
        paramsEnded();
        return;
    }
    m_paramWait.start(qMax(m_line.waitMs >= 0 ? m_line.waitMs : gWaitTimes.searchWaitMs, 200));
}

void CCommandRun::paramReply(quint16 sno)
{
    const auto it = m_paramSno.find(sno);
    if (it == m_paramSno.end() || m_paramsEnded)
        return;
    CReplyInfo reply;
    if (gDMCenter->takeReply(sno, &reply) && reply.iErrID == 0)
        m_sized.insert(it.value());
    m_paramSno.erase(it);
    if (m_paramSno.isEmpty()) {
        m_paramWait.stop();
        QTimer::singleShot(0, this, &CCommandRun::paramsEnded);
    }
}

void CCommandRun::paramsEnded()
{
    if (m_paramsEnded)
        return;
    m_paramsEnded = true;
    disconnect(gDMCenter, &CDMCenter::replyKept, this, &CCommandRun::paramReply);
    m_afterSearch();
}

void CCommandRun::noteNetworkBefore()
{
    m_tableBefore = NeighbourTable::read();
    m_countsBefore = gDMCenter ? gDMCenter->sendCounts() : CSendCounts();
}

QString CCommandRun::tableWarning(int found) const
{
    const CSendCounts during = (gDMCenter ? gDMCenter->sendCounts() : CSendCounts()) - m_countsBefore;
    return neighbourTableWarning(m_tableBefore, NeighbourTable::read(), found, during.refusals);
}

QString CCommandRun::refusalWarning() const
{
    const CSendCounts during = (gDMCenter ? gDMCenter->sendCounts() : CSendCounts()) - m_countsBefore;
    return sendRefusalWarning(during, gDMCenter ? gDMCenter->sendBufferBytes() : 0);
}

QStringList CCommandRun::networkWarnings(int found) const
{
    QStringList said{tableWarning(found), refusalWarning()};
    said.removeAll(QString());
    return said;
}

void CCommandRun::printSigns()
{
    QJsonArray list;
    const QList<CLED_device *> found = gDeviceMap ? gDeviceMap->values() : QList<CLED_device *>();
    for (const CLED_device *device : found) {
        const bool sized = m_sized.contains(device->baId);
        const int width = int(device->param.x2) - int(device->param.x1) + 1;
        const int height = int(device->param.y2) - int(device->param.y1) + 1;
        const QString address = device->addr.toString();
        const QString firmware = QString::fromUtf8(device->baVersion).section(QChar(0), 0, 0);
        if (m_line.json) {
            QJsonObject o = signJson(device, address);
            o.insert(QStringLiteral("width"), sized ? QJsonValue(width) : QJsonValue());
            o.insert(QStringLiteral("height"), sized ? QJsonValue(height) : QJsonValue());
            o.insert(QStringLiteral("firmware"), firmware);
            list.append(o);
        } else {
            const QString size = sized ? QStringLiteral("%1x%2").arg(width).arg(height) : QStringLiteral("?x?");
            say(QStringList{device->idText(), device->nameText(), address, size, firmware}.join(QLatin1Char('\t')));
        }
    }
    // Signs past the host's neighbour table are silent, and datagrams refused may have cost answers:
    // said whether quiet or not, since the list is then not all there is.
    for (const QString &warning : networkWarnings(int(found.size())))
        tell(warning);
    if (m_line.json)
        say(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    else if (!m_line.quiet)
        tell(langText(QStringLiteral("SumFound"), QStringLiteral("Screens found: %1")).arg(found.size()));
}

void CCommandRun::startSend()
{
    int failStatus = CommandStatus::SignFailed;
    if (!startNetwork(true, &failStatus)) {
        fail(failStatus, m_failWord, m_failText);
        return;
    }
    auto sendToSigns = [this]() {
        m_ids.clear();
        m_idTexts.clear();
        if (m_line.all) {
            for (const CLED_device *device : qAsConst(*gDeviceMap)) {
                m_ids << device->baId;
                m_idTexts << device->idText();
            }
        } else {
            // A sign named by its address is sent to at that address, found or not.
            for (const QString &address : qAsConst(m_line.signs)) {
                const QByteArray id = address.toLatin1();
                if (!findDevice(id)) {
                    auto *device = new CLED_device;
                    device->baId = id;
                    device->baName.clear();
                    device->addr = QHostAddress(address);
                    gDeviceMap->insert(id, device);
                    m_byAddress.insert(id);
                }
                m_ids << id;
                m_idTexts << address;
            }
        }
        if (m_ids.isEmpty()) {
            // Nothing answered: where the host's neighbour table is full, that is why.
            const QString refused = refusalWarning();
            if (!refused.isEmpty())
                tell(refused);
            const QString table = tableWarning(0);
            if (table.isEmpty())
                fail(CommandStatus::SignFailed, "no sign found", FindNoDevice);
            else
                fail(CommandStatus::SignFailed, "neighbour table full", table);
            return;
        }
        if (m_line.all) {
            for (const QString &warning : networkWarnings(int(m_ids.size())))
                tell(warning);
        }
        // What the send itself meets is said at its end.
        noteNetworkBefore();
        // The road of the window's Send: every sign contacted at once, each one's transfer on its
        // own acknowledgement, the progress box timing out each sign on its own.
        const QString name = m_screen ? m_screen->Name : QString();
        m_run = new CDownLoadRun(gDMCenter, m_ids, 0, m_list, name, m_list);
        m_box = new CDlgProgress(nullptr, &m_idTexts, 400, 20);
        m_box->installEventFilter(this);
        m_box->follow(m_run, gDMCenter);
        if (!m_line.quiet)
            m_progressTick.start(1000);
        QTimer::singleShot(0, m_run, &CDownLoadRun::start);
    };
    if (m_line.all) {
        m_searchParams = false;
        search(sendToSigns);
    } else {
        sendToSigns();
    }
}

bool CCommandRun::eventFilter(QObject *watched, QEvent *event)
{
    // The box closes itself once every sign has come to an end; the results are read after the
    // call that closed it has returned.
    if (watched == m_box && event->type() == QEvent::Close && !m_sendEnding) {
        m_sendEnding = true;
        QTimer::singleShot(0, this, &CCommandRun::sendEnded);
    }
    return QObject::eventFilter(watched, event);
}

void CCommandRun::showProgress()
{
    if (!m_box)
        return;
    QList<CDlgProgress::EntryState> states;
    for (int i = 0; i < m_ids.size(); ++i)
        states << m_box->entryState(i);
    tell(CDlgProgress::countText(states));
}

void CCommandRun::sendEnded()
{
    m_progressTick.stop();
    m_box->unfollow(m_run, gDMCenter);
    m_run->cancel();
    int succeeded = 0;
    QJsonArray signs;
    for (int i = 0; i < m_ids.size(); ++i) {
        const CLED_device *found = findDevice(m_ids.at(i));
        const QString address = found ? found->addr.toString() : m_idTexts.at(i);
        const CLED_device *device = m_byAddress.contains(m_ids.at(i)) ? nullptr : found;
        // The box counts a sign it could not reach among the refusals; the run knows it never went out.
        const CDlgProgress::EntryState state = m_box->entryState(i);
        const Outcome outcome = state == CDlgProgress::Refused && m_run->state(m_ids.at(i)) == CDownLoadRun::NoRoute
                                    ? NoRouteOutcome
                                    : outcomeOf(state);
        const QString word = text(outcome.key, outcome.text);
        if (outcome.succeeded)
            ++succeeded;
        if (m_line.json) {
            QJsonObject o = signJson(device, address);
            o.insert(QStringLiteral("result"), QLatin1String(outcome.json));
            o.insert(QStringLiteral("text"), word);
            signs.append(o);
        } else {
            QStringList who{address};
            if (device)
                who << device->idText();
            if (device && !device->nameText().isEmpty())
                who << device->nameText();
            say(who.join(QLatin1Char(' ')) + QStringLiteral(": ") + word);
        }
    }
    // What the kernel refused meanwhile, and the neighbour table at its limit, said at the end
    // whether quiet or not: answers may have been lost to it.
    const CSendCounts during = gDMCenter->sendCounts() - m_countsBefore;
    const QStringList warnings = networkWarnings(succeeded);
    for (const QString &warning : warnings)
        tell(warning);
    if (m_line.json) {
        QJsonObject o;
        o.insert(QStringLiteral("project"), m_screen ? m_screen->Name : QString());
        o.insert(QStringLiteral("list"), m_list);
        o.insert(QStringLiteral("succeeded"), succeeded);
        o.insert(QStringLiteral("failed"), int(m_ids.size()) - succeeded);
        o.insert(QStringLiteral("signs"), signs);
        QJsonObject datagrams;
        datagrams.insert(QStringLiteral("refused"), during.refused);
        datagrams.insert(QStringLiteral("resent"), during.resent);
        datagrams.insert(QStringLiteral("dropped"), during.dropped);
        datagrams.insert(QStringLiteral("failed"), during.failed);
        datagrams.insert(QStringLiteral("sendBuffer"), gDMCenter->sendBufferBytes());
        o.insert(QStringLiteral("datagrams"), datagrams);
        o.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
        say(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    finish(succeeded == m_ids.size() ? CommandStatus::Ok : CommandStatus::SignFailed);
}

QString ftpPortTakenText(int wanted, int port)
{
    // Each sentence whole in the language: no English words put into a Chinese one.
    if (wanted > 0)
        return text("CmdOwnFtpPort", "the FTP port %1 is taken; this command serves its files on port %2").arg(wanted).arg(port);
    return text("CmdOwnFtpPortConf", "the FTP port of Tallowd.conf is taken; this command serves its files on port %1")
        .arg(port);
}

void prepareCommandStart(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error carries the command's messages and progress; the program's debug lines and
    // the notes of Qt and the offscreen platform would bury them.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    rawArguments().clear();
    for (int i = 1; i < argc && argv && argv[i]; ++i)
        rawArguments() << QByteArray(argv[i]);
}

namespace {

// A command that is refused or cannot begin: the reason on standard error (with the usage line
// for bad arguments), and with --json an object on standard output too.
int refuseCommand(int status, const char *error, const QString &reason, bool json)
{
    write(stderr, QStringLiteral("Karvello: ") + reason);
    if (status == CommandStatus::BadArguments && std::strcmp(error, "bad arguments") == 0)
        write(stderr, commandUsage());
    if (json) {
        QJsonObject o;
        o.insert(QStringLiteral("error"), QLatin1String(error));
        o.insert(QStringLiteral("message"), reason);
        o.insert(QStringLiteral("status"), status);
        write(stdout, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    return withOutput(status);
}

int refuseArguments(const QString &reason, bool json)
{
    return refuseCommand(CommandStatus::BadArguments, "bad arguments", reason, json);
}

// A name the program would hold as other bytes than it was given (a byte that is not UTF-8 under
// a UTF-8 locale becomes U+FFFD) would be read or written at another path: refused, saying which.
QString unusableName()
{
    const QString encoding = QString::fromLatin1(QTextCodec::codecForLocale()->name());
    for (const QByteArray &raw : qAsConst(rawArguments())) {
        if (!roundTripsAsFileName(raw))
            return text("CmdErrEncoding", "%1 is not text in this system's encoding (%2): no file or folder of that "
                                          "name is used; rename it, or run under a locale of its encoding")
                .arg(shownFileName(raw), encoding);
    }
    const QByteArray work = workFolderFromEnvironment();
    if (!roundTripsAsFileName(work))
        return text("CmdErrWorkEncoding", "the working folder %1 is not text in this system's encoding (%2): "
                                          "its files would be read and written at another path")
            .arg(shownFileName(work), encoding);
    return QString();
}

// A relative name on the command line is the caller's: taken from the folder the program was
// started in, not from the working folder it works in.
QString callersName(const QString &name)
{
    const QString caller = runCallerFolder();
    if (name.isEmpty() || caller.isEmpty() || QFileInfo(name).isAbsolute())
        return name;
    return QDir(caller).absoluteFilePath(name);
}

// What a command checks before it makes or writes anything: the project is a file, the interface
// named is there with an IPv4 address, and there is a network at all for a search or a send.
// Empty when it may begin; else the status, the stable word and the message.
struct Refusal
{
    int status = 0;
    const char *error = "";
    QString message;
};

Refusal checkBeforeWork(const CCommandLine &line)
{
    if (line.command == CCommandLine::Export || line.command == CCommandLine::Usb || line.command == CCommandLine::Send) {
        const FileKind kind = fileKindOf(line.project);
        if (kind != FileKind::Regular)
            return {CommandStatus::BadArguments, "unreadable project",
                    langText(QStringLiteral("ProjectFailedOpen"), QStringLiteral("ProjectFailedOpen!")) + QLatin1Char('\n')
                        + QDir::toNativeSeparators(printableName(line.project)) + QStringLiteral(": ")
                        + fileKindReason(kind)};
    }
    if (line.command != CCommandLine::Send && line.command != CCommandLine::Search)
        return {};
    if (!line.interfaceName.isEmpty()) {
        const QNetworkInterface nif = QNetworkInterface::interfaceFromName(line.interfaceName);
        for (const QNetworkAddressEntry &entry : nif.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return {};
        }
        return {CommandStatus::BadArguments, "no such interface",
                text("CmdNoInterface", "no network interface %1 with an IPv4 address").arg(printableName(line.interfaceName))};
    }
    if (localInterfaces().isEmpty())
        return {CommandStatus::SignFailed, "no network interface", NoNICCheck};
    return {};
}

} // namespace

int runCommandLine()
{
    installCommandPrompts();
    // The window's texts a command says too (no network card, no sign found), in the settings'
    // language: only the window loads them otherwise.
    loadMessageTexts(gLanguageDoc, mainWindowMessageTexts());
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool json = arguments.contains(QStringLiteral("--json"));
    const CCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.error.isEmpty())
        return refuseArguments(parsed.error, json);
    if (parsed.command == CCommandLine::Help) {
        write(stdout, commandHelp());
        return withOutput(CommandStatus::Ok);
    }
    if (parsed.command == CCommandLine::Version) {
        write(stdout, gSetting.Title + QStringLiteral(" V") + gSetting.Version);
        return withOutput(CommandStatus::Ok);
    }
    const QString unusable = unusableName();
    if (!unusable.isEmpty())
        return refuseArguments(unusable, json);
    CCommandLine line = parsed;
    line.project = callersName(line.project);
    line.folder = callersName(line.folder);
    // Nothing is made or written before the command is known to begin: a refused one leaves no
    // trace, not even the working folder.
    const Refusal refusal = checkBeforeWork(line);
    if (refusal.status)
        return refuseCommand(refusal.status, refusal.error, refusal.message, json);
    QString failure;
    bool settingsAdded = false;
    if (!enterWorkFolder(&failure, &settingsAdded))
        return refuseCommand(CommandStatus::ExportFailed, "cannot write", failure, json);
    // The shipped settings just put in place are the ones this run goes by.
    if (settingsAdded)
        initSetting(settingFile(), [](CIniSettings *settings) {
            if (gDMCenter)
                gDMCenter->loadSetting(settings);
        });
    // The progress box closes when every sign has ended; with no window of its own a command
    // must not end the event loop on that.
    QApplication::setQuitOnLastWindowClosed(false);
    // The fonts texts name are mapped as the window maps them: without that, a family that is not
    // installed falls back to whatever suits the machine's language (a Chinese one draws Latin
    // text in a Chinese font), and the same project gives other pictures under other names.
    pinTextFontSubstitutions();
    CCommandRun run(line);
    QObject::connect(&run, &CCommandRun::finished, qApp, [](int status) { QCoreApplication::exit(status); });
    QTimer::singleShot(0, &run, &CCommandRun::start);
    return withOutput(QApplication::exec());
}
