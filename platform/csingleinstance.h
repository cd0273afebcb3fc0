#ifndef CSINGLEINSTANCE_H
#define CSINGLEINSTANCE_H

#include <QObject>
#include <QString>

class QLocalServer;
class QLockFile;

// Keeps the editor to one running instance per user: the first instance holds a lock file and
// listens on a local socket next to it; a later start finds the lock taken, asks the running
// instance to show itself and quits. No instance is ever terminated by another: a window may be
// hidden for good reasons (saving, logging in again) and holds unsaved work.
//
// A lock left by a process that no longer runs is taken over. The folder may be of any depth: a
// socket path longer than a Unix socket's address holds is reached through the folder's descriptor.
class CSingleInstance : public QObject
{
    Q_OBJECT
public:
    // folder: where the lock and the socket live; empty means the user's runtime folder.
    explicit CSingleInstance(const QString &name = QStringLiteral("Karvello"),
                             const QString &folder = QString(), QObject *parent = nullptr);
    ~CSingleInstance() override;

    // True when this process is the one instance (or the guard cannot work here, in which case the
    // start goes on). False when another instance holds the lock; it has then been asked to show
    // itself (showRequestDelivered says whether the request reached it), and the caller should
    // end. Needs no application object.
    bool acquire();

    // After acquire() returned false: whether the running instance took the show request.
    bool showRequestDelivered() const { return m_showDelivered; }

    // Starts accepting show requests; call once the application object exists. False when the
    // socket cannot be opened (requests are then lost, nothing else changes).
    bool listen();

    QString lockPath() const;
    QString socketPath() const;

    // Sends one show request to the instance listening at socketPath, retrying for up to
    // timeoutMs while that instance is still starting. True when the request was delivered.
    static bool sendShowRequest(const QString &socketPath, int timeoutMs);

signals:
    void showRequested();

private:
    void readRequest();

    QString m_folder;
    QString m_name;
    QLockFile *p_lock = nullptr;
    bool m_showDelivered = false;
    QLocalServer *p_server = nullptr;
    // The socket's folder, held open while the socket is reached through it (a path too long).
    int m_folderFd = -1;
};

#endif // CSINGLEINSTANCE_H
