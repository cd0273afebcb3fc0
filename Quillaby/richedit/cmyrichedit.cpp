#include "cmyrichedit.h"
#include "filehelpers.h"

#include "appglobals.h"
#include "boundedtextdocument.h"
#include "cfreenode.h"
#include "language.h"
#include "promptbox.h"
#include "richtextbytes.h"
#include "settinginfo.h"
#include "signresolution.h"
#include "textheight.h"
#include "uihelpers.h"
#include "appthreads.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextList>
#include <QThreadPool>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

// A document parsed on a worker for the text area, moved to the application's thread; dropped
// there unless the area takes it.
struct CMyRichEdit::ParsedDocument
{
    QTextDocument *document = nullptr;
    ~ParsedDocument()
    {
        if (document)
            document->deleteLater();
    }
};

namespace {

// The one worker that measures files for the text area: a second text of megabytes parsed beside
// the first would hold twice the memory for no answer sooner.
CWorkerPool gMeasurePool(1);

QThreadPool *measurePool()
{
    return gMeasurePool.pool();
}

QPixmap colourSwatch(const QColor &colour)
{
    QPixmap pix(20, 20);
    pix.fill(colour);
    return pix;
}

// Writes a sibling file and renames it over the old one, so the old file stays whole until the
// new one is complete. Not synced to disk: this runs on every keystroke, and waiting for the disk
// each time would stall typing.
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".saving");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        return false;
    }
    file.close();
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// The text area: a paste or drop is measured before it goes in (CMyRichEdit::acceptsInsert).
class TextArea : public QTextEdit
{
public:
    explicit TextArea(CMyRichEdit *owner)
        : QTextEdit(owner)
        , m_owner(owner)
    {
    }

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        if (m_owner->acceptsInsert(source))
            QTextEdit::insertFromMimeData(source);
    }

private:
    CMyRichEdit *m_owner;
};

} // namespace

CMyRichEdit::CMyRichEdit(QWidget *parent, const QString &iconFolder, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , imagePath(iconFolder)
    , m_pending(std::make_shared<PendingMeasures>())
{
    controlBar0 = new QToolBar(QStringLiteral("ControlBar0"), this);
    controlBar1 = new QToolBar(QStringLiteral("ControlBar1"), this);
    textEdit = new TextArea(this);
    // Pictures pasted or loaded into the text are sized from their header before they decode.
    textEdit->setDocument(new CBoundedTextDocument(textEdit));
    // The text is the sign's: what it does not set is the sign's default font, as its pictures
    // draw it and as the file saves it, not the desktop's font that the tool bars keep.
    textEdit->setFont(signDefaultFont());
    textEdit->installEventFilter(this);
    createToolBars();
    connectActions();
    auto *layout = new QVBoxLayout;
    layout->addWidget(controlBar0);
    layout->addWidget(controlBar1);
    layout->addWidget(textEdit);
    setLayout(layout);
    keepToolBarsWhole();
}

void CMyRichEdit::keepToolBarsWhole()
{
    // The editor is never narrower than its tool bars: none of their buttons folds into an
    // overflow menu (the page around it scrolls sideways instead).
    for (QToolBar *bar : {controlBar0, controlBar1})
        bar->setMinimumWidth(bar->layout() ? bar->layout()->sizeHint().width() : bar->sizeHint().width());
}

CMyRichEdit::~CMyRichEdit() = default;

bool CMyRichEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The document joins typed characters into one undo step only while it counts as modified,
    // and the owner saves (which clears the flag) after every keystroke: undo would take back a
    // single character. So before each typed character the flag says whether it continues the
    // step: a word goes on, a space or line after a word begins the next step. Undo then takes
    // back the last word with the space before it, as text editors do.
    // Ctrl+Y redoes here too, as the Edit menu names it beside Ctrl+Shift+Z: the editor takes the
    // key before the window's shortcut does (the window's redo would record the typing as a step
    // of the project and find nothing to redo).
    if (watched == textEdit && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Y && mods == Qt::ControlModifier && !textEdit->isReadOnly()) {
            if (event->type() == QEvent::KeyPress)
                textEdit->redo();
            event->accept();
            return true;
        }
    }
    if (watched == textEdit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        const QChar c = typed.size() == 1 ? typed.at(0) : QChar();
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (c.isPrint() || c == QLatin1Char('\r'))) {
            QTextDocument *document = textEdit->document();
            const QTextCursor cursor = textEdit->textCursor();
            const QChar before = cursor.position() > 0 ? document->characterAt(cursor.position() - 1) : QChar();
            const bool startsStep = cursor.hasSelection() || before.isNull() || (c.isSpace() && !before.isSpace());
            document->setModified(!startsStep);
        }
    }
    return QWidget::eventFilter(watched, event);
}

QAction *CMyRichEdit::makeAction(const QString &icon, const QString &text, QToolBar *bar)
{
    auto *action = new QAction(QIcon(imagePath + icon), text, this);
    // Named after the icon, so the language file can give each action its text.
    action->setObjectName(QStringLiteral("action") + icon.section(QLatin1Char('.'), 0, 0));
    bar->addAction(action);
    return action;
}

void CMyRichEdit::createToolBars()
{
    actionOpen = makeAction(QStringLiteral("fileOpen.png"), QStringLiteral("Open"), controlBar0);
    connect(actionOpen, &QAction::triggered, this, &CMyRichEdit::fileOpen);
    actionSave = makeAction(QStringLiteral("fileSave.png"), QStringLiteral("Save"), controlBar0);
    connect(actionSave, &QAction::triggered, this, &CMyRichEdit::fileSave);
    controlBar0->addSeparator();

    comboStyle = new QComboBox(controlBar0);
    comboStyle->addItems({QStringLiteral("Standard"), QStringLiteral("Bullet List (Disc)"),
                          QStringLiteral("Bullet List (Circle)"), QStringLiteral("Bullet List (Square)"),
                          QStringLiteral("Ordered List (Decimal)"), QStringLiteral("Ordered List (Alpha lower)"),
                          QStringLiteral("Ordered List (Alpha upper)"), QStringLiteral("Ordered List (Roman lower)"),
                          QStringLiteral("Ordered List (Roman upper)")});
    // As wide as its longest list style in the language shown (loadLanguage measures it again).
    fitComboToItems(comboStyle);
    controlBar0->addWidget(comboStyle);
    connect(comboStyle, QOverload<int>::of(&QComboBox::activated), this, &CMyRichEdit::textStyle);
    comboFont = new QFontComboBox(controlBar0);
    // As wide as the family shown needs (showFont), within bounds: a family name such as
    // "WenQuanYi Zen Hei" is read whole.
    comboFont->setMaximumWidth(140);
    controlBar0->addWidget(comboFont);
    comboSize = new QComboBox(controlBar0);
    comboSize->setMaximumWidth(80);
    controlBar0->addWidget(comboSize);
    controlBar0->addSeparator();

    actionUndo = makeAction(QStringLiteral("editUndo.png"), QStringLiteral("Undo"), controlBar0);
    actionRedo = makeAction(QStringLiteral("editRedo.png"), QStringLiteral("Redo"), controlBar0);
    actionCut = makeAction(QStringLiteral("editCut.png"), QStringLiteral("Cut"), controlBar0);
    actionCut->setEnabled(false);
    actionCopy = makeAction(QStringLiteral("editCopy.png"), QStringLiteral("Copy"), controlBar0);
    actionCopy->setEnabled(false);
    actionPaste = makeAction(QStringLiteral("editPaste.png"), QStringLiteral("Paste"), controlBar0);
    actionPaste->setEnabled(false);

    actionBold = makeAction(QStringLiteral("textBold.png"), QStringLiteral("Bold"), controlBar1);
    actionBold->setCheckable(true);
    connect(actionBold, &QAction::triggered, this, &CMyRichEdit::textBold);
    actionItalic = makeAction(QStringLiteral("textItalic.png"), QStringLiteral("Italic"), controlBar1);
    actionItalic->setCheckable(true);
    connect(actionItalic, &QAction::triggered, this, &CMyRichEdit::textItalic);
    actionUnderline = makeAction(QStringLiteral("textUnder.png"), QStringLiteral("Underline"), controlBar1);
    actionUnderline->setCheckable(true);
    connect(actionUnderline, &QAction::triggered, this, &CMyRichEdit::textUnderline);
    controlBar1->addSeparator();

    auto *alignGroup = new QActionGroup(this);
    connect(alignGroup, &QActionGroup::triggered, this, &CMyRichEdit::textAlign);
    auto groupAction = [&](const QString &icon, const QString &text) {
        auto *a = new QAction(QIcon(imagePath + icon), text, alignGroup);
        a->setObjectName(QStringLiteral("action") + icon.section(QLatin1Char('.'), 0, 0));
        a->setCheckable(true);
        return a;
    };
    if (QApplication::isLeftToRight()) {
        actionLeft = groupAction(QStringLiteral("textLeft.png"), QStringLiteral("Left"));
        actionCenter = groupAction(QStringLiteral("textCenter.png"), QStringLiteral("Center"));
        actionRight = groupAction(QStringLiteral("textRight.png"), QStringLiteral("Right"));
    } else {
        actionRight = groupAction(QStringLiteral("textRight.png"), QStringLiteral("Right"));
        actionCenter = groupAction(QStringLiteral("textCenter.png"), QStringLiteral("Center"));
        actionLeft = groupAction(QStringLiteral("textLeft.png"), QStringLiteral("Left"));
    }
    actionJustify = groupAction(QStringLiteral("textJustify.png"), QStringLiteral("Justify"));
    controlBar1->addActions(alignGroup->actions());
    controlBar1->addSeparator();

    actionGroup = new QActionGroup(this);
    connect(actionGroup, &QActionGroup::triggered, this, &CMyRichEdit::textVAlign);
    auto vAction = [&](const QString &icon, const QString &text) {
        auto *a = new QAction(QIcon(imagePath + icon), text, actionGroup);
        a->setObjectName(QStringLiteral("action") + icon.section(QLatin1Char('.'), 0, 0));
        a->setCheckable(true);
        return a;
    };
    actionVerticalTop = vAction(QStringLiteral("textVerticalTop.png"), QStringLiteral("VerticalTop"));
    actionVerticalCenter = vAction(QStringLiteral("textVerticalCenter.png"), QStringLiteral("VerticalCenter"));
    actionVerticalBottom = vAction(QStringLiteral("textVerticalBottom.png"), QStringLiteral("VerticalBottom"));
    controlBar1->addActions(actionGroup->actions());
    controlBar1->addSeparator();

    actionColor = new QAction(QIcon(colourSwatch(Qt::red)), QStringLiteral("&Color..."), this);
    actionColor->setObjectName(QStringLiteral("actionTextColor"));
    controlBar1->addAction(actionColor);
    connect(actionColor, &QAction::triggered, this, &CMyRichEdit::textColor);
    actionColorNegate = makeAction(QStringLiteral("negate.png"), QStringLiteral("FontColorNegate"), controlBar1);
    connect(actionColorNegate, &QAction::triggered, this, &CMyRichEdit::textColorNegate);
    controlBar1->addSeparator();

    actionPagePrevious = makeAction(QStringLiteral("pagePrevious.png"), QStringLiteral("PagePrevious"), controlBar1);
    actionPagePrevious->setEnabled(false);
    labelPage = new QLabel(QStringLiteral("0/0"), controlBar1);
    controlBar1->addWidget(labelPage);
    actionPageNext = makeAction(QStringLiteral("pageNext.png"), QStringLiteral("PageNext"), controlBar1);
    actionPageNext->setEnabled(false);
}

void CMyRichEdit::connectActions()
{
    bgColor = QColor(128, 128, 128, 255);
    textEdit->setPalette(QPalette(bgColor));
    textEdit->setAutoFillBackground(true);

    connect(textEdit, &QTextEdit::currentCharFormatChanged, this, &CMyRichEdit::currentCharFormatChanged);
    connect(textEdit, &QTextEdit::cursorPositionChanged, this, &CMyRichEdit::cursorPositionChanged);
    connect(textEdit, &QTextEdit::textChanged, this, &CMyRichEdit::textChange);

    showFont(textEdit->font());
    showColor(textEdit->textColor());
    checkAlignAction(textEdit->alignment());

    QTextDocument *document = textEdit->document();
    connect(document, &QTextDocument::undoAvailable, actionUndo, &QAction::setEnabled);
    connect(document, &QTextDocument::redoAvailable, actionRedo, &QAction::setEnabled);
    setWindowModified(document->isModified());
    actionUndo->setEnabled(document->isUndoAvailable());
    actionRedo->setEnabled(document->isRedoAvailable());

    connect(actionUndo, &QAction::triggered, textEdit, &QTextEdit::undo);
    connect(actionRedo, &QAction::triggered, textEdit, &QTextEdit::redo);
    actionCut->setEnabled(false);
    actionCopy->setEnabled(false);
    connect(actionCut, &QAction::triggered, textEdit, &QTextEdit::cut);
    connect(actionCopy, &QAction::triggered, textEdit, &QTextEdit::copy);
    connect(actionPaste, &QAction::triggered, textEdit, &QTextEdit::paste);
    connect(textEdit, &QTextEdit::copyAvailable, actionCut, &QAction::setEnabled);
    connect(textEdit, &QTextEdit::copyAvailable, actionCopy, &QAction::setEnabled);

    if (QClipboard *clipboard = QApplication::clipboard()) {
        connect(clipboard, &QClipboard::dataChanged, this, &CMyRichEdit::clipboardDataChanged);
        const QMimeData *data = clipboard->mimeData();
        actionPaste->setEnabled(data && data->hasText());
    }

    connect(comboFont, &QComboBox::textActivated, this, &CMyRichEdit::textFamily);
    for (int size : QFontDatabase::standardSizes())
        comboSize->addItem(QString::number(size));
    connect(comboSize, &QComboBox::textActivated, this, &CMyRichEdit::textSize);
    comboSize->setCurrentIndex(comboSize->findText(QString::number(textEdit->font().pointSize())));
}

void CMyRichEdit::loadLanguage()
{
    std::unique_ptr<CFreeNode> element(gLanguageDoc ? gLanguageDoc->findPath(QStringLiteral("CMyRichEdit")) : nullptr);
    if (!element)
        return;
    applyLanguage(this, element.get());
    std::unique_ptr<CFreeNode> styles(element->findPath(QStringLiteral("comboStyle")));
    if (!styles)
        return;
    std::unique_ptr<QList<CFreeNode *>> items(styles->children(QStringLiteral("Item")));
    for (int i = 0; i < items->size() && i < comboStyle->count(); ++i)
        comboStyle->setItemText(i, items->at(i)->text());
    qDeleteAll(*items);
    fitComboToItems(comboStyle);
    keepToolBarsWhole();
}

namespace {

// What an area left empty takes for what is typed next: the font and colour last shown.
QTextCharFormat emptyTextFormat(qreal fontSize, const QString &fontFamily, const QColor &colour)
{
    QTextCharFormat format;
    // A font sized in pixels has no point size to keep.
    if (fontSize > 0)
        format.setFontPointSize(fontSize);
    format.setFontFamily(fontFamily);
    format.setForeground(QBrush(colour, Qt::SolidPattern));
    return format;
}

} // namespace

// ---- file ------------------------------------------------------------------------------------------

void CMyRichEdit::fileOpen()
{
    const QString path = promptOpenFile(this, QStringLiteral("Open File..."), QString(),
                                        QStringLiteral("HTML-Files (*.htm *.html);;All Files (*)"));
    if (path.isEmpty())
        return;
    // A text too large for the text area is not taken: the region keeps the text it has.
    if (knownTooLarge(path)) {
        promptInformation(this, gSetting.Prompt, tooLargeText());
        return;
    }
    // A file past the bound is refused at once, unread.
    QFile file(path);
    if (openRegularFile(file) && file.size() > kLoadAtOnceBytes && file.size() <= kMaxTextFileBytes) {
        measureElsewhere(path, true);
        return;
    }
    file.close();
    Measured measured = measureFor(path, true);
    measureFile(&measured);
    if (measured.read && !measured.fits) {
        promptInformation(this, gSetting.Prompt, tooLargeText());
        return;
    }
    // What the area showed goes, a region's file still being measured with it.
    m_pending->open = 0;
    clearForLoad();
    if (measured.read)
        showContent(measured.content);
}

QString CMyRichEdit::tooLargeText()
{
    return langText(QStringLiteral("TextTooLargeToEdit"), QStringLiteral("TextTooLargeToEdit!"))
        .arg(kMaxParagraphChars)
        .arg(kMaxTableNesting)
        .arg(kMaxTextFileBytes / (1024 * 1024));
}

int CMyRichEdit::narrowestTextWidth() const
{
    // The editor is never narrower than its tool bars (keepToolBarsWhole); its text area has a
    // frame and may show a vertical scroll bar, and the document keeps a margin on both sides.
    const int bars = qMax(controlBar0->minimumWidth(), controlBar1->minimumWidth());
    const int frame = 2 * textEdit->frameWidth() + textEdit->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
        + 2 * int(textEdit->document()->documentMargin());
    int width = bars - frame;
    if (textEdit->isVisible())
        width = qMin(width, textEdit->viewport()->width() - 2 * int(textEdit->document()->documentMargin()));
    return qMax(width, 16);
}

bool CMyRichEdit::fitsTextArea(const QTextDocument *document, qreal already) const
{
    return documentFits(document, narrowestTextWidth(), already);
}

bool CMyRichEdit::documentFits(const QTextDocument *document, int width, qreal already)
{
    if (!document)
        return true;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.length() - 1 > kMaxParagraphChars)
            return false;
    }
    return !textReaches(document, width, kParagraphStop - already, kParagraphStop - already);
}

bool CMyRichEdit::acceptsInsert(const QMimeData *source)
{
    if (textRefused || loadPending())
        return false;
    if (!source)
        return true;
    // What the text area would insert, as it chooses it.
    QTextDocumentFragment pasted;
    if (source->hasFormat(QStringLiteral("application/x-qrichtext")) && textEdit->acceptRichText())
        pasted = QTextDocumentFragment::fromHtml(QStringLiteral("<meta name=\"qrichtext\" content=\"1\" />")
                                                     + QString::fromUtf8(source->data(QStringLiteral("application/x-qrichtext"))),
                                                 textEdit->document());
    else if (source->hasHtml() && textEdit->acceptRichText())
        pasted = QTextDocumentFragment::fromHtml(source->html(), textEdit->document());
    else if (source->hasText())
        pasted = QTextDocumentFragment::fromPlainText(source->text());
    else
        return true;
    // The paragraph it goes into, as it would be: its part before the selection, the text, and its
    // part after the selection; the rest of the area stays as high as it is now.
    QTextDocument *document = textEdit->document();
    const QTextCursor cursor = textEdit->textCursor();
    QTextCursor part(document);
    CBoundedTextDocument joined;
    joined.setDefaultFont(document->defaultFont());
    joined.setDefaultStyleSheet(document->defaultStyleSheet());
    QTextCursor into(&joined);
    part.setPosition(document->findBlock(cursor.selectionStart()).position());
    part.setPosition(cursor.selectionStart(), QTextCursor::KeepAnchor);
    into.insertFragment(part.selection());
    into.insertFragment(pasted);
    part.setPosition(cursor.selectionEnd());
    part.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    into.insertFragment(part.selection());
    const qreal shown = document->documentLayout()->documentSize().height();
    if (fitsTextArea(&joined, shown))
        return true;
    promptInformation(this, gSetting.Prompt, tooLargeText());
    return false;
}

bool CMyRichEdit::fileSave()
{
    if (fileName.isEmpty() || textRefused || loadPending())
        return false;
    // The format follows the suffix (HTML for a region's ".html" file). The file is replaced only
    // once written whole: the text is saved on every keystroke, and a failed or interrupted write
    // must not leave the region with half a file.
    QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (format == "htm")
        format = "html";
    else if (format == "txt")
        format = "plaintext";
    else if (format == "odt")
        format = "odf";
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, format);
    if (!writer.write(textEdit->document()))
        return false;
    const bool written = replaceFile(fileName, buffer.data());
    if (written)
        textEdit->document()->setModified(false);
    return written;
}

CMyRichEdit::Measured CMyRichEdit::measureFor(const QString &path, bool open) const
{
    Measured measured;
    measured.open = open;
    measured.path = path;
    measured.font = textEdit->document()->defaultFont();
    measured.styleSheet = defaultStyleSheet;
    measured.width = narrowestTextWidth();
    return measured;
}

void CMyRichEdit::measureFile(Measured *measured)
{
    // Read here unless the content came with it.
    if (!measured->path.isEmpty()) {
        measured->stamp = fileStampOf(measured->path);
        // A text file that is a pipe or a device reads as a missing one, and one past the bound
        // is too large, unread.
        QByteArray bytes;
        const TextFileBytes got = readTextFileBytes(measured->path, &bytes);
        measured->read = got != TextFileBytes::Missing;
        if (got == TextFileBytes::TooLarge) {
            measured->fits = false;
            measured->content = RichTextContent();
            return;
        }
        if (measured->read)
            measured->content = decodeRichTextBytes(bytes);
    }
    if (!measured->read)
        return;
    {
        // Measured in a document of its own, which is never laid out.
        auto text = std::make_unique<CBoundedTextDocument>();
        text->setDefaultFont(measured->font);
        text->setDefaultStyleSheet(measured->styleSheet);
        if (measured->content.rich)
            text->setHtml(measured->content.text);
        else
            text->setPlainText(measured->content.text);
        measured->fits = documentFits(text.get(), measured->width, 0);
        if (measured->fits && measured->keepDocument && QCoreApplication::instance()) {
            if (!measured->content.rich) {
                // As the area's setPlainText leaves its text: all of it in the format of the
                // moment, set while the undo steps are off.
                text->setUndoRedoEnabled(false);
                QTextCursor all(text.get());
                all.beginEditBlock();
                all.select(QTextCursor::Document);
                all.setCharFormat(measured->plainFormat);
                all.endEditBlock();
                text->setUndoRedoEnabled(true);
            }
            // As the area's own document is left once the text is set: not modified, then the
            // legacy weights' steps.
            text->setModified(false);
            normaliseLegacyWeights(text.get());
            text->moveToThread(QCoreApplication::instance()->thread());
            measured->parsed = std::make_shared<ParsedDocument>();
            measured->parsed->document = text.release();
        }
    }
    if (!measured->fits)
        measured->content = RichTextContent();
}

bool CMyRichEdit::takeDocument(const Measured &measured)
{
    // Parsed with the style the area has now, as setHtml would parse it.
    if (!measured.parsed || !measured.parsed->document || measured.styleSheet != defaultStyleSheet
        || !(measured.font == textEdit->document()->defaultFont()))
        return false;
    // Plain text in the format the area has now (the area keeps it for what is typed next).
    if (!measured.content.rich && !(measured.plainFormat == textEdit->currentCharFormat()))
        return false;
    QTextDocument *document = measured.parsed->document;
    measured.parsed->document = nullptr;
    QTextDocument *old = textEdit->document();
    // Owned by the area as its own was; the actions follow its undo steps.
    document->setParent(textEdit);
    textEdit->setDocument(document);
    connect(document, &QTextDocument::undoAvailable, actionUndo, &QAction::setEnabled);
    connect(document, &QTextDocument::redoAvailable, actionRedo, &QAction::setEnabled);
    actionUndo->setEnabled(document->isUndoAvailable());
    actionRedo->setEnabled(document->isRedoAvailable());
    if (old && old != document)
        delete old;
    return true;
}

QTextCharFormat CMyRichEdit::formatAfterClear() const
{
    // Emptying keeps the format of the moment; the empty area takes the font last shown
    // (textChange), and the colour and family are merged in after.
    QTextCharFormat format = textEdit->currentCharFormat();
    format.merge(emptyTextFormat(fontSize, fontFamily, curTextColor));
    QTextCharFormat colour;
    colour.setForeground(QBrush(QColor(255, 0, 0)));
    format.merge(colour);
    QTextCharFormat family;
    family.setFontFamily(QStringLiteral("宋体"));
    format.merge(family);
    return format;
}

void CMyRichEdit::clearForLoad()
{
    m_pending->load = 0;
    bLoading = true;
    textEdit->clear();
    textEdit->document()->setDefaultStyleSheet(defaultStyleSheet);
    textEdit->setTextColor(QColor(255, 0, 0));
    textEdit->setFontFamily(QStringLiteral("宋体"));
    textRefused = false;
    textEdit->setReadOnly(false);
    textEdit->setPlaceholderText(QString());
    bLoading = false;
}

void CMyRichEdit::showContent(const RichTextContent &content)
{
    if (content.rich)
        textEdit->setHtml(content.text);
    else
        textEdit->setPlainText(content.text);
    normaliseLegacyWeights(textEdit->document());
}

void CMyRichEdit::showRefused()
{
    // Nothing the operator could do here may be saved over the file's text.
    textRefused = true;
    textEdit->setReadOnly(true);
    textEdit->setPlaceholderText(tooLargeText());
}

bool CMyRichEdit::knownTooLarge(const QString &path) const
{
    const Refusal &known = m_refusal;
    if (known.path.isEmpty() || known.path != path || known.styleSheet != defaultStyleSheet
        || !(known.font == textEdit->document()->defaultFont()) || narrowestTextWidth() > known.width)
        return false;
    const FileStamp now = fileStampOf(path);
    return now.size >= 0 && now == known.stamp;
}

void CMyRichEdit::measureElsewhere(const QString &path, bool open)
{
    Measured measured = measureFor(path, open);
    measured.keepDocument = true;
    // A load has emptied the area already; an Open empties it once the answer is in.
    measured.plainFormat = open ? formatAfterClear() : textEdit->currentCharFormat();
    measured.seq = ++m_lastSeq;
    (open ? m_pending->open : m_pending->load) = measured.seq;
    const std::shared_ptr<PendingMeasures> pending = m_pending;
    const QPointer<CMyRichEdit> editor(this);
    QThreadPool *pool = measurePool();
    if (!pool)
        return;
    // The answer goes through the pool, which lives on the application's thread: at the program's
    // end the pool waits for the worker, and an answer posted meanwhile goes with it.
    pool->start([measured, pending, editor, pool]() mutable {
        // Skipped when a later load or Open came while it waited.
        if ((measured.open ? pending->open : pending->load) != measured.seq)
            return;
        measureFile(&measured);
        QMetaObject::invokeMethod(
            pool,
            [measured, editor]() {
                if (editor)
                    editor->takeMeasured(measured);
            },
            Qt::QueuedConnection);
    });
}

void CMyRichEdit::takeMeasured(const Measured &measured)
{
    std::atomic<quint64> &pending = measured.open ? m_pending->open : m_pending->load;
    if (measured.seq == 0 || pending != measured.seq)
        return;
    pending = 0;
    if (measured.read && !measured.fits) {
        Refusal known;
        known.path = measured.path;
        known.stamp = measured.stamp;
        known.font = measured.font;
        known.styleSheet = measured.styleSheet;
        known.width = measured.width;
        m_refusal = known;
    }
    if (measured.open) {
        // As fileOpen at once: refused, the area keeps what it has (a region's file being
        // measured included); taken, it replaces it.
        if (measured.read && !measured.fits) {
            emit loadFinished();
            promptInformation(this, gSetting.Prompt, tooLargeText());
            return;
        }
        clearForLoad();
        if (measured.read && !takeDocument(measured))
            showContent(measured.content);
        emit loadFinished();
        return;
    }
    // The region's file: the area was cleared when the load began, and what goes in now only
    // shows the file, as a load at once does; it is not saved back.
    if (!measured.read) {
        textEdit->setReadOnly(false);
    } else if (!measured.fits) {
        showRefused();
    } else {
        textEdit->setReadOnly(false);
        bLoading = true;
        if (!takeDocument(measured))
            showContent(measured.content);
        bLoading = false;
    }
    emit loadFinished();
}

bool CMyRichEdit::loadFromFile(const QString &path)
{
    m_pending->open = 0;
    clearForLoad();
    Measured measured = measureFor(path, false);
    measureFile(&measured);
    if (!measured.read)
        return false;
    if (!measured.fits) {
        showRefused();
        return false;
    }
    showContent(measured.content);
    return true;
}

bool CMyRichEdit::startLoad(const QString &path)
{
    // A file past the bound is named too large at once, unread.
    QFile file(path);
    if (!openRegularFile(file) || file.size() <= kLoadAtOnceBytes || file.size() > kMaxTextFileBytes)
        return loadFromFile(path);
    file.close();
    m_pending->open = 0;
    clearForLoad();
    if (knownTooLarge(path)) {
        showRefused();
        return false;
    }
    // Nothing may be typed into the area, nor saved over the file, before its text is in.
    textEdit->setReadOnly(true);
    measureElsewhere(path, false);
    return true;
}

bool CMyRichEdit::saveToFile(const QString &name)
{
    if (bLoading || name.isEmpty())
        return false;
    fileName = name;
    return fileSave();
}

void CMyRichEdit::setDefaultStyle(const QString &styleSheet)
{
    defaultStyleSheet = styleSheet;
    textEdit->document()->setDefaultStyleSheet(styleSheet);
}

// ---- alignment and pages ------------------------------------------------------------------------------

void CMyRichEdit::setVAlignment(Qt::Alignment flags)
{
    if (flags & Qt::AlignTop)
        actionVerticalTop->setChecked(true);
    else if (flags & Qt::AlignVCenter)
        actionVerticalCenter->setChecked(true);
    else if (flags & Qt::AlignBottom)
        actionVerticalBottom->setChecked(true);
}

Qt::Alignment CMyRichEdit::vAlignment() const
{
    if (actionVerticalCenter->isChecked())
        return Qt::AlignVCenter | Qt::AlignHCenter;
    if (actionVerticalTop->isChecked())
        return Qt::AlignTop;
    if (actionVerticalBottom->isChecked())
        return Qt::AlignBottom;
    return Qt::AlignVCenter | Qt::AlignHCenter;
}

void CMyRichEdit::setPageInfo(int count, int current)
{
    if (count < 1) {
        labelPage->setText(QStringLiteral("0/0"));
        actionPagePrevious->setEnabled(false);
        actionPageNext->setEnabled(false);
        return;
    }
    labelPage->setText(QString::number(current + 1) + QLatin1Char('/') + QString::number(count));
    actionPagePrevious->setEnabled(current + 1 > 1);
    actionPageNext->setEnabled(current + 1 < count);
}

void CMyRichEdit::textAlign(QAction *a)
{
    Qt::Alignment horizontal;
    if (a == actionLeft)
        horizontal = Qt::AlignLeft | Qt::AlignAbsolute;
    else if (a == actionCenter)
        horizontal = Qt::AlignHCenter;
    else if (a == actionRight)
        horizontal = Qt::AlignRight | Qt::AlignAbsolute;
    else if (a == actionJustify)
        horizontal = Qt::AlignJustify;
    else
        return;
    textEdit->setAlignment(horizontal | (textEdit->alignment() & Qt::AlignVertical_Mask));
}

void CMyRichEdit::textVAlign(QAction *a)
{
    Q_UNUSED(a)
    // The owner re-reads vAlignment when the text area reports a change.
    emit textEdit->textChanged();
}

void CMyRichEdit::checkAlignAction(Qt::Alignment flags)
{
    if (flags & Qt::AlignLeft)
        actionLeft->setChecked(true);
    else if (flags & Qt::AlignHCenter)
        actionCenter->setChecked(true);
    else if (flags & Qt::AlignRight)
        actionRight->setChecked(true);
    else if (flags & Qt::AlignJustify)
        actionJustify->setChecked(true);
}

// ---- character formats ----------------------------------------------------------------------------------

void CMyRichEdit::applyCharFormat(const QTextCharFormat &format)
{
    QTextCursor cursor = textEdit->textCursor();
    cursor.mergeCharFormat(format);
    textEdit->mergeCurrentCharFormat(format);
}

void CMyRichEdit::textStyle(int styleIndex)
{
    QTextCursor cursor = textEdit->textCursor();
    if (styleIndex < 1) {
        QTextBlockFormat plain;
        plain.setObjectIndex(-1);
        cursor.mergeBlockFormat(plain);
        return;
    }
    static const QTextListFormat::Style styles[] = {
        QTextListFormat::ListDisc,       QTextListFormat::ListCircle,     QTextListFormat::ListSquare,
        QTextListFormat::ListDecimal,    QTextListFormat::ListLowerAlpha, QTextListFormat::ListUpperAlpha,
        QTextListFormat::ListLowerRoman, QTextListFormat::ListUpperRoman};
    const QTextListFormat::Style style = styles[qMin(styleIndex, 8) - 1];
    cursor.beginEditBlock();
    QTextBlockFormat blockFormat = cursor.blockFormat();
    QTextListFormat listFormat;
    if (cursor.currentList()) {
        listFormat = cursor.currentList()->format();
    } else {
        listFormat.setIndent(blockFormat.indent() + 1);
        blockFormat.setIndent(0);
        cursor.setBlockFormat(blockFormat);
    }
    listFormat.setStyle(style);
    cursor.createList(listFormat);
    cursor.endEditBlock();
}

void CMyRichEdit::textFamily(QString f)
{
    QTextCharFormat format;
    format.setFontFamily(f);
    applyCharFormat(format);
}

void CMyRichEdit::textSize(QString p)
{
    bool ok = false;
    const qreal size = p.toDouble(&ok);
    if (!ok || size <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(size);
    applyCharFormat(format);
}

void CMyRichEdit::textColor()
{
    const QColor colour = promptColor(this, textEdit->textColor());
    if (!colour.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(colour);
    applyCharFormat(format);
    showColor(colour);
}

void CMyRichEdit::textColorNegate()
{
    const QColor c = textEdit->textColor();
    const QColor negated(255 - c.red(), 255 - c.green(), 255 - c.blue(), 255);
    QTextCharFormat format;
    format.setForeground(negated);
    applyCharFormat(format);
    showColor(negated);
}

void CMyRichEdit::textBold()
{
    QTextCharFormat format;
    // Off is the normal weight: a weight of 0 is Qt's thinnest, not "not bold".
    format.setFontWeight(actionBold->isChecked() ? QFont::Bold : QFont::Normal);
    applyCharFormat(format);
}

void CMyRichEdit::textUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(actionUnderline->isChecked());
    applyCharFormat(format);
}

void CMyRichEdit::textItalic()
{
    QTextCharFormat format;
    format.setFontItalic(actionItalic->isChecked());
    applyCharFormat(format);
}

void CMyRichEdit::currentCharFormatChanged(QTextCharFormat format)
{
    // A format without a colour of its own says nothing about the text's font; black text that
    // was given its colour is as real as any other and is shown.
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return;
    // What the format does not set is the text's default font, not the desktop's.
    showFont(format.font().resolve(textEdit->document()->defaultFont()));
    showColor(format.foreground().color());
}

void CMyRichEdit::cursorPositionChanged()
{
    checkAlignAction(textEdit->alignment());
}

void CMyRichEdit::clipboardDataChanged()
{
    QClipboard *clipboard = QApplication::clipboard();
    if (const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr)
        actionPaste->setEnabled(data->hasText());
}

void CMyRichEdit::textChange()
{
    if (!textEdit->document()->toPlainText().isEmpty())
        return;
    applyCharFormat(emptyTextFormat(fontSize, fontFamily, curTextColor));
}

void CMyRichEdit::showFont(const QFont &font)
{
    const QString family = QFontInfo(font).family();
    comboFont->setCurrentIndex(comboFont->findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // The family shown whole: the list widens for a long name (up to a bound that leaves the
    // bar its other controls) and narrows again for a short one; a longer name shows its start.
    const int wanted = qBound(140, comboWidthForText(comboFont, comboFont->currentText()), 240);
    comboFont->setMinimumWidth(wanted);
    comboFont->setMaximumWidth(wanted);
    if (QLineEdit *line = comboFont->lineEdit())
        line->setCursorPosition(0);
    fontFamily = family;
    comboSize->setCurrentIndex(comboSize->findText(QString::number(font.pointSize())));
    fontSize = font.pointSizeF();
    actionBold->setChecked(font.weight() > QFont::Normal);
    actionItalic->setChecked(font.style() != QFont::StyleNormal);
    actionUnderline->setChecked(font.underline());
}

void CMyRichEdit::showColor(const QColor &colour)
{
    actionColor->setIcon(QIcon(colourSwatch(colour)));
    curTextColor = colour;
}
