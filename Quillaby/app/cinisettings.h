#ifndef CINISETTINGS_H
#define CINISETTINGS_H

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

// The program's INI settings file: GB2312 text, and group and key names that match without regard
// to case, so "Setting/Language" and "setting/language" are one entry. Qt's INI backend is
// case-sensitive on this platform, so every name is first mapped onto the spelling the file already
// uses; a new key goes into an existing group of any spelling, never into a second group.
//
// The object works like QSettings: beginGroup/endGroup nest, changes are written by sync() and
// when the object is destroyed.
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

    mutable QSettings m_settings;
    QStringList m_groups;
};

#endif // CINISETTINGS_H
