// A screen sent to many signs at once on the local network: 200 fake controllers (40 of them
// silent) in processes of their own on loopback addresses, each fetching the download list and
// its files from the embedded FTP server with curl and checking every MD5. The editor's side is
// the device centre, the concurrent contact (CDownLoadRun) and the FTP server with the shipped
// limits. Prints the time to the result, the processor time of the GUI thread and of the whole
// editor process while it waits, and, beside them, the time the one-after-the-other road
// (sendCmdDownLoad per sign) takes for a sample of the same signs.
//
// bench_manysigns [signs] [silent]      (defaults 200 and 40)
#include "cdmcenter.h"
#include "cdownloadrun.h"
#include "cled_device.h"
#include "tallowd.h"
#include "waittimes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QStringLiteral("?");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Files of a small screen named by their MD5, and the download list naming them; returns the
// list's name.
QString writeScreen()
{
    QDir().mkpath(QStringLiteral("down"));
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Node Level=\"9\">\n";
    qint64 total = 0;
    const QList<int> sizes = {2048, 64 * 1024, 256 * 1024};
    for (int i = 0; i < sizes.size(); ++i) {
        QByteArray content(sizes[i], Qt::Uninitialized);
        for (int b = 0; b < content.size(); ++b)
            content[b] = char((b * 31 + i * 7) & 0xFF);
        const QString name = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex())
                             + QStringLiteral(".bin");
        writeFile(QStringLiteral("down/") + name, content);
        list += "  <Attribute Name=\"Path\">" + name.toLatin1() + "</Attribute>\n";
        total += content.size();
    }
    list += "  <Attribute Name=\"AllFileSize\">" + QByteArray::number(total) + "</Attribute>\n</Node>\n";
    const QString listName = QString::fromLatin1(QCryptographicHash::hash(list, QCryptographicHash::Md5).toHex())
                             + QStringLiteral(".xml");
    writeFile(QStringLiteral("down/") + listName, list);
    return listName;
}

struct Outcome
{
    int done = 0;
    int failed = 0;
    int noAnswer = 0;
    int refused = 0;
    int accepted = 0;
    qint64 contactMs = 0;
    qint64 resultMs = 0;
    double guiCpu = 0;
    double processCpu = 0;
};

// The concurrent road: every sign contacted at once, results followed until each sign has ended
// (or 60 s have passed).
Outcome sendAtOnce(CDMCenter &centre, const QList<QByteArray> &ids, const QString &list)
{
    Outcome out;
    QHash<QString, int> ended; // 1 done, -1 failed
    int accepted = 0;
    int contactEnded = 0;
    CDownLoadRun run(&centre, ids, 0, list, QStringLiteral("bench"), QString());
    QEventLoop loop;
    auto finishedAll = [&]() { return contactEnded && ended.size() >= accepted; };
    QObject::connect(&run, &CDownLoadRun::signChanged, &loop, [&](const QString &, int state) {
        if (state == CDownLoadRun::Accepted)
            ++accepted;
        else if (state == CDownLoadRun::NoAnswer)
            ++out.noAnswer;
        else
            ++out.refused;
    });
    QObject::connect(&run, &CDownLoadRun::contactEnded, &loop, [&]() {
        contactEnded = 1;
        if (finishedAll())
            loop.quit();
    });
    QObject::connect(&centre, &CDMCenter::taskProgress, &loop, [&](int value, const QString &id) {
        if (value >= 100 || value < 0) {
            if (!ended.contains(id))
                ended.insert(id, value >= 100 ? 1 : -1);
        }
        if (finishedAll())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const double gui0 = threadCpuSeconds();
    const double proc0 = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, &run, &CDownLoadRun::start);
    loop.exec();
    out.resultMs = clock.elapsed();
    out.contactMs = run.contactMs();
    out.guiCpu = threadCpuSeconds() - gui0;
    out.processCpu = processCpuSeconds() - proc0;
    for (int v : qAsConst(ended))
        (v > 0 ? out.done : out.failed)++;
    out.accepted = accepted;
    QObject::disconnect(&centre, &CDMCenter::taskProgress, &loop, nullptr);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int signs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 200;
    const int silent = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 40;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // BENCH_KEEP=1 keeps the folder (the server's log, what each sign fetched) for a look after.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP"));
    QDir::setCurrent(dir.path());
    const QString list = writeScreen();

    // The embedded server with the shipped file's limits, on loopback and a free port.
    QFile shipped(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/Tallowd.conf"));
    if (!shipped.open(QIODevice::ReadOnly)) {
        out << "dist/Tallowd.conf not found\n";
        return 1;
    }
    QByteArray conf = shipped.readAll();
    conf.replace("BindInterface All", "BindInterface Local");
    writeFile(QStringLiteral("Tallowd.conf"), conf);

    CDMCenter centre;
    centre.ftpStart = []() {
        return startFtpServer(QDir::current().absoluteFilePath(QStringLiteral("Tallowd.conf")).toStdString(),
                              QDir::current().absoluteFilePath(QStringLiteral("Tallowd.log")).toStdString(), 0);
    };
    centre.setLinkSvr(false);
    // The password the shipped file gives the account the signs are told.
    centre.strFtpPwd = QLatin1String(DMDefaults::FtpPwd);
    centre.strCurIP = QStringLiteral("127.0.0.1");
    centre.iDevListenPort = 0;
    if (centre.startNetwork() != 0) {
        out << "the network did not start\n";
        return 1;
    }
    centre.iFtpPort = quint16(ftpServerPort());

    // The signs, 25 to a process (one event loop serving hundreds of signs and their curl runs
    // would make the signs' side the bottleneck), all on one port, each on its own address in
    // 127.0.0.0/24, the subnet of the centre's address.
    const quint32 first = QHostAddress(QStringLiteral("127.0.0.20")).toIPv4Address();
    const int perPeer = 25;
    std::vector<std::unique_ptr<QProcess>> peers;
    quint16 port = 0;
    for (int from = 0; from < signs; from += perPeer) {
        const int count = qMin(perPeer, signs - from);
        const int silentHere = qBound(0, from + count - (signs - silent), count);
        peers.emplace_back(new QProcess);
        QProcess &peer = *peers.back();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
        peer.setProcessEnvironment(env);
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QStringLiteral(KARVELLO_BINARY_DIR "/tests/support/karv_fakepeer"),
                   {QStringLiteral("controllers"), QStringLiteral("--bind"), QHostAddress(first + quint32(from)).toString(),
                    QStringLiteral("--port"), QString::number(port), QStringLiteral("--count"), QString::number(count),
                    QStringLiteral("--silent-count"), QString::number(silentHere), QStringLiteral("--one-session"),
                    QStringLiteral("--download"),
                    dir.filePath(QStringLiteral("fetched"))});
        QByteArray ready;
        if (peer.waitForStarted(10000)) {
            while (!peer.canReadLine() && peer.waitForReadyRead(30000)) {
            }
            ready = peer.readLine();
        }
        if (!ready.startsWith("READY ")) {
            out << "the fake signs did not start\n";
            return 1;
        }
        port = quint16(ready.mid(6).trimmed().toUInt());
    }
    centre.iDevSendPort = port;
    QList<QByteArray> ids;
    for (int i = 0; i < signs; ++i) {
        auto *device = new CLED_device;
        device->baId = QByteArray("S") + QByteArray::number(i + 1).rightJustified(4, '0');
        device->baName = "Sign " + QByteArray::number(i + 1);
        device->addr = QHostAddress(first + quint32(i));
        gDeviceMap->insert(device->baId, device);
        ids << device->baId;
    }

    out << "Many signs at once: " << signs << " fake signs on loopback, " << silent
        << " of them silent; every other fetches a list, then its 3 files (322 KiB) in one session, with curl, and checks the MD5s\n";
    out << "machine: " << QThread::idealThreadCount() << " cores, load average " << loadAverage() << "\n\n";
    out.flush();

    const Outcome at = sendAtOnce(centre, ids, list);
    const double wall = double(at.resultMs) / 1000.0;
    out << "all at once (one deadline of " << gWaitTimes.urlAckWaitMs << " ms):\n";
    out << "  contact ended after     " << at.contactMs << " ms (" << at.noAnswer << " no answer, " << at.refused
        << " refused, " << at.accepted << " took the transfer)\n";
    out << "  result after            " << at.resultMs << " ms: " << at.done << " succeeded, " << at.failed
        << " failed, " << at.noAnswer << " no answer\n";
    out << "  GUI thread processor    " << QString::number(at.guiCpu, 'f', 3) << " s = "
        << QString::number(at.guiCpu / wall, 'f', 3) << " of a core\n";
    out << "  whole editor process    " << QString::number(at.processCpu, 'f', 3) << " s = "
        << QString::number(at.processCpu / wall, 'f', 3) << " of a core (FTP server threads included)\n";
    out << "  target: result within 10 s, editor under half a core: "
        << ((at.resultMs <= 10000 && at.processCpu / wall < 0.5) ? "met" : "NOT met") << "\n\n";
    out.flush();

    // The one-after-the-other road on a sample of the same mix: each sign's wait in turn.
    const int sampleSigns = qMin(10, signs);
    const int sampleSilent = signs > 0 ? qMax(silent > 0 ? 1 : 0, sampleSigns * silent / signs) : 0;
    QList<QByteArray> sample;
    for (int i = 0; i < sampleSigns - sampleSilent; ++i)
        sample << ids.at(i);
    for (int i = 0; i < sampleSilent; ++i)
        sample << ids.at(signs - 1 - i);
    const double gui0 = threadCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    int took = 0;
    for (const QByteArray &id : qAsConst(sample)) {
        centre.setCurDevice(findDevice(id));
        took += centre.sendCmdDownLoad(0, list, QStringLiteral("bench"), QString(), QString(), false, 0) ? 1 : 0;
    }
    const qint64 oneByOne = clock.elapsed();
    const double guiOne = threadCpuSeconds() - gui0;
    const double perSign = double(oneByOne) / sample.size();
    const double extrapolated =
        (double(oneByOne) - sampleSilent * gWaitTimes.urlAckWaitMs) / qMax(1, sampleSigns - sampleSilent)
            * (signs - silent)
        + double(silent) * gWaitTimes.urlAckWaitMs;
    out << "one after the other (sample of " << sample.size() << " signs, " << sampleSilent << " silent):\n";
    out << "  contact took            " << oneByOne << " ms (" << took << " took the address), "
        << QString::number(perSign, 'f', 0) << " ms a sign; GUI thread " << QString::number(guiOne, 'f', 3)
        << " s\n";
    out << "  for " << signs << " signs, " << silent << " silent: about " << QString::number(extrapolated / 1000, 'f', 1)
        << " s before the last transfer command\n";
    out << "ratio of contact times (one after the other / at once): "
        << QString::number(extrapolated / qMax<qint64>(1, at.contactMs), 'f', 1) << "\n";
    out.flush();

    // Let the sample's transfers end before the server stops.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    for (const std::unique_ptr<QProcess> &peer : peers) {
        peer->terminate();
        peer->waitForFinished(5000);
    }
    stopFtpServer();
    return 0;
}
