/*
 * Checks the two functions that deal with a command start: parseCommandLine, which turns the
 * arguments into a CCommandLine or an error text, and isCommandStart, which tells from the raw
 * argv whether the start is a command's or the window's. Each test function takes its rows from
 * the _data function of the same name. The accepted rows compare every listed field of the result,
 * the refused rows only look for a telling part of the error. Nothing is sent, exported or
 * searched for, and no state passes from row to row.
 */
#include <QtTest>

#include "commandline.h"

// Lets the enum be a column type for addColumn, QFETCH and QTEST; it has to stand at global scope,
// ahead of their first use with it.
Q_DECLARE_METATYPE(CCommandLine::Command)

// The arguments of a command start: what each command takes, and what is refused.
class tst_CommandLine : public QObject
{
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void commandStart_data();
    void commandStart();
};

// Each row fills all the columns, so an option that was not given is checked as well: the texts
// and the list stay empty, the flags false, and waitMs is -1. A wait of 0 is therefore a wait that
// was asked for, and not the same as none.
void tst_CommandLine::accepted_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<CCommandLine::Command>("command");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("signs");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("quiet");

    QTest::newRow("export") << QStringList{"--export", "a.led", "out"} << CCommandLine::Export << "a.led" << "out"
                            << QStringList() << false << QString() << -1 << false << false;
    QTest::newRow("usb with json") << QStringList{"--json", "--usb", "/p/a b.led", "/mnt/stick"} << CCommandLine::Usb
                                   << "/p/a b.led" << "/mnt/stick" << QStringList() << false << QString() << -1 << true
                                   << false;
    QTest::newRow("search, options both ways") << QStringList{"--search", "--interface=eth1", "--wait", "2500", "--json"}
                                               << CCommandLine::Search << QString() << QString() << QStringList()
                                               << false << "eth1" << 2500 << true << false;
    QTest::newRow("search waits zero") << QStringList{"--wait=0", "--search"} << CCommandLine::Search << QString()
                                       << QString() << QStringList() << false << QString() << 0 << false << false;
    QTest::newRow("send to a list, each address once") << QStringList{"--send", "p.led", "--sign", "10.0.0.7,10.0.0.8", "--sign=10.0.0.7", "--quiet"}
        << CCommandLine::Send << "p.led" << QString() << QStringList{"10.0.0.7", "10.0.0.8"} << false << QString()
        << -1 << false << true;
    // Sending to all signs found includes a search, so --wait and --interface are allowed here.
    // With a list of addresses there is nothing to search for, and the refused rows turn --wait
    // down.
    QTest::newRow("send to all found, with the search's wait") << QStringList{"--send", "p.led", "--all", "--wait", "800", "--interface", "br0"}
        << CCommandLine::Send << "p.led" << QString() << QStringList() << true << "br0" << 800 << false << false;
    // Leading zeros do not make a number octal: 010 is 10, not 8. Repeats are found after the
    // addresses are brought to their plain form, so the first and third entries count as one, and
    // the blank after a comma is ignored.
    QTest::newRow("zero-padded addresses are decimal") << QStringList{"--send", "p.led", "--sign", "010.001.004.021, 192.168.001.010,10.1.4.21"}
        << CCommandLine::Send << "p.led" << QString() << QStringList{"10.1.4.21", "192.168.1.10"} << false << QString()
        << -1 << false << false;
    QTest::newRow("names with spaces and other scripts") << QStringList{"--export", QString::fromUtf8("项目 1.led"), QString::fromUtf8("out dir/é")}
        << CCommandLine::Export << QString::fromUtf8("项目 1.led") << QString::fromUtf8("out dir/é") << QStringList() << false
        << QString() << -1 << false << false;
    QTest::newRow("help") << QStringList{"--help"} << CCommandLine::Help << QString() << QString() << QStringList()
                          << false << QString() << -1 << false << false;
    QTest::newRow("short help") << QStringList{"-h"} << CCommandLine::Help << QString() << QString() << QStringList()
                                << false << QString() << -1 << false << false;
    QTest::newRow("version") << QStringList{"--version"} << CCommandLine::Version << QString() << QString() << QStringList()
                             << false << QString() << -1 << false << false;
}

// The error is checked first, so that a refusal is reported in its own words instead of as a field
// that differs.
void tst_CommandLine::accepted()
{
    QFETCH(QStringList, args);
    const CCommandLine line = parseCommandLine(args);
    QVERIFY2(line.error.isEmpty(), qPrintable(line.error));
    QTEST(line.command, "command");
    QTEST(line.project, "project");
    QTEST(line.folder, "folder");
    QTEST(line.signs, "signs");
    QTEST(line.all, "all");
    QTEST(line.interfaceName, "interfaceName");
    QTEST(line.waitMs, "waitMs");
    QTEST(line.json, "json");
    QTEST(line.quiet, "quiet");
}

void tst_CommandLine::refused_data()
{
    QTest::addColumn<QStringList>("args");
    // A part of the refusal that names what was wrong.
    QTest::addColumn<QString>("names");

    QTest::newRow("no command") << QStringList{"--json"} << "--export";
    QTest::newRow("two commands") << QStringList{"--search", "--export", "a.led", "out"} << "--export";
    QTest::newRow("unknown option") << QStringList{"--search", "--fast"} << "--fast";
    QTest::newRow("typo of a command") << QStringList{"--sned", "a.led"} << "--sned";
    QTest::newRow("export without its folder") << QStringList{"--export", "a.led"} << "DIR";
    // A word that begins with dashes does not fill the place of the folder; otherwise this would
    // export into a folder named --json.
    QTest::newRow("export folder taken for an option") << QStringList{"--export", "a.led", "--json"} << "DIR";
    QTest::newRow("send without signs") << QStringList{"--send", "a.led"} << "--all";
    QTest::newRow("send to a list and to all") << QStringList{"--send", "a.led", "--all", "--sign", "10.0.0.1"} << "--all";
    QTest::newRow("a name for an address") << QStringList{"--send", "a.led", "--sign", "sign.local"} << "sign.local";
    QTest::newRow("a short address") << QStringList{"--send", "a.led", "--sign", "10.1"} << "10.1";
    QTest::newRow("an IPv6 address") << QStringList{"--send", "a.led", "--sign", "::1"} << "::1";
    QTest::newRow("an octet past 255") << QStringList{"--send", "a.led", "--sign", "10.0.0.256"} << "10.0.0.256";
    QTest::newRow("a hexadecimal octet") << QStringList{"--send", "a.led", "--sign", "0x0a.0.0.1"} << "0x0a.0.0.1";
    QTest::newRow("an octet of four digits") << QStringList{"--send", "a.led", "--sign", "10.0.0.0001"} << "10.0.0.0001";
    QTest::newRow("a signed octet") << QStringList{"--send", "a.led", "--sign", "10.0.+1.2"} << "10.0.+1.2";
    QTest::newRow("no address") << QStringList{"--send", "a.led", "--sign", "0.0.0.0"} << "sign: 0.0.0.0";
    // One bad entry refuses the whole command, though the address before it is good. The expected
    // text includes the word in front of the address, so the refusal must name the broadcast
    // address itself.
    QTest::newRow("the broadcast address") << QStringList{"--send", "a.led", "--sign", "10.0.0.1,255.255.255.255"} << "sign: 255.255.255.255";
    QTest::newRow("a multicast group") << QStringList{"--send", "a.led", "--sign", "239.1.2.3"} << "sign: 239.1.2.3";
    // The comma at the end makes an empty second entry. There is no address to quote, so the row
    // looks for the word IPv4 instead.
    QTest::newRow("an empty entry in the list") << QStringList{"--send", "a.led", "--sign", "10.0.0.1,"} << "IPv4";
    QTest::newRow("a negative wait") << QStringList{"--search", "--wait", "-5"} << "-5";
    QTest::newRow("a wait of no number") << QStringList{"--search", "--wait", "soon"} << "soon";
    QTest::newRow("a wait beyond ten minutes") << QStringList{"--search", "--wait", "600001"} << "600001";
    QTest::newRow("signs for an export") << QStringList{"--export", "a.led", "out", "--sign", "10.0.0.1"} << "--sign";
    QTest::newRow("an interface for the stick") << QStringList{"--usb", "a.led", "out", "--interface", "eth0"} << "--interface";
    QTest::newRow("all for a search") << QStringList{"--search", "--all"} << "--all";
    QTest::newRow("a wait for a send to a list") << QStringList{"--send", "a.led", "--sign", "10.0.0.1", "--wait", "100"} << "--wait";
    QTest::newRow("an interface without a name") << QStringList{"--search", "--interface"} << "--interface";
    QTest::newRow("a value for a flag") << QStringList{"--search", "--json=yes"} << "--json=yes";
    QTest::newRow("a word left over") << QStringList{"--export", "a.led", "out", "more"} << "more";
    QTest::newRow("a project without a command") << QStringList{"a.led"} << "a.led";
    QTest::newRow("a command with one dash") << QStringList{"-export", "a.led", "out"} << "-export";
    QTest::newRow("version and another command") << QStringList{"--version", "--search"} << "--version";
    QTest::newRow("a value for version") << QStringList{"--version=2"} << "--version=2";
}

// One check covers both ways to fail: a command line wrongly accepted has an empty error, which
// cannot contain the expected part.
void tst_CommandLine::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, names);
    const CCommandLine line = parseCommandLine(args);
    QVERIFY2(line.error.contains(names), qPrintable(line.error));
}

// The answer is false only where all the words are Qt's own options or their values. A mistyped
// command counts as a command start too, so that it gets a refusal and not a window.
void tst_CommandLine::commandStart_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("command");

    QTest::newRow("no arguments") << QStringList() << false;
    QTest::newRow("Qt's own options") << QStringList{"-style", "fusion", "-platform", "offscreen"} << false;
    QTest::newRow("a command") << QStringList{"-style", "fusion", "--search"} << true;
    QTest::newRow("an unknown double-dash word") << QStringList{"--sned"} << true;
    QTest::newRow("short help") << QStringList{"-h"} << true;
    QTest::newRow("version") << QStringList{"--version"} << true;
    // Anything else the window would not read is refused as a command's arguments are.
    QTest::newRow("a project file") << QStringList{"shop.led"} << true;
    QTest::newRow("a command with one dash") << QStringList{"-export", "a.led", "out"} << true;
    // -reverse takes no value, so -v is a word by itself; after -style the same place would belong
    // to the value.
    QTest::newRow("a one-dash word after Qt's options") << QStringList{"-reverse", "-v"} << true;
    QTest::newRow("an empty word") << QStringList{""} << true;
    // Qt's own options with their values, in both forms, stay the window's.
    QTest::newRow("Qt's options with values that look like words") << QStringList{"-display", ":0", "-qwindowtitle", "my signs", "-session", "x"} << false;
    QTest::newRow("Qt's options with equals") << QStringList{"-style=fusion", "-qmljsdebugger=port:1234", "-widgetcount"} << false;
    // Option names are compared whole: -styles is not read as -style with something added.
    QTest::newRow("a Qt option's prefix is no Qt option") << QStringList{"-styles", "fusion"} << true;
}

// Builds an argument vector as main receives it: the program's name first, which is no argument,
// then the words in the local encoding.
void tst_CommandLine::commandStart()
{
    QFETCH(QStringList, args);
    QList<QByteArray> bytes{"Karvello"};
    for (const QString &a : qAsConst(args))
        bytes << a.toLocal8Bit();
    QVector<char *> argv;
    // The pointers lead into the byte arrays, so bytes is filled completely before this loop and
    // must stay unchanged until the call is over.
    for (QByteArray &b : bytes)
        argv << b.data();
    // The closing null pointer belongs to the form of argv but not to its count, which is why the
    // size of bytes is passed.
    argv << nullptr;
    QTEST(isCommandStart(int(bytes.size()), argv.data()), "command");
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
