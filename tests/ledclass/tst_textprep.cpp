// Text regions' export pictures made ahead off the window's thread: the same bytes and names as
// the export's own picture for pages, strips, pictures inside the text, empty and refused texts
// and the largest screen; the export then names them without drawing; a text changed or a region
// deleted while its picture is made; a large text waiting for its picture, its bytes kept.

#include <QtTest>
#include <QtWidgets>

#include "../support/downfiles.h"
#include "../support/regionscratch.h"

#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "pngbands.h"

#include <memory>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray html(const QString &body)
{
    return (QStringLiteral("<html><head><meta charset=\"utf-8\" /></head><body>") + body
            + QStringLiteral("</body></html>"))
        .toUtf8();
}

QByteArray paragraphs(int count, int px = 20)
{
    QString body;
    for (int i = 0; i < count; ++i)
        body += QStringLiteral("<p style=\"font-family:'Tahoma'; font-size:%1px; color:#ffff00\">Line %2 of the sign</p>")
                    .arg(px)
                    .arg(i + 1);
    return html(body);
}

// Settings of a region, as its pages set them.
struct Settings
{
    bool continuous = false;
    int effect = 0;
    int interval = 0;
    int hAlign = 1;
    int vAlign = 1;
    int vAlignContinue = 2;
};

} // namespace

Q_DECLARE_METATYPE(Settings)

namespace {

// A text region in its own program of screen, with text and settings, laid out as the page shows it.
CLedText *addTextRegion(CLedScreen *screen, const QSize &size, const QByteArray &text, const Settings &s)
{
    auto *program = new CLedProgram(screen);
    program->No = screen->programs->size() + 1;
    program->checked = true;
    auto *region = new CLedText(program, 0, 0, size.width() - 1, size.height() - 1);
    CLedTextWidget *widget = region->textWidget();
    if (!text.isNull())
        writeBytes(widget->m_TextFile, text);
    widget->setContinue(s.continuous);
    widget->setContinueEffect(s.effect);
    widget->setContinueInterval(s.interval);
    widget->setHAlignIndex(s.hAlign);
    widget->setVAlignIndex(s.vAlign);
    widget->setVAlignContinueIndex(s.vAlignContinue);
    widget->reformat(false);
    program->regions->append(region);
    screen->programs->append(program);
    return region;
}

// Layouts of a text region's content, counted from the note each one writes.
int gLayouts = 0;
QtMessageHandler gNextHandler = nullptr;

void countLayouts(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && message.startsWith(QLatin1String("formatGraphic:")))
        ++gLayouts;
    if (gNextHandler)
        gNextHandler(type, context, message);
}

} // namespace

class tst_TextPrep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void madeAheadIsTheExportsPicture_data();
    void madeAheadIsTheExportsPicture();
    void textChangedWhileMade();
    void regionDeletedWhileMade();
    void queuedOnceForTheTextAsItStands();
    void nothingToDrawIsNotLaidOutAgain();
    void largeTextWaitsAndKeepsItsBytes_data();
    void largeTextWaitsAndKeepsItsBytes();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_parent;
};

void tst_TextPrep::initTestCase()
{
    pinTextFontSubstitutions();
}

void tst_TextPrep::init()
{
    enterRegionScratch(m_dir, m_parent, QSize(256, 128));
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    // A small picture with soft edges and half-transparent pixels, used inside some texts.
    QImage dot(24, 12, QImage::Format_ARGB32);
    for (int y = 0; y < dot.height(); ++y) {
        for (int x = 0; x < dot.width(); ++x)
            dot.setPixel(x, y, qRgba(x * 10, 255 - y * 20, 128, (x * 11 + y * 5) & 0xFF));
    }
    QVERIFY(dot.save(QStringLiteral("media/dot.png"), "PNG"));
    QVERIFY(dot.convertToFormat(QImage::Format_RGB888).save(QStringLiteral("media/opaque.jpg"), "JPG"));
    CPicturePrep::instance()->forget();
    closeFileRecords();
    clearPictureCache();
}

void tst_TextPrep::cleanup()
{
    CPicturePrep::instance()->forget();
    setBandedPngPixels(kBandedPngPixels);
    closeFileRecords();
    m_parent.reset();
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

void tst_TextPrep::madeAheadIsTheExportsPicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<bool>("hasPicture");
    QTest::addColumn<qint64>("bandedFrom"); // the banded writer's threshold; 0: as shipped

    Settings page;
    QTest::newRow("one page, centred") << QSize(256, 64) << paragraphs(1) << page << true << qint64(0);
    Settings corner = page;
    corner.hAlign = 2;
    corner.vAlign = 2;
    QTest::newRow("one page, bottom right") << QSize(256, 64) << paragraphs(1, 14) << corner << true << qint64(0);
    Settings topLeft = page;
    topLeft.hAlign = 0;
    topLeft.vAlign = 0;
    QTest::newRow("pages stacked, top left") << QSize(96, 32) << paragraphs(5) << topLeft << true << qint64(0);
    QTest::newRow("pages stacked, centred") << QSize(128, 48) << paragraphs(7, 16) << page << true << qint64(0);
    Settings left;
    left.continuous = true;
    left.effect = 0;
    QTest::newRow("strip to the left") << QSize(128, 32) << paragraphs(2) << left << true << qint64(0);
    Settings right = left;
    right.effect = 2;
    right.interval = 17;
    right.vAlign = 0;
    right.vAlignContinue = 1;
    QTest::newRow("strip to the right with a gap") << QSize(128, 40) << paragraphs(3, 12) << right << true << qint64(0);
    Settings up = left;
    up.effect = 1;
    up.interval = 5;
    up.hAlign = 2;
    QTest::newRow("strip upwards") << QSize(96, 64) << paragraphs(4, 14) << up << true << qint64(0);
    QTest::newRow("plain text") << QSize(160, 48) << QByteArray("A plain text file\nwith two lines\tand a tab") << page
                                << true << qint64(0);
    QTest::newRow("pictures inside the text")
        << QSize(200, 60)
        << html(QStringLiteral("<p style=\"color:#00ff00\">dot <img src=\"media/dot.png\"> scaled "
                               "<img src=\"media/dot.png\" width=\"50\" height=\"7\"> photo "
                               "<img src=\"media/opaque.jpg\"></p>"))
        << page << true << qint64(0);
    QTest::newRow("pictures inside a strip")
        << QSize(120, 32) << html(QStringLiteral("<p>a <img src=\"media/dot.png\"> b</p>")) << left << true << qint64(0);
    QTest::newRow("empty file") << QSize(128, 32) << QByteArray("") << page << false << qint64(0);
    QTest::newRow("no file") << QSize(128, 32) << QByteArray() << left << false << qint64(0);
    // Letters thousands of pixels high on a strip longer than any picture: refused, nothing stored.
    QTest::newRow("strip too long for a picture")
        << QSize(128, 32)
        << html(QStringLiteral("<p style=\"font-size:3000px\">") + QString(40, QLatin1Char('W')) + QStringLiteral("</p>"))
        << left << false << qint64(0);
    QTest::newRow("pages through the banded writer") << QSize(320, 40) << paragraphs(6, 18) << topLeft << true
                                                     << qint64(1000);
    QTest::newRow("largest screen, one page") << QSize(8096, 8096) << paragraphs(3, 48) << page << true << qint64(0);
}

void tst_TextPrep::madeAheadIsTheExportsPicture()
{
    QFETCH(QSize, size);
    QFETCH(QByteArray, text);
    QFETCH(Settings, settings);
    QFETCH(bool, hasPicture);
    QFETCH(qint64, bandedFrom);
    if (bandedFrom > 0)
        setBandedPngPixels(bandedFrom);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));

    // The export's own picture, with nothing made ahead.
    CLedText *direct = addTextRegion(screen, size, text, settings);
    const bool directEmpty = direct->isEmpty();
    direct->textWidget()->prepareDownFile();
    const QString directName = direct->textWidget()->m_DownFile;
    QCOMPARE(!directName.isEmpty(), hasPicture);
    const QByteArray directBytes = readFile(gDownDir + directName);
    const QStringList refusedDirect = takeRefusedPictures();
    emptyDown();
    closeFileRecords();
    clearPictureCache();

    // The same text and settings in another region, made ahead off the window's thread.
    CLedText *ahead = addTextRegion(screen, size, text, settings);
    CPicturePrep *prep = CPicturePrep::instance();
    QSignalSpy made(prep, &CPicturePrep::prepared);
    QCOMPARE(prep->prepareRegion(ahead), 1);
    QCOMPARE(prep->prepareRegion(ahead), 0); // being made for this very text
    QVERIFY(settle());
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().at(1).toString(), directName);
    if (hasPicture)
        QCOMPARE(readFile(gDownDir + directName), directBytes);
    QCOMPARE(prep->prepareRegion(ahead), 0); // made: nothing to do again

    // The export names it without laying the text out or drawing its picture.
    const int renders = textRenderCount();
    const int drawn = textExportPictureCount();
    QCOMPARE(ahead->isEmpty(), directEmpty);
    ahead->textWidget()->prepareDownFile();
    QCOMPARE(ahead->textWidget()->m_DownFile, directName);
    QVERIFY(!ahead->textWidget()->m_DownFailed);
    QCOMPARE(textRenderCount(), renders);
    QCOMPARE(textExportPictureCount(), drawn);
    // A text too large is named to the operator at the export either way.
    QCOMPARE(takeRefusedPictures().size(), refusedDirect.size());
    delete screen;
}

void tst_TextPrep::textChangedWhileMade()
{
    const QSize size(8096, 2048);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    CLedText *region = addTextRegion(screen, size, paragraphs(2, 48), Settings());
    CLedText *changedTo = addTextRegion(screen, size, paragraphs(3, 48), Settings());
    changedTo->textWidget()->prepareDownFile();
    const QString expected = changedTo->textWidget()->m_DownFile;
    QVERIFY(!expected.isEmpty());

    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareRegion(region), 1);
    bool waited = false;
    // The waits go with this call: one given up on by a failed check is never called into
    // the locals it refers to.
    QObject waits;
    prep->whenDone(&waits, [&] { waited = true; });
    // The operator's edit lands while the old text is being drawn off the window's thread.
    QVERIFY(writeBytes(region->textWidget()->m_TextFile, paragraphs(3, 48)));
    region->textWidget()->reformat(false);
    QVERIFY(settle());
    QTRY_VERIFY(waited);
    // What was made for the old text is not taken for the new one.
    region->textWidget()->prepareDownFile();
    QCOMPARE(region->textWidget()->m_DownFile, expected);

    // Changed settings alone are a new picture too.
    region->textWidget()->setVAlignIndex(0);
    region->textWidget()->reformat(false);
    QCOMPARE(prep->prepareRegion(region), 1);
    QVERIFY(settle());
    const int drawn = textExportPictureCount();
    region->textWidget()->prepareDownFile();
    QCOMPARE(textExportPictureCount(), drawn);
    QVERIFY(region->textWidget()->m_DownFile != expected);
    delete screen;
}

void tst_TextPrep::regionDeletedWhileMade()
{
    // A region of the largest screen takes long enough to draw that it is gone before its picture.
    const QSize size(8096, 8096);
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    auto *screen = new CLedScreen(window.get(), quint16(size.width()), quint16(size.height()));
    CLedText *region = addTextRegion(screen, size, paragraphs(4, 64), Settings());
    CPicturePrep *prep = CPicturePrep::instance();
    QSignalSpy made(prep, &CPicturePrep::prepared);
    QCOMPARE(prep->prepareScreen(screen), 1);
    bool waited = false;
    // The waits go with this call: one given up on by a failed check is never called into
    // the locals it refers to.
    QObject waits;
    prep->whenDone(&waits, [&] { waited = true; });
    int contextCalls = 0;
    // A wait whose window closes meanwhile is never called.
    prep->whenDone(window.get(), [&] { ++contextCalls; });
    window.reset(); // the window, the screen and the region with it
    QVERIFY(settle());
    QTRY_VERIFY(waited);
    QCOMPARE(made.size(), 1);
    QCOMPARE(contextCalls, 0);
    // Nothing was stored for the region once it went: its job's picture was not yet written when
    // the window closed, and the folder is left without a file of a project nobody has open.
    QCOMPARE(made.first().at(1).toString(), QString());
    QCOMPARE(downFiles().keys(), QStringList());
    Q_UNUSED(region)
}

void tst_TextPrep::queuedOnceForTheTextAsItStands()
{
    const QSize size(128, 32);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    CLedText *region = addTextRegion(screen, size, paragraphs(3), Settings());
    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareScreen(screen), 1);
    QCOMPARE(prep->prepareScreen(screen), 0);
    QVERIFY(settle());
    QCOMPARE(prep->prepareScreen(screen), 0);
    // Exported: the export's file is the one made, and nothing is made again.
    region->textWidget()->prepareDownFile();
    const QString name = region->textWidget()->m_DownFile;
    QVERIFY(!name.isEmpty());
    QCOMPARE(prep->prepareScreen(screen), 0);
    // Its file gone from down/: made again, under the same name.
    QVERIFY(QFile::remove(gDownDir + name));
    QCOMPARE(prep->prepareScreen(screen), 1);
    QVERIFY(settle());
    QVERIFY(QFile::exists(gDownDir + name));
    // A forget starts from nothing: what was made is not taken, and it is made again.
    prep->forget();
    QCOMPARE(prep->prepareScreen(screen), 0); // the export's own file of this run is still there
    QVERIFY(QFile::remove(gDownDir + name));
    QCOMPARE(prep->prepareScreen(screen), 1);
    QVERIFY(settle());
    // A picture inside the text changed on disk since it was made: made again.
    QVERIFY(writeBytes(region->textWidget()->m_TextFile, html(QStringLiteral("<p>x <img src=\"media/p.png\"></p>"))));
    QImage p(8, 8, QImage::Format_RGB32);
    p.fill(Qt::red);
    QVERIFY(p.save(QStringLiteral("media/p.png"), "PNG"));
    region->textWidget()->reformat(false);
    QCOMPARE(prep->prepareScreen(screen), 1);
    QVERIFY(settle());
    QCOMPARE(prep->prepareScreen(screen), 0);
    p.fill(Qt::blue);
    QVERIFY(p.save(QStringLiteral("media/p.png"), "PNG"));
    QVERIFY(QFile::setPermissions(QStringLiteral("media/p.png"), QFile::permissions(QStringLiteral("media/p.png"))));
    // Dated apart from the first write, whose stamp may fall in the same tick.
    QFile f(QStringLiteral("media/p.png"));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(prep->prepareScreen(screen), 1);
    QVERIFY(settle());
    delete screen;
}

void tst_TextPrep::nothingToDrawIsNotLaidOutAgain()
{
    const QSize size(128, 32);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    Settings left;
    left.continuous = true;
    // A strip far longer than any picture.
    const QByteArray tooLong
        = html(QStringLiteral("<p style=\"font-size:3000px\">") + QString(40, QLatin1Char('W')) + QStringLiteral("</p>"));
    CLedText *region = addTextRegion(screen, size, tooLong, left);
    CLedTextWidget *widget = region->textWidget();
    QVERIFY(widget->m_RefusedSize.isValid());
    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareRegion(region), 1);
    QVERIFY(settle());
    const QSize refused = widget->m_RefusedSize;

    gLayouts = 0;
    gNextHandler = qInstallMessageHandler(countLayouts);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(gNextHandler); });
    // Shown again (a resize to the same size, the program shown): the made-ahead verdict stands.
    widget->reformat(false);
    QCOMPARE(gLayouts, 0);
    QCOMPARE(widget->m_RefusedSize, refused);
    QCOMPARE(widget->pageCount(), 0);
    QVERIFY(region->isEmpty());
    widget->prepareDownFile();
    QVERIFY(widget->m_DownFile.isEmpty());
    QVERIFY(!widget->m_DownFailed);
    QCOMPARE(gLayouts, 0);
    // A text that has a picture is laid out as ever, even once made ahead.
    QVERIFY(writeBytes(widget->m_TextFile, paragraphs(1)));
    widget->reformat(false);
    QCOMPARE(gLayouts, 1);
    QVERIFY(!widget->m_RefusedSize.isValid());
    QCOMPARE(prep->prepareRegion(region), 1);
    QVERIFY(settle());
    widget->reformat(false);
    QCOMPARE(gLayouts, 2);
    QVERIFY(!region->isEmpty());
    delete screen;
}

void tst_TextPrep::largeTextWaitsAndKeepsItsBytes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("hasPicture");
    QByteArray line(1024 * 1024, 'a');
    for (int i = 10; i < line.size(); i += 11)
        line[i] = ' ';
    QTest::newRow("a megabyte on one line, too large for a picture")
        << QSize(128, 64) << html(QStringLiteral("<p style=\"font-size:20px; color:#ff0000\">") + QString::fromLatin1(line)
                                  + QStringLiteral("</p>"))
        << false;
    QString words;
    for (int i = 0; words.size() < 300 * 1024; ++i)
        words += QStringLiteral("Line %1 of a long notice ").arg(i);
    QTest::newRow("300 kB in small letters, drawn")
        << QSize(1024, 64)
        << html(QStringLiteral("<p style=\"font-size:4px; color:#ffff00\">") + words + QStringLiteral("</p>")) << true;
}

// A text of hundreds of kilobytes and more, whose export picture is being made ahead: shown (the
// region's resize when its program first shows) it is not read, laid out or drawn on the window's
// thread, and its size waits (largeTextPicturesBeingMade); once the picture is in, the preview
// renders once, showing what a render at once shows. Asked for its emptiness and its picture
// then, the region does not read its file again while it is unchanged: the export names the
// picture, the same bytes as the export's own. Rewritten, even to the same length and times, the
// file is read again.
void tst_TextPrep::largeTextWaitsAndKeepsItsBytes()
{
    QFETCH(QSize, size);
    QFETCH(QByteArray, text);
    QFETCH(bool, hasPicture);
    QVERIFY(text.size() > CLedTextWidget::kAheadWaitBytes);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    // As a file saved in an earlier session, whose times tell any later change.
    const QDateTime saved = QDateTime::currentDateTime().addSecs(-60);
    const auto writeSaved = [&saved](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()
            && f.setFileTime(saved, QFileDevice::FileModificationTime);
    };

    // What the export and the preview make of it at once.
    CLedText *direct = addTextRegion(screen, size, text, Settings());
    CLedTextWidget *d = direct->textWidget();
    d->prepareDownFile();
    const QString directName = d->m_DownFile;
    QCOMPARE(!directName.isEmpty(), hasPicture);
    const QByteArray directBytes = readFile(gDownDir + directName);
    const int directPages = d->pageCount();
    const QImage directContent = d->p_contentPixmap ? d->p_contentPixmap->toImage() : QImage();
    takeRefusedPictures();
    emptyDown();
    closeFileRecords();
    clearPictureCache();

    CLedText *region = addTextRegion(screen, size, QByteArray(), Settings());
    CLedTextWidget *t = region->textWidget();
    QVERIFY(writeSaved(t->m_TextFile, text));
    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareRegion(region), 1);
    // Its answer only comes through the event loop: until then it is being made.
    QVERIFY(t->largeAheadBeingMade());
    QCOMPARE(largeTextPicturesBeingMade(region), 1);
    int renders = textRenderCount();
    QResizeEvent shown(size, size);
    QCoreApplication::sendEvent(t, &shown);
    QCOMPARE(textRenderCount(), renders);
    QCOMPARE(t->pageCount(), 0);
    QVERIFY(!t->p_contentPixmap);
    QVERIFY(settle());
    QCoreApplication::processEvents();
    QCOMPARE(largeTextPicturesBeingMade(region), 0);
    QCOMPARE(textRenderCount(), renders + 1);
    QCOMPARE(t->pageCount(), directPages);
    QCOMPARE(t->p_contentPixmap ? t->p_contentPixmap->toImage() : QImage(), directContent);

    const int reads = textFileReadCount();
    renders = textRenderCount();
    const int drawn = textExportPictureCount();
    QCOMPARE(region->isEmpty(), !hasPicture);
    t->prepareDownFile();
    QCOMPARE(t->m_DownFile, directName);
    QCOMPARE(readFile(gDownDir + directName), directBytes);
    t->prepareDownFile();
    QCOMPARE(textFileReadCount(), reads);
    QCOMPARE(textRenderCount(), renders);
    QCOMPARE(textExportPictureCount(), drawn);

    // The same length and modification time, other bytes: read again, and drawn from them.
    QByteArray other = text;
    other.replace("Line", "Lime");
    other.replace("aaaa", "bbbb");
    QCOMPARE(other.size(), text.size());
    QVERIFY(writeSaved(t->m_TextFile, other));
    t->prepareDownFile();
    QVERIFY(textFileReadCount() > reads);
    if (hasPicture)
        QVERIFY(t->m_DownFile != directName);
    delete screen;
}

QTEST_MAIN(tst_TextPrep)
#include "tst_textprep.moc"
