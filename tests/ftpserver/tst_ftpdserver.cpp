// The FTP server engine over raw sockets on a free loopback port: reply texts, data connections,
// transfers with ABOR and REST, renames, limits, hostile command lines and paths, and the stop.

#include "tallowd.h"
#include "ftpdtestclient.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QScopeGuard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

bool makeSparse(const QString &path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

// 40 MiB in which every four-byte word differs from its neighbours, so a shifted, repeated or lost
// piece shows.
QByteArray largeContent()
{
    static QByteArray content;
    if (content.isEmpty()) {
        content.resize(40 << 20);
        quint32 x = 12345;
        for (int i = 0; i < content.size(); i += 4) {
            x = x * 1664525u + 1013904223u;
            std::memcpy(content.data() + i, &x, 4);
        }
    }
    return content;
}


// Descriptors the process holds: the server runs in it, so what a session leaves open shows here.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

// Reads the socket until it ends: 0 for an orderly end of file, the error (ECONNRESET ...) for a
// broken one, -1 when it has not ended within the time-out. `bytes` counts what was read.
int readToEnd(int fd, qint64 &bytes, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    char buf[65536];
    while (t.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(timeoutMs - t.elapsed())) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0)
            return 0;
        if (n < 0 && errno != EINTR)
            return errno;
        if (n > 0)
            bytes += n;
    }
    return -1;
}

// A listening socket on loopback whose queue is full: the system drops further connection attempts
// to it without an answer, like a host that has gone away.
struct Unanswering
{
    int listener = -1;
    std::vector<int> fillers;
    quint16 port = 0;

    bool open()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000001);
        socklen_t len = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 0) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return false;
        port = ntohs(a.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(f, reinterpret_cast<sockaddr *>(&a), sizeof a);
            fillers.push_back(f);
        }
        QThread::msleep(100);
        return true;
    }
    ~Unanswering()
    {
        for (int f : fillers)
            ::close(f);
        if (listener >= 0)
            ::close(listener);
    }
};
} // namespace

Q_DECLARE_METATYPE(FtpSendPath)

namespace {
const int kManyEntries = 20000;
}

class TestFtpdServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_down, m_outside, m_conf, m_log;
    quint16 m_port = 0;

    QString confText(const QByteArray &extra = QByteArray())
    {
        return QString(
                   "BindInterface Local\n"
                   "CommandTimeout 300\n"
                   "ConnectTimeout 2\n"
                   "NoTransferTimeout 900\n"
                   "LookupHosts Off\n"
                   // Set here, since a start keeps what an earlier start's file set.
                   "MaxConnections 20\n"
                   // Every client here comes from 127.0.0.1, one after the other, and a busy machine can
                   // be slow to end the sessions before: only the per-address test sets its own limit.
                   "MaxConnectionsPerAddress 20\n"
                   "%1\n"
                   "<User test>\n"
                   "  Password 804731\n"
                   "  Mount / \"%2\"\n"
                   // A mount whose name holds a line break: no listing may show it.
                   "  Mount \"/crlf/bad\\nmount\" \"%2/list\"\n"
                   "  Allow / All\n"
                   "  Deny /ro Write Admin\n"
                   "</User>\n"
                   "<User reader>\n"
                   "  Password r\n"
                   "  Mount / \"%2\"\n"
                   "  Allow / Read List\n"
                   "</User>\n"
                   "<User anon>\n"
                   "  Mount / \"%2\"\n"
                   "  Allow / Read List\n"
                   "</User>\n")
            .arg(QString::fromLatin1(extra), m_down);
    }

    bool start(const QByteArray &extra = QByteArray(), FtpSendPath sendPath = FtpSendPath::KernelCopy)
    {
        stopFtpServer();
        if (!writeFile(m_conf, confText(extra).toUtf8()))
            return false;
        if (!startFtpServer(m_conf.toStdString(), m_log.toStdString(), 0, sendPath))
            return false;
        m_port = ftpServerPort();
        return m_port != 0;
    }

    // The server waits on a transfer that the client does not read. With ABOR (the server started
    // with a data time-out of an hour, kStalledAbortConf) the transfer must end with 426 and 226:
    // within the minute given here nothing else can end it. Without ABOR it must end with 426 by
    // the data time-out (2 s), not before `atLeastMs` from now; the command time-out (300 s) is
    // the only other end, and comes far beyond the minute given.
    void endStalledTransfer(FtpdTestClient &c, bool abort, int atLeastMs)
    {
        const int replyMs = 60000;
        QElapsedTimer t;
        t.start();
        if (abort) {
            QVERIFY(c.send("ABOR\r\n"));
            QCOMPARE(c.reply(replyMs), QByteArray("426 Connection closed; transfer aborted."));
            QCOMPARE(c.reply(replyMs), QByteArray("226 ABOR command successful."));
        } else {
            QCOMPARE(c.reply(replyMs), QByteArray("426 Connection closed; transfer aborted."));
            QVERIFY2(t.elapsed() >= atLeastMs, qPrintable(QString::number(t.elapsed())));
        }
    }
    static constexpr const char *kStalledAbortConf = "ConnectTimeout 3600";

    // Writes largeContent() as `name`, logs in and starts its passive download from `restart`.
    bool beginLargeDownload(FtpdTestClient &c, FtpdTestSocket &data, const QByteArray &name, qint64 restart)
    {
        const QByteArray rest = QByteArray::number(restart);
        return writeFile(m_down + "/" + QString::fromLatin1(name), largeContent()) && c.login(m_port, "test", "804731")
            && (restart == 0 || c.command("REST " + rest) == "350 Ready to resume transfer at " + rest + " bytes.")
            && c.passive(data)
            && c.command("RETR " + name) == "150 Opening passive mode data connection for \"/" + name + "\".";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_down = m_dir.filePath("down");
        m_outside = m_dir.filePath("outside");
        m_conf = m_dir.filePath("Tallowd.conf");
        m_log = m_dir.filePath("Tallowd.log");
        QVERIFY(writeFile(m_down + "/a.txt", "hello"));
        QVERIFY(writeFile(m_down + "/list/a.bin", "abc"));
        QVERIFY(QDir().mkpath(m_down + "/list/subdir"));
        QVERIFY(QDir().mkpath(m_down + "/sub"));
        QVERIFY(writeFile(m_down + "/ro/r.txt", "ro"));
        QVERIFY(writeFile(m_down + "/r1.txt", "one"));
        QVERIFY(writeFile(m_down + "/r2.txt", "two"));
        QVERIFY(writeFile(m_down + "/del.txt", "del"));
        QVERIFY(writeFile(m_down + "/m.txt", "m"));
        QVERIFY(makeSparse(m_down + "/big.bin", 5LL << 30));
        QVERIFY(makeSparse(m_down + "/big64.bin", 64LL << 20));
        QVERIFY(writeFile(m_outside + "/secret.txt", "secret"));
        QVERIFY(QFile::link(m_outside, m_down + "/escape"));
        QVERIFY(QFile::link(m_outside + "/secret.txt", m_down + "/secretlink.txt"));
        // Names that would break a reply or a listing line, made on the served folder directly.
        QVERIFY(writeFile(m_down + "/crlf/good.txt", "good"));
        for (const char *name : {"cr\rname.txt", "lf\nname.txt", "both\r\nname.txt", "\r\n500 forged reply"})
            QVERIFY(writeFile(m_down + "/crlf/" + QString::fromLatin1(name), "bad"));
        // A folder whose listing (about 6 MB long, 5 MB names only) outgrows what the sockets hold: a
        // sending socket here grows to 4 MB.
        QVERIFY(QDir().mkpath(m_down + "/many"));
        for (int i = 0; i < kManyEntries; ++i)
            QVERIFY(writeFile(m_down + QString("/many/%1-%2").arg(i, 5, 10, QChar('0')).arg(QString(234, 'n')), "m"));
        QVERIFY(start());
    }

    void cleanupTestCase() { stopFtpServer(); }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("user"); // empty: not logged in
        QTest::addColumn<QByteArrayList>("commands");
        QTest::addColumn<QByteArrayList>("replies");

        QTest::newRow("before login")
            << QByteArray() << QByteArrayList{"PWD", "noop", "RETR a.txt", "RETR", "RETR ", "XYZ a", "PASS x", "USER"}
            << QByteArrayList{"530 Not logged in.",
                              "200 NOOP command successful.",
                              "530 Not logged in.",
                              "501 Syntax error in parameters or arguments.",
                              "501 Syntax error in parameters or arguments.",
                              "500 Syntax error, command \"XYZ\" unrecognized.",
                              "503 Bad sequence of commands. Send USER first.",
                              "501 Syntax error in parameters or arguments."};
        QTest::newRow("help, features and system")
            << QByteArray() << QByteArrayList{"HELP", "FEAT", "SYST"}
            << QByteArrayList{"214 For help, please visit https://karvello.invalid/tallowd.",
                              "211-Extensions supported:\n SIZE\n REST STREAM\n MDTM\n TVFS\n211 END",
                              "215 WIN32 Type: L8 Version: Tallowd 1.0"};
        QTest::newRow("user without password logs in at USER")
            << QByteArray() << QByteArrayList{"USER anon", "PWD"}
            << QByteArrayList{"230 User \"anon\" logged in.", "257 \"/\" is current directory."};
        QTest::newRow("wrong password keeps the name")
            << QByteArray() << QByteArrayList{"USER test", "PASS bad", "PASS 804731"}
            << QByteArrayList{"331 Need password for user \"test\".", "530 Incorrect password.", "230 User \"test\" logged in."};
        QTest::newRow("unknown user gets no hint")
            << QByteArray() << QByteArrayList{"USER nobody", "PASS x"}
            << QByteArrayList{"331 Need password for user \"nobody\".", "530 Incorrect password."};
        QTest::newRow("already logged in")
            << QByteArray("test") << QByteArrayList{"USER x", "PASS x"}
            << QByteArrayList{"503 Already logged in. Use REIN to change users.", "503 Already logged in. Use REIN to change users."};
        QTest::newRow("folders")
            << QByteArray("test") << QByteArrayList{"CWD sub", "XPWD", "CDUP", "CDUP", "CWD nothere", "CWD a.txt", "XCWD /SUB/../list"}
            << QByteArrayList{"250 \"/sub\" is now current directory.", "257 \"/sub\" is current directory.",
                              "250 \"/\" is now current directory.", "250 \"/\" is now current directory.",
                              "550 \"/nothere\": Path not found.", "550 \"/a.txt\": Path not found.",
                              "250 \"/list\" is now current directory."};
        QTest::newRow("type and restart offsets")
            << QByteArray("test") << QByteArrayList{"TYPE I", "REST 0", "REST x", "REST 6000000000", "ABOR"}
            << QByteArrayList{"200 TYPE command successful.", "350 Ready to resume transfer at 0 bytes.",
                              "501 Syntax error in parameters or arguments.", "350 Ready to resume transfer at 6000000000 bytes.",
                              "200 ABOR command successful."};
        QTest::newRow("size and modification time")
            << QByteArray("test")
            << QByteArrayList{"SIZE big.bin", "SIZE none", "MDTM 20200102030405 m.txt", "MDTM m.txt", "MDTM sub", "MDTM 20200102030405 none"}
            << QByteArrayList{"213 5368709120", "550 \"/none\": File not found.", "250 MDTM command successful.",
                              "213 20200102030405", "550 \"/sub\": File not found.", "550 \"/none\": File not found."};
        QTest::newRow("rights of a read-only user")
            << QByteArray("reader")
            << QByteArrayList{"STOR x", "DELE a.txt", "MKD d", "RMD sub", "RNFR a.txt", "RNTO b", "MDTM 20200102030405 a.txt", "SIZE a.txt"}
            << QByteArrayList{"550 \"/x\": Write permission denied.", "550 \"/a.txt\": Admin permission denied.",
                              "550 \"/d\": Write permission denied.", "550 \"/sub\": Admin permission denied.",
                              "550 \"/a.txt\": Admin permission denied.", "503 Bad sequence of commands. Send RNFR first.",
                              "550 \"/a.txt\": Write permission denied.", "213 5"};
        QTest::newRow("deny inside an allowed tree")
            << QByteArray("test") << QByteArrayList{"RNFR ro/r.txt", "APPE /RO/r.txt", "SIZE ro/r.txt"}
            << QByteArrayList{"550 \"/ro/r.txt\": Admin permission denied.", "550 \"/RO/r.txt\": Write permission denied.", "213 2"};
        QTest::newRow("rename onto an existing name")
            << QByteArray("test") << QByteArrayList{"RNFR missing", "RNFR r1.txt", "RNTO r2.txt", "RNTO r3.txt", "RNTO r4.txt"}
            << QByteArrayList{"550 \"/missing\": File not found.", "350 \"/r1.txt\": File exists; proceed with RNTO.",
                              "553 \"/r2.txt\": Unable to rename file.", "250 RNTO command successful.",
                              "503 Bad sequence of commands. Send RNFR first."};
        QTest::newRow("rename source of an earlier user")
            << QByteArray("test") << QByteArrayList{"RNFR r2.txt", "REIN", "USER reader", "PASS r", "RNTO r5.txt"}
            << QByteArrayList{"350 \"/r2.txt\": File exists; proceed with RNTO.",
                              "220-User \"test\" logged out.\n220 REIN command successful.",
                              "331 Need password for user \"reader\".", "230 User \"reader\" logged in.",
                              "550 Admin permission denied."};
        QTest::newRow("folders and deleting")
            << QByteArray("test") << QByteArrayList{"MKD newdir", "XMKD newdir", "RMD newdir", "XRMD newdir", "DELE del.txt", "DELE del.txt"}
            << QByteArrayList{"250 \"/newdir\" created successfully.", "550 \"/newdir\": Unable to create directory.",
                              "250 \"/newdir\" removed successfully.", "550 \"/newdir\": Unable to remove directory.",
                              "250 \"/del.txt\" deleted successfully.", "550 \"/del.txt\": File not found."};
        QTest::newRow("port arguments")
            << QByteArray("test")
            << QByteArrayList{"PORT 127,0,0,1,4", "PORT 127,0,0,1,4,0,1", "PORT 127,0,0,1,260,1", "PORT 383,0,0,1,4,0", "PORT 10,0,0,1,4,0",
                              "PORT 198,18,0,1,0,21"}
            << QByteArrayList{"501 Syntax error in parameters or arguments.", "501 Syntax error in parameters or arguments.",
                              "501 Syntax error in parameters or arguments.", "501 Syntax error in parameters or arguments.",
                              "501 PORT must name the address of this control connection.",
                              "501 PORT must name the address of this control connection."};
        QTest::newRow("status listing on the control connection")
            << QByteArray("test") << QByteArrayList{"STAT list", "CWD list", "STAT", "STAT nothing"}
            << QByteArrayList{"212-Sending directory listing of \"/list\".\na.bin\nsubdir/\n212 STAT command successful.",
                              "250 \"/list\" is now current directory.",
                              "212-Sending directory listing of \"/list\".\na.bin\nsubdir/\n212 STAT command successful.",
                              "550 \"/list/nothing\": Path not found."};
        QTest::newRow("reinitialise")
            << QByteArray("test") << QByteArrayList{"REIN", "PWD", "REIN", "USER anon"}
            << QByteArrayList{"220-User \"test\" logged out.\n220 REIN command successful.", "530 Not logged in.",
                              "220 REIN command successful.", "230 User \"anon\" logged in."};
        QTest::newRow("quit") << QByteArray("test") << QByteArrayList{"QUIT"}
                              << QByteArrayList{"221-User \"test\" logged out.\n221 Goodbye!"};
    }
    void replies()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArrayList, commands);
        QFETCH(QByteArrayList, replies);
        FtpdTestClient c;
        if (user.isEmpty())
            QVERIFY(c.greet(m_port));
        else
            QVERIFY(c.login(m_port, user, user == "test" ? "804731" : "r"));
        for (int i = 0; i < commands.size(); ++i)
            QCOMPARE(c.command(commands[i]), replies[i]);
        if (commands.last() == "QUIT")
            QVERIFY(c.closedByPeer());
    }

    void greeting()
    {
        FtpdTestClient c;
        QVERIFY(c.connectTo(m_port));
        const QByteArray g = c.reply();
        QVERIFY2(QRegularExpression("^220-Tallowd 1.0\n220-You are connecting from 127.0.0.1:\\d+\\.\n220 Proceed with login.$")
                     .match(QString::fromLatin1(g)).hasMatch(),
                 g.constData());
    }

    void listings_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QByteArray>("done");
        QTest::newRow("LIST with options lists the current folder")
            << QByteArray("LIST -la") << QByteArray("-rw abc a.bin|d subdir") << QByteArray("226 LIST command successful.");
        QTest::newRow("NLST marks folders") << QByteArray("NLST") << QByteArray("a.bin\r\nsubdir/\r\n") << QByteArray("226 NLST command successful.");
        QTest::newRow("NLST with options and a path") << QByteArray("NLST -a subdir") << QByteArray("") << QByteArray("226 NLST command successful.");
        QTest::newRow("NLST of a pattern") << QByteArray("NLST /list/*.BIN") << QByteArray("a.bin\r\n") << QByteArray("226 NLST command successful.");
    }
    void listings()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, listing);
        QFETCH(QByteArray, done);
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        QCOMPARE(c.command("CWD list"), QByteArray("250 \"/list\" is now current directory."));
        FtpdTestSocket data;
        QVERIFY(c.passive(data));
        const QByteArray opening = c.command(command);
        QVERIFY2(opening.startsWith("150 Opening passive mode data connection for listing of \"/list"), opening.constData());
        const QByteArray got = data.readAll();
        if (listing.startsWith("-rw")) {
            const QList<QByteArray> l = got.split('\n');
            QCOMPARE(l.size(), 3);
            QVERIFY2(QRegularExpression("^---------- 1 ftp ftp          3 [A-Z][a-z]{2} [ \\d]\\d \\d\\d:\\d\\d a.bin\r$").match(QString(l[0])).hasMatch(), l[0].constData());
            QVERIFY2(QRegularExpression("^d--------- 1 ftp ftp          0 [A-Z][a-z]{2} [ \\d]\\d \\d\\d:\\d\\d subdir\r$").match(QString(l[1])).hasMatch(), l[1].constData());
        } else {
            QCOMPARE(got, listing);
        }
        QCOMPARE(c.reply(), done);
    }

    void listingOfMissingPath()
    {
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        QCOMPARE(c.command("LIST /nothing"), QByteArray("550 \"/nothing\": Path not found."));
        QCOMPARE(c.command("NLST escape"), QByteArray("550 \"/escape\": Path not found."));
    }

    void passiveWithoutClient()
    {
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        QVERIFY(c.command("PASV").startsWith("227 Entering Passive Mode (127,0,0,1,"));
        QElapsedTimer t;
        t.start();
        QCOMPARE(c.command("RETR a.txt"), QByteArray("150 Opening passive mode data connection for \"/a.txt\"."));
        QCOMPARE(c.reply(15000), QByteArray("425 Can't open data connection."));
        QVERIFY(t.elapsed() >= 1500); // waited for the data time-out
        // The passive socket served its one attempt: the next transfer is active, to no address.
        QCOMPARE(c.command("RETR a.txt"), QByteArray("150 Opening active mode data connection for \"/a.txt\"."));
        QCOMPARE(c.reply(15000), QByteArray("425 Can't open data connection."));
    }

    void activeDownload()
    {
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        const int l = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000001);
        socklen_t len = sizeof a;
        QVERIFY(::bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(l, 1) == 0);
        ::getsockname(l, reinterpret_cast<sockaddr *>(&a), &len);
        const quint16 p = ntohs(a.sin_port);
        QCOMPARE(c.command(QString("PORT 127,0,0,1,%1,%2").arg(p >> 8).arg(p & 0xFF).toLatin1()), QByteArray("200 PORT command successful."));
        QCOMPARE(c.command("RETR a.txt"), QByteArray("150 Opening active mode data connection for \"/a.txt\"."));
        FtpdTestSocket data(::accept(l, nullptr, nullptr));
        ::close(l);
        QCOMPARE(data.readAll(), QByteArray("hello"));
        QCOMPARE(c.reply(), QByteArray("226 \"/a.txt\" transferred successfully."));
    }

    void abortDuringDownload()
    {
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("RETR big64.bin"), QByteArray("150 Opening passive mode data connection for \"/big64.bin\"."));
        QVERIFY(!data.readSome().isEmpty());
        QVERIFY(c.send("ABOR\r\n"));
        const qint64 received = data.readAll().size();
        QVERIFY(received < (64LL << 20));
        QCOMPARE(c.reply(), QByteArray("426 Connection closed; transfer aborted."));
        QCOMPARE(c.reply(), QByteArray("226 ABOR command successful."));
        QCOMPARE(c.command("NOOP"), QByteArray("200 NOOP command successful."));
    }

    // A reader that hangs up in the middle of a download ends that transfer only: the server lives in the
    // editor's process, which a broken pipe must not take down.
    void readerHangsUpDuringDownload()
    {
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("RETR big64.bin"), QByteArray("150 Opening passive mode data connection for \"/big64.bin\"."));
        QVERIFY(!data.readSome().isEmpty());
        // Unread data in the receive queue makes the close a reset, so the server's next send fails at once.
        data.close();
        QVERIFY(c.reply().startsWith("426 "));
        QCOMPARE(c.command("NOOP"), QByteArray("200 NOOP command successful."));
    }

    void otherCommandDuringDownload()
    {
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("RETR big64.bin"), QByteArray("150 Opening passive mode data connection for \"/big64.bin\"."));
        QByteArray first = data.readSome();
        QVERIFY(!first.isEmpty());
        QVERIFY(c.send("NOOP\r\n"));
        const qint64 total = first.size() + data.readAll(60000).size();
        QCOMPARE(total, 64LL << 20);
        QCOMPARE(c.reply(), QByteArray("500 Only command allowed at this time is ABOR."));
        QCOMPARE(c.reply(), QByteArray("226 \"/big64.bin\" transferred successfully."));
    }

    void restartDownloadAndUpload()
    {
        QVERIFY(writeFile(m_down + "/rs.bin", QByteArray(200, 'a')));
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        // REST before STOR cuts the file there and writes the upload from that offset.
        QCOMPARE(c.command("REST 100"), QByteArray("350 Ready to resume transfer at 100 bytes."));
        FtpdTestSocket data;
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("STOR rs.bin"), QByteArray("150 Opening passive mode data connection for \"/rs.bin\"."));
        QVERIFY(data.send(QByteArray(50, 'b')));
        data.close();
        QCOMPARE(c.reply(), QByteArray("226 \"/rs.bin\" transferred successfully."));
        QCOMPARE(readFile(m_down + "/rs.bin"), QByteArray(100, 'a') + QByteArray(50, 'b'));
        // APPE adds at the end; the offset was cleared by the transfer.
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("APPE rs.bin"), QByteArray("150 Opening passive mode data connection for \"/rs.bin\"."));
        QVERIFY(data.send("cc"));
        data.close();
        QCOMPARE(c.reply(), QByteArray("226 \"/rs.bin\" transferred successfully."));
        QCOMPARE(readFile(m_down + "/rs.bin").size(), 152);
        // REST before RETR starts the download there.
        QCOMPARE(c.command("REST 148"), QByteArray("350 Ready to resume transfer at 148 bytes."));
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("RETR rs.bin"), QByteArray("150 Opening passive mode data connection for \"/rs.bin\"."));
        QCOMPARE(data.readAll(), QByteArray("bbcc"));
        QCOMPARE(c.reply(), QByteArray("226 \"/rs.bin\" transferred successfully."));
        // STOR without REST empties the file first.
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("STOR rs.bin"), QByteArray("150 Opening passive mode data connection for \"/rs.bin\"."));
        QVERIFY(data.send("z"));
        data.close();
        QCOMPARE(c.reply(), QByteArray("226 \"/rs.bin\" transferred successfully."));
        QCOMPARE(readFile(m_down + "/rs.bin"), QByteArray("z"));
    }

    // A resumed upload onto a sparse file keeps the data before the offset and leaves its holes as holes:
    // copying them as zeros would let one REST fill the disk.
    void restartUploadKeepsHoles()
    {
        const QString path = m_down + "/holes.bin";
        const qint64 gib = 1LL << 30;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(3 * gib));
            QVERIFY(f.write("head") == 4 && f.seek(gib) && f.write("middle") == 6);
        }
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        QCOMPARE(c.command("REST 2147483648"), QByteArray("350 Ready to resume transfer at 2147483648 bytes."));
        FtpdTestSocket data;
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("STOR holes.bin"), QByteArray("150 Opening passive mode data connection for \"/holes.bin\"."));
        QVERIFY(data.send("tail"));
        data.close();
        QCOMPARE(c.reply(), QByteArray("226 \"/holes.bin\" transferred successfully."));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.size(), 2 * gib + 4);
        QCOMPARE(f.read(4), QByteArray("head"));
        QVERIFY(f.seek(gib));
        QCOMPARE(f.read(6), QByteArray("middle"));
        QVERIFY(f.seek(gib + 6));
        QCOMPARE(f.read(8), QByteArray(8, '\0'));
        QVERIFY(f.seek(2 * gib));
        QCOMPARE(f.read(4), QByteArray("tail"));
        struct stat st{};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QVERIFY2(st.st_blocks * 512LL < (16LL << 20), qPrintable(QString::number(st.st_blocks * 512LL)));
        f.close();
        QVERIFY(QFile::remove(path));
    }

    // A large file goes by the kernel copy, or from a mapping a window at a time with the remainder by
    // the kernel copy: in either way every start offset, page-aligned or not, in the first window or
    // a later one, gives exactly the file's bytes.
    void largeDownload_data()
    {
        QTest::addColumn<FtpSendPath>("path");
        QTest::addColumn<qint64>("restart");
        for (const FtpSendPath path : {FtpSendPath::KernelCopy, FtpSendPath::Mapped}) {
            const char *way = path == FtpSendPath::Mapped ? "mapped" : "kernel copy";
            QTest::addRow("%s: whole file", way) << path << qint64(0);
            QTest::addRow("%s: from inside a later window, unaligned", way) << path << qint64((17 << 20) + 4097);
            QTest::addRow("%s: a tail smaller than a mapped download", way) << path << qint64((40 << 20) - 1000);
        }
    }

    void largeDownload()
    {
        QFETCH(FtpSendPath, path);
        QFETCH(qint64, restart);
        QVERIFY(start(QByteArray(), path));
        const auto back = qScopeGuard([this] { start(); });
        const QByteArray content = largeContent();
        FtpdTestClient c;
        FtpdTestSocket data;
        QVERIFY(beginLargeDownload(c, data, "large.bin", restart));
        const QByteArray got = data.readAll(60000);
        QVERIFY2(got == content.mid(restart), qPrintable(QString("%1 bytes received").arg(got.size())));
        QCOMPARE(c.reply(), QByteArray("226 \"/large.bin\" transferred successfully."));
    }

    // Someone else cuts the file short while it is being sent: the download fails instead of ending as
    // if the file were whole, what arrived is the file's beginning, and the session (and the process it
    // runs in) goes on. The client reads nothing after the first bytes until the cut, so the server is
    // at most the socket buffers (a few MB) ahead of it when the file shrinks.
    void fileCutShortDuringDownload_data()
    {
        QTest::addColumn<FtpSendPath>("path");
        QTest::addColumn<qint64>("restart");
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<qint64>("atLeast");
        // From a mapping, sending stops near the cut (a piece being copied when the file ended is
        // dropped whole), never before the end of the window that was mapped before the cut. The
        // kernel copy sends every byte up to the cut.
        QTest::newRow("sent from a mapping") << FtpSendPath::Mapped << qint64(0) << qint64((20 << 20) + 123)
                                             << qint64(16 << 20);
        QTest::newRow("mapped, from past the mapped part") << FtpSendPath::Mapped << qint64((32 << 20) + 1)
                                                           << qint64((79 << 19)) << qint64((79 << 19) - (32 << 20) - 1);
        QTest::newRow("sent by the kernel copy") << FtpSendPath::KernelCopy << qint64(0) << qint64((20 << 20) + 123)
                                                 << qint64((20 << 20) + 123);
        QTest::newRow("kernel copy from a restart offset") << FtpSendPath::KernelCopy << qint64((32 << 20) + 1)
                                                           << qint64((79 << 19)) << qint64((79 << 19) - (32 << 20) - 1);
    }

    void fileCutShortDuringDownload()
    {
        QFETCH(FtpSendPath, path);
        QFETCH(qint64, restart);
        QVERIFY(start(QByteArray(), path));
        const auto back = qScopeGuard([this] { start(); });
        QFETCH(qint64, cut);
        QFETCH(qint64, atLeast);
        const QByteArray content = largeContent();
        FtpdTestClient c;
        FtpdTestSocket data;
        QVERIFY(beginLargeDownload(c, data, "cut.bin", restart));
        QByteArray got = data.readSome();
        QVERIFY(!got.isEmpty());
        QVERIFY(::truncate(QFile::encodeName(m_down + "/cut.bin").constData(), cut) == 0);
        got += data.readAll(60000);
        QCOMPARE(c.reply(), QByteArray("426 Connection closed; transfer aborted."));
        QVERIFY2(got.size() >= atLeast && got.size() < content.size() - restart, qPrintable(QString::number(got.size())));
        const int whole = int(std::min<qint64>(got.size(), cut - restart));
        QVERIFY(got.left(whole) == content.mid(int(restart), whole));
        QCOMPARE(c.command("NOOP"), QByteArray("200 NOOP command successful."));
    }

    // A number above 255 is refused instead of cut to its low byte, and so is a privileged port of the
    // client; a PORT that was refused leaves no active address behind it.
    void portForms_data()
    {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray syntax = "501 Syntax error in parameters or arguments.";
        const QByteArray privileged = "501 PORT must not name a privileged port.";
        QTest::newRow("address byte above 255") << QByteArray("383,0,0,1,39,16") << syntax;
        QTest::newRow("port byte above 255") << QByteArray("127,0,0,1,4,256") << syntax;
        QTest::newRow("negative byte") << QByteArray("127,0,0,1,-1,16") << syntax;
        QTest::newRow("masked to a privileged port") << QByteArray("127,0,0,1,256,21") << syntax;
        QTest::newRow("ftp port of the client") << QByteArray("127,0,0,1,0,21") << privileged;
        QTest::newRow("port 1023") << QByteArray("127,0,0,1,3,255") << privileged;
        QTest::newRow("port 0") << QByteArray("127,0,0,1,0,0") << privileged;
        QTest::newRow("port 1024") << QByteArray("127,0,0,1,4,0") << QByteArray("200 PORT command successful.");
    }
    void portForms()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QByteArray, reply);
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        // A valid active address first: the refused PORT must clear it.
        const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000001);
        socklen_t len = sizeof a;
        QVERIFY(::bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(l, 1) == 0);
        ::getsockname(l, reinterpret_cast<sockaddr *>(&a), &len);
        const quint16 p = ntohs(a.sin_port);
        QCOMPARE(c.command(QString("PORT 127,0,0,1,%1,%2").arg(p >> 8).arg(p & 0xFF).toLatin1()), QByteArray("200 PORT command successful."));
        QCOMPARE(c.command("PORT " + argument), reply);
        if (!reply.startsWith("200")) {
            QCOMPARE(c.command("RETR a.txt"), QByteArray("150 Opening active mode data connection for \"/a.txt\"."));
            QCOMPARE(c.reply(), QByteArray("425 Can't open data connection."));
            pollfd pf{l, POLLIN, 0};
            QCOMPARE(::poll(&pf, 1, 0), 0); // nobody connected to the earlier address either
        }
        ::close(l);
    }

    // STOR onto an existing file: the old content stays until the upload has wholly arrived, also when
    // no data connection comes or the client breaks off; nothing is left beside it.
    void storeReplacesOnlyWhenComplete()
    {
        const QByteArray old = "eighteen bytes old";
        QVERIFY(writeFile(m_down + "/keep.bin", old));
        const QStringList before = QDir(m_down).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        // No PORT or PASV.
        QCOMPARE(c.command("STOR keep.bin"), QByteArray("150 Opening active mode data connection for \"/keep.bin\"."));
        QCOMPARE(c.reply(), QByteArray("425 Can't open data connection."));
        QCOMPARE(readFile(m_down + "/keep.bin"), old);
        // A passive socket nobody connects to.
        QVERIFY(c.command("PASV").startsWith("227"));
        QCOMPARE(c.command("STOR keep.bin"), QByteArray("150 Opening passive mode data connection for \"/keep.bin\"."));
        QCOMPARE(c.reply(15000), QByteArray("425 Can't open data connection."));
        QCOMPARE(readFile(m_down + "/keep.bin"), old);
        // Data flowing, then the client stalls past the data time-out: the upload is dropped.
        FtpdTestSocket data;
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("STOR keep.bin"), QByteArray("150 Opening passive mode data connection for \"/keep.bin\"."));
        QVERIFY(data.send("new"));
        QCOMPARE(readFile(m_down + "/keep.bin"), old);
        QCOMPARE(c.reply(15000), QByteArray("426 Connection closed; transfer aborted."));
        data.close();
        QCOMPARE(readFile(m_down + "/keep.bin"), old);
        QCOMPARE(QDir(m_down).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // A complete upload replaces the file, keeping its permissions.
        QVERIFY(::chmod(QFile::encodeName(m_down + "/keep.bin").constData(), 0600) == 0);
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("STOR keep.bin"), QByteArray("150 Opening passive mode data connection for \"/keep.bin\"."));
        QVERIFY(data.send("replaced"));
        data.close();
        QCOMPARE(c.reply(), QByteArray("226 \"/keep.bin\" transferred successfully."));
        QCOMPARE(readFile(m_down + "/keep.bin"), QByteArray("replaced"));
        struct stat st{};
        QVERIFY(::stat(QFile::encodeName(m_down + "/keep.bin").constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(QDir(m_down).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    // A client that never reads its download: ABOR is answered at once (long before a data
    // time-out of an hour), and without ABOR the transfer ends after the data time-out (2 s here) and
    // the session goes on.
    void stalledReader()
    {
        const auto back = qScopeGuard([this] { start(); });
        for (const bool abort : {true, false}) {
            QVERIFY(start(abort ? kStalledAbortConf : ""));
            FtpdTestClient c;
            QVERIFY(c.login(m_port, "test", "804731"));
            FtpdTestSocket data;
            QVERIFY(c.passive(data));
            QCOMPARE(c.command("RETR big64.bin"), QByteArray("150 Opening passive mode data connection for \"/big64.bin\"."));
            QThread::msleep(300); // the socket buffers fill up and the server waits for the client
            endStalledTransfer(c, abort, 1000);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(c.command("NOOP"), QByteArray("200 NOOP command successful."));
        }
    }

    // The command time-out holds for a whole line: bytes dripped without a line end do not extend it.
    void dripFedLineTimesOut()
    {
        QVERIFY(start("CommandTimeout 2"));
        FtpdTestClient c;
        QVERIFY(c.greet(m_port));
        QElapsedTimer t;
        t.start();
        QByteArray got;
        // Drips for up to 20 s: a time-out each byte extended would come long after the 2 s.
        for (int i = 0; i < 40 && got.isEmpty(); ++i) {
            if (!c.send("N"))
                break;
            got = c.readLine(500);
        }
        if (got.isEmpty())
            got = c.readLine(3000);
        QCOMPARE(got, QByteArray("421 Connection timed out."));
        QVERIFY2(t.elapsed() >= 1800 && t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(c.closedByPeer());
        QVERIFY(start());
    }

    // One address holds at most MaxConnectionsPerAddress connections; others still get in.
    void perAddressLimit()
    {
        QVERIFY(start("MaxConnectionsPerAddress 2"));
        FtpdTestClient a, b, c, other;
        QVERIFY(a.greet(m_port));
        QVERIFY(b.login(m_port, "test", "804731"));
        QVERIFY(c.connectTo(m_port));
        QCOMPARE(c.reply(), QByteArray("421 Too many connections from your address."));
        QVERIFY(c.closedByPeer());
        // Another client address is let in (the server listens on 127.0.0.1; 127.0.0.2 is loopback too).
        QVERIFY(other.connectTo(m_port, 0x7F000001u, 0x7F000002u));
        QVERIFY(other.reply().endsWith("220 Proceed with login."));
        // A slot of the first address frees when one of its sessions ends.
        QVERIFY(a.command("QUIT").endsWith("221 Goodbye!"));
        QVERIFY(a.closedByPeer());
        // Each time the one before has ended, another session from that address gets in: many more
        // than the server tidies at once, so a count kept wrong across its tidying would show.
        for (int n = 0; n < 80; ++n) {
            bool in = false;
            for (int i = 0; i < 50 && !in; ++i) {
                FtpdTestClient d;
                in = d.greet(m_port);
                if (in) {
                    QVERIFY(d.command("QUIT").endsWith("221 Goodbye!"));
                    QVERIFY(d.closedByPeer());
                } else {
                    QThread::msleep(20);
                }
            }
            QVERIFY2(in, qPrintable(QStringLiteral("session %1").arg(n)));
        }
        // And the limit still holds: b and one more.
        FtpdTestClient e, f;
        bool second = false;
        for (int i = 0; i < 50 && !second; ++i) {
            second = e.greet(m_port);
            if (!second)
                QThread::msleep(20);
        }
        QVERIFY(second);
        QVERIFY(f.connectTo(m_port));
        QCOMPARE(f.reply(), QByteArray("421 Too many connections from your address."));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(m_log).contains("refused: too many connections from that address."), 5000);
        QVERIFY(start());
    }

    void commandLineLength()
    {
        FtpdTestClient c;
        QVERIFY(c.greet(m_port));
        // The line counts its bytes up to the LF, the CR included.
        const QByteArray fits = "NOOP " + QByteArray(505, 'x'); // with its CR: 511
        QCOMPARE(c.command(fits), QByteArray("200 NOOP command successful."));
        const QByteArray tooLong = "NOOP " + QByteArray(506, 'x'); // with its CR: 512
        QCOMPARE(c.command(tooLong), QByteArray("500 Command line too long."));
        QCOMPARE(c.command("NOOP " + QByteArray(200000, 'y')), QByteArray("500 Command line too long."));
        QCOMPARE(c.command("NOOP"), QByteArray("200 NOOP command successful."));
        // A NUL ends the command where it stands.
        QCOMPARE(c.command(QByteArray("NOOP\0 junk", 10)), QByteArray("200 NOOP command successful."));
    }

    // No way of writing a path reaches the folder beside the mount, or its file behind the links.
    void pathEscape_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("relative dotdot") << QByteArray("RETR ../outside/secret.txt") << QByteArray("550 \"/outside/secret.txt\": Unable to open file.");
        QTest::newRow("absolute dotdot") << QByteArray("RETR /../outside/secret.txt") << QByteArray("550 \"/outside/secret.txt\": Unable to open file.");
        QTest::newRow("backslashes") << QByteArray("RETR ..\\..\\outside\\secret.txt") << QByteArray("550 \"/outside/secret.txt\": Unable to open file.");
        QTest::newRow("repeated slashes") << QByteArray("RETR //..//..//outside//secret.txt") << QByteArray("550 \"/outside/secret.txt\": Unable to open file.");
        QTest::newRow("absolute local path") << QByteArray("RETR ") + QFile::encodeName(QDir(m_dir.path()).filePath("outside/secret.txt"))
                                             << QByteArray("550 \"") + QFile::encodeName(QDir(m_dir.path()).filePath("outside/secret.txt")) + "\": Unable to open file.";
        QTest::newRow("link to an outside folder") << QByteArray("RETR escape/secret.txt") << QByteArray("550 \"/escape/secret.txt\": Unable to open file.");
        QTest::newRow("link to an outside file") << QByteArray("RETR secretlink.txt") << QByteArray("550 \"/secretlink.txt\": Unable to open file.");
        QTest::newRow("size through a link") << QByteArray("SIZE escape/secret.txt") << QByteArray("550 \"/escape/secret.txt\": File not found.");
        QTest::newRow("time through a link") << QByteArray("MDTM secretlink.txt") << QByteArray("550 \"/secretlink.txt\": File not found.");
        QTest::newRow("change into a link") << QByteArray("CWD escape") << QByteArray("550 \"/escape\": Path not found.");
        QTest::newRow("create behind a link") << QByteArray("MKD escape/made") << QByteArray("550 \"/escape/made\": Unable to create directory.");
        QTest::newRow("write behind a link") << QByteArray("STOR escape/new.txt") << QByteArray("550 \"/escape/new.txt\": Unable to open file.");
        QTest::newRow("delete through a link") << QByteArray("DELE escape/secret.txt") << QByteArray("550 \"/escape/secret.txt\": File not found.");
        QTest::newRow("rename from behind a link") << QByteArray("RNFR escape/secret.txt") << QByteArray("550 \"/escape/secret.txt\": File not found.");
        QTest::newRow("set time behind a link") << QByteArray("MDTM 20200101000000 escape/secret.txt") << QByteArray("550 \"/escape/secret.txt\": File not found.");
        QTest::newRow("remove the mounted folder") << QByteArray("RMD /") << QByteArray("550 \"/\": Unable to remove directory.");
    }
    void pathEscape()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        QCOMPARE(c.command(command), reply);
        QCOMPARE(QDir(m_outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"secret.txt"});
        QCOMPARE(readFile(m_outside + "/secret.txt"), QByteArray("secret"));
        QVERIFY(QFileInfo(m_down).isDir());
    }

    void renameOutOfTheMount()
    {
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        QCOMPARE(c.command("RNFR a.txt"), QByteArray("350 \"/a.txt\": File exists; proceed with RNTO."));
        QCOMPARE(c.command("RNTO escape/a.txt"), QByteArray("553 \"/escape/a.txt\": Unable to rename file."));
        QVERIFY(QFile::exists(m_down + "/a.txt"));
    }

    void threeFailedPasswordsClose()
    {
        FtpdTestClient c;
        QVERIFY(c.greet(m_port));
        QCOMPARE(c.command("USER test"), QByteArray("331 Need password for user \"test\"."));
        QElapsedTimer t;
        t.start();
        QCOMPARE(c.command("PASS a"), QByteArray("530 Incorrect password."));
        QVERIFY(t.elapsed() >= 900); // each failure is answered after a delay
        QCOMPARE(c.command("PASS b"), QByteArray("530 Incorrect password."));
        QCOMPARE(c.command("PASS c"), QByteArray("530 Incorrect password."));
        QCOMPARE(c.reply(), QByteArray("421 Too many failed logins; closing connection."));
        QVERIFY(c.closedByPeer());
    }

    void logShowsSessionsWithoutPasswords()
    {
        {
            FtpdTestClient c;
            QVERIFY(c.login(m_port, "test", "804731"));
            QVERIFY(c.command("QUIT").endsWith("221 Goodbye!"));
            QVERIFY(c.closedByPeer());
        }
        QByteArray log;
        for (int i = 0; i < 50 && !log.contains("logged out."); ++i) {
            QThread::msleep(100);
            log = readFile(m_log);
        }
        QVERIFY(log.contains("] Configuration script parsed successfully.\r\n"));
        QVERIFY(log.contains("] Waiting for incoming connections...\r\n"));
        QVERIFY(QRegularExpression("\\] \\[\\d+\\] User \"test\" logged in\\.\r\n").match(QString(log)).hasMatch());
        QVERIFY(QRegularExpression("\\] \\[\\d+\\] Incoming connection from 127\\.0\\.0\\.1:\\d+\\.\r\n").match(QString(log)).hasMatch());
        QVERIFY(!log.contains("804731"));
    }

    // MaxConnections counts logins: sessions that have not logged in neither take a slot nor are
    // turned away at the door, and the refused client is reported with its address.
    void connectionLimit()
    {
        std::mutex lock;
        QList<QPair<quint32, QByteArray>> refusals;
        setFtpRefusalListener([&](uint32_t ipv4, const std::string &reply) {
            std::lock_guard<std::mutex> g(lock);
            refusals << qMakePair(quint32(ipv4), QByteArray::fromStdString(reply));
        });
        QVERIFY(start("MaxConnections 2"));
        setFtpRefusalListener(nullptr); // the running engine keeps the listener it started with
        FtpdTestClient a, b, c, late;
        QVERIFY(a.login(m_port, "test", "804731"));
        QVERIFY(b.greet(m_port)); // connected, not logged in
        QVERIFY(c.login(m_port, "reader", "r")); // the second login: within the limit
        QVERIFY(late.greet(m_port)); // a third connection is still greeted
        // The logins, by address: only the two sessions logged in, not the ones merely connected.
        QCOMPARE(ftpServerLoginAddresses(), std::vector<uint32_t>({0x7F000001u, 0x7F000001u}));
        QCOMPARE(ftpServerLoginRoom(), 0L);
        QCOMPARE(late.command("USER anon"), QByteArray("421 Your login was refused due to a server connection limit."));
        {
            std::lock_guard<std::mutex> g(lock);
            QCOMPARE(refusals.size(), 1);
            QCOMPARE(refusals[0].first, 0x7F000001u);
            QVERIFY(refusals[0].second.startsWith("421 Your login was refused"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(readFile(m_log).contains("Login for user \"anon\" refused due to connection limit."), 5000);
        // Once a logged-in session has ended, the waiting one logs in.
        QVERIFY(a.command("QUIT").endsWith("221 Goodbye!"));
        QVERIFY(a.closedByPeer());
        QCOMPARE(ftpServerLoginAddresses(), std::vector<uint32_t>({0x7F000001u}));
        bool in = false;
        for (int i = 0; i < 50 && !in; ++i) {
            in = b.command("USER anon").startsWith("230");
            if (!in)
                QThread::msleep(100);
        }
        QVERIFY(in);
        QVERIFY(start());
    }

    void secondStartKeepsCommandTimeout()
    {
        stopFtpServer();
        // The first start's file sets a short command time-out; a second file that does not set it keeps it.
        QVERIFY(writeFile(m_conf, "CommandTimeout 1\nBindInterface Local\n"));
        QVERIFY(startFtpServer(m_conf.toStdString(), m_log.toStdString(), 0));
        stopFtpServer();
        QVERIFY(writeFile(m_conf, "BindInterface Local\n"));
        QVERIFY(startFtpServer(m_conf.toStdString(), m_log.toStdString(), 0));
        FtpdTestClient c;
        QVERIFY(c.greet(ftpServerPort()));
        QCOMPARE(c.reply(8000), QByteArray("421 Connection timed out."));
        QVERIFY(c.closedByPeer());
        QVERIFY(start()); // sets the time-out back to 300 s
    }

    void failedStartsReportFalse()
    {
        stopFtpServer();
        QVERIFY(writeFile(m_conf, "Bogus\n"));
        QVERIFY(!startFtpServer(m_conf.toStdString(), m_log.toStdString(), 0));
        QVERIFY(!ftpServerRunning());
        QVERIFY(!startFtpServer(m_dir.filePath("missing.conf").toStdString(), m_log.toStdString(), 0));
        const QByteArray log = readFile(m_log);
        QVERIFY(log.contains("] Error on line 1: Directive \"Bogus\" not recognized.\r\n"));
        QVERIFY(log.contains("] Failed parsing configuration script.\r\n"));
        QVERIFY(log.contains("] Unable to open \"Tallowd.conf\".\r\n"));
        // A port that is taken.
        QVERIFY(start());
        const quint16 taken = m_port;
        QVERIFY(writeFile(m_dir.filePath("second.conf"), "BindInterface Local\n"));
        QVERIFY(!startFtpServer(m_dir.filePath("second.conf").toStdString(), m_log.toStdString(), taken)); // one engine at a time
        stopFtpServer();
        const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000001);
        a.sin_port = htons(taken);
        QVERIFY(::bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(holder, 1) == 0);
        QVERIFY(!startFtpServer(m_dir.filePath("second.conf").toStdString(), m_log.toStdString(), taken));
        ::close(holder);
        QVERIFY(readFile(m_log).contains("] Unable to bind socket. Specified port may already be in use.\r\n"));
        QVERIFY(start());
    }

    // The shipped configuration serves the working folder's down/ read-only to the controllers' account.
    void shippedConfiguration()
    {
        stopFtpServer();
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QByteArray shipped = readFile(QStringLiteral(KARVELLO_SOURCE_DIR) + "/dist/Tallowd.conf");
        QVERIFY(!shipped.isEmpty());
        QVERIFY(!QRegularExpression("^\\s*BindPort", QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption)
                     .match(QString(shipped)).hasMatch()); // the controllers are told port 21
        QVERIFY(writeFile(work.filePath("Tallowd.conf"), shipped));
        QVERIFY(writeFile(work.filePath("down/0123abcd.xml"), "<Node/>"));
        QVERIFY(startFtpServer(work.filePath("Tallowd.conf").toStdString(), work.filePath("Tallowd.log").toStdString(), 0));
        FtpdTestClient c;
        QVERIFY(c.login(ftpServerPort(), "test", "804731"));
        FtpdTestSocket data;
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("RETR /0123abcd.xml"), QByteArray("150 Opening passive mode data connection for \"/0123abcd.xml\"."));
        QCOMPARE(data.readAll(), QByteArray("<Node/>"));
        QCOMPARE(c.reply(), QByteArray("226 \"/0123abcd.xml\" transferred successfully."));
        QCOMPARE(c.command("STAT /"), QByteArray("212-Sending directory listing of \"/\".\n0123abcd.xml\n212 STAT command successful."));
        QCOMPARE(c.command("STOR x.xml"), QByteArray("550 \"/x.xml\": Write permission denied."));
        QCOMPARE(c.command("DELE 0123abcd.xml"), QByteArray("550 \"/0123abcd.xml\": Admin permission denied."));
        stopFtpServer();
        QVERIFY(start());
    }

    // ABOR sent the ways clients send it: as urgent data (Python's ftplib marks the whole line,
    // so its last byte is the urgent one), after the Telnet "interrupt process" with the "synch"
    // marked urgent, or as plain bytes. Each stops the download at once, is answered 426 then 226,
    // and the next command gets its own reply, not one shifted by a lost line.
    void urgentAbort_data()
    {
        QTest::addColumn<QByteArrayList>("plain");  // sent one after the other, each in its own send
        QTest::addColumn<QList<bool>>("urgent");    // each send marked urgent or not
        QTest::addColumn<bool>("downloading");
        QTest::newRow("line urgent, during a download") << QByteArrayList{"ABOR\r\n"} << QList<bool>{true} << true;
        QTest::newRow("IP, urgent synch, line, during a download")
            << QByteArrayList{"\xFF\xF4\xFF", "\xF2", "ABOR\r\n"} << QList<bool>{false, true, false} << true;
        QTest::newRow("IP and synch in line, during a download")
            << QByteArrayList{"\xFF\xF4\xFF\xF2" "ABOR\r\n"} << QList<bool>{false} << true;
        QTest::newRow("line urgent, idle") << QByteArrayList{"ABOR\r\n"} << QList<bool>{true} << false;
        QTest::newRow("IP, urgent synch, line, idle")
            << QByteArrayList{"\xFF\xF4\xFF", "\xF2", "ABOR\r\n"} << QList<bool>{false, true, false} << false;
    }

    void urgentAbort()
    {
        QFETCH(QByteArrayList, plain);
        QFETCH(QList<bool>, urgent);
        QFETCH(bool, downloading);
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        if (downloading) {
            QVERIFY(c.passive(data));
            QCOMPARE(c.command("RETR big64.bin"), QByteArray("150 Opening passive mode data connection for \"/big64.bin\"."));
            QVERIFY(!data.readSome().isEmpty());
        }
        for (int i = 0; i < plain.size(); ++i) {
            const QByteArray &bytes = plain.at(i);
            QCOMPARE(::send(c.fd(), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | (urgent.at(i) ? MSG_OOB : 0)),
                     ssize_t(bytes.size()));
        }
        if (downloading) {
            // Answered while the data connection is still full; a transfer that ran into the data
            // time-out instead would end with the 426 alone.
            QCOMPARE(c.reply(), QByteArray("426 Connection closed; transfer aborted."));
            QCOMPARE(c.reply(), QByteArray("226 ABOR command successful."));
            QVERIFY(data.readAll().size() < (64LL << 20));
        } else {
            QCOMPARE(c.reply(), QByteArray("200 ABOR command successful."));
        }
        QCOMPARE(c.command("NOOP"), QByteArray("200 NOOP command successful."));
        QCOMPARE(c.command("PWD"), QByteArray("257 \"/\" is current directory."));
    }

    // Telnet bytes before a command: whole commands are skipped, lone IAC, IP and DM bytes too, and
    // what follows an IAC that is no command is kept.
    void telnetBytesBeforeCommands_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("IAC IP IAC DM") << QByteArray("\xFF\xF4\xFF\xF2" "NOOP") << QByteArray("200 NOOP command successful.");
        QTest::newRow("synch lost: IAC IP IAC") << QByteArray("\xFF\xF4\xFF" "NOOP") << QByteArray("200 NOOP command successful.");
        QTest::newRow("a lone DM") << QByteArray("\xF2" "NOOP") << QByteArray("200 NOOP command successful.");
        QTest::newRow("IAC DO ECHO") << QByteArray("\xFF\xFD\x01" "NOOP") << QByteArray("200 NOOP command successful.");
        QTest::newRow("IAC before a letter") << QByteArray("\xFF" "NOOP") << QByteArray("200 NOOP command successful.");
        QTest::newRow("only Telnet bytes") << QByteArray("\xFF\xF4\xFF\xF2")
                                           << QByteArray("500 Syntax error, command \"\" unrecognized.");
    }

    void telnetBytesBeforeCommands()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        QCOMPARE(c.command(line), reply);
        QCOMPARE(c.command("PWD"), QByteArray("257 \"/\" is current directory."));
    }

    // A restart offset beyond the file has nothing to resume: RETR and STOR are refused before any
    // data connection, nothing is sent or written, and the offset is gone afterwards.
    void restartBeyondTheFile_data()
    {
        QTest::addColumn<QByteArray>("offset");
        QTest::addColumn<QByteArray>("verb");
        QTest::newRow("download, one past the end") << QByteArray("6") << QByteArray("RETR");
        QTest::newRow("download, the largest offset") << QByteArray("9223372036854775807") << QByteArray("RETR");
        QTest::newRow("upload, one past the end") << QByteArray("6") << QByteArray("STOR");
        QTest::newRow("upload, a terabyte") << QByteArray("1099511627776") << QByteArray("STOR");
        QTest::newRow("upload of a new file") << QByteArray("1") << QByteArray("STOR new-rest.bin");
    }

    void restartBeyondTheFile()
    {
        QFETCH(QByteArray, offset);
        QFETCH(QByteArray, verb);
        QVERIFY(writeFile(m_down + "/five.bin", "12345"));
        const QByteArray target = verb.contains(' ') ? verb.mid(verb.indexOf(' ') + 1) : QByteArray("five.bin");
        const QByteArray command = verb.contains(' ') ? verb : verb + " five.bin";
        const QStringList before = QDir(m_down).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        QVERIFY(c.command("REST " + offset).startsWith("350 "));
        FtpdTestSocket data;
        QVERIFY(c.passive(data));
        const QByteArray refused = c.command(command);
        QVERIFY2(refused.startsWith("554 \"/" + target + "\": Restart offset "), refused.constData());
        QCOMPARE(readFile(m_down + "/five.bin"), QByteArray("12345"));
        QCOMPARE(QDir(m_down).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // The offset is forgotten: the same transfer now runs from the start.
        data.close();
        QVERIFY(c.passive(data));
        if (verb.startsWith("RETR")) {
            QCOMPARE(c.command(command), "150 Opening passive mode data connection for \"/" + target + "\".");
            QCOMPARE(data.readAll(), QByteArray("12345"));
        } else {
            QCOMPARE(c.command(command), "150 Opening passive mode data connection for \"/" + target + "\".");
            QVERIFY(data.send("xy"));
            data.close();
        }
        QCOMPARE(c.reply(), "226 \"/" + target + "\" transferred successfully.");
        if (!verb.startsWith("RETR"))
            QCOMPARE(readFile(m_down + "/" + QString::fromLatin1(target)), QByteArray("xy"));
        QFile::remove(m_down + "/new-rest.bin");
    }

    // While an upload runs, its temporary file is no client's: not listed, not readable, not
    // sized; names of any length that fit the folder upload; files a crash left behind go at the
    // next start, fresh ones of another writer stay.
    void uploadTemporaryFiles()
    {
        const QByteArray longName = QByteArray(250, 'n') + ".bin";
        FtpdTestClient up;
        QVERIFY(up.login(m_port, "test", "804731"));
        FtpdTestSocket upData;
        QVERIFY(up.passive(upData));
        QCOMPARE(up.command("STOR " + longName), "150 Opening passive mode data connection for \"/" + longName + "\".");
        QVERIFY(upData.send("first half "));
        // The upload is under way: its temporary file is there, and hidden.
        QString part;
        for (int i = 0; i < 200 && part.isEmpty(); ++i) {
            const QStringList hidden = QDir(m_down).entryList({".tallowd-part-*"}, QDir::Files | QDir::Hidden);
            if (!hidden.isEmpty())
                part = hidden.first();
            else
                QThread::msleep(10);
        }
        QVERIFY(!part.isEmpty());
        const QByteArray partName = QFile::encodeName(part);
        FtpdTestClient other;
        QVERIFY(other.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        for (const QByteArray &verb : {QByteArray("LIST"), QByteArray("NLST"), QByteArray("LIST -a")}) {
            QVERIFY(other.passive(data));
            QVERIFY(other.command(verb).startsWith("150 "));
            const QByteArray listing = data.readAll();
            data.close();
            QVERIFY(other.reply().startsWith("226 "));
            QVERIFY2(!listing.contains(".tallowd-part-"), listing.constData());
            QVERIFY(!listing.contains(longName));
        }
        QCOMPARE(other.command("SIZE " + partName), "550 \"/" + partName + "\": File not found.");
        QVERIFY(other.passive(data));
        QCOMPARE(other.command("RETR " + partName), "550 \"/" + partName + "\": Unable to open file.");
        data.close();
        QCOMPARE(other.command("MDTM " + partName).left(4), QByteArray("550 "));
        QCOMPARE(other.command("DELE " + partName).left(4), QByteArray("550 "));
        QVERIFY(other.passive(data));
        QCOMPARE(other.command("STOR " + partName), "550 \"/" + partName + "\": Unable to open file.");
        data.close();
        QVERIFY(upData.send("second half"));
        upData.close();
        QCOMPARE(up.reply(), "226 \"/" + longName + "\" transferred successfully.");
        QCOMPARE(readFile(m_down + "/" + QString::fromLatin1(longName)), QByteArray("first half second half"));
        QVERIFY(QDir(m_down).entryList({".tallowd-part-*"}, QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(QFile::remove(m_down + "/" + QString::fromLatin1(longName)));

        // Left behind: two old ones (one of the older naming, one in a subfolder) and a fresh one.
        const QString stale = m_down + "/.tallowd-part-AbC123";
        const QString older = m_down + "/list/.a.bin.part-xY9zQ1";
        const QString fresh = m_down + "/sub/.tallowd-part-Fresh1";
        for (const QString &path : {stale, older, fresh})
            QVERIFY(writeFile(path, "half an upload"));
        for (const QString &path : {stale, older}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        stopFtpServer();
        QVERIFY(start());
        QVERIFY(!QFile::exists(stale));
        QVERIFY(!QFile::exists(older));
        QVERIFY(QFile::exists(fresh));
        QVERIFY(QFile::exists(m_down + "/list/a.bin"));
        QVERIFY(QFile::remove(fresh));
    }

    // An upload that does not end by the client closing its data connection after the last byte
    // never takes the file's name: the old content stays byte for byte, the temporary file goes, and
    // the log says the upload was aborted. The stop is what the editor does at exit or when the
    // network restarts; the reset, ABOR and the data time-out are the client's ways of breaking off.
    void uploadBrokenOffKeepsOldFile_data()
    {
        QTest::addColumn<QByteArray>("ending");
        QTest::addColumn<QByteArrayList>("replies"); // what the client reads after the ending
        QTest::newRow("server stopped") << QByteArray("stop") << QByteArrayList{};
        QTest::newRow("data connection reset")
            << QByteArray("reset") << QByteArrayList{"426 Connection closed; transfer aborted."};
        QTest::newRow("ABOR") << QByteArray("abort")
                              << QByteArrayList{"426 Connection closed; transfer aborted.", "226 ABOR command successful."};
        QTest::newRow("client silent past the data time-out")
            << QByteArray("silent") << QByteArrayList{"426 Connection closed; transfer aborted."};
    }
    void uploadBrokenOffKeepsOldFile()
    {
        QFETCH(QByteArray, ending);
        QFETCH(QByteArrayList, replies);
        const QString victim = m_down + "/victim.bin";
        QByteArray old(5000000, '\0');
        for (int i = 0; i < old.size(); ++i)
            old[i] = char((unsigned(i) * 7919u) >> 3);
        QVERIFY(writeFile(victim, old));
        const QByteArray oldMd5 = QCryptographicHash::hash(old, QCryptographicHash::Md5);
        const auto abortedBefore = readFile(m_log).count("] Upload aborted.\r\n");
        const auto completedBefore = readFile(m_log).count("] Upload completed.\r\n");

        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        QVERIFY(c.passive(data));
        QCOMPARE(c.command("STOR victim.bin"), QByteArray("150 Opening passive mode data connection for \"/victim.bin\"."));
        QVERIFY(data.send(QByteArray(70000, 'N')));
        // The server has written what was sent into its temporary file before the upload is cut.
        const auto partSize = [this] {
            const QStringList parts = QDir(m_down).entryList({".tallowd-part-*"}, QDir::Files | QDir::Hidden);
            return parts.size() == 1 ? QFileInfo(m_down + "/" + parts.first()).size() : qint64(-1);
        };
        QTRY_COMPARE_WITH_TIMEOUT(partSize(), qint64(70000), 10000);
        if (ending == "stop") {
            stopFtpServer();
        } else if (ending == "reset") {
            data.reset();
        } else if (ending == "abort") {
            QVERIFY(c.send("ABOR\r\n"));
        }
        for (const QByteArray &r : replies)
            QCOMPARE(c.reply(15000), r);
        if (ending == "stop")
            QVERIFY(c.closedByPeer());
        else
            QCOMPARE(c.command("NOOP"), QByteArray("200 NOOP command successful."));
        data.close();

        QCOMPARE(QCryptographicHash::hash(readFile(victim), QCryptographicHash::Md5).toHex(), oldMd5.toHex());
        QVERIFY(QDir(m_down).entryList({".tallowd-part-*"}, QDir::Files | QDir::Hidden).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(readFile(m_log).count("] Upload aborted.\r\n"), abortedBefore + 1, 5000);
        QCOMPARE(readFile(m_log).count("] Upload completed.\r\n"), completedBefore);
        QVERIFY(QFile::remove(victim));
        if (!ftpServerRunning())
            QVERIFY(start());
    }

    // A listing follows the rules of every transfer: a reader that stops taking it loses it after the
    // data time-out (2 s here), and ABOR ends it at once (the time-out is an hour for those rows, so an
    // answer that only came with the time-out would show); the session goes on either way.
    void stalledListing_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("abort");
        QTest::newRow("LIST, ABOR") << QByteArray("LIST /many") << true;
        QTest::newRow("NLST, ABOR") << QByteArray("NLST /many") << true;
        QTest::newRow("LIST, reader stalls") << QByteArray("LIST -la /many") << false;
        QTest::newRow("NLST, reader stalls") << QByteArray("NLST /many") << false;
    }
    void stalledListing()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, abort);
        QVERIFY(start(abort ? kStalledAbortConf : ""));
        const auto back = qScopeGuard([this] { start(); });
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        data.setReceiveBuffer(4096);
        QVERIFY(c.passive(data));
        QVERIFY(c.command(command).startsWith("150 Opening passive mode data connection for listing of \"/many\"."));
        // The listing is far larger than what the sockets hold: once it is under way the server waits.
        QVERIFY(!data.readSome().isEmpty());
        QThread::msleep(300);
        endStalledTransfer(c, abort, 1500);
        if (QTest::currentTestFailed())
            return;
        const QByteArray got = data.readAll(5000);
        QVERIFY2(got.count('\n') < kManyEntries, qPrintable(QString::number(got.count('\n'))));
        QCOMPARE(c.command("NOOP"), QByteArray("200 NOOP command successful."));
        // A reader that takes it gets the whole listing.
        data.close();
        data.setReceiveBuffer(0);
        QVERIFY(c.passive(data));
        QVERIFY(c.command("NLST /many").startsWith("150 "));
        QCOMPARE(data.readAll(30000).count('\n'), kManyEntries);
        QCOMPARE(c.reply(), QByteArray("226 NLST command successful."));
    }

    // A client that queues commands and never reads the replies loses its session once a reply cannot
    // be written within the command time-out (2 s here): with one login allowed, another client gets
    // in soon after, and the log says why the first was dropped.
    void neverReadingClientIsDropped_data()
    {
        QTest::addColumn<QByteArray>("first"); // sent once before the pipeline
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("times");
        QTest::newRow("NOOP pipeline") << QByteArray() << QByteArray("NOOP\r\n") << 400000;
        QTest::newRow("STAT of a large folder") << QByteArray() << QByteArray("STAT /many\r\n") << 60;
        // Each NOOP is refused during the download that nobody reads.
        QTest::newRow("NOOPs during a download") << QByteArray("RETR big64.bin\r\n") << QByteArray("NOOP\r\n") << 400000;
    }
    void neverReadingClientIsDropped()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, line);
        QFETCH(int, times);
        QVERIFY(start("CommandTimeout 2\nMaxConnections 1"));
        const auto back = qScopeGuard([this] { start(); });
        FtpdTestClient hog;
        hog.setReceiveBuffer(4096);
        QVERIFY(hog.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        data.setReceiveBuffer(4096);
        if (!first.isEmpty())
            QVERIFY(hog.passive(data));
        QElapsedTimer t;
        t.start();
        hog.sendWhatFits(first + line.repeated(times));
        // The slot is free again well within the time-outs: a few for the replies, one for the
        // command line the server may wait for, plus room for a loaded machine.
        bool in = false;
        while (!in && t.elapsed() < 20000) {
            FtpdTestClient next;
            in = next.login(m_port, "reader", "r");
            if (!in)
                QThread::msleep(200);
        }
        QVERIFY2(in, qPrintable(QString::number(t.elapsed())));
        QVERIFY(hog.closedByPeer(5000));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(m_log).contains("] Client took no reply within 2 s; connection closed.\r\n"), 5000);
    }

    // A transfer the server gives up on (the data time-out, ABOR, the control connection closed)
    // resets its data connection: what the socket still held for a reader that stopped goes with
    // it instead of staying queued in the system, and a reader that reads on meets a reset, never
    // an end of file that would pass for a whole file.
    void brokenTransferResetsData_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("download, reader stalls") << QByteArray("RETR big64.bin") << QByteArray("stall");
        QTest::newRow("download, ABOR") << QByteArray("RETR big64.bin") << QByteArray("abort");
        QTest::newRow("download, control connection closed") << QByteArray("RETR big64.bin") << QByteArray("hang up");
        QTest::newRow("listing, reader stalls") << QByteArray("NLST /many") << QByteArray("stall");
    }
    void brokenTransferResetsData()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, end);
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        data.setReceiveBuffer(4096);
        QVERIFY(c.passive(data));
        QVERIFY(c.command(command).startsWith("150 Opening passive mode data connection"));
        qint64 got = data.readSome().size();
        QVERIFY(got > 0);
        QThread::msleep(300); // the socket buffers fill up and the server waits for the client
        if (end == "abort") {
            QVERIFY(c.send("ABOR\r\n"));
            QCOMPARE(c.reply(), QByteArray("426 Connection closed; transfer aborted."));
            QCOMPARE(c.reply(), QByteArray("226 ABOR command successful."));
        } else if (end == "stall") {
            QCOMPARE(c.reply(8000), QByteArray("426 Connection closed; transfer aborted."));
        } else {
            c.close();
        }
        QCOMPARE(readToEnd(data.fd(), got, 8000), ECONNRESET);
        QVERIFY2(got < 8 << 20, qPrintable(QString::number(got)));
        if (end != "hang up")
            QCOMPARE(c.command("NOOP"), QByteArray("200 NOOP command successful."));
    }

    // However a client holds on (silent, never logging in, opening passive sockets it never uses,
    // naming an active port that never answers, a line without end, leaving mid-download), its
    // session ends within the time-outs (2 s for commands and for data here), its login is free
    // again and it leaves no descriptor behind.
    void hostileClientsLetGo_data()
    {
        QTest::addColumn<QByteArray>("shape");
        QTest::addColumn<int>("withinMs");
        // Bounds far above the time-outs, which a loaded machine may stretch: what they catch is a
        // session that is never let go (the command time-out left alone would be 300 s).
        QTest::newRow("logged in, silent") << QByteArray("silent") << 30000;
        QTest::newRow("never logs in") << QByteArray("no login") << 30000;
        QTest::newRow("300 PASV, no data connection") << QByteArray("pasv") << 30000;
        QTest::newRow("PORT to a port that never answers") << QByteArray("port") << 30000;
        QTest::newRow("4 MB line without end") << QByteArray("long line") << 30000;
        QTest::newRow("control closed during a stalled download") << QByteArray("hang up") << 30000;
    }
    void hostileClientsLetGo()
    {
        QFETCH(QByteArray, shape);
        QFETCH(int, withinMs);
        QVERIFY(start("CommandTimeout 2\nMaxConnections 1"));
        const auto back = qScopeGuard([this] { start(); });
        Unanswering nobody;
        QVERIFY(shape != "port" || nobody.open());
        const int before = openDescriptors();
        FtpdTestClient c;
        FtpdTestSocket data;
        data.setReceiveBuffer(4096);
        if (shape == "no login")
            QVERIFY(c.greet(m_port));
        else
            QVERIFY(c.login(m_port, "test", "804731"));
        QElapsedTimer t;
        t.start();
        if (shape == "pasv") {
            for (int i = 0; i < 300; ++i)
                QVERIFY(c.command("PASV").startsWith("227 "));
            // The session holds its control connection and one listening socket, the client one socket.
            QVERIFY2(openDescriptors() <= before + 3, qPrintable(QString::number(openDescriptors() - before)));
            t.restart();
        } else if (shape == "port") {
            QCOMPARE(c.command(QString("PORT 127,0,0,1,%1,%2").arg(nobody.port >> 8).arg(nobody.port & 0xFF).toLatin1()),
                     QByteArray("200 PORT command successful."));
            QCOMPARE(c.command("RETR a.txt"), QByteArray("150 Opening active mode data connection for \"/a.txt\"."));
            QCOMPARE(c.reply(20000), QByteArray("425 Can't open data connection."));
        } else if (shape == "long line") {
            QCOMPARE(c.sendWhatFits(QByteArray(4 << 20, 'x')), qsizetype(4 << 20));
        } else if (shape == "hang up") {
            QVERIFY(c.passive(data));
            QCOMPARE(c.command("RETR big64.bin"), QByteArray("150 Opening passive mode data connection for \"/big64.bin\"."));
            QVERIFY(!data.readSome().isEmpty());
            QThread::msleep(300);
            t.restart();
            c.close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ftpServerLoginRoom() == 1 && ftpServerLoginAddresses().empty(), withinMs);
        if (shape != "hang up")
            QVERIFY(c.closedByPeer(withinMs));
        const qint64 held = t.elapsed();
        qInfo("%s: held %lld ms", shape.constData(), held);
        QVERIFY2(held < withinMs, qPrintable(QString::number(held)));
        c.close();
        data.close();
        QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), before, 3000);
    }

    // Commands that move no file do not keep a session past NoTransferTimeout (3 s here), counted
    // from its start or its last completed transfer: a client that sends NOOP now and then loses its
    // login, one that downloads keeps it.
    void noTransferLimit()
    {
        QVERIFY(start("NoTransferTimeout 3\nMaxConnections 1"));
        const auto back = qScopeGuard([this] { start(); });
        FtpdTestClient idle;
        QElapsedTimer t;
        t.start();
        QVERIFY(idle.login(m_port, "test", "804731"));
        QByteArray last;
        while (t.elapsed() < 30000) {
            last = idle.command("NOOP");
            if (last != "200 NOOP command successful.")
                break;
            QThread::msleep(250);
        }
        QCOMPARE(last, QByteArray("421 No transfer within 3 s; connection closed."));
        QVERIFY2(t.elapsed() >= 2800 && t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(idle.closedByPeer());
        QTRY_COMPARE_WITH_TIMEOUT(ftpServerLoginRoom(), 1L, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(m_log).contains("] No transfer within 3 s; connection closed.\r\n"), 5000);
        // A download every second or so keeps a session well past the limit.
        FtpdTestClient busy;
        QVERIFY(busy.login(m_port, "test", "804731"));
        t.restart();
        while (t.elapsed() < 6000) {
            FtpdTestSocket data;
            QVERIFY(busy.passive(data));
            QCOMPARE(busy.command("RETR a.txt"), QByteArray("150 Opening passive mode data connection for \"/a.txt\"."));
            QCOMPARE(data.readAll(), QByteArray("hello"));
            QCOMPARE(busy.reply(), QByteArray("226 \"/a.txt\" transferred successfully."));
            QThread::msleep(1000);
            QCOMPARE(busy.command("NOOP"), QByteArray("200 NOOP command successful."));
        }
    }

    // An impossible date names no moment: MDTM refuses it and the file keeps its time. Possible
    // ones, the leap day included, are set and read back as given.
    void mdtmDates_data()
    {
        QTest::addColumn<QByteArray>("digits");
        QTest::addColumn<bool>("possible");
        QTest::newRow("30 February") << QByteArray("20000230120000") << false;
        QTest::newRow("month 13, day 99") << QByteArray("99991399999999") << false;
        QTest::newRow("all zeros") << QByteArray("00000000000000") << false;
        QTest::newRow("year 0000") << QByteArray("00000101000000") << false;
        QTest::newRow("31 April") << QByteArray("20200431000000") << false;
        QTest::newRow("29 February of 1900") << QByteArray("19000229000000") << false;
        QTest::newRow("hour 24") << QByteArray("20200101240000") << false;
        QTest::newRow("minute 60") << QByteArray("20200101006000") << false;
        QTest::newRow("second 60") << QByteArray("20200101000060") << false;
        QTest::newRow("29 February of 2000") << QByteArray("20000229120000") << true;
        QTest::newRow("last second of 2399") << QByteArray("23991231235959") << true;
        QTest::newRow("before 1970") << QByteArray("19691231235959") << true;
    }
    void mdtmDates()
    {
        QFETCH(QByteArray, digits);
        QFETCH(bool, possible);
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        QCOMPARE(c.command("MDTM 20110203040506 m.txt"), QByteArray("250 MDTM command successful."));
        if (possible) {
            QCOMPARE(c.command("MDTM " + digits + " m.txt"), QByteArray("250 MDTM command successful."));
            QCOMPARE(c.command("MDTM m.txt"), "213 " + digits);
        } else {
            QCOMPARE(c.command("MDTM " + digits + " m.txt"), QByteArray("501 Syntax error in parameters or arguments."));
            QCOMPARE(c.command("MDTM m.txt"), QByteArray("213 20110203040506"));
        }
    }

    // Names holding CR or LF are left out of every listing and found by no pattern, so no reply and
    // no listing line is ever cut short; what follows on the connection keeps its own replies.
    void namesWithLineBreaks_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");   // on the control connection (the first reply)
        QTest::addColumn<QByteArray>("listing"); // on the data connection, for LIST and NLST
        QTest::newRow("NLST") << QByteArray("NLST /crlf") << QByteArray("150 Opening passive mode data connection for listing of \"/crlf\".")
                              << QByteArray("good.txt\r\n");
        QTest::newRow("LIST") << QByteArray("LIST /crlf") << QByteArray("150 Opening passive mode data connection for listing of \"/crlf\".")
                              << QByteArray("good.txt\r\n");
        QTest::newRow("STAT") << QByteArray("STAT /crlf")
                              << QByteArray("212-Sending directory listing of \"/crlf\".\ngood.txt\n212 STAT command successful.")
                              << QByteArray();
        QTest::newRow("pattern that only they match") << QByteArray("STAT /crlf/*name*")
                                                      << QByteArray("550 \"/crlf/*name*\": Path not found.") << QByteArray();
        QTest::newRow("rename source by pattern") << QByteArray("RNFR /crlf/lf*")
                                                  << QByteArray("550 \"/crlf/lf*\": File not found.") << QByteArray();
        QTest::newRow("delete by pattern") << QByteArray("DELE /crlf/*name*")
                                           << QByteArray("550 \"/crlf/*name*\": File not found.") << QByteArray();
    }
    void namesWithLineBreaks()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, listing);
        FtpdTestClient c;
        QVERIFY(c.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        if (!listing.isEmpty())
            QVERIFY(c.passive(data));
        QCOMPARE(c.command(command), reply);
        if (!listing.isEmpty()) {
            const QByteArray got = data.readAll();
            if (command.startsWith("LIST")) {
                QCOMPARE(got.count('\n'), 1);
                QVERIFY2(QRegularExpression("^-.{9} 1 ftp ftp +4 [^\r\n]* good\\.txt\r\n$").match(QString::fromLatin1(got)).hasMatch(),
                         got.constData());
            } else {
                QCOMPARE(got, listing);
            }
            QCOMPARE(c.reply(), QByteArray("226 ") + command.left(4) + " command successful.");
        }
        QCOMPARE(c.command("NOOP"), QByteArray("200 NOOP command successful."));
        QCOMPARE(c.command("PWD"), QByteArray("257 \"/\" is current directory."));
        QCOMPARE(QDir(m_down + "/crlf").entryList(QDir::Files).size(), 5);
    }

    // The stop wakes sessions that are reading commands or blocked in a transfer, and returns.
    void stopEndsSessions()
    {
        // Time-outs far beyond the bound below: the stop itself must end the sessions.
        QVERIFY(start("ConnectTimeout 60"));
        const auto back = qScopeGuard([this] { start(); });
        FtpdTestClient idle, busy;
        QVERIFY(idle.login(m_port, "test", "804731"));
        QVERIFY(busy.login(m_port, "test", "804731"));
        FtpdTestSocket data;
        QVERIFY(busy.passive(data));
        QCOMPARE(busy.command("RETR big.bin"), QByteArray("150 Opening passive mode data connection for \"/big.bin\"."));
        QVERIFY(!data.readSome().isEmpty()); // the server now blocks on a full socket
        QThread::msleep(200);
        QElapsedTimer t;
        t.start();
        stopFtpServer();
        QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(idle.closedByPeer());
        QVERIFY(readFile(m_log).contains("] Tallowd has stopped.\r\n"));
        QVERIFY(!ftpServerRunning());
        QCOMPARE(ftpServerPort(), quint16(0));
        QVERIFY(start());
    }

    // An editor started in a Turkish locale, where the C library does not fold "I" and "i" into one
    // letter: commands still match whatever their case.
    void casesUnderATurkishLocale_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QByteArray>("charset");
        QTest::newRow("tr_TR.UTF-8") << QByteArray("tr_TR.UTF-8") << QByteArray("UTF-8");
        QTest::newRow("tr_TR.ISO-8859-9") << QByteArray("tr_TR.ISO-8859-9") << QByteArray("ISO-8859-9");
    }

    void casesUnderATurkishLocale()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, charset);
        // The locale is built for the test alone, from the definitions the locales package ships.
        QTemporaryDir locales;
        QVERIFY(locales.isValid());
        QProcess make;
        make.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("tr_TR"), QStringLiteral("-f"),
                                                 QString::fromLatin1(charset), locales.filePath(QString::fromLatin1(locale))});
        QVERIFY2(make.waitForFinished(60000) && make.exitStatus() == QProcess::NormalExit,
                 "localedef (libc-bin) and the locales package's definitions are needed");
        const QByteArray before = ::setlocale(LC_ALL, nullptr);
        const QByteArray pathBefore = qgetenv("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        const bool set = ::setlocale(LC_ALL, locale.constData()) != nullptr;
        auto restore = qScopeGuard([&] {
            ::setlocale(LC_ALL, before.constData());
            if (pathBefore.isNull())
                qunsetenv("LOCPATH");
            else
                qputenv("LOCPATH", pathBefore);
        });
        QVERIFY2(set, locale.constData());
        // The locale really folds otherwise: the fault this guards against is there to be had. The C
        // library's case folding is asked through tolower, which strcasecmp folds with: under
        // AddressSanitizer strcasecmp itself is the sanitizer's ASCII-only stand-in.
        QVERIFY(::tolower('I') != 'i');

        FtpdTestClient c;
        QVERIFY(c.greet(m_port));
        QVERIFY(c.command("user test").startsWith("331"));
        QVERIFY(c.command("pass 804731").startsWith("230"));
        QCOMPARE(c.command("size a.txt"), QByteArray("213 5"));
        QCOMPARE(c.command("Size a.txt"), QByteArray("213 5"));
        QCOMPARE(c.command("quit").left(3), QByteArray("221"));
        QVERIFY(c.closedByPeer());
    }
};

QTEST_GUILESS_MAIN(TestFtpdServer)
#include "tst_ftpdserver.moc"
