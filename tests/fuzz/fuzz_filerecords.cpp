// Fuzz target of the record file (filerecords.txt), the editor's own memory of which files it
// hashed and rendered, read at every start. Any bytes are read without harm: "@STAMP@" and "@PATH@"
// in the input stand for the stamp fields and the path of a real file, so records of a file as it
// stands can be made. Whatever the input, a record handed out for that file is one of the forms
// the program writes itself, and the records of the run are written and read back whole: a damaged
// record file never costs what the run learned.
#include "filehelpers.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool isLowerHex(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    }
    return true;
}

// "WxH <32 hex>.png", W and H whole numbers.
bool isRendering(const QString &value)
{
    const int space = value.indexOf(QLatin1Char(' '));
    if (space < 0)
        return false;
    const QStringList size = value.left(space).split(QLatin1Char('x'));
    bool w = false, h = false;
    if (size.size() != 2)
        return false;
    size.at(0).toInt(&w);
    size.at(1).toInt(&h);
    const QString name = value.mid(space + 1);
    return w && h && name.size() == 36 && name.endsWith(QLatin1String(".png")) && isLowerHex(name.left(32));
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(f.write(bytes) == bytes.size());
}

QByteArray stampFields(const FileStamp &s)
{
    return QByteArray::number(s.dev) + '\t' + QByteArray::number(s.ino) + '\t' + QByteArray::number(s.size) + '\t'
        + QByteArray::number(s.mtimeNs) + '\t' + QByteArray::number(s.ctimeNs);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    check(dir.isValid());
    const QString records = dir.filePath(QStringLiteral("filerecords.txt"));
    const QString named = dir.filePath(QStringLiteral("named.bin"));
    const QString learned = dir.filePath(QStringLiteral("learned.bin"));
    static const bool made = [&] {
        writeBytes(named, "the file the input may name");
        writeBytes(learned, "the file the run learns about");
        return true;
    }();
    check(made);
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    bytes.replace("@STAMP@", stampFields(fileStampOf(named)));
    bytes.replace("@PATH@", named.toUtf8());
    writeBytes(records, bytes);

    closeFileRecords();
    openFileRecords(records);
    const QString digest = keptFileRecord(FileRecord::Digest, named);
    const QString source = keptFileRecord(FileRecord::SourceDigest, named);
    const QString rendering = keptFileRecord(FileRecord::Rendering, named);
    check(digest.isEmpty() || isLowerHex(digest));
    check(source.isEmpty() || isLowerHex(source));
    check(rendering.isEmpty() || isRendering(rendering));

    // What the run learns is written with what the file held of use, and read back as it was.
    const QString md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    keepFileRecord(FileRecord::Digest, learned, md5);
    check(saveFileRecords());
    closeFileRecords();
    openFileRecords(records);
    check(keptFileRecord(FileRecord::Digest, learned) == md5);
    check(keptFileRecord(FileRecord::Digest, named) == digest);
    check(keptFileRecord(FileRecord::SourceDigest, named) == source);
    check(keptFileRecord(FileRecord::Rendering, named) == rendering);
    closeFileRecords();
    return 0;
}
