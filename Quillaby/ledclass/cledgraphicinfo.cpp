#include "cledgraphicinfo.h"

#include "cledanimateitem.h"
#include "mediacontent.h"

#include "cfreenode.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "ledxmlnodes.h"
#include "picturereader.h"
#include "pictureprep.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSize>

CLedGraphicInfo::CLedGraphicInfo(const QString &srcFile)
    : RemainInterval(50)
    , SrcFile(srcFile)
{
}

CLedGraphicInfo::CLedGraphicInfo() = default;

void CLedGraphicInfo::setSrcFile(const QString &path)
{
    if (path == SrcFile)
        return;
    SrcFile = path;
    FileMD5.clear();
    madeFor = QSize();
}

QString CLedGraphicInfo::filePath() const
{
    // A pipe or a device under the source's name counts as a source that is gone: the copy shows.
    if (!SrcFile.isEmpty() && QFileInfo(SrcFile).isFile())
        return SrcFile;
    if (!FileMD5.isEmpty() && QFile::exists(gDownDir + FileMD5))
        return gDownDir + FileMD5;
    return SrcFile;
}

bool CLedGraphicInfo::hasFile() const
{
    return (!SrcFile.isEmpty() && QFileInfo(SrcFile).isFile())
           || (!FileMD5.isEmpty() && QFileInfo(gDownDir + FileMD5).isFile());
}

void CLedGraphicInfo::save(CFreeNode *itemNode) const
{
    itemNode->setAttribute(QStringLiteral("SrcFile"), SrcFile);
    itemNode->setAttribute(QStringLiteral("FileMD5"), FileMD5);
    itemNode->setAttribute(QStringLiteral("GifSpeed"), QString::number(GifSpeed));
    itemNode->setAttribute(QStringLiteral("PlayEffect"), QString::number(PlayEffect));
    itemNode->setAttribute(QStringLiteral("PlayInterval"), QString::number(PlayInterval));
    itemNode->setAttribute(QStringLiteral("RemainInterval"), QString::number(RemainInterval));
    itemNode->setAttribute(QStringLiteral("ClearEffect"), QString::number(ClearEffect));
    itemNode->setAttribute(QStringLiteral("ClearInterval"), QString::number(ClearInterval));
}

void CLedGraphicInfo::load(CFreeNode *itemNode)
{
    PlayEffect = readInt(itemNode->attribute(QStringLiteral("PlayEffect")));
    // Times within what the picture page's boxes offer: the export sends a hundred times the
    // value as milliseconds, past 32 bits for a file's 2^31, negative for a negative one.
    const auto time = [itemNode](const char *key) {
        return qBound(0, readInt(itemNode->attribute(QLatin1String(key))), CLedAnimateItem::MaxTimeUnits);
    };
    PlayInterval = time("PlayInterval");
    RemainInterval = time("RemainInterval");
    ClearEffect = readInt(itemNode->attribute(QStringLiteral("ClearEffect")));
    ClearInterval = time("ClearInterval");
    GifSpeed = quint8(readInt(itemNode->attribute(QStringLiteral("GifSpeed"))) & 0xFF);
    setSrcFile(itemNode->attribute(QStringLiteral("SrcFile")));
    // After the source: a stored copy holds even though the source differed from the empty one.
    FileMD5 = bareFileName(itemNode->attribute(QStringLiteral("FileMD5")), "picture copy");
    madeFor = QSize();
}

bool CLedGraphicInfo::prepareDownFile(int width, int height)
{
    madeFor = QSize();
    const QString md5 = SrcFile.isEmpty() ? QString() : sourceMd5Hex(SrcFile);
    if (md5.isEmpty()) {
        // The source is gone: the copy made from it still shows and sends while it is there and
        // whole.
        if (!FileMD5.isEmpty() && !isWholeDownFile(gDownDir, FileMD5))
            FileMD5.clear();
        return true;
    }
    FileMD5.clear();
    const QString format = getImageFormat(SrcFile);
    if (format.isEmpty())
        return true;
    if (format == QLatin1String("GIF")) {
        // Animations go as they are; the controller plays their frames itself. A file that only
        // starts like a GIF is not copied out: it would be published byte for byte.
        if (!isDecodableGif(SrcFile))
            return true;
        QString source = SrcFile;
        copyResToDown(source, FileMD5, gDownDir, QStringLiteral("gif"));
        if (!FileMD5.isEmpty())
            madeFor = QSize(width, height);
        return !FileMD5.isEmpty();
    }
    const QSize bound(width, height);
    const QString earlier = renderedFromSource(SrcFile, bound, gDownDir);
    if (!earlier.isEmpty()) {
        FileMD5 = earlier;
        madeFor = bound;
        return true;
    }
    // Made ahead from these very bytes (see pictureprep.h): the same file this would make.
    const QString ahead = preparedPicture(md5, bound, gDownDir);
    if (!ahead.isEmpty()) {
        FileMD5 = ahead;
        madeFor = bound;
        rememberRendered(SrcFile, bound, FileMD5);
        return true;
    }
    // Squeezed to the bound while it is read; a picture refused for its size is left out.
    const QImage picture = readPicture(SrcFile, bound);
    if (picture.isNull())
        return true;
    const QPixmap pixmap = QPixmap::fromImage(picture);
    FileMD5 = savePixmapToDown(&pixmap, gDownDir);
    if (FileMD5.isEmpty())
        return false;
    madeFor = bound;
    rememberRendered(SrcFile, bound, FileMD5);
    return true;
}

bool isGifFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(3) == "GIF";
}

bool loadPictureByContent(const QString &path, QImage &image, const QSize &fit)
{
    image = readPicture(path, fit);
    return !image.isNull();
}
