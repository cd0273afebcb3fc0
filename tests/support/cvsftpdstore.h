#ifndef CVSFTPDSTORE_H
#define CVSFTPDSTORE_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

// Debian's vsftpd as an FTP store for tests: listens on a free loopback port over a temporary
// root, lets the anonymous user log in with one of the given passwords only (so a wrong password
// is refused), and lets it create folders and upload files. The log counts the logins.
class CVsftpdStore
{
public:
    CVsftpdStore();
    ~CVsftpdStore();

    // Starts the server; false (with the reason in error()) when vsftpd cannot run here.
    bool start(const QStringList &passwords = {QStringLiteral("s3cret")});
    void stop();
    bool isRunning() const;
    QString error() const { return m_error; }

    quint16 port() const { return m_port; }
    // The root the anonymous user sees as "/".
    QString root() const;
    // ftp://anonymous:<password>@127.0.0.1:<port>/<folder>/ (the folder may be empty).
    QString url(const QString &folder, const QString &password = QString()) const;
    // Creates a folder under the root that the anonymous user may write into.
    bool makeFolder(const QString &folder) const;

    // Successful and refused logins seen so far.
    int logins() const;
    int failedLogins() const;

    // Freezes (SIGSTOP) or thaws every session process: the connections stay open and silent.
    // With the listener too, new connections are taken by the system but never greeted.
    int freezeSessions(bool listenerToo = false);
    void thawSessions();

private:
    QList<qint64> sessionPids() const;
    QString log() const;

    QTemporaryDir m_dir;
    QProcess *m_process = nullptr;
    quint16 m_port = 0;
    QStringList m_passwords;
    QList<qint64> m_frozen;
    QString m_error;
};

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
quint16 freeLoopbackPort();

#endif // CVSFTPDSTORE_H
