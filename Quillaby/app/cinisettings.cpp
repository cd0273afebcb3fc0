#include "cinisettings.h"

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

} // namespace

CIniSettings::CIniSettings(const QString &fileName)
    : m_settings(fileName, QSettings::IniFormat)
{
    m_settings.setIniCodec("GB2312");
}

CIniSettings::~CIniSettings() = default;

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
    if (!spelled.isEmpty())
        m_settings.setValue(spelled, value);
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
    m_settings.sync();
}

QString CIniSettings::fileName() const
{
    return m_settings.fileName();
}

QSettings::Status CIniSettings::status() const
{
    return m_settings.status();
}
