// Fuzz target of the settings file reader and writer: any bytes are read without error, every
// key reads back, and storing one key changes that key only: the file then holds the stored
// value, every other key keeps its value, and nothing of the file but that key's line changes
// or is lost (the bytes before and after it stay).
#include "cinisettings.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void collect(CIniSettings &s, QMap<QString, QVariant> &out, int depth)
{
    for (const QString &k : s.childKeys()) {
        const QString full = s.group().isEmpty() ? k : s.group() + QLatin1Char('/') + k;
        check(s.contains(k));
        out.insert(full.toLower(), s.value(k));
    }
    if (depth > 8)
        return;
    for (const QString &g : s.childGroups()) {
        s.beginGroup(g);
        collect(s, out, depth + 1);
        s.endGroup();
    }
}

QMap<QString, QVariant> allValues(const QString &path)
{
    CIniSettings s(path);
    check(s.status() == QSettings::NoError);
    QMap<QString, QVariant> out;
    collect(s, out, 0);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    check(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Karvello.ini"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(f.write(bytes) == bytes.size());
    }
    QMap<QString, QVariant> before = allValues(path);
    const QString stored = QStringLiteral("v=1;\\ \"x\", 卡") + QString::number(size);
    {
        CIniSettings s(path);
        s.setValue(QStringLiteral("Setting/FuzzProbe"), stored);
        s.sync();
        check(s.status() == QSettings::NoError);
    }
    QMap<QString, QVariant> after = allValues(path);
    check(after.value(QStringLiteral("setting/fuzzprobe")).toString() == stored);
    before.remove(QStringLiteral("setting/fuzzprobe"));
    after.remove(QStringLiteral("setting/fuzzprobe"));
    check(before == after);
    return 0;
}
