#include <QtTest>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "netnslab.h"

// The built program, started as the operator starts it: in its working folder, headless. It starts
// the network on its own (the devices' socket, a search), so it runs in a network namespace of
// its own that has its loopback alone: nothing it sends reaches the machine's network.
class tst_Karvello : public QObject
{
    Q_OBJECT

private:
    QProcessEnvironment environment(bool debug) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
        env.insert(QStringLiteral("QT_LOGGING_RULES"), debug ? QStringLiteral("default.debug=true")
                                                             : QStringLiteral("*.debug=false"));
        return env;
    }

    void start(QProcess &p, const QString &workDir, bool debug = true) const
    {
        QProcessEnvironment env = environment(debug);
        env.insert(QStringLiteral("KARVELLO_HOME"), workDir);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(workDir);
        p.setProgram(QStringLiteral("ip"));
        p.setArguments({QStringLiteral("netns"), QStringLiteral("exec"), m_ns,
                        QStringLiteral(KARVELLO_BINARY_DIR "/Quillaby/Karvello")});
        p.start();
    }

    static void stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        QVERIFY(QFileInfo(QStringLiteral(KARVELLO_BINARY_DIR "/Quillaby/Karvello")).isExecutable());
        const QString id = QString::number(QCoreApplication::applicationPid());
        NetnsLab::removeStale(QRegularExpression(QStringLiteral("^karvK(\\d+)")));
        m_ns = QStringLiteral("karvK") + id;
        const QString why = m_lab.begin(m_ns);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QString error;
        QVERIFY2(NetnsLab::run({{"-n", m_ns, "link", "set", "lo", "up"}}, &error), qPrintable(error));
    }

    void cleanupTestCase() { m_lab.tearDown(); }

    void startsInEmptyFolderAndStaysSingle_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("short runtime folder") << 0;
        // Deeper than a Unix socket's address holds: the first must still hear the second.
        QTest::newRow("runtime folder 200 bytes deep") << 200;
    }

    void startsInEmptyFolderAndStaysSingle()
    {
        QFETCH(int, depth);
        m_runtimeDir = m_runtime.path();
        if (depth > 0) {
            m_runtimeDir += QStringLiteral("/deep");
            while (QFile::encodeName(m_runtimeDir).size() < depth)
                m_runtimeDir += QStringLiteral("/a-runtime-folder-in-a-deep-tree");
            QVERIFY(QDir().mkpath(m_runtimeDir));
            QVERIFY(QFile::setPermissions(m_runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                            | QFileDevice::ExeOwner));
        }
        QTemporaryDir work, otherWork;
        QProcess first;
        start(first, work.path());
        QVERIFY(first.waitForStarted(10000));
        const QString socket = QDir(m_runtimeDir).filePath(QStringLiteral("Karvello.socket"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket) || first.state() == QProcess::NotRunning, 20000);
        QCOMPARE(first.state(), QProcess::Running);
        // The guard listens before start-up goes on to make the folders: wait for them.
        for (const char *folder : {"down", "work", "set", "upgrade", "log"})
            QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(QDir(work.path()).filePath(QString::fromLatin1(folder))).isDir(), folder, 20000);
        // The working folder was seeded with the shipped files, found beside the program.
        for (const char *file : {"Karvello.ini", "Tallowd.conf", "language/english.xml", "language/chinese.xml"})
            QVERIFY2(QFileInfo(QDir(work.path()).filePath(QString::fromLatin1(file))).isFile(), file);

        QProcess second;
        start(second, otherWork.path(), false);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // It says why it ends on its terminal, also with the debug output off.
        const QByteArray said = second.readAllStandardError();
        QVERIFY2(said.contains("Karvello is already running") && said.contains("Karvello.lock")
                     && said.contains("was asked to come to the front"), said.constData());
        // It ended before making anything.
        QVERIFY(QDir(otherWork.path()).isEmpty());

        QByteArray firstLog;
        QTRY_VERIFY_WITH_TIMEOUT((firstLog += first.readAllStandardError()).contains("show requested"), 10000);
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

private:
    QTemporaryDir m_runtime;
    QString m_runtimeDir;
    NetnsLab m_lab;
    QString m_ns;
};

QTEST_GUILESS_MAIN(tst_Karvello)
#include "tst_karvello.moc"
