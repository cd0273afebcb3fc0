#include <QtTest>

#include "cautoupdatethread.h"
#include "settinginfo.h"

// The updater launcher in a temporary working folder with stub updaters: shell scripts that write
// down who they are and the arguments they got.
class tst_CAutoUpdateThread : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void staging_data();
    void staging();
    void argumentsAreNeverReadByAShell();
    void notConfigured();
    void secondStartWhileRunning();
    void listFolderFilesCases();

private:
    // A stub updater at path that appends "<tag> <arguments>" to ran.txt in the working folder,
    // then waits for the file "release" when hold is set.
    static void writeStub(const QString &path, const QString &tag, bool hold = false);
    static QStringList ranLines();
    // Runs the launcher and waits until its run is over.
    static void runOnce(int a, int b, int c, const QString &folder = QString());
    static QStringList entries(const QString &dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
};

void tst_CAutoUpdateThread::init()
{
    m_home = QDir::currentPath();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    gSetting.Updater = QStringLiteral("AutoUpdate");
}

void tst_CAutoUpdateThread::cleanup()
{
    if (CAutoUpdateThread *t = autoUpdateThread()) {
        QFile release(QStringLiteral("release"));
        release.open(QIODevice::WriteOnly);
        QVERIFY(t->wait(20000));
    }
    QDir::setCurrent(m_home);
    m_dir.reset();
}

void tst_CAutoUpdateThread::writeStub(const QString &path, const QString &tag, bool hold)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray body = "#!/bin/sh\n"
                      "printf '%s' '" + tag.toUtf8() + "' >> ran.txt\n"
                      "for a in \"$@\"; do printf ' %s' \"$a\" >> ran.txt; done\n"
                      "echo >> ran.txt\n";
    if (hold)
        body += "while [ ! -e release ]; do sleep 0.02; done\n";
    f.write(body);
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QStringList tst_CAutoUpdateThread::ranLines()
{
    QFile f(QStringLiteral("ran.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void tst_CAutoUpdateThread::runOnce(int a, int b, int c, const QString &folder)
{
    startAutoUpdate(a, b, c, folder);
    QVERIFY(autoUpdateThread());
    QVERIFY(autoUpdateThread()->wait(20000));
}

void tst_CAutoUpdateThread::staging_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("staged");
    QTest::addColumn<QStringList>("alsoStaged"); // more entries of the staging folder ("dir/" a folder)
    QTest::addColumn<QString>("folder");         // the staging folder handed in
    QTest::addColumn<QString>("ran");            // which copy ran
    QTest::addColumn<bool>("stagingLeft");
    QTest::newRow("no staging folder") << true << false << QStringList() << "" << "old" << false;
    QTest::newRow("staged, none installed") << false << true << QStringList() << "" << "new" << false;
    QTest::newRow("staged replaces the installed one") << true << true << QStringList() << "" << "new" << false;
    QTest::newRow("staging folder keeps another file") << true << true << QStringList{"notes.txt"} << "" << "new"
                                                       << true;
    QTest::newRow("staging folder keeps an empty folder") << true << true << QStringList{"sub/"} << "" << "new"
                                                          << true;
    QTest::newRow("a staging folder of its own") << true << true << QStringList() << "incoming" << "new" << false;
    QTest::newRow("nothing installed, nothing staged") << false << false << QStringList() << "" << "" << false;
}

void tst_CAutoUpdateThread::staging()
{
    QFETCH(bool, installed);
    QFETCH(bool, staged);
    QFETCH(QStringList, alsoStaged);
    QFETCH(QString, folder);
    QFETCH(QString, ran);
    QFETCH(bool, stagingLeft);
    const QString stagingDir = folder.isEmpty() ? QStringLiteral("tempfile") : folder;
    if (installed)
        writeStub(QStringLiteral("AutoUpdate"), QStringLiteral("old"));
    if (staged || !alsoStaged.isEmpty()) {
        QVERIFY(QDir().mkpath(stagingDir));
        if (staged)
            writeStub(stagingDir + QStringLiteral("/AutoUpdate"), QStringLiteral("new"));
    }
    for (const QString &e : alsoStaged) {
        if (e.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(stagingDir + QLatin1Char('/') + e));
        } else {
            QFile f(stagingDir + QLatin1Char('/') + e);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

    runOnce(4, 0, 1, folder);

    QCOMPARE(ranLines(), ran.isEmpty() ? QStringList() : QStringList{ran + QStringLiteral(" 4 0 1")});
    QCOMPARE(QFileInfo::exists(stagingDir), stagingLeft);
    if (stagingLeft)
        QCOMPARE(entries(stagingDir).size(), alsoStaged.size());
    if (staged) {
        // In place whole and runnable; no half copy is left beside it.
        QVERIFY(QFileInfo(QStringLiteral("AutoUpdate")).isExecutable());
        QCOMPARE(entries(QStringLiteral(".")).filter(QStringLiteral(".AutoUpdate")), QStringList());
    }
}

void tst_CAutoUpdateThread::argumentsAreNeverReadByAShell()
{
    // A name a shell would take apart: it is run as the one file it names.
    gSetting.Updater = QStringLiteral("Auto Update;touch pwned");
    writeStub(gSetting.Updater, QStringLiteral("odd"));
    runOnce(0, 1, 0);
    QCOMPARE(ranLines(), QStringList{"odd 0 1 0"});
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));

    // A program named with a folder is run where it is; a staged copy of that name is not put in
    // its place, since the working folder's staging is not where it comes from.
    QVERIFY(QDir().mkpath(QStringLiteral("sys")));
    writeStub(QStringLiteral("sys/updater"), QStringLiteral("system"));
    QVERIFY(QDir().mkpath(QStringLiteral("tempfile")));
    writeStub(QStringLiteral("tempfile/updater"), QStringLiteral("staged"));
    gSetting.Updater = QDir::current().absoluteFilePath(QStringLiteral("sys/updater"));
    QFile::remove(QStringLiteral("ran.txt"));
    runOnce(4, 0, 0);
    QCOMPARE(ranLines(), QStringList{"system 4 0 0"});
    QVERIFY(QFileInfo::exists(QStringLiteral("tempfile/updater")));
}

void tst_CAutoUpdateThread::notConfigured()
{
    gSetting.Updater.clear();
    writeStub(QStringLiteral("AutoUpdate"), QStringLiteral("old"));
    QVERIFY(QDir().mkpath(QStringLiteral("tempfile")));
    writeStub(QStringLiteral("tempfile/AutoUpdate"), QStringLiteral("new"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("no updater configured")));
    runOnce(4, 0, 1);
    QVERIFY(ranLines().isEmpty());
    QVERIFY(QFileInfo::exists(QStringLiteral("tempfile/AutoUpdate")));

    // Configured, but there is no such program: nothing runs, and the launcher says why.
    gSetting.Updater = QStringLiteral("Missing");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("no updater to run")));
    runOnce(4, 0, 1);
    QVERIFY(ranLines().isEmpty());
}

void tst_CAutoUpdateThread::secondStartWhileRunning()
{
    writeStub(QStringLiteral("AutoUpdate"), QStringLiteral("old"), true);
    startAutoUpdate(4, 0, 1, QString());
    QTRY_COMPARE_WITH_TIMEOUT(ranLines().size(), 1, 10000);
    // The update action while the start-up run still waits for its updater.
    startAutoUpdate(0, 1, 1, QString());
    QVERIFY(autoUpdateThread()->isRunning());
    QFile release(QStringLiteral("release"));
    QVERIFY(release.open(QIODevice::WriteOnly));
    release.close();
    QVERIFY(autoUpdateThread()->wait(20000));
    QCOMPARE(ranLines(), QStringList{"old 4 0 1"});
    // The next start runs with the values stored last.
    QFile::remove(QStringLiteral("release"));
    writeStub(QStringLiteral("AutoUpdate"), QStringLiteral("old"));
    runOnce(0, 1, 1);
    QCOMPARE(ranLines(), (QStringList{"old 4 0 1", "old 0 1 1"}));
}

void tst_CAutoUpdateThread::listFolderFilesCases()
{
    QVERIFY(QDir().mkpath(QStringLiteral("t/a/b")));
    QVERIFY(QDir().mkpath(QStringLiteral("t/empty")));
    for (const char *name : {"t/one.txt", "t/two.bin", "t/a/three.txt", "t/a/b/four.txt"}) {
        QFile f(QString::fromLatin1(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(QDir::current().absoluteFilePath(QStringLiteral("t/a")), QStringLiteral("t/link")));
    const QString root = QDir::current().absoluteFilePath(QStringLiteral("t"));
    auto names = [&root](const QStringList &paths) {
        QStringList out;
        for (const QString &p : paths)
            out << p.mid(root.size() + 1);
        out.sort();
        return out;
    };
    QStringList all;
    listFolderFiles(root, &all, QString(), true);
    // The link is listed as itself, never followed.
    QCOMPARE(names(all), (QStringList{"a/b/four.txt", "a/three.txt", "link", "one.txt", "two.bin"}));
    QStringList top;
    listFolderFiles(root, &top, QStringLiteral("txt"), false);
    QCOMPARE(names(top), QStringList{"one.txt"});
    QStringList one;
    listFolderFiles(root + QStringLiteral("/two.bin"), &one, QStringLiteral("txt"), true);
    QVERIFY(one.isEmpty());
    listFolderFiles(root + QStringLiteral("/two.bin"), &one, QString(), true);
    QCOMPARE(names(one), QStringList{"two.bin"});
    QStringList none;
    listFolderFiles(root + QStringLiteral("/empty"), &none, QString(), true);
    listFolderFiles(root + QStringLiteral("/absent"), &none, QString(), true);
    QVERIFY(none.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CAutoUpdateThread)
#include "tst_cautoupdatethread.moc"
