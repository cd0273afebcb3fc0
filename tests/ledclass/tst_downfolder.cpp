#include <QtTest>

#include <QPainter>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "cledclockwidget.h"
#include "cledprogram.h"
#include "cledrealtime.h"
#include "cledscreen.h"
#include "leddownfolder.h"
#include "mediaregion.h"
#include "../support/testaudio.h"

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QStringList downFiles()
{
    return QDir("down").entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class tst_DownFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savePixmapNamesByContent();
    void savePixmapFailures();
    void copyResToDown_data();
    void copyResToDown();
    void copyOfChangedSource();
    void isResInDown_data();
    void isResInDown();
    void sourceDigestsOnlyForSettledFiles();
    void prepareDownFilesAhead();
    void addDownFileSizeIs64Bit();
    void textToPixmap();
    void textPicturesKeepAllTheirInk_data();
    void textPicturesKeepAllTheirInk();
    void digitStripCells_data();
    void digitStripCells();
    void cellStripsHoldEachCharacter_data();
    void cellStripsHoldEachCharacter();
    void positionedStripsHoldEachCharacter_data();
    void positionedStripsHoldEachCharacter();
    void checkFilesReady();
    void videosNotReady_data();
    void videosNotReady();

private:
    QTemporaryDir *m_dir = nullptr;
    QWidget *m_window = nullptr;
};

void tst_DownFolder::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QDir::setCurrent(m_dir->path());
    QDir().mkpath("down");
    QDir().mkpath("src");
    m_window = new QWidget;
}

void tst_DownFolder::cleanup()
{
    delete m_window;
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
}

void tst_DownFolder::savePixmapNamesByContent()
{
    QPixmap a(40, 20);
    a.fill(Qt::red);
    QPixmap b(40, 20);
    b.fill(Qt::red);
    const QString first = savePixmapToDown(&a, "down/");
    QVERIFY(QRegularExpression("^[0-9a-f]{32}\\.png$").match(first).hasMatch());
    QFile f("down/" + first);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(md5Of(bytes) + ".png", first);
    QImage back;
    QVERIFY(back.loadFromData(bytes, "PNG"));
    QCOMPARE(back.size(), QSize(40, 20));

    const QDateTime stamp = QFileInfo("down/" + first).lastModified().addSecs(-60);
    QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(savePixmapToDown(&b, "down/"), first);
    // Not written again, and nothing left behind.
    QCOMPARE(QFileInfo("down/" + first).lastModified(), stamp);
    QCOMPARE(downFiles(), QStringList{first});

    // A damaged file under the name (cut short) is not taken for the picture: it is written anew.
    QVERIFY(QFile::resize("down/" + first, bytes.size() / 2));
    QCOMPARE(savePixmapToDown(&b, "down/"), first);
    QFile again("down/" + first);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), bytes);
    QCOMPARE(downFiles(), QStringList{first});

    b.fill(Qt::blue);
    const QString other = savePixmapToDown(&b, "down/");
    QVERIFY(other != first);
    QCOMPARE(downFiles().size(), 2);
}

void tst_DownFolder::savePixmapFailures()
{
    QPixmap null;
    QCOMPARE(savePixmapToDown(nullptr, "down/"), QString());
    QCOMPARE(savePixmapToDown(&null, "down/"), QString());
    QVERIFY(downFiles().isEmpty());
    // A folder that cannot be written into.
    writeFile("notadir", "x");
    QPixmap p(4, 4);
    p.fill(Qt::green);
    QCOMPARE(savePixmapToDown(&p, "notadir/"), QString());
}

void tst_DownFolder::copyResToDown_data()
{
    QTest::addColumn<QString>("srcName");
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<QString>("recorded"); // "copy": the correct copy's name, "gone": a name whose file is missing
    QTest::addColumn<bool>("copyPresent");
    QTest::addColumn<QString>("expected"); // "copy", "" or "md5."

    QTest::newRow("first copy") << "song.mp3" << true << "" << false << "copy";
    QTest::newRow("recorded copy deleted, copied again") << "song.mp3" << true << "gone" << false << "copy";
    QTest::newRow("source gone, copy kept") << "song.mp3" << false << "copy" << true << "copy";
    QTest::newRow("source and copy gone") << "song.mp3" << false << "gone" << false << "";
    QTest::newRow("no suffix") << "song" << true << "" << false << "md5.";
    QTest::newRow("copy there already, name not recorded") << "song.mp3" << true << "" << true << "copy";
    QTest::newRow("damaged copy is replaced") << "song.mp3" << true << "" << false << "repair";
}

void tst_DownFolder::copyResToDown()
{
    QFETCH(QString, srcName);
    QFETCH(bool, sourceExists);
    QFETCH(QString, recorded);
    QFETCH(bool, copyPresent);
    QFETCH(QString, expected);

    const QByteArray content("music bytes ");
    const QString md5 = md5Of(content);
    const QString copyName = md5 + (srcName.contains('.') ? ".mp3" : ".");
    QString src = "src/" + srcName;
    if (sourceExists)
        writeFile(src, content);
    if (copyPresent)
        writeFile("down/" + copyName, content);
    if (expected == "repair") {
        writeFile("down/" + copyName, "cut sho");
        expected = "copy";
    }
    QString name = recorded == "copy" ? copyName : recorded == "gone" ? QString("00000000000000000000000000000000.mp3")
                                                                      : QString();
    ::copyResToDown(src, name, "down/");
    const QString want = expected == "copy" ? copyName : expected == "md5." ? md5 + "." : QString();
    QCOMPARE(name, want);
    if (!want.isEmpty()) {
        QFile f("down/" + want);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
    QVERIFY(!QFile::exists("down/tmp.png"));
}

// A source whose content changed gets a new name and a new copy; the old copy stays.
void tst_DownFolder::copyOfChangedSource()
{
    QString src = "src/a.wav";
    writeFile(src, "one");
    QString name;
    ::copyResToDown(src, name, "down/");
    const QString first = name;
    QCOMPARE(first, md5Of("one") + ".wav");
    writeFile(src, "two");
    ::copyResToDown(src, name, "down/");
    QCOMPARE(name, md5Of("two") + ".wav");
    QVERIFY(QFile::exists("down/" + first));
    QCOMPARE(downFiles().size(), 2);

    // A folder that cannot hold the copy leaves no name.
    writeFile("blocked", "x");
    QString other;
    ::copyResToDown(src, other, "blocked/");
    QCOMPARE(other, QString());
}

void tst_DownFolder::isResInDown_data()
{
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<QString>("copy"); // "good", "changed", "missing", "none"
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("nameKept");
    QTest::addColumn<bool>("srcKept");

    QTest::newRow("nothing recorded, no source") << false << "none" << true << true << true;
    QTest::newRow("good copy") << true << "good" << true << true << true;
    QTest::newRow("good copy without source") << false << "good" << true << true << true;
    QTest::newRow("copy changed afterwards") << true << "changed" << false << false << true;
    QTest::newRow("copy missing") << true << "missing" << false << true << true;
    QTest::newRow("source gone and copy missing") << false << "missing" << false << true << false;
    QTest::newRow("source not copied yet") << true << "none" << false << true << true;
}

void tst_DownFolder::isResInDown()
{
    QFETCH(bool, withSource);
    QFETCH(QString, copy);
    QFETCH(bool, ready);
    QFETCH(bool, nameKept);
    QFETCH(bool, srcKept);

    const QByteArray content("tune");
    const QString copyName = md5Of(content) + ".mp3";
    if (withSource)
        writeFile("src/tune.mp3", content);
    QString src = (withSource || copy == "missing") ? QString("src/tune.mp3") : QString();
    if (!withSource && copy == "good")
        src = "src/tune.mp3"; // recorded, but deleted since
    if (copy == "good")
        writeFile("down/" + copyName, content);
    else if (copy == "changed")
        writeFile("down/" + copyName, "other bytes");
    QString name = copy == "none" ? QString() : copyName;
    const QString src0 = src, name0 = name;
    QCOMPARE(::isResInDown(src, name, "down/"), ready);
    QCOMPARE(name, nameKept ? name0 : QString());
    QCOMPARE(src, srcKept ? src0 : QString());
}

// A digest is remembered only for a file that has not changed for a while, and only as long as it
// stays the same file: its size, modification and change time (which a rewrite moves even when the
// modification time is set back by hand).
void tst_DownFolder::sourceDigestsOnlyForSettledFiles()
{
    QString path = "src/clip.mp3";
    // Fresh files: two rewrites of the same size in quick succession are both seen.
    writeFile(path, "aaaa");
    QCOMPARE(sourceMd5Hex(path), md5Of("aaaa"));
    writeFile(path, "bbbb");
    QCOMPARE(sourceMd5Hex(path), md5Of("bbbb"));
    QString name;
    ::copyResToDown(path, name, "down/");
    QCOMPARE(name, md5Of("bbbb") + ".mp3");
    writeFile(path, "cccc");
    ::copyResToDown(path, name, "down/");
    QCOMPARE(name, md5Of("cccc") + ".mp3");

    // A settled file is not read again while it stays as it is...
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    auto age = [&](const QDateTime &when) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    age(old);
    QCOMPARE(sourceMd5Hex(path), md5Of("cccc"));
    // ...and a rewrite of the same size is read again, also when its modification time is set back.
    writeFile(path, "dddd");
    age(old);
    QCOMPARE(sourceMd5Hex(path), md5Of("dddd"));
    age(old.addSecs(10));
    QCOMPARE(sourceMd5Hex(path), md5Of("dddd"));
    ::copyResToDown(path, name, "down/");
    QCOMPARE(name, md5Of("dddd") + ".mp3");
    writeFile(path, "eeeee");
    age(old);
    ::copyResToDown(path, name, "down/");
    QCOMPARE(name, md5Of("eeeee") + ".mp3");
    QFile copy("down/" + name);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("eeeee"));
    QVERIFY(QDir("down").entryList({".copy-*"}, QDir::Files | QDir::Hidden).isEmpty());
    copy.close();

    // A damaged copy of a settled source is replaced too.
    writeFile("down/" + name, "eee");
    QString recorded = name;
    QVERIFY(!::isResInDown(path, recorded, "down/"));
    ::copyResToDown(path, recorded, "down/");
    QCOMPARE(recorded, md5Of("eeeee") + ".mp3");
    QVERIFY(::isResInDown(path, recorded, "down/"));
}

void tst_DownFolder::prepareDownFilesAhead()
{
    QDir().mkpath("stick");
    QByteArray tune;
    for (int i = 0; i < 40000; ++i)
        tune += QByteArray::number(i * 7919 % 10007);
    writeFile("src/tune.mp3", tune);
    writeFile("src/late.mp3", "just written");
    writeFile("src/other.ogg", "in the way on the stick");
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    QVERIFY(picture.save("src/pic.png", "PNG"));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const char *settled : {"src/tune.mp3", "src/pic.png", "src/other.ogg"}) {
        QFile f(settled);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // A folder under the name the mirror copy of other.ogg would take: left alone.
    QFile other("src/other.ogg");
    QVERIFY(other.open(QIODevice::ReadOnly));
    const QString otherName = md5Of(other.readAll()) + ".ogg";
    QVERIFY(QDir().mkpath("stick/" + otherName));

    QVector<DownPrepJob> jobs(5);
    jobs[0].kind = DownPrepJob::Copy;
    jobs[0].source = "src/tune.mp3";
    jobs[0].suffix = "mp3";
    jobs[1].kind = DownPrepJob::Copy;
    jobs[1].source = "src/late.mp3";
    jobs[1].suffix = "mp3";
    jobs[2].kind = DownPrepJob::Hash;
    jobs[2].source = "src/pic.png";
    jobs[3].kind = DownPrepJob::Png;
    jobs[3].source = "src/pic.png";
    jobs[3].image = picture;
    jobs[3].size = QSize(8, 4);
    jobs[4].kind = DownPrepJob::Copy;
    jobs[4].source = "src/other.ogg";
    jobs[4].suffix = "ogg";
    prepareDownFiles(jobs, "down/", "stick/");

    // The settled music lies in both folders under its content's name, whole.
    const QString tuneName = md5Of(tune) + ".mp3";
    for (const QString &folder : {QString("down/"), QString("stick/")}) {
        QFile copy(folder + tuneName);
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(folder + tuneName));
        QVERIFY(copy.readAll() == tune);
        QVERIFY(QDir(folder).entryList({".copy-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
    // A file written a moment ago is left to the export's own calls.
    QVERIFY(!QFile::exists("down/" + md5Of("just written") + ".mp3"));
    QVERIFY(!QFile::exists("stick/" + md5Of("just written") + ".mp3"));
    QVERIFY(QFile::exists("down/" + otherName));
    QVERIFY(QFileInfo("stick/" + otherName).isDir());

    // The export finds the work done: the copy is named and not written again.
    struct stat before;
    QVERIFY(::stat(QFile::encodeName("down/" + tuneName).constData(), &before) == 0);
    QString src = "src/tune.mp3";
    QString name;
    ::copyResToDown(src, name, "down/");
    QCOMPARE(name, tuneName);
    struct stat after;
    QVERIFY(::stat(QFile::encodeName("down/" + tuneName).constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QFile pic("src/pic.png");
    QVERIFY(pic.open(QIODevice::ReadOnly));
    QCOMPARE(sourceMd5Hex("src/pic.png"), md5Of(pic.readAll()));
    // The picture encoded ahead holds the bytes the export's own encoding gives.
    const QPixmap pixmap = QPixmap::fromImage(picture);
    const QString rendered = renderedFromSource("src/pic.png", QSize(8, 4), "down/");
    QVERIFY(!rendered.isEmpty());
    QCOMPARE(rendered, savePixmapToDown(&pixmap, "down/"));
}

void tst_DownFolder::addDownFileSizeIs64Bit()
{
    qint64 total = 5;
    addDownFileSize(QString(), total);
    addDownFileSize("missing.mp4", total);
    QCOMPARE(total, qint64(5));
    writeFile("down/small.bin", QByteArray(1000, 'x'));
    addDownFileSize("small.bin", total);
    QCOMPARE(total, qint64(1005));
    // A sparse file of 3 GiB takes no disk space.
    QFile big("down/big.mp4");
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(qint64(3) << 30));
    big.close();
    addDownFileSize("big.mp4", total);
    QCOMPARE(total, (qint64(3) << 30) + 1005);
}

void tst_DownFolder::textToPixmap()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    QCOMPARE(::textToPixmap(QString(), font, Qt::red), static_cast<QPixmap *>(nullptr));

    const QFontMetrics fm(font);
    QScopedPointer<QPixmap> colon(::textToPixmap(":", font, Qt::red));
    QVERIFY(colon);
    const int cw = fm.boundingRect(":").width();
    QCOMPARE(colon->width(), cw + cw / 2);
    QCOMPARE(colon->height(), fm.ascent() + fm.descent());

    // Every character gets the same cell: the width is a multiple of the length, at least the
    // text's own width and at least the cell that the text's width gives.
    const QString digits = "0123456789";
    QScopedPointer<QPixmap> strip(::textToPixmap(digits, font, Qt::red));
    QVERIFY(strip);
    QCOMPARE(strip->width() % 10, 0);
    QVERIFY(strip->width() >= fm.boundingRect(digits).width());
    QVERIFY(strip->width() / 10 >= int(double(fm.boundingRect(digits).width()) / 10 + 0.8));
    const QImage img = strip->toImage();
    int painted = 0, other = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++painted;
            if (c.red() < c.green() || c.red() < c.blue())
                ++other;
        }
    }
    QVERIFY(painted > 0);
    QCOMPARE(other, 0);
}

namespace {

// The pixels with ink and the box round them.
int inkOf(const QImage &image, QRect *box)
{
    int count = 0;
    QRect r;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0)
                continue;
            ++count;
            r |= QRect(x, y, 1, 1);
        }
    }
    *box = r;
    return count;
}

} // namespace

void tst_DownFolder::textPicturesKeepAllTheirInk_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("text");
    // Capitals and digits reach the top, "j" and "g" the bottom, "!" is narrower than its advance,
    // "j" may start left of the pen; the digit strip is laid out apart, one digit per cell
    // (digitStripCells).
    const QStringList latin = {"Hello RT 123", "!", "j", "Wj!", ":", "ÅÉgq|"};
    for (const QString &family : {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")}) {
        for (int pixels : {8, 12, 16, 24}) {
            for (const QString &text : latin)
                QTest::addRow("%s %d %s", qPrintable(family), pixels, qPrintable(text)) << family << pixels << text;
        }
    }
    for (int pixels : {9, 12, 16}) {
        for (const QString &text : latin + QStringList{QString::fromUtf8("当前温度"), QString::fromUtf8("25.0℃")})
            QTest::addRow("WenQuanYi %d %s", pixels, qPrintable(text)) << "WenQuanYi Zen Hei" << pixels << text;
    }
}

// Whatever the font, the picture holds every pixel the text draws, as high as the font at least,
// with the baseline at the font's ascent (lower only when a glyph reaches higher), and in cells of
// one width.
void tst_DownFolder::textPicturesKeepAllTheirInk()
{
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(QString, text);
    QFont font(family);
    font.setPixelSize(pixels);
    QVERIFY2(QFontInfo(font).family() == family, qPrintable(QFontInfo(font).family()));
    const QFontMetrics fm(font);

    // The text as drawn with room all round it, the pen at (origin, baseline).
    const int origin = 4 * pixels, baseline = 4 * pixels;
    QImage drawn(text.size() * pixels * 2 + 8 * pixels, 8 * pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setFont(font);
        painter.setPen(QColor(Qt::red));
        painter.drawText(QPoint(origin, baseline), text);
    }
    QRect drawnBox;
    const int drawnInk = inkOf(drawn, &drawnBox);
    QVERIFY(drawnInk > 0);

    QScopedPointer<QPixmap> picture(::textToPixmap(text, font, Qt::red));
    QVERIFY(picture);
    QRect box;
    QCOMPARE(inkOf(picture->toImage(), &box), drawnInk);
    QCOMPARE(box.size(), drawnBox.size());
    // The top and bottom rows of ink stand where the glyphs put them round the baseline.
    const int ascent = qMax(fm.ascent(), baseline - drawnBox.top());
    QCOMPARE(box.top(), drawnBox.top() - baseline + ascent);
    QVERIFY(picture->height() >= fm.ascent() + fm.descent());
    QCOMPARE(picture->height(), ascent + qMax(fm.descent(), drawnBox.bottom() + 1 - baseline));
    if (text != QLatin1String(":"))
        QCOMPARE(picture->width() % text.size(), 0);
}


namespace {

// One character drawn alone with the pen at a whole pixel, as the cells must hold it: its ink cut
// to its box, and that box relative to the pen and the baseline.
struct AloneInk
{
    QImage ink;
    QRect box;
};

AloneInk drawnAlone(const QString &character, const QFont &font)
{
    const int room = QFontMetrics(font).height() + 8;
    QImage image(3 * room, 3 * room, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QColor(Qt::red));
        painter.drawText(QPoint(room, 2 * room), character);
    }
    QRect box;
    inkOf(image, &box);
    AloneInk out;
    if (!box.isEmpty())
        out.ink = image.copy(box);
    out.box = box.translated(-room, -2 * room);
    return out;
}

// The largest difference of any channel of any pixel of two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            most = qMax(most, qMax(qAbs(qAlpha(p[x]) - qAlpha(q[x])),
                                   qMax(qAbs(qRed(p[x]) - qRed(q[x])),
                                        qMax(qAbs(qGreen(p[x]) - qGreen(q[x])), qAbs(qBlue(p[x]) - qBlue(q[x]))))));
        }
    }
    return most;
}

QString fontRow(const QFont &font)
{
    return QStringLiteral("%1%2%3 %4pt").arg(font.family(), font.bold() ? QStringLiteral(" bold") : QString(),
                                            font.italic() ? QStringLiteral(" italic") : QString())
        .arg(font.pointSize());
}

// The picture as the controller uses it: cut into one cell of W / n per character. Each cell holds
// its character's ink and nothing else, pixel for pixel the character drawn alone, on one
// baseline; the cell is the rule's, wider only for a character whose ink would not fit; the
// digits sit centred in their cells, other characters where their pen puts them at the cell's
// left edge, moved in as far as their ink needs.
void checkCells(const QString &text, const QFont &font, const QPixmap *picture)
{
    QVERIFY(picture);
    const QVector<uint> codes = text.toUcs4();
    const int n = codes.size();
    QCOMPARE(picture->width() % n, 0);
    const int cell = picture->width() / n;
    const QFontMetrics fm(font);
    int widest = 0;
    int highest = 0;  // rows above the baseline
    int deepest = 0;  // rows from the baseline down
    QVector<AloneInk> alone;
    for (const uint code : codes) {
        alone << drawnAlone(QString::fromUcs4(&code, 1), font);
        const QRect &box = alone.last().box;
        if (box.isEmpty())
            continue;
        widest = qMax(widest, box.width());
        highest = qMax(highest, -box.top());
        deepest = qMax(deepest, box.bottom() + 1);
    }
    QCOMPARE(cell, qMax(int(double(fm.boundingRect(text).width()) / n + 0.8), widest));
    const int baseline = qMax(fm.ascent(), highest);
    QCOMPARE(picture->height(), baseline + qMax(fm.descent(), deepest));
    const QImage image = picture->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool centred = text == QLatin1String("0123456789");
    for (int i = 0; i < n; ++i) {
        const QImage own = image.copy(i * cell, 0, cell, image.height());
        QRect box;
        inkOf(own, &box);
        const AloneInk &a = alone.at(i);
        const QString what = QStringLiteral("character %1 of \"%2\"").arg(i).arg(text);
        QVERIFY2(box.isEmpty() == a.box.isEmpty(), qPrintable(what));
        if (box.isEmpty())
            continue;
        // Exactly the character's own picture; and, drawn apart by a painter of its own, the same
        // up to the few levels of edge smoothing by which large glyphs (drawn as outlines, not
        // from the glyph cache) differ from one place in a picture to another.
        const QImage ink = own.copy(box);
        QScopedPointer<QPixmap> single(::textToPixmap(QString::fromUcs4(&codes.at(i), 1), font, Qt::red));
        QVERIFY(single);
        const QImage singleImage = single->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QRect singleBox;
        inkOf(singleImage, &singleBox);
        QVERIFY2(ink == singleImage.copy(singleBox), qPrintable(what + QStringLiteral(": not the character drawn alone")));
        QVERIFY2(ink.size() == a.ink.size() && largestDifference(ink, a.ink) <= 8,
                 qPrintable(what + QStringLiteral(": not the character as a painter draws it")));
        QVERIFY2(box.top() == baseline + a.box.top(), qPrintable(what + QStringLiteral(": off the baseline")));
        const int free = cell - box.width();
        const int x = centred ? free / 2 : qBound(0, a.box.left(), free);
        QVERIFY2(box.left() == x, qPrintable(what + QStringLiteral(": at column %1, not %2").arg(box.left()).arg(x)));
    }
}

} // namespace

// The digit strip in every font a count or clock region can take, at every size from 6 to 72 pt.
void tst_DownFolder::digitStripCells_data()
{
    QTest::addColumn<QFont>("font");
    const QStringList families = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "WenQuanYi Zen Hei"};
    const int points[] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48, 54, 60, 66, 72};
    for (const QString &family : families) {
        for (int style = 0; style < 4; ++style) {
            for (const int pt : points) {
                QFont font(family);
                font.setPointSize(pt);
                font.setBold(style & 1);
                font.setItalic(style & 2);
                QTest::newRow(qPrintable(fontRow(font))) << font;
            }
        }
    }
}

void tst_DownFolder::digitStripCells()
{
    QFETCH(QFont, font);
    QVERIFY2(QFontInfo(font).family() == font.family(), qPrintable(QFontInfo(font).family()));
    const QString digits = QStringLiteral("0123456789");
    QScopedPointer<QPixmap> strip(::textToPixmap(digits, font, Qt::red));
    checkCells(digits, font, strip.data());
    // Both ways of asking for the strip give the same picture.
    QScopedPointer<QPixmap> cells(::textToCellStrip(digits, font, Qt::red));
    QVERIFY(cells);
    QCOMPARE(cells->toImage(), strip->toImage());
}

// The other texts the export hands over to be cut into cells: the temperature's extra number
// characters, the units, the clock's symbols and its lunar and week-day characters.
void tst_DownFolder::cellStripsHoldEachCharacter_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("text");
    const QStringList latin = {"-.", "dayshoursminutesecond", ":-/", "jWi!"};
    const QStringList chinese = {QString::fromUtf8("天时分秒"), QString::fromUtf8("一二三四五六七八九十农历月初廿冬腊"),
                                 QString::fromUtf8("一二三四五六日星期"), QString::fromUtf8("年月日:"),
                                 QString::fromUtf8("℃%")};
    struct Face
    {
        const char *family;
        int pt;
        bool bold;
        bool italic;
    };
    const Face faces[] = {{"DejaVu Sans", 9, false, false},  {"DejaVu Serif", 14, false, true},
                          {"DejaVu Sans Mono", 18, true, false}, {"DejaVu Sans", 40, true, true},
                          {"WenQuanYi Zen Hei", 6, false, false}, {"WenQuanYi Zen Hei", 12, false, false},
                          {"WenQuanYi Zen Hei", 24, true, true}, {"WenQuanYi Zen Hei", 72, false, false}};
    for (const Face &face : faces) {
        QFont font(QString::fromLatin1(face.family));
        font.setPointSize(face.pt);
        font.setBold(face.bold);
        font.setItalic(face.italic);
        const bool wqy = font.family().startsWith(QLatin1String("WenQuanYi"));
        for (const QString &text : wqy ? latin + chinese : latin)
            QTest::newRow(qPrintable(fontRow(font) + QLatin1Char(' ') + text)) << font << text;
    }
}

void tst_DownFolder::cellStripsHoldEachCharacter()
{
    QFETCH(QFont, font);
    QFETCH(QString, text);
    QVERIFY2(QFontInfo(font).family() == font.family(), qPrintable(QFontInfo(font).family()));
    QScopedPointer<QPixmap> strip(::textToCellStrip(text, font, Qt::red));
    checkCells(text, font, strip.data());
}

// The texts the controller cuts at the right edges handed over with them: a clock line's glyph
// strip and a real-time text resource (whose tasks may show only some of its characters).
void tst_DownFolder::positionedStripsHoldEachCharacter_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("realTime");
    const QStringList latin = {"0123456789", "0123456789:", "0123456789-/", "AB12", "hello world", "jWi!"};
    const QStringList chinese = {QString::fromUtf8("一二三四五六七八九十农历月初廿冬腊"),
                                 QString::fromUtf8("星期日,一二三四五六"), QString::fromUtf8("0123456789年月日")};
    struct Face
    {
        const char *family;
        int pixels;
        bool bold;
        bool italic;
    };
    // 9 pixels is a new clock line's size.
    const Face faces[] = {{"DejaVu Sans", 9, false, false},       {"DejaVu Sans", 16, false, false},
                          {"DejaVu Serif", 19, false, true},      {"DejaVu Sans Mono", 24, true, false},
                          {"DejaVu Sans", 48, true, true},        {"WenQuanYi Zen Hei", 9, false, false},
                          {"WenQuanYi Zen Hei", 16, false, false}, {"WenQuanYi Zen Hei", 64, false, false}};
    for (const Face &face : faces) {
        QFont font(QString::fromLatin1(face.family));
        font.setPixelSize(face.pixels);
        font.setBold(face.bold);
        font.setItalic(face.italic);
        const bool wqy = font.family().startsWith(QLatin1String("WenQuanYi"));
        for (const QString &text : wqy ? latin + chinese : latin) {
            for (const bool realTime : {false, true}) {
                const QString row = QStringLiteral("%1 %2px %3 %4")
                                        .arg(fontRow(font).section(QLatin1Char(' '), 0, -2))
                                        .arg(face.pixels)
                                        .arg(realTime ? QStringLiteral("resource") : QStringLiteral("glyphs"), text);
                QTest::newRow(qPrintable(row)) << font << text << realTime;
            }
        }
    }
}

void tst_DownFolder::positionedStripsHoldEachCharacter()
{
    QFETCH(QFont, font);
    QFETCH(QString, text);
    QFETCH(bool, realTime);
    QVERIFY2(QFontInfo(font).family() == font.family(), qPrintable(QFontInfo(font).family()));
    QList<int> edges;
    QScopedPointer<QPixmap> picture;
    if (realTime) {
        CLedRealTimeItem resource;
        resource.Source = text;
        resource.font = font;
        resource.color = Qt::red;
        picture.reset(resource.render());
        QVERIFY(resource.PosInfo);
        edges = *resource.PosInfo;
    } else {
        QStringList positions;
        picture.reset(glyphStrip(&positions, text, font, Qt::red));
        for (const QString &p : positions)
            edges << p.toInt();
    }
    QVERIFY(picture);
    const int n = text.size();
    QCOMPARE(edges.size(), n);
    QVERIFY(picture->width() >= edges.last());

    const QFontMetrics fm(font);
    int highest = 0;
    int deepest = 0;
    QVector<AloneInk> alone;
    for (const QChar c : text) {
        alone << drawnAlone(QString(c), font);
        const QRect &box = alone.last().box;
        if (box.isEmpty())
            continue;
        highest = qMax(highest, -box.top());
        deepest = qMax(deepest, box.bottom() + 1);
    }
    const int baseline = qMax(fm.ascent(), highest);
    QCOMPARE(picture->height(), baseline + qMax(fm.descent(), deepest));

    // Cut at its edges, each piece holds its character's ink and nothing else, pixel for pixel the
    // character drawn alone, on one baseline and against the piece's right edge, the character's
    // right edge by the metrics. A piece is as wide as the metrics make it, wider only where the
    // character's ink would not fit; past the last edge nothing is drawn.
    const QImage image = picture->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int left = 0;
    for (int i = 0; i < n; ++i) {
        const QString what = QStringLiteral("character %1 of \"%2\"").arg(i).arg(text);
        const int metricsLeft = i == 0 ? 0 : fm.boundingRect(text.left(i)).width();
        const int metricsWidth = fm.boundingRect(text.left(i + 1)).width() - metricsLeft;
        const AloneInk &a = alone.at(i);
        QCOMPARE(edges.at(i) - left, qMax(metricsWidth, a.box.isEmpty() ? 0 : a.box.width()));
        const QImage own = image.copy(left, 0, edges.at(i) - left, image.height());
        QRect box;
        inkOf(own, &box);
        QVERIFY2(box.isEmpty() == a.box.isEmpty(), qPrintable(what));
        left = edges.at(i);
        if (box.isEmpty())
            continue;
        QScopedPointer<QPixmap> single(::textToPixmap(QString(text.at(i)), font, Qt::red));
        QVERIFY(single);
        const QImage singleImage = single->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QRect singleBox;
        inkOf(singleImage, &singleBox);
        QVERIFY2(own.copy(box) == singleImage.copy(singleBox),
                 qPrintable(what + QStringLiteral(": not the character drawn alone")));
        QVERIFY2(box.top() == baseline + a.box.top(), qPrintable(what + QStringLiteral(": off the baseline")));
        QVERIFY2(box.right() == own.width() - 1,
                 qPrintable(what + QStringLiteral(": ends at column %1 of %2").arg(box.right()).arg(own.width())));
    }
    QRect beyond;
    QCOMPARE(inkOf(image.copy(left, 0, image.width() - left, image.height()), &beyond), 0);
}

void tst_DownFolder::checkFilesReady()
{
    auto *screen = new CLedScreen(m_window, 64, 32);
    auto *music = new CLedProgram(screen);
    auto *video = new CLedProgram(screen);
    screen->programs->append(music);
    screen->programs->append(video);
    auto *media = new FakeMediaRegion(video);
    video->regions->append(media);
    QVERIFY(screen->checkFilesReady(false)); // empty list, no music

    writeFile("src/m.mp3", testMp3(800, 1));
    music->bg_musicPlay = true;
    music->bg_musicName = "src/m.mp3";
    QVERIFY(!screen->checkFilesReady(false)); // not copied yet
    QVERIFY(music->downFilesSize(false) > 0);  // the size computation copies it
    QVERIFY(screen->checkFilesReady(false));
    writeFile("down/" + music->bg_musicMD5, "changed");
    QVERIFY(!music->checkFilesReady());
    QCOMPARE(music->bg_musicMD5, QString());
    // Music switched off is not looked at.
    music->bg_musicPlay = false;
    QVERIFY(music->checkFilesReady());

    media->list->states = {1, 0};
    writeFile("src/v.mp3", testMp3(800, 2));
    video->bg_musicPlay = true;
    video->bg_musicName = "src/v.mp3";
    QVERIFY(!video->checkFilesReady()); // music of a program with video is not ready either
    ::copyResToDown(video->bg_musicName, video->bg_musicMD5, "down/");
    QVERIFY(!video->checkFilesReady()); // one item still converting
    QVERIFY(!video->bg_musicPlay);       // a program with a video plays no music
    QVERIFY(!screen->checkFilesReady(false));
    video->checked = false;
    QVERIFY(screen->checkFilesReady(true)); // the stick export checks the checked programs only
    media->list->states = {1, 1};
    QVERIFY(screen->checkFilesReady(false));
    media->list->states = {1, 2};
    QVERIFY(!video->checkFilesReady());
    delete screen;
}

// Every media region of a program counts, and a video whose conversion failed is named instead
// of being waited for: the window allows one media region, a project file may hold more.
void tst_DownFolder::videosNotReady_data()
{
    // One text per media region of the checked program, one digit per video: 0 converting, 1
    // converted, 2 failed. Video i of region r is the file rR-I.mp4.
    QTest::addColumn<QStringList>("regions");
    QTest::addColumn<bool>("ready");
    // The videos named as failed; none: the message is the wait for media being prepared.
    QTest::addColumn<QStringList>("failed");
    QTest::newRow("converted") << QStringList{"11"} << true << QStringList{};
    QTest::newRow("converting") << QStringList{"10"} << false << QStringList{};
    QTest::newRow("failed") << QStringList{"12"} << false << QStringList{"r0-1.mp4"};
    QTest::newRow("failed before one converting") << QStringList{"201"} << false << QStringList{"r0-0.mp4"};
    QTest::newRow("second region converting") << QStringList{"1", "10"} << false << QStringList{};
    QTest::newRow("second region failed") << QStringList{"11", "2"} << false << QStringList{"r1-0.mp4"};
    QTest::newRow("failed in both regions") << QStringList{"21", "02"} << false
                                            << QStringList{"r0-0.mp4", "r1-1.mp4"};
    QTest::newRow("second region empty") << QStringList{"1", ""} << true << QStringList{};
}

void tst_DownFolder::videosNotReady()
{
    QFETCH(QStringList, regions);
    QFETCH(bool, ready);
    QFETCH(QStringList, failed);
    auto *screen = new CLedScreen(m_window, 64, 32);
    auto *program = new CLedProgram(screen);
    program->checked = true;
    screen->programs->append(program);
    for (int r = 0; r < regions.size(); ++r) {
        auto *media = new FakeMediaRegion(program);
        for (int i = 0; i < regions[r].size(); ++i) {
            media->list->states << regions[r].mid(i, 1).toInt();
            media->list->sources << QStringLiteral("r%1-%2.mp4").arg(r).arg(i);
        }
        program->regions->append(media);
    }
    // A program left out of the stick export has a failed video of its own.
    auto *unchecked = new CLedProgram(screen);
    unchecked->checked = false;
    screen->programs->append(unchecked);
    auto *other = new FakeMediaRegion(unchecked);
    other->list->states = {2};
    other->list->sources = QStringList{QStringLiteral("unchecked.mp4")};
    unchecked->regions->append(other);

    QCOMPARE(screen->checkFilesReady(true), ready);
    QCOMPARE(program->failedVideos(), failed);
    // Each file a line of its own, quoted.
    const auto named = [](const QStringList &files) {
        return QStringLiteral("MediaConvertFailed!\n\"") + files.join(QStringLiteral("\"\n\"")) + '"';
    };
    if (!ready)
        QCOMPARE(screen->filesNotReadyText(true), failed.isEmpty() ? QStringLiteral("WaitFileReady!") : named(failed));
    // The whole screen also holds the unchecked program's video, named after the checked ones.
    QVERIFY(!screen->checkFilesReady(false));
    QCOMPARE(screen->filesNotReadyText(false), named(failed + QStringList{"unchecked.mp4"}));
    delete screen;
}

QTEST_MAIN(tst_DownFolder)
#include "tst_downfolder.moc"
