// The banded PNG writer of very large pictures and the choice between it and Qt's writer: its
// files decode (with Qt's reader, and chunk by chunk with Python's zlib, which checks every CRC
// and the stream's checksum) to the pixels Qt's own writer stores, its bytes depend on the picture
// alone, and an exported text region's file is named by the MD5 of its bytes whichever writer made
// it.

#include <QtTest>
#include <QtWidgets>

#include "../support/regionscratch.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "appthreads.h"
#include "pngbands.h"

#include <limits>
#include <memory>

namespace {

enum Content { Gradient, HalfTransparent, Noise, Text };

// A picture of the given format whose pixels exercise what the writer converts: every alpha
// level over differing colours (premultiplied colours are undone), noise that does not compress.
QImage picture(const QSize &size, QImage::Format format, Content content)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const quint32 n = quint32(x) * 2654435761u ^ quint32(y) * 40503u;
            switch (content) {
            case Gradient:
                line[x] = qRgb(x & 0xFF, y & 0xFF, (x + y) & 0xFF);
                break;
            case HalfTransparent:
                line[x] = qRgba((x * 7) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF, (x + 5 * y) & 0xFF);
                break;
            case Noise:
                line[x] = n | 0xFF000000u;
                break;
            case Text:
                line[x] = 0;
                break;
            }
        }
    }
    if (content == Text) {
        QPainter painter(&image);
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(qMax(8, size.height() / 3));
        painter.setFont(font);
        painter.setPen(QColor(255, 40, 0));
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("Karvello sign"));
    }
    return image.convertToFormat(format);
}

QByteArray qtPng(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    return png;
}

QImage decoded(const QByteArray &png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
}

// Python's reading of the file: the signature, each chunk's CRC, the IDAT data inflated as one
// zlib stream (its checksum checked), every row's filter byte (Sub), and the rows' size. Prints
// "width height colourtype" or the fault.
QString pythonReading(const QString &path)
{
    static const char script[] = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos, idat, header, ended = 8, b'', None, False
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    crc, = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert zlib.crc32(kind + body) == crc, 'crc of ' + kind.decode()
    if kind == b'IHDR': header = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    if kind == b'IEND': ended = True
    pos += 12 + length
assert ended and pos == len(data), 'end'
w, h, depth, colour, _, _, interlace = header
assert depth == 8 and interlace == 0, 'layout'
raw = zlib.decompress(idat)
row = 1 + w * {2: 3, 6: 4}[colour]
assert len(raw) == h * row, 'rows'
assert all(raw[y * row] == 1 for y in range(h)), 'filters'
print(w, h, colour)
)";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!p.waitForFinished(60000))
        return QStringLiteral("python3 did not finish");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

} // namespace

class tst_PngBands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { pinTextFontSubstitutions(); }

    void cleanup()
    {
        setBandedPngPixels(kBandedPngPixels);
        gSpreadPool.pool()->setMaxThreadCount(QThread::idealThreadCount());
    }

    void decodesToQtsPixels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("colourType");
        const auto row = [](const char *name, QSize size, QImage::Format format, Content content, int colourType) {
            QTest::newRow(name) << size << int(format) << int(content) << colourType;
        };
        row("premultiplied, every alpha level", QSize(300, 200), QImage::Format_ARGB32_Premultiplied, HalfTransparent, 6);
        row("straight alpha", QSize(300, 200), QImage::Format_ARGB32, HalfTransparent, 6);
        row("opaque RGB32 goes as RGB", QSize(300, 200), QImage::Format_RGB32, Gradient, 2);
        row("RGB888", QSize(301, 199), QImage::Format_RGB888, Gradient, 2);
        row("RGBA8888 premultiplied", QSize(300, 200), QImage::Format_RGBA8888_Premultiplied, HalfTransparent, 6);
        row("text on transparency", QSize(640, 160), QImage::Format_ARGB32_Premultiplied, Text, 6);
        row("one pixel", QSize(1, 1), QImage::Format_ARGB32_Premultiplied, HalfTransparent, 6);
        row("one column", QSize(1, 700), QImage::Format_RGB32, Gradient, 2);
        row("one row", QSize(5000, 1), QImage::Format_ARGB32_Premultiplied, HalfTransparent, 6);
        // 128 rows of 8192 pixels make a band: three bands, the last one short, of bytes that do
        // not compress.
        row("bands of noise", QSize(8192, 300), QImage::Format_RGB32, Noise, 2);
        row("bands with alpha", QSize(8192, 300), QImage::Format_ARGB32_Premultiplied, HalfTransparent, 6);
    }

    void decodesToQtsPixels()
    {
        QFETCH(QSize, size);
        QFETCH(int, format);
        QFETCH(int, content);
        QFETCH(int, colourType);
        const QImage image = picture(size, QImage::Format(format), Content(content));
        const QByteArray banded = encodePngInBands(image);
        QVERIFY(!banded.isEmpty());
        const QImage fromBanded = decoded(banded);
        QCOMPARE(fromBanded.size(), size);
        QVERIFY(fromBanded == decoded(qtPng(image)));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("banded.png")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(banded) == banded.size());
        file.close();
        QCOMPARE(pythonReading(file.fileName()),
                 QStringLiteral("%1 %2 %3").arg(size.width()).arg(size.height()).arg(colourType));
    }

    // The bands are cut by the picture, never by the processors: one thread or many, the same bytes.
    void bytesDependOnThePictureAlone()
    {
        const QImage image = picture(QSize(8192, 300), QImage::Format_ARGB32_Premultiplied, HalfTransparent);
        const QByteArray many = encodePngInBands(image);
        gSpreadPool.pool()->setMaxThreadCount(1);
        const QByteArray one = encodePngInBands(image);
        QVERIFY(!many.isEmpty());
        QVERIFY(many == one);
    }

    void writerChosenBySizeAndFormat_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<bool>("banded");
        QTest::newRow("below the threshold: Qt's bytes")
            << QSize(64, 32) << int(QImage::Format_ARGB32_Premultiplied) << qint64(64 * 32 + 1) << false;
        QTest::newRow("at the threshold: banded")
            << QSize(64, 32) << int(QImage::Format_ARGB32_Premultiplied) << qint64(64 * 32) << true;
        QTest::newRow("shipped threshold, a typical sign: Qt's bytes")
            << QSize(1920, 1080) << int(QImage::Format_RGB32) << kBandedPngPixels << false;
        // Sixteen bits per channel would be cut to eight: left to Qt's writer at any size.
        QTest::newRow("16-bit channels: Qt's bytes")
            << QSize(64, 32) << int(QImage::Format_RGBA64) << qint64(1) << false;
        QTest::newRow("indexed: Qt's bytes") << QSize(64, 32) << int(QImage::Format_Indexed8) << qint64(1) << false;
    }

    void writerChosenBySizeAndFormat()
    {
        QFETCH(QSize, size);
        QFETCH(int, format);
        QFETCH(qint64, threshold);
        QFETCH(bool, banded);
        const QImage image = picture(size, QImage::Format(format), HalfTransparent);
        setBandedPngPixels(threshold);
        const QByteArray bytes = pngBytesForDown(image);
        QVERIFY(bytes == (banded ? encodePngInBands(image) : qtPng(image)));
        QVERIFY(decoded(bytes) == decoded(qtPng(image)));
    }

    // The region's file in down/: named by the MD5 of its bytes, holding the pixels the same region
    // stored with Qt's writer, and listed by the screen's export.
    void exportedTextNamedByItsBytes()
    {
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<QWidget> parent;
        enterRegionScratch(dir, parent, QSize(800, 600));
        CLedText region(parent.get(), 0, 0, 799, 599);
        CLedTextWidget *w = region.textWidget();
        QFile text(w->m_TextFile);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("<html><body><p style=\"font-family:'Tahoma'; font-size:60px; color:#ff0000\">"
                   "Karvello sign</p></body></html>");
        text.close();
        w->setContinue(false);

        QStringList names;
        for (const qint64 threshold : {std::numeric_limits<qint64>::max(), qint64(1)}) {
            setBandedPngPixels(threshold);
            w->prepareDownFile();
            const QString name = w->m_DownFile;
            QVERIFY(!name.isEmpty());
            QCOMPARE(name, fileMd5Hex(gDownDir + name) + QStringLiteral(".png"));
            names << name;
        }
        QVERIFY(names.at(0) != names.at(1));
        const QImage qt(gDownDir + names.at(0));
        const QImage banded(gDownDir + names.at(1));
        QCOMPARE(banded.size(), QSize(800, 600));
        QVERIFY(banded.convertToFormat(QImage::Format_ARGB32) == qt.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(pythonReading(gDownDir + names.at(1)), QStringLiteral("800 600 6"));
        QDir::setCurrent(QDir::tempPath());
    }
};

QTEST_MAIN(tst_PngBands)
#include "tst_pngbands.moc"
