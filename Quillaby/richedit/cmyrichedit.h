#ifndef CMYRICHEDIT_H
#define CMYRICHEDIT_H

#include "filehelpers.h"
#include "richtextbytes.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <QWidget>

#include <atomic>
#include <memory>


class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class QLabel;
class QMimeData;
class QTextDocument;
class QTextEdit;
class QToolBar;

// The editor of a text region's rich text: two tool bars (file, list style, font, size, editing;
// character format, alignment, the region's vertical alignment, colour, pages) above a text area.
// The owner points it at a region's HTML file, loads it, saves on every change and re-renders
// the region; the page actions and label belong to the owner, which handles them.
class CMyRichEdit : public QWidget
{
    Q_OBJECT
public:
    CMyRichEdit(QWidget *parent, const QString &iconFolder, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CMyRichEdit() override;

    // Clears the editor (red "宋体", the default style sheet), then reads the file: HTML as rich
    // text, anything else as plain text. False when the file is missing or unreadable; the editor
    // then stays empty. False as well for a text too large for the text area (fitsTextArea): the
    // area then stays empty and read-only and says why (textRefused), and nothing is saved until
    // another file is loaded, so the file keeps its text. A file of more than kMaxTextFileBytes
    // is such a text too, refused from its size without being read. fileName is not changed.
    bool loadFromFile(const QString &path);
    // Loads a region's file as loadFromFile does, without holding the window for a large one: a
    // file of more than kLoadAtOnceBytes is read, parsed and measured on a worker (a text of
    // megabytes takes seconds of that), the area staying empty and read-only meanwhile
    // (loadPending), and its text goes in, or the area says it is too large, when the worker is
    // done (loadFinished). The verdict on a file too large is kept: loaded again while it is the
    // same file (FileStamp), with the style it was measured with and no wider area, it is named
    // too large at once. False when the file cannot be opened or is known too large. A later load,
    // or an Open that goes in, drops a load still being measured.
    bool startLoad(const QString &path);
    // A file is being measured for the area (see startLoad).
    bool loadPending() const { return m_pending->load != 0; }
    // Files up to this size are read and measured at once, in a few milliseconds.
    static constexpr qint64 kLoadAtOnceBytes = 256 * 1024;
    // Writes the document to name, which becomes fileName. Refused (false, nothing changed) while
    // a load is clearing the editor or putting its text in, while a region's file is being
    // measured, while the loaded text was too large to show, and for an empty name.
    bool saveToFile(const QString &name);
    // Whether a document can go into the text area, where Qt lays out every paragraph whole at each
    // keystroke in it and lays out nothing past a page about 8.4 million pixels high (a document
    // reaching past it never finishes its layout): no paragraph longer than kMaxParagraphChars, and
    // the text laid out at the narrowest width the area takes stays below kParagraphStop together
    // with already pixels of text in the area. Measured without laying the document out.
    bool fitsTextArea(const QTextDocument *document, qreal already = 0) const;
    // The same for a document laid out width pixels wide; from any thread.
    static bool documentFits(const QTextDocument *document, int width, qreal already);
    // Whether pasting or dropping source at the cursor keeps the text area's text within those
    // bounds; the paragraph the text goes into is measured whole. Told to the operator when not.
    bool acceptsInsert(const QMimeData *source);
    // The operator's words for a text too large for the text area.
    static QString tooLargeText();
    // About 0.1 s of layout on a current machine at each keystroke in such a paragraph.
    static constexpr int kMaxParagraphChars = 256 * 1024;
    // Checks the vertical action the flags name (top before centre before bottom); others
    // change nothing.
    void setVAlignment(Qt::Alignment flags);
    // 0x20 top, 0x40 bottom, 0x84 centre (also when nothing is checked).
    Qt::Alignment vAlignment() const;
    // "current + 1/count" with the page actions enabled where there is a page to go to; "0/0"
    // and both disabled without pages.
    void setPageInfo(int count, int current);
    void setDefaultStyle(const QString &styleSheet);

    QAction *actionOpen = nullptr;
    QAction *actionSave = nullptr;
    QComboBox *comboStyle = nullptr;
    QFontComboBox *comboFont = nullptr;
    QComboBox *comboSize = nullptr;
    QAction *actionUndo = nullptr;
    QAction *actionRedo = nullptr;
    QAction *actionCut = nullptr;
    QAction *actionCopy = nullptr;
    QAction *actionPaste = nullptr;
    QAction *actionBold = nullptr;
    QAction *actionItalic = nullptr;
    QAction *actionUnderline = nullptr;
    QAction *actionLeft = nullptr;
    QAction *actionCenter = nullptr;
    QAction *actionRight = nullptr;
    QAction *actionJustify = nullptr;
    QAction *actionVerticalTop = nullptr;
    QAction *actionVerticalCenter = nullptr;
    QAction *actionVerticalBottom = nullptr;
    QAction *actionColor = nullptr;
    QAction *actionColorNegate = nullptr;
    QAction *actionPagePrevious = nullptr;
    QLabel *labelPage = nullptr;
    QAction *actionPageNext = nullptr;
    QToolBar *controlBar0 = nullptr;
    QToolBar *controlBar1 = nullptr;
    QTextEdit *textEdit = nullptr;
    QActionGroup *actionGroup = nullptr;
    QColor bgColor;
    QColor curTextColor;
    double fontSize = 0;
    QString fontFamily;
    QString imagePath;
    QString fileName;
    QString defaultStyleSheet;
    // Set while a load empties the area or puts a region's file into it: nothing is saved then,
    // and the owner takes no edit from it.
    bool bLoading = false;
    // The file last loaded was too large for the text area (see loadFromFile).
    bool textRefused = false;

signals:
    // A region's file or an Open measured on a worker has been put into the area, or refused.
    void loadFinished();
    // Kept for owners that listen for it; the vertical alignment reaches the owner through the
    // text area's textChanged() and vAlignment.
    void alignVerticalchanged(Qt::Alignment ATag);

public slots:
    // Texts of the tool bars and the list styles from the language file's "CMyRichEdit" element
    // (by the actions' object names, and its "comboStyle" list); missing texts stay as they are.
    void loadLanguage();
    void fileOpen();
    bool fileSave();
    void textStyle(int styleIndex);
    void textFamily(QString f);
    void textSize(QString p);
    void textColor();
    void textColorNegate();
    void textBold();
    void textUnderline();
    void textItalic();
    void textAlign(QAction *a);
    void textVAlign(QAction *a);
    void currentCharFormatChanged(QTextCharFormat format);
    void cursorPositionChanged();
    void clipboardDataChanged();
    void textChange();

protected:
    // Typing is undone word by word: see the definition.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createToolBars();
    void keepToolBarsWhole();
    void connectActions();
    QAction *makeAction(const QString &icon, const QString &text, QToolBar *bar);
    void applyCharFormat(const QTextCharFormat &format);
    void showFont(const QFont &font);
    void showColor(const QColor &colour);
    void checkAlignAction(Qt::Alignment flags);
    // The width the text area lays its text out at when it is as narrow as it gets.
    int narrowestTextWidth() const;

    // A file's content as loadFromFile reads it (HTML as rich text, anything else as plain text),
    // with whether it fits the text area: measureFile reads and measures it from any thread,
    // with the area's font, style sheet and narrowest width as measureFor took them.
    struct ParsedDocument;
    struct Measured
    {
        quint64 seq = 0;
        bool open = false; // chosen by Open, else a region's file
        QString path;
        FileStamp stamp; // taken before the file was read
        QFont font;
        QString styleSheet;
        int width = 0;
        bool read = false; // the file could be opened
        bool fits = false;
        RichTextContent content; // kept only when it fits
        // Measured on a worker: a text that fits keeps the document it was parsed into, which
        // goes into the area as it is (see takeDocument).
        bool keepDocument = false;
        std::shared_ptr<ParsedDocument> parsed;
        // Plain text takes the character format the area has once it is emptied for the text
        // (setPlainText gives the whole text the format of the moment): the format the area will
        // have then, as foreseen when the measure was asked for.
        QTextCharFormat plainFormat;
    };
    // The character format the area will have once emptied for a load (clearForLoad).
    QTextCharFormat formatAfterClear() const;
    static void measureFile(Measured *measured);
    // The measure asked for now, as loadFromFile and fileOpen take it.
    Measured measureFor(const QString &path, bool open) const;
    // Empties the area as a load does before it reads the file.
    void clearForLoad();
    // A file's content put into the area, or the area refusing it as too large.
    void showContent(const RichTextContent &content);
    // The same for a text parsed on a worker: its document becomes the area's, as setHtml or
    // setPlainText and the legacy weights would have left the area's own (the same text, formats
    // and undo steps), without parsing megabytes again on the window's thread. False, changing
    // nothing, when there is no such document or it was made for another style or format.
    bool takeDocument(const Measured &measured);
    void showRefused();
    // Measures on a worker; the answer comes back to takeMeasured unless a later load came first.
    void measureElsewhere(const QString &path, bool open);
    void takeMeasured(const Measured &measured);
    // Whether the file was measured too large before, unchanged since, at the style now and a
    // width at least the one now (narrower, a text only grows taller).
    bool knownTooLarge(const QString &path) const;
    // The number of the region's file and of the Open being measured on a worker, 0 for none:
    // read by the worker too, which skips a measure no longer wanted.
    struct PendingMeasures
    {
        std::atomic<quint64> load{0};
        std::atomic<quint64> open{0};
    };
    std::shared_ptr<PendingMeasures> m_pending;
    quint64 m_lastSeq = 0;
    // The last file measured too large, and what it was measured with.
    struct Refusal
    {
        QString path;
        FileStamp stamp;
        QFont font;
        QString styleSheet;
        int width = 0;
    };
    Refusal m_refusal;
};

#endif // CMYRICHEDIT_H
