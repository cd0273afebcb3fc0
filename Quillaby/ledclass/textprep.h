#ifndef TEXTPREP_H
#define TEXTPREP_H

#include "filehelpers.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPair>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QTextOption>
#include <QVector>

// A text region's export picture made off the window's thread (CPicturePrep queues it), so a Send
// at the largest screen does not hold the window while the text is laid out, drawn, stacked into
// pages and encoded.
//
// What is made is the picture CLedTextWidget::prepareDownFile stores, pixel for pixel and so byte
// for byte under the same name: the same text bytes loaded into a document set up as the
// region's scratch editor sets up its own (TextDocumentStyle), laid out and drawn by the same
// functions (ledrichtext.h) into pictures of the format the window's pixmaps hold, cut into the
// same pages, placed by the same alignments and written by the same PNG writer. Everything a
// job needs is copied into it on the application's thread; the work reads no widget.

// What a text region's scratch editor gives its document and its drawing: the default font, text
// option, margin, indent and style sheet, and the palette the text is drawn with.
struct TextDocumentStyle
{
    QFont font;
    QTextOption option;
    qreal margin = 0;
    qreal indentWidth = 0;
    bool designMetrics = false;
    QString styleSheet;
    QPalette palette;
};
// The style as a scratch editor has it now. Only from the application's thread.
TextDocumentStyle textDocumentStyle();
// The format of a transparent pixmap of this display, which every picture of a text region's
// render is. Only from the application's thread.
QImage::Format transparentPixmapFormat();

// What the export picture of a text or a table made ahead takes from its region alike: how its
// pages are cut and placed, the format of the window's pixmaps, and where it is stored.
struct PagedPictureJob
{
    QSize size; // the region's
    bool continuous = true;
    int effect = 0;
    int interval = 0;
    Qt::Alignment hAlign;
    Qt::Alignment vAlign;
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    QString dir; // absolute, ending in "/"
    qint64 bandedPixels = 0;

    // Filled from a region's settings as they are now (inputs: anything with the fields above from
    // size to vAlign), on the application's thread.
    template <typename Inputs>
    void placeAs(const Inputs &inputs, const QString &folder, qint64 bands)
    {
        size = inputs.size;
        continuous = inputs.continuous;
        effect = inputs.effect;
        interval = inputs.interval;
        hAlign = inputs.hAlign;
        vAlign = inputs.vAlign;
        format = transparentPixmapFormat();
        dir = folder;
        bandedPixels = bands;
    }
};

// One text region's export picture to make, with the region's text and settings as they were
// when it was queued.
struct TextPictureJob : PagedPictureJob
{
    bool hasText = false; // false: the text file could not be read (nothing to show)
    QByteArray text;      // the file's bytes
    bool textTooLarge = false; // the file held more than kMaxTextFileBytes and was not read
    Qt::Alignment vAlignContinue;
    TextDocumentStyle style;
};

struct TextPictureResult
{
    bool made = false;  // the work ran to its end
    bool empty = true;  // no content picture: the region counts as empty
    QSize refused;      // the size of a picture too large to make (textPictureFits), else invalid
    QString name;       // the picture stored in dir; empty when there was nothing to store
    bool failed = false; // there was a picture and it could not be stored
    QVector<QPair<QString, FileStamp>> pictures; // the pictures inside the text, as read
};

// The export picture the job's text gives (a null picture when there is nothing to store), with
// the content's emptiness and refusal in *result. From any thread.
QImage makeTextExportImage(const TextPictureJob &job, TextPictureResult *result);
// That picture stored in the job's folder. From any thread.
TextPictureResult makeTextPicture(const TextPictureJob &job);

#endif // TEXTPREP_H
