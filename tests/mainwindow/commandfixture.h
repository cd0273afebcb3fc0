#ifndef TESTS_COMMANDFIXTURE_H
#define TESTS_COMMANDFIXTURE_H

// What the suites of the program's commands share: a working folder for the Karvello program, the
// program run in it without a display, the language of this process, and a project made in the
// window for the program to export or send.

#include "downloadlist.h"
#include "projectfixture.h"

#include <QProcess>

class CommandFixture : public ProjectFixture
{
public:
    struct Run
    {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };

    // A working folder for the program: its settings file (with these extra keys), the language
    // files and the FTP server's configuration serving its down/ (on loopback only, or on every
    // interface).
    static QString makeWorkFolder(const QString &name, const QString &language, const QStringList &keys = {},
                                  bool ftpOnEveryInterface = false)
    {
        const QString folder = QDir::current().absoluteFilePath(name);
        QDir().mkpath(folder + "/language");
        QDir().mkpath(folder + "/down");
        for (const QString &file : {QStringLiteral("english.xml"), QStringLiteral("chinese.xml")})
            QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + file, folder + "/language/" + file);
        QFile ini(folder + "/Karvello.ini");
        if (ini.open(QIODevice::WriteOnly))
            ini.write(("[setting]\nLanguage=" + language + "\nLinkSvr=0\nFtpPwd=pw-6604\n" + keys.join('\n') + "\n")
                          .toUtf8());
        QFile conf(folder + "/Tallowd.conf");
        if (conf.open(QIODevice::WriteOnly))
            conf.write(QByteArray("BindInterface ") + (ftpOnEveryInterface ? "All" : "Local")
                       + "\nLookupHosts Off\n<User test>\n    Password \"pw-6604\"\n    Mount / down\n"
                         "    Allow / Read List\n</User>\n");
        return folder;
    }

    // Runs the program with folder as its working folder, started in it (through `prefix`, such as
    // ip netns exec, when given); the event
    // loop runs meanwhile, so fake signs of this process answer.
    // Its standard output goes to outputFile when one is named (/dev/full, say). Each entry of
    // environment ("NAME=value") is set for the program on top of this process's own.
    static Run runProgram(const QString &folder, const QStringList &args, const QStringList &prefix = {},
                          int timeoutMs = 60000, const QString &outputFile = QString(),
                          const QStringList &environment = {})
    {
        QProcess program;
        if (!outputFile.isEmpty())
            program.setStandardOutputFile(outputFile, QIODevice::Append);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display of any kind, and no platform chosen for it: a command must need neither.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        // The program works in the folder it is given, wherever it is started from.
        env.insert(QStringLiteral("KARVELLO_HOME"), folder);
        for (const QString &entry : environment) {
            const int equals = entry.indexOf(QLatin1Char('='));
            env.insert(entry.left(equals), entry.mid(equals + 1));
        }
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder);
        const QString karvello = QStringLiteral(KARVELLO_BINARY_DIR "/Quillaby/Karvello");
        if (prefix.isEmpty())
            program.start(karvello, args);
        else
            program.start(prefix.first(), prefix.mid(1) + QStringList{karvello} + args);
        Run run;
        if (!program.waitForStarted(10000))
            return run;
        QElapsedTimer clock;
        clock.start();
        while (program.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
            QTest::qWait(50);
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
            return run;
        }
        run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
        run.out = program.readAllStandardOutput();
        run.err = program.readAllStandardError();
        return run;
    }

    // Loads a language file of the source tree into the text map of this process.
    static void loadLanguage(const QString &language)
    {
        gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml");
        loadGlobalText();
    }

    // A project of 64 x 32 made in the window: two programs, each with a clock and a background
    // picture of its own; saved to path.
    static void makeProject(MainWindow *w, const QString &path)
    {
        w->openProject(QString());
        CLedScreen *screen = gScreenList->last();
        screen->Name = QStringLiteral("price board");
        screen->setScreenSize(64, 32);
        const QList<QColor> colours = {Qt::darkCyan, Qt::darkMagenta};
        QDir().mkpath("media");
        for (int i = 0; i < 2; ++i) {
            w->addProgram();
            w->ui->actionClock->trigger();
            QImage picture(40 + 30 * i, 20 + 10 * i, QImage::Format_RGB32);
            picture.fill(colours[i]);
            picture.setPixelColor(3, 3, Qt::yellow);
            const QString picturePath = QDir::current().absoluteFilePath(QStringLiteral("media/bg%1.png").arg(i));
            QVERIFY(picture.save(picturePath));
            CLedProgram *program = screen->programs->last();
            program->bgModel = 1;
            program->bg_graphicName = picturePath;
        }
        QString target = path;
        QVERIFY(screen->saveProject(target));
    }

    // The files a download list in folder names.
    static QStringList listedFiles(const QString &folder, const QString &list)
    {
        QString names;
        qint64 size = 0;
        loadDownLoadList(folder + QLatin1Char('/') + list, names, &size);
        return names.split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
};

#endif // TESTS_COMMANDFIXTURE_H
