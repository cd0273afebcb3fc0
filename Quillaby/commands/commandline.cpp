// The arguments of a command start: which command, its operands and options, the usage line and
// the help.
#include "commandline.h"

#include "language.h"

#include <QHostAddress>

#include <cstring>

namespace {

// A message as the pair langText takes: its key, in Latin-1, and its English text, in UTF-8.
// Places such as %1 are still open and are filled by the caller with arg().
struct Word
{
    const char *key;
    const char *text;
};

QString text(const Word &w)
{
    return langText(QLatin1String(w.key), QString::fromUtf8(w.text));
}

const Word UnknownArgument{"CmdErrUnknown", "not understood: %1"};
// %1 is the option or command as typed, %2 the form of what has to follow it.
const Word NeedsOperand{"CmdErrNeeds", "%1 needs %2"};
const Word OneCommand{"CmdErrOneCommand", "give one command: --export, --usb, --search, --send, --help or --version"};
const Word NotWith{"CmdErrNotWith", "%1 does not go with %2"};
const Word BadAddress{"CmdErrAddress", "not an IPv4 address: %1"};
const Word NoSignAddress{"CmdErrNotSign", "not the address of one sign: %1"};
// The range is written out in the text, so a change of MaxWaitMs has to be made here as well.
const Word BadWait{"CmdErrWait", "not a time in milliseconds (0 to 600000): %1"};
const Word SignOrAll{"CmdErrSignOrAll", "--send needs either --sign ADDR[,ADDR...] or --all"};

// The limit itself is still accepted.
constexpr int MaxWaitMs = 600000;

// A dotted quad of decimal numbers, each 0 to 255 in one to three digits, as addresses are
// written in lists and sheets: "010.001.004.021" is 10.1.4.21. The system's reader would take a
// leading zero for octal (8.1.4.17, another sign), and names, shortened or hexadecimal forms in
// surprising ways. Null when the text is no such quad.
QHostAddress dottedQuad(const QString &text)
{
    // Empty parts are kept: "10.1.4" gives three parts and fails the count, "10..1.4" gives four
    // and fails on the empty one.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QHostAddress();
    quint32 value = 0;
    for (const QString &part : parts) {
        // At most three digits also keeps octet at 999 or below, so the sum cannot overflow before
        // the test against 255.
        if (part.isEmpty() || part.size() > 3)
            return QHostAddress();
        int octet = 0;
        for (const QChar c : part) {
            // Only the ASCII digits pass; a sign, a space or a digit of another script makes the
            // whole text no quad.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QHostAddress();
            octet = octet * 10 + (c.unicode() - '0');
        }
        if (octet > 255)
            return QHostAddress();
        value = (value << 8) | quint32(octet);
    }
    return QHostAddress(value);
}

// An address that names no one sign: none at all, the limited broadcast, a multicast group.
bool namesOneSign(const QHostAddress &address)
{
    const quint32 v = address.toIPv4Address();
    return v != 0 && v != 0xFFFFFFFFu && (v >> 28) != 0xE;
}

// The command as it is typed, for the messages. None gives an empty text; parseCommandLine asks
// for the name before it has refused None, so that case has to be answered too.
const char *commandName(CCommandLine::Command c)
{
    switch (c) {
    case CCommandLine::Export:
        return "--export";
    case CCommandLine::Usb:
        return "--usb";
    case CCommandLine::Search:
        return "--search";
    case CCommandLine::Send:
        return "--send";
    case CCommandLine::Help:
        return "--help";
    case CCommandLine::Version:
        return "--version";
    case CCommandLine::None:
        break;
    }
    return "";
}

// The options Qt's application objects take out of the arguments of a window start, with whether
// a value follows (a value may also follow "=").
struct QtOption
{
    const char *name;
    bool takesValue;
};
// isCommandStart compares these names whole, so one may be the beginning of another, as -platform
// is of -platformtheme. An option left out here would turn a window start that uses it into a
// command start.
const QtOption QtOptions[] = {
    {"-platform", true},    {"-platformpluginpath", true}, {"-platformtheme", true}, {"-plugin", true},
    {"-qwindowgeometry", true}, {"-geometry", true},       {"-qwindowicon", true},   {"-icon", true},
    {"-qwindowtitle", true}, {"-title", true},             {"-session", true},       {"-display", true},
    {"-name", true},        {"-style", true},              {"-stylesheet", true},    {"-visual", true},
    {"-ncols", true},       {"-cmap", true},               {"-qmljsdebugger", true}, {"-dialogs", true},
    {"-fontengine", true},  {"-reverse", false},           {"-widgetcount", false},  {"-testability", false},
    {"-nograb", false},     {"-dograb", false},            {"-sync", false},
};

} // namespace

// Walks the arguments until one is not Qt's. "-style fusion" is passed over as a pair and leaves a
// window start, as no arguments at all do; a lone "project.led" makes it a command start.
bool isCommandStart(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        const char *arg = argv[i];
        // Two dashes are a command's even before a name Qt knows: "--style" is not looked up in
        // the table.
        if (std::strncmp(arg, "--", 2) == 0)
            return true;
        const QtOption *qt = nullptr;
        for (const QtOption &option : QtOptions) {
            const size_t length = std::strlen(option.name);
            // After the name the argument must end, or go on with "=" where a value is allowed.
            // "-platformtheme" has a "t" after "-platform" and so does not match that entry, and
            // "-reverse=1" matches none. Reading arg[length] stays inside the string, because the
            // characters before it have all matched.
            if (std::strncmp(arg, option.name, length) == 0 && (arg[length] == '\0' || (option.takesValue && arg[length] == '=')))
                qt = &option;
        }
        if (!qt)
            return true;
        // The option's value is Qt's too, whatever it looks like.
        if (qt->takesValue && !std::strchr(arg, '='))
            ++i;
    }
    return false;
}

// Works in two steps: the loop takes the arguments from left to right into line, then the switch
// checks which options go with the command. The second step has to wait for the end, since an
// option may stand before its command. A refusal returns at once with the fields read so far still
// set, so error has to be looked at before anything else.
CCommandLine parseCommandLine(const QStringList &args)
{
    CCommandLine line;
    // Options that only some commands take, by the first place they were seen (for the message).
    QString signOption, allOption, interfaceOption, waitOption;
    // Returns a copy of line that carries the reason, so a branch can refuse and leave in one
    // statement.
    auto refuse = [&line](const QString &why) {
        if (line.error.isEmpty())
            line.error = why;
        return line;
    };
    // False when another command was already given. The same one again is accepted, so "--help
    // --help" is still a help.
    auto setCommand = [&](CCommandLine::Command c) {
        if (line.command != CCommandLine::None && line.command != c)
            return false;
        line.command = c;
        return true;
    };

    // takeValue and takeOperands move i past what they consume, so the loop never meets a value or
    // an operand as an argument of its own.
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        QString name = arg;
        QString inlineValue;
        bool hasInline = false;
        if (arg.startsWith(QLatin1String("--"))) {
            const int eq = arg.indexOf(QLatin1Char('='));
            // Something must stand between the dashes and the "=", so "--=x" stays whole and ends
            // as not understood. Only the first "=" divides: "--interface=a=b" has the value
            // "a=b".
            if (eq > 2) {
                name = arg.left(eq);
                inlineValue = arg.mid(eq + 1);
                hasInline = true;
            }
        }
        // The value of an option: after "=", or the next argument.
        auto takeValue = [&](QString &out) {
            // "--wait=" is refused for its empty value; the next argument is not taken in its
            // place.
            if (hasInline) {
                out = inlineValue;
                return !out.isEmpty();
            }
            // An argument with two dashes counts as the next option, not as a value, so "--sign
            // --all" lacks its addresses. One dash passes: "--wait -5" gets as far as the range
            // check and is refused there with its own message.
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
                return false;
            out = args.at(++i);
            return !out.isEmpty();
        };
        // The operands of a command: the next arguments that are no options.
        auto takeOperands = [&](int count, QStringList &out) {
            // Operands are separate arguments; "--export=a.led out" is refused.
            if (hasInline)
                return false;
            for (int k = 0; k < count; ++k) {
                // A path that begins with two dashes can be given as "./--name".
                if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")) || args.at(i + 1).isEmpty())
                    return false;
                out << args.at(++i);
            }
            return true;
        };

        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            if (hasInline || !setCommand(CCommandLine::Help))
                return refuse(hasInline ? text(UnknownArgument).arg(arg) : text(OneCommand));
        } else if (name == QLatin1String("--version")) {
            if (hasInline || !setCommand(CCommandLine::Version))
                return refuse(hasInline ? text(UnknownArgument).arg(arg) : text(OneCommand));
        } else if (name == QLatin1String("--export") || name == QLatin1String("--usb")) {
            const auto c = name == QLatin1String("--export") ? CCommandLine::Export : CCommandLine::Usb;
            // Tested here and not left to setCommand, which would let a second --export through to
            // overwrite the project and folder of the first.
            if (line.command != CCommandLine::None)
                return refuse(text(OneCommand));
            setCommand(c);
            QStringList operands;
            if (!takeOperands(2, operands))
                return refuse(text(NeedsOperand).arg(name, QStringLiteral("PROJECT.led DIR")));
            line.project = operands.at(0);
            line.folder = operands.at(1);
        } else if (name == QLatin1String("--search")) {
            if (hasInline || line.command != CCommandLine::None)
                return refuse(hasInline ? text(UnknownArgument).arg(arg) : text(OneCommand));
            setCommand(CCommandLine::Search);
        } else if (name == QLatin1String("--send")) {
            if (line.command != CCommandLine::None)
                return refuse(text(OneCommand));
            setCommand(CCommandLine::Send);
            QStringList operands;
            // Only the project belongs to --send itself; whether it has signs to go to is checked
            // after the loop, because --sign or --all may come later or earlier.
            if (!takeOperands(1, operands))
                return refuse(text(NeedsOperand).arg(name, QStringLiteral("PROJECT.led")));
            line.project = operands.at(0);
        } else if (name == QLatin1String("--sign")) {
            QString value;
            if (!takeValue(value))
                return refuse(text(NeedsOperand).arg(name, QStringLiteral("ADDR[,ADDR...]")));
            // Each --sign adds to the list. A comma at the end leaves an empty last part, which is
            // refused as no address.
            for (const QString &part : value.split(QLatin1Char(','))) {
                const QString address = part.trimmed();
                const QHostAddress parsed = dottedQuad(address);
                if (parsed.isNull())
                    return refuse(text(BadAddress).arg(address));
                // The send goes to each address as to one sign and reports it as one.
                if (!namesOneSign(parsed))
                    return refuse(text(NoSignAddress).arg(address));
                const QString canonical = parsed.toString();
                if (!line.signs.contains(canonical))
                    line.signs << canonical;
            }
            if (signOption.isEmpty())
                signOption = name;
        } else if (name == QLatin1String("--all")) {
            if (hasInline)
                return refuse(text(UnknownArgument).arg(arg));
            line.all = true;
            allOption = name;
        } else if (name == QLatin1String("--interface")) {
            QString value;
            if (!takeValue(value))
                return refuse(text(NeedsOperand).arg(name, QStringLiteral("NAME")));
            // Given twice, the later name replaces the earlier.
            line.interfaceName = value;
            interfaceOption = name;
        } else if (name == QLatin1String("--wait")) {
            QString value;
            if (!takeValue(value))
                return refuse(text(NeedsOperand).arg(name, QStringLiteral("MS")));
            bool ok = false;
            // Text after the number, as in "500ms", and numbers too large for an int clear ok. 0
            // is a valid wait and differs from the default of -1.
            const int ms = value.toInt(&ok);
            if (!ok || ms < 0 || ms > MaxWaitMs)
                return refuse(text(BadWait).arg(value));
            line.waitMs = ms;
            waitOption = name;
        } else if (name == QLatin1String("--json") && !hasInline) {
            line.json = true;
        } else if (name == QLatin1String("--quiet") && !hasInline) {
            line.quiet = true;
        } else {
            // Words left over come here too, such as a third operand after --export, and so do
            // --json and --quiet with a value.
            return refuse(text(UnknownArgument).arg(arg));
        }
    }

    const QString command = QLatin1String(commandName(line.command));
    switch (line.command) {
    case CCommandLine::None:
        // Reached with no arguments, or with options alone such as "--json".
        return refuse(text(OneCommand));
    case CCommandLine::Help:
    // Help and version run whatever options stand beside them; those are read but not checked
    // against the command.
    case CCommandLine::Version:
        break;
    case CCommandLine::Export:
    case CCommandLine::Usb:
        // The order of this list decides which option the message names: with both --wait and
        // --all given, it is --all.
        for (const QString &option : {signOption, allOption, interfaceOption, waitOption}) {
            if (!option.isEmpty())
                return refuse(text(NotWith).arg(option, command));
        }
        break;
    case CCommandLine::Search:
        for (const QString &option : {signOption, allOption}) {
            if (!option.isEmpty())
                return refuse(text(NotWith).arg(option, command));
        }
        break;
    case CCommandLine::Send:
        // Both sides are equal when --all and --sign are both given or both missing; exactly one
        // of them has to be there.
        if (line.all == !line.signs.isEmpty())
            return refuse(text(SignOrAll));
        // The wait is the search's: only --all searches.
        if (!waitOption.isEmpty() && !line.all)
            return refuse(text(NotWith).arg(waitOption, signOption));
        break;
    }
    return line;
}

QString commandUsage()
{
    // The options stand inside the translated text, so a new one has to be added to the text under
    // this key in every language as well.
    return langText(QStringLiteral("CmdUsage"),
                    QStringLiteral("usage: Karvello --export|--usb PROJECT.led DIR | --search [--interface NAME] "
                                   "[--wait MS] | --send PROJECT.led (--sign ADDR[,ADDR...] | --all) [--interface NAME] "
                                   "[--wait MS] [--json] [--quiet] | --help | --version"));
}

QString commandHelp()
{
    struct HelpLine
    {
        const char *option;     // as typed; never translated
        Word description;
    };
    // The table keeps only keys and English texts; they are translated below on each call, so the
    // static does not hold on to an earlier language. An empty option marks a paragraph without
    // the option column, and the two leading spaces set --sign and --all under --send.
    static const HelpLine lines[] = {
        {"", {"CmdHelpIntro", "Karvello without its window: each command runs in the working folder with its "
                              "settings file, prints its result and ends."}},
        {"--export PROJECT.led DIR", {"CmdHelpExport", "renders the project into DIR as down/ holds it for a send "
                                                       "and prints the download list's name"}},
        {"--usb PROJECT.led DIR", {"CmdHelpUsb", "writes the USB stick's layout (DorvLed/, usbCmd.ud) into DIR"}},
        {"--search", {"CmdHelpSearch", "finds the signs on the local network: a line per sign with its id, name, "
                                       "address, width x height and firmware"}},
        {"--send PROJECT.led", {"CmdHelpSend", "exports the project and sends it to the signs in one run, paced so "
                                               "that signs switched off never hold up the others, and prints a line "
                                               "per sign with its result"}},
        {"  --sign ADDR[,ADDR...]", {"CmdHelpSign", "the signs, by their IPv4 addresses"}},
        {"  --all", {"CmdHelpAll", "every sign a search finds"}},
        {"--interface NAME", {"CmdHelpInterface", "the network interface to search and send through"}},
        {"--wait MS", {"CmdHelpWait", "how long a search listens for answers, in milliseconds"}},
        {"--json", {"CmdHelpJson", "the result as JSON on standard output"}},
        {"--quiet", {"CmdHelpQuiet", "no progress lines on standard error"}},
        {"--help", {"CmdHelpHelp", "this text"}},
        {"--version", {"CmdHelpVersion", "the program's title and version, as the window's title shows them"}},
        {"", {"CmdHelpStatus", "Exit status: 0 all succeeded, 1 some sign failed, 2 bad arguments or an unreadable "
                               "project, 3 the export failed, 4 the result could not be written to standard "
                               "output."}},
        {"", {"CmdHelpBeside", "A command works beside the open window: it uses a network port of its own, and its "
                               "own FTP port when the window holds the configured one (it says which)."}},
    };
    QString help = commandUsage() + QLatin1Char('\n');
    for (const HelpLine &line : lines) {
        // Pads the option to 26 characters, so descriptions start in one column: "--send
        // PROJECT.led" has 18 and gets 8 spaces. A longer option would not be cut but would push
        // its description to the right.
        if (*line.option)
            help += QStringLiteral("  ") + QString::fromLatin1(line.option).leftJustified(26) + QLatin1Char(' ');
        help += text(line.description) + QLatin1Char('\n');
    }
    return help;
}
