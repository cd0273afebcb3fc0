#include "textheight.h"

#include <QFontMetricsF>
#include "boundedtextdocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <utility>
#include <vector>

namespace {

qreal tallestLine(const QTextBlock &block)
{
    const QFont base = block.document()->defaultFont();
    qreal tallest = QFontMetricsF(block.charFormat().font().resolve(base)).height();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
        tallest = qMax(tallest, QFontMetricsF(it.fragment().charFormat().font().resolve(base)).height());
    return tallest;
}

// A line of the given natural height as the paragraph's line spacing sets it, never less.
qreal spacedLine(const QTextBlockFormat &format, qreal line)
{
    const qreal value = format.lineHeight();
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        return line * qMax(qreal(1), value / 100);
    case QTextBlockFormat::FixedHeight:
    case QTextBlockFormat::MinimumHeight:
        return qMax(line, value);
    case QTextBlockFormat::LineDistanceHeight:
        return line + qMax(qreal(0), value);
    default:
        return line;
    }
}

qreal blockMargins(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    return qMax(qreal(0), format.topMargin()) + qMax(qreal(0), format.bottomMargin());
}

// The paragraph's lines laid out width pixels wide, added up until they reach stop: beginnings of
// the paragraph twice as long each time, so that a paragraph far past the stop is not shaped
// whole. The lines of a beginning are the paragraph's first lines (but for the last, cut short).
qreal linesUpTo(const QTextBlock &block, int width, qreal stop, bool spaced)
{
    const QFont base = block.document()->defaultFont();
    const QString text = block.text();
    const QTextBlockFormat format = block.blockFormat();
    QTextOption option = block.document()->defaultTextOption();
    option.setAlignment(Qt::AlignLeft);
    for (int length = 65536;; length *= 2) {
        const bool whole = length >= text.size();
        QTextLayout layout(whole ? text : text.left(length), base);
        layout.setFormats(block.textFormats());
        layout.setTextOption(option);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && height < stop; line = layout.createLine()) {
            line.setLineWidth(width);
            height += spaced ? spacedLine(format, line.height()) : line.height();
        }
        layout.endLayout();
        if (height >= stop || whole)
            return height;
    }
}

} // namespace

int tableNesting(const QTextDocument *document)
{
    if (!document)
        return 0;
    // Frames with the number of tables around them and in them; walked without recursion, for
    // pasted text may nest thousands deep.
    int deepest = 0;
    std::vector<std::pair<const QTextFrame *, int>> frames{{document->rootFrame(), 0}};
    while (!frames.empty()) {
        const auto [frame, around] = frames.back();
        frames.pop_back();
        const int depth = around + (qobject_cast<const QTextTable *>(frame) ? 1 : 0);
        deepest = qMax(deepest, depth);
        for (const QTextFrame *child : frame->childFrames())
            frames.emplace_back(child, depth);
    }
    return deepest;
}

bool paragraphReaches(const QTextBlock &block, int width, double stop)
{
    if (block.length() * tallestLine(block) < stop)
        return false;
    return linesUpTo(block, width, stop, false) >= stop;
}

bool textReaches(const QTextDocument *document, int width, double stop, double ceiling)
{
    if (!document)
        return false;
    if (tableNesting(document) > kMaxTableNesting)
        return true;
    width = qMax(1, width);
    stop = qMin(stop, ceiling);
    // At most every character on a line of its own.
    const auto bound = [](const QTextBlock &block) {
        return blockMargins(block) + block.length() * spacedLine(block.blockFormat(), tallestLine(block));
    };
    qreal total = 0;
    for (QTextBlock block = document->begin(); block.isValid() && total < ceiling; block = block.next())
        total += bound(block);
    if (total < ceiling)
        return false;
    // Runs of paragraphs that cannot reach the ceiling together are laid out in a document of
    // their own: what a paragraph holds is laid out as in the document itself (a word wider than
    // the line, for one, is not broken as a bare line breaks it), which the bounds only exceed.
    qreal height = 0;
    QTextBlock block = document->begin();
    while (block.isValid()) {
        const QTextBlock first = block;
        QTextBlock last = block;
        qreal run = 0;
        for (; block.isValid(); block = block.next()) {
            qreal most = bound(block);
            if (most >= ceiling) {
                most = linesUpTo(block, width, ceiling, true) + blockMargins(block);
                if (most >= ceiling)
                    return true;
            }
            if (run > 0 && run + most >= ceiling)
                break;
            run += most;
            last = block;
        }
        CBoundedTextDocument part;
        part.setDefaultFont(document->defaultFont());
        part.setDefaultTextOption(document->defaultTextOption());
        part.setDocumentMargin(document->documentMargin());
        part.setBaseUrl(document->baseUrl());
        QTextCursor from(first);
        from.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        QTextCursor into(&part);
        into.setBlockFormat(first.blockFormat());
        into.setBlockCharFormat(first.charFormat());
        into.insertFragment(from.selection());
        part.setTextWidth(width);
        height += part.size().height();
        if (height >= stop)
            return true;
    }
    return false;
}
