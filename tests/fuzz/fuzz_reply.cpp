// Fuzz target of the reply reader: any bytes, in both modes and with tight limits, are read
// without reading outside them, and what is kept stays within the limits.
#include "ledreply.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void readWith(const char *p, qsizetype n, bool server, const LedReplyLimits &limits)
{
    LedReply r;
    readReply(p, n, server, r, limits);
    check(r.sections.size() <= limits.maxSections);
    for (const LedReplySection &s : r.sections) {
        check(s.items.size() <= limits.maxMembers);
        for (const LedReplyItem &i : s.items) {
            check(i.values.size() <= limits.maxArrayValues && i.values.size() <= i.arraySize);
            if (i.type == LedReplyItem::Text)
                ackCmdCode(i.text);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *p = reinterpret_cast<const char *>(data);
    const qsizetype n = qsizetype(size);
    readWith(p, n, false, LedReplyLimits());
    readWith(p, n, true, LedReplyLimits());
    LedReplyLimits tight;
    tight.maxSections = 1;
    tight.maxMembers = 2;
    tight.maxArrayValues = 3;
    tight.maxBytes = 256;
    readWith(p, n, false, tight);
    ackCmdCode(QByteArray::fromRawData(p, int(qMin<qsizetype>(n, 32))));
    return 0;
}
