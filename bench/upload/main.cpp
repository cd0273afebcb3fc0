// Uploads a set of files to Debian's vsftpd on loopback with the FTP client (one job, one login),
// then the same files with the curl program (one invocation, one login), in rounds whose order
// alternates, and prints each one's median throughput with min and max, the ratio of the medians,
// and the peak memory of each: the
// client's growth of this process's peak resident size over the run, curl's peak resident size.
// A second, small round shows whether the client's peak depends on the file size.
//
// Usage: bench_upload [files (20)] [MB per file (50)] [rounds (3)]

#include "cvsftpdstore.h"
#include "ftpclient.h"

#include "../benchstats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char **environ;

namespace {

// Peak resident size of this process so far, in kB.
long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Resets the peak so that a later reading shows the peak of what follows.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

bool writeFile(const QString &path, qint64 size, int seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 7;
    for (qint64 done = 0; done < size;) {
        for (int i = 0; i < block.size(); ++i) {
            x = x * 1103515245u + 12345u;
            block[i] = char(x >> 24);
        }
        const qint64 n = qMin<qint64>(block.size(), size - done);
        if (f.write(block.constData(), n) != n)
            return false;
        done += n;
    }
    return true;
}

// One job of every file; seconds, or -1 when the job failed.
double clientUpload(const QString &url, const QStringList &names, const QString &localDir)
{
    ftpClient client;
    int code = -1;
    QObject::connect(&client, &ftpClient::finish, [&code](ushort c, ushort) { code = c; });
    auto *job = new CLoadInfo_list;
    job->iSno = 1;
    for (const QString &n : names)
        job->lstInfo << new CLoadInfo(url, n, QString(), localDir);
    QElapsedTimer clock;
    clock.start();
    client.lstTask << job;
    client.run();
    while (code < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double s = clock.nsecsElapsed() / 1e9;
    return code == 0 ? s : -1;
}

// curl -T "{a,b,...}" url: one process, one login; seconds (-1 on failure) and its peak in kB.
double curlUpload(const QString &url, const QStringList &names, const QString &localDir, long *peak)
{
    const QByteArray files = "{" + names.join(',').toUtf8() + "}";
    const QByteArray dir = localDir.toUtf8();
    const QByteArray target = url.toUtf8();
    const char *curl = "/usr/bin/curl";
    char *args[] = {const_cast<char *>(curl), const_cast<char *>("-sS"), const_cast<char *>("-T"),
                    const_cast<char *>(files.constData()), const_cast<char *>(target.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    if (posix_spawn(&pid, curl, &actions, nullptr, args, environ) != 0)
        return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    const double s = clock.nsecsElapsed() / 1e9;
    *peak = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The client's debug lines would cost the client time the curl program does not spend.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    const QStringList a = app.arguments();
    const int files = a.size() > 1 ? a[1].toInt() : 20;
    const qint64 mb = a.size() > 2 ? a[2].toLongLong() : 50;
    const int rounds = a.size() > 3 ? a[3].toInt() : 3;
    if (files <= 0 || mb <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_upload [files] [MB per file] [rounds]\n");
        return 2;
    }

    QTemporaryDir dir;
    CVsftpdStore store;
    if (!dir.isValid() || !store.start({QStringLiteral("bench")})) {
        std::fprintf(stderr, "vsftpd did not start: %s\n", qPrintable(store.error()));
        return 1;
    }
    const QString local = dir.path() + QStringLiteral("/down/");
    QDir().mkpath(local);
    QStringList names;
    QStringList smallNames;
    std::printf("Preparing %d files of %lld MB in %s\n", files, mb, qPrintable(local));
    for (int i = 0; i < files; ++i) {
        names << QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        smallNames << QStringLiteral("s%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        if (!writeFile(local + names.last(), mb << 20, i) || !writeFile(local + smallNames.last(), 1 << 20, i)) {
            std::fprintf(stderr, "cannot write the files\n");
            return 1;
        }
    }
    store.makeFolder(QStringLiteral("client"));
    store.makeFolder(QStringLiteral("curl"));
    const double bytes = double(files) * double(mb << 20);

    // The small round first: the peak it leaves is the client's baseline.
    resetPeak();
    const long before = peakKb();
    clientUpload(store.url(QStringLiteral("client")), smallNames, local);
    const long smallPeak = peakKb() - before;

    std::vector<double> clientRates, curlRates;
    long clientPeak = 0, curlPeak = 0;
    for (int r = 0; r < rounds; ++r) {
        double c = -1, k = -1;
        const auto client = [&]() {
            resetPeak();
            const long start = peakKb();
            c = clientUpload(store.url(QStringLiteral("client")), names, local);
            clientPeak = qMax(clientPeak, peakKb() - start);
        };
        const auto peer = [&]() {
            long peak = 0;
            k = curlUpload(store.url(QStringLiteral("curl")), names, local, &peak);
            curlPeak = qMax(curlPeak, peak);
        };
        if (r % 2 == 0) {
            client();
            peer();
        } else {
            peer();
            client();
        }
        std::printf("  round %d (%s first): client %s, curl %s\n", r + 1, r % 2 == 0 ? "client" : "curl",
                    c > 0 ? qPrintable(QString::number(bytes / c / 1048576.0, 'f', 1) + " MB/s") : "failed",
                    k > 0 ? qPrintable(QString::number(bytes / k / 1048576.0, 'f', 1) + " MB/s") : "failed");
        if (c > 0)
            clientRates.push_back(bytes / c / 1048576.0);
        if (k > 0)
            curlRates.push_back(bytes / k / 1048576.0);
    }
    const BenchSpread sc = benchSpread(clientRates), sk = benchSpread(curlRates);
    std::printf("\n%d files of %lld MB, %d rounds\n", files, mb, rounds);
    std::printf("  ftpClient: %s MB/s, peak memory growth %ld kB (files of 1 MB: %ld kB)\n", benchText(sc).c_str(),
                clientPeak, smallPeak);
    std::printf("  curl:      %s MB/s, peak resident %ld kB\n", benchText(sk).c_str(), curlPeak);
    if (sc.samples > 0 && sk.samples > 0)
        std::printf("  ratio of medians ftpClient/curl: %.2f\n", benchRatio(sc, sk));
    std::printf("machine: %s\n", benchMachine().c_str());
    store.stop();
    return sc.samples == rounds ? 0 : 1;
}
