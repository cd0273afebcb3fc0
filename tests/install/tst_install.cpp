// The program installed as a Linux program: `cmake --install` into a staging folder (DESTDIR),
// the installed program started from an empty home and an empty folder, its desktop entry and
// AppStream file validated, the Debian package CPack makes read back with dpkg-deb, and ./run.sh
// giving a command's standard output to the program alone.
#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Ran
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs program with args in folder, with env on top of this process's environment (an empty
// value removes a variable), and waits for its end.
Ran run(const QString &program, const QStringList &args, const QString &folder, const QStringList &env = {},
        int timeoutMs = 180000)
{
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : env) {
        const int equals = entry.indexOf(QLatin1Char('='));
        if (equals == int(entry.size()) - 1)
            environment.remove(entry.left(equals));
        else
            environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    p.setProcessEnvironment(environment);
    p.setWorkingDirectory(folder);
    p.start(program, args);
    Ran ran;
    if (!p.waitForStarted(30000) || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        ran.err = "did not end: " + program.toUtf8();
        return ran;
    }
    ran.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    ran.out = p.readAllStandardOutput();
    ran.err = p.readAllStandardError();
    return ran;
}

// Every entry below folder, relative to it, sorted.
QStringList entriesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

const QString AppId = QStringLiteral("org.karvello.Karvello");

} // namespace

class tst_Install : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles();
    void desktopEntryAndMetainfo();
    void installedProgram_data();
    void installedProgram();
    void workFolderThatCannotBeMade();
    void debianPackage();
    void runShGivesTheProgramItsOutput_data();
    void runShGivesTheProgramItsOutput();

private:
    // A fresh home, caller's folder and environment for one start of the installed program: no
    // working folder named, no display.
    QStringList freshStart(QTemporaryDir &scratch) const
    {
        QDir(scratch.path()).mkpath(QStringLiteral("home"));
        QDir(scratch.path()).mkpath(QStringLiteral("here"));
        return {QStringLiteral("HOME=") + scratch.filePath(QStringLiteral("home")), QStringLiteral("KARVELLO_HOME="),
                QStringLiteral("XDG_DATA_HOME="), QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY="),
                QStringLiteral("QT_QPA_PLATFORM=")};
    }

    QTemporaryDir m_stage;
    QString m_prefix; // the staged /usr
    QString m_project;
};

void tst_Install::initTestCase()
{
    QVERIFY(m_stage.isValid());
    const Ran install = run(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(KARVELLO_BINARY_DIR),
                                                      QStringLiteral("--prefix"), QStringLiteral("/usr")},
                            m_stage.path(), {QStringLiteral("DESTDIR=") + m_stage.path()});
    QVERIFY2(install.status == 0, install.err.constData());
    m_prefix = m_stage.filePath(QStringLiteral("usr"));
    m_project = QStringLiteral(KARVELLO_SOURCE_DIR "/tests/ledclass/data/golden.led");
}

void tst_Install::installedFiles()
{
    QVERIFY(QFileInfo(m_prefix + QStringLiteral("/bin/Karvello")).isExecutable());
    // The shipped files are the source tree's dist/, every one of them.
    const QString shipped = m_prefix + QStringLiteral("/share/karvello");
    QCOMPARE(entriesBelow(shipped), entriesBelow(QStringLiteral(KARVELLO_SOURCE_DIR "/dist")));
    for (const QString &file : {QStringLiteral("/share/applications/") + AppId + QStringLiteral(".desktop"),
                                QStringLiteral("/share/metainfo/") + AppId + QStringLiteral(".metainfo.xml"),
                                QStringLiteral("/share/icons/hicolor/scalable/apps/") + AppId + QStringLiteral(".svg"),
                                QStringLiteral("/share/icons/hicolor/48x48/apps/") + AppId + QStringLiteral(".png")})
        QVERIFY2(QFileInfo(m_prefix + file).isFile(), qPrintable(file));
    // The 48 x 48 icon is what its folder says.
    QCOMPARE(QImage(m_prefix + QStringLiteral("/share/icons/hicolor/48x48/apps/") + AppId + QStringLiteral(".png")).size(),
             QSize(48, 48));
    // The scalable one is an SVG picture that draws, at a menu's size and a launcher's.
    // The setup script installs Qt's SVG plugin (libqt5svg5): a menu without it shows no icon.
    QVERIFY2(QImageReader::supportedImageFormats().contains("svg"),
             "Qt's SVG picture plugin (libqt5svg5) is missing: run the setup (./test.sh as root)");
    for (const int side : {24, 256}) {
        QImageReader reader(m_prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/") + AppId + QStringLiteral(".svg"));
        reader.setScaledSize(QSize(side, side));
        const QImage icon = reader.read();
        QVERIFY2(!icon.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(icon.size(), QSize(side, side));
        // Something is drawn, and not everywhere: the sign stands on a clear ground.
        const QRgb corner = icon.pixel(0, 0);
        QCOMPARE(qAlpha(corner), 0);
        QVERIFY(qAlpha(icon.pixel(side / 2, side / 3)) == 255);
        QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS "/install"));
        icon.save(QStringLiteral(KARVELLO_ARTIFACTS "/install/icon-%1.png").arg(side));
    }
}

void tst_Install::desktopEntryAndMetainfo()
{
    const QString desktop = m_prefix + QStringLiteral("/share/applications/") + AppId + QStringLiteral(".desktop");
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate (desktop-file-utils) is not installed");
    const Ran checked = run(validator, {desktop}, m_stage.path());
    // Clean: no error, no warning, no hint.
    QCOMPARE(checked.status, 0);
    QCOMPARE(checked.out + checked.err, QByteArray());
    // It starts the installed program and shows the installed icon.
    QSettings entry(desktop, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("Karvello"));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), AppId);
    QCOMPARE(entry.value(QStringLiteral("Terminal")).toString(), QStringLiteral("false"));

    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    // The setup script installs appstream; the file is validated on every machine that runs this.
    QVERIFY2(!appstream.isEmpty(), "appstreamcli (package appstream) is missing: run the setup (./test.sh as root)");
    const Ran valid = run(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                      m_prefix + QStringLiteral("/share/metainfo/") + AppId + QStringLiteral(".metainfo.xml")},
                          m_stage.path());
    QVERIFY2(valid.status == 0, (valid.out + valid.err).constData());
    // No error, warning or information, only pedantic notes.
    for (const QByteArray &line : (valid.out + valid.err).split('\n'))
        QVERIFY2(!line.startsWith("E:") && !line.startsWith("W:") && !line.startsWith("I:"), line.constData());
}

void tst_Install::installedProgram_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("seeds"); // the working folder is made and seeded
    QTest::newRow("help") << QStringList{"--help"} << 0 << false;
    QTest::newRow("version") << QStringList{"--version"} << 0 << false;
    QTest::newRow("a word it does not know") << QStringList{"--bogus"} << 2 << false;
    QTest::newRow("a project that is not there") << QStringList{"--export", "none.led", "out"} << 2 << false;
    QTest::newRow("a send through no such interface")
        << QStringList{"--send", "@project", "--sign", "198.18.0.9", "--interface", "karv-none0", "--json"} << 2 << false;
    QTest::newRow("an export into a folder") << QStringList{"--export", "@project", "out", "--json"} << 0 << true;
}

// The installed program, started from an empty home in an empty folder as a script or cron would:
// it finds its shipped files under the prefix and seeds ~/.local/share/karvello for a command that
// works, and a command refused or one that only tells leaves everything as it was.
void tst_Install::installedProgram()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(bool, seeds);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QStringList env = freshStart(scratch);
    const QString here = scratch.filePath(QStringLiteral("here"));
    args.replaceInStrings(QRegularExpression(QStringLiteral("^@project$")), m_project);
    const Ran ran = run(m_prefix + QStringLiteral("/bin/Karvello"), args, here, env);
    QVERIFY2(ran.status == status, ran.err.constData());
    const QString work = scratch.filePath(QStringLiteral("home/.local/share/karvello"));
    if (!seeds) {
        // Nothing anywhere: no working folder, nothing in the folder it was started in.
        QCOMPARE(entriesBelow(scratch.filePath(QStringLiteral("home"))), QStringList());
        QCOMPARE(entriesBelow(here), QStringList());
        if (args.first() == QLatin1String("--help"))
            QVERIFY(ran.out.contains("--export PROJECT.led DIR"));
        else if (args.first() == QLatin1String("--version"))
            QCOMPARE(ran.out, QByteArray("Karvello V2.8\n"));
        else if (args.contains(QStringLiteral("--json")))
            QCOMPARE(QJsonDocument::fromJson(ran.out).object().value(QStringLiteral("status")).toInt(), status);
        return;
    }
    // The working folder holds the shipped files and the folders the program works with.
    for (const char *file : {"Karvello.ini", "Tallowd.conf", "language/english.xml", "language/chinese.xml", "images/logo.png"})
        QVERIFY2(QFileInfo(QDir(work).filePath(QString::fromLatin1(file))).isFile(), file);
    for (const char *folder : {"down", "work", "set", "upgrade", "log"})
        QVERIFY2(QFileInfo(QDir(work).filePath(QString::fromLatin1(folder))).isDir(), folder);
    // The relative folder is the caller's, and it holds the list and every file it names.
    QJsonParseError error{};
    const QJsonObject result = QJsonDocument::fromJson(ran.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(result.value(QStringLiteral("folder")).toString(), QDir(here).filePath(QStringLiteral("out")));
    QStringList files;
    for (const QJsonValue &file : result.value(QStringLiteral("files")).toArray())
        files << file.toString();
    QVERIFY(files.contains(result.value(QStringLiteral("list")).toString()));
    files.sort();
    QCOMPARE(QDir(here + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    QCOMPARE(entriesBelow(here).filter(QRegularExpression(QStringLiteral("^(?!out)"))), QStringList());
}

// A working folder that cannot be made (a file stands where a folder of its path goes) is said,
// naming it, and the command writes nothing.
void tst_Install::workFolderThatCannotBeMade()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QStringList env = freshStart(scratch);
    {
        QFile plain(scratch.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    const QString work = scratch.filePath(QStringLiteral("plain/karvello"));
    env << QStringLiteral("KARVELLO_HOME=") + work;
    const QString here = scratch.filePath(QStringLiteral("here"));
    const Ran ran = run(m_prefix + QStringLiteral("/bin/Karvello"),
                        {QStringLiteral("--export"), m_project, QStringLiteral("out"), QStringLiteral("--json")}, here, env);
    QCOMPARE(ran.status, 3);
    const QJsonObject result = QJsonDocument::fromJson(ran.out).object();
    QCOMPARE(result.value(QStringLiteral("error")).toString(), QStringLiteral("cannot write"));
    QVERIFY2(result.value(QStringLiteral("message")).toString().contains(work), ran.out.constData());
    QVERIFY2(ran.err.contains(work.toUtf8()), ran.err.constData());
    QCOMPARE(entriesBelow(here), QStringList());
    QCOMPARE(entriesBelow(scratch.filePath(QStringLiteral("home"))), QStringList());
}

// The .deb CPack makes of the build: the installed files under /usr, and the run-time packages as
// its dependencies (never a development package).
void tst_Install::debianPackage()
{
    QTemporaryDir packed;
    QVERIFY(packed.isValid());
    const Ran cpack = run(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), packed.path()},
                          QStringLiteral(KARVELLO_BINARY_DIR));
    QVERIFY2(cpack.status == 0, (cpack.out + cpack.err).constData());
    const QStringList debs = QDir(packed.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = packed.filePath(debs.first());

    const Ran contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb}, packed.path());
    QCOMPARE(contents.status, 0);
    QStringList paths;
    for (const QByteArray &line : contents.out.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && !fields.at(5).endsWith('/'))
            paths << QString::fromUtf8(fields.at(5));
    }
    // Every file the install stages, and nothing else.
    QStringList staged;
    for (const QString &file : entriesBelow(m_prefix)) {
        if (QFileInfo(m_prefix + QLatin1Char('/') + file).isFile())
            staged << QStringLiteral("./usr/") + file;
    }
    paths.sort();
    QCOMPARE(paths, staged);

    const Ran control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QStringLiteral("Package"),
                                                         QStringLiteral("Architecture"), QStringLiteral("Version"),
                                                         QStringLiteral("Depends")},
                            packed.path());
    QCOMPARE(control.status, 0);
    QMap<QString, QString> fields;
    for (const QByteArray &line : control.out.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            fields.insert(QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    QCOMPARE(fields.value(QStringLiteral("Package")), QStringLiteral("karvello"));
    QCOMPARE(fields.value(QStringLiteral("Version")), QStringLiteral("1.0.0"));
    QVERIFY(!fields.value(QStringLiteral("Architecture")).isEmpty());
    const QString depends = fields.value(QStringLiteral("Depends"));
    QStringList names;
    for (const QString &alternatives : depends.split(QLatin1Char(',')))
        names << alternatives.trimmed().section(QLatin1Char(' '), 0, 0);
    for (const char *needed : {"libqt5widgets5", "libqt5network5", "libqt5xml5", "libvlc5", "libsdl1.2debian", "libcurl4",
                               "libcjson1", "libfreexl1", "mencoder", "vlc-plugin-base"})
        QVERIFY2(names.contains(QLatin1String(needed)), qPrintable(needed + (QStringLiteral(" not in ") + depends)));
    for (const QString &name : qAsConst(names))
        QVERIFY2(!name.endsWith(QLatin1String("-dev")), qPrintable(depends));
}

void tst_Install::runShGivesTheProgramItsOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("an export as JSON") << QStringList{"--export", "@project", "out", "--json"};
    QTest::newRow("the help") << QStringList{"--help"};
}

// ./run.sh builds (here: finds nothing to build) and starts the program; what the build says goes
// to standard error, so a command's standard output is the program's alone, and a command starts
// no virtual display even where there is no display.
void tst_Install::runShGivesTheProgramItsOutput()
{
    QFETCH(QStringList, args);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QStringList env = freshStart(scratch);
    // A stand-in for xvfb-run first on the PATH: it leaves a mark when it is started.
    const QString bin = scratch.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    {
        QFile standIn(bin + QStringLiteral("/xvfb-run"));
        QVERIFY(standIn.open(QIODevice::WriteOnly));
        standIn.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\nexit 99\n");
        standIn.close();
        QVERIFY(standIn.setPermissions(standIn.permissions() | QFileDevice::ExeOwner));
    }
    env << QStringLiteral("PATH=") + bin + QLatin1Char(':') + qEnvironmentVariable("PATH")
        << QStringLiteral("KARVELLO_BUILD=" KARVELLO_BINARY_DIR)
        << QStringLiteral("KARVELLO_HOME=") + scratch.filePath(QStringLiteral("work"));
    const QString here = scratch.filePath(QStringLiteral("here"));
    args.replaceInStrings(QRegularExpression(QStringLiteral("^@project$")), m_project);
    const Ran ran = run(QStringLiteral(KARVELLO_SOURCE_DIR "/run.sh"), args, here, env);
    QVERIFY2(ran.status == 0, ran.err.constData());
    QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/started")));
    if (args.first() == QLatin1String("--help")) {
        QVERIFY(ran.out.startsWith("usage: Karvello"));
        return;
    }
    // Standard output is one JSON document, whatever the build said.
    QJsonParseError error{};
    const QJsonDocument result = QJsonDocument::fromJson(ran.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, ran.out.constData());
    QVERIFY(!result.object().value(QStringLiteral("list")).toString().isEmpty());
    QVERIFY(QFileInfo(QDir(here).filePath(QStringLiteral("out/")) + result.object().value(QStringLiteral("list")).toString())
                .isFile());
}

QTEST_GUILESS_MAIN(tst_Install)
#include "tst_install.moc"
