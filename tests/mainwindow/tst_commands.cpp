#include <QtTest>
#include <QtWidgets>

#include "ccommandrun.h"
#include "cdlgprogress.h"
#include "cfakecontroller.h"
#include "commandline.h"
#include "cledcountwidget.h"
#include "cledcountregions.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledmedia.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "ledprojectsize.h"
#include "cremovabledrives.h"
#include "csingleinstance.h"
#include "../support/fakeencoder.h"
#include "../support/hugepictures.h"
#include "picturereader.h"
#include "dsendtousb.h"
#include "ledframe.h"
#include "commandfixture.h"
#include "language.h"
#include "filekind.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// The program's commands, run as an operator's script runs them: the Karvello program itself in a
// working folder of its own, without a display, against fake controllers on loopback addresses.
// What the window does with the same project is made here, in this process, for comparison.
class tst_Commands : public QObject, public CommandFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void badArgumentsNoWindow_data();
    void badArgumentsNoWindow();
    void helpInTheSettingsLanguage_data();
    void helpInTheSettingsLanguage();
    void versionAsTheWindowTitleTellsIt();
    void unreadableProject_data();
    void unreadableProject();
    void exportIsTheWindowsExport_data();
    void exportIsTheWindowsExport();
    void manyRegionsExportIsTheWindowsSend();
    void usbIsTheDialogsExport();
    void sameFilesOnEveryMachine_data();
    void sameFilesOnEveryMachine();
    void exportConvertsVideosFirst();
    void videosThatFailToConvertAreNamed_data();
    void videosThatFailToConvertAreNamed();
    void convertedFilesGoneAreMadeAgain_data();
    void convertedFilesGoneAreMadeAgain();
    void picturesLeftOutAreNamed_data();
    void picturesLeftOutAreNamed();
    void musicAndRegionsLeftOutAreNamed_data();
    void musicAndRegionsLeftOutAreNamed();
    void oddPicturesSaidAsWhatTheyAre_data();
    void oddPicturesSaidAsWhatTheyAre();
    void sendToThreeSigns_data();
    void sendToThreeSigns();
    void resultThatCannotBeWrittenIsNoSuccess_data();
    void workProjectOfTheSameIdIsLeftAlone_data();
    void workProjectOfTheSameIdIsLeftAlone();
    void resultThatCannotBeWrittenIsNoSuccess();

private:
    // A new project of 64 x 32 with one program and a media region of 48 x 24 (and a second media
    // region below it when asked, as only a project file can hold), whose video is `name` in
    // media/ holding `content`, saved as video.led. The encoder is installed in encoder/ and behaves
    // as told. The project's path and the video's item come back; check QTest::currentTestFailed().
    void makeVideoProject(FakeEncoder &encoder, const QByteArray &progress, const QByteArray &video,
                          int exitCode, const QString &name, const QByteArray &content, bool secondRegion,
                          QString *project, CLedMediaInfo **item, CLedMediaWidget **widgetShown = nullptr);
    MainWindow *m_w = nullptr;
    // The folder holds exactly what the window's down/ holds for its send, byte for byte.
    static void holdsTheWindowsFiles(const QString &folder, const QStringList &windowFiles)
    {
        QStringList exported = QDir(folder).entryList(QDir::Files);
        QStringList expected = windowFiles;
        exported.sort();
        expected.sort();
        QCOMPARE(exported, expected);
        for (const QString &name : windowFiles)
            QVERIFY2(bytesOf(folder + '/' + name) == bytesOf("down/" + name), qPrintable(name));
    }
};

void tst_Commands::makeVideoProject(FakeEncoder &encoder, const QByteArray &progress, const QByteArray &video,
                                    int exitCode, const QString &name, const QByteArray &content,
                                    bool secondRegion, QString *project, CLedMediaInfo **item,
                                    CLedMediaWidget **widgetShown)
{
    QVERIFY(QDir().mkpath("encoder"));
    QVERIFY(encoder.install(QDir::current().absoluteFilePath("encoder")));
    encoder.behave(progress, video, exitCode);
    m_w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(64, 32);
    m_w->addProgram();
    m_w->AddNewItem(LED_Type_Media);
    curRegion()->setRect(0, 0, 47, 23);
    auto *widget = qobject_cast<CLedMediaWidget *>(curRegion()->itemWidget);
    QVERIFY(widget);
    if (secondRegion) {
        auto *second = new CLedMedia(curProgram(), 0, 24, 47, 31);
        curProgram()->regions->append(second);
        widget = second->mediaWidget();
    }
    QVERIFY(QDir().mkpath("media"));
    QFile file(QStringLiteral("media/") + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();
    *item = widget->addMedia(QFileInfo(file).absoluteFilePath());
    QVERIFY(*item);
    if (widgetShown)
        *widgetShown = widget;
    *project = QDir::current().absoluteFilePath("video.led");
    QVERIFY(screen->saveProject(*project));
}

void tst_Commands::initTestCase()
{
    setUpSuite();
    installHooks();
}

void tst_Commands::init()
{
    setUpCase();
    // The window here speaks the language of the program's settings file: texts that reach the
    // export (a clock's words) are the same on both sides.
    loadLanguage("english");
    m_w = makeWindow();
}

void tst_Commands::cleanup()
{
    delete m_w;
    m_w = nullptr;
    runDeferredDeletes();
    gTextMap->clear();
}

void tst_Commands::cleanupTestCase()
{
    tearDownSuite();
}

void tst_Commands::badArgumentsNoWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{"--search", "--loud"};
    QTest::newRow("typo of a command") << QStringList{"--sned", "p.led", "--all"};
    QTest::newRow("send without signs") << QStringList{"--send", "p.led"};
    QTest::newRow("a name for an address") << QStringList{"--send", "p.led", "--sign", "sign.example"};
    QTest::newRow("export without a folder") << QStringList{"--export", "p.led"};
    // Words the window does not read either: refused the same way, not left unread by a window
    // (nor by one that cannot start without a display).
    QTest::newRow("a project without a command") << QStringList{"p.led"};
    QTest::newRow("a command with one dash") << QStringList{"-export", "p.led", "out"};
    QTest::newRow("a word after Qt's own options") << QStringList{"-style", "fusion", "-reverse", "-v"};
}

namespace {

// The arguments the program reads: the application object has taken Qt's own out.
QStringList withoutQtOptions(QStringList args)
{
    for (int i = 0; i < args.size();) {
        if (args.at(i) == QLatin1String("-style"))
            args.erase(args.begin() + i, args.begin() + qMin(i + 2, int(args.size())));
        else if (args.at(i) == QLatin1String("-reverse"))
            args.removeAt(i);
        else
            ++i;
    }
    return args;
}

} // namespace

void tst_Commands::badArgumentsNoWindow()
{
    QFETCH(QStringList, args);
    const QString folder = makeWorkFolder("work1", "english");
    const Run run = runProgram(folder, args);
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.isEmpty());
    loadLanguage("english");
    const QStringList lines = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
    // The reason, then the one line of usage; nothing else (no debug lines, no window).
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.value(0), QStringLiteral("Karvello: ") + parseCommandLine(withoutQtOptions(args)).error);
    QCOMPARE(lines.value(1), commandUsage());
    // The settings file is the operator's: a command leaves it as it was.
    QCOMPARE(bytesOf(folder + "/Karvello.ini"), QByteArray("[setting]\nLanguage=english\nLinkSvr=0\nFtpPwd=pw-6604\n\n"));
}

void tst_Commands::helpInTheSettingsLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

void tst_Commands::helpInTheSettingsLanguage()
{
    QFETCH(QString, language);
    const Run run = runProgram(makeWorkFolder("work1", language), {"--help"});
    QCOMPARE(run.status, 0);
    loadLanguage(language);
    QCOMPARE(QString::fromUtf8(run.out), commandHelp());
    // Every line of the language's help is there, exit statuses included.
    const QString status = langText("CmdHelpStatus", QString());
    QVERIFY(!status.isEmpty());
    QVERIFY(QString::fromUtf8(run.out).contains(status));
    QVERIFY2(run.err.isEmpty(), run.err.constData());
}

// --version tells the title and version the window's title shows, from the settings file, and
// leaves the file as it was.
void tst_Commands::versionAsTheWindowTitleTellsIt()
{
    const QString folder = makeWorkFolder("work1", "chinese");
    {
        QFile ini(folder + "/Karvello.ini");
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("Title=Hall Signs\nVersion=3.1.4\n");
    }
    const QByteArray settings = bytesOf(folder + "/Karvello.ini");
    const Run run = runProgram(folder, {"--version"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("Hall Signs V3.1.4\n"));
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(bytesOf(folder + "/Karvello.ini"), settings);
}

void tst_Commands::unreadableProject_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("export, no such file") << "--export" << QByteArray();
    QTest::newRow("usb, not XML") << "--usb" << QByteArray("PK\x03\x04 not a project");
    QTest::newRow("send, XML but no project") << "--send" << QByteArray("<Other ID=\"x\"/>");
}

void tst_Commands::unreadableProject()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, content);
    const QString folder = makeWorkFolder("work1", "english");
    const QString project = QDir::current().absoluteFilePath("broken.led");
    if (!content.isEmpty()) {
        QFile f(project);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QStringList args{command, project};
    if (command == "--send")
        args << "--sign" << "127.0.0.99";
    else
        args << QDir::current().absoluteFilePath("out");
    const Run run = runProgram(folder, args);
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.isEmpty());
    loadLanguage("english");
    QVERIFY2(QString::fromUtf8(run.err).contains(langText("ProjectFailedOpen", "-")), run.err.constData());
    QVERIFY(!QFileInfo::exists("out"));
}

void tst_Commands::exportIsTheWindowsExport_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("otherExport");
    QTest::newRow("list name printed") << false << false;
    QTest::newRow("json") << true << false;
    // Another export into the same folder is copying a file at that moment.
    QTest::newRow("another export under way") << false << true;
}

void tst_Commands::exportIsTheWindowsExport()
{
    QFETCH(bool, json);
    QFETCH(bool, otherExport);
    const QString project = QDir::current().absoluteFilePath("board.led");
    makeProject(m_w, project);
    // The window's export, as its Send makes it: every program, into this folder's down/.
    CLedScreen *screen = gScreenList->last();
    screen->setSendAll(true);
    const QString list = screen->formatForDownLoad();
    QVERIFY(!list.isEmpty());
    const QStringList windowFiles = QStringList{list} + listedFiles("down", list);
    QVERIFY(windowFiles.size() >= 4);

    const QString folder = makeWorkFolder("cli", "english");
    const QString out = QDir::current().absoluteFilePath("exported");
    // The window is open (this process holds the one-instance lock, as the editor does): the
    // command runs beside it instead of deferring to it.
    CSingleInstance window;
    QVERIFY(window.acquire());
    QVERIFY(window.listen());
    QSignalSpy asked(&window, &CSingleInstance::showRequested);
    const QString othersCopy = out + '/' + windowFiles.at(1) + ".part";
    if (otherExport) {
        QVERIFY(QDir().mkpath(out));
        QFile f(othersCopy);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("half of another export's copy"), qint64(29));
    }
    QStringList args{"--export", project, out};
    if (json)
        args << "--json";
    const Run run = runProgram(folder, args);
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(asked.count(), 0);
    if (json) {
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(run.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o.value("list").toString(), list);
        QCOMPARE(o.value("folder").toString(), out);
        QStringList files;
        for (const QJsonValue &v : o.value("files").toArray())
            files << v.toString();
        QCOMPARE(files, windowFiles);
    } else {
        QCOMPARE(QString::fromUtf8(run.out), list + '\n');
    }
    if (otherExport) {
        // Neither removed nor taken for this export's copy.
        QCOMPARE(bytesOf(othersCopy), QByteArray("half of another export's copy"));
        QVERIFY(QFile::remove(othersCopy));
    }
    holdsTheWindowsFiles(out, windowFiles);
}

// A project whose programs hold more regions than the command line writes out at once, of every
// kind that plays on its own, made in the window: the command line reads it a region at a time and
// writes the regions out a few hundred at a time, and its export is the window's Send's export
// (written a slice of programs at a time), file for file and byte for byte.
void tst_Commands::manyRegionsExportIsTheWindowsSend()
{
    const int perProgram = CLedProgram::RegionsPerPiece + 44;
    m_w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(128, 64);
    QVERIFY(QDir().mkpath("media"));
    QImage still(24, 12, QImage::Format_RGB32);
    still.fill(Qt::darkYellow);
    QVERIFY(still.save("media/still.png"));
    static const LED_Type_Edit kinds[] = {LED_Type_Clock, LED_Type_Timing, LED_Type_Temp,
                                          LED_Type_Humid, LED_Type_Text,   LED_Type_Graphic};
    for (int p = 0; p < 2; ++p) {
        m_w->addProgram();
        CLedProgram *program = screen->programs->last();
        for (int i = 0; i < perProgram; ++i) {
            const LED_Type_Edit kind = kinds[i % 6];
            m_w->AddNewItem(kind);
            CLedRegion *region = program->regions->last();
            region->setRect(i % 100, i % 50, i % 100 + 27, i % 50 + 13);
            if (kind == LED_Type_Text) {
                CLedTextWidget *text = static_cast<CLedText *>(region)->textWidget();
                QFile f(text->m_TextFile);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QStringLiteral("<html><body><p style=\"color:#40c0ff\">Region %1</p></body></html>").arg(i % 5).toUtf8());
                f.close();
                text->reformat(false);
            } else if (kind == LED_Type_Graphic) {
                static_cast<CLedGraphic *>(region)->graphicWidget()->addGraphic(QDir::current().absoluteFilePath("media/still.png"));
            }
        }
        QCOMPARE(program->regions->size(), perProgram);
    }
    const QString project = QDir::current().absoluteFilePath("many.led");
    QString target = project;
    QVERIFY(screen->saveProject(target));

    // The window's export as its Send runs it.
    screen->setSendAll(true);
    DownExportRun run(screen);
    while (!run.step(0)) {
    }
    const QString list = run.list();
    QVERIFY(!list.isEmpty());
    const QStringList windowFiles = QStringList{list} + listedFiles("down", list);
    QVERIFY(windowFiles.size() >= 6);

    const QString folder = makeWorkFolder("cli", "english");
    // The texts' words lie in the working folder's work/, as the window wrote them.
    QVERIFY(QDir().mkpath(folder + "/work"));
    for (const QString &name : QDir("work").entryList({"*.html"}, QDir::Files))
        QVERIFY(QFile::copy("work/" + name, folder + "/work/" + name));
    const QString out = QDir::current().absoluteFilePath("exported");
    const Run cli = runProgram(folder, {"--export", project, out, "--quiet"});
    QVERIFY2(cli.status == 0, cli.err.constData());
    QCOMPARE(QString::fromUtf8(cli.out), list + '\n');
    holdsTheWindowsFiles(out, windowFiles);
}

void tst_Commands::usbIsTheDialogsExport()
{
    const QString project = QDir::current().absoluteFilePath("board.led");
    makeProject(m_w, project);
    // The window's stick export of the same project, through its dialog's Save with its defaults,
    // onto a stick of that name.
    QVERIFY(QDir().mkpath("stick-window"));
    const QString windowStick = QDir::current().absoluteFilePath("stick-window");
    setRemovableDriveLister([windowStick] { return QList<CRemovableDrive>{{"STICK", windowStick}}; });
    const auto noDrives = qScopeGuard([] { setRemovableDriveLister({}); });
    dSendToUsb dialog(m_w);
    dialog.refreshList();
    messages.clear();
    dialog.btnSave->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.saving(), 60000);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).text, langText(QStringLiteral("SaveSucc"), QStringLiteral("SaveSucc!")));

    const QString folder = makeWorkFolder("cli", "english");
    const QString stick = QDir::current().absoluteFilePath("stick-cli");
    const Run run = runProgram(folder, {"--usb", project, stick, "--json"});
    QVERIFY2(run.status == 0, run.err.constData());
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(o.value("commandFile").toString(), stick + "/DorvLed/usbCmd.ud");

    QStringList made = QDir(stick + "/DorvLed").entryList(QDir::Files);
    const QStringList expected = QDir("stick-window/DorvLed").entryList(QDir::Files);
    made.sort();
    QCOMPARE(made, expected);
    QVERIFY(expected.contains("usbCmd.ud") && expected.size() >= 4);
    for (const QString &name : expected) {
        const QByteArray window = bytesOf("stick-window/DorvLed/" + name);
        const QByteArray cli = bytesOf(stick + "/DorvLed/" + name);
        if (name != QLatin1String("usbCmd.ud")) {
            QVERIFY2(cli == window, qPrintable(name));
            continue;
        }
        // The command file holds the same frames; only their serials are each program's own.
        QList<QByteArray> frames[2];
        const QByteArray *files[2] = {&window, &cli};
        for (int k = 0; k < 2; ++k) {
            qsizetype pos = 0;
            LedFrame frame;
            while (readFrame(files[k]->constData(), files[k]->size(), pos, frame) == LedFrameStatus::Frame)
                frames[k] << frame.payload;
        }
        QVERIFY(!frames[0].isEmpty());
        QCOMPARE(frames[1], frames[0]);
    }
}

void tst_Commands::sameFilesOnEveryMachine_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("German, Berlin") << QStringList{"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8", "TZ=Europe/Berlin"};
    QTest::newRow("French, Paris") << QStringList{"LC_ALL=fr_FR.UTF-8", "LANG=fr_FR.UTF-8", "TZ=Europe/Paris"};
    QTest::newRow("Turkish, Istanbul") << QStringList{"LC_ALL=tr_TR.UTF-8", "LANG=tr_TR.UTF-8",
                                                      "TZ=Europe/Istanbul"};
    QTest::newRow("Chinese, Shanghai") << QStringList{"LC_ALL=zh_CN.UTF-8", "LANG=zh_CN.UTF-8", "TZ=Asia/Shanghai"};
    QTest::newRow("C, New York") << QStringList{"LC_ALL=C", "LANG=C", "TZ=America/New_York"};
    QTest::newRow("POSIX, Lord Howe") << QStringList{"LC_ALL=POSIX", "LANG=POSIX", "TZ=Australia/Lord_Howe"};
    QTest::newRow("another home, Santiago") << QStringList{"LC_ALL=C.UTF-8", "TZ=America/Santiago", "HOME="};
}

// One project, every kind of region that needs no converted video, exported by the program on
// machines of other languages, zones and homes, from a folder whose name has spaces and letters
// beyond ASCII: the same list name and the same files, byte for byte, as on a machine in UTC.
// Its count-downs end at times that some of those zones skip when summer time begins.
void tst_Commands::sameFilesOnEveryMachine()
{
    QFETCH(QStringList, environment);
    // An empty HOME stands for a home of another name than this process's.
    const QString home = QDir::current().absoluteFilePath(QStringLiteral("another home ñ 家"));
    QVERIFY(QDir().mkpath(home));
    environment.replaceInStrings(QRegularExpression("^HOME=$"), "HOME=" + home);
    const QString place = QDir::current().absoluteFilePath(QStringLiteral("Projekt ärger 项目"));
    QVERIFY(QDir().mkpath(place));
    m_w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->Name = QStringLiteral("Işıklı pano ß");
    screen->setScreenSize(256, 128);
    m_w->addProgram();
    const QList<LED_Type_Edit> kinds = {LED_Type_Text, LED_Type_Clock, LED_Type_Graphic, LED_Type_Timing,
                                        LED_Type_Timing, LED_Type_Timing, LED_Type_Timing, LED_Type_Temp,
                                        LED_Type_Humid, LED_Type_Table, LED_Type_RealTimeFresh};
    for (LED_Type_Edit kind : kinds)
        m_w->AddNewItem(kind);
    CLedProgram *program = screen->programs->last();
    QCOMPARE(program->regions->size(), kinds.size());
    // Its text from a file of CRLF line ends, in work/ as the window keeps it.
    auto *text = dynamic_cast<CLedText *>(program->regions->at(0));
    QVERIFY(text);
    const QString textFile = text->textWidget()->m_TextFile;
    QVERIFY(QDir().mkpath(QFileInfo(textFile).absolutePath()));
    QFile html(textFile);
    QVERIFY(html.open(QIODevice::WriteOnly));
    html.write("<html>\r\n<body>\r\n<p>Öffnungszeiten \xc4\xb0stanbul 09:30\r\n</p>\r\n</body>\r\n</html>\r\n");
    html.close();
    auto *picture = dynamic_cast<CLedGraphic *>(program->regions->at(2));
    QVERIFY(picture);
    QImage image(48, 24, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.setPixelColor(5, 5, Qt::white);
    const QString picturePath = place + QStringLiteral("/bild eins.png");
    QVERIFY(image.save(picturePath));
    picture->graphicWidget()->graphicList->append(new CLedGraphicInfo(picturePath));
    // Targets as the operator's clock reads them, whatever this machine's zone. They have passed:
    // the value a count-down shows now, and so where its value stands, is then the same at every
    // moment (a count still running is placed by the width of its present value).
    const QList<QDateTime> targets = {QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC),
                                      QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC),
                                      QDateTime(QDate(2025, 10, 5), QTime(2, 10), Qt::UTC),
                                      QDateTime(QDate(2025, 9, 7), QTime(0, 30), Qt::UTC)};
    for (int i = 0; i < targets.size(); ++i) {
        auto *timing = dynamic_cast<CLedTiming *>(program->regions->at(3 + i));
        QVERIFY(timing);
        qobject_cast<CLedTimingWidget *>(timing->countWidget())->Target = targets.at(i);
    }
    // One pixel in the screen's last corner.
    program->regions->at(8)->itemWidget->setGeometry(255, 127, 1, 1);
    QString project = place + QStringLiteral("/board one.led");
    QVERIFY(screen->saveProject(project));
    QVERIFY(bytesOf(project).contains(">2026-03-29 02:30:00<"));

    const auto exportIn = [&project, &textFile](const QString &name, const QStringList &env, QString *list,
                                                QMap<QString, QByteArray> *files) {
        const QString folder = makeWorkFolder(name, "english");
        QVERIFY(QDir(folder).mkpath(QFileInfo(textFile).path()));
        QVERIFY(QFile::copy(textFile, folder + QLatin1Char('/') + textFile));
        const QString out = QDir::current().absoluteFilePath(name + QStringLiteral(" out ü"));
        const Run run = runProgram(folder, {"--export", project, out}, {}, 60000, QString(), env);
        QVERIFY2(run.status == 0, run.err.constData());
        *list = QString::fromUtf8(run.out).trimmed();
        for (const QString &file : QDir(out).entryList(QDir::Files))
            files->insert(file, bytesOf(out + QLatin1Char('/') + file));
    };
    QString utcList;
    QMap<QString, QByteArray> utcFiles;
    exportIn(QStringLiteral("utc"), {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "TZ=UTC"}, &utcList, &utcFiles);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!utcList.isEmpty());
    QVERIFY(utcFiles.size() >= 8);
    // What the controller is told: every count-down's target as written.
    const QByteArray document = utcFiles.value(listedFiles("utc out ü", utcList).value(0));
    QVERIFY2(document.contains("<Node Level=\"2\" Type=\"1\">"), "the text is sent");
    for (const QDateTime &t : targets)
        QVERIFY2(document.contains(">" + t.toString("yyyy-MM-dd hh:mm:ss").toUtf8() + "<"), document.constData());

    QString list;
    QMap<QString, QByteArray> files;
    exportIn(QStringLiteral("there"), environment, &list, &files);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(list, utcList);
    QCOMPARE(files.keys(), utcFiles.keys());
    for (auto it = utcFiles.constBegin(); it != utcFiles.constEnd(); ++it)
        QVERIFY2(files.value(it.key()) == it.value(), qPrintable(it.key() + "\n" + files.value(it.key())));
}

void tst_Commands::exportConvertsVideosFirst()
{
    // The encoder as the settings file names it: here a script that writes a known "video".
    FakeEncoder encoder;
    const QByteArray video = "converted for 48 x 24";
    QString project;
    CLedMediaInfo *item = nullptr;
    makeVideoProject(encoder, "(50%)\\r(100%)\\n", video, 0, "clip.avi", "a clip the program has not converted yet",
                     false, &project, &item);
    if (QTest::currentTestFailed())
        return;

    const QString folder = makeWorkFolder("cli", "english", {"Encoder=" + encoder.program()});
    const QString out = QDir::current().absoluteFilePath("exported");
    const Run run = runProgram(folder, {"--export", project, out, "--json"});
    QVERIFY2(run.status == 0, run.err.constData());
    // Converted once, for the region's size, before the export.
    QVERIFY(QFileInfo::exists("encoder/args"));
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    const QString list = o.value("list").toString();
    const QStringList listed = listedFiles(out, list);
    const QString name = QString::fromLatin1(QCryptographicHash::hash(video, QCryptographicHash::Md5).toHex());
    QString converted;
    for (const QString &file : listed) {
        if (file.startsWith(name))
            converted = file;
    }
    QVERIFY2(!converted.isEmpty(), qPrintable(listed.join(',')));
    QCOMPARE(bytesOf(out + '/' + converted), video);
    QCOMPARE(bytesOf(folder + "/down/" + converted), video);
}

// A video the encoder cannot convert (a text file renamed, an empty file) stops the export with
// its file named: the conversion has ended, so the words are not those of media still being
// prepared. A second media region, which only a project file can hold, is checked as well.
void tst_Commands::videosThatFailToConvertAreNamed_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("secondRegion"); // the video is in a second media region; the first is empty
    QTest::newRow("export, a text renamed") << "--export" << QByteArray("not a video at all\n") << false;
    QTest::newRow("usb, an empty file") << "--usb" << QByteArray() << false;
    QTest::newRow("send, a text renamed") << "--send" << QByteArray("not a video at all\n") << false;
    QTest::newRow("export, in a second media region") << "--export" << QByteArray("not a video\n") << true;
}

void tst_Commands::videosThatFailToConvertAreNamed()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, content);
    QFETCH(bool, secondRegion);
    // An encoder that gives up as the real one does on such a file: no progress, a failed exit.
    FakeEncoder encoder;
    QString project;
    CLedMediaInfo *item = nullptr;
    makeVideoProject(encoder, "Cannot open file\\n", "", 1, "clip.mp4", content, secondRegion, &project, &item);
    if (QTest::currentTestFailed())
        return;
    const QString source = QDir::current().absoluteFilePath("media/clip.mp4");

    const QString folder = makeWorkFolder("cli", "english", {"Encoder=" + encoder.program()});
    const QString out = QDir::current().absoluteFilePath("out");
    QStringList args{command, project};
    if (command == "--send")
        args << "--sign" << "127.0.0.99";
    else
        args << out;
    const Run run = runProgram(folder, args);
    QCOMPARE(run.status, int(CommandStatus::ExportFailed));
    QVERIFY(QFileInfo::exists("encoder/args")); // the conversion was tried
    loadLanguage("english");
    const QString err = QString::fromUtf8(run.err);
    const QString failed = langText("MediaConvertFailed", QString());
    QVERIFY(!failed.isEmpty());
    QVERIFY2(err.contains(failed + "\n\"" + source + '"'), run.err.constData());
    QVERIFY2(!err.contains(langText("WaitFileReady", "-")), run.err.constData());
    QVERIFY(QDir(out).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(!QFileInfo::exists(out + "/DorvLed/usbCmd.ud"));
}

// A project converted before whose down/ was emptied since: the commands convert its videos
// again and export them, instead of calling them failed.
void tst_Commands::convertedFilesGoneAreMadeAgain_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("secondRegion"); // the video is in a second media region; the first is empty
    QTest::newRow("export") << "--export" << false;
    QTest::newRow("usb") << "--usb" << false;
    QTest::newRow("export, in a second media region") << "--export" << true;
}

void tst_Commands::convertedFilesGoneAreMadeAgain()
{
    QFETCH(QString, command);
    QFETCH(bool, secondRegion);
    FakeEncoder encoder;
    QString project;
    CLedMediaInfo *item = nullptr;
    CLedMediaWidget *widget = nullptr;
    makeVideoProject(encoder, "(50%)\\r(100%)\\n", "converted", 0, "clip.mp4", "a clip\n", secondRegion, &project,
                     &item, &widget);
    if (QTest::currentTestFailed())
        return;
    const QString source = QDir::current().absoluteFilePath("media/clip.mp4");
    QVERIFY(item->updateSrcMd5());
    QVERIFY(gScreenList->last()->saveProject(project)); // with the source's digest

    // The command's working folder remembers the conversion; its file is no longer in down/.
    const QString folder = makeWorkFolder("cli", "english", {"Encoder=" + encoder.program()});
    const QString here = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    const bool recorded = MediaFormatRecord::store(item->srcMd5(), widget->size(),
                                                   QString::fromLatin1(QCryptographicHash::hash("old", QCryptographicHash::Md5).toHex()) + ".mp4");
    QVERIFY(QDir::setCurrent(here));
    QVERIFY(recorded);

    const QString out = QDir::current().absoluteFilePath("out");
    const Run run = runProgram(folder, {command, project, out});
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(encoder.arguments().value(0), source); // converted again
    loadLanguage("english");
    QVERIFY2(!run.err.contains(langText("MediaConvertFailed", "-").toUtf8()), run.err.constData());
    const QString converted = QString::fromLatin1(QCryptographicHash::hash("converted", QCryptographicHash::Md5).toHex()) + ".mp4";
    QVERIFY(QFileInfo::exists(folder + "/down/" + converted));
    QStringList exported;
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        exported << QFileInfo(it.next()).fileName();
    QVERIFY2(exported.contains(converted), qPrintable(exported.join(' ')));
}

// A picture too large for any sign is left out of a command's export as it is of the window's,
// and named on standard error in the window's words; the export itself still succeeds.
void tst_Commands::picturesLeftOutAreNamed_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("export") << "--export";
    QTest::newRow("usb") << "--usb";
}

void tst_Commands::picturesLeftOutAreNamed()
{
    QFETCH(QString, command);
    const QString project = QDir::current().absoluteFilePath("board.led");
    makeProject(m_w, project);
    // The second program's background becomes a picture larger than the largest screen.
    const QString huge = QDir::current().absoluteFilePath("media/bg1.png");
    QVERIFY(hugepictures::writeHugePng(huge, 30000, 30000));

    const QString folder = makeWorkFolder("cli", "english");
    const QString out = QDir::current().absoluteFilePath("out");
    const Run run = runProgram(folder, {command, project, out});
    QVERIFY2(run.status == 0, run.err.constData());
    QVERIFY(!run.out.isEmpty());
    loadLanguage("english");
    const QString err = QString::fromUtf8(run.err);
    const QString words = langText("PictureTooLarge", "-").arg(kMaxPictureSide);
    QVERIFY2(err.contains(words), run.err.constData());
    // Named once, by its file, after the words.
    QCOMPARE(err.count(QStringLiteral("bg1.png")), 1);
    QVERIFY(err.indexOf(QStringLiteral("bg1.png")) > err.indexOf(words));
    QVERIFY(!err.contains(QStringLiteral("bg0.png")));
}

// Music and regions left out of a command's export for having nothing to play are named on
// standard error, one line each in the window's words of the settings' language, and the export
// still succeeds; a project left with nothing to send says so, naming what left it empty.
void tst_Commands::musicAndRegionsLeftOutAreNamed_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("nothingElse"); // the region left out is all the project holds
    QTest::newRow("export, english") << "--export" << "english" << false;
    QTest::newRow("usb, chinese") << "--usb" << "chinese" << false;
    QTest::newRow("export, nothing else to send") << "--export" << "english" << true;
    // The stick gets what a send would: nothing to send fails as the export does.
    QTest::newRow("usb, nothing else to send") << "--usb" << "english" << true;
}

void tst_Commands::musicAndRegionsLeftOutAreNamed()
{
    QFETCH(QString, command);
    QFETCH(QString, language);
    QFETCH(bool, nothingElse);
    const QString project = QDir::current().absoluteFilePath("board.led");
    QStringList said;
    loadLanguage(language);
    const auto line = [&](const char *key, int program, const QString &name, const char *reasonKey) {
        said << langText(QLatin1String(key), "-").arg(QString::number(program), name, langText(QLatin1String(reasonKey), "-"));
    };
    if (nothingElse) {
        m_w->openProject(QString());
        gScreenList->last()->setScreenSize(64, 32);
        m_w->addProgram();
    } else {
        makeProject(m_w, project);
        // The first program's music is a text.
        CLedProgram *first = gScreenList->last()->programs->first();
        QFile notes("media/menu.mp3");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("Soup of the day: tomato\n");
        notes.close();
        first->bg_musicPlay = true;
        first->bg_musicName = QDir::current().absoluteFilePath("media/menu.mp3");
        line("MusicLeftOut", first->No, "menu.mp3", "MusicNotAudio");
    }
    // The last program gets a picture region whose picture is gone.
    m_w->AddNewItem(LED_Type_Graphic);
    auto *photos = dynamic_cast<CLedGraphic *>(curRegion());
    QVERIFY(photos);
    photos->graphicWidget()->graphicList->append(new CLedGraphicInfo(QDir::current().absoluteFilePath("media/gone.png")));
    line("RegionLeftOut", curProgram()->No, photos->name, "RegionPicturesGone");
    QString target = project;
    QVERIFY(gScreenList->last()->saveProject(target));
    const QString words = said.join('\n');
    QVERIFY(!words.contains("\n-") && !words.startsWith('-'));
    if (language == "chinese")
        QVERIFY2(!words.contains("left out"), qPrintable(words));

    const QString folder = makeWorkFolder("cli", language);
    const QString out = QDir::current().absoluteFilePath("out");
    const Run run = runProgram(folder, {command, project, out});
    const QString err = QString::fromUtf8(run.err);
    if (nothingElse) {
        QCOMPARE(run.status, int(CommandStatus::ExportFailed));
        QVERIFY2(err.contains(langMessage("EmptyProject") + '\n' + words + '\n'), run.err.constData());
        const QString english = "The project has nothing to send!\nProgram 1: the region \"" + photos->name
                                + "\" is left out of the send: its picture files cannot be found.\n";
        QVERIFY2(err.contains(english), run.err.constData());
        return;
    }
    QVERIFY2(run.status == 0, run.err.constData());
    QVERIFY(!run.out.isEmpty());
    QVERIFY2(err.contains(words + '\n'), run.err.constData());
    QCOMPARE(err.count(QStringLiteral("menu.mp3")), 1);
}

// A picture whose name stands for something else than a file is named, one line each, with what
// it is, in the settings' language; a line break in its name does not break its line.
void tst_Commands::oddPicturesSaidAsWhatTheyAre_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("reasonKey");
    QTest::newRow("a pipe") << "stalled.png" << "pipe" << "english" << "FileKindPipe";
    QTest::newRow("a device") << "zeros.png" << "device" << "english" << "FileKindDevice";
    QTest::newRow("a folder") << "album.png" << "folder" << "english" << "FileKindFolder";
    QTest::newRow("a loop of links") << "round.png" << "loop" << "english" << "FileKindLinkLoop";
    QTest::newRow("a folder with a line break in its name") << "two\nlines.png" << "folder" << "english"
                                                            << "FileKindFolder";
    QTest::newRow("a pipe, chinese") << "stalled.png" << "pipe" << "chinese" << "FileKindPipe";
}

void tst_Commands::oddPicturesSaidAsWhatTheyAre()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, language);
    QFETCH(QString, reasonKey);
    const QString project = QDir::current().absoluteFilePath("board.led");
    makeProject(m_w, project);
    const QString path = QDir::current().absoluteFilePath("media/" + name);
    if (kind == "pipe") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "device") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else {
        QVERIFY(QFile::link(path + ".b", path));
        QVERIFY(QFile::link(path, path + ".b"));
    }
    // The last program gets a picture region of that one picture.
    m_w->AddNewItem(LED_Type_Graphic);
    auto *photos = dynamic_cast<CLedGraphic *>(curRegion());
    QVERIFY(photos);
    photos->graphicWidget()->graphicList->append(new CLedGraphicInfo(path));
    const int program = curProgram()->No;
    const QString region = photos->name;
    QString target = project;
    QVERIFY(gScreenList->last()->saveProject(target));

    const QString folder = makeWorkFolder("cli", language);
    const Run run = runProgram(folder, {"--export", project, QDir::current().absoluteFilePath("out")});
    QVERIFY2(run.status == 0, run.err.constData());
    loadLanguage(language);
    const QString line = langText("PictureLeftOut", "-").arg(QString::number(program), printableName(name), region,
                                                              langText(reasonKey, "-"));
    QVERIFY(!line.contains(QLatin1Char('\n')) && !line.startsWith('-'));
    const QStringList lines = QString::fromUtf8(run.err).split('\n');
    QVERIFY2(lines.contains(line), run.err.constData());
    // Neither "cannot be found" nor a name cut across two lines.
    QVERIFY2(!run.err.contains(langText("PictureMissing", "-").toUtf8()), run.err.constData());
    const QRegularExpression cutOff(QStringLiteral("^") + QRegularExpression::escape(name.section('\n', -1)));
    QVERIFY2(lines.filter(cutOff).isEmpty(), run.err.constData());
}

void tst_Commands::sendToThreeSigns_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("lines, progress on stderr") << QStringList();
    QTest::newRow("json, quiet") << QStringList{"--json", "--quiet"};
}

void tst_Commands::sendToThreeSigns()
{
    QFETCH(QStringList, options);
    const bool json = options.contains("--json");
    const bool quiet = options.contains("--quiet");
    // Three signs on one port: one fetches, one never answers, one refuses the FTP address.
    const QStringList addresses = {"127.0.0.31", "127.0.0.32", "127.0.0.33"};
    QList<CFakeController *> signs;
    quint16 port = 0;
    for (int i = 0; i < 3; ++i) {
        auto *sign = new CFakeController(this);
        sign->baId = "K" + QByteArray::number(700 + i);
        sign->bDownload = true;
        sign->strFetchDir = QDir::current().absoluteFilePath("fetched" + QString::number(i));
        QDir().mkpath(sign->strFetchDir);
        QVERIFY(sign->start(QHostAddress(addresses[i]), port));
        port = sign->port();
        signs << sign;
    }
    signs[1]->defaultAnswer.silent = true;
    signs[2]->answers["url"].code = "error";
    // The configured FTP port is held by someone else (an open window's server, say).
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));

    const QString project = QDir::current().absoluteFilePath("board.led");
    makeProject(m_w, project);
    const QString folder = makeWorkFolder("cli", "english",
                                          {"DevSendPort=" + QString::number(port), "FtpPort=" + QString::number(holder.serverPort())});
    const Run run = runProgram(folder, QStringList{"--send", project, "--sign", addresses.join(','), "--interface", "lo"} + options);
    qDeleteAll(signs.mid(1));
    QCOMPARE(run.status, 1);

    loadLanguage("english");
    const QStringList words = {langText("ResSucc", "-"), langText("ResNoAnswer", "-"), langText("ResRefused", "-")};
    if (json) {
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(run.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o.value("succeeded").toInt(), 1);
        QCOMPARE(o.value("failed").toInt(), 2);
        const QJsonArray list = o.value("signs").toArray();
        QCOMPARE(list.size(), 3);
        const QStringList results = {"succeeded", "no answer", "refused"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list[i].toObject().value("address").toString(), addresses[i]);
            QCOMPARE(list[i].toObject().value("result").toString(), results[i]);
            QCOMPARE(list[i].toObject().value("text").toString(), words[i]);
        }
    } else {
        QStringList expected;
        for (int i = 0; i < 3; ++i)
            expected << addresses[i] + ": " + words[i];
        QCOMPARE(QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts), expected);
    }
    // The sign that answered fetched the list and every file it names, each checked by its MD5.
    CFakeController *served = signs[0];
    QVERIFY2(served->strError.isEmpty(), qPrintable(served->strError));
    const QString list = CFakeController::cmdText(served->received.value(1).payload, "txStart");
    QVERIFY(!list.isEmpty());
    QCOMPARE(served->fetched, QStringList{list} + listedFiles(folder + "/down", list));
    delete served;

    // The configured port was taken: the command said which port it served from instead.
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(langText("CmdOwnFtpPort", "-").section("%2", 0, 0).arg(holder.serverPort())), qPrintable(err));
    // A count a second while the silent sign is awaited, unless quiet.
    const QString noSigns = CDlgProgress::countText({});
    const QString countStart = noSigns.left(noSigns.indexOf(QLatin1Char('0')));
    QVERIFY(!countStart.isEmpty());
    QCOMPARE(err.contains(countStart), !quiet);
}

// A script reads the result on standard output: when it cannot be written there (a full disk),
// the command says so and does not end as a success; a command that failed anyway keeps its own
// status.
void tst_Commands::resultThatCannotBeWrittenIsNoSuccess_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::newRow("help") << QStringList{"--help"} << 4;
    QTest::newRow("export") << QStringList{"--export", "board.led", "exported"} << 4;
    QTest::newRow("export as json") << QStringList{"--export", "board.led", "exported", "--json"} << 4;
    QTest::newRow("usb") << QStringList{"--usb", "board.led", "stick"} << 4;
    QTest::newRow("export of no project") << QStringList{"--export", "none.led", "exported"} << 2;
    QTest::newRow("bad arguments") << QStringList{"--export", "board.led"} << 2;
}

void tst_Commands::resultThatCannotBeWrittenIsNoSuccess()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QVERIFY(QFileInfo("/dev/full").exists());
    const QString folder = makeWorkFolder("cli", "english");
    makeProject(m_w, folder + "/board.led");
    const Run run = runProgram(folder, args, {}, 60000, "/dev/full");
    QCOMPARE(run.status, status);
    loadLanguage("english");
    const QString err = QString::fromUtf8(run.err);
    const QString said = langText("CmdNoOutput", QString()).arg(QString::fromLocal8Bit(strerror(ENOSPC)));
    QVERIFY(said.startsWith(QLatin1String("the result could not be written")));
    if (status == 4) {
        QVERIFY2(err.contains(QStringLiteral("Karvello: ") + said), run.err.constData());
        // What was asked for is done all the same: the files are there.
        if (args.first() == QLatin1String("--export"))
            QVERIFY(QDir(folder + "/exported").entryList(QDir::Files).size() >= 4);
        else if (args.first() == QLatin1String("--usb"))
            QVERIFY(QFileInfo(folder + "/stick/DorvLed/usbCmd.ud").isFile());
    } else if (args.size() == 2) {
        // Refused arguments say why on standard error, as always.
        QVERIFY2(err.startsWith(QStringLiteral("Karvello: ") + parseCommandLine(args).error), run.err.constData());
    }
}

// A command exports the project file it is given; the working folder's work/ may hold the
// operator's own, newer project of the same ID (the given file an older copy of it), which the
// command leaves as it is, and a command makes no project file there either.
void tst_Commands::workProjectOfTheSameIdIsLeftAlone_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("workHasIt");
    QTest::newRow("usb, work/ holds the project") << "--usb" << true;
    QTest::newRow("usb, work/ without it") << "--usb" << false;
    QTest::newRow("export, work/ holds the project") << "--export" << true;
    QTest::newRow("export, work/ without it") << "--export" << false;
}

void tst_Commands::workProjectOfTheSameIdIsLeftAlone()
{
    QFETCH(QString, command);
    QFETCH(bool, workHasIt);
    const QString folder = makeWorkFolder("cli", "english");
    makeProject(m_w, folder + "/old copy.led");
    const QString id = gScreenList->last()->ID;
    const QString saved = folder + "/work/" + id + ".led";
    QByteArray newer;
    if (workHasIt) {
        // The operator went on: the project in work/ has another name and size now.
        CLedScreen *screen = gScreenList->last();
        screen->Name = QStringLiteral("price board, new prices");
        screen->setScreenSize(96, 48);
        QVERIFY(QDir().mkpath(folder + "/work"));
        QString path = saved;
        QVERIFY(screen->saveProject(path));
        newer = bytesOf(saved);
        QVERIFY(newer.contains("new prices"));
    }
    const Run run = runProgram(folder, {command, "old copy.led", "out"});
    QVERIFY2(run.status == 0, run.err.constData());
    if (workHasIt)
        QCOMPARE(bytesOf(saved), newer);
    else
        QVERIFY(!QFileInfo::exists(saved));
}

QTEST_MAIN(tst_Commands)
#include "tst_commands.moc"
