// The server's log writer: many threads posting at once lose no line and keep each thread's order,
// a line after a quiet spell reaches the file without waiting for the close, and the close writes
// what is still queued.

#include "ftpdlog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <string>
#include <thread>
#include <vector>

class tst_ftpdlog : public QObject
{
    Q_OBJECT

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void burstsFromManyThreadsKeepEveryLineInOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tallowd.log");
        FtpdLog log;
        QVERIFY(log.open(path.toStdString()));
        const int threads = 8;
        const int lines = 3000;
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&log, t] {
                for (int i = 0; i < lines; ++i) {
                    log.write("w" + std::to_string(t) + " " + std::to_string(i));
                    if (i % 500 == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(3)); // bursts and pauses
                }
            });
        }
        for (std::thread &w : writers)
            w.join();
        log.close();

        const QList<QByteArray> written = readAll(path).split('\n');
        std::vector<int> next(threads, 0);
        int count = 0;
        for (const QByteArray &raw : written) {
            if (raw.isEmpty())
                continue;
            QVERIFY2(raw.endsWith('\r') && raw.startsWith('['), raw.constData());
            const QByteArray text = raw.mid(raw.indexOf("] ") + 2).chopped(1);
            const QList<QByteArray> parts = text.split(' ');
            QCOMPARE(parts.size(), 2);
            const int t = parts[0].mid(1).toInt();
            QCOMPARE(parts[1].toInt(), next[t]);
            ++next[t];
            ++count;
        }
        QCOMPARE(count, threads * lines);
    }

    void lineAfterQuietReachesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tallowd.log");
        FtpdLog log;
        QVERIFY(log.open(path.toStdString()));
        // Each line comes after the writer has gone back to sleep (or while it gathers): none may
        // wait in the queue for a line that never comes.
        for (int i = 0; i < 5; ++i) {
            const std::string line = "quiet " + std::to_string(i);
            QVERIFY(log.write(line));
            QTRY_VERIFY_WITH_TIMEOUT(readAll(path).contains(QByteArray::fromStdString(line) + "\r\n"), 2000);
            QThread::msleep(i * 15);
        }
        // Posted and closed at once: the close writes it.
        QVERIFY(log.write("last"));
        log.close();
        QVERIFY(readAll(path).endsWith("] last\r\n"));
        QVERIFY(!log.write("after the close"));
    }
};

QTEST_GUILESS_MAIN(tst_ftpdlog)
#include "tst_ftpdlog.moc"
