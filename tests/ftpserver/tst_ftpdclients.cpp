// The FTP server engine against real clients, curl and lftp, on a free loopback port.

#include "tallowd.h"
#include "ftpdtestclient.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Serves a small generated folder tree from the FTP engine in this process and lets the external
// programs curl and lftp work on it, comparing exit codes, output and file contents. initTestCase
// writes the files and the configuration, starts the server on port 0 and then asks which port it
// got. Each test reaches the server through curl() or lftp(), which both end in run(). The served
// folder, the blob and the port are set up once and shared by the tests, and the random contents
// come from fixed seeds, so every run transfers the same bytes.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(rng.bounded(256));
    return b;
}

// Relative path -> MD5 of every file under a folder.
QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> out;
    // Only files are listed, so an empty folder leaves no entry in the map. Keys are relative to
    // root, which lets two trees in different places compare equal.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        out[QDir(root).relativeFilePath(f)] = QCryptographicHash::hash(readFile(f), QCryptographicHash::Md5).toHex();
    }
    return out;
}

} // namespace

class TestFtpdClients : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // m_down is the folder the server mounts as its root; m_work is the clients' side, where they
    // run and store what they fetch.
    QString m_down, m_work;
    quint16 m_port = 0;
    QByteArray m_blob;

    // Runs a client; its exit code, or -1 when it did not finish.
    int run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
    {
        QProcess p;
        p.setWorkingDirectory(m_work);
        p.start(program, args);
        // This wait runs no event loop, so the server has to answer from threads of its own. It
        // also returns false when the program could not be started, which therefore gives -1 too.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (out)
            *out = p.readAllStandardOutput();
        if (p.exitCode() != 0)
            qInfo().noquote() << program << args.join(' ') << "->" << p.exitCode() << p.readAllStandardError();
        // The exit code means nothing after a crash, so a crashed client is reported as -1 as
        // well.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString url(const QString &userPass, const QString &path) const
    {
        return QString("ftp://%1@127.0.0.1:%2/%3").arg(userPass).arg(m_port).arg(path);
    }
    int curl(const QStringList &args, QByteArray *out = nullptr)
    {
        return run("curl", QStringList{"-sS", "--max-time", "60"} + args, out);
    }
    int lftp(const QString &commands, QByteArray *out = nullptr)
    {
        // The retry and timeout settings make lftp give up on a dead server instead of trying on
        // for long, and they come before open so that they already hold for the connection.
        return run("lftp", {"-c", QString("set ftp:ssl-allow no; set net:max-retries 2; set net:timeout 20; "
                                          "set xfer:clobber yes; open -u test,804731 ftp://127.0.0.1:%1; %2")
                                      .arg(m_port)
                                      .arg(commands)},
                   out);
    }

private slots:
    void initTestCase()
    {
        // The set-up installs both: a missing one is a set-up that did not run, not a reason to skip.
        QVERIFY2(!QStandardPaths::findExecutable("curl").isEmpty() && !QStandardPaths::findExecutable("lftp").isEmpty(),
                 "curl and lftp are missing: run scripts/setup.sh as root (Debian packages curl and lftp)");
        QVERIFY(m_dir.isValid());
        m_down = m_dir.filePath("down");
        m_work = m_dir.filePath("work");
        QVERIFY(QDir().mkpath(m_work));
        // The size is 3145745 bytes, an odd number, so with any even buffer size the last block of
        // a transfer is a partial one.
        m_blob = randomBytes(3 * 1024 * 1024 + 17, 7);
        QVERIFY(writeFile(m_down + "/blob.bin", m_blob));
        QVERIFY(writeFile(m_down + "/tree/a.xml", "<a/>"));
        QVERIFY(writeFile(m_down + "/tree/b/c.bin", randomBytes(70000, 3)));
        // The empty file makes the mirror test cover a transfer without data bytes.
        QVERIFY(writeFile(m_down + "/tree/b/d/e.txt", ""));
        QVERIFY(writeFile(m_down + "/tree/Big.dat", randomBytes(500000, 5)));
        QVERIFY(QDir().mkpath(m_down + "/incoming"));
        const QString conf = m_dir.filePath("Tallowd.conf");
        // Read and List at the root hold for the whole tree, while writing is allowed only below
        // /incoming; the upload tests rely on both sides of this.
        QVERIFY(writeFile(conf, QString("BindInterface Local\nLookupHosts Off\n"
                                        "<User test>\n Password 804731\n Mount / \"%1\"\n Allow / Read List\n Allow /incoming All\n</User>\n")
                                    .arg(m_down)
                                    .toUtf8()));
        QVERIFY(startFtpServer(conf.toStdString(), m_dir.filePath("Tallowd.log").toStdString(), 0));
        m_port = ftpServerPort();
    }
    void cleanupTestCase() { stopFtpServer(); }

    void curlDownload_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::newRow("passive") << QStringList();
        QTest::newRow("passive without EPSV") << QStringList{"--disable-epsv"};
        QTest::newRow("active") << QStringList{"-P", "127.0.0.1"};
    }
    void curlDownload()
    {
        QFETCH(QStringList, mode);
        const QString out = m_work + "/blob.bin";
        // Each row writes to the same name, so a file left by the row before could hide a failed
        // download.
        QFile::remove(out);
        QCOMPARE(curl(mode + QStringList{"-o", out, url("test:804731", "blob.bin")}), 0);
        QCOMPARE(readFile(out), m_blob);
    }

    void curlResume()
    {
        const QString out = m_work + "/resume.bin";
        QVERIFY(writeFile(out, m_blob.left(1000000)));
        // With "-C -" curl takes the offset from the size of the local file: 1000000 bytes are
        // there, 2145745 remain to be fetched.
        QCOMPARE(curl({"-C", "-", "-o", out, url("test:804731", "blob.bin")}), 0);
        QCOMPARE(readFile(out), m_blob);
    }

    void curlUpload()
    {
        const QString src = m_work + "/up.bin";
        QVERIFY(writeFile(src, m_blob.left(200000)));
        QCOMPARE(curl({"-T", src, url("test:804731", "incoming/up.bin")}), 0);
        QCOMPARE(readFile(m_down + "/incoming/up.bin"), m_blob.left(200000));
    }

    void curlUploadDeniedByRights()
    {
        const QString src = m_work + "/denied.bin";
        QVERIFY(writeFile(src, "nope"));
        QCOMPARE(curl({"-T", src, url("test:804731", "denied.bin")}), 25); // upload failed
        QVERIFY(!QFile::exists(m_down + "/denied.bin"));
    }

    void curlWrongPassword()
    {
        QCOMPARE(curl({"-o", m_work + "/x", url("test:wrong", "blob.bin")}), 67); // login denied
        QVERIFY(!QFile::exists(m_work + "/x"));
    }

    void curlNameList()
    {
        QByteArray out;
        QCOMPARE(curl({"-l", url("test:804731", "tree/")}, &out), 0);
        // Upper case sorts before lower case here, so Big.dat comes first, and a folder is marked
        // by its trailing slash.
        QCOMPARE(out, QByteArray("Big.dat\na.xml\nb/\n")); // curl turns the CR LF of listings into LF
    }

    void lftpMirror()
    {
        const QString target = m_work + "/mirror";
        QCOMPARE(lftp(QString("mirror /tree %1").arg(target)), 0);
        QCOMPARE(tree(target), tree(m_down + "/tree"));
        QVERIFY(QFileInfo(target + "/b/d").isDir());
    }

    void lftpListing()
    {
        QByteArray out;
        QCOMPARE(lftp("cls -1 /tree", &out), 0);
        QCOMPARE(out, QByteArray("/tree/Big.dat\n/tree/a.xml\n/tree/b/\n"));
        QCOMPARE(lftp("cls -l /tree/b", &out), 0);
        // The date and rights columns vary, so only the names and the size 70000 are looked for.
        QVERIFY2(out.contains("c.bin") && out.contains("70000") && out.contains("d/"), out.constData());
    }
};

QTEST_GUILESS_MAIN(TestFtpdClients)
#include "tst_ftpdclients.moc"
