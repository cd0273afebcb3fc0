// Fuzz target: what a client sends on the control connection, cut into lines and commands, and the
// argument parsers and path functions the commands use.

#include "ftpdcommand.h"
#include "ftpdpath.h"
#include "../support/ftpdwildcardreference.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void oneLine(const std::string &line)
{
    std::string command, argument;
    ftpdSplitCommand(line, command, argument);
    check(command.find(' ') == std::string::npos);
    check(command.find('\0') == std::string::npos && argument.find('\0') == std::string::npos);

    uint32_t address = 0;
    uint16_t port = 0;
    ftpdParsePort(argument, address, port);
    uint64_t offset = 0;
    if (ftpdParseRest(argument, offset))
        check(offset <= uint64_t(INT64_MAX));
    int64_t when = 0;
    std::string target;
    switch (ftpdParseMdtm(argument, when, target)) {
    case FtpdMdtmForm::Set: {
        check(target.size() + 15 == argument.size());
        // The moment read back gives the same fourteen digits: nothing was carried into another field.
        const time_t back = static_cast<time_t>(when);
        std::tm t{};
        check(gmtime_r(&back, &t) != nullptr);
        char digits[32];
        std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        check(argument.compare(0, 14, digits) == 0);
        break;
    }
    case FtpdMdtmForm::ImpossibleDate:
        check(argument.size() >= 15 && argument[14] == ' ');
        break;
    case FtpdMdtmForm::Query:
        break;
    }

    // Whatever the argument, the combined path is absolute, normal and never climbs.
    const std::string path = combineFtpPath("/pub/fw", ftpdListArgument(argument));
    check(!path.empty() && path[0] == '/');
    check(path.find("/../") == std::string::npos && path.find("//") == std::string::npos);
    check(path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0);
    check(path.find('\\') == std::string::npos);
    check(normalizeFtpPath(path) == path);

    // The linear matcher agrees with the plain definition where that one is cheap enough.
    const size_t blank = argument.find(' ');
    const std::string pattern = argument.substr(0, blank);
    const std::string name = blank == std::string::npos ? std::string() : argument.substr(blank + 1);
    const bool fast = ftpWildcardMatch(pattern, name);
    if (pattern.size() <= 10 && name.size() <= 12)
        check(fast == ftpdReferenceWildcard(pattern, name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    // Feed the stream in uneven pieces, as reads from a socket would deliver it.
    size_t fed = 0, piece = 1;
    FtpdLineState state;
    while (fed < size) {
        const size_t len = std::min(size - fed, piece);
        size_t pos = 0;
        while (pos < len) {
            if (ftpdTakeLine(state, bytes + fed, len, pos, 511)) {
                check(state.line.size() <= 511 && state.line.size() <= state.count);
                if (state.count <= 511)
                    oneLine(state.line);
                state = FtpdLineState();
            }
        }
        fed += len;
        piece = piece * 3 % 97 + 1;
    }
    return 0;
}
