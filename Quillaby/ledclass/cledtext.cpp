#include "cledtext.h"

#include "cfreenode.h"
#include "cledprogram.h"
#include "cledtextwidget.h"
#include "leddownfolder.h"
#include "leddownload.h"
#include "ledxmlnodes.h"

#include <QFile>

CLedText::CLedText(QWidget *parent, int x1, int y1, int x2, int y2)
    : CLedRegion(parent, x1, y1, x2, y2)
{
    name = QStringLiteral("Text");
    type = LED_Type_Text;
    itemWidget = new CLedTextWidget(parent, rect);
}

CLedText::CLedText(QWidget *parent, int x1, int y1, int x2, int y2, int kind, const QString &kindName)
    : CLedRegion(parent, x1, y1, x2, y2)
{
    name = kindName;
    type = kind;
}

CLedText::~CLedText() = default;

CLedTextWidget *CLedText::textWidget() const
{
    return static_cast<CLedTextWidget *>(itemWidget);
}

void CLedText::saveToXml(CFreeNode *programNode)
{
    CFreeNode *node = saveBaseNode(programNode);
    textWidget()->saveToXml(node);
    delete node;
}

void CLedText::loadFromXml(CFreeNode *node)
{
    loadBaseNode(node);
    textWidget()->loadFromXml(node);
}

bool CLedText::exportForDownLoad(CFreeNode *programNode)
{
    CLedTextWidget *widget = textWidget();
    widget->prepareDownFile();
    CFreeNode *node = saveBaseNode(programNode);
    CFreeNode *content = addStructureNode(node, 3, deviceTypeCode(type));
    addKey(content, QStringLiteral("Path"), widget->m_DownFile);
    addKey(content, QStringLiteral("isContinue"), flagText(widget->m_IsContinue));
    addKey(content, QStringLiteral("AnimateEffect_Continue"), qint64(widget->m_ContinueEffect));
    addKey(content, QStringLiteral("Speed_Continue"), qint64(widget->m_ContinueSpeed));
    widget->saveEffects(content, 25);
    delete content;
    delete node;
    // A region whose picture could not be written must not be sent without it.
    return !widget->m_DownFailed;
}

void CLedText::appendDownFiles(QStringList &files)
{
    if (!textWidget()->m_DownFile.isEmpty())
        files << textWidget()->m_DownFile;
}

bool CLedText::isEmpty()
{
    return textWidget()->isContentEmpty();
}

qint64 CLedText::downFilesSize(bool ready)
{
    CLedTextWidget *widget = textWidget();
    if (!ready)
        widget->prepareDownFile();
    qint64 total = 0;
    if (!widget->m_DownFile.isEmpty() && QFile::exists(gDownDir + widget->m_DownFile))
        addDownFileSize(widget->m_DownFile, total);
    return total;
}

CLedRegionMaker textRegionMaker()
{
    return [](CLedProgram *program) -> CLedRegion * { return new CLedText(program, 0, 0, -1, -1); };
}
