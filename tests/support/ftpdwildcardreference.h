#ifndef FTPDWILDCARDREFERENCE_H
#define FTPDWILDCARDREFERENCE_H

// The plain recursive matcher the FTP server's listing wildcards are defined by: '*' any run, '?' any
// one character, letters without regard to case. Exponential on hostile input, so callers only give
// it short strings. Plain C++, for the fuzz targets as well as the Qt tests.

#include <string>

inline bool ftpdReferenceMatch(const char *p, const char *n)
{
    if (!*p)
        return !*n;
    if (*p == '*') {
        for (const char *s = n;; ++s) {
            if (ftpdReferenceMatch(p + 1, s))
                return true;
            if (!*s)
                return false;
        }
    }
    if (!*n)
        return false;
    if (*p != '?' && ((unsigned char)*p | 0x20) != ((unsigned char)*n | 0x20))
        return false;
    return ftpdReferenceMatch(p + 1, n + 1);
}

// An empty pattern lists every name.
inline bool ftpdReferenceWildcard(const std::string &p, const std::string &n)
{
    return p.empty() || ftpdReferenceMatch(p.c_str(), n.c_str());
}

#endif
