// Picture regions' and program backgrounds' files made for down/ ahead of the export, off the
// window's thread: the same bytes and names as the export's own, never taken for a source changed
// since, the order in which results, waits and exports meet, and the jobs of a closed project.

#include <QtTest>

#include <limits>
#include <memory>

#include <QCryptographicHash>
#include <QPainter>
#include <QTemporaryDir>

#include "../support/picturehold.h"

#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "pngbands.h"

#include <sys/time.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Shades with grain, so no two sources and no two sizes look alike.
QImage photo(const QSize &size, int seed, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, QImage::Format_ARGB32);
    quint32 grain = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            grain = grain * 1103515245u + 12345u;
            const int g = int(grain >> 28);
            line[x] = qRgba((x * 255 / size.width() + g + seed * 40) & 0xFF, (y * 255 / size.height() + g) & 0xFF,
                            ((x + y) / 8 + g) & 0xFF, format == QImage::Format_ARGB32 ? (x * 7 + y) & 0xFF : 255);
        }
    }
    return image.convertToFormat(format);
}

// Dates a file back to one fixed moment long past (age 0: leaves it as written), so a file
// rewritten and dated back has the very date it had.
void dateBack(const QString &path, int age)
{
    if (age == 0)
        return;
    struct timeval times[2];
    times[0].tv_sec = 1700000000 - age;
    times[0].tv_usec = 0;
    times[1] = times[0];
    QCOMPARE(utimes(QFile::encodeName(path).constData(), times), 0);
}

// The export's own path with nothing made ahead and nothing remembered: what it stores for source.
QString madeByTheExport(const QString &source, const QSize &bound)
{
    CPicturePrep::instance()->forget();
    clearPictureCache();
    closeFileRecords();
    CLedGraphicInfo info(source);
    if (!info.prepareDownFile(bound.width(), bound.height()))
        return QStringLiteral("(failed)");
    return info.FileMD5;
}

// Waits from the event loop until every queued job has been taken in. The limit only guards against
// a queue that never ends: on a machine loaded far past its cores the jobs take minutes.
bool settle(int ms = 600000)
{
    CPicturePrep *prep = CPicturePrep::instance();
    QElapsedTimer t;
    t.start();
    while (prep->pending() > 0 && t.elapsed() < ms)
        QTest::qWait(5);
    return prep->pending() == 0;
}

// A program of screen showing source: as its background, or in a picture region as large as the
// program.
CLedProgram *addPictureProgram(CLedScreen *screen, const QString &source, bool background)
{
    auto *program = new CLedProgram(screen);
    program->No = screen->programs->size() + 1;
    program->checked = true;
    if (background) {
        program->bgModel = 1;
        program->bg_graphicName = source;
    } else {
        auto *region = new CLedGraphic(program, 0, 0, program->width() - 1, program->height() - 1);
        region->graphicWidget()->graphicList->append(new CLedGraphicInfo(source));
        program->regions->append(region);
    }
    screen->programs->append(program);
    return program;
}

} // namespace

class tst_PicturePrep : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sameAsAPixmapHoldsIt_data();
    void sameAsAPixmapHoldsIt();
    void madeAheadIsTheExportsFile_data();
    void madeAheadIsTheExportsFile();
    void changedSourceIsNotTakenStale_data();
    void changedSourceIsNotTakenStale();
    void backgroundMadeAheadIsTheExportsFile_data();
    void backgroundMadeAheadIsTheExportsFile();
    void queuedOnceForTheFileAsItStands();
    void waitsEndInOrderOfTheirJobs();
    void exportWhileTheSameFileIsMade();
    void forgottenResultsAreDropped();
    void damagedMadeFileIsNotSent_data();
    void damagedMadeFileIsNotSent();
    void closedProjectsJobsAreGivenUp_data();
    void closedProjectsJobsAreGivenUp();
    void sharedJobLastsWhileOneProjectWantsIt();
    void givenUpWithinItsWork_data();
    void givenUpWithinItsWork();

private:
    QTemporaryDir *m_dir = nullptr;
};

void tst_PicturePrep::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QDir().mkpath("down");
    QDir().mkpath("media");
    CPicturePrep::instance()->forget();
    closeFileRecords();
    clearPictureCache();
}

void tst_PicturePrep::cleanup()
{
    CPicturePrep::instance()->forget();
    setBandedPngPixels(kBandedPngPixels);
    closeFileRecords();
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
}

void tst_PicturePrep::sameAsAPixmapHoldsIt_data()
{
    QTest::addColumn<QImage>("image");
    const QSize size(37, 23);
    QTest::newRow("RGB32") << photo(size, 1);
    QTest::newRow("ARGB32 with alpha") << photo(size, 2, QImage::Format_ARGB32);
    QTest::newRow("ARGB32 opaque") << photo(size, 3).convertToFormat(QImage::Format_ARGB32);
    QTest::newRow("ARGB32 premultiplied") << photo(size, 4, QImage::Format_ARGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("RGB888") << photo(size, 5, QImage::Format_RGB888);
    QTest::newRow("Grayscale8") << photo(size, 6, QImage::Format_Grayscale8);
    QTest::newRow("Grayscale16") << photo(size, 6, QImage::Format_Grayscale16);
    QTest::newRow("RGBA8888 with alpha") << photo(size, 7, QImage::Format_ARGB32).convertToFormat(QImage::Format_RGBA8888);
    QTest::newRow("RGBA8888 opaque") << photo(size, 8).convertToFormat(QImage::Format_RGBA8888);
    QImage wide = photo(size, 9).convertToFormat(QImage::Format_RGBA64);
    QTest::newRow("RGBA64 opaque") << wide;
    // One pixel of alpha 65534 reads as 255 in 8 bits, yet the picture is not opaque.
    reinterpret_cast<quint16 *>(wide.scanLine(3))[4 * 5 + 3] = 0xFFFE;
    QTest::newRow("RGBA64 nearly opaque") << wide;
    QImage indexed = photo(size, 10).convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("Indexed8 opaque") << indexed;
    QVector<QRgb> colours = indexed.colorTable();
    colours[0] = qRgba(10, 20, 30, 128);
    indexed.setColorTable(colours);
    QTest::newRow("Indexed8 with a clear colour") << indexed;
    QImage mono = photo(size, 11).convertToFormat(QImage::Format_Mono);
    QTest::newRow("Mono") << mono;
    mono.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 255, 255)});
    QTest::newRow("Mono with a clear colour") << mono;
    QImage text = photo(size, 12);
    text.setText(QStringLiteral("Description"), QStringLiteral("a comment the JPEG carried"));
    text.setDotsPerMeterX(5000);
    QTest::newRow("with text and resolution") << text;
}

void tst_PicturePrep::sameAsAPixmapHoldsIt()
{
    QFETCH(QImage, image);
    const QImage viaPixmap = QPixmap::fromImage(image).toImage();
    const QImage ours = asPixmapImage(image, pixmapFormats());
    QCOMPARE(ours.format(), viaPixmap.format());
    QCOMPARE(ours, viaPixmap);
    QCOMPARE(ours.textKeys(), viaPixmap.textKeys());
    // The bytes stored from it, with either writer.
    QCOMPARE(pngBytesForDown(ours, 1), pngBytesForDown(viaPixmap, 1));
    QCOMPARE(pngBytesForDown(ours, std::numeric_limits<qint64>::max()),
             pngBytesForDown(viaPixmap, std::numeric_limits<qint64>::max()));
}

void tst_PicturePrep::madeAheadIsTheExportsFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<qint64>("banded");
    QTest::addColumn<int>("age"); // seconds; 0: written just now
    const qint64 qts = std::numeric_limits<qint64>::max();
    QTest::newRow("JPEG squeezed, banded, settled") << "JPG" << photo({640, 480}, 1) << QSize(320, 200) << qint64(1) << 3600;
    QTest::newRow("JPEG squeezed, banded, new") << "JPG" << photo({640, 480}, 1) << QSize(320, 200) << qint64(1) << 0;
    QTest::newRow("JPEG kept, Qt's writer") << "JPG" << photo({200, 100}, 2) << QSize(320, 200) << qts << 3600;
    QTest::newRow("JPEG grey, Qt's writer, new") << "JPG" << photo({300, 200}, 3, QImage::Format_Grayscale8) << QSize(128, 64) << qts << 0;
    QTest::newRow("PNG with alpha squeezed, banded") << "PNG" << photo({300, 300}, 4, QImage::Format_ARGB32) << QSize(128, 96) << qint64(1) << 0;
    QTest::newRow("PNG with alpha kept, Qt's writer") << "PNG" << photo({90, 60}, 5, QImage::Format_ARGB32) << QSize(128, 96) << qts << 3600;
    QTest::newRow("PNG opaque ARGB, banded") << "PNG" << photo({90, 60}, 6).convertToFormat(QImage::Format_ARGB32) << QSize(64, 64) << qint64(1) << 0;
    QTest::newRow("PNG indexed") << "PNG" << photo({120, 60}, 7).convertToFormat(QImage::Format_Indexed8) << QSize(64, 64) << qint64(1) << 0;
    QTest::newRow("PNG 16 bits") << "PNG" << photo({120, 60}, 8, QImage::Format_ARGB32).convertToFormat(QImage::Format_RGBA64) << QSize(64, 64) << qint64(1) << 0;
    QImage commented = photo({160, 120}, 9);
    commented.setText(QStringLiteral("Description"), QStringLiteral("taken on the quay"));
    QTest::newRow("JPEG with a comment") << "JPG" << commented << QSize(64, 48) << qts << 0;
    QTest::newRow("BMP") << "BMP" << photo({70, 50}, 10) << QSize(64, 64) << qint64(1) << 0;
}

void tst_PicturePrep::madeAheadIsTheExportsFile()
{
    QFETCH(QString, format);
    QFETCH(QImage, picture);
    QFETCH(QSize, bound);
    QFETCH(qint64, banded);
    QFETCH(int, age);
    setBandedPngPixels(banded);
    const QString source = QStringLiteral("media/picture.") + format.toLower();
    QVERIFY(picture.save(source, format.toLatin1().constData(), 90));
    dateBack(source, age);

    const QString direct = madeByTheExport(source, bound);
    QVERIFY(direct.endsWith(QLatin1String(".png")));
    const QByteArray directBytes = readFile("down/" + direct);
    QCOMPARE(md5Of(directBytes) + ".png", direct);
    QVERIFY(QFile::remove("down/" + direct));
    closeFileRecords();
    clearPictureCache();

    QSignalSpy made(CPicturePrep::instance(), &CPicturePrep::prepared);
    CPicturePrep::instance()->prepare(source, bound);
    QCOMPARE(CPicturePrep::instance()->pending(), 1);
    QVERIFY(settle());
    QCOMPARE(made.size(), 1);
    QCOMPARE(made[0][1].toString(), direct);
    QCOMPARE(readFile("down/" + direct), directBytes);

    // The export takes the file made ahead and decodes nothing.
    clearPictureCache();
    const int decodes = pictureDecodeCount();
    CLedGraphicInfo info(source);
    QVERIFY(info.prepareDownFile(bound.width(), bound.height()));
    QCOMPARE(info.FileMD5, direct);
    QCOMPARE(pictureDecodeCount(), decodes);
    // A settled source is remembered for the next runs as well; a new one only for this run.
    QCOMPARE(renderedFromSource(source, bound, gDownDir), age > 0 ? direct : QString());
}

void tst_PicturePrep::changedSourceIsNotTakenStale_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("age");
    // Each keeps the file's size (BMPs of one size) and, where it says so, its date.
    QTest::newRow("rewritten after it was made, new") << "after" << 0;
    QTest::newRow("rewritten after it was made, settled, date put back") << "after" << 3600;
    QTest::newRow("replaced by another file of the same date") << "replaced" << 3600;
    QTest::newRow("rewritten while it was queued") << "queued" << 0;
    QTest::newRow("rewritten while it was queued, settled, date put back") << "queued" << 3600;
}

void tst_PicturePrep::changedSourceIsNotTakenStale()
{
    QFETCH(QString, how);
    QFETCH(int, age);
    setBandedPngPixels(1);
    const QSize bound(64, 48);
    const QImage first = photo({120, 90}, 1);
    const QImage second = photo({120, 90}, 2);
    // What the export makes of the second picture, from a file of its own.
    QVERIFY(second.save("media/expected.bmp", "BMP"));
    const QString expected = madeByTheExport("media/expected.bmp", bound);
    QVERIFY(QFile::remove("down/" + expected));
    closeFileRecords();

    const QString source = QStringLiteral("media/picture.bmp");
    QVERIFY(first.save(source, "BMP"));
    dateBack(source, age);
    const auto rewrite = [&] {
        if (how == QLatin1String("replaced")) {
            QVERIFY(second.save("media/other.bmp", "BMP"));
            dateBack("media/other.bmp", age);
            QVERIFY(::rename("media/other.bmp", QFile::encodeName(source).constData()) == 0);
        } else {
            QVERIFY(second.save(source, "BMP"));
            dateBack(source, age);
        }
    };
    CPicturePrep::instance()->prepare(source, bound);
    if (how == QLatin1String("queued"))
        rewrite();
    QVERIFY(settle());
    if (how != QLatin1String("queued"))
        rewrite();
    QCOMPARE(QFileInfo(source).size(), QFileInfo("media/expected.bmp").size());

    clearPictureCache();
    CLedGraphicInfo info(source);
    QVERIFY(info.prepareDownFile(bound.width(), bound.height()));
    QCOMPARE(info.FileMD5, expected);
    QCOMPARE(md5Of(readFile("down/" + info.FileMD5)) + ".png", expected);

    // Made again for the file as it stands, that is what the next export takes.
    QVERIFY(QFile::remove("down/" + expected));
    closeFileRecords();
    CPicturePrep::instance()->prepare(source, bound);
    QVERIFY(settle());
    QVERIFY(QFile::exists("down/" + expected));
    CLedGraphicInfo again(source);
    QVERIFY(again.prepareDownFile(bound.width(), bound.height()));
    QCOMPARE(again.FileMD5, expected);
}

void tst_PicturePrep::backgroundMadeAheadIsTheExportsFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QSize>("size"); // the program's
    QTest::addColumn<qint64>("banded");
    QTest::addColumn<int>("age"); // seconds; 0: written just now
    const qint64 qts = std::numeric_limits<qint64>::max();
    QTest::newRow("JPEG squeezed, banded, settled") << "JPG" << photo({640, 480}, 1) << QSize(320, 200) << qint64(1) << 3600;
    QTest::newRow("JPEG squeezed, Qt's writer, new") << "JPG" << photo({640, 480}, 2) << QSize(320, 200) << qts << 0;
    QTest::newRow("JPEG smaller than the program, settled") << "JPG" << photo({200, 100}, 3) << QSize(320, 200) << qts << 3600;
    QTest::newRow("PNG with alpha squeezed, banded, new") << "PNG" << photo({300, 300}, 4, QImage::Format_ARGB32) << QSize(128, 96) << qint64(1) << 0;
    QTest::newRow("PNG with alpha, Qt's writer, settled") << "PNG" << photo({150, 100}, 5, QImage::Format_ARGB32) << QSize(128, 96) << qts << 3600;
}

void tst_PicturePrep::backgroundMadeAheadIsTheExportsFile()
{
    QFETCH(QString, format);
    QFETCH(QImage, picture);
    QFETCH(QSize, size);
    QFETCH(qint64, banded);
    QFETCH(int, age);
    setBandedPngPixels(banded);
    const QString source = QStringLiteral("media/background.") + format.toLower();
    QVERIFY(picture.save(source, format.toLatin1().constData(), 90));
    dateBack(source, age);
    QVERIFY(photo({30, 20}, 9).save("media/small.png", "PNG"));
    dateBack("media/small.png", 3600);

    QWidget window;
    auto *screen = new CLedScreen(&window, quint16(size.width()), quint16(size.height()));
    auto *program = new CLedProgram(screen);
    program->No = 1;
    program->checked = true;
    program->bgModel = 1;
    program->bg_graphicName = source;
    // A small picture region, so the program is sent at all.
    auto *region = new CLedGraphic(program, 0, 0, 31, 15);
    region->graphicWidget()->graphicList->append(new CLedGraphicInfo("media/small.png"));
    program->regions->append(region);
    screen->programs->append(program);
    const auto emptyDown = [] {
        QDir down("down");
        for (const QString &name : down.entryList(QDir::Files | QDir::Hidden))
            QVERIFY(down.remove(name));
    };

    // The export's own path, nothing made ahead and nothing remembered.
    CPicturePrep::instance()->forget();
    closeFileRecords();
    clearPictureCache();
    const QString directList = screen->formatForDownLoad();
    const QString direct = program->bg_graphicMD5;
    QVERIFY(!directList.isEmpty());
    QVERIFY(direct.endsWith(QLatin1String(".png")));
    const QByteArray directBytes = readFile("down/" + direct);
    QCOMPARE(md5Of(directBytes) + ".png", direct);

    emptyDown();
    closeFileRecords();
    clearPictureCache();
    program->bg_graphicMD5.clear();
    QCOMPARE(CPicturePrep::instance()->prepareProgram(program), 2);
    QVERIFY(settle());
    QCOMPARE(readFile("down/" + direct), directBytes);
    // The export takes it and decodes nothing; the document and the list are the same files.
    clearPictureCache();
    const int decodes = pictureDecodeCount();
    QCOMPARE(screen->formatForDownLoad(), directList);
    QCOMPARE(program->bg_graphicMD5, direct);
    QCOMPARE(pictureDecodeCount(), decodes);
    QCOMPARE(readFile("down/" + direct), directBytes);

    // Rewritten since with other pixels of the same size and date: never the stale file.
    const QImage other = photo(picture.size(), 7, picture.format());
    QVERIFY(other.save("media/expected." + format.toLower(), format.toLatin1().constData(), 90));
    auto *second = new CLedProgram(screen);
    second->bgModel = 1;
    second->bg_graphicName = "media/expected." + format.toLower();
    QVERIFY(second->storeBackgroundInDown());
    const QString expected = second->bg_graphicMD5;
    delete second;
    QVERIFY(!expected.isEmpty() && expected != direct);
    QVERIFY(other.save(source, format.toLatin1().constData(), 90));
    dateBack(source, age);
    QVERIFY(program->storeBackgroundInDown());
    QCOMPARE(program->bg_graphicMD5, expected);
    delete screen;
}

void tst_PicturePrep::queuedOnceForTheFileAsItStands()
{
    CPicturePrep *prep = CPicturePrep::instance();
    QSignalSpy made(prep, &CPicturePrep::prepared);
    const QString source = QStringLiteral("media/a.jpg");
    QVERIFY(photo({200, 150}, 1).save(source, "JPG"));
    QVERIFY(photo({40, 30}, 2).save("media/b.gif", "PNG")); // a PNG named .gif stays a picture
    QFile gif("media/c.gif");
    QVERIFY(gif.open(QIODevice::WriteOnly));
    gif.write("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
    gif.close();

    prep->prepare(source, QSize(64, 48));
    prep->prepare(source, QSize(64, 48));
    prep->prepare(QDir::current().absoluteFilePath(source), QSize(64, 48));
    prep->prepare("media/c.gif", QSize(64, 48)); // GIFs are copied by the export
    prep->prepare("media/missing.jpg", QSize(64, 48));
    prep->prepare(source, QSize()); // no size, nothing to make
    QCOMPARE(prep->pending(), 1);
    prep->prepare(source, QSize(32, 24)); // another size is another file
    prep->prepare("media/b.gif", QSize(64, 48));
    QCOMPARE(prep->pending(), 3);
    QVERIFY(settle());
    QCOMPARE(made.size(), 3);

    // Made and unchanged: nothing to do again.
    prep->prepare(source, QSize(64, 48));
    prep->prepare("media/c.gif", QSize(64, 48));
    QCOMPARE(prep->pending(), 0);
    // Its file gone from down/: made again.
    const QString name = made[0][1].toString();
    QVERIFY(QFile::remove("down/" + name));
    prep->prepare(source, QSize(64, 48));
    QCOMPARE(prep->pending(), 1);
    QVERIFY(settle());
    QVERIFY(QFile::exists("down/" + name));
    // The source changed: made again.
    QVERIFY(photo({200, 150}, 3).save(source, "JPG"));
    prep->prepare(source, QSize(64, 48));
    QCOMPARE(prep->pending(), 1);
    QVERIFY(settle());
    QVERIFY(made.last()[1].toString() != name);
}

void tst_PicturePrep::waitsEndInOrderOfTheirJobs()
{
    CPicturePrep *prep = CPicturePrep::instance();
    QVERIFY(photo({1600, 1200}, 1).save("media/a.jpg", "JPG"));
    QVERIFY(photo({1600, 1200}, 2).save("media/b.jpg", "JPG"));
    const QSize bound(1200, 900);
    QStringList calls;
    QString seenA, seenB;

    // The waits go with this call: one given up on by a failed check is never called into
    // the locals it refers to.
    QObject waits;
    // Nothing queued: called from the event loop, never within the call.
    prep->whenDone(&waits, [&] { calls << "none"; });
    QVERIFY(calls.isEmpty());
    QTRY_COMPARE(calls, QStringList{"none"});

    prep->prepare("media/a.jpg", bound);
    prep->whenDone(&waits, [&] {
        calls << "a";
        // The job's result is in when its wait ends: the export after it finds the file.
        seenA = preparedPicture(sourceMd5Hex("media/a.jpg"), bound, gDownDir);
    });
    prep->prepare("media/b.jpg", bound);
    auto *context = new QObject;
    // What a wait holds (a Send's busy state) goes with its context, while the jobs still run.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByTheWait = held;
    prep->whenDone(context, [&, held] { calls << "deleted"; });
    held.reset();
    QVERIFY(!heldByTheWait.expired());
    delete context;
    QCOMPARE(prep->pending(), 2);
    QVERIFY(heldByTheWait.expired());
    prep->whenDone(&waits, [&] {
        calls << "b";
        seenB = preparedPicture(sourceMd5Hex("media/b.jpg"), bound, gDownDir);
    });
    QCOMPARE(calls, QStringList{"none"});
    QVERIFY(settle());
    QTRY_COMPARE(calls, QStringList({"none", "a", "b"}));
    QVERIFY(!seenA.isEmpty() && !seenB.isEmpty() && seenA != seenB);
    QCOMPARE(seenA, madeByTheExport("media/a.jpg", bound));
}

void tst_PicturePrep::exportWhileTheSameFileIsMade()
{
    // The export that does not wait (the stick export, the size shown) and the job write the same
    // file: one name, whole bytes.
    setBandedPngPixels(1);
    const QString source = QStringLiteral("media/big.jpg");
    QVERIFY(photo({2400, 1800}, 1).save(source, "JPG"));
    const QSize bound(2000, 1600);
    CPicturePrep::instance()->prepare(source, bound);
    CLedGraphicInfo info(source);
    QVERIFY(info.prepareDownFile(bound.width(), bound.height()));
    QVERIFY(settle());
    QCOMPARE(md5Of(readFile("down/" + info.FileMD5)) + ".png", info.FileMD5);
    QCOMPARE(preparedPicture(sourceMd5Hex(source), bound, gDownDir), info.FileMD5);
    QCOMPARE(QDir("down").entryList(QDir::Files | QDir::Hidden), QStringList{info.FileMD5});
}

void tst_PicturePrep::forgottenResultsAreDropped()
{
    CPicturePrep *prep = CPicturePrep::instance();
    QSignalSpy made(prep, &CPicturePrep::prepared);
    QVERIFY(photo({800, 600}, 1).save("media/a.jpg", "JPG"));
    bool waited = false;
    prep->prepare("media/a.jpg", QSize(400, 300));
    // The waits go with this call: one given up on by a failed check is never called into
    // the locals it refers to.
    QObject waits;
    prep->whenDone(&waits, [&] { waited = true; });
    prep->forget();
    QCOMPARE(prep->pending(), 0);
    // The wait ends with the forgotten job; its result, posted or not, is not taken in.
    QVERIFY(waited);
    QTest::qWait(50);
    QCOMPARE(made.size(), 0);
    QCOMPARE(preparedPicture(sourceMd5Hex("media/a.jpg"), QSize(400, 300), gDownDir), QString());
}

void tst_PicturePrep::damagedMadeFileIsNotSent_data()
{
    QTest::addColumn<QString>("way");   // how the file in down/ was made
    QTest::addColumn<int>("age");       // of the source, as in madeAheadIsTheExportsFile
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("sourceGone");
    const struct
    {
        const char *way;
        int age;
    } ways[] = {{"export", 3600}, {"ahead", 0}, {"ahead", 3600}, {"background", 3600}};
    for (const auto &w : ways) {
        for (const char *damage : {"cut short", "other bytes", "emptied"}) {
            for (const bool gone : {false, true}) {
                QTest::addRow("%s, %s, %s; %s", w.way, w.age ? "settled" : "new", damage,
                              gone ? "source gone" : "source there")
                    << QString::fromLatin1(w.way) << w.age << QString::fromLatin1(damage) << gone;
            }
        }
    }
}

// A file made for down/ that was cut short or changed on disk afterwards (a full disk, a crash, a
// hand) is never named again as if it held the picture: it is made anew while the source is there,
// and left out when the source is gone.
void tst_PicturePrep::damagedMadeFileIsNotSent()
{
    QFETCH(QString, way);
    QFETCH(int, age);
    QFETCH(QString, damage);
    QFETCH(bool, sourceGone);
    setBandedPngPixels(1);
    const QSize bound(64, 48);
    const QString source = QStringLiteral("media/picture.jpg");
    QVERIFY(photo({160, 120}, 3).save(source, "JPG"));
    dateBack(source, age);

    QWidget window;
    CLedScreen *screen = new CLedScreen(&window, quint16(bound.width()), quint16(bound.height()));
    auto *program = new CLedProgram(screen);
    screen->programs->append(program);
    program->bgModel = 1;
    program->bg_graphicName = source;
    CLedGraphicInfo info(source);
    const auto exportAgain = [&]() -> QString {
        if (way == QLatin1String("background"))
            return program->storeBackgroundInDown() ? program->bg_graphicMD5 : QStringLiteral("(failed)");
        return info.prepareDownFile(bound.width(), bound.height()) ? info.FileMD5 : QStringLiteral("(failed)");
    };
    if (way == QLatin1String("ahead")) {
        CPicturePrep::instance()->prepare(source, bound);
        QVERIFY(settle());
    }
    const QString made = exportAgain();
    QVERIFY(made.endsWith(QLatin1String(".png")));
    const QByteArray good = readFile("down/" + made);
    QCOMPARE(md5Of(good) + ".png", made);

    QFile file("down/" + made);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (damage == QLatin1String("cut short")) {
        QVERIFY(file.write(good.left(good.size() / 2)) > 0);
    } else if (damage == QLatin1String("other bytes")) {
        QByteArray other = good;
        other[other.size() / 2] = char(other.at(other.size() / 2) ^ 0x5A);
        QCOMPARE(file.write(other), qint64(other.size()));
    }
    file.close();
    if (sourceGone)
        QVERIFY(QFile::remove(source));

    const QString named = exportAgain();
    if (sourceGone) {
        // Nothing left to make it from: the picture is left out rather than sent damaged.
        QCOMPARE(named, QString());
    } else {
        QCOMPARE(named, made);
        QCOMPARE(readFile("down/" + made), good);
    }
    delete screen;
}

void tst_PicturePrep::closedProjectsJobsAreGivenUp_data()
{
    QTest::addColumn<bool>("background"); // the held job is a program's background, else a picture region's
    QTest::addColumn<bool>("window");     // the window closed, else the project (deleted later, as the tree does)
    QTest::addColumn<PicturePrepStep>("heldAt");
    for (const bool background : {false, true}) {
        for (const bool window : {true, false}) {
            for (const PicturePrepStep step : {PicturePrepStep::Begun, PicturePrepStep::Encoded}) {
                QTest::addRow("%s held %s, its %s closed", background ? "a background" : "a region's picture",
                              step == PicturePrepStep::Begun ? "as it begins" : "with its file encoded",
                              window ? "window" : "project")
                    << background << window << step;
            }
        }
    }
}

// A project closed while its pictures are made: the job under way stores nothing from then on and
// goes no further than it must, the queued ones never run, and the next project's pictures are the
// next work the worker does.
void tst_PicturePrep::closedProjectsJobsAreGivenUp()
{
    QFETCH(bool, background);
    QFETCH(bool, window);
    QFETCH(PicturePrepStep, heldAt);
    const QSize size(320, 160);
    int seed = 0;
    for (const char *name : {"held", "region", "background", "next"})
        QVERIFY(photo({480, 240}, ++seed).save(QStringLiteral("media/%1.jpg").arg(name), "JPG"));
    CPicturePrep *prep = CPicturePrep::instance();
    QSignalSpy made(prep, &CPicturePrep::prepared);
    PictureStepHold hold("media/held.jpg", heldAt);

    auto first = std::make_unique<QWidget>();
    auto *screen = new CLedScreen(first.get(), quint16(size.width()), quint16(size.height()));
    addPictureProgram(screen, "media/held.jpg", background);
    addPictureProgram(screen, "media/region.jpg", false);
    addPictureProgram(screen, "media/background.jpg", true);
    QCOMPARE(prep->prepareScreen(screen), 3);
    bool waited = false;
    prep->whenDone(this, [&] { waited = true; });
    QVERIFY(hold.waitHeld());

    if (window) {
        first.reset();
    } else {
        const QPointer<CLedScreen> closing = screen;
        screen->deleteLater();
        QTRY_VERIFY(!closing);
    }
    // Given up as the project went: nothing is left to wait for, though the worker is still held.
    QCOMPARE(prep->pending(), 0);
    QTRY_VERIFY(waited);
    const int decodes = pictureDecodeCount();
    hold.release();

    // The next project, which also shows a picture the closed one had queued.
    QWidget second;
    auto *nextScreen = new CLedScreen(&second, quint16(size.width()), quint16(size.height()));
    addPictureProgram(nextScreen, "media/next.jpg", false);
    addPictureProgram(nextScreen, "media/region.jpg", false);
    QCOMPARE(prep->prepareScreen(nextScreen), 2);
    QVERIFY(settle());

    QStringList steps{"held.jpg begun"};
    if (heldAt == PicturePrepStep::Encoded)
        steps << "held.jpg encoded";
    steps << "next.jpg begun"
          << "next.jpg encoded"
          << "region.jpg begun"
          << "region.jpg encoded";
    QCOMPARE(hold.steps(), steps);
    // Held as it began, the closed project's job decoded nothing after it was let go.
    QCOMPARE(pictureDecodeCount() - decodes, 2);
    QCOMPARE(made.size(), 2);
    const QStringList names{made[0][1].toString(), made[1][1].toString()};
    QStringList sorted = names;
    sorted.sort();
    // down/ holds the next project's files alone, those its export makes.
    QCOMPARE(QDir("down").entryList(QDir::Files | QDir::Hidden), sorted);
    const QSize bound = dynamic_cast<CLedGraphic *>(nextScreen->programs->first()->regions->first())->downBound();
    QCOMPARE(names[0], madeByTheExport("media/next.jpg", bound));
    QCOMPARE(names[1], madeByTheExport("media/region.jpg", bound));
}

// A file two open projects show is made once, and still made when one of them closes meanwhile.
void tst_PicturePrep::sharedJobLastsWhileOneProjectWantsIt()
{
    const QSize size(320, 160);
    QVERIFY(photo({480, 240}, 1).save("media/shared.jpg", "JPG"));
    CPicturePrep *prep = CPicturePrep::instance();
    QSignalSpy made(prep, &CPicturePrep::prepared);
    PictureStepHold hold("media/shared.jpg", PicturePrepStep::Begun);
    QWidget staying;
    auto *kept = new CLedScreen(&staying, quint16(size.width()), quint16(size.height()));
    addPictureProgram(kept, "media/shared.jpg", false);
    auto closing = std::make_unique<QWidget>();
    auto *gone = new CLedScreen(closing.get(), quint16(size.width()), quint16(size.height()));
    addPictureProgram(gone, "media/shared.jpg", false);
    addPictureProgram(gone, "media/shared.jpg", false);
    // Each region that shows it is told it is being made; one job makes it.
    QCOMPARE(prep->prepareScreen(gone), 2);
    QCOMPARE(prep->prepareScreen(kept), 1);
    QCOMPARE(prep->pending(), 1);
    QVERIFY(hold.waitHeld());
    closing.reset();
    QCOMPARE(prep->pending(), 1);
    hold.release();
    QVERIFY(settle());
    QCOMPARE(hold.steps(), QStringList({"shared.jpg begun", "shared.jpg encoded"}));
    QCOMPARE(made.size(), 1);
    const QString name = made[0][1].toString();
    QCOMPARE(QDir("down").entryList(QDir::Files | QDir::Hidden), QStringList{name});
    const QSize bound = dynamic_cast<CLedGraphic *>(kept->programs->first()->regions->first())->downBound();
    QCOMPARE(name, madeByTheExport("media/shared.jpg", bound));
}

void tst_PicturePrep::givenUpWithinItsWork_data()
{
    QTest::addColumn<PicturePrepStep>("heldAt");
    QTest::addColumn<bool>("qtWriter");    // encoded by Qt's writer, else by the banded writer
    QTest::addColumn<bool>("stillWanted"); // another owner still wants the picture
    for (const bool wanted : {false, true}) {
        const char *end = wanted ? "still wanted by another owner" : "its only owner gone";
        QTest::addRow("decoding, %s", end) << PicturePrepStep::Decoding << false << wanted;
        QTest::addRow("encoding in bands, %s", end) << PicturePrepStep::Encoding << false << wanted;
        QTest::addRow("encoding with Qt's writer, %s", end) << PicturePrepStep::Encoding << true << wanted;
    }
}

// A large picture whose last owner goes while it is being decoded or encoded stops within that
// step: its decoder takes and the banded encoder makes next to nothing once it is given up (Qt's
// writer, for smaller pictures, writes on but nothing of it is kept), and down/ gets no file, not
// even part of one. One that another owner still wants is made to its end,
// the export's very file.
void tst_PicturePrep::givenUpWithinItsWork()
{
    QFETCH(PicturePrepStep, heldAt);
    QFETCH(bool, qtWriter);
    QFETCH(bool, stillWanted);
    // Qt's writer takes seconds for a photograph past a few megapixels.
    const QSize size = qtWriter ? QSize(1200, 1200) : QSize(3000, 3000);
    if (qtWriter)
        setBandedPngPixels(std::numeric_limits<qint64>::max());
    const QString source = QStringLiteral("media/large.png");
    const QByteArray png = encodePngInBands(photo(size, 7));
    QVERIFY(!png.isEmpty());
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(png), qint64(png.size()));
    }
    CPicturePrep *prep = CPicturePrep::instance();
    QSignalSpy made(prep, &CPicturePrep::prepared);
    PictureStepHold hold(source, heldAt);
    auto leaving = std::make_unique<QObject>();
    QObject staying;
    QVERIFY(prep->prepare(source, size, leaving.get()));
    if (stillWanted)
        QVERIFY(prep->prepare(source, size, &staying));
    QVERIFY(hold.waitHeld());

    leaving.reset();
    QCOMPARE(prep->pending(), stillWanted ? 1 : 0);
    const qint64 readBefore = pictureWatchedBytesRead();
    const PngWorkDone encodedBefore = pngWorkDone();
    hold.release();
    if (stillWanted) {
        QVERIFY(settle());
    } else {
        // Waits for the worker; nothing of the job is taken in.
        prep->forget();
    }
    const qint64 read = pictureWatchedBytesRead() - readBefore;
    const qint64 rows = pngWorkDone().bandRows - encodedBefore.bandRows;
    const qint64 written = pngWorkDone().writerBytes - encodedBefore.writerBytes;
    const QString name = QFileInfo(source).fileName();
    QStringList steps{name + " begun", name + " decoding"};
    if (stillWanted || heldAt == PicturePrepStep::Encoding)
        steps << name + " encoding";
    if (stillWanted)
        steps << name + " encoded";
    QCOMPARE(hold.allSteps(), steps);

    const QStringList down = QDir("down").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!stillWanted) {
        QCOMPARE(made.size(), 0);
        QCOMPARE(down, QStringList());
        // Not a quarter of the work left when it was given up.
        if (heldAt == PicturePrepStep::Decoding)
            QVERIFY2(read < png.size() / 4, qPrintable(QStringLiteral("%1 of %2 bytes").arg(read).arg(png.size())));
        QVERIFY2(rows < size.height() / 4, qPrintable(QStringLiteral("%1 rows").arg(rows)));
        QVERIFY2(written < png.size() / 8, qPrintable(QStringLiteral("%1 bytes written").arg(written)));
    } else {
        QCOMPARE(made.size(), 1);
        const QString file = made[0][1].toString();
        QCOMPARE(down, QStringList{file});
        if (heldAt == PicturePrepStep::Decoding)
            QVERIFY(read >= png.size() / 2);
        if (qtWriter)
            QVERIFY(written > 0);
        else
            QVERIFY(rows >= size.height() / 2);
        QCOMPARE(file, madeByTheExport(source, size));
    }
    // Nothing beside the folders the test made.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"down", "media"}));
}

QTEST_MAIN(tst_PicturePrep)
#include "tst_pictureprep.moc"
