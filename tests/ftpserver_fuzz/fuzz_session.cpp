// Fuzz target: whole sessions. Each input is a series of command lines that one client sends on a
// control connection served by a real session thread over loopback, against a fresh temporary
// mount that holds symbolic links leading out of it. The harness plays an ordinary client: it
// connects to every passive address it is given, sends a few bytes for uploads and reads
// downloads and listings to their end. After each input nothing beside the mount has changed,
// and the session thread has ended once the client went away.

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

// The temporary world: root/mount is served, root/outside must never change.
struct World
{
    std::string root, mount, outside;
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
        ::mkdir(outside.c_str(), 0755);
        writeText(outside + "/secret.txt", "secret");
        resetMount();

        engine = std::make_shared<FtpdEngine>();
        engine->failedLoginDelayMs = 0;
        auto users = std::make_shared<FtpdUserTable>();
        FtpdConfigEnv env = FtpdConfigEnv::system(root, [](const std::string &) {});
        const std::string conf =
            "CommandTimeout 2\nConnectTimeout 1\nLookupHosts Off\nMaxConnections Off\nMaxConnectionsPerAddress Off\n"
            "<User test>\n Password pw\n Mount / mount\n Allow / All\n Deny /ro Write Admin\n</User>\n"
            "<User anon>\n Mount / mount\n Mount /pub mount/sub\n Allow / Read List\n</User>\n";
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
        check(entries(root) == std::set<std::string>{"mount", "outside"}, "something appeared beside the mount");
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

int connectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    explicit Client(int fd) : m_fd(fd) {}
    ~Client()
    {
        closeData();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool alive() const { return m_fd >= 0; }

    // One reply: every line up to the final one. Empty on time-out or when the server closed.
    std::string reply(int timeoutMs = 3000)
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
        m_data = connectLoopback(uint16_t(n[4] * 256 + n[5]));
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
    std::string m_buffer;
};

const size_t kMaxLines = 48;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    w.resetMount();

    uint16_t port = 0;
    const int listener = listenLoopback(port);
    const int clientFd = connectLoopback(port);
    check(clientFd >= 0, "cannot connect");
    const int serverFd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    check(serverFd >= 0, "cannot accept");

    FtpdSessionSlot slot;
    slot.controlFd = serverFd;
    w.engine->connections.fetch_add(1);
    std::thread session(ftpdSessionThread, w.engine, &slot);

    {
        Client c(clientFd);
        check(c.reply().compare(0, 3, "220") == 0, "no greeting");
        const std::string input(reinterpret_cast<const char *>(data), size);
        size_t pos = 0, lines = 0;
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
            if (!c.send(line + "\r\n"))
                break;
            std::string command, argument;
            ftpdSplitCommand(line.size() > 511 ? std::string() : line, command, argument);
            std::string r = c.reply();
            if (r.compare(0, 4, "227 ") == 0)
                c.takePassive(r);
            if (r.compare(0, 4, "150 ") == 0) {
                if (::strcasecmp(command.c_str(), "STOR") == 0 || ::strcasecmp(command.c_str(), "APPE") == 0)
                    c.upload();
                else
                    c.download();
                r = c.reply(5000);
                check(r.empty() || r[0] == '2' || r[0] == '4', "a transfer ended without a final reply");
            }
        }
        c.send("QUIT\r\n");
        c.reply(1000);
    }
    session.join();
    check(slot.done, "the session thread did not finish");
    check(w.engine->loggedIn.load() == 0, "a login outlived its session");
    w.checkFence();
    return 0;
}
