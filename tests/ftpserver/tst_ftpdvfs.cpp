// The virtual file system on real folders: listings that merge mounts with local entries, and the
// fence that keeps every path inside the mounts.

#include "ftpdusertable.h"
#include "ftpdvfs.h"
#include "ftpdtestclient.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// Sets access and modification time alike. Because of AT_SYMLINK_NOFOLLOW, a path that names a
// link has the link itself dated, not its target.
void setMtime(const QString &path, qint64 when)
{
    timespec t[2];
    t[0].tv_sec = when;
    t[0].tv_nsec = 0;
    t[1] = t[0];
    utimensat(AT_FDCWD, path.toLocal8Bit().constData(), t, AT_SYMLINK_NOFOLLOW);
}

// Drops the keys and keeps the listing lines in key order, which std::map sorts bytewise, so
// expected lists must be written in that order.
QStringList lines(const std::map<std::string, std::string> &m)
{
    QStringList out;
    for (const auto &kv : m)
        out << QString::fromStdString(kv.second);
    return out;
}

// Given a null buffer, realpath allocates the result, so it is freed here once copied. For a path
// that does not exist it returns null, which turns into an empty QString, and free accepts null.
QString realOf(const QString &p)
{
    char *r = ::realpath(p.toLocal8Bit().constData(), nullptr);
    QString out = QString::fromLocal8Bit(r);
    free(r);
    return out;
}

} // namespace

// The tests share one folder tree and two mount trees, built once by initTestCase, which Qt Test
// runs before the other private slots. Those run in the order they are declared. A failing QVERIFY
// or QCOMPARE returns from its slot at once, so the steps after it are skipped.
class TestFtpdVfs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_down, m_fw, m_outside;
    FtpdMountNode m_root;      // "/" on down, "/pub/fw" on fw
    FtpdMountNode m_onlyFw;    // just "/pub/fw"
    // Fixed, so that the dates expected in listings do not depend on the day the tests run.
    const qint64 m_now = 1796000000; // 2026-11-30 00:53 UTC, the reference time of the listings

    // Hands over the folder both as written and with links resolved; the two differ when the
    // temporary folder itself lies behind a link. The folder must exist by now, or realOf has
    // nothing to resolve.
    void mount(FtpdMountNode &root, const char *vpath, const QString &local)
    {
        addFtpMount(&root, vpath, s(local), s(realOf(local)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_down = m_dir.filePath("down");
        m_fw = m_dir.filePath("fw");
        m_outside = m_dir.filePath("outside");
        // The lengths matter: these 5 bytes and the 1000 of Zeta.bin are the sizes longListing
        // expects.
        QVERIFY(writeFile(m_down + "/a.xml", "12345"));
        QVERIFY(writeFile(m_down + "/Zeta.bin", QByteArray(1000, 'z')));
        QVERIFY(writeFile(m_down + "/pub/local.txt", "x"));
        QVERIFY(writeFile(m_down + "/sub/deep/f.txt", "deep"));
        QVERIFY(writeFile(m_fw + "/new.dvt", "fw"));
        QVERIFY(writeFile(m_outside + "/secret.txt", "secret"));
        QVERIFY(QDir().mkpath(m_down + "/empty"));
        QVERIFY(QDir().mkpath(m_fw + "/emptyfw"));
        QVERIFY(QFile::link(m_outside, m_down + "/escape"));
        QVERIFY(QFile::link(m_outside + "/secret.txt", m_down + "/secretlink.txt"));
        QVERIFY(QFile::link(m_down + "/a.xml", m_down + "/inlink.xml"));
        // The target is never created, so opening this link for writing would make a new file
        // outside the mount if the link were followed.
        QVERIFY(QFile::link(m_outside + "/nothing", m_down + "/dangling"));
        // Names that would end a reply or a listing line early.
        QVERIFY(writeFile(m_down + "/lf\nname.xml", "lf"));
        QVERIFY(writeFile(m_down + "/cr\rname.xml", "cr"));
        setMtime(m_down + "/a.xml", m_now - 3600);            // within the year: time shown
        setMtime(m_down + "/Zeta.bin", m_now - 400 * 86400LL); // older: year shown
        // Has to come after new.dvt and emptyfw are made, since adding an entry to a folder renews
        // its modification time. 1700000000 falls on 14 November 2023, the date expected for fw.
        setMtime(m_fw, 1700000000);
        mount(m_root, "/", m_down);
        mount(m_root, "/pub/fw", m_fw);
        mount(m_onlyFw, "/pub/fw", m_fw);
    }

    void longListing()
    {
        std::map<std::string, std::string> out;
        QVERIFY(ftpdList(&m_root, "/", false, out, m_now));
        const QStringList l = lines(out);
        // One hour before m_now, 00:53 on 30 November, is 23:53 the day before, in UTC.
        QVERIFY2(l.contains("---------- 1 ftp ftp          5 Nov 29 23:53 a.xml\r\n"), qPrintable(l.join("")));
        // 400 days before m_now is 26 October 2025; the year takes the place of the time.
        QVERIFY2(l.contains("---------- 1 ftp ftp       1000 Oct 26  2025 Zeta.bin\r\n"), qPrintable(l.join("")));
        // Upper-case names sort before lower-case ones.
        QVERIFY(QString::fromStdString(out.begin()->first) == "Zeta.bin");
        // pub is both a mount node and a local folder: listed once, with the local folder's line.
        QCOMPARE(int(out.count("pub")), 1);
        QVERIFY(QString::fromStdString(out["pub"]).startsWith("d--------- 1 ftp ftp          0 "));
        QVERIFY(!QString::fromStdString(out["pub"]).contains("1980"));
        // Links leading out of the mount are not shown; links inside it are.
        QVERIFY(!out.count("escape"));
        QVERIFY(!out.count("secretlink.txt"));
        QVERIFY(out.count("inlink.xml"));
        QVERIFY(!out.count(".") && !out.count(".."));
        // Names holding CR or LF are left out.
        for (const auto &kv : out)
            QVERIFY2(kv.second.find_first_of("\r\n") == kv.second.size() - 2, kv.second.c_str());
        QVERIFY(!out.count("lf\nname.xml") && !out.count("cr\rname.xml"));
        out.clear();
        // The two names with CR or LF are the sole matches in the root folder, so with both left
        // out the pattern finds nothing and the listing fails.
        QVERIFY(ftpdList(&m_root, "/*name*", true, out, m_now) == false);
    }

    // Mounting /pub/fw alone also creates the node pub, which has no folder to take a date from.
    // One level down, fw has a real folder and shows the time set in initTestCase.
    void mountNodeWithoutFolderIsDated1980()
    {
        std::map<std::string, std::string> out;
        QVERIFY(ftpdList(&m_onlyFw, "/", false, out, m_now));
        QCOMPARE(lines(out), QStringList{"d--------- 1 ftp ftp          0 Jan  1  1980 pub\r\n"});
        out.clear();
        QVERIFY(ftpdList(&m_onlyFw, "/pub", false, out, m_now));
        QCOMPARE(lines(out), QStringList{"d--------- 1 ftp ftp          0 Nov 14  2023 fw\r\n"});
    }

    void namesOnly()
    {
        std::map<std::string, std::string> out;
        QVERIFY(ftpdList(&m_root, "/sub", true, out, m_now));
        // Folders carry a trailing slash in the short form.
        QCOMPARE(lines(out), QStringList{"deep/\r\n"});
        out.clear();
        QVERIFY(ftpdList(&m_root, "/*.xml", true, out, m_now));
        // The names with CR and LF also end in .xml, yet stay out here too.
        QCOMPARE(lines(out), (QStringList{"a.xml\r\n", "inlink.xml\r\n"}));
        out.clear();
        QVERIFY(ftpdList(&m_root, "/a.xml", true, out, m_now));
        QCOMPARE(lines(out), QStringList{"a.xml\r\n"});
    }

    void emptyAndMissing()
    {
        std::map<std::string, std::string> out;
        QVERIFY(ftpdList(&m_root, "/empty", false, out, m_now)); // an empty folder lists as empty
        QVERIFY(out.empty());
        FtpdMountNode bare;
        addFtpMount(&bare, "/pub", "");
        QVERIFY(!ftpdList(&bare, "/pub", false, out, m_now)); // neither folder nor children
        QVERIFY(!ftpdList(&m_root, "/nothing.here", false, out, m_now));
        QVERIFY(!ftpdList(&m_root, "/escape", false, out, m_now));
    }

    void isDir()
    {
        QVERIFY(ftpdIsDir(&m_root, "/"));
        QVERIFY(ftpdIsDir(&m_root, "/sub/deep"));
        // The folder was made as pub, so the lookup must not depend on case.
        QVERIFY(ftpdIsDir(&m_root, "/PUB"));
        QVERIFY(!ftpdIsDir(&m_root, "/a.xml"));
        QVERIFY(!ftpdIsDir(&m_root, "/escape"));
        QVERIFY(ftpdIsDir(&m_onlyFw, "/elsewhere")); // maps to nothing: counts as a folder
    }

    // Every way of writing a path that leads out of the mount is refused.
    void fence_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain file") << "/a.xml" << true;
        QTest::newRow("deep file") << "/sub/deep/f.txt" << true;
        QTest::newRow("link inside the mount") << "/inlink.xml" << true;
        // Nothing exists at this path yet, so the fence must also be able to judge names that
        // cannot be resolved on disk.
        QTest::newRow("new file") << "/new.txt" << true;
        QTest::newRow("link to an outside folder") << "/escape" << false;
        QTest::newRow("file behind an outside link") << "/escape/secret.txt" << false;
        QTest::newRow("new file behind an outside link") << "/escape/new.txt" << false;
        QTest::newRow("link to an outside file") << "/secretlink.txt" << false;
        // The mount node wins over the folder pub inside down, although the listing of / shows
        // that local folder's line.
        QTest::newRow("mount node without folder has no local path") << "/pub" << false;
        QTest::newRow("existing name with LF") << "/lf\nname.xml" << false;
        QTest::newRow("existing name with CR") << "/cr\rname.xml" << false;
        QTest::newRow("new name with CR LF") << "/sub/new\r\nname.txt" << false;
    }
    void fence()
    {
        QFETCH(QString, path);
        // The type and name must match the column added in fence_data.
        QFETCH(bool, allowed);
        std::string local;
        QCOMPARE(ftpdLocalPath(&m_root, s(path), local), allowed);
    }

    void fileOperationsStayInside()
    {
        QVERIFY(ftpdOpenFile(&m_root, "/secretlink.txt", FtpdOpenRead) < 0);
        QVERIFY(ftpdOpenFile(&m_root, "/escape/secret.txt", FtpdOpenRead) < 0);
        QVERIFY(ftpdOpenFile(&m_root, "/escape/x.txt", FtpdOpenWriteCreate) < 0);
        QVERIFY(ftpdOpenFile(&m_root, "/dangling", FtpdOpenWriteCreate) < 0); // never follows a link to create
        // A refused call could still have left a file behind, so the outside folder is checked on
        // disk as well.
        QVERIFY(!QFile::exists(m_outside + "/x.txt"));
        QVERIFY(!QFile::exists(m_outside + "/nothing"));
        QVERIFY(!ftpdDeleteFile(&m_root, "/secretlink.txt"));
        QVERIFY(!ftpdMakeDir(&m_root, "/escape/made"));
        QVERIFY(!QFile::exists(m_outside + "/made"));
        QVERIFY(!ftpdRename(&m_root, "/a.xml", "/escape/a.xml"));
        QVERIFY(QFile::exists(m_down + "/a.xml"));
        // The mounted folders themselves are never removed or moved.
        QVERIFY(!ftpdRemoveDir(&m_root, "/"));
        // The trailing .. makes this another spelling of /pub/fw, the mounted folder.
        QVERIFY(!ftpdRemoveDir(&m_root, "/pub/fw/emptyfw/.."));
        QVERIFY(!ftpdRename(&m_root, "/pub/fw", "/fw2"));
        QVERIFY(QFile::exists(m_fw + "/new.dvt"));
        QVERIFY(ftpdOpenFile(&m_root, "/sub", FtpdOpenRead) < 0); // folders never open as files
        // A link that stays inside the mount does open. The descriptor belongs to the caller,
        // which closes it.
        const int fd = ftpdOpenFile(&m_root, "/inlink.xml", FtpdOpenRead);
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    // Each step builds on the one before: the folder can be removed at the end because both files
    // in it were deleted first.
    void fileOperations()
    {
        QVERIFY(ftpdMakeDir(&m_root, "/work"));
        QVERIFY(!ftpdMakeDir(&m_root, "/work"));
        QVERIFY(writeFile(m_down + "/work/one.txt", "1"));
        QVERIFY(writeFile(m_down + "/work/two.txt", "2"));
        QVERIFY(!ftpdRename(&m_root, "/work/one.txt", "/work/two.txt")); // never replaces
        // A plain POSIX rename would silently overwrite the target, so the content is compared
        // too.
        QCOMPARE(readFile(m_down + "/work/two.txt"), QByteArray("2"));
        QVERIFY(ftpdRename(&m_root, "/work/one.txt", "/work/three.txt"));
        QVERIFY(ftpdFileExists(&m_root, "/work/three.txt"));
        // A pattern counts as existing when something matches; here two.txt and three.txt do.
        QVERIFY(ftpdFileExists(&m_root, "/work/t*"));
        QVERIFY(!ftpdFileExists(&m_root, "/work/one.txt"));
        QVERIFY(!ftpdRemoveDir(&m_root, "/work")); // not empty
        QVERIFY(!ftpdDeleteFile(&m_root, "/work")); // folders are not files
        QVERIFY(ftpdDeleteFile(&m_root, "/work/two.txt"));
        QVERIFY(ftpdDeleteFile(&m_root, "/work/three.txt"));
        QVERIFY(ftpdRemoveDir(&m_root, "/work"));
        QVERIFY(!QFile::exists(m_down + "/work"));
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestFtpdVfs)
#include "tst_ftpdvfs.moc"
