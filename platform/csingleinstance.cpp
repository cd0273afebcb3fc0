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
#include <cstring>
#include <sys/socket.h>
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

// One attempt: connect, write the request, close. Plain POSIX, so it works before (and without) an
// application object.
bool sendOnce(const QByteArray &path)
{
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= int(sizeof addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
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
        QLocalServer::removeServer(socketPath());
    }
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
    const bool told = sendShowRequest(socketPath(), 2000);
    qDebug() << "single instance: already running; show request" << (told ? "sent" : "not delivered");
    return false;
}

bool CSingleInstance::sendShowRequest(const QString &socketPath, int timeoutMs)
{
    const QByteArray path = QFile::encodeName(socketPath);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (sendOnce(path))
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
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath())) {
        qDebug() << "single instance: cannot listen on" << socketPath() << server->errorString();
        delete server;
        return false;
    }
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
