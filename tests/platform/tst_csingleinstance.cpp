#include <QtTest>

#include <QHostInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "csingleinstance.h"

#include <sys/un.h>

namespace {

// A folder at least `depth` bytes deep below the temporary folder, private to this user as a
// runtime folder is.
QString deepFolder(const QTemporaryDir &base, int depth)
{
    QString path = base.path();
    while (QFile::encodeName(path).size() < depth)
        path += QStringLiteral("/a-folder-of-the-operators-home-on-a-network-share");
    if (!QDir().mkpath(path))
        return QString();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

class tst_CSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartAsksTheFirstToShow_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("short folder") << 0;
        // Deeper than a Unix socket's address holds (107 bytes), as a build tree or home may be.
        QTest::newRow("folder 200 bytes deep") << 200;
        QTest::newRow("folder 1000 bytes deep") << 1000;
    }

    void secondStartAsksTheFirstToShow()
    {
        QFETCH(int, depth);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString dir = deepFolder(base, depth);
        QVERIFY(!dir.isEmpty());
        CSingleInstance first(QStringLiteral("Karvello"), dir);
        QVERIFY(first.acquire());
        QVERIFY(first.listen());
        // The socket lives beside its lock, however long its path.
        QCOMPARE(QFileInfo(first.socketPath()).absolutePath(), QFileInfo(first.lockPath()).absolutePath());
        QVERIFY(QFileInfo(first.socketPath()).exists());
        if (depth > 0)
            QVERIFY(QFile::encodeName(first.socketPath()).size() >= int(sizeof(sockaddr_un::sun_path)));
        QSignalSpy shown(&first, &CSingleInstance::showRequested);

        CSingleInstance second(QStringLiteral("Karvello"), dir);
        QVERIFY(!second.acquire());
        QVERIFY(second.showRequestDelivered());
        QVERIFY(shown.wait(5000));
        QCOMPARE(shown.count(), 1);

        // The first instance keeps running and keeps answering.
        CSingleInstance third(QStringLiteral("Karvello"), dir);
        QVERIFY(!third.acquire());
        QTRY_COMPARE(shown.count(), 2);
        QVERIFY(CSingleInstance::sendShowRequest(first.socketPath(), 5000));
        QTRY_COMPARE(shown.count(), 3);
        // Only this user may connect.
        QCOMPARE(QFileInfo(first.socketPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther
                                                                  | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
    }

    // The guard as the program makes it: in the user's runtime folder, here a deep one.
    void runtimeFolderOfAnyDepth()
    {
        QTemporaryDir base;
        const QString dir = deepFolder(base, 200);
        QVERIFY(!dir.isEmpty());
        const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
        {
            CSingleInstance first;
            QVERIFY(first.acquire());
            QVERIFY(first.listen());
            QCOMPARE(QFileInfo(first.lockPath()).absolutePath(), QFileInfo(dir).absoluteFilePath());
            QSignalSpy shown(&first, &CSingleInstance::showRequested);
            CSingleInstance second;
            QVERIFY(!second.acquire());
            QVERIFY(shown.wait(5000));
        }
        // Gone with the instance, and the folder's next instance starts.
        QVERIFY(!QFile::exists(QDir(dir).filePath(QStringLiteral("Karvello.socket"))));
        CSingleInstance next;
        const bool acquired = next.acquire();
        const bool listening = next.listen();
        qputenv("XDG_RUNTIME_DIR", before);
        QVERIFY(acquired);
        QVERIFY(listening);
    }

    void lockIsFreedWithTheInstance()
    {
        QTemporaryDir dir;
        {
            CSingleInstance first(QStringLiteral("Karvello"), dir.path());
            QVERIFY(first.acquire());
            QVERIFY(first.listen());
        }
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Karvello.socket"))));
        CSingleInstance next(QStringLiteral("Karvello"), dir.path());
        QVERIFY(next.acquire());
    }

    // An instance that died leaves its lock and socket behind; the next start takes both over.
    void staleLockOfADeadProcessIsTakenOver()
    {
        QTemporaryDir dir;
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted(5000));
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(5000));
        QFile lock(dir.filePath(QStringLiteral("Karvello.lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(deadPid) + "\nKarvello\n" + QHostInfo::localHostName().toUtf8() + "\n");
        lock.close();
        QFile socketFile(dir.filePath(QStringLiteral("Karvello.socket")));
        QVERIFY(socketFile.open(QIODevice::WriteOnly));
        socketFile.close();

        CSingleInstance next(QStringLiteral("Karvello"), dir.path());
        QVERIFY(next.acquire());
        QVERIFY(next.listen());
        QSignalSpy shown(&next, &CSingleInstance::showRequested);
        QVERIFY(CSingleInstance::sendShowRequest(next.socketPath(), 1000));
        QVERIFY(shown.wait(5000));
    }

    // An instance that holds the lock but does not listen (still starting, or its socket gone):
    // a later start is refused, and knows its request reached nobody.
    void lockHeldWithoutListenerIsNotDelivered()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CSingleInstance first(QStringLiteral("Karvello"), dir.path());
        QVERIFY(first.acquire());
        CSingleInstance second(QStringLiteral("Karvello"), dir.path());
        QVERIFY(!second.acquire());
        QVERIFY(!second.showRequestDelivered());
    }

    void nothingListeningIsReportedNotHung()
    {
        QTemporaryDir dir;
        QElapsedTimer t;
        t.start();
        QVERIFY(!CSingleInstance::sendShowRequest(dir.filePath(QStringLiteral("none.socket")), 300));
        QVERIFY(t.elapsed() < 30000);
    }
};

QTEST_GUILESS_MAIN(tst_CSingleInstance)
#include "tst_csingleinstance.moc"
