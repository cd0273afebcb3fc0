#include "cledgraphic.h"

#include "cfreenode.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "leddownfolder.h"
#include "leddownload.h"
#include "ledxmlnodes.h"
#include "picturereader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSize>

#include <memory>

CLedGraphic::CLedGraphic(QWidget *parent, int x1, int y1, int x2, int y2)
    : CLedRegion(parent, x1, y1, x2, y2)
{
    name = QStringLiteral("Graphic");
    type = LED_Type_Graphic;
    itemWidget = new CLedGraphicWidget(parent, rect);
}

CLedGraphicWidget *CLedGraphic::graphicWidget() const
{
    return static_cast<CLedGraphicWidget *>(itemWidget);
}

void CLedGraphic::saveToXml(CFreeNode *programNode)
{
    std::unique_ptr<CFreeNode> node(saveBaseNode(programNode));
    graphicWidget()->saveList(node.get());
}

void CLedGraphic::loadFromXml(CFreeNode *node)
{
    loadBaseNode(node);
    std::unique_ptr<CFreeNode> list(node->findPath(QStringLiteral("List")));
    if (list)
        graphicWidget()->loadList(list.get());
}

namespace {

QString downName(const CLedGraphicInfo *info)
{
    return info->FileMD5.isEmpty() ? QString() : QFileInfo(gDownDir + info->FileMD5).fileName();
}

} // namespace

QSize CLedGraphic::downBound() const
{
    QWidget *area = itemWidget ? itemWidget->parentWidget() : parentWidget;
    return area ? area->size() : QSize();
}

bool CLedGraphic::exportForDownLoad(CFreeNode *programNode)
{
    // Written with the first picture that goes out: a region with nothing to play (every picture
    // gone, or none a picture) is left out, as a text or a table without a picture is, so the sign
    // is never given a region without content.
    std::unique_ptr<CFreeNode> node;
    const QSize screen = downBound();
    bool written = true;
    for (CLedGraphicInfo *info : qAsConst(*graphicWidget()->graphicList)) {
        if (!info->prepareDownFile(screen.width(), screen.height())) {
            qDebug() << "CLedGraphic::exportForDownLoad: cannot store" << info->SrcFile << "in" << gDownDir;
            written = false;
        }
        const QString name = downName(info);
        if (name.isEmpty())
            continue;
        QFile file(gDownDir + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const bool gif = file.read(3) == "GIF";
        file.close();
        if (!node)
            node.reset(saveBaseNode(programNode));
        std::unique_ptr<CFreeNode> picture(addStructureNode(node.get(), 3, deviceTypeCode(LED_Type_Graphic)));
        CFreeNode *p = picture.get();
        if (gif) {
            addKey(p, QStringLiteral("GifSpeed"), QStringLiteral("100"));
        } else {
            addKey(p, QStringLiteral("EffectPlay"), qint64(info->PlayEffect));
            addKey(p, QStringLiteral("EffectClear"), qint64(info->ClearEffect));
            addKey(p, QStringLiteral("IntervalPlay"), qint64(info->PlayInterval) * 100);
            addKey(p, QStringLiteral("IntervalRemain"), qint64(info->RemainInterval) * 100);
            addKey(p, QStringLiteral("IntervalClear"), qint64(info->ClearInterval) * 100);
        }
        addKey(p, QStringLiteral("Path"), name);
    }
    return written;
}

void CLedGraphic::appendDownFiles(QStringList &files)
{
    for (const CLedGraphicInfo *info : qAsConst(*graphicWidget()->graphicList)) {
        const QString name = downName(info);
        if (!name.isEmpty())
            files << name;
    }
}

bool CLedGraphic::isEmpty()
{
    // Pictures whose files are all gone show nothing, in the editor and on the sign: the region
    // is empty as a text whose file is missing is, and its program goes only with other content.
    for (const CLedGraphicInfo *info : qAsConst(*graphicWidget()->graphicList)) {
        if (info->hasFile())
            return false;
    }
    return true;
}

LeftOutWhy CLedGraphic::leftOutWhy()
{
    // Nothing added is nothing to tell; files that are there but none of them went out are no
    // pictures the sign shows (not one, one that does not decode, or one too large).
    const QList<CLedGraphicInfo *> &pictures = *graphicWidget()->graphicList;
    if (pictures.isEmpty())
        return LeftOutWhy::None;
    for (const CLedGraphicInfo *info : pictures) {
        if (info->hasFile())
            return LeftOutWhy::NotPictures;
    }
    return LeftOutWhy::PicturesGone;
}

QVector<LeftOutFile> CLedGraphic::leftOutFiles()
{
    QVector<LeftOutFile> out;
    for (const CLedGraphicInfo *info : qAsConst(*graphicWidget()->graphicList)) {
        if (info->SrcFile.isEmpty() && info->FileMD5.isEmpty())
            continue;
        const QString name = downName(info);
        if (!name.isEmpty() && QFileInfo(gDownDir + name).isFile())
            continue;
        LeftOutWhy why = LeftOutWhy::PictureMissing;
        if (info->hasFile()) {
            // Only the header is read: the export has just judged the picture itself.
            switch (probePicture(info->filePath()).status) {
            case PictureStatus::Missing:
                break;
            case PictureStatus::NotAPicture:
                why = LeftOutWhy::PictureNotAPicture;
                break;
            case PictureStatus::TooLarge:
                why = LeftOutWhy::PictureTooLarge;
                break;
            // A picture format by its first bytes whose header tells no size is as damaged as one
            // that does not decode.
            case PictureStatus::Unsized:
            case PictureStatus::Ok:
            case PictureStatus::DecodeFailed:
                why = LeftOutWhy::PictureDamaged;
                break;
            }
        }
        out << LeftOutFile{why, QFileInfo(info->SrcFile.isEmpty() ? info->FileMD5 : info->SrcFile).fileName(),
                           fileKindOf(info->SrcFile)};
    }
    return out;
}

qint64 CLedGraphic::downFilesSize(bool ready)
{
    const QSize screen = downBound();
    qint64 total = 0;
    for (CLedGraphicInfo *info : qAsConst(*graphicWidget()->graphicList)) {
        if (!ready)
            info->prepareDownFile(screen.width(), screen.height());
        addDownFileSize(info->FileMD5, total);
    }
    return total;
}

CLedRegionMaker graphicRegionMaker()
{
    return [](CLedProgram *program) -> CLedRegion * { return new CLedGraphic(program, 0, 0, -1, -1); };
}
