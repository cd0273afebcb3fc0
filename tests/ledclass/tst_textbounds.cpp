// Texts too large for a picture: a text region given megabytes of text or letters thousands of
// points high. The region lays the text out but makes no picture larger than the largest screen
// holds; such a text shows and exports as missing and its file is named to the operator, while a
// long text or a huge font that fits still renders, and a gap between the copies of a moving text
// from a project file makes no strip of gigabytes. A file of gigabytes is not read at all: it
// shows, exports and is made ahead as a text too large. Peak memory is read from the process itself.

#include <QtTest>
#include <QtWidgets>

#include "../support/downfiles.h"
#include "../support/hugepictures.h"
#include "../support/regionscratch.h"
#include "../support/stallwatch.h"
#include "cfreenode.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "richtextbytes.h"

#include <memory>

using hugepictures::peakMemoryKb;
using hugepictures::resetPeakMemory;

namespace {

// Growth of the peak allowed while one text is rendered, checked and exported: the document and
// its layout (about 230 MB for 5 MiB of text), far below a picture of the whole text (0.5 to
// 4 GB for the rows a picture was made for).
constexpr qint64 PeakBudgetKb = 300 * 1024;

enum Mode { Pages, MovingUp, MovingLeft };

// Plain text of about kib KiB, one short paragraph per line, as a paste of a long notice gives.
QByteArray longText(int kib)
{
    QByteArray text;
    text.reserve(kib * 1024 + 64);
    for (int n = 1; text.size() < kib * 1024; ++n)
        text += "Line " + QByteArray::number(n) + " of a long notice for the sign\n";
    return text;
}

// One line of about kib KiB without a break: a single paragraph.
QByteArray oneLine(int kib)
{
    QByteArray text;
    text.reserve(kib * 1024 + 32);
    while (text.size() < kib * 1024)
        text += "Karvello text 12345 ";
    return text;
}

// Words in letters of the given point size, repeated to about chars characters.
QByteArray hugeLetters(int points, int chars = 13)
{
    QByteArray words = "Karvello sign";
    while (words.size() < chars)
        words += " Karvello sign";
    return "<html><body><p style=\"font-family:'Tahoma'; font-size:" + QByteArray::number(points)
        + "pt; color:#ff0000\">" + words + "</p></body></html>";
}

// Paragraphs of the given number of letters each, in letters of the given point size.
QByteArray tallParagraphs(int points, int paragraphs, int chars)
{
    QByteArray html = "<html><body>";
    for (int i = 0; i < paragraphs; ++i)
        html += "<p style=\"font-family:'Tahoma'; font-size:" + QByteArray::number(points) + "pt; color:#ff0000\">"
            + QByteArray(chars, 'K') + "</p>";
    return html + "</body></html>";
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int timesNamed(const QStringList &refused, const QString &path)
{
    int n = 0;
    for (const QString &r : refused)
        n += r.startsWith(path + QLatin1String(" (")) ? 1 : 0;
    return n;
}

} // namespace

class tst_TextBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        pinTextFontSubstitutions();
        QVERIFY2(peakMemoryKb() > 0, "VmHWM cannot be read from /proc/self/status");
    }

    void init()
    {
        enterRegionScratch(m_dir, m_parent, QSize(256, 128));
        takeRefusedPictures();
    }

    void cleanup()
    {
        m_parent.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }

    void textsTooLargeForAPicture_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("refused");
        // 1 MiB in a 128 x 32 region: about 2 million pixels high (pages, moving up) or 9 million
        // wide (moving left), 1 GB of picture and more.
        QTest::newRow("1 MiB of text, pages") << longText(1024) << int(Pages) << 0 << true;
        QTest::newRow("1 MiB of text, moving up") << longText(1024) << int(MovingUp) << 0 << true;
        QTest::newRow("1 MiB of text, moving left") << longText(1024) << int(MovingLeft) << 0 << true;
        // 5000-point letters on one line: about 140,000 x 8,000 pixels.
        QTest::newRow("5000-point letters, moving left") << hugeLetters(5000) << int(MovingLeft) << 0 << true;
        // One paragraph laid out taller than about 8.4 million pixels: the layout itself never
        // ended (5 MiB on one line in a 128-pixel region, 8,000 letters of 5000 points).
        QTest::newRow("5 MiB on one line, pages") << oneLine(5120) << int(Pages) << 0 << true;
        QTest::newRow("8,000 5000-point letters, moving up") << hugeLetters(5000, 8000) << int(MovingUp) << 0 << true;
        QTest::newRow("8,000 5000-point letters, moving left") << hugeLetters(5000, 8000) << int(MovingLeft) << 0 << true;
        // Paragraphs each below the height a picture of the region's width may have (one letter of
        // 72 points to a line, 4,000 lines of about 116 pixels), about 9.3 million pixels
        // together: past the layout's page as well, where it never ended either.
        QTest::newRow("20 paragraphs of 72-point letters, pages") << tallParagraphs(72, 20, 4000) << int(Pages) << 0 << true;
        QTest::newRow("20 paragraphs of 72-point letters, moving up") << tallParagraphs(72, 20, 4000) << int(MovingUp) << 0 << true;
        // Letters wider than the region: the layout does not break the word between them, and
        // the text is a few lines high, however high it would be at a letter to a line.
        QTest::newRow("20 paragraphs of 300-point letters, pages") << tallParagraphs(300, 20, 1000) << int(Pages) << 0 << false;
        // What fits still renders: the same letters wrapped at the region's width, a long text.
        QTest::newRow("5000-point letters, pages") << hugeLetters(5000) << int(Pages) << 0 << false;
        QTest::newRow("16 KiB of text, pages") << longText(16) << int(Pages) << 0 << false;
        QTest::newRow("16 KiB of text, moving left") << longText(16) << int(MovingLeft) << 0 << false;
        // The pages keep the gap within the region; a project file may hold a million pixels, a
        // strip of half a gigabyte that no picture file can hold.
        // Tables inside tables: the layout's time doubles with each level (30 levels: hours).
        const auto nested = [](int depth) {
            return QByteArray("<html><body>") + QByteArray("<table><tr><td>").repeated(depth) + QByteArray("deep</body></html>");
        };
        QTest::newRow("tables nested 30 deep, pages") << nested(30) << int(Pages) << 0 << true;
        QTest::newRow("tables nested 30 deep, moving left") << nested(30) << int(MovingLeft) << 0 << true;
        QTest::newRow("tables nested 3000 deep, moving up") << nested(3000) << int(MovingUp) << 0 << true;
        QTest::newRow("tables nested 5 deep, pages") << nested(5) << int(Pages) << 0 << false;
        QTest::newRow("gap of a million pixels, moving up") << longText(1) << int(MovingUp) << 1000000 << false;
        QTest::newRow("gap of a million pixels, moving left") << longText(1) << int(MovingLeft) << 1000000 << false;
    }

    void textsTooLargeForAPicture()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(int, gap);
        QFETCH(bool, refused);

        // Linux 4.0 and later reset the peak on request; the picture-bounds suite needs it too.
        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemoryKb();
        {
            CLedText region(m_parent.get(), 0, 0, 127, 31);
            CLedTextWidget *w = region.textWidget();
            QVERIFY(writeBytes(w->m_TextFile, content));
            if (mode == Pages)
                w->setContinue(false);
            else
                w->setContinueEffect(mode == MovingUp ? 1 : 0);
            w->setContinueInterval(gap);

            QElapsedTimer clock;
            clock.start();
            // A layout that never ends fails the row instead of holding the suite.
            StallWatch watch(QTest::currentDataTag(), 6 * StallWatch::kLimitMs);
            const bool empty = region.isEmpty();
            QVERIFY2(watch.finished(), watch.verdict().constData());
            qInfo("render on the window's thread: %lld ms (refused %d x %d)", clock.elapsed(), w->m_RefusedSize.width(), w->m_RefusedSize.height());
            QCOMPARE(empty, refused);
            if (mode == Pages)
                QCOMPARE(w->pageCount() == 0, refused);
            QCOMPARE(timesNamed(takeRefusedPictures(), w->m_TextFile), refused ? 1 : 0);

            // The export stores nothing for a refused text and names it again; the text itself
            // is left as the operator wrote it.
            clock.restart();
            w->prepareDownFile();
            qInfo("export picture: %lld ms", clock.elapsed());
            QCOMPARE(w->m_DownFile.isEmpty(), refused);
            QCOMPARE(QDir(gDownDir).entryList(QDir::Files).size(), refused ? 0 : 1);
            QCOMPARE(timesNamed(takeRefusedPictures(), w->m_TextFile), refused ? 1 : 0);
            QFile file(w->m_TextFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
        const qint64 grown = peakMemoryKb() - before;
        qInfo("peak grew by %lld kB", grown);
        QVERIFY2(grown < PeakBudgetKb, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
    }

    void filesTooLargeToRead_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("madeAhead"); // its export picture made ahead before anything else
        // Sparse files, zeros after their first bytes. Read whole, one byte past the bound takes
        // 64 MiB and more decoded; 1.5 GiB decoded is more than a Qt string holds (the program
        // aborted); 3 GiB is more than a byte array holds, and was read as an empty text.
        const QList<QPair<const char *, qint64>> sizes = {{"one byte past the bound", kMaxTextFileBytes + 1},
                                                         {"1.5 GiB", qint64(3) << 29},
                                                         {"3 GiB", qint64(3) << 30}};
        for (const auto &size : sizes) {
            QTest::newRow(qPrintable(QStringLiteral("%1, pages").arg(QLatin1String(size.first))))
                << size.second << int(Pages) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, moving left, made ahead").arg(QLatin1String(size.first))))
                << size.second << int(MovingLeft) << true;
        }
    }

    // A region's file replaced by hand with one larger than any text a sign shows: the preview,
    // the picture made ahead, the export and the edit history take it as a text too large from its
    // size, without reading it (the peak memory hardly grows). The region shows nothing and
    // exports no picture (its device node stays, without a path), it is named to the operator as
    // the program tree shows it, and its file is left as it is.
    void filesTooLargeToRead()
    {
        QFETCH(qint64, size);
        QFETCH(int, mode);
        QFETCH(bool, madeAhead);
        CLedScreen screen(m_parent.get(), 256, 128);
        auto *program = new CLedProgram(&screen);
        program->Name = QStringLiteral("Lobby");
        program->checked = true;
        screen.programs->append(program);
        auto *region = new CLedText(program, 0, 0, 127, 31);
        region->name = QStringLiteral("Notice");
        program->regions->append(region);
        CLedTextWidget *w = region->textWidget();
        if (mode == Pages)
            w->setContinue(false);
        else
            w->setContinueEffect(mode == MovingUp ? 1 : 0);
        const QByteArray head = "<html><body><p>";
        {
            QFile f(w->m_TextFile);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(head) == head.size() && f.resize(size));
        }
        takeRefusedPictures();

        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemoryKb();
        if (madeAhead) {
            CPicturePrep *prep = CPicturePrep::instance();
            QSignalSpy made(prep, &CPicturePrep::prepared);
            QCOMPARE(prep->prepareRegion(region), 1);
            QVERIFY(settle());
            QCOMPARE(made.size(), 1);
            QCOMPARE(made.first().at(1).toString(), QString());
        }
        w->reformat(false);
        QVERIFY(region->isEmpty());
        QCOMPARE(w->pageCount(), 0);
        QVERIFY(w->m_RefusedSize.isValid());
        QCOMPARE(timesNamed(takeRefusedPictures(), QStringLiteral("Lobby / Notice")), 1);
        {
            const ExportScope exporting;
            CFreeNode node(QStringLiteral("Node"));
            QVERIFY(region->exportForDownLoad(&node));
            QVERIFY(node.toString().contains(QLatin1String("Path")));
        }
        QVERIFY(w->m_DownFile.isEmpty());
        QVERIFY(!w->m_DownFailed);
        QCOMPARE(QDir(gDownDir).entryList(QDir::Files).size(), 0);
        QCOMPARE(timesNamed(takeRefusedPictures(), QStringLiteral("Lobby / Notice")), 1);
        // The edit history holds no copy of it, and a step back to that state leaves it as it is.
        {
            const CLedRegion::HistoryScope history;
            CFreeNode node(QStringLiteral("Node"));
            region->saveToXml(&node);
            QVERIFY(!node.toString().contains(QLatin1String(CLedText::HistoryContentKey)));
            std::unique_ptr<CFreeNode> written(node.childAt(0));
            QVERIFY(written);
            region->loadFromXml(written.get());
        }
        const qint64 grown = peakMemoryKb() - before;
        QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
        QCOMPARE(QFileInfo(w->m_TextFile).size(), size);
        QFile f(w->m_TextFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(head.size()), head);
    }

    // In a project the text is named as the program tree shows it, when it is laid out and again
    // at each export: its file in work/ is the program's own, and the operator never sees it.
    void refusedTextNamedByItsRegion()
    {
        CLedScreen screen(m_parent.get(), 256, 128);
        auto *program = new CLedProgram(&screen);
        program->Name = QStringLiteral("Lobby");
        screen.programs->append(program);
        auto *region = new CLedText(program, 0, 0, 127, 31);
        region->name = QStringLiteral("Notice");
        program->regions->append(region);
        CLedTextWidget *w = region->textWidget();
        QVERIFY(writeBytes(w->m_TextFile, hugeLetters(5000)));
        w->setContinueEffect(0);
        QVERIFY(region->isEmpty());
        for (const char *when : {"laid out", "exported"}) {
            if (QByteArray(when) == "exported") {
                w->prepareDownFile();
                QVERIFY(w->m_DownFile.isEmpty());
            }
            const QStringList refused = takeRefusedPictures();
            QVERIFY2(refused.size() == 1 && timesNamed(refused, QStringLiteral("Lobby / Notice")) == 1,
                     qPrintable(QStringLiteral("%1: %2").arg(when, refused.join(QLatin1String(", ")))));
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_parent;
};

QTEST_MAIN(tst_TextBounds)
#include "tst_textbounds.moc"
