#ifndef CINISETTINGS_H
#define CINISETTINGS_H

#include <QMap>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

// The program's INI settings file: GB2312 text, and group and key names that match without regard
// to case, so "Setting/Language" and "setting/language" are one entry; a new key goes into an
// existing group of any spelling, never into a second group.
//
// The object works like QSettings: beginGroup/endGroup nest, changes are written by sync() and
// when the object is destroyed. The file is read once into memory and never copied anywhere (it
// holds passwords): values are read from its own lines, and writing patches only the lines of the
// keys that were set or removed, so the operator's comments (";" or "#", indented or not), blank
// lines, lines this reader does not understand, the order of the file and keys this program does
// not write (also ones in other encodings or with non-ASCII names) stay byte for byte. Values are
// written in the escaped form Qt's own INI files use, so either reader reads the other's values.
//
// status() is AccessError only when the file could not be read or when what is on disk after a
// write is not what was meant to be written (it is read back and compared); nothing in the file's
// content makes a write look failed.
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
    struct Entry
    {
        QString spelled; // the full key as the file (or the first writer) spells it
        QVariant value;
    };

    QString fullKey(const QString &key) const;
    // The full key spelled with the groups the file already has, in their spelling.
    QString resolve(const QString &full) const;
    QStringList spelledKeys() const;

    // Puts the changes into the file itself, line by line, and reads it back; false when the file
    // could not be read or written, or does not hold what was meant.
    bool writeChanges();

    QString m_fileName;
    QMap<QString, Entry> m_entries; // by full key in lower case
    QStringList m_groups;
    QSet<QString> m_setKeys;       // full keys set, in lower case
    QStringList m_removedPrefixes; // full keys or groups removed, in lower case
    bool m_dirty = false;
    QSettings::Status m_status = QSettings::NoError;
};

#endif // CINISETTINGS_H
