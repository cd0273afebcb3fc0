#include "cinisettings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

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

// A key or group name as it is written in the file, decoded the way Qt's INI reader decodes it:
// "\" separates groups, "%XX" and "%UXXXX" are escaped characters, any other byte stands for itself.
QString unescapedKey(const QByteArray &raw)
{
    QString out;
    int i = 0;
    while (i < raw.size()) {
        const char ch = raw.at(i);
        if (ch == '\\') {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == raw.size() - 1) {
            out += QLatin1Char(ch);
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
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(ushort(code));
        i = first + digits;
    }
    return out;
}

// One line of an INI file as bytes. A key line knows its full key (groups joined by "/", in lower
// case) and where its value starts; a value continued over further lines holds them all.
struct IniLine
{
    QByteArray text; // without the line end
    QByteArray eol;
    bool section = false;
    bool key = false;
    QString group;   // lower case; "" for the general group
    QString fullKey; // lower case
    int valueStart = 0;
};

QVector<IniLine> parseIni(const QByteArray &bytes)
{
    QVector<IniLine> lines;
    QString group;
    int pos = 0;
    while (pos < bytes.size()) {
        IniLine line;
        int end = bytes.indexOf('\n', pos);
        const int next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        int textEnd = end;
        if (textEnd > pos && bytes.at(textEnd - 1) == '\r')
            --textEnd;
        line.text = bytes.mid(pos, textEnd - pos);
        line.eol = bytes.mid(textEnd, next - textEnd);
        pos = next;
        const QByteArray trimmed = line.text.trimmed();
        if (trimmed.startsWith('[')) {
            const int close = trimmed.indexOf(']');
            QString name = unescapedKey(trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed());
            if (name.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                name.clear();
            else if (name.compare(QLatin1String("%General"), Qt::CaseInsensitive) == 0)
                name = QStringLiteral("general");
            line.section = true;
            group = name.toLower();
            line.group = group;
        } else if (!trimmed.isEmpty() && trimmed.at(0) != ';' && trimmed.at(0) != '#') {
            const int eq = line.text.indexOf('=');
            if (eq > 0) {
                const QString name = unescapedKey(line.text.left(eq).trimmed()).toLower();
                if (!name.isEmpty()) {
                    line.key = true;
                    line.group = group;
                    line.fullKey = group.isEmpty() ? name : group + QLatin1Char('/') + name;
                    line.valueStart = eq + 1;
                    while (line.valueStart < line.text.size() && (line.text.at(line.valueStart) == ' '
                                                                  || line.text.at(line.valueStart) == '\t'))
                        ++line.valueStart;
                    // A value that ends in an odd number of backslashes goes on on the next line.
                    const auto continues = [](const QByteArray &t) {
                        int n = 0;
                        for (int i = t.size() - 1; i >= 0 && t.at(i) == '\\'; --i)
                            ++n;
                        return n % 2 == 1;
                    };
                    while (continues(line.text) && pos < bytes.size()) {
                        int e = bytes.indexOf('\n', pos);
                        const int n2 = e < 0 ? bytes.size() : e + 1;
                        if (e < 0)
                            e = bytes.size();
                        int te = e;
                        if (te > pos && bytes.at(te - 1) == '\r')
                            --te;
                        line.text += line.eol + bytes.mid(pos, te - pos);
                        line.eol = bytes.mid(te, n2 - te);
                        pos = n2;
                    }
                }
            }
        }
        if (!line.section)
            line.group = group;
        lines << line;
    }
    return lines;
}

QByteArray readAllOf(const QString &path, bool *exists = nullptr)
{
    QFile f(path);
    const bool open = f.open(QIODevice::ReadOnly);
    if (exists)
        *exists = open;
    return open ? f.readAll() : QByteArray();
}

QString copyPath(const QTemporaryDir &dir)
{
    return dir.path() + QStringLiteral("/settings.ini");
}

// Copies the file into dir for Qt's reader and writer; returns the copy's path, or the file's own
// name when no private folder could be made (Qt's writer then writes the file itself).
QString makeCopy(const QTemporaryDir &dir, const QString &fileName)
{
    if (!dir.isValid())
        return fileName;
    const QString copy = copyPath(dir);
    bool exists = false;
    const QByteArray bytes = readAllOf(fileName, &exists);
    if (exists) {
        QFile out(copy);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    }
    return copy;
}

} // namespace

CIniSettings::CIniSettings(const QString &fileName)
    : m_fileName(fileName)
    , m_settings(makeCopy(m_copyDir, fileName), QSettings::IniFormat)
{
    m_settings.setIniCodec("GB2312");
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

QString CIniSettings::resolve(const QString &full) const
{
    const QStringList want = splitPath(full);
    if (want.isEmpty())
        return QString();
    const QStringList keys = m_settings.allKeys();
    for (const QString &k : keys) {
        if (k.compare(full, Qt::CaseInsensitive) == 0)
            return k;
    }
    // No such key: spell as many leading groups as possible the way the file does.
    QStringList spelled = want;
    int known = 0;
    for (const QString &k : keys) {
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

QStringList CIniSettings::matchingKeys(const QString &fullPrefix) const
{
    const QStringList want = splitPath(fullPrefix);
    QStringList out;
    const QStringList keys = m_settings.allKeys();
    for (const QString &k : keys) {
        const QStringList have = splitPath(k);
        if (have.size() > want.size() && samePrefix(have, want, want.size()))
            out << k;
    }
    return out;
}

QVariant CIniSettings::value(const QString &key, const QVariant &defaultValue) const
{
    const QString full = fullKey(key);
    const QString spelled = resolve(full);
    if (spelled.isEmpty() || !m_settings.contains(spelled))
        return defaultValue;
    return m_settings.value(spelled, defaultValue);
}

QString CIniSettings::text(const QString &key, const QString &defaultValue) const
{
    const QVariant v = value(key, defaultValue);
    if (v.type() == QVariant::StringList)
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
    m_settings.setValue(spelled, value);
    m_setKeys.insert(spelled.toLower());
    m_dirty = true;
}

bool CIniSettings::contains(const QString &key) const
{
    const QString spelled = resolve(fullKey(key));
    return !spelled.isEmpty() && m_settings.contains(spelled);
}

void CIniSettings::remove(const QString &key)
{
    const QString full = fullKey(key);
    QStringList doomed = matchingKeys(full);
    const QStringList keys = m_settings.allKeys();
    for (const QString &k : keys) {
        if (k.compare(full, Qt::CaseInsensitive) == 0)
            doomed << k;
    }
    for (const QString &k : qAsConst(doomed))
        m_settings.remove(k);
    m_removedPrefixes << splitPath(full).join(QLatin1Char('/')).toLower();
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
    return childNames(m_settings.allKeys(), m_groups, false);
}

QStringList CIniSettings::childGroups() const
{
    return childNames(m_settings.allKeys(), m_groups, true);
}

void CIniSettings::sync()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    m_settings.sync();
    if (!m_copyDir.isValid())
        return;
    if (m_settings.status() == QSettings::AccessError || !writeChanges())
        m_writeStatus = QSettings::AccessError;
}

bool CIniSettings::writeChanges()
{
    // Qt's writer has put every value into the copy in its own escaped form; the lines for the
    // changed keys are taken from there.
    struct Written
    {
        QByteArray key;
        QByteArray value;
    };
    QMap<QString, Written> written;
    QMap<QString, QByteArray> headers;
    const QByteArray copy = readAllOf(copyPath(m_copyDir));
    for (const IniLine &line : parseIni(copy)) {
        if (line.section)
            headers.insert(line.group, line.text.trimmed());
        else if (line.key)
            written.insert(line.fullKey, Written{line.text.left(line.text.indexOf('=')).trimmed(),
                                                 line.text.mid(line.valueStart)});
    }
    bool exists = false;
    const QByteArray original = readAllOf(m_fileName, &exists);
    QByteArray result;
    if (!exists) {
        result = copy;
    } else {
        const QByteArray eol = original.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
        QVector<IniLine> lines = parseIni(original);
        const auto removed = [this](const QString &key) {
            for (const QString &prefix : m_removedPrefixes) {
                if (key == prefix || key.startsWith(prefix + QLatin1Char('/')))
                    return true;
            }
            return false;
        };
        QSet<QString> placed;
        for (int i = 0; i < lines.size(); ++i) {
            IniLine &line = lines[i];
            if (!line.key || (!m_setKeys.contains(line.fullKey) && !removed(line.fullKey)))
                continue;
            const auto w = written.constFind(line.fullKey);
            if (w == written.cend()) {
                lines.remove(i--);
                continue;
            }
            placed.insert(line.fullKey);
            if (line.text.mid(line.valueStart).trimmed() != w->value.trimmed())
                line.text = line.text.left(line.valueStart) + w->value;
        }
        QStringList added(m_setKeys.cbegin(), m_setKeys.cend());
        added.sort();
        for (const QString &key : qAsConst(added)) {
            const auto w = written.constFind(key);
            if (placed.contains(key) || w == written.cend())
                continue;
            const QString group = key.indexOf(QLatin1Char('/')) < 0 ? QString() : key.section(QLatin1Char('/'), 0, 0);
            IniLine line;
            line.key = true;
            line.group = group;
            line.fullKey = key;
            line.text = w->key + '=' + w->value;
            line.eol = eol;
            // Into the last section of its group, after its last key; a group the file lacks is
            // added at the end. Keys of the general group go before the first section.
            // Within the section, after its last line that is not blank, so the blank lines that
            // part it from the next section stay after it.
            int at = -1;
            for (int i = 0; i < lines.size(); ++i) {
                if (lines.at(i).group != group || lines.at(i).text.trimmed().isEmpty())
                    continue;
                at = i + 1;
            }
            if (at < 0 && group.isEmpty()) {
                at = 0;
                while (at < lines.size() && !lines.at(at).section)
                    ++at;
            }
            if (at < 0) {
                if (!lines.isEmpty() && lines.last().eol.isEmpty())
                    lines.last().eol = eol;
                IniLine header;
                header.section = true;
                header.group = group;
                header.text = headers.value(group, '[' + group.toUtf8() + ']');
                header.eol = eol;
                lines << header;
                at = lines.size();
            } else if (at > 0 && lines.at(at - 1).eol.isEmpty()) {
                lines[at - 1].eol = eol;
            }
            lines.insert(at, line);
            placed.insert(key);
        }
        for (const IniLine &line : qAsConst(lines))
            result += line.text + line.eol;
        if (result == original)
            return true;
    }
    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(result) != result.size()) {
        out.cancelWriting();
        qDebug() << "CIniSettings: cannot write" << m_fileName;
        return false;
    }
    return out.commit();
}

QString CIniSettings::fileName() const
{
    return m_fileName;
}

QSettings::Status CIniSettings::status() const
{
    return m_writeStatus != QSettings::NoError ? m_writeStatus : m_settings.status();
}
