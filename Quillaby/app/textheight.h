#ifndef TEXTHEIGHT_H
#define TEXTHEIGHT_H

class QTextBlock;
class QTextDocument;

// Qt's document layout places an unpaginated document on one page about 8.4 million pixels high
// (INT_MAX / 256): laying out a document that reaches past it never ends, whether one paragraph
// or many together get there. Text that could get there is measured here first, without the
// document's layout, and kept away from it: a renderer refuses it, an editor does not take it.
// The stop leaves room below the ceiling for what the measure leaves out (a table cell's
// narrower width, an editor window made narrower).
constexpr double kParagraphStop = 4000000;

// The layout of a table lays its cells out twice over, and so a table inside a table four times:
// its time doubles with every level (20 levels take seconds, 23 minutes). Text whose tables nest
// deeper than this is kept away from the layout as text too high is.
constexpr int kMaxTableNesting = 10;

// How deep the document's tables nest (0: no table, 1: tables with no table inside them), counted
// without laying anything out.
int tableNesting(const QTextDocument *document);

// Whether a paragraph laid out width pixels wide reaches stop pixels in height. Each line holds
// at least one character, so a paragraph of fewer characters than stop / its tallest line cannot.
bool paragraphReaches(const QTextBlock &block, int width, double stop);

// Whether the document laid out width pixels wide reaches stop pixels in height. Text that
// cannot reach ceiling pixels, at most every character on a line of its own with its paragraph's
// margins and line spacing, is not laid out at all (false). Otherwise the paragraphs are laid out
// as the document lays them out, a run of them at a time that cannot reach the ceiling together,
// until stop is reached; a paragraph that could reach the ceiling on its own (paragraphReaches)
// reaches it. stop is at most ceiling, and ceiling at most kParagraphStop. A document whose tables
// nest deeper than kMaxTableNesting reaches it too, whatever its height: it is never laid out.
bool textReaches(const QTextDocument *document, int width, double stop, double ceiling = kParagraphStop);

#endif // TEXTHEIGHT_H
