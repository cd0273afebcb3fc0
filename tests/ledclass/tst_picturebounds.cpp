// Pictures of any size read from outside: sized from their header first, refused above the bound
// with their file named, decoded at most once and scaled while read, slow ones off the window's
// thread; as backgrounds, in picture regions, inside rich text and in a project opened from its
// file. Peak memory is read from the process itself.

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QtTest>

#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>

#include "../support/hugepictures.h"
#include "../support/stallwatch.h"
#include "boundedtextdocument.h"
#include "cfreenode.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledregionfactory.h"
#include "cledscreen.h"
#include "leddownfolder.h"
#include "picturereader.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace hugepictures;

namespace {

// Growth of the peak allowed while one of the huge pictures is handled: far below what decoding
// any of them would take (1 GB and more), above what the program's own work takes.
constexpr qint64 PeakBudgetKb = 150 * 1024;

enum class Kind { Png, Jpeg, Gif, Truncated, Text, PngHeader, Bmp };

// Writes the picture a row asks for under media/; its path.
QString makePicture(Kind kind, int w, int h)
{
    const QString path = QStringLiteral("media/%1-%2x%3.pic").arg(int(kind)).arg(w).arg(h);
    bool ok = false;
    switch (kind) {
    case Kind::Png:
        ok = writeHugePng(path, quint32(w), quint32(h));
        break;
    case Kind::Jpeg:
        ok = writeHugeJpeg(path, quint16(w), quint16(h));
        break;
    case Kind::Gif:
        ok = writeHugeGif(path, quint16(w), quint16(h));
        break;
    case Kind::Truncated: {
        QImage noise(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (x * y) & 0xFF, (x ^ y) & 0xFF));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "PNG");
        QFile f(path);
        ok = f.open(QIODevice::WriteOnly) && f.write(bytes.left(bytes.size() / 2)) == bytes.size() / 2;
        break;
    }
    case Kind::PngHeader: {
        // The signature and a header, nothing to decode.
        QByteArray header(13, '\0');
        qToBigEndian<quint32>(quint32(w), reinterpret_cast<uchar *>(header.data()));
        qToBigEndian<quint32>(quint32(h), reinterpret_cast<uchar *>(header.data() + 4));
        header[8] = 8; // bits per channel
        header[9] = 2; // RGB
        QFile f(path);
        const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IEND", QByteArray());
        ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        break;
    }
    case Kind::Bmp:
        ok = writeHugeBmp(path, w, h);
        break;
    case Kind::Text: {
        QFile f(path);
        ok = f.open(QIODevice::WriteOnly) && f.write("not a picture at all") > 0;
        break;
    }
    }
    return ok ? path : QString();
}

// A baseline JPEG of 8 x 8 pixels in four components (CMYK, as print work gives), every block flat:
// one quantisation table, a DC and an AC table of one code each, one byte of coded data.
QByteArray cmykJpeg()
{
    QByteArray b("\xFF\xD8", 2);
    b.append("\xFF\xEE\x00\x0E" "Adobe" "\x00\x64\x00\x00\x00\x00\x00", 16); // no colour transform
    b.append("\xFF\xDB\x00\x43\x00", 5);
    b.append(QByteArray(64, '\x01'));
    b.append("\xFF\xC0\x00\x14\x08\x00\x08\x00\x08\x04", 10);
    for (char id = 1; id <= 4; ++id)
        b.append(id).append('\x11').append('\x00');
    for (const char table : {'\x00', '\x10'}) {
        b.append("\xFF\xC4\x00\x14", 4);
        b.append(table).append('\x01').append(QByteArray(15, '\x00')).append('\x00');
    }
    b.append("\xFF\xDA\x00\x0E\x04", 5);
    for (char id = 1; id <= 4; ++id)
        b.append(id).append('\x00');
    b.append("\x00\x3F\x00", 3);
    b.append('\x00'); // four blocks: DC difference 0, end of block, two bits each
    b.append("\xFF\xD9", 2);
    return b;
}

// An animated GIF of frames 1 x 1 pixel frames, alternating its two colours, looping.
QByteArray manyFrameGif(int frames)
{
    QByteArray b("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    b.append("\xff\x00\x00\x00\x00\xff", 6);
    b.append("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        b.append("\x21\xF9\x04\x00\x02\x00\x00\x00", 8); // 20 ms a frame
        b.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // Clear, the pixel (colour 0 or 1), end, in codes of three bits.
        b.append(i % 2 ? "\x02\x02\x4C\x01\x00" : "\x02\x02\x44\x01\x00", 5);
    }
    b.append(';');
    return b;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool refusalNames(const QStringList &refused, const QString &path)
{
    for (const QString &r : refused) {
        if (r.startsWith(path + QLatin1String(" (")))
            return true;
    }
    return false;
}

} // namespace

class tst_PictureBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setRegionMaker(LED_Type_Graphic, graphicRegionMaker());
        QVERIFY2(peakMemoryKb() > 0, "VmHWM cannot be read from /proc/self/status");
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QDir().mkpath("down");
        QDir().mkpath("media");
        QDir().mkpath("work");
        m_window.reset(new QWidget);
        clearPictureCache();
        takeRefusedPictures();
    }

    void cleanup()
    {
        // Pictures still being read on a worker finish before their folder goes.
        waitForPictureReads();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }

    void pictures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("expected");
        QTest::newRow("PNG 30000 x 30000") << int(Kind::Png) << 30000 << 30000 << int(PictureStatus::TooLarge);
        QTest::newRow("PNG 16384 x 16384") << int(Kind::Png) << 16384 << 16384 << int(PictureStatus::TooLarge);
        QTest::newRow("JPEG declaring 30000 x 30000") << int(Kind::Jpeg) << 30000 << 30000
                                                      << int(PictureStatus::TooLarge);
        QTest::newRow("GIF declaring 65535 x 65535") << int(Kind::Gif) << 65535 << 65535
                                                     << int(PictureStatus::TooLarge);
        QTest::newRow("PNG 60000 x 60000") << int(Kind::Png) << 60000 << 60000 << int(PictureStatus::TooLarge);
        // Past what the decoders take at all (a JPEG's side past 65500, a PNG's past a million): still
        // refused for the size its header declares, and named.
        QTest::newRow("JPEG declaring 65535 x 65535") << int(Kind::Jpeg) << 65535 << 65535
                                                      << int(PictureStatus::TooLarge);
        QTest::newRow("JPEG declaring 65501 x 16") << int(Kind::Jpeg) << 65501 << 16 << int(PictureStatus::TooLarge);
        QTest::newRow("PNG header declaring 2000000 x 2000000") << int(Kind::PngHeader) << 2000000 << 2000000
                                                                << int(PictureStatus::TooLarge);
        // Past what the BMP reader takes (16384 x 16384 pixels), and within it: sized from the
        // header all the same, named as too large as the other formats are.
        QTest::newRow("BMP declaring 50000 x 50000") << int(Kind::Bmp) << 50000 << 50000 << int(PictureStatus::TooLarge);
        QTest::newRow("BMP declaring 9000 x 9000") << int(Kind::Bmp) << 9000 << 9000 << int(PictureStatus::TooLarge);
        QTest::newRow("truncated PNG") << int(Kind::Truncated) << 300 << 300 << int(PictureStatus::DecodeFailed);
        QTest::newRow("no picture") << int(Kind::Text) << 0 << 0 << int(PictureStatus::NotAPicture);
        QTest::newRow("PNG 2600 x 2600, slow but allowed") << int(Kind::Png) << 2600 << 2600
                                                           << int(PictureStatus::Ok);
    }

    // The reader: what the header declares decides before anything decodes, an allowed picture
    // decodes once at the size asked for.
    void pictures()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        int status = 0;
        const QString path = rowPicture(&status);
        QVERIFY(!path.isEmpty());
        const PictureInfo probe = probePicture(path);
        QCOMPARE(int(probe.status), status == int(PictureStatus::DecodeFailed) ? int(PictureStatus::Ok) : status);
        if (status == int(PictureStatus::TooLarge) || status == int(PictureStatus::Ok))
            QCOMPARE(probe.size, QSize(w, h));
        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemoryKb();
        const int decodes = pictureDecodeCount();
        PictureInfo info;
        const QImage image = readPicture(path, QSize(320, 160), &info);
        const qint64 grown = peakMemoryKb() - before;
        qInfo("peak grew by %lld kB", grown);
        QVERIFY2(grown < PeakBudgetKb, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
        QCOMPARE(int(info.status), status);
        QCOMPARE(image.isNull(), status != int(PictureStatus::Ok));
        const bool decoded = status == int(PictureStatus::Ok) || status == int(PictureStatus::DecodeFailed);
        QCOMPARE(pictureDecodeCount() - decodes, decoded ? 1 : 0);
        QCOMPARE(refusalNames(takeRefusedPictures(), path), status == int(PictureStatus::TooLarge));
        if (!image.isNull()) {
            QCOMPARE(image.size(), QSize(320, 160));
            QCOMPARE(QColor(image.pixel(160, 80)), QColor(0x40, 0x40, 0x40));
            // Asked again at the same size, it is not decoded again; at a smaller one it is, so
            // that it is what a first decoding at that size gives.
            QCOMPARE(readPicture(path, QSize(320, 160)).size(), QSize(320, 160));
            QCOMPARE(pictureDecodeCount() - decodes, 1);
            QCOMPARE(readPicture(path, QSize(100, 50)).size(), QSize(100, 50));
            QCOMPARE(pictureDecodeCount() - decodes, 2);
        }
    }

    void background_data() { pictures_data(); }

    // As a program's background: refused ones leave the plain background and are named; a slow one
    // is read on a worker, shows when done at the program's size, and the export takes that same
    // decoding.
    void background()
    {
        int status = 0;
        const QString path = rowPicture(&status);
        QVERIFY(!path.isEmpty());
        CLedProgram *program = makeProgram(192, 96);
        program->bgModel = 1;
        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemoryKb();
        const int decodes = pictureDecodeCount();
        const int onWorkers = pictureWorkerDecodeCount();
        program->setBackgroundPicture(path);
        const bool decoded = status == int(PictureStatus::Ok);
        // Not on the window's thread: nothing shows before the event loop turns.
        QVERIFY(!program->bgPixmap);
        if (decoded) {
            QTRY_VERIFY(program->bgPixmap);
            QCOMPARE(program->bgPixmap->size(), QSize(192, 96));
        } else {
            QCoreApplication::processEvents();
            QVERIFY(!program->bgPixmap);
        }
        // Choosing a picture too large names it for the operator, once its reading is over.
        if (status == int(PictureStatus::TooLarge)) {
            QStringList refused;
            const auto named = [&]() {
                refused += takeRefusedPictures();
                return refusalNames(refused, path);
            };
            QTRY_VERIFY(named());
        }
        // The export stores a decoded picture and nothing for a refused one (the program then shows
        // its plain colour, as for a missing picture), and succeeds either way: a refused one is
        // named to the operator again by the export itself, as the picture it left out.
        const QStringList downBefore = QDir(gDownDir).entryList(QDir::Files);
        QVERIFY(program->storeBackgroundInDown());
        if (decoded) {
            // The whole picture, at the program's size, under the MD5 of its bytes.
            QFile stored(gDownDir + program->bg_graphicMD5);
            QVERIFY(stored.open(QIODevice::ReadOnly));
            const QByteArray bytes = stored.readAll();
            QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()),
                     program->bg_graphicMD5.section(QLatin1Char('.'), 0, 0));
            QCOMPARE(QImage::fromData(bytes).size(), QSize(192, 96));
            // Once, on a worker; the export took that same decoding.
            QCOMPARE(pictureDecodeCount() - decodes, 1);
            QCOMPARE(pictureWorkerDecodeCount() - onWorkers, 1);
        } else {
            QVERIFY(program->bg_graphicMD5.isEmpty());
            QCOMPARE(QDir(gDownDir).entryList(QDir::Files), downBefore);
        }
        const qint64 grown = peakMemoryKb() - before;
        qInfo("peak grew by %lld kB", grown);
        QVERIFY2(grown < PeakBudgetKb, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
        QCOMPARE(refusalNames(takeRefusedPictures(), path), status == int(PictureStatus::TooLarge));
    }

    void pictureRegion_data() { pictures_data(); }

    // In a picture region: the preview and the export's copy are bounded the same way.
    void pictureRegion()
    {
        int status = 0;
        const QString path = rowPicture(&status);
        QVERIFY(!path.isEmpty());
        CLedProgram *program = makeProgram(192, 96);
        auto *region = new CLedGraphic(program, 0, 0, 95, 47);
        program->regions->append(region);
        CLedGraphicWidget *widget = region->graphicWidget();
        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemoryKb();
        widget->addGraphic(path);
        widget->setCurGraphic(0);
        if (status == int(PictureStatus::Ok)) {
            QVERIFY(!widget->p_curPixmap || widget->p_curPixmap->isNull());
            QTRY_VERIFY(widget->p_curPixmap && !widget->p_curPixmap->isNull());
            QCOMPARE(widget->p_curPixmap->size(), QSize(96, 48));
        } else {
            QCoreApplication::processEvents();
            QVERIFY(!widget->movie);
            QVERIFY(!widget->p_curPixmap || widget->p_curPixmap->isNull());
        }
        QVERIFY(widget->graphicList->first()->prepareDownFile(192, 96));
        QCOMPARE(widget->graphicList->first()->FileMD5.isEmpty(), status != int(PictureStatus::Ok));
        const qint64 grown = peakMemoryKb() - before;
        qInfo("peak grew by %lld kB", grown);
        QVERIFY2(grown < PeakBudgetKb, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
        QCOMPARE(refusalNames(takeRefusedPictures(), path), status == int(PictureStatus::TooLarge));
    }

    void gifPlaysOnlyWhenQuick_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("plays");
        QTest::newRow("small GIF plays as a movie") << 40 << true;
        QTest::newRow("GIF of 2600 x 2600 shows its first frame, read off the thread") << 2600 << false;
    }

    // A movie decodes each frame at the GIF's full size on the window's thread: a GIF large enough
    // to be slow shows as a still picture instead, read on a worker.
    void gifPlaysOnlyWhenQuick()
    {
        QFETCH(int, side);
        QFETCH(bool, plays);
        const QString path = makePicture(Kind::Gif, side, side);
        QVERIFY(!path.isEmpty());
        CLedProgram *program = makeProgram(192, 96);
        auto *region = new CLedGraphic(program, 0, 0, 95, 47);
        program->regions->append(region);
        CLedGraphicWidget *widget = region->graphicWidget();
        widget->addGraphic(path);
        widget->setCurGraphic(0);
        QCOMPARE(widget->isGif, plays);
        QCOMPARE(bool(widget->movie), plays);
        if (!plays) {
            QVERIFY(!widget->p_curPixmap || widget->p_curPixmap->isNull());
            QTRY_VERIFY(widget->p_curPixmap && !widget->p_curPixmap->isNull());
            QCOMPARE(widget->p_curPixmap->size(), QSize(96, 48));
        }
        QVERIFY(takeRefusedPictures().isEmpty());
    }

    // A project naming huge pictures as its background and in a picture region opens whole, its
    // refused files are named, and its memory stays small.
    void projectWithHugePicturesOpens()
    {
        const QString png = makePicture(Kind::Png, 30000, 30000);
        const QString gif = makePicture(Kind::Gif, 65535, 65535);
        const QString jpeg = makePicture(Kind::Jpeg, 30000, 30000);
        QVERIFY(!png.isEmpty() && !gif.isEmpty() && !jpeg.isEmpty());
        CLedProgram *program = makeProgram(192, 96);
        program->bgModel = 1;
        program->bg_graphicName = png;
        auto *region = new CLedGraphic(program, 0, 0, 95, 47);
        program->regions->append(region);
        for (const QString &p : {gif, jpeg, png})
            region->graphicWidget()->graphicList->append(new CLedGraphicInfo(p));
        QString file = QStringLiteral("work/huge.led");
        QVERIFY(m_screen->saveProject(file));
        takeRefusedPictures();
        clearPictureCache();

        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemoryKb();
        CFreeNode root(QStringLiteral("Node"));
        QVERIFY(root.loadFile(file));
        auto *opened = new CLedScreen(m_window.get(), 64, 32);
        QVERIFY(opened->loadFromXml(&root));
        QCoreApplication::processEvents();
        const qint64 grown = peakMemoryKb() - before;
        qInfo("peak grew by %lld kB", grown);
        QVERIFY2(grown < PeakBudgetKb, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
        QCOMPARE(opened->programs->size(), 1);
        QCOMPARE(opened->programs->first()->regions->size(), 1);
        QCOMPARE(opened->programs->first()->bg_graphicName, png);
        const QStringList refused = takeRefusedPictures();
        for (const QString &p : {png, gif, jpeg})
            QVERIFY2(refusalNames(refused, p), qPrintable(refused.join('\n')));
    }

    // Pictures inside rich text go through the same reader: a huge one is refused (its file named)
    // and the text still lays out; a small one shows at its size.
    void picturesInRichText()
    {
        const QString huge = QDir::current().absoluteFilePath(makePicture(Kind::Png, 16384, 16384));
        const QString gif = QDir::current().absoluteFilePath(makePicture(Kind::Gif, 65535, 65535));
        QImage small(40, 20, QImage::Format_RGB32);
        small.fill(Qt::red);
        QVERIFY(small.save("media/small.png"));
        QFile gifFile(gif);
        QVERIFY(gifFile.open(QIODevice::ReadOnly));
        const QString dataUrl = QStringLiteral("data:image/gif;base64,") + QString::fromLatin1(gifFile.readAll().toBase64());
        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemoryKb();
        CBoundedTextDocument document;
        document.setHtml(QStringLiteral("<p>a<img src=\"%1\">b<img src=\"%2\">c<img src=\"%3\"></p>")
                             .arg(QUrl::fromLocalFile(huge).toString(), dataUrl,
                                  QDir::current().absoluteFilePath("media/small.png")));
        document.setTextWidth(300);
        QImage canvas(300, 200, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        document.drawContents(&painter);
        painter.end();
        const qint64 grown = peakMemoryKb() - before;
        qInfo("peak grew by %lld kB", grown);
        QVERIFY2(grown < PeakBudgetKb, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
        QVERIFY(document.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(huge)).isNull());
        const QVariant shown = document.resource(QTextDocument::ImageResource,
                                                 QUrl(QDir::current().absoluteFilePath("media/small.png")));
        QCOMPARE(shown.value<QImage>().size(), QSize(40, 20));
        QVERIFY(refusalNames(takeRefusedPictures(), huge));
    }

    void refusalListenerGoneOnceDropped()
    {
        // A worker reading a picture notes its refusal while the window closes: the window drops
        // its listener and is deleted right after. Once the drop has returned the listener must
        // not be running any more (it posts to the window) nor be called again.
        struct Owner
        {
            std::atomic<bool> gone{false};
        };
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::atomic<int> afterDrop{0};
        std::thread noter([&stop] {
            for (int i = 0; !stop; ++i)
                noteRefusedPicture(QStringLiteral("/nowhere/%1.png").arg(i), QSize(9000, 9000));
        });
        QElapsedTimer clock;
        clock.start();
        int rounds = 0;
        for (; rounds < 200 && clock.elapsed() < 2000; ++rounds) {
            auto owner = std::make_shared<Owner>();
            setRefusedPictureListener(owner.get(), [owner, &calls, &afterDrop] {
                ++calls;
                // Posting to the window takes a moment, during which the window must still be there.
                QElapsedTimer busy;
                busy.start();
                while (busy.nsecsElapsed() < 200000) {
                }
                if (owner->gone)
                    ++afterDrop;
            });
            // Dropped while a call is under way (or right after one).
            const int before = calls;
            while (calls == before && clock.elapsed() < 2000) {
            }
            dropRefusedPictureListener(owner.get());
            owner->gone = true;
            takeRefusedPictures();
        }
        stop = true;
        noter.join();
        takeRefusedPictures();
        QVERIFY(calls > 0);
        QCOMPARE(afterDrop.load(), 0);
        // Dropping by another owner leaves the listener in place.
        int mine = 0;
        const int owner = 0;
        const int other = 0;
        setRefusedPictureListener(&owner, [&mine] { ++mine; });
        dropRefusedPictureListener(&other);
        noteRefusedPicture(QStringLiteral("/nowhere/last.png"), QSize(9000, 9000));
        dropRefusedPictureListener(&owner);
        noteRefusedPicture(QStringLiteral("/nowhere/after.png"), QSize(9000, 9000));
        QCOMPARE(mine, 1);
        QCOMPARE(takeRefusedPictures().size(), 2);
    }

    void exportSameWhateverWasReadBefore_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("side");
        QTest::addColumn<QList<QSize>>("before");
        QTest::addColumn<bool>("background");
        QTest::addColumn<QSize>("target");
        const QSize whole{int(kMaxPictureSide), int(kMaxPictureSide)};
        const QSize photo(1000, 500);
        QTest::newRow("JPEG: page showed the region larger, then it shrank; region")
            << "JPEG" << photo << QList<QSize>{{256, 128}} << false << QSize(128, 64);
        QTest::newRow("JPEG: preview larger than the region; region")
            << "JPEG" << photo << QList<QSize>{{300, 200}} << false << QSize(96, 48);
        QTest::newRow("JPEG: read whole inside a text first; background")
            << "JPEG" << photo << QList<QSize>{whole} << true << QSize(192, 96);
        QTest::newRow("JPEG: read whole as a real-time picture first; region")
            << "JPEG" << photo << QList<QSize>{QSize()} << false << QSize(200, 100);
        QTest::newRow("JPEG: several sizes, largest first; background")
            << "JPEG" << photo << QList<QSize>{{400, 200}, {256, 128}, {64, 32}} << true << QSize(128, 64);
        QTest::newRow("JPEG: shown small, then enlarged; region")
            << "JPEG" << photo << QList<QSize>{{64, 32}} << false << QSize(128, 64);
        QTest::newRow("JPEG: shown at the export's size; background")
            << "JPEG" << photo << QList<QSize>{{128, 64}} << true << QSize(128, 64);
        QTest::newRow("PNG: program was larger, then shrank; background")
            << "PNG" << QSize(600, 300) << QList<QSize>{{300, 150}} << true << QSize(100, 50);
        QTest::newRow("PNG: read whole first; region")
            << "PNG" << QSize(600, 300) << QList<QSize>{QSize()} << false << QSize(150, 75);
        QTest::newRow("indexed PNG: preview larger; region")
            << "indexed" << QSize(400, 200) << QList<QSize>{{300, 150}} << false << QSize(120, 60);
        QTest::newRow("indexed PNG: read whole first; background")
            << "indexed" << QSize(400, 200) << QList<QSize>{QSize()} << true << QSize(120, 60);
    }

    // Whatever read the picture before (a larger page, a preview, a text or real-time picture
    // reading it whole), a picture region's and a background's export store exactly what a first
    // decoding at the export's size gives: the same bytes under the same name.
    void exportSameWhateverWasReadBefore()
    {
        QFETCH(QString, format);
        QFETCH(QSize, side);
        QFETCH(QList<QSize>, before);
        QFETCH(bool, background);
        QFETCH(QSize, target);
        // Fine detail everywhere, so that every way of scaling gives its own pixels.
        QImage detail(side, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < side.height(); ++y) {
            for (int x = 0; x < side.width(); ++x) {
                seed = seed * 1103515245u + 12345u;
                detail.setPixel(x, y, qRgb(int(seed >> 24), (x * 7 + y * 3) & 0xFF, int((seed >> 8) & 0xFF)));
            }
        }
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("media/detail.pic"));
        if (format == QLatin1String("indexed"))
            QVERIFY(detail.convertToFormat(QImage::Format_Indexed8).save(path, "PNG"));
        else
            QVERIFY(detail.save(path, qPrintable(format), 90));

        // What a first decoding at the export's size gives, stored as the export stores it.
        QDir().mkpath("fresh");
        clearPictureCache();
        const QImage freshImage = readPicture(path, target);
        QCOMPARE(freshImage.size(), target);
        const QPixmap freshPixmap = QPixmap::fromImage(freshImage);
        const QString fresh = savePixmapToDown(&freshPixmap, QStringLiteral("fresh/"));
        QVERIFY(!fresh.isEmpty());

        clearPictureCache();
        for (const QSize &fit : before)
            QVERIFY(!readPicture(path, fit).isNull());
        const int decodes = pictureDecodeCount();
        QString stored;
        if (background) {
            CLedProgram *program = makeProgram(target.width(), target.height());
            program->bgModel = 1;
            program->bg_graphicName = path;
            QVERIFY(program->storeBackgroundInDown());
            stored = program->bg_graphicMD5;
        } else {
            CLedGraphicInfo info(path);
            QVERIFY(info.prepareDownFile(target.width(), target.height()));
            stored = info.FileMD5;
        }
        QCOMPARE(stored, fresh);
        QFile mine(gDownDir + stored);
        QFile theirs(QStringLiteral("fresh/") + fresh);
        QVERIFY(mine.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
        QVERIFY(mine.readAll() == theirs.readAll());
        // Only a decoding at the very size asked for is taken again.
        QCOMPARE(pictureDecodeCount() - decodes, before.contains(target) ? 0 : 1);
    }

    // Files an operator may name as a picture that are odd in other ways than their size: each is
    // read or refused without waiting or failing the export, as the same verdict on every road
    // (reader, picture region, background), and what is stored is a whole picture under its name.
    void awkwardPictureFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shows");
        QImage photo(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) * 3));
        const QByteArray jpeg = encoded(photo, "JPEG");
        const QByteArray png = encoded(photo, "PNG");
        QImage deep = photo.convertToFormat(QImage::Format_RGBA64);
        const QByteArray png16 = encoded(deep, "PNG");
        QTest::newRow("zero bytes") << "file" << QByteArray() << false;
        QTest::newRow("a folder in its place") << "folder" << QByteArray() << false;
        QTest::newRow("PNG cut after its header") << "file" << png.left(40) << false;
        QTest::newRow("JPEG cut after its frame header") << "file" << jpeg.left(jpeg.indexOf("\xFF\xDA")) << false;
        QTest::newRow("GIF cut in its screen descriptor") << "file" << manyFrameGif(1).left(9) << false;
        QTest::newRow("GIF without a frame") << "file" << manyFrameGif(0) << false;
        QTest::newRow("CMYK JPEG") << "file" << cmykJpeg() << true;
        QTest::newRow("PNG of 16 bits a channel") << "file" << png16 << true;
        QTest::newRow("GIF of 5000 frames") << "file" << manyFrameGif(5000) << true;
    }

    void awkwardPictureFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shows);
        QVERIFY(png16Written());
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("media/odd.pic"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
        }
        StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs);
        PictureInfo info;
        const QImage image = readPicture(path, QSize(32, 24), &info);
        QCOMPARE(!image.isNull(), shows);
        if (shows)
            QCOMPARE(image.size(), QSize(qMin(32, info.size.width()), qMin(24, info.size.height())));

        CLedProgram *program = makeProgram(32, 24);
        auto *region = new CLedGraphic(program, 0, 0, 31, 23);
        program->regions->append(region);
        CLedGraphicWidget *widget = region->graphicWidget();
        widget->addGraphic(path);
        widget->setCurGraphic(0);
        QCoreApplication::processEvents();
        CLedGraphicInfo *picture = widget->graphicList->first();
        QVERIFY(picture->prepareDownFile(32, 24));
        program->bgModel = 1;
        program->setBackgroundPicture(path);
        QVERIFY(program->storeBackgroundInDown());
        QVERIFY2(watch.finished(), watch.verdict().constData());

        QCOMPARE(!picture->FileMD5.isEmpty(), shows);
        QCOMPARE(!program->bg_graphicMD5.isEmpty(), shows);
        for (const QString &stored : {picture->FileMD5, program->bg_graphicMD5}) {
            if (stored.isEmpty())
                continue;
            QFile file(gDownDir + stored);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray held = file.readAll();
            QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(held, QCryptographicHash::Md5).toHex()),
                     stored.section(QLatin1Char('.'), 0, 0));
            QVERIFY(!QImage::fromData(held).isNull());
        }
        // An animation goes as it is, every frame; the background is its first frame.
        if (bytes.startsWith("GIF") && shows) {
            QVERIFY(picture->FileMD5.endsWith(QLatin1String(".gif")));
            QFile file(gDownDir + picture->FileMD5);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
        }
    }

private:
    static bool png16Written()
    {
        // Qt writes 16-bit PNGs from 5.12 on; without it the row would test an 8-bit one.
        QImage deep(2, 2, QImage::Format_RGBA64);
        deep.fill(Qt::red);
        return QImage::fromData(encoded(deep, "PNG")).depth() == 64;
    }

    // The picture of the current data row, made under media/; its expected status into *status.
    QString rowPicture(int *status)
    {
        QFETCH(int, kind);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, expected);
        *status = expected;
        return makePicture(Kind(kind), w, h);
    }

    CLedProgram *makeProgram(int w, int h)
    {
        m_screen = new CLedScreen(m_window.get(), quint16(w), quint16(h));
        auto *program = new CLedProgram(m_screen);
        program->checked = true;
        m_screen->programs->append(program);
        return program;
    }

    QScopedPointer<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    CLedScreen *m_screen = nullptr;
};

QTEST_MAIN(tst_PictureBounds)
#include "tst_picturebounds.moc"
