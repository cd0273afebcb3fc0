// Downloads one large file from the embedded FTP server and from Debian's vsftpd serving the same
// folder on loopback, in the same run, and prints both throughputs and their ratio; then runs many
// concurrent sessions that each fetch a series of files, and prints the aggregate throughput and
// the failures.
//
// Usage: bench_ftp [big file MB (200)] [sessions (50)] [files per session (20)] [file KB (1024)]

#include "tallowd.h"

#include <curl/curl.h>

#include <arpa/inet.h>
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

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

bool writeFile(const std::string &path, size_t size, unsigned seed)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<unsigned char> block(1 << 20);
    unsigned x = seed * 2654435761u + 1;
    for (auto &b : block) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    size_t left = size;
    while (left > 0) {
        const size_t n = std::min(left, block.size());
        if (std::fwrite(block.data(), 1, n, f) != n) {
            std::fclose(f);
            return false;
        }
        block[0]++; // blocks differ a little, so nothing on the way can fold them
        left -= n;
    }
    return std::fclose(f) == 0;
}

bool writeText(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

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

bool waitForPort(unsigned short port, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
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

size_t countBytes(char *, size_t size, size_t n, void *user)
{
    *static_cast<size_t *>(user) += size * n;
    return size * n;
}

CURL *newHandle(size_t *counter)
{
    CURL *c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, countBytes);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, counter);
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L); // the engine speaks PASV only; same road for both
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    return c;
}

// One download; bytes per second, or a negative value on failure.
double downloadOnce(const std::string &url, size_t expected)
{
    size_t got = 0;
    CURL *c = newHandle(&got);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    const auto t0 = Clock::now();
    const CURLcode rc = curl_easy_perform(c);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    curl_easy_cleanup(c);
    if (rc != CURLE_OK || got != expected) {
        std::fprintf(stderr, "  %s: %s, %zu of %zu bytes\n", url.c_str(), curl_easy_strerror(rc), got, expected);
        return -1;
    }
    return static_cast<double>(got) / secs;
}

struct Concurrent
{
    double seconds = 0;
    size_t bytes = 0;
    int failures = 0;
};

Concurrent concurrentRun(const std::string &base, int sessions, int files, size_t fileSize)
{
    std::atomic<size_t> bytes{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const auto t0 = Clock::now();
    for (int s = 0; s < sessions; ++s) {
        threads.emplace_back([&, s] {
            size_t got = 0;
            CURL *c = newHandle(&got); // one handle: one control connection reused for every file
            for (int f = 0; f < files; ++f) {
                got = 0;
                char name[64];
                std::snprintf(name, sizeof name, "small%02d.bin", (s + f) % files);
                const std::string url = base + name;
                curl_easy_setopt(c, CURLOPT_URL, url.c_str());
                const CURLcode rc = curl_easy_perform(c);
                if (rc != CURLE_OK || got != fileSize) {
                    if (failures.fetch_add(1) < 5)
                        std::fprintf(stderr, "  session %d %s: %s, %zu bytes\n", s, name, curl_easy_strerror(rc), got);
                }
                bytes += got;
            }
            curl_easy_cleanup(c);
        });
    }
    for (auto &t : threads)
        t.join();
    Concurrent r;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.bytes = bytes;
    r.failures = failures;
    return r;
}

double best(std::vector<double> v)
{
    double b = -1;
    for (double x : v)
        b = std::max(b, x);
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    const size_t bigMb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int sessions = argc > 2 ? std::atoi(argv[2]) : 50;
    const int files = argc > 3 ? std::atoi(argv[3]) : 20;
    const size_t fileKb = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1024;
    const size_t bigSize = bigMb << 20, fileSize = fileKb << 10;
    const int rounds = 3;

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
        ok = writeFile(root + name, fileSize, 100 + f);
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }

    // The engine.
    const std::string conf = dir + "/Tallowd.conf";
    writeText(conf, "BindInterface Local\nLookupHosts Off\nMaxConnections " + std::to_string(sessions + 10) +
                        "\n<User bench>\n Password bench\n Mount / \"" + root + "\"\n Allow / Read List\n</User>\n");
    if (!startFtpServer(conf, dir + "/Tallowd.log", 0)) {
        std::fprintf(stderr, "Tallowd did not start; see %s/Tallowd.log\n", dir.c_str());
        return 1;
    }
    const unsigned short tallowdPort = ftpServerPort();

    // vsftpd on the same folder, anonymous and read-only.
    const unsigned short vsPort = freePort();
    const std::string vsConf = dir + "/vsftpd.conf";
    std::string vs = "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(vsPort) +
                     "\nbackground=NO\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=" + root +
                     "\nlocal_enable=NO\nwrite_enable=NO\nseccomp_sandbox=NO\nmax_clients=" + std::to_string(sessions + 10) +
                     "\nmax_per_ip=" + std::to_string(sessions + 10) +
                     "\nxferlog_enable=NO\nvsftpd_log_file=" + dir + "/vsftpd.log\nconnect_from_port_20=NO\n";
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
    const bool haveVs = vsPid > 0 && waitForPort(vsPort, 5000);
    if (!haveVs)
        std::fprintf(stderr, "vsftpd did not start (Debian package vsftpd); only Tallowd is measured\n");

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string tUrl = "ftp://bench:bench@127.0.0.1:" + std::to_string(tallowdPort) + "/";
    const std::string vUrl = "ftp://anonymous@127.0.0.1:" + std::to_string(vsPort) + "/";

    std::printf("\nSingle download of %zu MB, best of %d (alternating servers)\n", bigMb, rounds);
    std::vector<double> tRates, vRates;
    for (int r = 0; r < rounds; ++r) {
        tRates.push_back(downloadOnce(tUrl + "big.bin", bigSize));
        if (haveVs)
            vRates.push_back(downloadOnce(vUrl + "big.bin", bigSize));
    }
    const double tBest = best(tRates), vBest = haveVs ? best(vRates) : -1;
    std::printf("  Tallowd: %8.1f MB/s\n", tBest / 1048576.0);
    if (haveVs) {
        std::printf("  vsftpd:  %8.1f MB/s\n", vBest / 1048576.0);
        if (tBest > 0 && vBest > 0)
            std::printf("  ratio Tallowd/vsftpd: %.2f\n", tBest / vBest);
    }

    std::printf("\n%d concurrent sessions, %d files of %zu KB each\n", sessions, files, fileKb);
    const Concurrent tc = concurrentRun(tUrl, sessions, files, fileSize);
    std::printf("  Tallowd: %8.1f MB/s aggregate, %zu MB in %.2f s, %d failures\n", tc.bytes / 1048576.0 / tc.seconds,
                tc.bytes >> 20, tc.seconds, tc.failures);
    if (haveVs) {
        const Concurrent vc = concurrentRun(vUrl, sessions, files, fileSize);
        std::printf("  vsftpd:  %8.1f MB/s aggregate, %zu MB in %.2f s, %d failures\n", vc.bytes / 1048576.0 / vc.seconds,
                    vc.bytes >> 20, vc.seconds, vc.failures);
    }

    curl_global_cleanup();
    stopFtpServer();
    if (vsPid > 0) {
        ::kill(vsPid, SIGTERM);
        ::waitpid(vsPid, nullptr, 0);
    }
    std::string rm = "rm -rf '" + dir + "'";
    if (std::getenv("BENCH_FTP_KEEP"))
        std::printf("\nKept %s\n", dir.c_str());
    else if (std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    return tc.failures == 0 ? 0 : 2;
}
