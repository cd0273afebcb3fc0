#ifndef LEDRICHTEXT_H
#define LEDRICHTEXT_H

#include <QImage>
#include <QPoint>
#include <QVector>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>

class QByteArray;
class QPalette;
class QPixmap;
class QTextDocument;
class QTextEdit;

// Rich text into pictures, for the text and table regions. The editor passed in is a scratch
// editor that the caller made for the purpose and never shows; only its document is used. The
// functions keep no state; the caller owns every picture returned. The functions that take an
// editor or make a QPixmap are for the application's thread only; those on a bare document that
// make a QImage (loadTextBytes, renderTextImage, renderTextStripImage) serve any thread and draw
// the same pixels, so that a text's picture can be made off the window's thread (textprep.h).

// Reads a text region's file into the editor: HTML as rich text, anything else as plain text up
// to its first zero byte (see decodeRichTextBytes). Its point sizes, the default font's included,
// are converted for drawing it for a sign (useSignPointSizes): the document is not for saving. False, with the editor unchanged, when the
// file cannot be opened; an empty file gives an empty document and true.
// Pictures in the text are read through the bounded reader (useBoundedDocument). HTML whose tables
// nest deeper than the layout finishes (kMaxTableNesting) leaves the document empty, and
// renderTextEdit then refuses the text as too large; so does a file of more than
// kMaxTextFileBytes, which is not read (loadTooLargeText).
bool loadTextFile(const QString &path, QTextEdit *editor);
// The document a file too large to read gives: empty, and refused by the renders as a text too
// large, as text whose tables nest too deep is.
void loadTooLargeText(QTextDocument *document);
// The loading itself, for a file's bytes already read: the document gets the text as loadTextFile
// gives its editor's document (a null page size, so that nothing is laid out until a render sets
// its width; legacy weights normalised).
void loadTextBytes(const QByteArray &bytes, QTextDocument *document);

// Whether a text region's document shows nothing at all, as no text does: not one character in
// any paragraph (a line break alone draws nothing), no table, list, rule or background colour.
// Such a text (an empty file, or the empty paragraph the editor saves once its text is deleted)
// gives no picture, as a missing file does: a blank page would be exported, counted and sent. A
// text refused as too large is never one.
bool textShowsNothing(const QTextDocument *document);

// Gives the editor a document whose pictures are sized from their header first and refused above
// the bound (CBoundedTextDocument) unless it has one already; the old document's text is dropped.
void useBoundedDocument(QTextEdit *editor);

// Whether a text's picture of this size may be made: at most the pixels of the largest screen
// (kMaxPicturePixels). A longer text or larger letters would take gigabytes and seconds to draw,
// and no sign could be sent the picture.
bool textPictureFits(const QSize &size);

// The editor's document laid out width pixels wide (its margins included) and drawn into a
// transparent picture of width x the document's height. With width <= 0 the lines are not
// wrapped and the picture takes the document's natural width. A picture that does not fit
// (textPictureFits) is not made: the result is a null picture and *refused (when given) is the
// size it would have had; otherwise *refused becomes an invalid size.
QPixmap *renderTextEdit(QTextEdit *editor, int width, QSize *refused = nullptr);
// The same into a picture of format (the one a transparent pixmap of this display holds, so the
// pixels are the pixmap's), drawn with palette as the editor's; a null picture where that gives
// a null pixmap.
QImage renderTextImage(QTextDocument *document, const QPalette &palette, int width, QImage::Format format,
                       QSize *refused = nullptr);

// Size of the one-line strip of a document: the sum of its text runs' widths by the height of the
// tallest run, from (0, 0).
QRect textStripRect(const QTextDocument *document);

// All of the editor's text on one line, run after run, each in its own font and colour, line
// breaks, paragraph alignment and margins ignored. flags places each run vertically in the
// strip (bottom when it holds no vertical alignment). An empty document gives a null picture, and
// so does a strip that does not fit, with *refused as for renderTextEdit.
QPixmap *renderTextStrip(QTextEdit *editor, Qt::Alignment flags, QSize *refused = nullptr);
QImage renderTextStripImage(QTextDocument *document, Qt::Alignment flags, QImage::Format format,
                            QSize *refused = nullptr);

// A picture of that size and format, clear; null when it cannot be had (too large).
QImage transparentImage(const QSize &size, QImage::Format format);

// Where a page of the content, piece big, sits in a region of size region: at its start, end or
// centre by the alignments.
QPoint textPagePlace(Qt::Alignment hAlign, Qt::Alignment vAlign, const QSize &region, const QSize &piece);

// The moving strip of a region of size region: copies of the content one after another (down for
// effect 1, across otherwise; the gap interval between them, bounded to a picture's side), the
// strip covering the region. Returns the strip picture's size; *places gets each copy's place.
QSize textStripLayout(int effect, Qt::Alignment hAlign, Qt::Alignment vAlign, const QSize &region,
                      const QSize &content, int interval, QVector<QPoint> *places);

// Cuts a laid-out document into page rectangles of whole lines no taller than pageHeight where
// possible, appended to pages top to bottom; a line taller than a page gets a page of its own.
void splitTextPages(QList<QRect> *pages, const QTextDocument *document, int pageHeight);

// old when it exists with the size width x height, else a new picture of that size (not filled)
// after old is deleted.
QPixmap *reusePixmap(QPixmap *old, int width, int height);

// Maps the font families that text files made on Windows desktops name ("Tahoma", "宋体")
// onto installed fonts (DejaVu Sans, WenQuanYi Zen Hei) when those families themselves are not
// installed, so that a text renders the same on every machine. Safe to call more than once.
void pinTextFontSubstitutions();

#endif // LEDRICHTEXT_H
