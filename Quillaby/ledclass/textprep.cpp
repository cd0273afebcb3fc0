#include "textprep.h"

#include "appthreads.h"
#include "boundedtextdocument.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "picturereader.h"
#include "pngbands.h"
#include "signresolution.h"
#include "workwatch.h"

#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <optional>

namespace {

// One page of the content, placed in a picture of the region's size.
QImage pagePicture(const TextPictureJob &job, const QImage &content, const QRect &source)
{
    const int w = job.size.width();
    const int h = job.size.height();
    QImage page = transparentImage(QSize(w, h), job.format);
    if (page.isNull())
        return page;
    QPainter painter(&page);
    painter.drawImage(textPagePlace(job.hAlign, job.vAlign, QSize(w, h), source.size()), content, source);
    return page;
}

// The moving strip: copies of the content one after another, covering the region.
QImage stripPicture(const TextPictureJob &job, const QImage &content)
{
    const QRect whole(QPoint(0, 0), content.size());
    QVector<QPoint> places;
    const QSize size = textStripLayout(job.effect, job.hAlign, job.vAlign, job.size, content.size(),
                                       job.interval, &places);
    QImage strip = transparentImage(size, job.format);
    if (strip.isNull())
        return strip;
    QPainter painter(&strip);
    for (const QPoint &at : qAsConst(places))
        painter.drawImage(at, content, whole);
    return strip;
}

} // namespace

namespace {

// The style read last, kept for the rest of this turn of the event loop.
std::optional<TextDocumentStyle> &keptDocumentStyle()
{
    static std::optional<TextDocumentStyle> kept;
    return kept;
}

TextDocumentStyle readDocumentStyle()
{
    // Set up as loadTextFile sets up a region's scratch editor, then read back.
    QTextEdit editor;
    useBoundedDocument(&editor);
    editor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QTextDocument *document = editor.document();
    TextDocumentStyle style;
    // The sign's default font, as loadTextBytes gives the document, not the editor's.
    style.font = signDefaultFont();
    style.option = document->defaultTextOption();
    style.margin = document->documentMargin();
    style.indentWidth = document->indentWidth();
    style.designMetrics = document->useDesignMetrics();
    style.styleSheet = document->defaultStyleSheet();
    style.palette = editor.palette();
    return style;
}

// What a plain document has, where no editor may be made: a wrong picture rather than a widget
// made off the window's thread.
TextDocumentStyle plainDocumentStyle()
{
    QTextDocument document;
    TextDocumentStyle style;
    style.font = signDefaultFont();
    style.option = document.defaultTextOption();
    style.margin = document.documentMargin();
    style.indentWidth = document.indentWidth();
    style.designMetrics = document.useDesignMetrics();
    style.styleSheet = document.defaultStyleSheet();
    return style;
}

} // namespace

TextDocumentStyle textDocumentStyle()
{
    // A pass over every region of a project (the undo of a smaller screen queues a picture for
    // each of a thousand text regions) asked a scratch editor each time, most of that pass. The
    // style is read once a turn of the event loop and kept for the rest of it: what it is read
    // from (the sign's font, the editor's defaults) stays, and the palette an editor takes from
    // the application is read again at the next turn.
    // A scratch editor is a widget, and the style kept for a turn is the window's thread's.
    if (!onWindowThread("textDocumentStyle()"))
        return plainDocumentStyle();
    std::optional<TextDocumentStyle> &kept = keptDocumentStyle();
    if (!kept) {
        kept = readDocumentStyle();
        QTimer::singleShot(0, [] { keptDocumentStyle().reset(); });
    }
    return *kept;
}

QImage::Format transparentPixmapFormat()
{
    QPixmap pixmap(1, 1);
    pixmap.fill(Qt::transparent);
    return pixmap.toImage().format();
}

QImage makeTextExportImage(const TextPictureJob &job, TextPictureResult *result)
{
    result->empty = true;
    result->refused = QSize();
    if (!job.hasText || !job.size.isValid())
        return QImage();
    CBoundedTextDocument document;
    document.setDefaultFont(job.style.font);
    document.setDefaultTextOption(job.style.option);
    document.setDocumentMargin(job.style.margin);
    document.setIndentWidth(job.style.indentWidth);
    document.setUseDesignMetrics(job.style.designMetrics);
    document.setDefaultStyleSheet(job.style.styleSheet);
    QImage content;
    QList<QRect> pages;
    {
        const PictureReadLog read;
        if (job.textTooLarge)
            loadTooLargeText(&document);
        else
            loadTextBytes(job.text, &document);
        // An empty text is no content, as a missing file is (CLedTextWidget::formatGraphic).
        if (textShowsNothing(&document))
            return QImage();
        if (job.continuous && job.effect != 1) {
            content = renderTextStripImage(&document, job.vAlignContinue, job.format, &result->refused);
        } else {
            content = renderTextImage(&document, job.style.palette, job.size.width(), job.format, &result->refused);
            if (!job.continuous && !result->refused.isValid()) {
                splitTextPages(&pages, &document, job.size.height());
                // No page, no content (CLedTextWidget::formatGraphic).
                if (pages.isEmpty())
                    content = QImage();
            }
        }
        result->pictures = read.files();
    }
    result->empty = content.isNull();
    if (content.isNull())
        return QImage();
    // The strip, the one page, or every page stacked top to bottom in cells of the region's size.
    if (job.continuous)
        return stripPicture(job, content);
    if (pages.size() == 1)
        return pagePicture(job, content, pages.first());
    if (pages.isEmpty())
        return QImage();
    const int w = job.size.width();
    const int h = job.size.height();
    QImage stacked = transparentImage(QSize(w, pages.size() * h), job.format);
    if (stacked.isNull())
        return stacked;
    QPainter painter(&stacked);
    for (int n = 0; n < pages.size(); ++n) {
        const QImage page = pagePicture(job, content, pages.at(n));
        if (!page.isNull())
            painter.drawImage(QRect(0, n * h, w, h), page);
    }
    return stacked;
}

TextPictureResult makeTextPicture(const TextPictureJob &job)
{
    TextPictureResult result;
    const QImage picture = makeTextExportImage(job, &result);
    if (!picture.isNull()) {
        result.name = storePngInDown(pngBytesForDown(picture, job.bandedPixels, WorkWatch{downWriteStop(), {}}), job.dir);
        result.failed = result.name.isEmpty();
    }
    result.made = true;
    return result;
}
