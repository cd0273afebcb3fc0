#include "filekind.h"

#include "language.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <sys/stat.h>

FileKind fileKindOf(const QString &path)
{
    if (path.isEmpty())
        return FileKind::Missing;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        switch (errno) {
        case ELOOP:
            return FileKind::LinkLoop;
        case EACCES:
            return FileKind::NoAccess;
        default:
            return FileKind::Missing;
        }
    }
    if (S_ISREG(st.st_mode))
        return FileKind::Regular;
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    if (S_ISFIFO(st.st_mode))
        return FileKind::Pipe;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return FileKind::Device;
    if (S_ISSOCK(st.st_mode))
        return FileKind::Socket;
    return FileKind::Other;
}

QString fileKindReason(FileKind kind)
{
    switch (kind) {
    case FileKind::Regular:
        return QString();
    case FileKind::Missing:
        return langText(QStringLiteral("FileKindMissing"), QStringLiteral("the file cannot be found"));
    case FileKind::Folder:
        return langText(QStringLiteral("FileKindFolder"), QStringLiteral("it is a folder, not a file"));
    case FileKind::Pipe:
        return langText(QStringLiteral("FileKindPipe"), QStringLiteral("it is a named pipe (FIFO), not a file"));
    case FileKind::Device:
        return langText(QStringLiteral("FileKindDevice"), QStringLiteral("it is a device, not a file"));
    case FileKind::Socket:
        return langText(QStringLiteral("FileKindSocket"), QStringLiteral("it is a socket, not a file"));
    case FileKind::LinkLoop:
        return langText(QStringLiteral("FileKindLinkLoop"),
                        QStringLiteral("its symbolic links lead round in a loop"));
    case FileKind::NoAccess:
        return langText(QStringLiteral("FileKindNoAccess"),
                        QStringLiteral("a folder on its way may not be opened (no permission)"));
    case FileKind::Other:
        break;
    }
    return langText(QStringLiteral("FileKindOther"), QStringLiteral("it is not a file"));
}

QString printableName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u == '\\')
            shown += QLatin1String("\\\\");
        else if (u == '\n')
            shown += QLatin1String("\\n");
        else if (u == '\r')
            shown += QLatin1String("\\r");
        else if (u == '\t')
            shown += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            shown += QString::asprintf("\\x%02X", unsigned(u));
        else if (u == 0x2028 || u == 0x2029)
            shown += QString::asprintf("\\u%04X", unsigned(u));
        else
            shown += c;
    }
    return shown;
}

QString printableLines(const QStringList &names)
{
    QStringList lines;
    lines.reserve(names.size());
    for (const QString &name : names)
        lines << printableName(name);
    return lines.join(QLatin1Char('\n'));
}

QString exactSizeText(qint64 bytes)
{
    const QLocale locale;
    const QString exact = langText(QStringLiteral("SizeBytes"), QStringLiteral("%1 bytes")).arg(locale.toString(bytes));
    constexpr qint64 mib = 1024 * 1024;
    if (bytes < mib)
        return exact;
    const QString mibs = bytes % mib == 0 ? locale.toString(bytes / mib)
                                          : locale.toString(double(bytes) / double(mib), 'f', 1);
    return exact + QStringLiteral(" (") + langText(QStringLiteral("SizeMiB"), QStringLiteral("%1 MiB")).arg(mibs)
        + QLatin1Char(')');
}
