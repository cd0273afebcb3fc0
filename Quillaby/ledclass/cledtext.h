#ifndef CLEDTEXT_H
#define CLEDTEXT_H

#include "cledregion.h"
#include "cledregionfactory.h"
#include "filehelpers.h"

#include <QStringList>
#include <QVector>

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
    LeftOutWhy leftOutWhy() override;
    qint64 downFilesSize(bool ready) override;

    CLedTextWidget *textWidget() const;

    // The keys of the text's content in the edit history's text (CLedRegion::inHistory): the
    // file's bytes as XML text when they read so unchanged, else in Base64. A missing file is
    // written as empty content, so an undo to before the first keystroke empties the text again.
    static constexpr const char *HistoryContentKey = "TextContent";
    static constexpr const char *HistoryContentBase64Key = "TextContentBase64";

    // While one lives on this thread, a text region of a long text (FromChars) written for the
    // edit history's text writes a one-line stand-in (a mark no value can spell) in place of its text and notes the text, which
    // is the very string it keeps while its file is unchanged. A program's part is then written
    // without its texts: one of 64 MiB took half a second through the document on every record of
    // its program, after a Copy or a click that changed nothing. apply() puts each text in its
    // stand-in's place, escaped as the document's writer escapes it (once per text, then kept).
    // With standIns false, texts are written whole within its life, whatever scope is around it.
    class ContentSplice
    {
    public:
        // Shorter texts are written whole: a few kilobytes cost less than the stand-in's way.
        static constexpr int FromChars = 64 * 1024;
        explicit ContentSplice(bool standIns = true);
        ~ContentSplice();
        ContentSplice(const ContentSplice &) = delete;
        ContentSplice &operator=(const ContentSplice &) = delete;
        // The texts of the stand-ins written so far, in their order.
        const QStringList &contents() const { return m_contents; }
        // The text with every stand-in replaced; empty when one is not found where it was written.
        QString apply(const QString &text) const;
        // Whether apply(text) gives part, found by comparing part with the text's runs between the
        // stand-ins and with the texts where they would go, without putting it together: a part
        // taken from a step's text that reads so is kept as it is (an undo's proof of a program
        // beside a 64 MiB text wrote the text out again).
        bool makes(const QString &text, const QString &part) const;
        // Where each stand-in lies in text (its start, its length), in order; empty when one is
        // not found where it was written.
        QVector<QPair<int, int>> standInsIn(const QString &text) const;
        // How much longer than its stand-in text n is once put in its place.
        int grownBy(int n) const;

    private:
        friend class CLedText;
        static QString mark(int n);
        bool m_standIns;
        QVector<CLedText *> m_texts;
        QStringList m_contents;
        ContentSplice *m_outer;
        static thread_local ContentSplice *s_active;
    };
    // How often a text region's file was read for the edit history's text, and how often its text
    // was written out whole into one (through the document, or escaped for a stand-in): what a
    // record costs with a large text, counted for the tests.
    static int historyFileReads();
    static int historyTextWrites();
    // The text page has just saved the region's file: the file as it stands now is this editor's
    // own, known without waiting for its times to tell a later write (see HistoryContent).
    void textFileSaved();

private:
    // The text as the edit history's text last held it, and the file as it was then: a project's
    // history text is built for every program at once, and reading every text file again each
    // time would double what that costs. escaped is the value escaped as the writer escapes a
    // text node, made once a stand-in needs it. A file is known by its stamp only once its times
    // tell any later write: when it had been left alone for kSettledMs before it was read (a write
    // within the clock's last tick may leave them as they were), or when this editor wrote it (an
    // undo's text given back, the text page's save: saved, its stamp then); otherwise it is read
    // again at the next writing of the history text.
    static constexpr qint64 kSettledMs = 2000;
    struct HistoryContent
    {
        QString path;
        FileStamp stamp;
        bool settled = false;
        QString key;
        QString value;
        QString escaped;
        FileStamp saved;
    };
    HistoryContent m_historyContent;
    const QString &escapedHistoryContent();

protected:
    // For kinds that show their content through a widget derived from CLedTextWidget, saved and
    // exported the same way: their constructor sets itemWidget.
    CLedText(QWidget *parent, int x1, int y1, int x2, int y2, int kind, const QString &kindName);
};

// The maker the project reader and the Add action use for text regions.
CLedRegionMaker textRegionMaker();

#endif // CLEDTEXT_H
