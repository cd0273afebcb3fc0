#include "cformatthread.h"

#include "filehelpers.h"

#include "cledmedia.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "leddownfolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/types.h>

QString CFormatThread::encoderProgram = QStringLiteral("mencoder");
int CFormatThread::startTimeoutMs = 30000;
int CFormatThread::pollMs = 100;
QRecursiveMutex CFormatThread::queueMutex;
QList<CFormatThread *> CFormatThread::s_workers;

namespace {

// The conversion options; %1 the aspect option, %2 width:height. Split at single blanks.
const QString encoderTemplate = QStringLiteral(
    "-OAC mp3lame -lameopts cbr:br=96 -srate 44100 -OVC lavc -lavcopts vcodec=mpeg4%1 -vf scale=%2,rotate=1 "
    "-ofps 20 -mc 0 -o");

// A report below this counts as an encoder that gave up before the end.
constexpr int CompletePercent = 97;

// The bytes of a source hashed between two looks at a stop or a withdrawal: some milliseconds.
constexpr qint64 HashPiece = 4 << 20;

// The encoder's output while it is written: "<source digest>.<process id>.<number>.part". Another
// editor or a command-line export in the same working folder may convert the same source at the
// same time; each writes a file of its own, and the finished file is moved under its content's name.
QString partialName(const QString &sourceMd5)
{
    static std::atomic<unsigned> serial{0};
    return QStringLiteral("%1.%2.%3.part")
        .arg(sourceMd5)
        .arg(QCoreApplication::applicationPid())
        .arg(++serial);
}

// Outputs left by a process that ended while it converted this source (a crash, a kill) would stay
// in down/ for ever: they go before this source is converted again. A live process's are its own.
void removeLeftPartials(const QString &downDir, const QString &sourceMd5)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}\\.([0-9]{1,10})\\.[0-9]{1,10}\\.part$"));
    const QStringList names = QDir(downDir).entryList({sourceMd5 + QStringLiteral(".*.part")}, QDir::Files);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = shape.match(name);
        if (m.hasMatch() && processGone(m.captured(1).toLongLong()))
            QFile::remove(downDir + name);
    }
}

} // namespace

CFormatThread::CFormatThread()
    : QThread(nullptr)
{
    // finished comes from the worker's own thread; the handler runs queued in this object's one.
    connect(this, &QThread::finished, this, &CFormatThread::restartIfPending);
    QMutexLocker locker(&queueMutex);
    s_workers.append(this);
}

CFormatThread::~CFormatThread()
{
    // A QThread must not be destroyed while it runs; the stop takes one polling step.
    stop();
    wait();
    QList<CLedMediaInfo *> orphans;
    {
        QMutexLocker locker(&queueMutex);
        s_workers.removeAll(this);
        for (CLedMediaInfo *item : qAsConst(queue)) {
            // Withdrawn items are ours; the others go back to their lists as ordinary items, which
            // are queued again by whatever needs them next (their page, a send, an export).
            if (!item->queued)
                orphans << item;
            item->queued = false;
        }
        queue.clear();
    }
    qDeleteAll(orphans);
    delete p_processFormat;
    p_processFormat = nullptr;
}

bool CFormatThread::enqueue(CLedMediaInfo *item)
{
    if (!item)
        return false;
    {
        QMutexLocker locker(&queueMutex);
        if (stopRequested() || item->queued || queue.contains(item))
            return false;
        item->queued = true;
        item->formatSize = item->owner ? item->owner->size() : QSize();
        queue.append(item);
        if (m_active)
            return true; // the run under way takes it
        m_active = true;
    }
    // While a run that has decided to end is still finishing, start() does nothing: the finished
    // handler then starts the new run.
    start();
    return true;
}

bool CFormatThread::inQueue(CLedMediaInfo *item) const
{
    QMutexLocker locker(&queueMutex);
    return queue.contains(item);
}

QList<CLedMediaInfo *> CFormatThread::unqueuedVideos(const CLedScreen *screen, bool onlyChecked)
{
    QList<CLedMediaInfo *> items;
    if (!screen)
        return items;
    for (const CLedProgram *program : *screen->programs) {
        if (onlyChecked && !program->checked)
            continue;
        for (CLedRegion *region : *program->regions) {
            if (region->type != LED_Type_Media)
                continue;
            const CLedMediaWidget *widget = static_cast<CLedMedia *>(region)->mediaWidget();
            if (!widget)
                continue;
            for (CLedMediaInfo *item : widget->mediaList) {
                item->findGoneConversion();
                if (item->needFormat() && !item->isQueued())
                    items << item;
            }
        }
    }
    return items;
}

void CFormatThread::withdraw(CLedMediaInfo *item)
{
    if (!item)
        return;
    bool held = false;
    {
        QMutexLocker locker(&queueMutex);
        item->queued = false;
        for (CFormatThread *worker : qAsConst(s_workers)) {
            if (worker->m_current == item || worker->queue.contains(item)) {
                held = true;
                break;
            }
        }
    }
    if (!held)
        item->deleteLater();
}

void CFormatThread::stop()
{
    stopFlag = true;
}

bool CFormatThread::stopRequested() const
{
    return stopFlag || isInterruptionRequested();
}

void CFormatThread::restartIfPending()
{
    {
        QMutexLocker locker(&queueMutex);
        if (!m_active || stopRequested() || isRunning())
            return;
    }
    start();
}

QStringList CFormatThread::encoderArguments(const QString &srcFile, const QString &aspectOption, const QSize &size,
                                            const QString &outFile)
{
    const int w = qMax(64, size.width());
    const int h = qMax(64, size.height());
    QStringList args;
    args << QFileInfo(srcFile).absoluteFilePath();
    args << encoderTemplate.arg(aspectOption, QStringLiteral("%1:%2").arg(w).arg(h))
                .split(QLatin1Char(' '), Qt::KeepEmptyParts);
    args << outFile;
    return args;
}

int CFormatThread::lastProgress(const QString &text)
{
    int end = text.lastIndexOf(QLatin1String("%)"));
    while (end > 0) {
        int i = end - 1;
        while (i >= 0 && text.at(i) == QLatin1Char(' '))
            --i;
        int value = 0;
        int digits = 0;
        int scale = 1;
        while (i >= 0 && digits < 3 && text.at(i).isDigit()) {
            value += text.at(i).digitValue() * scale;
            scale *= 10;
            ++digits;
            --i;
        }
        while (i >= 0 && text.at(i) == QLatin1Char(' '))
            --i;
        if (digits > 0 && i >= 0 && text.at(i) == QLatin1Char('('))
            return value;
        end = text.lastIndexOf(QLatin1String("%)"), end - 1);
    }
    return -1;
}

bool CFormatThread::withdrawn(CLedMediaInfo *item)
{
    QMutexLocker locker(&queueMutex);
    return !item->queued;
}

void CFormatThread::run()
{
    qDebug() << "format thread start!";
    for (;;) {
        CLedMediaInfo *item = nullptr;
        QString src;
        try {
            {
                QMutexLocker locker(&queueMutex);
                if (isInterruptionRequested())
                    stopFlag = true;
                if (queue.isEmpty() || stopFlag) {
                    m_active = false;
                    return;
                }
                item = queue.takeFirst();
                if (!item->queued) {
                    item->deleteLater();
                    continue;
                }
                m_current = item;
                src = item->SrcFile;
                qDebug() << "format file:" << src << queue.size();
            }
            QString name;
            const Outcome outcome = convert(item, name);
            bool remove = false;
            {
                QMutexLocker locker(&queueMutex);
                if (outcome == Outcome::Withdrawn || !item->queued)
                    remove = true;
                else
                    item->formatFinished(outcome == Outcome::Converted, name);
                m_current = nullptr;
            }
            // The one place a withdrawn item dies, once, in the GUI thread it belongs to.
            if (remove)
                item->deleteLater();
            qDebug() << "format file over!:" << src;
        } catch (...) {
            qDebug() << "CFormatThread::run() err!!!!!!!!";
            QMutexLocker locker(&queueMutex);
            m_current = nullptr;
            m_active = false;
            return;
        }
    }
}

CFormatThread::Outcome CFormatThread::convert(CLedMediaInfo *item, QString &name)
{
    QString src;
    QString aspect;
    QSize size;
    {
        QMutexLocker locker(&queueMutex);
        src = item->SrcFile;
        aspect = item->aspectOption();
        size = item->formatSize;
    }
    if (src.isEmpty() || !QFileInfo(src).isFile()) {
        qDebug() << "format source missing:" << src;
        return Outcome::Failed;
    }
    // Hashing a large source takes a while: it is done here, never in the GUI thread.
    bool cut = false;
    const QString md5 = sourceDigest(item, src, cut);
    if (cut)
        return withdrawn(item) ? Outcome::Withdrawn : Outcome::Failed;
    if (md5.isEmpty()) {
        qDebug() << "format source unreadable:" << src;
        return Outcome::Failed;
    }
    {
        QMutexLocker locker(&queueMutex);
        if (!item->queued)
            return Outcome::Withdrawn;
        item->SrcMD5 = md5;
    }

    // Converted before for this size (by another region, project or run): nothing to encode.
    const QString recorded = MediaFormatRecord::lookup(md5, size);
    if (!recorded.isEmpty() && MediaFormatRecord::fileMatches(recorded)) {
        name = recorded;
        return Outcome::Converted;
    }

    QDir().mkpath(gDownDir);
    removeLeftPartials(gDownDir, md5);
    const QString tmp = gDownDir + partialName(md5);
    const Outcome outcome = runEncoder(item, encoderArguments(src, aspect, size, tmp), tmp);
    if (outcome != Outcome::Converted) {
        // Not a file named by its own content: it has no place in down/.
        QFile::remove(tmp);
        return outcome;
    }
    const QString hex = fileMd5Hex(tmp);
    if (hex.isEmpty()) {
        QFile::remove(tmp);
        return Outcome::Failed;
    }
    name = hex + QStringLiteral(".mp4");
    const QString target = gDownDir + name;
    if (MediaFormatRecord::fileMatches(name)) {
        QFile::remove(tmp);
    } else {
        QFile::remove(target); // a damaged copy under the name
        if (!QFile::rename(tmp, target)) {
            qDebug() << "format output cannot be moved to" << target;
            QFile::remove(tmp);
            return Outcome::Failed;
        }
        rememberFileDigest(target, hex);
    }
    // Without the record the file is still valid; the source is only converted again next time.
    if (!MediaFormatRecord::store(md5, size, name))
        qDebug() << "format.xml not written for" << src;
    return Outcome::Converted;
}

QString CFormatThread::sourceDigest(CLedMediaInfo *item, const QString &src, bool &cut) const
{
    cut = false;
    // Taken before the bytes are read: a change meanwhile leaves the digest kept for no file.
    const QString path = QFileInfo(src).absoluteFilePath();
    const FileStamp stamp = fileStampOf(path);
    QFile file(src);
    if (!openRegularFile(file))
        return QString();
    const qint64 size = file.size();
    Md5Hasher hash;
    QByteArray piece(int(HashPiece), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (stopRequested() || withdrawn(item)) {
            cut = true;
            return QString();
        }
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        hash.addData(piece.constData(), n);
        total += n;
    }
    // A file cut short while it was read has no digest.
    if (total < size)
        return QString();
    const QString md5 = QString::fromLatin1(hash.result().toHex());
    // Kept for the file as it stands: a video read back from the edit history finds its
    // conversion by it without reading the file again.
    keepFileRecord(FileRecord::SourceDigest, path, stamp, md5);
    return md5;
}

CFormatThread::Outcome CFormatThread::runEncoder(CLedMediaInfo *item, const QStringList &args,
                                                 const QString &outFile)
{
    delete p_processFormat;
    p_processFormat = new QProcess;
    QProcess *process = p_processFormat;
    process->setProcessChannelMode(QProcess::MergedChannels);
    qDebug() << "format command:" << encoderProgram << args.join(QLatin1Char(' '));
    process->start(encoderProgram, args, QIODevice::ReadWrite);

    Outcome outcome = Outcome::Failed;
    if (!process->waitForStarted(startTimeoutMs)) {
        qDebug() << "encoder did not start:" << encoderProgram << process->errorString();
    } else {
        qDebug() << "p_processFormat start!";
        int last = -1;
        QString tail;
        bool interrupted = false;
        bool gone = false;
        // Reports can be cut between two reads: the end of the previous read is parsed again.
        auto readReports = [&]() {
            QByteArray bytes = process->readAll();
            const int zero = bytes.indexOf('\0');
            if (zero >= 0)
                bytes.truncate(zero);
            if (bytes.isEmpty())
                return;
            const QString text = tail + QString::fromLatin1(bytes);
            const int value = lastProgress(text);
            tail = text.right(8);
            if (value >= 0 && value != last) {
                last = value;
                emit item->formatProcess(qMin(value, 100));
            }
        };
        for (;;) {
            if (process->waitForFinished(pollMs) || process->state() == QProcess::NotRunning)
                break;
            if (isInterruptionRequested())
                stopFlag = true;
            if (stopFlag) {
                interrupted = true;
                break;
            }
            if (withdrawn(item)) {
                qDebug() << "kill~~~~~~~~~~~~~~~~~~~~~~";
                gone = true;
                break;
            }
            readReports();
        }
        readReports();
        qDebug() << "final:" << last;
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        // The printed percentage alone is no proof: an encoder that crashes after its last report,
        // or ends with an error, or leaves no output, has not converted anything.
        const bool complete = last >= CompletePercent && process->exitStatus() == QProcess::NormalExit
                              && process->exitCode() == 0 && QFileInfo(outFile).size() > 0;
        if (gone)
            outcome = Outcome::Withdrawn;
        else if (!interrupted && complete)
            outcome = Outcome::Converted;
    }
    process->close();
    delete p_processFormat;
    p_processFormat = nullptr;
    return outcome;
}
