#ifndef FTPDPATH_H
#define FTPDPATH_H

#include <string>

// Virtual FTP paths: pure text functions, no file system access.

// Turns "\" into "/", folds runs of "/", drops "." and resolves ".." so that no path climbs above
// its start; a trailing "/" of the input stays.
std::string normalizeFtpPath(const std::string &path);

// The path an FTP argument names when the session stands in `current` (always absolute).
std::string combineFtpPath(const std::string &current, const std::string &argument);

// Listing wildcards: "*" any run, "?" any one character, others compared with bit 0x20 set on both
// sides. Runs without backtracking, so hostile patterns cost at most name length times pattern length.
bool ftpWildcardMatch(const std::string &pattern, const std::string &name);

#endif
