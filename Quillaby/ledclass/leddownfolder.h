#ifndef LEDDOWNFOLDER_H
#define LEDDOWNFOLDER_H

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QVector>

#include <atomic>

class QColor;
class QFont;
class QPixmap;
struct FileStamp;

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

// fileMd5Hex of an operator's source file, remembered while the file stays as it was (see
// FileStamp), also across restarts (see openFileRecords), so unchanged pictures, music and videos
// are not read again on every export. A file modified in the last two seconds is never
// remembered: a rewrite within the clock's resolution could otherwise go unnoticed.
QString sourceMd5Hex(const QString &path);

// The name in down/ of a picture rendered earlier from an unchanged source file (as
// sourceMd5Hex judges it) at the same size, when that file is still there; empty otherwise.
// Rendering is deterministic, so the earlier bytes are the ones a new rendering would give.
QString renderedFromSource(const QString &source, const QSize &size, const QString &dir);
void rememberRendered(const QString &source, const QSize &size, const QString &name);

// Work an export can do before it walks its programs, several files at a time: hashing and picture
// encoding set the pace of a first export, and they run on every core this way.
struct DownPrepJob
{
    enum Kind { Copy, Hash, Png };
    Kind kind = Hash;
    // The operator's file: copied (Copy), hashed (Hash), or the picture rendered into image (Png).
    QString source;
    // Copy: the copy's suffix.
    QString suffix;
    // Png: the rendered picture and the size it was rendered for.
    QImage image;
    QSize size;
};
// Copies go into dir named by the MD5 of their bytes, and into mirror as well (a second folder the
// same files are bound for, such as a USB stick's) unless mirror is empty; a mirror copy that
// fails is left to the caller. Digests, copies and renderings are remembered, so copyResToDown,
// sourceMd5Hex and renderedFromSource find them done. Only settled sources are taken (see
// isSettledSource); the rest is left to the export's own calls.
void prepareDownFiles(const QVector<DownPrepJob> &jobs, const QString &dir, const QString &mirror);
// A source unchanged for long enough that its digest may be remembered (see sourceMd5Hex).
bool isSettledSource(const QString &path);
// Stores a picture as PNG (pngBytesForDown: Qt's writer, the banded one for the largest pictures)
// under hex(MD5 of the PNG bytes) + ".png" in dir, keeping a file already there only when it holds
// those bytes; returns that name, or an empty text for a null picture or when it cannot be
// written. Safe from any thread.
QString storeImageInDown(const QImage &image, const QString &dir);
// The same for PNG bytes already made: stored under hex(MD5 of png) + ".png".
QString storePngInDown(const QByteArray &png, const QString &dir);

// Whether pictures made ahead for a region are still wanted in down/. A region's work is given up
// when the region goes (its project closed, its window gone): its queued jobs make nothing, and
// one under way stores nothing more. A worker that stored after that would leave files for a
// project nobody has open, in a folder that may be on its way out.
class DownWriteGate
{
public:
    // From its return on, no store under the gate writes; a store under way gives up at its next
    // megabyte and is waited for until it has (its file never gets its name).
    void close();
    bool isOpen() const;
    // Set as close begins, read without waiting by the work under the gate, on whichever thread
    // it runs (see downWriteStop).
    const std::atomic<bool> *closing() const { return &m_closing; }

private:
    friend QString storePngInDown(const QByteArray &png, const QString &dir);
    mutable QMutex m_lock;
    bool m_open = true;
    std::atomic<bool> m_closing{false};
};
// While it lives, storePngInDown on this thread writes only through gate (none: as without).
class DownWriteScope
{
public:
    explicit DownWriteScope(DownWriteGate *gate);
    ~DownWriteScope();
    DownWriteScope(const DownWriteScope &) = delete;
    DownWriteScope &operator=(const DownWriteScope &) = delete;

private:
    DownWriteGate *m_previous;
};
// Whether storePngInDown on this thread would still write (no gate, or its gate open): work whose
// only product is a file in down/ stops before its slow parts once that file would be refused.
bool downWritesOpen();
// The same asked within the slow parts themselves, from any thread they spread to: the flag of
// this thread's gate, set once it closes (null without a gate). Work under a DownWriteScope hands
// it on to its decoder and encoder (see WorkWatch), so a picture whose region went stops within
// its decoding or encoding instead of taking a core for seconds more.
const std::atomic<bool> *downWriteStop();
// What a picture made ahead of an export from source (see pictureprep.h) leaves for the next
// exports and runs: the source's digest and its rendering at size, both as the file was when it was
// read (before) and only when it stayed so to the end of the work (after) and had not changed for
// two seconds when it was read (settled), as sourceMd5Hex and rememberRendered would keep them.
void keepPreparedRendering(const QString &source, const FileStamp &before, const FileStamp &after, bool settled,
                           const QString &md5, const QSize &size, const QString &name);

// Whether dir + name is a regular file holding the bytes its name promises: a content name
// (hex MD5, ".", a suffix) and those very bytes (see fileHoldsDigest, which reads only a file not
// checked before or changed since). A file made earlier and cut short or changed on disk since is
// no longer taken for what its name says.
bool isWholeDownFile(const QString &dir, const QString &name);

// A plain file name without any folder part ("abc.png", not "../x", "a/b", "C:x", "." or "..").
// Names read from project files are kept only when they pass, so they can never point outside
// the folder they are meant for.
bool isBareFileName(const QString &name);
// name when it is bare, otherwise an empty text and a debug line naming what, where it came from.
QString bareFileName(const QString &name, const char *what);

// storeImageInDown for the picture a pixmap holds (the same bytes and name); empty for a null
// pixmap.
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
// The three text pictures below are drawn for a sign: a font's point size is taken as a 96-dpi
// desktop takes it, whatever the desktop's (signFont).
//
// The text drawn into a picture of its own in one cell width per character; null for an empty
// text. The picture holds all the text's ink: it is as high as the font's ascent and descent (more
// where a glyph reaches beyond them), with the baseline at the ascent, and its left edge is where
// the text's ink begins. The digit strip ("0123456789") is laid out as textToCellStrip lays it.
// The caller owns the picture.
QPixmap *textToPixmap(const QString &text, const QFont &font, const QColor &color);
// A text the controller cuts into equal cells (the digit strip, the extra number and unit strips
// of the count regions, the clock's digit, symbol and character pictures): n characters in n cells
// of width c, the picture n x c wide, and every character's whole ink inside its own cell, pixel
// for pixel as the character drawn alone. c is truncate(w / n + 0.8) for the text's bounding width
// w, widened only to the widest single character's ink. The digit strip's digits are centred in
// their cells, any other character starts where its pen would at the cell's left edge, moved in
// as far as its ink needs. Rows and baseline as textToPixmap; one character is textToPixmap's
// picture. Null for an empty text; the caller owns the picture.
QPixmap *textToCellStrip(const QString &text, const QFont &font, const QColor &color);
// A text the controller cuts at the right edges sent with it (a clock line's glyph strip, a
// real-time text resource): edges[i] is the right edge of character i (of text's QChars) in the
// picture. The edges follow the metrics' bounding widths of the first 1, 2, ... characters, a
// character's share widened only where its ink would not fit; each character's whole ink lies
// between its own two edges, against the right one, pixel for pixel as the character drawn alone.
// Width as textToPixmap's rule for the last edge, rows and baseline as textToPixmap. Null (and no
// edges) for an empty text; the caller owns the picture.
QPixmap *textToPositionedStrip(const QString &text, const QFont &font, const QColor &color, QList<int> *edges);
// The same three pictures as QImages in the format they are drawn in (a null picture for none),
// from any thread: a pixmap made of one holds what the functions above give.
QImage textToImage(const QString &text, const QFont &font, const QColor &color);
QImage textToCellStripImage(const QString &text, const QFont &font, const QColor &color);
QImage textToPositionedStripImage(const QString &text, const QFont &font, const QColor &color, QList<int> *edges);

#endif // LEDDOWNFOLDER_H
