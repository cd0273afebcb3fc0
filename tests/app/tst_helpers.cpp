#include <QScopeGuard>
#include <QtTest>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <thread>
#include <vector>

#include "cfreenode.h"
#include "cinisettings.h"
#include "colorhelpers.h"
#include "filehelpers.h"
#include "nethelpers.h"
#include "picturereader.h"
#include "projectname.h"
#include "uihelpers.h"

#include "../support/hugepictures.h"
#include "../support/stallwatch.h"

#include <functional>

#include <sys/stat.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A device that hands out some bytes and then fails, as a disk read error would.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 good) : m_left(good) { open(QIODevice::ReadOnly); }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        if (m_left <= 0)
            return -1;
        const qint64 n = qMin(maxlen, m_left);
        memset(data, 'x', size_t(n));
        m_left -= n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_left;
};

} // namespace

// A reader of a named file, with bytes of the kind it reads; true when it read something.
struct Reader
{
    QByteArray content;
    std::function<bool(const QString &)> reads;
};

QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

QMap<QString, Reader> readers()
{
    const QByteArray png = pngBytes();
    const QByteArray project("<Node Level=\"0\"><Attribute Name=\"Name\">Shop front</Attribute></Node>");
    QMap<QString, Reader> r;
    r.insert(QStringLiteral("openRegularFile"), {png, [](const QString &path) {
                 QFile file(path);
                 return openRegularFile(file) && file.isOpen() && file.read(4) == QByteArray("\x89PNG");
             }});
    r.insert(QStringLiteral("probePicture"), {png, [](const QString &path) {
                 return probePicture(path).status == PictureStatus::Ok;
             }});
    r.insert(QStringLiteral("readPicture"), {png, [](const QString &path) {
                 PictureInfo info;
                 return !readPicture(path, QSize(8, 8), &info).isNull() && info.status == PictureStatus::Ok;
             }});
    r.insert(QStringLiteral("getImageFormat"), {png, [](const QString &path) { return getImageFormat(path) == "PNG"; }});
    r.insert(QStringLiteral("getFileMd5"), {png, [png](const QString &path) {
                 return getFileMd5(path) == QCryptographicHash::hash(png, QCryptographicHash::Md5);
             }});
    r.insert(QStringLiteral("getFileSize"), {png, [png](const QString &path) { return getFileSize(path) == png.size(); }});
    r.insert(QStringLiteral("streamFile"), {png, [png](const QString &path) {
                 Md5Hasher hash;
                 bool written = true;
                 return streamFile(path, -1, &hash, written)
                        && hash.result() == QCryptographicHash::hash(png, QCryptographicHash::Md5);
             }});
    r.insert(QStringLiteral("readProjectName"), {project, [](const QString &path) {
                 return readProjectName(path) == QLatin1String("Shop front");
             }});
    r.insert(QStringLiteral("CFreeNode::loadFile"), {project, [](const QString &path) {
                 CFreeNode node(QStringLiteral("Node"));
                 return node.loadFile(path) && node.attribute(QStringLiteral("Level")) == QLatin1String("0");
             }});
    return r;
}

class tst_Helpers : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void imageFormat_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("expected");
        QTest::newRow("TGA first") << QByteArray("\x00\x00\x02\x00\x00", 5) << "TGA";
        QTest::newRow("ICO") << QByteArray("\x00\x00\x01\x00\x05", 5) << "ICO";
        QTest::newRow("CUR") << QByteArray("\x00\x00\x02\x00\x05", 5) << "CUR";
        QTest::newRow("PCX") << QByteArray("\x0A\x05\x01\x08\x00", 5) << "PCX";
        QTest::newRow("BMP") << QByteArray("BM6\x00\x01", 5) << "BMP";
        QTest::newRow("IFF") << QByteArray("FORM\x01", 5) << "IFF";
        QTest::newRow("GIF") << QByteArray("GIF89a") << "GIF";
        QTest::newRow("TIFF little") << QByteArray("II*\x00\x08", 5) << "TIFF";
        QTest::newRow("TIFF big") << QByteArray("MM\x00*\x00", 5) << "TIFF";
        QTest::newRow("ANI") << QByteArray("RIFF\x10", 5) << "ANI";
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n", 8) << "PNG";
        QTest::newRow("JPG") << QByteArray("\xFF\xD8\xFF\xE0\x00", 5) << "JPG";
        QTest::newRow("four bytes") << QByteArray("\x89PNG", 4) << "";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("text file") << QByteArray("hello world") << "";
        QTest::newRow("png in lower case") << QByteArray("\x89png\r", 5) << "";
        QTest::newRow("zero start, other third byte") << QByteArray("\x00\x00\x03\x00\x05", 5) << "";
    }

    void imageFormat()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, expected);
        const QString path = m_dir->filePath(QStringLiteral("picture"));
        writeFile(path, head);
        QCOMPARE(getImageFormat(path), expected);
    }

    // The readers of files that a project or a dialog names: each reads its own kind of regular
    // file, and takes a pipe nobody writes into, an endless device, or a link to either for a
    // missing file, at once, without opening it.
    void readersLeaveWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("kind");
        for (const QString &reader : readers().keys()) {
            for (const char *kind : {"regular file", "pipe", "device", "link to a pipe", "link to a device"})
                QTest::newRow(qPrintable(reader + QStringLiteral(", ") + QLatin1String(kind))) << reader << kind;
        }
    }

    void readersLeaveWhatIsNoFile()
    {
        QFETCH(QString, reader);
        QFETCH(QString, kind);
        const Reader r = readers().value(reader);
        const QString pipe = m_dir->filePath(QStringLiteral("stalled"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QString path = m_dir->filePath(QStringLiteral("named"));
        if (kind == QLatin1String("regular file"))
            writeFile(path, r.content);
        else if (kind == QLatin1String("pipe"))
            path = pipe;
        else if (kind == QLatin1String("device"))
            path = QStringLiteral("/dev/zero");
        else
            QVERIFY(QFile::link(kind.endsWith(QLatin1String("pipe")) ? pipe : QStringLiteral("/dev/zero"), path));
        StallWatch watch(reader + QStringLiteral(" of a ") + kind, StallWatch::kLimitMs, {pipe});
        const bool read = r.reads(path);
        QVERIFY2(watch.finished(), watch.verdict().constData());
        QCOMPARE(read, kind == QLatin1String("regular file"));
    }

    void imageFormatOfMissingFile()
    {
        QCOMPARE(getImageFormat(QString()), QString());
        QCOMPARE(getImageFormat(m_dir->filePath(QStringLiteral("nothing.png"))), QString());
    }

    void colorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("back");
        QTest::newRow("opaque red") << "255-0-0-255" << QColor(255, 0, 0, 255) << "255-0-0-255";
        QTest::newRow("transparent black") << "0-0-0-0" << QColor(0, 0, 0, 0) << "0-0-0-0";
        QTest::newRow("three parts") << "255-0-0" << QColor(0, 0, 0, 255) << "0-0-0-255";
        QTest::newRow("empty") << "" << QColor(0, 0, 0, 255) << "0-0-0-255";
        QTest::newRow("not a number counts 0") << "12-x-34-255" << QColor(12, 0, 34, 255) << "12-0-34-255";
        QTest::newRow("empty part counts 0") << "12--34-255" << QColor(12, 0, 34, 255) << "12-0-34-255";
    }

    void colorText()
    {
        QFETCH(QString, text);
        QFETCH(QColor, color);
        QFETCH(QString, back);
        const QColor c = stringToColor(text);
        QCOMPARE(c, color);
        QCOMPARE(colorToString(c), back);
    }

    void colorTextOutOfRangeIsInvalid()
    {
        QVERIFY(!stringToColor(QStringLiteral("256-0-0-255")).isValid());
    }

    void colorNumber()
    {
        const int n = 64 | (128 << 8) | (255 << 16);
        const QColor c = intToColor(n);
        QCOMPARE(c, QColor(64, 128, 255, 255));
        QCOMPARE(colorToInt(c), n);
        // Higher bits are ignored; alpha is never stored.
        QCOMPARE(intToColor(n | int(0x7F000000)), QColor(64, 128, 255, 255));
        QCOMPARE(colorToInt(QColor(1, 2, 3, 0)), 1 + 2 * 256 + 3 * 65536);
    }

    void md5MatchesMd5sum_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one piece") << 4096;
        QTest::newRow("pieces and a rest") << 3 * 4096 + 17;
        QTest::newRow("a megabyte") << (1 << 20);
    }

    void md5MatchesMd5sum()
    {
        QFETCH(int, size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char((unsigned(i) * 7919u + unsigned(i) / 251u) & 0xFFu);
        const QString path = m_dir->filePath(QStringLiteral("data.bin"));
        writeFile(path, bytes);
        QProcess p;
        p.start(QStringLiteral("md5sum"), {path});
        QVERIFY(p.waitForFinished(20000));
        const QByteArray expected = p.readAllStandardOutput().left(32);
        const QByteArray digest = getFileMd5(path);
        QCOMPARE(digest.size(), 16);
        QCOMPARE(digest.toHex(), expected);
    }

    void md5OfUnreadableInput()
    {
        QVERIFY(getFileMd5(m_dir->filePath(QStringLiteral("missing"))).isEmpty());
        // A read that fails part-way yields no digest, never the digest of what was read.
        FailingDevice failing(10000);
        QVERIFY(md5OfDevice(&failing, 20000).isEmpty());
        // A file that ends before its noted size (truncated while being read).
        QBuffer shortBuffer;
        shortBuffer.setData(QByteArray(100, 'a'));
        shortBuffer.open(QIODevice::ReadOnly);
        QVERIFY(md5OfDevice(&shortBuffer, 200).isEmpty());
        QBuffer full;
        full.setData(QByteArray(100, 'a'));
        full.open(QIODevice::ReadOnly);
        QCOMPARE(md5OfDevice(&full, 100).size(), 16);
    }

    void streamFileCopiesAndHashes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("hashed");
        QTest::newRow("empty, hashed") << 0 << true;
        QTest::newRow("pieces and a rest, hashed") << (3 << 20) + 17 << true;
        QTest::newRow("empty, kernel copy") << 0 << false;
        QTest::newRow("pieces and a rest, kernel copy") << (3 << 20) + 17 << false;
    }

    void streamFileCopiesAndHashes()
    {
        QFETCH(int, size);
        QFETCH(bool, hashed);
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char((unsigned(i) * 7919u + unsigned(i) / 251u) & 0xFFu);
        const QString src = m_dir->filePath(QStringLiteral("src.bin"));
        writeFile(src, bytes);
        QFile out(m_dir->filePath(QStringLiteral("out.bin")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        Md5Hasher hash;
        bool written = true;
        QVERIFY(streamFile(src, out.handle(), hashed ? &hash : nullptr, written));
        QVERIFY(written);
        out.close();
        QVERIFY(out.open(QIODevice::ReadOnly));
        QVERIFY(out.readAll() == bytes);
        if (hashed)
            QCOMPARE(hash.result(), QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
        // A source that cannot be read.
        written = true;
        QVERIFY(!streamFile(m_dir->filePath(QStringLiteral("missing")), -1, nullptr, written));
    }

    // A copy given up on from another thread ends where it is, false, instead of running to the end
    // of a large file: on every way streamFile copies.
    void streamFileStops_data()
    {
        QTest::addColumn<bool>("hashed");
        QTest::addColumn<bool>("target");
        QTest::newRow("kernel copy") << false << true;
        QTest::newRow("hashed while written") << true << true;
        QTest::newRow("hashed only") << true << false;
    }

    void streamFileStops()
    {
        QFETCH(bool, hashed);
        QFETCH(bool, target);
        const QByteArray bytes((6 << 20) + 5, 'k');
        const QString src = m_dir->filePath(QStringLiteral("src.bin"));
        writeFile(src, bytes);
        QFile out(m_dir->filePath(QStringLiteral("out.bin")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        Md5Hasher hash;
        const std::atomic<bool> stop{true};
        bool written = true;
        QVERIFY(!streamFile(src, target ? out.handle() : -1, hashed ? &hash : nullptr, written, &stop));
        out.close();
        QCOMPARE(out.size(), qint64(0));
        // Not stopped, the same copy runs to the end.
        QVERIFY(out.open(QIODevice::WriteOnly));
        const std::atomic<bool> go{false};
        written = true;
        QVERIFY(streamFile(src, target ? out.handle() : -1, hashed ? &hash : nullptr, written, &go));
        QVERIFY(written);
        out.close();
        QCOMPARE(out.size(), target ? qint64(bytes.size()) : qint64(0));
    }

    // A verified copy puts at the target's name all of the source or nothing, and only the bytes
    // the digest asked for stands for: a source changed since it was hashed, one that cannot be
    // read, a copy stopped, or a folder that cannot take the file leave the old file as it was,
    // nothing beside it, and no digest remembered for it. What a copy put there is known by its
    // digest without reading it again.
    void copyVerifiedWholeOrNothing_data()
    {
        QTest::addColumn<QString>("source"); // "bytes", "missing", "pipe"
        QTest::addColumn<QString>("digest"); // asked for: "of the bytes", "of other bytes", "none"
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("target"); // "old file", "none", "no folder"
        QTest::addColumn<bool>("copied");
        QTest::newRow("the digest asked for") << "bytes" << "of the bytes" << false << "old file" << true;
        QTest::newRow("no digest asked for") << "bytes" << "none" << false << "old file" << true;
        QTest::newRow("onto no file") << "bytes" << "of the bytes" << false << "none" << true;
        QTest::newRow("the source changed since it was hashed") << "bytes" << "of other bytes" << false << "old file" << false;
        QTest::newRow("a source gone") << "missing" << "none" << false << "old file" << false;
        QTest::newRow("a pipe named as the source") << "pipe" << "none" << false << "old file" << false;
        QTest::newRow("stopped") << "bytes" << "of the bytes" << true << "old file" << false;
        QTest::newRow("a folder that is not there") << "bytes" << "none" << false << "no folder" << false;
    }

    void copyVerifiedWholeOrNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, digest);
        QFETCH(bool, stopped);
        QFETCH(QString, target);
        QFETCH(bool, copied);
        // Several pieces of the copy, and a rest.
        QByteArray bytes((2 << 20) + 11, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((unsigned(i) * 31u + unsigned(i) / 509u) & 0xFFu);
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        const QString src = m_dir->filePath(QStringLiteral("src.bin"));
        if (source == "bytes")
            writeFile(src, bytes);
        else if (source == "pipe")
            QCOMPARE(mkfifo(QFile::encodeName(src).constData(), 0600), 0);
        const QString folder = m_dir->filePath(target == "no folder" ? QStringLiteral("gone") : QStringLiteral("stick"));
        if (target != "no folder")
            QVERIFY(QDir().mkpath(folder));
        const QString to = folder + QStringLiteral("/copy.bin");
        const QByteArray old("the previous export's file");
        if (target == "old file")
            writeFile(to, old);
        const QString asked = digest == "of the bytes" ? md5
                              : digest == "of other bytes"
                                  ? QString::fromLatin1(QCryptographicHash::hash("other", QCryptographicHash::Md5).toHex())
                                  : QString();
        const std::atomic<bool> stop{stopped};

        QCOMPARE(copyVerified(src, to, asked, &stop), copied);

        QFile there(to);
        if (copied) {
            QVERIFY(there.open(QIODevice::ReadOnly));
            QVERIFY(there.readAll() == bytes);
            QCOMPARE(knownFileDigest(to), md5);
        } else if (target == "old file") {
            QVERIFY(there.open(QIODevice::ReadOnly));
            QCOMPARE(there.readAll(), old);
            QVERIFY(knownFileDigest(to).isEmpty());
        } else {
            QVERIFY(!QFileInfo::exists(to));
        }
        // Nothing half-written beside it.
        if (target != "no folder")
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     target == "none" && !copied ? QStringList() : QStringList{"copy.bin"});
    }

    // Hashed copies running at once on many threads, more of them than processors, each one after
    // another on its thread: the read pieces they take in turn are never shared, so every copy holds
    // its own source's bytes and every digest is its own source's, into one target and into two.
    void concurrentHashedCopiesKeepTheirOwnBytes_data()
    {
        QTest::addColumn<int>("targets");
        QTest::newRow("one target") << 1;
        QTest::newRow("two targets") << 2;
    }

    void concurrentHashedCopiesKeepTheirOwnBytes()
    {
        QFETCH(int, targets);
        const int threads = 2 * qMax(2, QThread::idealThreadCount());
        const int perThread = 3;
        QVector<QByteArray> contents;
        for (int f = 0; f < threads * perThread; ++f) {
            QByteArray bytes((1 << 20) * (1 + f % 3) + 1000 * f, Qt::Uninitialized);
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 31 + f * 101 + i / 4099) & 0xFF);
            writeFile(m_dir->filePath(QStringLiteral("src%1.bin").arg(f)), bytes);
            contents << bytes;
        }
        QVector<QByteArray> digests(contents.size());
        QVector<int> failures(threads, 0);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&, t]() {
                for (int k = 0; k < perThread; ++k) {
                    const int f = t * perThread + k;
                    StreamTarget out[2];
                    QFile files[2];
                    for (int o = 0; o < targets; ++o) {
                        files[o].setFileName(m_dir->filePath(QStringLiteral("out%1-%2.bin").arg(f).arg(o)));
                        if (!files[o].open(QIODevice::WriteOnly))
                            ++failures[t];
                        out[o].fd = files[o].handle();
                    }
                    Md5Hasher hash;
                    if (!streamFile(m_dir->filePath(QStringLiteral("src%1.bin").arg(f)), out, targets, &hash)
                        || !out[0].written || !out[1].written)
                        ++failures[t];
                    digests[f] = hash.result();
                }
            });
        }
        for (std::thread &t : pool)
            t.join();
        QCOMPARE(failures, QVector<int>(threads, 0));
        for (int f = 0; f < contents.size(); ++f) {
            QCOMPARE(digests.at(f), QCryptographicHash::hash(contents.at(f), QCryptographicHash::Md5));
            for (int o = 0; o < targets; ++o) {
                QFile copy(m_dir->filePath(QStringLiteral("out%1-%2.bin").arg(f).arg(o)));
                QVERIFY(copy.open(QIODevice::ReadOnly));
                QVERIFY2(copy.readAll() == contents.at(f), qPrintable(copy.fileName()));
            }
        }
    }

    // A copy's read buffer is kept for the next copy only while an export runs; when the last scope
    // of the export ends (scopes nest) the kept buffers go, and a copy outside an export keeps none.
    void copyBuffersKeptOnlyWhileAnExportRuns()
    {
        const QString src = m_dir->filePath(QStringLiteral("src.bin"));
        writeFile(src, QByteArray((2 << 20) + 5, 'k'));
        const auto copy = [&]() {
            QFile out(m_dir->filePath(QStringLiteral("out.bin")));
            if (!out.open(QIODevice::WriteOnly))
                return false;
            Md5Hasher hash;
            bool written = true;
            return streamFile(src, out.handle(), &hash, written) && written;
        };
        QVERIFY(!ExportScope::running());
        QCOMPARE(ExportScope::current(), quint64(0));
        QVERIFY(copy());
        QCOMPARE(keptCopyBuffers(), 0);
        quint64 id = 0;
        {
            const ExportScope exporting;
            QVERIFY(ExportScope::running());
            id = ExportScope::current();
            QVERIFY(id != 0);
            QVERIFY(copy());
            QCOMPARE(keptCopyBuffers(), 1);
            // The next copy takes the kept buffer instead of a fresh one.
            QVERIFY(copy());
            QCOMPARE(keptCopyBuffers(), 1);
            {
                const ExportScope inner;
                // A nested scope is part of the same export.
                QCOMPARE(ExportScope::current(), id);
                QVERIFY(copy());
            }
            QCOMPARE(keptCopyBuffers(), 1);
        }
        QVERIFY(!ExportScope::running());
        QCOMPARE(keptCopyBuffers(), 0);
        QCOMPARE(ExportScope::current(), quint64(0));
        // The next export has a number of its own.
        const ExportScope next;
        QVERIFY(ExportScope::current() != 0 && ExportScope::current() != id);
    }

    // A verdict about a file holds within one export while the file keeps its stamp; a changed file,
    // another export or no export at all finds none.
    void exportVerdictsHoldWithinOneExport()
    {
        const QString path = m_dir->filePath(QStringLiteral("tune.bin"));
        writeFile(path, "first");
        const FileStamp stamp = fileStampOf(path);
        keepExportVerdict("audio", path, stamp, true);
        QCOMPARE(exportVerdict("audio", path, stamp), -1);
        {
            const ExportScope exporting;
            QCOMPARE(exportVerdict("audio", path, stamp), -1);
            keepExportVerdict("audio", path, stamp, true);
            QCOMPARE(exportVerdict("audio", path, stamp), 1);
            QCOMPARE(exportVerdict("gif", path, stamp), -1);
            // The same path given relative to the working folder is the same file.
            const QString cwd = QDir::currentPath();
            QVERIFY(QDir::setCurrent(m_dir->path()));
            const auto back = qScopeGuard([&]() { QDir::setCurrent(cwd); });
            QCOMPARE(exportVerdict("audio", QStringLiteral("tune.bin"), stamp), 1);
            writeFile(path, "changed");
            QCOMPARE(exportVerdict("audio", path, fileStampOf(path)), -1);
            keepExportVerdict("audio", path, fileStampOf(path), false);
            QCOMPARE(exportVerdict("audio", path, fileStampOf(path)), 0);
        }
        const ExportScope next;
        QCOMPARE(exportVerdict("audio", path, fileStampOf(path)), -1);
    }

    void knownDigestOnlyWhileUnchanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("known");
        QTest::newRow("unchanged") << "none" << true;
        QTest::newRow("rewritten with as many bytes") << "rewrite" << false;
        QTest::newRow("rewritten, modification time set back") << "rewrite-and-date" << false;
        QTest::newRow("another file renamed over it") << "replace" << false;
        QTest::newRow("a link to the same bytes in its place") << "link" << false;
        QTest::newRow("gone") << "remove" << false;
    }

    void knownDigestOnlyWhileUnchanged()
    {
        QFETCH(QString, change);
        QFETCH(bool, known);
        const QString path = m_dir->filePath(QStringLiteral("copy.bin"));
        const QString twin = m_dir->filePath(QStringLiteral("twin.bin"));
        writeFile(path, "twelve bytes");
        writeFile(twin, "twelve bytes");
        const QString md5 = QString::fromLatin1(getFileMd5(path).toHex());
        rememberFileDigest(path, md5);
        QCOMPARE(knownFileDigest(path), md5);
        QVERIFY(knownFileDigest(twin).isEmpty());
        const QDateTime before = QFileInfo(path).lastModified();
        if (change.startsWith("rewrite")) {
            // Past the file system clock's tick, as any later change by someone else would be.
            QThread::msleep(15);
            writeFile(path, "TWELVE BYTES");
            if (change == "rewrite-and-date") {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.setFileTime(before, QFileDevice::FileModificationTime));
            }
        } else if (change == "replace") {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(twin, path));
        } else if (change == "link") {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(twin, path));
        } else if (change == "remove") {
            QVERIFY(QFile::remove(path));
        }
        QCOMPARE(knownFileDigest(path) == md5, known);
    }

    // The records outlive the process through the record file: after a restart (every record of the
    // run forgotten, the file opened again) a file that did not change is known, one that changed is
    // not. Saving writes the file whole and leaves nothing beside it; records of files that changed
    // or went are not written again.
    void recordsOutliveARestart()
    {
        const QString records = m_dir->filePath(QStringLiteral("filerecords.txt"));
        const QString kept = m_dir->filePath(QStringLiteral("kept.bin"));
        const QString changed = m_dir->filePath(QStringLiteral("changed.bin"));
        const QString gone = m_dir->filePath(QStringLiteral("gone name.bin"));
        writeFile(kept, "kept bytes");
        writeFile(changed, "old bytes");
        writeFile(gone, "gone bytes");
        const QString md5 = QString::fromLatin1(getFileMd5(kept).toHex());
        const QString rendering = QStringLiteral("128x64 ") + md5 + QStringLiteral(".png");
        openFileRecords(records);
        const auto forget = qScopeGuard([] { closeFileRecords(); });
        rememberFileDigest(kept, md5);
        keepFileRecord(FileRecord::SourceDigest, kept, md5);
        keepFileRecord(FileRecord::Rendering, kept, rendering);
        rememberFileDigest(changed, md5);
        rememberFileDigest(gone, md5);
        QVERIFY(saveFileRecords());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 4);

        QThread::msleep(15); // past the file system clock's tick
        writeFile(changed, "new bytes");
        QVERIFY(QFile::remove(gone));
        closeFileRecords();
        QVERIFY(knownFileDigest(kept).isEmpty());
        openFileRecords(records);
        QCOMPARE(knownFileDigest(kept), md5);
        QCOMPARE(keptFileRecord(FileRecord::SourceDigest, kept), md5);
        QCOMPARE(keptFileRecord(FileRecord::Rendering, kept), rendering);
        QVERIFY(knownFileDigest(changed).isEmpty());
        QVERIFY(knownFileDigest(gone).isEmpty());
        // A change makes the next save write the file again, without the records that lost their file.
        rememberFileDigest(changed, QString::fromLatin1(getFileMd5(changed).toHex()));
        QVERIFY(saveFileRecords());
        QFile file(records);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(!text.contains("gone name.bin"));
        QCOMPARE(text.count('\n'), 5);
    }

    // A record file that is cut short, of another format, or holds anything but well-formed records
    // of the program's kinds is ignored whole: nothing in it is trusted.
    void damagedRecordFileIgnored_data()
    {
        QTest::addColumn<QByteArray>("from"); // what replaces the second record line ("" drops the line end)
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("cut short in a line") << QByteArray("\n") << QByteArray("");
        QTest::newRow("another head") << QByteArray("karvello-file-records 1") << QByteArray("karvello-file-records 9");
        QTest::newRow("unknown kind") << QByteArray("\nd\t") << QByteArray("\nx\t");
        QTest::newRow("digest not hexadecimal") << QByteArray("\t0123") << QByteArray("\tZ123");
        QTest::newRow("rendering named outside the folder") << QByteArray(".png\t") << QByteArray(".png/../x\t");
        QTest::newRow("a relative path") << QByteArray("\t/") << QByteArray("\t");
        QTest::newRow("a size that is no number") << QByteArray("\t10\t") << QByteArray("\tten\t");
    }

    void damagedRecordFileIgnored()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        const QString records = m_dir->filePath(QStringLiteral("filerecords.txt"));
        const QString a = m_dir->filePath(QStringLiteral("a.bin"));
        const QString b = m_dir->filePath(QStringLiteral("b.bin"));
        writeFile(a, "0123456789");
        writeFile(b, "0123456789");
        const QString md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
        openFileRecords(records);
        const auto forget = qScopeGuard([] { closeFileRecords(); });
        rememberFileDigest(a, md5);
        keepFileRecord(FileRecord::Rendering, b, QStringLiteral("8x8 ") + md5 + QStringLiteral(".png"));
        QVERIFY(saveFileRecords());
        closeFileRecords();
        QFile file(records);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // Damage the last place the text matches, so that the head line is touched only by its own row.
        const int at = from.startsWith("karvello") ? 0 : text.lastIndexOf(from);
        QVERIFY2(at >= 0, text.constData());
        text.replace(at, from.size(), to);
        writeFile(records, text);
        openFileRecords(records);
        QVERIFY(knownFileDigest(a).isEmpty());
        QVERIFY(keptFileRecord(FileRecord::Rendering, b).isEmpty());
    }

    // The record file is the program's own, read at every start: whatever lies in its place (a
    // pipe, an endless device, a link to either, a folder, a line without end) is taken for no
    // record file at once, and the records of the run are still kept and written.
    void recordFileThatIsNoRecordFile_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"pipe", "device", "link to a pipe", "link to a device", "folder",
                                 "one endless line", "a record line without end"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void recordFileThatIsNoRecordFile()
    {
        QFETCH(QString, kind);
        const QString records = m_dir->filePath(QStringLiteral("filerecords.txt"));
        const QString pipe = m_dir->filePath(QStringLiteral("stalled"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString kept = m_dir->filePath(QStringLiteral("kept.bin"));
        writeFile(kept, "kept bytes");
        const QString md5 = QString::fromLatin1(getFileMd5(kept).toHex());
        const auto forget = qScopeGuard([] { closeFileRecords(); });
        if (kind == QLatin1String("pipe")) {
            QCOMPARE(::rename(QFile::encodeName(pipe).constData(), QFile::encodeName(records).constData()), 0);
            QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        } else if (kind == QLatin1String("device") || kind == QLatin1String("link to a device")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), records));
        } else if (kind == QLatin1String("link to a pipe")) {
            QVERIFY(QFile::link(pipe, records));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(records));
        } else {
            // A well-formed record of kept, then bytes without a line end: the file as a record
            // file, a head of its own kind with a line that never ends, far longer than any record.
            openFileRecords(records);
            rememberFileDigest(kept, md5);
            QVERIFY(saveFileRecords());
            closeFileRecords();
            QFile file(records);
            QVERIFY(file.open(kind == QLatin1String("one endless line") ? QIODevice::WriteOnly
                                                                         : QIODevice::Append));
            const QByteArray endless(8 << 20, 'x');
            QCOMPARE(file.write(endless), qint64(endless.size()));
        }
        QVERIFY(hugepictures::resetPeakMemory());
        const qint64 peakBefore = hugepictures::peakMemoryKb();
        StallWatch watch(QStringLiteral("openFileRecords of a ") + kind, StallWatch::kLimitMs, {pipe, records});
        openFileRecords(records);
        QVERIFY2(watch.finished(), watch.verdict().constData());
        // Not read into memory: the longest line read is far below the 8 MiB written.
        const qint64 grown = hugepictures::peakMemoryKb() - peakBefore;
        QVERIFY2(grown < 4 * 1024, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
        QVERIFY(knownFileDigest(kept).isEmpty());
        // What the run learns is kept for the run.
        rememberFileDigest(kept, md5);
        QCOMPARE(knownFileDigest(kept), md5);
        // Never saved over a device, not even by a test: run as root, a save that replaced what a
        // link leads to would put a file in /dev/zero's place for the whole machine. A pipe or a
        // folder in the file's place (or at a link's end) shows the same.
        if (kind.endsWith(QLatin1String("device")))
            return;
        const bool regular = kind.startsWith(QLatin1String("one")) || kind.startsWith(QLatin1String("a record"));
        QCOMPARE(saveFileRecords(), regular);
        QCOMPARE(knownFileDigest(kept), md5);
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(kind == QLatin1String("link to a pipe") ? pipe : records).constData(), &st), 0);
        if (kind == QLatin1String("folder"))
            QVERIFY(S_ISDIR(st.st_mode));
        else if (kind.endsWith(QLatin1String("pipe")))
            QVERIFY2(S_ISFIFO(st.st_mode), "the pipe was replaced");
        if (kind == QLatin1String("link to a pipe"))
            QVERIFY(QFileInfo(records).isSymLink());
        if (regular) {
            // The damaged file is written anew, whole, and read back at the next start.
            closeFileRecords();
            openFileRecords(records);
            QCOMPARE(knownFileDigest(kept), md5);
        }
    }

    void fileSizeBeyondTwoGiB()
    {
        const QString path = m_dir->filePath(QStringLiteral("big.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const qint64 size = (qint64(1) << 31) + 5; // sparse: no disk space used
        if (!f.resize(size))
            QSKIP("this file system cannot hold a sparse file of 2 GiB");
        f.close();
        QCOMPARE(getFileSize(path), size);
        QCOMPARE(getFileSize(m_dir->filePath(QStringLiteral("missing"))), qint64(0));
    }

    void deleteDirWithSuffix()
    {
        const QString root = m_dir->filePath(QStringLiteral("tree"));
        writeFile(root + "/a.png", "a");
        writeFile(root + "/sub/b.png", "b");
        writeFile(root + "/c.PNG", "c");
        writeFile(root + "/d.jpg", "d");
        deleteDir(root, QStringLiteral("png"));
        QVERIFY(!QFile::exists(root + "/a.png"));
        QVERIFY(!QFile::exists(root + "/sub/b.png"));
        QVERIFY(QFile::exists(root + "/c.PNG"));
        QVERIFY(QFile::exists(root + "/d.jpg"));
        QVERIFY(QFileInfo(root + "/sub").isDir());
    }

    void deleteDirWhole()
    {
        const QString root = m_dir->filePath(QStringLiteral("tree"));
        writeFile(root + "/a/b/c.txt", "c");
        writeFile(root + "/d.txt", "d");
        deleteDir(root, QString());
        QVERIFY(!QFileInfo::exists(root));

        // A hidden file stays, and so does the folder that holds it.
        writeFile(root + "/open/x.txt", "x");
        writeFile(root + "/keep/.hidden", "h");
        deleteDir(root, QString());
        QVERIFY(!QFileInfo::exists(root + "/open"));
        QVERIFY(QFile::exists(root + "/keep/.hidden"));

        // A path ending in "/" empties the folder and keeps it.
        const QString down = m_dir->filePath(QStringLiteral("down"));
        writeFile(down + "/f.xml", "f");
        deleteDir(down + "/", QString());
        QVERIFY(QFileInfo(down).isDir());
        QVERIFY(QDir(down).isEmpty());
    }

    void deleteDirNeverFollowsLinksOut()
    {
        const QString outside = m_dir->filePath(QStringLiteral("outside"));
        writeFile(outside + "/precious.png", "p");
        writeFile(outside + "/deep/more.png", "m");
        const QString root = m_dir->filePath(QStringLiteral("tree"));
        writeFile(root + "/own.png", "o");
        QVERIFY(QFile::link(outside, root + "/dirlink"));
        QVERIFY(QFile::link(outside + "/precious.png", root + "/filelink.png"));

        deleteDir(root, QStringLiteral("png"));
        QVERIFY(!QFile::exists(root + "/own.png"));
        QVERIFY(QFile::exists(outside + "/precious.png"));
        QVERIFY(QFile::exists(outside + "/deep/more.png"));
        QVERIFY(!QFileInfo(root + "/filelink.png").isSymLink()); // the link itself is a png of the tree

        deleteDir(root, QString());
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(QFile::exists(outside + "/precious.png"));
        QVERIFY(QFile::exists(outside + "/deep/more.png"));

        // The path itself being a link: only the link goes.
        QVERIFY(QFile::link(outside, m_dir->filePath(QStringLiteral("toplink"))));
        deleteDir(m_dir->filePath(QStringLiteral("toplink")), QString());
        QVERIFY(!QFileInfo(m_dir->filePath(QStringLiteral("toplink"))).isSymLink());
        QVERIFY(QFile::exists(outside + "/precious.png"));
    }

    void invalidIp_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("invalid");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("any") << "0.0.0.0" << true;
        QTest::newRow("link-local") << "169.254.1.2" << true;
        QTest::newRow("private") << "192.168.1.10" << false;
        QTest::newRow("loopback") << "127.0.0.1" << false;
    }

    void invalidIp()
    {
        QFETCH(QString, ip);
        QFETCH(bool, invalid);
        QCOMPARE(isInvalidIp(ip), invalid);
    }

    void localIpsSkipLoopbackAndKeepEntries()
    {
        QMap<QString, QString> ips;
        ips.insert(QStringLiteral("zz-not-an-interface"), QStringLiteral("10.9.8.7"));
        getLocalIps(ips);
        QCOMPARE(ips.value(QStringLiteral("zz-not-an-interface")), QStringLiteral("10.9.8.7"));
        for (auto it = ips.cbegin(); it != ips.cend(); ++it) {
            QVERIFY(it.value() != QLatin1String("127.0.0.1"));
            QCOMPARE(QHostAddress(it.value()).protocol(), QAbstractSocket::IPv4Protocol);
        }
    }

    // A path in a field too narrow for it: the name whole, the folder cut in its middle keeping
    // its start and the folder the file lies in; a name wider than the field alone is cut keeping
    // its extension.
    void elidedPathKeepsTheName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("room");      // in widths of "x"
        QTest::addColumn<QString>("start"); // what the shown text starts with
        QTest::addColumn<QString>("end");   // ... and ends with
        QTest::newRow("fits whole") << "/srv/a.png" << 40 << "/srv/a.png" << "/srv/a.png";
        QTest::newRow("deep folder") << "/home/operator/Pictures/Shop window/autumn/final/background.png" << 34
                                     << "/ho" << "/background.png";
        QTest::newRow("folder cut, the file's folder kept")
            << "/home/operator/media/2026/autumn campaign/assets/tone.mp3" << 40 << "/home" << "assets/tone.mp3";
        QTest::newRow("no room for the folder") << "/media/stick/background-for-the-morning-show.png" << 30 << "back"
                                                << ".png";
    }
    void elidedPathKeepsTheName()
    {
        QFETCH(QString, path);
        QFETCH(int, room);
        QFETCH(QString, start);
        QFETCH(QString, end);
        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 9));
        const int pixels = room * metrics.horizontalAdvance(QLatin1Char('x'));
        const QString shown = elidedPath(path, metrics, pixels);
        QVERIFY2(metrics.horizontalAdvance(shown) <= pixels, qPrintable(shown));
        QVERIFY2(shown.startsWith(start), qPrintable(shown));
        QVERIFY2(shown.endsWith(end), qPrintable(shown));
        QCOMPARE(shown == path, metrics.horizontalAdvance(path) <= pixels);
        QVERIFY(elidedPath(QString(), metrics, pixels).isEmpty());
    }

    void itemLevel()
    {
        QTreeWidgetItem top;
        auto *child = new QTreeWidgetItem(&top);
        auto *grandChild = new QTreeWidgetItem(child);
        QCOMPARE(getItemLevel(&top), 0);
        QCOMPARE(getItemLevel(child), 1);
        QCOMPARE(getItemLevel(grandChild), 2);
    }

    void uploadMark()
    {
        QDir::setCurrent(m_dir->path());
        QString text = QStringLiteral("unchanged");
        QVERIFY(!isUploadSucc(QStringLiteral("down/clip.mp4"), text));
        setUploadSucc(true, QStringLiteral("down/clip.mp4"), QStringLiteral("ftp://store/clip.mp4"));
        setUploadSucc(false, QStringLiteral("down/other.png"), QString());
        QVERIFY(isUploadSucc(QStringLiteral("clip.mp4"), text));
        QCOMPARE(text, QStringLiteral("ftp://store/clip.mp4"));
        QVERIFY(!isUploadSucc(QStringLiteral("other.png"), text));
        QCOMPARE(mapSuffix(QStringLiteral("mp4")), QStringLiteral("mp4"));
        QCOMPARE(mapSuffix(QStringLiteral("MP4")), QStringLiteral("png"));
        QCOMPARE(mapSuffix(QStringLiteral("xml")), QStringLiteral("xml"));
    }

    // Every save puts a new file in place of what its name leads to: never in place of a pipe or
    // a folder standing there, directly or at a link's end; a regular file behind a link is
    // written and the link kept. The settings reader is not held by a pipe in the file's place.
    void saveNeverReplacesWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("saves");
        QTest::newRow("pipe") << "pipe" << false;
        QTest::newRow("link to a pipe") << "link to a pipe" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("link to a folder") << "link to a folder" << false;
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("link to a regular file") << "link to a file" << true;
        QTest::newRow("nothing there") << "nothing" << true;
    }

    void saveNeverReplacesWhatIsNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, saves);
        const QString target = m_dir->filePath(QStringLiteral("target"));
        const QString name = m_dir->filePath(QStringLiteral("project.led"));
        if (kind.endsWith(QLatin1String("pipe")))
            QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        else if (kind.endsWith(QLatin1String("folder")))
            QVERIFY(QDir().mkpath(target));
        else if (kind.endsWith(QLatin1String("file")))
            writeFile(target, "old");
        if (kind.startsWith(QLatin1String("link")))
            QVERIFY(QFile::link(target, name));
        else if (kind != QLatin1String("nothing"))
            QVERIFY(QFile::rename(target, name));
        const QString end = kind.startsWith(QLatin1String("link")) ? target : name;
        const auto typeOf = [](const QString &path) {
            struct stat st{};
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & S_IFMT) : -1;
        };
        const int typeBefore = typeOf(end);

        // The project file's writer, then the settings file's, which commits on its own.
        CFreeNode doc(QStringLiteral("Node"));
        doc.setAttribute(QStringLiteral("ID"), QStringLiteral("x"));
        QCOMPARE(doc.saveFile(name), saves);
        QCOMPARE(saveMayReplace(name), saves);
        const auto holds = [&](const QByteArray &text) {
            QFile saved(end);
            return saved.open(QIODevice::ReadOnly) && saved.readAll().contains(text);
        };
        if (saves) {
            QCOMPARE(typeOf(end), int(S_IFREG));
            QVERIFY(holds("ID=\"x\""));
        } else {
            QCOMPARE(typeOf(end), typeBefore);
        }
        {
            // Read first: a pipe must not hold the reader.
            StallWatch watch(QStringLiteral("settings read from a ") + kind, StallWatch::kLimitMs, {end});
            CIniSettings ini(name);
            QVERIFY2(watch.finished(), watch.verdict().constData());
            ini.setValue(QStringLiteral("Main/Language"), QStringLiteral("english"));
            ini.sync();
            QCOMPARE(ini.status() == QSettings::NoError, saves);
        }
        QCOMPARE(typeOf(end), saves ? int(S_IFREG) : typeBefore);
        if (saves)
            QVERIFY(holds("Language=english"));
        if (kind.startsWith(QLatin1String("link")))
            QVERIFY(QFileInfo(name).isSymLink());
        const QStringList left = QDir(m_dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::System);
        for (const QString &f : left)
            QVERIFY2(f == QLatin1String("project.led") || f == QLatin1String("target"), qPrintable(f));
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

QTEST_MAIN(tst_Helpers)
#include "tst_helpers.moc"
