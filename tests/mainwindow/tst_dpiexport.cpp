#include <QtTest>
#include <QtWidgets>

#include "cdlgtableinfo.h"
#include "cledclock.h"
#include "cledclockwidget.h"
#include "cledcountregions.h"
#include "cledcountwidget.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledrealtime.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "cmyrichedit.h"
#include "commandfixture.h"

// One project with every kind of region that draws text, exported by the window on desktops of
// other resolutions (dots per inch, device pixel ratio) and other application fonts: the sign must
// get the same files, byte for byte, as from a desktop of 96 dpi with the platform's own font, and
// as from the command line.
//
// The screen's resolution is fixed when the application starts, so each desktop is this program
// run again as a child (KARVELLO_DPI_EXPORT names its folder) under that desktop's settings; the
// child builds the project in the window, saves it, exports it as Send does and notes what its
// screen was.

namespace {

const char *ChildFolder = "KARVELLO_DPI_EXPORT";
const char *OpenProject = "KARVELLO_DPI_OPEN";
// Set: no Chinese text in the project (the clock's lunar and week lines, the table's last row),
// whose glyphs come from a fallback font that fontconfig hints otherwise than the Latin ones.
const char *LatinOnly = "KARVELLO_DPI_LATIN";
// The desktop's font (QFont::toString), set as the application's font before the window is made.
const char *DesktopFont = "KARVELLO_DPI_FONT";

// A text with sizes in points (whole and fractional pixels at 96 dpi), a weight and a default
// size.
const QByteArray RichText =
    "<html><body>"
    "<p style=\"font-size:10pt\">Öffnungszeiten 09:30</p>"
    "<p><span style=\"font-size:14pt; font-weight:600\">Preise</span> heute "
    "<span style=\"font-size:7pt; color:#00ff00\">klein</span></p>"
    "<p>Standard</p>"
    "</body></html>";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// PNG bytes of a picture that names no resolution of its own (no pHYs chunk), as many cameras'
// and drawing programs' files do.
QByteArray pngWithoutResolution(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray out = png.left(8);
    for (int at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray chunk = png.mid(at, int(length) + 12);
        if (chunk.mid(4, 4) != "pHYs")
            out += chunk;
        at += int(length) + 12;
    }
    return out;
}

// The window's export of the screen, as Send makes it, into down/; the list's name goes into
// list.txt, the desktop's logical dpi and device pixel ratio into screen.txt.
int exportScreen(MainWindow *w, CLedScreen *screen)
{
    screen->setSendAll(true);
    const QString list = screen->formatForDownLoad();
    if (list.isEmpty())
        return 20;
    writeFile("list.txt", list.toUtf8());
    // What the desktop was, so that the parent knows the row ran where it says.
    const QScreen *shown = QGuiApplication::primaryScreen();
    writeFile("screen.txt", QByteArray::number(qRound(shown->logicalDotsPerInchY())) + ' '
                                + QByteArray::number(qApp->devicePixelRatio()));
    const QFont desktop = QApplication::font();
    writeFile("font.txt", desktop.family().toUtf8() + ' ' + QByteArray::number(desktop.pointSizeF()) + ' '
                              + QByteArray::number(desktop.weight()));
    delete w;
    return 0;
}

// The child: the project made in the window (or the project file OpenProject names opened in it) and exported as Send exports it. Returns the exit
// status; what went wrong goes to standard error.
int exportInWindow(const QString &folder)
{
    if (!QDir::setCurrent(folder))
        return 10;
    // A desktop of another font: every widget, a default QFont and a painter's font take it.
    const QString desktopFont = qEnvironmentVariable(DesktopFont);
    if (!desktopFont.isEmpty()) {
        QFont font;
        if (!font.fromString(desktopFont))
            return 22;
        QApplication::setFont(font);
    }
    CommandFixture::setUpSuite();
    CommandFixture::loadLanguage("english");
    // The workbook's sheet dialog takes its first sheet, four rows and three columns.
    const bool latin = qEnvironmentVariableIsSet(LatinOnly);
    gPromptDialog = [latin](QDialog *d) {
        auto *dialog = qobject_cast<CDlgTableInfo *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->cbbWorkSheets->setCurrentIndex(0);
        dialog->sbRowValid->setValue(latin ? 3 : 4);
        dialog->sbColValid->setValue(3);
        dialog->btnOK->click();
        return dialog->result();
    };
    // Messages would wait for an operator; they go to standard error instead.
    gPromptInformation = [](QWidget *, const QString &title, const QString &text) {
        qWarning() << "message:" << title << text;
    };
    auto *w = new MainWindow(nullptr);
    w->p_startTimer->stop();
    const QString opened = qEnvironmentVariable(OpenProject);
    if (!opened.isEmpty()) {
        w->openProject(opened);
        if (gScreenList->isEmpty())
            return 21;
        return exportScreen(w, gScreenList->last());
    }
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->Name = QStringLiteral("resolution board");
    // A new project's identity is random; every child exports the same project.
    screen->ID = QStringLiteral("{6b1f5a0e-3c2d-4e8f-9a7b-1d2c3e4f5a6b}");
    screen->setScreenSize(256, 128);
    w->addProgram();
    const QList<LED_Type_Edit> kinds = {LED_Type_Text,  LED_Type_Text,  LED_Type_Clock, LED_Type_Clock,
                                        LED_Type_Timing, LED_Type_Temp, LED_Type_Humid, LED_Type_Table,
                                        LED_Type_RealTimeFresh, LED_Type_Graphic, LED_Type_Text};
    for (LED_Type_Edit kind : kinds)
        w->AddNewItem(kind);
    CLedProgram *program = screen->programs->last();
    if (program->regions->size() != kinds.size())
        return 11;
    QList<CLedRegion *> &regions = *program->regions;

    // Rich text in pages, and the same text as a moving strip of one line.
    for (int i = 0; i < 2; ++i) {
        auto *text = dynamic_cast<CLedText *>(regions.at(i));
        if (!text)
            return 12;
        CLedTextWidget *widget = text->textWidget();
        widget->setGeometry(0, 64 * i, 128, 64);
        writeFile(widget->m_TextFile, RichText);
        if (i == 1) {
            widget->setContinue(true);
            widget->setContinueEffect(0);
        }
        widget->refreshContent();
    }
    // An analog clock with numerals (a size in points) and a digital one with every line.
    auto *analog = dynamic_cast<CLedClock *>(regions.at(2));
    auto *digital = dynamic_cast<CLedClock *>(regions.at(3));
    if (!analog || !digital)
        return 13;
    analog->clockWidget()->setGeometry(128, 0, 64, 64);
    analog->clockWidget()->TypeScaleHour = 4;
    analog->clockWidget()->SizeScale = 11;
    analog->clockWidget()->refreshDialPlate();
    digital->clockWidget()->setGeometry(128, 64, 128, 64);
    digital->clockWidget()->setAnalog(false);
    for (int n = 0; n < CLedClockWidget::ItemCount; ++n) {
        digital->clockWidget()->textItems[n]->Show
            = !latin || (n != CLedClockWidget::ItemLunar && n != CLedClockWidget::ItemWeek);
        digital->clockWidget()->setItemFontSize(n, 11 + n);
    }
    // Counts with texts before and after their values, in point sizes.
    for (int i = 4; i <= 6; ++i) {
        auto *count = dynamic_cast<CLedCountRegion *>(regions.at(i));
        if (!count)
            return 14;
        CLedCountWidget *widget = count->countWidget();
        widget->setGeometry(192, 16 * (i - 4), 64, 16);
        widget->AppendFront = QStringLiteral("Noch ");
        widget->AppendBehind = QStringLiteral(" jetzt");
        widget->frontFont.setPointSize(10);
        widget->numberFont.setPointSize(13);
        // As the page does: the strips of the numbers are drawn again in the new size.
        widget->numberFile.clear();
        widget->numberAppendFile.clear();
        widget->unitFile.clear();
        widget->updateAppendFront();
        widget->updateAppendBehind();
        widget->updateFormat();
        if (auto *timing = qobject_cast<CLedTimingWidget *>(widget))
            timing->Target = QDateTime(QDate(2025, 9, 7), QTime(0, 30), Qt::UTC);
    }
    // A table from a workbook.
    auto *table = dynamic_cast<CLedTable *>(regions.at(7));
    if (!table)
        return 15;
    table->tableWidget()->setGeometry(0, 0, 128, 64);
    QSignalSpy loaded(table->tableWidget(), &CLedTableWidget::tableLoaded);
    table->tableWidget()->loadTable(QStringLiteral(KARVELLO_SOURCE_DIR "/tests/ledclass/data/tables.xlsx"));
    if (!loaded.wait(10000) || loaded.first().first().toInt() != CLedTableData::Imported)
        return 16;
    table->tableWidget()->finishRender();
    // A real-time text resource in points.
    auto *fresh = dynamic_cast<CLedRealTimeFresh *>(regions.at(8));
    if (!fresh)
        return 17;
    fresh->freshWidget()->addResource(QFont(QStringLiteral("Tahoma"), 12), Qt::red, QStringLiteral("Preis 1,29"));
    // A picture whose file names no resolution.
    auto *picture = dynamic_cast<CLedGraphic *>(regions.at(9));
    if (!picture)
        return 18;
    picture->graphicWidget()->graphicList->append(new CLedGraphicInfo(QDir::current().absoluteFilePath("photo.png")));
    // A text typed into the page's editor, the region the last one added and so the page's: the
    // editor saves its file, fonts and all.
    auto *typed = dynamic_cast<CLedText *>(regions.at(10));
    if (!typed || w->p_richEdit->fileName != typed->textWidget()->m_TextFile)
        return 23;
    typed->textWidget()->setGeometry(128, 0, 128, 64);
    // A Latin family chosen from the list: the editor starts with a Chinese one, whose fallback for
    // Latin glyphs a scaled desktop hints otherwise (as the clock's Chinese lines). The size, weight
    // and style are left as the editor gives them.
    w->p_richEdit->textFamily(QStringLiteral("DejaVu Sans"));
    w->p_richEdit->textEdit->textCursor().insertText(QStringLiteral("Getippt 12:45"));
    if (!QFile::exists(typed->textWidget()->m_TextFile))
        return 24;

    QString project = QDir::current().absoluteFilePath("board.led");
    if (!screen->saveProject(project))
        return 19;
    return exportScreen(w, screen);
}

} // namespace

class tst_DpiExport : public QObject, public CommandFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sameFilesOnEveryDesktop_data();
    void sameFilesOnEveryDesktop();
    void commandLineIsTheWindowsExport();

private:
    struct Export
    {
        QString list;
        QMap<QString, QByteArray> files; // the list and everything it names
        QByteArray screen;               // logical dpi and device pixel ratio, as the child saw them
        QByteArray font;                 // the application's font's family, points and weight there
    };
    // The window's export in a child started with these environment entries, in the folder name:
    // of the project it makes, or, when open is set, of the project file that the 96-dpi reference
    // made (of the same content) opened.
    Export exportOn(const QString &name, const QStringList &environment, bool open, bool latin);
    // The export on a desktop of 96 dpi, made once for each kind.
    const Export &reference(bool open, bool latin);
    static QString madeFolder(bool latin) { return latin ? QStringLiteral("made-latin") : QStringLiteral("made"); }
    static void compareFiles(const Export &got, const Export &reference);

    QTemporaryDir m_dir;
    QMap<int, Export> m_references;
};

tst_DpiExport::Export tst_DpiExport::exportOn(const QString &name, const QStringList &environment, bool open,
                                              bool latin)
{
    Export e;
    const QString folder = m_dir.filePath(name);
    QDir().mkpath(folder + "/down");
    QDir().mkpath(folder + "/work");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (open) {
        // The project names its texts in work/ and its picture by its path.
        const QString made = m_dir.filePath(madeFolder(latin));
        for (const QString &file : QDir(made + "/work").entryList(QDir::Files))
            QFile::copy(made + "/work/" + file, folder + "/work/" + file);
        env.insert(QLatin1String(OpenProject), made + "/board.led");
    } else {
        QImage photo(40, 20, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        photo.setPixelColor(5, 5, Qt::white);
        writeFile(folder + "/photo.png", pngWithoutResolution(photo));
    }
    for (const char *unset : {"QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR"})
        env.remove(QLatin1String(unset));
    env.insert(QLatin1String(ChildFolder), folder);
    if (latin)
        env.insert(QLatin1String(LatinOnly), QStringLiteral("1"));
    for (const QString &entry : environment) {
        const int equals = entry.indexOf(QLatin1Char('='));
        env.insert(entry.left(equals), entry.mid(equals + 1));
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        qWarning() << name << "did not end";
        return e;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning() << name << "ended with" << child.exitCode();
        return e;
    }
    e.list = QString::fromUtf8(bytesOf(folder + "/list.txt"));
    e.screen = bytesOf(folder + "/screen.txt");
    e.font = bytesOf(folder + "/font.txt");
    if (e.list.isEmpty())
        return e;
    e.files.insert(e.list, bytesOf(folder + "/down/" + e.list));
    for (const QString &file : listedFiles(folder + "/down", e.list))
        e.files.insert(file, bytesOf(folder + "/down/" + file));
    return e;
}

void tst_DpiExport::compareFiles(const Export &got, const Export &reference)
{
    QStringList differ;
    for (auto it = reference.files.constBegin(); it != reference.files.constEnd(); ++it) {
        if (!got.files.contains(it.key()))
            differ << QStringLiteral("missing: ") + it.key();
        else if (got.files.value(it.key()) != it.value())
            differ << it.key();
    }
    for (const QString &name : got.files.keys()) {
        if (!reference.files.contains(name))
            differ << QStringLiteral("instead: ") + name;
    }
    QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("list %1 against %2; %3")
                                               .arg(got.list, reference.list, differ.join(QStringLiteral(", ")))));
    QCOMPARE(got.list, reference.list);
}

const tst_DpiExport::Export &tst_DpiExport::reference(bool open, bool latin)
{
    const int key = (open ? 2 : 0) + (latin ? 1 : 0);
    if (!m_references.contains(key)) {
        // The project is made before its file is opened.
        if (open)
            reference(false, latin);
        const QString name = open ? madeFolder(latin) + QStringLiteral("-opened") : madeFolder(latin);
        m_references.insert(key, exportOn(name, {"QT_FONT_DPI=96"}, open, latin));
    }
    return m_references[key];
}

void tst_DpiExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const bool latin : {false, true}) {
        for (const bool open : {false, true}) {
            const Export &e = reference(open, latin);
            QCOMPARE(e.screen, QByteArray("96 1"));
            // The program document, and pictures of every text-bearing part.
            QVERIFY2(e.files.size() >= 12, qPrintable(QStringList(e.files.keys()).join(' ')));
        }
    }
}

void tst_DpiExport::sameFilesOnEveryDesktop_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QByteArray>("screen");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("latin");
    QTest::addColumn<QByteArray>("font");
    // A desktop that Qt scales draws text unhinted where fontconfig asks for hinting; the pictures
    // for the sign are hinted as on an unscaled desktop, but only as their first font asks, so
    // Chinese glyphs from a fallback font are left out there.
    const struct
    {
        const char *name;
        QStringList environment;
        const char *screen;
        bool latin;
    } desktops[] = {
        {"120 dpi", {"QT_FONT_DPI=120"}, "120 1", false},
        {"144 dpi", {"QT_FONT_DPI=144"}, "144 1", false},
        {"100 dpi, the platform's own", {}, "100 1", false},
        {"72 dpi", {"QT_FONT_DPI=72"}, "72 1", false},
        {"144 dpi, Latin text", {"QT_FONT_DPI=144"}, "144 1", true},
        {"device pixel ratio 2, scaled by the desktop", {"QT_FONT_DPI=192", "QT_AUTO_SCREEN_SCALE_FACTOR=1"}, "96 2", true},
        {"device pixel ratio 2, screen factor", {"QT_FONT_DPI=96", "QT_SCREEN_SCALE_FACTORS=2"}, "48 2", true},
        {"device pixel ratio 2 at 120 dpi", {"QT_FONT_DPI=120", "QT_SCALE_FACTOR=2"}, "120 2", true},
    };
    for (const auto &d : desktops) {
        QTest::addRow("made at %s", d.name) << d.environment << QByteArray(d.screen) << false << d.latin << QByteArray();
        QTest::addRow("opened at %s", d.name) << d.environment << QByteArray(d.screen) << true << d.latin << QByteArray();
    }
    // Desktops whose application font is another than the reference's: what the project does not
    // give a font of its own (the text's default runs, the table outside its cells, what a clock
    // line, a count or a resource leaves unset) is the sign's font all the same. The font's
    // QFont::toString form, and what the child then reads back as its family, points and weight.
    const struct
    {
        const char *name;
        const char *dpi;
        const char *font;
        const char *seen;
        const char *screen;
    } fonts[] = {
        {"a 14 pt desktop font", "QT_FONT_DPI=96", "DejaVu Sans,14,-1,5,50,0,0,0,0,0", "DejaVu Sans 14 50", "96 1"},
        {"a serif desktop font", "QT_FONT_DPI=96", "DejaVu Serif,9,-1,5,50,0,0,0,0,0", "DejaVu Serif 9 50", "96 1"},
        {"a bold italic monospaced desktop font at 120 dpi", "QT_FONT_DPI=120",
         "DejaVu Sans Mono,11,-1,5,75,1,0,0,0,0", "DejaVu Sans Mono 11 75", "120 1"},
    };
    for (const auto &f : fonts) {
        const QStringList environment = {QString::fromLatin1(f.dpi), QString::fromLatin1(DesktopFont) + QLatin1Char('=') + QString::fromLatin1(f.font)};
        QTest::addRow("made with %s", f.name) << environment << QByteArray(f.screen) << false << false << QByteArray(f.seen);
        QTest::addRow("opened with %s", f.name) << environment << QByteArray(f.screen) << true << false << QByteArray(f.seen);
    }
}

// The project made in the window, or its file opened, on another desktop (resolution or font): the
// same files as on the reference desktop.
void tst_DpiExport::sameFilesOnEveryDesktop()
{
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, screen);
    QFETCH(bool, open);
    QFETCH(bool, latin);
    QFETCH(QByteArray, font);
    QString name = QString::fromLatin1(QTest::currentDataTag());
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const Export got = exportOn(name, environment, open, latin);
    // The child saw the desktop the row names: a row that ran at 96 dpi would prove nothing.
    QCOMPARE(got.screen, screen);
    if (!font.isEmpty())
        QCOMPARE(got.font, font);
    compareFiles(got, reference(open, latin));
}

// The command line's export of the project file, on a desktop of another resolution: what the
// window's export of the opened file gives.
void tst_DpiExport::commandLineIsTheWindowsExport()
{
    const QString folder = makeWorkFolder(m_dir.filePath("cli"), "english");
    QDir(folder).mkpath("work");
    const QString made = m_dir.filePath(madeFolder(false));
    for (const QString &file : QDir(made + "/work").entryList(QDir::Files))
        QVERIFY(QFile::copy(made + "/work/" + file, folder + "/work/" + file));
    const QString out = m_dir.filePath("cli-out");
    const Run run = runProgram(folder, {"--export", made + "/board.led", out}, {}, 120000, QString(),
                               {"QT_FONT_DPI=144"});
    QVERIFY2(run.status == 0, run.err.constData());
    Export got;
    got.list = QString::fromUtf8(run.out).trimmed();
    for (const QString &file : QDir(out).entryList(QDir::Files))
        got.files.insert(file, bytesOf(out + '/' + file));
    compareFiles(got, reference(true, false));
}

int main(int argc, char **argv)
{
    const QString folder = qEnvironmentVariable(ChildFolder);
    QApplication app(argc, argv);
    if (!folder.isEmpty())
        return exportInWindow(folder);
    tst_DpiExport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dpiexport.moc"
