#ifndef CINISETTINGS_H
#define CINISETTINGS_H

#include <QSet>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QStringList>
#include <QVariant>

// The program's INI settings file: GB2312 text, and group and key names that match without regard
// to case, so "Setting/Language" and "setting/language" are one entry. Qt's INI backend is
// case-sensitive on this platform, so every name is first mapped onto the spelling the file already
// uses; a new key goes into an existing group of any spelling, never into a second group.
//
// The object works like QSettings: beginGroup/endGroup nest, changes are written by sync() and
// when the object is destroyed. Writing touches only the lines of the keys that were set or
// removed: the operator's comments, blank lines, the order of the file and keys this program does
// not write (also ones in other encodings or with non-ASCII names) stay byte for byte as they were.
class CIniSettings
{
public:
    explicit CIniSettings(const QString &fileName);
    ~CIniSettings();

    CIniSettings(const CIniSettings &) = delete;
    CIniSettings &operator=(const CIniSettings &) = delete;

    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    // The value as text; a value that the INI reader split at unquoted commas is joined again.
    QString text(const QString &key, const QString &defaultValue = QString()) const;
    // Empty, "0" and "false" (any case) are false; every other text is true.
    bool flag(const QString &key, bool defaultValue) const;
    void setValue(const QString &key, const QVariant &value);
    bool contains(const QString &key) const;
    // Removes a key, or a group with everything in it, in every spelling the file holds.
    void remove(const QString &key);

    void beginGroup(const QString &prefix);
    void endGroup();
    QString group() const;

    QStringList childKeys() const;
    QStringList childGroups() const;

    void sync();
    QString fileName() const;
    QSettings::Status status() const;

    static bool textToBool(const QString &text);

private:
    QString fullKey(const QString &key) const;
    // The file's own spelling of a full key, or the key with its groups spelled as the file has them.
    QString resolve(const QString &full) const;
    QStringList matchingKeys(const QString &fullPrefix) const;

    // Puts the changes into the file itself, line by line; false when it could not be written.
    bool writeChanges();

    // Qt's INI reader and writer work on a private copy of the file (m_copyDir); the file itself
    // is only ever patched by writeChanges.
    QString m_fileName;
    QTemporaryDir m_copyDir;
    mutable QSettings m_settings;
    QStringList m_groups;
    QSet<QString> m_setKeys;       // full keys set, in lower case
    QStringList m_removedPrefixes; // full keys or groups removed, in lower case
    bool m_dirty = false;
    QSettings::Status m_writeStatus = QSettings::NoError;
};

#endif // CINISETTINGS_H
