// The picture region: its play list and current picture, the preview's GIF playback, the project
// keys and the controller's files and nodes.

#include <QtTest>

#include <QCryptographicHash>
#include <QMovie>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "cfreenode.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledregionfactory.h"
#include "cledscreen.h"
#include "downloadlist.h"
#include "leddownfolder.h"
#include "ledprojectsize.h"

#include <limits>
#include <memory>

#include "../support/gifbytes.h"
#include "../support/stallwatch.h"

#include <sys/stat.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A picture of w x h in a format Qt writes ("PNG", "JPEG", "BMP", "TIFF"), under any name.
void writePicture(const QString &path, int w, int h, const char *format, const QColor &c = Qt::darkCyan)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QVERIFY(img.save(path, format));
}

// An uncompressed true-colour TGA, written by hand: Qt reads the format but does not write it.
void writeTga(const QString &path, int w, int h)
{
    QByteArray bytes(18, '\0');
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = char(w & 0xFF);
    bytes[13] = char(w >> 8);
    bytes[14] = char(h & 0xFF);
    bytes[15] = char(h >> 8);
    bytes[16] = 24;
    for (int i = 0; i < w * h; ++i)
        bytes.append("\x40\x80\xC0", 3);
    // The version 2 footer, without which Qt's reader refuses the file.
    bytes.append(QByteArray(8, '\0'));
    bytes.append("TRUEVISION-XFILE.", 17);
    bytes.append('\0');
    writeFile(path, bytes);
}

// The keys of a node's "Attribute" children as "key=value", in order.
QStringList keysOf(CFreeNode *node)
{
    QStringList out;
    for (int i = 0, n = node->childCount(); i < n; ++i) {
        std::unique_ptr<CFreeNode> c(node->childAt(i));
        if (c->tagName() == QLatin1String("Attribute"))
            out << c->attribute("Name") + "=" + c->text();
    }
    return out;
}

// The picture nodes (Level 3) under a region node.
QList<QStringList> pictureNodes(CFreeNode *regionNode)
{
    QList<QStringList> out;
    for (int i = 0, n = regionNode->childCount(); i < n; ++i) {
        std::unique_ptr<CFreeNode> c(regionNode->childAt(i));
        if (c->tagName() == QLatin1String("Node")) {
            if (c->attribute("Level") != QLatin1String("3") || c->attribute("Type") != QLatin1String("2"))
                out << QStringList{"unexpected node " + c->attribute("Level") + "/" + c->attribute("Type")};
            else
                out << keysOf(c.get());
        }
    }
    return out;
}

QString pathOf(const QStringList &keys)
{
    for (const QString &k : keys) {
        if (k.startsWith("Path="))
            return k.mid(5);
    }
    return QString();
}

} // namespace

class tst_CLedGraphic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setRegionMaker(LED_Type_Graphic, graphicRegionMaker()); }
    void init();
    void cleanup();

    void setCurGraphicIndex_data();
    void setCurGraphicIndex();
    void listEditsLeaveTheCurrentPicture_data();
    void listEditsLeaveTheCurrentPicture();
    void effectSettersActOnTheCurrentPicture();
    void playRunsThroughTheList();
    void gifMovesOnAfterItsLastFrame_data();
    void gifMovesOnAfterItsLastFrame();
    void exportedNodes();
    void pictureTimesOfTheFile_data();
    void pictureTimesOfTheFile();
    void picturesAtMostTheScreenSize_data();
    void picturesAtMostTheScreenSize();
    void formatComesFromTheBytes_data();
    void formatComesFromTheBytes();
    void onlyGifsGoOutAsTheyAre_data();
    void onlyGifsGoOutAsTheyAre();
    void noEmptyNamesInTheFileList();
    void failedWriteFailsTheExport();
    void projectKeysRoundTrip();
    void loadKeepsTheCopyOfAVanishedSource_data();
    void loadKeepsTheCopyOfAVanishedSource();
    void regionWithNothingToPlay_data();
    void regionWithNothingToPlay();

private:
    // A picture region of rx x ry at the top left of a program of sw x sh.
    CLedGraphic *makeRegion(int sw, int sh, int rw, int rh);
    CLedGraphicWidget *widget() const { return m_region->graphicWidget(); }
    // Shows the window and the region's program: a region plays only while shown.
    void showRegion();
    // Writes n pictures p0.png .. into media/ and appends them as the page does.
    void addPictures(int n);

    QTemporaryDir *m_dir = nullptr;
    QWidget *m_window = nullptr;
    CLedScreen *m_screen = nullptr;
    CLedProgram *m_program = nullptr;
    CLedGraphic *m_region = nullptr;
};

void tst_CLedGraphic::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QDir().mkpath("down");
    QDir().mkpath("media");
    m_window = new QWidget;
}

void tst_CLedGraphic::cleanup()
{
    m_region = nullptr;
    m_program = nullptr;
    m_screen = nullptr;
    delete m_window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
}

CLedGraphic *tst_CLedGraphic::makeRegion(int sw, int sh, int rw, int rh)
{
    m_screen = new CLedScreen(m_window, quint16(sw), quint16(sh));
    m_program = new CLedProgram(m_screen);
    m_program->checked = true;
    m_screen->programs->append(m_program);
    m_region = new CLedGraphic(m_program, 0, 0, rw - 1, rh - 1);
    m_program->regions->append(m_region);
    return m_region;
}

void tst_CLedGraphic::showRegion()
{
    m_window->show();
    m_program->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_CLedGraphic::addPictures(int n)
{
    for (int i = 0; i < n; ++i) {
        const QString path = QStringLiteral("media/p%1.png").arg(i);
        writePicture(path, 16 + i, 8, "PNG", QColor(i * 40, 0, 0));
        widget()->graphicList->append(new CLedGraphicInfo(path));
    }
}

void tst_CLedGraphic::setCurGraphicIndex_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    QTest::newRow("an index of the list") << 3 << 2 << 2;
    QTest::newRow("past the end gives the first") << 3 << 5 << 0;
    QTest::newRow("the count itself gives the first") << 3 << 3 << 0;
    QTest::newRow("negative gives the first") << 3 << -1 << 0;
    QTest::newRow("empty list gives none") << 0 << 0 << -1;
    QTest::newRow("empty list, any index") << 0 << 4 << -1;
}

void tst_CLedGraphic::setCurGraphicIndex()
{
    QFETCH(int, count);
    QFETCH(int, n);
    QFETCH(int, expected);
    makeRegion(64, 32, 32, 16);
    addPictures(count);
    showRegion();
    widget()->setCurGraphic(n);
    QCOMPARE(widget()->curGraphicIndex(), expected);
    QCOMPARE(widget()->showCurGraphic(), expected >= 0);
    QCOMPARE(widget()->curGraphicFile(), expected >= 0 ? QStringLiteral("media/p%1.png").arg(expected) : QString());
    if (expected >= 0) {
        // The still picture is scaled to the widget and its cycle runs.
        QVERIFY(widget()->p_curPixmap);
        QCOMPARE(widget()->p_curPixmap->size(), QSize(32, 16));
        QVERIFY(widget()->p_timer->isActive());
        QCOMPARE(widget()->m_Phase, int(CLedAnimateItem::PhaseIn));
    } else {
        QVERIFY(!widget()->p_curPixmap);
    }
}

void tst_CLedGraphic::listEditsLeaveTheCurrentPicture_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("first moved up") << "up" << 0 << QStringList{"p0", "p1", "p2"};
    QTest::newRow("last moved down") << "down" << 2 << QStringList{"p0", "p1", "p2"};
    QTest::newRow("middle moved up") << "up" << 1 << QStringList{"p1", "p0", "p2"};
    QTest::newRow("first moved down") << "down" << 0 << QStringList{"p1", "p0", "p2"};
    QTest::newRow("outside the list") << "up" << 7 << QStringList{"p0", "p1", "p2"};
    QTest::newRow("remove the middle") << "remove" << 1 << QStringList{"p0", "p2"};
    QTest::newRow("remove outside") << "remove" << -1 << QStringList{"p0", "p1", "p2"};
    QTest::newRow("add") << "add" << 0 << QStringList{"p0", "p1", "p2", "new"};
}

void tst_CLedGraphic::listEditsLeaveTheCurrentPicture()
{
    QFETCH(QString, edit);
    QFETCH(int, index);
    QFETCH(QStringList, order);
    makeRegion(64, 32, 32, 16);
    addPictures(3);
    widget()->setCurGraphic(1);
    if (edit == "up")
        widget()->moveGraphicUp(index);
    else if (edit == "down")
        widget()->moveGraphicDown(index);
    else if (edit == "remove")
        widget()->removeGraphic(index);
    else
        widget()->addGraphic("media/new.png");
    QStringList names;
    for (const CLedGraphicInfo *info : *widget()->graphicList)
        names << QFileInfo(info->SrcFile).baseName();
    QCOMPARE(names, order);
    QCOMPARE(widget()->curGraphicIndex(), 1);
    if (edit == "add") {
        // A record added by the list operation has the default times.
        const CLedGraphicInfo *added = widget()->graphicList->last();
        QCOMPARE(added->RemainInterval, 30);
        QCOMPARE(added->PlayInterval, 30);
    }
}

void tst_CLedGraphic::effectSettersActOnTheCurrentPicture()
{
    makeRegion(64, 32, 32, 16);
    CLedGraphicWidget *w = widget();
    const int stayBefore = w->m_TimeStay;
    const int inBefore = w->m_EffectIn;
    // No current picture: nothing changes, not even the widget's own numbers.
    w->setEffectIn(7);
    w->setTimeStay(20);
    QCOMPARE(w->m_EffectIn, inBefore);
    QCOMPARE(w->m_TimeStay, stayBefore);

    addPictures(2);
    w->setCurGraphic(0);
    QCOMPARE(w->effectIn(), 0);
    QCOMPARE(w->timeStay(), 50); // a picture the operator adds stays 5 s
    w->setTimeStay(20);
    w->setEffectIn(7);
    w->setEffectOut(-1);
    w->setTimeIn(3);
    w->setTimeOut(4);
    const CLedGraphicInfo *first = w->graphicList->at(0);
    QCOMPARE(first->RemainInterval, 20);
    QCOMPARE(w->m_TimeStay, 80);
    QCOMPARE(first->PlayEffect, 7);
    QCOMPARE(first->ClearEffect, -1);
    QCOMPARE(first->PlayInterval, 3);
    QCOMPARE(first->ClearInterval, 4);
    QCOMPARE(w->graphicList->at(1)->RemainInterval, 50);
    // Showing the other picture applies its own settings; coming back applies the first's again.
    w->setCurGraphic(1);
    QCOMPARE(w->timeStay(), 50);
    QCOMPARE(w->effectIn(), 0);
    w->setCurGraphic(0);
    QCOMPARE(w->m_TimeStay, 80);
    QCOMPARE(w->effectOut(), -1);
}

void tst_CLedGraphic::playRunsThroughTheList()
{
    makeRegion(64, 32, 32, 16);
    addPictures(3);
    CLedGraphicWidget *w = widget();
    for (CLedGraphicInfo *info : *w->graphicList) {
        info->PlayEffect = 1;
        info->ClearEffect = 1;
        info->RemainInterval = 1; // 4 ticks
    }
    w->setCurGraphic(2);
    w->p_timer->stop();
    QSignalSpy spy(w, &CLedGraphicWidget::playChanged);
    // In (immediate), four stay ticks, out (immediate): the last picture gives way to the first.
    for (int i = 0; i < 10 && spy.isEmpty(); ++i)
        w->run();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 0);
    QCOMPARE(w->curGraphicIndex(), 0);
    QCOMPARE(w->p_curPixmap->toImage().pixelColor(0, 0), QColor(0, 0, 0));

    // With the effects group on, the timer no longer drives the cycle.
    w->setEffective(true);
    QSignalSpy timeouts(w->p_timer, &QTimer::timeout);
    showRegion();
    QVERIFY(w->p_timer->isActive());
    const int phase = w->m_Phase;
    const int tick = w->m_Tick;
    // Several of its ticks pass without moving the cycle.
    QTRY_VERIFY(timeouts.count() >= 4);
    QCOMPARE(w->m_Phase, phase);
    QCOMPARE(w->m_Tick, tick);
    w->setEffective(false);
    QTRY_VERIFY(w->m_Tick != tick || w->m_Phase != phase);
}

void tst_CLedGraphic::gifMovesOnAfterItsLastFrame_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("withStill");
    QTest::newRow("three frames, then a still picture") << 3 << true;
    QTest::newRow("a single GIF repeats") << 3 << false;
    QTest::newRow("a one-frame GIF alone") << 1 << false;
}

void tst_CLedGraphic::gifMovesOnAfterItsLastFrame()
{
    QFETCH(int, frames);
    QFETCH(bool, withStill);
    makeRegion(64, 32, 32, 16);
    // Named .png: what it is comes from its bytes.
    writeFile("media/anim.png", animatedGifBytes(frames, 2));
    CLedGraphicWidget *w = widget();
    w->graphicList->append(new CLedGraphicInfo("media/anim.png"));
    if (withStill) {
        writePicture("media/still.png", 8, 8, "PNG");
        w->graphicList->append(new CLedGraphicInfo("media/still.png"));
    }
    QSignalSpy spy(w, &CLedGraphicWidget::playChanged);
    showRegion();
    w->setCurGraphic(0);
    QVERIFY(w->isGif);
    QVERIFY(w->movie);
    QVERIFY(!w->p_timer->isActive());
    QCOMPARE(w->movie->scaledSize(), QSize(32, 16));
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 1, 3000);
    QCOMPARE(spy.at(0).at(0).toInt(), withStill ? 1 : 0);
    if (withStill) {
        QVERIFY(!w->isGif);
        QVERIFY(w->p_timer->isActive());
    } else {
        // Reloaded from its file for the next round.
        QVERIFY(w->isGif);
        QVERIFY(w->movie);
    }
    // Resizing the shown widget rescales the movie.
    w->resize(20, 10);
    if (w->movie)
        QCOMPARE(w->movie->scaledSize(), QSize(20, 10));
}

void tst_CLedGraphic::exportedNodes()
{
    makeRegion(256, 128, 128, 64);
    writePicture("media/a.png", 40, 20, "PNG");
    const QByteArray gif = animatedGifBytes(2, 10);
    writeFile("media/b.gif", gif);
    CLedGraphicWidget *w = widget();
    auto *a = new CLedGraphicInfo("media/a.png");
    a->PlayEffect = 12;
    a->ClearEffect = -1;
    a->PlayInterval = 30;
    a->RemainInterval = 50;
    a->ClearInterval = 30;
    auto *b = new CLedGraphicInfo("media/b.gif");
    b->GifSpeed = 7;
    b->PlayEffect = 5;
    w->graphicList->append(a);
    w->graphicList->append(b);

    CFreeNode program("Node");
    QVERIFY(m_region->exportForDownLoad(&program));
    std::unique_ptr<CFreeNode> region(program.findPath("Node"));
    QVERIFY(region);
    QCOMPARE(region->attribute("Level"), QString("2"));
    QCOMPARE(region->attribute("Type"), QString("3"));
    const QList<QStringList> nodes = pictureNodes(region.get());
    QCOMPARE(nodes.size(), 2);
    QCOMPARE(nodes.at(0), QStringList({"EffectPlay=12", "EffectClear=-1", "IntervalPlay=3000",
                                       "IntervalRemain=5000", "IntervalClear=3000", "Path=" + a->FileMD5}));
    // A GIF: only the speed, always 100, and its unchanged copy named by the source's MD5.
    QCOMPARE(nodes.at(1), QStringList({"GifSpeed=100", "Path=" + md5Of(gif) + ".gif"}));
    QCOMPARE(readFile("down/" + md5Of(gif) + ".gif"), gif);
    QCOMPARE(QImage("down/" + a->FileMD5).size(), QSize(40, 20));

    QStringList files;
    m_region->appendDownFiles(files);
    QCOMPARE(files, QStringList({a->FileMD5, b->FileMD5}));
    QCOMPARE(m_region->downFilesSize(true), QFileInfo("down/" + a->FileMD5).size() + gif.size());
    QVERIFY(!m_region->isEmpty());
}

// A picture's times are read within what the picture page offers: the export sends a hundred
// times each as milliseconds, which went past 32 bits for a time of 2^31 and negative for one below 0.
void tst_CLedGraphic::pictureTimesOfTheFile_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("offered") << "30" << 30;
    QTest::newRow("the largest offered") << "9999" << 9999;
    QTest::newRow("past it") << "10000" << 9999;
    QTest::newRow("largest number") << "2147483647" << 9999;
    QTest::newRow("negative") << "-1" << 0;
}

void tst_CLedGraphic::pictureTimesOfTheFile()
{
    QFETCH(QString, value);
    QFETCH(int, expected);

    CFreeNode item(QStringLiteral("Item"));
    for (const char *key : {"PlayInterval", "RemainInterval", "ClearInterval"})
        item.setAttribute(QLatin1String(key), value);
    CLedGraphicInfo info;
    info.load(&item);
    QCOMPARE(info.PlayInterval, expected);
    QCOMPARE(info.RemainInterval, expected);
    QCOMPARE(info.ClearInterval, expected);
}

void tst_CLedGraphic::picturesAtMostTheScreenSize_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("exported");
    QTest::addColumn<QSize>("loaded");
    // Screen 256 x 128, region 128 x 64: a reader makes the picture the export sends, at the
    // screen's size, not at the region's (the name it reads is the one a save writes).
    QTest::newRow("larger than the screen is squeezed, aspect ignored") << QSize(800, 600) << QSize(256, 128) << QSize(256, 128);
    QTest::newRow("smaller keeps its size") << QSize(100, 50) << QSize(100, 50) << QSize(100, 50);
    QTest::newRow("too wide only") << QSize(300, 20) << QSize(256, 128) << QSize(256, 128);
}

void tst_CLedGraphic::picturesAtMostTheScreenSize()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, exported);
    QFETCH(QSize, loaded);
    makeRegion(256, 128, 128, 64);
    writePicture("media/big.png", picture.width(), picture.height(), "PNG");
    widget()->graphicList->append(new CLedGraphicInfo("media/big.png"));
    CFreeNode program("Node");
    QVERIFY(m_region->exportForDownLoad(&program));
    const QString exportedName = widget()->graphicList->at(0)->FileMD5;
    QVERIFY(QRegularExpression("^[0-9a-f]{32}\\.png$").match(exportedName).hasMatch());
    QCOMPARE(QImage("down/" + exportedName).size(), exported);
    QCOMPARE(md5Of(readFile("down/" + exportedName)) + ".png", exportedName);

    // Loading the project prepares the picture at the size the export stores it.
    CFreeNode saved("Node");
    m_region->saveToXml(&saved);
    std::unique_ptr<CFreeNode> node(saved.findPath("Node"));
    auto *reloaded = new CLedGraphic(m_program, 0, 0, -1, -1);
    m_program->regions->append(reloaded);
    reloaded->loadFromXml(node.get());
    QCOMPARE(reloaded->width(), 128);
    const QString loadedName = reloaded->graphicWidget()->graphicList->at(0)->FileMD5;
    QCOMPARE(QImage("down/" + loadedName).size(), loaded);
    QCOMPARE(loadedName == exportedName, loaded == exported);
}

void tst_CLedGraphic::onlyGifsGoOutAsTheyAre_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("copied");
    QTest::newRow("an animated GIF") << animatedGifBytes(3, 10) << true;
    QTest::newRow("a GIF signature before a private key")
        << QByteArray("GIF89a-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAx\n-----END RSA PRIVATE KEY-----\n")
        << false;
    QTest::newRow("a GIF cut after its header") << animatedGifBytes(2, 10).left(13) << false;
}

// A GIF is published byte for byte, so only a file that decodes as one is; anything else that
// merely starts like one is neither copied into down/ nor listed.
void tst_CLedGraphic::onlyGifsGoOutAsTheyAre()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, copied);
    makeRegion(64, 32, 32, 16);
    writeFile("media/anim.gif", bytes);
    {
        // Chosen long ago: the screen's preparation takes it too.
        QFile f("media/anim.gif");
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    widget()->graphicList->append(new CLedGraphicInfo("media/anim.gif"));
    // Both roads into down/: the export's own, and the screen's preparation ahead of it.
    m_screen->formatForDownLoad();
    CFreeNode program("Node");
    QVERIFY(m_region->exportForDownLoad(&program));
    QStringList files;
    m_region->appendDownFiles(files);
    QStringList holding;
    for (const QFileInfo &fi : QDir("down").entryInfoList(QDir::Files | QDir::Hidden)) {
        if (readFile(fi.filePath()) == bytes)
            holding << fi.fileName();
    }
    if (copied) {
        QCOMPARE(holding, QStringList{md5Of(bytes) + ".gif"});
        QCOMPARE(files, holding);
    } else {
        QCOMPARE(holding, QStringList());
        QCOMPARE(files, QStringList());
    }
}

void tst_CLedGraphic::formatComesFromTheBytes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::newRow("a JPEG named .png") << "photo.png" << "JPEG";
    QTest::newRow("a PNG named .jpg") << "photo.jpg" << "PNG";
    QTest::newRow("BMP without a suffix") << "photo" << "BMP";
    QTest::newRow("TIFF") << "photo.tif" << "TIFF";
    QTest::newRow("TGA") << "photo.tga" << "TGA";
}

void tst_CLedGraphic::formatComesFromTheBytes()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    makeRegion(64, 32, 32, 16);
    const QString path = "media/" + file;
    if (format == "TGA")
        writeTga(path, 48, 24);
    else
        writePicture(path, 48, 24, format.toLatin1().constData(), QColor(200, 40, 40));
    widget()->graphicList->append(new CLedGraphicInfo(path));
    // Previewed: the picture decodes and is scaled to the widget.
    widget()->setCurGraphic(0);
    QVERIFY(!widget()->isGif);
    QVERIFY(widget()->p_curPixmap && !widget()->p_curPixmap->isNull());
    QCOMPARE(widget()->p_curPixmap->size(), QSize(32, 16));
    // Exported as a PNG no larger than the screen.
    CFreeNode program("Node");
    QVERIFY(m_region->exportForDownLoad(&program));
    const QString name = widget()->graphicList->at(0)->FileMD5;
    QVERIFY(name.endsWith(".png"));
    QImage stored;
    QVERIFY(stored.load("down/" + name, "PNG"));
    QCOMPARE(stored.size(), QSize(48, 24).boundedTo(QSize(64, 32)));
}

void tst_CLedGraphic::noEmptyNamesInTheFileList()
{
    makeRegion(64, 32, 32, 16);
    writePicture("media/ok.png", 10, 10, "PNG");
    writeFile("media/notes.png", "not a picture at all");
    CLedGraphicWidget *w = widget();
    w->graphicList->append(new CLedGraphicInfo("media/gone.png"));
    w->graphicList->append(new CLedGraphicInfo("media/notes.png"));
    w->graphicList->append(new CLedGraphicInfo("media/ok.png"));
    const qint64 size = m_region->downFilesSize(false);
    QStringList files;
    m_region->appendDownFiles(files);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0), w->graphicList->at(2)->FileMD5);
    QCOMPARE(size, QFileInfo("down/" + files.at(0)).size());
    CFreeNode program("Node");
    QVERIFY(m_region->exportForDownLoad(&program));
    std::unique_ptr<CFreeNode> region(program.findPath("Node"));
    const QList<QStringList> nodes = pictureNodes(region.get());
    QCOMPARE(nodes.size(), 1);
    QCOMPARE(pathOf(nodes.at(0)), files.at(0));
    // Through the whole screen export, the file list names no empty file either.
    const QString list = m_screen->formatForDownLoad();
    QVERIFY(!list.isEmpty());
    const QString listText = QString::fromUtf8(readFile("down/" + list));
    QVERIFY(listText.contains(files.at(0)));
}

void tst_CLedGraphic::failedWriteFailsTheExport()
{
    makeRegion(64, 32, 32, 16);
    writePicture("media/ok.png", 10, 10, "PNG");
    writeFile("media/anim.gif", animatedGifBytes(2, 5));
    widget()->graphicList->append(new CLedGraphicInfo("media/ok.png"));
    widget()->graphicList->append(new CLedGraphicInfo("media/anim.gif"));
    // down/ is no folder (a file stands in its place): nothing can be written there, also as root.
    QVERIFY(QDir().rmdir("down"));
    writeFile("down", "x");
    CFreeNode program("Node");
    QVERIFY(!m_region->exportForDownLoad(&program));
    QStringList files;
    m_region->appendDownFiles(files);
    QCOMPARE(files, QStringList());
}

void tst_CLedGraphic::projectKeysRoundTrip()
{
    makeRegion(64, 32, 32, 16);
    addPictures(3);
    CLedGraphicWidget *w = widget();
    w->graphicList->at(1)->PlayEffect = 9;
    w->graphicList->at(1)->ClearInterval = 77;
    w->graphicList->at(1)->GifSpeed = 200;
    w->setCurGraphic(2);
    m_region->name = "pics";

    CFreeNode program("Node");
    m_region->saveToXml(&program);
    std::unique_ptr<CFreeNode> node(program.findPath("Node"));
    std::unique_ptr<CFreeNode> list(node->findPath("List"));
    QVERIFY(list);
    QCOMPARE(list->attribute("Name"), QString("GraphicList"));
    // The list's start, not the picture the preview shows (it moves on by itself): an unchanged
    // region saves the same bytes.
    QCOMPARE(list->attribute("Index"), QString("0"));
    QCOMPARE(list->childCount(), 3);
    std::unique_ptr<CFreeNode> second(list->childAt(1));
    QCOMPARE(second->tagName(), QString("Item"));
    QStringList attributes;
    for (int i = 0; i < second->attributeCount(); ++i)
        attributes << second->attributeName(i) + "=" + second->attribute(second->attributeName(i));
    attributes.sort();
    // The copy the export sends, made at the program's size by the save itself.
    const QString copy = w->graphicList->at(1)->FileMD5;
    QVERIFY(QFileInfo("down/" + copy).isFile());
    QCOMPARE(attributes, QStringList({"ClearEffect=0", "ClearInterval=77", "FileMD5=" + copy, "GifSpeed=200",
                                      "PlayEffect=9", "PlayInterval=30", "RemainInterval=50",
                                      "SrcFile=media/p1.png"}));
    // A GifSpeed past a byte keeps its low byte, an unreadable one reads 0.
    std::unique_ptr<CFreeNode> third(list->childAt(2));
    third->setAttribute("GifSpeed", "300");
    std::unique_ptr<CFreeNode> first(list->childAt(0));
    first->setAttribute("GifSpeed", "fast");

    auto *loaded = static_cast<CLedGraphic *>(createRegion(LED_Type_Graphic, m_program));
    QVERIFY(loaded);
    m_program->regions->append(loaded);
    loaded->loadFromXml(node.get());
    CLedGraphicWidget *lw = loaded->graphicWidget();
    QCOMPARE(loaded->name, QString("pics"));
    QCOMPARE(lw->graphicList->size(), 3);
    // Saved while the third showed, loaded with the first picture current.
    QCOMPARE(lw->curGraphicIndex(), 0);
    QCOMPARE(lw->graphicList->at(1)->PlayEffect, 9);
    QCOMPARE(lw->graphicList->at(1)->ClearInterval, 77);
    QCOMPARE(lw->graphicList->at(1)->GifSpeed, quint8(200));
    QCOMPARE(lw->graphicList->at(2)->GifSpeed, quint8(44));
    QCOMPARE(lw->graphicList->at(0)->GifSpeed, quint8(0));
    // Loading prepared every picture's file in down/.
    for (const CLedGraphicInfo *info : *lw->graphicList)
        QVERIFY(QFile::exists("down/" + info->FileMD5));
}

void tst_CLedGraphic::loadKeepsTheCopyOfAVanishedSource_data()
{
    // What stands under the source's name once it is gone: nothing, or a pipe or a link to a device,
    // which count as gone and are never opened.
    QTest::addColumn<QString>("left");
    QTest::newRow("nothing") << "";
    QTest::newRow("a pipe nobody writes") << "pipe";
    QTest::newRow("a link to an endless device") << "device";
}

void tst_CLedGraphic::loadKeepsTheCopyOfAVanishedSource()
{
    QFETCH(QString, left);
    makeRegion(64, 32, 32, 16);
    writePicture("media/gone.png", 10, 6, "PNG", QColor(10, 200, 30));
    widget()->graphicList->append(new CLedGraphicInfo("media/gone.png"));
    CFreeNode program("Node");
    QVERIFY(m_region->exportForDownLoad(&program));
    std::unique_ptr<CFreeNode> saved(new CFreeNode("Node"));
    m_region->saveToXml(saved.get());
    const QString copy = widget()->graphicList->at(0)->FileMD5;
    QVERIFY(!copy.isEmpty());
    QVERIFY(QFile::remove("media/gone.png"));
    if (left == QLatin1String("pipe"))
        QCOMPARE(mkfifo("media/gone.png", 0600), 0);
    else if (left == QLatin1String("device"))
        QVERIFY(QFile::link("/dev/zero", "media/gone.png"));

    // A copy name that leads out of down/ is not taken from a project file.
    std::unique_ptr<CFreeNode> node(saved->findPath("Node"));
    std::unique_ptr<CFreeNode> list(node->findPath("List"));
    std::unique_ptr<CFreeNode> item(list->childAt(0));
    CLedGraphicInfo hostile;
    item->setAttribute("FileMD5", "../media/x.png");
    hostile.load(item.get());
    QCOMPARE(hostile.FileMD5, QString());
    item->setAttribute("FileMD5", copy);

    auto *loaded = new CLedGraphic(m_program, 0, 0, -1, -1);
    m_program->regions->append(loaded);
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {QFileInfo("media/gone.png").absoluteFilePath()});
    loaded->loadFromXml(node.get());
    QVERIFY2(watch.finished(), watch.verdict().constData());
    const CLedGraphicInfo *info = loaded->graphicWidget()->graphicList->at(0);
    QCOMPARE(info->FileMD5, copy);
    QCOMPARE(info->filePath(), "down/" + copy);
    QVERIFY(loaded->graphicWidget()->p_curPixmap);
    QCOMPARE(loaded->graphicWidget()->p_curPixmap->toImage().pixelColor(0, 0), QColor(10, 200, 30));
    QStringList files;
    loaded->appendDownFiles(files);
    QCOMPARE(files, QStringList{copy});
}

void tst_CLedGraphic::regionWithNothingToPlay_data()
{
    // Two pictures are added; what is gone of them before the export, and whether an export made
    // their copies in down/ first.
    QTest::addColumn<bool>("exportedBefore");
    QTest::addColumn<QString>("gone");
    QTest::addColumn<int>("pictures"); // picture nodes sent
    QTest::addColumn<bool>("empty");   // the region shows nothing: its program goes only with other content
    QTest::addColumn<int>("why");      // what the operator is told of a region left out (LeftOutWhy)
    const int gone = int(LeftOutWhy::PicturesGone);
    const int none = int(LeftOutWhy::None);
    QTest::newRow("every source gone before any export") << false << "sources" << 0 << true << gone;
    QTest::newRow("every source gone, their copies kept") << true << "sources" << 2 << false << none;
    QTest::newRow("every source and every copy gone") << true << "sources and copies" << 0 << true << gone;
    QTest::newRow("one source of two gone") << false << "first source" << 1 << false << none;
    QTest::newRow("pipes in the sources' places") << false << "pipes" << 0 << true << gone;
    QTest::newRow("files that are no pictures") << false << "pictures" << 0 << false << int(LeftOutWhy::NotPictures);
}

// A picture region is sent only with a picture in it, as a text or a table is: one whose every
// picture is gone is neither written into the program nor keeps its program going, in the export
// that the Send, the stick and the command line share.
void tst_CLedGraphic::regionWithNothingToPlay()
{
    QFETCH(bool, exportedBefore);
    QFETCH(QString, gone);
    QFETCH(int, pictures);
    QFETCH(bool, empty);
    QFETCH(int, why);
    makeRegion(64, 32, 32, 16);
    addPictures(2);
    QStringList copies;
    if (exportedBefore) {
        QVERIFY(!m_screen->formatForDownLoad().isEmpty());
        for (const CLedGraphicInfo *info : *widget()->graphicList)
            copies << info->FileMD5;
        QCOMPARE(copies.size(), 2);
    }
    for (int i = 0; i < 2; ++i) {
        const QString source = QStringLiteral("media/p%1.png").arg(i);
        if (gone == "first source" && i > 0)
            break;
        QVERIFY(QFile::remove(source));
        if (gone == "pipes")
            QCOMPARE(mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        else if (gone == "pictures")
            writeFile(source, "no picture at all");
    }
    if (gone == "sources and copies") {
        for (const QString &copy : qAsConst(copies))
            QVERIFY(QFile::remove("down/" + copy));
    }

    // Nothing here may wait on a pipe in a source's place.
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs,
                     {QFileInfo("media/p0.png").absoluteFilePath(), QFileInfo("media/p1.png").absoluteFilePath()});
    QCOMPARE(m_region->isEmpty(), empty);
    // The Send and the command line say "nothing to send" of a project holding only such regions.
    QCOMPARE(m_screen->isEmpty(), empty);

    CFreeNode program("Node");
    QVERIFY(m_region->exportForDownLoad(&program));
    QCOMPARE(program.childCount(), pictures > 0 ? 1 : 0);
    if (pictures == 0)
        QCOMPARE(int(m_region->leftOutWhy()), why);
    QStringList sent;
    if (pictures > 0) {
        std::unique_ptr<CFreeNode> region(program.findPath("Node"));
        const QList<QStringList> nodes = pictureNodes(region.get());
        QCOMPARE(nodes.size(), pictures);
        for (const QStringList &keys : nodes) {
            QVERIFY(QFileInfo("down/" + pathOf(keys)).isFile());
            sent << pathOf(keys);
        }
    }

    // The whole screen: the document, and the file list a sign fetches by; the operator hears of
    // the region when it is left out, and of the picture it goes without when it goes out.
    const QString list = m_screen->formatForDownLoad();
    QVERIFY(!list.isEmpty());
    const bool pictureLeftOut = gone == "first source";
    QCOMPARE(m_screen->leftOutText().isEmpty(), why == int(LeftOutWhy::None) && !pictureLeftOut);
    if (pictureLeftOut)
        QVERIFY2(m_screen->leftOutText().contains("\"p0.png\"") && !m_screen->leftOutText().contains("p1.png"),
                 qPrintable(m_screen->leftOutText()));
    QString names;
    qint64 size = 0;
    QVERIFY(loadDownLoadList("down/" + list, names, &size));
    const QStringList files = names.split(',');
    QCOMPARE(files.mid(1), sent);
    CFreeNode document("Node");
    QVERIFY(document.loadFile("down/" + files.at(0)));
    std::unique_ptr<QList<CFreeNode *>> programs(document.children("Node"));
    const auto freePrograms = qScopeGuard([&] { qDeleteAll(*programs); });
    QCOMPARE(programs->size(), empty ? 0 : 1);
    if (!empty) {
        std::unique_ptr<QList<CFreeNode *>> regions(programs->at(0)->children("Node"));
        QCOMPARE(regions->size(), pictures > 0 ? 1 : 0);
        if (pictures > 0)
            QCOMPARE(pictureNodes(regions->at(0)).size(), pictures);
        qDeleteAll(*regions);
    }
    // The Send's own run, a slice at a time, gives the same list.
    DownExportRun run(m_screen);
    QVERIFY(run.step(std::numeric_limits<int>::max()));
    QCOMPARE(run.list(), list);
    QVERIFY2(watch.finished(), watch.verdict().constData());
}

QTEST_MAIN(tst_CLedGraphic)
#include "tst_cledgraphic.moc"
