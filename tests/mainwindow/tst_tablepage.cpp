// The table page through the real main window: filling from a table region, the override switches
// and their value widgets, the colour buttons, the mode controls, the workbook import with its
// messages (read off the window's thread: the window goes on meanwhile, and a region, program or
// project gone before the read is over takes the import with it), the size of a table selected
// or counted while its render is under way (never drawn on the window's thread), and the page's
// look in English and Chinese.

#include "cxlsxworkbook.h"
#include "projectfixture.h"

#include "cdlgtableinfo.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "ledrichtext.h"
#include "ledsizecache.h"
#include "pictureprep.h"
#include "promptbox.h"
#include "uihelpers.h"

#include "../support/downfiles.h"

#include "../support/loopprobe.h"
#include "../support/loopturn.h"
#include "../support/stallwatch.h"
#include "../support/storedzip.h"
#include "../support/turnprobe.h"

#include <QScopeGuard>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString fixture = QStringLiteral(KARVELLO_SOURCE_DIR "/tests/ledclass/data/tables.xlsx");

// Answers the sheet dialog: chooses a sheet and a block, then OK.
void answerSheetDialog(int sheet, int rows, int columns)
{
    gPromptDialog = [=](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->cbbWorkSheets->setCurrentIndex(sheet);
        dialog->sbRowValid->setValue(rows);
        dialog->sbColValid->setValue(columns);
        dialog->btnOK->click();
        return dialog->result();
    };
}

// An office suite standing in for the real one, first on PATH while it lives: asked to convert a
// workbook, it pauses, notes that it ran to its end in a marker file, then writes the fixture as the
// converted workbook where it was told to, or fails without writing anything.
class StandInOffice
{
public:
    StandInOffice(int pauseSeconds, bool converts)
        : m_path(qgetenv("PATH"))
    {
        const QString script = QStringLiteral("#!/bin/sh\n"
                                              "echo $$ > '%5'\n"
                                              "sleep %1\n"
                                              "touch '%2'\n"
                                              "%3"
                                              "out=; prev=; src=\n"
                                              "for a; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; src=$a; done\n"
                                              "name=$(basename \"$src\")\n"
                                              "cp '%4' \"$out/${name%.*}.xlsx\"\n")
                                   .arg(pauseSeconds)
                                   .arg(marker())
                                   .arg(converts ? QString() : QStringLiteral("exit 1\n"))
                                   .arg(fixture)
                                   .arg(pidFile());
        QFile f(m_dir.filePath(QStringLiteral("soffice")));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(script.toUtf8());
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    }
    ~StandInOffice() { qputenv("PATH", m_path); }
    StandInOffice(const StandInOffice &) = delete;
    StandInOffice &operator=(const StandInOffice &) = delete;

    // Written when a conversion ran past its pause.
    QString marker() const { return m_dir.filePath(QStringLiteral("converted")); }
    // The last conversion's process id, 0 before one started.
    int pid() const
    {
        QFile f(pidFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
    }
    // Whether that process is still there (or not yet reaped).
    bool running() const
    {
        const int p = pid();
        return p > 0 && ::kill(p, 0) == 0;
    }

private:
    QString pidFile() const { return m_dir.filePath(QStringLiteral("pid")); }

    QTemporaryDir m_dir;
    QByteArray m_path;
};

} // namespace

class tst_TablePage : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpSuite();
        pinTextFontSubstitutions();
    }
    void cleanupTestCase() { tearDownSuite(); }
    void init()
    {
        setUpCase();
        resetPromptHooks();
        installHooks();
        gPromptColor = [this](QWidget *, const QColor &initial) {
            colourAsked << initial;
            return colourChoice;
        };
        gPromptCritical = [this](QWidget *, const QString &title, const QString &text) {
            critical << Shown{title, text};
        };
        colourAsked.clear();
        critical.clear();
        colourChoice = QColor();
    }

    void fillsFromTheTable();
    void overrideSwitches_data();
    void overrideSwitches();
    void styleAndAlignment();
    void colourButtons_data();
    void colourButtons();
    void modeControls();
    void importWorkbook();
    void importUndoneAndRedone();
    void largeImportStepAndItsUndo_data();
    void largeImportStepAndItsUndo();
    void largeTableRestoredBesideTheWindow_data();
    void largeTableRestoredBesideTheWindow();
    void tablesMeasuredDuringAnUndoTakenATurnEach();
    void measuredHeightsTakenBesideTheWindow_data();
    void measuredHeightsTakenBesideTheWindow();
    void sizeCountedOffTheWindowsThread();
    void importFailures_data();
    void importFailures();
    void importWhileConverting_data();
    void importWhileConverting();
    void goneWhileReading_data();
    void goneWhileReading();
    void goneWhileBuilding_data();
    void goneWhileBuilding();
    void importTakenWhileAStepWaitsForItsLines_data();
    void importTakenWhileAStepWaitsForItsLines();
    void screenshots();

private:
    MainWindow *windowWithTable() { return windowWithRegion(LED_Type_Table); }
    static CLedTableWidget *tableOf(CLedRegion *region)
    {
        return region ? qobject_cast<CLedTableWidget *>(region->itemWidget) : nullptr;
    }
    static void select(MainWindow *w, int region) { selectRegion(w, region); }
    static void enter(QSpinBox *box, int value) { enterValue(box, value); }
    // An imported table of two lines, without the workbook.
    static void giveTable(CLedTableWidget *t)
    {
        t->m_TextFile = QStringLiteral("sheet.xlsx");
        t->p_tableData->TableHead = gTableHeadTemplate.arg(QStringLiteral("2%1"), QStringLiteral("%2"));
        for (int l = 0; l < 2; ++l) {
            auto *line = new CLedTableLine;
            for (int c = 0; c < 2; ++c) {
                auto *cell = new CLedTableCell;
                cell->Cell = QStringLiteral("<td colspan=1 rowspan=1%4>") + QString(QChar('A' + c)) + QStringLiteral("</td>");
                line->CellInfo->append(cell);
            }
            t->p_tableData->LineList->append(line);
        }
        t->reformat(false);
    }
    // True when the table was rendered since the last call (its first line measured again).
    static bool rendered(CLedTableWidget *t)
    {
        t->finishRender();
        CLedTableLine *line = t->p_tableData->LineList->first();
        const bool measured = line->LineHeight != -1;
        line->LineHeight = -1;
        return measured;
    }

    // Answers the sheet dialog as answerSheetDialog does and counts how often it came.
    void countSheetDialogs(int sheet, int rows, int columns)
    {
        sheetDialogs = 0;
        gPromptDialog = [=](QDialog *d) {
            auto *dialog = qobject_cast<CDlgTableInfo *>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            ++sheetDialogs;
            dialog->cbbWorkSheets->setCurrentIndex(sheet);
            dialog->sbRowValid->setValue(rows);
            dialog->sbColValid->setValue(columns);
            dialog->btnOK->click();
            return dialog->result();
        };
    }
    static QString readingText() { return langText(QStringLiteral("WorkbookBeingRead"), QStringLiteral("WorkbookBeingRead!")); }
    // Nothing of an import given up is in the status bar: it is empty, or says only that the
    // project closed meanwhile is closed.
    static bool importSaysNothing(MainWindow *w, const QString &meanwhile)
    {
        const QString said = w->statusBar()->currentMessage();
        return said.isEmpty() || (meanwhile == QLatin1String("project") && said.contains(QLatin1String(" is closed.")));
    }

    QList<QColor> colourAsked;
    QColor colourChoice;
    QList<Shown> critical;
    int sheetDialogs = 0;
};

void tst_TablePage::fillsFromTheTable()
{
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedTableWidget *t = tableOf(curRegion());
    QVERIFY(t);
    giveTable(t);
    CLedTableFormat *f = t->p_tableData->TableFormat;
    f->FFontFamily = QStringLiteral("No Such Family");
    f->FFontFamily_Checked = true;
    f->FFontStyle = 5;
    f->FCellAlignV = XlAlignBottom;
    f->FBorderColor = 0x00FF00;
    t->setContinue(false);
    select(w.get(), 0);
    Ui_MainWindow *ui = w->ui;
    QCOMPARE(ui->swElement->currentWidget(), ui->pageTable);
    QVERIFY(ui->btnEdit_table->isHidden());
    QCOMPARE(pathShown(ui->ledtFilePath_table), QStringLiteral("sheet.xlsx"));
    QCOMPARE(ui->cbbAlign_h_table->currentIndex(), 0);
    QCOMPARE(ui->cbbAlign_v_table->currentIndex(), 1);
    QVERIFY(!ui->cbContinue_up->isChecked());
    QCOMPARE(ui->sbSpeed_table->value(), 5);
    QCOMPARE(ui->sbInterval_table->maximum(), t->height());
    QCOMPARE(ui->ledtPages_table->text(), QString::number(t->pageCount()));
    QVERIFY(ui->cbWidth_border->isChecked());
    QCOMPARE(ui->sbWidth_border->value(), 1);
    QCOMPARE(MainWindow::buttonColor(ui->btn_color_border), QColor(0, 255, 0));
    QCOMPARE(MainWindow::buttonColor(ui->btn_color_text), QColor(255, 0, 0));
    QCOMPARE(ui->sbWidth_cell->value(), 100);
    QCOMPARE(ui->sbHeight_cell->value(), 20);
    QVERIFY(!ui->cbAlign_h_cell->isChecked());
    QCOMPARE(ui->cbbAlign_h->currentIndex(), 1);
    QCOMPARE(ui->cbbAlign_v->currentIndex(), 2);
    QCOMPARE(ui->sbSize_text->value(), 16);
    QVERIFY(ui->cbFont_text->isChecked());
    // A family this machine does not have: the list shows the one drawn in its place, its tip
    // names the family the table keeps, which stays as it was.
    QCOMPARE(ui->fcb_text->currentText(), QFontInfo(QFont(QStringLiteral("No Such Family"))).family());
    QVERIFY2(ui->fcb_text->toolTip().contains(QStringLiteral("No Such Family")), qPrintable(ui->fcb_text->toolTip()));
    QCOMPARE(f->FFontFamily, QStringLiteral("No Such Family"));
    QVERIFY(ui->cbBold->isChecked());
    QVERIFY(!ui->cbItalics->isChecked());
    QVERIFY(ui->cbUnderline->isChecked());
    // The interval cannot pass the region's height.
    ui->sbInterval_table->setValue(1000);
    QCOMPARE(ui->sbInterval_table->value(), t->height());
    // Filling the page wrote nothing back.
    QCOMPARE(f->FFontFamily, QStringLiteral("No Such Family"));
}

void tst_TablePage::overrideSwitches_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("spin");
    QTest::addColumn<int>("field");
    QTest::newRow("border width") << "cbWidth_border" << "sbWidth_border" << 0;
    QTest::newRow("cell width") << "cbWidth_cell" << "sbWidth_cell" << 1;
    QTest::newRow("cell height") << "cbHeight_cell" << "sbHeight_cell" << 2;
    QTest::newRow("text size") << "cbSize_text" << "sbSize_text" << 3;
}

void tst_TablePage::overrideSwitches()
{
    QFETCH(QString, check);
    QFETCH(QString, spin);
    QFETCH(int, field);
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedTableWidget *t = tableOf(curRegion());
    giveTable(t);
    select(w.get(), 0);
    CLedTableFormat *f = t->p_tableData->TableFormat;
    auto value = [&]() -> int & {
        switch (field) {
        case 0: return f->FBorderWeight;
        case 1: return f->FCellWidth;
        case 2: return f->FCellHeight;
        default: return f->FFontSize;
        }
    };
    auto checked = [&]() -> bool & {
        switch (field) {
        case 0: return f->FBorderWeight_Checked;
        case 1: return f->FCellWidth_Checked;
        case 2: return f->FCellHeight_Checked;
        default: return f->FFontSize_Checked;
        }
    };
    auto *box = w->findChild<QCheckBox *>(check);
    auto *number = w->findChild<QSpinBox *>(spin);
    QVERIFY(box && number);
    rendered(t);

    // Off: the value is stored without a new rendering.
    box->click();
    QVERIFY(!box->isChecked());
    QVERIFY(!checked());
    QVERIFY(rendered(t));
    enter(number, 7);
    QCOMPARE(value(), 7);
    QVERIFY(!rendered(t));
    // On: the value shown goes along, and later values render at once.
    enter(number, 9);
    box->click();
    QVERIFY(checked());
    QCOMPARE(value(), 9);
    QVERIFY(rendered(t));
    enter(number, 11);
    QCOMPARE(value(), 11);
    QVERIFY(rendered(t));
}

void tst_TablePage::styleAndAlignment()
{
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedTableWidget *t = tableOf(curRegion());
    giveTable(t);
    select(w.get(), 0);
    Ui_MainWindow *ui = w->ui;
    CLedTableFormat *f = t->p_tableData->TableFormat;
    ui->cbBold->click();
    ui->cbUnderline->click();
    QCOMPARE(int(f->FFontStyle), 5);
    QVERIFY(!f->FFontStyle_Checked);
    ui->cbStyle_text->click();
    QVERIFY(f->FFontStyle_Checked);
    ui->cbItalics->click();
    QCOMPARE(int(f->FFontStyle), 7);

    ui->cbbAlign_h->setCurrentIndex(2);
    QCOMPARE(f->FCellAlignH, int(XlAlignRight));
    ui->cbbAlign_v->setCurrentIndex(0);
    ui->cbAlign_v_cell->click();
    QVERIFY(f->FCellAlignV_Checked);
    QCOMPARE(f->FCellAlignV, int(XlAlignTop));

    ui->fcb_text->setCurrentIndex(ui->fcb_text->findText(QStringLiteral("DejaVu Sans")));
    ui->cbFont_text->click();
    QVERIFY(f->FFontFamily_Checked);
    QCOMPARE(f->FFontFamily, QStringLiteral("DejaVu Sans"));

    ui->cbbAlign_h_table->setCurrentIndex(2);
    QCOMPARE(t->hAlignIndex(), 2);
    ui->cbbAlign_v_table->setCurrentIndex(0);
    QCOMPARE(t->vAlignIndex(), 0);
    enter(ui->sbSpeed_table, 3);
    QCOMPARE(t->continueSpeed(), 3);
    enter(ui->sbInterval_table, 12);
    QCOMPARE(t->continueInterval(), 12);
    ui->cbContinue_up->click();
    QCOMPARE(t->isContinue(), ui->cbContinue_up->isChecked());
}

void tst_TablePage::colourButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("check");
    QTest::addColumn<int>("field");
    QTest::newRow("border") << "btn_color_border" << "cbColor_border" << 0;
    QTest::newRow("background") << "btnColor_bg" << "cbBgColor" << 1;
    QTest::newRow("text") << "btn_color_text" << "cbColor_text" << 2;
}

void tst_TablePage::colourButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, check);
    QFETCH(int, field);
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedTableWidget *t = tableOf(curRegion());
    giveTable(t);
    select(w.get(), 0);
    CLedTableFormat *f = t->p_tableData->TableFormat;
    int *value = field == 0 ? &f->FBorderColor : field == 1 ? &f->FBgColor : &f->FFontColor;
    auto *b = w->findChild<QPushButton *>(button);
    auto *c = w->findChild<QCheckBox *>(check);
    const int before = *value;
    const QColor shown = MainWindow::buttonColor(b);

    // Cancelled: nothing changes.
    b->click();
    QCOMPARE(colourAsked, QList<QColor>{shown});
    QCOMPARE(*value, before);
    QCOMPARE(MainWindow::buttonColor(b), shown);

    colourChoice = QColor(0x12, 0x34, 0x56);
    b->click();
    QCOMPARE(MainWindow::buttonColor(b), colourChoice);
    QCOMPARE(*value, 0x563412);
    // Switching the override off and on again takes the button's colour.
    c->click();
    *value = 0;
    c->click();
    QCOMPARE(*value, 0x563412);

    // Another kind of region current: no dialog.
    colourAsked.clear();
    w->AddNewItem(LED_Type_Text);
    QCOMPARE(curRegion()->type, int(LED_Type_Text));
    b->click();
    QVERIFY(colourAsked.isEmpty());
}

void tst_TablePage::modeControls()
{
    std::unique_ptr<MainWindow> w(windowWithTable());
    Ui_MainWindow *ui = w->ui;
    // The switch follows the check box whether or not a table is current.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    for (bool on : {true, false, true}) {
        ui->cbContinue_up->setChecked(on);
        QCOMPARE(ui->sbSpeed_table->isEnabled(), on);
        QCOMPARE(ui->lbSpeed_table->isEnabled(), on);
        QCOMPARE(ui->sbInterval_table->isEnabled(), on);
        QCOMPARE(ui->lbInterval_table->isEnabled(), on);
        QCOMPARE(ui->ledtPages_table->isEnabled(), !on);
        QCOMPARE(ui->lbCount_page->isEnabled(), !on);
        QCOMPARE(ui->gbEffective_table->isEnabled(), !on);
    }
}

void tst_TablePage::importWorkbook()
{
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedTableWidget *t = tableOf(curRegion());
    select(w.get(), 0);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("Prices.XLSX"));
    QVERIFY(QFile::copy(fixture, path));
    openChoices << path;
    answerSheetDialog(0, 4, 7);
    w->ui->btnOpen_table->click();
    QCOMPARE(dialogCalls.size(), 1);
    QCOMPARE(dialogCalls.first().at(2), QStringLiteral("Excel Files(*.xls *.xlsx *.XLS *.XLSX)"));
    QTRY_COMPARE(t->m_TextFile, path);
    QCOMPARE(pathShown(w->ui->ledtFilePath_table), path);
    // The workbook's name shows whole, however deep its folder; the whole path is the tip.
    QVERIFY2(w->ui->ledtFilePath_table->text().endsWith(QStringLiteral("Prices.XLSX")), qPrintable(w->ui->ledtFilePath_table->text()));
    QCOMPARE(w->ui->ledtFilePath_table->toolTip(), QDir::toNativeSeparators(path));
    QCOMPARE(t->p_tableData->LineList->size(), 4);
    QVERIFY(critical.isEmpty());
    // The whole sheet went in: nothing to say of what was left out.
    QVERIFY2(w->statusBar()->currentMessage().isEmpty(), qPrintable(w->statusBar()->currentMessage()));
    // The next dialog starts in the workbook's folder.
    openChoices << path;
    answerSheetDialog(1, 200, 32);
    w->ui->btnOpen_table->click();
    QCOMPARE(dialogCalls.last().at(1), QFileInfo(path).absolutePath());
    // A sheet wider than a table takes: the status bar says how much of it went in.
    QTRY_COMPARE(t->p_tableData->LineList->size(), 200);
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Imported 200 of the sheet's 200 rows and 32 of its 150 columns."));
}

// An import is one step: undo takes the table back to what it held, redo brings the workbook's
// lines again, however long after the import the table was drawn and its lines measured.
void tst_TablePage::importUndoneAndRedone()
{
    std::unique_ptr<MainWindow> w(windowWithTable());
    w->ui->actionTable->trigger();
    QTRY_VERIFY(w->history()->count() > 0);
    const auto table = [] { return tableOf(curRegion()); };
    QVERIFY(table());
    select(w.get(), 1);
    const int linesBefore = table()->p_tableData->LineList->size();
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("Prices.xlsx"));
    QVERIFY(QFile::copy(fixture, path));
    openChoices << path;
    answerSheetDialog(0, 4, 7);
    const int steps = w->history()->index();
    w->ui->btnOpen_table->click();
    QTRY_COMPARE(table()->m_TextFile, path);
    QTRY_VERIFY(!table()->renderPending());
    QCOMPARE(table()->p_tableData->LineList->size(), 4);
    QTRY_COMPARE(w->history()->index(), steps + 1);

    for (int round = 0; round < 2; ++round) {
        w->actionUndo->trigger();
        QTRY_VERIFY(!table()->renderPending());
        QTRY_COMPARE_WITH_TIMEOUT(table()->p_tableData->LineList->size(), linesBefore, 30000);
        QVERIFY(table()->m_TextFile != path);
        QCOMPARE(w->history()->index(), steps);
        w->actionRedo->trigger();
        QTRY_VERIFY(!table()->renderPending());
        QTRY_COMPARE_WITH_TIMEOUT(table()->p_tableData->LineList->size(), 4, 30000);
        QCOMPARE(table()->m_TextFile, path);
        QCOMPARE(w->history()->index(), steps + 1);
    }
}

// The project's history text as the programs write it now, every table's lines written anew
// (a key no lines give makes each table forget the lines' text it kept).
static QString writtenAnew(CLedScreen *screen)
{
    for (CLedProgram *program : qAsConst(*screen->programs)) {
        for (CLedRegion *region : qAsConst(*program->regions)) {
            if (auto *t = qobject_cast<CLedTableWidget *>(region->itemWidget))
                t->keepLinesText(QString(), CLedTableWidget::ProgramLinesDepth, QByteArrayLiteral("no lines' key"));
        }
    }
    return screen->historyXml(false);
}

// The table's lines' element as the document writes it at the depth of a program's text.
static QString documentLines(CLedTableWidget *t)
{
    CFreeNode region(QStringLiteral("Node"));
    t->saveAttributes(&region);
    std::unique_ptr<QList<CFreeNode *>> keys(region.children(QStringLiteral("Attribute")));
    QString text;
    for (CFreeNode *key : *keys) {
        if (key->attribute(QStringLiteral("Name")) == QLatin1String("LineList"))
            text = key->fileLayoutElementText(CLedTableWidget::ProgramLinesDepth);
        delete key;
    }
    return text;
}

void tst_TablePage::largeImportStepAndItsUndo_data()
{
    // What the operator does while the chosen block is built and its lines written beside the
    // window.
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("the table edited") << "edit";
    QTest::newRow("the region deleted") << "delete";
}

// A large block's lines are written for the import's step beside the window: the step's text is
// what the document writes for the project then, edits made meanwhile are steps of their own
// before it, and undo, redo and undo again give the projects before and after it byte for byte.
// The picture the redo's render shows moving was drawn beside the window too.
void tst_TablePage::largeImportStepAndItsUndo()
{
    QFETCH(QString, meanwhile);
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedScreen *screen = curScreen();
    select(w.get(), 0);
    const auto table = [] { return tableOf(curRegion()); };
    QPointer<CLedTableWidget> first(table());
    QVERIFY(first);
    QVERIFY(first->m_IsContinue);
    QTRY_VERIFY(!first->renderPending());
    w->recordChange();
    const auto projectFile = [screen] {
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("written.led"));
        QFile::remove(path);
        QString written = path;
        return screen->saveProject(written, false) ? readAll(path) : QByteArray("(not written)");
    };
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("Large.xlsx"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(textWorkbook(120, 25)) > 0);
    }
    const int steps = w->history()->index();

    bool acted = false;
    bool building = false;
    gPromptDialog = [&](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->sbRowValid->setValue(120);
        dialog->sbColValid->setValue(25);
        dialog->btnOK->click();
        QTimer::singleShot(0, w.get(), [&] {
            acted = true;
            building = first && first->buildingBlock();
            if (meanwhile == QLatin1String("edit")) {
                // The table's font size, switched on or changed.
                if (first->p_tableData->TableFormat->FFontSize_Checked)
                    first->setFontSize(30);
                else
                    first->setFontSizeChecked(true, 30);
                w->recordChange();
            } else if (meanwhile == QLatin1String("delete")) {
                select(w.get(), 0);
                w->ui->actionDelete->trigger();
            }
        });
        return dialog->result();
    };
    // The step's text, and the project written anew, the moment the import is recorded.
    QString stepText;
    QString written;
    QString linesOfDocument;
    connect(first, &CLedTableWidget::tableLoaded, w.get(), [&] {
        stepText = w->history()->settled;
        written = writtenAnew(screen);
        linesOfDocument = documentLines(table());
    }, Qt::QueuedConnection);
    const QByteArray fileA = projectFile();
    openChoices << path;
    w->ui->btnOpen_table->click();
    QTRY_VERIFY_WITH_TIMEOUT(acted, 20000);
    QVERIFY(building);
    if (meanwhile == QLatin1String("delete")) {
        runDeferredDeletes();
        CLedTableWidget::stopLoads();
        QTest::qWait(50);
        QVERIFY(!first);
        QVERIFY(critical.isEmpty());
        QCOMPARE(w->history()->index(), steps + 1);
        QVERIFY(!w->history()->settled.contains(QStringLiteral("Large.xlsx")));
        QCOMPARE(w->history()->settled, writtenAnew(screen));
        return;
    }
    const int edits = meanwhile == QLatin1String("edit") ? 1 : 0;
    QTRY_VERIFY_WITH_TIMEOUT(!stepText.isEmpty(), 20000);
    QCOMPARE(table()->p_tableData->LineList->size(), 120);
    QCOMPARE(w->history()->index(), steps + edits + 1);
    QCOMPARE(stepText, written);
    QVERIFY(!linesOfDocument.isEmpty());
    QVERIFY(stepText.contains(linesOfDocument));
    QCOMPARE(stepText.count(QStringLiteral("<CellInfo ")), 120 * 25);

    // Drawn and measured: the heights go into the history without a step.
    QTRY_VERIFY_WITH_TIMEOUT(!table()->renderPending(), 60000);
    QTRY_COMPARE(w->history()->settled, writtenAnew(screen));
    // From the render on, the window's thread counts no key of the large table's lines: the
    // render's, the undo's and the redo's lines come with their key counted beside the window,
    // which the size of the region selected, the records and the steps take as it is.
    const int keys = CLedTableWidget::linesKeysCounted();
    const QString counting = langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…"));
    const auto sizeShown = [&] {
        select(w.get(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!w->lbStatusSize->text().endsWith(counting), 60000);
        QCOMPARE(w->lbStatusSize->text(),
                 curRegion()->name + QStringLiteral(": ") + MainWindow::sizeText(cachedDownFilesSize(curRegion())));
    };
    sizeShown();
    const QByteArray fileB = projectFile();
    QVERIFY(fileB.contains("Large.xlsx"));
    QByteArray fileEdit;
    const auto restored = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(!w->restoreUnderWay(), 60000);
        runDeferredDeletes();
        QTRY_VERIFY_WITH_TIMEOUT(table() && !table()->renderPending(), 60000);
        QTRY_COMPARE(w->history()->settled, writtenAnew(screen));
    };
    for (int round = 0; round < 2; ++round) {
        w->actionUndo->trigger();
        restored();
        QCOMPARE(w->history()->index(), steps + edits);
        if (edits && round == 0) {
            fileEdit = projectFile();
            QVERIFY(fileEdit != fileA);
            QCOMPARE(table()->p_tableData->TableFormat->FFontSize, 30);
        }
        QCOMPARE(projectFile(), edits ? fileEdit : fileA);
        QVERIFY(!w->history()->settled.contains(QStringLiteral("Large.xlsx")));
        if (round == 1)
            break;
        const int strips = textStripCount();
        w->actionRedo->trigger();
        restored();
        QCOMPARE(w->history()->index(), steps + edits + 1);
        QCOMPARE(projectFile(), fileB);
        QCOMPARE(table()->p_tableData->LineList->size(), 120);
        sizeShown();
        // The redo's render brought its strip along.
        QCOMPARE(textStripCount(), strips);
        QVERIFY(table()->p_curPixmap);
        const QImage shown = table()->p_curPixmap->toImage();
        table()->getCurPixmap();
        QVERIFY(shown == table()->p_curPixmap->toImage());
    }
    QCOMPARE(CLedTableWidget::linesKeysCounted(), keys);
    if (edits) {
        w->actionUndo->trigger();
        restored();
        QCOMPARE(w->history()->index(), steps);
        QCOMPARE(projectFile(), fileA);
    }
}

void tst_TablePage::largeTableRestoredBesideTheWindow_data()
{
    // What the operator does while an undo reads a large table's lines.
    QTest::addColumn<QString>("during");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("undo again") << "undo";
    QTest::newRow("redo") << "redo";
    QTest::newRow("a click on the project") << "click";
    QTest::newRow("a key on the page") << "key";
    QTest::newRow("save") << "save";
    QTest::newRow("close") << "close";
}

// The undo or redo of a step whose program holds a large table reads the table's lines beside the
// window: its event loop turns meanwhile, the project staying as it was, and the project it then
// makes is, byte for byte in its file, the one the step left. What the operator does meanwhile
// finds the project the undo leaves: another undo or a redo goes on from there, a click selects in
// its tree, a key edits it as a step of its own, Save and closing the window write it.
void tst_TablePage::largeTableRestoredBesideTheWindow()
{
    QFETCH(QString, during);
    std::unique_ptr<MainWindow> w(windowWithTable());
    w->resize(1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    CLedScreen *screen = curScreen();
    select(w.get(), 0);
    const auto table = [] { return tableOf(curRegion()); };
    QTRY_VERIFY(!table()->renderPending());
    // Every program ticked for a send, as the project page's size count leaves them: the count a
    // click on the project starts goes on while a later redo reads its lines, and ticks them
    // whenever its first slice comes (the file says so, the history leaves it out), which then
    // changes nothing in the files compared.
    screen->setSendAll(true);
    w->recordChange();
    const auto projectFile = [screen] {
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("written.led"));
        QFile::remove(path);
        QString written = path;
        return screen->saveProject(written, false) ? readAll(path) : QByteArray("(not written)");
    };
    const QByteArray fileA = projectFile();
    const int steps = w->history()->index();

    // Lines of 10,000 cells, as an import leaves them, and their heights as drawn.
    CLedTableWidget *t = table();
    t->m_TextFile = QStringLiteral("large.xlsx");
    t->p_tableData->TableHead = gTableHeadTemplate.arg(QStringLiteral("25%1"), QStringLiteral("%2"));
    for (int l = 0; l < 400; ++l) {
        auto *line = new CLedTableLine;
        for (int c = 0; c < 25; ++c) {
            auto *cell = new CLedTableCell;
            cell->Value = QStringLiteral("%1 <%2> & \"%3\" ").arg(l).arg(c).arg(l * c) + QString::fromUtf8("价");
            cell->Cell = QStringLiteral("<td colspan=1 rowspan=1%4>") + escapeCellText(cell->Value) + QStringLiteral("</td>");
            cell->Font_family = QStringLiteral("Arial");
            cell->Font_size = 9 + c % 4;
            cell->BgColor = 0xFFFFFF - l;
            line->CellInfo->append(cell);
        }
        t->p_tableData->LineList->append(line);
    }
    t->reformat(false);
    w->recordChange();
    QTRY_VERIFY_WITH_TIMEOUT(!t->renderPending(), 120000);
    // The heights the render measured, taken without a step (beside the window).
    QTRY_VERIFY(!w->settleUnderWay());
    QCOMPARE(w->history()->index(), steps + 1);
    QVERIFY(t->p_tableData->LineList->first()->LineHeight > 0);
    QVERIFY(w->history()->settled.contains(t->linesElementText(3)));
    QCOMPARE(w->history()->settled, screen->historyXml());
    const QByteArray fileB = projectFile();
    QVERIFY(fileB.contains("价"));
    // Then the program renamed: its undo reads the program again, the table with it.
    CLedProgram *program = screen->programs->first();
    const QString name = program->Name;
    const int x = screen->programs->first()->regions->first()->rectFromWidget().left();
    program->Name = QStringLiteral("Renamed");
    w->recordChange();
    const QByteArray fileC = projectFile();
    QCOMPARE(w->history()->index(), steps + 2);

    // The undo, watched from the event loop.
    int turns = 0;
    bool acted = false;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, w.get(), [&] {
        if (!w->restoreUnderWay())
            return;
        ++turns;
        if (acted)
            return;
        acted = true;
        if (during == QLatin1String("undo")) {
            w->actionUndo->trigger();
        } else if (during == QLatin1String("redo")) {
            w->actionRedo->trigger();
        } else if (during == QLatin1String("click")) {
            // Through the window, as the operator's click comes.
            QTreeWidgetItem *projectItem = w->ui->twProgram->topLevelItem(0);
            const QPoint at = w->ui->twProgram->viewport()->mapTo(w.get(), w->ui->twProgram->visualItemRect(projectItem).center());
            QTest::mousePress(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        } else if (during == QLatin1String("key")) {
            QTest::keyClick(w->ui->sbPosX, Qt::Key_Up);
            QTest::keyClick(w->ui->sbPosX, Qt::Key_Return);
        } else if (during == QLatin1String("save")) {
            w->ui->actionSave->trigger();
        } else if (during == QLatin1String("close")) {
            w->close();
        }
    });
    ticker.start();
    w->actionUndo->trigger();
    QVERIFY(w->restoreUnderWay());
    QCOMPARE(program->Name, QStringLiteral("Renamed"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->restoreUnderWay(), 60000);
    ticker.stop();
    // The window's event loop turned while the lines were read.
    QVERIFY(turns > 0);
    QVERIFY(acted);
    runDeferredDeletes();
    if (during == QLatin1String("undo")) {
        QCOMPARE(w->history()->index(), steps);
        QCOMPARE(projectFile(), fileA);
    } else if (during == QLatin1String("redo")) {
        QCOMPARE(w->history()->index(), steps + 2);
        QCOMPARE(projectFile(), fileC);
    } else {
        // A key typed meanwhile may be a step already.
        QCOMPARE(w->history()->index(), steps + (during == QLatin1String("key") && w->history()->index() > steps + 1 ? 2 : 1));
        QCOMPARE(screen->programs->first()->Name, name);
    }
    if (during == QLatin1String("click")) {
        QCOMPARE(w->ui->twProgram->currentItem(), w->ui->twProgram->topLevelItem(0));
        QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pageScreenParam);
        QCOMPARE(projectFile(), fileB);
    } else if (during == QLatin1String("key")) {
        // The key moved the region the undo made, as a step of its own; undone, the project is
        // the one the import left again.
        w->recordChange();
        QCOMPARE(w->history()->index(), steps + 2);
        const QByteArray moved = projectFile();
        QVERIFY(moved != fileB);
        QCOMPARE(screen->programs->first()->regions->first()->rectFromWidget().left(), x + 1);
        w->actionUndo->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->restoreUnderWay(), 60000);
        QCOMPARE(projectFile(), fileB);
        return;
    } else if (during == QLatin1String("save")) {
        QCOMPARE(readAll(ledPath(screen)), fileB);
        QVERIFY(w->history()->isClean());
    } else if (during == QLatin1String("close")) {
        QCOMPARE(readAll(ledPath(screen)), fileB);
        return;
    } else if (during == QLatin1String("nothing")) {
        QCOMPARE(projectFile(), fileB);
        QCOMPARE(w->history()->settled, screen->historyXml());
        QVERIFY(w->history()->settled.contains(table()->linesElementText(3)));
    }

    // Redone to the rename, from wherever the undo and the input left it.
    while (w->history()->index() < steps + 2) {
        w->actionRedo->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->restoreUnderWay(), 60000);
    }
    runDeferredDeletes();
    QCOMPARE(projectFile(), fileC);
    QCOMPARE(w->history()->settled, screen->historyXml());
    QVERIFY(w->history()->settled.contains(table()->linesElementText(3)));
    QCOMPARE(screen->programs->first()->Name, QStringLiteral("Renamed"));
}

// Tables measured while an undo waits for its lines have their heights taken once the project is
// rebuilt, each in a turn of its own (each turn builds the project's text): a timer of the
// window's (a clock's tick, the cursor's blink) ticks between two turns. The undo runs in an event
// loop of its own as in the application (a test's waits give timers their turn after every pass,
// which the application's loop does not).
void tst_TablePage::tablesMeasuredDuringAnUndoTakenATurnEach()
{
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedScreen *screen = curScreen();
    const int programs = 8;
    for (int p = 1; p < programs; ++p) {
        w->addProgram();
        w->AddNewItem(LED_Type_Table);
    }
    for (CLedProgram *program : qAsConst(*screen->programs)) {
        CLedTableWidget *t = tableOf(program->regions->first());
        QVERIFY(t);
        giveTable(t);
        t->reformat(false);
        // Rendered here: a render of the project's own that ended while the undo waits for its
        // lines would add a table of its own to those below, on a loaded machine only.
        t->finishRender();
    }
    w->recordChange();
    // The first program renamed: its undo reads its table's lines beside the window, the other
    // programs and their tables staying as they are.
    const QString name = screen->programs->first()->Name;
    screen->programs->first()->Name = QStringLiteral("Renamed");
    w->recordChange();
    const int steps = w->history()->index();
    QList<QPointer<CLedTableWidget>> kept;
    for (int p = 1; p < programs; ++p)
        kept << tableOf(screen->programs->at(p)->regions->first());
    const qint64 inline_ = w->restoreInlineChars;
    w->restoreInlineChars = 0;
    const auto restore = qScopeGuard([&] { w->restoreInlineChars = inline_; });
    w->actionUndo->trigger();
    QVERIFY(w->restoreUnderWay());
    // Their renders measured their lines meanwhile.
    for (const QPointer<CLedTableWidget> &t : qAsConst(kept))
        emit CLedTableMeasures::instance()->linesMeasured(t);

    const int turnsBefore = w->measuredLinesTurns();
    const int mostBetweenTicks = turnsBetweenTicks([&w] { return w->measuredLinesTurns(); },
                                                   [&] {
                                                       return !w->restoreUnderWay()
                                                           && w->measuredLinesTurns() - turnsBefore >= kept.size();
                                                   },
                                                   0).most;
    QVERIFY(!w->restoreUnderWay());
    QCOMPARE(w->measuredLinesTurns() - turnsBefore, kept.size());
    QVERIFY2(mostBetweenTicks == 1, qPrintable(QStringLiteral("%1 turns between two ticks").arg(mostBetweenTicks)));
    // The undo made, without a step of the heights.
    QCOMPARE(w->history()->index(), steps - 1);
    QCOMPARE(screen->programs->first()->Name, name);
    QCOMPARE(w->history()->settled, screen->historyXml());
}

void tst_TablePage::measuredHeightsTakenBesideTheWindow_data()
{
    // What the history text holds of the table against the table now; how many table regions
    // its program has (the heights are the last one's); what comes while the heights are being
    // taken; whether they are taken on a worker, and whether no text is copied or joined on the
    // window's thread for them at all (the program written anew is, as before).
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("tables");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("worker");
    QTest::addColumn<bool>("copiesNothing");
    QTest::newRow("heights changed") << "heights" << 1 << "nothing" << true << true;
    QTest::newRow("two tables, the second's heights") << "heights" << 2 << "nothing" << true << true;
    QTest::newRow("a line more") << "line" << 1 << "nothing" << true << false;
    QTest::newRow("a table not yet in the history") << "unwritten" << 1 << "nothing" << false << false;
    QTest::newRow("a record while on the worker") << "heights" << 1 << "record" << true << false;
    QTest::newRow("an undo while on the worker") << "heights" << 1 << "undo" << true << false;
    QTest::newRow("another table measured meanwhile") << "heights" << 2 << "measured" << true << false;
    QTest::newRow("measured during an undo's restore") << "heights" << 1 << "restore" << false << false;
}

// A table's heights measured by its render go into the history's text without a step, the
// program's part searched and copied with them, and the project's text put together with it, on a
// worker: the window's thread copies and joins no text for them (it joined the project's text and
// copied the part before). The history's text is then the project written anew, as it was when
// they were taken at once, whatever comes before the worker is done: a record takes them first (its
// step holds no heights, and undone the heights stay), so does an undo (it takes back the step
// before, not the heights as a step of their own).
void tst_TablePage::measuredHeightsTakenBesideTheWindow()
{
    QFETCH(QString, change);
    QFETCH(int, tables);
    QFETCH(QString, meanwhile);
    QFETCH(bool, worker);
    QFETCH(bool, copiesNothing);
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedScreen *screen = curScreen();
    // The first program's table, and a second program with the tables whose heights are measured.
    w->addProgram();
    for (int t = 0; t < tables; ++t)
        w->AddNewItem(LED_Type_Table);
    CLedProgram *other = screen->programs->first();
    CLedProgram *program = screen->programs->last();
    QList<CLedTableWidget *> all;
    for (CLedProgram *p : qAsConst(*screen->programs)) {
        for (CLedRegion *r : qAsConst(*p->regions)) {
            CLedTableWidget *t = tableOf(r);
            QVERIFY(t);
            giveTable(t);
            all << t;
        }
    }
    QCOMPARE(all.size(), tables + 1);
    const QPointer<CLedTableWidget> table = all.last();
    w->recordChange();
    for (CLedTableWidget *t : qAsConst(all))
        QTRY_VERIFY(!t->renderPending());
    QTRY_VERIFY(!w->settleUnderWay());
    // A step to undo: the first program renamed.
    const QString name = other->Name;
    other->Name = QStringLiteral("Renamed");
    w->recordChange();
    QCOMPARE(w->history()->settled, screen->historyXml());
    const int steps = w->history()->index();
    w->settleInlineChars = 0;
    const qint64 inline_ = w->restoreInlineChars;
    const auto restore = qScopeGuard([&] { w->restoreInlineChars = inline_; });

    // What the history holds of the program against the table now.
    const auto newHeights = [](CLedTableWidget *t, int by) {
        for (CLedTableLine *line : qAsConst(*t->p_tableData->LineList))
            line->LineHeight = qMax(0, line->LineHeight) + by;
    };
    // An undo whose restore waits for its lines: the heights come while it waits. The program
    // shown is the first one, the one the undo reads again: the other keeps its part, which the
    // restore finds as the step's text has it (a program it wrote anew with other heights would
    // make it read the whole project again, the measured table with it).
    if (meanwhile == QLatin1String("restore")) {
        selectRegion(w.get(), 0);
        w->recordChange();
        QCOMPARE(w->history()->index(), steps);
        w->restoreInlineChars = 0;
        w->actionUndo->trigger();
        QVERIFY(w->restoreUnderWay());
    }
    newHeights(table, 7);
    if (change == QLatin1String("line")) {
        auto *line = new CLedTableLine;
        auto *cell = new CLedTableCell;
        cell->Cell = QStringLiteral("<td colspan=1 rowspan=1%4>C</td>");
        line->CellInfo->append(cell);
        line->LineHeight = 12;
        table->p_tableData->LineList->append(line);
    } else if (change == QLatin1String("unwritten")) {
        program->historyText.clear();
    }
    const int heightNow = table->p_tableData->LineList->first()->LineHeight;
    const qint64 joined = historyCharsJoined();
    const qint64 copied = tableHeightsCharsWritten();
    emit CLedTableMeasures::instance()->linesMeasured(table);
    QCOMPARE(w->settleUnderWay(), worker);
    if (worker) {
        QCOMPARE(historyCharsJoined(), joined);
        QCOMPARE(tableHeightsCharsWritten(), copied);
    }
    if (meanwhile == QLatin1String("record")) {
        program->Name = QStringLiteral("Renamed too");
        w->recordChange();
        QVERIFY(!w->settleUnderWay());
    } else if (meanwhile == QLatin1String("undo")) {
        w->actionUndo->trigger();
        QVERIFY(!w->settleUnderWay());
    } else if (meanwhile == QLatin1String("measured")) {
        newHeights(all.at(all.size() - 2), 3);
        emit CLedTableMeasures::instance()->linesMeasured(all.at(all.size() - 2));
        QVERIFY(w->settleUnderWay());
    }
    // Taken once the history's text holds the table's lines as they are (a table measured during
    // a restore is taken a turn after it).
    QTRY_VERIFY(!w->restoreUnderWay() && !w->settleUnderWay());
    // The undo takes the program back as the step left it, its table with the heights the
    // text holds (another render measures them again).
    const bool tableKept = meanwhile != QLatin1String("undo");
    if (tableKept) {
        QTRY_VERIFY(!w->settleUnderWay() && table
                    && w->history()->settled.contains(table->linesElementText(CLedTableWidget::ProgramLinesDepth)));
    }
    if (copiesNothing) {
        QCOMPARE(historyCharsJoined(), joined);
        QCOMPARE(tableHeightsCharsWritten(), copied);
    }
    const auto measuredTable = [screen] { return tableOf(screen->programs->last()->regions->last()); };
    if (meanwhile == QLatin1String("record")) {
        // The record's step is the rename alone: undone, the heights stay.
        QCOMPARE(w->history()->index(), steps + 1);
        w->actionUndo->trigger();
        QVERIFY(!w->restoreUnderWay());
        runDeferredDeletes();
        QCOMPARE(w->history()->index(), steps);
        QVERIFY(screen->programs->last()->Name != QStringLiteral("Renamed too"));
    } else if (meanwhile == QLatin1String("undo") || meanwhile == QLatin1String("restore")) {
        QCOMPARE(w->history()->index(), steps - 1);
        QCOMPARE(screen->programs->first()->Name, name);
    } else {
        QCOMPARE(w->history()->index(), steps);
    }
    QVERIFY(measuredTable());
    if (tableKept)
        QCOMPARE(measuredTable()->p_tableData->LineList->first()->LineHeight, heightNow);
    QVERIFY(w->history()->settled.contains(measuredTable()->linesElementText(CLedTableWidget::ProgramLinesDepth)));
    // The tables an undo read again are drawn again, and their heights taken as they come.
    for (CLedProgram *p : qAsConst(*screen->programs)) {
        for (CLedRegion *r : qAsConst(*p->regions))
            QTRY_VERIFY(!tableOf(r)->renderPending());
    }
    QTRY_VERIFY(!w->settleUnderWay());
    QCOMPARE(w->history()->settled, writtenAnew(screen));
}

// A table region selected while its render is under way (right after an import, an undo or a
// redo), and the project page counted then, draw the table on no window's thread: the status bar
// says the size is being counted until the render and the picture made off the window's thread
// are done, then shows the size of the very file the export writes itself.
void tst_TablePage::sizeCountedOffTheWindowsThread()
{
    std::unique_ptr<MainWindow> w(windowWithTable());
    w->ui->actionTable->trigger();
    QTRY_VERIFY(w->history()->count() > 0);
    const auto table = [] { return tableOf(curRegion()); };
    select(w.get(), 1);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("Prices.xlsx"));
    QVERIFY(QFile::copy(fixture, path));
    const QString counting = langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…"));
    const int renders = tableWindowRenders();
    const int drawn = textExportPictureCount();
    // Selected again the moment the import is over, its render not even started.
    // Looked at in the same turn: a small table's render and picture can be done by the next.
    bool selected = false;
    bool countingAtSelect = false;
    connect(table(), &CLedTableWidget::tableLoaded, w.get(), [&] {
        QVERIFY(table()->renderPending());
        select(w.get(), 1);
        countingAtSelect = w->lbStatusSize->text().endsWith(counting);
        selected = true;
    }, Qt::QueuedConnection);
    openChoices << path;
    answerSheetDialog(0, 4, 7);
    w->ui->btnOpen_table->click();
    QTRY_VERIFY(selected);
    const auto sizeShown = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(!table()->renderPending() && !w->lbStatusSize->text().endsWith(counting), 60000);
    };
    QVERIFY(countingAtSelect);
    sizeShown();
    const QString shown = w->lbStatusSize->text();
    QCOMPARE(shown, curRegion()->name + QStringLiteral(": ") + MainWindow::sizeText(cachedDownFilesSize(curRegion())));
    const QString name = table()->m_DownFile;
    QVERIFY(!name.isEmpty());
    const QByteArray bytes = readFile(gDownDir + name);

    // The project page, the table edited just before: counted once its picture is made.
    table()->setFontSizeChecked(true, 30);
    table()->setFontSizeChecked(false, 30);
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    QTRY_VERIFY_WITH_TIMEOUT(w->shownProjectSize() >= 0, 60000);
    QCOMPARE(w->shownProjectSize(), curScreen()->getDownLoadSize(false));

    // Undo and redo of the import, the region selected right after each.
    for (QAction *action : {w->actionUndo, w->actionRedo}) {
        QTRY_VERIFY(action->isEnabled());
        action->trigger();
        select(w.get(), 1);
        sizeShown();
    }
    QCOMPARE(table()->m_TextFile, path);
    QCOMPARE(w->lbStatusSize->text(), shown);
    QCOMPARE(table()->m_DownFile, name);
    QCOMPARE(tableWindowRenders(), renders);
    QCOMPARE(textExportPictureCount(), drawn);

    // The export drawing the picture itself, nothing made ahead: the same file.
    CPicturePrep::instance()->forget();
    QFile::remove(gDownDir + name);
    QCOMPARE(curRegion()->downFilesSize(false), qint64(bytes.size()));
    QCOMPARE(textExportPictureCount(), drawn + 1);
    QCOMPARE(table()->m_DownFile, name);
    QCOMPARE(readFile(gDownDir + name), bytes);
}

void tst_TablePage::importFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // What stands under the name: a file, a pipe nobody writes, or a link to an endless device.
    QTest::addColumn<QString>("kind");
    QTest::newRow("broken workbook") << "broken.xlsx" << QByteArray("no zip") << "Prompt"
                                     << "The workbook could not be read: not a zip archive" << "file";
    // Without an office suite libfreexl reads .xls files, and says when one is no workbook.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QTest::newRow("damaged xls") << "old.xls" << QByteArray("xls") << "Prompt"
                                     << "The workbook could not be read: the .xls workbook cannot be read" << "file";
    QTest::newRow("missing file") << "" << QByteArray() << "" << "" << "file";
    // Refused at once, never opened: the open would wait for a writer, the device never end.
    // Each said as what it is.
    QTest::newRow("a pipe nobody writes") << "stalled.xlsx" << QByteArray() << "Prompt"
                                          << "The workbook could not be read: it is a named pipe (FIFO), not a file" << "pipe";
    QTest::newRow("a link to an endless device") << "zeros.xls" << QByteArray() << "Prompt"
                                                 << "The workbook could not be read: it is a device, not a file" << "device";
    QTest::newRow("a folder") << "sheets.xlsx" << QByteArray() << "Prompt"
                              << "The workbook could not be read: it is a folder, not a file" << "folder";
    QTest::newRow("a loop of links") << "round.xlsx" << QByteArray() << "Prompt"
                                     << "The workbook could not be read: its symbolic links lead round in a loop" << "loop";
    // Its exact size and the limit's: 64 MiB and 1 byte is no "64 MB, more than the 64 MB".
    QTest::newRow("one byte too large") << "large.xlsx" << QByteArray() << "Prompt"
                                        << "The workbook could not be read: the workbook is 67,108,865 bytes (64.0 MiB), "
                                           "more than the 67,108,864 bytes (64 MiB) a table is read from"
                                        << "large";
}

void tst_TablePage::importFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
    loadGlobalText();
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedTableWidget *t = tableOf(curRegion());
    giveTable(t);
    select(w.get(), 0);
    QString path = QDir::current().absoluteFilePath(QStringLiteral("absent.xlsx"));
    if (!name.isEmpty())
        path = QDir::current().absoluteFilePath(name);
    if (kind == QLatin1String("pipe")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("loop")) {
        QVERIFY(QFile::link(path + QStringLiteral(".b"), path));
        QVERIFY(QFile::link(path, path + QStringLiteral(".b")));
    } else if (kind == QLatin1String("large")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(CXlsxLimits::maxFileSize + 1));
    } else if (!name.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    openChoices << path;
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {path});
    w->ui->btnOpen_table->click();
    // The workbook is read off the window's thread; its message comes when the read is over.
    if (title.isEmpty())
        QVERIFY(w->statusBar()->currentMessage().isEmpty());
    else
        QTRY_VERIFY_WITH_TIMEOUT(!critical.isEmpty(), StallWatch::kLimitMs - 1000);
    QVERIFY2(watch.finished(), watch.verdict().constData());
    if (title.isEmpty()) {
        QVERIFY(critical.isEmpty());
    } else {
        QCOMPARE(critical.size(), 1);
        QCOMPARE(critical.first().title, title);
        QCOMPARE(critical.first().text, text);
    }
    // The region keeps its table.
    QCOMPARE(t->m_TextFile, QStringLiteral("sheet.xlsx"));
    QCOMPARE(t->p_tableData->LineList->size(), 2);
}

void tst_TablePage::importWhileConverting_data()
{
    QTest::addColumn<bool>("converts");
    QTest::addColumn<QString>("message");
    QTest::newRow("converted") << true << QString();
    // Without the suite's workbook libfreexl reads the file, and says it is no workbook of its kind.
    QTest::newRow("conversion fails") << false << "The workbook could not be read: the .xls workbook cannot be read";
}

void tst_TablePage::importWhileConverting()
{
    QFETCH(bool, converts);
    QFETCH(QString, message);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
    loadGlobalText();
    StandInOffice office(3, converts);
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedTableWidget *t = tableOf(curRegion());
    giveTable(t);
    select(w.get(), 0);
    // The bytes of an .xlsx under the binary format's name: only the stand-in's output is read.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("Prices.xls"));
    QVERIFY(QFile::copy(fixture, path));
    openChoices << path;
    countSheetDialogs(0, 4, 3);

    LoopProbe probe;
    w->ui->btnOpen_table->click();
    QCOMPARE(w->statusBar()->currentMessage(), readingText());
    // The window goes on while the suite converts; the import then ends as it always did.
    QTRY_VERIFY_WITH_TIMEOUT(t->m_TextFile != QStringLiteral("sheet.xlsx") || !critical.isEmpty(), 15000);
    const qint64 held = probe.worstMs();
    // The conversion takes 3 s: a window that waited for it would be held at least that long. The
    // room left below is for the import's own turns on a loaded machine (640 ms seen at load 30).
    QVERIFY2(held < 2000, qPrintable(QStringLiteral("the event loop was held %1 ms").arg(held)));
    QVERIFY(QFile::exists(office.marker()));
    QVERIFY(w->statusBar()->currentMessage().isEmpty());
    if (converts) {
        QCOMPARE(sheetDialogs, 1);
        QVERIFY(critical.isEmpty());
        QCOMPARE(t->m_TextFile, path);
        QCOMPARE(pathShown(w->ui->ledtFilePath_table), path);
        QCOMPARE(t->p_tableData->LineList->size(), 4);
        QCOMPARE(t->p_tableData->LineList->first()->CellInfo->first()->Value, QStringLiteral("Item <&>"));
        QVERIFY(t->p_tableData->TableHead.contains(QStringLiteral("cols=3%1")));
        // The import is a step of the project's history at once, not merged into the next edit.
        QVERIFY(w->history()->settled.contains(QStringLiteral("Prices.xls")));
    } else {
        QCOMPARE(sheetDialogs, 0);
        QCOMPARE(critical.size(), 1);
        QCOMPARE(critical.first().title, QStringLiteral("Prompt"));
        QCOMPARE(critical.first().text, message);
        QCOMPARE(t->p_tableData->LineList->size(), 2);
    }
}

void tst_TablePage::goneWhileReading_data()
{
    // What the operator does while the suite converts the workbook.
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("region deleted") << "region";
    QTest::newRow("program deleted") << "program";
    QTest::newRow("project closed") << "project";
    QTest::newRow("another workbook chosen") << "another";
}

void tst_TablePage::goneWhileReading()
{
    QFETCH(QString, meanwhile);
    StandInOffice office(2, true);
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedTableWidget *t = tableOf(curRegion());
    giveTable(t);
    select(w.get(), 0);
    const QString slow = QDir::current().absoluteFilePath(QStringLiteral("Slow.xls"));
    const QString quick = QDir::current().absoluteFilePath(QStringLiteral("Quick.xlsx"));
    QVERIFY(QFile::copy(fixture, slow));
    QVERIFY(QFile::copy(fixture, quick));
    openChoices << slow;
    countSheetDialogs(0, 4, 3);
    w->ui->btnOpen_table->click();
    QCOMPARE(w->statusBar()->currentMessage(), readingText());
    QVERIFY(critical.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(office.pid() > 0, 30000);

    QPointer<CLedTableWidget> table(t);
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
    if (meanwhile == QLatin1String("region")) {
        select(w.get(), 0);
        w->ui->actionDelete->trigger();
    } else if (meanwhile == QLatin1String("program")) {
        w->ui->twProgram->setCurrentItem(project->child(0));
        w->ui->actionDelete->trigger();
    } else if (meanwhile == QLatin1String("project")) {
        w->ui->twProgram->setCurrentItem(project);
        w->ui->actionDelete->trigger();
    } else {
        openChoices << quick;
        w->ui->btnOpen_table->click();
    }
    runDeferredDeletes();
    if (meanwhile == QLatin1String("another")) {
        QTRY_COMPARE_WITH_TIMEOUT(t->m_TextFile, quick, 10000);
    } else {
        QVERIFY(!table);
        QVERIFY2(importSaysNothing(w.get(), meanwhile), qPrintable(w->statusBar()->currentMessage()));
    }
    // The given-up conversion ends; had it been left running it would have written its marker
    // before its end. The loop's next turn after the end brings whatever the end set off: nothing
    // of its workbook is imported, and no chooser or message comes for it.
    QTRY_VERIFY_WITH_TIMEOUT(!office.running(), 60000);
    QVERIFY(!QFile::exists(office.marker()));
    const LoopTurnWatch turn;
    QTRY_VERIFY(turn.turned());
    QCOMPARE(sheetDialogs, meanwhile == QLatin1String("another") ? 1 : 0);
    QVERIFY(critical.isEmpty());
    QVERIFY2(importSaysNothing(w.get(), meanwhile), qPrintable(w->statusBar()->currentMessage()));
    if (table) {
        QCOMPARE(table->m_TextFile, quick);
        QCOMPARE(pathShown(w->ui->ledtFilePath_table), quick);
        QCOMPARE(table->p_tableData->LineList->size(), 4);
    }
}

void tst_TablePage::goneWhileBuilding_data()
{
    // What the operator does right after choosing the block, while it is taken into the table.
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("region deleted") << "region";
    QTest::newRow("program deleted") << "program";
    QTest::newRow("project closed") << "project";
    QTest::newRow("another workbook chosen") << "another";
}

void tst_TablePage::goneWhileBuilding()
{
    QFETCH(QString, meanwhile);
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedTableWidget *t = tableOf(curRegion());
    giveTable(t);
    select(w.get(), 0);
    const QString first = QDir::current().absoluteFilePath(QStringLiteral("First.xlsx"));
    const QString second = QDir::current().absoluteFilePath(QStringLiteral("Second.xlsx"));
    QVERIFY(QFile::copy(fixture, first));
    QVERIFY(QFile::copy(fixture, second));
    const int steps = w->history()->count();
    QPointer<CLedTableWidget> table(t);
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);

    // The first chooser is answered with a block; what the operator does next comes from the event
    // loop as soon as it is closed.
    bool acted = false;
    sheetDialogs = 0;
    gPromptDialog = [&](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->sbRowValid->setValue(4);
        dialog->sbColValid->setValue(3);
        dialog->btnOK->click();
        if (++sheetDialogs > 1)
            return dialog->result();
        QTimer::singleShot(0, w.get(), [&] {
            acted = true;
            if (meanwhile == QLatin1String("region")) {
                select(w.get(), 0);
                w->ui->actionDelete->trigger();
            } else if (meanwhile == QLatin1String("program")) {
                w->ui->twProgram->setCurrentItem(project->child(0));
                w->ui->actionDelete->trigger();
            } else if (meanwhile == QLatin1String("project")) {
                w->ui->twProgram->setCurrentItem(project);
                w->ui->actionDelete->trigger();
            } else {
                openChoices << second;
                w->ui->btnOpen_table->click();
            }
        });
        return dialog->result();
    };
    openChoices << first;
    w->ui->btnOpen_table->click();
    QTRY_VERIFY_WITH_TIMEOUT(acted, 10000);
    runDeferredDeletes();
    if (meanwhile == QLatin1String("another"))
        QTRY_COMPARE_WITH_TIMEOUT(t->m_TextFile, second, 10000);
    // Every worker of the imports idle: whatever the first block would have done is done.
    CLedTableWidget::stopLoads();
    QTest::qWait(50);

    QVERIFY(critical.isEmpty());
    QVERIFY2(importSaysNothing(w.get(), meanwhile), qPrintable(w->statusBar()->currentMessage()));
    QCOMPARE(sheetDialogs, meanwhile == QLatin1String("another") ? 2 : 1);
    if (meanwhile == QLatin1String("project")) {
        QVERIFY(!table);
        return;
    }
    // One step: the deletion, or the second import; none for the import given up.
    QCOMPARE(w->history()->count(), steps + 1);
    QVERIFY(!w->history()->settled.contains(QStringLiteral("First.xlsx")));
    if (meanwhile == QLatin1String("another")) {
        QCOMPARE(pathShown(w->ui->ledtFilePath_table), second);
        QCOMPARE(t->p_tableData->LineList->size(), 4);
        QVERIFY(w->history()->settled.contains(QStringLiteral("Second.xlsx")));
    } else {
        QVERIFY(!table);
    }
}

void tst_TablePage::importTakenWhileAStepWaitsForItsLines_data()
{
    // The step the operator takes right after choosing the block, which then waits for the lines
    // of another program's table beside the window.
    QTest::addColumn<bool>("undo");
    QTest::newRow("an undo") << true;
    QTest::newRow("a redo") << false;
}

// A block built while an undo or redo waits for its tables' lines is taken in once the step is
// made, as the import's own step after it: taken before, it went into a program the step then read
// again from its text, and the import was gone without a word or a step.
void tst_TablePage::importTakenWhileAStepWaitsForItsLines()
{
    QFETCH(bool, undo);
    std::unique_ptr<MainWindow> w(windowWithTable());
    CLedScreen *screen = curScreen();
    w->addProgram();
    w->AddNewItem(LED_Type_Table);
    for (CLedProgram *program : qAsConst(*screen->programs)) {
        CLedTableWidget *t = tableOf(program->regions->first());
        QVERIFY(t);
        giveTable(t);
        t->finishRender();
    }
    w->recordChange();
    // The second program renamed: the step's undo and redo read its table's lines again, the first
    // program, whose table imports, staying as it is.
    CLedProgram *second = screen->programs->at(1);
    const QString name = second->Name;
    second->Name = QStringLiteral("Renamed");
    w->recordChange();
    if (!undo) {
        w->actionUndo->trigger();
        QVERIFY(!w->restoreUnderWay());
        QCOMPARE(screen->programs->at(1)->Name, name);
    }
    const int steps = w->history()->index();
    select(w.get(), 0);
    QPointer<CLedTableWidget> table(tableOf(curRegion()));
    QVERIFY(table && table == tableOf(screen->programs->first()->regions->first()));
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("Imported.xlsx"));
    QVERIFY(QFile::copy(fixture, path));

    const qint64 inline_ = w->restoreInlineChars;
    const auto restore = qScopeGuard([&] { w->restoreInlineChars = inline_; });
    // Once the chooser is answered the block is built; the step comes from the event loop, after
    // the block is built and before the window hears of it.
    bool stepWaited = false;
    gPromptDialog = [&](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->sbRowValid->setValue(4);
        dialog->sbColValid->setValue(3);
        dialog->btnOK->click();
        QTimer::singleShot(0, w.get(), [&] {
            CLedTableWidget::stopLoads();
            w->restoreInlineChars = 0;
            (undo ? w->actionUndo : w->actionRedo)->trigger();
            stepWaited = w->restoreUnderWay();
        });
        return dialog->result();
    };
    openChoices << path;
    w->ui->btnOpen_table->click();
    QTRY_VERIFY_WITH_TIMEOUT(stepWaited, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->restoreUnderWay(), 10000);
    // The import taken, or its table gone (checked below).
    (void)QTest::qWaitFor([&] { return !table || table->m_TextFile == path; }, 10000);
    CLedTableWidget::stopLoads();
    QTest::qWait(50);
    runDeferredDeletes();

    QVERIFY(critical.isEmpty());
    QCOMPARE(screen->programs->at(1)->Name, undo ? name : QStringLiteral("Renamed"));
    QVERIFY2(table, "the table importing was read again from the step's text");
    QCOMPARE(table->m_TextFile, path);
    QCOMPARE(table->p_tableData->LineList->size(), 4);
    // The step, then the import's own.
    QCOMPARE(w->history()->index(), undo ? steps : steps + 2);
    QVERIFY(w->history()->settled.contains(QStringLiteral("Imported.xlsx")));
    QCOMPARE(w->history()->settled, screen->historyXml());
    // Undone, the import goes and the step stays made.
    w->restoreInlineChars = inline_;
    w->actionUndo->trigger();
    QTRY_VERIFY(!w->restoreUnderWay());
    QCOMPARE(screen->programs->at(1)->Name, undo ? name : QStringLiteral("Renamed"));
    QVERIFY(!w->history()->settled.contains(QStringLiteral("Imported.xlsx")));
}

void tst_TablePage::screenshots()
{
    const QString artifacts = QStringLiteral(KARVELLO_ARTIFACTS);
    QDir().mkpath(artifacts);
    const QFont saved = QApplication::font();
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("tables.xlsx"));
    QVERIFY(QFile::copy(fixture, path));
    for (const QString &language : {QStringLiteral("english"), QStringLiteral("chinese")}) {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
        loadGlobalText();
        std::unique_ptr<MainWindow> w(windowWithTable());
        w->loadLanguage();
        w->resize(1280, 800);
        w->show();
        select(w.get(), 0);
        openChoices << path;
        // The sheet dialog as the operator sees it once the workbook is read, then OK.
        QTimer poll;
        poll.start(20);
        connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<CDlgTableInfo *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            dialog->grab().save(artifacts + QStringLiteral("/table_sheets_") + language + QStringLiteral(".png"));
            for (QLabel *l : dialog->findChildren<QLabel *>())
                QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(), qPrintable(l->text()));
            dialog->btnOK->click();
        });
        QFile::remove(artifacts + QStringLiteral("/table_sheets_") + language + QStringLiteral(".png"));
        w->ui->btnOpen_table->click();
        QTRY_VERIFY(QFile::exists(artifacts + QStringLiteral("/table_sheets_") + language + QStringLiteral(".png")));
        select(w.get(), 0);
        QTest::qWait(50);
        QVERIFY(w->ui->pageTable->grab().save(artifacts + QStringLiteral("/table_page_") + language + QStringLiteral(".png")));
        QVERIFY(w->grab().save(artifacts + QStringLiteral("/table_window_") + language + QStringLiteral(".png")));
        for (QAbstractButton *b : w->ui->pageTable->findChildren<QAbstractButton *>()) {
            if (qobject_cast<QPushButton *>(b) && b->text().isEmpty())
                continue; // colour buttons
            QVERIFY2(!b->text().isEmpty(), qPrintable(b->objectName()));
        }
        for (QLabel *l : w->ui->pageTable->findChildren<QLabel *>())
            QVERIFY2(!l->text().isEmpty(), qPrintable(l->objectName()));
    }
    QApplication::setFont(saved);
}

QTEST_MAIN(tst_TablePage)
#include "tst_tablepage.moc"
