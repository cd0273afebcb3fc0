// The FTP server's configuration file: directives, quoting, limits and every error text.

#include "ftpdconfig.h"
#include "ftpdusertable.h"

#include <QtTest>

namespace {

// Feeds configuration texts to loadFtpdConfig and checks the values, the accounts and the exact
// log lines that come out. parse() surrounds the loader with a made-up environment of fixed paths
// and host addresses, so the results do not depend on the machine, and gathers everything in a
// Parsed. directives() runs one table row per rule and compares the complete log, then at most one
// field of the configuration. The other tests take the word splitter and the number reader on
// their own, whole User blocks, and what remains in force after an error or a second load.
struct Parsed
{
    bool ok = false;
    FtpdConfig config;
    FtpdUserTable users;
    QStringList log;
};

// The initial configuration is copied in before loading, so a directive that the text leaves out
// keeps the value given here; by default that is a fresh FtpdConfig.
void parse(const QByteArray &text, Parsed &out, const FtpdConfig &initial = FtpdConfig())
{
    out.config = initial;
    FtpdConfigEnv env;
    env.baseDir = "/work";
    // Paths are compared exactly and handed back unchanged. A test that mounts "/srv/down/" can
    // only pass if the loader drops the trailing slash before it asks, and any change of slashes
    // seen in an error text is the loader's work too.
    env.pathExists = [](const std::string &path, std::string &resolved) {
        resolved = path;
        return path == "/srv/down" || path == "/work/down" || path == "C:/led";
    };
    env.hostAddresses = [] { return std::vector<uint32_t>{0x7F000001u, 0xC0A80105u, 0x0A000002u, 0x5DB8D822u}; };
    env.log = [&out](const std::string &line) { out.log << QString::fromStdString(line); };
    out.ok = loadFtpdConfig(text.toStdString(), out.config, out.users, env);
}

// n must be at least 16, the length of the directive itself; 511 adds 495 blanks. The value 7 lets
// a row prove that the long line was really read and not skipped.
QByteArray lineOfLength(int n)
{
    // "MaxConnections 7" followed by blanks up to n characters.
    QByteArray l = "MaxConnections 7";
    return l + QByteArray(n - l.size(), ' ');
}

} // namespace

class TestFtpdConfig : public QObject
{
    Q_OBJECT

private slots:
    void directives_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error"); // the "Error on line" line, empty on success
        // Names the configuration value that directives() compares with the last column; left
        // empty, no value is compared.
        QTest::addColumn<QString>("field");
        QTest::addColumn<qlonglong>("value");

        // No directive is given, so the value seen is the default port. The text mixes LF and CR
        // LF endings, an indented comment and a line holding only a tab.
        QTest::newRow("comments and empty lines only") << QByteArray("# a\n\n   # b\r\n\t\n") << true << "" << "port" << 21LL;
        QTest::newRow("comments only bind any") << QByteArray("#\n") << true << "" << "bind" << 0LL;
        // The text has two lines, and the end of the script is counted as the line after the last
        // one, hence 3.
        QTest::newRow("unterminated block, numbered past the end")
            << QByteArray("# x\n<User a>\n") << false
            << "Error on line 3: Premature end of script encountered: unterminated User block." << "" << 0LL;
        QTest::newRow("unterminated block without final LF")
            << QByteArray("<User a>") << false
            << "Error on line 2: Premature end of script encountered: unterminated User block." << "" << 0LL;
        // Off is stored as 0xFFFFFFFF, the largest 32-bit value; the column is 64 bits wide so
        // that it does not turn negative.
        QTest::newRow("MaxConnections Off is no limit") << QByteArray("MaxConnections oFF\n") << true << "" << "max" << 0xFFFFFFFFLL;
        QTest::newRow("MaxConnections 0")
            << QByteArray("MaxConnections 0\n") << false
            << "Error on line 1: MaxConnections directive does not recognize argument \"0\"." << "" << 0LL;
        // The number reader gives 0 for text without digits, as numbers() shows, so "x" meets the
        // same refusal as "0".
        QTest::newRow("MaxConnections x")
            << QByteArray("MaxConnections x\n") << false
            << "Error on line 1: MaxConnections directive does not recognize argument \"x\"." << "" << 0LL;
        QTest::newRow("MaxConnections two arguments")
            << QByteArray("MaxConnections 1 2\n") << false
            << "Error on line 1: MaxConnections directive should have exactly 1 argument." << "" << 0LL;
        QTest::newRow("per-address limit") << QByteArray("maxconnectionsperaddress 3\n") << true << "" << "perAddress" << 3LL;
        QTest::newRow("per-address limit Off") << QByteArray("MaxConnectionsPerAddress Off\n") << true << "" << "perAddress" << 0xFFFFFFFFLL;
        QTest::newRow("per-address limit 0")
            << QByteArray("MaxConnectionsPerAddress 0\n") << false
            << "Error on line 1: MaxConnectionsPerAddress directive does not recognize argument \"0\"." << "" << 0LL;
        // Only the low 16 bits count: 65536 leaves 0, which is refused, while 65557 further down
        // leaves 65557 - 65536 = 21 and is accepted.
        QTest::newRow("BindPort 65536 is 0")
            << QByteArray("BindPort 65536\n") << false
            << "Error on line 1: BindPort directive does not recognize argument \"65536\"." << "" << 0LL;
        // Reading stops at the first character that is not a digit, so the rest of the word is
        // ignored. The row with "2100#x" rests on the same rule, since a hash starts a comment
        // only at the beginning of a line.
        QTest::newRow("BindPort 2121x") << QByteArray("BindPort 2121x\n") << true << "" << "port" << 2121LL;
        QTest::newRow("BindPort low 16 bits") << QByteArray("BindPort 65557\n") << true << "" << "port" << 21LL;
        // The CR inside the number vanishes before the line is split, so "2", CR, "1" reads as 21.
        QTest::newRow("CR dropped wherever it stands") << QByteArray("BindPort 2\r1\r\n") << true << "" << "port" << 21LL;
        QTest::newRow("hash inside a line is text") << QByteArray("BindPort 2100#x\n") << true << "" << "port" << 2100LL;
        QTest::newRow("CommandTimeout") << QByteArray("commandtimeout 45\n") << true << "" << "command" << 45LL;
        QTest::newRow("NoTransferTimeout") << QByteArray("NoTransferTimeout 45\n") << true << "" << "noTransfer" << 45LL;
        QTest::newRow("NoTransferTimeout Off") << QByteArray("notransfertimeout off\n") << true << "" << "noTransfer" << 0xFFFFFFFFLL;
        QTest::newRow("NoTransferTimeout 0")
            << QByteArray("NoTransferTimeout 0\n") << false
            << "Error on line 1: NoTransferTimeout directive does not recognize argument \"0\"." << "" << 0LL;
        QTest::newRow("ConnectTimeout 0")
            << QByteArray("ConnectTimeout 0\n") << false
            << "Error on line 1: ConnectTimeout directive does not recognize argument \"0\"." << "" << 0LL;
        QTest::newRow("LookupHosts off") << QByteArray("LookupHosts OFF\n") << true << "" << "lookup" << 0LL;
        QTest::newRow("LookupHosts maybe")
            << QByteArray("LookupHosts maybe\n") << false
            << "Error on line 1: LookupHosts directive does not recognize argument \"maybe\"." << "" << 0LL;
        QTest::newRow("BindInterface Local") << QByteArray("BindInterface local\n") << true << "" << "bind" << 0x7F000001LL;
        QTest::newRow("BindInterface LAN") << QByteArray("BindInterface LAN\n") << true << "" << "bind" << 0xC0A80105LL;
        QTest::newRow("BindInterface WAN") << QByteArray("BindInterface wan\n") << true << "" << "bind" << 0x5DB8D822LL;
        QTest::newRow("BindInterface dotted") << QByteArray("BindInterface 10.1.2.3\n") << true << "" << "bind" << 0x0A010203LL;
        QTest::newRow("BindInterface nonsense")
            << QByteArray("BindInterface eth0\n") << false
            << "Error on line 1: BindInterface directive does not recognize argument \"eth0\"." << "" << 0LL;
        QTest::newRow("line of 511 characters is read") << lineOfLength(511) + "\n" << true << "" << "max" << 7LL;
        QTest::newRow("line of 512 characters fails")
            << QByteArray("\n") + lineOfLength(512) + "\n" << false << "Error on line 2: Line is too long to parse." << "" << 0LL;
        QTest::newRow("CR does not count towards the length") << lineOfLength(511) + "\r\n" << true << "" << "max" << 7LL;
        QTest::newRow("missing >")
            << QByteArray("<User a\n") << false << "Error on line 1: Syntax error. Expected '>' before end of line." << "" << 0LL;
        QTest::newRow("text after >")
            << QByteArray("<User a> x\n") << false << "Error on line 1: Syntax error. Expected end of line after '>'." << "" << 0LL;
        QTest::newRow("unknown directive")
            << QByteArray("\n\nListen 21\n") << false << "Error on line 3: Directive \"Listen\" not recognized." << "" << 0LL;
        QTest::newRow("closing outside a block")
            << QByteArray("</User>\n") << false << "Error on line 1: </User> directive invalid outside of User block." << "" << 0LL;
        QTest::newRow("user inside a block")
            << QByteArray("<User a>\n<User b>\n") << false << "Error on line 2: <User> directive invalid inside User block." << "" << 0LL;
        // The longest accepted name has 31 characters; the password row below has the same limit.
        QTest::newRow("user name of 32 characters")
            << QByteArray("<User " + QByteArray(32, 'u') + ">\n") << false
            << "Error on line 1: Argument to User directive must be less than 32 characters long." << "" << 0LL;
        // The brackets are optional: "User a" opens a block just as "<User a>" does, and "/User"
        // closes one. The block was closed in between, so the complaint is about the name and not
        // about nesting.
        QTest::newRow("user defined twice")
            << QByteArray("<User a>\n</User>\nUser a\n") << false << "Error on line 3: User \"a\" already defined." << "" << 0LL;
        QTest::newRow("password outside a block")
            << QByteArray("Password x\n") << false << "Error on line 1: Password directive invalid outside of User block." << "" << 0LL;
        QTest::newRow("password of 32 characters")
            << QByteArray("User a\nPassword " + QByteArray(32, 'p') + "\n") << false
            << "Error on line 2: Argument to Password directive must be less than 32 characters long." << "" << 0LL;
        QTest::newRow("closing with an argument")
            << QByteArray("User a\n/User a\n") << false << "Error on line 2: </User> directive should not have any arguments." << "" << 0LL;
        QTest::newRow("mount with a relative virtual path")
            << QByteArray("User a\nMount pub /srv/down\n") << false
            << "Error on line 2: Mount directive cannot parse invalid virtual path \"pub\". Virtual paths must begin with a slash."
            << "" << 0LL;
        QTest::newRow("mount of a missing folder shows the checked form")
            << QByteArray("User a\nMount / \"C:\\\\missing\\\\\"\n") << false
            << "Error on line 2: Mount directive cannot find local path \"C:/missing\"." << "" << 0LL;
        QTest::newRow("mount with one argument")
            << QByteArray("User a\nMount /\n") << false << "Error on line 2: Mount directive should have exactly 2 arguments." << "" << 0LL;
        QTest::newRow("allow with one argument")
            << QByteArray("User a\nAllow /\n") << false << "Error on line 2: Allow directive should have at least 2 arguments." << "" << 0LL;
        QTest::newRow("deny with a relative path")
            << QByteArray("User a\nDeny x Read\n") << false
            << "Error on line 2: Deny directive cannot parse invalid virtual path \"x\". Virtual paths must begin with a slash."
            << "" << 0LL;
        QTest::newRow("deny outside a block")
            << QByteArray("Deny / Read\n") << false << "Error on line 1: Deny directive invalid outside of User block." << "" << 0LL;
        QTest::newRow("empty brackets")
            << QByteArray("<>\n") << false << "Error on line 1: Directive \"\" not recognized." << "" << 0LL;
        QTest::newRow("directives before an error keep their effect")
            << QByteArray("CommandTimeout 7\nBogus\n") << false << "Error on line 2: Directive \"Bogus\" not recognized." << "command"
            << 7LL;
    }
    void directives()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(QString, field);
        QFETCH(qlonglong, value);
        Parsed p;
        parse(text, p);
        QCOMPARE(p.ok, ok);
        if (ok) {
            // The whole log is compared, so an extra line fails the row as much as a wrong one.
            QCOMPARE(p.log, QStringList{"Configuration script parsed successfully."});
        } else {
            // The outer parentheses keep the comma between the braces from being read as a
            // separator of macro arguments.
            QCOMPARE(p.log, (QStringList{error, "Failed parsing configuration script."}));
        }
        // This also runs for rows that expect an error, which is how values set before the error
        // are checked.
        if (field == "port")
            QCOMPARE(qlonglong(p.config.port), value);
        else if (field == "bind")
            QCOMPARE(qlonglong(p.config.bindAddress), value);
        else if (field == "max")
            QCOMPARE(qlonglong(p.config.maxConnections), value);
        else if (field == "perAddress")
            QCOMPARE(qlonglong(p.config.maxPerAddress), value);
        else if (field == "command")
            QCOMPARE(qlonglong(p.config.commandTimeout), value);
        else if (field == "noTransfer")
            QCOMPARE(qlonglong(p.config.noTransferTimeout), value);
        else if (field == "lookup")
            QCOMPARE(qlonglong(p.config.lookupHosts), value);
    }

    void splitArgs_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("blanks and tabs separate") << "Allow \t /pub  Read" << QStringList{"Allow", "/pub", "Read"};
        // The line as the splitter sees it has two backslashes in each place, and each pair
        // becomes one. Inside quotes a single backslash starts an escape, so Windows paths have to
        // be written this way.
        QTest::newRow("quoted blank and doubled backslashes") << "Mount / \"C:\\\\My Files\\\\down\""
                                                             << QStringList{"Mount", "/", "C:\\My Files\\down"};
        // The escapes t, n, r and the quote have a meaning; any other character, here q, stands
        // for itself and only loses its backslash.
        QTest::newRow("escapes") << "\"a\\tb\\nc\\rd\\\"e\\qf\"" << QStringList{"a\tb\nc\rd\"eqf"};
        QTest::newRow("unterminated quote runs to the end") << "Password \"a b" << QStringList{"Password", "a b"};
        // Nothing follows the backslash, so it is dropped and the word ends as if it had been
        // closed.
        QTest::newRow("backslash at the end ends the word") << "\"ab\\" << QStringList{"ab"};
        QTest::newRow("text after a closing quote is a new word") << "\"a\"b c" << QStringList{"a", "b", "c"};
        // A quote opens a quoted word only at the start of a word; in the middle it is an ordinary
        // character, and the blank after it still separates.
        QTest::newRow("quote inside an unquoted word is text") << "a\"b\" c" << QStringList{"a\"b\"", "c"};
        // An empty quoted word counts as an argument, so a directive that wants exactly one still
        // gets it.
        QTest::newRow("empty quoted word") << "Password \"\"" << QStringList{"Password", ""};
    }
    void splitArgs()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QStringList got;
        for (const std::string &w : ftpdSplitArgs(line.toStdString()))
            got << QString::fromStdString(w);
        QCOMPARE(got, words);
    }

    void userBlock()
    {
        Parsed p;
        // The block mixes a relative folder, trailing slashes on both sides of a mount, a Deny
        // below an Allow, and a second user without password, mount or rights.
        parse("<User test>\n"
              "  Password \"804 731\"\n"
              "  Mount / down\n"
              "  Mount /pub/ \"/srv/down/\"\n"
              "  Allow / All\n"
              "  Deny /pub Write\n"
              "</User>\n"
              "User open\n"
              "/User\n",
              p);
        QVERIFY2(p.ok, qPrintable(p.log.join('\n')));
        QVERIFY(p.users.checkPassword("test", "804 731"));
        // No Password line was given for this user, and the empty password is accepted.
        QVERIFY(p.users.checkPassword("open", ""));
        const FtpdMountNode *m = p.users.mounts("test");
        QCOMPARE(m->localFolder, std::string("/work/down")); // relative to the working folder
        QCOMPARE(m->children.size(), size_t(1));
        // Neither slash at the end of "/pub/" or "/srv/down/" makes a difference: there is one
        // child node, and its folder has no trailing slash.
        QCOMPARE(m->children[0]->localFolder, std::string("/srv/down"));
        const FtpdPermNode *perms = p.users.permissions("test");
        QCOMPARE(ftpdPermission(perms, "/a", FtpdWrite), 1);
        // The Deny on /pub wins over the Allow on / for everything below it, but only for writing.
        // Reading has no entry at /pub and falls back to the root, as the next check shows.
        QCOMPARE(ftpdPermission(perms, "/pub/a", FtpdWrite), 0);
        QCOMPARE(ftpdPermission(perms, "/pub/a", FtpdRead), 1);
        // Without any Allow line nothing is permitted, not even reading the root.
        QCOMPARE(ftpdPermission(p.users.permissions("open"), "/", FtpdRead), 0);
    }

    void allowStopsAtUnknownRight()
    {
        Parsed p;
        parse("User a\nAllow / Read Fly Write\n/User\n", p);
        QVERIFY(!p.ok);
        QCOMPARE(p.log.first(), QString("Error on line 2: Allow directive does not recognize argument \"Fly\"."));
        // Rights are applied one by one as the words are read: Read came before the unknown "Fly"
        // and holds, Write came after it and was never set.
        QCOMPARE(ftpdPermission(p.users.permissions("a"), "/", FtpdRead), 1);
        QCOMPARE(ftpdPermission(p.users.permissions("a"), "/", FtpdWrite), 0);
    }

    void laterFileKeepsEarlierValues()
    {
        FtpdConfig first;
        Parsed p;
        parse("CommandTimeout 9\nBindPort 2121\n", p, first);
        QVERIFY(p.ok);
        Parsed q;
        // The result of the first load is the starting point of the second, which names neither
        // the timeout nor the port; the timeout must still be 9 afterwards.
        parse("MaxConnections 3\n", q, p.config);
        QVERIFY(q.ok);
        QCOMPARE(q.config.commandTimeout, 9u);
        QCOMPARE(q.config.maxConnections, 3u);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("value");
        QTest::newRow("digits") << "123" << 123LL;
        QTest::newRow("stops at a letter") << "12ab3" << 12LL;
        QTest::newRow("sign") << "-5" << -5LL;
        QTest::newRow("no digits") << "x" << 0LL;
        // Too many digits give the largest 64-bit value instead of wrapping round, so a huge
        // number cannot come out small or negative at this point.
        QTest::newRow("saturates") << "99999999999999999999999" << qlonglong(INT64_MAX);
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, value);
        QCOMPARE(qlonglong(ftpdParseNumber(text.toStdString())), value);
    }
};

QTEST_GUILESS_MAIN(TestFtpdConfig)
#include "tst_ftpdconfig.moc"
