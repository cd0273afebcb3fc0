#include <QtTest>

#include <QHostInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "csingleinstance.h"

class tst_CSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartAsksTheFirstToShow()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CSingleInstance first(QStringLiteral("Karvello"), dir.path());
        QVERIFY(first.acquire());
        QVERIFY(first.listen());
        QSignalSpy shown(&first, &CSingleInstance::showRequested);

        CSingleInstance second(QStringLiteral("Karvello"), dir.path());
        QVERIFY(!second.acquire());
        QVERIFY(shown.wait(5000));
        QCOMPARE(shown.count(), 1);

        // The first instance keeps running and keeps answering.
        CSingleInstance third(QStringLiteral("Karvello"), dir.path());
        QVERIFY(!third.acquire());
        QTRY_COMPARE(shown.count(), 2);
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

    void nothingListeningIsReportedNotHung()
    {
        QTemporaryDir dir;
        QElapsedTimer t;
        t.start();
        QVERIFY(!CSingleInstance::sendShowRequest(dir.filePath(QStringLiteral("none.socket")), 300));
        QVERIFY(t.elapsed() < 3000);
    }
};

QTEST_GUILESS_MAIN(tst_CSingleInstance)
#include "tst_csingleinstance.moc"
