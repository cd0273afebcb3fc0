// Virtual paths, wildcards and the mount and permission trees of the FTP server's accounts.

#include "ftpdpath.h"
#include "ftpdusertable.h"
#include "../support/ftpdwildcardreference.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <string>

// Checks the functions that turn a client's path into a virtual path, look it up in an account's
// mount and permission trees, and match names against wildcards. normalizeFtpPath and
// combineFtpPath come first, since the trees are addressed by the form they produce. The tests
// build their trees and user tables in memory and touch neither disk nor network, so local folders
// such as /led/down are only text. The wildcard matcher is tested three ways: by a table, against
// a plain reference matcher on random input, and for speed.
class TestFtpdPaths : public QObject
{
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("repeated slashes fold, trailing slash stays") << "//a//b//" << "/a/b/";
        QTest::newRow("dot dropped") << "/a/./b" << "/a/b";
        // A final dot takes the slash before it along, whereas a final ".." in the next row keeps
        // one: "/a/b/.." becomes "/a/". Code that compares results has to expect both forms.
        QTest::newRow("final dot goes with its slash") << "/a/." << "/a";
        QTest::newRow("final dotdot leaves the slash before it") << "/a/b/.." << "/a/";
        QTest::newRow("dotdot removes the component before") << "/a/../b" << "/b";
        QTest::newRow("dotdot at the root is dropped") << "/../a" << "/a";
        QTest::newRow("dotdot alone stays at the root") << "/.." << "/";
        QTest::newRow("backslashes become slashes") << "\\a\\b" << "/a/b";
        // Only a component that is exactly "." or ".." is special; dots that belong to a longer
        // name are left alone, as in the rows after this one.
        QTest::newRow("name ending in dots is a name") << "/a../b" << "/a../b";
        QTest::newRow("three dots is a name") << "/a/..." << "/a/...";
        QTest::newRow("two trailing dots on a name") << "/a.." << "/a..";
        QTest::newRow("dot names stay") << "/.hidden/x" << "/.hidden/x";
        // The first ".." removes a, and the other three find nothing left to remove and are
        // dropped, so the result stays below the root.
        QTest::newRow("many dotdots never climb") << "/a/../../../../b" << "/b";
        // Backslashes have to be converted before the dots are resolved, otherwise "\..\..\etc"
        // would pass as one odd name.
        QTest::newRow("backslash dotdot") << "\\..\\..\\etc" << "/etc";
        QTest::newRow("root") << "/" << "/";
        // An empty path stays empty and does not become "/", so a caller cannot count on a leading
        // slash.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("relative stays relative") << "pub" << "pub";
    }
    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(normalizeFtpPath(input.toStdString())), expected);
    }

    void combine_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative name") << "/pub" << "a.bin" << "/pub/a.bin";
        QTest::newRow("absolute argument ignores the folder") << "/pub" << "/x/y" << "/x/y";
        QTest::newRow("cdup at the root stays") << "/" << ".." << "/";
        QTest::newRow("cdup one level") << "/a/b" << ".." << "/a/";
        // The result is still a virtual path: /etc/passwd here is looked up below the account's
        // mounts, not in the root of the machine.
        QTest::newRow("escaping relative argument") << "/a" << "../../../etc/passwd" << "/etc/passwd";
        QTest::newRow("current with trailing slash") << "/a/" << "b" << "/a/b";
    }
    void combine()
    {
        QFETCH(QString, current);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(combineFtpPath(current.toStdString(), argument.toStdString())), expected);
    }

    void wildcardMatch_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        QTest::newRow("empty pattern matches anything") << "" << "abc" << true;
        QTest::newRow("star matches all") << "*" << "abc" << true;
        QTest::newRow("star matches empty") << "*" << "" << true;
        QTest::newRow("extension") << "*.bin" << "fw.BIN" << true;
        QTest::newRow("extension mismatch") << "*.bin" << "fw.bit" << false;
        QTest::newRow("question mark takes one") << "a?c" << "abc" << true;
        QTest::newRow("question mark needs one") << "a?c" << "ac" << false;
        QTest::newRow("name must be used up") << "ab" << "abc" << false;
        QTest::newRow("star dot star needs a dot") << "*.*" << "abc" << false;
        QTest::newRow("middle segments in order") << "a*b*c" << "axxbyyc" << true;
        // After the a, the c is found only as the last letter of "axxbyyc", which leaves nothing
        // for the b.
        QTest::newRow("middle segments out of order") << "a*c*b" << "axxbyyc" << false;
        // A matcher that takes the first "ab" it finds would stop in the middle of "abab"; the
        // text after the last star has to be compared with the end of the name.
        QTest::newRow("tail anchored at the end") << "*ab" << "abab" << true;
        QTest::newRow("bit 0x20 folds letters") << "ABC" << "abc" << true;
        // Case is ignored by setting bit 0x20: A is 0x41 and becomes 0x61, which is a. The same
        // step turns @ (0x40) into 0x60, the backquote, so these two are equal as well.
        QTest::newRow("bit 0x20 also folds @ and backquote") << "@" << "`" << true;
        QTest::newRow("overlapping tail and segment") << "*a*a" << "aa" << true;
        // The two segments need four characters and may not share any, but the name has three.
        QTest::newRow("tail leaves no room") << "*aa*aa" << "aaa" << false;
    }
    void wildcardMatch()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, match);
        QCOMPARE(ftpWildcardMatch(pattern.toStdString(), name.toStdString()), match);
    }

    // The matcher gives the same answers as the plain recursive definition on many small inputs.
    void wildcardAgreesWithDefinition()
    {
        QRandomGenerator rng(20261214);
        // The first four characters are the ones names are drawn from, so the stars and question
        // marks at the end occur only in patterns. A change of the order has to keep this split.
        const char alphabet[] = {'a', 'b', 'A', '.', '*', '?'};
        for (int i = 0; i < 40000; ++i) {
            std::string p, n;
            // Patterns are 0 to 7 characters long and names 0 to 8, so empty ones occur on both
            // sides. The fixed seed makes a failure repeatable.
            const int pl = int(rng.bounded(8)), nl = int(rng.bounded(9));
            for (int k = 0; k < pl; ++k)
                p += alphabet[rng.bounded(6)];
            for (int k = 0; k < nl; ++k)
                n += alphabet[rng.bounded(4)];
            if (ftpWildcardMatch(p, n) != ftpdReferenceWildcard(p, n))
                QFAIL(qPrintable(QStringLiteral("pattern \"%1\" name \"%2\"").arg(QString::fromStdString(p), QString::fromStdString(n))));
        }
    }

    // Patterns that make a backtracking matcher take exponential time finish at once.
    void wildcardHostilePatternIsFast()
    {
        std::string pattern;
        for (int i = 0; i < 250; ++i)
            pattern += "*a";
        pattern += "*b";
        // The name holds no b, so the pattern can never match, and a backtracking matcher would
        // try every way of spreading the 250 segments over 255 letters before giving up.
        const std::string name(255, 'a');
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 200; ++i)
            QVERIFY(!ftpWildcardMatch(pattern, name));
        // The limit is generous, 25 ms for each of the 200 matches, so that a slow machine passes
        // while exponential growth does not.
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    }

    void permissions_data()
    {
        // A line is a sign, a path, a blank and the number of a right: "-/pub 1" denies right 1 on
        // /pub. In these rows 0 is FtpdRead and 1 is FtpdWrite.
        QTest::addColumn<QStringList>("lines"); // "+path right" or "-path right"
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("expected");
        QTest::newRow("no allow lines: denied") << QStringList() << "/pub/a" << int(FtpdRead) << 0;
        QTest::newRow("allow all at the root") << QStringList{"+/ 0", "+/ 1", "+/ 2", "+/ 3"} << "/x/y" << int(FtpdAdmin) << 1;
        QTest::newRow("deny below an allow") << QStringList{"+/ 1", "-/pub 1"} << "/pub/a/b" << int(FtpdWrite) << 0;
        QTest::newRow("deny does not reach siblings") << QStringList{"+/ 1", "-/pub 1"} << "/public" << int(FtpdWrite) << 1;
        QTest::newRow("deny applies to the folder itself") << QStringList{"+/ 1", "-/pub 1"} << "/pub" << int(FtpdWrite) << 0;
        QTest::newRow("trailing slash addresses the same node") << QStringList{"+/pub/ 0"} << "/pub" << int(FtpdRead) << 1;
        QTest::newRow("names ignore case") << QStringList{"+/pub 0"} << "/PUB/file" << int(FtpdRead) << 1;
        // /pub has an entry for reading only, so listing is looked up at the root, which has none
        // either, and the answer is no.
        QTest::newRow("other rights of a node fall back to the root") << QStringList{"+/pub 0"} << "/pub" << int(FtpdList) << 0;
        QTest::newRow("later line overrides") << QStringList{"+/pub 0", "-/pub 0"} << "/pub" << int(FtpdRead) << 0;
        // Path components are compared whole, so a rule for /pu says nothing about /pub.
        QTest::newRow("prefix of a name is no match") << QStringList{"+/pu 0"} << "/pub" << int(FtpdRead) << 0;
    }
    void permissions()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, path);
        QFETCH(int, right);
        QFETCH(int, expected);
        FtpdUserTable users;
        QVERIFY(users.addUser("u"));
        for (const QString &l : lines) {
            const QStringList parts = l.mid(1).split(' ');
            // The path is normalized first, and lines are applied in order, so a later one
            // replaces the setting of an earlier one for the same path and right.
            ftpdSetPermission(users.permissions("u"), normalizeFtpPath(parts[0].toStdString()), parts[1].toInt(),
                              l[0] == '+' ? 1 : 0);
        }
        QCOMPARE(ftpdPermission(users.permissions("u"), path.toStdString(), right), expected);
    }

    void users()
    {
        FtpdUserTable users;
        QVERIFY(users.addUser("Test"));
        QVERIFY(!users.addUser("Test"));
        QVERIFY(users.setPassword("Test", "804731"));
        // User names are case-sensitive, unlike the folder names in the mount and permission
        // trees.
        QVERIFY(!users.setPassword("test", "x"));
        QVERIFY(users.checkPassword("Test", "804731"));
        QVERIFY(!users.checkPassword("test", "804731")); // names match exactly
        QVERIFY(!users.checkPassword("Test", "804731 "));
        QVERIFY(!users.checkPassword("Test", "80473"));
        QVERIFY(users.addUser("anon"));
        QVERIFY(users.checkPassword("anon", ""));
        // An unknown user gives a null pointer, which callers have to check before walking the
        // tree.
        QVERIFY(!users.mounts("nobody"));
        QVERIFY(!users.permissions("nobody"));
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("local");
        QTest::newRow("under the root mount") << "/x/y.bin" << true << "/led/down/x/y.bin";
        QTest::newRow("deepest mount wins") << "/pub/fw/a.dvt" << true << "/fw/a.dvt";
        QTest::newRow("mount names ignore case") << "/PUB/FW/a.dvt" << true << "/fw/a.dvt";
        // /pub exists only as the parent of /pub/fw and has no folder of its own, so the whole
        // path is appended to the folder of the root mount.
        QTest::newRow("node without folder maps to the root mount") << "/pub/other" << true << "/led/down/pub/other";
        QTest::newRow("the mount point itself") << "/pub/fw" << true << "/fw";
        // Asked for directly, such a node succeeds with an empty local path, so true alone does
        // not mean that there is a folder to open.
        QTest::newRow("node without folder itself") << "/pub" << true << "";
        QTest::newRow("root folder") << "/" << true << "/led/down/";
    }
    void resolve()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QFETCH(QString, local);
        FtpdMountNode root;
        addFtpMount(&root, "/", "/led/down");
        addFtpMount(&root, "/pub/fw", "/fw");
        std::string out;
        QCOMPARE(resolveFtpPath(path.toStdString(), &root, out), ok);
        QCOMPARE(QString::fromStdString(out), local);
    }

    void resolveWithoutRootMount()
    {
        FtpdMountNode root;
        addFtpMount(&root, "/pub/fw", "/fw");
        // The old content shows that a failed lookup clears the result instead of leaving it as it
        // was.
        std::string out = "stale";
        QVERIFY(!resolveFtpPath("/x/y", &root, out));
        QVERIFY(out.empty());
        QVERIFY(!resolveFtpPath("/pub/x", &root, out));
        addFtpMount(&root, "/pub/fw", "/fw2"); // a later Mount of the same path replaces the folder
        QVERIFY(resolveFtpPath("/pub/fw/a", &root, out));
        QCOMPARE(out, std::string("/fw2/a"));
        // The second mount went through the existing /pub node instead of adding another one
        // beside it.
        QCOMPARE(root.children.size(), size_t(1));
    }

    void mountPoints()
    {
        FtpdMountNode root;
        addFtpMount(&root, "/pub/fw", "/fw");
        // The root counts as a mount point even without a folder, and both "/" and the empty path
        // lead to it.
        QCOMPARE(isFtpMountPoint("/", &root), &root);
        QCOMPARE(isFtpMountPoint("", &root), &root);
        QVERIFY(isFtpMountPoint("/pub", &root));
        QVERIFY(isFtpMountPoint("/Pub/FW", &root));
        // Unlike the permission setup, this lookup does not overlook a trailing slash, so a caller
        // has to remove it first.
        QVERIFY(!isFtpMountPoint("/pub/", &root));
        QVERIFY(!isFtpMountPoint("/pub/x", &root));
    }
};

QTEST_GUILESS_MAIN(TestFtpdPaths)
#include "tst_ftpdpaths.moc"
