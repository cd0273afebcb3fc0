#include "cledmediainfo.h"

#include "cformatthread.h"
#include "cfreenode.h"
#include "cledmediawidget.h"
#include "cledregion.h"
#include "cvlc_sdlplayer.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "ledxmlnodes.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <memory>

CLedMediaInfo::CLedMediaInfo(CLedMediaWidget *owner, const QString &srcFile)
    : owner(owner)
    , SrcFile(srcFile)
{
    if (owner)
        Adapt = owner->Adapt;
}

CLedMediaInfo::~CLedMediaInfo() = default;

bool CLedMediaInfo::updateSrcMd5()
{
    QString path;
    {
        QMutexLocker locker(&CFormatThread::queueMutex);
        path = SrcFile;
    }
    const QString md5 = path.isEmpty() ? QString() : fileMd5Hex(path);
    if (md5.isEmpty())
        return false;
    QMutexLocker locker(&CFormatThread::queueMutex);
    SrcMD5 = md5;
    return true;
}

QTime CLedMediaInfo::duration() const
{
    if (m_durationMs < 0 || m_durationOf != SrcFile) {
        m_durationMs = CVLC_SDLPlayer::mediaDuration(SrcFile);
        m_durationOf = SrcFile;
    }
    return QTime(0, 0).addMSecs(int(m_durationMs));
}

QString CLedMediaInfo::aspectOption() const
{
    return Adapt ? QString() : QStringLiteral(":autoaspect");
}

int CLedMediaInfo::state() const
{
    QMutexLocker locker(&CFormatThread::queueMutex);
    return State;
}

QString CLedMediaInfo::fileMd5() const
{
    QMutexLocker locker(&CFormatThread::queueMutex);
    return FileMD5;
}

QString CLedMediaInfo::srcMd5() const
{
    QMutexLocker locker(&CFormatThread::queueMutex);
    return SrcMD5;
}

bool CLedMediaInfo::isQueued() const
{
    QMutexLocker locker(&CFormatThread::queueMutex);
    return queued;
}

void CLedMediaInfo::save(CFreeNode *itemNode)
{
    QMutexLocker locker(&CFormatThread::queueMutex);
    itemNode->setAttribute(QStringLiteral("SrcFile"), SrcFile);
    itemNode->setAttribute(QStringLiteral("SrcMD5"), SrcMD5);
    itemNode->setAttribute(QStringLiteral("FileMD5"), FileMD5);
    itemNode->setAttribute(QStringLiteral("Volume"), QString::number(Volume));
    itemNode->setAttribute(QStringLiteral("State"), QString::number(State));
    itemNode->setAttribute(QStringLiteral("Adapt"), flagText(Adapt));
}

void CLedMediaInfo::load(CFreeNode *itemNode)
{
    {
        QMutexLocker locker(&CFormatThread::queueMutex);
        SrcFile = itemNode->attribute(QStringLiteral("SrcFile"));
        // The digest names an element of the conversion record and the file's name in down/:
        // anything but a digest could lead elsewhere in either.
        const QString md5 = itemNode->attribute(QStringLiteral("SrcMD5"));
        SrcMD5 = isMd5Hex(md5) ? md5 : QString();
        FileMD5 = bareFileName(itemNode->attribute(QStringLiteral("FileMD5")), "media FileMD5");
        Volume = readInt(itemNode->attribute(QStringLiteral("Volume")));
        State = readInt(itemNode->attribute(QStringLiteral("State")));
        Adapt = readInt(itemNode->attribute(QStringLiteral("Adapt"))) != 0;
        // The edit history's text holds none of what the conversion found: the source's digest
        // is the one taken of the file as it is now, if any was, and the rest is looked up for it.
        if (CLedRegion::inHistory && SrcMD5.isEmpty() && !SrcFile.isEmpty())
            SrcMD5 = keptFileRecord(FileRecord::SourceDigest, QFileInfo(SrcFile).absoluteFilePath());
    }
    findFormatted();
}

void CLedMediaInfo::findFormatted()
{
    QString md5;
    {
        QMutexLocker locker(&CFormatThread::queueMutex);
        State = 0;
        md5 = SrcMD5;
    }
    const QSize size = owner ? owner->size() : QSize();
    const QString name = MediaFormatRecord::lookup(md5, size);
    if (name.isNull())
        return;
    // A recorded file that went from down/ (a cleaned folder) or changed there is no failed
    // conversion: the source is as good as ever and is converted again like a new one.
    if (name.isEmpty() || !MediaFormatRecord::fileMatches(name)) {
        QMutexLocker locker(&CFormatThread::queueMutex);
        FileMD5.clear();
        return;
    }
    {
        QMutexLocker locker(&CFormatThread::queueMutex);
        State = 1;
        FileMD5 = name;
    }
    emit formatResult(true);
}

bool CLedMediaInfo::findGoneConversion()
{
    QString name;
    {
        QMutexLocker locker(&CFormatThread::queueMutex);
        if (queued || State != 1)
            return false;
        name = FileMD5;
    }
    // Only whether it is there: a large video is not read again for each Send.
    if (!name.isEmpty() && QFileInfo(gDownDir + name).isFile())
        return false;
    findFormatted();
    return true;
}

bool CLedMediaInfo::formatFinished(bool success, const QString &fileName)
{
    // Fields and signal under the lock: the GUI thread may delete the item as soon as its flag is
    // clear, so nothing of it is touched after the lock is released.
    QMutexLocker locker(&CFormatThread::queueMutex);
    if (!queued)
        return false;
    queued = false;
    if (!success || fileName.isEmpty()) {
        FileMD5.clear();
        State = 2;
        emit formatResult(false);
        return true;
    }
    FileMD5 = fileName;
    State = 1;
    emit formatResult(true);
    return true;
}

void CLedMediaInfo::setVolume(int AiValue)
{
    if (owner)
        owner->setVolume(AiValue);
    Volume = AiValue;
}

// ---- the conversion record ----------------------------------------------------------------------

namespace {

const QString recordFile = QStringLiteral("format.xml");

QString recordPath(const QString &srcMd5, const QSize &size)
{
    return QStringLiteral("Media/F%1/S%2X%3").arg(srcMd5).arg(size.width()).arg(size.height());
}

} // namespace

namespace MediaFormatRecord {

QString lookup(const QString &srcMd5, const QSize &size)
{
    if (!isMd5Hex(srcMd5))
        return QString();
    QMutexLocker locker(&formatRecordLock());
    if (!QFile::exists(recordFile))
        return QString();
    CFreeNode doc(QStringLiteral("Format"));
    if (!doc.loadFile(recordFile))
        return QString();
    std::unique_ptr<CFreeNode> node(doc.findPath(recordPath(srcMd5, size)));
    if (!node)
        return QString();
    const QString name = node->text();
    return name.isNull() ? QStringLiteral("") : name;
}

bool store(const QString &srcMd5, const QSize &size, const QString &fileName)
{
    if (!isMd5Hex(srcMd5))
        return false;
    QMutexLocker locker(&formatRecordLock());
    CFreeNode doc(QStringLiteral("Format"));
    if (QFile::exists(recordFile) && !doc.loadFile(recordFile)) {
        qDebug() << "format.xml cannot be read; conversion not recorded";
        return false;
    }
    std::unique_ptr<CFreeNode> node(doc.makePath(recordPath(srcMd5, size)));
    if (!node)
        return false;
    node->setText(fileName);
    return doc.saveFile(recordFile);
}

bool fileMatches(const QString &fileName)
{
    if (!isBareFileName(fileName))
        return false;
    const QString base = fileName.section(QLatin1Char('.'), 0, 0);
    return !base.isEmpty() && QFile::exists(gDownDir + fileName) && fileHoldsDigest(gDownDir + fileName, base);
}

} // namespace MediaFormatRecord
