#ifndef RICHTEXTBYTES_H
#define RICHTEXTBYTES_H

#include <QByteArray>
#include <QString>

class QFile;
class QTextDocument;

// The most of a text region's file that is ever read. A sign's text is kilobytes; the most any
// region can show, the largest picture (8096 x 8096 pixels) filled with letters a few pixels
// high, is a few million characters, some tens of megabytes even with markup around each letter.
// Past the bound a file is not read at all: it is held as its bytes, twice that once decoded and
// many times that once parsed (16 MiB of HTML take seconds and hundreds of megabytes), and Qt
// holds no byte array or string of 2 GiB or more, so a file of gigabytes read whole ended the
// program. Such a file counts as a text too large, as one too long or too tall to lay out does.
constexpr qint64 kMaxTextFileBytes = 64 * 1024 * 1024;

enum class TextFileBytes
{
    Missing,  // cannot be opened, or is a pipe, a device or a link
    Read,     // read whole
    TooLarge, // holds more than kMaxTextFileBytes: not read
};
// Reads a text region's file whole into *bytes, unless it holds more than kMaxTextFileBytes,
// which its size tells before anything is read (a file growing while it is read is read no further
// than the bound). *bytes is left empty unless the file was read.
TextFileBytes readTextFileBytes(const QString &path, QByteArray *bytes);
// The same from a file opened for reading already (at its start): what it held when it was opened,
// whatever is saved under its name since, as a save replaces the file rather than writing into it.
TextFileBytes readTextFileBytes(QFile &file, QByteArray *bytes);

// What the bytes of a text region's file hold, decoded: rich text (HTML) or plain text.
struct RichTextContent
{
    QString text;
    bool rich = false;
};

// Decodes a text region's file. HTML is decoded by its byte-order mark or declared charset; the
// rest, and plain text, as UTF-8 when the bytes are valid UTF-8 and otherwise as GB18030, the
// code page in which files made on Windows desktops were written. Plain text ends
// at its first zero byte.
RichTextContent decodeRichTextBytes(const QByteArray &bytes);

// Older files store "bold off" as font weight 0, which Qt reads as its thinnest weight: such
// character formats get the normal weight back, so the text shows as it was meant to.
// Returns true when something was changed.
bool normaliseLegacyWeights(QTextDocument *document);

#endif // RICHTEXTBYTES_H
