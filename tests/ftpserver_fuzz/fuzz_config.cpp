// Fuzz target: the FTP server's configuration parser on arbitrary file contents.

#include "ftpdconfig.h"
#include "ftpdusertable.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    FtpdConfig config;
    FtpdUserTable users;
    FtpdConfigEnv env;
    env.baseDir = "/work";
    env.pathExists = [](const std::string &path, std::string &resolved) {
        resolved = path;
        return path.size() < 64 && path.find('x') == std::string::npos;
    };
    env.hostAddresses = [] { return std::vector<uint32_t>{0x7F000001u, 0xC0A80001u}; };
    size_t lines = 0;
    env.log = [&lines](const std::string &line) {
        ++lines;
        if (line.empty())
            __builtin_trap();
    };
    const bool ok = loadFtpdConfig(text, config, users, env);
    // Success logs exactly one line; a failure an error line and the closing line.
    if ((ok && lines != 1) || (!ok && lines != 2))
        __builtin_trap();
    if (ok && (config.port == 0 || config.commandTimeout == 0 || config.connectTimeout == 0 || config.maxConnections == 0))
        __builtin_trap();
    ftpdSplitArgs(text.substr(0, 600));
    return 0;
}
