#include "csingleinstance.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char kShowRequest[] = "show\n";

QString defaultFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

// A Unix socket's path holds at most 107 bytes, far less than a folder may take (a build tree,
// a home folder on a network share). A path too long is reached through the folder itself: the
// folder is opened and the socket named inside it through /proc/self/fd/<n>/, which any folder
// depth fits. Both instances do the same, and the socket stays where its lock is. <n> must stay
// open while the address is used.
class SocketAddress
{
public:
    explicit SocketAddress(const QString &socketPath)
    {
        std::memset(&m_addr, 0, sizeof m_addr);
        m_addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        if (path.isEmpty() || path.contains('\0'))
            return;
        if (path.size() < int(sizeof m_addr.sun_path)) {
            set(path);
            return;
        }
        const int slash = path.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
        const QByteArray name = path.mid(slash + 1);
        m_folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folderFd < 0)
            return;
        set("/proc/self/fd/" + QByteArray::number(m_folderFd) + '/' + name);
    }
    ~SocketAddress()
    {
        if (m_folderFd >= 0)
            ::close(m_folderFd);
    }
    SocketAddress(const SocketAddress &) = delete;
    SocketAddress &operator=(const SocketAddress &) = delete;

    bool isValid() const { return m_addr.sun_path[0] != 0; }
    const sockaddr *addr() const { return reinterpret_cast<const sockaddr *>(&m_addr); }
    socklen_t size() const { return socklen_t(sizeof m_addr); }
    // The folder held open for the address, or -1; the caller takes it over.
    int takeFolderFd()
    {
        const int fd = m_folderFd;
        m_folderFd = -1;
        return fd;
    }

private:
    void set(const QByteArray &path)
    {
        if (path.size() < int(sizeof m_addr.sun_path))
            std::memcpy(m_addr.sun_path, path.constData(), size_t(path.size()));
    }
    sockaddr_un m_addr;
    int m_folderFd = -1;
};

// One attempt: connect, write the request, close. Plain POSIX, so it works before (and without) an
// application object.
bool sendOnce(const QString &socketPath)
{
    const SocketAddress addr(socketPath);
    if (!addr.isValid())
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = ::connect(fd, addr.addr(), addr.size()) == 0;
    if (ok) {
        const size_t len = sizeof kShowRequest - 1;
        ssize_t n;
        do {
            n = ::send(fd, kShowRequest, len, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        ok = n == ssize_t(len);
    }
    ::close(fd);
    return ok;
}

} // namespace

CSingleInstance::CSingleInstance(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? defaultFolder() : folder)
    , m_name(name)
{
}

CSingleInstance::~CSingleInstance()
{
    if (p_server) {
        p_server->close();
        delete p_server;
        QLocalServer::removeServer(socketPath());
    }
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    delete p_lock; // unlocks
}

QString CSingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".lock"));
}

QString CSingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
}

bool CSingleInstance::acquire()
{
    if (p_lock)
        return true;
    QDir().mkpath(m_folder);
    auto *lock = new QLockFile(lockPath());
    // Only a lock whose owner has died counts as stale, however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        p_lock = lock;
        return true;
    }
    const QLockFile::LockError err = lock->error();
    delete lock;
    if (err != QLockFile::LockFailedError) {
        qDebug() << "single instance: cannot use the lock" << lockPath() << "- starting unguarded";
        return true;
    }
    m_showDelivered = sendShowRequest(socketPath(), 2000);
    qDebug() << "single instance: already running; show request" << (m_showDelivered ? "sent" : "not delivered");
    return false;
}

bool CSingleInstance::sendShowRequest(const QString &socketPath, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (sendOnce(socketPath))
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
}

bool CSingleInstance::listen()
{
    if (p_server)
        return true;
    // A socket file left by an instance that died is ours to replace: we hold the lock.
    QLocalServer::removeServer(socketPath());
    SocketAddress addr(socketPath());
    const int fd = addr.isValid() ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    bool ok = fd >= 0 && ::bind(fd, addr.addr(), addr.size()) == 0;
    // Only this user may ask: the socket is closed to others before it takes a connection.
    ok = ok && ::chmod(QFile::encodeName(socketPath()).constData(), S_IRUSR | S_IWUSR) == 0;
    ok = ok && ::listen(fd, 16) == 0;
    auto *server = ok ? new QLocalServer(this) : nullptr;
    // The server names the socket by the address it was bound to and removes that file when it
    // closes: a folder reached through its descriptor stays open as long as the server.
    if (!server || !server->listen(qintptr(fd))) {
        const QString why = server ? server->errorString() : QString::fromLocal8Bit(std::strerror(errno));
        qDebug() << "single instance: cannot listen on" << socketPath() << why;
        delete server;
        if (fd >= 0) {
            ::close(fd);
            QLocalServer::removeServer(socketPath());
        }
        return false;
    }
    m_folderFd = addr.takeFolderFd();
    p_server = server;
    connect(p_server, &QLocalServer::newConnection, this, &CSingleInstance::readRequest);
    return true;
}

void CSingleInstance::readRequest()
{
    while (QLocalSocket *sock = p_server->nextPendingConnection()) {
        connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
        auto handle = [this, sock]() {
            // Only the one short request is understood; anything else is dropped.
            if (sock->bytesAvailable() <= 0)
                return;
            const QByteArray data = sock->read(64);
            if (data.startsWith("show")) {
                qDebug() << "single instance: show requested";
                emit showRequested();
            }
            sock->disconnectFromServer();
        };
        connect(sock, &QLocalSocket::readyRead, this, handle);
        handle();
    }
}
