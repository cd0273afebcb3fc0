// A screen sent to many signs at once on the local network, as the editor sends it: fake
// controllers in processes of their own, on addresses that reach beyond one /24, each fetching
// the download list and its files from the embedded FTP server with libcurl in one session (one
// login, as a controller that keeps its session) and checking every MD5. The signs stand for
// machines of their own: their processes run at a lower priority, so that on the one machine of
// the bench they do not take the processor from the editor being measured. The editor's side is
// first a search as the operator starts it (broadcast, the search's wait, the parameter queries),
// then the device centre's send: the overlapped contact paced to the server's login limit
// (CDownLoadRun), the FTP server with the shipped limits, the progress box shown (on the
// offscreen platform) and then the result box; after the send, the "Find screens" box of a search
// that found them all.
//
// The signs live in a network namespace of their own, joined over a bridge to the editor's
// namespace on 198.18.0.0/16: the editor holds 198.18.0.1/16 on a real interface, so its interface
// list carries the netmask that says every sign from 198.18.0.20 up is on the local network. Where
// namespaces cannot be made (no root, no `ip` tool), the bench says so and sends to 200 signs on
// loopback addresses from 127.0.0.20, which stay inside one /24, without the search (loopback
// carries no broadcast).
//
// For each count of signs it prints the contact time, the time to the last sign's result, how
// many were served, refused and silent, the editor's processor time (whole process and GUI
// thread, and the GUI thread's time in user space and in the kernel) and the longest stall of the
// GUI thread, measured by a 10 ms timer that notes how late it fires.
//
// In a namespace, and where Debian's vsftpd is installed, the same signs are then sent the same
// screen once more with vsftpd serving the files in place of the embedded server: the editor's
// processor time plus vsftpd's (read from a cpuacct control group of its own) is the reference
// the editor's whole time with its own server is read against. vsftpd takes the signs' login
// through a PAM service of the bench's own that lets any password in (a file in /etc/pam.d,
// removed when the bench ends) and serves them as its guest user "ftp".
//
// Then the signs that are switched off: 1,000 addresses of which 500 answer and 500 are held by
// nobody (routed straight onto the link, so the kernel asks for each one's hardware address and
// keeps what is sent to it waiting for about three seconds, as for a sign that is off), every other
// one absent, against the same 500 answering signs alone, in turns, three of each: the time to the
// last result of each, their ratio (the goal: within 1.5 times) and the editor's processor time.
// For the 1,000 signs with 200 silent, the last result is read against the login-slot bound: the
// served signs' fetch times added up, over the server's logins (no send can end sooner than every
// login busy all the time); the goal there is 10 s.
//
// bench_manysigns [signs ...] [absent]   (default 200 1000 absent; a fifth of each count is silent;
//                                          "absent" alone runs only the switched-off comparison;
//                                          BENCH_REFERENCE=0 leaves out the runs with vsftpd;
//                                          BENCH_SEND_BUFFER=bytes sets the setting SendBuffer)
#include "cdlgprogress.h"
#include "cdmcenter.h"
#include "cdownloadrun.h"
#include "cled_device.h"
#include "promptbox.h"
#include "sendcounts.h"
#include "tallowd.h"
#include "waittimes.h"

#include "../benchstall.h"
#include "../benchstats.h"
#include "../../tests/support/netnslab.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <functional>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The GUI thread's processor time in user space and in the kernel (sending and receiving
// datagrams, sleeping and waking), in seconds. The kernel divides a thread's time between the two
// by what it finds at its clock ticks: over a send of a few tenths of a second the split is rough.
void threadUserSystemSeconds(double *user, double *system)
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    *user = double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
    *system = double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

// The whole process's time in user space and in the kernel, in seconds (the same rough split).
void processUserSystemSeconds(double *user, double *system)
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    *user = double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
    *system = double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The program writes its debug lines into a log file; so does the bench, at the same cost.
// Each line carries the milliseconds since the bench started, so the log can be laid beside the
// server's.
FILE *gLog = nullptr;
QElapsedTimer gLogClock;
void logLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (gLog)
        std::fprintf(gLog, "%lld %s\n", gLogClock.elapsed(), text.toLocal8Bit().constData());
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
    int served = 0;
    int refused = 0;
    int noAnswer = 0;
    int failed = 0;
    int peakFetching = 0;
    int fetchLimit = 0;
    int leastRoom = -1;
    qint64 contactMs = 0;
    qint64 resultMs = 0;
    double guiCpu = 0;
    double guiUserS = 0;     // seconds of the GUI thread in user space, up to the last result
    double guiSystemS = 0;   // and in the kernel
    double processUserS = 0; // the whole process's seconds in user space, up to the last result
    double processSystemS = 0;
    double processCpu = 0;
    double serverCpuS = 0;   // another server's processor seconds up to the last result (the reference run);
                             // below 0 when they could not be read
    double stallMs = 0;
    qint64 resultBoxMs = 0;
    double resultBoxStallMs = 0;
    qint64 foundBoxMs = 0;
    double foundBoxStallMs = 0;
    double fetchSeconds = 0;    // the served signs' fetch times (transfer command to the last report), added up
    int peakUnanswered = 0;     // the most signs contacted and not answering at once
    int maxUnanswered = 0;      // the run's bound on them
    int sendBuffer = 0;         // the socket's send buffer, bytes
    CSendCounts datagrams;      // what the kernel refused during the send
};

// A search as the operator starts it (the editor broadcasts and listens for the search's wait, then
// asks every sign found for its screen parameters), with the processor time and the longest stall
// while it lasts and while the answers to the parameter queries come in (a further half second),
// and how many signs it found at their own addresses.
struct SearchOutcome
{
    int found = 0;
    int foundRight = 0; // found under the id and name of the sign at that address
    qint64 ms = 0;
    double processCpu = 0;
    double guiCpu = 0;
    double stallMs = 0;
};

SearchOutcome searchOnce(CDMCenter &centre, quint32 first, BenchStallWatch &stall)
{
    SearchOutcome out;
    QElapsedTimer clock;
    const double gui0 = threadCpuSeconds();
    const double proc0 = processCpuSeconds();
    stall.reset();
    clock.start();
    // The search listens for its wait as the window does, from a timer: the answers come meanwhile.
    centre.searchDevice();
    QTest::qWait(gWaitTimes.searchWaitMs);
    out.ms = clock.elapsed();
    centre.sendCmdGetDevParam(nullptr);
    QTest::qWait(500);
    out.stallMs = stall.longestMs();
    const double wall = qMax(0.001, double(clock.elapsed()) / 1000.0);
    out.guiCpu = (threadCpuSeconds() - gui0) / wall;
    out.processCpu = (processCpuSeconds() - proc0) / wall;
    for (const CLED_device *device : qAsConst(*gDeviceMap)) {
        ++out.found;
        const int number = device->baId.mid(1).toInt();
        if (number > 0 && device->addr == QHostAddress(first + quint32(number - 1))
            && device->baName == "Sign " + QByteArray::number(number))
            ++out.foundRight;
    }
    return out;
}

// Shows a box through the real information box and closes it once it is on the screen; returns
// the milliseconds from the call to the moment it showed.
qint64 showAndClose(const QString &title, const QString &text)
{
    QElapsedTimer clock;
    clock.start();
    qint64 shown = -1;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (box)
            (void)QTest::qWaitForWindowExposed(box);
        shown = clock.elapsed();
        if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->accept();
    });
    showInformationBox(nullptr, title, text);
    return shown;
}

// Another server's processor seconds since `from` (a reading of `serverCpu`); 0 without one,
// below 0 when either reading failed.
double serverCpuSince(const std::function<double()> &serverCpu, double from)
{
    if (!serverCpu)
        return 0.0;
    const double now = serverCpu();
    return now < 0 || from < 0 ? -1.0 : now - from;
}

Outcome sendOnce(CDMCenter &centre, const QList<QByteArray> &ids, const QString &list, BenchStallWatch &stall,
                 const std::function<double()> &serverCpu = nullptr)
{
    Outcome out;
    QStringList idTexts;
    for (const QByteArray &id : ids)
        idTexts << QString::fromLatin1(id);
    CDownLoadRun run(&centre, ids, 0, list, QStringLiteral("bench"), QString());
    auto *box = new CDlgProgress(nullptr, &idTexts, 400, 20);
    // The last result: the moment no entry of the box is under way any more.
    QElapsedTimer clock;
    int open = int(ids.size());
    const double gui0 = threadCpuSeconds();
    double user0 = 0, system0 = 0;
    threadUserSystemSeconds(&user0, &system0);
    double processUser0 = 0, processSystem0 = 0;
    processUserSystemSeconds(&processUser0, &processSystem0);
    const auto splitGui = [&]() {
        double user = 0, system = 0;
        threadUserSystemSeconds(&user, &system);
        out.guiUserS = user - user0;
        out.guiSystemS = system - system0;
        processUserSystemSeconds(&user, &system);
        out.processUserS = user - processUser0;
        out.processSystemS = system - processSystem0;
    };
    const double proc0 = processCpuSeconds();
    const double server0 = serverCpu ? serverCpu() : 0.0;
    const CSendCounts counts0 = centre.sendCounts();
    // When each sign was told to fetch, for the login-seconds its fetch took.
    QHash<QString, qint64> toldAt;
    // Processor time up to the last result: what the editor spends while the signs fetch.
    auto oneEnded = [&]() {
        if (--open != 0)
            return;
        out.resultMs = clock.elapsed();
        const double wall = qMax(0.001, double(out.resultMs) / 1000.0);
        out.guiCpu = (threadCpuSeconds() - gui0) / wall;
        out.processCpu = (processCpuSeconds() - proc0) / wall;
        out.serverCpuS = serverCpuSince(serverCpu, server0);
        splitGui();
    };
    QObject::connect(&run, &CDownLoadRun::signChanged, box, [&](const QString &id, int state) {
        if (state == CDownLoadRun::Accepted)
            toldAt.insert(id, clock.elapsed());
        if (state == CDownLoadRun::NoAnswer || state == CDownLoadRun::Refused || state == CDownLoadRun::NoRoute)
            oneEnded();
    });
    QObject::connect(&centre, &CDMCenter::taskProgress, box, [&](int value, const QString &id) {
        if (value >= 100 || value < 0) {
            const auto told = toldAt.find(id);
            if (value >= 100 && told != toldAt.end()) {
                out.fetchSeconds += double(clock.elapsed() - told.value()) / 1000.0;
                toldAt.erase(told);
            }
            oneEnded();
        }
    });
    // The server's own count of logins, sampled: what the pacing must keep under its limit.
    long leastRoom = -1;
    stall.onTick = [&leastRoom] {
        const long room = ftpServerLoginRoom();
        if (room >= 0 && (leastRoom < 0 || room < leastRoom))
            leastRoom = room;
    };
    stall.reset();
    clock.start();
    box->runSend(&run, &centre);
    stall.onTick = nullptr;
    out.leastRoom = int(leastRoom);
    if (out.resultMs == 0) {
        // Closed by its silence watch: some sign never ended.
        out.resultMs = clock.elapsed();
        const double wall = double(out.resultMs) / 1000.0;
        out.guiCpu = (threadCpuSeconds() - gui0) / wall;
        out.processCpu = (processCpuSeconds() - proc0) / wall;
        out.serverCpuS = serverCpuSince(serverCpu, server0);
        splitGui();
    }
    out.stallMs = stall.longestMs();
    out.contactMs = run.contactMs();
    out.peakFetching = run.peakFetching();
    out.fetchLimit = run.fetchLimit();
    out.peakUnanswered = run.peakUnanswered();
    out.maxUnanswered = run.maxUnanswered();
    out.sendBuffer = centre.sendBufferBytes();
    out.datagrams = centre.sendCounts() - counts0;

    // The result box as the send shows it: a summary, then a line per sign.
    QStringList failures;
    QStringList successes;
    for (int i = 0; i < ids.size(); ++i) {
        const CDlgProgress::EntryState state = box->entryState(i);
        const QString name = QStringLiteral("Sign %1").arg(i + 1);
        switch (state) {
        case CDlgProgress::Done:
            ++out.served;
            successes << name + QStringLiteral(":SendSucc");
            break;
        case CDlgProgress::NoAnswer:
            ++out.noAnswer;
            failures << name + QStringLiteral(":TimeOutOrOtherRev!");
            break;
        case CDlgProgress::Refused:
        case CDlgProgress::FtpRefused:
            ++out.refused;
            failures << name + QLatin1Char(':') + CDlgProgress::stateText(state, 0);
            break;
        default:
            ++out.failed;
            failures << name + QLatin1Char(':') + CDlgProgress::stateText(state, 0);
            break;
        }
    }
    delete box;
    // BENCH_KEEP=1: the result box's lines, to see which signs did not end well and why.
    if (!qEnvironmentVariableIsEmpty("BENCH_KEEP"))
        writeFile(QStringLiteral("result%1.txt").arg(ids.size()), (failures + successes).join(QLatin1Char('\n')).toUtf8());
    const QString summary = QStringLiteral("%1 succeeded, %2 no answer, %3 refused, %4 failed")
                                .arg(out.served)
                                .arg(out.noAnswer)
                                .arg(out.refused)
                                .arg(out.failed);
    stall.reset();
    out.resultBoxMs = showAndClose(QStringLiteral("Prompt"), summary + QLatin1Char('\n') + (failures + successes).join(QLatin1Char('\n')));
    out.resultBoxStallMs = stall.longestMs();

    // The "Find screens" box of a search that found every sign.
    QStringList found;
    for (int i = 0; i < ids.size(); ++i)
        found << QStringLiteral("V2.0,Sign %1,%2").arg(i + 1).arg(idTexts.at(i));
    stall.reset();
    out.foundBoxMs = showAndClose(QStringLiteral("Find screens"),
                                  QStringLiteral("Screens found: %1\n").arg(ids.size()) + found.join(QLatin1Char('\n')));
    out.foundBoxStallMs = stall.longestMs();
    stall.stop();
    return out;
}

// Where the signs live: loopback in the editor's own namespace, or a namespace of their own.
struct SignNet
{
    QString ns;          // the signs' namespace; empty on loopback
    quint32 first = 0;   // the first sign's address
    QString editorIp;    // the editor's address the signs are told
    QString signLink;    // the link in the signs' namespace that carries their addresses
    QString editorLink;  // the editor's end of the link
    QString editorNs;    // the editor's namespace
    int addressesMade = 0;
};

// Addresses nobody holds, routed straight onto the link: switched-off signs.
const char AbsentNet[] = "198.18.8.0/21";
const char AbsentFirst[] = "198.18.8.1";

// What an interrupted run must undo before it ends: the peers it started and the namespaces it
// made. Kept in plain arrays so the signal handler touches no allocator.
constexpr int MaxPeers = 256;
volatile sig_atomic_t gPeerCount = 0;
pid_t gPeers[MaxPeers];
char gIpTool[256];
char gNamespaces[3][64];
int gNamespaceCount = 0;
char gPamFile[128]; // the reference server's PAM service, removed however the bench ends
volatile pid_t gReferencePid = 0;

void onFatalSignal(int sig)
{
    for (int i = 0; i < gPeerCount; ++i)
        if (gPeers[i] > 0)
            ::kill(gPeers[i], SIGKILL);
    if (gReferencePid > 0)
        ::kill(gReferencePid, SIGKILL);
    if (gPamFile[0])
        ::unlink(gPamFile);
    for (int i = 0; i < gNamespaceCount; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            char *const args[] = {gIpTool, const_cast<char *>("netns"), const_cast<char *>("del"), gNamespaces[i], nullptr};
            ::execv(gIpTool, args);
            ::_exit(127);
        }
        if (child > 0)
            ::waitpid(child, nullptr, 0);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void rememberPeer(qint64 pid)
{
    if (gPeerCount < MaxPeers && pid > 0) {
        gPeers[gPeerCount] = pid_t(pid);
        gPeerCount = gPeerCount + 1;
    }
}

// Gone, or a zombie left for whoever adopted it.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

// Makes the editor's namespace (which the calling thread enters, so every thread and socket the
// editor makes later lives there), a bridge and the signs' namespace on 198.18.0.0/16. Empty when
// that worked; otherwise why not.
QString makeSignNet(NetnsLab &lab, SignNet &net)
{
    const QString id = QString::number(QCoreApplication::applicationPid());
    const QString nsA = QStringLiteral("karvMA") + id, nsB = QStringLiteral("karvMB") + id,
                  nsC = QStringLiteral("karvMC") + id;
    const QByteArray ipTool = QStandardPaths::findExecutable(QStringLiteral("ip")).toLocal8Bit();
    if (ipTool.size() < int(sizeof gIpTool))
        std::strcpy(gIpTool, ipTool.constData());
    for (const QString &ns : {nsA, nsB, nsC}) {
        std::strncpy(gNamespaces[gNamespaceCount], qPrintable(ns), sizeof gNamespaces[0] - 1);
        ++gNamespaceCount;
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::signal(sig, onFatalSignal);
    QString aLink;
    QString why = lab.beginThree(QStringLiteral("karvM"), QStringLiteral("198.18.0"), QStringLiteral("m") + id, &aLink, 16);
    if (!why.isEmpty())
        return why;
    // The editor reaches every sign through the signs' own end of the link (198.18.0.3) rather
    // than asking for each sign's hardware address: the kernel's neighbour table, shared by all
    // namespaces, takes 1,024 entries by default, and a thousand signs would fill it. The
    // interface still says /16, which is what the editor's same-network check reads.
    if (!NetnsLab::run({{"-n", nsA, "route", "replace", "198.18.0.0/16", "via", "198.18.0.3", "dev", aLink, "onlink"}},
                       &why))
        return why;
    // The bridge stands for the switch of a real network. The kernel passes bridged frames through
    // the host's packet filter by default, and that work runs in the sender's context: it would be
    // counted as the editor's, though no switch charges a sender for it.
    // (/proc/sys/net is the namespace's own once `ip netns exec` runs in it.)
    if (!NetnsLab::run({{"netns", "exec", nsB, "sh", "-c",
                         "for t in iptables ip6tables arptables; do echo 0 > /proc/sys/net/bridge/bridge-nf-call-$t; done"}},
                       &why))
        return why;
    if (!lab.enter(nsA))
        return QStringLiteral("could not enter the namespace ") + nsA;
    net.ns = nsC;
    net.first = QHostAddress(QStringLiteral("198.18.0.20")).toIPv4Address();
    net.editorIp = QStringLiteral("198.18.0.1");
    net.signLink = QStringLiteral("kwCm") + id;
    net.editorLink = aLink;
    net.editorNs = nsA;
    return QString();
}

// Gives the signs' namespace the addresses of the first `signs` signs (each a /32 of its own on
// the signs' link), in one run of the ip tool.
bool addSignAddresses(SignNet &net, int signs, QString *why)
{
    if (net.ns.isEmpty() || signs <= net.addressesMade)
        return true;
    QFile batch(QStringLiteral("addresses.ip"));
    if (!batch.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int i = net.addressesMade; i < signs; ++i)
        batch.write(QStringLiteral("address add %1/32 dev %2\n")
                        .arg(QHostAddress(net.first + quint32(i)).toString(), net.signLink)
                        .toLatin1());
    batch.close();
    if (!NetnsLab::ip({QStringLiteral("-n"), net.ns, QStringLiteral("-batch"), batch.fileName()}, why))
        return false;
    net.addressesMade = signs;
    return true;
}

// The signs, 25 to a process (one event loop serving hundreds of signs would make the signs' side
// the bottleneck), each fetching on a thread of its own, at nice 10, all on one port. The processes
// are started detached, their output going to files: the editor's event loop, being measured,
// does not watch their pipes. Each sign has an address of its own, counting up from the first: a
// thousand of them reach 198.18.3.251, beyond one /24.
void listSigns(quint32 first, int signs, QList<QByteArray> &ids);

bool startSigns(const SignNet &net, int signs, int silent, const QString &fetchDir,
                std::vector<qint64> &peers, quint16 &port, QList<QByteArray> &ids)
{
    const quint32 first = net.first;
    const int perPeer = 25;
    port = 0;
    for (int from = 0; from < signs; from += perPeer) {
        const int count = qMin(perPeer, signs - from);
        // The silent ones spread over the processes: the last fifth of each.
        const int silentHere = int((qint64(from + count) * silent) / signs - (qint64(from) * silent) / signs);
        QProcess peer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
        peer.setProcessEnvironment(env);
        // Why a sign's fetch failed goes to the error file.
        const QString readyFile = QStringLiteral("peer%1.out").arg(peers.size());
        QFile::remove(readyFile);
        peer.setStandardOutputFile(readyFile);
        peer.setStandardErrorFile(QStringLiteral("signs.err"), QIODevice::Append);
        QStringList args{QStringLiteral("controllers"), QStringLiteral("--bind"),
                         QHostAddress(first + quint32(from)).toString(), QStringLiteral("--port"),
                         QString::number(port), QStringLiteral("--count"), QString::number(count),
                         QStringLiteral("--silent-count"), QString::number(silentHere),
                         QStringLiteral("--number-from"), QString::number(from + 1),
                         QStringLiteral("--in-process"), QStringLiteral("--download"), fetchDir};
        // Loopback carries no broadcast: there the bench does not search.
        if (!net.ns.isEmpty())
            args << QStringLiteral("--answer-broadcast");
        // In a namespace, `ip netns exec` becomes the peer itself: the process id stays the same.
        if (net.ns.isEmpty()) {
            peer.setProgram(NetnsLab::peerProgram());
            peer.setArguments(args);
        } else {
            peer.setProgram(QStringLiteral("ip"));
            peer.setArguments(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), net.ns, NetnsLab::peerProgram()}
                              + args);
        }
        qint64 pid = 0;
        QByteArray ready;
        if (peer.startDetached(&pid)) {
            peers.push_back(pid);
            rememberPeer(pid);
            // Before it makes its fetching threads, which take its priority. Started detached, it
            // leads a session of its own, which the scheduler may weigh as a whole against the
            // editor's: that weight goes down too.
            ::setpriority(PRIO_PROCESS, id_t(pid), 10);
            QFile group(QStringLiteral("/proc/%1/autogroup").arg(pid));
            if (group.open(QIODevice::WriteOnly))
                group.write("10");
            QElapsedTimer waited;
            waited.start();
            while (!ready.endsWith('\n') && waited.elapsed() < 30000 && !processEnded(pid)) {
                QThread::msleep(5);
                QFile out(readyFile);
                if (out.open(QIODevice::ReadOnly))
                    ready = out.readAll();
            }
        }
        if (!ready.startsWith("READY "))
            return false;
        port = quint16(ready.mid(6).trimmed().toUInt());
    }
    listSigns(first, signs, ids);
    return true;
}

// A record in the device list: id prefix + number in four digits, name + number, at that address.
QByteArray listSign(const char *idPrefix, const char *namePrefix, int number, quint32 address)
{
    auto *device = new CLED_device;
    device->baId = QByteArray(idPrefix) + QByteArray::number(number).rightJustified(4, '0');
    device->baName = QByteArray(namePrefix) + QByteArray::number(number);
    device->addr = QHostAddress(address);
    gDeviceMap->insert(device->baId, device);
    return device->baId;
}

// The device list as a send finds it: every sign, the silent ones too, under the ids and names
// the signs answer a search with.
void listSigns(quint32 first, int signs, QList<QByteArray> &ids)
{
    clearDeviceList();
    ids.clear();
    for (int i = 0; i < signs; ++i)
        ids << listSign("S", "Sign ", i + 1, first + quint32(i));
}

void stopSigns(std::vector<qint64> &peers)
{
    for (qint64 pid : peers)
        ::kill(pid_t(pid), SIGTERM);
    for (qint64 pid : peers) {
        QElapsedTimer waited;
        waited.start();
        while (!processEnded(pid) && waited.elapsed() < 5000)
            QThread::msleep(5);
        if (!processEnded(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
    peers.clear();
    gPeerCount = 0;
    qDeleteAll(*gDeviceMap);
    gDeviceMap->clear();
}

// Debian's vsftpd on the editor's address, serving the download folder read-only to any login as
// its guest user, in a cpuacct control group of its own so that its sessions' processor time
// (every process it forks) can be read while it runs.
class ReferenceServer
{
public:
    ~ReferenceServer() { stop(); }

    // Empty when it listens; otherwise why not.
    QString start(const QString &address, const QString &root)
    {
        const char *program = "/usr/sbin/vsftpd";
        if (::access(program, X_OK) != 0)
            return QStringLiteral("no /usr/sbin/vsftpd (Debian package vsftpd)");
        if (::getuid() != 0)
            return QStringLiteral("not root (its guest logins need a PAM service of their own)");
        const QString id = QString::number(QCoreApplication::applicationPid());
        const QString group = QStringLiteral("/sys/fs/cgroup/cpuacct/karvello-bench-") + id;
        if (!QDir().mkpath(group) || !QFile::exists(group + QStringLiteral("/cpuacct.usage")))
            return QStringLiteral("no cpuacct control group to count its processor time in");
        m_group = group;
        const QString service = QStringLiteral("karvello-bench-") + id;
        const QString pam = QStringLiteral("/etc/pam.d/") + service;
        std::strncpy(gPamFile, qPrintable(pam), sizeof gPamFile - 1);
        if (!writeFile(pam, "auth required pam_permit.so\naccount required pam_permit.so\nsession required pam_permit.so\n"))
            return QStringLiteral("cannot write ") + pam;
        m_pam = pam;
        // Its guest user must reach the files: the bench's folder is the owner's alone.
        for (QString dir = root; dir.startsWith(QDir::tempPath() + QLatin1Char('/')); dir = QFileInfo(dir).path())
            ::chmod(QFile::encodeName(dir).constData(), 0755);
        QTcpServer probe;
        if (!probe.listen(QHostAddress(address), 0))
            return QStringLiteral("no free port on ") + address;
        m_port = probe.serverPort();
        probe.close();
        const QString conf = QDir::current().absoluteFilePath(QStringLiteral("vsftpd.conf"));
        const QByteArray text = "listen=YES\nlisten_ipv6=NO\nlisten_address=" + address.toLatin1() + "\nlisten_port="
                                + QByteArray::number(m_port)
                                + "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nguest_enable=YES\n"
                                  "guest_username=ftp\ncheck_shell=NO\nuserlist_enable=NO\nlocal_root="
                                + QFile::encodeName(root) + "\npam_service_name=" + service.toLatin1()
                                + "\nwrite_enable=NO\nseccomp_sandbox=NO\nmax_clients=0\nmax_per_ip=0\n"
                                  "xferlog_enable=NO\nvsftpd_log_file="
                                + QFile::encodeName(QDir::current().absoluteFilePath(QStringLiteral("vsftpd.log")))
                                + "\nconnect_from_port_20=NO\n";
        if (!writeFile(conf, text))
            return QStringLiteral("cannot write ") + conf;
        const QByteArray confPath = QFile::encodeName(conf);
        char *args[] = {const_cast<char *>(program), const_cast<char *>(confPath.constData()), nullptr};
        pid_t pid = -1;
        // Started from the thread that entered the editor's namespace: it listens there.
        if (posix_spawn(&pid, program, nullptr, nullptr, args, environ) != 0)
            return QStringLiteral("vsftpd did not start");
        m_pid = pid;
        gReferencePid = pid;
        // Into the group before its first session, so every process it forks is counted.
        QFile procs(m_group + QStringLiteral("/cgroup.procs"));
        if (!procs.open(QIODevice::WriteOnly) || procs.write(QByteArray::number(pid)) <= 0)
            return QStringLiteral("cannot put vsftpd into ") + m_group;
        procs.close();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress(address), m_port);
            if (socket.waitForConnected(200) && socket.waitForReadyRead(1000) && socket.readAll().startsWith("220"))
                return QString();
            if (processEnded(pid))
                break;
            QThread::msleep(50);
        }
        return QStringLiteral("vsftpd did not answer on port ") + QString::number(m_port) + QStringLiteral(" (see vsftpd.log)");
    }

    quint16 port() const { return m_port; }

    // Processor seconds of vsftpd and every session it forked, the kernel's work on their behalf
    // included; below 0 when the group's count cannot be read.
    double cpuSeconds() const
    {
        QFile usage(m_group + QStringLiteral("/cpuacct.usage"));
        if (!usage.open(QIODevice::ReadOnly))
            return -1;
        bool read = false;
        const qulonglong nanoseconds = usage.readAll().trimmed().toULongLong(&read);
        return read ? double(nanoseconds) / 1e9 : -1;
    }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            gReferencePid = 0;
        }
        if (!m_group.isEmpty()) {
            // Sessions still ending are moved out, so the group can go.
            QFile procs(m_group + QStringLiteral("/cgroup.procs"));
            if (procs.open(QIODevice::ReadOnly)) {
                for (const QByteArray &pid : procs.readAll().split('\n'))
                    if (pid.toInt() > 0)
                        ::kill(pid.toInt(), SIGKILL);
            }
            QElapsedTimer waited;
            waited.start();
            while (!QDir().rmdir(m_group) && waited.elapsed() < 2000)
                QThread::msleep(20);
            m_group.clear();
        }
        if (!m_pam.isEmpty()) {
            QFile::remove(m_pam);
            m_pam.clear();
            gPamFile[0] = 0;
        }
    }

private:
    pid_t m_pid = -1;
    quint16 m_port = 0;
    QString m_group;
    QString m_pam;
};

// How the contact was paced and what the kernel refused.
void printPacing(QTextStream &out, const Outcome &o)
{
    out << "  pacing                   at most " << o.peakUnanswered << " signs contacted and not answering at once (bound "
        << o.maxUnanswered << "); send buffer " << o.sendBuffer << " bytes; datagrams refused for the moment "
        << o.datagrams.refused << ", sent again " << o.datagrams.resent << ", never sent "
        << (o.datagrams.dropped + o.datagrams.failed) << "\n";
}

// The switched-off signs: 500 answering signs alone, and the same 500 with 500 absent addresses
// between them (every other one), in turns. False when the signs could not be set up.
bool runAbsentRows(QTextStream &out, SignNet &net, CDMCenter &centre, const QString &list, BenchStallWatch &stall,
                   const QString &fetchDir)
{
    const int answering = 500;
    const int absent = 500;
    const int rounds = qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 3);
    QString why;
    if (!NetnsLab::run({{"-n", net.editorNs, "route", "replace", QLatin1String(AbsentNet), "dev", net.editorLink}},
                       &why)) {
        out << "the absent signs' route could not be made: " << why << "\n";
        return false;
    }
    if (!addSignAddresses(net, answering, &why)) {
        out << "the signs' addresses could not be made: " << why << "\n";
        return false;
    }
    std::vector<qint64> peers;
    quint16 port = 0;
    QList<QByteArray> ids;
    if (!startSigns(net, answering, 0, fetchDir, peers, port, ids)) {
        out << "the fake signs did not start\n";
        stopSigns(peers);
        return false;
    }
    centre.iDevSendPort = port;
    const quint32 firstAbsent = QHostAddress(QLatin1String(AbsentFirst)).toIPv4Address();
    // The device list: the answering signs alone, or every other entry an absent one.
    auto listFor = [&](bool withAbsent) {
        listSigns(net.first, answering, ids);
        if (!withAbsent)
            return ids;
        QList<QByteArray> mixed;
        for (int i = 0; i < qMax(answering, absent); ++i) {
            if (i < absent)
                mixed << listSign("A", "Off ", i + 1, firstAbsent + quint32(i));
            if (i < answering)
                mixed << ids.at(i);
        }
        return mixed;
    };
    std::vector<double> aloneS, mixedS, aloneCpu, mixedCpu;
    QList<Outcome> mixedRuns;
    bool allServed = true;
    for (int round = 0; round < rounds * 2; ++round) {
        // Alone first in even rounds of each pair, then the other way round.
        const bool withAbsent = (round % 2 == 1) != ((round / 2) % 2 == 1);
        const QList<QByteArray> sendTo = listFor(withAbsent);
        const Outcome o = sendOnce(centre, sendTo, list, stall);
        const double seconds = double(o.resultMs) / 1000.0;
        (withAbsent ? mixedS : aloneS).push_back(seconds);
        (withAbsent ? mixedCpu : aloneCpu).push_back(o.processCpu * seconds);
        if (withAbsent)
            mixedRuns << o;
        allServed = allServed && o.served == answering && (!withAbsent || o.noAnswer == absent);
        out << "  " << (withAbsent ? "1,000 addresses, 500 absent" : "500 answering alone        ") << "  last result after "
            << o.resultMs << " ms: " << o.served << " served, " << o.noAnswer << " no answer, " << o.refused << " refused, "
            << o.failed << " failed; contact ended after " << o.contactMs << " ms; editor "
            << QString::number(o.processCpu * seconds, 'f', 2) << " s of processor time ("
            << QString::number(o.processCpu, 'f', 3) << " of a core)\n";
        printPacing(out, o);
        out.flush();
    }
    stopSigns(peers);
    const BenchSpread alone = benchSpread(aloneS);
    const BenchSpread mixed = benchSpread(mixedS);
    const double ratio = benchRatio(mixed, alone);
    out << "500 answering signs, alone and with 500 switched-off signs between them (" << rounds << " runs each, in turns):\n";
    out << "  500 answering alone       last result " << QString::fromStdString(benchText(alone, 2)) << " s; editor "
        << QString::fromStdString(benchText(benchSpread(aloneCpu), 2)) << " s of processor time\n";
    out << "  with 500 absent           last result " << QString::fromStdString(benchText(mixed, 2)) << " s; editor "
        << QString::fromStdString(benchText(benchSpread(mixedCpu), 2)) << " s of processor time\n";
    out << "  ratio                    " << QString::number(ratio, 'f', 2) << " (medians)\n";
    out << "  " << QString::fromStdString(benchMachine()) << "\n";
    out << "  goal (every answering sign served beside the absent ones, within 1.5 times the time alone): "
        << (allServed && ratio <= 1.5 ? "met" : "NOT met") << "\n\n";
    out.flush();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QList<int> counts;
    bool absentRows = false;
    for (int i = 1; i < argc; ++i) {
        const int n = QString::fromLatin1(argv[i]).toInt();
        if (n > 0)
            counts << n;
        else if (QLatin1String(argv[i]) == QLatin1String("absent"))
            absentRows = true;
    }
    if (counts.isEmpty() && !absentRows) {
        counts = {200, 1000};
        absentRows = true;
    }
    // Declared before the device centre, so the centre's sockets close before the namespaces go.
    NetnsLab lab;
    SignNet net;
    const QString noNamespaces = makeSignNet(lab, net);
    if (!noNamespaces.isEmpty()) {
        lab.tearDown();
        gNamespaceCount = 0;
        net = SignNet();
        net.first = QHostAddress(QStringLiteral("127.0.0.20")).toIPv4Address();
        net.editorIp = QStringLiteral("127.0.0.1");
        out << "NO NETWORK NAMESPACES: " << noNamespaces << "\n"
            << "Falling back to loopback addresses from 127.0.0.20, which the editor takes for one /24: only the\n"
               "200-sign case runs.\n\n";
        counts = {200};
        absentRows = false;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // BENCH_KEEP=1 keeps the folder (the server's log, the debug lines, what each sign fetched).
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP"));
    QDir::setCurrent(dir.path());
    gLog = std::fopen("debug.log", "w");
    gLogClock.start();
    qInstallMessageHandler(logLine);
    const QString list = writeScreen();

    // The embedded server with the shipped file's limits, on loopback and a free port.
    QFile shipped(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/Tallowd.conf"));
    if (!shipped.open(QIODevice::ReadOnly)) {
        out << "dist/Tallowd.conf not found\n";
        return 1;
    }
    QByteArray conf = shipped.readAll();
    // Loopback only, or the editor's address in its own namespace.
    conf.replace("BindInterface All", net.ns.isEmpty() ? QByteArray("BindInterface Local")
                                                       : "BindInterface " + net.editorIp.toLatin1());
    writeFile(QStringLiteral("Tallowd.conf"), conf);

    CDMCenter centre;
    centre.ftpStart = []() {
        return startFtpServer(QDir::current().absoluteFilePath(QStringLiteral("Tallowd.conf")).toStdString(),
                              QDir::current().absoluteFilePath(QStringLiteral("Tallowd.log")).toStdString(), 0);
    };
    centre.setLinkSvr(false);
    // The password the shipped file gives the account the signs are told.
    centre.strFtpPwd = QLatin1String(DMDefaults::FtpPwd);
    centre.strCurIP = net.editorIp;
    centre.iDevListenPort = 0;
    // BENCH_SEND_BUFFER: the setting SendBuffer (bytes; 0 the system's default), to see a send
    // with the buffer a machine gives a program that asks for nothing.
    if (qEnvironmentVariableIsSet("BENCH_SEND_BUFFER"))
        centre.iSendBuffer = qMax(0, qEnvironmentVariableIntValue("BENCH_SEND_BUFFER"));
    if (centre.startNetwork() != 0) {
        out << "the network did not start\n";
        return 1;
    }
    centre.iFtpPort = quint16(ftpServerPort());

    out << "Many signs at once: fake signs on "
        << (net.ns.isEmpty() ? QStringLiteral("loopback addresses from 127.0.0.20")
                             : QStringLiteral("198.18.0.20 upward in a namespace of their own, the editor at 198.18.0.1/16"))
        << ", a fifth of them silent; every other fetches a list,\n"
           "then its 3 files (322 KiB) in one session (libcurl, at nice 10), and checks the MD5s. The editor's side shows the\n"
           "progress box (offscreen), then the result box and the \"Find screens\" box.\n";
    out << "machine: " << QString::fromStdString(benchMachine()) << "\n\n";
    out.flush();

    // What a running editor has done long before it sends: its fonts loaded, a box and a table
    // shown once. Not counted.
    {
        QStringList one{QStringLiteral("warm-up")};
        CDlgProgress box(nullptr, &one, 400, 20);
        box.show();
        (void)QTest::qWaitForWindowExposed(&box);
        box.close();
        showAndClose(QStringLiteral("warm-up"), QStringLiteral("a\nb"));
    }
    // The reference: vsftpd serving the same folder on the editor's address (namespaces only: on
    // loopback the embedded server holds the address).
    ReferenceServer reference;
    // BENCH_REFERENCE=0 leaves it out (it costs the machine many times the editor's processor time).
    const bool referenceWanted = qEnvironmentVariable("BENCH_REFERENCE") != QLatin1String("0") && !counts.isEmpty();
    const QString noReference = net.ns.isEmpty() ? QStringLiteral("no namespaces")
                                : !referenceWanted ? QStringLiteral("left out (BENCH_REFERENCE=0, or no send of its own)")
                                                   : reference.start(net.editorIp, QDir::current().absoluteFilePath(QStringLiteral("down")));
    if (!noReference.isEmpty())
        out << "No reference run with vsftpd: " << noReference << "\n\n";
    out.flush();

    BenchStallWatch stall(10);
    for (int signs : qAsConst(counts)) {
        const int silent = signs / 5;
        std::vector<qint64> peers;
        quint16 port = 0;
        QList<QByteArray> ids;
        QString why;
        if (!addSignAddresses(net, signs, &why)) {
            out << "the signs' addresses could not be made: " << why << "\n";
            return 1;
        }
        if (!startSigns(net, signs, silent, dir.filePath(QStringLiteral("fetched%1").arg(signs)), peers, port, ids)) {
            out << "the fake signs did not start\n";
            stopSigns(peers);
            return 1;
        }
        centre.iDevSendPort = port;
        const bool searched = !net.ns.isEmpty();
        const SearchOutcome found = searched ? searchOnce(centre, net.first, stall) : SearchOutcome();
        listSigns(net.first, signs, ids);
        const Outcome o = sendOnce(centre, ids, list, stall);
        // The same send once more, vsftpd serving: the signs are told its port, and the send keeps
        // to the room the embedded server had, so both serve as many signs at once.
        Outcome r;
        if (noReference.isEmpty()) {
            const auto ownPort = centre.ftpListenPort;
            const auto ownRoom = centre.ftpLoginRoom;
            const auto ownLogins = centre.ftpLoginAddresses;
            const quint16 referencePort = reference.port();
            const int room = o.fetchLimit;
            centre.ftpListenPort = [referencePort] { return referencePort; };
            centre.ftpLoginRoom = [room] { return room; };
            centre.ftpLoginAddresses = nullptr;
            listSigns(net.first, signs, ids);
            r = sendOnce(centre, ids, list, stall, [&reference] { return reference.cpuSeconds(); });
            centre.ftpListenPort = ownPort;
            centre.ftpLoginRoom = ownRoom;
            centre.ftpLoginAddresses = ownLogins;
        }
        const size_t processes = peers.size();
        stopSigns(peers);

        const double resultS = double(o.resultMs) / 1000.0;
        out << signs << " signs, " << silent << " silent (" << processes << " peer processes):\n";
        if (!searched)
            out << "  search                   none: loopback carries no broadcast\n";
        else
            out << "  search                   found " << found.found << " of " << (signs - silent) << " answering ("
            << found.foundRight << " under their own address, id and name) in " << found.ms
            << " ms; with the parameter queries after it, editor "
            << QString::number(found.processCpu, 'f', 3) << " of a core (GUI thread " << QString::number(found.guiCpu, 'f', 3)
            << "), longest GUI stall " << QString::number(found.stallMs, 'f', 1) << " ms\n";
        out << "  contact ended after      " << o.contactMs << " ms\n";
        out << "  last result after        " << o.resultMs << " ms: " << o.served << " served of " << (signs - silent)
            << " answering, " << o.refused << " refused, " << o.noAnswer << " no answer, " << o.failed << " failed\n";
        out << "  fetching at once         at most " << o.peakFetching << " (the server's room: "
            << (o.fetchLimit < 0 ? QStringLiteral("no limit") : QString::number(o.fetchLimit)) << "; its fewest free logins seen: "
            << o.leastRoom << ")\n";
        printPacing(out, o);
        const double slotBoundS = o.fetchLimit > 0 ? o.fetchSeconds / double(o.fetchLimit) : 0.0;
        if (o.fetchLimit > 0)
            out << "  login-slot bound         " << QString::number(slotBoundS, 'f', 2) << " s (the served signs' fetch times added up, "
                << QString::number(o.fetchSeconds, 'f', 1) << " s, over the server's " << o.fetchLimit
                << " logins): the last result came after " << QString::number(resultS / qMax(0.001, slotBoundS), 'f', 2)
                << " times the bound" << (signs >= 1000 ? (resultS <= 10 ? "; goal (within 10 s): met" : "; goal (within 10 s): NOT met") : "")
                << "\n";
        out << "  editor processor         " << QString::number(o.processCpu, 'f', 3) << " of a core (GUI thread "
            << QString::number(o.guiCpu, 'f', 3) << "), up to the last result: "
            << QString::number(o.processCpu * resultS, 'f', 2) << " s of processor time (GUI thread "
            << QString::number(o.guiCpu * resultS, 'f', 2) << " s); the whole process "
            << QString::number(o.processUserS, 'f', 2) << " s in user space, " << QString::number(o.processSystemS, 'f', 2)
            << " s in the kernel\n";
        out << "  GUI thread               " << QString::number(o.guiUserS, 'f', 3) << " s in user space, "
            << QString::number(o.guiSystemS, 'f', 3) << " s in the kernel (sending and receiving, sleeping and waking; the kernel splits the two at its\n"
               "                           clock ticks, so the split is rough)\n";
        out << "  longest GUI stall        " << QString::number(o.stallMs, 'f', 1) << " ms during the send; result box ("
            << signs + 1 << " lines) up after " << o.resultBoxMs << " ms, stall " << QString::number(o.resultBoxStallMs, 'f', 1)
            << " ms; \"Find screens\" box up after " << o.foundBoxMs << " ms, stall "
            << QString::number(o.foundBoxStallMs, 'f', 1) << " ms\n";
        if (noReference.isEmpty() && r.serverCpuS < 0) {
            out << "  the same send, vsftpd    last result after " << r.resultMs << " ms: " << r.served
                << " served; vsftpd's processor time could not be read from its control group, so no ratio\n";
        } else if (noReference.isEmpty()) {
            const double ownS = o.processCpu * resultS;
            const double referenceResultS = double(r.resultMs) / 1000.0;
            const double editorS = r.processCpu * referenceResultS;
            const double bothS = editorS + r.serverCpuS;
            out << "  the same send, vsftpd    last result after " << r.resultMs << " ms: " << r.served << " served, "
                << r.refused << " refused, " << r.noAnswer << " no answer, " << r.failed << " failed; editor "
                << QString::number(editorS, 'f', 2) << " s + vsftpd " << QString::number(r.serverCpuS, 'f', 2) << " s = "
                << QString::number(bothS, 'f', 2) << " s of processor time ("
                << QString::number(bothS / qMax(0.001, referenceResultS), 'f', 3) << " of a core)\n";
            out << "  ratio                    editor with its own server / editor and vsftpd: "
                << (bothS > 0 ? QString::number(ownS / bothS, 'f', 2) : QStringLiteral("-")) << "\n";
        }
        const bool big = signs >= 1000;
        const bool allFound = !searched || (found.found == signs - silent && found.foundRight == found.found);
        const bool met = o.served == signs - silent && allFound
                         && (big ? (resultS <= 10 && o.processCpu < 0.3 && o.stallMs < 100 && found.stallMs < 100)
                                 : (resultS <= 5 && o.guiCpu < 0.05));
        out << "  " << QString::fromStdString(benchMachine()) << "\n";
        out << "  goal (" << (big ? "every answering sign found and served, result within 10 s, editor under 0.3 of a core, no stall of "
                                    "100 ms in the search or the send"
                                  : "every answering sign found and served, result within 5 s, GUI thread under 0.05 of a core")
            << "): " << (met ? "met" : "NOT met") << "\n\n";
        out.flush();
    }
    reference.stop();
    if (absentRows && !runAbsentRows(out, net, centre, list, stall, dir.filePath(QStringLiteral("fetchedAbsent")))) {
        stopFtpServer();
        return 1;
    }
    stopFtpServer();
    if (gLog)
        std::fclose(gLog);
    return 0;
}
