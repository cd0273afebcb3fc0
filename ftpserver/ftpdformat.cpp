/*
 * Formats on the stack first; only longer text takes a second pass, into a string sized by the
 * first.
 */
#include "ftpdformat.h"

#include <cstdarg>
#include <cstdio>

std::string ftpdFormat(const char *format, ...)
{
    char small[256];
    va_list ap;
    va_start(ap, format);
    va_list again;
    // The first pass uses up ap, so the second needs its own copy.
    va_copy(again, ap);
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    std::string out;
    if (n < 0) {
        va_end(again);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        // One more for the terminating null: n = 256 takes 257 bytes, trimmed below.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), format, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}
