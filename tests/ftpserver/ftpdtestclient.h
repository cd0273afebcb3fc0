#ifndef FTPDTESTCLIENT_H
#define FTPDTESTCLIENT_H

// A raw FTP client for tests: plain blocking sockets with time-outs, so a test can send any bytes,
// hostile ones included, and read each reply exactly as the server wrote it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

class FtpdTestSocket
{
public:
    FtpdTestSocket() = default;
    explicit FtpdTestSocket(int fd) : m_fd(fd) {}
    ~FtpdTestSocket() { close(); }
    FtpdTestSocket(const FtpdTestSocket &) = delete;
    FtpdTestSocket &operator=(const FtpdTestSocket &) = delete;

    // `from` (host byte order, 0: any) is the local address the connection leaves from.
    bool connectTo(quint16 port, quint32 address = 0x7F000001u, quint32 from = 0)
    {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Before connecting, so the window offered to the server stays this small.
        if (m_receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &m_receiveBuffer, sizeof m_receiveBuffer);
        if (from != 0) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(from);
            if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
                return false;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        a.sin_port = htons(port);
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_buffer.clear();
    }
    int fd() const { return m_fd; }
    // A small receive buffer for the next connection: a client that does not read then stalls the
    // server after a few kilobytes instead of after megabytes.
    void setReceiveBuffer(int bytes) { m_receiveBuffer = bytes; }

    // Sends as much of `bytes` as the connection takes, waiting at most `stallMs` for room each time;
    // the count sent. For clients that never read, whose sends stop once the server stops reading.
    qsizetype sendWhatFits(const QByteArray &bytes, int stallMs = 500)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                break;
            pollfd p{m_fd, POLLOUT, 0};
            if (errno != EINTR && ::poll(&p, 1, stallMs) <= 0)
                break;
        }
        return done;
    }

    // Closes with a reset instead of an orderly end.
    void reset()
    {
        if (m_fd >= 0) {
            const linger abrupt{1, 0};
            ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
        }
        close();
    }

    bool send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Reads what arrives within the time-out; empty on time-out, closed connection or error.
    QByteArray readSome(int timeoutMs = 10000)
    {
        if (!m_buffer.isEmpty()) {
            QByteArray out = m_buffer;
            m_buffer.clear();
            return out;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return QByteArray();
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    }

    // One line without its CR LF; a null array on time-out or when the peer closed.
    QByteArray readLine(int timeoutMs = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int nl = m_buffer.indexOf('\n');
            if (nl >= 0) {
                QByteArray line = m_buffer.left(nl);
                m_buffer.remove(0, nl + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return QByteArray();
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                return QByteArray();
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return QByteArray();
            m_buffer.append(buf, int(n));
        }
    }

    // Everything until the peer closes (or the time-out).
    QByteArray readAll(int timeoutMs = 20000)
    {
        QByteArray out = m_buffer;
        m_buffer.clear();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return out;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                return out;
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return out;
            out.append(buf, int(n));
        }
    }

    // True when the peer has closed the connection (a read gives end of file) within the time-out.
    bool closedByPeer(int timeoutMs = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                return false;
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return true;
        }
    }

private:
    int m_fd = -1;
    int m_receiveBuffer = 0;
    QByteArray m_buffer;
};

// A control connection that speaks in whole replies.
class FtpdTestClient : public FtpdTestSocket
{
public:
    // The full reply (every line joined by "\n"), multi-line replies included.
    QByteArray reply(int timeoutMs = 10000)
    {
        QByteArray all;
        QByteArray first = readLine(timeoutMs);
        if (first.isNull())
            return QByteArray();
        all = first;
        if (first.size() >= 4 && first[3] == '-') {
            const QByteArray code = first.left(3);
            for (;;) {
                QByteArray line = readLine(timeoutMs);
                if (line.isNull())
                    break;
                all += '\n' + line;
                if (line.size() >= 4 && line.startsWith(code) && line[3] == ' ')
                    break;
            }
        }
        return all;
    }
    QByteArray command(const QByteArray &line, int timeoutMs = 10000)
    {
        if (!send(line + "\r\n"))
            return QByteArray();
        return reply(timeoutMs);
    }
    // Connects and reads the greeting; true when it ends with the 220 line.
    bool greet(quint16 port)
    {
        if (!connectTo(port))
            return false;
        const QByteArray g = reply();
        return g.endsWith("220 Proceed with login.");
    }
    bool login(quint16 port, const QByteArray &user, const QByteArray &password)
    {
        if (!greet(port))
            return false;
        const QByteArray r = command("USER " + user);
        if (r.startsWith("230"))
            return true;
        return command("PASS " + password).startsWith("230");
    }
    // PASV and a connected data socket.
    bool passive(FtpdTestSocket &data)
    {
        const QByteArray r = command("PASV");
        const int open = r.indexOf('('), close = r.indexOf(')');
        if (!r.startsWith("227") || open < 0 || close < open)
            return false;
        const QList<QByteArray> n = r.mid(open + 1, close - open - 1).split(',');
        if (n.size() != 6)
            return false;
        const quint32 addr = (n[0].toUInt() << 24) | (n[1].toUInt() << 16) | (n[2].toUInt() << 8) | n[3].toUInt();
        return data.connectTo(quint16(n[4].toUInt() * 256 + n[5].toUInt()), addr);
    }
};

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#endif
