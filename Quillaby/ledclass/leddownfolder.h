#ifndef LEDDOWNFOLDER_H
#define LEDDOWNFOLDER_H

#include <QString>

class QColor;
class QFont;
class QPixmap;
class QSize;

// The download folder of the working directory: everything a controller is sent lies there, each
// file named by the MD5 of its own bytes (32 lower-case hex digits, ".", a suffix), so equal
// content is stored once and a file present under its name is never written again.
extern const QString gDownDir; // "down/"

// Lower-case hex MD5 of a file's bytes; empty when the file cannot be read.
QString fileMd5Hex(const QString &path);

// Whether the file at path holds the bytes whose lower-case hex MD5 is md5. A copy this program
// wrote or checked is trusted while it stays the same file unchanged (see knownFileDigest), so
// a re-export looks at its copies without reading them; any other file is read.
bool fileHoldsDigest(const QString &path, const QString &md5);

// fileMd5Hex of an operator's source file, remembered while the file stays as it was (same size
// and modification time), so unchanged pictures, music and videos are not read again on every
// export. A file modified in the last two seconds is never remembered: a rewrite within the
// clock's resolution could otherwise go unnoticed.
QString sourceMd5Hex(const QString &path);

// The name in down/ of a picture rendered earlier from an unchanged source file (as
// sourceMd5Hex judges it) at the same size, when that file is still there; empty otherwise.
// Rendering is deterministic, so the earlier bytes are the ones a new rendering would give.
QString renderedFromSource(const QString &source, const QSize &size, const QString &dir);
void rememberRendered(const QString &source, const QSize &size, const QString &name);

// A plain file name without any folder part ("abc.png", not "../x", "a/b", "C:x", "." or "..").
// Names read from project files are kept only when they pass, so they can never point outside
// the folder they are meant for.
bool isBareFileName(const QString &name);
// name when it is bare, otherwise an empty text and a debug line naming what, where it came from.
QString bareFileName(const QString &name, const char *what);

// Stores a picture as PNG under hex(MD5 of the PNG bytes) + ".png" in dir; returns that name, or
// an empty text for a null picture or when it cannot be written.
QString savePixmapToDown(const QPixmap *pixmap, const QString &dir);
// Keeps name pointing at a copy of src in dir named by the MD5 of its content + src's suffix;
// copies only when that file is not there yet. name is emptied when no valid copy exists.
void copyResToDown(QString &src, QString &name, const QString &dir);
// The same with the copy's suffix given, for a source whose name does not tell its content.
void copyResToDown(QString &src, QString &name, const QString &dir, const QString &suffix);
// Whether the recorded copy exists and matches its name (nothing recorded and no source: true).
// Clears a name whose file does not match, and a source that no longer exists.
bool isResInDown(QString &src, QString &name, const QString &dir);
// total grows by the size of down/ + name when that file exists.
void addDownFileSize(const QString &name, qint64 &total);
// The text drawn into a picture of its own in one cell width per character; null for an empty
// text. The caller owns the picture.
QPixmap *textToPixmap(const QString &text, const QFont &font, const QColor &color);

#endif // LEDDOWNFOLDER_H
