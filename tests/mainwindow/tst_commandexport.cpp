#include "commandfixture.h"

#include "ccommandrun.h"
#include "cledclockwidget.h"
#include "cledcountregions.h"
#include "cledcountwidget.h"
#include "commandline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// What a script relies on when the program exports a project: the same files for the same project
// at any moment and in any zone, exports into one folder at once, each failure said in the
// settings' language and, with --json, as JSON, names that are no text in the locale's encoding
// refused rather than written elsewhere, and a folder that runs out of room left without a list.
// The room runs out on a small tmpfs in a mount namespace of the suite's own, which the program
// started by the suite sees too.
class tst_CommandExport : public QObject, public CommandFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void countDownAtAnyMoment_data();
    void countDownAtAnyMoment();
    void countDownInAnyZone_data();
    void countDownInAnyZone();
    void exportsIntoOneFolderAtOnce();
    void failuresAsJson_data();
    void failuresAsJson();
    void namesThatAreNoText_data();
    void namesThatAreNoText();
    void noRoomLeavesNoList_data();
    void noRoomLeavesNoList();

private:
    // A project of one program with one count region of 128 x 32 showing the given units (d h m s),
    // saved to path; the region's widget comes back.
    CLedTimingWidget *makeCountDown(const QString &path, const QString &shown, const QDateTime &target, bool down);
    MainWindow *m_w = nullptr;
    bool m_mountNamespace = false;
    QString m_mountError;
};

namespace {

// The entries of a folder as the file system holds their names, byte for byte.
QList<QByteArray> rawEntries(const QByteArray &dir)
{
    QList<QByteArray> names;
    if (DIR *d = ::opendir(dir.constData())) {
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A word of the shell, quoted, with the bytes given as printf escapes where they are no text.
QString shellBytes(const QByteArray &bytes)
{
    QString word = QStringLiteral("\"$(printf '");
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u >= 0x80 || u == '\'' || u == '\\' || u == '%')
            word += QString::asprintf("\\%03o", unsigned(u));
        else
            word += QLatin1Char(c);
    }
    return word + QStringLiteral("')\"");
}

} // namespace

void tst_CommandExport::initTestCase()
{
    // Made first, while the process has one thread: the tmpfs folders are seen by this suite and
    // the programs it starts, and go with it.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        m_mountNamespace = true;
    else
        m_mountError = QString::fromLocal8Bit(strerror(errno));
    setUpSuite();
    installHooks();
}

void tst_CommandExport::init()
{
    setUpCase();
    loadLanguage("english");
    m_w = makeWindow();
}

void tst_CommandExport::cleanup()
{
    setClockNowSource({});
    delete m_w;
    m_w = nullptr;
    runDeferredDeletes();
    gTextMap->clear();
}

void tst_CommandExport::cleanupTestCase()
{
    tearDownSuite();
}

CLedTimingWidget *tst_CommandExport::makeCountDown(const QString &path, const QString &shown, const QDateTime &target,
                                                   bool down)
{
    m_w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->Name = QStringLiteral("car park");
    screen->setScreenSize(128, 32);
    m_w->addProgram();
    m_w->AddNewItem(LED_Type_Timing);
    CLedProgram *program = screen->programs->last();
    auto *timing = dynamic_cast<CLedTiming *>(program->regions->last());
    if (!timing)
        return nullptr;
    timing->setRect(0, 0, 127, 31);
    auto *widget = qobject_cast<CLedTimingWidget *>(timing->countWidget());
    widget->Target = target;
    widget->IsReverse = down;
    widget->ShowDay = shown.contains('d');
    widget->ShowHour = shown.contains('h');
    widget->ShowMinute = shown.contains('m');
    widget->ShowSecond = shown.contains('s');
    widget->IsLine = true;
    widget->AppendBehind = QStringLiteral("left");
    widget->updateFormat();
    widget->updateAppendBehind();
    QString saved = path;
    if (!screen->saveProject(saved))
        return nullptr;
    screen->setSendAll(true);
    return widget;
}

void tst_CommandExport::countDownAtAnyMoment_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("firstLeft");  // seconds from the first moment to the target
    QTest::addColumn<int>("secondLeft"); // and from the second
    QTest::newRow("count-down, 9 seconds and 12 days left") << "dhms" << true << 9 << 12 * 86400 + 11 * 3600 + 7;
    QTest::newRow("count-down of hours, 1 and 40 hours left") << "h" << true << 3600 << 40 * 3600;
    QTest::newRow("count-down, the target passed and far") << "dhms" << true << -5 << 99 * 86400 + 10 * 3600 + 610;
    QTest::newRow("count-up, 1 second and 300 days on") << "dhms" << false << -1 << -300 * 86400;
}

// The window's export of one unchanged project at two moments: the same files under the same list
// name, so that a sign already holding them is not sent them again.
void tst_CommandExport::countDownAtAnyMoment()
{
    QFETCH(QString, shown);
    QFETCH(bool, down);
    QFETCH(int, firstLeft);
    QFETCH(int, secondLeft);
    const QDateTime target(QDate(2027, 6, 1), QTime(12, 0));
    CLedTimingWidget *widget = makeCountDown(QDir::current().absoluteFilePath("park.led"), shown, target, down);
    QVERIFY(widget);
    CLedScreen *screen = gScreenList->last();
    QStringList lists;
    QList<QPoint> places;
    QStringList values;
    for (const int left : {firstLeft, secondLeft}) {
        const QDateTime now = target.addSecs(-left);
        setClockNowSource([now]() { return now; });
        values << widget->valueText();
        lists << screen->formatForDownLoad();
        places << widget->valuePos;
    }
    // The value shown differs in width; where it stands does not.
    QVERIFY2(values.at(0).size() != values.at(1).size(), qPrintable(values.join(" / ")));
    QVERIFY(!lists.at(0).isEmpty());
    QCOMPARE(places.at(1), places.at(0));
    QCOMPARE(lists.at(1), lists.at(0));
    // The preview places the value where the export does, whatever it shows now.
    widget->previewText();
    widget->updateLayout();
    QCOMPARE(widget->valuePos, places.at(0));
}

void tst_CommandExport::countDownInAnyZone_data()
{
    QTest::addColumn<QString>("zone");
    // Twelve hours behind: the same wall-clock target lies twelve hours further off.
    QTest::newRow("twelve hours behind") << "Etc/GMT+12";
    // Thirteen and three quarter hours ahead: it has passed there.
    QTest::newRow("Chatham, ahead") << "Pacific/Chatham";
}

// The program's export of one project with a count-down of hours, in UTC and in another zone: the
// same list and files. The target is the operator's wall-clock time five hours from now in UTC, so
// the value shown differs (5 there, 17 or 0 elsewhere) but not the files.
void tst_CommandExport::countDownInAnyZone()
{
    QFETCH(QString, zone);
    const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(5 * 3600);
    const QDateTime target(soon.date(), QTime(soon.time().hour(), soon.time().minute()));
    const QString project = QDir::current().absoluteFilePath("park.led");
    QVERIFY(makeCountDown(project, "h", target, true));
    const auto exportIn = [&project](const QString &name, const QString &tz, QString *list, QMap<QString, QByteArray> *files) {
        const QString folder = makeWorkFolder(name, "english");
        const QString out = QDir::current().absoluteFilePath(name + "-out");
        const Run run = runProgram(folder, {"--export", project, out}, {}, 60000, QString(),
                                   {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "TZ=" + tz});
        QVERIFY2(run.status == 0, run.err.constData());
        *list = QString::fromUtf8(run.out).trimmed();
        for (const QString &file : QDir(out).entryList(QDir::Files))
            files->insert(file, bytesOf(out + QLatin1Char('/') + file));
    };
    QString utcList, list;
    QMap<QString, QByteArray> utcFiles, files;
    exportIn("utc", "UTC", &utcList, &utcFiles);
    if (QTest::currentTestFailed())
        return;
    exportIn("there", zone, &list, &files);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!utcList.isEmpty());
    bool countNode = false;
    for (const QByteArray &bytes : qAsConst(utcFiles))
        countNode = countNode || bytes.contains("ValueX");
    QVERIFY2(countNode, "the count region is exported");
    QCOMPARE(list, utcList);
    QCOMPARE(files.keys(), utcFiles.keys());
    for (auto it = utcFiles.constBegin(); it != utcFiles.constEnd(); ++it)
        QVERIFY2(files.value(it.key()) == it.value(), qPrintable(it.key()));
}

// Eight exports of one project into one folder at once, from one working folder, twice: every one
// succeeds with the same list, the folder holds the export and nothing else (no temporary file
// left), and a file already holding the same bytes is kept as it was.
void tst_CommandExport::exportsIntoOneFolderAtOnce()
{
    const QString project = QDir::current().absoluteFilePath("board.led");
    makeProject(m_w, project);
    const QString folder = makeWorkFolder("cli", "english");
    const QString out = QDir::current().absoluteFilePath("shared out");
    QString list;
    QStringList expected;
    ino_t kept = 0;
    for (int round = 0; round < 2; ++round) {
        QList<QProcess *> programs;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("KARVELLO_HOME"), folder);
        for (int i = 0; i < 8; ++i) {
            auto *p = new QProcess(this);
            p->setProcessEnvironment(env);
            p->setWorkingDirectory(folder);
            p->start(QStringLiteral(KARVELLO_BINARY_DIR "/Quillaby/Karvello"), {"--export", project, out});
            programs << p;
        }
        QElapsedTimer clock;
        clock.start();
        const auto running = [&programs]() {
            for (QProcess *p : qAsConst(programs)) {
                if (p->state() != QProcess::NotRunning)
                    return true;
            }
            return false;
        };
        while (running() && clock.elapsed() < 120000)
            QTest::qWait(50);
        for (QProcess *p : qAsConst(programs)) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        for (QProcess *p : qAsConst(programs)) {
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, err.constData());
            const QString printed = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
            if (list.isEmpty())
                list = printed;
            QCOMPARE(printed, list);
        }
        qDeleteAll(programs);
        if (round == 0) {
            expected = QStringList{list} + listedFiles(out, list);
            expected.sort();
            QVERIFY(expected.size() >= 4);
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(out + '/' + expected.first()).constData(), &st) == 0);
            kept = st.st_ino;
        }
        QStringList there = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System);
        there.sort();
        QCOMPARE(there, expected);
        for (const QString &name : qAsConst(expected))
            QVERIFY2(bytesOf(out + '/' + name) == bytesOf(folder + "/down/" + name), qPrintable(name));
    }
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(out + '/' + expected.first()).constData(), &st) == 0);
    QCOMPARE(st.st_ino, kept);
}

void tst_CommandExport::failuresAsJson_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("empty"); // the project holds nothing to send
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("export, nothing to send") << QStringList{"--export", "@project", "out"} << true << 3 << "nothing to send";
    QTest::newRow("usb, nothing to send") << QStringList{"--usb", "@project", "out"} << true << 3 << "nothing to send";
    QTest::newRow("unreadable project") << QStringList{"--export", "none.led", "out"} << false << 2 << "unreadable project";
    QTest::newRow("bad arguments") << QStringList{"--export", "@project"} << false << 2 << "bad arguments";
    QTest::newRow("no such interface") << QStringList{"--search", "--interface", "karv-none0"} << false << 2
                                       << "no such interface";
}

// Every failure, with --json, is one JSON object on standard output naming it (error), saying it
// in the settings' language (message, the words said on standard error) and giving the status.
// The stick and the export fail alike on a project with nothing to send.
void tst_CommandExport::failuresAsJson()
{
    QFETCH(QStringList, args);
    QFETCH(bool, empty);
    QFETCH(int, status);
    QFETCH(QString, error);
    const QString project = QDir::current().absoluteFilePath("board.led");
    if (empty) {
        m_w->openProject(QString());
        gScreenList->last()->setScreenSize(64, 32);
        m_w->addProgram();
        QString target = project;
        QVERIFY(gScreenList->last()->saveProject(target));
    } else {
        makeProject(m_w, project);
    }
    args.replaceInStrings(QRegularExpression("^@project$"), project);
    const QString folder = makeWorkFolder("cli", "english");
    for (const bool json : {false, true}) {
        const Run run = runProgram(folder, json ? args + QStringList{"--json"} : args);
        QCOMPARE(run.status, status);
        QVERIFY(!QFileInfo::exists(folder + "/out/DorvLed/usbCmd.ud"));
        const QString err = QString::fromUtf8(run.err);
        for (const QChar c : err)
            QVERIFY2(c.unicode() < 0x2e80, run.err.constData());
        if (!json) {
            QVERIFY(run.out.isEmpty());
            if (empty)
                QVERIFY2(err.startsWith(langMessage("EmptyProject") + '\n'), run.err.constData());
            continue;
        }
        QJsonParseError parsed{};
        const QJsonObject o = QJsonDocument::fromJson(run.out, &parsed).object();
        QCOMPARE(parsed.error, QJsonParseError::NoError);
        QCOMPARE(o.value("error").toString(), error);
        QCOMPARE(o.value("status").toInt(), status);
        const QString message = o.value("message").toString();
        QVERIFY(!message.isEmpty());
        QVERIFY2(err.contains(message), run.err.constData());
        if (empty)
            QVERIFY(message.startsWith(langMessage("EmptyProject")));
    }
}

void tst_CommandExport::namesThatAreNoText_data()
{
    QTest::addColumn<QString>("what"); // folder, project, working folder
    QTest::addColumn<bool>("json");
    QTest::newRow("an export folder") << "folder" << false;
    QTest::newRow("an export folder, json") << "folder" << true;
    QTest::newRow("a project file") << "project" << false;
    QTest::newRow("a stick folder") << "stick" << false;
    QTest::newRow("the working folder") << "work" << false;
}

// Under a UTF-8 locale, a name holding the byte E9 (Latin-1 é) is no text: the program would hold
// it as U+FFFD and read or write another path. It is refused (status 2) with the name shown, its
// byte escaped, and nothing is written anywhere; the same bytes under a name that is text export.
void tst_CommandExport::namesThatAreNoText()
{
    QFETCH(QString, what);
    QFETCH(bool, json);
    const QString here = QDir::currentPath();
    makeProject(m_w, here + "/board.led");
    const QString folder = makeWorkFolder("cli", "english");
    QByteArray project = QFile::encodeName(here + "/board.led");
    QByteArray out = QFile::encodeName(here) + "/d_caf\xe9";
    QByteArray work = QFile::encodeName(folder);
    QByteArray shown = "d_caf\\xE9";
    QString command = "--export";
    if (what == "project") {
        project = QFile::encodeName(here) + "/caf\xe9.led";
        QVERIFY(::rename(QFile::encodeName(here + "/board.led").constData(), project.constData()) == 0);
        out = QFile::encodeName(here + "/out");
        shown = "caf\\xE9.led";
    } else if (what == "stick") {
        command = "--usb";
    } else if (what == "work") {
        work = QFile::encodeName(here) + "/cli\xe9";
        QVERIFY(::rename(QFile::encodeName(folder).constData(), work.constData()) == 0);
        out = "out";
        shown = "cli\\xE9";
    }
    const QList<QByteArray> before = rawEntries(QFile::encodeName(here));
    const QList<QByteArray> inWork = rawEntries(work);
    // The shell passes the bytes as they are; the program's own name comes as its first word.
    QString script = QStringLiteral("cd %1 && KARVELLO_HOME=\"$PWD\" exec \"$0\" %2 %3 %4")
                         .arg(shellBytes(work), command, shellBytes(project), shellBytes(out));
    if (json)
        script += QStringLiteral(" --json");
    const Run run = runProgram(here, {}, {"sh", "-c", script}, 60000, QString(), {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"});
    QCOMPARE(run.status, 2);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(QString::fromLatin1(shown)), run.err.constData());
    QVERIFY2(err.contains("UTF-8"), run.err.constData());
    QCOMPARE(rawEntries(QFile::encodeName(here)), before);
    // A refused command makes nothing in the working folder either.
    QCOMPARE(rawEntries(work), inWork);
    if (json) {
        const QJsonObject o = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(o.value("error").toString(), QStringLiteral("bad arguments"));
        QVERIFY(o.value("message").toString().contains(QString::fromLatin1(shown)));
    } else {
        QVERIFY(run.out.isEmpty());
    }
}

void tst_CommandExport::noRoomLeavesNoList_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("error");
    QTest::newRow("export, lines") << "--export" << false << false << "no room";
    QTest::newRow("export, json") << "--export" << false << true << "no room";
    // The stick says the same words of the same failure, and takes back the DorvLed/ it made.
    QTest::newRow("usb, json") << "--usb" << false << true << "no room";
    QTest::newRow("export, read-only, json") << "--export" << true << true << "cannot write";
    QTest::newRow("usb, read-only, json") << "--usb" << true << true << "cannot write";
}

// An export into a folder that runs out of room (a tmpfs of 2 MB, the project's picture larger),
// or that is on a read-only file system, fails with status 3 saying which, and leaves nothing of
// it there: no list naming a picture that is not there, no program file, no temporary file, no
// DorvLed/. The folder's own file stays.
void tst_CommandExport::noRoomLeavesNoList()
{
    QFETCH(QString, command);
    QFETCH(bool, readOnly);
    QFETCH(bool, json);
    QFETCH(QString, error);
    QVERIFY2(m_mountNamespace, qPrintable("no private mount namespace for a tmpfs: " + m_mountError));
    // A project whose background is noise as large as the screen: its picture does not compress.
    m_w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(1024, 768);
    m_w->addProgram();
    m_w->ui->actionClock->trigger();
    QImage noise(1024, 768, QImage::Format_RGB32);
    QRandomGenerator random(91);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    QVERIFY(QDir().mkpath("media"));
    const QString picture = QDir::current().absoluteFilePath("media/noise.png");
    QVERIFY(noise.save(picture));
    CLedProgram *program = screen->programs->last();
    program->bgModel = 1;
    program->bg_graphicName = picture;
    QString project = QDir::current().absoluteFilePath("noise.led");
    QVERIFY(screen->saveProject(project));

    const QString stick = QDir::current().absoluteFilePath("small");
    QVERIFY(QDir().mkpath(stick));
    QVERIFY(::mount("karvello-small", QFile::encodeName(stick).constData(), "tmpfs", 0, "size=2m") == 0);
    const auto unmount = qScopeGuard([&stick] { ::umount(QFile::encodeName(stick).constData()); });
    {
        QFile own(stick + "/notes.txt");
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("the operator's own\n");
    }
    if (readOnly)
        QVERIFY(::mount(nullptr, QFile::encodeName(stick).constData(), nullptr, MS_REMOUNT | MS_RDONLY, "size=2m") == 0);
    const QString folder = makeWorkFolder("cli", "english");
    QStringList args{command, project, stick};
    if (json)
        args << "--json";
    const Run run = runProgram(folder, args);
    QCOMPARE(run.status, 3);
    const QString err = QString::fromUtf8(run.err);
    if (command == "--export" && !readOnly) {
        const QString said = langText("CmdNoRoom", QString()).section("%1", 0, 0);
        QVERIFY(said.startsWith("no room"));
        QVERIFY2(err.contains(said), run.err.constData());
    }
    // The export itself was made whole in down/: only the folder could not take it. (A stick
    // whose DorvLed/ cannot be made is refused before anything is made.)
    if (!(command == "--usb" && readOnly))
        QVERIFY(QDir(folder + "/down").entryList({"*.png"}, QDir::Files).size() >= 1);
    QCOMPARE(QDir(stick).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{"notes.txt"});
    if (json) {
        const QJsonObject o = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(o.value("error").toString(), error);
        QCOMPARE(o.value("status").toInt(), 3);
        const QString message = o.value("message").toString();
        QVERIFY(!message.isEmpty());
        QVERIFY2(err.contains(message), run.err.constData());
    } else {
        QVERIFY(run.out.isEmpty());
    }
}

QTEST_MAIN(tst_CommandExport)
#include "tst_commandexport.moc"
