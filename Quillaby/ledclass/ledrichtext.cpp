#include "ledrichtext.h"
#include "filehelpers.h"

#include "boundedtextdocument.h"
#include "picturereader.h"
#include "richtextbytes.h"
#include "signresolution.h"
#include "textheight.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPalette>
#include <QRawFont>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>

#include <cmath>
#include <limits>

namespace {

// Set on a document whose text is too large to be laid out or read at all: tables nested too deep
// (loadTextBytes), or a file past kMaxTextFileBytes (loadTooLargeText).
const char *const kTextTooLarge = "karvelloTextTooLarge";

bool textTooLarge(const QTextDocument *document)
{
    return document && document->property(kTextTooLarge).toBool();
}

// The document as loadTextBytes sets it up before the text goes in.
void prepareTextDocument(QTextDocument *document)
{
    // The text goes into the document itself, with a null page size: Qt's layout lays a document
    // out again at every change unless its page size is null, and an editor's document (one with
    // a layout) was laid out whole, unwrapped, while the text went in (16 MiB on one line: over
    // a second, only for a render that then refused it). A paragraph taller than Qt's layout can
    // place would never end there either. The text is laid out once, at the region's width.
    document->setPageSize(QSizeF(0, 0));
    // What the text does not set is the sign's default, not the desktop's font that an editor
    // gives its document.
    document->setDefaultFont(signDefaultFont());
    document->setProperty(kTextTooLarge, false);
}

} // namespace

bool textShowsNothing(const QTextDocument *document)
{
    if (!document || textTooLarge(document))
        return false;
    const QTextFrame *root = document->rootFrame();
    if (!root->childFrames().isEmpty() || root->frameFormat().background().style() != Qt::NoBrush)
        return false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (block.textList() || format.background().style() != Qt::NoBrush
            || format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            return false;
        for (const QChar c : block.text()) {
            if (c != QChar::LineSeparator)
                return false;
        }
    }
    return true;
}

void useBoundedDocument(QTextEdit *editor)
{
    if (!editor || qobject_cast<CBoundedTextDocument *>(editor->document()))
        return;
    editor->setDocument(new CBoundedTextDocument(editor));
}

bool loadTextFile(const QString &path, QTextEdit *editor)
{
    if (!editor)
        return false;
    // A text file that is a pipe or a device reads as a missing one.
    QByteArray bytes;
    const TextFileBytes got = readTextFileBytes(path, &bytes);
    if (got == TextFileBytes::Missing)
        return false;
    useBoundedDocument(editor);
    // The scratch editor gets no scroll bars: it would lay the text out at its own width (again
    // whenever a scroll bar came or went) and where its cursor is, which cost most of a load.
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (got == TextFileBytes::TooLarge)
        loadTooLargeText(editor->document());
    else
        loadTextBytes(bytes, editor->document());
    return true;
}

void loadTooLargeText(QTextDocument *document)
{
    if (!document)
        return;
    prepareTextDocument(document);
    document->clear();
    document->setProperty(kTextTooLarge, true);
}

void loadTextBytes(const QByteArray &bytes, QTextDocument *document)
{
    if (!document)
        return;
    prepareTextDocument(document);
    const RichTextContent content = decodeRichTextBytes(bytes);
    if (content.rich && content.text.count(QLatin1String("<table"), Qt::CaseInsensitive) > kMaxTableNesting) {
        // Every change of an editor's document is laid out at once, and tables nested past what
        // the layout finishes would hold it for ever: they are counted in a document that is
        // never laid out, and such a text is not put in. It is refused as a text too large.
        CBoundedTextDocument parsed;
        parsed.setHtml(content.text);
        if (tableNesting(&parsed) > kMaxTableNesting) {
            document->clear();
            document->setProperty(kTextTooLarge, true);
            return;
        }
    }
    if (content.rich)
        document->setHtml(content.text);
    else
        document->setPlainText(content.text);
    normaliseLegacyWeights(document);
    // The text is drawn for a sign: its points as a 96-dpi desktop takes them.
    useSignPointSizes(document);
}

namespace {

// A length in pixels as a picture's side; lengths past what an int holds (letters thousands of
// points high over a long text) stay the largest int, which no picture fits.
int pictureSide(qreal length)
{
    return length >= qreal(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(length);
}

// The width lines of a text laid out without wrapping are measured at: wider than any picture,
// so only a line longer than any sign shows is counted as more than one.
constexpr int kUnwrappedWidth = 1000000;

} // namespace

bool textPictureFits(const QSize &size)
{
    return qint64(qMax(0, size.width())) * qMax(0, size.height()) <= kMaxPicturePixels;
}

namespace {

// The size of renderTextEdit's picture, the document laid out for it; invalid when nothing is to
// be drawn, with *refused as renderTextEdit tells it.
QSize textEditPictureSize(QTextDocument *document, int width, QSize *refused)
{
    if (width > 0) {
        const qreal stop = qMin(qreal(kMaxPicturePixels) / width, kParagraphStop);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (paragraphReaches(block, width, stop)) {
                if (refused)
                    *refused = QSize(width, pictureSide(stop));
                return QSize();
            }
        }
    }
    // Paragraphs that each stay below the stop may still reach past the layout's page together.
    // Only text that could get there is measured, and only until it is too high for a picture.
    const double high = width > 0 ? qMin(qreal(kMaxPicturePixels) / width, kParagraphStop) : kParagraphStop;
    if (textTooLarge(document) || textReaches(document, width > 0 ? width : kUnwrappedWidth, high)) {
        if (refused)
            *refused = QSize(width > 0 ? width : pictureSide(high), pictureSide(high));
        return QSize();
    }
    // The document is laid out on its own rather than through the editor's viewport: the result
    // then depends neither on the style's frame width nor on the widget ever being shown.
    document->setTextWidth(width > 0 ? qreal(width) : qreal(-1));
    const QSizeF size = document->size();
    const int w = width > 0 ? width : pictureSide(size.width());
    const int h = pictureSide(size.height());
    if (!textPictureFits(QSize(w, h))) {
        if (refused)
            *refused = QSize(w, h);
        return QSize();
    }
    return QSize(qMax(0, w), qMax(0, h));
}

void drawTextDocument(QPaintDevice *device, QTextDocument *document, const QPalette &palette, const QSize &size)
{
    QPainter painter(device);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette;
    context.clip = QRectF(0, 0, size.width(), size.height());
    document->documentLayout()->draw(&painter, context);
}

} // namespace

QPixmap *renderTextEdit(QTextEdit *editor, int width, QSize *refused)
{
    if (refused)
        *refused = QSize();
    if (!editor)
        return new QPixmap;
    QTextDocument *document = editor->document();
    const QSize size = textEditPictureSize(document, width, refused);
    if (!size.isValid())
        return new QPixmap;
    auto *pixmap = new QPixmap(size);
    if (pixmap->isNull())
        return pixmap;
    pixmap->fill(Qt::transparent);
    drawTextDocument(pixmap, document, editor->palette(), size);
    return pixmap;
}

QImage transparentImage(const QSize &size, QImage::Format format)
{
    QImage image(size, format);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

QImage renderTextImage(QTextDocument *document, const QPalette &palette, int width, QImage::Format format,
                       QSize *refused)
{
    if (refused)
        *refused = QSize();
    if (!document)
        return QImage();
    const QSize size = textEditPictureSize(document, width, refused);
    if (!size.isValid() || size.isEmpty())
        return QImage();
    QImage image = transparentImage(size, format);
    if (image.isNull())
        return image;
    drawTextDocument(&image, document, palette, size);
    return image;
}

namespace {

struct StripRun
{
    QString text;
    QTextCharFormat format;
    QFont font; // the run's own font over the document's default one, as the layout takes it
    qreal width;
};

// The width of a run's box as a painter sets the run: from its pen (or its ink, where that starts
// further left) to its last ink. The font metrics' box adds up whole-pixel advances while the
// painter places the glyphs at fractional ones, and over a run the two part by several pixels: a
// run drawn into its metrics' box was cut off at its end, or stood apart from the next one.
qreal paintedWidth(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    qreal left = 0;
    qreal right = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QVector<quint32> glyphs = run.glyphIndexes();
        const QVector<QPointF> positions = run.positions();
        for (int i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            // A glyph without ink (a space) still reaches to its pen, as in the metrics' box.
            const QRectF box = raw.boundingRect(glyphs.at(i));
            left = qMin(left, positions.at(i).x() + box.left());
            right = qMax(right, positions.at(i).x() + box.right());
        }
    }
    return right - left;
}

QList<StripRun> stripRuns(const QTextDocument *document, int *stripWidth, int *stripHeight)
{
    QList<StripRun> runs;
    qreal sum = 0;
    int height = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.text().isEmpty())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            // Whole: a painter would take what the run does not name from its device's font, not
            // from the document's.
            QFont font = format.font().resolve(document->defaultFont());
            font.resolve(QFont::AllPropertiesResolved);
            const QRectF box = QFontMetricsF(font).boundingRect(fragment.text());
            const qreal width = paintedWidth(fragment.text(), font);
            runs << StripRun{fragment.text(), format, font, width};
            sum = std::floor(sum + width);
            height = qMax(height, int(box.height()));
        }
    }
    *stripWidth = pictureSide(sum);
    *stripHeight = height;
    return runs;
}

} // namespace

QRect textStripRect(const QTextDocument *document)
{
    if (!document)
        return QRect();
    int w = 0, h = 0;
    stripRuns(document, &w, &h);
    return QRect(0, 0, w, h);
}

namespace {

// The strip's size for renderTextStrip; invalid when nothing is to be drawn.
QSize stripPictureSize(const QList<StripRun> &runs, int w, int h, QSize *refused)
{
    Q_UNUSED(runs)
    if (w <= 0 || h <= 0)
        return QSize();
    if (!textPictureFits(QSize(w, h))) {
        if (refused)
            *refused = QSize(w, h);
        return QSize();
    }
    return QSize(w, h);
}

void drawStripRuns(QPaintDevice *device, const QList<StripRun> &runs, Qt::Alignment flags, int h)
{
    QPainter painter(device);
    Qt::Alignment align = flags & ~Qt::AlignVertical_Mask;
    align |= (flags & Qt::AlignVertical_Mask) ? (flags & Qt::AlignVertical_Mask) : Qt::AlignBottom;
    qreal x = 0;
    for (const StripRun &run : runs) {
        painter.setFont(run.font);
        const QBrush brush = run.format.foreground();
        if (brush.style() == Qt::NoBrush)
            painter.setPen(QColor(255, 255, 255));
        else if (brush.style() == Qt::SolidPattern)
            painter.setPen(brush.color());
        else
            painter.setPen(QPen(brush, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // Never cut at the box: a glyph's smoothed edge may reach a little past its outline.
        painter.drawText(QRectF(x, 0, run.width, h), int(align | Qt::TextDontClip), run.text);
        x = qreal(int(x + run.width));
    }
}

} // namespace

QPixmap *renderTextStrip(QTextEdit *editor, Qt::Alignment flags, QSize *refused)
{
    if (refused)
        *refused = QSize();
    if (!editor)
        return new QPixmap;
    if (textTooLarge(editor->document())) {
        if (refused)
            *refused = QSize(pictureSide(kParagraphStop), pictureSide(kParagraphStop));
        return new QPixmap;
    }
    int w = 0, h = 0;
    const QList<StripRun> runs = stripRuns(editor->document(), &w, &h);
    const QSize size = stripPictureSize(runs, w, h, refused);
    if (!size.isValid())
        return new QPixmap;
    auto *pixmap = new QPixmap(size);
    if (pixmap->isNull())
        return pixmap;
    pixmap->fill(Qt::transparent);
    drawStripRuns(pixmap, runs, flags, h);
    return pixmap;
}

QImage renderTextStripImage(QTextDocument *document, Qt::Alignment flags, QImage::Format format, QSize *refused)
{
    if (refused)
        *refused = QSize();
    if (!document)
        return QImage();
    if (textTooLarge(document)) {
        if (refused)
            *refused = QSize(pictureSide(kParagraphStop), pictureSide(kParagraphStop));
        return QImage();
    }
    int w = 0, h = 0;
    const QList<StripRun> runs = stripRuns(document, &w, &h);
    const QSize size = stripPictureSize(runs, w, h, refused);
    if (!size.isValid())
        return QImage();
    QImage image = transparentImage(size, format);
    if (image.isNull())
        return image;
    drawStripRuns(&image, runs, flags, h);
    return image;
}

namespace {

// Offset of a piece of length inner in a space of length outer: start, end or centre.
int placeIn(Qt::Alignment align, Qt::Alignment start, Qt::Alignment end, int outer, int inner)
{
    if (align == start)
        return 0;
    if (align == end)
        return outer - inner;
    return (outer - inner) / 2;
}

// The smallest multiple of unit that is at least minimum (unit itself when it already is).
int coverLength(int unit, int minimum)
{
    if (unit >= minimum || unit <= 0)
        return unit;
    return unit * ((minimum + unit - 1) / unit);
}

} // namespace

QPoint textPagePlace(Qt::Alignment hAlign, Qt::Alignment vAlign, const QSize &region, const QSize &piece)
{
    return QPoint(placeIn(hAlign, Qt::AlignLeft, Qt::AlignRight, region.width(), piece.width()),
                  placeIn(vAlign, Qt::AlignTop, Qt::AlignBottom, region.height(), piece.height()));
}

QSize textStripLayout(int effect, Qt::Alignment hAlign, Qt::Alignment vAlign, const QSize &region,
                      const QSize &content, int interval, QVector<QPoint> *places)
{
    places->clear();
    const int cw = content.width();
    const int ch = content.height();
    const int w = region.width();
    const int h = region.height();
    // The pages keep the gap within the region's width; a project from elsewhere may hold any
    // number, and a gap of millions of pixels would make a strip of gigabytes that no sign takes.
    const int i = qBound(0, interval, int(kMaxPictureSide));
    if (effect == 1) {
        const int step = ch + i;
        const int length = coverLength(step, h);
        const int x = placeIn(hAlign, Qt::AlignLeft, Qt::AlignRight, w, cw);
        for (int y = 0;; y += step) {
            places->append(QPoint(x, y));
            if (y + ch - 1 >= length - 1)
                break;
        }
        return QSize(w, length);
    }
    const int step = cw + i;
    const int length = coverLength(step, w);
    const int y = placeIn(vAlign, Qt::AlignTop, Qt::AlignBottom, h, ch);
    for (int x = effect == 0 ? 0 : i; step > 0 && x + cw - 1 < length; x += step)
        places->append(QPoint(x, y));
    return QSize(length, h);
}

void splitTextPages(QList<QRect> *pages, const QTextDocument *document, int pageHeight)
{
    // An empty document has one empty line, but nothing to show on a page.
    if (!pages || !document || document->isEmpty())
        return;
    // Make sure the layout is there: size() lays out whatever is pending.
    const int docWidth = int(document->size().width());
    const int H = pageHeight;
    int top = 0;
    int used = 0;
    auto page = [&](int y, int h) { pages->append(QRect(0, y, docWidth, h)); };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        const qreal layoutY = layout->position().y();
        if (used == 0 && top == 0)
            top = int(layoutY);
        const qreal b = layout->boundingRect().height();
        if (used + b == H) {
            page(top, H);
            top = 0;
            used = 0;
        } else if (used + b < H) {
            used = int(used + b);
        } else {
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const qreal l = line.rect().height();
                const int lineTop = int(layoutY + line.rect().y());
                if (used == 0 && top == 0)
                    top = lineTop;
                if (used + l == H) {
                    page(top, H);
                    top = 0;
                    used = 0;
                } else if (used + l < H) {
                    used = int(used + l);
                } else if (used != 0) {
                    page(top, used);
                    used = int(l);
                    top = lineTop;
                } else {
                    page(top, int(l));
                    top = 0;
                }
            }
        }
    }
    if (used > 0)
        page(top, used);
}

QPixmap *reusePixmap(QPixmap *old, int width, int height)
{
    if (old && old->width() == width && old->height() == height)
        return old;
    delete old;
    return new QPixmap(width, height);
}

void pinTextFontSubstitutions()
{
    const QStringList installed = QFontDatabase().families();
    const struct {
        const char *family;
        const char *substitute;
    } pins[] = {{"Tahoma", "DejaVu Sans"}, {"宋体", "WenQuanYi Zen Hei"}, {"SimSun", "WenQuanYi Zen Hei"}};
    for (const auto &pin : pins) {
        const QString family = QString::fromUtf8(pin.family);
        const QString substitute = QString::fromUtf8(pin.substitute);
        if (installed.contains(family, Qt::CaseInsensitive) || !installed.contains(substitute, Qt::CaseInsensitive))
            continue;
        if (!QFont::substitutes(family).contains(substitute))
            QFont::insertSubstitution(family, substitute);
    }
}
