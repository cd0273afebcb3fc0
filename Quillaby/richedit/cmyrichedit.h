#ifndef CMYRICHEDIT_H
#define CMYRICHEDIT_H

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QWidget>


class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class QLabel;
class QMimeData;
class QTextDocument;
struct RichTextContent;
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
    // another file is loaded, so the file keeps its text. fileName is not changed.
    bool loadFromFile(const QString &path);
    // Writes the document to name, which becomes fileName. Refused (false, nothing changed) while
    // a load is clearing the editor, while the loaded text was too large to show, and for an
    // empty name.
    bool saveToFile(const QString &name);
    // Whether a document can go into the text area, where Qt lays out every paragraph whole at each
    // keystroke in it and lays out nothing past a page about 8.4 million pixels high (a document
    // reaching past it never finishes its layout): no paragraph longer than kMaxParagraphChars, and
    // the text laid out at the narrowest width the area takes stays below kParagraphStop together
    // with already pixels of text in the area. Measured without laying the document out.
    bool fitsTextArea(const QTextDocument *document, qreal already = 0) const;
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
    bool bLoading = false;
    // The file last loaded was too large for the text area (see loadFromFile).
    bool textRefused = false;

signals:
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
    // A text file's content as loadFromFile reads it; false when the file cannot be opened.
    bool readTextFile(const QString &path, RichTextContent *content) const;
    bool fitsTextArea(const RichTextContent &content) const;
};

#endif // CMYRICHEDIT_H
