#ifndef RICHTEXTBYTES_H
#define RICHTEXTBYTES_H

#include <QByteArray>
#include <QString>

class QTextDocument;

// What the bytes of a text region's file hold, decoded: rich text (HTML) or plain text.
struct RichTextContent
{
    QString text;
    bool rich = false;
};

// Decodes a text region's file. HTML is decoded by its byte-order mark or declared charset; the
// rest, and plain text, as UTF-8 when the bytes are valid UTF-8 and otherwise as GB18030, the
// code page in which files made on the signs' original platform were written. Plain text ends
// at its first zero byte.
RichTextContent decodeRichTextBytes(const QByteArray &bytes);

// Older files store "bold off" as font weight 0, which Qt reads as its thinnest weight: such
// character formats get the normal weight back, so the text shows as it was meant to.
// Returns true when something was changed.
bool normaliseLegacyWeights(QTextDocument *document);

#endif // RICHTEXTBYTES_H
