// Downloads one large file from the embedded FTP server and from Debian's vsftpd serving the same
// folder on loopback, in the same run, and prints both throughputs and their ratio; then runs many
// concurrent sessions that each fetch a series of files, and prints the aggregate throughput and
// the failures.
//
// Large downloads are measured with each of the engine's two ways of sending a file (FtpSendPath, given
// when the engine is started: it is restarted with the other way whenever the contender changes).
//
// Usage: bench_ftp [big file MB (200)] [sessions (50)] [files per session (20)] [file KB (1024)] [repetitions (7)]
// Sessions or files 0 skip the many-session half.

#include "tallowd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The run writes random-looking files into a temporary folder, starts both servers on it, and
// measures them with one client class. Control runs straight down main: the servers must be
// listening before a client connects, and both must be stopped before the folder is removed. The
// single downloads go through a table of contenders whose order later code relies on, each fetch
// yielding a sample that is turned into rates and medians. The concurrent half gives each session
// its own thread and client and shares only two atomic counters. Failed downloads are counted,
// left out of the rates, and reflected in the exit code.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Returns true only when every byte was written and the file closed well; a size of 0 gives an
// empty file and true.
bool writeFile(const std::string &path, size_t size, unsigned seed)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<unsigned char> block(1 << 20);
    // Unsigned arithmetic wraps modulo 2^32, so any seed is valid and the same seed gives the same
    // content again.
    unsigned x = seed * 2654435761u + 1;
    for (auto &b : block) {
        x = x * 1103515245u + 12345u;
        // The byte comes from bits 16 to 23, because the lowest bits of such a generator repeat
        // after very few steps.
        b = static_cast<unsigned char>(x >> 16);
    }
    size_t left = size;
    while (left > 0) {
        // The last piece may be short: 1.5 MB is written as 1048576 and then 524288 bytes.
        const size_t n = std::min(left, block.size());
        if (std::fwrite(block.data(), 1, n, f) != n) {
            std::fclose(f);
            return false;
        }
        block[0]++; // blocks differ a little, so nothing on the way can fold them
        left -= n;
    }
    // stdio may hold data back until the close, so a full disk can show up only here.
    return std::fclose(f) == 0;
}

bool writeText(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The close stands first in the expression so that it also happens after a short write.
    return std::fclose(f) == 0 && ok;
}

// Binds to port 0, which makes the kernel pick an unused port, and reads the choice back with
// getsockname. The socket is closed before returning, so that another process can listen on the
// number.
unsigned short freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Tries to connect about every 50 ms until something accepts or ms have passed. A successful probe
// is a real connection, closed again without a login.
bool waitForPort(unsigned short port, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        // Each try takes a new socket, since a socket whose connect failed can't portably be used
        // for another.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A small FTP client on plain sockets, the same for both servers. libcurl sometimes waits a fixed
// second after PASV, which would swamp the figures of many short transfers; this client does only
// what the protocol needs.
class RawFtp
{
public:
    ~RawFtp()
    {
        // Covers the failed logins too: open leaves its socket here when the server refuses.
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Meant to be called once per object, as a second call would overwrite the descriptor. True
    // means logged in and switched to binary, so that the bytes received can be compared with the
    // file's size.
    bool open(unsigned short port, const std::string &user, const std::string &password)
    {
        m_fd = connectTo(htonl(INADDR_LOOPBACK), port);
        if (m_fd < 0 || reply() != 220)
            return false;
        int r = command("USER " + user);
        // 331 asks for a password; a server that wants none answers USER with 230 at once, and
        // PASS is left out.
        if (r == 331)
            r = command("PASS " + password);
        return r == 230 && command("TYPE I") == 200;
    }

    // Downloads one file; the number of bytes, or -1 on any failure. `seconds`, when given, receives
    // the time from sending RETR to receiving its final reply.
    long long retrieve(const std::string &name, double *seconds = nullptr)
    {
        if (command("PASV") != 227)
            return -1;
        // The address and port stand in brackets in the 227 reply, which command has just left in
        // m_last.
        const size_t open = m_last.find('('), close = m_last.find(')');
        unsigned n[6] = {0};
        if (open == std::string::npos || close == std::string::npos
            || std::sscanf(m_last.c_str() + open + 1, "%u,%u,%u,%u,%u,%u", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
            return -1;
        const int data = connectTo(htonl((n[0] << 24) | (n[1] << 16) | (n[2] << 8) | n[3]), static_cast<unsigned short>(n[4] * 256 + n[5]));
        if (data < 0)
            return -1;
        // The clock starts with the data connection already made, so PASV and that connect count
        // in the session time but not in the transfer time.
        const auto t0 = Clock::now();
        const int first = command("RETR " + name);
        // 150 says the server is about to open the data connection, 125 that it is already open;
        // with either, the data follows.
        if (first != 150 && first != 125) {
            ::close(data);
            return -1;
        }
        long long got = 0;
        // One buffer per thread, kept from file to file, so concurrent sessions don't share it.
        // The content is overwritten unread; only its length counts.
        static thread_local std::vector<char> buf(1 << 18);
        for (;;) {
            const ssize_t r = ::recv(data, buf.data(), buf.size(), 0);
            if (r < 0 && errno == EINTR)
                continue;
            // The end of the data and a receive error both end the loop. A download cut short is
            // caught by the final reply or by the caller comparing the size.
            if (r <= 0)
                break;
            got += r;
        }
        ::close(data);
        // The final reply has to be taken off the control connection even if nobody wants the
        // time: otherwise the next command would read it as its own answer.
        const int last = reply();
        if (seconds)
            *seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        return last == 226 ? got : -1;
    }

    // Waits for the answer, which puts the server's goodbye inside the session time; the code
    // itself doesn't matter.
    void quit() { command("QUIT"); }

private:
    // Takes the address in network byte order but the port in host order. On failure the socket is
    // closed and -1 returned, so the caller has nothing to release.
    static int connectTo(uint32_t addressNet, unsigned short port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = addressNet;
        a.sin_port = htons(port);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    // Sends one line and waits for its reply, so there is one command under way at a time. -1
    // means the send or the reply failed, and matches no code the callers expect.
    int command(const std::string &line)
    {
        const std::string out = line + "\r\n";
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; without it
        // SIGPIPE would end the whole benchmark.
        if (::send(m_fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
            return -1;
        return reply();
    }

    // Hands out one line without its line end. One receive may bring several replies, say 150 and
    // 226 together; what follows the first newline stays in m_buffer for the next call.
    bool readLine(std::string &line)
    {
        for (;;) {
            const size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }

    // The code of the next reply (multi-line replies read to their end); -1 when the server went away.
    int reply()
    {
        std::string line;
        if (!readLine(line) || line.size() < 3)
            return -1;
        // Only the first line is kept, also for a multi-line reply.
        m_last = line;
        // A hyphen after the code opens a multi-line reply: "230-Welcome" goes on until a line
        // that starts with "230 ". A line shorter than four characters just compares unequal, and
        // a lost connection ends the loop as well.
        if (line.size() > 3 && line[3] == '-') {
            const std::string end = line.substr(0, 3) + " ";
            std::string next;
            while (readLine(next) && next.compare(0, 4, end) != 0) {
            }
        }
        return std::atoi(line.substr(0, 3).c_str());
    }

    // -1 until open has connected; owned by this object.
    int m_fd = -1;
    // Bytes received on the control connection and not yet handed out as lines.
    std::string m_buffer;
    std::string m_last;
};

struct Server
{
    const char *name;
    // In host byte order. For Tallowd it is set again after each restart.
    unsigned short port;
    std::string user, password;
};

// Times of one download, in seconds; negative when it failed.
struct Sample
{
    double transfer = -1; // RETR sent to 226 received: what the server spends on the file
    double session = -1;  // connect to QUIT answered: the transfer with the login and the data connection
};

// Makes a new connection for every sample. Both times stay negative unless the login worked and
// exactly the expected number of bytes arrived, so a partial download never yields a rate.
Sample downloadOnce(const Server &server, const std::string &name, size_t expected)
{
    Sample s;
    const auto t0 = Clock::now();
    RawFtp c;
    if (!c.open(server.port, server.user, server.password)) {
        std::fprintf(stderr, "  %s: login failed\n", server.name);
        return s;
    }
    double transfer = 0;
    const long long got = c.retrieve(name, &transfer);
    c.quit();
    const double session = std::chrono::duration<double>(Clock::now() - t0).count();
    if (got != static_cast<long long>(expected)) {
        std::fprintf(stderr, "  %s %s: %lld of %zu bytes\n", server.name, name.c_str(), got, expected);
        return s;
    }
    s.transfer = transfer;
    s.session = session;
    return s;
}

// Takes a copy because it sorts: printRates still lists the caller's samples in the order taken.
// An empty list gives -1.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // With an even count the two middle values are averaged: 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Rates in MB/s of the successful samples, taking the chosen time of each.
std::vector<double> rates(const std::vector<Sample> &samples, double Sample::*time, size_t bytes)
{
    std::vector<double> r;
    for (const Sample &s : samples) {
        // Failed samples hold -1 and are skipped, so the result can be shorter than the input;
        // main takes the difference as the number of failures. 200 MB in 0.1 s becomes 2000.
        if (s.*time > 0)
            r.push_back(static_cast<double>(bytes) / 1048576.0 / (s.*time));
    }
    return r;
}

void printRates(const char *server, const char *what, const std::vector<double> &r)
{
    if (r.empty()) {
        std::printf("  %-8s %-8s no successful download\n", server, what);
        return;
    }
    const auto mm = std::minmax_element(r.begin(), r.end());
    // The spread is the range relative to the median: 900, 1000 and 1100 give 200 / 1000, printed
    // as 20 %.
    const double med = median(r);
    std::printf("  %-8s %-8s median %7.1f MB/s  min %7.1f  max %7.1f  spread %3.0f %%  |", server, what, med, *mm.first,
                *mm.second, med > 0 ? (*mm.second - *mm.first) / med * 100 : 0);
    for (double x : r)
        std::printf(" %.0f", x);
    std::printf("\n");
}

struct Concurrent
{
    // Wall time from before the first thread is started until the last has been joined, logins
    // included.
    double seconds = 0;
    // Everything received, also from files that arrived with the wrong size.
    size_t bytes = 0;
    // Counted in files: a session that can't log in adds all of its files.
    int failures = 0;
};

Concurrent concurrentRun(const Server &server, int sessions, int files, size_t fileSize)
{
    std::atomic<size_t> bytes{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const auto t0 = Clock::now();
    for (int s = 0; s < sessions; ++s) {
        // s is copied because the loop changes it while the threads run; the rest is captured by
        // reference, which holds because every thread is joined before this function returns.
        threads.emplace_back([&, s] {
            RawFtp c; // one control connection for every file of the session
            if (!c.open(server.port, server.user, server.password)) {
                // fetch_add returns the count before the addition, so messages stop once five
                // failures have been counted.
                if (failures.fetch_add(files) < 5)
                    std::fprintf(stderr, "  session %d: login failed\n", s);
                return;
            }
            for (int f = 0; f < files; ++f) {
                char name[64];
                // Each session starts at another file and wraps round: with 20 files, session 3
                // fetches 03 to 19, then 00 to 02. The name pattern must match the one main
                // writes.
                std::snprintf(name, sizeof name, "small%02d.bin", (s + f) % files);
                const long long got = c.retrieve(name);
                if (got != static_cast<long long>(fileSize)) {
                    if (failures.fetch_add(1) < 5)
                        std::fprintf(stderr, "  session %d %s: %lld bytes\n", s, name, got);
                }
                // Leaves out the -1 of a failure, which would turn into a huge number as size_t.
                if (got > 0)
                    bytes += static_cast<size_t>(got);
            }
            c.quit();
        });
    }
    // The joins come before the clock and the counters are read, so the figures cover every
    // session.
    for (auto &t : threads)
        t.join();
    Concurrent r;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.bytes = bytes;
    r.failures = failures;
    return r;
}

void cleanUp(const std::string &dir)
{
    const std::string rm = "rm -rf '" + dir + "'";
    // The variable only has to be set, whatever its value, for the files and logs to be kept.
    if (std::getenv("BENCH_FTP_KEEP"))
        std::printf("\nKept %s\n", dir.c_str());
    else if (std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

} // namespace

// Returns 0 when every measured download succeeded, 1 when the setup or a needed restart failed,
// and 2 when downloads failed.
int main(int argc, char **argv)
{
    const size_t bigMb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int sessions = argc > 2 ? std::atoi(argv[2]) : 50;
    const int files = argc > 3 ? std::atoi(argv[3]) : 20;
    const size_t fileKb = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1024;
    // Megabytes and kilobytes become bytes by shifting: 200 << 20 is 209715200, 1024 << 10 is
    // 1048576.
    const size_t bigSize = bigMb << 20, fileSize = fileKb << 10;
    const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 7;

    // mkdtemp writes the chosen name over the X's, hence a writable array and not a string
    // literal.
    char tmpl[] = "/tmp/bench_ftp.XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = tmpl, root = dir + "/root";
    ::chmod(dir.c_str(), 0755); // vsftpd's anonymous user must reach the files
    ::mkdir(root.c_str(), 0755);
    std::printf("Preparing %zu MB and %d files of %zu KB in %s\n", bigMb, files, fileKb, root.c_str());
    bool ok = writeFile(root + "/big.bin", bigSize, 1);
    for (int f = 0; f < files && ok; ++f) {
        char name[64];
        std::snprintf(name, sizeof name, "/small%02d.bin", f);
        // Seeds from 100 up give the small files contents different from each other and from the
        // big file, which uses 1.
        ok = writeFile(root + name, fileSize, 100 + f);
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }

    // The engine.
    const std::string conf = dir + "/Tallowd.conf";
    writeText(conf, "BindInterface Local\nLookupHosts Off\nMaxConnections " + std::to_string(sessions + 10) +
                        "\nMaxConnectionsPerAddress Off\n<User bench>\n Password bench\n Mount / \"" + root + "\"\n Allow / Read List\n</User>\n");
    // Remembers which way the running server was started with; fetch compares against it to decide
    // on a restart.
    FtpSendPath runningPath = FtpSendPath::KernelCopy;
    if (!startFtpServer(conf, dir + "/Tallowd.log", 0, runningPath)) {
        std::fprintf(stderr, "Tallowd did not start; see %s/Tallowd.log\n", dir.c_str());
        return 1;
    }
    const unsigned short tallowdPort = ftpServerPort();

    // vsftpd on the same folder, anonymous and read-only.
    const unsigned short vsPort = freePort();
    const std::string vsConf = dir + "/vsftpd.conf";
    // background=NO keeps vsftpd in the process spawned here, so vsPid is the one to signal and
    // wait for. Both connection limits leave room for all sessions, which come from the same
    // address.
    std::string vs = "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(vsPort) +
                     "\nbackground=NO\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=" + root +
                     "\nlocal_enable=NO\nwrite_enable=NO\nseccomp_sandbox=NO\nmax_clients=" + std::to_string(sessions + 10) +
                     "\nmax_per_ip=" + std::to_string(sessions + 10) +
                     "\nxferlog_enable=NO\nvsftpd_log_file=" + dir + "/vsftpd.log\nconnect_from_port_20=NO\n";
    // vsftpd normally expects to be started by root; this option lets an ordinary user run it.
    if (::getuid() != 0)
        vs += "run_as_launching_user=YES\n";
    writeText(vsConf, vs);
    pid_t vsPid = -1;
    {
        const char *vsftpd = "/usr/sbin/vsftpd";
        char *args[] = {const_cast<char *>(vsftpd), const_cast<char *>(vsConf.c_str()), nullptr};
        if (::access(vsftpd, X_OK) != 0 || posix_spawn(&vsPid, vsftpd, nullptr, nullptr, args, environ) != 0)
            vsPid = -1;
    }
    // vsPid keeps its value when the port never opens, so the process is still ended later
    // although it isn't measured.
    const bool haveVs = vsPid > 0 && waitForPort(vsPort, 5000);
    if (!haveVs)
        std::fprintf(stderr, "vsftpd did not start (Debian package vsftpd); only Tallowd is measured\n");

    // Not const: the contenders point to this object, and a restart updates its port for all of
    // them.
    Server tallowd{"Tallowd", tallowdPort, "bench", "bench"};
    const Server vsftpd{"vsftpd", vsPort, "anonymous", "bench@"};

    // Tallowd runs once with each way of sending a large file; the server uses the kernel copy unless
    // the mapped path is chosen, and these figures say which of the two this machine favours.
    struct Contender
    {
        const char *name;
        const Server *server;
        // Has a meaning for Tallowd only; fetch ignores it for vsftpd.
        FtpSendPath path;
        std::vector<Sample> samples;
    };
    // The order is fixed: the results below are read by index, 0 for sendfile, 1 for mapped and 2
    // for vsftpd.
    std::vector<Contender> contenders{{"sendfile", &tallowd, FtpSendPath::KernelCopy, {}},
                                      {"mapped", &tallowd, FtpSendPath::Mapped, {}}};
    if (haveVs)
        contenders.push_back({"vsftpd", &vsftpd, FtpSendPath::KernelCopy, {}});
    // The way of sending is part of the configuration a server starts with: a Tallowd contender that
    // sends the other way gets a server started with its way (outside the times measured).
    const auto fetch = [&](Contender &c) {
        if (c.server == &tallowd && c.path != runningPath) {
            stopFtpServer();
            runningPath = c.path;
            if (!startFtpServer(conf, dir + "/Tallowd.log", 0, runningPath))
                return Sample{-1, -1};
            tallowd.port = ftpServerPort();
        }
        return downloadOnce(*c.server, "big.bin", bigSize);
    };

    std::printf("\nSingle download of %zu MB: Tallowd sending by sendfile (its default), Tallowd sending from a\n"
                "mapping, and vsftpd. One warm-up download from each, then %d repetitions in which every one\n"
                "downloads once, the order turning by one each repetition; the same plain-socket client for all.\n"
                "\"transfer\" is RETR sent to 226 received; \"session\" is connect to QUIT answered (login, PASV,\n"
                "data connection, transfer). Rates in MB/s (MiB), median, min, max, the samples in the order taken.\n",
                bigMb, rounds);
    // The warm-up samples are dropped; they bring the file into the page cache, so that the first
    // measured download isn't the one that pays for the disk.
    for (Contender &c : contenders)
        fetch(c);
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < contenders.size(); ++k) {
            // With three contenders the rounds run 0 1 2, then 1 2 0, then 2 0 1, so going first
            // isn't always the same one's lot.
            Contender &c = contenders[(k + static_cast<size_t>(r)) % contenders.size()];
            c.samples.push_back(fetch(c));
        }
    }
    // The many-session half measures the default way. After seven rounds, for instance, the last
    // Tallowd download was the mapped one, and the server has to be started once more.
    if (runningPath != FtpSendPath::KernelCopy) {
        stopFtpServer();
        if (!startFtpServer(conf, dir + "/Tallowd.log", 0, FtpSendPath::KernelCopy)) {
            std::fprintf(stderr, "Tallowd did not start again; see %s/Tallowd.log\n", dir.c_str());
            // The folder is left in place here, since the message points to the log in it.
            if (vsPid > 0) {
                ::kill(vsPid, SIGTERM);
                ::waitpid(vsPid, nullptr, 0);
            }
            return 1;
        }
        tallowd.port = ftpServerPort();
    }
    int singleFailures = 0;
    std::vector<std::vector<double>> transfer, session;
    for (const Contender &c : contenders) {
        transfer.push_back(rates(c.samples, &Sample::transfer, bigSize));
        session.push_back(rates(c.samples, &Sample::session, bigSize));
        // Counting the transfer times is enough, because downloadOnce sets both times or neither.
        singleFailures += static_cast<int>(c.samples.size() - transfer.back().size());
    }
    for (size_t k = 0; k < contenders.size(); ++k)
        printRates(contenders[k].name, "transfer", transfer[k]);
    for (size_t k = 0; k < contenders.size(); ++k)
        printRates(contenders[k].name, "session", session[k]);
    if (!transfer[0].empty() && !transfer[1].empty()) {
        // These are rates, so a value above 1 favours the mapping: 1500 against 1200 MB/s gives
        // 1.25.
        const double m = median(transfer[1]) / median(transfer[0]);
        std::printf("  mapped / sendfile (transfer medians): %.2f, faster here: %s\n", m,
                    m > 1.0 ? "the mapping" : "sendfile, the server's default");
    }
    // Index 2 exists only when vsftpd was added, so haveVs must be tested first.
    if (haveVs && !transfer[2].empty()) {
        for (size_t k = 0; k < 2; ++k) {
            if (!transfer[k].empty())
                std::printf("  ratio of medians Tallowd (%s)/vsftpd: transfer %.2f, session %.2f\n", contenders[k].name,
                            median(transfer[k]) / median(transfer[2]), median(session[k]) / median(session[2]));
        }
    }
    {
        const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
        double load[3] = {0, 0, 0};
        // A load that can't be read is printed as -1.
        if (::getloadavg(load, 3) < 0)
            load[0] = load[1] = load[2] = -1;
        std::printf("  machine: %ld cores, load average %.2f %.2f %.2f\n", cores, load[0], load[1], load[2]);
    }

    if (sessions <= 0 || files <= 0) {
        stopFtpServer();
        if (vsPid > 0) {
            ::kill(vsPid, SIGTERM);
            ::waitpid(vsPid, nullptr, 0);
        }
        cleanUp(dir);
        return singleFailures == 0 ? 0 : 2;
    }

    std::printf("\n%d concurrent sessions, %d files of %zu KB each\n", sessions, files, fileKb);
    const Concurrent tc = concurrentRun(tallowd, sessions, files, fileSize);
    const double tAgg = tc.bytes / 1048576.0 / tc.seconds;
    std::printf("  Tallowd: %8.1f MB/s aggregate, %zu MB in %.2f s, %d failures\n", tAgg, tc.bytes >> 20, tc.seconds,
                tc.failures);
    if (haveVs) {
        const Concurrent vc = concurrentRun(vsftpd, sessions, files, fileSize);
        const double vAgg = vc.bytes / 1048576.0 / vc.seconds;
        std::printf("  vsftpd:  %8.1f MB/s aggregate, %zu MB in %.2f s, %d failures\n", vAgg, vc.bytes >> 20, vc.seconds,
                    vc.failures);
        // A server that delivered nothing has a rate of 0, for which no ratio can be formed.
        if (tAgg > 0 && vAgg > 0)
            std::printf("  ratio Tallowd/vsftpd: %.2f\n", tAgg / vAgg);
    }

    stopFtpServer();
    // Tests the process and not haveVs, so that a vsftpd which never opened its port is ended too.
    // Waiting for it makes sure it is gone before its folder is removed.
    if (vsPid > 0) {
        ::kill(vsPid, SIGTERM);
        ::waitpid(vsPid, nullptr, 0);
    }
    cleanUp(dir);
    return tc.failures == 0 && singleFailures == 0 ? 0 : 2;
}
