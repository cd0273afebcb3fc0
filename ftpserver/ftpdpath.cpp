#include "ftpdpath.h"

#include <vector>

std::string normalizeFtpPath(const std::string &input)
{
    std::string path = input;
    for (char &c : path) {
        if (c == '\\')
            c = '/';
    }
    const bool absolute = !path.empty() && path[0] == '/';
    const bool trailingSlash = !path.empty() && path.back() == '/';

    std::vector<std::string> parts;
    bool endedByParent = false;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        const std::string comp = path.substr(pos, next - pos);
        pos = next + 1;
        if (comp.empty())
            continue;
        endedByParent = false;
        if (comp == ".")
            continue;
        if (comp == "..") {
            if (!parts.empty()) {
                parts.pop_back();
                endedByParent = true;
            }
            continue;
        }
        parts.push_back(comp);
    }

    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    // A final ".." keeps the "/" in front of the component it removed, as does a trailing "/".
    if ((trailingSlash || endedByParent) && !out.empty() && out.back() != '/')
        out += '/';
    return out;
}

std::string combineFtpPath(const std::string &current, const std::string &argument)
{
    if (!argument.empty() && argument[0] == '/')
        return normalizeFtpPath(argument);
    return normalizeFtpPath(current + "/" + argument);
}

namespace {

inline bool charsAgree(char p, char n)
{
    return p == '?' || ((static_cast<unsigned char>(p) | 0x20) == (static_cast<unsigned char>(n) | 0x20));
}

// Does the star-free segment pattern[ps, ps+len) match name at position at?
bool segmentAt(const std::string &pattern, size_t ps, size_t len, const std::string &name, size_t at)
{
    if (at + len > name.size())
        return false;
    for (size_t i = 0; i < len; ++i) {
        if (!charsAgree(pattern[ps + i], name[at + i]))
            return false;
    }
    return true;
}

} // namespace

bool ftpWildcardMatch(const std::string &pattern, const std::string &name)
{
    if (pattern.empty())
        return true;

    // Split into star-free segments. The first is anchored at the start of the name, the last at its end
    // (unless the pattern ends with "*"); each middle segment is placed at its leftmost possible position,
    // which is always as good as any later one, so nothing is ever retried.
    const size_t firstStar = pattern.find('*');
    if (firstStar == std::string::npos)
        return pattern.size() == name.size() && segmentAt(pattern, 0, pattern.size(), name, 0);

    if (!segmentAt(pattern, 0, firstStar, name, 0))
        return false;
    size_t namePos = firstStar;

    const size_t lastStar = pattern.rfind('*');
    const size_t tailLen = pattern.size() - lastStar - 1;

    size_t p = firstStar + 1;
    while (p < lastStar + 1) {
        size_t segEnd = pattern.find('*', p);
        if (segEnd == std::string::npos || segEnd > lastStar)
            segEnd = lastStar;
        const size_t len = segEnd - p;
        if (len > 0) {
            bool found = false;
            // The tail must still fit after this segment.
            while (namePos + len + tailLen <= name.size()) {
                if (segmentAt(pattern, p, len, name, namePos)) {
                    found = true;
                    break;
                }
                ++namePos;
            }
            if (!found)
                return false;
            namePos += len;
        }
        p = segEnd + 1;
    }

    if (namePos + tailLen > name.size())
        return false;
    return segmentAt(pattern, lastStar + 1, tailLen, name, name.size() - tailLen);
}
