#ifndef FTPDFORMAT_H
#define FTPDFORMAT_H

#include <cstddef>
#include <string>

// printf into a string that grows to fit: replies and log lines with long paths are never cut.
std::string ftpdFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Commands, keys, user and file names compared without regard to case, in ASCII only: the C
// library's case folding follows the locale, and in a Turkish one "i" and "I" are not one letter.
inline char ftpdAsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
inline bool ftpdSameNoCase(const char *a, size_t aLength, const char *b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i) {
        if (ftpdAsciiLower(a[i]) != ftpdAsciiLower(b[i]))
            return false;
    }
    return true;
}

#endif
