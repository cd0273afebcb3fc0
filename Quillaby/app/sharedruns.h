#ifndef SHAREDRUNS_H
#define SHAREDRUNS_H

// How far two texts run the same, from the front or from the back. Compared a block at a time:
// memcmp is many times faster than a loop over characters, and a project's texts run to megabytes.

#include <QChar>

#include <cstring>

namespace sharedruns {
constexpr int Block = 256;
} // namespace sharedruns

// How many characters a and b share at the front, at most n.
inline int sharedFront(const QChar *a, const QChar *b, int n)
{
    using sharedruns::Block;
    int at = 0;
    while (at + Block <= n && std::memcmp(a + at, b + at, Block * sizeof(QChar)) == 0)
        at += Block;
    while (at < n && a[at] == b[at])
        ++at;
    return at;
}

// How many characters the texts ending at aEnd and bEnd share at the back, at most n.
inline int sharedBack(const QChar *aEnd, const QChar *bEnd, int n)
{
    using sharedruns::Block;
    int at = 0;
    while (at + Block <= n && std::memcmp(aEnd - at - Block, bEnd - at - Block, Block * sizeof(QChar)) == 0)
        at += Block;
    while (at < n && aEnd[-at - 1] == bEnd[-at - 1])
        ++at;
    return at;
}

#endif // SHAREDRUNS_H
