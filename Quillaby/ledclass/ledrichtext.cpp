#include "ledrichtext.h"
#include "filehelpers.h"

#include "boundedtextdocument.h"
#include "picturereader.h"
#include "richtextbytes.h"
#include "textheight.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace {

// Set on an editor whose text file held tables nested too deep to lay out (loadTextFile).
const char *const kTablesTooDeep = "karvelloTablesTooDeep";

} // namespace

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
    QFile file(path);
    if (!openRegularFile(file))
        return false;
    useBoundedDocument(editor);
    // The text goes into the document itself, with no page size, and the scratch editor gets no
    // scroll bars: it would lay the text out at its own width (again whenever a scroll bar came or
    // went) and where its cursor is, which cost most of a load, and a paragraph taller than Qt's
    // layout can place would never end there. The text is laid out once, at the region's width.
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextDocument *document = editor->document();
    document->setPageSize(QSizeF());
    const RichTextContent content = decodeRichTextBytes(file.readAll());
    file.close();
    editor->setProperty(kTablesTooDeep, false);
    if (content.rich && content.text.count(QLatin1String("<table"), Qt::CaseInsensitive) > kMaxTableNesting) {
        // Every change of the editor's document is laid out at once, and tables nested past what
        // the layout finishes would hold it for ever: they are counted in a document that is
        // never laid out, and such a text is not put in. It is refused as a text too large.
        CBoundedTextDocument parsed;
        parsed.setHtml(content.text);
        if (tableNesting(&parsed) > kMaxTableNesting) {
            document->clear();
            editor->setProperty(kTablesTooDeep, true);
            return true;
        }
    }
    if (content.rich)
        document->setHtml(content.text);
    else
        document->setPlainText(content.text);
    normaliseLegacyWeights(document);
    return true;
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

QPixmap *renderTextEdit(QTextEdit *editor, int width, QSize *refused)
{
    if (refused)
        *refused = QSize();
    if (!editor)
        return new QPixmap;
    QTextDocument *document = editor->document();
    if (width > 0) {
        const qreal stop = qMin(qreal(kMaxPicturePixels) / width, kParagraphStop);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (paragraphReaches(block, width, stop)) {
                if (refused)
                    *refused = QSize(width, pictureSide(stop));
                return new QPixmap;
            }
        }
    }
    // Paragraphs that each stay below the stop may still reach past the layout's page together.
    // Only text that could get there is measured, and only until it is too high for a picture.
    const double high = width > 0 ? qMin(qreal(kMaxPicturePixels) / width, kParagraphStop) : kParagraphStop;
    if (editor->property(kTablesTooDeep).toBool() || textReaches(document, width > 0 ? width : kUnwrappedWidth, high)) {
        if (refused)
            *refused = QSize(width > 0 ? width : pictureSide(high), pictureSide(high));
        return new QPixmap;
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
        return new QPixmap;
    }
    auto *pixmap = new QPixmap(qMax(0, w), qMax(0, h));
    if (pixmap->isNull())
        return pixmap;
    pixmap->fill(Qt::transparent);
    QPainter painter(pixmap);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = editor->palette();
    context.clip = QRectF(0, 0, w, h);
    document->documentLayout()->draw(&painter, context);
    return pixmap;
}

namespace {

struct StripRun
{
    QString text;
    QTextCharFormat format;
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
            const QRectF box = QFontMetricsF(format.font()).boundingRect(fragment.text());
            const qreal width = paintedWidth(fragment.text(), format.font());
            runs << StripRun{fragment.text(), format, width};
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

QPixmap *renderTextStrip(QTextEdit *editor, Qt::Alignment flags, QSize *refused)
{
    if (refused)
        *refused = QSize();
    if (!editor)
        return new QPixmap;
    if (editor->property(kTablesTooDeep).toBool()) {
        if (refused)
            *refused = QSize(pictureSide(kParagraphStop), pictureSide(kParagraphStop));
        return new QPixmap;
    }
    int w = 0, h = 0;
    const QList<StripRun> runs = stripRuns(editor->document(), &w, &h);
    if (w <= 0 || h <= 0)
        return new QPixmap;
    if (!textPictureFits(QSize(w, h))) {
        if (refused)
            *refused = QSize(w, h);
        return new QPixmap;
    }
    auto *pixmap = new QPixmap(w, h);
    if (pixmap->isNull())
        return pixmap;
    pixmap->fill(Qt::transparent);
    QPainter painter(pixmap);
    Qt::Alignment align = flags & ~Qt::AlignVertical_Mask;
    align |= (flags & Qt::AlignVertical_Mask) ? (flags & Qt::AlignVertical_Mask) : Qt::AlignBottom;
    qreal x = 0;
    for (const StripRun &run : runs) {
        painter.setFont(run.format.font());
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
    return pixmap;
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
