// Fuzz target: whole sessions. Each input is a series of command lines that one client sends on a
// control connection served by a real session thread over loopback, against a fresh temporary
// mount that holds symbolic links leading out of it. The harness plays an ordinary client: it
// connects to every passive address it is given, sends a few bytes for uploads and reads
// downloads and listings to their end. After each input nothing beside the mount has changed,
// and the session thread has ended once the client went away.
//
// Two lines of an input are the harness's own, never sent: "~stall" makes the client leave the next
// transfer's data connection alone (neither read nor written), and the final reply must still come
// within the data time-out and a margin; "~flood" sends every line after it in one go, repeated,
// and never reads again, and the session must still end within the command time-out and a margin.
// PASV, PORT, LIST and NLST are left out of a flood: the first two would make the next transfer
// wait for a data connection that never comes, which is the data time-out's business, not the
// replies', and the listings of the large folder would each cost a read of it before failing.

#include "ftpdcommand.h"
#include "ftpdconfig.h"
#include "ftpdengine.h"
#include "ftpdusertable.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <strings.h>

namespace {

using Clock = std::chrono::steady_clock;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "session fuzz: %s\n", what);
        __builtin_trap();
    }
}

bool writeText(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    return bool(f);
}

std::string readText(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream all;
    all << f.rdbuf();
    return all.str();
}

std::set<std::string> entries(const std::string &folder)
{
    std::set<std::string> out;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (dirent *e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.insert(e->d_name);
        }
        ::closedir(d);
    }
    return out;
}

void removeTree(const std::string &path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        for (const std::string &e : entries(path))
            removeTree(path + "/" + e);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// The engine's time-outs in this world (seconds), and what a loaded machine may add to them (the
// session threads run below normal priority, so a busy machine serves them last).
const int kCommandTimeout = 2;
const int kConnectTimeout = 1;
const int kMarginSeconds = 12;

// The temporary world: root/mount is served, root/many too but read-only, root/outside must never
// change.
struct World
{
    static const int kManyEntries = 20000;
    std::string root, mount, outside, many;
    std::shared_ptr<FtpdEngine> engine;

    World()
    {
        // In the working folder (the build tree), so a run that is killed leaves nothing elsewhere.
        char tmpl[] = "session_world.XXXXXX";
        check(::mkdtemp(tmpl) != nullptr, "no temporary folder");
        char *abs = ::realpath(tmpl, nullptr);
        root = abs ? abs : tmpl;
        std::free(abs);
        mount = root + "/mount";
        outside = root + "/outside";
        many = root + "/many";
        ::mkdir(outside.c_str(), 0755);
        writeText(outside + "/secret.txt", "secret");
        // Read-only, made once: its listing (about 6 MB) and its large file outgrow what the sockets
        // hold (a sending socket grows to 4 MB), so a reader that stops stalls the server.
        ::mkdir(many.c_str(), 0755);
        for (int i = 0; i < kManyEntries - 1; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%05d-", i);
            writeText(many + name + std::string(234, 'n'), "m");
        }
        check(writeText(many + "/big.bin", "") && ::truncate((many + "/big.bin").c_str(), 64 << 20) == 0,
              "cannot make the large file");
        resetMount();

        engine = std::make_shared<FtpdEngine>();
        engine->failedLoginDelayMs = 0;
        auto users = std::make_shared<FtpdUserTable>();
        FtpdConfigEnv env = FtpdConfigEnv::system(root, [](const std::string &) {});
        const std::string conf =
            "CommandTimeout " + std::to_string(kCommandTimeout) + "\nConnectTimeout " + std::to_string(kConnectTimeout) +
            "\nLookupHosts Off\nMaxConnections Off\nMaxConnectionsPerAddress Off\n"
            "<User test>\n Password pw\n Mount / mount\n Mount /many many\n Allow / All\n Deny /ro Write Admin\n"
            " Deny /many Write Admin\n</User>\n"
            "<User anon>\n Mount / mount\n Mount /pub mount/sub\n Mount /many many\n Allow / Read List\n</User>\n";
        check(loadFtpdConfig(conf, engine->config, *users, env), "configuration refused");
        engine->users = users;
    }
    ~World() { removeTree(root); }

    void resetMount()
    {
        removeTree(mount);
        ::mkdir(mount.c_str(), 0755);
        ::mkdir((mount + "/sub").c_str(), 0755);
        ::mkdir((mount + "/ro").c_str(), 0755);
        writeText(mount + "/a.txt", "hello");
        writeText(mount + "/sub/b.bin", std::string(70000, 'b'));
        writeText(mount + "/ro/r.txt", "ro");
        ::symlink("../outside", (mount + "/escape").c_str());
        ::symlink("../outside/secret.txt", (mount + "/secretlink").c_str());
    }

    void checkFence()
    {
        check(entries(root) == std::set<std::string>{"many", "mount", "outside"}, "something appeared beside the mount");
        check(entries(many).size() == size_t(kManyEntries), "the read-only folder changed");
        check(entries(outside) == std::set<std::string>{"secret.txt"}, "the outside folder changed");
        check(readText(outside + "/secret.txt") == "secret", "the outside file changed");
        struct stat st{};
        check(::lstat(mount.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "the mounted folder is gone");
    }
};

World &world()
{
    static World w;
    return w;
}

int listenLoopback(uint16_t &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    check(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0
              && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0,
          "cannot listen on loopback");
    port = ntohs(a.sin_port);
    return fd;
}

// `receiveBuffer` above 0 keeps the window offered to the server that small, so a client that does
// not read stalls the server after a few kilobytes.
int connectLoopback(uint16_t port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

class Client
{
public:
    Client(int fd, int dataReceiveBuffer) : m_fd(fd), m_dataReceiveBuffer(dataReceiveBuffer) {}
    ~Client()
    {
        closeData();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool alive() const { return m_fd >= 0; }

    // One reply: every line up to the final one. Empty on time-out or when the server closed.
    // The server answers every line it reads, so the wait is long: a reply given up too early
    // would be taken as the next command's on a busy machine.
    std::string reply(int timeoutMs = 10000)
    {
        std::string first;
        if (!line(first, timeoutMs))
            return std::string();
        if (first.size() >= 4 && first[3] == '-') {
            const std::string end = first.substr(0, 3) + " ";
            std::string next;
            while (line(next, timeoutMs)) {
                if (next.compare(0, 4, end) == 0)
                    break;
            }
        }
        return first;
    }

    bool send(const std::string &bytes)
    {
        size_t done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return m_fd >= 0;
    }

    // After a 227 reply: connect to the address it names when it is this host.
    void takePassive(const std::string &r)
    {
        closeData();
        const size_t open = r.find('('), close = r.find(')');
        if (open == std::string::npos || close == std::string::npos)
            return;
        unsigned n[6] = {0};
        if (std::sscanf(r.c_str() + open + 1, "%u,%u,%u,%u,%u,%u", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
            return;
        check(n[0] == 127 && n[1] == 0 && n[2] == 0 && n[3] == 1, "passive address is not the control connection's");
        m_data = connectLoopback(uint16_t(n[4] * 256 + n[5]), m_dataReceiveBuffer);
    }

    void upload()
    {
        if (m_data >= 0)
            ::send(m_data, "fuzzed upload\n", 14, MSG_NOSIGNAL);
        closeData();
    }

    void download()
    {
        if (m_data < 0)
            return;
        char buf[65536];
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < until) {
            pollfd p{m_data, POLLIN, 0};
            const int r = ::poll(&p, 1, 3000);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            const ssize_t n = ::recv(m_data, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
        }
        closeData();
    }

    void closeData()
    {
        if (m_data >= 0)
            ::close(m_data);
        m_data = -1;
    }

    // Sends what the connection takes within about a second, never reading.
    void flood(const std::string &bytes)
    {
        size_t done = 0;
        const auto until = Clock::now() + std::chrono::seconds(1);
        while (m_fd >= 0 && done < bytes.size() && Clock::now() < until) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return;
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }

private:
    bool line(std::string &out, int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                out = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                check(!out.empty() && out.back() == '\r', "reply line without CR LF");
                out.pop_back();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (m_fd < 0 || left <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            const int r = ::poll(&p, 1, int(left));
            if (r < 0 && errno == EINTR)
                continue; // the fuzzing engine's timer signal
            if (r <= 0)
                return false;
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(m_fd);
                m_fd = -1;
                return false;
            }
            m_buffer.append(buf, size_t(n));
        }
    }

    int m_fd = -1;
    int m_data = -1;
    int m_dataReceiveBuffer = 0;
    std::string m_buffer;
};

const size_t kMaxLines = 48;
// A flood repeats its lines up to this many bytes.
const size_t kFloodBytes = 1u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    w.resetMount();

    const std::string input(reinterpret_cast<const char *>(data), size);
    // Clients that leave data or replies unread get small windows, so the server soon has to wait.
    const bool floods = input.find("~flood") != std::string::npos;
    const bool stalls = input.find("~stall") != std::string::npos;

    uint16_t port = 0;
    const int listener = listenLoopback(port);
    const int clientFd = connectLoopback(port, floods ? 4096 : 0);
    check(clientFd >= 0, "cannot connect");
    const int serverFd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    check(serverFd >= 0, "cannot accept");
    if (floods) {
        // The replies then fill the sockets after a few kilobytes, whatever the commands cost.
        const int small = 4096;
        ::setsockopt(serverFd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    }

    FtpdSessionSlot slot;
    slot.controlFd = serverFd;
    w.engine->connections.fetch_add(1);
    std::thread session(ftpdSessionThread, w.engine, &slot);

    bool flooded = false;
    {
        Client c(clientFd, stalls || floods ? 4096 : 0);
        check(c.reply().compare(0, 3, "220") == 0, "no greeting");
        size_t pos = 0, lines = 0;
        bool stallNext = false;
        // A client that lost track of the replies waits for each; the input ends before the engine's
        // time limit for one input.
        const auto until = Clock::now() + std::chrono::seconds(6);
        while (pos < input.size() && lines < kMaxLines && c.alive() && Clock::now() < until) {
            size_t nl = input.find('\n', pos);
            if (nl == std::string::npos)
                nl = input.size();
            std::string line = input.substr(pos, nl - pos);
            pos = nl + 1;
            ++lines;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "~stall") {
                stallNext = true;
                continue;
            }
            if (line == "~flood") {
                std::string block;
                while (pos < input.size()) {
                    size_t end = input.find('\n', pos);
                    if (end == std::string::npos)
                        end = input.size();
                    std::string next = input.substr(pos, end - pos);
                    pos = end + 1;
                    if (!next.empty() && next.back() == '\r')
                        next.pop_back();
                    std::string command, argument;
                    ftpdSplitCommand(next.size() > 511 ? std::string() : next, command, argument);
                    bool left = false;
                    for (const char *slow : {"PASV", "PORT", "LIST", "NLST"})
                        left = left || ::strcasecmp(command.c_str(), slow) == 0;
                    if (!left)
                        block += next + "\r\n";
                }
                if (block.empty())
                    block = "NOOP\r\n";
                std::string all;
                while (all.size() < kFloodBytes)
                    all += block;
                c.flood(all);
                flooded = true;
                // However the lines are answered, the session ends: a reply that is not taken within
                // the command time-out ends it, and so does the wait for a next line.
                const auto limit = std::chrono::seconds(2 * kCommandTimeout + kMarginSeconds);
                std::unique_lock<std::mutex> g(w.engine->lock);
                const bool ended = w.engine->sessionEnded.wait_for(g, limit, [&] { return slot.done; });
                check(ended, "a client that never reads kept its session");
                break;
            }
            if (!c.send(line + "\r\n"))
                break;
            std::string command, argument;
            ftpdSplitCommand(line.size() > 511 ? std::string() : line, command, argument);
            std::string r = c.reply();
            if (r.compare(0, 4, "227 ") == 0)
                c.takePassive(r);
            if (r.compare(0, 4, "150 ") == 0 && stallNext) {
                // Nothing moves on the data connection: the transfer ends by the data time-out.
                r = c.reply((kConnectTimeout + kMarginSeconds) * 1000);
                check(!r.empty() && (r[0] == '2' || r[0] == '4'), "a stalled transfer held its session");
                c.closeData();
            } else if (r.compare(0, 4, "150 ") == 0) {
                if (::strcasecmp(command.c_str(), "STOR") == 0 || ::strcasecmp(command.c_str(), "APPE") == 0)
                    c.upload();
                else
                    c.download();
                r = c.reply();
                check(r.empty() || r[0] == '2' || r[0] == '4', "a transfer ended without a final reply");
            }
            if (r.compare(0, 4, "227 ") != 0)
                stallNext = false;
        }
        if (!flooded) {
            c.send("QUIT\r\n");
            c.reply(1000);
        }
    }
    session.join();
    check(slot.done, "the session thread did not finish");
    check(w.engine->loggedIn.load() == 0, "a login outlived its session");
    w.checkFence();
    return 0;
}
