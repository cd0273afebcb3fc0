#ifndef BUSYGUARD_H
#define BUSYGUARD_H

#include <QObject>
#include <QString>
#include <QStringList>

// The program's busy state. Every call that pumps the event loop while it waits (reply waits,
// the progress and wait boxes, the FTP address acknowledgement, plain delays) and every window
// action that runs such waits (sending a screen) holds a CBusyGuard for as long as it runs; so
// does work that waits on timers while the operator must not free what it uses (the device
// search and its network restart hold theirs until they end). While one is held,
// the actions that would free what a waiting caller still uses (the device list, the projects,
// the selection) must not start: the main window disables them on busyChanged(true) and enables
// them again on busyChanged(false), and checks busy() before it starts one of them. Work that
// needs no wait of the operator's (the music volume's retries, for one) runs from timers and
// never takes the busy state: the window would grey itself for nothing.
class CBusyState : public QObject
{
    Q_OBJECT
public:
    static CBusyState *instance();

    // Some guard is held.
    static bool busy();
    // A guard with this name is held (for example "send" or "search").
    static bool running(const QString &what);
    // The names of the named guards held now, oldest first.
    static QStringList runningWork();

signals:
    // The first guard was taken (true) or the last one released (false).
    void busyChanged(bool busy);

private:
    friend class CBusyGuard;
    explicit CBusyState(QObject *parent = nullptr);
    void enter(const QString &what);
    void leave(const QString &what);

    int m_depth = 0;
    QStringList m_work;
};

// Holds the busy state from construction to destruction. Guards nest.
class CBusyGuard
{
public:
    // what: the name of the work (an action that others must not overlap), or empty for a wait.
    explicit CBusyGuard(const QString &what = QString());
    ~CBusyGuard();
    CBusyGuard(const CBusyGuard &) = delete;
    CBusyGuard &operator=(const CBusyGuard &) = delete;

private:
    QString m_what;
};

// The names of the window's long actions.
namespace BusyWork {
extern const QString Send;
extern const QString Search;
extern const QString UsbExport;
}

#endif // BUSYGUARD_H
