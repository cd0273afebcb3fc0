#include "ftpdconfig.h"

#include "ftpdformat.h"
#include "ftpdpath.h"
#include "ftpdusertable.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

const size_t kMaxLine = 511;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool equalsNoCase(const std::string &a, const char *b)
{
    return ftpdSameNoCase(a.data(), a.size(), b, std::strlen(b));
}

void logLine(const FtpdConfigEnv &env, const std::string &text)
{
    if (env.log)
        env.log(text);
}

bool fail(FtpdConfigParse &p, const char *format, unsigned line, const std::string &arg = std::string())
{
    ftpdConfigError(*p.env, format, line, arg);
    return false;
}

std::string ipText(uint32_t hostOrder)
{
    return ftpdFormat("%u.%u.%u.%u", (hostOrder >> 24) & 0xFF, (hostOrder >> 16) & 0xFF, (hostOrder >> 8) & 0xFF,
                      hostOrder & 0xFF);
}

bool isPrivate(uint32_t a)
{
    return (a & 0xFFFF0000u) == 0xC0A80000u   // 192.168.0.0/16
        || (a & 0xFFFF0000u) == 0xA9FE0000u   // 169.254.0.0/16
        || (a & 0xFF000000u) == 0x0A000000u;  // 10.0.0.0/8
}

// Reads a positive count for CommandTimeout, ConnectTimeout and MaxConnections.
bool positive32(const std::string &text, uint32_t &out)
{
    const uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(ftpdParseNumber(text)));
    if (v == 0)
        return false;
    out = v;
    return true;
}

bool parseDotted(const std::string &text, uint32_t &out)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    out = ntohl(a.s_addr);
    return true;
}

} // namespace

FtpdConfigEnv FtpdConfigEnv::system(const std::string &baseDir, std::function<void(const std::string &)> log)
{
    FtpdConfigEnv env;
    env.baseDir = baseDir;
    env.log = std::move(log);
    env.pathExists = [](const std::string &path, std::string &resolved) {
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0)
            return false;
        char *real = ::realpath(path.c_str(), nullptr);
        resolved = real ? std::string(real) : path;
        std::free(real);
        return true;
    };
    env.hostAddresses = []() {
        std::vector<uint32_t> out;
        char host[256] = {0};
        if (::gethostname(host, sizeof host - 1) != 0)
            return out;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *res = nullptr;
        if (::getaddrinfo(host, nullptr, &hints, &res) != 0)
            return out;
        for (addrinfo *r = res; r; r = r->ai_next) {
            const auto *sin = reinterpret_cast<const sockaddr_in *>(r->ai_addr);
            out.push_back(ntohl(sin->sin_addr.s_addr));
        }
        ::freeaddrinfo(res);
        return out;
    };
    return env;
}

std::vector<std::string> ftpdSplitArgs(const std::string &line)
{
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < n && line[i] != '"') {
                if (line[i] == '\\') {
                    ++i;
                    if (i >= n)
                        break; // a backslash at the end of the line ends the word
                    switch (line[i]) {
                    case 'n': word += '\n'; break;
                    case 'r': word += '\r'; break;
                    case 't': word += '\t'; break;
                    default: word += line[i]; break;
                    }
                    ++i;
                } else {
                    word += line[i++];
                }
            }
            if (i < n)
                ++i; // the closing quote; whatever follows starts a new word
        } else {
            while (i < n && !isBlank(line[i]))
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

int64_t ftpdParseNumber(const std::string &text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t v = 0;
    const uint64_t cap = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        if (v > cap)
            v = cap; // saturate; further digits keep it there
        ++i;
    }
    if (negative)
        return v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(v);
    return static_cast<int64_t>(v);
}

void ftpdConfigError(const FtpdConfigEnv &env, const char *format, unsigned line, const std::string &argument)
{
    std::string message;
    if (std::strstr(format, "%s"))
        message = ftpdFormat(format, argument.c_str());
    else
        message = format;
    logLine(env, ftpdFormat("Error on line %u: ", line) + message);
}

bool confBindInterface(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (args.size() != 1)
        return fail(p, "BindInterface directive should have exactly 1 argument.", line);
    const std::string &a = args[0];
    if (equalsNoCase(a, "All")) {
        p.config->bindAddress = 0;
    } else if (equalsNoCase(a, "Local")) {
        p.config->bindAddress = 0x7F000001u;
    } else if (equalsNoCase(a, "LAN") || equalsNoCase(a, "WAN")) {
        const bool lan = equalsNoCase(a, "LAN");
        const std::vector<uint32_t> addrs = p.env->hostAddresses ? p.env->hostAddresses() : std::vector<uint32_t>();
        bool found = false;
        for (uint32_t addr : addrs) {
            const bool ok = lan ? isPrivate(addr) : (!isPrivate(addr) && addr != 0x7F000001u);
            if (ok) {
                p.config->bindAddress = addr;
                found = true;
                break;
            }
        }
        if (!found)
            return fail(p, lan ? "BindInterface directive could not find a LAN interface."
                               : "BindInterface directive could not find a WAN interface.", line);
    } else {
        uint32_t addr = 0;
        if (!parseDotted(a, addr))
            return fail(p, "BindInterface directive does not recognize argument \"%s\".", line, a);
        p.config->bindAddress = addr;
    }
    return true;
}

bool confBindPort(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (args.size() != 1)
        return fail(p, "BindPort directive should have exactly 1 argument.", line);
    const uint16_t port = static_cast<uint16_t>(static_cast<uint64_t>(ftpdParseNumber(args[0])) & 0xFFFF);
    if (port == 0)
        return fail(p, "BindPort directive does not recognize argument \"%s\".", line, args[0]);
    p.config->port = port;
    return true;
}

bool confMaxConnections(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (args.size() != 1)
        return fail(p, "MaxConnections directive should have exactly 1 argument.", line);
    if (equalsNoCase(args[0], "Off")) {
        p.config->maxConnections = 0xFFFFFFFFu;
        return true;
    }
    if (!positive32(args[0], p.config->maxConnections))
        return fail(p, "MaxConnections directive does not recognize argument \"%s\".", line, args[0]);
    return true;
}

bool confMaxPerAddress(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (args.size() != 1)
        return fail(p, "MaxConnectionsPerAddress directive should have exactly 1 argument.", line);
    if (equalsNoCase(args[0], "Off")) {
        p.config->maxPerAddress = 0xFFFFFFFFu;
        return true;
    }
    if (!positive32(args[0], p.config->maxPerAddress))
        return fail(p, "MaxConnectionsPerAddress directive does not recognize argument \"%s\".", line, args[0]);
    return true;
}

bool confCommandTimeout(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (args.size() != 1)
        return fail(p, "CommandTimeout directive should have exactly 1 argument.", line);
    if (!positive32(args[0], p.config->commandTimeout))
        return fail(p, "CommandTimeout directive does not recognize argument \"%s\".", line, args[0]);
    return true;
}

bool confConnectTimeout(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (args.size() != 1)
        return fail(p, "ConnectTimeout directive should have exactly 1 argument.", line);
    if (!positive32(args[0], p.config->connectTimeout))
        return fail(p, "ConnectTimeout directive does not recognize argument \"%s\".", line, args[0]);
    return true;
}

bool confNoTransferTimeout(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (args.size() != 1)
        return fail(p, "NoTransferTimeout directive should have exactly 1 argument.", line);
    if (equalsNoCase(args[0], "Off")) {
        p.config->noTransferTimeout = 0xFFFFFFFFu;
        return true;
    }
    if (!positive32(args[0], p.config->noTransferTimeout))
        return fail(p, "NoTransferTimeout directive does not recognize argument \"%s\".", line, args[0]);
    return true;
}

bool confLookupHosts(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (args.size() != 1)
        return fail(p, "LookupHosts directive should have exactly 1 argument.", line);
    if (equalsNoCase(args[0], "On"))
        p.config->lookupHosts = true;
    else if (equalsNoCase(args[0], "Off"))
        p.config->lookupHosts = false;
    else
        return fail(p, "LookupHosts directive does not recognize argument \"%s\".", line, args[0]);
    return true;
}

bool confUser(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (p.inBlock)
        return fail(p, "<User> directive invalid inside User block.", line);
    if (args.size() != 1)
        return fail(p, "<User> directive should have exactly 1 argument.", line);
    if (args[0].size() >= 32)
        return fail(p, "Argument to User directive must be less than 32 characters long.", line);
    if (!p.users->addUser(args[0]))
        return fail(p, "User \"%s\" already defined.", line, args[0]);
    p.blockUser = args[0];
    p.inBlock = true;
    return true;
}

bool confEndUser(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (!p.inBlock)
        return fail(p, "</User> directive invalid outside of User block.", line);
    if (!args.empty())
        return fail(p, "</User> directive should not have any arguments.", line);
    p.inBlock = false;
    p.blockUser.clear();
    return true;
}

bool confPassword(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (!p.inBlock)
        return fail(p, "Password directive invalid outside of User block.", line);
    if (args.size() != 1)
        return fail(p, "Password directive should have exactly 1 argument.", line);
    if (args[0].size() >= 32)
        return fail(p, "Argument to Password directive must be less than 32 characters long.", line);
    p.users->setPassword(p.blockUser, args[0]);
    return true;
}

bool confMount(FtpdConfigParse &p, const FtpdArgs &args, unsigned line)
{
    if (!p.inBlock)
        return fail(p, "Mount directive invalid outside of User block.", line);
    if (args.size() != 2)
        return fail(p, "Mount directive should have exactly 2 arguments.", line);
    const std::string vpath = normalizeFtpPath(args[0]);
    if (vpath.empty() || vpath[0] != '/')
        return fail(p, "Mount directive cannot parse invalid virtual path \"%s\". Virtual paths must begin with a slash.",
                    line, vpath);
    // The folder in this system's form: "/" separators, one trailing separator removed.
    std::string local = args[1];
    for (char &c : local) {
        if (c == '\\')
            c = '/';
    }
    if (local.size() > 1 && local.back() == '/')
        local.pop_back();
    std::string full = local;
    if (!full.empty() && full[0] != '/' && !p.env->baseDir.empty())
        full = p.env->baseDir + "/" + full;
    std::string real;
    if (local.empty() || !p.env->pathExists || !p.env->pathExists(full, real))
        return fail(p, "Mount directive cannot find local path \"%s\".", line, local);
    addFtpMount(p.users->mounts(p.blockUser), vpath, full, real);
    return true;
}

bool confAllowDeny(FtpdConfigParse &p, const FtpdArgs &args, unsigned line, bool allow)
{
    if (!p.inBlock)
        return fail(p, allow ? "Allow directive invalid outside of User block." : "Deny directive invalid outside of User block.",
                    line);
    if (args.size() < 2)
        return fail(p, allow ? "Allow directive should have at least 2 arguments." : "Deny directive should have at least 2 arguments.",
                    line);
    const std::string vpath = normalizeFtpPath(args[0]);
    if (vpath.empty() || vpath[0] != '/')
        return fail(p,
                    allow ? "Allow directive cannot parse invalid virtual path \"%s\". Virtual paths must begin with a slash."
                          : "Deny directive cannot parse invalid virtual path \"%s\". Virtual paths must begin with a slash.",
                    line, vpath);
    FtpdPermNode *root = p.users->permissions(p.blockUser);
    const int value = allow ? 1 : 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &w = args[i];
        if (equalsNoCase(w, "Read")) {
            ftpdSetPermission(root, vpath, FtpdRead, value);
        } else if (equalsNoCase(w, "Write")) {
            ftpdSetPermission(root, vpath, FtpdWrite, value);
        } else if (equalsNoCase(w, "List")) {
            ftpdSetPermission(root, vpath, FtpdList, value);
        } else if (equalsNoCase(w, "Admin")) {
            ftpdSetPermission(root, vpath, FtpdAdmin, value);
        } else if (equalsNoCase(w, "All")) {
            for (int r = 0; r < 4; ++r)
                ftpdSetPermission(root, vpath, r, value);
        } else {
            return fail(p, allow ? "Allow directive does not recognize argument \"%s\"." : "Deny directive does not recognize argument \"%s\".",
                        line, w);
        }
    }
    return true;
}

namespace {

// Handles one line's text (already known not to be empty or a comment).
bool handleLine(FtpdConfigParse &p, const std::string &text, unsigned line)
{
    std::string body = text;
    if (!body.empty() && body[0] == '<') {
        const size_t close = body.find('>');
        if (close == std::string::npos)
            return fail(p, "Syntax error. Expected '>' before end of line.", line);
        for (size_t i = close + 1; i < body.size(); ++i) {
            if (!isBlank(body[i]))
                return fail(p, "Syntax error. Expected end of line after '>'.", line);
        }
        body = body.substr(1, close - 1);
    }
    std::vector<std::string> words = ftpdSplitArgs(body);
    if (words.empty())
        return fail(p, "Directive \"%s\" not recognized.", line, std::string());
    const std::string directive = words[0];
    const FtpdArgs args(words.begin() + 1, words.end());
    if (equalsNoCase(directive, "BindInterface"))
        return confBindInterface(p, args, line);
    if (equalsNoCase(directive, "BindPort"))
        return confBindPort(p, args, line);
    if (equalsNoCase(directive, "MaxConnections"))
        return confMaxConnections(p, args, line);
    if (equalsNoCase(directive, "MaxConnectionsPerAddress"))
        return confMaxPerAddress(p, args, line);
    if (equalsNoCase(directive, "CommandTimeout"))
        return confCommandTimeout(p, args, line);
    if (equalsNoCase(directive, "ConnectTimeout"))
        return confConnectTimeout(p, args, line);
    if (equalsNoCase(directive, "NoTransferTimeout"))
        return confNoTransferTimeout(p, args, line);
    if (equalsNoCase(directive, "LookupHosts"))
        return confLookupHosts(p, args, line);
    if (equalsNoCase(directive, "User"))
        return confUser(p, args, line);
    if (equalsNoCase(directive, "/User"))
        return confEndUser(p, args, line);
    if (equalsNoCase(directive, "Password"))
        return confPassword(p, args, line);
    if (equalsNoCase(directive, "Mount"))
        return confMount(p, args, line);
    if (equalsNoCase(directive, "Allow"))
        return confAllowDeny(p, args, line, true);
    if (equalsNoCase(directive, "Deny"))
        return confAllowDeny(p, args, line, false);
    return fail(p, "Directive \"%s\" not recognized.", line, directive);
}

} // namespace

bool loadFtpdConfig(const std::string &text, FtpdConfig &config, FtpdUserTable &users, const FtpdConfigEnv &env)
{
    FtpdConfigParse p;
    p.config = &config;
    p.users = &users;
    p.env = &env;

    unsigned lineNo = 0;
    size_t pos = 0;
    const size_t n = text.size();
    while (pos < n) {
        // One line: up to LF, CR dropped wherever it stands.
        std::string line;
        bool tooLong = false;
        while (pos < n && text[pos] != '\n') {
            if (text[pos] != '\r') {
                if (line.size() < kMaxLine)
                    line += text[pos];
                else
                    tooLong = true;
            }
            ++pos;
        }
        if (pos < n)
            ++pos; // the LF
        ++lineNo;
        if (tooLong) {
            fail(p, "Line is too long to parse.", lineNo);
            logLine(env, "Failed parsing configuration script.");
            return false;
        }
        size_t start = 0;
        while (start < line.size() && isBlank(line[start]))
            ++start;
        if (start >= line.size() || line[start] == '#')
            continue;
        if (!handleLine(p, line.substr(start), lineNo)) {
            logLine(env, "Failed parsing configuration script.");
            return false;
        }
    }
    if (p.inBlock) {
        fail(p, "Premature end of script encountered: unterminated User block.", lineNo + 1);
        logLine(env, "Failed parsing configuration script.");
        return false;
    }
    logLine(env, "Configuration script parsed successfully.");
    return true;
}

bool ftpdReadFile(const std::string &path, FtpdConfig &config, FtpdUserTable &users, const FtpdConfigEnv &env)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logLine(env, "Unable to open \"Tallowd.conf\".");
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    return loadFtpdConfig(all.str(), config, users, env);
}
