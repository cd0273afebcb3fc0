#ifndef FTPDCOMMAND_H
#define FTPDCOMMAND_H

#include <cstddef>
#include <cstdint>
#include <string>

// Pure parsers of what a client sends on the control connection. None of them touches a socket.

// The line being read: bytes up to LF; a CR is kept as NUL and counted; bytes beyond the limit are
// counted but not stored.
struct FtpdLineState
{
    std::string line;
    size_t count = 0;
};

// Takes bytes from data[pos, len) into `state` until LF; true when the line is complete (pos then
// stands after the LF). The caller starts a fresh state for the next line.
bool ftpdTakeLine(FtpdLineState &state, const char *data, size_t len, size_t &pos, size_t limit);

// Splits a command line into the command word (before the first blank) and its argument (everything
// after that blank). Telnet interrupt bytes that clients put before ABOR are skipped; the line ends at
// its first NUL.
void ftpdSplitCommand(const std::string &line, std::string &command, std::string &argument);

// PORT h1,h2,h3,h4,p1,p2: exactly six numbers, each read as its leading decimal digits and refused
// above 255.
// Address in host byte order.
bool ftpdParsePort(const std::string &argument, uint32_t &address, uint16_t &port);

// REST offset: leading decimal digits; 0 only when the text begins with "0"; false on overflow.
bool ftpdParseRest(const std::string &argument, uint64_t &offset);

// The forms of an MDTM argument: a path to query, or 14 digits YYYYMMDDHHMMSS, a blank and the path
// whose time is to be set. A set form whose digits name no moment of the calendar (month 13, 30
// February, hour 24, year 0000 ...) is refused as such rather than read as some other moment.
enum class FtpdMdtmForm { Query, Set, ImpossibleDate };
// For Set: `when` is the moment in seconds since 1970 (UTC) and `path` what follows the blank.
FtpdMdtmForm ftpdParseMdtm(const std::string &argument, int64_t &when, std::string &path);

// The path part of a LIST, NLST or STAT argument: options after "-" up to the first blank are skipped.
std::string ftpdListArgument(const std::string &argument);

#endif
