// The table page through the real main window: filling from a table region, the override switches
// and their value widgets, the colour buttons, the mode controls, the workbook import with its
// messages, and the page's look in English and Chinese.

#include "projectfixture.h"

#include "cdlgtableinfo.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "ledrichtext.h"
#include "promptbox.h"

#include "../support/stallwatch.h"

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
    void importFailures_data();
    void importFailures();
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

    QList<QColor> colourAsked;
    QColor colourChoice;
    QList<Shown> critical;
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
    QCOMPARE(ui->ledtFilePath_table->text(), QStringLiteral("sheet.xlsx"));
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
    QCOMPARE(ui->fcb_text->currentIndex(), -1); // a family the list does not have selects nothing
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
    QCOMPARE(t->m_TextFile, path);
    QCOMPARE(w->ui->ledtFilePath_table->text(), path);
    QCOMPARE(t->p_tableData->LineList->size(), 4);
    QVERIFY(critical.isEmpty());
    // The next dialog starts in the workbook's folder.
    w->ui->btnOpen_table->click();
    QCOMPARE(dialogCalls.last().at(1), QFileInfo(path).absolutePath());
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
    QTest::newRow("a pipe nobody writes") << "stalled.xlsx" << QByteArray() << "Prompt"
                                          << "The workbook could not be read: %1 is no file but a pipe or a device" << "pipe";
    QTest::newRow("a link to an endless device") << "zeros.xls" << QByteArray() << "Prompt"
                                                 << "The workbook could not be read: %1 is no file but a pipe or a device" << "device";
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
        text = text.arg(QDir::toNativeSeparators(path));
    } else if (kind == QLatin1String("device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        text = text.arg(QDir::toNativeSeparators(path));
    } else if (!name.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    openChoices << path;
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {path});
    w->ui->btnOpen_table->click();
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
        // The sheet dialog as the operator sees it, then OK.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<CDlgTableInfo *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->grab().save(artifacts + QStringLiteral("/table_sheets_") + language + QStringLiteral(".png"));
            for (QLabel *l : dialog->findChildren<QLabel *>())
                QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(), qPrintable(l->text()));
            dialog->btnOK->click();
        });
        w->ui->btnOpen_table->click();
        QVERIFY(QFile::exists(artifacts + QStringLiteral("/table_sheets_") + language + QStringLiteral(".png")));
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
