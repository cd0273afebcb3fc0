#ifndef FTPDCONFIG_H
#define FTPDCONFIG_H

#include "tallowd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FtpdUserTable;

// The engine's settings. Bind address and port are reset by every start; the other values keep what an
// earlier start's file set.
struct FtpdConfig
{
    uint32_t bindAddress = 0;       // IPv4 in host byte order; 0 is any address
    uint16_t port = 21;
    uint32_t maxConnections = 20;   // 0xFFFFFFFF: no limit
    // Connections one client address may hold at once (0xFFFFFFFF: no limit). Below MaxConnections, so
    // one host that opens connections and sits on them cannot lock every other client out.
    uint32_t maxPerAddress = 8;
    uint32_t commandTimeout = 300;  // seconds
    uint32_t connectTimeout = 15;   // seconds, data connections
    // Seconds a session may go on without a completed transfer (0xFFFFFFFF: no limit). Commands
    // that move no file keep a session within the command time-out, but without this a client
    // that sends NOOP now and then would hold its login for ever.
    uint32_t noTransferTimeout = 900;
    bool lookupHosts = true;
    // Given by each start, never by the file, so every started server has its own.
    FtpSendPath sendPath = FtpSendPath::KernelCopy;
};

// What the parser needs of the machine; tests and the fuzz target give their own.
struct FtpdConfigEnv
{
    // Folder that relative local folders of Mount lines are taken from (the working folder).
    std::string baseDir;
    // True when the local path exists; `resolved` receives it with every link resolved.
    std::function<bool(const std::string &path, std::string &resolved)> pathExists;
    // This host's IPv4 addresses (host byte order), found by looking up its own name.
    std::function<std::vector<uint32_t>()> hostAddresses;
    // Receives every log line of the parse.
    std::function<void(const std::string &line)> log;

    static FtpdConfigEnv system(const std::string &baseDir, std::function<void(const std::string &)> log);
};

struct FtpdConfigParse
{
    FtpdConfig *config = nullptr;
    FtpdUserTable *users = nullptr;
    const FtpdConfigEnv *env = nullptr;
    std::string blockUser; // user whose block is open
    bool inBlock = false;
};

// Splits one configuration line into words: blanks separate, a word that begins with a double quote
// runs to the next one and knows the escapes \n \r \t and \<any>.
std::vector<std::string> ftpdSplitArgs(const std::string &line);

// Leading decimal digits with an optional sign, saturated to 64 bits.
int64_t ftpdParseNumber(const std::string &text);

// Parses a whole configuration text. Logs each error as "Error on line N: ..." followed by
// "Failed parsing configuration script." and returns false at the first one.
bool loadFtpdConfig(const std::string &text, FtpdConfig &config, FtpdUserTable &users, const FtpdConfigEnv &env);

// Reads the file and parses it; a missing file logs "Unable to open \"Tallowd.conf\".".
bool ftpdReadFile(const std::string &path, FtpdConfig &config, FtpdUserTable &users, const FtpdConfigEnv &env);

// One configuration error line.
void ftpdConfigError(const FtpdConfigEnv &env, const char *format, unsigned line, const std::string &argument);

using FtpdArgs = std::vector<std::string>;
bool confBindInterface(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confBindPort(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confMaxConnections(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confMaxPerAddress(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confCommandTimeout(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confConnectTimeout(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confNoTransferTimeout(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confLookupHosts(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confUser(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confEndUser(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confPassword(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confMount(FtpdConfigParse &p, const FtpdArgs &args, unsigned line);
bool confAllowDeny(FtpdConfigParse &p, const FtpdArgs &args, unsigned line, bool allow);

#endif
