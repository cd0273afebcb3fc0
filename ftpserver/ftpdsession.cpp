#include "ftpdsession.h"

#include "ftpdcommand.h"
#include "ftpdengine.h"
#include "ftpdformat.h"
#include "ftpdpath.h"
#include "ftpdvfs.h"
#include "tallowd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

namespace {

bool sendAll(int socket, const char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(socket, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

const size_t kLineLimit = 511;
const size_t kBlock = 1452;
// A download moves at most this much per system call, so the control connection is looked at often
// enough for ABOR to be answered at once, while the call count stays far below one per block.
const size_t kSendStep = 1u << 20;

// Copies the first `length` bytes of `src` into `dst` at the same offsets, only where `src` holds data:
// the holes of a sparse file stay holes (`dst` is extended to its size afterwards). Copying the zeros
// of a resumed upload onto a large sparse file would otherwise fill the disk.
bool copyKeptStart(int src, int dst, uint64_t length)
{
    uint64_t pos = 0;
    while (pos < length) {
        off_t from = ::lseek(src, static_cast<off_t>(pos), SEEK_DATA);
        off_t to = -1;
        if (from < 0) {
            if (errno == ENXIO)
                return true; // nothing but a hole up to the end of the file
            from = static_cast<off_t>(pos); // no hole lookup on this file system: copy it all
            to = static_cast<off_t>(length);
        } else if (static_cast<uint64_t>(from) >= length) {
            return true;
        } else {
            to = ::lseek(src, from, SEEK_HOLE);
            if (to < 0 || static_cast<uint64_t>(to) > length)
                to = static_cast<off_t>(length);
        }
        loff_t in = from;
        loff_t out = from;
        while (in < to) {
            const ssize_t n = ::copy_file_range(src, &in, dst, &out, std::min<uint64_t>(to - in, kSendStep), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
        }
        pos = static_cast<uint64_t>(to);
    }
    return true;
}
// How much a download moves between two looks at the control connection while data flows.
const size_t kLookEvery = 4u << 20;
// Copy buffer where the kernel cannot move file bytes to the socket itself.
const size_t kCopyBlock = 256u << 10;
// A download maps this much of its file at a time, so a session's address space stays small whatever
// the file's size.
const size_t kMapWindow = 16u << 20;
// Smaller files go by sendfile() alone: mapping one costs more than it gains.
const size_t kMapAtLeast = 8u << 20;
const int kMaxFailedPasswords = 3;

int pollMs(uint32_t seconds)
{
    const uint64_t ms = static_cast<uint64_t>(seconds) * 1000u;
    return ms > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

// A read-only mapping of part of a file, at most kMapWindow long, released when it goes out of scope.
struct MappedWindow
{
    const char *data = nullptr;
    off_t start = 0;
    size_t length = 0;

    ~MappedWindow() { release(); }

    // Maps the window holding `offset` unless it is mapped already; false when the file cannot be mapped.
    bool cover(int file, off_t offset, off_t end)
    {
        if (data && offset >= start && offset < start + static_cast<off_t>(length))
            return true;
        release();
        static const off_t page = static_cast<off_t>(::sysconf(_SC_PAGESIZE));
        const off_t from = offset - offset % page;
        const size_t len = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kMapWindow), end - from));
        void *p = ::mmap(nullptr, len, PROT_READ, MAP_SHARED | MAP_POPULATE, file, from);
        if (p == MAP_FAILED)
            return false;
        ::madvise(p, len, MADV_SEQUENTIAL);
        data = static_cast<const char *>(p);
        start = from;
        length = len;
        return true;
    }

    void release()
    {
        if (data)
            ::munmap(const_cast<char *>(data), length);
        data = nullptr;
        length = 0;
    }
};

bool sameNoCase(const std::string &a, const char *b)
{
    return ftpdSameNoCase(a.data(), a.size(), b, std::strlen(b));
}

class Session
{
public:
    Session(std::shared_ptr<FtpdEngine> engine, FtpdSessionSlot *slot)
        : m_engine(std::move(engine)), m_slot(slot), m_ctrl(slot->controlFd), m_users(m_engine->users)
    {
    }

    void run();

private:
    // Control connection. A reply the client does not take within the command time-out, or that
    // fails, ends the session: nothing more is sent and the command loop stops.
    bool reply(const std::string &text);
    long recvLine(std::string &line);
    // Takes a complete line from what was already received; false when none is complete yet.
    bool takeBufferedLine(std::string &line, long &count);
    // Receives what the control connection holds into the buffer (which must be used up); false when
    // the client closed it or it failed. With `wait` false it never blocks.
    bool fillBuffer(bool wait);
    // Reads the control connection during a transfer: ABOR sets `aborted`, any other line is refused.
    // False when the transfer must end (ABOR, or the control connection is gone).
    bool serviceDuringTransfer(bool &aborted);
    // Waits until the data connection is ready for `events` or the control connection has bytes,
    // answering those at once; gives up when nothing moved on the data connection for the data
    // time-out since `lastProgress`. False when the transfer must end.
    bool waitForData(int data, short events, std::chrono::steady_clock::time_point lastProgress, bool &aborted);
    void log(const std::string &text) { m_engine->write(ftpdFormat("[%u] ", m_number) + text); }

    // Data connections.
    void closePassive();
    // Closes a data connection. `broken` (a transfer ended by the client: ABOR, its control
    // connection gone, nothing taken or sent for the data time-out) resets it: whatever the socket
    // still holds for a client that stopped reading is dropped at once instead of staying queued in
    // the system after the session let go of it, and a client that misses the 426 sees a reset
    // rather than an end of file that looks like a whole file.
    void closeData(int &fd, bool broken = false);
    int openData();
    const char *mode() const { return m_passive >= 0 ? "passive" : "active"; }

    // One command; false ends the session.
    bool dispatch(const std::string &command, const std::string &argument);
    // Replies "550 <path>: <right> permission denied." when the account lacks the right on m_path.
    bool checkRight(FtpdRight right);
    // Opens m_path for reading and reads its status; replies "550 <path>: File not found." when it cannot.
    bool statPath(struct stat &st);
    // Replies 250 and logs (user, path) when a change of m_path succeeded, else replies 550.
    void replyChange(bool ok, const char *doneFormat, const char *logFormat, const char *failFormat);
    bool login();
    void logout();
    void failedPasswordDelay();

    // Replies 150 and opens the data connection for a transfer of m_path, logging that the user began
    // it (verb "downloading" or "uploading"); -1, with 425 replied, the file closed and the restart
    // offset forgotten, when the connection cannot be had.
    int openTransfer(int file, const char *verb);
    // Replies 226 and logs "<what> completed." after a transfer, or replies 426 (then 226 when the
    // client aborted it) and logs "<what> aborted.".
    void endTransfer(bool ok, bool aborted, const char *what);
    // Replies that the restart offset cannot be reached, and forgets it.
    void refuseRestart();
    bool cmdRetr();
    bool cmdStor(bool append);
    bool cmdList(bool namesOnly);
    bool cmdStat();
    bool cmdMdtm(const std::string &argument);
    bool cmdPort(const std::string &argument);
    bool cmdPasv();

    // Sends the file from its current position, or with `file` -1 the bytes of `memory`.
    bool sendData(int data, int file, const std::string *memory, bool &aborted);
    bool recvFile(int data, int file, bool &aborted);

    std::shared_ptr<FtpdEngine> m_engine;
    FtpdSessionSlot *m_slot;
    int m_ctrl;
    unsigned m_number = 0;
    std::shared_ptr<const FtpdUserTable> m_users;

    std::string m_user;
    bool m_loggedIn = false;
    std::string m_cwd = "/";
    std::string m_path;
    std::string m_renameFrom;
    uint64_t m_restart = 0;
    int m_passive = -1;
    bool m_activeSet = false;
    sockaddr_in m_active{};
    sockaddr_in m_local{};
    sockaddr_in m_peer{};
    const FtpdMountNode *m_mounts = nullptr;
    const FtpdPermNode *m_perms = nullptr;
    std::map<std::string, std::string> m_listing;
    int m_failedPasswords = 0;
    bool m_replyFailed = false;
    bool m_controlGone = false; // the client closed the control connection during an upload
    // The last download failed on its file (cut short meanwhile, or unreadable), not on its client.
    bool m_fileFailed = false;
    // When the session connected or last completed a transfer: the no-transfer limit counts from it.
    std::chrono::steady_clock::time_point m_lastTransfer = std::chrono::steady_clock::now();
    bool m_noTransferEnded = false; // the wait for a line ended at the no-transfer limit

    char m_buf[4096];
    size_t m_bufPos = 0;
    size_t m_bufLen = 0;
    FtpdLineState m_partial; // the line being received, kept across reads
};

bool Session::reply(const std::string &text)
{
    if (m_replyFailed)
        return false;
    // The whole reply must go within the command time-out. A client that queues commands and never
    // reads the answers would otherwise block its session on every one of them in turn, and hold
    // its login for as long as it likes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pollMs(m_engine->config.commandTimeout));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(m_ctrl, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left > 0) {
                pollfd p{m_ctrl, POLLOUT, 0};
                const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
                if (r > 0 || (r < 0 && errno == EINTR))
                    continue;
            }
            if (!m_engine->stopping)
                log(ftpdFormat("Client took no reply within %u s; connection closed.", m_engine->config.commandTimeout));
        }
        m_replyFailed = true;
        return false;
    }
    return true;
}

bool Session::takeBufferedLine(std::string &line, long &count)
{
    while (m_bufPos < m_bufLen) {
        if (ftpdTakeLine(m_partial, m_buf, m_bufLen, m_bufPos, kLineLimit)) {
            line = m_partial.line;
            count = static_cast<long>(m_partial.count);
            m_partial = FtpdLineState();
            return true;
        }
    }
    return false;
}

bool Session::fillBuffer(bool wait)
{
    ssize_t n;
    do {
        n = ::recv(m_ctrl, m_buf, sizeof m_buf, wait ? 0 : MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        m_bufPos = m_bufLen = 0;
        return true;
    }
    if (n <= 0)
        return false;
    m_bufPos = 0;
    m_bufLen = static_cast<size_t>(n);
    return true;
}

long Session::recvLine(std::string &line)
{
    // The time-out holds for the whole line, not for each byte: a client that drips a byte now and
    // then without ever ending its line keeps its session no longer than a silent one.
    // Nor do commands that move no file extend the session past the no-transfer limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pollMs(m_engine->config.commandTimeout));
    if (m_engine->config.noTransferTimeout != 0xFFFFFFFFu) {
        const auto limit = m_lastTransfer + std::chrono::milliseconds(pollMs(m_engine->config.noTransferTimeout));
        if (limit < deadline) {
            deadline = limit;
            m_noTransferEnded = true;
        }
    }
    for (;;) {
        long count = 0;
        if (takeBufferedLine(line, count)) {
            m_noTransferEnded = false;
            return count;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return -1;
        pollfd p{m_ctrl, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || !fillBuffer(true)) {
            m_noTransferEnded = m_noTransferEnded && r == 0;
            return -1;
        }
    }
}

bool Session::serviceDuringTransfer(bool &aborted)
{
    if (m_bufPos >= m_bufLen && !fillBuffer(false))
        return false;
    std::string line;
    long count = 0;
    while (takeBufferedLine(line, count)) {
        std::string cmd, arg;
        ftpdSplitCommand(line, cmd, arg);
        if (sameNoCase(cmd, "ABOR")) {
            aborted = true;
            return false;
        }
        if (!reply("500 Only command allowed at this time is ABOR.\r\n"))
            return false;
    }
    return true;
}

bool Session::waitForData(int data, short events, std::chrono::steady_clock::time_point lastProgress, bool &aborted)
{
    const auto deadline = lastProgress + std::chrono::milliseconds(pollMs(m_engine->config.connectTimeout));
    for (;;) {
        // Lines on the control connection are answered without extending the wait: only bytes that
        // move on the data connection count as progress.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p[2] = {{data, events, 0}, {m_controlGone ? -1 : m_ctrl, POLLIN, 0}};
        const int r = ::poll(p, 2, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || m_engine->stopping)
            return false;
        if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) && !serviceDuringTransfer(aborted)) {
            // A client that closes the control connection right after the last byte of its upload
            // must not lose the upload to the order in which the two ends are seen: the data
            // connection alone tells whether it completed. A download for nobody ends.
            if (aborted || m_replyFailed || events != POLLIN)
                return false;
            m_controlGone = true;
        }
        if (p[0].revents)
            return true;
    }
}

void Session::closePassive()
{
    if (m_passive < 0)
        return;
    std::lock_guard<std::mutex> g(m_engine->lock);
    ::close(m_passive);
    m_passive = -1;
    m_slot->passiveFd = -1;
}

void Session::closeData(int &fd, bool broken)
{
    if (fd < 0)
        return;
    if (broken) {
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    std::lock_guard<std::mutex> g(m_engine->lock);
    ::close(fd);
    fd = -1;
    m_slot->dataFd = -1;
}

int Session::openData()
{
    int data = -1;
    const int timeout = pollMs(m_engine->config.connectTimeout);
    if (m_passive >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd p{m_passive, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0 || m_engine->stopping)
                break;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const int fd = ::accept4(m_passive, reinterpret_cast<sockaddr *>(&from), &len, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                    continue;
                break;
            }
            // Only the client of this control connection may take its data connection.
            if (from.sin_addr.s_addr != m_peer.sin_addr.s_addr) {
                log(ftpdFormat("Refused a data connection from a foreign address."));
                ::close(fd);
                continue;
            }
            m_active = from;
            m_activeSet = true;
            data = fd;
            break;
        }
        closePassive();
    } else if (m_activeSet) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        {
            std::lock_guard<std::mutex> g(m_engine->lock);
            m_slot->dataFd = fd;
        }
        int r = ::connect(fd, reinterpret_cast<const sockaddr *>(&m_active), sizeof m_active);
        if (r < 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            do {
                r = ::poll(&p, 1, timeout);
            } while (r < 0 && errno == EINTR);
            int err = 0;
            socklen_t len = sizeof err;
            if (r > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                r = 0;
            else
                r = -1;
        }
        if (r != 0 || m_engine->stopping) {
            int tmp = fd;
            closeData(tmp);
            return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        data = fd;
    }
    if (data >= 0) {
        std::lock_guard<std::mutex> g(m_engine->lock);
        m_slot->dataFd = data;
        if (m_engine->stopping) {
            ::shutdown(data, SHUT_RDWR);
        }
    }
    return data;
}

bool Session::checkRight(FtpdRight right)
{
    if (ftpdPermission(m_perms, m_path, right) == 1)
        return true;
    static const char *const names[] = {"Read", "Write", "List", "Admin"};
    reply(ftpdFormat("550 \"%s\": %s permission denied.\r\n", m_path.c_str(), names[right]));
    return false;
}

bool Session::statPath(struct stat &st)
{
    const int file = ftpdOpenFile(m_mounts, m_path, FtpdOpenRead);
    const bool ok = file >= 0 && ::fstat(file, &st) == 0;
    if (file >= 0)
        ::close(file);
    if (!ok)
        reply(ftpdFormat("550 \"%s\": File not found.\r\n", m_path.c_str()));
    return ok;
}

void Session::replyChange(bool ok, const char *doneFormat, const char *logFormat, const char *failFormat)
{
    if (ok) {
        reply(ftpdFormat(doneFormat, m_path.c_str()));
        log(ftpdFormat(logFormat, m_user.c_str(), m_path.c_str()));
    } else {
        reply(ftpdFormat(failFormat, m_path.c_str()));
    }
}

void Session::failedPasswordDelay()
{
    // Slows down guessing; wakes early when the engine stops.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_engine->failedLoginDelayMs);
    std::unique_lock<std::mutex> g(m_engine->lock);
    m_engine->sessionEnded.wait_until(g, until, [this] { return m_engine->stopping.load(); });
}

bool Session::login()
{
    uint32_t current = m_engine->loggedIn.load();
    for (;;) {
        if (current >= m_engine->config.maxConnections) {
            const std::string refusal = "421 Your login was refused due to a server connection limit.\r\n";
            m_engine->tellRefused(m_slot->peerAddress, refusal);
            reply(refusal);
            log(ftpdFormat("Login for user \"%s\" refused due to connection limit.", m_user.c_str()));
            return false;
        }
        if (m_engine->loggedIn.compare_exchange_weak(current, current + 1))
            break;
    }
    m_loggedIn = true;
    {
        std::lock_guard<std::mutex> g(m_engine->lock);
        m_slot->loggedIn = true;
    }
    m_failedPasswords = 0;
    m_cwd = "/";
    reply(ftpdFormat("230 User \"%s\" logged in.\r\n", m_user.c_str()));
    log(ftpdFormat("User \"%s\" logged in.", m_user.c_str()));
    m_mounts = m_users->mounts(m_user);
    m_perms = m_users->permissions(m_user);
    return true;
}

void Session::logout()
{
    if (!m_loggedIn)
        return;
    {
        std::lock_guard<std::mutex> g(m_engine->lock);
        m_slot->loggedIn = false;
    }
    m_engine->loggedIn.fetch_sub(1);
    m_loggedIn = false;
    m_mounts = nullptr;
    m_perms = nullptr;
}

bool Session::sendData(int data, int file, const std::string *memory, bool &aborted)
{
    // The data connection does not block: when the client does not take more, the wait is on the
    // data and the control connection together, so ABOR is answered at once, and a client that stops
    // reading loses the transfer after the data time-out instead of holding its session for ever.
    // While data flows the control connection is looked at every few megabytes. Listings go the same
    // way from memory.
    //
    // A regular file goes by sendfile(): the kernel hands page-cache pages to the socket without a
    // copy. Where the server was started with the mapped path (FtpSendPath::Mapped), a large file is
    // sent from a read-only mapping of it, a window at a time instead: a copy into the socket, which
    // on some machines still moves one large file faster because the socket then holds a few large
    // fresh buffers. Measured on loopback with 8 cores, it ran at half the speed of sendfile(), page
    // faults and the copy inside send() taking most of its time, so it is not the default. Windows
    // are populated when mapped; small files never are mapped. The mapping is only ever read by the
    // kernel (send()), never by this process, so a file cut short by someone else meanwhile gives
    // EFAULT, not a signal. What was not mapped (the end, a file that grew meanwhile, anything that
    // cannot be mapped) goes by sendfile(), then by read() and send().
    ::fcntl(data, F_SETFL, ::fcntl(data, F_GETFL) | O_NONBLOCK);
    enum { Mapped, KernelCopy, Buffered, Memory } source = KernelCopy;
    off_t offset = 0;
    // The size when the download began: the mapped part ends there, and a download that ends before it
    // found the file cut short meanwhile, which is a failure, not a whole file.
    off_t sizeAtStart = 0;
    MappedWindow window;
    std::vector<char> buffer;
    const char *bytes = nullptr; // what Buffered and Memory send from
    size_t bufPos = 0, bufLen = 0;
    if (memory) {
        source = Memory;
        bytes = memory->data();
        bufLen = memory->size();
    } else {
        offset = ::lseek(file, 0, SEEK_CUR);
        if (offset < 0)
            offset = 0;
        struct stat st{};
        if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode)) {
            sizeAtStart = st.st_size;
            if (sizeAtStart - offset >= static_cast<off_t>(kMapAtLeast) && m_engine->config.sendPath == FtpSendPath::Mapped)
                source = Mapped;
        }
    }
    size_t sinceLook = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    m_fileFailed = false;

    // Lines that came in with the command itself.
    if (m_bufPos < m_bufLen && !serviceDuringTransfer(aborted))
        return false;
    for (;;) {
        ssize_t n;
        if (source == Mapped) {
            if (offset >= sizeAtStart || !window.cover(file, offset, sizeAtStart)) {
                window.release();
                source = KernelCopy;
                continue;
            }
            const size_t at = static_cast<size_t>(offset - window.start);
            n = ::send(data, window.data + at, std::min(kSendStep, window.length - at), MSG_NOSIGNAL);
            if (n > 0) {
                offset += n;
            } else if (n < 0 && errno == EFAULT) {
                m_fileFailed = true; // the file was cut short while it was being sent
                return false;
            }
        } else if (source == KernelCopy) {
            n = ::sendfile(data, file, &offset, kSendStep);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file the kernel cannot hand to a socket directly: copy it through a buffer.
                source = Buffered;
                buffer.resize(kCopyBlock);
                bytes = buffer.data();
                if (::lseek(file, offset, SEEK_SET) < 0) {
                    m_fileFailed = true;
                    return false;
                }
                continue;
            }
            if (n == 0) {
                m_fileFailed = offset < sizeAtStart;
                return !m_fileFailed;
            }
        } else {
            if (bufPos == bufLen) {
                if (source == Memory)
                    return true;
                ssize_t got;
                do {
                    got = ::read(file, buffer.data(), buffer.size());
                } while (got < 0 && errno == EINTR);
                m_fileFailed = got < 0 || (got == 0 && offset < sizeAtStart);
                if (m_fileFailed)
                    return false;
                if (got == 0)
                    return true;
                offset += got;
                bufPos = 0;
                bufLen = static_cast<size_t>(got);
            }
            n = ::send(data, bytes + bufPos, std::min(kSendStep, bufLen - bufPos), MSG_NOSIGNAL);
            if (n > 0)
                bufPos += static_cast<size_t>(n);
        }
        if (m_engine->stopping)
            return false;
        if (n > 0) {
            lastProgress = std::chrono::steady_clock::now();
            sinceLook += static_cast<size_t>(n);
            if (sinceLook >= kLookEvery) {
                sinceLook = 0;
                pollfd c{m_ctrl, POLLIN, 0};
                if (::poll(&c, 1, 0) > 0 && !serviceDuringTransfer(aborted))
                    return false;
            }
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!waitForData(data, POLLOUT, lastProgress, aborted))
            return false; // ABOR, the control connection gone, or the client took nothing for the data time-out
    }
}

bool Session::recvFile(int data, int file, bool &aborted)
{
    // As for downloads, the wait is on the data and the control connection together: ABOR ends the
    // upload at once, and a client that sends nothing for the data time-out loses it.
    char block[kBlock];
    auto lastProgress = std::chrono::steady_clock::now();
    if (m_bufPos < m_bufLen && !serviceDuringTransfer(aborted))
        return false;
    for (;;) {
        if (!waitForData(data, POLLIN, lastProgress, aborted))
            return false;
        ssize_t n;
        do {
            n = ::recv(data, block, sizeof block, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0)
            return false;
        // The stop shuts the data connection down, which reads here just like the client's end of the
        // upload: only an end that the client made completes it.
        if (n == 0)
            return !m_engine->stopping;
        lastProgress = std::chrono::steady_clock::now();
        size_t done = 0;
        while (done < static_cast<size_t>(n)) {
            const ssize_t w = ::write(file, block + done, static_cast<size_t>(n) - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += static_cast<size_t>(w);
        }
    }
}

int Session::openTransfer(int file, const char *verb)
{
    const bool told = reply(ftpdFormat("150 Opening %s mode data connection for \"%s\".\r\n", mode(), m_path.c_str()));
    const int data = told ? openData() : -1;
    if (data < 0) {
        reply("425 Can't open data connection.\r\n");
        ::close(file);
        m_restart = 0;
        return -1;
    }
    log(ftpdFormat("User \"%s\" began %s \"%s\".", m_user.c_str(), verb, m_path.c_str()));
    return data;
}

void Session::endTransfer(bool ok, bool aborted, const char *what)
{
    if (ok) {
        m_lastTransfer = std::chrono::steady_clock::now();
        reply(ftpdFormat("226 \"%s\" transferred successfully.\r\n", m_path.c_str()));
        log(ftpdFormat("%s completed.", what));
        return;
    }
    reply("426 Connection closed; transfer aborted.\r\n");
    if (aborted)
        reply("226 ABOR command successful.\r\n");
    log(ftpdFormat("%s aborted.", what));
}

void Session::refuseRestart()
{
    reply(ftpdFormat("554 \"%s\": Restart offset %llu is beyond the end of the file.\r\n", m_path.c_str(),
                     static_cast<unsigned long long>(m_restart)));
    m_restart = 0;
}

bool Session::cmdRetr()
{
    int file = ftpdOpenFile(m_mounts, m_path, FtpdOpenRead);
    if (file < 0) {
        reply(ftpdFormat("550 \"%s\": Unable to open file.\r\n", m_path.c_str()));
        return true;
    }
    if (m_restart > 0) {
        // A restart past the end (or past what an offset can hold) has nothing to resume from.
        struct stat st{};
        if (::fstat(file, &st) != 0 || m_restart > static_cast<uint64_t>(st.st_size)
            || ::lseek(file, static_cast<off_t>(m_restart), SEEK_SET) < 0) {
            ::close(file);
            refuseRestart();
            return true;
        }
    }
    int data = openTransfer(file, "downloading");
    if (data < 0)
        return true;
    bool aborted = false;
    const bool ok = sendData(data, file, nullptr, aborted);
    // A file that failed leaves a client that still reads: it gets the bytes sent before, in order.
    closeData(data, !ok && !m_fileFailed);
    ::close(file);
    m_restart = 0;
    endTransfer(ok, aborted, "Download");
    return true;
}

bool Session::cmdStor(bool append)
{
    if (append) {
        int file = ftpdOpenFile(m_mounts, m_path, FtpdOpenWriteCreate);
        if (file < 0) {
            reply(ftpdFormat("550 \"%s\": Unable to open file.\r\n", m_path.c_str()));
            return true;
        }
        ::lseek(file, 0, SEEK_END);
        int data = openTransfer(file, "uploading");
        if (data < 0)
            return true;
        bool aborted = false;
        const bool ok = recvFile(data, file, aborted);
        closeData(data, !ok);
        const bool closed = ::close(file) == 0;
        m_restart = 0;
        endTransfer(ok && closed, aborted, "Upload");
        return true;
    }

    // A file being replaced keeps its content until the new one has wholly arrived: the upload is
    // written beside it and takes its name only when the transfer completes. A client that never opens
    // the data connection, or breaks off, leaves the old file as it was.
    const uint64_t restart = m_restart;
    std::string local;
    struct stat old{};
    const bool ok0 = ftpdLocalPath(m_mounts, m_path, local);
    const bool exists = ok0 && ::lstat(local.c_str(), &old) == 0;
    // A restart offset resumes within what the file holds; beyond it there is nothing to resume,
    // and the gap would be a hole of any size.
    if (ok0 && restart > (exists && S_ISREG(old.st_mode) ? static_cast<uint64_t>(old.st_size) : 0)) {
        refuseRestart();
        return true;
    }
    int temp = -1;
    std::string tempPath;
    if (ok0 && (!exists || S_ISREG(old.st_mode))) {
        const size_t slash = local.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : local.substr(0, slash);
        // The temporary name does not grow with the target's, so any name that fits the folder
        // can be uploaded; listings and transfers never show it (see ftpdIsPartName).
        std::vector<char> pattern;
        const std::string t = ftpdPartPattern(folder);
        pattern.assign(t.begin(), t.end());
        pattern.push_back('\0');
        temp = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (temp >= 0)
            tempPath = pattern.data();
    }
    bool prepared = temp >= 0 && ::fchmod(temp, exists ? (old.st_mode & 07777) : 0644) == 0;
    if (prepared && restart > 0) {
        // The part before the restart offset comes from the file being replaced (zeros past its end).
        if (exists) {
            const int src = ::open(local.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            prepared = src >= 0;
            if (prepared)
                prepared = copyKeptStart(src, temp, std::min<uint64_t>(restart, static_cast<uint64_t>(old.st_size)));
            if (src >= 0)
                ::close(src);
        }
        prepared = prepared && ::ftruncate(temp, static_cast<off_t>(restart)) == 0
                   && ::lseek(temp, static_cast<off_t>(restart), SEEK_SET) >= 0;
    }
    if (!prepared) {
        if (temp >= 0) {
            ::close(temp);
            ::unlink(tempPath.c_str());
        }
        m_restart = 0;
        reply(ftpdFormat("550 \"%s\": Unable to open file.\r\n", m_path.c_str()));
        return true;
    }
    int data = openTransfer(temp, "uploading");
    if (data < 0) {
        ::unlink(tempPath.c_str());
        return true;
    }
    bool aborted = false;
    bool ok = recvFile(data, temp, aborted);
    closeData(data, !ok);
    ok = ::close(temp) == 0 && ok;
    // Only an upload that wholly arrived takes the file's name; one ended by ABOR, a stop, a reset,
    // a time-out or a write error leaves the old file as it was and its temporary file goes.
    ok = ok && ::rename(tempPath.c_str(), local.c_str()) == 0;
    if (!ok)
        ::unlink(tempPath.c_str());
    m_restart = 0;
    endTransfer(ok, aborted, "Upload");
    return true;
}

bool Session::cmdList(bool namesOnly)
{
    m_listing.clear();
    if (!ftpdList(m_mounts, m_path, namesOnly, m_listing)) {
        reply(ftpdFormat("550 \"%s\": Path not found.\r\n", m_path.c_str()));
        return true;
    }
    const bool told = reply(ftpdFormat("150 Opening %s mode data connection for listing of \"%s\".\r\n", mode(), m_path.c_str()));
    int data = told ? openData() : -1;
    if (data < 0) {
        reply("425 Can't open data connection.\r\n");
        m_listing.clear();
        return true;
    }
    std::string all;
    for (const auto &kv : m_listing)
        all += kv.second;
    m_listing.clear();
    // A listing is a transfer like a download: a reader that stops taking it loses it after the
    // data time-out, and ABOR ends it at once.
    bool aborted = false;
    const bool ok = sendData(data, -1, &all, aborted);
    closeData(data, !ok);
    if (ok) {
        m_lastTransfer = std::chrono::steady_clock::now();
        reply(ftpdFormat("226 %s command successful.\r\n", namesOnly ? "NLST" : "LIST"));
        return true;
    }
    reply("426 Connection closed; transfer aborted.\r\n");
    if (aborted)
        reply("226 ABOR command successful.\r\n");
    return true;
}

bool Session::cmdStat()
{
    m_listing.clear();
    if (!ftpdList(m_mounts, m_path, true, m_listing)) {
        reply(ftpdFormat("550 \"%s\": Path not found.\r\n", m_path.c_str()));
        return true;
    }
    std::string all = ftpdFormat("212-Sending directory listing of \"%s\".\r\n", m_path.c_str());
    for (const auto &kv : m_listing)
        all += kv.second;
    all += "212 STAT command successful.\r\n";
    m_listing.clear();
    reply(all);
    return true;
}

bool Session::cmdMdtm(const std::string &argument)
{
    int64_t when = 0;
    std::string target;
    const FtpdMdtmForm form = ftpdParseMdtm(argument, when, target);
    if (form == FtpdMdtmForm::ImpossibleDate) {
        // Such digits name no moment; setting whatever timegm() would make of them changes the file
        // to a time the client never asked for.
        reply("501 Syntax error in parameters or arguments.\r\n");
        return true;
    }
    if (form == FtpdMdtmForm::Set) {
        m_path = combineFtpPath(m_cwd, target);
        if (!checkRight(FtpdWrite))
            return true;
        const int file = ftpdOpenFile(m_mounts, m_path, FtpdOpenWriteExisting);
        if (file < 0) {
            reply(ftpdFormat("550 \"%s\": File not found.\r\n", m_path.c_str()));
            return true;
        }
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(when);
        times[1].tv_nsec = 0;
        const bool ok = ::futimens(file, times) == 0;
        ::close(file);
        if (ok)
            reply("250 MDTM command successful.\r\n");
        else
            reply(ftpdFormat("550 \"%s\": File not found.\r\n", m_path.c_str()));
        return true;
    }
    m_path = combineFtpPath(m_cwd, argument);
    if (!checkRight(FtpdRead))
        return true;
    struct stat st{};
    if (!statPath(st))
        return true;
    std::tm t{};
    const time_t mt = st.st_mtime;
    gmtime_r(&mt, &t);
    reply(ftpdFormat("213 %04u%02u%02u%02u%02u%02u\r\n", static_cast<unsigned>(t.tm_year + 1900),
                     static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday),
                     static_cast<unsigned>(t.tm_hour), static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec)));
    return true;
}

bool Session::cmdPort(const std::string &argument)
{
    uint32_t addr = 0;
    uint16_t port = 0;
    if (!ftpdParsePort(argument, addr, port)) {
        m_activeSet = false;
        reply("501 Syntax error in parameters or arguments.\r\n");
        return true;
    }
    // Data connections go only to the client itself, never to a third host.
    if (htonl(addr) != m_peer.sin_addr.s_addr) {
        m_activeSet = false;
        reply("501 PORT must name the address of this control connection.\r\n");
        log("Refused a PORT to a foreign address.");
        return true;
    }
    // Nor to a port below 1024 of that client, where its own services listen rather than an FTP client.
    if (port < 1024) {
        m_activeSet = false;
        reply("501 PORT must not name a privileged port.\r\n");
        log("Refused a PORT to a privileged port.");
        return true;
    }
    closePassive();
    m_active = sockaddr_in{};
    m_active.sin_family = AF_INET;
    m_active.sin_addr.s_addr = htonl(addr);
    m_active.sin_port = htons(port);
    m_activeSet = true;
    reply("200 PORT command successful.\r\n");
    return true;
}

bool Session::cmdPasv()
{
    closePassive();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = m_local.sin_addr;
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        reply("425 Can't open data connection.\r\n");
        return true;
    }
    {
        std::lock_guard<std::mutex> g(m_engine->lock);
        m_passive = fd;
        m_slot->passiveFd = fd;
    }
    const uint32_t ip = ntohl(m_local.sin_addr.s_addr);
    const uint16_t port = ntohs(a.sin_port);
    reply(ftpdFormat("227 Entering Passive Mode (%u,%u,%u,%u,%u,%u)\r\n", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF,
                     (ip >> 8) & 0xFF, ip & 0xFF, (port >> 8) & 0xFF, port & 0xFF));
    return true;
}

struct CommandRule
{
    const char *name;
    bool needArgument;
    bool needLogin;
};

const CommandRule kCommands[] = {
    {"USER", true, false}, {"PASS", false, false}, {"REIN", false, false}, {"HELP", false, false},
    {"FEAT", false, false}, {"SYST", false, false}, {"QUIT", false, false}, {"NOOP", false, false},
    {"PWD", false, true},   {"XPWD", false, true},  {"CWD", true, true},    {"XCWD", true, true},
    {"CDUP", false, true},  {"XCUP", false, true},  {"TYPE", true, true},   {"REST", true, true},
    {"PORT", true, true},   {"PASV", false, true},  {"LIST", false, true},  {"NLST", false, true},
    {"STAT", false, true},  {"RETR", true, true},   {"STOR", true, true},   {"APPE", true, true},
    {"ABOR", false, false}, {"SIZE", true, true},   {"MDTM", true, true},   {"DELE", true, true},
    {"RNFR", true, true},   {"RNTO", true, true},   {"MKD", true, true},    {"XMKD", true, true},
    {"RMD", true, true},    {"XRMD", true, true},
};

bool Session::dispatch(const std::string &command, const std::string &argument)
{
    const CommandRule *rule = nullptr;
    for (const CommandRule &c : kCommands) {
        if (sameNoCase(command, c.name)) {
            rule = &c;
            break;
        }
    }
    if (!rule) {
        reply(ftpdFormat("500 Syntax error, command \"%s\" unrecognized.\r\n", command.c_str()));
        return true;
    }
    if (rule->needArgument && argument.empty()) {
        reply("501 Syntax error in parameters or arguments.\r\n");
        return true;
    }
    if (rule->needLogin && !m_loggedIn) {
        reply("530 Not logged in.\r\n");
        return true;
    }
    const std::string name = rule->name;
    m_path = combineFtpPath(m_cwd, argument);

    if (name == "USER") {
        if (m_loggedIn) {
            reply("503 Already logged in. Use REIN to change users.\r\n");
            return true;
        }
        m_user = argument;
        if (m_users->hasUser(m_user) && m_users->hasEmptyPassword(m_user))
            return login();
        reply(ftpdFormat("331 Need password for user \"%s\".\r\n", m_user.c_str()));
        return true;
    }
    if (name == "PASS") {
        if (m_user.empty()) {
            reply("503 Bad sequence of commands. Send USER first.\r\n");
            return true;
        }
        if (m_loggedIn) {
            reply("503 Already logged in. Use REIN to change users.\r\n");
            return true;
        }
        if (!m_users->checkPassword(m_user, argument)) {
            ++m_failedPasswords;
            failedPasswordDelay();
            reply("530 Incorrect password.\r\n");
            log(ftpdFormat("Incorrect password for user \"%s\".", m_user.c_str()));
            if (m_failedPasswords >= kMaxFailedPasswords) {
                reply("421 Too many failed logins; closing connection.\r\n");
                log("Too many failed logins; connection closed.");
                return false;
            }
            return true;
        }
        return login();
    }
    if (name == "REIN") {
        if (m_loggedIn) {
            logout();
            reply(ftpdFormat("220-User \"%s\" logged out.\r\n", m_user.c_str()));
            log(ftpdFormat("User \"%s\" logged out.", m_user.c_str()));
            m_user.clear();
        }
        reply("220 REIN command successful.\r\n");
        return true;
    }
    if (name == "HELP") {
        reply("214 For help, please visit https://karvello.invalid/tallowd.\r\n");
        return true;
    }
    if (name == "FEAT") {
        reply("211-Extensions supported:\r\n SIZE\r\n REST STREAM\r\n MDTM\r\n TVFS\r\n211 END\r\n");
        return true;
    }
    if (name == "SYST") {
        reply(ftpdFormat("215 WIN32 Type: L8 Version: %s\r\n", m_engine->banner.c_str()));
        return true;
    }
    if (name == "QUIT") {
        if (m_loggedIn) {
            logout();
            reply(ftpdFormat("221-User \"%s\" logged out.\r\n", m_user.c_str()));
            log(ftpdFormat("User \"%s\" logged out.", m_user.c_str()));
        }
        reply("221 Goodbye!\r\n");
        return false;
    }
    if (name == "NOOP") {
        reply("200 NOOP command successful.\r\n");
        return true;
    }
    if (name == "PWD" || name == "XPWD") {
        reply(ftpdFormat("257 \"%s\" is current directory.\r\n", m_cwd.c_str()));
        return true;
    }
    if (name == "CWD" || name == "XCWD") {
        if (ftpdIsDir(m_mounts, m_path)) {
            m_cwd = m_path;
            reply(ftpdFormat("250 \"%s\" is now current directory.\r\n", m_cwd.c_str()));
        } else {
            reply(ftpdFormat("550 \"%s\": Path not found.\r\n", m_path.c_str()));
        }
        return true;
    }
    if (name == "CDUP" || name == "XCUP") {
        m_cwd = combineFtpPath(m_cwd, "..");
        reply(ftpdFormat("250 \"%s\" is now current directory.\r\n", m_cwd.c_str()));
        return true;
    }
    if (name == "TYPE") {
        reply("200 TYPE command successful.\r\n");
        return true;
    }
    if (name == "REST") {
        uint64_t offset = 0;
        if (!ftpdParseRest(argument, offset)) {
            reply("501 Syntax error in parameters or arguments.\r\n");
            return true;
        }
        m_restart = offset;
        reply(ftpdFormat("350 Ready to resume transfer at %llu bytes.\r\n", static_cast<unsigned long long>(offset)));
        return true;
    }
    if (name == "PORT")
        return cmdPort(argument);
    if (name == "PASV")
        return cmdPasv();
    if (name == "LIST" || name == "NLST" || name == "STAT") {
        const std::string target = ftpdListArgument(argument);
        m_path = target.empty() ? m_cwd : combineFtpPath(m_cwd, target);
        if (!checkRight(FtpdList))
            return true;
        if (name == "STAT")
            return cmdStat();
        return cmdList(name == "NLST");
    }
    if (name == "RETR") {
        if (!checkRight(FtpdRead))
            return true;
        return cmdRetr();
    }
    if (name == "STOR" || name == "APPE") {
        if (!checkRight(FtpdWrite))
            return true;
        return cmdStor(name == "APPE");
    }
    if (name == "ABOR") {
        closePassive();
        m_restart = 0;
        reply("200 ABOR command successful.\r\n");
        return true;
    }
    if (name == "SIZE") {
        if (!checkRight(FtpdRead))
            return true;
        struct stat st{};
        if (!statPath(st))
            return true;
        reply(ftpdFormat("213 %llu\r\n", static_cast<unsigned long long>(st.st_size)));
        return true;
    }
    if (name == "MDTM")
        return cmdMdtm(argument);
    if (name == "DELE") {
        if (!checkRight(FtpdAdmin))
            return true;
        if (!ftpdFileExists(m_mounts, m_path)) {
            reply(ftpdFormat("550 \"%s\": File not found.\r\n", m_path.c_str()));
            return true;
        }
        replyChange(ftpdDeleteFile(m_mounts, m_path), "250 \"%s\" deleted successfully.\r\n",
                    "User \"%s\" deleted \"%s\".", "550 \"%s\": Unable to delete file.\r\n");
        return true;
    }
    if (name == "RNFR") {
        if (!checkRight(FtpdAdmin))
            return true;
        if (!ftpdFileExists(m_mounts, m_path)) {
            reply(ftpdFormat("550 \"%s\": File not found.\r\n", m_path.c_str()));
            return true;
        }
        m_renameFrom = m_path;
        reply(ftpdFormat("350 \"%s\": File exists; proceed with RNTO.\r\n", m_path.c_str()));
        return true;
    }
    if (name == "RNTO") {
        if (m_renameFrom.empty()) {
            reply("503 Bad sequence of commands. Send RNFR first.\r\n");
            return true;
        }
        // The source was checked at RNFR, but possibly for the user before a REIN: check it again.
        if (ftpdPermission(m_perms, m_path, FtpdAdmin) != 1 || ftpdPermission(m_perms, m_renameFrom, FtpdAdmin) != 1) {
            reply("550 Admin permission denied.\r\n");
            return true;
        }
        if (ftpdRename(m_mounts, m_renameFrom, m_path)) {
            reply("250 RNTO command successful.\r\n");
            log(ftpdFormat("User \"%s\" renamed \"%s\" to \"%s\".", m_user.c_str(), m_renameFrom.c_str(), m_path.c_str()));
            m_renameFrom.clear();
        } else {
            reply(ftpdFormat("553 \"%s\": Unable to rename file.\r\n", m_path.c_str()));
        }
        return true;
    }
    if (name == "MKD" || name == "XMKD") {
        if (!checkRight(FtpdWrite))
            return true;
        replyChange(ftpdMakeDir(m_mounts, m_path), "250 \"%s\" created successfully.\r\n",
                    "User \"%s\" created directory \"%s\".",
                    "550 \"%s\": Unable to create directory.\r\n");
        return true;
    }
    if (name == "RMD" || name == "XRMD") {
        if (!checkRight(FtpdAdmin))
            return true;
        replyChange(ftpdRemoveDir(m_mounts, m_path), "250 \"%s\" removed successfully.\r\n",
                    "User \"%s\" removed directory \"%s\".",
                    "550 \"%s\": Unable to remove directory.\r\n");
        return true;
    }
    return true;
}

void Session::run()
{
    m_number = static_cast<unsigned>(m_ctrl);
    // Replies are small and often come two in a row (150, then 226): without this, each second reply
    // waits for the client's delayed acknowledgement of the first.
    const int one = 1;
    ::setsockopt(m_ctrl, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Clients send ABOR as urgent data (its last byte, or the Telnet synch before it, marked
    // urgent). Kept in line, those bytes arrive with the rest of the command instead of being
    // taken out of the stream, which would cut the line short and leave the transfer running.
    ::setsockopt(m_ctrl, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
    socklen_t len = sizeof m_peer;
    ::getpeername(m_ctrl, reinterpret_cast<sockaddr *>(&m_peer), &len);
    const std::string peerName = ftpdPeerName(ntohl(m_peer.sin_addr.s_addr), m_engine->config.lookupHosts);
    const unsigned peerPort = ntohs(m_peer.sin_port);
    log(ftpdFormat("Incoming connection from %s:%u.", peerName.c_str(), peerPort));
    reply(ftpdFormat("220-%s\r\n220-You are connecting from %s:%u.\r\n220 Proceed with login.\r\n",
                     m_engine->banner.c_str(), peerName.c_str(), peerPort));
    len = sizeof m_local;
    ::getsockname(m_ctrl, reinterpret_cast<sockaddr *>(&m_local), &len);

    while (!m_replyFailed) {
        std::string line;
        const long count = recvLine(line);
        if (count < 0 && m_noTransferEnded) {
            reply(ftpdFormat("421 No transfer within %u s; connection closed.\r\n", m_engine->config.noTransferTimeout));
            log(ftpdFormat("No transfer within %u s; connection closed.", m_engine->config.noTransferTimeout));
            break;
        }
        if (count < 0) {
            reply("421 Connection timed out.\r\n");
            break;
        }
        if (count > static_cast<long>(kLineLimit)) {
            reply("500 Command line too long.\r\n");
            continue;
        }
        std::string command, argument;
        ftpdSplitCommand(line, command, argument);
        if (!dispatch(command, argument))
            break;
    }

    closePassive();
    logout();
    log("Connection closed.");
}

} // namespace

bool ftpdSend(int socket, const std::string &text)
{
    return sendAll(socket, text.data(), text.size());
}

std::string ftpdPeerName(unsigned addressHostOrder, bool lookup)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(addressHostOrder);
    char host[NI_MAXHOST] = {0};
    if (!lookup || ::getnameinfo(reinterpret_cast<sockaddr *>(&a), sizeof a, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    std::string name = host;
    if (name.size() > 63)
        name.resize(63);
    return name;
}

void ftpdSessionThread(std::shared_ptr<FtpdEngine> engine, FtpdSessionSlot *slot)
{
    {
        Session session(engine, slot);
        session.run();
    }
    std::lock_guard<std::mutex> g(engine->lock);
    ::close(slot->controlFd);
    slot->controlFd = -1;
    slot->done = true;
    engine->forgetOpen(slot->peerAddress);
    ++engine->doneSlots;
    engine->connections.fetch_sub(1);
    engine->sessionEnded.notify_all();
}
