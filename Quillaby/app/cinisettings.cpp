#include "cinisettings.h"

#include "filehelpers.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>

#include <algorithm>

namespace {

QTextCodec *fileCodec()
{
    static QTextCodec *codec = QTextCodec::codecForName("GB2312");
    return codec ? codec : QTextCodec::codecForName("UTF-8");
}

QStringList splitPath(const QString &path)
{
    QStringList parts;
    const QStringList raw = path.split(QLatin1Char('/'));
    for (const QString &p : raw) {
        if (!p.isEmpty())
            parts << p;
    }
    return parts;
}

bool samePrefix(const QStringList &a, const QStringList &b, int n)
{
    if (a.size() < n || b.size() < n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (a.at(i).compare(b.at(i), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

// The names one level below the group path among the keys, each in its first spelling (names that
// differ only by case are one name): the keys right below it, or the groups below it.
QStringList childNames(const QStringList &keys, const QStringList &group, bool groups)
{
    const int depth = group.size();
    QStringList out;
    QSet<QString> seen;
    for (const QString &k : keys) {
        const QStringList have = splitPath(k);
        const bool below = groups ? have.size() > depth + 1 : have.size() == depth + 1;
        if (!below || !samePrefix(have, group, depth))
            continue;
        const QString folded = have.at(depth).toLower();
        if (!seen.contains(folded)) {
            seen.insert(folded);
            out << have.at(depth);
        }
    }
    return out;
}

// A key or group name as it is written in the file: "\" separates groups, "%XX" and "%UXXXX" are
// escaped characters (the form Qt's INI writer uses), other bytes are GB2312 text.
QString unescapedKey(const QByteArray &raw)
{
    QString out;
    QByteArray run;
    const auto flush = [&]() {
        if (!run.isEmpty())
            out += fileCodec()->toUnicode(run);
        run.clear();
    };
    int i = 0;
    while (i < raw.size()) {
        const char ch = raw.at(i);
        if (ch == '\\') {
            flush();
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == raw.size() - 1) {
            run += ch;
            ++i;
            continue;
        }
        int first = i + 1;
        int digits = 2;
        if (raw.at(first) == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const uint code = first + digits <= raw.size() ? raw.mid(first, digits).toUInt(&ok, 16) : 0;
        if (!ok) {
            run += '%';
            ++i;
            continue;
        }
        flush();
        out += QChar(ushort(code));
        i = first + digits;
    }
    flush();
    return out;
}

// A name in the form Qt's INI writer gives it: letters, digits, "_", "-" and "." as they are,
// "/" as "\", anything else as %XX or %UXXXX.
QByteArray escapedKey(const QString &key)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const QChar c : key) {
        const ushort ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            out += hex[(ch >> 12) & 0xF];
            out += hex[(ch >> 8) & 0xF];
            out += hex[(ch >> 4) & 0xF];
            out += hex[ch & 0xF];
        }
    }
    return out;
}

// ---- values, in the escaped form of Qt's INI files ----

QVariant stringToVariant(const QString &s)
{
    if (s.startsWith(QLatin1Char('@'))) {
        if (s.endsWith(QLatin1Char(')'))) {
            if (s.startsWith(QLatin1String("@ByteArray(")))
                return QVariant(s.mid(11, s.size() - 12).toLatin1());
            if (s.startsWith(QLatin1String("@String(")))
                return QVariant(s.mid(8, s.size() - 9));
            if (s.startsWith(QLatin1String("@Variant("))) {
                QByteArray a = s.mid(9, s.size() - 10).toLatin1();
                QDataStream stream(&a, QIODevice::ReadOnly);
                stream.setVersion(QDataStream::Qt_4_0);
                QVariant result;
                stream >> result;
                return result;
            }
            if (s == QLatin1String("@Invalid()"))
                return QVariant();
        }
        if (s.startsWith(QLatin1String("@@")))
            return QVariant(s.mid(1));
    }
    return QVariant(s);
}

QString variantToString(const QVariant &v)
{
    switch (v.type()) {
    case QVariant::Invalid:
        return QStringLiteral("@Invalid()");
    case QVariant::ByteArray: {
        const QByteArray a = v.toByteArray();
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(a.constData(), a.size()) + QLatin1Char(')');
    }
    case QVariant::String:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::Bool:
    case QVariant::Double: {
        QString result = v.toString();
        if (result.contains(QChar::Null))
            result = QStringLiteral("@String(") + result + QLatin1Char(')');
        else if (result.startsWith(QLatin1Char('@')))
            result.prepend(QLatin1Char('@'));
        return result;
    }
    default: {
        QByteArray a;
        {
            QDataStream stream(&a, QIODevice::WriteOnly);
            stream.setVersion(QDataStream::Qt_4_0);
            stream << v;
        }
        return QStringLiteral("@Variant(") + QString::fromLatin1(a.constData(), a.size()) + QLatin1Char(')');
    }
    }
}

void chopTrailingSpaces(QString &s, int limit)
{
    while (s.size() > limit && (s.endsWith(QLatin1Char(' ')) || s.endsWith(QLatin1Char('\t'))))
        s.chop(1);
}

// Reads a value as Qt's INI reader does: escapes, quotes, and unquoted commas that make a list.
QVariant decodeValue(const QByteArray &str)
{
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                      {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    const int to = str.size();
    QString current;
    QStringList list;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    int chopLimit = 0;
    int i = 0;
    const auto skipSpaces = [&]() {
        while (i < to && (str.at(i) == ' ' || str.at(i) == '\t'))
            ++i;
        chopLimit = current.size();
    };
    const auto numberEscape = [&](int base) {
        uint v = 0;
        while (i < to) {
            const char c = str.at(i);
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0 || d >= base)
                break;
            v = v * uint(base) + uint(d);
            ++i;
        }
        current += QChar(ushort(v));
    };
    skipSpaces();
    while (i < to) {
        const char ch = str.at(i);
        if (ch == '\\') {
            ++i;
            if (i >= to)
                break;
            const char e = str.at(i++);
            bool done = false;
            for (const auto &pair : escapes) {
                if (e == pair[0]) {
                    current += QLatin1Char(pair[1]);
                    done = true;
                    break;
                }
            }
            if (done)
                continue;
            if (e == 'x') {
                if (i < to && isxdigit(uchar(str.at(i))))
                    numberEscape(16);
            } else if (e >= '0' && e <= '7') {
                --i;
                numberEscape(8);
            } else if (e == '\n' || e == '\r') {
                if (i < to && (str.at(i) == '\n' || str.at(i) == '\r') && str.at(i) != e)
                    ++i;
            }
            chopLimit = current.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
        } else if (ch == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces(current, chopLimit);
            isList = true;
            list << current;
            current.clear();
            quoted = false;
            ++i;
            skipSpaces();
        } else {
            int j = i + 1;
            while (j < to && str.at(j) != '\\' && str.at(j) != '"' && str.at(j) != ',')
                ++j;
            current += fileCodec()->toUnicode(str.constData() + i, j - i);
            i = j;
        }
    }
    if (!quoted)
        chopTrailingSpaces(current, chopLimit);
    if (!isList)
        return stringToVariant(current);
    list << current;
    for (const QString &s : qAsConst(list)) {
        if (s.startsWith(QLatin1Char('@')) && !s.startsWith(QLatin1String("@@"))) {
            QVariantList variants;
            for (const QString &each : qAsConst(list))
                variants << stringToVariant(each);
            return variants;
        }
    }
    for (QString &s : list) {
        if (s.startsWith(QLatin1String("@@")))
            s.remove(0, 1);
    }
    return list;
}

void appendEscaped(const QString &str, QByteArray &result)
{
    QTextCodec *codec = fileCodec();
    const bool useCodec = !str.startsWith(QLatin1String("@ByteArray(")) && !str.startsWith(QLatin1String("@Variant("));
    const int start = result.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const auto isHexDigit = [](ushort c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (const QChar qc : str) {
        const ushort ch = qc.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(ch)) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0': result += "\\0"; escapeNextIfDigit = true; break;
        case '\a': result += "\\a"; break;
        case '\b': result += "\\b"; break;
        case '\f': result += "\\f"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\v': result += "\\v"; break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            // A character the file's encoding cannot hold is written as an escape rather than
            // lost as "?": a folder name in another script reads back as it was.
            if (ch <= 0x1F || (ch >= 0x7F && (!useCodec || qc.isSurrogate() || !codec->canEncode(qc)))) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (ch >= 0x7F) {
                result += codec->fromUnicode(&qc, 1);
            } else {
                result += char(ch);
            }
        }
    }
    if (needsQuotes
        || (start < result.size() && (result.at(start) == ' ' || result.at(result.size() - 1) == ' '))) {
        result.insert(start, '"');
        result += '"';
    }
}

QByteArray encodeValue(const QVariant &value)
{
    QByteArray out;
    if (value.type() == QVariant::StringList
        || (value.type() == QVariant::List && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        if (items.isEmpty())
            return QByteArrayLiteral("@Invalid()");
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0)
                out += ", ";
            appendEscaped(variantToString(items.at(i)), out);
        }
        return out;
    }
    appendEscaped(variantToString(value), out);
    return out;
}

// ---- the file's lines ----

// One line of an INI file as bytes. A key line knows its full key (groups joined by "/") and
// where its value starts and ends (a ";" comment after it stays); a value continued over further
// lines holds them all. Comments, blank lines and lines without "=" are kept as they are.
struct IniLine
{
    QByteArray text; // without the line end
    QByteArray eol;
    bool section = false;
    bool key = false;
    QString group;   // lower case; "" for the general group
    QString spelledGroup;
    QString fullKey; // lower case
    QString spelledKey;
    int valueStart = 0;
    int valueEnd = 0;
};

bool continues(const QByteArray &t)
{
    int n = 0;
    for (int i = t.size() - 1; i >= 0 && t.at(i) == '\\'; --i)
        ++n;
    return n % 2 == 1;
}

// Where a value ends: before an unquoted ";" (and the blanks before it), else at the line's end.
int valueEndOf(const QByteArray &text, int from)
{
    bool inQuotes = false;
    int lastInk = from;
    for (int i = from; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\\') {
            ++i;
            lastInk = qMin(i + 1, int(text.size()));
            continue;
        }
        if (c == '"')
            inQuotes = !inQuotes;
        else if (c == ';' && !inQuotes)
            return lastInk;
        if (c != ' ' && c != '\t')
            lastInk = i + 1;
    }
    return text.size();
}

QVector<IniLine> parseIni(const QByteArray &bytes)
{
    QVector<IniLine> lines;
    QString group;
    QString spelledGroup;
    int pos = 0;
    // A line ends at "\n", "\r\n" or a lone "\r", as in Qt's reader.
    const auto nextLine = [&](QByteArray &text, QByteArray &eol) {
        int end = pos;
        while (end < bytes.size() && bytes.at(end) != '\n' && bytes.at(end) != '\r')
            ++end;
        int next = end;
        if (next < bytes.size())
            next += (bytes.at(next) == '\r' && next + 1 < bytes.size() && bytes.at(next + 1) == '\n') ? 2 : 1;
        text = bytes.mid(pos, end - pos);
        eol = bytes.mid(end, next - end);
        pos = next;
    };
    while (pos < bytes.size()) {
        IniLine line;
        nextLine(line.text, line.eol);
        const QByteArray trimmed = line.text.trimmed();
        if (trimmed.startsWith('[')) {
            const int close = trimmed.indexOf(']');
            QString name = unescapedKey(trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed());
            if (name.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                name.clear();
            else if (name.compare(QLatin1String("%General"), Qt::CaseInsensitive) == 0)
                name = QStringLiteral("General");
            name = splitPath(name).join(QLatin1Char('/'));
            line.section = true;
            spelledGroup = name;
            group = name.toLower();
        } else if (!trimmed.isEmpty() && trimmed.at(0) != ';' && trimmed.at(0) != '#') {
            const int eq = line.text.indexOf('=');
            const QString name = eq > 0 ? splitPath(unescapedKey(line.text.left(eq).trimmed())).join(QLatin1Char('/'))
                                        : QString();
            if (!name.isEmpty()) {
                line.key = true;
                line.spelledKey = spelledGroup.isEmpty() ? name : spelledGroup + QLatin1Char('/') + name;
                line.fullKey = line.spelledKey.toLower();
                line.valueStart = eq + 1;
                while (line.valueStart < line.text.size()
                       && (line.text.at(line.valueStart) == ' ' || line.text.at(line.valueStart) == '\t'))
                    ++line.valueStart;
                // A value that ends in an odd number of backslashes goes on on the next line.
                while (continues(line.text) && pos < bytes.size()) {
                    QByteArray more, eol;
                    nextLine(more, eol);
                    line.text += line.eol + more;
                    line.eol = eol;
                }
                line.valueEnd = valueEndOf(line.text, line.valueStart);
            }
        }
        line.group = group;
        line.spelledGroup = spelledGroup;
        lines << line;
    }
    return lines;
}

// The file's bytes; *readable is false only for a file that exists but cannot be read.
QByteArray readAllOf(const QString &path, bool *exists, bool *readable)
{
    QFile f(path);
    *exists = f.exists();
    *readable = true;
    if (!*exists)
        return QByteArray();
    // A pipe would hold the start until a writer came, a device such as /dev/zero would be read
    // without end: only a regular file (or a link to one) is read.
    if (!openRegularFile(f)) {
        *readable = false;
        return QByteArray();
    }
    return f.readAll();
}

} // namespace

CIniSettings::CIniSettings(const QString &fileName)
    : m_fileName(fileName)
{
    bool exists = false;
    bool readable = true;
    const QByteArray bytes = readAllOf(fileName, &exists, &readable);
    if (!readable)
        m_status = QSettings::AccessError;
    for (const IniLine &line : parseIni(bytes)) {
        if (!line.key)
            continue;
        Entry &entry = m_entries[line.fullKey];
        if (entry.spelled.isEmpty())
            entry.spelled = line.spelledKey;
        // A key given twice takes its last value, as Qt's reader does.
        entry.value = decodeValue(line.text.mid(line.valueStart, line.valueEnd - line.valueStart));
    }
}

CIniSettings::~CIniSettings()
{
    sync();
}

QString CIniSettings::fullKey(const QString &key) const
{
    QStringList parts = m_groups;
    parts += splitPath(key);
    return parts.join(QLatin1Char('/'));
}

QStringList CIniSettings::spelledKeys() const
{
    QStringList keys;
    keys.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        keys << e.spelled;
    std::sort(keys.begin(), keys.end());
    return keys;
}

QString CIniSettings::resolve(const QString &full) const
{
    const QStringList want = splitPath(full);
    if (want.isEmpty())
        return QString();
    const auto it = m_entries.constFind(full.toLower());
    if (it != m_entries.cend())
        return it->spelled;
    // No such key: spell as many leading groups as possible the way the file does.
    QStringList spelled = want;
    int known = 0;
    for (const QString &k : spelledKeys()) {
        const QStringList have = splitPath(k);
        // Only group names count (never a key's own last segment).
        int n = 0;
        while (n < want.size() - 1 && n < have.size() - 1 && samePrefix(have, want, n + 1))
            ++n;
        if (n > known) {
            known = n;
            for (int i = 0; i < n; ++i)
                spelled[i] = have.at(i);
        }
    }
    return spelled.join(QLatin1Char('/'));
}

QVariant CIniSettings::value(const QString &key, const QVariant &defaultValue) const
{
    const auto it = m_entries.constFind(fullKey(key).toLower());
    return it == m_entries.cend() ? defaultValue : it->value;
}

QString CIniSettings::text(const QString &key, const QString &defaultValue) const
{
    const QVariant v = value(key, defaultValue);
    if (v.type() == QVariant::StringList || v.type() == QVariant::List)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool CIniSettings::textToBool(const QString &text)
{
    return !(text.isEmpty() || text == QLatin1String("0")
             || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

bool CIniSettings::flag(const QString &key, bool defaultValue) const
{
    if (!contains(key))
        return defaultValue;
    return textToBool(text(key));
}

void CIniSettings::setValue(const QString &key, const QVariant &value)
{
    const QString spelled = resolve(fullKey(key));
    if (spelled.isEmpty())
        return;
    const QString folded = spelled.toLower();
    Entry &entry = m_entries[folded];
    if (entry.spelled.isEmpty())
        entry.spelled = spelled;
    entry.value = value;
    m_setKeys.insert(folded);
    m_dirty = true;
}

bool CIniSettings::contains(const QString &key) const
{
    return m_entries.contains(fullKey(key).toLower());
}

namespace {

bool underPrefix(const QString &key, const QString &prefix)
{
    return prefix.isEmpty() || key == prefix || key.startsWith(prefix + QLatin1Char('/'));
}

} // namespace

void CIniSettings::remove(const QString &key)
{
    const QString prefix = fullKey(key).toLower();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (underPrefix(it.key(), prefix))
            it = m_entries.erase(it);
        else
            ++it;
    }
    for (auto it = m_setKeys.begin(); it != m_setKeys.end();) {
        if (underPrefix(*it, prefix))
            it = m_setKeys.erase(it);
        else
            ++it;
    }
    m_removedPrefixes << prefix;
    m_dirty = true;
}

void CIniSettings::beginGroup(const QString &prefix)
{
    m_groups += splitPath(prefix);
}

void CIniSettings::endGroup()
{
    if (!m_groups.isEmpty())
        m_groups.removeLast();
}

QString CIniSettings::group() const
{
    return m_groups.join(QLatin1Char('/'));
}

QStringList CIniSettings::childKeys() const
{
    return childNames(spelledKeys(), m_groups, false);
}

QStringList CIniSettings::childGroups() const
{
    return childNames(spelledKeys(), m_groups, true);
}

void CIniSettings::sync()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    if (!writeChanges())
        m_status = QSettings::AccessError;
    m_setKeys.clear();
    m_removedPrefixes.clear();
}

bool CIniSettings::writeChanges()
{
    // The file is read again: what another writer stored meanwhile stays, only these changes go in.
    bool exists = false;
    bool readable = true;
    const QByteArray original = readAllOf(m_fileName, &exists, &readable);
    if (!readable) {
        qDebug() << "CIniSettings: cannot read" << m_fileName << "to change it";
        return false;
    }
    const QByteArray eol = original.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QVector<IniLine> lines = parseIni(original);
    const auto removed = [this](const QString &key) {
        for (const QString &prefix : qAsConst(m_removedPrefixes)) {
            if (underPrefix(key, prefix))
                return true;
        }
        return false;
    };
    QSet<QString> placed;
    for (int i = 0; i < lines.size(); ++i) {
        IniLine &line = lines[i];
        if (!line.key)
            continue;
        if (m_setKeys.contains(line.fullKey)) {
            placed.insert(line.fullKey);
            const QByteArray value = encodeValue(m_entries.value(line.fullKey).value);
            if (line.text.mid(line.valueStart, line.valueEnd - line.valueStart) != value)
                line.text = line.text.left(line.valueStart) + value + line.text.mid(line.valueEnd);
        } else if (removed(line.fullKey)) {
            lines.remove(i--);
        }
    }
    QStringList added(m_setKeys.cbegin(), m_setKeys.cend());
    added.sort();
    for (const QString &key : qAsConst(added)) {
        if (placed.contains(key))
            continue;
        const QStringList spelled = splitPath(m_entries.value(key).spelled);
        if (spelled.isEmpty())
            continue;
        // Nested names go into the section of their first group ("a/b/c" is "b\c" in [a]).
        const bool general = spelled.size() == 1;
        const QString group = general ? QString() : spelled.first().toLower();
        IniLine line;
        line.key = true;
        line.group = group;
        line.fullKey = key;
        line.text = escapedKey((general ? spelled : QStringList(spelled.mid(1))).join(QLatin1Char('/'))) + '='
                    + encodeValue(m_entries.value(key).value);
        line.eol = eol;
        // Into the last section of its group, after its last line that is not blank, so the blank
        // lines that part it from the next section stay after it; a group the file lacks is added
        // at the end. Keys of the general group go before the first section.
        int at = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).group != group || lines.at(i).text.trimmed().isEmpty())
                continue;
            at = i + 1;
        }
        if (at < 0 && general) {
            at = 0;
            while (at < lines.size() && !lines.at(at).section)
                ++at;
        }
        // A value ending in a lone backslash goes on on the next line; such a line can only be the
        // file's last, where the backslash escapes nothing and reads as nothing. It is dropped, so
        // what is inserted after the line is not read as part of its value, which stays the same.
        // When that backslash stood alone on the value's last line, the line before it goes on
        // too: an empty line after it ends the value there, as the end of the file did.
        const auto endContinuation = [&lines, &eol](int where) {
            if (where <= 0 || !lines.at(where - 1).key || !continues(lines.at(where - 1).text))
                return;
            IniLine &last = lines[where - 1];
            last.text.chop(1);
            if (last.text.endsWith('\r') || last.text.endsWith('\n'))
                last.eol += eol;
        };
        if (at < 0) {
            if (!lines.isEmpty() && lines.last().eol.isEmpty())
                lines.last().eol = eol;
            endContinuation(lines.size());
            IniLine header;
            header.section = true;
            header.group = group;
            header.text = '[' + escapedKey(spelled.first()) + ']';
            header.eol = eol;
            lines << header;
            at = lines.size();
        } else if (at > 0 && lines.at(at - 1).eol.isEmpty()) {
            lines[at - 1].eol = eol;
        }
        endContinuation(at);
        lines.insert(at, line);
        placed.insert(key);
    }
    QByteArray result;
    for (const IniLine &line : qAsConst(lines))
        result += line.text + line.eol;
    if (exists && result == original)
        return true;
    {
        QSaveFile out(m_fileName);
        if (!out.open(QIODevice::WriteOnly) || out.write(result) != result.size()) {
            out.cancelWriting();
            qDebug() << "CIniSettings: cannot write" << m_fileName;
            return false;
        }
        if (!commitSaveFile(out)) {
            qDebug() << "CIniSettings: cannot store" << m_fileName;
            return false;
        }
    }
    // Only what is on disk counts: the file is read back and must hold exactly what was meant.
    bool stillThere = false;
    const QByteArray stored = readAllOf(m_fileName, &stillThere, &readable);
    if (!stillThere || !readable || stored != result) {
        qDebug() << "CIniSettings:" << m_fileName << "does not hold what was written";
        return false;
    }
    return true;
}

QString CIniSettings::fileName() const
{
    return m_fileName;
}

QSettings::Status CIniSettings::status() const
{
    return m_status;
}
