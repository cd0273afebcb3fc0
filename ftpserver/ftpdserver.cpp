#include "tallowd.h"

#include "ftpdconfig.h"
#include "ftpdengine.h"
#include "ftpdformat.h"
#include "ftpdsession.h"
#include "ftpdusertable.h"
#include "ftpdvfs.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace {

// Settings that outlive one run: only the bind address and port are reset by each start.
FtpdConfig g_config;
std::shared_ptr<FtpdEngine> g_engine;
unsigned short g_port = 0;
std::mutex g_apiLock; // start and stop, and the refusal listener
FtpRefusalListener g_refusalListener;

// How long the stop waits for sessions to end after their sockets were shut down.
const auto kSessionJoinBound = std::chrono::seconds(5);
// A temporary upload file left alone this long is no upload's any more (another process on the same
// folders may still be writing a fresher one).
const int kStalePartSeconds = 60;
// How much lower than the thread that started the server its session threads run.
const int kSessionNice = 5;
// How long a session thread waits for the next session before it ends.
const auto kWorkerIdle = std::chrono::seconds(10);

// Slots of ended sessions are dropped a batch at a time: a session touches its slot for the last
// time when it marks it done under the engine's lock, and a walk over the list for every connection
// held that lock against the sessions of a send to hundreds of signs.
const size_t kReapBatch = 64;

void reapFinished(FtpdEngine &engine)
{
    if (engine.doneSlots < kReapBatch)
        return;
    engine.sessions.remove_if([](const FtpdSessionSlot &s) { return s.done; });
    engine.doneSlots = 0;
}

// Turns a client away with a 421 reply. The refusal is logged before the client hears it, so the
// log already holds it when the client reacts.
void refuse(const FtpdEngine &engine, int fd, const sockaddr_in &peer, const char *why, const std::string &reply)
{
    engine.write(ftpdFormat("Connection from %s:%u refused%s", ftpdPeerName(ntohl(peer.sin_addr.s_addr), false).c_str(),
                            ntohs(peer.sin_port), why));
    engine.tellRefused(peer.sin_addr.s_addr, reply);
    ftpdSend(fd, reply.c_str());
    ::close(fd);
}

void ftpdAcceptThread(std::shared_ptr<FtpdEngine> engine)
{
    engine->write("Waiting for incoming connections...");
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(engine->listenFd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
        if (engine->stopping) {
            if (fd >= 0)
                ::close(fd);
            break;
        }
        if (fd < 0) {
            // A client that gave up before being accepted, or a short lack of resources, must not end
            // the server.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO || errno == EPERM)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            break;
        }
        // MaxConnections counts logins (the session refuses the login past it): every sign of a
        // send connects at once and must get as far as its login. Only connections that have not
        // logged in are bounded here, so a flood of idle ones cannot take a thread each without end.
        const uint32_t running = engine->connections.load();
        const uint32_t logged = engine->loggedIn.load();
        if (running > logged && running - logged >= engine->maxPendingLogins) {
            refuse(*engine, fd, peer, " due to connection limit.", "421 Connection refused due to a server connection limit.\r\n");
            continue;
        }
        // The checks and the slot under the engine's lock; the thread and any refusal after it, so
        // the sessions that take the lock never wait for a thread to be made or a reply to go.
        std::list<FtpdSessionSlot>::iterator slot;
        {
            std::lock_guard<std::mutex> g(engine->lock);
            reapFinished(*engine);
            // One address may not take every slot: idle connections from one host would lock out the rest.
            const auto from = engine->openFrom.find(peer.sin_addr.s_addr);
            if ((from == engine->openFrom.end() ? 0u : from->second) >= engine->config.maxPerAddress) {
                slot = engine->sessions.end();
            } else {
                ++engine->openFrom[peer.sin_addr.s_addr];
                engine->connections.fetch_add(1);
                slot = engine->sessions.emplace(engine->sessions.end());
                slot->controlFd = fd;
                slot->peerAddress = peer.sin_addr.s_addr;
            }
        }
        if (slot == engine->sessions.end()) {
            refuse(*engine, fd, peer, ": too many connections from that address.", "421 Too many connections from your address.\r\n");
            continue;
        }
        FtpdSessionSlot *started = &*slot;
        if (!engine->workers->run([engine, started] { ftpdSessionThread(engine, started); })) {
            // No thread to be had (the system's limit): this client is turned away, the server goes on.
            {
                std::lock_guard<std::mutex> g(engine->lock);
                engine->sessions.erase(slot);
                engine->forgetOpen(peer.sin_addr.s_addr);
                engine->connections.fetch_sub(1);
            }
            refuse(*engine, fd, peer, ": the system gave no thread for it.", "421 Service not available, try again later.\r\n");
        }
    }
}

std::string folderOf(const std::string &path)
{
    std::string abs = path;
    if (abs.empty() || abs[0] != '/') {
        char *cwd = ::getcwd(nullptr, 0);
        abs = std::string(cwd ? cwd : ".") + "/" + path;
        std::free(cwd);
    }
    const size_t slash = abs.rfind('/');
    return slash == 0 ? "/" : abs.substr(0, slash);
}

std::string currentDir()
{
    char *cwd = ::getcwd(nullptr, 0);
    std::string out = cwd ? cwd : ".";
    std::free(cwd);
    return out;
}

} // namespace

bool startFtpServer()
{
    const std::string dir = currentDir();
    return startFtpServer(dir + "/Tallowd.conf", dir + "/Tallowd.log", -1);
}

bool startFtpServer(const std::string &configPath, const std::string &logPath, int portOverride, FtpSendPath sendPath)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    if (g_engine)
        return false;

    auto engine = std::make_shared<FtpdEngine>();
    engine->log = std::make_shared<FtpdLog>();
    engine->log->open(logPath); // without a log file the engine runs and its lines are lost
    auto users = std::make_shared<FtpdUserTable>();

    g_config.bindAddress = 0;
    g_config.port = 21;

    std::shared_ptr<FtpdLog> log = engine->log;
    const FtpdConfigEnv env = FtpdConfigEnv::system(folderOf(configPath), [log](const std::string &line) { log->write(line); });
    if (!ftpdReadFile(configPath, g_config, *users, env)) {
        engine->log->close();
        return false;
    }
    engine->config = g_config;
    // Uploads cut off by a crash leave their temporary files behind; nothing writes them any more.
    if (const size_t stale = ftpdRemoveStaleParts(users->mountFolders(), kStalePartSeconds))
        engine->write(ftpdFormat("Removed %u unfinished upload file(s).", static_cast<unsigned>(stale)));
    if (portOverride >= 0)
        engine->config.port = static_cast<uint16_t>(portOverride);
    engine->config.sendPath = sendPath;
    engine->users = users;
    engine->refused = g_refusalListener;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(engine->config.bindAddress);
    a.sin_port = htons(engine->config.port);
    const int one = 1;
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A short backlog makes this system drop the SYNs of a burst of clients (every sign fetching at
    // once), and they then retry only after growing delays; let the system size the queue.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        engine->write("Unable to bind socket. Specified port may already be in use.");
        if (fd >= 0)
            ::close(fd);
        engine->log->close();
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    engine->listenFd = fd;
    engine->workers = std::make_unique<FtpdWorkers>(kWorkerIdle, kSessionNice);
    engine->acceptThread = std::thread(ftpdAcceptThread, engine);
    g_port = ntohs(a.sin_port);
    g_engine = engine;
    return true;
}

void stopFtpServer()
{
    std::lock_guard<std::mutex> api(g_apiLock);
    if (!g_engine)
        return;
    std::shared_ptr<FtpdEngine> engine = std::move(g_engine);
    g_engine.reset();
    g_port = 0;

    // Wake the blocked accept: shutting a listening socket down makes accept fail on this system.
    engine->stopping = true;
    ::shutdown(engine->listenFd, SHUT_RDWR);
    if (engine->acceptThread.joinable())
        engine->acceptThread.join();
    ::close(engine->listenFd);
    engine->listenFd = -1;

    // Wake every session from its reads, accepts and transfers, then wait for them a bounded time.
    {
        std::unique_lock<std::mutex> g(engine->lock);
        for (FtpdSessionSlot &s : engine->sessions) {
            for (int fd : {s.controlFd, s.dataFd, s.passiveFd}) {
                if (fd >= 0)
                    ::shutdown(fd, SHUT_RDWR);
            }
        }
        engine->sessionEnded.notify_all();
        engine->sessionEnded.wait_for(g, kSessionJoinBound, [&] {
            for (const FtpdSessionSlot &s : engine->sessions) {
                if (!s.done)
                    return false;
            }
            return true;
        });
        // A session still running keeps its own reference to the engine, the accounts and the log.
        engine->sessions.remove_if([](const FtpdSessionSlot &s) { return s.done; });
    }
    engine->workers->stop();

    engine->write("Tallowd has stopped.");
    engine->users.reset();
    engine->log->close();
}

void setFtpRefusalListener(FtpRefusalListener listener)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    g_refusalListener = std::move(listener);
}

bool ftpServerRunning()
{
    std::lock_guard<std::mutex> api(g_apiLock);
    return g_engine != nullptr;
}

unsigned short ftpServerPort()
{
    std::lock_guard<std::mutex> api(g_apiLock);
    return g_port;
}

long ftpServerLoginRoom()
{
    std::lock_guard<std::mutex> api(g_apiLock);
    if (!g_engine || g_engine->config.maxConnections == 0xFFFFFFFFu)
        return -1;
    const uint32_t logged = g_engine->loggedIn.load();
    const uint32_t limit = g_engine->config.maxConnections;
    return logged >= limit ? 0 : long(limit - logged);
}

std::vector<uint32_t> ftpServerLoginAddresses()
{
    std::lock_guard<std::mutex> api(g_apiLock);
    std::vector<uint32_t> out;
    if (!g_engine)
        return out;
    std::lock_guard<std::mutex> g(g_engine->lock);
    for (const FtpdSessionSlot &s : g_engine->sessions) {
        if (s.loggedIn && !s.done)
            out.push_back(ntohl(s.peerAddress));
    }
    return out;
}
