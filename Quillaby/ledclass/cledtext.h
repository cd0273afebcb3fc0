#ifndef CLEDTEXT_H
#define CLEDTEXT_H

#include "cledregion.h"
#include "cledregionfactory.h"
#include "filehelpers.h"

class CLedTextWidget;

// A text region: rich text from its own HTML file in work/, shown by a CLedTextWidget. The
// controller gets one PNG with every page (or the moving strip), named by its MD5.
class CLedText : public CLedRegion
{
public:
    CLedText(QWidget *parent, int x1, int y1, int x2, int y2);
    // The HTML file stays where it is.
    ~CLedText() override;

    void saveToXml(CFreeNode *programNode) override;
    void loadFromXml(CFreeNode *node) override;
    bool exportForDownLoad(CFreeNode *programNode) override;
    void appendDownFiles(QStringList &files) override;
    bool isEmpty() override;
    qint64 downFilesSize(bool ready) override;

    CLedTextWidget *textWidget() const;

    // The keys of the text's content in the edit history's text (CLedRegion::inHistory): the
    // file's bytes as XML text when they read so unchanged, else in Base64. A missing file is
    // written as empty content, so an undo to before the first keystroke empties the text again.
    static constexpr const char *HistoryContentKey = "TextContent";
    static constexpr const char *HistoryContentBase64Key = "TextContentBase64";

private:
    // The text as the edit history's text last held it, and the file as it was then: a project's
    // history text is built for every program at once, and reading every text file again each
    // time would double what that costs.
    struct HistoryContent
    {
        QString path;
        FileStamp stamp;
        QString key;
        QString value;
    };
    HistoryContent m_historyContent;

protected:
    // For kinds that show their content through a widget derived from CLedTextWidget, saved and
    // exported the same way: their constructor sets itemWidget.
    CLedText(QWidget *parent, int x1, int y1, int x2, int y2, int kind, const QString &kindName);
};

// The maker the project reader and the Add action use for text regions.
CLedRegionMaker textRegionMaker();

#endif // CLEDTEXT_H
