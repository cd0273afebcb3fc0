#ifndef FILEKIND_H
#define FILEKIND_H

#include <QString>
#include <QStringList>

// What stands under a name the operator gave as a file: a file, nothing, or something that is no
// file at all. Told apart so that a message says what is wrong with the name instead of saying
// that nothing is there.
enum class FileKind {
    Regular,   // a file (through symbolic links)
    Missing,   // nothing of that name (a folder on the way is missing or is no folder)
    Folder,
    Pipe,      // a named pipe (FIFO)
    Device,    // a character or block device
    Socket,
    LinkLoop,  // symbolic links that lead round in a loop, or too many of them
    NoAccess,  // a folder on the way may not be searched
    Other
};

// Looks at path without opening it (stat, through symbolic links).
FileKind fileKindOf(const QString &path);

// Why a name that is no file cannot be used, as the end of a sentence in the language loaded:
// "the file cannot be found", "it is a folder, not a file", "it is a named pipe (FIFO), not a
// file", ... Empty for a file.
QString fileKindReason(FileKind kind);

// A name as one line of text: control characters (line breaks, tabs, escape, the C1 controls and
// the Unicode line and paragraph separators) are shown as escapes (\n, \t, \x1B, \u2028) and a
// backslash as two. A message that names a file per line keeps one line per file whatever the
// name holds, and a terminal is never steered by a name.
QString printableName(const QString &name);
// The names, each made printable, one a line.
QString printableLines(const QStringList &names);

// A size in bytes as it is: "1,048,576 bytes (1 MiB)", "34,603,008 bytes (33 MiB)",
// "512 bytes"; grouped in the locale of the language loaded. The MiB are given with one decimal
// unless whole.
QString exactSizeText(qint64 bytes);

#endif // FILEKIND_H
