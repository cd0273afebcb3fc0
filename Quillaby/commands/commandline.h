#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>
#include <QStringList>

// What a start of the program with a command asks for. The commands run without a window and end
// with one of the exit statuses below.
struct CCommandLine
{
    enum Command { None, Help, Version, Export, Usb, Search, Send };

    Command command = None;
    QString project;        // --export, --usb, --send: the project file
    QString folder;         // --export, --usb: the folder written
    QStringList signs;      // --send --sign: IPv4 addresses, in the order given, each once
    bool all = false;       // --send --all: every sign a search finds
    QString interfaceName;  // --interface
    int waitMs = -1;        // --wait: how long a search listens; -1 the program's own time
    bool json = false;
    bool quiet = false;
    // Why the arguments are refused; empty when they are good.
    QString error;
};

// The exit statuses of a command.
namespace CommandStatus {
constexpr int Ok = 0;
constexpr int SignFailed = 1;
constexpr int BadArguments = 2;
constexpr int ExportFailed = 3;
// Everything else succeeded, but the result could not be written to standard output.
constexpr int OutputFailed = 4;
}

// Whether the program's arguments ask for a command rather than the window: any argument but Qt's
// own options (one dash, "-style fusion", "-platform xcb", ...) and their values. A word the window
// would not understand is refused as a command's is, on standard error and with an exit status,
// never by a window that leaves it unread (nor by the crash of a window started without a display).
// Read before the application object exists, so the command can choose a platform that needs no
// display.
bool isCommandStart(int argc, char **argv);

// Reads the arguments after the program's name, Qt's own already taken out. Never fails: a
// refusal is said in error.
CCommandLine parseCommandLine(const QStringList &args);

// The one line of usage that refused arguments get, and the whole help, in the language loaded.
QString commandUsage();
QString commandHelp();

#endif // COMMANDLINE_H
