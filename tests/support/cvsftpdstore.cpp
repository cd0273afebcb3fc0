/*
 * Runs a real vsftpd on a loopback port for tests, with its files, configuration and log in one
 * temporary folder. start() writes the password list and configuration, launches the server as a
 * child process and waits until the port answers; url() then builds addresses from the same port
 * and passwords. Sessions are found through /proc as descendants of that child, which freezing and
 * stopping both rely on. Login counts are read from the server's log.
 */
#include "cvsftpdstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace {

const char VsftpdPath[] = "/usr/sbin/vsftpd";

// Truncates first, so each new attempt in start() replaces the previous configuration. True only
// if write() accepted the whole text.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Parent pid of a process, from /proc/<pid>/stat (the field after the parenthesised name).
qint64 parentOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The name may itself hold spaces or parentheses, so the last ")" is the one that ends it. In
    // "42 (vsftpd) S 17 ..." the rest splits into "S", "17" and so on, which makes field 1 the
    // parent.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

// Blocks for up to 200 ms. It tells only that something listens on the port, not what.
bool portAnswers(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    return probe.waitForConnected(200);
}

} // namespace

// Port 0 lets the system choose. The listener closes on return, so the port is merely likely to be
// free afterwards; 0 means that listening failed.
quint16 freeLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

CVsftpdStore::CVsftpdStore() = default;

// Stops the server while the folder it works in still exists, as members are destroyed after this
// body.
CVsftpdStore::~CVsftpdStore()
{
    stop();
}

QString CVsftpdStore::root() const
{
    return m_dir.path() + QStringLiteral("/root");
}

bool CVsftpdStore::start(const QStringList &passwords)
{
    stop();
    if (!QFile::exists(QLatin1String(VsftpdPath))) {
        m_error = QStringLiteral("vsftpd is not installed (Debian package vsftpd)");
        return false;
    }
    if (!m_dir.isValid() || !QDir().mkpath(root())) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_passwords = passwords;
    // Adds search permission for group and others, without which an account other than the owner
    // could not reach root() inside this folder.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ExeGroup);
    // One password per line: with secure_email_list_enable, vsftpd admits an anonymous login only
    // with a password from this file.
    writeText(m_dir.path() + QStringLiteral("/passwords"), passwords.join(QLatin1Char('\n')).toUtf8() + '\n');

    // A port found free may be taken before vsftpd binds it: a few attempts.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        // background=NO matters to the rest of the class: the started process stays the listener
        // itself, so its state and pid can be used by isRunning() and sessionPids().
        const QByteArray conf = "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port="
                                + QByteArray::number(m_port)
                                + "\nbackground=NO\nanonymous_enable=YES\nanon_root=" + root().toUtf8()
                                + "\nlocal_enable=NO\nwrite_enable=YES\nanon_upload_enable=YES\n"
                                  "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\nanon_umask=022\n"
                                  "secure_email_list_enable=YES\nemail_password_file="
                                + m_dir.path().toUtf8()
                                + "/passwords\nseccomp_sandbox=NO\nrun_as_launching_user=YES\n"
                                  "xferlog_enable=YES\nxferlog_std_format=NO\nvsftpd_log_file="
                                + m_dir.path().toUtf8()
                                + "/vsftpd.log\nconnect_from_port_20=NO\nmax_per_ip=50\nmax_clients=50\n"
                                  "idle_session_timeout=120\ndata_connection_timeout=120\n";
        const QString confPath = m_dir.path() + QStringLiteral("/vsftpd.conf");
        writeText(confPath, conf);
        m_process = new QProcess;
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        m_process->start(QLatin1String(VsftpdPath), {confPath});
        // A program that can't be launched fails at once, since another port would not help.
        if (!m_process->waitForStarted(3000)) {
            m_error = QStringLiteral("vsftpd did not start");
            delete m_process;
            m_process = nullptr;
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        // waitForStarted() tells that the process runs, not that it listens yet, so the port is
        // polled for up to 3 seconds.
        while (clock.elapsed() < 3000 && m_process->state() == QProcess::Running && !portAnswers(m_port))
            QThread::msleep(20);
        if (m_process->state() == QProcess::Running && portAnswers(m_port)) {
            m_error.clear();
            return true;
        }
        // The failed process is ended and deleted before the next port is tried, so m_process is
        // null whenever start() returns false.
        m_process->kill();
        m_process->waitForFinished(2000);
        delete m_process;
        m_process = nullptr;
    }
    m_error = QStringLiteral("vsftpd did not listen on a loopback port");
    return false;
}

bool CVsftpdStore::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

// Collects children and deeper descendants of the listener, without the listener itself. The list
// of processes is read once, so a session forked later is missing.
QList<qint64> CVsftpdStore::sessionPids() const
{
    QList<qint64> found;
    if (!isRunning())
        return found;
    QList<qint64> parents{m_process->processId()};
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One pass can miss a child listed before its parent. With listener 100, its child 300 and
    // that one's child 200, the first pass finds 300 and the second 200; a pass that adds nothing
    // ends the search.
    bool more = true;
    while (more) {
        more = false;
        for (const QString &entry : entries) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            if (!isPid || parents.contains(pid))
                continue;
            if (parents.contains(parentOf(pid))) {
                parents << pid;
                found << pid;
                more = true;
            }
        }
    }
    return found;
}

void CVsftpdStore::stop()
{
    // A process held by SIGSTOP would not act on the terminate request until it is continued.
    thawSessions();
    if (!m_process)
        return;
    // Must be taken while the listener lives: once it is gone its children get another parent and
    // can't be traced.
    const QList<qint64> sessions = sessionPids();
    m_process->terminate();
    if (!m_process->waitForFinished(2000)) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    // Ending the listener need not end its sessions, so they are killed one by one.
    for (qint64 pid : sessions)
        ::kill(pid_t(pid), SIGKILL);
    delete m_process;
    m_process = nullptr;
}

QString CVsftpdStore::url(const QString &folder, const QString &password) const
{
    const QString pw = password.isEmpty() ? m_passwords.value(0) : password;
    QString u = QStringLiteral("ftp://anonymous:%1@127.0.0.1:%2/").arg(pw).arg(m_port);
    if (!folder.isEmpty())
        u += folder + QLatin1Char('/');
    return u;
}

bool CVsftpdStore::makeFolder(const QString &folder) const
{
    const QString path = root() + QLatin1Char('/') + folder;
    if (!QDir().mkpath(path))
        return false;
    // Set explicitly because the umask limits what mkpath() grants. For a nested path only the
    // last folder is opened up.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                           | QFile::WriteOther | QFile::ExeOther);
}

// Empty while there is no log file. Nothing here clears the log between starts, so the login
// counts can include earlier runs.
QString CVsftpdStore::log() const
{
    QFile f(m_dir.path() + QStringLiteral("/vsftpd.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int CVsftpdStore::logins() const
{
    return log().count(QLatin1String("OK LOGIN"));
}

int CVsftpdStore::failedLogins() const
{
    return log().count(QLatin1String("FAIL LOGIN"));
}

// Frozen processes keep their connections open but answer nothing. Only pids that took the signal
// are remembered for thawSessions(), while the result counts all that were found, including the
// listener if asked for.
int CVsftpdStore::freezeSessions(bool listenerToo)
{
    QList<qint64> sessions = sessionPids();
    if (listenerToo && isRunning())
        sessions << m_process->processId();
    for (qint64 pid : sessions) {
        if (::kill(pid_t(pid), SIGSTOP) == 0)
            m_frozen << pid;
    }
    return sessions.size();
}

// Clearing the list makes a second call harmless, which stop() needs since it calls this every
// time.
void CVsftpdStore::thawSessions()
{
    for (qint64 pid : qAsConst(m_frozen))
        ::kill(pid_t(pid), SIGCONT);
    m_frozen.clear();
}
