// Table regions' export pictures made ahead off the window's thread from the rendered table: the
// same bytes and names as the export's own picture for strips in the three directions, one page,
// pages stacked, a table wider than its region (only the columns it shows kept), the banded writer
// and the largest screen; a whole project exported both ways gives the same files; the export then
// names the picture without drawing it; an edit, a change of settings or a deleted region while
// the picture is made; a picture asked for while the table's render is under way.

#include <QtTest>
#include <QtWidgets>

#include "../support/downfiles.h"
#include "../support/regionscratch.h"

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

// Settings of a region, as its page sets them.
struct Settings
{
    bool continuous = true;
    int effect = 1;
    int interval = 0;
    int hAlign = 0;
    int vAlign = 1;
};

} // namespace

Q_DECLARE_METATYPE(Settings)

namespace {

// lines x columns cells, each cellWidth wide in px-sized letters, as an import leaves them.
void fillTable(CLedTableData *table, int lines, int columns, int cellWidth, int px, const QString &tag = QString())
{
    table->clearLines();
    table->TableHead = gTableHeadTemplate.arg(QString::number(columns) + QStringLiteral("%1"), QStringLiteral("%2"));
    for (int l = 0; l < lines; ++l) {
        auto *line = new CLedTableLine;
        for (int c = 0; c < columns; ++c) {
            auto *cell = new CLedTableCell;
            const QString text = QStringLiteral("%1%2 %3").arg(QChar('A' + c % 26)).arg(l + 1).arg(tag);
            cell->Cell = QStringLiteral("<td colspan=1 rowspan=1%4>") + escapeCellText(text) + QStringLiteral("</td>");
            cell->Value = text;
            cell->Width = cellWidth;
            cell->Font_size = px;
            cell->Font_color = 0x00FFFF;
            cell->BgColor = 0x202020 + 0x10 * (c % 4);
            line->CellInfo->append(cell);
        }
        table->LineList->append(line);
    }
}

struct TableShape
{
    int lines = 6;
    int columns = 4;
    int cellWidth = 40;
    int px = 14;
};

} // namespace

Q_DECLARE_METATYPE(TableShape)

namespace {

bool waitForRender(CLedTableWidget *widget)
{
    QElapsedTimer t;
    t.start();
    while (widget->renderPending() && t.elapsed() < 120000)
        QTest::qWait(5);
    return !widget->renderPending();
}

// A table region in its own program of screen, with its table and settings, rendered as the page
// shows it (on the render worker).
CLedTable *addTableRegion(CLedScreen *screen, const QSize &size, const TableShape &shape, const Settings &s,
                          const QString &tag = QString())
{
    auto *program = new CLedProgram(screen);
    program->No = screen->programs->size() + 1;
    program->checked = true;
    auto *region = new CLedTable(program, 0, 0, size.width() - 1, size.height() - 1);
    CLedTableWidget *widget = region->tableWidget();
    fillTable(widget->p_tableData, shape.lines, shape.columns, shape.cellWidth, shape.px, tag);
    widget->m_TextFile = QStringLiteral("sheet.xlsx");
    widget->setContinue(s.continuous);
    widget->setContinueEffect(s.effect);
    widget->setContinueInterval(s.interval);
    widget->setHAlignIndex(s.hAlign);
    widget->setVAlignIndex(s.vAlign);
    widget->reformat(false);
    program->regions->append(region);
    screen->programs->append(program);
    waitForRender(widget);
    return region;
}

} // namespace

class tst_TablePrep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void madeAheadIsTheExportsPicture_data();
    void madeAheadIsTheExportsPicture();
    void projectExportedBothWays();
    void sendAtTheLargestScreenDrawsNothing();
    void tableEditedWhileMade();
    void regionDeletedWhileMade();
    void renderUnderWayIsWaitedFor_data();
    void renderUnderWayIsWaitedFor();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_parent;
};

void tst_TablePrep::initTestCase()
{
    pinTextFontSubstitutions();
}

void tst_TablePrep::init()
{
    enterRegionScratch(m_dir, m_parent, QSize(256, 128));
    CPicturePrep::instance()->forget();
    closeFileRecords();
}

void tst_TablePrep::cleanup()
{
    CPicturePrep::instance()->forget();
    setBandedPngPixels(kBandedPngPixels);
    closeFileRecords();
    m_parent.reset();
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

void tst_TablePrep::madeAheadIsTheExportsPicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<TableShape>("shape");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<qint64>("bandedFrom"); // the banded writer's threshold; 0: as shipped

    const TableShape small;
    Settings up;
    QTest::newRow("strip upwards") << QSize(200, 64) << small << up << qint64(0);
    Settings upGap = up;
    upGap.interval = 9;
    upGap.hAlign = 2;
    QTest::newRow("strip upwards with a gap, right") << QSize(240, 48) << small << upGap << qint64(0);
    Settings left = up;
    left.effect = 0;
    left.interval = 13;
    QTest::newRow("strip to the left") << QSize(96, 160) << small << left << qint64(0);
    Settings right = up;
    right.effect = 2;
    right.vAlign = 0;
    QTest::newRow("strip to the right") << QSize(128, 200) << small << right << qint64(0);
    Settings page = up;
    page.continuous = false;
    page.hAlign = 1;
    TableShape oneLine = small;
    oneLine.lines = 1;
    QTest::newRow("one page, centred") << QSize(240, 64) << oneLine << page << qint64(0);
    Settings topLeft = page;
    topLeft.hAlign = 0;
    topLeft.vAlign = 0;
    QTest::newRow("pages stacked, top left") << QSize(180, 50) << small << topLeft << qint64(0);
    // Wider than the region: only the columns the alignments show are kept (slices).
    TableShape wide = small;
    wide.columns = 30;
    QTest::newRow("wide table, pages centred") << QSize(160, 60) << wide << page << qint64(0);
    Settings wideRight = page;
    wideRight.hAlign = 2;
    QTest::newRow("wide table, pages right") << QSize(160, 60) << wide << wideRight << qint64(0);
    QTest::newRow("wide table, strip upwards") << QSize(160, 60) << wide << up << qint64(0);
    QTest::newRow("pages through the banded writer") << QSize(180, 50) << small << topLeft << qint64(1000);
    TableShape large;
    large.lines = 30;
    large.columns = 10;
    large.cellWidth = 790;
    large.px = 120;
    QTest::newRow("largest screen, strip upwards") << QSize(8096, 8096) << large << up << qint64(0);
}

void tst_TablePrep::madeAheadIsTheExportsPicture()
{
    QFETCH(QSize, size);
    QFETCH(TableShape, shape);
    QFETCH(Settings, settings);
    QFETCH(qint64, bandedFrom);
    if (bandedFrom > 0)
        setBandedPngPixels(bandedFrom);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));

    // The export's own picture, with nothing made ahead.
    CLedTable *direct = addTableRegion(screen, size, shape, settings);
    QVERIFY(!direct->tableWidget()->renderPending());
    QVERIFY(!direct->isEmpty());
    const int before = textExportPictureCount();
    direct->tableWidget()->prepareDownFile();
    QCOMPARE(textExportPictureCount(), before + 1);
    const QString directName = direct->tableWidget()->m_DownFile;
    QVERIFY(!directName.isEmpty());
    const QByteArray directBytes = readFile(gDownDir + directName);
    QVERIFY(!directBytes.isEmpty());
    emptyDown();
    closeFileRecords();

    // The same table and settings in another region, made ahead off the window's thread.
    CLedTable *ahead = addTableRegion(screen, size, shape, settings);
    CPicturePrep *prep = CPicturePrep::instance();
    QSignalSpy made(prep, &CPicturePrep::prepared);
    QCOMPARE(prep->prepareRegion(ahead), 1);
    QCOMPARE(prep->prepareRegion(ahead), 1); // still being made for this very render: waited for
    QVERIFY(settle());
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().at(1).toString(), directName);
    QCOMPARE(readFile(gDownDir + directName), directBytes);
    QCOMPARE(prep->prepareRegion(ahead), 0); // made: nothing to do again

    // The export names it without drawing it.
    const int drawn = textExportPictureCount();
    QVERIFY(!ahead->isEmpty());
    ahead->tableWidget()->prepareDownFile();
    QCOMPARE(ahead->tableWidget()->m_DownFile, directName);
    QVERIFY(!ahead->tableWidget()->m_DownFailed);
    QCOMPARE(textExportPictureCount(), drawn);

    // Its file gone from down/, the export draws it again itself.
    emptyDown();
    ahead->tableWidget()->prepareDownFile();
    QCOMPARE(textExportPictureCount(), drawn + 1);
    QCOMPARE(ahead->tableWidget()->m_DownFile, directName);
    QCOMPARE(readFile(gDownDir + directName), directBytes);
    delete screen;
}

void tst_TablePrep::projectExportedBothWays()
{
    const QSize size(320, 96);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    Settings up;
    Settings pages = up;
    pages.continuous = false;
    addTableRegion(screen, size, TableShape(), up, QStringLiteral("first"));
    TableShape wide;
    wide.columns = 20;
    addTableRegion(screen, size, wide, pages, QStringLiteral("second"));

    // Drawn at the Send.
    QVERIFY(exportScreen(screen));
    const QMap<QString, QByteArray> drawn = downFiles();
    QVERIFY(drawn.size() >= 4);
    emptyDown();
    closeFileRecords();
    CPicturePrep::instance()->forget();

    // Made ahead, then exported: the export draws nothing and leaves the very same files.
    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareScreen(screen), 2);
    QVERIFY(settle());
    const int count = textExportPictureCount();
    QVERIFY(exportScreen(screen));
    QCOMPARE(textExportPictureCount(), count);
    const QMap<QString, QByteArray> ahead = downFiles();
    QCOMPARE(ahead.keys(), drawn.keys());
    for (const QString &name : drawn.keys())
        QVERIFY2(ahead.value(name) == drawn.value(name), qPrintable(name));
    delete screen;
}

void tst_TablePrep::sendAtTheLargestScreenDrawsNothing()
{
    // The Send as the window runs it: what is missing queued, the export continued once it is made.
    const QSize size(8096, 8096);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    TableShape large;
    large.lines = 40;
    large.columns = 10;
    large.cellWidth = 800;
    large.px = 100;
    addTableRegion(screen, size, large, Settings());
    const int count = textExportPictureCount();
    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareScreen(screen), 1);
    bool exported = false;
    QElapsedTimer t;
    qint64 exportMs = -1;
    // The waits go with this call: one given up on by a failed check is never called into
    // the locals it refers to.
    QObject waits;
    prep->whenDone(&waits, [&] {
        t.start();
        exported = exportScreen(screen);
        exportMs = t.elapsed();
    });
    QTRY_VERIFY_WITH_TIMEOUT(exported, 120000);
    // The picture was made off the window's thread; the export only named it.
    QCOMPARE(textExportPictureCount(), count);
    qInfo() << "the export's share of the window after the wait:" << exportMs << "ms";
    delete screen;
}

void tst_TablePrep::tableEditedWhileMade()
{
    const QSize size(4096, 2048);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    TableShape shape;
    shape.lines = 20;
    shape.columns = 8;
    shape.cellWidth = 480;
    shape.px = 60;
    CLedTable *region = addTableRegion(screen, size, shape, Settings());
    CLedTable *editedTo = addTableRegion(screen, size, shape, Settings(), QStringLiteral("edited"));
    editedTo->tableWidget()->prepareDownFile();
    const QString expected = editedTo->tableWidget()->m_DownFile;
    QVERIFY(!expected.isEmpty());

    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareRegion(region), 1);
    // The operator's edit lands while the old table is being drawn off the window's thread.
    CLedTableWidget *widget = region->tableWidget();
    fillTable(widget->p_tableData, shape.lines, shape.columns, shape.cellWidth, shape.px, QStringLiteral("edited"));
    widget->reformat(false);
    QVERIFY(waitForRender(widget));
    // The new render is made ahead in turn.
    QVERIFY(settle());
    const int drawn = textExportPictureCount();
    widget->prepareDownFile();
    QCOMPARE(widget->m_DownFile, expected);
    QCOMPARE(textExportPictureCount(), drawn);

    // Changed settings alone are a new picture: not the one made before.
    widget->setVAlignIndex(0);
    widget->setContinueInterval(20);
    widget->prepareDownFile();
    QCOMPARE(textExportPictureCount(), drawn + 1);
    const QString changed = widget->m_DownFile;
    QVERIFY(changed != expected);
    emptyDown();
    QCOMPARE(prep->prepareRegion(region), 1);
    QVERIFY(settle());
    widget->prepareDownFile();
    QCOMPARE(textExportPictureCount(), drawn + 1);
    QCOMPARE(widget->m_DownFile, changed);
    delete screen;
}

void tst_TablePrep::regionDeletedWhileMade()
{
    const QSize size(8096, 8096);
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    auto *screen = new CLedScreen(window.get(), quint16(size.width()), quint16(size.height()));
    TableShape large;
    large.lines = 30;
    large.columns = 10;
    large.cellWidth = 790;
    large.px = 120;
    addTableRegion(screen, size, large, Settings());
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
}

// A table whose render is under way when its picture is asked for ahead (a region selected, or the
// project counted, right after an import or an edit): the ask waits for the render (pending() and
// whenDone count it as being made), the picture is then made off the window's thread from the
// render shown, and the export names it, rendering and drawing nothing on the window's thread.
// Edits meanwhile are waited for in turn; a region deleted before its render is shown, or an
// export that finishes the render itself, ends the wait.
void tst_TablePrep::renderUnderWayIsWaitedFor_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << "";
    QTest::newRow("more edits") << "edits";
    QTest::newRow("region deleted") << "deleted";
    QTest::newRow("the export finishes the render") << "export";
}

void tst_TablePrep::renderUnderWayIsWaitedFor()
{
    QFETCH(QString, meanwhile);
    const QSize size(512, 128);
    m_parent->resize(size);
    auto *screen = new CLedScreen(m_parent.get(), quint16(size.width()), quint16(size.height()));
    TableShape shape;
    shape.lines = 300;
    shape.columns = 8;
    // An edit that leaves the same table (its lines measured by the first render).
    const auto edit = [](CLedTableWidget *widget, int px) {
        widget->setFontSizeChecked(true, px);
        widget->setFontSizeChecked(false, px);
    };
    // The export's own picture of the same table, with nothing made ahead.
    CLedTable *direct = addTableRegion(screen, size, shape, Settings());
    edit(direct->tableWidget(), 30);
    QVERIFY(waitForRender(direct->tableWidget()));
    direct->tableWidget()->prepareDownFile();
    const QString name = direct->tableWidget()->m_DownFile;
    QVERIFY(!name.isEmpty());
    const QByteArray bytes = readFile(gDownDir + name);
    emptyDown();
    closeFileRecords();

    CLedTable *region = addTableRegion(screen, size, shape, Settings());
    CLedTableWidget *widget = region->tableWidget();
    // The render the edit asks for is under way.
    edit(widget, 30);
    QVERIFY(widget->renderPending());
    const int renders = tableWindowRenders();
    const int drawn = textExportPictureCount();
    CPicturePrep *prep = CPicturePrep::instance();
    QCOMPARE(prep->prepareRegion(region), 1);
    QCOMPARE(prep->prepareRegion(region), 1); // the same wait, not a second one
    QCOMPARE(prep->pending(), 1);
    bool waited = false;
    bool shownThen = false;
    // The region may be deleted before the wait ends: the widget is then only looked at through
    // the guard.
    QPointer<CLedTableWidget> alive(widget);
    // The waits go with this call: one given up on by a failed check is never called into
    // the locals it refers to.
    QObject waits;
    prep->whenDone(&waits, [&] {
        waited = true;
        shownThen = alive && !alive->renderPending();
    });
    if (meanwhile == QLatin1String("edits")) {
        for (int n = 0; n < 3; ++n) {
            QTest::qWait(5);
            edit(widget, 20 + n);
        }
    } else if (meanwhile == QLatin1String("deleted")) {
        screen->programs->last()->regions->removeOne(region);
        delete region;
    } else if (meanwhile == QLatin1String("export")) {
        // The export cannot wait: it renders and draws on the window's thread, as before.
        QVERIFY(!region->isEmpty());
        widget->prepareDownFile();
        QCOMPARE(widget->m_DownFile, name);
    }
    QTRY_VERIFY_WITH_TIMEOUT(waited, 60000);
    QCOMPARE(prep->pending(), 0);
    if (meanwhile == QLatin1String("deleted")) {
        QTRY_VERIFY(!alive);
        delete screen;
        return;
    }
    QVERIFY(shownThen);
    const bool exported = meanwhile == QLatin1String("export");
    // Made, by the job or by the export: nothing is asked for again.
    QCOMPARE(prep->prepareRegion(region), 0);
    QVERIFY(!region->isEmpty());
    widget->prepareDownFile();
    QCOMPARE(widget->m_DownFile, name);
    QCOMPARE(readFile(gDownDir + name), bytes);
    QCOMPARE(tableWindowRenders(), renders + (exported ? 1 : 0));
    QCOMPARE(textExportPictureCount(), drawn + (exported ? 1 : 0));
    delete screen;
}

QTEST_MAIN(tst_TablePrep)
#include "tst_tableprep.moc"
