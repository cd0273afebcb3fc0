// The table region: the HTML of a table and its cells, line heights and pages, the overrides and
// their setters, the project keys, rendering and export, and the import of worksheets from the
// workbook in tests/ledclass/data (made by make_tables.py there).

#include <QtTest>
#include <QtWidgets>

#include <atomic>

#include "../support/loopprobe.h"
#include "../support/regionscratch.h"
#include "../support/storedzip.h"
#include "../support/turnprobe.h"

#include "cdlgtableinfo.h"
#include "cfreenode.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "cledtext.h"
#include "cxlsxworkbook.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "ledsizecache.h"
#include "ledxmlnodes.h"
#include "promptbox.h"

#include <memory>

#include <sys/resource.h>

namespace {

const QString fixture = QStringLiteral(KARVELLO_SOURCE_DIR "/tests/ledclass/data/tables.xlsx");

// A cell as an import leaves it: spans and escaped text filled, the attribute marker kept.
CLedTableCell *importedCell(const QString &text, int colspan = 1, int rowspan = 1)
{
    auto *cell = new CLedTableCell;
    cell->Cell = QStringLiteral("<td colspan=%1 rowspan=%2%4>").arg(colspan).arg(rowspan) + escapeCellText(text)
        + QStringLiteral("</td>");
    cell->Value = text;
    return cell;
}

// lines x columns cells of one-letter texts, or of text when given, as an import of that block
// leaves them.
void fillTable(CLedTableData *table, int lines, int columns, const QString &text = QString())
{
    table->clearLines();
    table->TableHead = gTableHeadTemplate.arg(QString::number(columns) + QStringLiteral("%1"), QStringLiteral("%2"));
    for (int l = 0; l < lines; ++l) {
        auto *line = new CLedTableLine;
        for (int c = 0; c < columns; ++c)
            line->CellInfo->append(importedCell(text.isEmpty() ? QString(QChar('A' + c)) : text));
        table->LineList->append(line);
    }
}

QString keyText(CFreeNode *node, const QString &key)
{
    std::unique_ptr<QList<CFreeNode *>> list(node->children(QStringLiteral("Attribute")));
    QString text;
    for (CFreeNode *a : *list) {
        if (a->attribute(QStringLiteral("Name")) == key)
            text = a->text();
        delete a;
    }
    return text;
}

// Imports as the window does, the workbook read on a worker, and waits for the end: the result, or
// -1 when none came.
int loadAndWait(CLedTableWidget *w, const QString &path)
{
    QSignalSpy loaded(w, &CLedTableWidget::tableLoaded);
    w->loadTable(path);
    if (!loaded.wait(10000))
        return -1;
    return loaded.first().first().toInt();
}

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

class tst_CLedTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { pinTextFontSubstitutions(); }
    void init();
    void cleanup();
    void helpers_data();
    void helpers();
    void tableHtml_data();
    void tableHtml();
    void cellTextStaysText();
    void splitPages_data();
    void splitPages();
    void newRegionKeys();
    void projectRoundTrip();
    void linesWrittenAsTheDocumentWritesThem();
    void linesReadGivenUp();
    void linesReadAsTheDocumentReadsThem_data();
    void linesReadAsTheDocumentReadsThem();
    void sizeKeptUntilACellChanges_data();
    void linesTextKeptUntilACellChanges_data() { sizeKeptUntilACellChanges_data(); }
    void linesTextKeptUntilACellChanges();
    void sizeKeptUntilACellChanges();
    void linesKeyKeptUntilACellChanges_data();
    void linesKeyKeptUntilACellChanges();
    void ownFileKeyKeptPerKind_data();
    void ownFileKeyKeptPerKind();
    void overrideSetters();
    void renderingPagesAndExport();
    void renderingMatchesAnEditorsPicture_data();
    void renderingMatchesAnEditorsPicture();
    void supersededRenderNeverShown_data();
    void supersededRenderNeverShown();
    void regionGoesDuringRender_data();
    void regionGoesDuringRender();
    void pictureTooLargeToHold();
    void emptinessWithoutARender_data();
    void emptinessWithoutARender();
    void noRegionSentWithoutPicture_data();
    void noRegionSentWithoutPicture();
    void exportTakesTheFinishedPicture_data();
    void exportTakesTheFinishedPicture();
    void renderCopyLeavesTimersTheirTurn_data();
    void renderCopyLeavesTimersTheirTurn();
    void wideTableShowsWhatTheWholePictureGives_data();
    void wideTableShowsWhatTheWholePictureGives();
    void stripDrawnWithTheRender_data();
    void stripDrawnWithTheRender();
    void reshapeRendersOnlyForColumnsNotHeld_data();
    void reshapeRendersOnlyForColumnsNotHeld();
    void workbookSheets();
    void importBlock_data();
    void importBlock();
    void importCellFormats();
    void importThroughDialog();
    void regionGoneWhileChoosing();
    void largeBlockHoldsNoTurn();
    void givenUpWhileBuilding_data();
    void givenUpWhileBuilding();
    void brokenWorkbooks_data();
    void brokenWorkbooks();
    void sharedStringsAndColours();
    void boundedImports_data();
    void boundedImports();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_parent;
};

void tst_CLedTable::init()
{
    enterRegionScratch(m_dir, m_parent, QSize(512, 256));
}

void tst_CLedTable::cleanup()
{
    resetPromptHooks();
    m_parent.reset();
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

void tst_CLedTable::helpers_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("red") << colorToHtml(255) << "#FF0000";
    QTest::newRow("blue") << colorToHtml(0xFF0000) << "#0000FF";
    QTest::newRow("small byte") << colorToHtml(5) << "#050000";
    QTest::newRow("minus one") << colorToHtml(-1) << "#FFFFFF";
    QTest::newRow("bytes in front") << colorBytesToHex(0x123456, 2, false) << "3456";
    QTest::newRow("no style") << fontStyleToCss(0) << "";
    QTest::newRow("all styles") << fontStyleToCss(7 | 8)
                                << "font-weight:bold;font-style:italic;text-decoration:underline;";
    QTest::newRow("h unset") << alignHToHtml(XlAlignUnset) << "center";
    QTest::newRow("h right") << alignHToHtml(XlAlignRight) << "right";
    QTest::newRow("v unset") << alignVToHtml(XlAlignUnset) << "middle";
    QTest::newRow("v top") << alignVToHtml(XlAlignTop) << "top";
    QTest::newRow("h index 3") << QString::number(alignHFromIndex(3)) << "-4108";
    QTest::newRow("h index 2") << QString::number(alignHFromIndex(2)) << "-4152";
    QTest::newRow("v index 0") << QString::number(alignVFromIndex(0)) << "-4160";
    QTest::newRow("end right") << QString::number(isAlignEnd(XlAlignRight)) << "1";
    QTest::newRow("end bottom") << QString::number(isAlignEnd(XlAlignBottom)) << "1";
    QTest::newRow("end centre") << QString::number(isAlignEnd(XlAlignCenter)) << "0";
    QTest::newRow("border none") << QString::number(borderWidthFromWeight(XlBorderNone)) << "0";
    QTest::newRow("border thin") << QString::number(borderWidthFromWeight(XlThin)) << "1";
    QTest::newRow("border medium") << QString::number(borderWidthFromWeight(XlMedium)) << "2";
    QTest::newRow("border thick") << QString::number(borderWidthFromWeight(XlThick)) << "3";
    QTest::newRow("border unknown") << QString::number(borderWidthFromWeight(-2)) << "1";
}

void tst_CLedTable::helpers()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void tst_CLedTable::tableHtml_data()
{
    QTest::addColumn<bool>("overridesClear");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("expected");
    const QString cellDefaults = QStringLiteral(
        "<td colspan=1 rowspan=1 align=left valign=bottom width=100 "
        "style='font-size:16px;font-family:Arial;color:#FF0000;font-weight:bold;'>Name</td>");
    QTest::newRow("worked example")
        << false << true
        << QStringLiteral("<html><body><table cellspacing=0 cellpadding=0 cols=2 bgColor=#000000 border=1 "
                          "style='border-color:#FF0000'><tr>")
            + cellDefaults + QStringLiteral("</tr></table></body></html>");
    QTest::newRow("never imported")
        << false << false
        << QStringLiteral("<html><body><table cellspacing=0 cellpadding=0 cols= bgColor=#000000 border=1 "
                          "style='border-color:#FF0000'><tr>")
            + cellDefaults + QStringLiteral("</tr></table></body></html>");
    QTest::newRow("overrides clear")
        << true << true
        << QStringLiteral("<html><body><table cellspacing=0 cellpadding=0 cols=2 border=2 "
                          "style='border-color:#000000'><tr><td colspan=1 rowspan=1 align=left valign=bottom "
                          "width=48 bgColor=#FFFFFF style='font-size:10px;font-family:Arial;color:#000000;"
                          "font-weight:bold;'>Name</td></tr></table></body></html>");
}

void tst_CLedTable::tableHtml()
{
    QFETCH(bool, overridesClear);
    QFETCH(bool, imported);
    QFETCH(QString, expected);
    CLedTableData table;
    if (imported)
        table.TableHead = gTableHeadTemplate.arg(QStringLiteral("2%1"), QStringLiteral("%2"));
    table.BorderWeight = 2;
    table.BorderColor = 0;
    CLedTableCell *cell = importedCell(QStringLiteral("Name"));
    cell->AlignH = XlAlignLeft;
    cell->AlignV = XlAlignBottom;
    cell->Width = 48;
    cell->BgColor = 0xFFFFFF;
    cell->Font_family = QStringLiteral("Arial");
    cell->Font_size = 10;
    cell->Font_color = 0;
    cell->Font_style = 1;
    auto *line = new CLedTableLine;
    line->CellInfo->append(cell);
    table.LineList->append(line);
    if (overridesClear) {
        CLedTableFormat *f = table.TableFormat;
        f->FBorderWeight_Checked = f->FBorderColor_Checked = f->FCellWidth_Checked = f->FCellHeight_Checked = false;
        f->FBgColor_Checked = f->FFontSize_Checked = f->FFontColor_Checked = false;
    }
    QCOMPARE(table.toHtml(-1, -1), expected);
    // A range of no lines keeps the table element and nothing in it.
    QVERIFY(table.toHtml(1, -1).contains(QStringLiteral("'></table>")));
}

void tst_CLedTable::cellTextStaysText()
{
    // Markup and marker-like text in a cell come out as the cell's text, not as markup.
    CLedTableData table;
    fillTable(&table, 0, 0);
    auto *line = new CLedTableLine;
    line->CellInfo->append(importedCell(QStringLiteral("a<b & %4 %1")));
    table.LineList->append(line);
    const QString html = table.toHtml(-1, -1);
    QTextDocument document;
    document.setHtml(html);
    QCOMPARE(document.toPlainText().trimmed(), QStringLiteral("a<b & %4 %1"));
    QCOMPARE(html.count(QStringLiteral("<td")), 1);
}

void tst_CLedTable::splitPages_data()
{
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QList<QRect>>("pages");
    QTest::newRow("no lines") << QList<int>{} << 1 << QList<QRect>{};
    QTest::newRow("three fit exactly") << QList<int>{40, 40, 40} << 1 << QList<QRect>{QRect(0, 0, 50, 128)};
    QTest::newRow("four lines") << QList<int>{40, 40, 40, 40} << 1
                                << QList<QRect>{QRect(0, 0, 50, 128), QRect(0, 126, 50, 44)};
    QTest::newRow("one tall line") << QList<int>{200} << 1 << QList<QRect>{QRect(0, 0, 50, 204)};
    QTest::newRow("no border") << QList<int>{60, 70} << 0
                               << QList<QRect>{QRect(0, 0, 50, 60), QRect(0, 60, 50, 70)};
    QTest::newRow("tall after short") << QList<int>{20, 200, 10} << 1
                                      << QList<QRect>{QRect(0, 0, 50, 24), QRect(0, 22, 50, 204),
                                                      QRect(0, 224, 50, 14)};
}

void tst_CLedTable::splitPages()
{
    QFETCH(QList<int>, heights);
    QFETCH(int, weight);
    QFETCH(QList<QRect>, pages);
    CLedTableData table;
    table.TableFormat->FBorderWeight = weight;
    fillTable(&table, heights.size(), 1);
    for (int i = 0; i < heights.size(); ++i)
        table.LineList->at(i)->LineHeight = heights.at(i);
    QList<QRect> result;
    table.splitPages(&result, 50, 128);
    QCOMPARE(result, pages);
}

void tst_CLedTable::newRegionKeys()
{
    CLedTable region(m_parent.get(), 0, 0, 63, 63);
    CLedTableWidget *w = region.tableWidget();
    QCOMPARE(region.type, int(LED_Type_Table));
    QCOMPARE(region.name, QStringLiteral("Table"));
    QVERIFY(w->m_TextFile.isEmpty());
    QVERIFY(w->isContinue());
    QCOMPARE(w->continueEffect(), 1);
    QCOMPARE(w->continueInterval(), 1);
    QCOMPARE(w->m_HAlign, Qt::Alignment(Qt::AlignLeft));
    QVERIFY(region.isEmpty());
    QCOMPARE(region.downFilesSize(false), qint64(0));

    CFreeNode program(QStringLiteral("Node"));
    region.saveToXml(&program);
    std::unique_ptr<CFreeNode> node(program.findPath(QStringLiteral("Node")));
    QVERIFY(node);
    QCOMPARE(keyText(node.get(), QStringLiteral("TextEdit")), QString());
    QCOMPARE(keyText(node.get(), QStringLiteral("TableHead")), gTableHeadTemplate);
    QCOMPARE(keyText(node.get(), QStringLiteral("BorderColor")), QStringLiteral("0"));
    QCOMPARE(keyText(node.get(), QStringLiteral("BorderWeight")), QStringLiteral("0"));
    std::unique_ptr<QList<CFreeNode *>> keys(node->children(QStringLiteral("Attribute")));
    QStringList order;
    CFreeNode *format = nullptr;
    for (CFreeNode *a : *keys) {
        order << a->attribute(QStringLiteral("Name"));
        if (order.last() == QLatin1String("TableFormat"))
            format = a;
    }
    QCOMPARE(order.mid(order.indexOf(QStringLiteral("TextEdit"))),
             (QStringList{"TextEdit", "TableHead", "BorderColor", "BorderWeight", "TableFormat", "LineList",
                          "EffectPlay", "EffectClear", "IntervalPlay", "IntervalRemain", "IntervalClear"}));
    QVERIFY(format);
    QStringList properties;
    for (int n = 0; n < format->childCount(); ++n) {
        std::unique_ptr<CFreeNode> p(format->childAt(n));
        properties << p->attribute(QStringLiteral("Name")) + QLatin1Char('=') + p->attribute(QStringLiteral("Checked"))
                + QLatin1Char('/') + p->attribute(QStringLiteral("Value"));
    }
    QCOMPARE(properties, (QStringList{"FBorderWeight=1/1", "FBorderColor=1/255", "FCellWidth=1/100",
                                      "FCellHeight=1/20", "FCellAlignH=0/-4018", "FCellAlignV=0/-4018",
                                      "FBgColor=1/0", "FFontFamily=0/Tahoma", "FFontColor=1/255",
                                      "FFontSize=1/16", "FFontStyle=0/0"}));
    qDeleteAll(*keys);
}

// The file key a project stores with a region: a text region keeps its rich-text file inside
// work/ (a rich-text file elsewhere by its name alone; anything else is replaced, and the log says
// so); a table's key names the workbook it was imported from, wherever that lies, and is read back
// as written without a word in the log.
// The lines written straight as text (a program's history and file text) are the bytes the
// document writes for them, whatever the cells hold: markup, quotes, line ends, tabs, characters
// outside the basic plane, text that looks like the stand-in, empty values, lines without cells,
// a table never imported; and a project's file made from those texts is the file made whole.
void tst_CLedTable::linesWrittenAsTheDocumentWritesThem()
{
    const QStringList values = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("a<b & c>d \"quoted\" 'single'"),
        QStringLiteral("line\nbreak\r\nand\ttab"),
        QStringLiteral("]]> <![CDATA[x]]> &amp; &#x41;"),
        QString::fromUtf8("价格 ÄÖÜ"),
        QStringLiteral("<Attribute Name=\"LineList\" Splice=\"0-0\"/>"),
        QStringLiteral("  leading and trailing  "),
    };
    auto *screen = new CLedScreen(m_parent.get(), 512, 256);
    const auto dropScreen = qScopeGuard([screen] { delete screen; });
    screen->ID = QStringLiteral("{00000000-0000-0000-0000-0000000000c1}");
    QList<CLedTableWidget *> tables;
    for (int p = 0; p < 2; ++p) {
        auto *program = new CLedProgram(screen);
        program->ID = QStringLiteral("{00000000-0000-0000-0000-00000000010%1}").arg(p);
        program->No = p + 1;
        screen->programs->append(program);
        // Two tables in the first program, one never imported; one in the second.
        for (int r = 0; r < 2 - p; ++r) {
            auto *region = new CLedTable(program, 0, 0, 127, 63);
            program->regions->append(region);
            tables << region->tableWidget();
        }
    }
    CLedTableData *data = tables.at(0)->p_tableData;
    fillTable(data, 0, 0);
    const auto addLines = [data](const QStringList &texts) {
        for (int l = 0; l < texts.size(); ++l) {
            auto *line = new CLedTableLine;
            line->LineHeight = l == 1 ? -1 : 10 * l;
            for (int c = 0; c < texts.size(); ++c) {
                CLedTableCell *cell = importedCell(texts.at((l + c) % texts.size()));
                cell->Font_family = texts.at(c);
                cell->Font_style = quint8(255 - c);
                cell->Font_color = -c;
                cell->BgColor = 0xFFFFFF;
                cell->Width = c;
                cell->Height = l;
                cell->AlignH = XlAlignRight;
                cell->AlignV = XlAlignTop;
                line->CellInfo->append(cell);
            }
            data->LineList->append(line);
        }
        data->LineList->append(new CLedTableLine);
    };
    addLines(values);
    fillTable(tables.at(2)->p_tableData, 3, 2);

    const auto sameAsTheDocument = [&tables] {
        for (CLedTableWidget *t : qAsConst(tables)) {
            CFreeNode holder(QStringLiteral("Node"));
            t->saveAttributes(&holder);
            std::unique_ptr<QList<CFreeNode *>> keys(holder.children(QStringLiteral("Attribute")));
            std::unique_ptr<CFreeNode> lines;
            for (CFreeNode *key : *keys) {
                if (key->attribute(QStringLiteral("Name")) == QLatin1String("LineList"))
                    lines.reset(key);
                else
                    delete key;
            }
            QVERIFY(lines);
            for (int depth : {0, 1, 3})
                QCOMPARE(t->linesElementText(depth), lines->fileLayoutElementText(depth));
        }
    };
    sameAsTheDocument();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(tables.at(0)->linesElementText(3).contains(QStringLiteral("&lt;Attribute Name=&quot;LineList&quot;")));
    QVERIFY(tables.at(1)->linesElementText(0).endsWith(QStringLiteral("<Attribute Name=\"LineList\"/>\n")));

    // The file made from the programs' texts is the file made whole.
    QString wholePath = m_dir->filePath(QStringLiteral("whole.led"));
    QString partsPath = m_dir->filePath(QStringLiteral("parts.led"));
    QVERIFY(screen->saveProject(wholePath, false));
    QVERIFY(screen->saveProject(partsPath, true));
    QFile wholeFile(wholePath);
    QFile partsFile(partsPath);
    QVERIFY(wholeFile.open(QIODevice::ReadOnly));
    QVERIFY(partsFile.open(QIODevice::ReadOnly));
    const QByteArray whole = wholeFile.readAll();
    QVERIFY(whole.contains("<CellInfo "));
    QCOMPARE(partsFile.readAll(), whole);
    const QString history = screen->historyXml();
    QVERIFY(history.contains(tables.at(2)->linesElementText(3)));
    QVERIFY(!history.contains(QStringLiteral("<Attribute Name=\"LineList\" Splice=")));

    // Characters outside the basic plane.
    addLines({QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("a\xF0\x9F\x98\x80" "b")});
    sameAsTheDocument();
}

namespace {

// Every field of every cell of the lines, for comparing two readings.
QStringList linesFields(const QList<CLedTableLine *> &lines)
{
    QStringList fields;
    for (const CLedTableLine *line : lines) {
        fields << QStringLiteral("line %1, %2 cells").arg(line->LineHeight).arg(line->CellInfo->size());
        for (const CLedTableCell *c : *line->CellInfo) {
            fields << c->Cell << c->Value << c->Font_family
                   << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                          .arg(c->Width).arg(c->Height).arg(c->AlignH).arg(c->AlignV)
                          .arg(c->BgColor).arg(c->Font_size).arg(c->Font_color).arg(c->Font_style);
        }
    }
    return fields;
}

} // namespace

// The lines read back straight from their text are those the document reads from it, field for
// field, or the text is left to the document: also where the document reads a value otherwise than
// it was written (a carriage return, white space alone, a character XML does not allow), and where
// the text is not as the writer writes it though the document reads it the same.
void tst_CLedTable::linesReadAsTheDocumentReadsThem_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("family");
    // Replaced in the written text, as a text not made by the writer would have it.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("instead");
    QTest::addColumn<bool>("readStraight");
    QTest::newRow("plain") << "plain" << "Arial" << QString() << QString() << true;
    QTest::newRow("empty value") << QString() << QString() << QString() << QString() << true;
    QTest::newRow("markup characters") << "a<b & c>d \"quoted\" 'single' ]]>" << "Fam \"ily\" <&>"
                                       << QString() << QString() << true;
    QTest::newRow("line ends and tabs") << "line\nbreak\tand tab\n" << "a\nb\tc\rd" << QString() << QString() << true;
    QTest::newRow("spaces around") << "  leading and trailing  " << " f " << QString() << QString() << true;
    QTest::newRow("outside the basic plane") << QString::fromUtf8("a\xF0\x9F\x98\x80" "b 价格") << QString::fromUtf8("\xF0\x9F\x98\x80")
                                             << QString() << QString() << true;
    QTest::newRow("a stand-in as a value") << QStringLiteral("<Attribute Name=\"LineList\" Splice=\"0-0\"/>") << "x"
                                           << QString() << QString() << true;
    QTest::newRow("carriage return in a value") << "a\r\nb" << "x" << QString() << QString() << false;
    QTest::newRow("white space alone") << " \n\t " << "x" << QString() << QString() << false;
    QTest::newRow("a control character") << QStringLiteral("a\x01z") << "x" << QString() << QString() << false;
    QTest::newRow("a lone surrogate") << QString(QChar(0xD83D)) + QStringLiteral("z") << "x" << QString() << QString() << false;
    QTest::newRow("a number written otherwise") << "v" << "x" << " Width=\"7\"" << " Width=\"07\"" << false;
    QTest::newRow("a reference the writer does not write") << "a&b" << "x" << "&amp;" << "&#38;" << false;
    QTest::newRow("a line end written plainly in a key") << "v" << "a\nb" << "a&#xa;b" << "a\nb" << false;
    QTest::newRow("attributes in another order") << "v" << "x" << " AlignH=\"-4152\" AlignV=\"-4160\""
                                                  << " AlignV=\"-4160\" AlignH=\"-4152\"" << false;
}

void tst_CLedTable::linesReadAsTheDocumentReadsThem()
{
    QFETCH(QString, value);
    QFETCH(QString, family);
    QFETCH(QString, written);
    QFETCH(QString, instead);
    QFETCH(bool, readStraight);
    QList<CLedTableLine *> lines;
    const auto freeLines = [](QList<CLedTableLine *> &list) {
        for (CLedTableLine *line : qAsConst(list)) {
            line->clearCells();
            delete line;
        }
        list.clear();
    };
    const auto dropLines = qScopeGuard([&] { freeLines(lines); });
    for (int l = 0; l < 3; ++l) {
        auto *line = new CLedTableLine;
        line->LineHeight = l == 1 ? -1 : 17 * l;
        // The last line has no cell.
        for (int c = 0; l < 2 && c < 3; ++c) {
            CLedTableCell *cell = importedCell(c == 1 ? value : QStringLiteral("c%1").arg(c));
            cell->Font_family = family;
            cell->Font_style = quint8(c == 2 ? 255 : c);
            cell->Font_color = c == 2 ? std::numeric_limits<int>::min() : 0xFF;
            cell->BgColor = c == 2 ? std::numeric_limits<int>::max() : -1;
            cell->Width = 7;
            cell->Height = l;
            cell->AlignH = XlAlignRight;
            cell->AlignV = XlAlignTop;
            line->CellInfo->append(cell);
        }
        lines.append(line);
    }
    for (int depth : {0, 3}) {
        QString text = CLedTableWidget::linesText(lines, depth);
        if (!written.isEmpty()) {
            QVERIFY2(text.contains(written), qPrintable(text));
            text.replace(written, instead);
        }
        // Through the document, as a project's text is read.
        CFreeNode holder(QStringLiteral("Node"));
        QStringList byDocument;
        // A character XML does not allow may leave the text unread by the document.
        if (holder.setContent(QStringLiteral("<Node>\n") + text + QStringLiteral("</Node>\n"))) {
            std::unique_ptr<CFreeNode> element(holder.childAt(0));
            QVERIFY(element);
            CLedTableWidget documentTable(m_parent.get(), QRect(0, 0, 63, 31));
            documentTable.loadAttributes({element.get()});
            byDocument = linesFields(*documentTable.p_tableData->LineList);
            QCOMPARE(byDocument.size(), linesFields(lines).size());
        }

        QList<CLedTableLine *> straight;
        const auto dropStraight = qScopeGuard([&] { freeLines(straight); });
        const bool read = CLedTableWidget::readLinesText(text, depth, &straight);
        QCOMPARE(read, readStraight);
        if (read) {
            QCOMPARE(linesFields(straight), byDocument);
            QCOMPARE(linesFields(straight), linesFields(lines));
            // Another text around it, or a part of it, is no element of lines.
            QVERIFY(!CLedTableWidget::readLinesText(text + QStringLiteral(" "), depth, &straight));
            QVERIFY(!CLedTableWidget::readLinesText(QStringView(text).left(text.size() - 2), depth, &straight));
            QVERIFY(!CLedTableWidget::readLinesText(text, depth + 1, &straight));
            QCOMPARE(straight.size(), 3);
        } else {
            QVERIFY(straight.isEmpty());
        }
    }
}

// An undo given up on its worker stops reading a table's lines instead of reading tens of
// thousands of cells to their end while the next undo waits behind it.
void tst_CLedTable::linesReadGivenUp()
{
    const auto freeLines = [](QList<CLedTableLine *> &list) {
        for (CLedTableLine *line : qAsConst(list)) {
            line->clearCells();
            delete line;
        }
        list.clear();
    };
    QList<CLedTableLine *> lines;
    const auto dropLines = qScopeGuard([&] { freeLines(lines); });
    for (int l = 0; l < 2000; ++l) {
        auto *line = new CLedTableLine;
        line->LineHeight = l % 40;
        line->CellInfo->append(importedCell(QStringLiteral("v%1").arg(l)));
        lines.append(line);
    }
    const QString text = CLedTableWidget::linesText(lines, 2);
    std::atomic<bool> abandoned{false};

    QList<CLedTableLine *> read;
    const auto dropRead = qScopeGuard([&] { freeLines(read); });
    QVERIFY(CLedTableWidget::readLinesText(text, 2, &read, &abandoned));
    QCOMPARE(linesFields(read), linesFields(lines));

    abandoned = true;
    QList<CLedTableLine *> given;
    QVERIFY(!CLedTableWidget::readLinesText(text, 2, &given, &abandoned));
    QVERIFY(given.isEmpty());
}

void tst_CLedTable::sizeKeptUntilACellChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << QString();
    QTest::newRow("a value") << "value";
    QTest::newRow("a cell's markup") << "cell";
    QTest::newRow("a font size") << "font";
    QTest::newRow("a line's height") << "height";
    QTest::newRow("a line more") << "line";
}

// One change to a table, named as the rows of the tests that count what is kept name it: a cell's
// value, its markup or its font size, the height of line n, or a line more; empty: none.
static void changeTable(CLedTableData *data, int n, const QString &change)
{
    CLedTableLine *line = data->LineList->at(n);
    CLedTableCell *cell = line->CellInfo->at(2);
    if (change == QLatin1String("value"))
        cell->Value += QLatin1Char('x');
    else if (change == QLatin1String("cell"))
        cell->Cell.replace(QStringLiteral("colspan=1"), QStringLiteral("colspan=2"));
    else if (change == QLatin1String("font"))
        cell->Font_size += 1;
    else if (change == QLatin1String("height"))
        line->LineHeight += 1;
    else if (change == QLatin1String("line"))
        data->LineList->append(new CLedTableLine);
}

// The size shown for a table region is counted again when anything of its lines changed, and only
// then.
void tst_CLedTable::sizeKeptUntilACellChanges()
{
    QFETCH(QString, change);
    clearDownSizeCache();
    CLedTable region(m_parent.get(), 0, 0, 127, 63);
    CLedTableWidget *w = region.tableWidget();
    fillTable(w->p_tableData, 3, 3);
    const int computations = downSizeComputations();
    const qint64 size = cachedDownFilesSize(&region);
    QCOMPARE(cachedDownFilesSize(&region), size);
    QCOMPARE(downSizeComputations(), computations + 1);

    changeTable(w->p_tableData, 1, change);
    cachedDownFilesSize(&region);
    QCOMPARE(downSizeComputations(), computations + (change.isEmpty() ? 1 : 2));
}

// A large table's lines written for its program's history text are kept and written again only
// when anything of them changed, however it was changed: the program's text always holds the
// lines as they are.
void tst_CLedTable::linesTextKeptUntilACellChanges()
{
    QFETCH(QString, change);
    auto *screen = new CLedScreen(m_parent.get(), 512, 256);
    const auto dropScreen = qScopeGuard([screen] { delete screen; });
    auto *program = new CLedProgram(screen);
    screen->programs->append(program);
    auto *region = new CLedTable(program, 0, 0, 127, 63);
    program->regions->append(region);
    CLedTableWidget *w = region->tableWidget();
    fillTable(w->p_tableData, 100, 30);
    screen->rebuildHistoryText(program);
    const QString before = program->historyText;
    QVERIFY(before.contains(w->linesElementText(3)));

    changeTable(w->p_tableData, 60, change);
    screen->rebuildHistoryText(program);
    QVERIFY(program->historyText.contains(w->linesElementText(3)));
    QCOMPARE(program->historyText == before, change.isEmpty());
}

// A region of lines x columns one-letter cells that has been imported, its picture not yet asked for.
static CLedTableWidget *importedRegion(CLedTable &region, int lines, int columns)
{
    CLedTableWidget *w = region.tableWidget();
    fillTable(w->p_tableData, lines, columns);
    w->m_TextFile = QStringLiteral("sheet.xlsx");
    return w;
}

void tst_CLedTable::linesKeyKeptUntilACellChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rendered"); // the key kept is the render's, counted off the window's thread
    for (const bool rendered : {false, true}) {
        const char *from = rendered ? "the render's key" : "a key counted here";
        QTest::addRow("%s, nothing", from) << QString() << rendered;
        QTest::addRow("%s, a value", from) << "value" << rendered;
        QTest::addRow("%s, a cell's markup", from) << "cell" << rendered;
        QTest::addRow("%s, a font size", from) << "font" << rendered;
        QTest::addRow("%s, a line's height", from) << "height" << rendered;
        QTest::addRow("%s, a line more", from) << "line" << rendered;
    }
}

// The key of a large table's lines is counted once for what they hold and kept, or taken from the
// render that counted it off the window's thread; a change of the lines, made however, has it
// counted anew, and it is always the MD5 of the lines as they are.
void tst_CLedTable::linesKeyKeptUntilACellChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, rendered);
    CLedTable region(m_parent.get(), 0, 0, 127, 63);
    CLedTableWidget *w = importedRegion(region, 100, 30);
    const auto md5 = [w] {
        QCryptographicHash hash(QCryptographicHash::Md5);
        w->addLinesTo(hash);
        return hash.result();
    };
    const int counted = CLedTableWidget::linesKeysCounted();
    if (rendered) {
        QSignalSpy shown(w, &CLedTableWidget::rendered);
        w->reformat(false);
        QVERIFY(shown.wait(60000));
        QVERIFY(!w->renderPending());
    } else {
        w->linesKey();
        QCOMPARE(CLedTableWidget::linesKeysCounted(), counted + 1);
    }
    const int kept = CLedTableWidget::linesKeysCounted();
    const QByteArray before = w->linesKey();
    QCOMPARE(before, md5());
    QCOMPARE(w->linesKey(), before);
    QCOMPARE(CLedTableWidget::linesKeysCounted(), kept);

    changeTable(w->p_tableData, 60, change);
    const QByteArray after = w->linesKey();
    QCOMPARE(after, md5());
    QCOMPARE(after == before, change.isEmpty());
    QCOMPARE(CLedTableWidget::linesKeysCounted(), kept + (change.isEmpty() ? 0 : 1));
    QCOMPARE(w->linesKey(), after);
    QCOMPARE(CLedTableWidget::linesKeysCounted(), kept + (change.isEmpty() ? 0 : 1));
}

void tst_CLedTable::ownFileKeyKeptPerKind_data()
{
    QTest::addColumn<bool>("table");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("kept"); // empty: a fresh file of work/
    QTest::addColumn<bool>("logged");

    QTest::newRow("table, workbook by absolute path") << true << "/home/op/sheets/prices.xlsx"
                                                      << "/home/op/sheets/prices.xlsx" << false;
    QTest::newRow("table, workbook on a Windows drive") << true << QString::fromUtf8("D:\\报价\\2026.xls")
                                                        << QString::fromUtf8("D:\\报价\\2026.xls") << false;
    QTest::newRow("table, workbook beside the working folder") << true << "../shared/q3.xlsx" << "../shared/q3.xlsx"
                                                               << false;
    QTest::newRow("table, never imported") << true << QString() << QString() << false;
    QTest::newRow("text, its own file") << false << "work/{5}.html" << "work/{5}.html" << false;
    QTest::newRow("text, a file out of work/") << false << "/home/op/notes.html" << "work/notes.html" << false;
    QTest::newRow("text, a workbook") << false << "/home/op/sheets/prices.xlsx" << QString() << true;
}

void tst_CLedTable::ownFileKeyKeptPerKind()
{
    QFETCH(bool, table);
    QFETCH(QString, stored);
    QFETCH(QString, kept);
    QFETCH(bool, logged);
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        messages << text;
    });
    CFreeNode node(QStringLiteral("Node"));
    addKey(&node, QStringLiteral("TextEdit"), stored);
    std::unique_ptr<CLedRegion> region;
    if (table)
        region.reset(new CLedTable(m_parent.get(), 0, 0, 63, 31));
    else
        region.reset(new CLedText(m_parent.get(), 0, 0, 63, 31));
    auto *w = qobject_cast<CLedTextWidget *>(region->itemWidget);
    QVERIFY(w);
    w->loadFromXml(&node);
    qInstallMessageHandler(previous);
    QCOMPARE(!messages.filter(QStringLiteral("outside work/")).isEmpty(), logged);
    if (!table && kept.isEmpty())
        QVERIFY(QRegularExpression(QStringLiteral("^work/\\{[0-9a-f-]{36}\\}\\.html$")).match(w->m_TextFile).hasMatch());
    else
        QCOMPARE(w->m_TextFile, kept);
}

void tst_CLedTable::projectRoundTrip()
{
    CFreeNode program(QStringLiteral("Node"));
    {
        CLedTable source(m_parent.get(), 0, 0, 127, 63);
        CLedTableWidget *w = source.tableWidget();
        w->m_TextFile = QStringLiteral("/data/sheets/prices.xlsx");
        fillTable(w->p_tableData, 2, 3);
        CLedTableCell *cell = w->p_tableData->LineList->at(1)->CellInfo->at(2);
        cell->Cell = QStringLiteral("<td colspan=2 rowspan=1%4>x &lt; y</td>");
        cell->Value = QStringLiteral("x < y");
        cell->Width = 77;
        cell->Height = 21;
        cell->AlignH = XlAlignRight;
        cell->AlignV = XlAlignTop;
        cell->BgColor = 0x00FF00;
        cell->Font_family = QStringLiteral("WenQuanYi Zen Hei");
        cell->Font_size = 13;
        cell->Font_color = 0x123456;
        cell->Font_style = 6;
        w->p_tableData->BorderWeight = 254;
        w->p_tableData->BorderColor = 0xABCDEF;
        w->setFontFamilyChecked(true, QStringLiteral("DejaVu Sans"));
        w->setCellAlignVChecked(true, 2);
        w->setBorderWeightChecked(false, 0);
        // The file keeps the line heights of the picture shown.
        w->finishRender();
        source.saveToXml(&program);
        QCOMPARE(w->p_tableData->LineList->at(0)->LineHeight > 0, true);
    }
    // Other tag names under LineList still load as lines and cells.
    QString xml = program.toString();
    xml.replace(QStringLiteral("LineProperty"), QStringLiteral("Row")).replace(QStringLiteral("CellInfo"), QStringLiteral("Col"));
    CFreeNode edited(QStringLiteral("Node"));
    QVERIFY(edited.setContent(xml));
    std::unique_ptr<CFreeNode> node(edited.findPath(QStringLiteral("Node")));
    QVERIFY(node);

    CLedTable region(m_parent.get(), 0, 0, 10, 10);
    region.loadFromXml(node.get());
    CLedTableWidget *w = region.tableWidget();
    CLedTableData *t = w->p_tableData;
    QCOMPARE(w->m_TextFile, QStringLiteral("/data/sheets/prices.xlsx"));
    QCOMPARE(t->LineList->size(), 2);
    QCOMPARE(t->LineList->at(1)->CellInfo->size(), 3);
    QVERIFY(t->LineList->at(0)->LineHeight > 0);
    const CLedTableCell *cell = t->LineList->at(1)->CellInfo->at(2);
    QCOMPARE(cell->Cell, QStringLiteral("<td colspan=2 rowspan=1%4>x &lt; y</td>"));
    QCOMPARE(cell->Value, QStringLiteral("x < y"));
    QCOMPARE(QList<int>({cell->Width, cell->Height, cell->AlignH, cell->AlignV, cell->BgColor, cell->Font_size,
                         cell->Font_color, cell->Font_style}),
             QList<int>({77, 21, XlAlignRight, XlAlignTop, 0x00FF00, 13, 0x123456, 6}));
    QCOMPARE(cell->Font_family, QStringLiteral("WenQuanYi Zen Hei"));
    QCOMPARE(int(t->BorderWeight), 254);
    QCOMPARE(t->BorderColor, 0xABCDEF);
    QVERIFY(t->TableFormat->FFontFamily_Checked);
    QCOMPARE(t->TableFormat->FFontFamily, QStringLiteral("DejaVu Sans"));
    QVERIFY(t->TableFormat->FCellAlignV_Checked);
    QCOMPARE(w->cellAlignVIndex(), 2);
    QVERIFY(!t->TableFormat->FBorderWeight_Checked);
    QCOMPARE(t->TableFormat->FBorderWeight, 1);
    QVERIFY(!region.isEmpty());
}

void tst_CLedTable::overrideSetters()
{
    CLedTable region(m_parent.get(), 0, 0, 127, 63);
    CLedTableWidget *w = region.tableWidget();
    CLedTableFormat *f = w->p_tableData->TableFormat;
    w->m_TextFile = QStringLiteral("sheet.xlsx");
    fillTable(w->p_tableData, 2, 2);
    // A re-rendering measures the lines again, replacing the marker height.
    auto rendered = [&] {
        w->finishRender();
        const bool measured = w->p_tableData->LineList->first()->LineHeight != -1;
        w->p_tableData->LineList->first()->LineHeight = -1;
        return measured;
    };
    rendered();

    w->setBorderWeightChecked(false, 9);
    QVERIFY(!f->FBorderWeight_Checked);
    QCOMPARE(f->FBorderWeight, 1);
    QVERIFY(rendered());
    w->setBorderWeight(5);
    QCOMPARE(f->FBorderWeight, 5);
    QVERIFY(!rendered());
    w->setBorderWeightChecked(false, 7);
    QVERIFY(!rendered());
    w->setBorderWeightChecked(true, 3);
    QCOMPARE(f->FBorderWeight, 3);
    QVERIFY(rendered());
    w->setBorderWeight(4);
    QVERIFY(rendered());

    w->setFontStyleChecked(true, true, false, true);
    QCOMPARE(int(f->FFontStyle), 5);
    w->setFontItalic(true);
    QCOMPARE(int(f->FFontStyle), 7);
    w->setFontBold(false);
    QCOMPARE(int(f->FFontStyle), 6);

    w->setBorderColorChecked(false, Qt::blue);
    w->setBorderColorChecked(true, QColor(0, 0, 255));
    QCOMPARE(f->FBorderColor, 0xFF0000);
    w->setCellAlignH(2);
    QCOMPARE(f->FCellAlignH, int(XlAlignRight));
    QCOMPARE(w->cellAlignHIndex(), 2);
    for (const auto &pair : {qMakePair(int(XlAlignLeft), 0), qMakePair(int(XlAlignCenter), 1),
                             qMakePair(int(XlAlignUnset), 1), qMakePair(int(XlAlignRight), 2)}) {
        f->FCellAlignH = pair.first;
        QCOMPARE(w->cellAlignHIndex(), pair.second);
    }
    w->setCellAlignVChecked(true, 0);
    QCOMPARE(w->cellAlignVIndex(), 0);
    w->setFontSize(30);
    QCOMPARE(f->FFontSize, 30);
    w->setBgColor(QColor(1, 2, 3));
    QCOMPARE(f->FBgColor, 0x030201);
}

void tst_CLedTable::renderingPagesAndExport()
{
    // Four lines of 40-pixel type and a one-pixel border: three lines make the first 128-pixel page.
    CLedTable region(m_parent.get(), 0, 0, 255, 63);
    CLedTableWidget *w = region.tableWidget();
    fillTable(w->p_tableData, 4, 2);
    w->setFontSize(30);
    w->m_TextFile = QStringLiteral("/elsewhere/prices.xlsx");
    w->setContinue(false);
    w->finishRender();
    CLedTableData *t = w->p_tableData;
    const int h = t->LineList->first()->LineHeight;
    QVERIFY(h > 20);
    for (const CLedTableLine *line : *t->LineList)
        QCOMPARE(line->LineHeight, h);
    QVERIFY(w->p_contentPixmap);
    QVERIFY(w->p_contentPixmap->width() >= 200);
    QList<QRect> expected;
    t->splitPages(&expected, w->p_contentPixmap->width(), 128);
    QCOMPARE(*w->p_rectList, expected);
    QVERIFY(w->pageCount() >= 2);
    QCOMPARE(w->curRectIndex(), 0);

    // The content picture: red border at the top-left, black cell background inside.
    const QImage content = w->p_contentPixmap->toImage();
    const QColor border(content.pixel(0, 10));
    QVERIFY2(border.red() > 200 && border.green() < 150 && border.blue() < 150, qPrintable(border.name()));
    QCOMPARE(QColor(content.pixel(50, 3)), QColor(Qt::black));

    CFreeNode program(QStringLiteral("Node"));
    QVERIFY(region.exportForDownLoad(&program));
    std::unique_ptr<CFreeNode> device(program.findPath(QStringLiteral("Node/Node")));
    QVERIFY(device);
    QCOMPARE(device->attribute(QStringLiteral("Level")), QStringLiteral("3"));
    QCOMPARE(device->attribute(QStringLiteral("Type")), QStringLiteral("1"));
    const QImage picture(gDownDir + w->m_DownFile);
    QCOMPARE(picture.size(), QSize(256, 64 * w->pageCount()));
    QStringList files;
    region.appendDownFiles(files);
    QCOMPARE(files, QStringList{w->m_DownFile});

    // Upward movement: the strip is the whole table repeated with its one-pixel gap.
    w->setContinue(true);
    QVERIFY(region.exportForDownLoad(&program));
    QCOMPARE(QImage(gDownDir + w->m_DownFile).width(), 256);
}

// The table's picture is what a rich-text editor without line wrapping shows of the table's HTML,
// drawn at its natural width, less the document's 4-pixel margin on every side: the same pixels
// and line heights however the rendering gets there.
void tst_CLedTable::renderingMatchesAnEditorsPicture_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("border");   // the border weight, 0: the default
    QTest::addColumn<int>("fontSize"); // the font size, 0: the default
    QTest::addColumn<bool>("ownBackgrounds"); // the background override cleared: each cell's own
    QTest::addColumn<QString>("text");        // every cell's text, empty: a letter per column
    QTest::newRow("default overrides") << 3 << 4 << 0 << 0 << false << QString();
    QTest::newRow("thick border, large type") << 5 << 3 << 4 << 30 << false << QString();
    QTest::newRow("cells with their own backgrounds") << 7 << 6 << 1 << 12 << true << QString();
    QTest::newRow("one cell") << 1 << 1 << 2 << 0 << false << QString();
    QTest::newRow("taller than a drawing band") << 90 << 3 << 1 << 30 << false << QString();
    // Marks stacked on a letter reach far above and below its line: their ink crosses the edge
    // between two drawing bands from lines that lie wholly in one of them.
    const QString stacked = QStringLiteral("A") + QString(8, QChar(0x0301)) + QString(8, QChar(0x0323));
    QTest::newRow("marks above and below their line, across a band's edge") << 90 << 3 << 0 << 30 << false << stacked;
}

void tst_CLedTable::renderingMatchesAnEditorsPicture()
{
    QFETCH(int, lines);
    QFETCH(int, columns);
    QFETCH(int, border);
    QFETCH(int, fontSize);
    QFETCH(bool, ownBackgrounds);
    QFETCH(QString, text);
    CLedTable region(m_parent.get(), 0, 0, 255, 63);
    CLedTableWidget *w = region.tableWidget();
    fillTable(w->p_tableData, lines, columns, text);
    w->m_TextFile = QStringLiteral("/elsewhere/prices.xlsx");
    w->setContinue(false);
    // Both overrides are on from the start: their values change.
    if (border)
        w->setBorderWeight(border);
    if (fontSize)
        w->setFontSize(fontSize);
    if (ownBackgrounds)
        w->setBgColorChecked(false, Qt::black);
    w->reformat(false);
    w->finishRender();
    QVERIFY(w->p_contentPixmap);
    QList<int> heights;
    for (const CLedTableLine *line : *w->p_tableData->LineList)
        heights << line->LineHeight;

    // The editor's picture of the same HTML, cut by its margin.
    QTextEdit editor;
    editor.setLineWrapMode(QTextEdit::NoWrap);
    editor.setHtml(w->p_tableData->toHtml(-1, -1));
    std::unique_ptr<QPixmap> rendered(renderTextEdit(&editor, -1));
    QVERIFY(rendered && rendered->width() > 8 && rendered->height() > 8);
    const QImage expected = rendered->copy(4, 4, rendered->width() - 8, rendered->height() - 8).toImage();
    w->p_tableData->measureRows(editor.document());
    QList<int> expectedHeights;
    for (const CLedTableLine *line : *w->p_tableData->LineList)
        expectedHeights << line->LineHeight;
    QCOMPARE(heights, expectedHeights);
    QVERIFY(heights.first() > 0);
    const QImage got = w->p_contentPixmap->toImage().convertToFormat(expected.format());
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
}


// What the program says of a table whose picture it cannot hold.
static QRegularExpression tooLargeToHold()
{
    return QRegularExpression(QStringLiteral("^table picture of \\d+ x \\d+ pixels cannot be held; nothing shown$"));
}

// Caps the process's address space at what it holds now and extra bytes more, keeping the limit
// it had in before; false when either could not be read or set.
static bool capAddressSpace(qint64 extra, rlimit *before)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    qint64 held = -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            held = line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    }
    if (held <= 0 || getrlimit(RLIMIT_AS, before) != 0)
        return false;
    rlimit bounded = *before;
    bounded.rlim_cur = rlim_t(held + extra);
    return setrlimit(RLIMIT_AS, &bounded) == 0;
}

// Edits that follow each other faster than the renders: the region shows the page it had until
// the newest edit's picture is there, and never the picture of an edit that was superseded.
void tst_CLedTable::supersededRenderNeverShown_data()
{
    QTest::addColumn<bool>("started"); // the first render is on the worker when the next edit comes
    QTest::newRow("edit before the first render starts") << false;
    QTest::newRow("edit while the first render runs") << true;
}

void tst_CLedTable::supersededRenderNeverShown()
{
    QFETCH(bool, started);
    CLedTable region(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = importedRegion(region, 300, 8);
    w->setContinue(false);
    w->finishRender();
    QVERIFY(w->p_curPixmap);
    const QImage firstPage = w->p_curPixmap->toImage();

    QList<QSize> shown;
    connect(w, &CLedTableWidget::rendered, w, [&]() { shown << (w->p_contentPixmap ? w->p_contentPixmap->size() : QSize()); });
    QSignalSpy rendered(w, &CLedTableWidget::rendered);
    w->setFontSize(10);
    if (started)
        QCoreApplication::processEvents();
    // The page on show stays while the picture is made.
    QVERIFY(w->renderPending());
    QVERIFY(w->p_curPixmap);
    QCOMPARE(w->p_curPixmap->toImage(), firstPage);
    w->setFontSize(30);
    QVERIFY(rendered.wait(60000));
    // Whatever the worker still had is done and handed back; nothing more is shown.
    CLedTableWidget::stopRenders();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(rendered.count(), 1);
    QVERIFY(!w->renderPending());

    // The picture shown is the one a render of the newest table makes on the spot.
    CLedTable reference(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *r = importedRegion(reference, 300, 8);
    r->setContinue(false);
    r->setFontSize(30);
    r->finishRender();
    QCOMPARE(shown, QList<QSize>{r->p_contentPixmap->size()});
    QVERIFY(w->p_contentPixmap->toImage() == r->p_contentPixmap->toImage());
    QCOMPARE(*w->p_rectList, *r->p_rectList);
    QCOMPARE(w->p_tableData->LineList->first()->LineHeight, r->p_tableData->LineList->first()->LineHeight);
    QVERIFY(w->p_curPixmap->toImage() == r->p_curPixmap->toImage());
}

// The region goes, or the program ends, while its render waits or runs: the render stops on its
// own and touches nothing of the region; the worker serves other regions afterwards.
void tst_CLedTable::regionGoesDuringRender_data()
{
    QTest::addColumn<int>("when"); // 0 region deleted before the render starts, 1 while it runs, 2 program end
    QTest::newRow("region deleted while its render waits") << 0;
    QTest::newRow("region deleted while its render runs") << 1;
    QTest::newRow("program ends while a render runs") << 2;
}

void tst_CLedTable::regionGoesDuringRender()
{
    QFETCH(int, when);
    auto *region = new CLedTable(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = importedRegion(*region, 400, 10);
    w->setContinue(false);
    if (when >= 1)
        QCoreApplication::processEvents();
    QVERIFY(w->renderPending());
    if (when == 2) {
        CLedTableWidget::stopRenders();
        QVERIFY(w->renderPending());
        QVERIFY(!w->p_contentPixmap);
        // A region still there can finish its picture afterwards.
        w->finishRender();
        QVERIFY(w->p_contentPixmap);
    }
    QPointer<CLedTableWidget> widget(w);
    delete region;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(widget.isNull());
    CLedTableWidget::stopRenders();
    QCoreApplication::sendPostedEvents();

    CLedTable other(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *o = importedRegion(other, 3, 2);
    QSignalSpy rendered(o, &CLedTableWidget::rendered);
    o->setContinue(false);
    QVERIFY(rendered.wait(60000));
    QVERIFY(o->p_contentPixmap);
    QVERIFY(!other.isEmpty());
}

// A table whose picture cannot be held (its pixels are refused) ends its render without a picture,
// once: the region shows and exports nothing and keeps its table, and asks for no render again.
void tst_CLedTable::pictureTooLargeToHold()
{
    // The program says so once.
    QTest::ignoreMessage(QtWarningMsg, tooLargeToHold());
    CLedTable region(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = importedRegion(region, 600, 1);
    w->setFontSize(1000);
    // The picture is three region widths by some 600,000 lines of pixels, above 1.5 GiB: the
    // process may take 1 GiB more than it holds now while the render runs.
    rlimit before{};
    QVERIFY(capAddressSpace(qint64(1) << 30, &before));
    QSignalSpy rendered(w, &CLedTableWidget::rendered);
    w->setContinue(false);
    const bool ended = rendered.wait(60000);
    // A render asked for again would be under way by now.
    QTest::qWait(200);
    QCOMPARE(setrlimit(RLIMIT_AS, &before), 0);
    QVERIFY(ended);
    QCOMPARE(rendered.count(), 1);
    QVERIFY(!w->renderPending());
    QVERIFY(!w->p_contentPixmap);
    QCOMPARE(w->pageCount(), 0);
    QCOMPARE(w->p_tableData->LineList->size(), 600);
    QVERIFY(w->p_tableData->LineList->first()->LineHeight > 1000);
    CLedTableWidget::stopRenders();
}

// Whether a table has anything to show is told from its data while its render is under way or
// due, without a render on the calling thread (the project's size count asks every table); only
// a table of lines without a cell is rendered to tell. A picture shown answers for itself, and
// the picture, once there, always agrees with the answer.
void tst_CLedTable::emptinessWithoutARender_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("imported"); // a workbook's path kept
    QTest::addColumn<bool>("shown");    // the render waited for before the question
    QTest::addColumn<int>("renders");   // on the calling thread, to answer
    QTest::newRow("never imported") << 3 << 3 << false << false << 0;
    QTest::newRow("cells, render due") << 300 << 8 << true << false << 0;
    QTest::newRow("cells, picture shown") << 3 << 3 << true << true << 0;
    QTest::newRow("one cell, render due") << 1 << 1 << true << false << 0;
    QTest::newRow("lines without a cell, render due") << 3 << 0 << true << false << 1;
    QTest::newRow("no line, render due") << 0 << 0 << true << false << 1;
}

void tst_CLedTable::emptinessWithoutARender()
{
    QFETCH(int, lines);
    QFETCH(int, columns);
    QFETCH(bool, imported);
    QFETCH(bool, shown);
    QFETCH(int, renders);
    CLedTable region(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = region.tableWidget();
    fillTable(w->p_tableData, lines, columns);
    if (imported)
        w->m_TextFile = QStringLiteral("sheet.xlsx");
    w->reformat(false);
    if (shown)
        QTRY_VERIFY_WITH_TIMEOUT(!w->renderPending(), 60000);
    const bool due = w->renderPending();
    const int before = tableWindowRenders();
    const bool empty = region.isEmpty();
    QCOMPARE(tableWindowRenders() - before, renders);
    if (renders == 0)
        QCOMPARE(w->renderPending(), due);
    QTRY_VERIFY_WITH_TIMEOUT(!w->renderPending(), 60000);
    QCOMPARE(empty, !w->p_contentPixmap);
    if (renders == 0)
        QCOMPARE(empty, !imported);
    QCOMPARE(tableWindowRenders() - before, renders);
}

void tst_CLedTable::noRegionSentWithoutPicture_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("emptied");   // every cell's text taken out after the import
    QTest::addColumn<int>("border");     // the border's weight set in the table's format, or -1
    QTest::addColumn<int>("fontSize");   // set in the table's format, or 0
    QTest::addColumn<bool>("cut");       // every line taken out once its picture was exported
    QTest::addColumn<bool>("due");       // the render not yet done when the program's export asks
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("effect");
    const struct {
        const char *name;
        int lines;
        int columns;
        bool emptied;
        int border;
        int fontSize;
        bool cut;
        bool due;
        bool pagesOnly;
    } tables[] = {
        {"no line", 0, 0, false, -1, 0, false, false, false},
        {"lines without a cell", 3, 0, false, -1, 0, false, false, false},
        {"empty cells", 2, 3, true, -1, 0, false, false, false},
        {"empty cells without a border", 2, 3, true, 0, 0, false, false, false},
        {"cells cut to no line", 2, 3, false, -1, 0, true, false, false},
        {"letters", 2, 3, false, -1, 0, false, false, false},
        {"letters, render due", 2, 3, false, -1, 0, false, true, false},
        // Some 600,000 lines of pixels three region widths wide, under a cap of 1 GiB more than
        // the process holds (pictureTooLargeToHold): the render gives no picture. On pages only:
        // the strips of such a picture would take minutes to draw.
        {"a picture too large to hold, render due", 600, 1, false, -1, 1000, false, true, true},
    };
    const struct { const char *name; bool continuous; int effect; } modes[] = {
        {"pages", false, 1}, {"moving up", true, 1}, {"moving left", true, 0}, {"moving right", true, 2}};
    for (const auto &table : tables) {
        for (const auto &mode : modes) {
            if (table.pagesOnly && mode.continuous)
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(table.name), QLatin1String(mode.name))))
                << table.lines << table.columns << table.emptied << table.border << table.fontSize << table.cut
                << table.due << mode.continuous << mode.effect;
        }
    }
}

// Whatever an imported table holds, in every mode, a table region that is sent is sent with its
// picture, and it is sent exactly when the canvas shows something for it; the picture made ahead
// off the window's thread says the same and is the one exported. A program asks a region whose
// render is due whether it is empty from its cells, without the render (emptinessWithoutARender):
// should the render then give no picture, the region is still not sent without one.
void tst_CLedTable::noRegionSentWithoutPicture()
{
    QFETCH(int, lines);
    QFETCH(int, columns);
    QFETCH(bool, emptied);
    QFETCH(int, border);
    QFETCH(int, fontSize);
    QFETCH(bool, cut);
    QFETCH(bool, due);
    QFETCH(bool, continuous);
    QFETCH(int, effect);
    if (fontSize >= 1000)
        QTest::ignoreMessage(QtWarningMsg, tooLargeToHold());
    CLedTable region(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = importedRegion(region, lines, columns);
    if (emptied) {
        for (CLedTableLine *line : qAsConst(*w->p_tableData->LineList)) {
            for (CLedTableCell *cell : qAsConst(*line->CellInfo)) {
                cell->Cell = QStringLiteral("<td colspan=1 rowspan=1%4></td>");
                cell->Value.clear();
            }
        }
    }
    if (border >= 0) {
        w->p_tableData->TableFormat->FBorderWeight_Checked = true;
        w->p_tableData->TableFormat->FBorderWeight = border;
    }
    w->setContinue(continuous);
    w->setContinueEffect(effect);
    if (fontSize > 0)
        w->setFontSize(fontSize);
    w->reformat(false);
    if (!due)
        w->finishRender();
    if (cut) {
        CFreeNode before(QStringLiteral("Node"));
        QVERIFY(!region.isEmpty());
        QVERIFY(region.exportForDownLoad(&before));
        QVERIFY(!w->m_DownFile.isEmpty());
        w->p_tableData->clearLines();
        w->reformat(false);
        w->finishRender();
    }
    QCOMPARE(w->renderPending(), due);

    // Made ahead from the picture shown, before the export names or draws one.
    TablePictureJob job;
    const CLedTableWidget::AheadStep step = due ? CLedTableWidget::AheadStep::RenderDue : w->aheadTableJob(&job, 1);
    QVERIFY(step != CLedTableWidget::AheadStep::Making);
    const bool queued = step == CLedTableWidget::AheadStep::Queue;
    const TextPictureResult made = queued ? makeTablePicture(job) : TextPictureResult();

    // As the program's export goes: its regions that are not empty are exported.
    rlimit before{};
    if (fontSize >= 1000)
        QVERIFY(capAddressSpace(qint64(1) << 30, &before));
    CFreeNode program(QStringLiteral("Node"));
    if (!region.isEmpty())
        QVERIFY(region.exportForDownLoad(&program));
    if (fontSize >= 1000)
        QCOMPARE(setrlimit(RLIMIT_AS, &before), 0);
    QVERIFY(!w->renderPending());
    const bool shown = w->p_curPixmap && !w->p_curPixmap->isNull();
    const QString xml = QString::fromUtf8(program.fileBytes());
    const bool sent = xml.contains(QStringLiteral("Path"));
    if (sent) {
        QVERIFY2(!w->m_DownFile.isEmpty(), "a region sent with an empty picture path");
        QVERIFY(QFile::exists(gDownDir + w->m_DownFile));
        QVERIFY(xml.contains(QStringLiteral(">") + w->m_DownFile + QStringLiteral("<")));
    }
    QCOMPARE(sent, shown);
    // A table left out is told only when it has cells no picture came of.
    if (!sent)
        QCOMPARE(int(region.leftOutWhy()), int(fontSize >= 1000 ? LeftOutWhy::NoTablePicture : LeftOutWhy::None));
    if (queued) {
        QCOMPARE(made.empty, !sent);
        QCOMPARE(made.name, sent ? w->m_DownFile : QString());
    }
    CLedTableWidget::stopRenders();
}

// The export writes the picture of the table as it is, whether the render landed, still runs or
// was superseded: the same file a render on the spot gives.
void tst_CLedTable::exportTakesTheFinishedPicture_data()
{
    QTest::addColumn<int>("state"); // 0 landed, 1 running, 2 superseded while running, 3 asked for only
    QTest::addColumn<int>("lines"); // over a few thousand cells the copy for a render takes turns
    QTest::newRow("render landed") << 0 << 200;
    QTest::newRow("render running") << 1 << 200;
    QTest::newRow("render superseded while running") << 2 << 200;
    QTest::newRow("render asked for, not started") << 3 << 200;
    QTest::newRow("copy for the render being made") << 1 << 900;
    QTest::newRow("edit while the copy is being made") << 2 << 900;
}

void tst_CLedTable::exportTakesTheFinishedPicture()
{
    QFETCH(int, state);
    QFETCH(int, lines);
    CFreeNode program(QStringLiteral("Node"));
    CLedTable reference(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *r = importedRegion(reference, lines, 6);
    r->setContinue(false);
    r->setFontSize(20);
    // Rendered on the spot: nothing runs on the worker for it yet.
    r->finishRender();
    QVERIFY(reference.exportForDownLoad(&program));
    const QString expectedName = r->m_DownFile;
    QVERIFY(!expectedName.isEmpty());
    const QImage expected(gDownDir + expectedName);
    QVERIFY(!expected.isNull());
    QVERIFY(QFile::remove(gDownDir + expectedName));

    CLedTable region(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = importedRegion(region, lines, 6);
    w->setContinue(false);
    QSignalSpy rendered(w, &CLedTableWidget::rendered);
    if (state == 2) {
        w->setFontSize(40);
        QCoreApplication::processEvents();
    }
    w->setFontSize(20);
    if (state == 0)
        QVERIFY(rendered.wait(60000));
    else if (state == 1)
        QCoreApplication::processEvents();
    QCOMPARE(w->renderPending(), state != 0);
    QVERIFY(region.exportForDownLoad(&program));
    QVERIFY(!w->renderPending());
    QCOMPARE(w->m_DownFile, expectedName);
    QVERIFY(QImage(gDownDir + w->m_DownFile) == expected);
    QCOMPARE(w->pageCount(), r->pageCount());
    CLedTableWidget::stopRenders();
    QCoreApplication::sendPostedEvents();
    // The picture is shown once, when it is there; a superseded render's end shows nothing.
    QCOMPARE(rendered.count(), 1);
}

void tst_CLedTable::renderCopyLeavesTimersTheirTurn_data()
{
    // A copy given up by finishRender with its next turn due, and a new one started before that
    // turn has run: the new copy goes on with the one turn due, not with two.
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("one copy") << false;
    QTest::newRow("a copy given up, another started") << true;
}

// A timer of the window's (a clock's tick, the cursor's blink), due at the end of every turn of
// the copy of a large table for its render, has its tick before the next turn: no two shares of
// the copy run back to back. The render runs in an event loop of its own as in the application (a
// test's waits give timers their turn after every pass, which the application's loop does not).
void tst_CLedTable::renderCopyLeavesTimersTheirTurn()
{
    QFETCH(bool, givenUp);
    CLedTable region(m_parent.get(), 0, 0, 255, 127);
    // Over four times the cells a turn copies.
    CLedTableWidget *w = importedRegion(region, 600, 30);
    w->setContinue(false);
    if (givenUp) {
        w->setFontSize(24);
        // The render starts: its copy's first share is made, the next one due.
        QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
        QVERIFY(w->renderCopyTurns() == 1);
        w->finishRender();
        QVERIFY(!w->renderPending());
    }
    QSignalSpy rendered(w, &CLedTableWidget::rendered);

    // A share takes far less than a millisecond here: every event the region is given (those its
    // turns come by among them) is held back 1 ms, as long as the timer's interval below, which is
    // therefore due at the end of every turn.
    struct HeldEvents : QObject
    {
        QObject *region = nullptr;
        bool eventFilter(QObject *receiver, QEvent *event) override
        {
            const bool turn = event->type() == QEvent::Timer || event->type() == QEvent::MetaCall;
            if (turn && (receiver == region || receiver->parent() == region)) {
                QElapsedTimer held;
                held.start();
                while (held.nsecsElapsed() < 1000000) {
                }
            }
            return false;
        }
    } heldEvents;
    heldEvents.region = w;
    qApp->installEventFilter(&heldEvents);
    const auto removeFilter = qScopeGuard([&heldEvents] { qApp->removeEventFilter(&heldEvents); });

    const int turnsBefore = w->renderCopyTurns();
    w->setFontSize(20);
    QVERIFY(w->renderPending());
    const int mostBetweenTicks = turnsBetweenTicks([w] { return w->renderCopyTurns(); },
                                                   [&rendered] { return !rendered.isEmpty(); }).most;
    QCOMPARE(rendered.count(), 1);
    QVERIFY(!w->renderPending());
    const int turns = w->renderCopyTurns() - turnsBefore;
    QVERIFY2(turns > 2, qPrintable(QString::number(turns)));
    QVERIFY2(mostBetweenTicks == 1, qPrintable(QStringLiteral("%1 turns between two ticks").arg(mostBetweenTicks)));
    CLedTableWidget::stopRenders();
}

// A table much wider than its region keeps only the columns the region can show in one of its
// alignments. Whatever it keeps, every page and strip it shows in every alignment, and every
// picture it exports, is what a region holding the whole picture gives: a text region's widget
// given the editor's picture of the table and the same pages.
void tst_CLedTable::wideTableShowsWhatTheWholePictureGives_data()
{
    QTest::addColumn<int>("regionWidth"); // 0: a third of the table, rounded up
    QTest::addColumn<int>("move");        // -1 pages, else the continuous move: 0 left, 1 up, 2 right
    QTest::addColumn<int>("resizedTo");   // 0, or the width the region takes, hidden, after its render
    QTest::addColumn<bool>("sliced");     // three region widths held, not the whole picture
    QTest::addColumn<int>("columns");     // of the 12-line table
    QTest::newRow("pages") << 256 << -1 << 0 << true << 60;
    QTest::newRow("pages, odd width: the middle rounds to the left") << 201 << -1 << 0 << true << 60;
    QTest::newRow("moving up") << 255 << 1 << 0 << true << 60;
    // Where a slice ends a border's anti-aliased edge is cut by the slice: it must keep its ink.
    QTest::newRow("moving up, a border's edge where the slice ends") << 256 << 1 << 0 << true << 40;
    QTest::newRow("moving left: the whole width") << 256 << 0 << 0 << false << 60;
    QTest::newRow("moving right: the whole width") << 256 << 2 << 0 << false << 60;
    QTest::newRow("a third of the table wide: the slices meet") << 0 << -1 << 0 << false << 60;
    QTest::newRow("resized while hidden after its render") << 256 << -1 << 301 << true << 60;
}

void tst_CLedTable::wideTableShowsWhatTheWholePictureGives()
{
    QFETCH(int, regionWidth);
    QFETCH(int, move);
    QFETCH(int, resizedTo);
    QFETCH(bool, sliced);
    QFETCH(int, columns);
    CLedTableData table;
    fillTable(&table, 12, columns);
    table.TableFormat->FFontSize = 24;

    // The whole picture: the editor's, cut by its margin.
    QTextEdit editor;
    editor.setLineWrapMode(QTextEdit::NoWrap);
    editor.setHtml(table.toHtml(-1, -1));
    std::unique_ptr<QPixmap> rendered(renderTextEdit(&editor, -1));
    QVERIFY(rendered);
    const QPixmap whole = rendered->copy(4, 4, rendered->width() - 8, rendered->height() - 8);
    if (regionWidth == 0)
        regionWidth = (whole.width() + 2) / 3;
    const int width = resizedTo ? resizedTo : regionWidth;
    QVERIFY(!sliced || whole.width() > 3 * qMax(regionWidth, width));

    CLedTable region(m_parent.get(), 0, 0, regionWidth - 1, 63);
    CLedTableWidget *w = importedRegion(region, 12, columns);
    w->setFontSize(24);
    w->setContinue(move >= 0);
    if (move >= 0)
        w->setContinueEffect(move);
    w->reformat(false);
    w->finishRender();
    QVERIFY(w->p_contentPixmap);
    QCOMPARE(w->p_contentPixmap->height(), whole.height());
    QCOMPARE(w->p_contentPixmap->width(), sliced ? 3 * regionWidth : whole.width());
    QVERIFY(!w->p_rectList->isEmpty());
    QCOMPARE(w->p_rectList->first().width(), whole.width());
    if (resizedTo) {
        // Hidden: the widget is told of its new size only when it is shown.
        w->resize(resizedTo, 64);
        QVERIFY(!w->isVisible());
    }

    CLedTextWidget reference(m_parent.get(), QRect(0, 0, width, 64));
    reference.m_IsContinue = w->m_IsContinue;
    reference.m_ContinueEffect = w->m_ContinueEffect;
    reference.m_ContinueInterval = w->m_ContinueInterval;
    reference.m_VAlign = w->m_VAlign;
    reference.m_VAlignContinue = w->m_VAlignContinue;
    reference.p_contentPixmap = new QPixmap(whole);
    CFreeNode program(QStringLiteral("Node"));
    for (int align = 0; align < 3; ++align) {
        const QByteArray at = "alignment " + QByteArray::number(align);
        w->setHAlignIndex(align);
        reference.setHAlignIndex(align);
        // The export renders again for a new width; the pages it cuts stay the same.
        QVERIFY(region.exportForDownLoad(&program));
        *reference.p_rectList = *w->p_rectList;
        reference.saveDownPicture();
        QVERIFY2(!w->m_DownFile.isEmpty(), at.constData());
        QCOMPARE(w->m_DownFile, reference.m_DownFile);
        QVERIFY2(QImage(gDownDir + w->m_DownFile) == QImage(gDownDir + reference.m_DownFile), at.constData());
        const int shown = move >= 0 ? 1 : w->pageCount();
        for (int page = 0; page < shown; ++page) {
            w->m_CurRectIndex = reference.m_CurRectIndex = page;
            w->getCurPixmap();
            reference.getCurPixmap();
            QVERIFY2(w->p_curPixmap && reference.p_curPixmap, at.constData());
            QVERIFY2(w->p_curPixmap->toImage() == reference.p_curPixmap->toImage(),
                     qPrintable(at + ", page " + QByteArray::number(page)));
        }
    }
    if (resizedTo)
        QCOMPARE(w->p_contentPixmap->width(), 3 * resizedTo);
}

// A shown region resized or switched to another mode: the layout depends on neither, so the
// picture is rendered again only when the region can now show columns it does not hold. Either way
// the region then shows what a region rendered at the new size and in the new mode shows.
// A region moving its table continuously shows the strip its render drew on the worker, pixel for
// pixel the one the window drew from the content picture before (buildStrip), with the same cycle.
// A setting that changes the strip while the render runs (and renders nothing again) makes the
// window draw it as before.
void tst_CLedTable::stripDrawnWithTheRender_data()
{
    QTest::addColumn<int>("move");       // 1 upwards, 0 to the left, 2 to the right; -1 pages
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("align");      // horizontal alignment index
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("upwards") << 1 << 0 << 1 << "";
    QTest::newRow("upwards, a gap, at the right") << 1 << 7 << 2 << "";
    QTest::newRow("to the left, a gap") << 0 << 5 << 0 << "";
    QTest::newRow("to the right") << 2 << 0 << 1 << "";
    QTest::newRow("pages") << -1 << 0 << 1 << "";
    QTest::newRow("gap changed while rendering") << 1 << 0 << 1 << "interval";
    QTest::newRow("alignment changed while rendering") << 1 << 0 << 0 << "align";
}

void tst_CLedTable::stripDrawnWithTheRender()
{
    QFETCH(int, move);
    QFETCH(int, interval);
    QFETCH(int, align);
    QFETCH(QString, meanwhile);
    CLedTable region(m_parent.get(), 0, 0, 95, 63);
    // Long enough to be still rendering after a turn of the event loop.
    CLedTableWidget *w = importedRegion(region, 300, 9);
    w->setContinue(move >= 0);
    if (move >= 0)
        w->setContinueEffect(move);
    w->m_ContinueInterval = interval;
    w->setHAlignIndex(align);
    QSignalSpy rendered(w, &CLedTableWidget::rendered);
    w->reformat(false);
    const int strips = textStripCount();
    // On the worker now: what changes the strip without asking for a render comes meanwhile.
    QCoreApplication::processEvents();
    QVERIFY(w->renderPending());
    if (meanwhile == QLatin1String("interval"))
        w->setContinueInterval(interval + 9);
    else if (meanwhile == QLatin1String("align"))
        w->setHAlignIndex(2);
    QVERIFY(rendered.wait(60000));
    QVERIFY(!w->renderPending());
    QVERIFY(w->p_curPixmap);
    QCOMPARE(textStripCount(), strips + (move >= 0 && !meanwhile.isEmpty() ? 1 : 0));
    const QImage shown = w->p_curPixmap->toImage();
    const int cycle = w->m_CycleLength;
    // Drawn on the spot from the content picture, as the window always did.
    w->getCurPixmap();
    QVERIFY(w->p_curPixmap);
    QCOMPARE(shown.size(), w->p_curPixmap->size());
    QVERIFY(shown == w->p_curPixmap->toImage());
    if (move >= 0) {
        QCOMPARE(cycle, w->m_CycleLength);
        QCOMPARE(textStripCount(), strips + (meanwhile.isEmpty() ? 1 : 2));
    }
}

void tst_CLedTable::reshapeRendersOnlyForColumnsNotHeld_data()
{
    QTest::addColumn<int>("move");    // -1 pages, else the continuous move: 0 left, 1 up
    QTest::addColumn<QSize>("size");  // the new size; the region is 256 x 64 before
    QTest::addColumn<int>("moveAfter");
    QTest::addColumn<bool>("renders");
    QTest::newRow("pages, taller") << -1 << QSize(256, 100) << -1 << false;
    QTest::newRow("pages, narrower: inside the columns held") << -1 << QSize(120, 64) << -1 << false;
    QTest::newRow("pages, wider") << -1 << QSize(300, 64) << -1 << true;
    QTest::newRow("moving up, lower") << 1 << QSize(256, 40) << 1 << false;
    QTest::newRow("moving left, the whole width held: narrower") << 0 << QSize(100, 64) << 0 << false;
    QTest::newRow("moving left, the whole width held: wider") << 0 << QSize(400, 64) << 0 << false;
    QTest::newRow("pages to moving up") << -1 << QSize(256, 64) << 1 << false;
    QTest::newRow("moving up to pages") << 1 << QSize(256, 64) << -1 << false;
    QTest::newRow("pages to moving left: the whole width needed") << -1 << QSize(256, 64) << 0 << true;
}

void tst_CLedTable::reshapeRendersOnlyForColumnsNotHeld()
{
    QFETCH(int, move);
    QFETCH(QSize, size);
    QFETCH(int, moveAfter);
    QFETCH(bool, renders);
    auto setMove = [](CLedTableWidget *w, int m) {
        w->setContinue(m >= 0);
        if (m >= 0)
            w->setContinueEffect(m);
    };
    auto shown = [&](CLedTable &region, int m) {
        CLedTableWidget *w = importedRegion(region, 12, 40);
        setMove(w, m);
        w->reformat(false);
        w->finishRender();
        return w;
    };
    m_parent->resize(600, 300);
    m_parent->show();
    CLedTable region(m_parent.get(), 0, 0, 255, 63);
    CLedTableWidget *w = shown(region, move);
    w->show();
    QVERIFY(w->p_contentPixmap);
    QSignalSpy rendered(w, &CLedTableWidget::rendered);
    w->resize(size);
    setMove(w, moveAfter);
    QCOMPARE(w->renderPending(), renders);
    w->finishRender();
    QCOMPARE(rendered.count(), renders ? 1 : 0);

    CLedTable reference(m_parent.get(), 0, 0, size.width() - 1, size.height() - 1);
    CLedTableWidget *r = shown(reference, moveAfter);
    QVERIFY(w->p_curPixmap && r->p_curPixmap);
    QCOMPARE(w->p_curPixmap->size(), r->p_curPixmap->size());
    QVERIFY(w->p_curPixmap->toImage() == r->p_curPixmap->toImage());
    QCOMPARE(*w->p_rectList, *r->p_rectList);
}

void tst_CLedTable::workbookSheets()
{
    CXlsxWorkbook workbook;
    QCOMPARE(workbook.open(fixture), CXlsxWorkbook::Opened);
    QCOMPARE(workbook.sheetCount(), 3);
    QCOMPARE(QStringList({workbook.sheetName(1), workbook.sheetName(2), workbook.sheetName(3)}),
             QStringList({"Prices", "Wide", "One"}));
    QVERIFY(!workbook.sheet(0));
    QVERIFY(!workbook.sheet(4));
    const CXlsxSheet *prices = workbook.sheet(1);
    QVERIFY(prices);
    QCOMPARE(QList<int>({prices->usedRow(), prices->usedColumn(), prices->usedRowCount(), prices->usedColumnCount()}),
             QList<int>({3, 2, 4, 7}));
    const CXlsxSheet *wide = workbook.sheet(2);
    QCOMPARE(QList<int>({wide->usedRowCount(), wide->usedColumnCount()}), QList<int>({200, 150}));
    QCOMPARE(workbook.sheet(3)->usedRowCount(), 1);

    // The dialog lists the sheets; the wide one is offered with at most 32 columns.
    QList<CLedSheetInfo *> sheets;
    for (int i = 1; i <= 3; ++i) {
        auto *info = new CLedSheetInfo{workbook.sheetName(i), workbook.sheet(i)->usedRowCount(),
                                       qMin(workbook.sheet(i)->usedColumnCount(), 100)};
        sheets << info;
    }
    CDlgTableInfo dialog;
    dialog.setSheets(sheets);
    QCOMPARE(dialog.cbbWorkSheets->count(), 3);
    QCOMPARE(dialog.sbRowValid->value(), 4);
    QCOMPARE(dialog.sbColValid->value(), 7);
    dialog.cbbWorkSheets->setCurrentIndex(1);
    QCOMPARE(QList<int>({dialog.sbRowValid->maximum(), dialog.sbRowValid->value(), dialog.sbColValid->maximum(),
                         dialog.sbColValid->value()}),
             QList<int>({200, 200, 32, 32}));
    QCOMPARE(dialog.sheetIndex, -1);
    qDeleteAll(sheets);
}

void tst_CLedTable::importBlock_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // Per line: the cells as text "value colspan x rowspan".
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("whole sheet") << 4 << 7
                                 << QStringList{"Item <&> 2x2|Price %1 1x1|Tag 2x1|Note 2x1",
                                                "3.5 1x1|42 1x1| 1x1| 1x1| 1x1",
                                                "TRUE 1x1|medium 1x1| 1x1| 1x1| 1x1| 1x1| 1x1",
                                                "价格 1x1| 1x1| 1x1| 1x1| 1x1| 1x1|end 1x1"};
    QTest::newRow("merges cut by the block") << 1 << 4 << QStringList{"Item <&> 2x1|Price %1 1x1|Tag 1x1"};
    QTest::newRow("two by three") << 2 << 3 << QStringList{"Item <&> 2x2|Price %1 1x1", "3.5 1x1"};
}

void tst_CLedTable::importBlock()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QStringList, lines);
    CXlsxWorkbook workbook;
    QCOMPARE(workbook.open(fixture), CXlsxWorkbook::Opened);
    CLedTableData table;
    table.TableFormat->FFontSize = 33;
    table.loadExcelSheet(workbook.sheet(1), rows, columns);
    QStringList got;
    for (const CLedTableLine *line : *table.LineList) {
        QStringList cells;
        for (const CLedTableCell *cell : *line->CellInfo) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^<td colspan=(\\d+) rowspan=(\\d+)%4>")).match(cell->Cell);
            QVERIFY2(m.hasMatch(), qPrintable(cell->Cell));
            cells << cell->Value + QLatin1Char(' ') + m.captured(1) + QLatin1Char('x') + m.captured(2);
        }
        got << cells.join(QLatin1Char('|'));
    }
    QCOMPARE(got, lines);
    QVERIFY(table.TableHead.contains(QStringLiteral("cols=") + QString::number(columns) + QStringLiteral("%1>")));
    // The overrides stay as the operator set them.
    QCOMPARE(table.TableFormat->FFontSize, 33);
}

void tst_CLedTable::importCellFormats()
{
    CXlsxWorkbook workbook;
    QCOMPARE(workbook.open(fixture), CXlsxWorkbook::Opened);
    CLedTableData table;
    table.loadExcelSheet(workbook.sheet(1), 4, 7);
    // The first cell with a border gives the table its border: thin red on D4.
    QCOMPARE(int(table.BorderWeight), 1);
    QCOMPARE(table.BorderColor, 0x0000FF);

    const CLedTableCell *item = table.LineList->at(0)->CellInfo->at(0);
    QCOMPARE(item->Font_family, QStringLiteral("Arial"));
    QCOMPARE(item->Font_size, 10);
    QCOMPARE(item->Font_color, 0x0000FF);
    QCOMPARE(int(item->Font_style), 1);
    QCOMPARE(item->BgColor, 0x00FFFF);
    QCOMPARE(item->AlignH, int(XlAlignLeft));
    QCOMPARE(item->AlignV, int(XlAlignBottom));
    QCOMPARE(item->Width, 105);
    QCOMPARE(item->Height, 30);
    QVERIFY(item->Cell.contains(QStringLiteral(">Item &lt;&amp;&gt;</td>")));

    const CLedTableCell *price = table.LineList->at(0)->CellInfo->at(1);
    QCOMPARE(int(price->Font_style), 2 + 4); // italic, double underline counts as underline
    QCOMPARE(price->Font_color, 0xFF0000);
    QCOMPARE(price->AlignH, int(XlAlignRight));
    QCOMPARE(price->AlignV, int(XlAlignTop));
    QCOMPARE(price->Width, 48);
    QCOMPARE(price->BgColor, 0xFFFFFF);

    const CLedTableCell *number = table.LineList->at(1)->CellInfo->at(0);
    QCOMPARE(number->AlignH, int(XlAlignCenter));
    QCOMPARE(number->AlignV, int(XlAlignCenter));
    QCOMPARE(number->Height, 15);
    const CLedTableCell *general = table.LineList->at(1)->CellInfo->at(1);
    QCOMPARE(general->AlignH, int(XlGeneral));
    QCOMPARE(general->Font_family, QStringLiteral("Calibri"));
    QCOMPARE(general->Font_size, 11);

    const CLedTableCell *chinese = table.LineList->at(3)->CellInfo->at(0);
    QCOMPARE(chinese->Font_family, QStringLiteral("WenQuanYi Zen Hei"));
    QCOMPARE(int(chinese->Font_style), 4);
}

void tst_CLedTable::importThroughDialog()
{
    const QString path = m_dir->filePath(QStringLiteral("Prices.XLSX"));
    QVERIFY(QFile::copy(fixture, path));
    CLedTable region(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = region.tableWidget();
    w->setBgColor(Qt::blue);

    answerSheetDialog(0, 4, 3);
    QCOMPARE(loadAndWait(w, path), 0);
    QCOMPARE(w->m_TextFile, path);
    QCOMPARE(w->p_tableData->LineList->size(), 4);
    QVERIFY(w->p_tableData->TableHead.contains(QStringLiteral("cols=3%1")));
    QCOMPARE(w->p_tableData->TableFormat->FBgColor, 0xFF0000);
    QVERIFY(!region.isEmpty());
    w->finishRender();
    const QImage before = w->p_contentPixmap->toImage();

    // Leaving the dialog without OK takes nothing and keeps what was shown.
    gPromptDialog = [](QDialog *dialog) {
        dialog->reject();
        return dialog->result();
    };
    QCOMPARE(loadAndWait(w, path), 3);
    QCOMPARE(w->p_tableData->LineList->size(), 4);
    QCOMPARE(w->p_contentPixmap->toImage(), before);

    // A second import replaces the lines and the column count.
    answerSheetDialog(2, 1, 1);
    QCOMPARE(loadAndWait(w, path), 0);
    QCOMPARE(w->p_tableData->LineList->size(), 1);
    QVERIFY(w->p_tableData->TableHead.contains(QStringLiteral("cols=1%1")));
    QCOMPARE(w->p_tableData->LineList->first()->CellInfo->first()->Value, QStringLiteral("only"));
}

void tst_CLedTable::regionGoneWhileChoosing()
{
    // The chooser is modal, yet the event loop runs under it: a region deleted then takes its
    // import along, and what the operator chose touches nothing of it.
    const QString path = m_dir->filePath(QStringLiteral("Prices.xlsx"));
    QVERIFY(QFile::copy(fixture, path));
    auto *region = new CLedTable(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = region->tableWidget();
    QSignalSpy loaded(w, &CLedTableWidget::tableLoaded);
    QSignalSpy reading(w, &CLedTableWidget::tableReading);
    gPromptDialog = [&region](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        delete region;
        region = nullptr;
        dialog->btnOK->click();
        return dialog->result();
    };
    w->loadTable(path);
    QCOMPARE(reading.size(), 1);
    QTRY_VERIFY(!region);
    QTest::qWait(50);
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(reading.size(), 2);
    QCOMPARE(reading.last().first().toBool(), false);
}

void tst_CLedTable::largeBlockHoldsNoTurn()
{
    // The largest block the chooser offers of a sheet wider than that, into a table that holds as
    // many cells already: the event loop goes on from the start until the import has ended (the
    // new picture's showing afterwards is the render's, timed by bench/table).
    const QString path = m_dir->filePath(QStringLiteral("large.xlsx"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(textWorkbook(1000, 50));
    f.close();
    CLedTable region(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = region.tableWidget();
    fillTable(w->p_tableData, 1000, 32);
    answerSheetDialog(0, 1000, 32);
    QSignalSpy loaded(w, &CLedTableWidget::tableLoaded);
    QSignalSpy shown(w, &CLedTableWidget::rendered);

    LoopProbe probe;
    w->loadTable(path);
    QVERIFY(loaded.wait(60000));
    // The thread's own time in one turn, not the wall clock's: on a busy machine a turn of a few
    // milliseconds can be kept waiting for a processor far longer than the bound.
    const qint64 held = probe.worstCpuMs();
    qInfo("longest turn: %lld ms of the thread's time, %lld ms on the clock", held, probe.worstMs());
    QVERIFY2(held <= 60, qPrintable(QStringLiteral("one turn of the event loop took %1 ms of the thread's time (%2 ms on the clock)")
                                        .arg(held).arg(probe.worstMs())));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 60000);

    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().toInt(), int(CLedTableData::Imported));
    QCOMPARE(w->m_TextFile, path);
    const QList<CLedTableLine *> &lines = *w->p_tableData->LineList;
    QCOMPARE(lines.size(), 1000);
    QCOMPARE(lines.first()->CellInfo->size(), 32);
    QCOMPARE(lines.first()->CellInfo->first()->Value, QStringLiteral("R1C1"));
    QCOMPARE(lines.last()->CellInfo->size(), 32);
    QCOMPARE(lines.last()->CellInfo->last()->Value, QStringLiteral("R1000C32"));
    QVERIFY(w->p_tableData->TableHead.contains(QStringLiteral("cols=32%1")));
    QVERIFY(w->pageCount() > 1);
}

void tst_CLedTable::givenUpWhileBuilding_data()
{
    // What happens right after the chooser closed with a block chosen, while the block is taken.
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("import given up") << "abandon";
    QTest::newRow("another import") << "another";
    QTest::newRow("region deleted") << "region";
}

void tst_CLedTable::givenUpWhileBuilding()
{
    QFETCH(QString, meanwhile);
    const QString large = m_dir->filePath(QStringLiteral("large.xlsx"));
    QFile f(large);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(textWorkbook(1000, 32));
    f.close();
    const QString small = m_dir->filePath(QStringLiteral("Prices.xlsx"));
    QVERIFY(QFile::copy(fixture, small));
    auto *region = new CLedTable(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = region->tableWidget();
    w->m_TextFile = QStringLiteral("earlier.xlsx");
    fillTable(w->p_tableData, 2, 2);
    QSignalSpy loaded(w, &CLedTableWidget::tableLoaded);

    // Done from the event loop as soon as the chooser is closed: before anything of the block can
    // be in the table.
    bool acted = false;
    gPromptDialog = [&](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->btnOK->click();
        QTimer::singleShot(0, [&] {
            acted = true;
            if (meanwhile == QLatin1String("abandon")) {
                w->abandonLoad();
            } else if (meanwhile == QLatin1String("another")) {
                answerSheetDialog(2, 1, 1);
                w->loadTable(small);
            } else {
                delete region;
                region = nullptr;
            }
        });
        return dialog->result();
    };
    w->loadTable(large);
    QTRY_VERIFY_WITH_TIMEOUT(acted, 30000);
    if (meanwhile == QLatin1String("another"))
        QTRY_COMPARE_WITH_TIMEOUT(w->m_TextFile, small, 30000);
    // Every worker of the imports idle: whatever the first block would have done is done.
    CLedTableWidget::stopLoads();
    QTest::qWait(50);

    if (meanwhile == QLatin1String("region")) {
        QVERIFY(!region);
        QCOMPARE(loaded.size(), 0);
        return;
    }
    std::unique_ptr<CLedTable> owned(region);
    if (meanwhile == QLatin1String("abandon")) {
        QCOMPARE(loaded.size(), 0);
        QCOMPARE(w->m_TextFile, QStringLiteral("earlier.xlsx"));
        QCOMPARE(w->p_tableData->LineList->size(), 2);
        QCOMPARE(w->p_tableData->LineList->first()->CellInfo->first()->Value, QStringLiteral("A"));
    } else {
        // Only the second import ends, and only its block is in the table.
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().at(1).toString(), small);
        QCOMPARE(w->m_TextFile, small);
        QCOMPARE(w->p_tableData->LineList->size(), 1);
        QCOMPARE(w->p_tableData->LineList->first()->CellInfo->first()->Value, QStringLiteral("only"));
    }
}

void tst_CLedTable::brokenWorkbooks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QFile f(fixture);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    QByteArray flipped = good;
    // Damage the data of the workbook part (right behind its local header's name): its checksum
    // no longer matches.
    const int at = good.indexOf("xl/workbook.xml") + 15 + 8;
    flipped[at] = char(flipped.at(at) ^ 0x55);
    QTest::newRow("truncated") << "cut.xlsx" << good.left(good.size() / 2) << 4;
    QTest::newRow("damaged member") << "flip.xlsx" << flipped << 4;
    QTest::newRow("not a zip") << "text.xlsx" << QByteArray("just text") << 4;
    QTest::newRow("empty") << "empty.xlsx" << QByteArray() << 4;
    // Without an office suite libfreexl reads .xls files; a zip archive is none.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QTest::newRow("xls that is no binary workbook") << "old.XLS" << good << 4;
}

void tst_CLedTable::brokenWorkbooks()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    const QString path = m_dir->filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    CLedTable region(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = region.tableWidget();
    w->m_TextFile = QStringLiteral("earlier.xlsx");
    fillTable(w->p_tableData, 2, 2);
    w->reformat(false);
    // No dialog may come up: answer it with OK if one did, which the test would notice.
    answerSheetDialog(0, 1, 1);
    QCOMPARE(loadAndWait(w, path), code);
    QCOMPARE(w->m_TextFile, QStringLiteral("earlier.xlsx"));
    QCOMPARE(w->p_tableData->LineList->size(), 2);
    QVERIFY(!w->p_tableData->lastError().isEmpty());
}

void tst_CLedTable::sharedStringsAndColours()
{
    // Parts as spreadsheet programs write them: shared strings with rich runs and a phonetic
    // reading, theme and indexed colours, cells without references, a relation to the sheet part.
    const QByteArray workbook = "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>";
    const QByteArray rels = "<Relationships><Relationship Id=\"rId7\" Target=\"worksheets/data.xml\"/></Relationships>";
    const QByteArray strings = "<sst><si><t>plain</t></si><si><r><t>ri</t></r><r><t>ch</t></r><rPh><t>x</t></rPh></si></sst>";
    const QByteArray styles = "<styleSheet><fonts><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/></font>"
                              "<font><u val=\"singleAccounting\"/><sz val=\"9.5\"/><color theme=\"4\"/><name val=\"Arial\"/></font></fonts>"
                              "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"solid\">"
                              "<fgColor indexed=\"2\"/></patternFill></fill></fills>"
                              "<borders><border/><border><left style=\"thick\"><color rgb=\"FF00FF00\"/></left>"
                              "<top style=\"thin\"><color rgb=\"FF0000FF\"/></top></border></borders>"
                              "<cellXfs><xf fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                              "<xf fontId=\"1\" fillId=\"1\" borderId=\"1\"><alignment horizontal=\"distributed\"/></xf></cellXfs></styleSheet>";
    const QByteArray sheet = "<worksheet><sheetData><row r=\"2\"><c t=\"s\"><v>0</v></c><c s=\"1\" t=\"s\"><v>1</v></c>"
                             "<c><f>1/3</f><v>0.333333333333333</v></c></row></sheetData></worksheet>";
    const QString path = m_dir->filePath(QStringLiteral("parts.xlsx"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(storedZip({{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels}, {"xl/sharedStrings.xml", strings},
                       {"xl/styles.xml", styles}, {"xl/worksheets/data.xml", sheet}}));
    f.close();

    CXlsxWorkbook book;
    QCOMPARE(book.open(path), CXlsxWorkbook::Opened);
    const CXlsxSheet *s = book.sheet(1);
    QVERIFY(s);
    QCOMPARE(QList<int>({s->usedRow(), s->usedColumn(), s->usedRowCount(), s->usedColumnCount()}), QList<int>({2, 1, 1, 3}));
    QCOMPARE(s->cell(2, 1).value, QStringLiteral("plain"));
    QCOMPARE(s->cell(2, 1).fontColor, 0);
    const CXlsxCellInfo rich = s->cell(2, 2);
    QCOMPARE(rich.value, QStringLiteral("rich"));
    QCOMPARE(rich.fontColor, 0xBD814F);
    QCOMPARE(rich.fontSize, 10);
    QCOMPARE(rich.underline, int(XlUnderlineSingleAccounting));
    QCOMPARE(rich.interiorColor, 0x0000FF);
    QCOMPARE(rich.borderWeight, int(XlThick));
    QCOMPARE(rich.borderColor, 0x00FF00);
    QCOMPARE(rich.horizontalAlignment, int(XlHAlignDistributed));
    QCOMPARE(s->cell(2, 3).value, QStringLiteral("0.333333333333333"));
    QCOMPARE(s->cell(9, 9).value, QString());
}

void tst_CLedTable::boundedImports_data()
{
    // Sheets a careless or crafted workbook holds: what the dialog offers, and the lines and
    // cells the import then builds; or, when no sheet can be read, why.
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QList<int>>("offered");
    QTest::addColumn<QList<int>>("built");
    QTest::addColumn<QString>("refusal");
    // Lines and cells of a line when the whole of the format is asked for.
    QTest::addColumn<QList<int>>("whole");
    // The rows and columns of the sheet's used range, which the chooser and the import name when
    // they take less.
    QTest::addColumn<QList<int>>("sheetSize");
    QTest::newRow("two cells a million rows apart")
        << QByteArray("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                      "<row r=\"1048576\"><c r=\"B1048576\"><v>2</v></c></row></sheetData></worksheet>")
        << QList<int>{int(CLedTableData::maxImportRows), 2} << QList<int>{int(CLedTableData::maxImportRows), 2}
        << QString() << QList<int>{int(CLedTableData::maxImportRows), int(CLedTableData::maxImportColumns)}
        << QList<int>{1048576, 2};
    QTest::newRow("rows past the format's last")
        << QByteArray("<worksheet><sheetData><row r=\"2147483647\"><c><v>1</v></c><c><v>2</v></c></row></sheetData></worksheet>")
        << QList<int>{1, 2} << QList<int>{1, 2} << QString() << QList<int>{1, int(CLedTableData::maxImportColumns)}
        << QList<int>{1, 2};
    QByteArray tall("<worksheet><sheetData>");
    for (int r = 1; r <= 5001; ++r)
        tall += "<row r=\"" + QByteArray::number(r) + "\"><c><v>" + QByteArray::number(r) + "</v></c></row>";
    tall += "</sheetData></worksheet>";
    QTest::newRow("5001 rows") << tall << QList<int>{int(CLedTableData::maxImportRows), 1}
                               << QList<int>{int(CLedTableData::maxImportRows), 1} << QString()
                               << QList<int>{int(CLedTableData::maxImportRows), int(CLedTableData::maxImportColumns)}
                               << QList<int>{5001, 1};
    QByteArray wide("<worksheet><sheetData><row r=\"1\">");
    for (int c = 0; c < 150; ++c)
        wide += "<c><v>1</v></c>";
    wide += "</row></sheetData></worksheet>";
    QTest::newRow("150 columns") << wide << QList<int>{1, 32} << QList<int>{1, 32} << QString()
                                 << QList<int>{int(CLedTableData::maxImportRows), int(CLedTableData::maxImportColumns)}
                                 << QList<int>{1, 150};
    QByteArray many("<worksheet><sheetData>");
    for (int r = 1; r <= 2600; ++r) {
        many += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < 100; ++c)
            many += "<c><v>1</v></c>";
        many += "</row>";
    }
    many += "</sheetData></worksheet>";
    QTest::newRow("more cells than a table takes") << many << QList<int>() << QList<int>()
                                                   << "the worksheet \"S\" holds more than 250000 cells" << QList<int>()
                                                   << QList<int>();
}

void tst_CLedTable::boundedImports()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QList<int>, offered);
    QFETCH(QList<int>, built);
    QFETCH(QString, refusal);
    QFETCH(QList<int>, whole);
    QFETCH(QList<int>, sheetSize);
    const QString path = m_dir->filePath(QStringLiteral("careless.xlsx"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(storedZip({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" sheetId=\"1\"/></sheets></workbook>"},
                       {"xl/worksheets/sheet1.xml", sheet}}));
    f.close();

    CLedTable region(m_parent.get(), 0, 0, 255, 127);
    CLedTableWidget *w = region.tableWidget();
    QList<int> shown;
    QString leftOut;
    // Takes everything the dialog offers.
    gPromptDialog = [&shown, &leftOut](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        shown = {dialog->sbRowValid->maximum(), dialog->sbColValid->maximum()};
        if (dialog->lbLeftOut->isVisibleTo(dialog))
            leftOut = dialog->lbLeftOut->text();
        dialog->btnOK->click();
        return dialog->result();
    };
    const int code = loadAndWait(w, path);
    if (!refusal.isEmpty()) {
        QCOMPARE(code, int(CLedTableData::Unreadable));
        QVERIFY(shown.isEmpty());
        QVERIFY2(w->p_tableData->lastError().contains(refusal), qPrintable(w->p_tableData->lastError()));
        return;
    }
    QCOMPARE(code, int(CLedTableData::Imported));
    QCOMPARE(shown, offered);
    int widest = 0;
    for (const CLedTableLine *line : *w->p_tableData->LineList)
        widest = qMax(widest, line->CellInfo->size());
    QCOMPARE(QList<int>({w->p_tableData->LineList->size(), widest}), built);
    // What was left out of a sheet larger than the offer is said before the choice, with the
    // sheet's size and the most a table takes, and is known after the import.
    const bool cut = sheetSize != offered;
    QCOMPARE(!leftOut.isEmpty(), cut);
    if (cut) {
        for (int n : sheetSize + offered)
            QVERIFY2(leftOut.contains(QString::number(n)), qPrintable(leftOut));
    }
    const CLedSheetChoice taken = w->lastImport();
    QCOMPARE(QList<int>({taken.rows, taken.columns, taken.sheetRows, taken.sheetColumns}), built + sheetSize);

    // Asked for a whole sheet of the format, the import builds no more than it may.
    CXlsxWorkbook workbook;
    QCOMPARE(workbook.open(path), CXlsxWorkbook::Opened);
    CLedTableData table;
    table.loadExcelSheet(workbook.sheet(1), CXlsxLimits::maxRow, CXlsxLimits::maxColumn);
    QCOMPARE(QList<int>({table.LineList->size(), table.LineList->first()->CellInfo->size()}), whole);
}

QTEST_MAIN(tst_CLedTable)
#include "tst_cledtable.moc"
