#ifndef NETNSLAB_H
#define NETNSLAB_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <unistd.h>
#include <vector>

// A small network of network namespaces for one test suite: it makes the namespaces and links
// with the `ip` tool, runs fake peers inside them, moves the calling thread into one of them and,
// on tearDown(), undoes all of it (back home, peers stopped, namespaces deleted).
class NetnsLab
{
public:
    NetnsLab() = default;
    NetnsLab(const NetnsLab &) = delete;
    NetnsLab &operator=(const NetnsLab &) = delete;
    ~NetnsLab() { tearDown(); }

    // Runs `ip` with these arguments; false (and the tool's complaint in *error) when it fails.
    static bool ip(const QStringList &args, QString *error = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral("ip"), args);
        if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            if (error)
                *error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed() + p.errorString();
            return false;
        }
        return true;
    }

    static QString peerProgram() { return QStringLiteral(KARVELLO_BINARY_DIR "/tests/support/karv_fakepeer"); }

    // Deletes namespaces named like `pattern` (its first group is the pid of the run that made
    // them) whose process is gone: what a crashed earlier run left behind.
    static void removeStale(const QRegularExpression &pattern)
    {
        QProcess list;
        list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
        list.waitForFinished(15000);
        const QStringList lines = QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = pattern.match(line);
            if (m.hasMatch() && !QFileInfo::exists(QStringLiteral("/proc/") + m.captured(1)))
                ip({QStringLiteral("netns"), QStringLiteral("del"), line.section(QLatin1Char(' '), 0, 0)});
        }
    }

    // Makes the first namespace. Empty when that worked; otherwise why not. The suites run as root
    // or in a user namespace of their own (tests/support/userns-run.sh), so a refusal is a failure,
    // as is a missing ip tool (the set-up installs iproute2).
    QString begin(const QString &ns)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            return QStringLiteral("the ip tool is missing: run the set-up as root (it installs iproute2)");
        QString error;
        if (!addNamespace(ns, &error))
            return QStringLiteral("no network namespace could be made (run the suite through ctest, which gives "
                                  "a user other than root a user namespace of its own): ")
                   + error;
        return QString();
    }

    bool addNamespace(const QString &ns, QString *error)
    {
        if (!ip({QStringLiteral("netns"), QStringLiteral("add"), ns}, error))
            return false;
        m_namespaces << ns;
        return true;
    }

    // Runs each `ip` command in turn; on the first failure *error names the command and why.
    static bool run(const QList<QStringList> &steps, QString *error)
    {
        for (const QStringList &s : steps) {
            QString why;
            if (!ip(s, &why)) {
                *error = s.join(QLatin1Char(' ')) + QStringLiteral(": ") + why;
                return false;
            }
        }
        return true;
    }

    // Joins three namespaces made with addNamespace on one network (`net` is the first three
    // numbers of its addresses, `prefix` its length: a /24 unless told otherwise): a veth pair from
    // `a` to a bridge in `b`, a second pair from that bridge to `c`; `a` holds net.1, the bridge
    // net.2, `c` net.3, every link up (loopbacks too). The links' names end in `tag` (the bridge is
    // "kbr" + tag); *aLink receives the name of `a`'s end. False with *error naming the step that
    // failed.
    static bool joinThree(const QString &a, const QString &b, const QString &c, const QString &net,
                          const QString &tag, QString *aLink, QString *error, int prefix = 24)
    {
        const QString len = QLatin1Char('/') + QString::number(prefix);
        const QString vA = QStringLiteral("kvA") + tag, vB = QStringLiteral("kvB") + tag;
        const QString cB = QStringLiteral("kwB") + tag, cC = QStringLiteral("kwC") + tag;
        const QString br = QStringLiteral("kbr") + tag;
        *aLink = vA;
        const bool made = run({
                       {"link", "add", vA, "netns", a, "type", "veth", "peer", "name", vB, "netns", b},
                       {"link", "add", cB, "netns", b, "type", "veth", "peer", "name", cC, "netns", c},
                       {"-n", b, "link", "add", br, "type", "bridge"},
                       {"-n", b, "link", "set", vB, "master", br},
                       {"-n", b, "link", "set", cB, "master", br},
                       {"-n", a, "addr", "add", net + QStringLiteral(".1") + len, "dev", vA},
                       {"-n", b, "addr", "add", net + QStringLiteral(".2") + len, "dev", br},
                       {"-n", c, "addr", "add", net + QStringLiteral(".3") + len, "dev", cC},
                       {"-n", a, "link", "set", "lo", "up"},
                       {"-n", b, "link", "set", "lo", "up"},
                       {"-n", c, "link", "set", "lo", "up"},
                       {"-n", b, "link", "set", vB, "up"},
                       {"-n", b, "link", "set", cB, "up"},
                       {"-n", b, "link", "set", br, "up"},
                       {"-n", c, "link", "set", cC, "up"},
                       {"-n", a, "link", "set", vA, "up"},
                   },
                   error);
        // A link set up is not yet running: the kernel reports its carrier up to a second later,
        // and a program started in that second finds no usable interface.
        return made && waitRunning(a, vA, error) && waitRunning(b, br, error) && waitRunning(c, cC, error);
    }

    // Waits until `link` in namespace `ns` is up with its carrier (what a program sees as running),
    // five seconds at most. False with *error saying which link did not come up.
    static bool waitRunning(const QString &ns, const QString &link, QString *error)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QProcess p;
            p.start(QStringLiteral("ip"), {QStringLiteral("-n"), ns, QStringLiteral("-o"), QStringLiteral("link"),
                                           QStringLiteral("show"), QStringLiteral("dev"), link});
            p.waitForFinished(15000);
            const QString line = QString::fromLocal8Bit(p.readAllStandardOutput());
            if (line.contains(QLatin1String("LOWER_UP")) && line.contains(QLatin1String("state UP")))
                return true;
            usleep(50000);
        }
        *error = QStringLiteral("%1 in %2 did not come up").arg(link, ns);
        return false;
    }

    // The three namespaces most suites need, named <stem>A/B/C<pid> (those a crashed earlier run
    // of the same stem left are removed first), made and joined by joinThree on `net`. Empty when
    // done; else why not.
    QString beginThree(const QString &stem, const QString &net, const QString &tag, QString *aLink, int prefix = 24)
    {
        const QString id = QString::number(QCoreApplication::applicationPid());
        removeStale(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(stem) + QStringLiteral("[ABC](\\d+)")));
        m_three = QStringList{stem + QLatin1Char('A') + id, stem + QLatin1Char('B') + id, stem + QLatin1Char('C') + id};
        QString why = begin(m_three[0]);
        if (!why.isEmpty())
            return why;
        if (!addNamespace(m_three[1], &why) || !addNamespace(m_three[2], &why)
            || !joinThree(m_three[0], m_three[1], m_three[2], net, tag, aLink, &why, prefix))
            return why.isEmpty() ? QStringLiteral("joining the namespaces failed") : why;
        return QString();
    }
    // The names beginThree gave: 0 the first (`a`), 1 the bridge's, 2 the third.
    QString three(int i) const { return m_three.value(i); }

    // Starts the fake peer with these arguments inside `ns` and waits for its READY line. The lab
    // stops it on tearDown(); null when it did not start.
    QProcess *startPeer(const QString &ns, const QStringList &args)
    {
        m_peers.emplace_back(new QProcess);
        QProcess &p = *m_peers.back();
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, peerProgram()}
                                          + args);
        if (!p.waitForStarted(10000))
            return nullptr;
        QElapsedTimer t;
        t.start();
        while (!p.canReadLine() && p.state() == QProcess::Running && t.elapsed() < 20000)
            p.waitForReadyRead(200);
        return p.readLine().startsWith("READY") ? &p : nullptr;
    }

    // From here on the calling thread's sockets live in `ns`.
    bool enter(const QString &ns)
    {
        if (m_homeNs < 0)
            m_homeNs = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int fd = ::open(qPrintable(QStringLiteral("/var/run/netns/") + ns), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        m_entered = m_entered || entered;
        return entered;
    }

    void tearDown()
    {
        if (m_entered && m_homeNs >= 0)
            ::setns(m_homeNs, CLONE_NEWNET);
        m_entered = false;
        if (m_homeNs >= 0)
            ::close(m_homeNs);
        m_homeNs = -1;
        for (const std::unique_ptr<QProcess> &p : m_peers) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
        m_peers.clear();
        for (const QString &ns : qAsConst(m_namespaces))
            ip({QStringLiteral("netns"), QStringLiteral("del"), ns});
        m_namespaces.clear();
    }

private:
    QStringList m_namespaces;
    QStringList m_three;
    std::vector<std::unique_ptr<QProcess>> m_peers;
    int m_homeNs = -1;
    bool m_entered = false;
};

#endif
