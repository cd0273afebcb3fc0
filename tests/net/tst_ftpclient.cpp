/*
 * Runs the FTP client against a vsftpd store on loopback and compares what arrives with what was
 * sent. A case writes its input files, appends jobs to the client's lstTask, calls run() and lets
 * the event loop turn until enough finish signals have been recorded as (code, serial) pairs. Code
 * 0 stands for a job that went through and 1 for one that failed. The store, its login counters
 * and its files live for the whole run, while the client, the recorded signals and the wait times
 * start afresh for each case. Cases therefore compare login counts as differences and must not
 * reuse a remote file name that another case expects to be absent.
 */
#include <QtTest>
#include <QCryptographicHash>
#include <QTcpServer>

#include "cvsftpdstore.h"
#include "ftpclient.h"
#include "waittimes.h"

namespace {

// The store is started with both passwords, so either one logs in. cleanup() searches the
// collected log lines for both.
const char kPassword[] = "s3cret";
const char kOtherPassword[] = "0th3r";

// Repeatable pseudo-random bytes: the same size and seed give the same content, and different
// seeds keep the files of a job apart, so mixed-up files show in the MD5 comparison. With seed 0,
// x starts at 1, the first step makes it 0x41C67EA6, and the first byte is 0x41.
QByteArray pattern(qint64 size, int seed)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < bytes.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat quickly: the
        // lowest byte of x comes round again after 256 steps. The unsigned arithmetic wraps at 32
        // bits by design.
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Creates missing parent folders and replaces an existing file. A failed open or a short write
// gives false, so callers wrap it in QVERIFY.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray md5Of(const QString &path)
{
    QFile f(path);
    // An empty result marks a file that can't be opened. A real digest has 32 hex digits, even for
    // an empty file, so a missing file never matches an existing one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(&f);
    return h.result().toHex();
}

// Builds a job on the heap from items that were also made with new. The tests append it to lstTask
// and don't touch or free it afterwards.
CLoadInfo_list *newJob(quint16 sno, bool download, const QList<CLoadInfo *> &items)
{
    auto *job = new CLoadInfo_list;
    job->iSno = sno;
    job->bDownload = download;
    job->lstInfo = items;
    return job;
}

// Debug lines of the run, to check what the client writes about its addresses.
QStringList gLines;
// The handler that was active before collect(). It is put back in cleanupTestCase().
QtMessageHandler gPrevious = nullptr;
void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Each line is kept, whatever its type, so that cleanup() can search it. Debug lines go on to
    // the previous handler only when the environment variable is set, while warnings and worse are
    // always passed on.
    gLines << text;
    if (gPrevious && (type != QtDebugMsg || qEnvironmentVariableIsSet("FTPCLIENT_TEST_DEBUG")))
        gPrevious(type, context, text);
}

} // namespace

// The FTP client against Debian's vsftpd on loopback: files arrive whole, a job's files share one
// login, and every job ends exactly once with finish, whatever goes wrong.
class tst_FtpClient : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls these four by name: initTestCase() and cleanupTestCase() once around the whole
    // run, init() and cleanup() around each test function and each of its data rows.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void uploadArrivesWithOneLogin();
    void jobsShareTheConnection();
    void otherCredentialsLogInAgain();
    void emptyFileReportsProgress();
    void missingLocalFileIsSkipped();
    void failingJobs_data();
    void failingJobs();
    void loginNeverAnswered();
    void stalledTransfer();
    void failureDoesNotHitTheNextJob();
    void downloadIntoSubfolders();
    void failedDownloadLeavesNothing();
    void unsafeLocalPathsAreRefused_data();
    void unsafeLocalPathsAreRefused();
    void splitsPaths_data();
    void splitsPaths();

private:
    // Runs the queue until every serial given has finished (or the time is up).
    bool waitFinished(int count, int timeoutMs = 15000);

    // Files put into the store stay there until the run ends, since init() clears only the local
    // "down" folder.
    CVsftpdStore m_store;
    QTemporaryDir m_dir;
    ftpClient *m_client = nullptr;
    QList<QPair<ushort, ushort>> m_finished; // (code, serial)
    // (percent, serial as text), in the order the client sent them.
    QList<QPair<int, QString>> m_progress;
    // The wait times as they were at the start. init() restores them, so a case may shorten a
    // watchdog without affecting the next one.
    CWaitTimes m_savedTimes;
};

void tst_FtpClient::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Relative paths such as "down/" and "got/" in the cases resolve inside the temporary folder
    // from here on.
    QDir::setCurrent(m_dir.path());
    if (!m_store.start({QString::fromLatin1(kPassword), QString::fromLatin1(kOtherPassword)}))
        QFAIL(qPrintable(m_store.error()));
    QVERIFY(m_store.makeFolder("store"));
    m_savedTimes = gWaitTimes;
    gPrevious = qInstallMessageHandler(collect);
}

void tst_FtpClient::cleanupTestCase()
{
    qInstallMessageHandler(gPrevious);
    m_store.stop();
}

void tst_FtpClient::init()
{
    // A case that failed while the server was frozen must not leave it frozen for this one.
    m_store.thawSessions();
    gWaitTimes = m_savedTimes;
    gLines.clear();
    m_finished.clear();
    m_progress.clear();
    // Only "down" is emptied. "got" and "fetched" keep what earlier cases left in them.
    QDir("down").removeRecursively();
    QVERIFY(QDir().mkpath("down"));
    m_client = new ftpClient;
    connect(m_client, &ftpClient::finish, this, [this](ushort code, ushort sno) { m_finished << qMakePair(code, sno); });
    connect(m_client, &ftpClient::pbChange, this, [this](int value, QString sno) { m_progress << qMakePair(value, sno); });
}

void tst_FtpClient::cleanup()
{
    // The client goes before the lines are searched, so anything it logs while being destroyed is
    // checked too.
    delete m_client;
    m_client = nullptr;
    m_store.thawSessions();
    // No debug line of a case ever shows the store's password.
    for (const QString &line : qAsConst(gLines)) {
        QVERIFY2(!line.contains(QLatin1String(kPassword)) && !line.contains(QLatin1String(kOtherPassword)),
                 qPrintable(line));
    }
}

// Turns the event loop in 10 ms steps, which is what lets the client work at all. It returns as
// soon as count signals are in and tolerates more, so callers compare the whole m_finished list to
// catch a surplus or wrong one.
bool tst_FtpClient::waitFinished(int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_finished.size() < count && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return m_finished.size() >= count;
}

void tst_FtpClient::uploadArrivesWithOneLogin()
{
    const int loginsBefore = m_store.logins();
    QList<CLoadInfo *> items;
    QStringList names{"a.bin", "b.bin", "c.xml"};
    // One file of several megabytes with an odd tail, one slightly over 64 KiB and one of a single
    // byte, so that both long transfers and tiny remainders are covered.
    const QList<qint64> sizes{3 * 1024 * 1024 + 17, 70000, 1};
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY(writeFile("down/" + names[i], pattern(sizes[i], i)));
        // The arguments are the address, the file name, the remote folder below the address and
        // the local base folder.
        items << new CLoadInfo(m_store.url("store"), names[i], QString(), "down/");
    }
    m_client->lstTask << newJob(41, false, items);
    m_client->run();
    // Nothing is reported from inside run().
    QVERIFY(m_finished.isEmpty());
    QVERIFY(m_client->isBusy());
    QVERIFY(waitFinished(1));
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{0, 41}}));
    for (const QString &n : names)
        QCOMPARE(md5Of(m_store.root() + "/store/" + n), md5Of("down/" + n));
    QCOMPARE(m_store.logins() - loginsBefore, 1);
    // Percent of the whole job, rising to 100, under the job's serial.
    QVERIFY(!m_progress.isEmpty());
    QCOMPARE(m_progress.last(), qMakePair(100, QString("41")));
    // Strictly rising also rules out repeated values and a percentage counted per file. The first
    // file is 3145745 of 3215746 bytes, about 97 percent of the job; counted per file it would
    // reach 100 there and then fall back.
    for (int i = 1; i < m_progress.size(); ++i)
        QVERIFY(m_progress[i].first > m_progress[i - 1].first);
    QVERIFY(!m_client->isBusy());
    // Local files of an upload stay.
    for (const QString &n : names)
        QVERIFY(QFile::exists("down/" + n));
}

void tst_FtpClient::jobsShareTheConnection()
{
    const int loginsBefore = m_store.logins();
    QVERIFY(writeFile("down/one.bin", pattern(200000, 7)));
    QVERIFY(writeFile("down/two.bin", pattern(300000, 8)));
    m_client->lstTask << newJob(1, false, {new CLoadInfo(m_store.url("store"), "one.bin", "", "down/")});
    m_client->run();
    // Appended while the first runs: it waits its turn.
    m_client->lstTask << newJob(2, false, {new CLoadInfo(m_store.url("store"), "two.bin", "", "down/")});
    // Calling run() while a job is active must neither start a second transfer nor log in again.
    m_client->run();
    QVERIFY(waitFinished(2));
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{0, 1}, {0, 2}}));
    QCOMPARE(m_store.logins() - loginsBefore, 1);
    QCOMPARE(md5Of(m_store.root() + "/store/two.bin"), md5Of("down/two.bin"));
}

// Both jobs go to the same folder and differ only in the password, so the open connection may not
// be reused: one login for job 5 and one more for job 6.
void tst_FtpClient::otherCredentialsLogInAgain()
{
    const int loginsBefore = m_store.logins();
    QVERIFY(writeFile("down/x.bin", pattern(1000, 9)));
    m_client->lstTask << newJob(5, false, {new CLoadInfo(m_store.url("store"), "x.bin", "", "down/")});
    m_client->lstTask << newJob(6, false,
                                {new CLoadInfo(m_store.url("store", kOtherPassword), "x.bin", "", "down/")});
    m_client->run();
    QVERIFY(waitFinished(2));
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{0, 5}, {0, 6}}));
    QCOMPARE(m_store.logins() - loginsBefore, 2);
}

void tst_FtpClient::emptyFileReportsProgress()
{
    QVERIFY(writeFile("down/empty.xml", QByteArray()));
    m_client->lstTask << newJob(9, false, {new CLoadInfo(m_store.url("store"), "empty.xml", "", "down/")});
    m_client->run();
    QVERIFY(waitFinished(1));
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{0, 9}}));
    // With zero bytes in total no percentage can come from the byte count, yet exactly one report
    // of 100 is expected.
    QCOMPARE(m_progress, (QList<QPair<int, QString>>{{100, "9"}}));
    QFileInfo remote(m_store.root() + "/store/empty.xml");
    QVERIFY(remote.exists());
    QCOMPARE(remote.size(), 0);
}

// A local file that doesn't exist is passed over without failing the job: the code is 0 and the
// next file is still sent.
void tst_FtpClient::missingLocalFileIsSkipped()
{
    QVERIFY(writeFile("down/here.bin", pattern(5000, 3)));
    m_client->lstTask << newJob(12, false,
                                {new CLoadInfo(m_store.url("store"), "gone.bin", "", "down/"),
                                 new CLoadInfo(m_store.url("store"), "here.bin", "", "down/")});
    m_client->run();
    QVERIFY(waitFinished(1));
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{0, 12}}));
    QCOMPARE(md5Of(m_store.root() + "/store/here.bin"), md5Of("down/here.bin"));
    QVERIFY(!QFile::exists(m_store.root() + "/store/gone.bin"));
}

// Every failure ends the job with exactly one finish(1), and the client is free again.
void tst_FtpClient::failingJobs_data()
{
    // "wrong-password", "refused" and "store" are keywords that failingJobs() turns into real
    // addresses. Other values are used as they stand.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("remoteDir");
    QTest::addColumn<QString>("file");
    QTest::newRow("wrong password") << "wrong-password" << "" << "f.bin";
    QTest::newRow("nothing listens") << "refused" << "" << "f.bin";
    QTest::newRow("missing remote folder") << "store" << "no/such/folder" << "f.bin";
    QTest::newRow("not an FTP address") << "http://127.0.0.1:1/store/" << "" << "f.bin";
    QTest::newRow("no address at all") << "::" << "" << "f.bin";
    // A merely missing local file would be skipped with code 0, so the expected code 1 shows that
    // the path itself was refused.
    QTest::newRow("path out of the base folder") << "store" << "" << "../f.bin";
    QTest::newRow("absolute local path") << "store" << "" << "/etc/hostname";
    // FTP commands end at a line break, so this name, if sent as it is, would carry a second
    // command to the server.
    QTest::newRow("line break in the name") << "store" << "" << "f.bin\r\nDELE x";
    QTest::newRow("remote folder climbs out") << "store" << "../.." << "f.bin";
}

void tst_FtpClient::failingJobs()
{
    QFETCH(QString, url);
    QFETCH(QString, remoteDir);
    QFETCH(QString, file);
    QVERIFY(writeFile("down/f.bin", pattern(4096, 1)));
    QString address = url;
    if (url == "wrong-password")
        address = m_store.url("store", "not-the-password");
    else if (url == "refused")
        address = QStringLiteral("ftp://anonymous:%1@127.0.0.1:%2/store/").arg(kPassword).arg(freeLoopbackPort());
    else if (url == "store")
        address = m_store.url("store");
    const int failedBefore = m_store.failedLogins();
    m_client->lstTask << newJob(77, false, {new CLoadInfo(address, file, remoteDir, "down/")});
    m_client->run();
    // Even a failure that is known at once, such as an unusable address, is reported later from
    // the event loop and not from inside run().
    QVERIFY(m_finished.isEmpty());
    QVERIFY(waitFinished(1));
    // Nothing else arrives for this job.
    QTest::qWait(200);
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{1, 77}}));
    QVERIFY(!m_client->isBusy());
    // A rejected password is tried once and not repeated.
    if (url == "wrong-password")
        QCOMPARE(m_store.failedLogins() - failedBefore, 1);
    // A failing upload never deletes its local file.
    QVERIFY(QFile::exists("down/f.bin"));
    QVERIFY(!QFile::exists(m_store.root() + "/f.bin"));
}

void tst_FtpClient::loginNeverAnswered()
{
    gWaitTimes.ftpLoginWatchMs = 300;
    // Accepts the connection and never greets.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QVERIFY(writeFile("down/f.bin", pattern(100, 1)));
    const QString url = QStringLiteral("ftp://anonymous:%1@127.0.0.1:%2/").arg(kPassword).arg(silent.serverPort());
    QElapsedTimer clock;
    clock.start();
    m_client->lstTask << newJob(3, false, {new CLoadInfo(url, "f.bin", "", "down/")});
    m_client->run();
    QVERIFY(waitFinished(1, 5000));
    // An earlier end would mean that the job failed for some other reason than the 300 ms
    // watchdog. The 50 ms of slack allow for coarse timers.
    QVERIFY(clock.elapsed() >= 250);
    // A watchdog left armed would end the job a second time within its own length.
    QTest::qWait(gWaitTimes.ftpLoginWatchMs + 100);
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{1, 3}}));
}

void tst_FtpClient::stalledTransfer()
{
    gWaitTimes.ftpStallWatchMs = 400;
    // Large enough that the freeze comes long before the end: one percent of the job is about 1
    // MB.
    QVERIFY(writeFile("down/big.bin", pattern(96 * 1024 * 1024, 5)));
    QVERIFY(writeFile("down/after.bin", pattern(1000, 6)));
    // The first byte that moves freezes the server: the data connection stays open and silent.
    int frozen = 0;
    int frozenAt = -1;
    connect(m_client, &ftpClient::pbChange, this, [&](int value, QString) {
        // frozenAt stays -1 until the first progress above zero and then keeps that value, so the
        // server is frozen only once.
        if (value > 0 && frozenAt < 0) {
            frozenAt = value;
            frozen = m_store.freezeSessions();
        }
    });
    m_client->lstTask << newJob(8, false,
                                {new CLoadInfo(m_store.url("store"), "big.bin", "", "down/"),
                                 new CLoadInfo(m_store.url("store"), "after.bin", "", "down/")});
    m_client->run();
    QVERIFY(waitFinished(1, 10000));
    // Without a session that was really stopped, the case would prove nothing about stalls.
    QVERIFY(frozen > 0);
    QVERIFY2(frozenAt < 50, qPrintable(QString::number(frozenAt)));
    // The server wakes up after the job has ended. Whatever it still sends during the next 300 ms
    // must not bring a second finish or start after.bin.
    m_store.thawSessions();
    QTest::qWait(300);
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{1, 8}}));
    QVERIFY(!QFile::exists(m_store.root() + "/store/after.bin"));
    QVERIFY(!m_client->isBusy());
}

void tst_FtpClient::failureDoesNotHitTheNextJob()
{
    QVERIFY(writeFile("down/ok.bin", pattern(10000, 2)));
    const QString refused =
        QStringLiteral("ftp://anonymous:%1@127.0.0.1:%2/").arg(kPassword).arg(freeLoopbackPort());
    // Two items on a refused port still make one finish: the first failure ends the whole job.
    // Good and bad jobs then alternate, so an error that leaked into the next job would change the
    // code of 21 or 23.
    m_client->lstTask << newJob(20, false, {new CLoadInfo(refused, "ok.bin", "", "down/"),
                                            new CLoadInfo(refused, "ok.bin", "", "down/")});
    m_client->lstTask << newJob(21, false, {new CLoadInfo(m_store.url("store"), "ok.bin", "", "down/")});
    m_client->lstTask << newJob(22, false, {new CLoadInfo(m_store.url("store", "bad"), "ok.bin", "", "down/")});
    m_client->lstTask << newJob(23, false, {new CLoadInfo(m_store.url("store"), "ok.bin", "", "down/")});
    m_client->run();
    QVERIFY(waitFinished(4));
    QTest::qWait(200);
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{1, 20}, {0, 21}, {1, 22}, {0, 23}}));
}

void tst_FtpClient::downloadIntoSubfolders()
{
    QVERIFY(m_store.makeFolder("pub/sub"));
    QVERIFY(writeFile(m_store.root() + "/pub/top.bin", pattern(250000, 11)));
    QVERIFY(writeFile(m_store.root() + "/pub/sub/inner.bin", pattern(1234, 12)));
    // An older local copy is replaced, not appended to.
    QVERIFY(writeFile("fetched/sub/inner.bin", QByteArray("stale")));
    const QString url = m_store.url("pub");
    // A folder in the file name is recreated locally, while the remote folder argument is not. The
    // second and third items fetch the same remote file, but one lands in fetched/sub/ and the
    // other directly in fetched/.
    m_client->lstTask << newJob(30, true, {new CLoadInfo(url, "top.bin", "", "fetched/"),
                                           new CLoadInfo(url, "sub/inner.bin", "", "fetched/"),
                                           new CLoadInfo(m_store.url(""), "inner.bin", "pub/sub", "fetched/")});
    m_client->run();
    QVERIFY(waitFinished(1));
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{0, 30}}));
    QCOMPARE(md5Of("fetched/top.bin"), md5Of(m_store.root() + "/pub/top.bin"));
    QCOMPARE(md5Of("fetched/sub/inner.bin"), md5Of(m_store.root() + "/pub/sub/inner.bin"));
    QCOMPARE(md5Of("fetched/inner.bin"), md5Of(m_store.root() + "/pub/sub/inner.bin"));
}

void tst_FtpClient::failedDownloadLeavesNothing()
{
    QVERIFY(m_store.makeFolder("pub"));
    QVERIFY(writeFile(m_store.root() + "/pub/there.bin", pattern(100, 1)));
    m_client->lstTask << newJob(31, true, {new CLoadInfo(m_store.url("pub"), "there.bin", "", "got/"),
                                           new CLoadInfo(m_store.url("pub"), "absent.bin", "", "got/")});
    m_client->run();
    QVERIFY(waitFinished(1));
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{1, 31}}));
    // The file completed before the failure stays; the one that failed leaves not even an empty
    // file behind.
    QVERIFY(QFile::exists("got/there.bin"));
    QVERIFY(!QFile::exists("got/absent.bin"));
}

// A file name that came from elsewhere never reaches a file outside the local base folder.
void tst_FtpClient::unsafeLocalPathsAreRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("parent folder") << "../outside.bin";
    QTest::newRow("deeper parent") << "a/../../outside.bin";
    QTest::newRow("absolute") << (m_dir.path() + "/outside.bin");
    // On Linux a backslash is an ordinary character in a file name, but the client is expected to
    // refuse it all the same.
    QTest::newRow("backslash") << "..\\outside.bin";
}

void tst_FtpClient::unsafeLocalPathsAreRefused()
{
    QFETCH(QString, file);
    QVERIFY(m_store.makeFolder("pub"));
    // The file exists both in the store's root and in pub, so "../outside.bin" has something to
    // fetch and the failure can't be put down to a missing remote file.
    QVERIFY(writeFile(m_store.root() + "/outside.bin", pattern(100, 1)));
    QVERIFY(writeFile(m_store.root() + "/pub/outside.bin", pattern(100, 1)));
    // Clears any copy left by an earlier row, which would make the checks below fail for the wrong
    // reason.
    QFile::remove("outside.bin");
    m_client->lstTask << newJob(32, true, {new CLoadInfo(m_store.url("pub"), file, "", "got/")});
    m_client->run();
    QVERIFY(waitFinished(1));
    QCOMPARE(m_finished, (QList<QPair<ushort, ushort>>{{1, 32}}));
    QVERIFY(!QFile::exists("outside.bin"));
    QVERIFY(!QFile::exists(m_dir.path() + "/outside.bin"));
}

void tst_FtpClient::splitsPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << "a.xml" << "" << "a.xml";
    QTest::newRow("one folder") << "img/a.png" << "img" << "a.png";
    QTest::newRow("nested") << "a/b/c.bin" << "a/b" << "c.bin";
    QTest::newRow("trailing slash") << "a/" << "a" << "";
}

// The split is at the last slash, which ends up in neither part: "a/b/c.bin" gives "a/b" and
// "c.bin". Without a slash the folder is empty, and after a trailing one the name is.
void tst_FtpClient::splitsPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QString gotFolder, gotName;
    splitFilePath(path, gotFolder, gotName);
    QCOMPARE(gotFolder, folder);
    QCOMPARE(gotName, name);
}

// Runs with an event loop but without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(tst_FtpClient)
#include "tst_ftpclient.moc"
