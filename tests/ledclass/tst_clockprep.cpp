// Clock regions' export pictures (the dial plate, the lines' character strips and pictures) made
// ahead off the window's thread: a project exported with them made ahead leaves the very files,
// byte for byte, that the export drawing them itself leaves, for dials of every kind of scale, a
// dial from a picture, digital clocks with every line, week-day names, the banded writer and the
// largest screen, and for a project with a table, both clocks and a count; the export then draws
// nothing, also for a count whose strips went from down/ after an export and were made again; a
// changed clock or a deleted region while the pictures are made.

#include <QtTest>
#include <QtWidgets>

#include "../support/downfiles.h"
#include "../support/regionscratch.h"

#include "cledclock.h"
#include "cledclockwidget.h"
#include "cledcountregions.h"
#include "cledcountwidget.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "cledtextwidget.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "pngbands.h"

#include <memory>

namespace {

// A clock as its page sets it.
struct ClockSettings
{
    bool analog = true;
    int scaleHour = 2;   // 0..4: lines, dots, bars, lines with numerals at 3, 6, 9, 12, numerals
    int scaleMinute = 1; // 0..2
    int scaleSize = 9;
    QString dialPicture; // a picture as the dial, when given
    bool lines[4] = {false, false, false, false};
    int px = 0; // the lines' pixel size; 0: as made
    QString weekFormat;
};

} // namespace

Q_DECLARE_METATYPE(ClockSettings)

namespace {

CLedProgram *addProgram(CLedScreen *screen)
{
    auto *program = new CLedProgram(screen);
    program->No = screen->programs->size() + 1;
    program->checked = true;
    screen->programs->append(program);
    return program;
}

CLedClock *addClock(CLedProgram *program, const QRect &rect, const ClockSettings &s)
{
    auto *region = new CLedClock(program, rect.left(), rect.top(), rect.right(), rect.bottom());
    CLedClockWidget *w = region->clockWidget();
    w->TypeScaleHour = s.scaleHour;
    w->TypeScaleMinute = s.scaleMinute;
    w->SizeScale = s.scaleSize;
    if (!s.dialPicture.isEmpty()) {
        w->BGIsPixmap = true;
        w->AnalogPixmap = s.dialPicture;
    }
    w->setAnalog(s.analog);
    w->refreshDialPlate();
    for (int n = 0; n < CLedClockWidget::ItemCount; ++n) {
        if (!s.analog || n != CLedClockWidget::ItemTime)
            w->textItems[n]->Show = s.lines[n];
        if (s.px > 0)
            w->setItemFontSize(n, s.px);
    }
    if (!s.weekFormat.isEmpty())
        w->setItemFormat(CLedClockWidget::ItemWeek, s.weekFormat);
    w->updateTextLayout();
    program->regions->append(region);
    return region;
}

// The screen exported drawing everything at the export, then again from an empty down/ with the
// pictures made ahead: the same files. Returns the files; fails the test otherwise.
QMap<QString, QByteArray> exportBothWays(CLedScreen *screen, int expectedJobs, bool *same)
{
    *same = false;
    CPicturePrep *prep = CPicturePrep::instance();
    prep->forget();
    const int drawnBefore = clockExportDrawCount();
    if (!exportScreen(screen))
        return {};
    const QMap<QString, QByteArray> drawn = downFiles();
    if (clockExportDrawCount() == drawnBefore)
        qWarning("no clock was drawn at the export");
    emptyDown();
    closeFileRecords();
    clearPictureCache();

    const int jobs = prep->prepareScreen(screen);
    if (jobs != expectedJobs) {
        qWarning("%d jobs queued, %d expected", jobs, expectedJobs);
        return {};
    }
    if (!settle())
        return {};
    const int clocks = clockExportDrawCount();
    const int texts = textExportPictureCount();
    if (!exportScreen(screen))
        return {};
    if (clockExportDrawCount() != clocks || textExportPictureCount() != texts) {
        qWarning("the export drew what was made ahead");
        return {};
    }
    const QMap<QString, QByteArray> ahead = downFiles();
    if (ahead.keys() != drawn.keys()) {
        qWarning() << "made at the export:" << drawn.keys() << "made ahead:" << ahead.keys();
        return {};
    }
    for (const QString &name : drawn.keys()) {
        if (ahead.value(name) != drawn.value(name)) {
            qWarning() << "not the same bytes:" << name;
            return {};
        }
    }
    *same = true;
    return drawn;
}

} // namespace

class tst_ClockPrep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void madeAheadAreTheExportsFiles_data();
    void madeAheadAreTheExportsFiles();
    void projectWithEveryKind();
    void sendAtTheLargestScreenDrawsNothing();
    void countAtTheLargestScreen_data();
    void countAtTheLargestScreen();
    void countMadeAgainForStripsGoneFromDown_data();
    void countMadeAgainForStripsGoneFromDown();
    void clockChangedWhileMade();
    void regionDeletedWhileMade();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_parent;
};

void tst_ClockPrep::initTestCase()
{
    pinTextFontSubstitutions();
}

void tst_ClockPrep::init()
{
    enterRegionScratch(m_dir, m_parent, QSize(256, 128));
    // One moment for the whole case: an export drawn at the Send and one made ahead show the same
    // time and count however long apart they run (a second ticking between them changes the
    // clocks' and counts' pictures and documents).
    setClockNowSource([] { return QDateTime(QDate(2026, 6, 15), QTime(10, 30, 15)); });
    CPicturePrep::instance()->forget();
    closeFileRecords();
    clearPictureCache();
}

void tst_ClockPrep::cleanup()
{
    CPicturePrep::instance()->forget();
    setClockNowSource(nullptr);
    setBandedPngPixels(kBandedPngPixels);
    closeFileRecords();
    m_parent.reset();
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

void tst_ClockPrep::madeAheadAreTheExportsFiles_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<ClockSettings>("settings");
    QTest::addColumn<qint64>("bandedFrom"); // the banded writer's threshold; 0: as shipped

    ClockSettings dial;
    QTest::newRow("dial, bars and dots") << QSize(160, 160) << dial << qint64(0);
    ClockSettings numerals = dial;
    numerals.scaleHour = 4;
    numerals.scaleMinute = 2;
    numerals.scaleSize = 14;
    QTest::newRow("dial with numerals") << QSize(200, 150) << numerals << qint64(0);
    ClockSettings quarters = dial;
    quarters.scaleHour = 3;
    quarters.scaleMinute = 0;
    quarters.lines[CLedClockWidget::ItemDate] = true;
    quarters.lines[CLedClockWidget::ItemWeek] = true;
    QTest::newRow("dial with numerals at the quarters, date and week") << QSize(240, 240) << quarters << qint64(0);
    ClockSettings picture = dial;
    picture.dialPicture = QStringLiteral("dial.png");
    QTest::newRow("dial from a picture") << QSize(180, 120) << picture << qint64(0);
    ClockSettings digital;
    digital.analog = false;
    for (bool &line : digital.lines)
        line = true;
    QTest::newRow("digital, every line") << QSize(256, 128) << digital << qint64(0);
    ClockSettings named = digital;
    named.lines[CLedClockWidget::ItemLunar] = false;
    named.weekFormat = QStringLiteral("Sun,Mon,Tue,Wed,Thu,Fri,Sat");
    named.px = 30;
    QTest::newRow("digital, week-day names, larger") << QSize(400, 200) << named << qint64(0);
    QTest::newRow("digital through the banded writer") << QSize(256, 128) << digital << qint64(500);
    QTest::newRow("dial through the banded writer") << QSize(160, 160) << numerals << qint64(500);
    ClockSettings largeDial = numerals;
    QTest::newRow("largest screen, dial") << QSize(8096, 8096) << largeDial << qint64(0);
    ClockSettings largeDigital = digital;
    largeDigital.px = 1200;
    QTest::newRow("largest screen, digital") << QSize(8096, 8096) << largeDigital << qint64(0);
}

void tst_ClockPrep::madeAheadAreTheExportsFiles()
{
    QFETCH(QSize, size);
    QFETCH(ClockSettings, settings);
    QFETCH(qint64, bandedFrom);
    if (bandedFrom > 0)
        setBandedPngPixels(bandedFrom);
    if (!settings.dialPicture.isEmpty()) {
        QImage dial(90, 90, QImage::Format_ARGB32);
        for (int y = 0; y < dial.height(); ++y) {
            for (int x = 0; x < dial.width(); ++x)
                dial.setPixel(x, y, qRgba(x * 2, 200 - y, 90, (x * 7 + y * 3) & 0xFF));
        }
        QVERIFY(dial.save(settings.dialPicture, "PNG"));
    }
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    addClock(addProgram(screen), QRect(QPoint(0, 0), size), settings);
    bool same = false;
    const QMap<QString, QByteArray> files = exportBothWays(screen, 1, &same);
    QVERIFY(same);
    QVERIFY(files.size() >= 3);
    delete screen;
}

void tst_ClockPrep::projectWithEveryKind()
{
    const QSize size(480, 160);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    CLedProgram *program = addProgram(screen);
    ClockSettings dial;
    dial.scaleHour = 4;
    addClock(program, QRect(0, 0, 120, 120), dial);
    ClockSettings digital;
    digital.analog = false;
    for (bool &line : digital.lines)
        line = true;
    addClock(program, QRect(120, 0, 200, 100), digital);
    auto *table = new CLedTable(program, 320, 0, 479, 79);
    CLedTableWidget *tw = table->tableWidget();
    tw->p_tableData->TableHead = gTableHeadTemplate.arg(QStringLiteral("3%1"), QStringLiteral("%2"));
    for (int l = 0; l < 5; ++l) {
        auto *line = new CLedTableLine;
        for (int c = 0; c < 3; ++c) {
            auto *cell = new CLedTableCell;
            cell->Cell = QStringLiteral("<td colspan=1 rowspan=1%4>%1-%2</td>").arg(l).arg(c);
            cell->Width = 50;
            line->CellInfo->append(cell);
        }
        tw->p_tableData->LineList->append(line);
    }
    tw->m_TextFile = QStringLiteral("sheet.xlsx");
    tw->reformat(false);
    program->regions->append(table);
    QTRY_VERIFY_WITH_TIMEOUT(!tw->renderPending(), 60000);
    auto *count = new CLedTiming(program, 0, 120, 300, 159);
    count->countWidget()->AppendFront = QStringLiteral("Opening in");
    count->countWidget()->updateAppendFront();
    program->regions->append(count);

    bool same = false;
    const QMap<QString, QByteArray> files = exportBothWays(screen, 4, &same);
    QVERIFY(same);
    QVERIFY(files.size() >= 8);
    delete screen;
}

void tst_ClockPrep::sendAtTheLargestScreenDrawsNothing()
{
    // The Send as the window runs it: what is missing queued, the export continued once it is made.
    const QSize size(8096, 8096);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    CLedProgram *program = addProgram(screen);
    ClockSettings dial;
    dial.scaleHour = 4;
    addClock(program, QRect(QPoint(0, 0), size), dial);
    const int drawn = clockExportDrawCount();
    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareScreen(screen), 1);
    bool exported = false;
    qint64 exportMs = -1;
    // The waits go with this call: one given up on by a failed check is never called into
    // the locals it refers to.
    QObject waits;
    prep->whenDone(&waits, [&] {
        QElapsedTimer t;
        t.start();
        exported = exportScreen(screen);
        exportMs = t.elapsed();
    });
    QTRY_VERIFY_WITH_TIMEOUT(exported, 120000);
    QCOMPARE(clockExportDrawCount(), drawn);
    qInfo() << "the export's share of the window after the wait:" << exportMs << "ms";
    delete screen;
}

void tst_ClockPrep::countAtTheLargestScreen_data()
{
    QTest::addColumn<int>("kind"); // 0 a count-down, 1 a temperature
    QTest::addColumn<bool>("inLine");
    QTest::newRow("count-down in a row") << 0 << true;
    QTest::newRow("count-down stacked") << 0 << false;
    QTest::newRow("temperature in a row") << 1 << true;
}

void tst_ClockPrep::countAtTheLargestScreen()
{
    QFETCH(int, kind);
    QFETCH(bool, inLine);
    const QSize size(8096, 8096);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    CLedProgram *program = addProgram(screen);
    CLedCountRegion *region = kind == 0 ? static_cast<CLedCountRegion *>(new CLedTiming(program, 0, 0, 8095, 8095))
                                        : static_cast<CLedCountRegion *>(new CLedTemp(program, 0, 0, 8095, 8095));
    CLedCountWidget *w = region->countWidget();
    for (QFont *font : {&w->frontFont, &w->behindFont, &w->numberFont, &w->unitFont})
        font->setPointSize(300);
    w->IsLine = inLine;
    w->AppendFront = QStringLiteral("Opening in");
    w->AppendBehind = QStringLiteral("left");
    if (auto *timing = qobject_cast<CLedTimingWidget *>(w))
        timing->Target = clockNow().addDays(3);
    w->updateFormat();
    w->updateAppendFront();
    w->updateAppendBehind();
    program->regions->append(region);

    // Made first, then exported: nothing drawn at the export.
    const int drawn = countExportDrawCount();
    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareScreen(screen), 1);
    bool exported = false;
    qint64 exportMs = -1;
    // The waits go with this call: one given up on by a failed check is never called into
    // the locals it refers to.
    QObject waits;
    prep->whenDone(&waits, [&] {
        QElapsedTimer t;
        t.start();
        exported = exportScreen(screen);
        exportMs = t.elapsed();
    });
    QTRY_VERIFY_WITH_TIMEOUT(exported, 120000);
    QCOMPARE(countExportDrawCount(), drawn);
    qInfo() << "the export's share of the window after the wait:" << exportMs << "ms";
    // The export placed the pieces where the preview's own value picture puts them.
    const QPoint front = w->frontPos, value = w->valuePos, behind = w->behindPos;
    w->previewText();
    w->updateLayout();
    QCOMPARE(w->frontPos, front);
    QCOMPARE(w->valuePos, value);
    QCOMPARE(w->behindPos, behind);
    delete screen;
}

void tst_ClockPrep::countMadeAgainForStripsGoneFromDown_data()
{
    QTest::addColumn<int>("kind");        // 0 a count-down, 1 a temperature (with its extra number strip)
    QTest::addColumn<QStringList>("gone"); // what goes from down/ after the first export ("all": everything)
    QTest::newRow("count-down, down/ emptied") << 0 << QStringList{"all"};
    QTest::newRow("temperature, down/ emptied") << 1 << QStringList{"all"};
    QTest::newRow("count-down, the digits' strip gone") << 0 << QStringList{"number"};
    QTest::newRow("temperature, the extra and unit strips gone") << 1 << QStringList{"extra", "unit"};
}

void tst_ClockPrep::countMadeAgainForStripsGoneFromDown()
{
    // A count exported once keeps its strips' names; files gone from down/ since (a folder cleaned
    // by hand) are made again off the window's thread, under the very names the count still holds.
    // The Send then names them without drawing on the window's thread.
    QFETCH(int, kind);
    QFETCH(QStringList, gone);
    const QSize size(480, 160);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    CLedProgram *program = addProgram(screen);
    CLedCountRegion *region = kind == 0 ? static_cast<CLedCountRegion *>(new CLedTiming(program, 0, 0, 479, 159))
                                        : static_cast<CLedCountRegion *>(new CLedTemp(program, 0, 0, 479, 159));
    CLedCountWidget *w = region->countWidget();
    for (QFont *font : {&w->frontFont, &w->behindFont, &w->numberFont, &w->unitFont})
        font->setPointSize(24);
    w->AppendFront = QStringLiteral("Opening in");
    w->AppendBehind = QStringLiteral("left");
    w->updateFormat();
    w->updateAppendFront();
    w->updateAppendBehind();
    program->regions->append(region);

    CPicturePrep *prep = CPicturePrep::instance();
    prep->forget();
    QVERIFY(exportScreen(screen));
    const QMap<QString, QByteArray> direct = downFiles();
    QVERIFY(!w->numberFile.isEmpty() && !w->unitFile.isEmpty());
    QCOMPARE(w->numberAppendFile.isEmpty(), kind == 0);
    if (gone.contains(QStringLiteral("all"))) {
        emptyDown();
    } else {
        for (const QString &strip : gone) {
            const QString &name = strip == QLatin1String("number") ? w->numberFile
                                  : strip == QLatin1String("extra") ? w->numberAppendFile
                                                                    : w->unitFile;
            QVERIFY(QFile::remove(gDownDir + name));
        }
    }
    closeFileRecords();
    clearPictureCache();

    // The Send as the window runs it: what is missing made first, the export continued once it is.
    const int drawn = countExportDrawCount();
    QCOMPARE(prep->prepareScreen(screen), 1);
    bool exported = false;
    bool takenAhead = false;
    int queuedAgain = -1;
    // The waits go with this call: one given up on by a failed check is never called into
    // the locals it refers to.
    QObject waits;
    prep->whenDone(&waits, [&] {
        takenAhead = w->madeAhead() != nullptr;
        // The job's own files in down/ are no change to make them for again.
        queuedAgain = prep->prepareScreen(screen);
        exported = exportScreen(screen);
    });
    QTRY_VERIFY_WITH_TIMEOUT(exported, 60000);
    QVERIFY(takenAhead);
    QCOMPARE(queuedAgain, 0);
    QCOMPARE(countExportDrawCount(), drawn);
    // The files the export drawing them itself left, byte for byte.
    QCOMPARE(downFiles().keys(), direct.keys());
    QCOMPARE(downFiles(), direct);
    delete screen;
}

void tst_ClockPrep::clockChangedWhileMade()
{
    const QSize size(4096, 4096);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    ClockSettings digital;
    digital.analog = false;
    digital.lines[CLedClockWidget::ItemTime] = true;
    digital.px = 400;
    CLedClock *region = addClock(addProgram(screen), QRect(QPoint(0, 0), size), digital);
    CLedClockWidget *w = region->clockWidget();
    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareRegion(region), 1);
    QCOMPARE(prep->prepareRegion(region), 0); // being made for this very clock
    // The operator's change lands while the old lines are drawn off the window's thread.
    w->setItemColor(CLedClockWidget::ItemTime, QColor(Qt::green));
    QVERIFY(settle());
    QVERIFY(!w->madeAhead());
    // (What the job made for the old colour goes; the export's own files are compared below.)
    emptyDown();
    closeFileRecords();
    int drawn = clockExportDrawCount();
    // What was made for the old colour is not taken: the export draws the new one itself.
    QVERIFY(exportScreen(screen));
    QCOMPARE(clockExportDrawCount(), drawn + 1);
    const QMap<QString, QByteArray> direct = downFiles();

    // Made ahead for the new colour, the export names the same files without drawing.
    emptyDown();
    closeFileRecords();
    QCOMPARE(prep->prepareRegion(region), 1);
    QVERIFY(settle());
    QVERIFY(w->madeAhead());
    drawn = clockExportDrawCount();
    QVERIFY(exportScreen(screen));
    QCOMPARE(clockExportDrawCount(), drawn);
    QCOMPARE(downFiles().keys(), direct.keys());
    QCOMPARE(downFiles(), direct);

    // A made file gone from down/: the export draws again.
    for (const QString &name : direct.keys())
        QFile::remove(gDownDir + name);
    QVERIFY(!w->madeAhead());
    QCOMPARE(prep->prepareRegion(region), 1);
    QVERIFY(settle());
    QVERIFY(w->madeAhead());
    // A new dial plate (the clock resized or switched) is a new picture.
    w->setAnalog(true);
    QVERIFY(!w->madeAhead());
    delete screen;
}

void tst_ClockPrep::regionDeletedWhileMade()
{
    const QSize size(8096, 8096);
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    auto *screen = new CLedScreen(window.get(), quint16(size.width()), quint16(size.height()));
    ClockSettings dial;
    dial.scaleHour = 4;
    addClock(addProgram(screen), QRect(QPoint(0, 0), size), dial);
    CPicturePrep *prep = CPicturePrep::instance();
    QSignalSpy made(prep, &CPicturePrep::prepared);
    QCOMPARE(prep->prepareScreen(screen), 1);
    bool waited = false;
    // The waits go with this call: one given up on by a failed check is never called into
    // the locals it refers to.
    QObject waits;
    prep->whenDone(&waits, [&] { waited = true; });
    int contextCalls = 0;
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
}

QTEST_MAIN(tst_ClockPrep)
#include "tst_clockprep.moc"
